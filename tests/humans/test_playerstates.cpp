// Tests of the player's movement states: the enter, leave and animation-kind
// tables against the published numbering, the signal bits, the steered
// speeds of running, walking and strafing, the changes of direction and
// gait, the turn that finishes its animation, the jump wait after landing,
// the wading depths, and the world tool driving the sample player.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "human_test_support.h"
#include "humans/humananim.h"
#include "humans/humanplayer.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "tool_run.h"
#include "world/animcontroller.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

// --- The tables, typed from the published state list ------------------------------------
// Every number that is a state (has an enter handler); the others only name an animation kind.
const std::vector<int> playerstates_stateNumbers = {
    0,  1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 32, 33, 36, 37, 38, 39, 40, 41,
    42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 75, 80, 108,
};

// Number, animation kind index (and its name in the weapon animation name table).
struct PlayerStatesKindRow {
    int number;
    int kind;
    const char* name;
};
const PlayerStatesKindRow playerstates_kinds[] = {
    {0, 60, "tense"}, {1, 1, "stand_turn_mp_shuffle"}, {2, 61, "tense_lowerbody"},
    {3, 5, "stand_run_forward"}, {4, 9, "stand_run_forward_right"}, {5, 8, "stand_run_forward_left"},
    {6, 10, "stand_run_backward"}, {7, 12, "stand_run_backward_right"}, {8, 11, "stand_run_backward_left"},
    {9, 7, "stand_run_right"}, {10, 6, "stand_run_left"}, {11, 13, "stand_walk_forward"},
    {12, 17, "stand_walk_forward_right"}, {13, 16, "stand_walk_forward_left"}, {14, 18, "stand_walk_backward"},
    {15, 20, "stand_walk_backward_right"}, {16, 19, "stand_walk_backward_left"}, {17, 15, "stand_walk_right"},
    {18, 14, "stand_walk_left"}, {19, 229, "swim"}, {20, 230, "swim_backward"}, {21, 231, "swim_tread_water"},
    {22, 232, "swim_death"}, {23, 100, "kneel"}, {24, 119, "crouch_turn"}, {25, 101, "kneel_lowerbody"},
    {26, 102, "kneel_run_forward"}, {27, 106, "kneel_run_forward_right"}, {28, 105, "kneel_run_forward_left"},
    {29, 107, "kneel_run_backward"}, {30, 109, "kneel_run_backward_right"}, {31, 108, "kneel_run_backward_left"},
    {32, 104, "kneel_run_right"}, {33, 103, "kneel_run_left"}, {34, 100, "kneel"}, {35, 193, "kneel_die_headshot"},
    {36, 52, "running_jump"}, {37, 0, "stand"}, {38, 0, "stand"}, {39, 0, "stand"}, {40, 0, "stand"},
    {41, 21, "stand_fire_stationarygun"}, {42, 0, "stand"}, {43, 0, "stand"}, {44, 0, "stand"},
    {45, 136, "climb_ladder"}, {46, 137, "get_off_ladder_top"}, {47, 138, "get_off_ladder_top"},
    {48, 139, "slide_ladder"}, {49, 140, "climb_fence"}, {50, 141, "climb_wire"}, {51, 142, "slide_wire"},
    {52, 0, "stand"}, {53, 100, "kneel"}, {54, 143, "tense_hit_stomach"}, {55, 215, "stand_die_normal"},
    {56, 0, "stand"}, {57, 0, "stand"}, {58, 170, "tense_hit_right_leg1"}, {59, 215, "stand_die_normal"},
    {60, 215, "stand_die_normal"}, {61, 176, "tense_hit_right_arm1"}, {62, 173, "tense_hit_left_arm1"},
    {63, 167, "tense_hit_left_leg1"}, {64, 164, "tense_hit_torso"}, {65, 215, "stand_die_normal"},
    {66, 215, "stand_die_normal"}, {67, 215, "stand_die_normal"}, {68, 117, "crouch_jump"}, {69, 54, "pick_lock"},
    {70, 55, "tba_filing_search"}, {71, 57, "none"}, {72, 56, "stand"}, {73, 58, "hack_computer"},
    {74, 21, "stand_fire_stationarygun"}, {75, 120, "lieflat"}, {76, 121, "lieflat_fire"},
    {77, 122, "lieflat_reload"}, {78, 123, "lieflat_reload_loop"}, {79, 124, "lieflat_reload_finish"},
    {80, 128, "crawl"}, {81, 126, "lieflat_hit"}, {82, 187, "lieflat_die_headshot"}, {83, 78, "fire"},
    {84, 79, "reload"}, {85, 80, "reload_loop"}, {86, 81, "reload_finish"}, {87, 233, "weaponraise"},
    {88, 234, "weaponraise"}, {89, 60, "tense"}, {90, 235, "lieflat_weaponraise"}, {91, 236, "lieflat_weaponraise"},
    {92, 215, "stand_die_normal"}, {93, 216, "stand_die_normal1"}, {94, 217, "stand_die_normal2"},
    {95, 218, "stand_die_normal3"}, {96, 219, "stand_die_normal4"}, {97, 220, "stand_die_normal5"},
    {98, 209, "stand_die_headshot"}, {99, 210, "stand_die_headshot1"}, {100, 199, "kneel_die_normal2"},
    {101, 200, "kneel_die_normal1"}, {102, 201, "kneel_die_normal2"}, {103, 202, "kneel_die_normal3"},
    {104, 203, "kneel_die_normal4"}, {105, 204, "kneel_die_normal1"}, {106, 228, "death_falling"},
    {107, 237, "defusing_bomb"}, {108, 0, "stand"},
};

TEST(PlayerStatesTableTest, EnterLeaveAndKindTablesFollowTheStateList) {
    HumanPlayer_InitStateTable();
    const StateRecordFn* enter = HumanPlayer_GetEnterTable();
    const StateRecordFn* leave = HumanPlayer_GetLeaveTable();
    const int32_t* kinds = HumanPlayer_GetAnimKindTable();
    ASSERT_NE(enter, nullptr);
    ASSERT_NE(leave, nullptr);
    ASSERT_NE(kinds, nullptr);
    ASSERT_EQ(std::size(playerstates_kinds), size_t(109));
    int states = 0;
    for (int n = 0; n < 109; n++) {
        const bool isState =
            std::find(playerstates_stateNumbers.begin(), playerstates_stateNumbers.end(), n) !=
            playerstates_stateNumbers.end();
        EXPECT_EQ(enter[n] != nullptr, isState) << "entry " << n;
        EXPECT_EQ(leave[n] != nullptr, n == 36 || n == 80 || (n >= 19 && n <= 21))
            << "only the jump, the crawl and swimming have a leave handler: " << n;
        states += enter[n] != nullptr ? 1 : 0;
        EXPECT_EQ(playerstates_kinds[n].number, n);
        EXPECT_EQ(kinds[n], playerstates_kinds[n].kind) << "entry " << n << " (" << playerstates_kinds[n].name << ")";
    }
    EXPECT_EQ(states, 57);
    EXPECT_EQ(enter[19], enter[20]) << "the three swim states share one enter handler";
    EXPECT_EQ(enter[20], enter[21]);
    EXPECT_EQ(enter[22], enter[55]) << "the swim death and the death share one";
    EXPECT_NE(enter[0], enter[1]);
    EXPECT_NE(enter[0], enter[3]);
}

// --- A player driven step by step -------------------------------------------------------

class PlayerStatesTest : public htest::PlayerTest {
protected:
    StateRecord& State() { return player_->human.State; }
    int32_t Now() { return State().nStateState; }

    // One step as the driver and the tree run it. Before it, the pose-room
    // mask is whole again, as the wall probe leaves it in every step.
    void Step(std::initializer_list<std::pair<int, float>> set = {}) {
        float channels[HUMAN_CHANNELS] = {};
        for (const auto& [channel, value] : set) channels[channel] = value;
        const float* data = channels;
        H()->poseRoomMask = 15;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    // Standing long enough for the jump wait of the first step to run out.
    void Settle() {
        for (int i = 0; i < 20; i++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
        ASSERT_EQ(player_->nJumpWaitTimer, 0);
        ASSERT_EQ(player_->vMovementSpeedScale, 1.0f);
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

};

// Channels of the movement keys.
constexpr int PSCH_TURN = 0, PSCH_LEFT = 2, PSCH_RIGHT = 3, PSCH_FORWARDS = 4, PSCH_BACKWARDS = 5, PSCH_JUMP = 11,
              PSCH_MODIFY = 40, PSCH_TOGGLE_LIE = 49;

TEST_F(PlayerStatesTest, ForwardsHeldRunsAndSteersToTheRunningSpeed) {
    Settle();
    Step({{PSCH_FORWARDS, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_RUN_FORWARD);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPSTATE_RUN_FORWARD) << "the state's own animation kind";
    EXPECT_EQ(player_->eRequestedUpperBody, 3);
    EXPECT_EQ(Forward(), 0.0f) << "the entry step steered to rest";
    // 890.7434 units a step (6.52 m/s) in steps of 118.76579: reached in the eighth step.
    for (int k = 1; k <= 10; k++) {
        Step({{PSCH_FORWARDS, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_RUN_FORWARD);
        EXPECT_NEAR(Forward(), std::min(k * 118.76579f, 890.7434f), 1e-3f) << "step " << k;
        EXPECT_NEAR(Side(), 0.0f, 1e-4f);
    }
    // Letting go stands; standing steers to rest by 118.76579 a step.
    Step();
    EXPECT_EQ(Now(), HPSTATE_STAND);
    Step();
    EXPECT_NEAR(Forward(), 890.7434f - 118.76579f, 1e-3f);
}

TEST_F(PlayerStatesTest, ForwardsAndRightRunForwardsFirstThenDiagonallyFaster) {
    Settle();
    Step({{PSCH_FORWARDS, 1.0f}, {PSCH_RIGHT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_RUN_FORWARD) << "Forwards is tested first";
    Step({{PSCH_FORWARDS, 1.0f}, {PSCH_RIGHT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_RUN_FORWARD_RIGHT);
    for (int k = 0; k < 12; k++) Step({{PSCH_FORWARDS, 1.0f}, {PSCH_RIGHT, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_RUN_FORWARD_RIGHT);
    EXPECT_NEAR(Forward(), 890.7434f, 1e-3f);
    EXPECT_NEAR(Side(), 477.184f, 1e-3f);
    EXPECT_GT(std::hypot(Forward(), Side()), 890.7434f) << "diagonals are not normalised";
}

TEST_F(PlayerStatesTest, StrafingHasOneSpeedWalkingAndRunning) {
    struct Case {
        int walk;
        int channel;
        int32_t state;
        float side;
    };
    const Case cases[] = {
        {0, PSCH_RIGHT, HPSTATE_RUN_RIGHT, 477.184f},
        {0, PSCH_LEFT, HPSTATE_RUN_LEFT, -477.184f},
        {1, PSCH_RIGHT, HPSTATE_WALK_RIGHT, 477.184f},
        {1, PSCH_LEFT, HPSTATE_WALK_LEFT, -477.184f},
    };
    Settle();
    for (const Case& c : cases) {
        player_->isWalk = uint8_t(c.walk);
        for (int k = 0; k < 12; k++) Step({{c.channel, 1.0f}});
        EXPECT_EQ(Now(), c.state);
        EXPECT_NEAR(Side(), c.side, 1e-3f) << "state " << c.state;
        EXPECT_NEAR(Forward(), 0.0f, 1e-3f);
        // Step 1 of the strafe: 63.62453 a step sideways.
        for (int k = 0; k < 12; k++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
    }
}

TEST_F(PlayerStatesTest, ReleasingKeysWhileWalkingBackwardLeft) {
    struct Case {
        std::initializer_list<std::pair<int, float>> keys;
        int32_t state;
    };
    const Case cases[] = {
        {{{PSCH_LEFT, 1.0f}}, HPSTATE_WALK_LEFT},       // Backwards released
        {{{PSCH_BACKWARDS, 1.0f}}, HPSTATE_WALK_BACKWARD},  // Left released
        {{{PSCH_BACKWARDS, 1.0f}, {PSCH_LEFT, 1.0f}}, HPSTATE_WALK_BACKWARD_LEFT},
        {{}, HPSTATE_WALK_LEFT},                          // both: Backwards is tested first
    };
    Settle();
    player_->isWalk = 1;
    for (const Case& c : cases) {
        Step({{PSCH_BACKWARDS, 1.0f}, {PSCH_LEFT, 1.0f}});
        Step({{PSCH_BACKWARDS, 1.0f}, {PSCH_LEFT, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_WALK_BACKWARD_LEFT) << "14, then 16 with Left";
        Step(c.keys);
        EXPECT_EQ(Now(), c.state);
        for (int k = 0; k < 3; k++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
    }
}

TEST_F(PlayerStatesTest, ModifyWalkRunInvertsTheWalkSetting) {
    struct Case {
        int walk;
        bool modify;
        int32_t state;
    };
    const Case cases[] = {
        {0, false, HPSTATE_RUN_FORWARD},
        {0, true, HPSTATE_WALK_FORWARD},
        {1, false, HPSTATE_WALK_FORWARD},
        {1, true, HPSTATE_RUN_FORWARD},
    };
    Settle();
    for (const Case& c : cases) {
        player_->isWalk = uint8_t(c.walk);
        for (int k = 0; k < 3; k++) Step({{PSCH_FORWARDS, 1.0f}, {PSCH_MODIFY, c.modify ? 1.0f : 0.0f}});
        EXPECT_EQ(Now(), c.state) << "isWalk " << c.walk << " modify " << c.modify;
        EXPECT_EQ(H()->isRunning, c.state == HPSTATE_RUN_FORWARD ? 1 : 0) << "the run flag";
        // Changing the gait on the way goes to the twin.
        Step({{PSCH_FORWARDS, 1.0f}, {PSCH_MODIFY, c.modify ? 0.0f : 1.0f}});
        EXPECT_EQ(Now(), c.state == HPSTATE_RUN_FORWARD ? HPSTATE_WALK_FORWARD : HPSTATE_RUN_FORWARD);
        for (int k = 0; k < 3; k++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
    }
    // Walking forward steers to 442.368 in steps of 58.9824.
    player_->isWalk = 1;
    for (int k = 0; k < 20; k++) Step();
    Step({{PSCH_FORWARDS, 1.0f}});
    Step({{PSCH_FORWARDS, 1.0f}});
    EXPECT_NEAR(Forward(), 58.9824f, 1e-3f);
    for (int k = 0; k < 10; k++) Step({{PSCH_FORWARDS, 1.0f}});
    EXPECT_NEAR(Forward(), 442.368f, 1e-3f);
}

TEST_F(PlayerStatesTest, AShortTurnFinishesItsAnimationBeforeStanding) {
    Settle();
    Step({{PSCH_TURN, 0.05f}});
    ASSERT_EQ(Now(), HPSTATE_TURN);
    AnimController* turn = H()->anim.pMainAnimController;
    ASSERT_NE(turn, nullptr);
    const int32_t length = AnimController_GetLength(turn);
    ASSERT_GT(length, 0);
    const int steps = length / AnimController_GetBaseStep() + 3;
    int stood = -1;
    for (int k = 0; k < steps && stood < 0; k++) {
        const bool ended = (AnimController_GetFlags(turn) & ANIMCONTROLLER_ENDED) != 0;
        Step();
        if (Now() == HPSTATE_STAND) {
            stood = k;
            EXPECT_TRUE(ended || (AnimController_GetFlags(turn) & ANIMCONTROLLER_ENDED) != 0)
                << "stood before the turn animation passed its end";
        } else {
            ASSERT_EQ(Now(), HPSTATE_TURN);
        }
    }
    EXPECT_GT(stood, 1) << "the turn went on after the mouse stopped";
    // A turn held on stays in the turn state.
    Step({{PSCH_TURN, 0.05f}});
    for (int k = 0; k < steps; k++) Step({{PSCH_TURN, 0.05f}});
    EXPECT_EQ(Now(), HPSTATE_TURN);
}

TEST_F(PlayerStatesTest, MayJumpStaysClearForFifteenStepsAfterLanding) {
    Settle();
    // A step off the ground (the probe found none), then back on it.
    H()->State.bStateSignal &= ~HPSIGNAL_ON_GROUND;
    Step();
    EXPECT_TRUE(Now() == HPSTATE_FALL || State().nStatePreviousState == HPSTATE_FALL) << "not on the ground: the fall state";
    EXPECT_EQ(player_->nJumpWaitTimer, 15);
    for (int k = 1; k <= 15; k++) {
        // The wait takes the room to jump away before the states run; the
        // step's wall probe gives the mask back afterwards.
        Step({{PSCH_JUMP, k == 15 ? 1.0f : 0.0f}});
        EXPECT_NE(State().nStatePreviousState, HPSTATE_JUMP) << "no jump in step " << k;
    }
    EXPECT_EQ(player_->nJumpWaitTimer, 0);
    // Jump still held: no jump; released and pressed: a jump.
    Step({{PSCH_JUMP, 1.0f}});
    EXPECT_NE(H()->poseRoomMask & HPROOM_JUMP, 0);
    EXPECT_NE(State().nStatePreviousState, HPSTATE_JUMP) << "held, not newly pressed";
    Step();
    Step({{PSCH_JUMP, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_JUMP) << "the jump state was entered";
}

TEST_F(PlayerStatesTest, WadingDepthsTakeRoomAndSetTheDeepWaterSignal) {
    struct Case {
        float depth;
        uint8_t room;
        bool deep;
    };
    const Case cases[] = {
        {0.0f, 15, false},
        {819.1f, 15, false},
        {819.2f, 15 & ~HPROOM_LIE, false},  // exactly 0.2 m: no lying
        {3276.7f, 15 & ~HPROOM_LIE, false},
        {3276.8f, 15 & ~(HPROOM_LIE | HPROOM_KNEEL), false},  // 0.8 m: no kneeling
        {5734.3f, 15 & ~(HPROOM_LIE | HPROOM_KNEEL), false},
        {5734.4f, 15 & ~(HPROOM_LIE | HPROOM_KNEEL), true},  // exactly 1.4 m: deep water
        {0.0f, 15, false},                                    // and out again
    };
    for (const Case& c : cases) {
        H()->poseRoomMask = 15;
        HumanPlayer_ApplyWadingDepth(player_, c.depth);
        EXPECT_EQ(H()->poseRoomMask, c.room) << "depth " << c.depth;
        EXPECT_EQ((State().bStateSignal & HPSIGNAL_DEEP_WATER) != 0, c.deep) << "depth " << c.depth;
    }
}

TEST_F(PlayerStatesTest, DeepWaterDeathAndHitsDecideFirst) {
    // The machine alone, with the signals the step's other code sets (the
    // step itself finds no water here and would clear the deep-water bit).
    Settle();
    struct Case {
        int32_t signals;
        bool moving;
        int32_t entered;
    };
    const Case cases[] = {
        {HPSIGNAL_DEEP_WATER, false, HPSTATE_SWIM_TREAD},
        {HPSIGNAL_DEEP_WATER | HPSIGNAL_DIED, false, HPSTATE_DEATH},  // a standing player dies first
        {HPSIGNAL_DEEP_WATER | HPSIGNAL_DIED, true, HPSTATE_SWIM_TREAD},  // a moving one treads water first
        {HPSIGNAL_DIED, true, HPSTATE_DEATH},
        {HPSIGNAL_DAMAGED, false, HPSTATE_HIT},
        {HPSIGNAL_DAMAGED, true, HPSTATE_HIT},
    };
    for (const Case& c : cases) {
        if (c.moving) {
            Step({{PSCH_FORWARDS, 1.0f}});
            ASSERT_EQ(Now(), HPSTATE_RUN_FORWARD);
        }
        std::memcpy(H()->avLastChannel, H()->avChannel, sizeof(H()->avChannel));
        State().bStateSignal |= c.signals;
        StateRecord_Step(&State(), Task());
        EXPECT_TRUE(Now() == c.entered || State().nStatePreviousState == c.entered)
            << "signals " << c.signals << " moving " << c.moving;
        // Back to standing for the next case (the hit and death states last).
        State().bStateSignal &= ~(HPSIGNAL_DEEP_WATER | HPSIGNAL_DIED | HPSIGNAL_DAMAGED);
        player_->isLockAction = 0;
        H()->isLockOrientation = 0;
        StateRecord_SetState(&State(), Task(), HPSTATE_STAND);
        for (int k = 0; k < 2; k++) Step();
        ASSERT_EQ(Now(), HPSTATE_STAND);
    }
}

TEST_F(PlayerStatesTest, WithoutRoomToStandThePlayerKneelsAndLyingNeedsRoom) {
    Settle();
    // A low roof: no room to stand, room to kneel.
    H()->poseRoomMask = HPROOM_KNEEL | HPROOM_LIE | HPROOM_JUMP;
    StateRecord_Step(&State(), Task());
    EXPECT_EQ(Now(), HPSTATE_KNEEL);
    int32_t entry = -1;
    std::memcpy(&entry, player_->tStateContext + HPCONTEXT_KNEEL_ENTRY, sizeof(entry));
    EXPECT_EQ(entry, 1) << "kneeling for lack of room";
    // ToggleStandLie with room to lie: the lying state; without the room: nothing.
    Step();
    Step({{PSCH_TOGGLE_LIE, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_LIE);
    // The toggle again stands the player up.
    Step();
    Step({{PSCH_TOGGLE_LIE, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_STAND);
    for (int k = 0; k < 2; k++) Step();
    H()->poseRoomMask = HPROOM_STAND | HPROOM_KNEEL | HPROOM_JUMP;
    float channels[HUMAN_CHANNELS] = {};
    channels[PSCH_TOGGLE_LIE] = 1.0f;
    std::memcpy(H()->avLastChannel, H()->avChannel, sizeof(channels));
    std::memcpy(H()->avChannel, channels, sizeof(channels));
    State().nStatePreviousState = -1;  // any change of state would overwrite it
    StateRecord_Step(&State(), Task());
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(State().nStatePreviousState, -1) << "no room to lie: no change of state";
}

TEST_F(PlayerStatesTest, EveryStateBuiltLaterStandsAgainAtOnce) {
    Settle();
    for (int n : playerstates_stateNumbers) {
        if (n <= HPSTATE_WALK_LEFT) continue;
        // The air, harm, swimming, kneeling, lying and crawling states are built.
        if (n <= HPSTATE_SWIM_DEATH || (n >= HPSTATE_KNEEL && n <= HPSTATE_KNEEL_LEFT) || n == HPSTATE_JUMP ||
            n == HPSTATE_FALL || n == HPSTATE_HIT || n == HPSTATE_DEATH || n == HPSTATE_LIE || n == HPSTATE_CRAWL) {
            continue;
        }
        // So are climbing, peeking, the map computer, the multiplayer wait and free flight.
        if ((n >= HPSTATE_LADDER_CLIMB && n <= HPSTATE_MAP_COMPUTER) || n == HPSTATE_MP_WAIT || n == HPSTATE_MP_FLY) {
            continue;
        }
        StateRecord_SetState(&State(), Task(), n);
        EXPECT_EQ(Now(), HPSTATE_STAND) << "state " << n;
        EXPECT_EQ(State().nStatePreviousState, n);
    }
}

TEST_F(PlayerStatesTest, ANeighbourHandsItsAnimationFrameOn) {
    Settle();
    for (int k = 0; k < 6; k++) Step({{PSCH_FORWARDS, 1.0f}});
    ASSERT_EQ(Now(), HPSTATE_RUN_FORWARD);
    const int32_t frame = AnimController_GetPosition(H()->anim.pMainAnimController);
    ASSERT_GT(frame, 0);
    // Forward to forward-right (a neighbour): the new animation starts at the old frame.
    player_->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    float channels[HUMAN_CHANNELS] = {};
    channels[PSCH_FORWARDS] = 1.0f;
    channels[PSCH_RIGHT] = 1.0f;
    std::memcpy(H()->avLastChannel, H()->avChannel, sizeof(channels));
    std::memcpy(H()->avChannel, channels, sizeof(channels));
    StateRecord_Step(&State(), Task());
    ASSERT_EQ(Now(), HPSTATE_RUN_FORWARD_RIGHT);
    EXPECT_EQ(AnimController_GetPosition(H()->anim.pMainAnimController), frame);
    // From standing (not a neighbour) the run starts at frame 0.
    for (int k = 0; k < 4; k++) Step();
    ASSERT_EQ(Now(), HPSTATE_STAND);
    std::memcpy(H()->avLastChannel, H()->avChannel, sizeof(channels));
    channels[PSCH_RIGHT] = 0.0f;
    std::memcpy(H()->avChannel, channels, sizeof(channels));
    StateRecord_Step(&State(), Task());
    ASSERT_EQ(Now(), HPSTATE_RUN_FORWARD);
    EXPECT_EQ(AnimController_GetPosition(H()->anim.pMainAnimController), 0);
}

TEST_F(PlayerStatesTest, SignalsComeFromTheChannelsAndOtherCodesBitsStay) {
    struct Held {
        int channel;
        int32_t bit;
    };
    const Held held[] = {
        {2, 0x20},     {3, 0x40},       {4, 0x80},      {5, 0x100},       {6, 0x200},   {7, 0x400},
        {8, 0x800},    {9, 0x1000},     {10, 0x2000},   {11, 0x4000},     {24, 0x80000}, {40, 0x4000000},
        {0, 0x8000000},
    };
    StateRecord& r = State();
    for (const Held& c : held) {
        std::fill(std::begin(H()->avLastChannel), std::end(H()->avLastChannel), 1.0f);
        std::fill(std::begin(H()->avChannel), std::end(H()->avChannel), 0.0f);
        H()->avChannel[c.channel] = 0.5f;
        r.bStateSignal = 0;
        HumanPlayer_StateSignals(&r, Task());
        EXPECT_EQ(r.bStateSignal & c.bit, c.bit) << "channel " << c.channel << " held";
        EXPECT_EQ(r.bStateSignal & ~(c.bit | HPSIGNAL_WALK_MODE | HPSIGNAL_ANIM_ENDED), 0) << "channel " << c.channel;
    }
    // Pressed only: set when the channel was 0 in the step before.
    const Held pressed[] = {{38, 0x1000000}, {39, 0x2000000}, {49, 0x20000000}};
    for (const Held& c : pressed) {
        std::fill(std::begin(H()->avChannel), std::end(H()->avChannel), 0.0f);
        H()->avChannel[c.channel] = 1.0f;
        H()->avLastChannel[c.channel] = 1.0f;
        HumanPlayer_StateSignals(&r, Task());
        EXPECT_EQ(r.bStateSignal & c.bit, 0) << "channel " << c.channel << " still held";
        H()->avLastChannel[c.channel] = 0.0f;
        HumanPlayer_StateSignals(&r, Task());
        EXPECT_EQ(r.bStateSignal & c.bit, c.bit) << "channel " << c.channel << " pressed";
    }
    H()->ePose = 2;
    HumanPlayer_StateSignals(&r, Task());
    EXPECT_EQ(r.bStateSignal & 0x30000000, 0x10000000) << "ToggleStandLie pressed while lying";
    H()->ePose = 0;
    // Bits of other code stay; the channel bits go with their channels.
    std::fill(std::begin(H()->avChannel), std::end(H()->avChannel), 0.0f);
    r.bStateSignal = int32_t(0xffffffffu);
    HumanPlayer_StateSignals(&r, Task());
    const uint32_t kept = 0x2 | 0x4 | 0x8 | 0x10 | 0x10000 | 0x20000 | 0x100000 | 0x200000 | 0x400000 | 0x800000 |
                          0x40000000 | 0x80000000u;
    EXPECT_EQ(uint32_t(r.bStateSignal) & ~uint32_t(HPSIGNAL_ANIM_ENDED), kept);
    // Walk mode is isWalk against ModifyWalkRun; the run flag is its opposite.
    struct Walk {
        int walk;
        float modify;
        bool walkMode;
    };
    for (const Walk& w : {Walk{0, 0.0f, false}, Walk{0, 1.0f, true}, Walk{1, 0.0f, true}, Walk{1, 1.0f, false}}) {
        player_->isWalk = uint8_t(w.walk);
        H()->avChannel[40] = w.modify;
        HumanPlayer_StateSignals(&r, Task());
        EXPECT_EQ((r.bStateSignal & HPSIGNAL_WALK_MODE) != 0, w.walkMode) << "isWalk " << w.walk;
        EXPECT_EQ(H()->isRunning, w.walkMode ? 0 : 1);
    }
}

TEST_F(PlayerStatesTest, SteeringTargetsFollowTheSpeedScaleButStepsDoNot) {
    player_->vMovementSpeedScale = 0.5f;
    player_->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; k++) HumanPlayer_SteerVelocity(player_, 890.7434f, 118.76579f, -477.184f, 63.62453f);
    EXPECT_NEAR(Forward(), 3 * 118.76579f, 1e-3f);
    EXPECT_NEAR(Side(), -3 * 63.62453f, 1e-3f);
    for (int k = 0; k < 10; k++) HumanPlayer_SteerVelocity(player_, 890.7434f, 118.76579f, -477.184f, 63.62453f);
    EXPECT_NEAR(Forward(), 445.3717f, 1e-3f);
    EXPECT_NEAR(Side(), -238.592f, 1e-3f);
}

TEST_F(PlayerStatesTest, RandomChannelsKeepTheStateInTheTableAndTheSpeedFinite) {
    // A fixed-seed generator: a quarter of the channels held at random values
    // each step, the debug channels 50 to 55 left alone.
    uint32_t seed = 0x2545F491u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 300; step++) {
        float channels[HUMAN_CHANNELS] = {};
        for (int c = 0; c < HUMAN_CHANNELS; c++) {
            if (c >= 50 && c <= 55) continue;
            if (next() % 4 == 0) channels[c] = float(int(next() % 2001) - 1000) / 1000.0f;
        }
        const float* data = channels;
        H()->poseRoomMask = uint8_t(next() % 16);
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
        ASSERT_GE(Now(), 0) << "step " << step;
        ASSERT_LT(Now(), HPSTATE_COUNT) << "step " << step;
        ASSERT_NE(HumanPlayer_GetEnterTable()[Now()], nullptr) << "step " << step;
        const Vec3& v = player_->steeredVelocity;
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "step " << step;
        ASSERT_LE(std::hypot(Forward(), Side()), std::hypot(890.7434f, 477.184f) + 1e-2f) << "step " << step;
    }
}

// --- The world tool drives the sample player -------------------------------------------------

TEST(PlayerStatesToolTest, TheSamplePlayerRunsWhenDriven) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::create_directories("levels/player");
    std::filesystem::create_directories("input");
    std::filesystem::create_directories("humanplayer");
    std::filesystem::copy(data / "levels/player/objects.qsc", "levels/player/objects.qsc", over);
    std::filesystem::copy(data / "levels/world", "levels/world", over);
    std::filesystem::copy(data / "input/run.txt", "input/run.txt", over);
    std::filesystem::copy(data / "humanplayer/humanplayer.qsc", "humanplayer/humanplayer.qsc", over);
    // The watch option holds for the steps whatever its place on the line.
    const tv::ToolRun run =
        tv::RunTool("world levels/player/objects.qsc --common --package world --drive 0,input/run.txt --steps 60 --watch 0");
    std::filesystem::remove_all("levels/player");
    std::filesystem::remove_all("levels/world");
    std::filesystem::remove_all("input");
    std::filesystem::remove_all("humanplayer");
    ASSERT_EQ(run.status, 0) << run.err;
    // 15 steps standing on the 0.15 m step where the player starts, then
    // Forwards: the run state with its own animation kind, steering up to
    // 890.7434, while the knife in hand plays its forward run cycle over and over.
    EXPECT_NE(run.out.find("watch 15 0 position 100000 92000 101638.4 heading 0 state 0 action 1 anim 2 "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("watch 16 0 position 100000 92000 101638.4 heading 0 state 3 action 1 anim 3 "),
              std::string::npos)
        << run.out;
    std::istringstream lines(run.out);
    std::string line;
    int running = 0;
    int wraps = 0;
    double last = -1.0;
    while (std::getline(lines, line)) {
        char name[64] = {};
        long step = 0;
        int state = 0;
        int kind = 0;
        double progress = 0.0;
        float vx = 0.0f;
        float vy = 0.0f;
        if (std::sscanf(line.c_str(),
                        "watch %ld 0 position %*f %*f %*f heading %*f state %d action %*d anim %d %63s %lf "
                        "velocity %f %f",
                        &step, &state, &kind, name, &progress, &vx, &vy) != 7 ||
            step < 16) {
            continue;
        }
        running++;
        EXPECT_EQ(state, 3) << line;
        EXPECT_EQ(kind, 3) << line;
        EXPECT_STREQ(name, "stand_run_forward") << line;
        if (last >= 0.0 && progress < last) wraps++;
        last = progress;
        if (step == 17) {
            EXPECT_NEAR(vy, 118.765793f, 1e-3f) << line;
        }
        if (step == 60) {
            EXPECT_NEAR(vy, 890.7434f, 1e-3f) << line;
        }
    }
    EXPECT_EQ(running, 45) << run.out;
    EXPECT_GE(wraps, 1) << "the run cycle loops\n" << run.out;
}

}  // namespace
