// Cabinets: the in-use window after an activation, drawers opened by a
// loaded save, the searcher's flags moving the drawers in one step and a
// broken-off search shutting them, who is offered the cabinet, and the
// parameters' defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/levelid.h"
#include "core/serialize.h"
#include "humans/humanquery.h"
#include "objects/cabinet.h"
#include "objects/levelobjects.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"
#include "usable_model.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

// Plays the part of a searcher towards a cabinet: sends it messages or sets its flags, runs a step
// and checks how far the drawers are out, what scripts read and whom it answers. Place makes a
// small usable model, a cabinet that names it and, when given an id, the script variables. Flags
// set between steps show in the drawers after the next RunStep, so each check follows one. The
// last test adds a drawer of its own, created under the cabinet. Lengths are in world units, 4096
// to the metre.
constexpr double kMetre = 4096.0;
constexpr float kOpen = 819.2f;  // a drawer 0.2 m out

class CabinetTest : public htest::HumanTest {
protected:
    // Keeps every model alive until the fixture is destroyed, which is after TearDown, so no
    // cabinet outlives the model it names.
    std::vector<std::unique_ptr<otest::UsableModel>> models_;

    // A cabinet at the origin facing +y; its magic vertex 0 is 0.4 m before it.
    Cabinet* Place(int id = -1) {
        // The vertex lies 0.4 m out: 0.4 * 4096 = 1638.4.
        models_.push_back(std::make_unique<otest::UsableModel>(std::initializer_list<Vec3>{{0.0f, 1638.4f, 0.0f}}));
        QTask* task = Task_Create(Cabinet_Type, level_, nullptr);
        Cabinet* c = Cabinet_FromTask(task);
        // The name has to be in place before the update event, which applies the cabinet's
        // parameters.
        std::snprintf(c->object.modelName, sizeof(c->object.modelName), "%s", models_.back()->name);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        if (id >= 0) {
            // The variables are registered under a name taken from the task, so the id is defined
            // before the event. Tests that read no variables leave it out.
            LevelQTaskID_Define(task, id);
            Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
        }
        return c;
    }
    static QTask* TaskOf(Cabinet* c) { return &c->object.rigid.model.base.obj.task; }
    // Evaluates "name.field" as script text, so it needs a cabinet placed with an id.
    static double Variable(QTask* task, const char* field) {
        char unique[QTASK_UNIQUE_NAME_SIZE];
        QTask_GetUniqueName(task, unique, sizeof(unique));
        return Script_EvalRealTextValue((std::string(unique) + "." + field).c_str());
    }
};

TEST_F(CabinetTest, ActivatedAtStepNItIsInUseThroughNPlusTwoAndNotFromNPlusThree) {
    Cabinet* c = Place(41);
    QTask* task = TaskOf(c);
    // Moves the step count on first, so the activation step cannot be mistaken for a field still
    // at its starting value.
    for (int i = 0; i < 5; i++) RunStep();
    const int n = step_;
    Task_SendEvent(task, ObjMsg_GetActivateEvent(), nullptr);
    EXPECT_EQ(c->nLastInUseTick, n);
    // The activation at step n covers the runs of n, n + 1 and n + 2. With n = 5, steps 5 to 7
    // read 1 and steps 8 to 10 read 0.
    for (int s = n; s <= n + 5; s++) {
        ASSERT_EQ(step_, s);
        RunStep();
        EXPECT_EQ(Variable(task, "isInUse"), s <= n + 2 ? 1.0 : 0.0) << "step " << s;
        if (s > n + 2) {
            EXPECT_EQ(Variable(task, "isLastInUse"), 0.0) << "step " << s;
        }
    }
    EXPECT_EQ(Variable(task, "isSearched"), 0.0);
    // Set with no step in between: the variable reads the field itself, not a copy made during a
    // step.
    c->isSearched = 1;
    EXPECT_EQ(Variable(task, "isSearched"), 1.0);
    Task_Delete(task);
    LevelQTaskID_ClearDefined(task);
}

TEST_F(CabinetTest, AfterLoadingASaveWithOpeningDrawersTheyAreOpenOnTheFirstStep) {
    Cabinet* c = Place(42);
    c->isOpenDrawer = 1;
    c->isSearched = 1;
    ASSERT_EQ(Serialize_Serialize("cabinet_state.qsc", level_), 1);
    c->isOpenDrawer = 0;
    c->isSearched = 0;
    // Shut by hand as well, so that open drawers after the step can only follow from the loaded
    // flag.
    c->drawerSlide = 0.0f;
    Serialize_DeSerialize("cabinet_state.qsc", level_);
    EXPECT_EQ(c->isOpenDrawer, 1);
    EXPECT_EQ(c->isSearched, 1);
    RunStep();
    EXPECT_FLOAT_EQ(c->drawerSlide, kOpen);
    // Fully out and already at rest: the drawers do not slide out over several steps after a load.
    EXPECT_EQ(c->isDrawersMoving, 0);
    Task_Delete(TaskOf(c));
    LevelQTaskID_ClearDefined(TaskOf(c));
}

TEST_F(CabinetTest, TheSearchersFlagsMoveTheDrawersInOneStepAndABreakShutsThem) {
    Cabinet* c = Place();
    RunStep();
    EXPECT_FLOAT_EQ(c->drawerSlide, 0.0f);
    // The searcher's open trigger, then its close trigger, then a new search broken off while open.
    const struct {
        // In the last two rows open is still set but aborted wins: the drawers shut and stay shut.
        uint8_t open, close, aborted;
        float slide;
    } steps[] = {{1, 0, 0, kOpen}, {1, 0, 0, kOpen}, {0, 1, 0, 0.0f}, {1, 0, 0, kOpen}, {1, 0, 1, 0.0f}, {1, 0, 1, 0.0f}};
    for (const auto& s : steps) {
        c->isOpenDrawer = s.open;
        c->isCloseDrawer = s.close;
        c->isAborted = s.aborted;
        c->isChanged = 1;
        RunStep();
        EXPECT_FLOAT_EQ(c->drawerSlide, s.slide) << int(s.open) << int(s.close) << int(s.aborted);
    }
    // A new search after the break opens them again.
    c->isOpenDrawer = 0;
    // Close, then open again, each with its own step, stands for a new search; by its end
    // isAborted must have been cleared by the cabinet.
    c->isCloseDrawer = 1;
    RunStep();
    c->isOpenDrawer = 1;
    c->isCloseDrawer = 0;
    RunStep();
    EXPECT_FLOAT_EQ(c->drawerSlide, kOpen);
    EXPECT_EQ(c->isAborted, 0);
    // Takes effect in the next step, like the flags.
    Cabinet_ShutDrawers(TaskOf(c));
    RunStep();
    EXPECT_FLOAT_EQ(c->drawerSlide, 0.0f);
}

TEST_F(CabinetTest, OnlyAnAskerInFrontWithinThreeQuartersOfAMetreSidewaysIsOffered) {
    Cabinet* c = Place();
    int32_t kind = 0;
    Task_SendEvent(TaskOf(c), ObjMsg_GetGetActivateEvent(), &kind);
    EXPECT_EQ(kind, 3);
    // Positions relative to magic vertex 0 (m); the asker looks at the vertex.
    const struct {
        // The side limit is 0.75 m, so 0.7 is accepted and 0.8 is not. A negative y lies behind
        // the vertex, towards the cabinet or beyond it: even 0.01 m is refused.
        double x, y;
        bool offered;
    } cases[] = {{0.0, 1.0, true}, {0.7, 1.0, true}, {-0.7, 1.0, true}, {0.8, 1.0, false},
                 {0.0, -0.1, false}, {0.0, -2.0, false}, {0.3, -0.01, false}};
    const Vec3d vertex{0.0, 1638.4, 0.0};
    for (const auto& s : cases) {
        HumanActivateQuery q{};
        q.eyePosition = {vertex.x + s.x * kMetre, vertex.y + s.y * kMetre, 0.0};
        const double dx = vertex.x - q.eyePosition.x, dy = vertex.y - q.eyePosition.y;
        // Must not be 0, as the direction is divided by it; no case puts the asker on the vertex
        // itself.
        const double len = std::sqrt(dx * dx + dy * dy);
        // Looking straight at the vertex leaves the view cone no reason to refuse, so the answer
        // depends on where the asker stands.
        Matrix_FromDirection(Vec3{float(dx / len), float(dy / len), 0.0f}, &q.eyeOrientation);
        q.bodyOrientation = q.eyeOrientation;
        q.coneHorizontal = q.coneVertical = HUMAN_ACTIVATE_CONE_PLAYER;
        q.range = HUMAN_ACTIVATE_RANGE;
        Task_SendEvent(TaskOf(c), ObjMsg_GetEvaluateActivateEvent(), &q);
        // The query starts with no answer, and the cabinet writes its own task there when it
        // offers itself.
        EXPECT_EQ(q.answer == TaskOf(c), s.offered) << s.x << ", " << s.y;
    }
}

TEST_F(CabinetTest, ANewCabinetSearchesForThreeSecondsWithTheCabinetSound) {
    Cabinet* c = Place();
    EXPECT_FLOAT_EQ(Cabinet_GetSearchTime(TaskOf(c)), 3.0f);
    EXPECT_STREQ(Cabinet_GetActivateSound(TaskOf(c)), "tba_searchcab");
    // The level is no cabinet: the cast gives null and the search time 0 instead of reading
    // foreign memory.
    EXPECT_EQ(Cabinet_FromTask(level_), nullptr);
    EXPECT_FLOAT_EQ(Cabinet_GetSearchTime(level_), 0.0f);
}

}  // namespace

namespace {

TEST_F(CabinetTest, ADrawerWithoutItsModelSlidesOutAlongItsOwnYAxisWithTheCabinet) {
    Cabinet* c = Place();
    MagicObjDef definition{};
    std::snprintf(definition.name, sizeof(definition.name), "%s", "drawer_a");
    // Names a model that does not exist, so the drawer must be created without one.
    std::snprintf(definition.modelName, sizeof(definition.modelName), "%s", "no_such_drawer");
    definition.taskType = Drawer_Type;
    MagicObjInit init{};
    init.config = &definition;
    init.world = world_;
    // The cabinet is both the creator here and the parent in Task_Create below; its open and close
    // calls then move this drawer.
    init.creator = TaskOf(c);
    init.attachId = -1;
    init.filed = 1;
    init.position = {kMetre, 2.0 * kMetre, 0.5 * kMetre};
    Matrix_SetRotationZ(&init.orientation, 1.5707964f);  // its y axis along world -x
    QTask* task = Task_Create(Drawer_Type, TaskOf(c), &init);
    ASSERT_NE(task, nullptr) << "a missing model is no reason to stop";
    Drawer* d = reinterpret_cast<Drawer*>(task);
    EXPECT_EQ(d->magic.rigid.model.model, nullptr);
    Cabinet_OpenDrawers(TaskOf(c));
    RunStep();
    const Vec3d& at = d->magic.rigid.model.base.obj.position;
    // 4096 - 819.2 = 3276.8: the drawer's y axis points along world -x, so sliding out lowers x
    // and leaves y and z alone.
    EXPECT_NEAR(at.x, kMetre - kOpen, 0.01);
    EXPECT_NEAR(at.y, 2.0 * kMetre, 0.01);
    EXPECT_NEAR(at.z, 0.5 * kMetre, 0.01);
    Cabinet_CloseDrawers(TaskOf(c));
    RunStep();
    EXPECT_NEAR(d->magic.rigid.model.base.obj.position.x, kMetre, 0.01);
}

}  // namespace
