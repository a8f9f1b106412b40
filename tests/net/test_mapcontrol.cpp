// The map cycle and the map control: the next map, the cycle's console
// commands and menu functions, the limits and the texts that show them, the
// configuration lines of the cycle, and the menus' shared random number.
#include <stdlib.h>

#include <filesystem>

#include "../support/temp_dir.h"
#include "core/file.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "menus/language.h"
#include "net/mapcontrol.h"
#include "net/menunatives.h"
#include "net/networkcommand.h"
#include "script/script_expr.h"
#include "team_test.h"

namespace {

// The test's missions: three multiplayer maps and one single-player mission.
constexpr int32_t kMapA = 30;
constexpr int32_t kMapB = 11;
constexpr int32_t kMapC = 12;

// Spells out the first four characters of `kind` as separate quoted arguments, so "MULT" becomes
// "M", "U", "L", "T". `kind` must therefore hold at least four characters, as the loop does not
// look for the end of the string.
std::string MapTest_Define(int id, const char* kind, const char* name) {
    std::string text = "DefineMission(" + std::to_string(id) + ", ";
    for (int i = 0; i < 4; i++) text += std::string("\"") + kind[i] + "\", ";
    return text + "\"" + name +
           "\", \"Text\", \"t8\", \"missions/x\", \"locations/town\", \"levels/terrain\", \"town\", \"terrain\", "
           "\"pic.jpg\");\n";
}

// The missions are loaded once for the whole suite, while the cycle, the limits and the console
// caller are put back around each test. Tests may change the mission id and the mode freely,
// because both are saved in SetUp and restored in TearDown.
class MapControlTest : public teamtest::TeamFixture {
protected:
    static void SetUpTestSuite() {
        TeamFixture::SetUpTestSuite();
        std::filesystem::create_directories("maptest/a");
        std::filesystem::create_directories("maptest/b");
        std::filesystem::create_directories("maptest/c");
        std::filesystem::create_directories("maptest/d");
        // The folders are numbered out of order on purpose: a, b, c hold 30, 12, 11, so an
        // available list in the order of loading would differ from one ordered by id.
        tv::WriteWholeFile("maptest/a/mission.qsc", MapTest_Define(30, "MULT", "Courtyard"));
        tv::WriteWholeFile("maptest/b/mission.qsc", MapTest_Define(12, "MULT", "Harbour"));
        tv::WriteWholeFile("maptest/c/mission.qsc", MapTest_Define(11, "MULT", "Rooftops"));
        tv::WriteWholeFile("maptest/d/mission.qsc", MapTest_Define(5, "TWNX", "Depot Watch"));
        Mission_LoadFolder("LOCAL:maptest");
        // Must follow the loading of the folder, since the available list is built from the
        // missions defined by then.
        MapList_BuildAvailable();
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all("maptest");
        std::filesystem::create_directories("maptest");
        // The folder is loaded once more while it is empty, before it is removed for good and the
        // available list is rebuilt, so that the suite's maps do not stay behind for other suites.
        Mission_LoadFolder("LOCAL:maptest");
        std::filesystem::remove_all("maptest");
        MapList_BuildAvailable();
        TeamFixture::TearDownTestSuite();
    }
    void SetUp() override {
        TeamFixture::SetUp();
        missionId_ = Game_GetMissionID();
        mode_ = Game_GetMode();
        MapControl_Reset();
        // Caller -1 stands for the local console; a number from 0 up is a remote player.
        NetworkCommand_SetCaller(-1);
        NetworkCommand_SetResultText("");
    }
    void TearDown() override {
        MapControl_Reset();
        NetworkCommand_SetCaller(-1);
        Game_SetMissionID(missionId_);
        Game_SetMode(mode_);
        TeamFixture::TearDown();
    }
    // A console line as the local console runs it; the result line it left.
    std::string Local(const char* line) {
        // Cleared first, so that a command which leaves no answer gives an empty text and not the
        // answer of the line before.
        NetworkCommand_SetResultText("");
        NetworkCommand_RunLine(line);
        return NetworkCommand_GetResultText();
    }
    // An expression evaluated for a remote caller (the server itself: 0).
    std::string Remote(const char* expression, int32_t caller = 0) {
        NetworkCommand_SetResultText("");
        // The caller is set only around the evaluation. If it were left standing, the next console
        // line or Eval would be judged by a remote player's rights.
        NetworkCommand_SetCaller(caller);
        double value = 0.0;
        Script_EvalRealText(expression, &value);
        NetworkCommand_SetCaller(-1);
        return NetworkCommand_GetResultText();
    }
    // Replaces the whole cycle in the given order. An id may be given twice and then stands in the
    // cycle twice.
    void Cycle(std::initializer_list<int32_t> ids) {
        MapList_ClearActive();
        for (int32_t id : ids) MapList_AppendActive(id);
    }
    // Reads the cycle back by index, so that comparisons cover the order and the duplicates as
    // well as the ids.
    std::vector<int32_t> Active() {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < NetManager_GetActiveMapCount(); i++) ids.push_back(NetManager_GetActiveMapID(i));
        return ids;
    }
    // Runs with the caller left by SetUp or Remote, which is the local one. An expression that
    // writes no value reads as 0.0.
    double Eval(const char* expression) {
        double value = 0.0;
        Script_EvalRealText(expression, &value);
        return value;
    }
    // Sets the configuration, derives the limits from it and starts the map, in that order, since
    // the limits are taken from the configuration and the map then begins at round 1. Zero turns a
    // limit off; the time is given in minutes and kept in milliseconds.
    void Limits(int32_t rounds, int32_t minutes, int32_t score) {
        NetworkConfig_Get()->mapRounds = rounds;
        NetworkConfig_Get()->mapTime = minutes;
        NetworkConfig_Get()->mapTeamScore = score;
        MapControl_SetLimits();
        MapControl_StartMap();
    }
    std::string Report() {
        char text[128];
        MapControl_GetReportText(text, int32_t(sizeof(text)));
        return text;
    }
    std::string State() {
        char text[256];
        MapControl_GetStateText(text, int32_t(sizeof(text)));
        return text;
    }
    // A key without a text stands for itself, so the expected lines can be put together without a
    // loaded language, provided the state text falls back in the same way.
    static std::string Lang(const char* key) {
        const char* text = Language_GetText(key);
        return text != nullptr ? text : key;
    }
    int32_t missionId_ = 0;
    int32_t mode_ = 0;
};

// Mission 5 is loaded too but is not of the kind "MULT", so three of the four definitions remain,
// in rising order of id.
TEST_F(MapControlTest, TheAvailableListHoldsTheMultiplayerMapsById) {
    ASSERT_EQ(MapList_GetAvailableCount(), 3);
    EXPECT_EQ(MapList_GetAvailableID(0), 11);
    EXPECT_EQ(MapList_GetAvailableID(1), 12);
    EXPECT_EQ(MapList_GetAvailableID(2), 30);
}

// The cycle {30, 11, 30} with map 30 running shows the rule: going on from the first 30 would give
// 11, but the last one stands at the end, so the search wraps round to 30.
TEST_F(MapControlTest, TheNextMapFollowsTheLastOccurrenceOfTheCurrentOne) {
    struct Case {
        std::vector<int32_t> cycle;
        int32_t current, next;
    };
    const Case cases[] = {
        {{kMapA}, kMapA, kMapA},
        {{kMapA}, kMapB, kMapA},
        {{kMapA, kMapB, kMapA}, kMapA, kMapA},
        {{kMapA, kMapB, kMapA}, kMapB, kMapA},
        {{kMapA, kMapB}, kMapA, kMapB},
        {{kMapA, kMapB, kMapC}, kMapB, kMapC},
        {{kMapB, kMapC}, kMapA, kMapB},
        {{kMapB, kMapC}, 5, kMapB},  // current map outside the cycle: its first map
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        MapList_ClearActive();
        for (int32_t id : c.cycle) MapList_AppendActive(id);
        Game_SetMissionID(c.current);
        const MissionDef* next = NetManager_GetNextMapID();
        // Stops the test before the pointer is read, since a null result is a regular answer.
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->missionID, c.next);
    }
    MapList_ClearActive();
    // An empty cycle has no next map, so callers must be ready for null.
    EXPECT_EQ(NetManager_GetNextMapID(), nullptr);
}

TEST_F(MapControlTest, ActivateAndDeactivateAnswerOnTheLocalConsoleOnly) {
    EXPECT_EQ(Local("lo activatemap 30"), "Map added to list");
    EXPECT_EQ(Local("lo activatemap 30"), "Map already active or does not exist");
    EXPECT_EQ(Local("lo activatemap 999"), "Map already active or does not exist");
    EXPECT_EQ(Local("lo NetManager_SetMapActive 11"), "Map added to list");
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapA, kMapB}));
    // Even caller 0, the server itself, is refused when the call comes in remotely, and the
    // refusal must leave the cycle as it was.
    EXPECT_EQ(Remote("activatemap(12)"), "Available to local only");
    EXPECT_EQ(Remote("deactivatemap(30)"), "Available to local only");
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapA, kMapB}));
    // Duplicates made through the menu functions: only the first goes.
    Eval("NetManager_MoveItemToActiveList(30)");
    // The cycle is {30, 11, 30} here. Removing the first 30 leaves {11, 30}, the second call
    // leaves {11}, and the third finds nothing to remove.
    EXPECT_EQ(Local("lo deactivatemap 30"), "Map removed from list");
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapB, kMapA}));
    EXPECT_EQ(Local("lo deactivatemap 30"), "Map removed from list");
    EXPECT_EQ(Local("lo deactivatemap 30"), "Map already inactive");
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapB}));
}

TEST_F(MapControlTest, MenuFunctionsEditTheCycle) {
    EXPECT_EQ(Eval("NetManager_MoveItemToActiveList(30)"), 2.0);
    Eval("NetManager_MoveItemToActiveList(11)");
    Eval("NetManager_MoveItemToActiveList(12)");
    Eval("NetManager_MoveItemToActiveList(999)");  // no definition: refused
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapA, kMapB, kMapC}));
    EXPECT_EQ(Eval("NetManager_GetActiveMapCount()"), 3.0);
    EXPECT_EQ(Eval("NetManager_GetNumberOfMissionsInActiveList()"), 3.0);
    // Moving up swaps a map with the one before it: {30, 11, 12} becomes {30, 12, 11}.
    Eval("NetManager_MoveActiveListItemUp(12)");
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapA, kMapC, kMapB}));
    Eval("NetManager_MoveActiveListItemUp(30)");  // first: stays
    // The first map did not wrap round to the end when moved up, so moving it down swaps it with
    // 12 and gives {12, 30, 11}.
    Eval("NetManager_MoveActiveListItemDown(30)");
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapC, kMapA, kMapB}));
    Eval("NetManager_MoveActiveListItemDown(11)");  // last: stays
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapC, kMapA, kMapB}));
    // Makes the cycle {12, 30, 11, 12}. The next call must take out both 12s, unlike the console's
    // deactivatemap, which removes one at a time.
    Eval("NetManager_MoveItemToActiveList(12)");
    EXPECT_EQ(Eval("NetManager_MoveItemToAvailableList(12)"), 2.0);  // every item with the id
    EXPECT_EQ(Active(), (std::vector<int32_t>{kMapA, kMapB}));
    EXPECT_EQ(Eval("NetManager_ClearActiveList()"), 1.0);
    EXPECT_TRUE(Active().empty());
}

TEST_F(MapControlTest, MapCommandsKeepTheirRights) {
    Game_SetMissionID(kMapA);
    EXPECT_EQ(Local("lo restartmap"), "Not remote or not authorized");
    EXPECT_EQ(Local("lo listmaps"), "Not on server or not remote eval");
    EXPECT_EQ(Remote("restartmap()", 5), "Not remote or not authorized");  // no such player
    EXPECT_EQ(Remote("gotomap(12)", 5), "Not authorized to change map");
    Local("lo gotomap 12");  // outside "sv": nothing happens
    EXPECT_EQ(Game_GetMissionID(), kMapA);
    // Caller 0 has the right to change the map, so here it is the lack of a definition that stops
    // the change.
    Remote("gotomap(999)");
    EXPECT_EQ(Game_GetMissionID(), kMapA);
    EXPECT_GE(teamtest::CountLogged("Map 999 has no definition"), 1);
}

TEST_F(MapControlTest, GotoMapOutsideTheCycleThenGotoNextGivesTheFirstMap) {
    Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
    // Map 12 is left out of the cycle, so after gotomap 12 there is no place to go on from and
    // gotonext must begin at 30.
    Cycle({kMapA, kMapB});
    Game_SetMissionID(kMapA);
    Remote("gotomap(12)");
    EXPECT_EQ(Game_GetMissionID(), kMapC);
    EXPECT_EQ(NetManager_GetSessionInfo()->mapId, kMapC);
    EXPECT_EQ(MapControl_IsLoading(), 1);  // until the new level has loaded
    EXPECT_EQ(teamtest::CountLogged("MapControl_SetLoading(): set toTRUE"), 1);
    Remote("gotonext()");
    EXPECT_EQ(Game_GetMissionID(), kMapA);
    // An empty cycle plays the current map again.
    MapList_ClearActive();
    Remote("gotonext()");
    EXPECT_EQ(Game_GetMissionID(), kMapA);
    EXPECT_EQ(teamtest::CountLogged("The map cycle is empty, restarting the current map"), 1);
}

// A client follows the server's change once the server's team score says it is loading.
TEST_F(MapControlTest, AClientChangesMapWhenTheServerLoads) {
    Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
    // Makes this machine a client with player 2 as its own.
    NetManager_SetServer(0);
    NetManager_SetLocalClientID(2);
    Make(2, 0, 1);
    Game_SetMissionID(kMapA);
    // The loading state is delivered before the change is asked for, because nothing in this test
    // could deliver it while the client waits.
    MapControl_TakeScoreState(1, -1, 1);
    EXPECT_EQ(WaitUntilState(1, 2.0f, 0.15f, 50.0f), 1);
    EXPECT_EQ(Remote("NetManager_GotoMap(12)", 0), "Restartmap received");
    EXPECT_EQ(teamtest::CountLogged("Waiting for server to start loading map..."), 1);
    EXPECT_EQ(Game_GetMissionID(), kMapC);
    EXPECT_EQ(NetManager_GetBufferingDepth(), -1);  // buffering back off
    // Another player than the server has no rights on a client.
    EXPECT_EQ(Remote("NetManager_GotoMap(30)", 3), "Not authorized to change map");
    EXPECT_EQ(Game_GetMissionID(), kMapC);
    // No silence allowed: the wait for the other flag gives up at once.
    EXPECT_EQ(WaitUntilState(0, 0.01f, 0.01f, 0.0f), 0);
}

TEST_F(MapControlTest, ALimitsChangeResetsEveryAccount) {
    Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
    // The start money is above the cap, so a reset account must hold the smaller number, 15000.
    // Player 2 begins at 300, which shows that the reset also raises an account.
    NetworkConfig_Get()->moneyStart = 20000;
    NetworkConfig_Get()->moneyCap = 15000;
    NetworkClient* a = Make(1, 0);
    NetworkClient* b = Make(2, 1);
    a->account = 15000;
    b->account = 300;
    a->stats.frags = 4;
    b->teamKills = 2;
    NetManager_ServerGotoMap(kMapB);
    // Every other player is told to follow, after the team score that says the server loads.
    int requests = 0;
    // Other messages may carry the same tag, so only those whose fourth word is the new map's id
    // count. The size is tested first to keep the index in range.
    for (const teamtest::SentMessage& m : Sent("LIST")) requests += m.words.size() > 3 && m.words[3] == 11 ? 1 : 0;
    EXPECT_EQ(requests, 2);
    EXPECT_GE(Sent("TSCR").size(), 1u);
    EXPECT_EQ(a->account, 15000);
    EXPECT_EQ(b->account, 15000);
    EXPECT_EQ(a->stats.frags, 0);
    EXPECT_EQ(b->teamKills, 0);
    EXPECT_EQ(Game_GetMissionID(), kMapB);
}

TEST_F(MapControlTest, RoundScoreAndTimeLimits) {
    // Without a state a map is never over, and both texts say that data is missing instead of
    // showing zeros.
    EXPECT_EQ(MapControl_IsMapOver(), 0);  // no state yet
    EXPECT_EQ(Report(), "NO DATA");
    EXPECT_EQ(State(), Lang("mp/MapState") + " [" + Lang("mp/WaitingforData") + "...]");
    Limits(3, 0, 0);
    // The map starts in round 1 and the loop moves on twice, so round 3 of 3 is still being played
    // when it ends. Reaching the round limit does not end the map; passing it does.
    for (int round = 1; round <= 3; round++) {
        EXPECT_EQ(MapControl_IsMapOver(), 0) << round;
        if (round < 3) MapControl_NextRound();
    }
    MapControl_NextRound();  // the fourth round begins
    EXPECT_EQ(MapControl_IsMapOver(), 1);
    // Time limit 0: none.
    EXPECT_EQ(State(), Lang("mp/MapState") + " [" + Lang("mp/Round") + " (3/3) " + Lang("mp/Score") + " " +
                           Lang("mp/OFF") + " " + Lang("mp/Time") + " " + Lang("mp/OFF") + "]");
    // The round shown stops at the limit although the fourth has begun. The parts for score and
    // time are empty, but their two separators of two spaces each remain.
    EXPECT_EQ(Report(), "roundlimit_3/3    ");
    Limits(0, 0, 2);
    // A score ends the map as soon as it equals the limit, unlike the rounds. The answer follows
    // the present score, so taking a point away opens the map again.
    TeamManager_SetScore(1, 2);
    EXPECT_EQ(MapControl_IsMapOver(), 1);
    TeamManager_SetScore(1, 1);
    EXPECT_EQ(MapControl_IsMapOver(), 0);
    TeamManager_SetScore(1, 0);
}

TEST_F(MapControlTest, ReportAndStatusLinesCountDownToZero) {
    // Set before the map starts, because the start time is taken from the net time. Five minutes
    // are 300000 ms, so the map ends at 400000.
    NetManager_SetNetTime(100000);
    Limits(3, 5, 3);
    EXPECT_EQ(Report(), "roundlimit_1/3  scorelimit_0/3  timeleft_05:00");
    struct Case {
        int32_t now;
        const char* left;
        int over;
    };
    // The time left is cut down to whole seconds: 299500 ms after the start, 500 ms remain and
    // show as 00:00. The map is not yet over at exactly 300000 ms, so 00:00 can be seen while play
    // goes on.
    const Case cases[] = {
        {100000 + 299000, "00:01", 0},
        {100000 + 299500, "00:00", 0},  // the last second
        {100000 + 300000, "00:00", 0},
        {100000 + 301000, "00:00", 1},  // past the end: never negative
        {100000 + 900000, "00:00", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        NetManager_SetNetTime(c.now);
        EXPECT_EQ(Report(), std::string("roundlimit_1/3  scorelimit_0/3  timeleft_") + c.left);
        // The closing bracket in the search text ties the time to the end of the state line.
        EXPECT_NE(State().find(std::string(" ") + c.left + "]"), std::string::npos) << State();
        EXPECT_EQ(MapControl_IsMapOver(), c.over);
    }
}

TEST_F(MapControlTest, CountLimitsStayWithinASignedByte) {
    struct Case {
        int32_t setting, limit;
    };
    // Zero and negative settings both become -1, which means no limit. Settings above 127 are held
    // at 127, since 200 stored in a signed byte would read back as -56 and so look like no limit.
    const Case cases[] = {{0, -1}, {1, 1}, {127, 127}, {128, 127}, {200, 127}, {-5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Limits(c.setting, 0, c.setting);
        EXPECT_EQ(MapControl_Get()->roundLimit, c.limit);
        EXPECT_EQ(MapControl_Get()->scoreLimit, c.limit);
        EXPECT_EQ(MapControl_IsMapOver(), 0);  // a fresh map is never over at once
    }
    // The session record carries them as signed bytes and a client reads them back.
    Limits(200, 7, 5);
    NetworkSessionInfo info{};
    MapControl_WriteSettings(&info);
    // Forgets the state between writing and reading, so the values checked below can only come
    // from the record.
    MapControl_InvalidateState();
    MapControl_ReadSettings(&info);
    EXPECT_EQ(MapControl_Get()->roundLimit, 127);
    EXPECT_EQ(MapControl_Get()->scoreLimit, 5);
    EXPECT_EQ(MapControl_Get()->timeLimit, 7 * 60000);
    EXPECT_EQ(MapControl_Get()->hasState, 1);
}

TEST_F(MapControlTest, TheConfigurationReplaysTheCycle) {
    Cycle({kMapA, kMapB, kMapA});
    // mkdtemp writes the folder's name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/tv_cycle_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/cycle.cfg";
    FileHandle* file = File_Open("w", path.c_str());
    ASSERT_NE(file, nullptr);
    NetManager_WriteActiveMaps("activatemap", file);
    File_Close(file);
    // One line per entry in cycle order, with the repeated map written twice and each line ended
    // by CR LF.
    EXPECT_EQ(tv::ReadWholeFile(path), "lo activatemap 30\r\nlo activatemap 11\r\nlo activatemap 30\r\n");
    std::filesystem::remove_all(pattern);
}

TEST_F(MapControlTest, TheSharedRandomNumber) {
    MenuNatives_SeedRandom();
    struct Case {
        const char* expression;
        double value;
    };
    // The results agree with the remainder of the shared number plus one. 0x53C7834D is
    // 1405584205: divided by 5 it leaves 0, giving 1, and divided by 7 it leaves 4, giving 5. A
    // wrong count of arguments gives 0, and a range below 1 gives -1.
    const Case cases[] = {
        {"NetManager_GetRandom(5)", 1.0}, {"NetManager_GetRandom(7)", 5.0}, {"NetManager_GetRandom(5, 7)", 0.0},
        {"NetManager_GetRandom()", 0.0},  {"NetManager_GetRandom(0)", -1.0}, {"NetManager_GetRandom(-3)", -1.0},
        {"NetManager_GetRandom(1)", 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // Still the seeded number after all the calls above, so asking for a random number does not
    // draw a new one.
    EXPECT_EQ(Eval("NetManager_RandomInt"), double(0x53C7834D));
    // Every map change draws once; two machines that change maps alike agree, and the value is never negative.
    std::vector<int32_t> first;
    for (int i = 0; i < 200; i++) {
        MenuNatives_NextRandom();
        first.push_back(NetManager_GetRandomValue());
        EXPECT_GE(first.back(), 0);
    }
    // Seeding again must restart the same sequence, which is what lets separate machines agree
    // without sending the number.
    MenuNatives_SeedRandom();
    for (int i = 0; i < 200; i++) {
        MenuNatives_NextRandom();
        EXPECT_EQ(NetManager_GetRandomValue(), first[size_t(i)]);
    }
}

}  // namespace

namespace {

TEST_F(MapControlTest, BodyAndFaceOfTheLocalPlayer) {
    EXPECT_EQ(Eval("NetManager_GetActiveBody(0)"), -1.0);
    EXPECT_EQ(Eval("NetManager_GetActiveFace()"), -1.0);
    // Both calls log the same line, the one naming the body, so the count is 2.
    EXPECT_EQ(teamtest::CountLogged("NetManager_GetActiveBody called with no local client."), 2);
    NetManager_SetLocalClientID(3);
    NetworkClient* local = Make(3, 1, 1);
    ASSERT_NE(local, nullptr);
    local->body = 2;
    struct Case {
        const char* expression;
        double value;
    };
    const Case cases[] = {
        {"NetManager_GetActiveBody(2)", 1.0},  // its team
        {"NetManager_GetActiveBody(0)", -1.0},
        {"NetManager_GetActiveFace()", 5.0},   // body 2, plus 3 off team 0
        {"NetManager_IsModelSelect()", 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    local->team = 0;
    // The team is read at the time of the call: on team 0 nothing is added, and body 2 gives face
    // 2 instead of 5.
    EXPECT_EQ(Eval("NetManager_GetActiveFace()"), 2.0);
}

}  // namespace
