// Switches: toggling by presses with the three-step hold, the sound chosen
// from the models, the five models through presses and a shot, who is
// offered the switch, network presses on a destroyed switch, the "Active"
// expression, the per-instance variables and the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/serialize.h"
#include "humans/humanquery.h"
#include "objects/explodeobject.h"
#include "objects/switch.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "script/objectfile_load.h"
#include "script/serialize_load.h"
#include "temp_dir.h"
#include "weapons/gunshot.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

// World coordinates run at 4096 units to the metre. Offered takes metres and scales them, so 0.7 m
// becomes 2867.2 units, and the crate at x 40960 in the last test stands 10 m from its lever.
constexpr double kSwitchMetre = 4096.0;
// Five distinct models of the common package, in the switch's model order.
constexpr const char* kSwitchModels[SWITCH_MODEL_COUNT] = {"box0", "box1", "quad0", "minefield", "missing"};

// Tests hold a Switch pointer to read its fields directly, and go back through TaskOf for whatever
// works on tasks: events, presses and deletion. Fields changed by hand take effect only once Apply
// has sent the update event.
class SwitchTest : public htest::HumanTest {
protected:
    // A switch at the origin facing +y, its parameters set by `set`, then applied.
    template <typename Set>
    Switch* Place(int id, Set set) {
        QTask* task = Task_Create(Switch_Type, level_, nullptr);
        Switch* s = Switch_FromTask(task);
        s->object.placedPosition = Vec3d{0.0, 0.0, 0.0};
        // The models are written before `set` runs, so a test can replace any of them. They have
        // to differ from one another because Shown tells the state of the switch from the model
        // alone.
        for (int i = 0; i < SWITCH_MODEL_COUNT; i++) {
            std::snprintf(s->models[i], sizeof(s->models[i]), "%s", kSwitchModels[i]);
        }
        set(s);
        // The id must be defined before the symbols event below, since the published names carry
        // it, as in "Switch_7.isOn". With a negative id nothing is published, and a test has to
        // read the fields instead of calling Variable.
        if (id >= 0) LevelQTaskID_Define(task, id);
        Apply(s);
        if (id >= 0) Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        return s;
    }
    Switch* Place(int id = -1) {
        return Place(id, [](Switch*) {});
    }
    static QTask* TaskOf(Switch* s) { return &s->object.rigid.model.base.obj.task; }
    static void Apply(Switch* s) { Task_SendEvent(TaskOf(s), Param_GetUpdateInternalDataEvent(), nullptr); }
    // The model shown, by its index among the five (-1 another).
    static int Shown(Switch* s) {
        // The first match wins, so two names leading to the same model would be reported as the
        // lower index.
        for (int i = 0; i < SWITCH_MODEL_COUNT; i++) {
            if (s->object.rigid.model.model == MTP_GetVirModel(kSwitchModels[i])) return i;
        }
        return -1;
    }
    // Whether an asker at a point (metres from the switch) looking at it is offered the switch.
    bool Offered(Switch* s, double x, double y) {
        // The query starts zeroed, so the answer is empty until the switch puts its own task
        // there. A switch that declines leaves it as it was, and the comparison at the end gives
        // false.
        HumanActivateQuery q{};
        q.eyePosition = Vec3d{x * kSwitchMetre, y * kSwitchMetre, 0.0};
        // The asker must not stand at the origin itself, because the direction is divided by this
        // length.
        const double length = std::sqrt(x * x + y * y);
        // The look direction is the asker's position negated and made unit length. From (0.75, 1)
        // the length is 1.25 and the direction (-0.6, -0.8, 0).
        Matrix_FromDirection(Vec3{float(-x / length), float(-y / length), 0.0f}, &q.eyeOrientation);
        q.bodyOrientation = q.eyeOrientation;
        // The asker looks straight at the switch with the same cones and range in every case, so
        // the differing answers come from where the asker stands, not from where it looks.
        q.coneHorizontal = 1.0f;
        q.coneVertical = 1.0f;
        q.range = 3.0f;
        Task_SendEvent(TaskOf(s), ObjMsg_GetEvaluateActivateEvent(), &q);
        return q.answer == TaskOf(s);
    }
    // Reads through the script evaluator, so it takes a whole expression as well as a single name,
    // and it covers the publishing of the variable along with its value.
    static double Variable(const std::string& name) { return Script_EvalRealTextValue(name.c_str()); }
};

}  // namespace

TEST_F(SwitchTest, PressedOnEveryStepItTogglesOnceAndAgainOnlyAfterAPauseOfMoreThanThreeSteps) {
    struct Case {
        int pause;           // steps without a press before the next one
        // The last held press falls on step 8. After a pause of 3 the next press comes on step 12,
        // with steps 9 to 11 idle, and still counts as the same hold. After a pause of 4 it comes
        // on step 13 and toggles the switch off.
        bool togglesAgain;
    } cases[] = {{1, false}, {2, false}, {3, false}, {4, true}, {10, true}};
    for (const Case& c : cases) {
        Switch* s = Place();
        // Eight steps are longer than the hold, so a hold counted from the first press would run
        // out and toggle again. One toggle shows that each press renews it.
        for (int i = 0; i < 8; i++) {
            Switch_Press(TaskOf(s), 0);
            RunStep();
        }
        EXPECT_EQ(s->isOn, 1) << "held for 8 steps: one toggle";
        for (int i = 0; i < c.pause; i++) RunStep();
        Switch_Press(TaskOf(s), 0);
        RunStep();
        EXPECT_EQ(s->isOn, c.togglesAgain ? 0 : 1) << "after a pause of " << c.pause;
        // Each case needs a fresh switch that starts off and has no earlier press.
        Task_Delete(TaskOf(s));
    }
}

TEST_F(SwitchTest, TheSoundIsALeversForTheLeverModelsAndAButtonsOtherwiseUnlessOneIsGiven) {
    // Only the On model varies here. "360_15_2" gives the button sound, so sharing the start of a
    // lever's name is not enough. A sound that is given wins even over a lever model.
    struct Case {
        const char* onModel;
        const char* sound;   // NULL: not given
        const char* plays;
    } cases[] = {
        {"360_15_1", nullptr, "switch_1"}, {"360_14_1", nullptr, "switch_1"}, {"box0", nullptr, "button_1"},
        {"", nullptr, "button_1"},         {"360_15_2", nullptr, "button_1"}, {"360_15_1", "alarm_2", "alarm_2"},
    };
    for (const Case& c : cases) {
        // The names must be set inside Place, before it applies the parameters, because that is
        // when a sound that was not given is filled in.
        Switch* s = Place(-1, [&](Switch* sw) {
            std::snprintf(sw->models[SWITCH_MODEL_ON], SWITCH_NAME_SIZE, "%s", c.onModel);
            if (c.sound != nullptr) std::snprintf(sw->sound, sizeof(sw->sound), "%s", c.sound);
        });
        EXPECT_STREQ(s->sound, c.plays) << c.onModel;
        Task_Delete(TaskOf(s));
    }
}

TEST_F(SwitchTest, TheModelShowsOnOffPressedAndDestroyed) {
    Switch* s = Place(7);
    EXPECT_EQ(Shown(s), SWITCH_MODEL_OFF);
    // One row is one step. The press on step 1 shows the pressed model for that step and three
    // more, and the plain on model appears on step 5. The press on step 6 therefore toggles again.
    // On step 12 the press still changes isOn, but the destroyed model stays.
    struct Step {
        bool press;
        bool shoot;
        int shown;
        int on;
    } steps[] = {
        {true, false, SWITCH_MODEL_ON_PRESSED, 1},  {false, false, SWITCH_MODEL_ON_PRESSED, 1},
        {false, false, SWITCH_MODEL_ON_PRESSED, 1}, {false, false, SWITCH_MODEL_ON_PRESSED, 1},
        {false, false, SWITCH_MODEL_ON, 1},         {true, false, SWITCH_MODEL_OFF_PRESSED, 0},
        {false, false, SWITCH_MODEL_OFF_PRESSED, 0}, {false, false, SWITCH_MODEL_OFF_PRESSED, 0},
        {false, false, SWITCH_MODEL_OFF_PRESSED, 0}, {false, false, SWITCH_MODEL_OFF, 0},
        {false, true, SWITCH_MODEL_DESTROYED, 0},   {true, false, SWITCH_MODEL_DESTROYED, 1},
    };
    int n = 0;
    for (const Step& step : steps) {
        n++;
        if (step.press) Switch_Press(TaskOf(s), 0);
        if (step.shoot) {
            // The hit goes straight to the switch as an event. The trace and the hit end with this
            // block, before the step runs, so the switch has to take what it needs while handling
            // the event.
            TraceResult trace{};
            trace.object = TaskOf(s);
            WeaponHitInfo hit{&trace, 1.0f, Vec3{0.0f, -1.0f, 0.0f}, nullptr, nullptr, nullptr};
            Task_SendEvent(TaskOf(s), ObjMsg_GetWeaponHitEvent(), &hit);
        }
        RunStep();
        EXPECT_EQ(Shown(s), step.shown) << "step " << n;
        EXPECT_EQ(Variable("Switch_7.isOn"), double(step.on)) << "step " << n;
    }
    EXPECT_EQ(Variable("Switch_7.isDestroyed"), 1.0);
}

TEST_F(SwitchTest, OnlyAnUsableIntactSwitchIsOfferedToOneBeforeIt) {
    // The limit to the side lies between 0.7 and 0.75 m at one metre out, about 35.0 and 36.9
    // degrees off the front. The asker level with the switch is only 0.5 m away, nearer than those
    // accepted, so it is the angle that rules it out.
    struct Case {
        const char* what;
        double x, y;   // the asker, metres from the switch
        bool offered;
    } cases[] = {
        {"a metre before it", 0.0, 1.0, true},
        {"0.7 m to the side", 0.7, 1.0, true},
        {"0.75 m to the side", 0.75, 1.0, false},
        {"level with it", 0.5, 0.0, false},
        {"behind it", 0.0, -1.0, false},
    };
    Switch* s = Place();
    for (const Case& c : cases) EXPECT_EQ(Offered(s, c.x, c.y), c.offered) << c.what;
    // The field holds allocated text, so the expression is copied rather than pointed at a
    // literal. The step that follows lets it be evaluated before isActive is read.
    Switch* inactive = Place(-1, [](Switch* sw) { sw->active.source = ObjectFile_CopyText("0"); });
    RunStep();
    EXPECT_EQ(inactive->isActive, 0);
    EXPECT_FALSE(Offered(inactive, 0.0, 1.0)) << "\"Active\" 0";
    // Switch_Press does not go through the offer. "Active" decides only whether the switch is
    // offered, not whether a press toggles it.
    Switch_Press(TaskOf(inactive), 0);
    RunStep();
    EXPECT_EQ(inactive->isOn, 1) << "a press that arrives toggles an inactive switch too";
}

TEST_F(SwitchTest, ADestroyedSwitchIsNotOfferedButANetworkPressTogglesIt) {
    Switch* s = Place(8);
    Switch_Destroy(TaskOf(s));
    RunStep();
    EXPECT_EQ(Shown(s), SWITCH_MODEL_DESTROYED);
    EXPECT_FALSE(Offered(s, 0.0, 1.0));
    // The second argument is the client the press came from, and it is read back as nClientID. The
    // switch has an id here so that this variable is published.
    Switch_Press(TaskOf(s), 3);
    RunStep();
    EXPECT_EQ(s->isOn, 1);
    EXPECT_EQ(Variable("Switch_8.nClientID"), 3.0);
    EXPECT_EQ(Shown(s), SWITCH_MODEL_DESTROYED);
}

TEST_F(SwitchTest, AShotBreaksOnlyADestructableSwitch) {
    // The same hit is given to both kinds, so the flag alone accounts for the difference in state,
    // model and offer.
    for (uint8_t destructable : {uint8_t(1), uint8_t(0)}) {
        Switch* s = Place(-1, [&](Switch* sw) { sw->isDestructable = destructable; });
        TraceResult trace{};
        trace.object = TaskOf(s);
        WeaponHitInfo hit{&trace, 100.0f, Vec3{0.0f, -1.0f, 0.0f}, nullptr, nullptr, nullptr};
        Task_SendEvent(TaskOf(s), ObjMsg_GetWeaponHitEvent(), &hit);
        RunStep();
        EXPECT_EQ(s->isDestroyed, destructable) << "Destructable " << int(destructable);
        EXPECT_EQ(Shown(s), destructable ? SWITCH_MODEL_DESTROYED : SWITCH_MODEL_OFF);
        EXPECT_EQ(Offered(s, 0.0, 1.0), !destructable);
        Task_Delete(TaskOf(s));
    }
}

TEST_F(SwitchTest, AnExpressionReadsTheSwitchAndASavedStateShowsItsModel) {
    Switch* s = Place(9);
    Switch_Press(TaskOf(s), 0);
    RunStep();
    // With the step of the press this makes six, past the hold, so the plain on model is expected
    // and not the pressed one.
    for (int i = 0; i < 5; i++) RunStep();
    ASSERT_EQ(Shown(s), SWITCH_MODEL_ON);
    // Both variables are checked in one value: 1 * 10 + 1 is 11, while either of them at 0 would
    // give 1 or 10.
    EXPECT_EQ(Variable("Switch_9.isOn * 10 + Switch_9.isLastOn"), 11.0);
    ASSERT_EQ(Serialize_Serialize("switch_state.qsc", level_), 1);
    // The live switch is turned off after saving, so that the checks below can pass only if
    // loading changes it. Nothing is applied after the load, so loading itself has to bring the
    // model back.
    s->isOn = 0;
    Apply(s);
    ASSERT_EQ(Shown(s), SWITCH_MODEL_OFF);
    Serialize_DeSerialize("switch_state.qsc", level_);
    EXPECT_EQ(s->isOn, 1);
    EXPECT_EQ(Shown(s), SWITCH_MODEL_ON) << "restored on, shown on";
    // "Initial on" starts the switch on.
    Switch* initiallyOn = Place(-1, [](Switch* sw) { sw->isOn = 1; });
    EXPECT_EQ(Shown(initiallyOn), SWITCH_MODEL_ON);
}

TEST_F(SwitchTest, TheChosenSpriteIsOneOfTheTwentyOneActionSpritesByExactName) {
    // The index is the place in the list, from 0 to 20. The whole name must match, with its
    // "STATUSSCREEN:" prefix and its letter case; anything else gives -1.
    struct Case {
        const char* name;
        int32_t index;
    } cases[] = {
        {"STATUSSCREEN:action_pressbutton.spr", 4}, {"STATUSSCREEN:action_searchcab.spr", 0},
        {"STATUSSCREEN:a_drag.spr", 20},            {"STATUSSCREEN:A_DRAG.SPR", -1},
        {"a_drag.spr", -1},                         {"", -1},
    };
    Switch* s = Place();
    EXPECT_EQ(s->spriteIndex, 4) << "the press-button sprite unless another is chosen";
    for (const Case& c : cases) {
        // The switch owns this text, so the old copy is freed before the new one takes its place,
        // and Apply then looks up the index again.
        Mem_Free(s->spriteName);
        s->spriteName = ObjectFile_CopyText(c.name);
        Apply(s);
        EXPECT_EQ(s->spriteIndex, c.index) << c.name;
    }
}

TEST_F(SwitchTest, ASwitchAndACrateReadFromAnObjectFileWorkTogetherAndWriteBackAsRead) {
    // Values in Task_New are matched to the declared parameters by position, so the two orders
    // must agree. The crate's 20, 2.5, 1.5, 3 and 0.5 are its damage scale, radius, falloff
    // radius, explosion damage scale and delay.
    tv::WriteWholeFile(
        "switch_level.qsc",
        "Task_DeclareParameters(\"ExplodeObject\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
        "\"Model\", \"String16\", \"Destroyed model\", \"String16\", \"Damage scale\", \"Real32\", "
        "\"Explosion radius\", \"Real32\", \"Explosion falloff radius\", \"Real32\", \"Explosion damage scale\", "
        "\"Real32\", \"Explosion delay\", \"Real32\", \"Explosion fragments\", \"Int32\", \"Explosion fireballs\", "
        "\"Int32\", \"Explosion expression\", \"VarString\", \"Explosion sound\", \"String16\");\n"
        "Task_DeclareParameters(\"Switch\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", \"Active\", "
        "\"VarString\", \"Initial on\", \"bool8\", \"Sound\", \"String16\", \"On model\", \"String16\", "
        "\"On pressed model\", \"String16\", \"Off model\", \"String16\", \"Off pressed model\", \"String16\", "
        "\"Destroyed model\", \"String16\", \"Destructable\", \"bool8\", \"Click to select sprite\", "
        "\"DropDownCombo\");\n"
        "Task_New(50, \"ExplodeObject\", \"Crate\", 40960, 0, 0, 0, 0, 0, \"box0\", \"box1\", 20, 2.5, 1.5, 3, 0.5, "
        "6, 4, \"Switch_51.isOn\", \"explo_02_m\");\n"
        "Task_New(51, \"Switch\", \"Lever\", 0, 0, 0, 0, 0, 0, \"1\", 0, \"$!undefined!$\", \"360_15_1\", \"box1\", "
        "\"quad0\", \"minefield\", \"missing\", 1, \"STATUSSCREEN:a_codepad.spr\");\n");
    Task_LoadObjectFile("switch_level.qsc", level_, 0);
    ExplodeObject* crate = ExplodeObject_FromTask(LevelQTaskID_GetTask(50));
    Switch* lever = Switch_FromTask(LevelQTaskID_GetTask(51));
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(lever, nullptr);
    EXPECT_FLOAT_EQ(crate->damageCapacity, 20.0f);
    EXPECT_FLOAT_EQ(crate->explosionDamage, 3.0f);
    EXPECT_EQ(crate->object.rigid.model.base.obj.position.x, 40960.0);
    // The file gives the sound as undefined, so it is chosen from the On model, "360_15_1".
    EXPECT_STREQ(lever->sound, "switch_1");
    EXPECT_EQ(lever->spriteIndex, 15);
    EXPECT_EQ(Shown(lever), SWITCH_MODEL_OFF);
    // The crate must stay whole while its expression reads 0, or the explosion below would prove
    // nothing about the lever.
    for (int i = 0; i < 3; i++) RunStep();
    EXPECT_EQ(Variable("ExplodeObject_50.isExploded"), 0.0);
    Switch_Press(TaskOf(lever), 0);
    RunStep();
    EXPECT_EQ(Variable("Switch_51.isOn"), 1.0);
    // The lever turns on during the step before. The crate gets one more step to read the new
    // value, so the result does not hang on which of the two runs first.
    RunStep();
    EXPECT_EQ(Variable("ExplodeObject_50.isExploded"), 1.0) << "the crate's expression reads the lever";

    // Written back, each reads as it was read.
    ASSERT_EQ(Task_SaveObjectFile("crate_out.qsc", LevelQTaskID_GetTask(50), 1, 0), 1);
    ASSERT_EQ(Task_SaveObjectFile("lever_out.qsc", LevelQTaskID_GetTask(51), 1, 0), 1);
    Task_Delete(LevelQTaskID_GetTask(50));
    Task_Delete(LevelQTaskID_GetTask(51));
    // The ids are released after the deletion so that the files loaded next can define 50 and 51
    // again. The old crate and lever pointers are dead by now and are fetched anew below.
    for (int id : {50, 51}) LevelQTaskID_ClearDefinedFlag(id);
    Task_LoadObjectFile("crate_out.qsc", level_, 0);
    Task_LoadObjectFile("lever_out.qsc", level_, 0);
    crate = ExplodeObject_FromTask(LevelQTaskID_GetTask(50));
    lever = Switch_FromTask(LevelQTaskID_GetTask(51));
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(lever, nullptr);
    EXPECT_STREQ(crate->destroyedModel, "box1");
    EXPECT_FLOAT_EQ(crate->damageScale, 20.0f);
    EXPECT_FLOAT_EQ(crate->explosionRadius, 2.5f);
    EXPECT_FLOAT_EQ(crate->explosionDelay, 0.5f);
    EXPECT_EQ(crate->fragments, 6);
    EXPECT_EQ(crate->fireballs, 4);
    EXPECT_STREQ(crate->expression.source, "Switch_51.isOn");
    EXPECT_STREQ(crate->sound, "explo_02_m");
    EXPECT_STREQ(lever->active.source, "1");
    EXPECT_STREQ(lever->sound, "switch_1");
    EXPECT_STREQ(lever->models[SWITCH_MODEL_DESTROYED], "missing");
    EXPECT_STREQ(lever->spriteName, "STATUSSCREEN:a_codepad.spr");
    EXPECT_EQ(lever->isDestructable, 1);
    for (int id : {50, 51}) LevelQTaskID_ClearDefinedFlag(id);
}
