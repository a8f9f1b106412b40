// Teams: the fair choice for a joining player, the team generator, the
// rebalancing at a map change, the scores, the forced team change, the
// unknown-team error and the bodies the players of each team are given.
#include "team_test.h"

#include "net/replication.h"

namespace {

using teamtest::CountLogged;

class TeamsTest : public teamtest::TeamFixture {};

TEST_F(TeamsTest, ChooseTeamBalancesThenHonoursThePreference) {
    struct Case {
        const char* what;
        int32_t on0, on1, preferred, expected;
        const char* line;
    };
    const Case cases[] = {
        {"two against none, asking for the larger", 2, 0, 0, 1, "TeamManager: Selecting BAD to balance\n"},
        {"none against two, asking for the larger", 0, 2, 1, 0, "TeamManager: Selecting GOOD to balance\n"},
        {"equal, asking for 0", 1, 1, 0, 0, "TeamManager: Selecting INPUT TEAM (was balanced\n"},
        {"equal, asking for 1", 2, 2, 1, 1, "TeamManager: Selecting INPUT TEAM (was balanced\n"},
        {"empty, asking for 1", 0, 0, 1, 1, "TeamManager: Selecting INPUT TEAM (was balanced\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetManager_RemoveAllClients();
        MakeTeams(c.on0, c.on1);
        teamtest::Lines().clear();
        EXPECT_EQ(TeamManager_ChooseTeam(c.preferred), c.expected);
        EXPECT_EQ(CountLogged(c.line), 1);
    }
}

// Players without a team are logged and not counted.
TEST_F(TeamsTest, PlayersWithoutATeamAreNotCounted) {
    Make(1, -1);
    Make(2, 0);
    Make(3, -1);
    int32_t n0 = -1, n1 = -1;
    GetFairTeam(&n0, &n1);
    EXPECT_EQ(n0, 1);
    EXPECT_EQ(n1, 0);
    EXPECT_EQ(CountLogged("GetFairTeam: Player on TEAM_NONE, player name=p1\n"), 1);
    EXPECT_EQ(CountLogged("GetFairTeam: Player on TEAM_NONE, player name=p3\n"), 1);
    EXPECT_EQ(TeamManager_CountPlayers(-1), 2);
}

// Equal teams without a preference: one step of the team generator seeded
// from the clock (a = t ^ C8FB1A07, b = (t << 15) + 39EA7756, c = 7FF13CCD - (t << 9)).
TEST_F(TeamsTest, RandomChoiceStepsTheTeamGenerator) {
    for (uint32_t t : {0u, 1u, 12345u, 0x80000000u, 4000000000u}) {
        uint32_t a = t ^ 0xC8FB1A07u, b = (t << 15) + 0x39EA7756u, c = 0x7FF13CCDu - (t << 9);
        TeamManager_SeedGenerator(t);
        for (int draw = 0; draw < 4; draw++) {
            c ^= a >> 7;
            b ^= c;
            a += b;
            EXPECT_EQ(TeamManager_ChooseTeam(-1), int32_t(a & 1u)) << t << " draw " << draw;
        }
    }
    EXPECT_GE(CountLogged("TeamManager: Selecting RANDOM TEAM (was balanced)\n"), 20);
}

TEST_F(TeamsTest, RebalanceAsksHalfTheDifferenceToChange) {
    struct Case {
        const char* what;
        int autobalance;
        int32_t withoutTeam, on0, on1;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"5 against 1", 1, 0, 5, 1,
         {"Requesting [1] to team 1", "Requesting [2] to team 1"}},
        {"1 against 5", 1, 0, 1, 5,
         {"Requesting [2] to team 0", "Requesting [3] to team 0"}},
        {"3 against 2", 1, 0, 3, 2, {}},
        {"5 against 1 without autobalance", 0, 0, 5, 1, {}},
        {"a player without a team first is asked too", 1, 1, 4, 0,
         {"Requesting [1] to team 1", "Requesting [2] to team 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetManager_RemoveAllClients();
        SetAutoBalance(c.autobalance);
        int32_t id = 1;
        for (int32_t i = 0; i < c.withoutTeam; i++) Make(id++, -1);
        MakeTeams(c.on0, c.on1, id);
        teamtest::Lines().clear();
        TeamManager_Rebalance();
        EXPECT_EQ(CountLogged("NetManager_RequestTeamChange: Requesting"), int(c.asked.size()));
        for (const std::string& line : c.asked) EXPECT_EQ(CountLogged(line), 1) << line;
        const bool balanced = c.autobalance && c.asked.empty();
        EXPECT_EQ(CountLogged("TeamManager_Rebalance: Teams are balanced\n"), balanced ? 1 : 0);
    }
}

// The server's own player (id 0) takes the request at once as its pending team.
TEST_F(TeamsTest, RebalanceAsksTheServersOwnPlayerToo) {
    SetAutoBalance(1);
    Make(0, 0, 1);
    MakeTeams(2, 0, 1);
    TeamManager_Rebalance();
    EXPECT_EQ(CountLogged("Requesting [0] to team 1"), 1);
    EXPECT_EQ(NetManager_GetPendingTeam(), 1);
}

TEST_F(TeamsTest, ScoresNeverGoBelowZero) {
    TeamManager_ResetScores();
    TeamManager_AddScore(3, 1);
    TeamManager_AddScore(2, 0);
    TeamManager_AddScore(5, 7);  // any team other than 1 scores for team 0
    EXPECT_EQ(TeamManager_GetScore(1), 3);
    EXPECT_EQ(TeamManager_GetScore(0), 7);
    EXPECT_EQ(TeamManager_GetMaxScore(), 7);
    TeamManager_AddScore(-10, 1);
    EXPECT_EQ(TeamManager_GetScore(1), 0);
    TeamManager_ResetScores();
    EXPECT_EQ(TeamManager_GetMaxScore(), 0);
}

TEST_F(TeamsTest, ScoresReadMinusOneWithoutATeamManager) {
    Task_Delete(manager_);
    manager_ = nullptr;
    EXPECT_EQ(TeamManager_GetScore(0), -1);
    EXPECT_EQ(TeamManager_GetMaxScore(), -1);
    manager_ = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
}

TEST_F(TeamsTest, ForcedTeamChangeNeedsAutobalanceAndAnotherTeam) {
    struct Case {
        const char* what;
        int autobalance;
        int32_t current, pending;
        bool changed;
        int32_t pendingAfter;
    };
    const Case cases[] = {
        {"another team", 1, 0, 1, true, -1},
        {"the same team stays pending", 1, 1, 1, false, 1},
        {"nothing pending", 1, 0, -1, false, -1},
        {"autobalance off", 0, 0, 1, false, 1},
    };
    Game_SetMode(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalMode_Reset();
        NetManager_RemoveAllClients();
        SetAutoBalance(c.autobalance);
        NetworkClient* local = Make(0, c.current, 1);
        NetManager_SetLocalMode(7);
        ASSERT_EQ(NetManager_eTeam, c.current);
        if (c.pending != -1) {
            ASSERT_EQ(NetManager_RequestTeamChange(c.pending), 1);
        }
        teamtest::Lines().clear();
        EXPECT_EQ(NetManager_ForceChangeTeam(), c.changed);
        EXPECT_EQ(NetManager_GetPendingTeam(), c.pendingAfter);
        const int32_t team = c.changed ? c.pending : c.current;
        EXPECT_EQ(local->team, team);
        EXPECT_EQ(NetManager_eTeam, team);
        const std::string line = "NetManager_ForceChangeTeam: Changing team from " + std::to_string(c.current) +
                                 " to " + std::to_string(c.pending) + "\n";
        EXPECT_EQ(CountLogged(line), c.changed ? 1 : 0);
    }
}

// The console function takes only 0, 1 and -1.
TEST_F(TeamsTest, TeamChangeRequestTakesOnlyKnownTeams) {
    Game_SetMode(1);
    for (int32_t bad : {2, -2, 1000}) {
        EXPECT_EQ(NetManager_RequestTeamChange(bad), 0);
        EXPECT_EQ(NetManager_GetPendingTeam(), -1);
    }
    Script_EvalIntText("NetManager_RequestTeamChange(5)");
    EXPECT_EQ(NetManager_GetPendingTeam(), -1);
    Script_EvalIntText("NetManager_RequestTeamChange(1)");
    EXPECT_EQ(NetManager_GetPendingTeam(), 1);
    EXPECT_EQ(CountLogged("NetManager_RequestTeamChangedCB: Called with valid arg=1\n"), 1);
}

// A team value that no message can store is an internal error.
TEST_F(TeamsTest, UnknownTeamIsFatal) {
    NetworkClient* odd = Make(1, 0);
    odd->team = 5;
    tv::FatalGuard_Install(nullptr);
    std::string text;
    try {
        int32_t n0 = 0, n1 = 0;
        GetFairTeam(&n0, &n1);
    } catch (const tv::FatalCaught& fatal) {
        text = fatal.text;
    }
    EXPECT_NE(text.find("Unknown team, teamID=5, player name=p1"), std::string::npos) << text;
    odd->team = 0;
}

}  // namespace

namespace {

// A player's settings naming a team other than -1, 0, 1 never reach the
// team count: the client keeps its team and counting stays quiet.
TEST_F(TeamsTest, WireTeamOutsideTheTeamsNeverCounts) {
    NetworkClient* c = Make(4, 1);
    for (int32_t bad : {2, 7, -2, 1 << 30}) {
        NetSettingsMessage m{};
        m.netTime = NetManager_GetNetTime();
        m.clientId = 4;
        m.team = bad;
        std::snprintf(m.name, sizeof(m.name), "p4");
        uint8_t wire[NETMESSAGE_PREFIX_BYTES + NETMSG_SETT_BYTES] = {};
        wire[0] = 4;
        for (int i = 4; i < 8; i++) wire[i] = 0xFF;
        NetSettings_Write(&m, wire + NETMESSAGE_PREFIX_BYTES);
        NetManager_DispatchGameMessage(wire, int32_t(sizeof(wire)));
        EXPECT_EQ(c->team, 1) << bad;
    }
    tv::FatalGuard_Install(nullptr);
    int32_t n0 = -1, n1 = -1;
    EXPECT_NO_THROW(GetFairTeam(&n0, &n1));
    EXPECT_EQ(n1, 1);
}

/*
Every body a player can be given (the three of each team, with the faces 1
to 3) is in the sample data: a remote player's human of that body and the
local player's human changed to it (as a team change does) are still there
after some steps. A body the data lacks (a fifth face) leaves its human
without a model, and the human is gone at its first step.
*/
TEST_F(TeamsTest, EveryBodyOfBothTeamsKeepsItsHuman) {
    NetworkClient* local = Make(3, 0, 1);
    HumanPlayer* player = MakeLocalPlayer(local, false);
    // Skins 1 to 3 of every body of both teams.
    for (int32_t skin = 1; skin <= 3; skin++) {
        for (int32_t team = 0; team < 2; team++) {
            for (int32_t body = 0; body < NETREPL_BODIES; body++) {
                char model[NETREPL_MODEL_BYTES] = "";
                NetManager_FormatModelName(skin, body, model, team);
                NetworkClient* remote = Make(10 + 6 * (skin - 1) + 3 * team + body, team);
                Human* human = Attach(remote);
                Human_SetModelAndTeam(human, model, team);
                Human_SetModelAndTeam(&player->human, model, 1 - team);
                for (int i = 0; i < 5; i++) RunStep();
                EXPECT_TRUE(Alive(TaskOf(human))) << model;
                EXPECT_TRUE(Alive(TaskOf(&player->human))) << model;
                EXPECT_NE(human->bone.model.model, nullptr) << model;
            }
        }
    }
    char missing[NETREPL_MODEL_BYTES] = "";
    NetManager_FormatModelName(5, 0, missing, 0);
    ASSERT_STREQ(missing, "velko5_1");
    Human* lost = Attach(Make(32, 0));
    Human_SetModelAndTeam(lost, missing, 0);
    RunStep();
    EXPECT_FALSE(Alive(TaskOf(lost)));
}

}  // namespace
