// Alarms: the controller's announcements (once per change, none when its
// terminal is shot out or switched off), its expressions, the player's
// count of raised alarms and the current-controller slot; the light's
// models, its sound, its destruction and its turning, pulsing reflector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/serialize.h"
#include "script/serialize_load.h"
#include "temp_dir.h"
#include "ai/aievent.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "objects/alarm.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

// World units in a metre. Distances given in metres are multiplied by it, so the blast case at 30
// m has its centre 122880 units from the light along x.
constexpr double kAlarmMetre = 4096.0;
constexpr float kAlarmPi = 3.14159265f;
// The light's models: dark, lit and broken.
constexpr const char* kOffModel = "box0";
constexpr const char* kOnModel = "box1";
constexpr const char* kBrokenModel = "quad0";

// The value the controllers' and lights' expressions read.
int32_t alarmtest_value = 0;
// Read by trigger expressions alone, so a test can raise a controller's trigger and its alarm
// independently of each other.
int32_t alarmtest_trigger = 0;

// The fixture takes its level, world and step counter from HumanTest and adds helpers that build
// controllers and lights ready to run. Expressions read the two static variables above, so a test
// steers its objects by assigning those and calling RunStep, then looks at the fields, the shown
// model or the sent events.
class AlarmTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The variables are static and keep their values from one test to the next, so both start
        // again at 0.
        alarmtest_value = alarmtest_trigger = 0;
        ScriptSymbol* existing = nullptr;
        // A symbol may still be registered from an earlier test, so each is looked up first and
        // registered when it is not found. The script side gets the variable's address, which
        // stays valid because the variable has static storage.
        if (!Script_FindSymbol("alarmtest_value", &existing)) Script_RegisterIntVariable("alarmtest_value", &alarmtest_value);
        if (!Script_FindSymbol("alarmtest_trigger", &existing)) {
            Script_RegisterIntVariable("alarmtest_trigger", &alarmtest_trigger);
        }
        // Sent counts from the last clear, so events that are already recorded must go before the
        // test body runs.
        HumanAI_ClearSentEvents();
    }
    void TearDown() override {
        // Ids are released before the base class tears down, so that a later test can define the
        // same number again.
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        htest::HumanTest::TearDown();
    }

    // Replaces an expression's source text. The field owns its string: the old one is freed and a
    // fresh copy takes its place, so literals can be passed in. The new text takes effect when the
    // task next gets the update-internal-data event, which the caller must send.
    static void SetText(char** field, const char* text) {
        if (*field != nullptr) Mem_Free(*field);
        *field = ObjectFile_CopyText(text);
    }
    // Gives the task a level id and then has it register its script symbols, in that order,
    // because the symbol names contain the id, as in AlarmControl_40.isAlarm. The id is remembered
    // for TearDown.
    void Define(QTask* task, int id) {
        LevelQTaskID_Define(task, id);
        ids_.push_back(id);
        Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    }
    // A controller with its two expressions (NULL: empty), applied.
    QTask* Control(const char* trigger, const char* alarm, int id = -1) {
        QTask* task = Task_Create(AlarmControl_Type, level_, nullptr);
        AlarmControl* a = AlarmControl_FromTask(task);
        if (trigger != nullptr) SetText(&a->trigger.source, trigger);
        if (alarm != nullptr) SetText(&a->alarm.source, alarm);
        // Sent once both sources are in place, so that one update applies the two expressions
        // together.
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        // The default id of -1 leaves the controller without script names, which is enough for
        // tests that read its fields directly.
        if (id >= 0) Define(task, id);
        return task;
    }
    // The events of a code sent to every soldier since the start of the test.
    static int Sent(int32_t code) {
        int n = 0;
        for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
            const AIEvent* e = HumanAI_GetSentEvent(i);
            if (e != nullptr && e->type == code) n++;
        }
        return n;
    }
    // A light with the test's models and sounds switched by alarmtest_value, applied.
    AlarmLight* Light(int id = -1) {
        QTask* task = Task_Create(AlarmLight_Type, level_, nullptr);
        AlarmLight* l = AlarmLight_FromTask(task);
        // Two metres along x and one along z, set before the update event below applies the
        // placement.
        l->object.placedPosition = Vec3d{2.0 * kAlarmMetre, 0.0, kAlarmMetre};
        // The model names are fixed-size arrays inside the light, so the copy is bounded by the
        // array's size and always ends in a zero.
        std::snprintf(l->offModel, sizeof(l->offModel), "%s", kOffModel);
        std::snprintf(l->onModel, sizeof(l->onModel), "%s", kOnModel);
        std::snprintf(l->destroyedModel, sizeof(l->destroyedModel), "%s", kBrokenModel);
        SetText(&l->onExpression.source, "alarmtest_value");
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        if (id >= 0) Define(task, id);
        return l;
    }
    // The way back from AlarmLight_FromTask: the task is embedded several levels down in the
    // light's object, so no lookup is needed.
    static QTask* LightTask(AlarmLight* l) { return &l->object.rigid.model.base.obj.task; }
    static const VirModel* Shown(AlarmLight* l) { return l->object.rigid.model.model; }
    // A reflector carried by the light (as its model's magic object would be).
    AlarmLightReflector* Reflector(AlarmLight* l) {
        // The reflector is made a child of the light and names the light as its creator. It starts
        // at the light's current position with an identity orientation, so a later turn can be
        // read straight from its matrix.
        MagicObjInit init{};
        init.world = world_;
        init.creator = LightTask(l);
        init.attachId = -1;
        init.position = l->object.rigid.model.base.obj.position;
        Matrix_SetIdentity(&init.orientation);
        return reinterpret_cast<AlarmLightReflector*>(Task_Create(AlarmLightReflector_Type, LightTask(l), &init));
    }

    std::vector<int> ids_;
};

}  // namespace

TEST_F(AlarmTest, EachChangeOfTheAlarmIsAnnouncedOnceAndARaisedAlarmCountsForThePlayer) {
    Human* player = MakeHuman();
    // The human is defined under id 0 by hand. Define would also send the event that registers
    // script symbols, which this test does not need, but the id still has to go into ids_ to be
    // released.
    LevelQTaskID_Define(TaskOf(player), 0);
    ids_.push_back(0);
    player->nTimesAlarmTriggered = 0;
    Control(nullptr, "alarmtest_value", 40);
    // The alarm's value step by step, with the ALARMON and ALARMOFF counts after each step.
    struct Step {
        int32_t value;
        int on, off;
    };
    // An announcement needs a change between zero and nonzero. Going from 1 to 3 is still a raised
    // alarm and sends nothing, while 3 to 0 sends the first ALARMOFF. The whole run raises the
    // alarm twice and drops it twice.
    const Step steps[] = {{0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {3, 1, 0}, {0, 1, 1}, {0, 1, 1}, {1, 2, 1}, {0, 2, 2}};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        alarmtest_value = steps[i].value;
        RunStep();
        // The controller keeps the expression's value and not just a flag, so isAlarm reads 3 in
        // the fourth step.
        EXPECT_EQ(Script_EvalIntText("AlarmControl_40.isAlarm"), steps[i].value) << "step " << i;
        EXPECT_EQ(Sent(AIEVENT_ALARMON), steps[i].on) << "step " << i;
        EXPECT_EQ(Sent(AIEVENT_ALARMOFF), steps[i].off) << "step " << i;
    }
    EXPECT_EQ(player->nTimesAlarmTriggered, 2) << "two alarms raised";
    const AIEvent* on = nullptr;
    // The loop runs to the end without stopping, so it leaves the latest ALARMON for the checks
    // below.
    for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
        if (HumanAI_GetSentEvent(i)->type == AIEVENT_ALARMON) on = HumanAI_GetSentEvent(i);
    }
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->team, -1);
    EXPECT_EQ(on->flags, 0) << "every soldier hears it, untested";
    EXPECT_EQ(on->source, nullptr);
}

TEST_F(AlarmTest, AnAlarmSwitchedOffWithItsTerminalDropsWithoutAWord) {
    struct Case {
        const char* how;
        bool explode;
    };
    for (const Case& c : {Case{"the terminal is shot out", true}, Case{"its Active goes to 0", false}}) {
        // The counts at the end of the body are for one case, so the events of the previous case
        // are dropped first.
        HumanAI_ClearSentEvents();
        QTask* control = Control("alarmtest_trigger", "alarmtest_value");
        // Both variables stay at 1 to the end of the case. The drop seen after the second step can
        // therefore come from the terminal alone and not from the expressions.
        alarmtest_value = alarmtest_trigger = 1;
        RunStep();
        ASSERT_EQ(AlarmControl_IsAlarm(control), 1) << c.how;
        if (c.explode) {
            ExplodeObject_SetDestroyed(control);
        } else {
            // The controller's task is also a terminal, so its Active expression is changed
            // through the terminal's view and applied with the same update event.
            Terminal* t = Terminal_FromTask(control);
            SetText(&t->active.source, "0");
            Task_SendEvent(control, Param_GetUpdateInternalDataEvent(), nullptr);
        }
        RunStep();
        EXPECT_EQ(AlarmControl_IsAlarm(control), 0) << c.how;
        EXPECT_EQ(AlarmControl_FromTask(control)->isTrigger, 0) << c.how;
        // isLastAlarm holds the value from before the step, so it still shows 1 although isAlarm
        // has fallen to 0. This is the one case where the drop is not followed by an ALARMOFF.
        EXPECT_EQ(AlarmControl_IsLastAlarm(control), 1) << c.how << ": the value before this step";
        EXPECT_EQ(Sent(AIEVENT_ALARMOFF), 0) << c.how;
        EXPECT_EQ(Sent(AIEVENT_ALARMON), 1) << c.how;
        Task_Delete(control);
    }
}

TEST_F(AlarmTest, TheExpressionsAreTruncatedToEightSignedBitsAndAnEmptyAlarmNeverRaisesIt) {
    // The trigger's value and what isTrigger becomes.
    struct Case {
        const char* trigger;
        int32_t isTrigger;
    };
    // The fraction is cut towards zero, then the low eight bits are read as signed: 2.9 gives 2,
    // 255 is 0xFF and gives -1, 256 leaves 0, and 383 is 0x17F, which leaves 0x7F or 127.
    const Case cases[] = {{"2.9", 2}, {"255", -1}, {"256", 0}, {"-1.5", -1}, {"383", 127}, {"0", 0}};
    for (const Case& c : cases) {
        QTask* control = Control(c.trigger, nullptr);
        for (int i = 0; i < 3; i++) RunStep();
        const AlarmControl* a = AlarmControl_FromTask(control);
        EXPECT_EQ(a->isTrigger, c.isTrigger) << c.trigger;
        // A trigger that holds refreshes the tick in every step, so after three steps it names the
        // latest one, step_ - 1. A value that truncates to 0, such as 256, counts as never
        // triggered.
        EXPECT_EQ(a->nTriggerLastTick, c.isTrigger != 0 ? step_ - 1 : ALARMCONTROL_NEVER_TRIGGERED) << c.trigger;
        EXPECT_EQ(a->isAlarm, 0) << c.trigger << ": no alarm expression raises nothing";
        Task_Delete(control);
    }
    EXPECT_EQ(Sent(AIEVENT_ALARMON), 0);
    // An expression that does not compile leaves the alarm as a script set it.
    QTask* broken = Control("((", "alarmtest_value +", 41);
    // The script writes the alarm between steps, so the next step already begins with 1 and sees
    // no change to announce.
    Script_EvalIntText("AlarmControl_41.isAlarm = 1");
    RunStep();
    EXPECT_EQ(AlarmControl_IsAlarm(broken), 1);
    EXPECT_EQ(AlarmControl_FromTask(broken)->nTriggerLastTick, ALARMCONTROL_NEVER_TRIGGERED);
    EXPECT_EQ(Sent(AIEVENT_ALARMON), 0) << "a change is measured from the value the step began with";
}

TEST_F(AlarmTest, TheLastControllerIsCurrentAndDeletingEitherClearsTheSlot) {
    // The first round deletes the older controller, the second round the current one. Both must
    // empty the slot, so the survivor does not become current even when it was the later of the
    // two.
    for (int deleted = 0; deleted < 2; deleted++) {
        QTask* first = Control(nullptr, nullptr);
        EXPECT_EQ(AlarmControl_GetCurrent(), first);
        QTask* second = Control(nullptr, "alarmtest_value");
        EXPECT_EQ(AlarmControl_GetCurrent(), second) << "the second becomes current";
        alarmtest_value = 1;
        RunStep();
        // The query answers for the previous step: after the first step with the alarm on it is
        // still false, and after the second it is true.
        EXPECT_FALSE(AlarmControl_WasCurrentAlarmOn()) << "on from this step, so not in the previous one";
        RunStep();
        EXPECT_TRUE(AlarmControl_WasCurrentAlarmOn());
        alarmtest_value = 0;
        QTask* gone = deleted == 0 ? first : second;
        Task_Delete(gone);
        EXPECT_EQ(AlarmControl_GetCurrent(), nullptr) << "deleting controller " << deleted;
        EXPECT_FALSE(AlarmControl_WasCurrentAlarmOn()) << "no current controller";
        // The survivor goes too, so the next round starts with no controller in the level.
        Task_Delete(gone == first ? second : first);
    }
    // A level without a player raises its alarm without counting it.
    HumanAI_ClearSentEvents();
    alarmtest_value = 1;
    QTask* control = Control(nullptr, "alarmtest_value");
    RunStep();
    EXPECT_EQ(AlarmControl_IsAlarm(control), 1);
    EXPECT_EQ(Sent(AIEVENT_ALARMON), 1);
}

TEST_F(AlarmTest, ALitLightShowsItsOnModelAndLoopsItsSound) {
    std::filesystem::create_directories("alarmsounds");
    // The sound definition is written to a folder under the working directory, where the LOCAL:
    // path given to SoundSys_Create finds it. The file must be closed before the sound system is
    // created and reads it.
    std::FILE* file = std::fopen("alarmsounds/sounds.qsc", "w");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "DefineSound(\"alarm_loop\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE);\r\n");
    std::fclose(file);
    QTask* system = SoundSys_Create(level_, "LOCAL:alarmsounds");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(MTP_GetVirModel(kOnModel), nullptr);
    AlarmLight* l = Light(50);
    std::snprintf(l->onSound, sizeof(l->onSound), "alarm_loop");
    EXPECT_EQ(Shown(l), MTP_GetVirModel(kOffModel)) << "a fresh light is dark";
    // The expression's value, the model shown after the step and whether its sound plays.
    struct Step {
        int32_t value;
        const char* model;
        bool sound;
    };
    // The model follows the expression in the same step, the sound one step later. Step 1 lights
    // the lamp silently, step 2 has the loop, step 4 is dark with the loop still there, and step 5
    // is silent. The values 257 and 256 keep their low eight bits, 1 and 0, so the first is lit
    // and the second dark.
    const Step steps[] = {{0, kOffModel, false}, {1, kOnModel, false}, {1, kOnModel, true},
                          {1, kOnModel, true},   {0, kOffModel, true}, {0, kOffModel, false},
                          {257, kOnModel, false}, {256, kOffModel, true}};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        alarmtest_value = steps[i].value;
        RunStep();
        EXPECT_EQ(Shown(l), MTP_GetVirModel(steps[i].model)) << "step " << i;
        EXPECT_EQ(QTaskRef_GetTask(l->sound) != nullptr, steps[i].sound) << "step " << i << ": last step's state";
        EXPECT_EQ(Script_EvalIntText("AlarmLight_50.isOn"), steps[i].value & 0xFF) << "step " << i;
    }
    // A light without models keeps the model it shows.
    l->onModel[0] = '\0';
    // The last step above left the off model showing. The light is now lit with an empty on-model
    // name, so the off model must still be there afterwards.
    alarmtest_value = 1;
    RunStep();
    EXPECT_EQ(Shown(l), MTP_GetVirModel(kOffModel));
    Task_Delete(system);
}

TEST_F(AlarmTest, AnyBulletDestroysALightAndABlastOnlyWhenItDealsDamageThere) {
    Explosion_ResetStats();
    struct Case {
        const char* what;
        bool bullet;
        double blastMetres;   // the blast's distance when it is no bullet
        bool destroyed;
    };
    const Case cases[] = {{"a bullet of the least damage", true, 0.0, true},
                          {"a blast at the light", false, 0.0, true},
                          {"a blast 30 m away", false, 30.0, false}};
    for (const Case& c : cases) {
        AlarmLight* l = Light();
        // The light is lit before the hit, so a destroyed one can be recognised later by its isOn
        // staying at 1.
        alarmtest_value = 1;
        RunStep();
        const Vec3d at = l->object.rigid.model.base.obj.position;
        if (c.bullet) {
            TraceResult trace{};
            trace.object = LightTask(l);
            trace.hit = 1;
            trace.point = at;
            // The damage is tiny on purpose: a bullet's hit breaks the light whatever damage it
            // carries, whereas a blast is weighed by distance.
            WeaponHitInfo hit{&trace, 0.0001f, Vec3{1.0f, 0.0f, 0.0f}, nullptr, nullptr, nullptr};
            Task_SendEvent(LightTask(l), ObjMsg_GetWeaponHitEvent(), &hit);
        } else {
            // The blast record keeps a pointer to this local, so the event has to be sent while
            // the block is still open.
            const Vec3d centre{at.x + c.blastMetres * kAlarmMetre, at.y, at.z};
            ExplosionHitInfo info{};
            info.record.centre = &centre;
            info.record.damage = 1.0f;
            // Inner radius and falloff are one metre each, which puts a blast at the light itself
            // inside the radius and one 30 m away far beyond its reach.
            info.record.innerRadius = float(kAlarmMetre);
            info.record.falloff = float(kAlarmMetre);
            info.record.exclusion = WeaponCollisionRecord{1, {nullptr, nullptr, nullptr}, 1.0f};
            info.ownerType = EXPLOSION_NO_OWNER_TYPE;
            info.constant = EXPLOSION_HIT_CONSTANT;
            info.ownerTeam = -1;
            Task_SendEvent(LightTask(l), ObjMsg_GetExplosionHitEvent(), &info);
        }
        EXPECT_EQ(l->isDestroyed, c.destroyed ? 1 : 0) << c.what;
        EXPECT_EQ(Shown(l), MTP_GetVirModel(c.destroyed ? kBrokenModel : kOnModel)) << c.what;
        // A destroyed light stays so whatever its expression says.
        alarmtest_value = 0;
        // With the expression at 0, the surviving light goes dark and shows its off model. A
        // destroyed one ignores the step and keeps both its broken model and its isOn of 1.
        RunStep();
        EXPECT_EQ(Shown(l), MTP_GetVirModel(c.destroyed ? kBrokenModel : kOffModel)) << c.what;
        EXPECT_EQ(l->isOn, c.destroyed ? 1 : 0) << c.what;
        Task_Delete(LightTask(l));
        alarmtest_value = 0;
    }
}

TEST_F(AlarmTest, TheReflectorTurnsOnceInSixtyStepsAndItsGlowPeaksTwice) {
    AlarmLight* l = Light();
    AlarmLightReflector* r = Reflector(l);
    ASSERT_NE(AlarmLightReflector_GetLight(&r->magic.rigid.model.base.obj.task), nullptr);
    // A copy, since the reflector's own matrix changes with the steps and is compared with this
    // one after the full turn.
    const Matrix33 start = r->magic.rigid.model.orientation;
    // Dark: it stands still.
    for (int i = 0; i < 5; i++) RunStep();
    EXPECT_EQ(r->angle, 0.0f);
    alarmtest_value = 1;
    int peaks = 0, troughs = 0;
    // Sixty steps for a whole turn make 6 degrees a step, and the glow moves by 128 / 15, about
    // 8.5, each time. So just steps 30 and 60 come above 127, and just steps 15 and 45 fall below
    // 1.
    for (int i = 1; i <= 60; i++) {
        RunStep();
        const float glow = AlarmLight_GlowIntensity(r->angle);
        if (glow > 127.0f) peaks++;
        if (glow < 1.0f) troughs++;
        if (i == 15) {
            // A quarter turn about its x axis: its y axis now points along z.
            EXPECT_NEAR(std::fabs(r->magic.rigid.model.orientation.m[7]), 1.0f, 1e-4f);
            // The x axis is the axis of the turn and must not move. The check before it takes the
            // absolute value, so either direction of turning passes.
            EXPECT_NEAR(r->magic.rigid.model.orientation.m[0], 1.0f, 1e-4f);
        }
    }
    // The angle is compared with 2 pi and not with 0, so at the end of the turn it has not yet
    // been wrapped.
    EXPECT_NEAR(r->angle, 2.0f * kAlarmPi, 1e-3f) << "one whole turn in 60 steps";
    EXPECT_EQ(peaks, 2) << "the glow peaks at the half and the whole turn";
    EXPECT_EQ(troughs, 2) << "and is dark at a quarter and three quarters";
    for (int k = 0; k < 9; k++) {
        EXPECT_NEAR(r->magic.rigid.model.orientation.m[k], start.m[k], 1e-3f) << "back where it began, " << k;
    }
    // The triangle wave itself.
    const struct {
        float angle, glow;
    } wave[] = {{0.0f, 128.0f}, {kAlarmPi / 4.0f, 64.0f}, {kAlarmPi / 2.0f, 0.0f}, {kAlarmPi * 0.75f, 64.0f}};
    // The wave falls in a straight line from 128 at 0 to 0 at pi / 2 and climbs again, so pi / 4
    // and three quarters of pi both give 64.
    for (const auto& w : wave) EXPECT_NEAR(AlarmLight_GlowIntensity(w.angle), w.glow, 0.01f) << w.angle;
    // A destroyed light's reflector stops.
    l->isDestroyed = 1;
    // The expression is still 1 and the light still on, so the reflector can only have stopped
    // because of isDestroyed.
    const float stopped = r->angle;
    RunStep();
    EXPECT_EQ(r->angle, stopped);
}

TEST_F(AlarmTest, ParametersComeFromTheObjectFileAndTheAlarmFromASavedState) {
    // The parameter declarations come before the tasks that use them. The light's expression reads
    // the alarm of controller 60, which chains the two: the test variable raises the controller,
    // and the controller lights the lamp.
    tv::WriteWholeFile("alarms.qsc",
                       "Task_DeclareParameters(\"AlarmControl\", \"Hack Time (s)\", \"Real32\", "
                       "\"Trigger Expression\", \"VarString\", \"Alarm Expression\", \"VarString\");\n"
                       "Task_DeclareParameters(\"AlarmLight\", \"On expression\", \"VarString\", \"On model\", "
                       "\"String16\", \"Off model\", \"String16\", \"Destroyde model\", \"String16\", "
                       "\"On sound\", \"String16\", \"Explode sound\", \"String16\");\n"
                       "Task_New(60, \"AlarmControl\", \"Alarm\", 3, \"alarmtest_trigger\", \"alarmtest_value\");\n"
                       "Task_New(61, \"AlarmLight\", \"Lamp\", \"AlarmControl_60.isAlarm\", \"box1\", \"box0\", "
                       "\"quad0\", \"alarm_loop\", \"glass_break\");\n");
    Task_LoadObjectFile("alarms.qsc", level_, 0);
    // The loader defined these ids, not Define, so they are added by hand for TearDown to release.
    for (int id : {60, 61}) ids_.push_back(id);
    QTask* control = LevelQTaskID_GetTask(60);
    AlarmLight* l = AlarmLight_FromTask(LevelQTaskID_GetTask(61));
    ASSERT_NE(AlarmControl_FromTask(control), nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(Terminal_GetHackTime(control), 3.0f);
    EXPECT_EQ(AlarmControl_GetCurrent(), control);
    EXPECT_STREQ(l->onModel, "box1");
    EXPECT_STREQ(l->destroyedModel, "quad0");
    EXPECT_STREQ(l->explodeSound, "glass_break");
    EXPECT_EQ(Shown(l), MTP_GetVirModel("box0")) << "dark at the start";
    alarmtest_value = alarmtest_trigger = 1;
    RunStep();
    // The second step lets the raised alarm reach isLastAlarm, which the saved state is checked
    // for below. It also gives the light a step in which the alarm is already up, whichever of the
    // two tasks runs first.
    RunStep();
    EXPECT_EQ(Script_EvalIntText("AlarmControl_60.isTrigger"), 1);
    EXPECT_EQ(Script_EvalIntText("AlarmLight_61.isOn"), 1) << "the light follows the alarm";
    EXPECT_EQ(Shown(l), MTP_GetVirModel("box1"));
    // The controller's state comes back from a saved state.
    ASSERT_EQ(Serialize_Serialize("alarms_state.qsc", level_), 1) << Serialize_GetSaveError();
    AlarmControl* a = AlarmControl_FromTask(control);
    const int32_t tick = a->nTriggerLastTick;
    // The live fields are wiped between saving and loading, so the values checked afterwards can
    // come from the file alone.
    a->isAlarm = a->isLastAlarm = a->isTrigger = 0;
    a->nTriggerLastTick = ALARMCONTROL_NEVER_TRIGGERED;
    Serialize_DeSerialize("alarms_state.qsc", level_);
    EXPECT_EQ(a->isAlarm, 1);
    EXPECT_EQ(a->isLastAlarm, 1);
    EXPECT_EQ(a->isTrigger, 1);
    EXPECT_EQ(a->nTriggerLastTick, tick);
    // So does a light shot out before the save.
    Task_SendEvent(LightTask(l), ObjMsg_GetWeaponHitEvent(), nullptr);
    ASSERT_EQ(l->isDestroyed, 1);
    ASSERT_EQ(Serialize_Serialize("alarms_state.qsc", level_), 1) << Serialize_GetSaveError();
    l->isDestroyed = l->isOn = 0;
    // Clearing the flags does not change the model by itself. The update event makes the light
    // choose it again, and the assertion confirms the dark model, so the broken one seen later was
    // brought back by the load.
    Task_SendEvent(LightTask(l), Param_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_EQ(Shown(l), MTP_GetVirModel("box0"));
    Serialize_DeSerialize("alarms_state.qsc", level_);
    EXPECT_EQ(l->isDestroyed, 1);
    EXPECT_EQ(l->isOn, 1);
    EXPECT_EQ(Shown(l), MTP_GetVirModel("quad0")) << "broken again";
    // The terminal's parameters come first.
    ParamList* terminal = ParamList_GetForType(Terminal_Type);
    ParamList* own = ParamList_GetForType(AlarmControl_Type);
    // The controller's list holds the terminal's parameters followed by its own two, so index
    // terminal->count is the first of its own.
    ASSERT_EQ(own->count, terminal->count + 2);
    EXPECT_STREQ(own->entries[terminal->count].name, "Trigger Expression");
}
