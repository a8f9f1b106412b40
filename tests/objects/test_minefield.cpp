// Mine fields: the steps at which blasts follow each other for a pause,
// once, or every step; a target that is no task, a dead human or gone;
// the expression that holds, does not hold or does not compile; no AI
// stimulus; and the countdown that a saved game carries.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "../humans/human_test_support.h"
#include "temp_dir.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "script/objectfile_load.h"
#include "core/serialize.h"
#include "objects/minefield.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"
#include "script/serialize_load.h"
#include "weapons/explosion.h"

namespace minefield_test {

class MineFieldTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // Ground at z 0 under everything.
        surfaces_ = {htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0}};
        explode_ = 1;
        Script_RegisterIntVariable(kSwitch, &explode_);
        target_ = MakeHuman("velko_1", 0.0, 0.0, 0.0);
        LevelQTaskID_Define(TaskOf(target_), 0);
        Explosion_ResetStats();
    }
    void TearDown() override {
        for (int id : {0, 5, 42}) LevelQTaskID_ClearDefinedFlag(id);
        Script_RemoveSymbol(kSwitch);
        HumanTest::TearDown();
    }
    // A mine field with the defaults, targeting id 0, exploding while the switch holds.
    MineField* Place(const char* expression = kSwitch) {
        QTask* task = Task_Create(MineField_Type, level_, nullptr);
        MineField* f = MineField_FromTask(task);
        EXPECT_NE(f, nullptr);
        if (expression != nullptr) f->explode.source = ObjectFile_CopyText(expression);
        std::snprintf(f->sound, sizeof(f->sound), "%s", "mine_blast");
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        return f;
    }
    static QTask* TaskOf(MineField* f) { return &f->base.task; }
    using htest::HumanTest::TaskOf;
    // The blasts waiting or going off under the level.
    int32_t Blasts() const {
        int32_t n = 0;
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) {
            if (c->type == Explosion0_Type) n++;
        }
        return n;
    }
    // Runs the mine field alone for `steps` steps; the steps (from 0) on which a blast was made.
    std::vector<int> RunSteps(MineField* f, int steps) {
        std::vector<int> at;
        for (int step = 0; step < steps; step++) {
            const int32_t before = Blasts();
            Task_SendEvent(TaskOf(f), QTASK_EVENT_RUN, nullptr);
            if (Blasts() > before) at.push_back(step);
            // The blasts are not run: the target must live on for the next one.
        }
        return at;
    }
    void ClearBlasts() {
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr;) {
            QTask* next = Task_GetNextSibling(c);
            if (c->type == Explosion0_Type) Task_Delete(c);
            c = next;
        }
    }

    static constexpr const char* kSwitch = "MineFieldTest_explode";
    int32_t explode_ = 1;
    Human* target_ = nullptr;
};

TEST_F(MineFieldTest, BlastsFollowEachOtherEveryPauseTimesThirtyPlusOneSteps) {
    const struct {
        float pause;  // seconds
        int steps;
        std::vector<int> blasts;
    } cases[] = {
        {5.0f, 400, {0, 151, 302}},          // the default: every 151 steps
        {1.0f, 70, {0, 31, 62}},
        {-1.0f, 400, {0}},                   // once
        {0.0f, 5, {0, 1, 2, 3, 4}},          // every step
        {0.05f, 6, {0, 2, 4}},               // 1.5 steps truncated to 1
    };
    for (const auto& c : cases) {
        MineField* f = Place();
        f->pause = c.pause;
        EXPECT_EQ(RunSteps(f, c.steps), c.blasts) << "pause " << c.pause;
        Task_Delete(TaskOf(f));
        ClearBlasts();
    }
}

TEST_F(MineFieldTest, TheDefaultsAreThoseADesignerFindsOnANewField) {
    MineField* f = Place();
    EXPECT_EQ(f->pause, 5.0f);
    EXPECT_EQ(f->targetId, 0);
    EXPECT_EQ(f->explosionRadius, 3.0f);
    EXPECT_EQ(f->falloffRadius, 1.5f);
    EXPECT_EQ(f->damage, 3.0f);
    EXPECT_EQ(f->delay, 0.0f);
    EXPECT_EQ(f->fragments, 3);
    EXPECT_EQ(f->fireballs, 3);
    EXPECT_EQ(f->snapToGround, 1);
    EXPECT_EQ(f->nDelayBetweenExplosions, 0);
}

TEST_F(MineFieldTest, NoBlastWhileTheExpressionDoesNotHoldAndTheFirstWhenItDoes) {
    MineField* f = Place();
    explode_ = 0;
    EXPECT_TRUE(RunSteps(f, 10).empty());
    EXPECT_EQ(f->nDelayBetweenExplosions, 0) << "the field keeps looking while nothing happens";
    explode_ = 1;
    EXPECT_EQ(RunSteps(f, 1), std::vector<int>{0});
}

TEST_F(MineFieldTest, AnExpressionThatDoesNotCompileOrIsMissingIsNeverEvaluated) {
    for (const char* expression : {static_cast<const char*>(nullptr), "(", "1 +"}) {
        MineField* f = Place(expression);
        EXPECT_TRUE(RunSteps(f, 5).empty()) << (expression != nullptr ? expression : "(none)");
        EXPECT_EQ(f->nDelayBetweenExplosions, 0);
        Task_Delete(TaskOf(f));
    }
    tv::CapturedReports() = tv::Reports{};
}

TEST_F(MineFieldTest, ATargetThatIsNoTaskOrNoLiveHumanGetsNoBlastButThePauseRuns) {
    struct Case {
        const char* what;
        int32_t targetId;
        bool dead;
    };
    for (const Case c : {Case{"id -1", -1, false}, Case{"id 4096", 4096, false}, Case{"an id of no task", 17, false},
                         Case{"a dead human", 0, true}}) {
        SCOPED_TRACE(c.what);
        target_->isDead = c.dead ? 1 : 0;
        MineField* f = Place();
        f->targetId = c.targetId;
        EXPECT_TRUE(RunSteps(f, 1).empty());
        EXPECT_EQ(f->nDelayBetweenExplosions, 150) << "the expression was evaluated and the pause started";
        // The target comes right: the next blast waits for the pause that started.
        target_->isDead = 0;
        f->targetId = 0;
        EXPECT_TRUE(RunSteps(f, 150).empty());
        EXPECT_EQ(RunSteps(f, 1), std::vector<int>{0});
        Task_Delete(TaskOf(f));
        ClearBlasts();
    }
}

TEST_F(MineFieldTest, ATargetThatAnswersNoCameraQuestionGetsNoBlast) {
    // Another mine field is an editor object: it answers no GetCameraTarget.
    MineField* other = Place();
    LevelQTaskID_Define(TaskOf(other), 5);
    MineField* f = Place();
    f->targetId = 5;
    EXPECT_TRUE(RunSteps(f, 1).empty());
}

TEST_F(MineFieldTest, ItsBlastsTellTheAINothingAndCarryItsSound) {
    MineField* f = Place();
    ASSERT_EQ(RunSteps(f, 1), std::vector<int>{0});
    EXPECT_EQ(Explosion_GetStats()->aiEvents, 0);
    EXPECT_STREQ(Explosion_GetStats()->lastSound, "mine_blast");
}

TEST_F(MineFieldTest, TheCountdownIsTheSavedState) {
    ParamList* saved = nullptr;
    MineField* f = Place();
    Task_SendEvent(TaskOf(f), Serialize_GetSerializeParameterListEvent(), &saved);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->count, 1);
    EXPECT_STREQ(saved->entries[0].name, "nDelayBetweenExplosions");
    EXPECT_EQ(saved->entries[0].offset, int32_t(offsetof(MineField, nDelayBetweenExplosions)));
    // A field loaded 10 steps before its next look waits those 10 steps.
    f->nDelayBetweenExplosions = 10;
    EXPECT_EQ(RunSteps(f, 12), std::vector<int>{10});
}

TEST_F(MineFieldTest, ALevelFileSetsEveryParameterAndASavedStateCarriesTheCountdown) {
    tv::WriteWholeFile("minefield.qsc",
                       "Task_DeclareParameters(\"MineField\", \"Position\", \"ObjectPos\", \"Explode\", \"VarString\",\n"
                       "  \"Explosion radius (meter)\", \"Real32\", \"Explosion falloff radius (meter)\", \"Real32\",\n"
                       "  \"Explosion damage scale\", \"Real32\", \"Explosion delay (seconds)\", \"Real32\",\n"
                       "  \"Explosion fragments\", \"Int32\", \"Explosion fireballs\", \"Int32\", "
                       "\"Explosion sound\", \"String16\",\n"
                       "  \"Explode close to task ID\", \"Int32\",\n"
                       "  \"Explosion delay between explosions (seconds) -1: explode once\", \"Real32\",\n"
                       "  \"Snap explosion to ground\", \"bool8\");\n"
                       "Task_New(42, \"MineField\", \"Barrage\", 4096, 8192, 0, \"MineFieldTest_explode\",\n"
                       "  2, 4, 0.3, 1, 4, 3, \"explo_proxy\", 0, 4, FALSE);\n");
    Task_LoadObjectFile("minefield.qsc", level_, 0);
    MineField* f = MineField_FromTask(LevelQTaskID_GetTask(42));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->position.x, 4096.0);
    EXPECT_EQ(f->position.y, 8192.0);
    EXPECT_EQ(f->explosionRadius, 2.0f);
    EXPECT_EQ(f->falloffRadius, 4.0f);
    EXPECT_EQ(f->damage, 0.3f);
    EXPECT_EQ(f->delay, 1.0f);
    EXPECT_EQ(f->fragments, 4);
    EXPECT_EQ(f->fireballs, 3);
    EXPECT_STREQ(f->sound, "explo_proxy");
    EXPECT_EQ(f->targetId, 0);
    EXPECT_EQ(f->pause, 4.0f);
    EXPECT_EQ(f->snapToGround, 0);
    // The first blast, then 120 steps of pause; a saved state taken 10 steps in brings them back.
    EXPECT_EQ(RunSteps(f, 11), std::vector<int>{0});
    EXPECT_EQ(f->nDelayBetweenExplosions, 110);
    ASSERT_EQ(Serialize_Serialize("minefield_state.qsc", level_), 1) << Serialize_GetSaveError();
    f->nDelayBetweenExplosions = 0;
    ClearBlasts();
    Serialize_DeSerialize("minefield_state.qsc", level_);
    EXPECT_EQ(f->nDelayBetweenExplosions, 110);
    EXPECT_EQ(RunSteps(f, 111), std::vector<int>{110});
}

}  // namespace minefield_test
