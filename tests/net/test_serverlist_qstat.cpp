// Server lists seen by an independent browser: the distribution's query
// client (quakestat, from the "qstat" package, no part of this game) lists
// a dedicated server of map 30 with one scripted player through both
// protocols: the backslash query on the game port and the eye query on the
// game port + 123. Then floods of the short "\status\" query from one IP and
// from many show that the rate limits, not the query's size, bound what
// leaves. The case is skipped when quakestat is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_programs.h"

namespace {

class ServerListQstatTest : public GameProgramTest {};

// quakestat's raw output as lines ("-raw ," separates the fields by commas).
std::vector<std::string> Qstat_Lines(const std::string& protocol, int port, int* status) {
    const std::string out = Join_RunCommand("quakestat -timeout 5 -retry 5 -R -P -raw , -" + protocol +
                                                " 127.0.0.1:" + std::to_string(port),
                                            status);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> Qstat_Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

std::string Qstat_Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

/*
Both protocols: the server line names the server, its map, its maximum and
one player; the rules line holds the game's rules; the player line names
the joined player. Then 200 queries from one IP get the per-IP burst of 8
answers, and 4 from each of 64 IPs no more than the second's 64 KiB
budget (two seconds' worth when the burst straddles a second).
*/
TEST_F(ServerListQstatTest, AnIndependentBrowserListsTheServerThroughBothProtocols) {
    int status = -1;
    Join_RunCommand("quakestat -h", &status);
    if (status == 127) {
        GTEST_SKIP() << "quakestat is not installed (apt package \"qstat\"; scripts/install-deps.sh installs it)";
    }
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 12", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo svname(\"Harbour Lists\");"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    ASSERT_TRUE(server.WaitFor("ASE link created")) << server.Describe();
    const std::string joined = Join_RunPeer("join --port " + std::to_string(port) + " --name Ada --map 30", &status);
    ASSERT_EQ(status, 0) << joined << server.Describe();
    ASSERT_TRUE(server.WaitFor("[Ada] created locally\n")) << server.Describe();

    struct Protocol {
        const char* flag;
        const char* type;     // the first field of quakestat's server line
        const char* rule;     // a rule both answers carry
    } protocols[] = {{"gps", "GPS", "dedicated=1"}, {"eye", "EYE", "dedicated=1"}};
    std::string maps[2];
    for (int i = 0; i < 2; i++) {
        const Protocol& p = protocols[i];
        SCOPED_TRACE(p.flag);
        const std::vector<std::string> lines = Qstat_Lines(p.flag, port, &status);
        ASSERT_GE(lines.size(), 3u) << Qstat_Join(lines);
        // TYPE,ADDRESS,NAME,MAP,MAX,PLAYERS,PING,RETRIES
        const std::vector<std::string> head = Qstat_Fields(lines[0]);
        ASSERT_GE(head.size(), 6u) << lines[0];
        EXPECT_EQ(head[0], p.type) << lines[0];
        EXPECT_EQ(head[1], "127.0.0.1:" + std::to_string(port)) << lines[0];
        EXPECT_EQ(head[2], "Harbour Lists") << lines[0];
        EXPECT_FALSE(head[3].empty()) << lines[0];
        EXPECT_NE(head[3], "?No map name") << lines[0];
        maps[i] = head[3];
        EXPECT_EQ(head[4], "12") << lines[0];
        EXPECT_EQ(head[5], "1") << lines[0];
        EXPECT_NE(lines[1].find("gamename=hollowquay2r"), std::string::npos) << lines[1];
        EXPECT_NE(lines[1].find(p.rule), std::string::npos) << lines[1];
        EXPECT_EQ(Qstat_Fields(lines[2])[0], "Ada") << Qstat_Join(lines);
    }
    EXPECT_EQ(maps[0], maps[1]);

    const std::string flood = Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR +
                                                  "/tests/net/hostile_peers.py listflood --count 200 --hosts 64 --port " +
                                                  std::to_string(port),
                                              &status);
    ASSERT_EQ(status, 0) << flood;
    int one = -1, many = -1, bytes = -1;
    ASSERT_EQ(std::sscanf(flood.c_str(), "one %d\nmany %d %d", &one, &many, &bytes), 3) << flood;
    EXPECT_LE(one, 8) << flood;
    EXPECT_GT(one, 0) << flood;
    EXPECT_GT(many, 0) << flood;
    EXPECT_LE(bytes, 2 * 65536) << flood;
    EXPECT_TRUE(server.WaitFor("queries dropped by the answer limits")) << server.Describe();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}
