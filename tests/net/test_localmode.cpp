// The local player's modes: the menu screens each mode asks for, autobalance
// and the warm-up, the mode input with synthetic channel masks (radio menu,
// dead steps), the spawn request and its view, and the spectator view with
// its SPEC messages.
#include <cmath>

#include "game/radiocom.h"
#include "menus/language.h"
#include "net/netshop.h"
#include "net/slotselector.h"
#include "team_test.h"
#include "game/netmission.h"

namespace {

using teamtest::CountLogged;

constexpr uint32_t LocalModeTest_Bit(int channel) { return 1u << channel; }

class LocalModeTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        Game_SetMode(1);
        NetManager_SetLocalClientID(3);
        NetManager_SetServer(0);
    }
    // The local client (id 3) on a team, with its human alive or dead.
    NetworkClient* MakeLocal(int32_t team, bool dead) {
        NetworkClient* local = Make(3, team, 1);
        player_ = MakeLocalPlayer(local, dead);
        return local;
    }
    void Steps(int n, uint32_t p1 = 0, uint32_t p2 = 0) {
        for (int i = 0; i < n; i++) NetManager_HandleModeInput(p1, p2);
    }
    HumanPlayer* player_ = nullptr;
};

TEST_F(LocalModeTest, EachModeAsksForItsMenuScreen) {
    struct Case {
        int32_t mode, screen, action, inGame;
    };
    const Case cases[] = {
        {0, 995, 0, 1}, {1, 996, 0, 1}, {2, 984, 0, 1}, {3, 907, 2, 1}, {4, 908, 2, 0},
        {5, -1, -1, 0}, {7, -1, -1, 0}, {8, -1, -1, 1}, {9, -1, -1, 1}, {10, -1, -1, 1},
    };
    MakeLocal(0, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LocalMode_Reset();
        NetManager_SetLocalMode(c.mode);
        int32_t screen = 0, action = 0;
        NetManager_GetRequestedMenu(&screen, &action);
        EXPECT_EQ(NetManager_GetLocalMode(), c.mode);
        EXPECT_EQ(screen, c.screen);
        EXPECT_EQ(action, c.action);
        EXPECT_EQ(NetManager_GetInGameMenuFlag(), c.inGame);
    }
}

TEST_F(LocalModeTest, AutobalanceTurnsTeamSelectionIntoModelSelection) {
    MakeLocal(0, true);
    SetAutoBalance(1);
    NetManager_SetLocalMode(0);
    EXPECT_EQ(NetManager_GetLocalMode(), 1);
    int32_t cycle = -1, face = -1, select = -1;
    NetManager_GetModelMenuState(&cycle, &face, &select);
    EXPECT_EQ(cycle, 0);
    EXPECT_EQ(face, 0);
    EXPECT_EQ(select, 1);
    SetAutoBalance(0);
    NetManager_SetLocalMode(0);
    EXPECT_EQ(NetManager_GetLocalMode(), 0);
}

// A pending forced team applies at the next mode change, except at game start (10).
TEST_F(LocalModeTest, ForcedTeamAppliesAtTheNextModeChange) {
    NetworkClient* local = MakeLocal(0, false);
    SetAutoBalance(1);
    NetManager_SetLocalMode(7);
    NetManager_RequestTeamChange(1);
    NetManager_SetLocalMode(10);
    EXPECT_EQ(NetManager_GetLocalMode(), 10);
    EXPECT_EQ(local->team, 0);
    NetManager_SetLocalMode(7);
    EXPECT_EQ(CountLogged("NetManager_ForceChangeTeam: Changing team from 0 to 1\n"), 1);
    EXPECT_EQ(NetManager_GetLocalMode(), 1);
    EXPECT_EQ(local->team, 1);
    EXPECT_EQ(NetManager_eTeam, 1);
}

TEST_F(LocalModeTest, WarmUpStoresHoldAndKeepsTheTeam) {
    NetworkClient* local = MakeLocal(1, false);
    NetManager_SetLocalMode(2);
    ASSERT_EQ(NetManager_eTeam, 1);
    local->team = 0;
    NetManager_SetPlayHold(1);
    NetManager_SetLocalMode(7);
    EXPECT_EQ(NetManager_GetLocalMode(), 6);
    EXPECT_EQ(NetManager_eTeam, 1);
    NetManager_SetPlayHold(0);
    NetManager_SetLocalMode(6);
    EXPECT_EQ(NetManager_GetLocalMode(), 6);
    EXPECT_EQ(NetManager_eTeam, -1);
}

TEST_F(LocalModeTest, PlayWhileDeadTurnsToSpectating) {
    MakeLocal(0, true);
    NetManager_SetLocalMode(7);
    EXPECT_EQ(NetManager_GetLocalMode(), 2);
}

TEST_F(LocalModeTest, RadioChannelOpensClosesAndSwitchesCategory) {
    struct Case {
        const char* what;
        std::vector<int> channels;
        int32_t mode, category;
    };
    const Case cases[] = {
        {"29 opens", {29}, 4, 1},
        {"29 twice closes", {29, 29}, 7, 1},
        {"29 then 53 switches", {29, 53}, 4, 2},
        {"53 then 29 switches back", {53, 29}, 4, 1},
        {"53 twice closes", {53, 53}, 7, 2},
    };
    MakeLocal(0, false);
    // The radio menu's own selector is made current when the menu opens; the shop's is current before.
    ASSERT_NE(RadioCom_GetTask(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMode_Reset();
        RadioCom_SetActiveMenu();
        SlotSelector_Deselect();
        Netshop_SetActiveMenu(-1);
        NetManager_SetLocalMode(7);
        for (int channel : c.channels) {
            NetManager_HandleModeInput(channel < 32 ? LocalModeTest_Bit(channel) : 0,
                                       channel < 32 ? 0 : LocalModeTest_Bit(channel - 32));
        }
        EXPECT_EQ(NetManager_GetLocalMode(), c.mode);
        EXPECT_EQ(SlotSelector_GetCurrent(), RadioCom_GetTask()->selector);
        EXPECT_EQ(SlotSelector_GetActiveKey(), c.category);
    }
}

TEST_F(LocalModeTest, TeamChannelOpensTeamSelectionInPlay) {
    MakeLocal(0, false);
    NetManager_SetLocalMode(7);
    NetManager_HandleModeInput(0, LocalModeTest_Bit(47 - 32));
    EXPECT_EQ(NetManager_GetLocalMode(), 0);
}

TEST_F(LocalModeTest, DeadModeSpectatesAfter150Steps) {
    MakeLocal(0, true);
    NetManager_SetLocalMode(8);
    Steps(150);
    EXPECT_EQ(NetManager_GetLocalMode(), 8);
    Steps(1);
    EXPECT_EQ(NetManager_GetLocalMode(), 2);
    // The count starts again.
    NetManager_SetLocalMode(8);
    Steps(150);
    EXPECT_EQ(NetManager_GetLocalMode(), 8);
}

// Spawn requests: one outstanding at a time; none without the money.
TEST_F(LocalModeTest, SpawnRequestGoesOutOnceUntilThePlayerSpawns) {
    NetworkClient* local = MakeLocal(0, true);
    NetManager_GetSessionInfo()->spawnCost = 0;
    NetManager_SetLocalMode(5);
    Steps(1, LocalModeTest_Bit(19));
    Steps(3, LocalModeTest_Bit(19));
    const std::vector<teamtest::SentMessage> sent = Sent("RQSW");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].words.size(), 4u);
    EXPECT_EQ(sent[0].words[1], NetManager_GetNetTime());
    EXPECT_EQ(sent[0].words[2], local->id);
    EXPECT_EQ(NetManager_IsSpawnRequested(), 1);
    NetManager_ClearSpawnRequest();
    Steps(1, LocalModeTest_Bit(19));
    EXPECT_EQ(Sent("RQSW").size(), 2u);
}

TEST_F(LocalModeTest, SpawnWithoutMoneyShowsTooExpensive) {
    NetworkClient* local = MakeLocal(0, true);
    NetworkMission_SetAttackingTeam(1);
    NetManager_GetSessionInfo()->spawnCost = 1000;
    NetManager_GetSessionInfo()->spawnTimer = 10;
    local->stats.deaths = 1;
    local->deathTime = NetManager_GetNetTime() - 1000;
    local->account = 0;
    ASSERT_FALSE(NetworkClient_CanAffordSpawn(local));
    NetManager_SetLocalMode(5);
    Steps(1, LocalModeTest_Bit(19));
    EXPECT_TRUE(Sent("RQSW").empty());
    EXPECT_EQ(NetManager_IsSpawnRequested(), 0);
    const std::string text = Language_GetText("mp/SPAWN_TOO_EXPENSIVE");
    EXPECT_GE(CountLogged(text + "\r\n"), 1) << text;
    EXPECT_EQ(CountLogged("SpawnInfo: NetManager_UpdateSpawnDENIED: nID=3"), 1);
}

TEST_F(LocalModeTest, SpawnViewStaysWithinItsLimits) {
    const float limit = 0.9424779f;
    struct Case {
        float dx, dy;
        int invert;
        float yaw, pitch;
    };
    const Case cases[] = {
        {0.4f, 0.2f, 0, 0.2f, -0.1f},
        {0.4f, 0.2f, 1, 0.0f, -0.2f},
        {100.0f, -100.0f, 0, limit, limit},
        {-1e30f, 1e30f, 0, -limit, -limit},
        {NAN, INFINITY, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        float yaw = 0.0f, pitch = 0.0f;
        NetManager_TurnSpawnView(c.dx, c.dy, c.invert);
        NetManager_GetSpawnView(&yaw, &pitch);
        EXPECT_NEAR(yaw, c.yaw, 1e-6f) << c.dx;
        EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.dy;
        EXPECT_LE(std::fabs(yaw), limit);
        EXPECT_LE(std::fabs(pitch), limit);
    }
}

class SpectateTest : public LocalModeTest {
protected:
    void SetUp() override {
        LocalModeTest::SetUp();
        local_ = MakeLocal(0, true);
        other_ = Make(4, 1);
        mate_ = Make(5, 0);
        otherHuman_ = Attach(other_);
        mateHuman_ = Attach(mate_);
        NetManager_SetLocalMode(2);
        NetManager_ClearSent();
    }
    int32_t Spectated() { return NetManager_GetSpectatedClientID(); }
    NetworkClient *local_ = nullptr, *other_ = nullptr, *mate_ = nullptr;
    Human *otherHuman_ = nullptr, *mateHuman_ = nullptr;
};

TEST_F(SpectateTest, SpectateModeChoosesTheTarget) {
    struct Case {
        int32_t specMode, first, afterStep;
        int badModeLines;
    };
    // Local player 3 on team 0; 4 on team 1, 5 on team 0, both alive.
    for (const Case& c : {Case{1, 5, 5, 0}, Case{2, 4, 5, 0}, Case{0, -1, -1, 0}, Case{7, -1, -1, 1}}) {
        SCOPED_TRACE(c.specMode);
        teamtest::Lines().clear();
        NetManager_Get()->spectatedClientID = -1;
        NetManager_GetSessionInfo()->specMode = c.specMode;
        Steps(3);
        EXPECT_EQ(Spectated(), c.first);
        Steps(1, LOCALMODE_FLAG_NEXT);
        EXPECT_EQ(Spectated(), c.afterStep);
        EXPECT_EQ(CountLogged("Bad spectate mode, set to NO spectating\n") > 0 ? 1 : 0, c.badModeLines);
    }
}

TEST_F(SpectateTest, DeadTargetIsDroppedAfterFourSeconds) {
    NetManager_GetSessionInfo()->specMode = 2;
    Steps(1);
    ASSERT_EQ(Spectated(), 4);
    otherHuman_->isDead = 1;
    other_->deathTime = NetManager_GetNetTime() - 4000;
    Steps(1);
    EXPECT_EQ(Spectated(), 4);
    other_->deathTime = NetManager_GetNetTime() - 4001;
    Steps(1);
    EXPECT_EQ(Spectated(), -1);
    Steps(1);
    EXPECT_EQ(Spectated(), 5);
}

TEST_F(SpectateTest, SpecGoesOutOnlyWhenTheTargetChanges) {
    NetManager_GetSessionInfo()->specMode = 2;
    Steps(5);
    std::vector<teamtest::SentMessage> sent = Sent("SPEC");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].words.size(), 4u);
    EXPECT_EQ(sent[0].words[2], 3);
    EXPECT_EQ(sent[0].words[3], 4);
    Steps(1, LOCALMODE_FLAG_NEXT);
    Steps(4);
    sent = Sent("SPEC");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].words[3], 5);
    NetManager_GetSessionInfo()->specMode = 0;
    NetManager_Get()->spectatedClientID = -1;
    Steps(3);
    sent = Sent("SPEC");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].words[3], -1);
}

// A SPEC naming a player this machine does not know is ignored.
TEST_F(SpectateTest, SpecMustNameAKnownPlayer) {
    struct Case {
        int32_t target, kept;
    };
    for (const Case& c : {Case{5, 5}, Case{-1, -1}, Case{30, -1}, Case{-7, -1}}) {
        other_->spectatedId = -1;
        uint8_t body[8 + 16] = {};
        const uint32_t words[4] = {NetMessage_Code("SPEC"), uint32_t(NetManager_GetNetTime()), 4u, uint32_t(c.target)};
        for (int w = 0; w < 4; w++) {
            for (int i = 0; i < 4; i++) body[8 + 4 * w + i] = uint8_t(words[w] >> (8 * i));
        }
        body[0] = 4;
        for (int i = 4; i < 8; i++) body[i] = 0xFF;
        NetManager_DispatchGameMessage(body, int32_t(sizeof(body)));
        EXPECT_EQ(other_->spectatedId, c.kept) << c.target;
    }
}

}  // namespace

namespace {

// A dead player's steps in every mode with the spectator view hold no task
// references beyond the step (a client spends minutes dead).
TEST_F(LocalModeTest, StepsHoldNoReferences) {
    NetworkClient* local = MakeLocal(0, true);
    NetworkClient* other = Make(4, 0);
    Attach(other);
    NetManager_GetSessionInfo()->specMode = 2;
    (void)local;
    for (int32_t mode : {10, 0, 1, 2, 8, 9, 5}) {
        SCOPED_TRACE(mode);
        NetManager_SetLocalMode(mode);
        Steps(2);
        const int before = QTaskRef_GetLiveCount();
        Steps(50);
        Steps(50, LOCALMODE_FLAG_NEXT | LOCALMODE_FLAG_VIEW);
        EXPECT_EQ(QTaskRef_GetLiveCount(), before);
    }
}

}  // namespace

namespace {

// A multiplayer mission under the level: objectives 1 and 2; objective 1
// holds areas of team 0, 0, 1 (in that order), objective 2 one of team 0.
class SpawnChoiceTest : public LocalModeTest {
protected:
    void SetUp() override {
        LocalModeTest::SetUp();
        SpawnArea_SetCurrent(nullptr);
        mission_ = Task_Create(Network_Mission_Type, level_, nullptr);
        QTask* first = Objective(1);
        QTask* second = Objective(2);
        a1_ = Area(first, 0);
        a1b_ = Area(first, 0);
        b1_ = Area(first, 1);
        a2_ = Area(second, 0);
    }
    void TearDown() override {
        SpawnArea_SetCurrent(nullptr);
        LocalModeTest::TearDown();
    }
    QTask* Objective(int32_t number) {
        QTask* task = Task_Create(Network_Objective_Type, mission_, nullptr);
        reinterpret_cast<Network_Objective*>(task)->orderNumber = number;
        return task;
    }
    SpawnArea* Area(QTask* objective, int32_t team) {
        SpawnArea* area = reinterpret_cast<SpawnArea*>(Task_Create(SpawnArea_Type, objective, nullptr));
        area->team = team;
        return area;
    }
    QTask* mission_ = nullptr;

public:
    SpawnArea *a1_ = nullptr, *a1b_ = nullptr, *b1_ = nullptr, *a2_ = nullptr;
};

// The team's area under the current objective, or the nearest earlier one.
TEST_F(SpawnChoiceTest, LocalTeamTakesItsSpawnArea) {
    struct Case {
        int32_t objective, team;
        SpawnArea* SpawnChoiceTest::*expected;
    };
    const Case cases[] = {
        {2, 0, &SpawnChoiceTest::a2_}, {2, 1, &SpawnChoiceTest::b1_}, {1, 0, &SpawnChoiceTest::a1_},
        {1, 1, &SpawnChoiceTest::b1_},
    };
    NetworkClient* local = MakeLocal(0, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objective) + " " + std::to_string(c.team));
        NetMission_SetCurrentObjective(c.objective);
        NetManager_SetLocalTeam(c.team);
        EXPECT_EQ(SpawnArea_GetCurrent(), this->*c.expected);
        EXPECT_EQ(local->team, c.team);
        EXPECT_EQ(NetManager_eTeam, c.team);
    }
}

TEST_F(SpawnChoiceTest, TeamWithoutSpawnAreaIsFatal) {
    MakeLocal(0, true);
    Task_Delete(&b1_->task);
    b1_ = nullptr;
    NetMission_SetCurrentObjective(2);
    tv::FatalGuard_Install(nullptr);
    std::string text;
    try {
        NetManager_SetLocalTeam(1);
    } catch (const tv::FatalCaught& fatal) {
        text = fatal.text;
    }
    EXPECT_NE(text.find("No SpawnArea exist for this team"), std::string::npos) << text;
}

TEST_F(SpawnChoiceTest, WithoutLocalClientTheTeamIsRefused) {
    NetManager_SetLocalTeam(1);
    EXPECT_EQ(CountLogged("NetManager_SetTeam: Local client is null\n"), 1);
    EXPECT_EQ(NetManager_eTeam, -1);
}

// Channel 11 steps forward through the team's areas and on to the next
// objective; channel 10 back. Objective 2 is current and team 1 attacks.
TEST_F(SpawnChoiceTest, ChannelsCycleThroughTheTeamsAreas) {
    MakeLocal(0, true);
    NetworkMission_SetAttackingTeam(1);
    NetMission_SetCurrentObjective(2);
    NetManager_SetLocalMode(5);
    SpawnArea_SetCurrent(a1_);
    struct Step {
        int channel;
        SpawnArea* SpawnChoiceTest::*expected;
    };
    const Step steps[] = {
        {11, &SpawnChoiceTest::a1b_}, {11, &SpawnChoiceTest::a2_}, {11, &SpawnChoiceTest::a1_},
        {10, &SpawnChoiceTest::a2_},  {10, &SpawnChoiceTest::a1b_}, {10, &SpawnChoiceTest::a1_},
    };
    int n = 0;
    for (const Step& s : steps) {
        Steps(1, LocalModeTest_Bit(s.channel));
        EXPECT_EQ(SpawnArea_GetCurrent(), this->*s.expected) << "step " << n;
        n++;
    }
}

}  // namespace

namespace {

// Settings changed in play: the next mode is spawning, the server gets SETT
// with the local team and looks, and the flag is spent.
TEST_F(LocalModeTest, ChangedSettingsGoToTheServerOnce) {
    struct Case {
        const char* what;
        int autobalance;
        int32_t pending, mode, team;
    };
    const Case cases[] = {
        {"plain", 0, -1, NETMANAGER_MODE_SPAWN, 1},
        {"forced change with autobalance", 1, 0, NETMANAGER_MODE_SELECTSKIN, 0},
    };
    NetworkClient* local = MakeLocal(1, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMode_Reset();
        NetManager_ClearSent();
        local->team = 1;
        local->body = 2;
        local->skin = 3;
        SetAutoBalance(c.autobalance);
        NetManager_SetLocalMode(7);
        if (c.pending != -1) NetManager_RequestTeamChange(c.pending);
        NetManager_SetSettingsChanged();
        NetManager_ApplyLocalSettings();
        NetManager_ApplyLocalSettings();
        EXPECT_EQ(NetManager_GetLocalMode(), c.mode);
        EXPECT_EQ(NetManager_eTeam, c.team);
        const std::vector<teamtest::SentMessage> sent = Sent("SETT");
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_GE(sent[0].words.size(), 6u);
        EXPECT_EQ(sent[0].words[2], 3);
        EXPECT_EQ(sent[0].words[3], c.team);
        EXPECT_EQ(sent[0].words[4], 2);
        EXPECT_EQ(sent[0].words[5], 3);
    }
}

}  // namespace
