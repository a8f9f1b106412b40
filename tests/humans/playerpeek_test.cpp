// Tests of peeking, the map computer, the multiplayer wait and free flight:
// the eye leans sideways (and, kneeling or lying, up, never below its
// start) while the body stays; the computer's page keys switch pages and
// close it on the page shown; a weapon key closes it and a save noted
// meanwhile is carried out; Fire spectates only 2 s after death; free
// flight moves 12 m/s (120 m/s with Jump, Crouch or Activate) where the
// view faces.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/inputport.h"
#include "game/computer.h"
#include "game/gamestate.h"
#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/humanplayerinput.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playerpeek.h"
#include "humans/playerstates.h"
#include "humans/staterecord.h"
#include "menus/config.h"
#include "net/localmode.h"
#include "net/netmanager.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr int PKCH_TURN = 0, PKCH_PITCH = 1, PKCH_LEFT = 2, PKCH_RIGHT = 3, PKCH_FORWARDS = 4, PKCH_BACKWARDS = 5;
// These numbers index avChannel. A key channel holds 1.0 while down and 0.0 while up; turn and
// pitch carry signed amounts instead.
constexpr int PKCH_ACTIVATE = 9, PKCH_CROUCH = 10, PKCH_JUMP = 11, PKCH_CATEGORY_2 = 27;
constexpr int PKCH_MAP = 35, PKCH_LOG = 44, PKCH_OBJECTIVES = 45, PKCH_HQ = 46;
// Bits of the input port's newFlags. The multiplayer wait is driven through these and not through
// the channels above.
constexpr uint32_t PK_A_FIRE = 0x80000u, PK_A_ALTERNATE_FIRE = 0x100000u;

// Fixture that steps only the player's movement state machine, with hand-written channels.
// Settings, input port, open computer and map view are shared beyond one test, so SetUp and
// TearDown put them into a known state.
class PlayerPeekTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        // Copied by value, because the getter hands out a pointer to the shared settings that the
        // next lines overwrite; TearDown writes the copy back.
        settingsBefore_ = *HumanPlayer_GetSettings();
        HumanPlayerSettings* s = HumanPlayer_GetSettings();
        // World units are 4096 to a metre, so 0.5 m is 2048. The peek speed expected below is a
        // length divided by peekTime: 2048 / 8 = 256 sideways and 1228.8 / 8 = 153.6 up.
        s->peekLengthSideways = 2048.0f;   // 0.5 m
        s->peekLengthUp = 1228.8f;         // 0.3 m
        s->peekTime = 8;
        // The peek offset, the view lock and the flight direction are all read from the human's
        // view, so the tests need one to exist.
        if (View() == nullptr) {
            view_ = HumanView_Create(H(), "000_01_1");
            H()->pHumanView = view_;
        }
        NetManager_ResetPendingRecords();
    }
    void TearDown() override {
        *HumanPlayer_GetSettings() = settingsBefore_;
        if (InputPortState* port = InputPort_GetState(0)) port->newFlags = 0;
        NetManager_ResetPendingRecords();
        // A failed ASSERT leaves a test early, perhaps with the computer still open. It is a child
        // of the human, so it is closed before the base class tears the player down.
        Computer_CloseOpen();
        Game_SetMapViewHumanView(nullptr);
        htest::PlayerTest::TearDown();
    }
    StateRecord& State() { return H()->State; }
    int32_t Now() { return State().nStateState; }
    HumanView* View() { return reinterpret_cast<HumanView*>(H()->pHumanView); }
    // Returned by value, so a position read before a step stays unchanged for comparison
    // afterwards.
    Vec3d Pos() { return H()->bone.model.base.obj.position; }
    // Switches the state directly, without any input, so a case can start from a known state
    // whatever the one before left.
    void Enter(int32_t state) { StateRecord_SetState(&State(), Task(), state); }
    // One step of the movement machine alone with these channels (the step
    // before's become the last channels).
    void Machine(std::initializer_list<std::pair<int, float>> set = {}) {
        // The explicit vector picks the other overload; passing the initializer list on as it is
        // would call this function again without end.
        Machine(std::vector<std::pair<int, float>>(set));
    }
    void Machine(const std::vector<std::pair<int, float>>& set) {
        // The copy must come before the clearing. A key counts as newly pressed when its last
        // channel is 0 and its present one is 1, so the same key given in two steps running is new
        // only in the first.
        std::memcpy(H()->avLastChannel, H()->avChannel, sizeof(H()->avChannel));
        // A channel not named in the set is thereby let go in this step.
        std::memset(H()->avChannel, 0, sizeof(H()->avChannel));
        for (const auto& [channel, value] : set) H()->avChannel[channel] = value;
        StateRecord_Step(&State(), Task());
    }
    // Opens the map computer as the weapon handling does, with `key` newly
    // pressed; the key held on does not count again; then it is let go.
    void OpenComputer(int key) {
        // The key goes into the channels before the computer is opened: the call below receives
        // only the player, so the page to open on has to come from them.
        Machine({{key, 1.0f}});
        HumanPlayer_OpenComputer(player_);
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_EQ(Now(), HPSTATE_MAP_COMPUTER);
        ASSERT_NE(Computer_GetOpen(), nullptr);
        for (int k = 0; k < 3; k++) Machine({{key, 1.0f}});
        ASSERT_EQ(Now(), HPSTATE_MAP_COMPUTER) << "a key held on does not count again";
        ASSERT_NE(Computer_GetOpen(), nullptr);
        // Without this step the last channel would still be 1, and a test pressing the same key
        // next would not produce a new press.
        Machine();
    }

    HumanPlayerSettings settingsBefore_{};
    QTask* view_ = nullptr;
};

// A turn of 0.05 gives 0.05 * 15000 = 750 units, inside the limit. A turn of 0.5 would give 7500
// and is held at 2048, and -1.0 is held at -2048, so the limit is the same on both sides.
TEST_F(PlayerPeekTest, StandingTheEyeLeansSidewaysOnlyWithinThePeekLengthAndNeitherBodyNorViewTurns) {
    Enter(HPSTATE_PEEK);
    EXPECT_EQ(H()->anim.nMainAnimKind, HPSTATE_PEEK);
    Machine({{PKCH_TURN, 0.05f}, {PKCH_PITCH, -0.05f}});
    EXPECT_FLOAT_EQ(View()->tPeekOffset.x, 750.0f);
    // The speed comes from the full peek length, not from the 750 units reached.
    EXPECT_FLOAT_EQ(View()->tPeekSpeed.x, 2048.0f / 8.0f);
    EXPECT_EQ(View()->tPeekOffset.z, 0.0f) << "standing, the eye does not rise";
    // The peek state uses up turn and pitch by zeroing them in avChannel, so what reads the
    // channels after it finds no turn left for the body.
    EXPECT_EQ(H()->avChannel[PKCH_TURN], 0.0f);
    EXPECT_EQ(H()->avChannel[PKCH_PITCH], 0.0f);
    Machine({{PKCH_TURN, 0.5f}});
    EXPECT_FLOAT_EQ(View()->tPeekOffset.x, 2048.0f) << "held at the peek length";
    Machine({{PKCH_TURN, -1.0f}});
    EXPECT_FLOAT_EQ(View()->tPeekOffset.x, -2048.0f);
    EXPECT_EQ(Now(), HPSTATE_PEEK);
}

TEST_F(PlayerPeekTest, KneelingOrLyingTheMouseForwardRaisesTheEyeNeverBelowItsStartWhateverTheInvertOption) {
    // Count and active index are kept, because the test changes the mouse option on a profile of
    // its own and removes it at the end.
    const int profilesBefore = Config_GetProfileCount();
    const int activeBefore = Config_GetActiveProfile();
    ASSERT_EQ(Config_CreateNewPlayerProfile("Peek Mouse", 1), 1);
    // The new profile is the last in the list, hence count - 1.
    ASSERT_EQ(Config_SetActiveProfile(Config_GetProfileCount() - 1), 1);
    struct Case {
        int32_t pose;
        int32_t kind;
        int32_t notInverted;
    };
    const Case cases[] = {{1, HPSTATE_KNEEL, 0}, {1, HPSTATE_KNEEL, 1}, {2, HPSTATE_LIE, 0}, {2, HPSTATE_LIE, 1}};
    for (const Case& c : cases) {
        // The option is set on the active profile as well as passed to the input code below. Both
        // must agree, since the eye has to rise by the same amount under either setting.
        Config_GetActivePlayerProfile()->mouseNotInverted = c.notInverted;
        // The mouse moved forward (away from the player) as the live input reads it.
        InputPortState port{};
        port.Y = -0.02f;
        float channels[HUMAN_CHANNELS] = {};
        // The last argument means inverted, the opposite of the profile's field, so 0 becomes 1
        // here.
        HumanPlayerInput_FillChannels(channels, &port, 1.0f, c.notInverted == 0 ? 1 : 0);
        const float forward = channels[PKCH_PITCH];
        ASSERT_NE(forward, 0.0f);
        View()->tPeekOffset = Vec3{0.0f, 0.0f, 0.0f};
        Enter(HPSTATE_STAND);
        // Set between the two state changes: the peek chooses its animation from the pose on
        // entry, kneeling for 1 and lying for 2.
        H()->ePose = c.pose;
        Enter(HPSTATE_PEEK);
        EXPECT_EQ(H()->anim.nMainAnimKind, c.kind);
        EXPECT_EQ(H()->ePose, c.pose) << "the pose stays";
        Machine({{PKCH_PITCH, forward}});
        // Both settings must give +300, from 0.02 * 15000, though the port's Y is negative.
        EXPECT_FLOAT_EQ(View()->tPeekOffset.z, 0.02f * 15000.0f) << "pose " << c.pose << " inverted " << !c.notInverted;
        EXPECT_FLOAT_EQ(View()->tPeekSpeed.z, 1228.8f / 8.0f);
        // A hundredfold movement would be worth 30000 units and stops at 1228.8; the next one,
        // 300000 downwards, stops at 0. Unlike the sideways lean, the upward range has no negative
        // half.
        Machine({{PKCH_PITCH, forward * 100.0f}});
        EXPECT_FLOAT_EQ(View()->tPeekOffset.z, 1228.8f) << "held at the peek length upwards";
        Machine({{PKCH_PITCH, -forward * 1000.0f}});
        EXPECT_FLOAT_EQ(View()->tPeekOffset.z, 0.0f) << "never below the start";
    }
    while (Config_GetProfileCount() > profilesBefore) Config_DeletePlayerProfile(Config_GetProfileCount() - 1);
    // Profiles were deleted from the end of the list, so the index remembered at the start still
    // names the same profile.
    Config_SetActiveProfile(activeBefore);
}

TEST_F(PlayerPeekTest, TheMapComputerOpensOnTheLogAndTheLogKeyAgainClosesIt) {
    OpenComputer(PKCH_LOG);
    QTask* computer = Computer_GetOpen();
    EXPECT_EQ(computer->parent, Task()) << "the computer is the human's child";
    EXPECT_EQ(Computer_GetPage(computer), COMPUTER_PAGE_LOG);
    EXPECT_EQ(H()->isLockOrientation, 1);
    EXPECT_EQ(View()->isLockOrientation, 1);
    EXPECT_EQ(Game_GetMapViewHumanView(), H()->pHumanView);
    EXPECT_EQ(player_->eRequestedUpperBody, 4);
    // This counts as a new press because OpenComputer ended with a step in which the key was up.
    Machine({{PKCH_LOG, 1.0f}});
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(Computer_GetOpen(), nullptr);
    EXPECT_EQ(H()->isLockOrientation, 0);
    EXPECT_EQ(View()->isLockOrientation, 0);
    EXPECT_EQ(Game_GetMapViewHumanView(), nullptr);

    // A computer deleted from under the player (as when he leaves the cube
    // world) lets the map view go, and the state closes at its next step.
    Enter(HPSTATE_STAND);
    OpenComputer(PKCH_MAP);
    // The deletion happens outside the state machine. The map view must be released at once, while
    // the player's state and orientation lock are put right only by the step that follows.
    Task_Delete(Computer_GetOpen());
    EXPECT_EQ(Computer_GetOpen(), nullptr);
    EXPECT_EQ(Game_GetMapViewHumanView(), nullptr);
    Machine();
    EXPECT_EQ(Now(), HPSTATE_STAND);
    EXPECT_EQ(H()->isLockOrientation, 0);
}

TEST_F(PlayerPeekTest, APageKeySwitchesToItsPageAndThePageShownClosesTheComputer) {
    struct Case {
        int open;       // the key that opens the computer
        int32_t page;   // the page it opens on
        int press;      // the key pressed then
        int32_t after;  // the page shown then, 0 when the computer closed
    };
    // The log key on the log page is left to the test above; the other three pages are closed by
    // their own key here.
    const Case cases[] = {
        {PKCH_MAP, COMPUTER_PAGE_MAP, PKCH_LOG, COMPUTER_PAGE_LOG},
        {PKCH_MAP, COMPUTER_PAGE_MAP, PKCH_OBJECTIVES, COMPUTER_PAGE_OBJECTIVES},
        {PKCH_MAP, COMPUTER_PAGE_MAP, PKCH_HQ, COMPUTER_PAGE_HEADQUARTERS},
        {PKCH_MAP, COMPUTER_PAGE_MAP, PKCH_MAP, 0},
        {PKCH_OBJECTIVES, COMPUTER_PAGE_OBJECTIVES, PKCH_OBJECTIVES, 0},
        {PKCH_OBJECTIVES, COMPUTER_PAGE_OBJECTIVES, PKCH_MAP, COMPUTER_PAGE_MAP},
        {PKCH_HQ, COMPUTER_PAGE_HEADQUARTERS, PKCH_HQ, 0},
        {PKCH_LOG, COMPUTER_PAGE_LOG, PKCH_MAP, COMPUTER_PAGE_MAP},
    };
    for (const Case& c : cases) {
        Enter(HPSTATE_STAND);
        OpenComputer(c.open);
        ASSERT_EQ(Computer_GetPage(Computer_GetOpen()), c.page) << "opened by " << c.open;
        Machine({{c.press, 1.0f}});
        if (c.after == 0) {
            EXPECT_EQ(Computer_GetOpen(), nullptr) << c.open << " then " << c.press;
            EXPECT_EQ(Now(), HPSTATE_STAND);
        } else {
            // Fatal, because the next line would otherwise ask a null computer for its page.
            ASSERT_NE(Computer_GetOpen(), nullptr) << c.open << " then " << c.press;
            EXPECT_EQ(Computer_GetPage(Computer_GetOpen()), c.after);
            EXPECT_EQ(Now(), HPSTATE_MAP_COMPUTER);
        }
        // Rows that only switch pages leave the computer open, and the next row needs a freshly
        // opened one. For rows that closed it there is nothing left to close.
        Computer_CloseOpen();
    }
}

TEST_F(PlayerPeekTest, AWeaponOrViewerKeyOrHarmClosesTheComputerAndASaveNotedMeanwhileIsCarriedOut) {
    struct Case {
        const char* what;
        int channel;
        int32_t signal;
        int32_t state;
    };
    // Channel -1 means no key is pressed and the signal alone does the closing. Death is the one
    // row that leads to another state than standing.
    const Case cases[] = {
        {"weapon category 2", PKCH_CATEGORY_2, 0, HPSTATE_STAND},
        {"next weapon", HPCHANNEL_NEXT_WEAPON, 0, HPSTATE_STAND},
        {"binoculars", HPACHANNEL_BINOCULARS, 0, HPSTATE_STAND},
        {"damage", -1, HPSIGNAL_DAMAGED, HPSTATE_STAND},
        {"death", -1, HPSIGNAL_DIED, HPSTATE_DEATH},
    };
    for (const Case& c : cases) {
        Enter(HPSTATE_STAND);
        player_->saveRequest = 0;
        player_->newestSaveSlot = 0;
        OpenComputer(PKCH_MAP);
        // A request is the slot number plus one, so slot 2 becomes 3 and 0 can mean that no save
        // is asked for.
        HumanPlayer_NoteSave(player_, 2);
        Machine();
        ASSERT_EQ(Now(), HPSTATE_MAP_COMPUTER) << c.what;
        EXPECT_EQ(player_->saveRequest, 0) << "not while the computer is open";
        // The signal goes straight into the state record and is cleared after the step, so that it
        // cannot act on the next row.
        State().bStateSignal |= c.signal;
        if (c.channel >= 0) {
            Machine({{c.channel, 1.0f}});
        } else {
            Machine();
        }
        State().bStateSignal &= ~c.signal;
        EXPECT_EQ(Now(), c.state) << c.what;
        EXPECT_EQ(Computer_GetOpen(), nullptr) << c.what;
        EXPECT_EQ(player_->saveRequest, 3) << c.what << ": slot 2 becomes the save request";
        EXPECT_EQ(player_->newestSaveSlot, 3) << "and in single player the newest save";
        EXPECT_EQ(player_->savePending, 0);
        EXPECT_EQ(H()->avChannel[HPCHANNEL_NEXT_WEAPON], 0.0f) << "the weapon cycle keys are used up";
    }
    // The quit request closes it too; in multiplayer the newest slot is not kept.
    Game_SetMode(1);
    Enter(HPSTATE_STAND);
    player_->saveRequest = 0;
    player_->newestSaveSlot = 0;
    OpenComputer(PKCH_MAP);
    // Slot 0 shows why the request is offset by one: it becomes 1, which differs from no request.
    HumanPlayer_NoteSave(player_, 0);
    HumanPlayer_QuitComputer(player_);
    Machine();
    EXPECT_EQ(Computer_GetOpen(), nullptr);
    EXPECT_EQ(player_->isQuitComputer, 0);
    EXPECT_EQ(player_->saveRequest, 1);
    EXPECT_EQ(player_->newestSaveSlot, 0);
    Game_SetMode(0);
}

TEST_F(PlayerPeekTest, WaitingInMultiplayerFireSpectatesOnlyTwoSecondsAfterDeathWithAnIdleConnection) {
    Game_SetMode(1);
    Enter(HPSTATE_MP_WAIT);
    EXPECT_EQ(H()->ePose, 0);
    InputPortState* port = InputPort_GetState(0);
    ASSERT_NE(port, nullptr);
    struct Case {
        const char* what;
        int32_t mode;
        int32_t timeDead;
        int32_t connection;
        int32_t spawnWait;
        uint32_t pressed;
        int32_t after;
    };
    // Time dead counts 30 to the second and the limit is strict: 60 is still too early, 61 is
    // enough. While spawning, Fire does nothing; alternate fire or a spawn wait of 0 leads to
    // spectating.
    const Case cases[] = {
        {"fire 1 s after death", NETMANAGER_MODE_DEAD, 30, NETMANAGER_CONNECTION_NONE, 1, PK_A_FIRE,
         NETMANAGER_MODE_DEAD},
        {"fire at 2 s", NETMANAGER_MODE_DEAD, 60, NETMANAGER_CONNECTION_NONE, 1, PK_A_FIRE, NETMANAGER_MODE_DEAD},
        {"fire after 2 s", NETMANAGER_MODE_DEAD, 61, NETMANAGER_CONNECTION_NONE, 1, PK_A_FIRE,
         NETMANAGER_MODE_SPECTATE},
        {"fire after 2 s, idle record", NETMANAGER_MODE_DEAD, 90, NETMANAGER_CONNECTION_IDLE, 1, PK_A_FIRE,
         NETMANAGER_MODE_SPECTATE},
        {"fire after 2 s, busy connection", NETMANAGER_MODE_DEAD, 90, 3, 1, PK_A_FIRE, NETMANAGER_MODE_DEAD},
        {"no fire", NETMANAGER_MODE_DEAD, 90, NETMANAGER_CONNECTION_NONE, 1, 0, NETMANAGER_MODE_DEAD},
        {"fire after the round", NETMANAGER_MODE_RESELECT, 0, NETMANAGER_CONNECTION_IDLE, 1, PK_A_FIRE,
         NETMANAGER_MODE_SELECTTEAM},
        {"spawning, alternate fire", NETMANAGER_MODE_SPAWN, 0, NETMANAGER_CONNECTION_NONE, 5, PK_A_ALTERNATE_FIRE,
         NETMANAGER_MODE_SPECTATE},
        {"spawning, wait run out", NETMANAGER_MODE_SPAWN, 0, NETMANAGER_CONNECTION_NONE, 0, 0,
         NETMANAGER_MODE_SPECTATE},
        {"spawning, waiting", NETMANAGER_MODE_SPAWN, 0, NETMANAGER_CONNECTION_NONE, 5, PK_A_FIRE,
         NETMANAGER_MODE_SPAWN},
    };
    for (const Case& c : cases) {
        // All four values and the pressed flags are set anew for each row, as a step may change
        // the mode and the time dead.
        NetManager_SetLocalMode(c.mode);
        NetManager_SetTimeDead(c.timeDead);
        NetManager_SetConnectionState(c.connection);
        NetManager_SetSpawnWait(c.spawnWait);
        port->newFlags = c.pressed;
        Machine();
        EXPECT_EQ(NetManager_GetLocalMode(), c.after) << c.what;
        if (c.after == NETMANAGER_MODE_SPECTATE && c.mode == NETMANAGER_MODE_DEAD) {
            EXPECT_EQ(NetManager_GetTimeDead(), 0) << c.what << ": the time dead starts again";
        }
        // Only the net manager's mode changes; the human stays in the waiting state, so the loop
        // need not enter it again.
        EXPECT_EQ(Now(), HPSTATE_MP_WAIT) << c.what;
    }
    port->newFlags = 0;
    Game_SetMode(0);
}

TEST_F(PlayerPeekTest, FreeFlightMovesTwelveMetresASecondWhereTheViewFacesTenTimesThatWithJumpCrouchOrActivate) {
    Game_SetMode(1);
    Enter(HPSTATE_MP_FLY);
    EXPECT_EQ(State().bStateSignal & HPSIGNAL_ON_GROUND, 0);
    // The view looks 30 degrees up along +y: forward (0, cos, sin), right +x.
    const float pitch = 30.0f * 3.14159265f / 180.0f;
    auto look = [&]() {
        Matrix33& o = View()->tOrientation;
        o = Matrix33{};
        // The matrix is stored by rows and its columns are the view's axes: elements 0, 3, 6 point
        // right, 1, 4, 7 forward and 2, 5, 8 up.
        o.m[0] = 1.0f;
        o.m[4] = std::cos(pitch);
        o.m[7] = std::sin(pitch);
        o.m[5] = -std::sin(pitch);
        o.m[8] = std::cos(pitch);
    };
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> keys;
        double x, y, z;   // the move, world units
    };
    // One step is 1/30 s: 12 * 4096 / 30 = 1638.4 units, and 120 m/s gives 16384. The factor r
    // keeps a diagonal as long as a straight move, so two keys are no faster than one.
    const double slow = 1638.4, fast = 16384.0, c = std::cos(pitch), s = std::sin(pitch), r = std::sqrt(0.5);
    // At 30 degrees, forwards is about 1418.9 along y and 819.2 along z. Jump and Crouch change
    // only the speed, not the height by themselves, and opposite keys cancel to no move.
    const Case cases[] = {
        {"forwards", {{PKCH_FORWARDS, 1.0f}}, 0.0, slow * c, slow * s},
        {"backwards", {{PKCH_BACKWARDS, 1.0f}}, 0.0, -slow * c, -slow * s},
        {"right", {{PKCH_RIGHT, 1.0f}}, slow, 0.0, 0.0},
        {"forwards and left", {{PKCH_FORWARDS, 1.0f}, {PKCH_LEFT, 1.0f}}, -slow * r, slow * r * c, slow * r * s},
        {"forwards with Jump", {{PKCH_FORWARDS, 1.0f}, {PKCH_JUMP, 1.0f}}, 0.0, fast * c, fast * s},
        {"forwards with Crouch", {{PKCH_FORWARDS, 1.0f}, {PKCH_CROUCH, 1.0f}}, 0.0, fast * c, fast * s},
        {"forwards with Activate", {{PKCH_FORWARDS, 1.0f}, {PKCH_ACTIVATE, 1.0f}}, 0.0, fast * c, fast * s},
        {"forwards and backwards", {{PKCH_FORWARDS, 1.0f}, {PKCH_BACKWARDS, 1.0f}}, 0.0, 0.0, 0.0},
        {"no key", {}, 0.0, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        look();
        const Vec3d before = Pos();
        Machine(k.keys);
        // The view's matrix holds rounded floats, so the move is compared within 0.05 units, about
        // 0.012 mm.
        EXPECT_NEAR(Pos().x - before.x, k.x, 0.05) << k.what;
        EXPECT_NEAR(Pos().y - before.y, k.y, 0.05) << k.what;
        EXPECT_NEAR(Pos().z - before.z, k.z, 0.05) << k.what;
        EXPECT_EQ(Now(), HPSTATE_MP_FLY) << k.what;
    }
    // No gravity: through whole steps of the player, a body that flies nowhere stays.
    const Vec3d still = Pos();
    // RunStep takes the player through a whole step, where a fall would show; Machine alone would
    // not prove this. Zero channels are sent before each step so that no key moves him.
    for (int n = 0; n < 10; n++) {
        float channels[HUMAN_CHANNELS] = {};
        const float* data = channels;
        Task_SendEvent(Task(), Human_GetUpdateEvent(), &data);
        RunStep();
    }
    // Only z is compared, the axis along which gravity would pull.
    EXPECT_NEAR(Pos().z, still.z, 1e-6);
    Game_SetMode(0);
}

}  // namespace
