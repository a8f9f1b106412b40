// Tests of the player's climbing states: a ladder climbed a rung at a time
// (at 1.75 times the animation's pace with sounds and a 20 m noise, or at
// its own pace and silently in walk mode), the top left after its
// animation 1.5 m ahead and 2 m up, the way on at the top, getting off at
// the foot into the pose held before, the slide down, deep water, a fence
// and a wire climbed hand over hand or slid down.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "human_test_support.h"
#include "humans/humananim.h"
#include "humans/humannatives.h"
#include "humans/humanplayer.h"
#include "humans/playerclimb.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "world/animcontroller.h"
#include "world/animtrigger.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr int CLCH_FORWARDS = 4, CLCH_BACKWARDS = 5, CLCH_ACTIVATE = 9;
// World units: 0.3 m a rung, 0.5 m, 0.6 m, 1.5 m and 2 m.
constexpr double CL_RUNG = 1228.8;
constexpr double CL_HALF_METRE = 2048.0;
constexpr double CL_TOP_DROP = 2457.6;
constexpr double CL_AHEAD = 6144.0;
constexpr double CL_UP = 8192.0;
// Hand over hand along a wire: 1.625 m/s, units a step.
constexpr double CL_WIRE_STEP = 221.86667;

std::vector<std::string>& PlayerClimb_Heard() {
    static std::vector<std::string> heard;
    return heard;
}
void PlayerClimb_Hear(const HumanSoundEvent* sound, void*) { PlayerClimb_Heard().push_back(sound->name); }

bool PlayerClimb_Logged(const char* name) {
    for (int i = 0; i < HumanPlayer_GetSoundLogCount(); i++) {
        if (std::strcmp(HumanPlayer_GetSoundLog(i), name) == 0) return true;
    }
    return false;
}

class PlayerClimbTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        PlayerClimb_Heard().clear();
        HumanSound_SetListener(PlayerClimb_Hear, nullptr);
        HumanAI_ClearSentEvents();
        HumanPlayer_ClearSoundLog();
        player_->isLockAction = 1;
        H()->isDisableCollision = 1;
        // The knife in hand: its animation tables name the body's climbing animations.
        HumanPlayer_CheckModels();
        WeaponHandler* handler = H()->pWeaponHandler;
        ASSERT_NE(handler, nullptr);
        ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 0));
        WeaponHandler_Activate(handler, "WEAPON_ID_KNIFE", 0);
    }
    void TearDown() override {
        HumanSound_SetListener(nullptr, nullptr);
        htest::PlayerTest::TearDown();
    }
    StateRecord& State() { return H()->State; }
    int32_t Now() { return State().nStateState; }
    Vec3d Pos() { return H()->bone.model.base.obj.position; }
    AnimController* Main() { return H()->anim.pMainAnimController; }
    void Enter(int32_t state) { StateRecord_SetState(&State(), Task(), state); }

    // One step of the movement machine alone with these channels held (the
    // ones of the step before become the last channels).
    void Machine(std::initializer_list<std::pair<int, float>> set = {}) {
        std::memcpy(H()->avLastChannel, H()->avChannel, sizeof(H()->avChannel));
        std::memset(H()->avChannel, 0, sizeof(H()->avChannel));
        for (const auto& [channel, value] : set) H()->avChannel[channel] = value;
        H()->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
        StateRecord_Step(&State(), Task());
    }
    // The machine's step, then the main animation's advance at its speed.
    void MachineAndAnimation(std::initializer_list<std::pair<int, float>> set = {}) {
        Machine(set);
        HumanAnim_Step(H());
    }
    // On the ladder at rung `rung` of `steps`.
    void OnLadder(int32_t rung, int32_t steps) {
        player_->nSteps = steps;
        Enter(HPSTATE_LADDER_CLIMB);
        player_->nCurrentStep = rung;
    }
};

TEST_F(PlayerClimbTest, EachClimbingStateHoldsTheBodyInItsOwnAnimationWithTheUpperBodyLetGo) {
    struct Case {
        int32_t state;
        const char* animation;
    };
    const Case cases[] = {
        {HPSTATE_LADDER_CLIMB, "climb_ladder"}, {HPSTATE_LADDER_ENTER_TOP, "get_off_ladder_top"},
        {HPSTATE_LADDER_EXIT_TOP, "get_off_ladder_top"}, {HPSTATE_LADDER_SLIDE, "slide_ladder"},
        {HPSTATE_FENCE_CLIMB, "climb_fence"}, {HPSTATE_WIRE_CLIMB, "climb_wire"},
        {HPSTATE_WIRE_SLIDE, "slide_wire"},
    };
    for (const Case& c : cases) {
        Enter(HPSTATE_STAND);
        player_->eCurrentUpperBody = 3;
        player_->eRequestedUpperBody = 3;
        Enter(c.state);
        EXPECT_EQ(Now(), c.state) << c.animation;
        EXPECT_EQ(H()->anim.nMainAnimKind, c.state) << c.animation;
        ASSERT_NE(Main(), nullptr);
        ASSERT_NE(AnimController_GetAnimationName(Main()), nullptr) << c.animation;
        EXPECT_STREQ(AnimController_GetAnimationName(Main()), c.animation);
        EXPECT_EQ(player_->eCurrentUpperBody, 0) << c.animation;
        EXPECT_EQ(player_->eRequestedUpperBody, 0) << c.animation;
        EXPECT_EQ(player_->ePrecisionType, 0) << c.animation;
        EXPECT_EQ(H()->ePose, 0) << c.animation;
    }
}

TEST_F(PlayerClimbTest, FromTheTopRungForwardsGetsOffAtOnceAndBelowItClimbsARung) {
    // Entered from the top the climb stands 6 rungs below the ladder's top.
    OnLadder(14, 20);
    const Vec3d before = Pos();
    Machine({{CLCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LADDER_EXIT_TOP);
    EXPECT_NEAR(Pos().z, before.z - CL_TOP_DROP, 1e-3) << "the way off begins 0.6 m lower";
    EXPECT_EQ(player_->isDeInitClimbLadder, 0) << "not off until its animation has played";

    OnLadder(13, 20);
    Machine({{CLCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LADDER_CLIMB);
    EXPECT_EQ(player_->nStepChange, 1);
    EXPECT_GT(H()->tDeltaTranslation.z, 0.0f) << "the body rises";
}

TEST_F(PlayerClimbTest, BackwardsOnTheLowestRungStepsOffIntoThePoseHeldBefore) {
    struct Case {
        int32_t pose;
        int32_t state;
    };
    const Case cases[] = {{0, HPSTATE_STAND}, {1, HPSTATE_KNEEL}, {2, HPSTATE_LIE}};
    for (const Case& c : cases) {
        Enter(HPSTATE_STAND);
        H()->ePose = c.pose;
        player_->isDeInitClimbLadder = 0;
        OnLadder(0, 20);
        EXPECT_EQ(H()->ePose, 0) << "on the ladder the body stands";
        EXPECT_EQ(HumanPlayer_GetClimbSavedPose(player_), c.pose);
        Machine({{CLCH_BACKWARDS, 1.0f}});
        EXPECT_EQ(Now(), c.state) << "pose " << c.pose;
        EXPECT_EQ(H()->ePose, c.pose);
        EXPECT_EQ(player_->isDeInitClimbLadder, 1);
        // Half a metre backwards (the body faces +y) as the step's movement.
        EXPECT_NEAR(H()->tDeltaTranslation.y, -CL_HALF_METRE, 1e-3) << "pose " << c.pose;
        EXPECT_NEAR(H()->tDeltaTranslation.z, 0.0, 1e-3);
    }
    // Above the lowest rung Backwards climbs down.
    OnLadder(3, 20);
    Machine({{CLCH_BACKWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LADDER_CLIMB);
    EXPECT_EQ(player_->nStepChange, -1);
    EXPECT_LT(H()->tDeltaTranslation.z, 0.0f);
}

TEST_F(PlayerClimbTest, OffWalkModeTheClimbIsFasterHeardAndNoisyInWalkModeSilentAtTheSameDistance) {
    struct Case {
        bool walk;
        int32_t pace;     // animation ticks a step
        bool heard;
    };
    const Case cases[] = {{false, 280, true}, {true, 160, false}};
    for (const Case& c : cases) {
        player_->isWalk = c.walk ? 1 : 0;
        OnLadder(5, 40);
        HumanAI_ClearSentEvents();
        PlayerClimb_Heard().clear();
        Machine({{CLCH_FORWARDS, 1.0f}});
        ASSERT_EQ(player_->nStepChange, 1);
        EXPECT_EQ(Main()->step, c.pace) << "walk " << c.walk;
        // A whole cycle of the animation at this pace moves the body two rungs, 0.6 m.
        const double length = AnimController_GetLength(Main());
        const double perStep = H()->tDeltaTranslation.z;
        EXPECT_NEAR(perStep * length / c.pace, 2.0 * CL_RUNG, 2.0 * CL_RUNG * 0.03) << "walk " << c.walk;
        EXPECT_NEAR(perStep, (c.walk ? 2.0 : 3.5) * CL_RUNG / std::floor(length * 30.0 / 4800.0), 1e-2);
        // The noise of a held key, once a step off walk mode: type 13, 20 m, flags 1090, at the body.
        int noises = 0;
        for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
            const AIEvent* e = HumanAI_GetSentEvent(i);
            if (e->type != 13) continue;
            noises++;
            EXPECT_EQ(e->flags, 1090);
            EXPECT_FLOAT_EQ(e->range, 81920.0f);
            EXPECT_EQ(e->source, Task());
        }
        EXPECT_EQ(noises, c.heard ? 1 : 0) << "walk " << c.walk;
        // The rung's stop trigger, a step later: the rung is counted, the body hangs still, the ladder
        // sounds (or not).
        Machine({{CLCH_FORWARDS, 1.0f}});
        State().bStateSignal |= HPSIGNAL_TRIGGER_STOP;
        Machine();
        EXPECT_EQ(player_->nCurrentStep, 6);
        EXPECT_EQ(player_->nStepChange, 0);
        EXPECT_EQ(Main()->step, 0);
        int ladderSounds = 0;
        for (const std::string& name : PlayerClimb_Heard()) ladderSounds += name.rfind("walk_ladder_", 0) == 0 ? 1 : 0;
        EXPECT_EQ(ladderSounds, c.heard ? 1 : 0) << "walk " << c.walk;
    }
}

TEST_F(PlayerClimbTest, ARungUpAndARungBackLeaveTheCountFollowingTheBody) {
    // With the animation's own stop triggers: a rung up, then back down past the trigger the body
    // rests beyond, once more down, then up again; each move the count changes by one as the body
    // travels a rung (0.3 m), not before.
    // The program's trigger definitions, as a level's start reads them: key 8 stops the player.
    if (AnimTrigger_GetCount() == 0) {
        const std::filesystem::path folder = htest::GameDir() / "animtrigger";
        if (!std::filesystem::exists(folder)) {
            std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "animtrigger", folder);
        }
        AnimTrigger_ParseConfigFile("LOCAL:animtrigger/humans.qsc");
    }
    ASSERT_GT(AnimTrigger_GetCount(), 0);
    const bool walks[] = {false, true};
    for (const bool walk : walks) {
        player_->isWalk = walk ? 1 : 0;
        OnLadder(5, 40);
        struct Move {
            int channel;
            int32_t rung;  // the count once the move's trigger has come
            double sign;   // up or down
        };
        const Move moves[] = {{CLCH_FORWARDS, 6, 1.0}, {CLCH_BACKWARDS, 5, -1.0}, {CLCH_BACKWARDS, 4, -1.0},
                              {CLCH_FORWARDS, 5, 1.0}};
        for (const Move& m : moves) {
            // The key starts the move; the move then runs to its rung's stop trigger on its own.
            double travel = 0.0;
            Machine({{m.channel, 1.0f}});
            ASSERT_NE(player_->nStepChange, 0);
            const int32_t from = player_->nCurrentStep;
            int k = 0;
            for (; k < 200 && player_->nStepChange != 0; k++) {
                travel += H()->tDeltaTranslation.z;
                HumanAnim_Step(H());
                Machine();
                if (player_->nStepChange != 0) {
                    ASSERT_EQ(player_->nCurrentStep, from) << "counted mid-rung, walk " << walk;
                }
            }
            ASSERT_LT(k, 200) << "walk " << walk << " channel " << m.channel << " rung " << player_->nCurrentStep
                              << " at " << AnimController_GetPosition(Main()) << " step " << Main()->step;
            EXPECT_EQ(player_->nCurrentStep, m.rung) << "walk " << walk << " channel " << m.channel;
            EXPECT_NEAR(travel, m.sign * CL_RUNG, 0.25 * CL_RUNG) << "walk " << walk << " channel " << m.channel;
        }
    }
}

TEST_F(PlayerClimbTest, TheWayOffAtTheTopEndsOneAndAHalfMetresAheadAndTwoUpInThePoseHeldBefore) {
    struct Case {
        bool walk;
        int32_t pace;
        int32_t pose;
    };
    const Case cases[] = {{false, 320, 1}, {true, 160, 0}};
    for (const Case& c : cases) {
        Enter(HPSTATE_STAND);
        H()->ePose = c.pose;
        player_->isWalk = c.walk ? 1 : 0;
        player_->isDeInitClimbLadder = 0;
        OnLadder(14, 20);
        Machine({{CLCH_FORWARDS, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_LADDER_EXIT_TOP);
        const Vec3d start = Pos();
        const int32_t length = AnimController_GetLength(Main());
        int steps = 0;
        for (; steps < 400 && Now() == HPSTATE_LADDER_EXIT_TOP; steps++) {
            MachineAndAnimation();
            if (Now() == HPSTATE_LADDER_EXIT_TOP) {
                EXPECT_EQ(Main()->step, c.pace);
            }
        }
        ASSERT_EQ(Now(), c.pose == 1 ? HPSTATE_KNEEL : HPSTATE_STAND);
        EXPECT_EQ(player_->isDeInitClimbLadder, 1);
        // The whole animation played at its pace (the end is seen the step after it passed).
        EXPECT_NEAR(steps, length / c.pace + 1, 2) << "walk " << c.walk;
        EXPECT_NEAR(Pos().x, start.x, 1e-3);
        EXPECT_NEAR(Pos().y, start.y + CL_AHEAD, 1e-3);
        EXPECT_NEAR(Pos().z, start.z + CL_UP, 1e-3);
        EXPECT_EQ(player_->steeredVelocity.y, 0.0f);
    }
}

TEST_F(PlayerClimbTest, TheWayOnAtTheTopPlaysTheWayOffBackwardsThenHangsSixtyCentimetresHigher) {
    player_->nSteps = 20;
    player_->nCurrentStep = 14;
    Enter(HPSTATE_LADDER_ENTER_TOP);
    EXPECT_EQ(AnimController_GetPosition(Main()), AnimController_GetLength(Main())) << "from its last frame";
    EXPECT_EQ(Main()->step, -160);
    Machine();
    EXPECT_EQ(Main()->step, -320) << "off walk mode at twice the pace, backwards";
    double z = Pos().z;
    for (int k = 0; k < 400 && Now() == HPSTATE_LADDER_ENTER_TOP; k++) {
        z = Pos().z;
        MachineAndAnimation();
    }
    ASSERT_EQ(Now(), HPSTATE_LADDER_CLIMB);
    EXPECT_NEAR(Pos().z, z + CL_TOP_DROP, 1e-3);
    EXPECT_EQ(player_->nCurrentStep, 14);
    // Climbing on from there gets off again.
    Machine({{CLCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LADDER_EXIT_TOP);
}

TEST_F(PlayerClimbTest, DeathOnTheLadderRaisesTheEndFlagAndDeepWaterLetsGoIntoTheWater) {
    OnLadder(4, 20);
    State().bStateSignal |= HPSIGNAL_DIED;
    Machine();
    EXPECT_EQ(player_->isDeInitClimbLadder, 1) << "the climbing update ends the climb";

    player_->isDeInitClimbLadder = 0;
    State().bStateSignal &= ~HPSIGNAL_DIED;
    OnLadder(4, 20);
    State().bStateSignal |= HPSIGNAL_DEEP_WATER;
    Machine();
    EXPECT_EQ(Now(), HPSTATE_SWIM_TREAD);
    EXPECT_EQ(player_->isDeInitClimbLadder, 1);
    EXPECT_TRUE(PlayerClimb_Logged("water_land_02"));
}

TEST_F(PlayerClimbTest, ActivateSlidesDownUntilTheGroundIsWithinTheStepsFallOrTheWaterIsDeep) {
    H()->ePose = 2;
    H()->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    OnLadder(8, 20);
    // Held from before, Activate does nothing; newly pressed it slides.
    H()->avChannel[CLCH_ACTIVATE] = 1.0f;
    Machine({{CLCH_ACTIVATE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LADDER_CLIMB);
    Machine();
    Machine({{CLCH_ACTIVATE, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_LADDER_SLIDE);
    EXPECT_EQ(H()->isDisableCollision, 1);
    EXPECT_TRUE(PlayerClimb_Logged("wire_slide_1"));
    // Falling damped: z' = (z - 44.600887) x 0.99, the ground far below.
    H()->vDistanceToGround = 40000.0;
    float vz = 0.0f;
    for (int k = 0; k < 5; k++) {
        Machine();
        vz = (vz - 44.600887f) * 0.99f;
        ASSERT_EQ(Now(), HPSTATE_LADDER_SLIDE);
        EXPECT_NEAR(H()->tSpeed.z, vz, 1e-3);
        EXPECT_EQ(ActionMenu_GetDisplayState(), 10);
        ActionMenu_SetDisplayState(0);
    }
    // The ground within this step's fall ends it: half a metre off the ladder, at rest, lying again.
    H()->vDistanceToGround = 100.0;
    Machine();
    ASSERT_EQ(Now(), HPSTATE_LIE);
    EXPECT_EQ(player_->isDeInitClimbLadder, 1);
    EXPECT_EQ(H()->isDisableCollision, 0);
    EXPECT_EQ(H()->tSpeed.z, 0.0f);
    EXPECT_EQ(player_->activitySound[0], nullptr);
    EXPECT_NEAR(H()->tDeltaTranslation.y, -CL_HALF_METRE, 1e-3);

    // Deep water ends it too, treading water.
    player_->isDeInitClimbLadder = 0;
    OnLadder(8, 20);
    Enter(HPSTATE_LADDER_SLIDE);
    H()->vDistanceToGround = 40000.0;
    State().bStateSignal |= HPSIGNAL_DEEP_WATER;
    HumanPlayer_ClearSoundLog();
    Machine();
    EXPECT_EQ(Now(), HPSTATE_SWIM_TREAD);
    EXPECT_EQ(player_->isDeInitClimbLadder, 1);
    EXPECT_TRUE(PlayerClimb_Logged("water_land_02"));
}

TEST_F(PlayerClimbTest, AFenceShowsItsProgressOverItsAnimationThenDropsOneAndAHalfMetresAheadTwoUp) {
    H()->ePose = 1;
    Enter(HPSTATE_FENCE_CLIMB);
    EXPECT_EQ(H()->ePose, 0);
    EXPECT_EQ(player_->nHumanPlayerActivateTime, 180);
    EXPECT_EQ(player_->nHumanPlayerActivateTimer, 0);
    EXPECT_TRUE(PlayerClimb_Logged("tba_fenceclimb"));
    const int32_t length = AnimController_GetLength(Main());
    int steps = 0;
    Vec3d before = Pos();
    for (; steps < 600 && Now() == HPSTATE_FENCE_CLIMB; steps++) {
        before = Pos();
        MachineAndAnimation();
        ASSERT_LE(player_->nHumanPlayerActivateTimer, 180);
    }
    ASSERT_EQ(Now(), HPSTATE_FALL) << "the player drops down on the far side";
    EXPECT_NEAR(steps, length / 160 + 1, 2);
    EXPECT_EQ(player_->nHumanPlayerActivateTimer, std::min(steps, 180));
    EXPECT_EQ(player_->isDeInitClimbFence, 1);
    EXPECT_EQ(H()->ePose, 1) << "the pose held before comes back";
    EXPECT_NEAR(Pos().y, before.y + CL_AHEAD, 1e-3);
    EXPECT_NEAR(Pos().z, before.z + CL_UP, 1e-3);
}

TEST_F(PlayerClimbTest, AlongAWireAGripMovesAtOnePointSixThreeMetresASecondBackwardsWinning) {
    Enter(HPSTATE_WIRE_CLIMB);
    EXPECT_EQ(player_->nWireTimeFrame, -1);
    Machine();
    EXPECT_EQ(H()->tDeltaTranslation.y, 0.0f) << "hanging still without a key";
    Machine({{CLCH_FORWARDS, 1.0f}});
    EXPECT_EQ(player_->nStepChange, 1);
    EXPECT_EQ(Main()->step, 160);
    EXPECT_NEAR(H()->tDeltaTranslation.y, CL_WIRE_STEP, 1e-2);
    EXPECT_TRUE(PlayerClimb_Logged("wire_drag_1"));
    // The grip ends at the stop trigger; the next grip drags with the other sound.
    State().bStateSignal |= HPSIGNAL_TRIGGER_STOP;
    Machine();
    EXPECT_EQ(player_->nStepChange, 0);
    EXPECT_EQ(Main()->step, 0);
    HumanPlayer_ClearSoundLog();
    Machine({{CLCH_FORWARDS, 1.0f}, {CLCH_BACKWARDS, 1.0f}});
    EXPECT_EQ(player_->nStepChange, -1);
    EXPECT_EQ(Main()->step, -160);
    EXPECT_NEAR(H()->tDeltaTranslation.y, -CL_WIRE_STEP, 1e-2);
    EXPECT_TRUE(PlayerClimb_Logged("wire_drag_2"));
}

TEST_F(PlayerClimbTest, DownAWireTheSpeedGrowsWithTheSlopeAndTheBodyIsKeptFromLandingDamage) {
    const float slope = 30.0f * 3.14159265f / 180.0f;
    const Vec3 down{0.0f, std::cos(slope), -std::sin(slope)};
    player_->tSlideWireDirection = down;
    player_->vSlideWireSpeed = 0.0f;
    H()->tSpeed = Vec3{5.0f, 5.0f, 5.0f};
    H()->tImpactSpeed = Vec3{5.0f, 5.0f, 5.0f};
    Enter(HPSTATE_WIRE_SLIDE);
    EXPECT_EQ(H()->tSpeed.z, 0.0f);
    EXPECT_EQ(H()->tImpactSpeed.y, 0.0f);
    float v = 0.0f;
    for (int k = 0; k < 90; k++) {
        H()->isProtectedFromFallDamage = 0;
        Machine();
        v = down.z * -88.30976f + v * 0.99f;
        ASSERT_NEAR(player_->vSlideWireSpeed, v, std::fabs(v) * 1e-5f + 1e-4f) << "step " << k;
        EXPECT_NEAR(H()->tSpeed.y, v * down.y, std::fabs(v) * 1e-5f + 1e-3f);
        EXPECT_NEAR(H()->tSpeed.z, v * down.z, std::fabs(v) * 1e-5f + 1e-3f);
        ASSERT_EQ(H()->isProtectedFromFallDamage, 1) << "every step of the slide";
    }
    EXPECT_GT(v, 1000.0f) << "after 3 s down a 30 degree wire the rider is fast";
}

}  // namespace
