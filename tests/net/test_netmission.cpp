// Multiplayer missions as a level file gives them, run on a server with
// players on both teams (and on a client for the server's word): the
// objective chain in order with its money, OBJT and radio, the round's
// result, the time running out with a bomb in play, the warm-up rounds, the
// C4 handout, the state texts and the refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "game/netmission.h"
#include "net/mapcontrol.h"
#include "net/netshop.h"
#include "net/networkcommand.h"
#include "script/objectfile_load.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "team_test.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/c4bombarea.h"

namespace {

using teamtest::SentMessage;

// The radio messages an automatic event of kind 1 or 2 stands for (the
// radio's numbering): to the event's team, then to the others.
struct NetMissionRadio {
    int32_t sender, team, kind, extra;
};
std::vector<NetMissionRadio>& NetMissionTest_Radio() {
    static std::vector<NetMissionRadio> events;
    return events;
}
void NetMissionTest_RadioSink(int32_t sender, int32_t team, int32_t kind, int32_t extra) {
    NetMissionTest_Radio().push_back({sender, team, kind, extra});
}

// Flags the level's expressions read: objective n is reached by done[n], lost by lost[n].
int32_t netMissionTest_done[4];
int32_t netMissionTest_lost[4];
int32_t netMissionTest_violated;

const char* const kMissionDeclarations =
    "Task_DeclareParameters(\"Network_Mission\", \"Start Camera Position\", \"ObjectPos\",\n"
    "  \"Start Camera Orientation\", \"Real32x9\", \"Mission Violated Expression\", \"VarString\");\n"
    "Task_DeclareParameters(\"Network_Objective\", \"Objective Expression\", \"VarString\",\n"
    "  \"Objective Failed Expression\", \"VarString\", \"Order number for objective\", \"Int32\",\n"
    "  \"Team this objective is for\", \"Int32\", \"Time for objective\", \"Int32\",\n"
    "  \"Is the c4 bomb required for this objective\", \"bool8\");\n";

// An objective of team 0 (the attackers) reached and lost through the test's flags.
std::string NetMissionTest_Objective(int32_t id, int32_t order, int bomb = 0) {
    char text[300];
    std::snprintf(text, sizeof(text),
                  "  Task_New(%d, \"Network_Objective\", \"Objective %d\", \"NetMissionTest_done%d\", "
                  "\"NetMissionTest_lost%d\", %d, 0, 0, %d)",
                  id, order, order, order, order, bomb);
    return text;
}

// The mission (id 30) with objectives 31, 32, ... numbered 1, 2, ...
std::string NetMissionTest_Mission(int32_t objectives, int bombFor = 0) {
    std::string text =
        "Task_New(30, \"Network_Mission\", \"Mission\", 100, 200, 300, 1, 0, 0, 0, 1, 0, 0, 0, 1, "
        "\"NetMissionTest_violated\"";
    for (int32_t n = 1; n <= objectives; n++) text += ",\n" + NetMissionTest_Objective(30 + n, n, n == bombFor);
    return text + ");\n";
}

class NetMissionTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        TeamFixture::SetUp();
        compile_ = App_GetCompileScripts();
        App_SetCompileScripts(0);
        std::memset(netMissionTest_done, 0, sizeof(netMissionTest_done));
        std::memset(netMissionTest_lost, 0, sizeof(netMissionTest_lost));
        netMissionTest_violated = 0;
        for (int n = 1; n <= 3; n++) {
            Script_RegisterIntVariable(("NetMissionTest_done" + std::to_string(n)).c_str(), &netMissionTest_done[n]);
            Script_RegisterIntVariable(("NetMissionTest_lost" + std::to_string(n)).c_str(), &netMissionTest_lost[n]);
        }
        Script_RegisterIntVariable("NetMissionTest_violated", &netMissionTest_violated);
        NetMission_Reset();
        NetMissionTest_Radio().clear();
        NetMission_SetRadioSink(NetMissionTest_RadioSink);
        NetworkConfig* config = NetworkConfig_Get();
        config->warmup = 0;
        config->objectiveTime = 1;
        config->moneyCap = 100000;
        config->moneyPlayerObjWin = 300;
        config->moneyTeamObjWin = 200;
        config->moneyTeamObjLost = 50;
        config->moneyMissionWin = 1000;
        config->moneyMissionLost = 400;
        MapControl_Reset();
        holder_ = Task_Create(QTask_GetTypeID(), level_, nullptr);
    }
    void TearDown() override {
        Task_Delete(holder_);
        LevelQTaskID_ClearAllDefined();
        ObjectFile_ClearAllDeclarations();
        NetMission_SetRadioSink(nullptr);
        NetMission_Reset();
        MapControl_Reset();
        NetworkCommand_SetCaller(-1);
        for (int n = 1; n <= 3; n++) {
            Script_RemoveSymbol(("NetMissionTest_done" + std::to_string(n)).c_str());
            Script_RemoveSymbol(("NetMissionTest_lost" + std::to_string(n)).c_str());
        }
        Script_RemoveSymbol("NetMissionTest_violated");
        App_SetCompileScripts(compile_);
        TeamFixture::TearDown();
    }

    // Loads the level text under the level: the mission becomes the current one.
    void Load(const std::string& text) {
        const std::string name = "netmission_" + std::to_string(++files_) + ".qsc";
        std::ofstream(name, std::ios::binary) << kMissionDeclarations << text;
        ASSERT_NE(Task_LoadObjectFile(name.c_str(), holder_, 0), nullptr) << text;
        ASSERT_NE(NetMission_GetCurrent(), nullptr);
    }
    // Two alive attackers (1, 2 on team 0) and a defender (3 on team 1), each with 1000.
    void Players() {
        for (int32_t id = 1; id <= 3; id++) {
            NetworkClient* c = Make(id, id <= 2 ? 0 : 1);
            ASSERT_NE(c, nullptr);
            c->account = 1000;
            Attach(c);
        }
    }
    static QTask* Mission() { return &NetMission_GetCurrent()->task; }
    static Network_Objective* Objective(int32_t n) { return NetMission_FindObjective(n); }
    static void Run() { Task_SendEvent(Mission(), QTASK_EVENT_RUN, nullptr); }
    static int32_t Account(int32_t id) { return NetManager_FindClient(id)->account; }
    // A mission symbol read by name: "<unique name>.<suffix>".
    static int32_t Symbol(QTask* task, const char* suffix) {
        char unique[QTASK_UNIQUE_NAME_SIZE];
        QTask_GetUniqueName(task, unique, sizeof(unique));
        return Script_EvalIntText((std::string(unique) + "." + suffix).c_str());
    }
    // The radio messages the events stand for: kind 1 of team b sends 54 (b 0)
    // or 64 (b 1) to b's team, and 65 (b 0) or 55 (b 1) to the others.
    static std::vector<int32_t> RadioMessages() {
        std::vector<int32_t> out;
        for (const NetMissionRadio& e : NetMissionTest_Radio()) {
            if (e.kind == NETMISSION_RADIO_OBJECTIVE) {
                out.push_back(e.team == 1 ? 64 : 54);
                out.push_back(e.team == 1 ? 55 : 65);
            }
        }
        return out;
    }

    QTask* holder_ = nullptr;
    int compile_ = 0;
    int files_ = 0;
};

// The chain in order: each objective pays, announces and hands over to the next;
// the third is announced without radio; all three won gives the attackers the round.
TEST_F(NetMissionTest, ThreeObjectivesInOrderPayAnnounceAndEndTheRound) {
    Players();
    Load(NetMissionTest_Mission(3));
    EXPECT_EQ(NetMission_eCurrentObjective, 1);
    EXPECT_EQ(NetworkMission_GetAttackingTeam(), 0);
    EXPECT_EQ(NetworkMission_GetDefendingTeam(), 1);
    Run();
    EXPECT_TRUE(Sent("OBJT").empty());
    // Objective 2 reached first changes nothing: only the current one counts.
    netMissionTest_done[2] = 1;
    Run();
    EXPECT_EQ(NetMission_eCurrentObjective, 1);
    EXPECT_EQ(Objective(2)->isObjectiveComplete, 0);
    netMissionTest_done[2] = 0;

    NetObjective_NotifyWhoDidIt(1, 2);
    netMissionTest_done[1] = 1;
    Run();
    EXPECT_EQ(Account(2), 1000 + 300 + 200) << "the player who did it and his team";
    EXPECT_EQ(Account(1), 1000 + 200);
    EXPECT_EQ(Account(3), 1000 + 50) << "the other team";
    EXPECT_EQ(Objective(1)->isObjectiveComplete, 1);
    EXPECT_EQ(Symbol(&Objective(1)->task, "isObjectiveComplete"), 1);
    EXPECT_EQ(NetManager_FindClient(2)->stats.objectives, 1);
    EXPECT_EQ(NetMission_eCurrentObjective, 2);
    EXPECT_EQ(NetMission_GetObjectiveFlash(), NETMISSION_FLASH_COMPLETED);
    const std::vector<SentMessage> objt = Sent("OBJT");
    ASSERT_EQ(objt.size(), 3u) << "to every client";
    EXPECT_EQ(objt[0].words[2], LevelQTaskID_Find(&Objective(1)->task));
    EXPECT_EQ(objt[0].words[3], 2);
    EXPECT_EQ(objt[0].words[4] & 0xFF, 1) << "attack byte";
    EXPECT_EQ(RadioMessages(), (std::vector<int32_t>{54, 65}));
    ASSERT_EQ(NetMissionTest_Radio().size(), 1u);
    EXPECT_EQ(NetMissionTest_Radio()[0].sender, NETMISSION_MISSION_CONTROL);
    EXPECT_EQ(NetMissionTest_Radio()[0].extra, 2);
    EXPECT_EQ(teamtest::CountLogged("VARNEX won objective"), 1) << "a server on neither team logs the winner";

    netMissionTest_done[2] = 1;
    Run();
    EXPECT_EQ(NetMission_eCurrentObjective, 3);
    EXPECT_EQ(RadioMessages().size(), 4u);
    netMissionTest_done[3] = 1;
    Run();
    EXPECT_EQ(RadioMessages().size(), 4u) << "the third objective sends no radio";
    EXPECT_EQ(NetMission_eCurrentObjective, 0);
    EXPECT_EQ(NetMission_GetRoundEndCountdown(), NETMISSION_ROUND_END_CHAIN);
    EXPECT_EQ(NetMission_GetCurrent()->endCountdown, NETMISSION_END_COUNTDOWN);
    EXPECT_EQ(MapControl_Get()->round, 1);

    const int32_t before = Account(3);
    Run();
    EXPECT_EQ(TeamManager_GetScore(0), 1);
    EXPECT_EQ(TeamManager_GetScore(1), 0);
    EXPECT_EQ(Symbol(Mission(), "isMissionFailed"), 1);
    EXPECT_EQ(Symbol(Mission(), "isMissionComplete"), 0);
    EXPECT_EQ(Account(3), before + 400);
    ASSERT_FALSE(NetMissionTest_Radio().empty());
    EXPECT_EQ(NetMissionTest_Radio().back().kind, NETMISSION_RADIO_MISSION);
    EXPECT_EQ(NetMissionTest_Radio().back().team, 0);
    Run();
    EXPECT_EQ(TeamManager_GetScore(0), 1) << "the round is decided once";
}

// Both flags in one step: the objective is lost, paid as lost, and the chain goes on.
TEST_F(NetMissionTest, AnObjectiveReachedAndLostInOneStepIsLostAndTheChainGoesOn) {
    Players();
    Load(NetMissionTest_Mission(2));
    netMissionTest_done[1] = 1;
    netMissionTest_lost[1] = 1;
    Run();
    EXPECT_EQ(Objective(1)->isObjectiveFailed, 1);
    EXPECT_EQ(Objective(1)->isObjectiveComplete, 0);
    EXPECT_EQ(NetMission_eCurrentObjective, 2);
    EXPECT_EQ(Account(1), 1000 + 50);
    EXPECT_EQ(Account(3), 1000 + 200);
    EXPECT_EQ(NetMission_GetObjectiveFlash(), NETMISSION_FLASH_FAILED);
    const std::vector<SentMessage> objt = Sent("OBJT");
    ASSERT_FALSE(objt.empty());
    EXPECT_EQ(objt[0].words[4] & 0xFF, 0);
    ASSERT_EQ(NetMissionTest_Radio().size(), 1u);
    EXPECT_EQ(NetMissionTest_Radio()[0].team, 1) << "a lost objective is the defenders' news";
    EXPECT_EQ(teamtest::CountLogged("Vididudevi won objective"), 1);
    // The round ends when the time runs out; the defenders win it.
    netMissionTest_done[1] = netMissionTest_lost[1] = 0;
    NetManager_SetNetTime(100000 + 61000);
    Run();
    EXPECT_EQ(NetMission_eCurrentObjective, 0);
    EXPECT_EQ(NetMission_GetRoundEndCountdown(), NETMISSION_ROUND_END_TIMEOUT);
    Run();
    EXPECT_EQ(TeamManager_GetScore(1), 1);
    EXPECT_EQ(Symbol(Mission(), "isMissionComplete"), 1);
}

// The round's time runs out with a live bomb in a site: it waits until the bomb is disarmed.
TEST_F(NetMissionTest, TimeRunningOutWaitsWhileALiveBombIsInASite) {
    Players();
    Load(NetMissionTest_Mission(1));
    C4BombArea* site = reinterpret_cast<C4BombArea*>(Task_Create(C4BombArea_Type, holder_, nullptr));
    ASSERT_NE(site, nullptr);
    site->position = Vec3d{0.0, 0.0, 0.0};
    for (float& d : site->dimensions) d = 8192.0f;
    Task_SendEvent(&site->task, Param_GetUpdateInternalDataEvent(), nullptr);
    BombPlacement p{};
    Matrix_SetIdentity(&p.orientation);
    std::snprintf(p.model, sizeof(p.model), "%s", "c4_world");
    p.armTime = 0.0f;
    p.explodeTime = 90.0f;
    ASSERT_NE(C4BombArea_PlaceBombAt(site, &p), nullptr);
    Run();
    char text[64];
    NetMission_FormatServerStatus(text, sizeof(text));
    EXPECT_STREQ(text, "01:00");
    NetManager_SetNetTime(100000 + 60000);
    for (int k = 0; k < 3; k++) Run();
    EXPECT_EQ(NetMission_eCurrentObjective, 1) << "a live bomb holds the round";
    C4BombArea_Disarm(site);
    EXPECT_FALSE(NetMission_IsBombInPlay());
    Run();
    EXPECT_EQ(NetMission_eCurrentObjective, 0);
    NetMission_FormatServerStatus(text, sizeof(text));
    EXPECT_STREQ(text, "MISSION OVER");
}

// With a warm-up set, the loads alternate a warm-up round and the real one;
// the warm-up's end restarts the map.
TEST_F(NetMissionTest, WarmUpEverySecondLoadAndItsEndRestartsTheMap) {
    Players();
    NetworkConfig_Get()->warmup = 5;
    const std::string level = NetMissionTest_Mission(1, 1);
    Load(level);
    EXPECT_EQ(NetMission_IsWarmup(), 1);
    EXPECT_EQ(NetMission_GetSecondsLeft(), 5);
    Run();
    EXPECT_TRUE(Sent("EQUI").empty()) << "no bomb during the warm-up";
    NetManager_ClearSent();
    NetManager_SetNetTime(100000 + 5001);
    Run();
    EXPECT_FALSE(Sent("LIST").empty()) << "the restart goes to the clients";
    // The next loads: the real round, then the warm-up again.
    const bool expected[] = {false, true, false};
    for (bool warm : expected) {
        Task_Delete(Mission());
        LevelQTaskID_ClearAllDefined();
        Load(level);
        EXPECT_EQ(NetMission_IsWarmup() != 0, warm);
    }
    NetworkConfig_Get()->warmup = 0;
    Task_Delete(Mission());
    LevelQTaskID_ClearAllDefined();
    Load(level);
    EXPECT_EQ(NetMission_IsWarmup(), 0) << "no warm-up configured: none";
}

// The bomb goes to a living attacker, once; with every attacker dead it waits.
TEST_F(NetMissionTest, TheBombGoesToALivingAttackerOnce) {
    Players();
    for (int32_t id = 1; id <= 2; id++) reinterpret_cast<Human*>(NetManager_GetClientHuman(id))->isDead = 1;
    Load(NetMissionTest_Mission(2, 1));
    EXPECT_EQ(NetMission_GetCurrent()->needsBomb, 1) << "one objective needs it: the mission does";
    Run();
    EXPECT_TRUE(Sent("EQUI").empty());
    EXPECT_EQ(Objective(1)->bombGiven, 0);
    reinterpret_cast<Human*>(NetManager_GetClientHuman(2))->isDead = 0;
    for (int k = 0; k < 20 && Objective(1)->bombGiven == 0; k++) Run();
    const std::vector<SentMessage> equi = Sent("EQUI");
    ASSERT_EQ(equi.size(), 3u);
    EXPECT_EQ(equi[0].words[2] & 0xFF, 0) << "a weapon";
    EXPECT_EQ(equi[0].words[3], C4Bomb_GetWeaponId());
    EXPECT_EQ(equi[0].words[4], NETMISSION_BOMB_AMOUNT);
    EXPECT_EQ(equi[0].words[5], 2) << "the living attacker";
    Run();
    EXPECT_EQ(Sent("EQUI").size(), 3u);
}

// The texts of the HUD and of the server list through a round.
TEST_F(NetMissionTest, StateTextsThroughARound) {
    char hud[64], list[64];
    NetMission_FormatStatus(hud, sizeof(hud));
    NetMission_FormatServerStatus(list, sizeof(list));
    EXPECT_STREQ(hud, "No mission set");
    EXPECT_STREQ(list, "LOADING");
    Vec3d none{7.0, 7.0, 7.0};
    EXPECT_EQ(NetMission_GetStartCamera(&none, nullptr), 0) << "no mission: no camera, and no fatal error";
    EXPECT_EQ(none.x, 7.0);
    Players();
    Load(NetMissionTest_Mission(1));
    NetMission_FormatStatus(hud, sizeof(hud));
    NetMission_FormatServerStatus(list, sizeof(list));
    EXPECT_STREQ(hud, "Mission not started");
    EXPECT_STREQ(list, "NOT STARTED");
    Run();
    NetManager_SetNetTime(100000 + 1500);
    NetMission_FormatStatus(hud, sizeof(hud));
    NetMission_FormatServerStatus(list, sizeof(list));
    EXPECT_STREQ(hud, "00 : 58");
    EXPECT_STREQ(list, "00:58");
    EXPECT_EQ(NetMission_GetTimeLeft(), 58);
    Vec3d at{};
    Matrix33 turn{};
    ASSERT_EQ(NetMission_GetStartCamera(&at, &turn), 1);
    EXPECT_EQ(at.x, 100.0);
    EXPECT_EQ(at.z, 300.0);
}

// A client waits for the server's times, then takes the server's word on
// each objective once; nobody else's word counts.
TEST_F(NetMissionTest, AClientTakesTheServersWordOnceAndNobodyElses) {
    NetworkClient* local = Make(2, 0, 1);
    ASSERT_NE(local, nullptr);
    Make(3, 1);
    NetManager_SetLocalClientID(2);
    NetManager_SetServer(0);
    Load(NetMissionTest_Mission(2));
    Run();
    char list[64];
    NetMission_FormatServerStatus(list, sizeof(list));
    EXPECT_STREQ(list, "NO DATA");
    NetMission_SetTimes(90000, 100000 + 30000);
    NetMission_FormatServerStatus(list, sizeof(list));
    EXPECT_STREQ(list, "00:30");
    netMissionTest_done[1] = 1;
    Run();
    EXPECT_EQ(Objective(1)->isObjectiveComplete, 0) << "a client decides nothing";

    NetObjectiveMessage m{100000, LevelQTaskID_Find(&Objective(1)->task), 3, 1};
    uint8_t body[NETMISSION_OBJT_BYTES];
    NetObjective_WriteMessage(&m, body);
    NetObjectiveMessage back{};
    ASSERT_TRUE(NetObjective_ReadMessage(body, NETMISSION_OBJT_BYTES, &back));
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
    EXPECT_FALSE(NetObjective_ReadMessage(body, NETMISSION_OBJT_BYTES - 1, &back));
    EXPECT_EQ(NetMission_ReceiveObjective(body, NETMISSION_OBJT_BYTES, 3), 0) << "a player's word";
    EXPECT_EQ(Objective(1)->isObjectiveComplete, 0);
    EXPECT_EQ(NetMission_ReceiveObjective(body, NETMISSION_OBJT_BYTES, 0), 1);
    EXPECT_EQ(Objective(1)->isObjectiveComplete, 1);
    EXPECT_EQ(Objective(1)->whoDidIt, 3);
    EXPECT_EQ(NetMission_eCurrentObjective, 2);
    m.attack = 0;
    NetObjective_WriteMessage(&m, body);
    EXPECT_EQ(NetMission_ReceiveObjective(body, NETMISSION_OBJT_BYTES, 0), 0) << "decided once";
    EXPECT_EQ(Objective(1)->isObjectiveFailed, 0);
    m.levelId = 999;
    NetObjective_WriteMessage(&m, body);
    EXPECT_EQ(NetMission_ReceiveObjective(body, NETMISSION_OBJT_BYTES, 0), 0) << "no such objective";
    EXPECT_EQ(NetMission_eCurrentObjective, 2);
}

// Who did an objective is the level's word only: a remote command is refused,
// and an unknown objective or client changes nothing.
TEST_F(NetMissionTest, WhoDidItIsRefusedFromRemoteCommandsAndUnknownsChangeNothing) {
    Players();
    Load(NetMissionTest_Mission(2));
    struct Case {
        const char* what;
        int32_t caller;
        int32_t objective;
        int32_t client;
        int32_t expected;
    };
    const Case cases[] = {
        {"a remote command", 3, 1, 3, -1},
        {"an unknown objective", -1, 9, 3, -1},
        {"an unknown client", -1, 1, 30, -1},
        {"the level itself", -1, 1, 3, 3},
    };
    for (const Case& c : cases) {
        NetworkCommand_SetCaller(c.caller);
        NetworkCommand_SetResultText("");
        NetObjective_NotifyWhoDidIt(c.objective, c.client);
        NetworkCommand_SetCaller(-1);
        EXPECT_EQ(Objective(1)->whoDidIt, c.expected) << c.what;
        EXPECT_EQ(std::string(NetworkCommand_GetResultText()) == "Not authorized", c.caller != -1) << c.what;
    }
    EXPECT_EQ(Objective(2)->whoDidIt, -1);
}

// The end of the map: the map-over mode once, the countdown, then the next map.
TEST_F(NetMissionTest, TheMapOverModeIsSetOncePerMap) {
    Players();
    Load(NetMissionTest_Mission(1));
    MapControl* control = MapControl_Get();
    control->hasState = 1;
    control->roundLimit = 0;
    control->round = 1;
    ASSERT_EQ(MapControl_IsMapOver(), 1);
    Run();
    EXPECT_EQ(NetManager_GetLocalMode(), LOCALMODE_MODE_MAPOVER);
    EXPECT_EQ(NetMission_GetCurrent()->isMissionFailed, 1);
    EXPECT_EQ(NetMission_eCurrentObjective, 0);
    NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
    Run();
    EXPECT_EQ(NetManager_GetLocalMode(), NETMANAGER_MODE_SPECTATE) << "applied once per map";
    EXPECT_LT(NetMission_GetCurrent()->endCountdown, NETMISSION_END_COUNTDOWN);
}

}  // namespace

// A client joining a session takes the warm-up from the session's times (the
// round starts at the warm-up's end while one runs) and keeps it through its
// first load; later loads alternate as the server's do.
TEST_F(NetMissionTest, AJoiningClientTakesTheWarmUpOfTheSession) {
    NetworkClient* local = Make(2, 0, 1);
    ASSERT_NE(local, nullptr);
    NetManager_SetServer(0);
    NetManager_SetLocalClientID(-1);  // not yet connected while it joins
    NetManager_GetSessionInfo()->warmup = 5;
    const std::string level = NetMissionTest_Mission(1);
    struct Case {
        int32_t startFromNow;
        int warm;
    };
    const Case cases[] = {{4000, 1}, {-1000, 0}};
    for (const Case& c : cases) {
        NetMission_TakeJoinTimes(NetManager_GetNetTime() + c.startFromNow, NetManager_GetNetTime() + 60000);
        EXPECT_EQ(NetMission_IsWarmup(), c.warm) << c.startFromNow;
        NetManager_SetLocalClientID(2);
        Load(level);
        EXPECT_EQ(NetMission_IsWarmup(), c.warm) << "the first load keeps the session's word";
        if (c.warm) {
            EXPECT_EQ(NetMission_GetSecondsLeft(), 4);
        }
        Task_Delete(Mission());
        LevelQTaskID_ClearAllDefined();
        Load(level);
        EXPECT_EQ(NetMission_IsWarmup(), 1 - c.warm) << "the next load alternates";
        Task_Delete(Mission());
        LevelQTaskID_ClearAllDefined();
        NetManager_SetLocalClientID(-1);
    }
    NetManager_GetSessionInfo()->warmup = 0;
    NetManager_SetLocalClientID(0);
}
