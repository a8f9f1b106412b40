// Tests of the player's jump, fall, hit and death states: no jump from an
// elevator, the standing and crouched jumps and where they land, a landing
// in deep water, the fall's landing by pose, the hit reaction's pace, the
// death animations in the air and in the water, and the state numbers.
#include <cmath>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerair.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "objects/levelobjects.h"
#include "world/animcontroller.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

// The state numbers and animation kinds as the state list publishes them.
constexpr int32_t playerair_stand = 0, playerair_kneel = 23, playerair_tread = 21, playerair_swimForward = 19;
constexpr int32_t playerair_jump = 36, playerair_fall = 37, playerair_hit = 54, playerair_death = 55;
constexpr int32_t playerair_lie = 75;

class PlayerAirTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        H()->damage.maxDamage = 100.0f;
        HumanPlayer_ClearSoundLog();
        upward_ = HumanPlayer_GetSettings()->upwardJumpSpeed;
    }
    void TearDown() override {
        HumanPlayer_GetSettings()->upwardJumpSpeed = upward_;
        htest::PlayerTest::TearDown();
    }
    StateRecord* Machine() { return &H()->State; }
    void Enter(int32_t state) { StateRecord_SetState(Machine(), Task(), state); }
    // One run of the current state's handler with these signal bits.
    void Run(int32_t signal) {
        Machine()->bStateSignal = signal;
        Machine()->handler(Machine(), Task());
    }
    // Whether the machine went through `state` (states built elsewhere may go on at once).
    bool WentThrough(int32_t state) {
        return Machine()->nStateState == state || Machine()->nStatePreviousState == state;
    }
    std::vector<std::string> Sounds() const {
        std::vector<std::string> names;
        for (int i = 0; i < HumanPlayer_GetSoundLogCount(); i++) names.push_back(HumanPlayer_GetSoundLog(i));
        return names;
    }
    float upward_ = 0.0f;
};

TEST_F(PlayerAirTest, TheAirAndHarmStatesHaveTheirOwnHandlers) {
    const StateRecordFn* enter = HumanPlayer_GetEnterTable();
    const StateRecordFn* leave = HumanPlayer_GetLeaveTable();
    // 22 shares the death's enter handler; only the jump has a leave handler.
    EXPECT_EQ(enter[22], enter[playerair_death]);
    EXPECT_NE(enter[playerair_jump], enter[playerair_fall]);
    EXPECT_NE(enter[playerair_hit], enter[playerair_death]);
    EXPECT_NE(leave[playerair_jump], nullptr);
    EXPECT_EQ(leave[playerair_fall], nullptr);
}

TEST_F(PlayerAirTest, NoJumpFromAnElevator) {
    QTask* elevator = Task_Create(Elevator_Type, level_, nullptr);
    ASSERT_NE(elevator, nullptr);
    ASSERT_TRUE(Elevator_IsElevator(elevator));
    H()->ptGroundQTaskRef = Task_NewRef(elevator);
    H()->State.bStateSignal |= HPSIGNAL_ON_GROUND;
    Enter(playerair_jump);
    EXPECT_EQ(Machine()->nStateState, playerair_stand);
    EXPECT_EQ(Machine()->nStatePreviousState, playerair_jump);
    EXPECT_EQ(H()->tSpeed.z, 0.0f);
    EXPECT_TRUE(Sounds().empty());
    Human_ClearGroundIfAny(H());
    Task_Delete(elevator);
}

TEST_F(PlayerAirTest, AStandingJumpRisesByTheUpwardSpeedAndLetsTheGroundGo) {
    HumanPlayer_GetSettings()->upwardJumpSpeed = 11.0f * 4096.0f / 108.0f;
    H()->stepMovement = Vec3{100.0f, 50.0f, 0.0f};
    H()->State.bStateSignal |= HPSIGNAL_ON_GROUND;
    Enter(playerair_jump);
    ASSERT_EQ(Machine()->nStateState, playerair_jump);
    EXPECT_EQ(H()->anim.nMainAnimKind, 36) << "running_jump";
    EXPECT_FLOAT_EQ(H()->tSpeed.x, 100.0f);
    EXPECT_FLOAT_EQ(H()->tSpeed.z, 11.0f * 4096.0f / 108.0f);
    EXPECT_FALSE(Machine()->bStateSignal & HPSIGNAL_ON_GROUND);
    EXPECT_EQ(H()->stepHeight, 0.0f);
    ASSERT_FALSE(Sounds().empty());
    EXPECT_EQ(Sounds()[0], "jump_1");
    // Rising: no step height yet; falling again: 0.2 m.
    Run(0);
    EXPECT_EQ(H()->stepHeight, 0.0f);
    H()->tSpeed.z = -1.0f;
    Run(0);
    EXPECT_FLOAT_EQ(H()->stepHeight, 819.2f);
    // Landing with Forwards held, running: on to run forward; the leave handler stops the body.
    H()->tSpeed = Vec3{0.0f, 0.0f, -100.0f};
    Run(HPSIGNAL_ON_GROUND | HPSIGNAL_FORWARDS);
    EXPECT_TRUE(WentThrough(3));
    EXPECT_EQ(H()->tSpeed.z, 0.0f);
    EXPECT_EQ(H()->damage.damage, 0.0f);
}

TEST_F(PlayerAirTest, AJumpFromKneelingIsCrouchedAndLandsCrouching) {
    H()->ePose = 1;
    H()->State.bStateSignal |= HPSIGNAL_ON_GROUND;
    Enter(playerair_jump);
    ASSERT_EQ(Machine()->nStateState, playerair_jump);
    EXPECT_EQ(H()->anim.nMainAnimKind, 68) << "crouch_jump";
    H()->tSpeed = Vec3{0.0f, 0.0f, -100.0f};
    Run(HPSIGNAL_ON_GROUND);
    EXPECT_TRUE(WentThrough(playerair_kneel));
    // With Forwards held it goes on crouch-moving forward.
    H()->ePose = 1;
    Enter(playerair_jump);
    H()->tSpeed = Vec3{0.0f, 0.0f, -100.0f};
    Run(HPSIGNAL_ON_GROUND | HPSIGNAL_FORWARDS);
    EXPECT_TRUE(WentThrough(26));
}

TEST_F(PlayerAirTest, LandingInDeepWaterTreadsWithoutDamage) {
    H()->State.bStateSignal |= HPSIGNAL_ON_GROUND;
    Enter(playerair_jump);
    HumanPlayer_ClearSoundLog();
    H()->tSpeed = Vec3{0.0f, 0.0f, -30.0f * 4096.0f / 30.0f};
    Run(HPSIGNAL_DEEP_WATER);
    EXPECT_TRUE(WentThrough(playerair_tread));
    EXPECT_EQ(H()->damage.damage, 0.0f);
    const std::vector<std::string> sounds = Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0], "water_land_02");
    // The fall does the same.
    Enter(playerair_fall);
    Run(HPSIGNAL_DEEP_WATER);
    EXPECT_TRUE(WentThrough(playerair_tread));
}

TEST_F(PlayerAirTest, AFallLandsInThePosesStillStateAndDiesOfAHardLanding) {
    const struct {
        int32_t pose;
        int32_t state;
    } cases[] = {{0, playerair_stand}, {1, playerair_kneel}, {2, playerair_lie}};
    for (const auto& c : cases) {
        H()->ePose = c.pose;
        Enter(playerair_fall);
        ASSERT_EQ(Machine()->nStateState, playerair_fall);
        EXPECT_EQ(H()->anim.nMainAnimKind, c.state) << "the pose's still kind";
        H()->tSpeed = Vec3{0.0f, 0.0f, -100.0f};
        Run(HPSIGNAL_ON_GROUND);
        EXPECT_TRUE(WentThrough(c.state)) << "pose " << c.pose;
    }
    H()->ePose = 0;
    Enter(playerair_fall);
    H()->tSpeed = Vec3{0.0f, 0.0f, -40.0f * 4096.0f / 30.0f};
    Run(HPSIGNAL_ON_GROUND);
    EXPECT_GE(H()->damage.damage, H()->damage.maxDamage);
    EXPECT_TRUE(H()->isDead);
    EXPECT_EQ(Machine()->nStateState, playerair_death);
    EXPECT_EQ(H()->anim.nMainAnimKind, 106) << "death_falling";
}

TEST_F(PlayerAirTest, DeathInTheAirFallsAndInTheWaterSwims) {
    const struct {
        int32_t previous;
        int32_t kind;
    } cases[] = {{playerair_jump, 106}, {playerair_fall, 106}, {playerair_tread, 22}, {playerair_swimForward, 22}};
    for (const auto& c : cases) {
        Machine()->nStateState = c.previous;
        Enter(playerair_death);
        EXPECT_EQ(H()->anim.nMainAnimKind, c.kind) << "after " << c.previous;
        EXPECT_EQ(H()->eHumanCameraMode, 5);
        EXPECT_EQ(player_->isLockAction, 1);
    }
    // Standing and kneeling deaths are drawn from their ranges; lying has one.
    for (int i = 0; i < 20; i++) {
        Machine()->nStateState = playerair_stand;
        H()->ePose = 0;
        Enter(playerair_death);
        EXPECT_GE(H()->anim.nMainAnimKind, 92);
        EXPECT_LE(H()->anim.nMainAnimKind, 99);
        Machine()->nStateState = playerair_kneel;
        H()->ePose = 1;
        Enter(playerair_death);
        EXPECT_GE(H()->anim.nMainAnimKind, 100);
        EXPECT_LE(H()->anim.nMainAnimKind, 105);
        EXPECT_EQ(H()->ePose, 0);
    }
    Machine()->nStateState = playerair_lie;
    H()->ePose = 2;
    Enter(playerair_death);
    EXPECT_EQ(H()->anim.nMainAnimKind, 82);
}

TEST_F(PlayerAirTest, TheHitReactionTakesAQuarterOfASecond) {
    // 7.5 steps of 160 ticks a second's thirtieth: whatever the length.
    for (int32_t length : {2400, 4800, 9600, 1000}) {
        const int32_t step = HumanPlayer_HitAnimStep(length);
        EXPECT_NEAR(float(length) / float(step), 7.5f, 0.05f) << length;
    }
    // Standing, hit in the chest: the player's hit table names the torso's reaction
    // ("tense_hit_torso", 0.5 s in the sample skeleton), played in 7.5 steps.
    H()->ePose = 0;
    H()->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    Enter(playerair_hit);
    ASSERT_EQ(Machine()->nStateState, playerair_hit);
    EXPECT_EQ(H()->anim.nMainAnimKind, 64);
    AnimController* torso = H()->anim.pMainAnimController;
    ASSERT_NE(torso, nullptr);
    ASSERT_NE(torso->animation, nullptr) << "the sample skeleton has the torso's hit";
    EXPECT_NEAR(float(AnimController_GetLength(torso)) / float(torso->step), 7.5f, 0.05f);
    H()->ePose = 1;
    Enter(playerair_hit);
    ASSERT_EQ(Machine()->nStateState, playerair_hit);
    EXPECT_EQ(H()->anim.nMainAnimKind, 34);
    if (AnimController* main = H()->anim.pMainAnimController; main != nullptr && main->animation != nullptr) {
        EXPECT_NEAR(float(AnimController_GetLength(main)) / float(main->step), 7.5f, 0.05f);
    }
    Run(HPSIGNAL_ANIM_ENDED);
    EXPECT_TRUE(WentThrough(playerair_kneel));
    H()->ePose = 2;
    Enter(playerair_hit);
    EXPECT_EQ(H()->anim.nMainAnimKind, 81) << "lieflat_hit";
    Run(HPSIGNAL_DIED);
    EXPECT_EQ(Machine()->nStateState, playerair_death);
}

}  // namespace
