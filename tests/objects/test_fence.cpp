// Fences: the zap zone along the line and past its ends, the climb offer
// by facing angle and place along the fence, the hum area that follows the
// expression step by step, and a real player zapped through the notify
// list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "temp_dir.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/levelid.h"
#include "script/objectfile_load.h"
#include "humans/humanmove.h"
#include "humans/humanquery.h"
#include "objects/ambientarea.h"
#include "objects/fence.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"
#include "usable_model.h"
#include "world/objmessages.h"

namespace fence_test {

constexpr double kMetre = 4096.0;
constexpr double kPi = 3.14159265358979;
constexpr double kDegree = kPi / 180.0;

// A body that counts the ElectricDamage it gets.
struct ZapCounter {
    QTask task;
    int32_t zaps;
};
uint16_t zapCounterType = QTASK_TYPE_UNDEFINED;
void ZapCounter_OnZap(QTask* task, void*) { reinterpret_cast<ZapCounter*>(task)->zaps++; }

class FenceTest : public htest::PlayerTest {
protected:
    static void SetUpTestSuite() {
        zapCounterType = TaskType_Create(0, int32_t(sizeof(ZapCounter)), "FenceTestZapCounter", QTask_GetTypeID());
        TaskType_SetHandler(zapCounterType, ObjMsg_GetElectricDamageEvent(), ZapCounter_OnZap);
    }
    static void TearDownTestSuite() { TaskType_DeleteAndClear(&zapCounterType); }
    void SetUp() override {
        PlayerTest::SetUp();
        electric_ = 0;
        Script_RegisterIntVariable(kSwitch, &electric_);
    }
    void TearDown() override {
        Script_RemoveSymbol(kSwitch);
        PlayerTest::TearDown();
    }

    // A fence from x0 to x1 (metres, its model's magic vertices 0 and 1), placed at `at` (metres)
    // turned by `gamma`, electric while `expression` holds.
    Fence* Place(double x0, double x1, Vec3d at = {}, double gamma = 0.0, const char* expression = kSwitch) {
        models_.push_back(std::make_unique<otest::UsableModel>(
            std::initializer_list<Vec3>{{float(x0 * kMetre), 0.0f, 0.0f}, {float(x1 * kMetre), 0.0f, 0.0f}}));
        QTask* task = Task_Create(Fence_Type, level_, nullptr);
        Fence* f = Fence_FromTask(task);
        EXPECT_NE(f, nullptr);
        f->position = Vec3d{at.x * kMetre, at.y * kMetre, at.z * kMetre};
        f->gamma = float(gamma);
        std::snprintf(f->modelName, sizeof(f->modelName), "%s", models_.back()->name);
        if (expression != nullptr) f->electricExpression.source = ObjectFile_CopyText(expression);
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return f;
    }
    static QTask* TaskOf(Fence* f) { return &f->rigid.model.base.obj.task; }
    static void Run(Fence* f) { Task_SendEvent(TaskOf(f), QTASK_EVENT_RUN, nullptr); }
    // The zaps a body gets with its notify point at `at` (metres).
    int32_t ZapsAt(Fence* f, Vec3d at) {
        ZapCounter* body = reinterpret_cast<ZapCounter*>(Task_Create(zapCounterType, level_, nullptr));
        body->zaps = 0;
        NotifyRecord record{&body->task, Vec3d{at.x * kMetre, at.y * kMetre, at.z * kMetre}, 2048.0f};
        Task_SendEvent(TaskOf(f), ObjMsg_GetNotifyEvent(), &record);
        const int32_t zaps = body->zaps;
        Task_Delete(&body->task);
        return zaps;
    }
    // The fence's hum areas (children of the ambient-area type).
    static std::vector<AmbientArea*> HumAreas(Fence* f) {
        std::vector<AmbientArea*> areas;
        for (QTask* c = Task_GetFirstChild(TaskOf(f)); c != nullptr; c = Task_GetNextSibling(c)) {
            if (AmbientArea* a = AmbientArea_FromTask(c)) areas.push_back(a);
        }
        return areas;
    }
    // Whether an asker standing at `at` (metres) with its body turned by `heading` is offered the climb.
    static bool Offered(Fence* f, Vec3d at, double heading) {
        HumanActivateQuery q{};
        q.eyePosition = Vec3d{at.x * kMetre, at.y * kMetre, at.z * kMetre};
        Matrix_SetRotationZ(&q.eyeOrientation, float(heading));
        q.bodyOrientation = q.eyeOrientation;
        q.coneHorizontal = q.coneVertical = HUMAN_ACTIVATE_CONE_PLAYER;
        q.range = HUMAN_ACTIVATE_RANGE;
        Task_SendEvent(TaskOf(f), ObjMsg_GetEvaluateActivateEvent(), &q);
        return q.answer == TaskOf(f);
    }

    static constexpr const char* kSwitch = "FenceTest_isElectric";
    int32_t electric_ = 0;
    std::vector<std::unique_ptr<otest::UsableModel>> models_;
};

TEST_F(FenceTest, AnElectricFenceZapsWithinSixtyCentimetresOfItsLineAlsoPastItsEnds) {
    // A fence 4 m long from x -2 m to 2 m; the notify point is 1 m above the feet.
    Fence* f = Place(-2.0, 2.0);
    electric_ = 1;
    Run(f);
    ASSERT_EQ(f->isElectric, 1);
    const struct {
        Vec3d at;  // metres, in the fence's frame
        int32_t zaps;
    } cases[] = {
        {{0.0, 0.6, 1.0}, 0},   {{0.0, 0.59, 1.0}, 1},  {{0.0, -0.6, 1.0}, 0},  {{0.0, -0.59, 1.0}, 1},
        {{2.59, 0.0, 1.0}, 1},  {{2.6, 0.0, 1.0}, 0},   {{-2.59, 0.3, 1.0}, 1}, {{-2.6, 0.0, 1.0}, 0},
        {{1.0, 0.0, 2.99}, 1},  {{1.0, 0.0, 3.0}, 0},   {{1.0, 0.0, -0.99}, 1}, {{1.0, 0.0, -1.0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZapsAt(f, c.at), c.zaps) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
    electric_ = 0;
    Run(f);
    EXPECT_EQ(ZapsAt(f, {0.0, 0.0, 1.0}), 0) << "a plain fence zaps no one";
}

TEST_F(FenceTest, TheZapZoneTurnsWithTheFence) {
    // Turned by 90 degrees at (10, 20) m: its line runs along the world's y axis, from y 20 to 24 m.
    Fence* f = Place(0.0, 4.0, {10.0, 20.0, 0.0}, kPi / 2.0);
    electric_ = 1;
    Run(f);
    const struct {
        Vec3d at;  // world metres
        int32_t zaps;
    } cases[] = {{{10.5, 23.0, 1.0}, 1}, {{11.0, 23.0, 1.0}, 0}, {{10.0, 24.5, 1.0}, 1}, {{10.0, 19.3, 1.0}, 0}};
    for (const auto& c : cases) EXPECT_EQ(ZapsAt(f, c.at), c.zaps) << c.at.x << " " << c.at.y;
}

TEST_F(FenceTest, TheClimbIsOfferedFacingTheFenceWithinSixtyDegreesStrictlyBetweenItsEnds) {
    Fence* f = Place(-2.0, 2.0);
    int32_t kind = 0;
    Task_SendEvent(TaskOf(f), ObjMsg_GetGetActivateEvent(), &kind);
    EXPECT_EQ(kind, 9);
    // Heading 0 looks along +y: from the negative side that faces the fence, from the positive
    // side heading 180 degrees does.
    const struct {
        Vec3d at;        // metres
        double heading;  // degrees
        bool offered;
    } cases[] = {
        {{0.0, -1.0, 0.0}, 0.0, true},     {{0.0, -1.0, 0.0}, 59.0, true},   {{0.0, -1.0, 0.0}, -59.0, true},
        {{0.0, -1.0, 0.0}, 61.0, false},   {{0.0, -1.0, 0.0}, -61.0, false}, {{0.0, -1.0, 0.0}, 180.0, false},
        {{0.0, 1.0, 0.0}, 180.0 - 59.0, true}, {{0.0, 1.0, 0.0}, 180.0 + 59.0, true},
        {{0.0, 1.0, 0.0}, 180.0 - 61.0, false}, {{0.0, 1.0, 0.0}, 0.0, false},
        {{1.99, -1.0, 0.0}, 0.0, true},    {{2.0, -1.0, 0.0}, 0.0, false},   {{-2.0, -1.0, 0.0}, 0.0, false},
        {{-1.99, -1.0, 0.0}, 0.0, true},   {{2.5, -0.5, 0.0}, 0.0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Offered(f, c.at, c.heading * kDegree), c.offered)
            << c.at.x << " " << c.at.y << " heading " << c.heading;
    }
}

TEST_F(FenceTest, NoClimbIsOfferedWhileElectricOrWhenNotClimbable) {
    Fence* f = Place(-2.0, 2.0);
    ASSERT_TRUE(Offered(f, {0.0, -1.0, 0.0}, 0.0));
    electric_ = 1;
    Run(f);
    EXPECT_FALSE(Offered(f, {0.0, -1.0, 0.0}, 0.0)) << "electric";
    electric_ = 0;
    Run(f);
    EXPECT_TRUE(Offered(f, {0.0, -1.0, 0.0}, 0.0)) << "switched off again";
    f->isClimbable = 0;
    EXPECT_FALSE(Offered(f, {0.0, -1.0, 0.0}, 0.0)) << "not climbable";
}

TEST_F(FenceTest, SwitchingTheExpressionEveryStepMakesAndDeletesTheHumAreaEveryStep) {
    // From x -1 to 3 m, turned by 90 degrees at (10, 20, 0) m: its middle (x 1 m) lies at world
    // (10, 21) m, and the area stands 2 m above it.
    Fence* f = Place(-1.0, 3.0, {10.0, 20.0, 0.0}, kPi / 2.0);
    for (int step = 0; step < 8; step++) {
        electric_ = step % 2 == 0 ? 1 : 0;
        Run(f);
        const std::vector<AmbientArea*> areas = HumAreas(f);
        ASSERT_EQ(areas.size(), size_t(electric_)) << "step " << step;
        EXPECT_EQ(Fence_GetHumArea(TaskOf(f)), areas.empty() ? nullptr : reinterpret_cast<QTask*>(areas[0]));
        if (areas.empty()) continue;
        const AmbientArea* a = areas[0];
        EXPECT_STREQ(a->soundText, "elfence_loop");
        EXPECT_NEAR(a->position.x, 10.0 * kMetre, 0.01);
        EXPECT_NEAR(a->position.y, 21.0 * kMetre, 0.01);
        EXPECT_NEAR(a->position.z, 2.0 * kMetre, 0.01);
        // Half the length plus 1.5 m along the fence, 1.75 m across, 2 m high; 10 m falloff.
        EXPECT_NEAR(a->size[0], 3.5, 1e-6);
        EXPECT_NEAR(a->size[1], 1.75, 1e-6);
        EXPECT_NEAR(a->size[2], 2.0, 1e-6);
        EXPECT_EQ(a->falloff, 10.0);
        EXPECT_EQ(std::memcmp(a->orientation.m, f->rigid.model.orientation.m, sizeof(a->orientation.m)), 0);
        EXPECT_EQ(a->nameCount, 1) << "the sound list was parsed";
    }
    // Deleted while electric: the area goes with it.
    electric_ = 1;
    Run(f);
    ASSERT_EQ(HumAreas(f).size(), 1u);
    Task_Delete(TaskOf(f));
}

TEST_F(FenceTest, AHumAreaReadBackFromAFileIsTheFencesOwnNotASecondOne) {
    // A level file written while the fence hummed holds its area as a child.
    for (int on : {1, 0}) {
        Fence* f = Place(-2.0, 2.0);
        QTask* loaded = Task_Create(AmbientArea_Type, TaskOf(f), nullptr);
        AmbientArea_Setup(loaded, nullptr, "elfence_loop", nullptr, nullptr, 10.0);
        Task_SendEvent(loaded, Param_GetUpdateInternalDataEvent(), nullptr);
        electric_ = on;
        Run(f);
        EXPECT_EQ(HumAreas(f).size(), size_t(on)) << (on ? "no second area beside it" : "deleted when plain");
        Task_Delete(TaskOf(f));
    }
}

TEST_F(FenceTest, AHumAreaDeletedFromOutsideIsMadeAgainWhileTheFenceIsLive) {
    Fence* f = Place(-2.0, 2.0);
    electric_ = 1;
    Run(f);
    QTask* area = Fence_GetHumArea(TaskOf(f));
    ASSERT_NE(area, nullptr);
    Task_Delete(area);  // the editor or a script took it away
    EXPECT_EQ(Fence_GetHumArea(TaskOf(f)), nullptr);
    Run(f);
    EXPECT_EQ(HumAreas(f).size(), 1u);
    EXPECT_NE(Fence_GetHumArea(TaskOf(f)), nullptr);
    Task_Delete(Fence_GetHumArea(TaskOf(f)));
    electric_ = 0;
    Run(f);
    EXPECT_TRUE(HumAreas(f).empty());
}

TEST_F(FenceTest, AnExpressionThatDoesNotCompileOrIsMissingLeavesTheFencePlain) {
    for (const char* expression : {static_cast<const char*>(nullptr), "(", "1 +"}) {
        Fence* f = Place(-2.0, 2.0, {}, 0.0, expression);
        Run(f);
        EXPECT_EQ(f->isElectric, 0) << (expression != nullptr ? expression : "(none)");
        EXPECT_TRUE(HumAreas(f).empty());
        EXPECT_TRUE(Offered(f, {0.0, -1.0, 0.0}, 0.0));
        Task_Delete(TaskOf(f));
    }
    tv::CapturedReports() = tv::Reports{};
}

TEST_F(FenceTest, AnyNonZeroWholeValueElectrifiesAndAFractionDoesNot) {
    const struct {
        const char* expression;
        uint8_t electric;
    } cases[] = {{"1", 1}, {"256", 1}, {"-1", 1}, {"0.5", 0}, {"0", 0}};
    for (const auto& c : cases) {
        Fence* f = Place(-2.0, 2.0, {}, 0.0, c.expression);
        Run(f);
        EXPECT_EQ(f->isElectric, c.electric) << c.expression;
        Task_Delete(TaskOf(f));
    }
}

TEST_F(FenceTest, AModelWhoseEndsAreSwappedStillHasItsWholeZoneAndOffer) {
    Fence* f = Place(2.0, -2.0);
    EXPECT_TRUE(Offered(f, {0.0, -1.0, 0.0}, 0.0));
    electric_ = 1;
    Run(f);
    EXPECT_EQ(ZapsAt(f, {-2.5, 0.0, 1.0}), 1);
    EXPECT_EQ(ZapsAt(f, {2.5, 0.0, 1.0}), 1);
    ASSERT_EQ(HumAreas(f).size(), 1u);
    EXPECT_NEAR(HumAreas(f)[0]->size[0], 3.5, 1e-6);
}

TEST_F(FenceTest, APlayerBesideTheLiveFenceIsZappedThroughTheNotifyList) {
    // The player stands at the origin; the notify point is 1 m above his feet.
    const struct {
        double y;  // metres from the line
        bool zapped;
    } cases[] = {{0.5, true}, {0.7, false}};
    for (const auto& c : cases) {
        Fence* f = Place(-2.0, 2.0, {0.0, c.y, 0.0});
        electric_ = 1;
        Run(f);
        player_->nElectricDamageTimeOut = 0;
        Human_NotifyObjects(H());
        EXPECT_EQ(player_->nElectricDamageTimeOut != 0, c.zapped) << c.y << " m";
        Task_Delete(TaskOf(f));
    }
}

TEST_F(FenceTest, ADeletedFenceLeavesTheActivationAndNotifyLists) {
    Fence* f = Place(-2.0, 2.0);
    QTask* task = TaskOf(f);
    for (int registry : {0, 1}) {
        QTaskList* list = ObjMsg_GetRegistry(registry);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(QTaskList_Find(list, task, nullptr)) << registry;
    }
    Task_Delete(task);
    for (int registry : {0, 1}) EXPECT_FALSE(QTaskList_Find(ObjMsg_GetRegistry(registry), task, nullptr)) << registry;
}

TEST_F(FenceTest, ALevelFileFenceFollowsItsTimerStepByStep) {
    models_.push_back(std::make_unique<otest::UsableModel>(
        std::initializer_list<Vec3>{{float(-2.0 * kMetre), 0.0f, 0.0f}, {float(2.0 * kMetre), 0.0f, 0.0f}}));
    // A clock that starts again after 6 ticks; the fence is live for the first 2 of them.
    const std::string text =
        "Task_DeclareParameters(\"LevelTimer\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
        "\"Initial run\", \"bool8\",\n  \"On\", \"VarString\", \"Reset\", \"VarString\");\n"
        "Task_DeclareParameters(\"Fence\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
        "\"String16\",\n  \"Climbable\", \"bool8\", \"Electric Expression\", \"VarString\");\n"
        "Task_New(41, \"LevelTimer\", \"Clock\", 0, 0, 0, 0, 0, 0, TRUE, \"\", "
        "\"LevelTimer_41.nTick >= 6\");\n"
        "Task_New(40, \"Fence\", \"Live\", 40960, 0, 0, 1.5707964, \"" + std::string(models_.back()->name) +
        "\", TRUE,\n  \"LevelTimer_41.nTick < 3\");\n";
    tv::WriteWholeFile("fence.qsc", text);
    Task_LoadObjectFile("fence.qsc", level_, 0);
    Fence* f = Fence_FromTask(LevelQTaskID_GetTask(40));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->position.x, 40960.0);
    EXPECT_EQ(f->isClimbable, 1);
    // Turned a quarter about z: its line runs along the world's y axis.
    EXPECT_NEAR(f->rigid.model.orientation.m[3], 1.0f, 1e-6f);
    std::string live;
    for (int step = 0; step < 12; step++) {
        RunStep();
        live += f->isElectric ? 'E' : '-';
        EXPECT_EQ(HumAreas(f).size(), size_t(f->isElectric)) << "step " << step;
    }
    EXPECT_EQ(live, "EE----EE----");
    for (int id : {40, 41}) LevelQTaskID_ClearDefinedFlag(id);
}

}  // namespace fence_test
