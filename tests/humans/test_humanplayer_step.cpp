// Tests of the local player's step: channel delivery (shifting, the channel
// lock, channels that are not finite), the walk toggle, the debug keys of
// the delayed run, health, visibility, the screen flashes and steering.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/humanplayer_update.h"
#include "environment/water.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

class HumanPlayerStepTest : public htest::PlayerTest {
protected:
    // One step as the player's driver and the tree run it: HumanUpdate with
    // these channels, then the level's run and the delayed runs.
    void Step(const std::vector<std::pair<int, float>>& set = {}) {
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    // The player's debug lines among the step's debug prints.
    std::vector<std::string> Debug() const {
        std::vector<std::string> lines;
        for (const std::string& line : tv::CapturedReports().debug) {
            if (line.rfind("HumanPlayer ", 0) == 0) lines.push_back(line);
        }
        return lines;
    }

};

// --- Channel delivery ---------------------------------------------------------------------
TEST_F(HumanPlayerStepTest, ChannelsShiftIntoTheLastVectorUnlessLocked) {
    Step({{4, 1.0f}, {0, 0.05f}});
    EXPECT_EQ(H()->avChannel[4], 1.0f);
    EXPECT_EQ(H()->avChannel[0], 0.05f);
    EXPECT_EQ(H()->avLastChannel[4], 0.0f);
    Step({{5, 1.0f}});
    EXPECT_EQ(H()->avChannel[4], 0.0f);
    EXPECT_EQ(H()->avChannel[5], 1.0f);
    EXPECT_EQ(H()->avLastChannel[4], 1.0f);
    EXPECT_EQ(H()->avLastChannel[0], 0.05f);
    // Locked: neither vector moves, whatever the driver sends.
    H()->isLockChannel = 1;
    Step({{6, 1.0f}, {23, 1.0f}});
    EXPECT_EQ(H()->avChannel[5], 1.0f);
    EXPECT_EQ(H()->avChannel[6], 0.0f);
    EXPECT_EQ(H()->avLastChannel[4], 1.0f);
    EXPECT_EQ(H()->avLastChannel[5], 0.0f);
}

TEST_F(HumanPlayerStepTest, TheWalkKeyTogglesOnlyWhenNewlyPressedAndNeverWhileLocked) {
    ASSERT_EQ(player_->isWalk, 0);
    Step({{23, 1.0f}});
    EXPECT_EQ(player_->isWalk, 1) << "newly pressed";
    Step({{23, 1.0f}});
    EXPECT_EQ(player_->isWalk, 1) << "held, not newly pressed";
    Step();
    Step({{23, 1.0f}});
    EXPECT_EQ(player_->isWalk, 0) << "pressed again";
    Step();
    H()->isLockChannel = 1;
    for (int k = 0; k < 3; k++) Step({{23, 1.0f}});
    EXPECT_EQ(player_->isWalk, 0) << "with the lock nothing counts as newly pressed";
}

TEST_F(HumanPlayerStepTest, ChannelsThatAreNotFiniteReadZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int channel;
        float value;
        float expected;
    };
    const Case cases[] = {
        {0, nan, 0.0f},  {1, inf, 0.0f},      {4, -inf, 0.0f},  {5, -nan, 0.0f},
        {2, 1.0f, 1.0f}, {13, -1.0f, -1.0f}, {62, 3e38f, 3e38f},
    };
    std::vector<std::pair<int, float>> set;
    for (const Case& c : cases) set.push_back({c.channel, c.value});
    Step(set);
    for (const Case& c : cases) EXPECT_EQ(H()->avChannel[c.channel], c.expected) << "channel " << c.channel;
    // The next step's last vector holds the cleaned values, never the NaN.
    Step();
    for (const Case& c : cases) EXPECT_EQ(H()->avLastChannel[c.channel], c.expected) << "channel " << c.channel;
    // A delivery without a vector is a step of zeros.
    Task_SendEvent(Task(), Human_GetUpdateEvent(), nullptr);
    for (float v : H()->avChannel) EXPECT_EQ(v, 0.0f);
}

// --- Debug keys -----------------------------------------------------------------------------
TEST_F(HumanPlayerStepTest, InvincibleAndInvisibleKeysToggleAndSaySo) {
    struct Case {
        int channel;
        uint8_t HumanPlayer::*flag;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {51, &HumanPlayer::isInvincible, "HumanPlayer invincible.\n", "HumanPlayer not invincible.\n"},
        {50, &HumanPlayer::isInvisible, "HumanPlayer invisible.\n", "HumanPlayer visible.\n"},
    };
    for (const Case& c : cases) {
        tv::CapturedReports() = tv::Reports{};
        const uint8_t before = player_->*c.flag;
        Step({{c.channel, 1.0f}});
        EXPECT_EQ(player_->*c.flag, 1);
        Step({{c.channel, 1.0f}});
        EXPECT_EQ(player_->*c.flag, before) << "two steps leave it as it was";
        EXPECT_EQ(Debug(), (std::vector<std::string>{c.on, c.off}));
    }
}

TEST_F(HumanPlayerStepTest, UnlimitedAmmoKeyTogglesTheHandlersFlag) {
    ASSERT_NE(H()->pWeaponHandler, nullptr);
    player_->isUnlimitedAmmo = 0;
    Step({{52, 1.0f}});
    EXPECT_EQ(player_->isUnlimitedAmmo, 1);
    EXPECT_EQ(H()->pWeaponHandler->unlimitedAmmo, 1);
    Step();
    Step({{52, 1.0f}});
    EXPECT_EQ(player_->isUnlimitedAmmo, 0);
    EXPECT_EQ(H()->pWeaponHandler->unlimitedAmmo, 0);
    EXPECT_EQ(Debug(), (std::vector<std::string>{"HumanPlayer unlimited ammo.\n", "HumanPlayer limited ammo.\n"}));
}

TEST_F(HumanPlayerStepTest, SuicideKeyKillsWithAHeadShot) {
    Step();
    ASSERT_EQ(H()->isDead, 0);
    Step({{53, 1.0f}});
    EXPECT_EQ(Debug(), (std::vector<std::string>{"HumanPlayer committed suicide.\n"}));
    EXPECT_EQ(H()->isDead, 1);
    EXPECT_EQ(H()->damage.lastHitBodyPart, HUMANBODYPART_HEAD);
    EXPECT_NE(H()->State.bStateSignal & 0x20000, 0);
}

TEST_F(HumanPlayerStepTest, DebugKeysActOnlyInTheWorld) {
    H()->isInWorld = 0;
    Step({{51, 1.0f}, {53, 1.0f}});
    EXPECT_EQ(player_->isInvincible, 0);
    EXPECT_EQ(H()->isDead, 0);
    EXPECT_TRUE(Debug().empty());
}

// --- Water --------------------------------------------------------------------------------
TEST_F(HumanPlayerStepTest, WadingDepthLimitsThePosesAndSetsTheSwimmingSignal) {
    // A still body of 20 m side, its surface at z 0. The body is not probed:
    // the step's wall probe would give the pose-room mask back after the
    // depth took it away (the states have read it by then).
    H()->isDisableCollision = 1;
    Water* w = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), level_, nullptr));
    w->position = {0.0, 0.0, 0.0};
    w->size = 10.0f;
    Task_SendEvent(&w->obj.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    // The movement signals are kept as the step leaves them (no signal function).
    H()->State.signal = nullptr;
    struct Case {
        double depth;       // metres under the surface
        uint8_t room;       // pose-room bits left of 1 | 2 | 4 (jump waits anyway)
        bool swimming;
    };
    const Case cases[] = {
        {0.0, 1 | 2 | 4, false},  {0.19, 1 | 2 | 4, false}, {0.2, 1 | 2, false}, {0.79, 1 | 2, false},
        {0.8, 1, false},          {1.39, 1, false},          {1.4, 1, true},      {3.0, 1, true},
    };
    for (const Case& c : cases) {
        H()->bone.model.base.obj.position = Vec3d{0.0, 0.0, -c.depth * 4096.0};
        H()->poseRoomMask = 15;
        Step();
        EXPECT_EQ(H()->poseRoomMask, c.room) << c.depth;
        EXPECT_EQ((H()->State.bStateSignal & 0x800000) != 0, c.swimming) << c.depth;
        EXPECT_NEAR(H()->wadingDepth, c.depth * 4096.0, 1e-3) << c.depth;
    }
    // Out of the water: depth 0, the swimming signal cleared.
    H()->bone.model.base.obj.position = Vec3d{50000.0, 0.0, -8000.0};
    Step();
    EXPECT_EQ(H()->wadingDepth, 0.0f);
    EXPECT_EQ(H()->State.bStateSignal & 0x800000, 0);
}

// --- Health, visibility, flashes ----------------------------------------------------------
TEST_F(HumanPlayerStepTest, HealthIsThePercentageLeft) {
    struct Case {
        float damage;
        int32_t health;
    };
    const Case cases[] = {{0.0f, 100}, {25.0f, 75}, {99.6f, 0}, {99.4f, 1}};
    for (const Case& c : cases) {
        H()->damage.damage = c.damage;
        Step();
        EXPECT_EQ(H()->nHealth, c.health) << c.damage;
    }
    H()->damage.damage = 150.0f;  // above the maximum (and dead)
    Step();
    EXPECT_EQ(H()->nHealth, 0);
}

TEST_F(HumanPlayerStepTest, VisibilityFollowsLightPoseAndMovement) {
    struct Case {
        float light;
        int32_t pose;
        int32_t state;
        int32_t flashLight;
        float expected;
    };
    // Gamma 0.5, minimum 0.01, maximum 1.0 (the defaults).
    const Case cases[] = {
        {1.0f, 0, 0, 0, std::sqrt(0.5f)},
        {0.5f, 1, 0, 0, 0.5f * 0.8f},
        {0.5f, 2, 80, 0, 0.5f * 0.6f + 0.05f},
        {0.5f, 0, 3, 0, 0.5f + 0.15f},
        {0.5f, 1, 30, 0, 0.5f * 0.8f + 0.1f},
        {0.0f, 0, 0, 0, 0.01f},     // the minimum
        {4.0f, 0, 5, 0, 1.0f},      // the maximum
        {0.0f, 0, 12, 3, 1.0f},     // the flash light: full, then the walk's +0.1, limited
    };
    for (const Case& c : cases) {
        H()->vLightLevel = c.light;
        H()->ePose = c.pose;
        H()->State.nStateState = c.state;
        H()->flashLightCounter = c.flashLight;
        HumanPlayer_UpdateVisibility(player_);
        EXPECT_NEAR(H()->vVisibilityFactor, c.expected, 1e-6f) << c.light << " " << c.pose << " " << c.state;
    }
}

TEST_F(HumanPlayerStepTest, ScreenFlashesFade) {
    player_->avDamageFlash0 = 1.0f;
    player_->avDamageFlash2 = 0.03f;
    player_->vFlashBangFlash = 1.01f;
    HumanPlayer_DecayDamageFlash(player_);
    HumanPlayer_DecayFlashBang(player_);
    EXPECT_NEAR(player_->avDamageFlash0, 1.0f - 1.0f / 45.0f, 1e-6f);
    EXPECT_NEAR(player_->avDamageFlash2, 0.03f - 1.0f / 45.0f, 1e-6f);
    EXPECT_NEAR(player_->vFlashBangFlash, 1.01f - 1.0f / 60.0f, 1e-6f) << "fast above 1";
    HumanPlayer_DecayDamageFlash(player_);
    HumanPlayer_DecayFlashBang(player_);
    EXPECT_EQ(player_->avDamageFlash2, 0.0f) << "stops at 0";
    EXPECT_NEAR(player_->vFlashBangFlash, 1.01f - 1.0f / 60.0f - 1.0f / 120.0f, 1e-6f) << "slow at or below 1";
    // A full white-out of 5 is gone after 240 + 120 steps.
    player_->vFlashBangFlash = 5.0f;
    int steps = 0;
    while (player_->vFlashBangFlash > 0.0f && steps < 1000) {
        HumanPlayer_DecayFlashBang(player_);
        steps++;
    }
    EXPECT_NEAR(steps, 360, 2);
}

// --- Steering -------------------------------------------------------------------------------
TEST_F(HumanPlayerStepTest, SteeringApproachesTheTargetsInLimitedSteps) {
    // The run's figures: forward 890.7434 in steps of 118.76579, sideways 477.184.
    Matrix33& m = H()->bone.model.orientation;
    m = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    player_->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    player_->vMovementSpeedScale = 1.0f;  // targets are scaled by it, steps are not
    HumanPlayer_SteerVelocity(player_, 890.7434f, 118.76579f, 477.184f, 118.76579f);
    EXPECT_NEAR(player_->steeredVelocity.y, 118.76579f, 1e-3f);
    EXPECT_NEAR(player_->steeredVelocity.x, 118.76579f, 1e-3f);
    for (int k = 0; k < 7; k++) HumanPlayer_SteerVelocity(player_, 890.7434f, 118.76579f, 477.184f, 118.76579f);
    EXPECT_NEAR(player_->steeredVelocity.y, 890.7434f, 1e-3f) << "reached after 8 steps";
    EXPECT_NEAR(player_->steeredVelocity.x, 477.184f, 1e-3f);
    // Turned a quarter to the left (forward is -x): the old velocity is seen
    // in the new axes and the vertical part is dropped.
    m = Matrix33{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};  // columns: side (0,1,0), forward (-1,0,0)
    player_->steeredVelocity = Vec3{0.0f, 100.0f, 50.0f};
    HumanPlayer_SteerVelocity(player_, 0.0f, 1000.0f, 100.0f, 10.0f);
    EXPECT_NEAR(player_->steeredVelocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(player_->steeredVelocity.y, 100.0f, 1e-4f) << "side part unchanged at its target";
    EXPECT_EQ(player_->steeredVelocity.z, 0.0f);
}

// --- Machines ------------------------------------------------------------------------------
TEST_F(HumanPlayerStepTest, BothMachinesStepOncePerHumanUpdate) {
    // The record's first step runs the start states' enter handlers.
    EXPECT_EQ(H()->State.nStateState, 0);
    EXPECT_EQ(player_->Action.nStateState, 1);
    const StateRecordFn startMovement = H()->State.handler;
    const StateRecordFn startAction = player_->Action.handler;
    Step();
    EXPECT_NE(H()->State.handler, startMovement) << "the enter handler ran and set the update";
    EXPECT_NE(player_->Action.handler, startAction);
    EXPECT_EQ(H()->State.nStateCompletedSequence, -1);
}

}  // namespace
