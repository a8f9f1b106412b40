// Map 30's objectives with the real program: a dedicated server and two
// scripted players (tests/net/mission_peer.py) who take the objectives in
// order, the round's end and the map's restart with every player's
// carry-over; and tessavoor-tool play running a server and a client side by
// side. Every wait ends at a line of a log or of a script's output, or at a
// process's end, with a deadline.
#include "game_programs.h"
#include "tool_run.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <thread>

namespace {

class MissionPlayTest : public GameProgramTest {
protected:
    // The chain script in a game folder of its own; its lines go to program.out.
    JoinProgram& StartPlayers(int port) {
        JoinProgram& players =
            Start("players", {}, {std::string(TV_SOURCE_DIR) + "/tests/net/mission_peer.py", "chain", "--port",
                                  std::to_string(port), "--folder", "."},
                  false, "python3");
        players.logName = "program.out";
        return players;
    }
};

// The count of a text's occurrences.
int MissionPlay_Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) n++;
    return n;
}

// The client id of "spawned NAME ID POINT", -1 without the line.
int MissionPlay_SpawnedId(const std::string& lines, const std::string& name) {
    std::smatch match;
    const std::regex line("spawned " + name + " (\\d+) (\\d+)\n");
    return std::regex_search(lines, match, line) ? std::stoi(match[1].str()) : -1;
}

// The carry-over file of a player of map 30 in a game folder.
std::string MissionPlay_CarryOverFile(const std::string& folder, int networkId) {
    char name[64];
    std::snprintf(name, sizeof(name), "/savegames/missions/comp30%02d.qsc", networkId);
    return folder + name;
}

}  // namespace

/*
ada (team 0; bo is team 1) takes the signal mast and the north gateway by
standing in them; the server announces the objectives (31, then 33, each
naming ada as the one who did it) to both players, hands the C4 bomb to ada
(team 0's only player), and once her bomb at the relay box went off
announces the third (34), naming her as its planter; team 0 scores 1.
After the round's end countdown the server restarts the map: each player's
weapons were saved under its network id first, and the map is started
again.
*/
TEST_F(MissionPlayTest, TheAttackersTakeTheObjectivesInOrderAndTheMapRestartsWithEveryPlayer) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000",
                                             "lo timeout 600", "lo bombtime 1", "lo warmup 0"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    JoinProgram& players = StartPlayers(port);
    ASSERT_TRUE(players.WaitFor("ready\n")) << players.Describe() << server.Describe();
    const std::string lines = players.Log();

    const int ada = MissionPlay_SpawnedId(lines, "ada");
    const int bo = MissionPlay_SpawnedId(lines, "bo");
    ASSERT_GT(ada, 0) << lines;
    ASSERT_GT(bo, 0) << lines;
    // Alone on the server, each got the team asked for: ada attacks.
    EXPECT_NE(lines.find("attacker ada " + std::to_string(ada) + "\n"), std::string::npos) << lines;
    // The three objectives in the mission's order, to the attacker and to the defender.
    // The mast and the gateway were taken by ada, who stood in them.
    const std::string byAda = " " + std::to_string(ada) + "\n";
    const size_t first = lines.find("\nobjt 31" + byAda);
    const size_t second = lines.find("\nobjt 33" + byAda);
    // The relay box names ada too: she planted the bomb that went off there.
    const size_t third = lines.find("\nobjt 34" + byAda);
    ASSERT_NE(first, std::string::npos) << lines;
    ASSERT_NE(second, std::string::npos) << lines;
    ASSERT_NE(third, std::string::npos) << lines;
    EXPECT_LT(first, second) << lines;
    EXPECT_LT(second, third) << lines;
    EXPECT_EQ(MissionPlay_Count(lines, "\nobjt "), 3) << lines;
    for (const char* objective : {"bo objt 31 ", "bo objt 33 ", "bo objt 34 "}) {
        EXPECT_NE(lines.find(objective), std::string::npos) << objective << "\n" << lines;
    }
    EXPECT_LT(lines.find("bo objt 31 "), lines.find("bo objt 33 ")) << lines;
    EXPECT_LT(lines.find("bo objt 33 "), lines.find("bo objt 34 ")) << lines;
    // The bomb went to the attacker before the third objective.
    const size_t equip = lines.find("equi " + std::to_string(ada) + " ");
    EXPECT_NE(equip, std::string::npos) << lines;
    EXPECT_LT(equip, third) << lines;
    EXPECT_NE(lines.find("tscr 1 0\n"), std::string::npos) << lines;

    // The round is over: after its countdown the map starts again, the players' weapons saved by network id.
    EXPECT_TRUE(server.WaitUntil([](const std::string& log) { return MissionPlay_Count(log, "GameStarted true\n") >= 2; }))
        << server.Describe();
    for (int id : {ada, bo}) {
        EXPECT_TRUE(std::filesystem::exists(MissionPlay_CarryOverFile(server.dir, id))) << id << "\n"
                                                                                         << server.Describe();
    }

    tv::WriteWholeFile(players.dir + "/stop", "stop\n");
    EXPECT_EQ(players.WaitExit(), 0) << players.Describe();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}

namespace {

// The server's session record as the test peer's info query gives it ("FIELD VALUE").
std::map<std::string, std::string> MissionPlay_Info(int port) {
    int status = -1;
    const std::string out = Join_RunPeer("info --port " + std::to_string(port), &status);
    return status == 0 ? Join_Fields(out) : std::map<std::string, std::string>{};
}

// The round's start and the server's clock of the session record; false without an answer.
bool MissionPlay_Times(int port, long* start, long* now) {
    auto fields = MissionPlay_Info(port);
    if (fields.count("missionstart") == 0 || fields.count("servertime") == 0) return false;
    *start = std::stol(fields["missionstart"]);
    *now = std::stol(fields["servertime"]);
    return true;
}

/*
Asks for the session record until the test holds for its round start and
clock (a start in the future: the warm-up's end); false at the deadline or
when the server ended.
*/
template <typename Test>
bool MissionPlay_AskUntil(JoinProgram& server, int port, Test test, long* start) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline && server.Running()) {
        long now = 0;
        if (MissionPlay_Times(port, start, &now) && test(*start, now)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

/*
With a warm-up every second load of the map is a warm-up round: the first
load's round starts in the future (at the warm-up's end) and the warm-up's
end restarts the map at once; the second load's round has begun; a map
change through the telnet console makes the third load a warm-up again,
which again restarts the map at its end. Each warm-up is set far longer
than any run of the test, so that a query of the session record (each
starts a peer process) lands in it however loaded the machine is; the test
then ends it through the console's "warmup" setting, which times the
warm-up's end anew from the moment it is set.
*/
TEST_F(MissionPlayTest, EverySecondLoadIsAWarmUpWhoseEndRestartsTheMap) {
    const int port = Join_FreePort();
    const int telnetPort = Join_FreePort();
    ASSERT_GT(port, 0);
    ASSERT_GT(telnetPort, 0);
    const std::string settings = "user admin\npassword Quiet-Harbour-41\nport " + std::to_string(telnetPort) +
                                 "\nbind 127.0.0.1\nlogin_timeout 600\nidle_timeout 0\n";
    JoinProgram& server =
        Start("server", {"lo maxplayers 8", "lo autokick 0", "lo warmup 3600", "lo svport " + std::to_string(port)},
              {"ServerDedicated", "Level30", "Port" + std::to_string(port), "quiet"}, false, TV_GAME_PATH,
              {{"telnetd.cfg", settings}});
    auto loads = [&server](int count) {
        return server.WaitUntil([count](const std::string& log) { return MissionPlay_Count(log, "GameStarted true\n") >= count; });
    };
    ASSERT_TRUE(loads(1)) << server.Describe();
    std::unique_ptr<GameTelnet> session = GameTelnet_Connect(telnetPort, server);
    ASSERT_TRUE(session != nullptr) << server.Describe();
    ASSERT_TRUE(session->ReadUntil("username:")) << session->received;
    session->Send("admin");
    ASSERT_TRUE(session->ReadUntil("password:")) << session->received;
    session->Send("Quiet-Harbour-41");

    long warmupEnd = 0;
    // The first load: a warm-up whose round starts at its end, ahead of the clock.
    ASSERT_TRUE(MissionPlay_AskUntil(server, port, [](long start, long now) { return start > now; }, &warmupEnd))
        << server.Describe();
    EXPECT_EQ(MissionPlay_Count(server.Log(), "GameStarted true\n"), 1) << server.Describe();
    // A second's warm-up from now: its end restarts the map, the second load's round starts at once.
    session->Send("sv warmup 1");
    ASSERT_TRUE(loads(2)) << session->received << server.Describe();
    long roundStart = 0;
    ASSERT_TRUE(MissionPlay_AskUntil(server, port, [warmupEnd](long start, long) { return start != warmupEnd; },
                                     &roundStart))
        << server.Describe();
    long now = 0;
    ASSERT_TRUE(MissionPlay_Times(port, &roundStart, &now));
    EXPECT_LE(roundStart, now);
    EXPECT_EQ(MissionPlay_Count(server.Log(), "GameStarted true\n"), 2) << server.Describe();

    // Outside a warm-up the setting only waits for the next load, which the map change makes a warm-up again.
    session->Send("sv warmup 3600");
    session->Send("sv gotomap 30");
    ASSERT_TRUE(loads(3)) << session->received << server.Describe();
    long again = 0;
    EXPECT_TRUE(MissionPlay_AskUntil(server, port, [](long start, long now) { return start > now; }, &again))
        << server.Describe();
    EXPECT_EQ(MissionPlay_Count(server.Log(), "GameStarted true\n"), 3) << server.Describe();
    session->Send("sv warmup 1");
    EXPECT_TRUE(loads(4)) << session->received << server.Describe();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}

namespace {

class MissionPlayToolTest : public GameProgramTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tv_pair_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folders_ = pattern;
        game_ = tv::MakeLinkedSampleFolder("tv_pairgame");
        ASSERT_FALSE(game_.empty());
    }
    void TearDown() override {
        GameProgramTest::TearDown();
        std::error_code error;
        std::filesystem::remove_all(folders_, error);
        std::filesystem::remove_all(game_, error);
    }
    // The tool's play with --server-and-client in a game folder of links to
    // the sample (what the pair itself writes stays there).
    std::string PlayCommand(const std::string& arguments) const {
        return std::string("cd ") + game_.string() + " && ASAN_OPTIONS=detect_leaks=0 exec " + TV_TOOL_PATH +
               " play --server-and-client " + arguments;
    }
    // A run to its end: its output (errors appended) and status.
    std::string Play(const std::string& arguments, int* status) { return Join_RunCommand(PlayCommand(arguments), status); }
    std::string folders_;
    std::filesystem::path game_;
};

// The values a watch printed on the lines of one run ("server" or "client"), each change once, from the
// map's load on (before it, with no mission, the client's watch reads 0).
std::vector<int> MissionPlay_Watched(const std::string& out, const std::string& run) {
    std::vector<int> values;
    const std::regex line(run + " \\d+: watch NetMission_eCurrentObjective = (\\d+)\\.000000\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
        const int value = std::stoi((*it)[1].str());
        if ((values.empty() && value != 0) || (!values.empty() && values.back() != value)) values.push_back(value);
    }
    return values;
}

}  // namespace

/*
A dedicated server of map 30 and a client named cy run side by side, each in
its own copy of the game folder, printing the current objective at every
step. Two scripted players join the server and the attacker takes the mast
and the gateway: both runs print the chain 1, 2, 3. Told to quit, the pair
ends the client's run and then the server's.
*/
TEST_F(MissionPlayToolTest, TheServerAndTheClientPrintTheObjectiveChain) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& pair = Start("pair", {}, {"-c", PlayCommand("--port " + std::to_string(port) + " --player cy --folders " +
                                                              folders_ + " --steps 100000 --watch NetMission_eCurrentObjective")},
                              false, "sh");
    pair.logName = "program.out";
    ASSERT_TRUE(pair.WaitFor("server 1: flow event 4 mission 30\n")) << pair.Describe();
    ASSERT_TRUE(pair.WaitUntil([](const std::string& out) {
        return std::regex_search(out, std::regex("client \\d+: watch NetMission_eCurrentObjective = 1\\.000000\n"));
    })) << pair.Describe();
    JoinProgram& players =
        Start("players", {}, {std::string(TV_SOURCE_DIR) + "/tests/net/mission_peer.py", "chain", "--port",
                              std::to_string(port), "--folder", ".", "--objectives", "2"},
              false, "python3");
    players.logName = "program.out";
    ASSERT_TRUE(players.WaitFor("ready\n")) << players.Describe() << pair.Describe();
    ASSERT_TRUE(pair.WaitUntil([](const std::string& out) { return MissionPlay_Watched(out, "client").size() >= 3; }))
        << pair.Describe();
    pair.Signal(SIGTERM);
    EXPECT_EQ(pair.WaitExit(), 0) << pair.Describe();
    const std::string out = pair.Log();
    EXPECT_EQ(MissionPlay_Watched(out, "server"), (std::vector<int>{1, 2, 3})) << out;
    EXPECT_EQ(MissionPlay_Watched(out, "client"), (std::vector<int>{1, 2, 3})) << out;
    EXPECT_NE(out.find("folders " + folders_ + "\n"), std::string::npos) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("client \\d+: flow event 4 "))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("client end \\d+ (running|quit)\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("server end \\d+ (running|quit)\n"))) << out;
    // The client's run ended before the server was told to.
    EXPECT_LT(out.find("client end "), out.find("server end ")) << out;
    // Each ran in its own folder, the client as cy.
    const std::string clientLog = tv::ReadWholeFile(folders_ + "/client/Multiplayer.log");
    EXPECT_NE(clientLog.find("Client connection success"), std::string::npos) << clientLog;
    EXPECT_NE(tv::ReadWholeFile(folders_ + "/server/Multiplayer.log").find("[cy]"), std::string::npos);
    tv::WriteWholeFile(players.dir + "/stop", "stop\n");
    EXPECT_EQ(players.WaitExit(), 0) << players.Describe();
}

// What the pair refuses before anything starts (status 2), and folders left from an earlier run (status 1).
TEST_F(MissionPlayToolTest, BadArgumentsAreRefused) {
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    std::filesystem::create_directories(folders_ + "/used/server");
    const std::vector<Case> cases = {
        {"--port 0", 2, "bad --port '0' (1 to 65535)"},
        {"--port 70000", 2, "bad --port '70000' (1 to 65535)"},
        {"--player 'a b'", 2, "bad --player 'a b'"},
        {"--shot 5:x.tga", 2, "--shot is not taken with --server-and-client"},
        {"--steps 0", 2, "bad step count '0'"},
        {"--steps 10 --at '11:eval 1'", 2, "the step is beyond --steps 10"},
        {"--port", 2, "--port needs a value"},
        {"--folders " + folders_ + "/used", 1, "/used/server exists"},
    };
    for (const Case& c : cases) {
        int status = -1;
        const std::string out = Play(c.arguments, &status);
        EXPECT_EQ(status, c.status) << c.arguments << "\n" << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.arguments << "\n" << out;
        // Nothing started: no line of a run.
        EXPECT_FALSE(std::regex_search(out, std::regex("(^|\n)(server|client) "))) << c.arguments << "\n" << out;
    }
}
