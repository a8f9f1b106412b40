// Squads among squads and soldiers in a special state: the flank centre is
// pushed away from the other living squads that overlap the squad, a
// soldier whose status word is set says no voice, and the AI reads the level
// flow's tick, or the engine's steps in a level without a flow.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/aidetection.h"
#include "ai/airoutines.h"
#include "ai/aisquad.h"
#include "ai/aisquadstates.h"
#include "ai/aivoice.h"
#include "ai/humanai.h"
#include "ai_test_support.h"
#include "core/levelid.h"
#include "game/levelflow.h"
#include "humans/humansoldier.h"

namespace {

constexpr double kFlankMetre = 4096.0;

class SquadFlankStatusTest : public aitest::AIWorldTest {
protected:
    void TearDown() override {
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        AIWorldTest::TearDown();
    }
    // A squad in the level with a soldier at each point, the first its leader.
    AISquad* SquadAt(const std::vector<Vec3d>& points) {
        QTask* task = Task_Create(AISquad_Type, level_, nullptr);
        for (const Vec3d& p : points) aitest::MakeSoldierBrain(task, p, -1, -1, &ids_);
        AISquad* squad = AISquad_FromTask(task);
        AISquad_FindMembers(squad);
        return squad;
    }
    static Vec3d Centre(AISquad* squad) { return AISquadStates_FlankCentre(AISquadStates_SquadHost(), &squad->task); }
    static HumanSoldier* Soldier(HumanAI* ai) { return HumanSoldier_FromTask(&HumanAI_GetHuman(ai)->bone.model.base.obj.task); }

    std::vector<int> ids_;
};

TEST_F(SquadFlankStatusTest, TheFlankCentreMovesAwayFromOverlappingLivingSquads) {
    // Squad A: leader at the origin, reach 4 m. Squad B: leader 2 m north, reach 2 m.
    // Their centres are 2 m apart (above 1 m, below the 6 m of both reaches):
    // A's centre moves by (0 - 2 m north) x 6 m / 2 m = 6 m south.
    AISquad* a = SquadAt({Vec3d{0, 0, 0}, Vec3d{4 * kFlankMetre, 0, 0}});
    AISquad* b = SquadAt({Vec3d{0, 2 * kFlankMetre, 0}, Vec3d{0, 4 * kFlankMetre, 0}});
    Vec3d c = Centre(a);
    EXPECT_NEAR(c.x, 0.0, 1e-6);
    EXPECT_NEAR(c.y, -6 * kFlankMetre, 1e-6);
    EXPECT_NEAR(c.z, 0.0, 1e-6);
    // B is pushed the other way by A: 2 m north + 2 m north x 6 m / 2 m.
    c = Centre(b);
    EXPECT_NEAR(c.y, 2 * kFlankMetre + 6 * kFlankMetre, 1e-6);

    // A squad far off (beyond both reaches) and a squad within 1 m add nothing;
    // a third overlapping squad is averaged in.
    SquadAt({Vec3d{100 * kFlankMetre, 0, 0}, Vec3d{101 * kFlankMetre, 0, 0}});
    SquadAt({Vec3d{0.5 * kFlankMetre, 0, 0}, Vec3d{1.5 * kFlankMetre, 0, 0}});
    AISquad* d = SquadAt({Vec3d{-2 * kFlankMetre, 0, 0}, Vec3d{-4 * kFlankMetre, 0, 0}});
    c = Centre(a);
    // From B: (0, -6 m); from D: (2 m east) x 6 m / 2 m = (6 m, 0); the mean of the two.
    EXPECT_NEAR(c.x, 3 * kFlankMetre, 1e-6);
    EXPECT_NEAR(c.y, -3 * kFlankMetre, 1e-6);

    // Dead squads no longer count.
    b->Dead = 1;
    d->Dead = 1;
    c = Centre(a);
    EXPECT_NEAR(c.x, 0.0, 1e-6);
    EXPECT_NEAR(c.y, 0.0, 1e-6);
}

TEST_F(SquadFlankStatusTest, ASoldierInASpecialStateSaysNoVoice) {
    Task_Create(LevelFlow_Type, level_, nullptr);
    ASSERT_NE(LevelFlow_GetCurrent(), nullptr);
    AISquad* squad = SquadAt({Vec3d{0, 0, 0}, Vec3d{kFlankMetre, 0, 0}});
    HumanAI* leader = AISquad_GetLeaderAI(squad);
    ASSERT_NE(leader, nullptr);
    for (int32_t status : {1, 2, 0}) {
        SCOPED_TRACE(status);
        AIVoice_ClearAllLastSpoken();
        leader->nVoiceTimer = 0;
        Soldier(leader)->nSoldierStatus = status;
        EXPECT_EQ(HumanAI_GetSoldierStatus(leader), status);
        AISquad_Say(AIVOICE_HOLDAREA, squad, leader);
        // A refused voice is not counted as spoken, so the squad may say it once the state ends.
        EXPECT_EQ(AIVoice_LastSpoken(AIVOICE_HOLDAREA) >= 0, status == 0);
        leader->nVoiceTimer = 0;
        HumanAI_PlayVoice("gv_22_03", leader, 0);
        EXPECT_EQ(leader->nVoiceTimer != 0, status == 0) << "the brain's own voice too";
    }
    AIVoice_ClearAllLastSpoken();
}

TEST_F(SquadFlankStatusTest, TheAIReadsTheFlowsTickOrElseTheEngineSteps) {
    step_ = 1234;
    ASSERT_EQ(LevelFlow_GetCurrent(), nullptr);
    EXPECT_EQ(AIDetection_GetLevelTick(), 1234) << "no flow: the engine's steps";
    Task_Create(LevelFlow_Type, level_, nullptr);
    LevelFlow* flow = LevelFlow_GetCurrent();
    ASSERT_NE(flow, nullptr);
    flow->tick = 77;
    EXPECT_EQ(AIDetection_GetLevelTick(), 77) << "the flow's Tick, which save games carry";
}

}  // namespace
