// Peers that do not keep their side of the transport, against the real
// program as a dedicated server of map 30: one that stops acknowledging
// while a flood of chat is relayed to it (tests/net/flood_peers.py), and a
// real client whose game is killed and started again on the same port.
// Every wait ends at a log line or the script's end, with a deadline.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "game_programs.h"

namespace {

class NetQueuePeersTest : public GameProgramTest {};

// The numbers of the script's "second S sent N relayed R rss KB" lines.
struct NetQueuePeers_Second {
    int second, sent, relayed, rss;
};

std::vector<NetQueuePeers_Second> NetQueuePeers_Seconds(const std::string& out) {
    std::vector<NetQueuePeers_Second> seconds;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        NetQueuePeers_Second s{};
        if (std::sscanf(line.c_str(), "second %d sent %d relayed %d rss %d", &s.second, &s.sent, &s.relayed,
                        &s.rss) == 4) {
            seconds.push_back(s);
        }
    }
    return seconds;
}

int NetQueuePeers_Id(const std::string& out, const std::string& who) {
    const size_t at = out.find("joined " + who + " ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 8 + who.size());
}

}  // namespace

/*
A floods 40,000 chat lines; B stays alive but acknowledges nothing, so every
line relayed to B waits in B's queue. The queue stops at its bound (4,096
messages): the server logs why and drops B, C is told that B left, every
line still reaches C (none lost when the server's hold of received
messages fills: such a packet is left unacknowledged and comes again), and
the server's memory stays flat once B's queue met its bound.
*/
TEST_F(NetQueuePeersTest, APeerThatDoesNotAcknowledgeIsDroppedAtTheQueuesBound) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    // Freed blocks are handed back at once in a sanitizer build, so that resident memory shows what is held.
    JoinProgram& server = Start("server",
                                {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                 "lo svport " + std::to_string(port)},
                                {"ServerDedicated", "Level30", "Port" + std::to_string(port), "quiet"}, false,
                                TV_GAME_PATH, {},
                                {{"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=1:intercept_tls_get_addr=0"}});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string out = Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR +
                                                "/tests/net/flood_peers.py flood --messages 40000 --port " +
                                                std::to_string(port) + " --pid " + std::to_string(server.pid),
                                            &status);
    ASSERT_EQ(status, 0) << out << server.Describe();
    const int b = NetQueuePeers_Id(out, "B");
    ASSERT_GT(b, 0) << out;
    const std::string B = "[" + std::to_string(b) + "]";
    EXPECT_TRUE(server.WaitFor("Network: guaranteed queue to " + B + " is full (4096 messages"))
        << out << server.Describe();
    EXPECT_TRUE(server.WaitForLine("Server: dropping " + B + "[B]: ", "guaranteed messages")) << server.Describe();
    EXPECT_NE(out.find("relayed 40000 of 40000\n"), std::string::npos) << out;
    EXPECT_NE(out.find("b-depl 1\n"), std::string::npos) << out;
    // Memory: from the first second after B's queue met its bound (5,000 lines relayed) to the flood's
    // end the server grows by less than B's queue would have grown unbounded (35,000 packets of 272
    // bytes, with their records over 15 MB). What may grow meanwhile is bounded elsewhere: the hold
    // of received messages the game fills while it buffers (1,024 slots of 8 KB) and allocator pages.
    const std::vector<NetQueuePeers_Second> seconds = NetQueuePeers_Seconds(out);
    int baseRss = -1, endRss = -1;
    for (const NetQueuePeers_Second& s : seconds) {
        if (s.relayed >= 5000 && baseRss < 0) baseRss = s.rss;
    }
    ASSERT_EQ(std::sscanf(out.substr(out.find("\nrss ")).c_str(), "\nrss %d", &endRss), 1) << out;
    if (baseRss > 0 && endRss > 0) {
        EXPECT_LT(endRss - baseRss, 12 * 1024) << out;
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}

/*
A real client joins, its game is killed (no leave message) and started again
on the same client port. The server takes the second connect from that
address for a restarted game: the old player is dropped, and the new game
joins as a new player with fresh numbers and gets its INIT.
*/
TEST_F(NetQueuePeersTest, AClientRestartedOnTheSamePortJoinsAgain) {
    const int port = Join_FreePort();
    const int clientPort = Join_FreePort();
    ASSERT_GT(port, 0);
    ASSERT_GT(clientPort, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    const std::vector<std::string> config = {"lo clport " + std::to_string(clientPort), "lo idlemax 600000",
                                             "lo timeout 600"};
    const std::vector<std::string> arguments = {"IP127.0.0.1", "Port" + std::to_string(port), "Playerdora",
                                                "Window", "quiet"};
    JoinProgram& first = Start("dora", config, arguments, true);
    ASSERT_TRUE(first.WaitFor("Local client [1] has been created\n")) << first.Describe() << server.Describe();
    ASSERT_TRUE(server.WaitFor("Client[1][dora] created locally\n")) << server.Describe();
    first.Kill();
    JoinProgram& second = Start("dora2", config, arguments, true);
    EXPECT_TRUE(server.WaitForLine("its player [1] restarted its game and is removed", "")) << server.Describe();
    EXPECT_TRUE(server.WaitFor("Server: dropping [1][dora]: its address connected again\n")) << server.Describe();
    // The new game gets a fresh id from the pool's front (the old one went back to its end) and its INIT.
    ASSERT_TRUE(second.WaitFor("Local client [2] has been created\n")) << second.Describe() << server.Describe();
    EXPECT_TRUE(server.WaitFor("Client[2][dora] created locally\n")) << server.Describe();
    second.Signal(SIGTERM);
    second.WaitExit();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}

/*
A server whose settings file holds values outside their ranges: each is
brought to the nearer end with a warning naming the setting and the range,
and the server info a peer asks for and the file the server writes back at
its end hold the value in force (the score limits are a byte on the wire).
*/
TEST_F(NetQueuePeersTest, SettingsOutsideTheirRangeAreTheValueInForceEverywhere) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers -5", "lo maprounds 200", "lo mapteamscore 500",
                                             "lo fillpercent 1000", "lo timeout -3", "lo moneycap -10"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string info = Join_RunPeer("info --port " + std::to_string(port), &status);
    ASSERT_EQ(status, 0) << info << server.Describe();
    const auto fields = Join_Fields(info);
    EXPECT_EQ(fields.at("maxplayers"), "1") << info;
    EXPECT_EQ(fields.at("roundlimit"), "127") << info;
    EXPECT_EQ(fields.at("scorelimit"), "127") << info;
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
    const std::string warnings = tv::ReadWholeFile(server.dir + "/warninglog.txt") + server.Errors();
    for (const char* line : {"Setting maxplayers: -5 is outside 1..32, 1 is kept",
                             "Setting maprounds: 200 is outside 0..127, 127 is kept",
                             "Setting mapteamscore: 500 is outside 0..127, 127 is kept",
                             "Setting fillpercent: 1000 is outside 0..100, 100 is kept",
                             "Setting timeout: -3 is outside 5..86400, 5 is kept",
                             "Setting moneycap: -10 is outside 0..1000000, 0 is kept"}) {
        EXPECT_NE(warnings.find(line), std::string::npos) << line << "\n" << warnings;
    }
    const std::string saved = tv::ReadWholeFile(server.dir + "/networkconfig.cfg");
    for (const char* line : {"lo maxplayers 1\r\n", "lo maprounds 127\r\n", "lo mapteamscore 127\r\n",
                             "lo fillpercent 100\r\n", "lo timeout 5\r\n", "lo moneycap 0\r\n"}) {
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    }
}
