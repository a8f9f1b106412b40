// Terminals and timed-action objects: the completion felt for exactly one
// step, the in-use mark that outlasts the last Activate by two steps, the
// destroyed model of a finished action object, the offer only from before
// the activation point, "Active", their parameters read from an object
// file, and their state saved and read back.
#include <cstdio>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/serialize.h"
#include "objects/generictba.h"
#include "objects/terminal.h"
#include "render/mtp.h"
#include "script/serialize_load.h"
#include "temp_dir.h"
#include "world/objmessages.h"

namespace {

constexpr double TERMTEST_PI = 3.14159265358979;
constexpr float TERMTEST_CONE = float(TERMTEST_PI / 4.0);

class TerminalTest : public htest::HumanTest {
protected:
    void TearDown() override {
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        htest::HumanTest::TearDown();
    }

    // An object of the type at a point, its y axis turned by `heading` about
    // z, with a model (and a destroyed model), its parameters applied and its
    // variables published under its level task id.
    QTask* Place(uint16_t type, int id, Vec3d at = Vec3d{0.0, 0.0, 0.0}, float heading = 0.0f,
                 const char* model = "", const char* destroyed = "") {
        QTask* task = Task_Create(type, level_, nullptr);
        ExplodeObject* e = ExplodeObject_FromTask(task);
        e->object.placedPosition = at;
        Matrix_SetRotationZ(&e->object.placedOrientation, heading);
        e->object.placedOrientation.counter = 0;
        std::snprintf(e->object.modelName, sizeof(e->object.modelName), "%s", model);
        std::snprintf(e->destroyedModel, sizeof(e->destroyedModel), "%s", destroyed);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        LevelQTaskID_Define(task, id);
        ids_.push_back(id);
        Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        return task;
    }
    // Sets a VarString field as the object-file reader does, and applies the parameters.
    static void SetActive(QTask* task, char** field, const char* text) {
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), field, &text);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    static int32_t Var(const std::string& name) { return Script_EvalIntText(name.c_str()); }

    // The player's question from an asker whose eye stands at `eye`, looking along -y.
    static HumanActivateQuery Query(Vec3d eye) {
        HumanActivateQuery q{};
        q.eyePosition = eye;
        Matrix_SetRotationZ(&q.eyeOrientation, float(TERMTEST_PI));
        q.eyeOrientation.counter = 0;
        q.bodyOrientation = q.eyeOrientation;
        q.coneHorizontal = TERMTEST_CONE;
        q.coneVertical = TERMTEST_CONE;
        q.range = 6.0f;
        return q;
    }
    static bool Offered(QTask* object, Vec3d eye) {
        HumanActivateQuery q = Query(eye);
        Task_SendEvent(object, EvaluateActivate_Event, &q);
        return q.answer == object;
    }

    std::vector<int> ids_;
};

TEST_F(TerminalTest, ACompletionIsFeltOnExactlyTheStepAfterItWasAsked) {
    QTask* terminal = Place(Terminal_Type, 400);
    QTask* pad = Place(GenericTBA_Type, 401);
    RunStep();
    RunStep();
    const int32_t asked = step_;
    Terminal_SetHacked(terminal, 0);
    GenericTBA_SetFinished(pad, 5);
    struct Expect {
        int32_t thisTick;
        int32_t done;
    };
    const Expect steps[] = {{1, 1}, {0, 1}, {0, 1}};
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); i++) {
        RunStep();
        EXPECT_EQ(Var("Terminal_400.isHackedThisTick"), steps[i].thisTick) << "step " << i;
        EXPECT_EQ(Var("Terminal_400.isHacked"), steps[i].done) << "step " << i;
        EXPECT_EQ(Var("GenericTBA_401.isFinishedThisTick"), steps[i].thisTick) << "step " << i;
        EXPECT_EQ(Var("GenericTBA_401.isFinished"), steps[i].done) << "step " << i;
    }
    EXPECT_EQ(Terminal_FromTask(terminal)->nHackedThisFrameTick, asked) << "the step it was applied on";
    EXPECT_EQ(GenericTBA_FromTask(pad)->nFinishedThisFrameTick, asked);
    EXPECT_EQ(Var("Terminal_400.nClientID"), 0) << "the local player";
    EXPECT_EQ(Var("GenericTBA_401.nClientID"), 5) << "the client whose completion arrived";
    // A completion meant for another kind of object does nothing to it.
    QTask* other = Place(GenericTBA_Type, 402);
    Terminal_SetHacked(other, 3);
    GenericTBA_SetFinished(terminal, 3);
    RunStep();
    EXPECT_EQ(GenericTBA_FromTask(other)->isFinished, 0);
    EXPECT_EQ(GenericTBA_FromTask(other)->nClientID, 0);
    EXPECT_EQ(Terminal_FromTask(terminal)->nClientID, 0);
}

TEST_F(TerminalTest, TheInUseMarkLastsTwoStepsAfterTheLastActivate) {
    for (uint16_t type : {Terminal_Type, GenericTBA_Type}) {
        QTask* object = Place(type, 410);
        const std::string name = std::string(type == Terminal_Type ? "Terminal" : "GenericTBA") + "_410.isInUse";
        RunStep();
        // Activated on three steps running, then let go.
        for (int k = 0; k < 3; k++) {
            Task_SendEvent(object, Activate_Event, nullptr);
            RunStep();
            EXPECT_EQ(Var(name), 1) << name << " while used";
        }
        const int32_t expected[] = {1, 1, 0, 0};
        for (int k = 0; k < 4; k++) {
            RunStep();
            EXPECT_EQ(Var(name), expected[k]) << name << ", " << k + 1 << " steps after the last Activate";
        }
        Task_Delete(object);
        LevelQTaskID_ClearDefinedFlag(410);
    }
}

TEST_F(TerminalTest, AFinishedActionObjectShowsItsDestroyedModelUnlessItIsExplodable) {
    ASSERT_NE(MTP_GetVirModel("box0"), nullptr);
    ASSERT_NE(MTP_GetVirModel("box1"), nullptr);
    struct Case {
        uint8_t explodable;
        const char* model;
        int32_t exploded;
        int32_t active;
    };
    const Case cases[] = {{0, "box1", 1, 0}, {1, "box0", 0, 1}};
    for (const Case& c : cases) {
        QTask* pad = Place(GenericTBA_Type, 420, Vec3d{0.0, 0.0, 0.0}, 0.0f, "box0", "box1");
        GenericTBA* g = GenericTBA_FromTask(pad);
        g->isExplodable = c.explodable;
        RunStep();
        ASSERT_EQ(g->explode.object.rigid.model.model, MTP_GetVirModel("box0"));
        GenericTBA_SetFinished(pad, 0);
        RunStep();
        EXPECT_EQ(g->explode.object.rigid.model.model, MTP_GetVirModel(c.model)) << int(c.explodable);
        EXPECT_EQ(Var("GenericTBA_420.isExploded"), c.exploded) << int(c.explodable);
        EXPECT_EQ(Var("GenericTBA_420.isActive"), c.active) << int(c.explodable);
        RunStep();
        EXPECT_EQ(Var("GenericTBA_420.isActive"), c.active) << int(c.explodable) << ", a step later";
        Task_Delete(pad);
        LevelQTaskID_ClearDefinedFlag(420);
    }
}

TEST_F(TerminalTest, AnObjectIsOfferedOnlyFromBeforeItsActivationPoint) {
    // Facing +y at y 4 m; the asker's eye looks back along -y.
    QTask* terminal = Place(Terminal_Type, 430, Vec3d{0.0, 16384.0, 0.0});
    // The pad's activation point is 1 m along its x axis: turned a quarter
    // about z, that is 1 m along the world's +y, and its front is -x.
    QTask* pad = Place(GenericTBA_Type, 431, Vec3d{40960.0, 16384.0 - 4096.0, 0.0}, float(TERMTEST_PI / 2.0));
    GenericTBA_FromTask(pad)->activateOffset[0] = 1.0;
    struct Case {
        const char* what;
        Vec3d fromTerminal;   // the eye, from the terminal's point (its own frame is the world's)
        bool offered;
    };
    const Case cases[] = {
        {"a metre in front", {0.0, 4096.0, 0.0}, true},
        {"in front, 0.7 m aside", {2867.2, 4096.0, 0.0}, true},
        {"in front, 0.75 m aside", {3072.0, 4096.0, 0.0}, false},
        {"level with the point", {-1024.0, 0.0, 0.0}, false},
        {"behind it", {0.0, -4096.0, 0.0}, false},
    };
    for (const Case& c : cases) {
        const Vec3d eye{c.fromTerminal.x, 16384.0 + c.fromTerminal.y, c.fromTerminal.z};
        EXPECT_EQ(Offered(terminal, eye), c.offered) << "terminal: " << c.what;
        // The same asker turned into the pad's frame: its y axis is the world's -x.
        const Vec3d padEye{40960.0 - c.fromTerminal.y, 16384.0 + c.fromTerminal.x, c.fromTerminal.z};
        HumanActivateQuery q = Query(padEye);
        Matrix_SetRotationZ(&q.eyeOrientation, float(TERMTEST_PI / 2.0 + TERMTEST_PI));
        q.eyeOrientation.counter = 0;
        Task_SendEvent(pad, EvaluateActivate_Event, &q);
        EXPECT_EQ(q.answer == pad, c.offered) << "pad: " << c.what;
    }
    int32_t kind = 0;
    Task_SendEvent(terminal, GetActivate_Event, &kind);
    EXPECT_EQ(kind, 4);
    Task_SendEvent(pad, GetActivate_Event, &kind);
    EXPECT_EQ(kind, 10);
}

TEST_F(TerminalTest, ActiveFollowsItsExpressionAndAnExplodedTerminalIsNotOffered) {
    QTask* terminal = Place(Terminal_Type, 440, Vec3d{0.0, 16384.0, 0.0});
    Terminal* t = Terminal_FromTask(terminal);
    const Vec3d eye{0.0, 20480.0, 0.0};
    struct Case {
        const char* active;
        int32_t isActive;   // the value truncated, held in 8 bits
    };
    // A text that does not compile is never evaluated: the value stays.
    const Case cases[] = {{"", 1}, {"0", 0}, {"1 + (", 0}, {"2 * 3", 6}, {"1 + (", 6}, {"256", 0}, {"-0.5", 0}};
    for (const Case& c : cases) {
        SetActive(terminal, &t->active.source, c.active);
        RunStep();
        EXPECT_EQ(Var("Terminal_440.isActive"), c.isActive) << "\"" << c.active << "\"";
        EXPECT_EQ(Offered(terminal, eye), c.isActive != 0) << "\"" << c.active << "\"";
    }
    ExplodeObject_SetDestroyed(terminal);
    RunStep();
    EXPECT_EQ(Var("Terminal_440.isActive"), 0);
    EXPECT_FALSE(Offered(terminal, eye));
}

TEST_F(TerminalTest, ParametersAreReadFromTheObjectFileAfterTheExplodingObjects) {
    tv::WriteWholeFile("devices.qsc",
                       "Task_DeclareParameters(\"Terminal\", \"Active\", \"VarString\", \"Hack Time (s)\", \"Real32\");\n"
                       "Task_DeclareParameters(\"GenericTBA\", \"Activate Offset Y\", \"Real64\", \"Explodable\", "
                       "\"bool8\", \"Activate Anim\", \"String32\", \"Activate Time (s)\", \"Real32\", "
                       "\"Click to select sprite\", \"DropDownCombo\");\n"
                       "Task_New(450, \"Terminal\", \"Server\", \"0\", 2.5);\n"
                       "Task_New(451, \"GenericTBA\", \"Pad\", -0.5, 1, \"press_alarm\", 3, \"STATUSSCREEN:a_drag.spr\");\n"
                       "Task_New(452, \"GenericTBA\", \"Valve\", 0, 0, \"\", 4, \"STATUSSCREEN:a_none.spr\");\n");
    Task_LoadObjectFile("devices.qsc", level_, 0);
    for (int id : {450, 451, 452}) ids_.push_back(id);
    Terminal* t = Terminal_FromTask(LevelQTaskID_GetTask(450));
    GenericTBA* pad = GenericTBA_FromTask(LevelQTaskID_GetTask(451));
    GenericTBA* valve = GenericTBA_FromTask(LevelQTaskID_GetTask(452));
    ASSERT_NE(t, nullptr);
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(valve, nullptr);
    EXPECT_FLOAT_EQ(Terminal_GetHackTime(LevelQTaskID_GetTask(450)), 2.5f);
    EXPECT_STREQ(Terminal_GetActivateSound(LevelQTaskID_GetTask(450)), "tba_hackcomp");
    EXPECT_EQ(t->explode.fireballs, 4);
    EXPECT_EQ(t->explode.fragments, 5);
    EXPECT_FLOAT_EQ(t->explode.explosionRadius, 0.5f);
    EXPECT_DOUBLE_EQ(pad->activateOffset[1], -0.5);
    EXPECT_EQ(pad->isExplodable, 1);
    EXPECT_STREQ(GenericTBA_GetActivateAnim(LevelQTaskID_GetTask(451)), "press_alarm");
    EXPECT_FLOAT_EQ(GenericTBA_GetActivateTime(LevelQTaskID_GetTask(451)), 3.0f);
    EXPECT_STREQ(GenericTBA_GetActivateSound(LevelQTaskID_GetTask(451)), "tba_codepad");
    EXPECT_EQ(pad->spriteIndex, 20) << "the 21st action sprite";
    EXPECT_EQ(valve->spriteIndex, -1) << "a name outside the list is no sprite";
    EXPECT_EQ(pad->explode.fireballs, 0) << "an action object only turns to its destroyed model";
    // The exploding object's parameters come first, each type's own after them.
    ParamList* base = ExplodeObject_GetParameterList();
    for (uint16_t type : {Terminal_Type, GenericTBA_Type}) {
        ParamList* list = ParamList_GetForType(type);
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->count, base->count);
        for (int i = 0; i < base->count; i++) EXPECT_STREQ(list->entries[i].name, base->entries[i].name);
    }
    EXPECT_STREQ(ParamList_GetForType(Terminal_Type)->entries[base->count].name, "Active");
    EXPECT_STREQ(ParamList_GetForType(GenericTBA_Type)->entries[base->count].name, "Activate Offset X");
}

TEST_F(TerminalTest, AHackedTerminalAndAFinishedPadComeBackFromASavedState) {
    QTask* terminal = Place(Terminal_Type, 460);
    QTask* pad = Place(GenericTBA_Type, 461, Vec3d{8192.0, 0.0, 0.0}, 0.0f, "box0", "box1");
    Terminal_SetHacked(terminal, 0);
    GenericTBA_SetFinished(pad, 0);
    Task_SendEvent(terminal, Activate_Event, nullptr);
    RunStep();
    ASSERT_EQ(Serialize_Serialize("devices_state.qsc", level_), 1) << Serialize_GetSaveError();
    // Applying the parameters again makes both whole and idle.
    Task_SendEvent(terminal, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEvent(pad, Param_GetUpdateInternalDataEvent(), nullptr);
    Terminal* t = Terminal_FromTask(terminal);
    GenericTBA* g = GenericTBA_FromTask(pad);
    t->isHacked = t->isInUse = 0;
    g->isFinished = 0;
    g->isActive = 1;
    ASSERT_EQ(g->explode.object.rigid.model.model, MTP_GetVirModel("box0"));
    Serialize_DeSerialize("devices_state.qsc", level_);
    EXPECT_EQ(t->isHacked, 1);
    EXPECT_EQ(t->isInUse, 1);
    EXPECT_EQ(g->isFinished, 1);
    EXPECT_EQ(g->isActive, 0);
    EXPECT_EQ(g->explode.isExploded, 1);
    EXPECT_EQ(g->explode.object.rigid.model.model, MTP_GetVirModel("box1")) << "the destroyed model again";
}

}  // namespace

// Objects sharing a level id (a level file's mistake), one inside the
// other: whatever is created and deleted again takes back exactly the variables it published,
// so no name is left over pointing into a deleted object.
TEST_F(TerminalTest, ObjectsSharingALevelIdTakeBackOnlyTheVariablesTheyPublished) {
    for (const char* text : {"Task_New(410, \"GenericTBA\", \"Outer\", Task_New(410, \"GenericTBA\", \"Inner\"));\n",
                             "Task_New(410, \"Terminal\", \"Outer\", Task_New(410, \"Terminal\", \"Inner\"));\n",
                             "Task_New(410, \"AreaActivate\", \"Outer\", Task_New(410, \"AreaActivate\", \"Inner\"));\n"}) {
        tv::WriteWholeFile("shared.qsc", text);
        QTask* level = Level_Create(nullptr);
        Task_LoadObjectFile("shared.qsc", level, 0);
        ids_.push_back(410);
        Task_Delete(level);
        ScriptSymbol* symbol = nullptr;
        for (const char* name : {"GenericTBA_410.isInUse", "GenericTBA_410.isExploded", "Terminal_410.isHacked",
                                 "Terminal_410.isExploded", "AreaActivate_410.nActive"}) {
            EXPECT_FALSE(Script_FindSymbol(name, &symbol)) << name << " left over after " << text;
        }
        LevelQTaskID_ClearDefinedFlag(410);
    }
}
