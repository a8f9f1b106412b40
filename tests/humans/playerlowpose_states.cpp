// Tests of the player's low poses: kneeling by Crouch and by LowerStance,
// crouch-moving and its changes of direction, the wading depths that stand
// a low player up, lying and crawling with the crawl's loop sound, the keys
// that cancel each other, and the weapon that must be ready to crawl.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "environment/water.h"
#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/playerlowpose.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "sound/sounddef.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

// Channels the low poses read.
constexpr int LPCH_TURN = 0, LPCH_LEFT = 2, LPCH_RIGHT = 3, LPCH_FORWARDS = 4, LPCH_BACKWARDS = 5, LPCH_FIRE = 6,
              LPCH_RELOAD = 8, LPCH_CROUCH = 10, LPCH_LOWER = 38, LPCH_RAISE = 39, LPCH_TOGGLE_LIE = 49;
// The room the probes leave on open ground, and under a roof 1.5 m up.
constexpr uint8_t LP_ROOM_OPEN = 15;
constexpr uint8_t LP_ROOM_LOW_ROOF = 2 | 4;   // kneel and lie, neither stand nor jump
// The crouch-moving and crawling figures: 1.63 m/s and 1.0 m/s in world units per step.
constexpr float LP_CROUCH = 221.86667f;
constexpr float LP_CRAWL = 136.53333f;

class PlayerLowPoseTest : public htest::PlayerTest {
protected:
    // The common sound definitions, where the crawl's loop is defined.
    void SetUp() override {
        htest::PlayerTest::SetUp();
        SoundSys_Create(level_, "common/sounds");
    }
    StateRecord& State() { return player_->human.State; }
    int32_t Now() { return State().nStateState; }

    // One step as the driver and the tree run it, with the room the wall
    // probe would have found before it (open ground unless told).
    void Step(std::initializer_list<std::pair<int, float>> set = {}, uint8_t room = LP_ROOM_OPEN) {
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        H()->poseRoomMask = room;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    void Settle() {
        for (int i = 0; i < 20; i++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
        ASSERT_EQ(player_->Action.nStateState, HUMANPLAYER_ACTION_READY);
    }
    // Kneeling by LowerStance (the kneel-entry word 0).
    void KneelByLowerStance() {
        Step({{LPCH_LOWER, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_KNEEL);
        ASSERT_EQ(HumanPlayer_GetKneelEntry(player_), 0);
        Step();
    }
    // Lying by the toggle from standing.
    void LieDown() {
        Step({{LPCH_TOGGLE_LIE, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_LIE);
        Step();
        ASSERT_EQ(Now(), HPSTATE_LIE);
    }
    // A pool whose surface stands `metres` above the floor the player is on.
    void Flood(double metres) {
        if (water_ == nullptr) {
            water_ = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), level_, nullptr));
            water_->size = 10.0f;
        }
        water_->position = Vec3d{0.0, 0.0, metres * 4096.0};
        Task_SendEvent(&water_->obj.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // The steered velocity along the body's forward (y) and side (x) axes.
    float Forward() {
        const Matrix33& m = H()->bone.model.orientation;
        const Vec3& v = player_->steeredVelocity;
        return v.x * m.m[1] + v.y * m.m[4] + v.z * m.m[7];
    }
    float Side() {
        const Matrix33& m = H()->bone.model.orientation;
        const Vec3& v = player_->steeredVelocity;
        return v.x * m.m[0] + v.y * m.m[3] + v.z * m.m[6];
    }

    Water* water_ = nullptr;
};

TEST_F(PlayerLowPoseTest, KneelingByCrouchStandsUpOnReleaseByLowerStanceNot) {
    Settle();
    // Holding Crouch kneels (entry word 1) with the kneeling animation and figures; letting go stands up.
    Step({{LPCH_CROUCH, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_KNEEL);
    EXPECT_EQ(HumanPlayer_GetKneelEntry(player_), 1);
    EXPECT_EQ(H()->ePose, 1);
    EXPECT_EQ(H()->anim.nMainAnimKind, 25) << "kneel_lowerbody";
    EXPECT_EQ(player_->eRequestedUpperBody, 4);
    for (int k = 0; k < 5; k++) Step({{LPCH_CROUCH, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    Step();
    EXPECT_EQ(Now(), HPSTATE_STAND) << "Crouch let go with room to stand";
    EXPECT_EQ(H()->ePose, 0);

    // By LowerStance: letting go of everything keeps kneeling, RaiseStance stands up.
    KneelByLowerStance();
    for (int k = 0; k < 5; k++) Step();
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    Step({{LPCH_RAISE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_STAND);

    // Under a low roof Crouch let go does not stand the player up; in the open again it does.
    Step({{LPCH_CROUCH, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_KNEEL);
    for (int k = 0; k < 5; k++) Step({}, LP_ROOM_LOW_ROOF);
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    Step();
    EXPECT_EQ(Now(), HPSTATE_STAND);
}

TEST_F(PlayerLowPoseTest, ForwardsAndRightFromKneelingGoTo32Then27) {
    Settle();
    KneelByLowerStance();
    Step({{LPCH_FORWARDS, 1.0f}, {LPCH_RIGHT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL_RIGHT) << "Right is tested before Forwards";
    Step({{LPCH_FORWARDS, 1.0f}, {LPCH_RIGHT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL_FORWARD_RIGHT);
    EXPECT_EQ(H()->ePose, 1);
    EXPECT_EQ(player_->eRequestedUpperBody, 5);
    // Both axes steer to 1.63 m/s in steps of 44.373333 (diagonals are not normalised).
    for (int k = 0; k < 8; k++) Step({{LPCH_FORWARDS, 1.0f}, {LPCH_RIGHT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL_FORWARD_RIGHT);
    EXPECT_NEAR(Forward(), LP_CROUCH, 1e-3f);
    EXPECT_NEAR(Side(), LP_CROUCH, 1e-3f);
    // Letting go of the keys one by one: Right first gives forward (26), then kneeling still.
    Step({{LPCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL_FORWARD);
    Step();
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    // Backward right let go of Backwards goes right (32); Right let go there kneels.
    struct Case {
        std::initializer_list<std::pair<int, float>> keys;
        int32_t state;
    };
    const Case walk[] = {
        {{{LPCH_BACKWARDS, 1.0f}}, HPSTATE_KNEEL_BACKWARD},
        {{{LPCH_BACKWARDS, 1.0f}, {LPCH_RIGHT, 1.0f}}, HPSTATE_KNEEL_BACKWARD_RIGHT},
        {{{LPCH_RIGHT, 1.0f}}, HPSTATE_KNEEL_RIGHT},
        {{{LPCH_RIGHT, 1.0f}, {LPCH_BACKWARDS, 1.0f}}, HPSTATE_KNEEL_BACKWARD_RIGHT},
        {{{LPCH_BACKWARDS, 1.0f}}, HPSTATE_KNEEL_BACKWARD},
        {{{LPCH_BACKWARDS, 1.0f}, {LPCH_LEFT, 1.0f}}, HPSTATE_KNEEL_BACKWARD_LEFT},
        {{{LPCH_LEFT, 1.0f}}, HPSTATE_KNEEL_LEFT},
        {{{LPCH_LEFT, 1.0f}, {LPCH_FORWARDS, 1.0f}}, HPSTATE_KNEEL_FORWARD_LEFT},
        {{{LPCH_FORWARDS, 1.0f}}, HPSTATE_KNEEL_FORWARD},
        {{}, HPSTATE_KNEEL},
    };
    for (const Case& c : walk) {
        Step(c.keys);
        EXPECT_EQ(Now(), c.state);
    }
}

TEST_F(PlayerLowPoseTest, TurningWhileKneelingPlaysItsTurnBeforeKneelingStill) {
    Settle();
    KneelByLowerStance();
    Step({{LPCH_TURN, 0.05f}});
    ASSERT_EQ(Now(), HPSTATE_KNEEL_TURN);
    EXPECT_EQ(H()->anim.nMainAnimKind, 24) << "crouch_turn";
    EXPECT_EQ(H()->ePose, 1);
    for (int k = 0; k < 5; k++) Step({{LPCH_TURN, 0.05f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL_TURN);
    // Turning stopped: kneeling still once the turn animation has ended (within 4 s).
    int steps = 0;
    while (Now() == HPSTATE_KNEEL_TURN && steps < 120) {
        Step();
        steps++;
    }
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    EXPECT_EQ(HumanPlayer_GetKneelEntry(player_), 0) << "still kneeling by LowerStance";
    // A key while turning goes crouch-moving.
    Step({{LPCH_TURN, 0.05f}});
    ASSERT_EQ(Now(), HPSTATE_KNEEL_TURN);
    Step({{LPCH_TURN, 0.05f}, {LPCH_LEFT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_KNEEL_LEFT);
}

TEST_F(PlayerLowPoseTest, WaterStandsKneelersAndCrawlersUpAndKneelsALyingPlayer) {
    Settle();
    // Kneeling and crouch-moving: 0.79 m is still shallow, 0.81 m stands up.
    KneelByLowerStance();
    Flood(0.79);
    Step();
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    Flood(0.81);
    Step();
    EXPECT_EQ(Now(), HPSTATE_STAND);
    Flood(0.0);
    Step();
    KneelByLowerStance();
    Step({{LPCH_FORWARDS, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_KNEEL_FORWARD);
    Flood(0.81);
    Step({{LPCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_STAND) << "a crouch-moving player too";

    // Crawling: 0.21 m stands the player up; lying still there kneels, at 0.81 m stands.
    struct Case {
        bool crawling;
        double metres;
        int32_t state;
    };
    const Case cases[] = {
        {true, 0.19, HPSTATE_CRAWL},
        {true, 0.21, HPSTATE_STAND},
        {false, 0.19, HPSTATE_LIE},
        {false, 0.21, HPSTATE_KNEEL},
        {false, 0.81, HPSTATE_STAND},
    };
    for (const Case& c : cases) {
        Flood(0.0);
        for (int k = 0; k < 5; k++) Step({{LPCH_RAISE, float(k % 2)}});
        ASSERT_EQ(Now(), HPSTATE_STAND);
        LieDown();
        if (c.crawling) {
            Step({{LPCH_FORWARDS, 1.0f}});
            ASSERT_EQ(Now(), HPSTATE_CRAWL);
        }
        Flood(c.metres);
        Step({{LPCH_FORWARDS, c.crawling ? 1.0f : 0.0f}});
        EXPECT_EQ(Now(), c.state) << (c.crawling ? "crawling" : "lying") << " in " << c.metres << " m";
        if (c.state == HPSTATE_KNEEL) {
            EXPECT_EQ(HumanPlayer_GetKneelEntry(player_), 0);
        }
        if (c.state != HPSTATE_LIE && c.state != HPSTATE_CRAWL) {
            EXPECT_EQ(H()->stepHeight, HPLOW_STEP_HEIGHT) << "the step height is back to 0.2 m";
        }
    }
}

TEST_F(PlayerLowPoseTest, FireWhileCrawlingLiesStillAndStopsTheCrawlSound) {
    Settle();
    LieDown();
    EXPECT_EQ(H()->ePose, 2);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPSTATE_LIE);
    EXPECT_EQ(H()->stepHeight, 2048.0f) << "0.5 m while lying";
    EXPECT_EQ(HumanPlayer_GetCrawlSound(player_), nullptr);
    for (int k = 0; k < 6; k++) Step({{LPCH_FORWARDS, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_CRAWL);
    EXPECT_EQ(H()->stepHeight, 2048.0f);
    QTask* sound = HumanPlayer_GetCrawlSound(player_);
    ASSERT_NE(sound, nullptr) << "\"crawl_loop\" plays while crawling";
    QTaskRef* watch = Task_NewRef(sound);
    for (int k = 0; k < 3; k++) Step({{LPCH_FORWARDS, 1.0f}});
    EXPECT_EQ(HumanPlayer_GetCrawlSound(player_), sound) << "one loop, not one a step";
    // Fire (or Reload) held: lying still; the loop is gone and the step height stays that of lying.
    Step({{LPCH_FORWARDS, 1.0f}, {LPCH_FIRE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LIE);
    EXPECT_EQ(HumanPlayer_GetCrawlSound(player_), nullptr);
    EXPECT_EQ(QTaskRef_GetTask(watch), nullptr) << "the loop was deleted";
    Task_ReleaseRef(watch);
    Step({{LPCH_FORWARDS, 1.0f}, {LPCH_RELOAD, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_CRAWL) << "keys held while lying crawl";
    Step({{LPCH_FORWARDS, 1.0f}, {LPCH_RELOAD, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LIE);
    // Turning alone crawls on the spot without the loop.
    Step({{LPCH_TURN, 0.01f}});
    Step({{LPCH_TURN, 0.01f}});
    EXPECT_EQ(Now(), HPSTATE_CRAWL);
    EXPECT_EQ(HumanPlayer_GetCrawlSound(player_), nullptr);
    // The toggle stands up from crawling; the step height is 0.2 m again.
    Step({{LPCH_TOGGLE_LIE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(H()->stepHeight, HPLOW_STEP_HEIGHT);
}

TEST_F(PlayerLowPoseTest, OppositeKeysGiveNoCrawlAndTheOthersCrawlAtOneMetreASecond) {
    Settle();
    LieDown();
    struct Case {
        std::initializer_list<std::pair<int, float>> keys;
        float forward, side;   // in units of 1 m/s
    };
    const Case cases[] = {
        {{{LPCH_FORWARDS, 1.0f}, {LPCH_BACKWARDS, 1.0f}}, 0.0f, 0.0f},
        {{{LPCH_LEFT, 1.0f}, {LPCH_RIGHT, 1.0f}}, 0.0f, 0.0f},
        {{{LPCH_FORWARDS, 1.0f}, {LPCH_LEFT, 1.0f}, {LPCH_RIGHT, 1.0f}}, 0.0f, 0.0f},
        {{{LPCH_FORWARDS, 1.0f}, {LPCH_BACKWARDS, 1.0f}, {LPCH_RIGHT, 1.0f}}, 0.0f, 0.0f},
        {{{LPCH_FORWARDS, 1.0f}}, 1.0f, 0.0f},
        {{{LPCH_BACKWARDS, 1.0f}}, -1.0f, 0.0f},
        {{{LPCH_LEFT, 1.0f}}, 0.0f, -1.0f},
        {{{LPCH_FORWARDS, 1.0f}, {LPCH_RIGHT, 1.0f}}, 1.0f, 1.0f},
        {{{LPCH_BACKWARDS, 1.0f}, {LPCH_LEFT, 1.0f}}, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // From rest: 136.53333 units a step (1.0 m/s), reached in steps of 27.306667 within 12 steps.
        player_->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 12; k++) Step(c.keys);
        ASSERT_EQ(Now(), HPSTATE_CRAWL);
        EXPECT_NEAR(Forward(), c.forward * LP_CRAWL, 1e-3f);
        EXPECT_NEAR(Side(), c.side * LP_CRAWL, 1e-3f);
        EXPECT_NE(HumanPlayer_GetCrawlSound(player_), nullptr) << "the crawl and its sound go on";
    }
    Step();
    EXPECT_EQ(Now(), HPSTATE_LIE) << "nothing held: lying still";
}

TEST_F(PlayerLowPoseTest, NoCrawlingWhileTheWeaponIsBusy) {
    Settle();
    LieDown();
    // A reload (Action state 5) holds the weapon: turning or moving keeps the player lying.
    player_->Action.nStateState = 5;
    for (int k = 0; k < 5; k++) Step({{LPCH_FORWARDS, 1.0f}, {LPCH_TURN, 0.01f}});
    EXPECT_EQ(Now(), HPSTATE_LIE);
    player_->Action.nStateState = HUMANPLAYER_ACTION_READY;
    Step({{LPCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_CRAWL);
}

}  // namespace
