// A network game in play: a dedicated server of map 30, three test players
// (tests/net/play_peer.py) who join, spawn in their teams' spawn areas and
// send their poses, and a headless client of the real program.
#include "game_programs.h"

#include <cmath>

namespace {

class ServerPlayTest : public GameProgramTest {
protected:
    // The play script in a game folder of its own; its lines go to program.out.
    JoinProgram& StartPlayers(int port) {
        JoinProgram& players =
            Start("players", {}, {std::string(TV_SOURCE_DIR) + "/tests/net/play_peer.py", "play", "--port",
                                  std::to_string(port), "--folder", "."},
                  false, "python3");
        players.logName = "program.out";
        return players;
    }
};

// The words of the first line of the text that starts with the key.
std::vector<std::string> ServerPlay_Words(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + " ", 0) == 0) {
            std::istringstream in(line);
            std::vector<std::string> words;
            std::string word;
            while (in >> word) words.push_back(word);
            return words;
        }
    }
    return {};
}

}  // namespace

/*
anna (team 0) and bert (team 1) join and ask to spawn in their own areas:
the server grants the least recently used point of each area (anna the
first of area 40, number 0; bert the first of area 50, number 3) and tells
every client. anna walks along +x; bert hears of her only by 48-byte HNUP,
whose positions follow her 6 m walk through the server's remote human. cleo
(team 0) spawns at the next point of area 40 (1); bert now gets ZNUP about
anna and cleo, of 28 + 14n bytes plus the position stream. A headless
client that joins then keeps the server's clock and, when anna spawns
again (at the third point, 2), shows her spawning.
*/
TEST_F(ServerPlayTest, PlayersSpawnAndTheServerSendsTheirPoses) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo svname(\"Courtyard\");", "lo maxplayers 8", "lo autokick 0",
                                             "lo idlemax 600000", "lo timeout 600"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();

    JoinProgram& players = StartPlayers(port);
    ASSERT_TRUE(players.WaitFor("ready\n")) << players.Describe() << server.Describe();
    const std::string lines = players.Log();

    const auto anna = ServerPlay_Words(lines, "spawned anna");
    const auto bert = ServerPlay_Words(lines, "spawned bert");
    const auto cleo = ServerPlay_Words(lines, "spawned cleo");
    ASSERT_EQ(anna.size(), 4u) << lines;
    ASSERT_EQ(bert.size(), 4u) << lines;
    ASSERT_EQ(cleo.size(), 4u) << lines;
    EXPECT_EQ(anna[3], "0") << lines;
    EXPECT_EQ(bert[3], "3") << lines;
    EXPECT_EQ(cleo[3], "1") << lines;

    // follow KIND COUNT FIRST_X LAST_X SENT_X SIZES
    const auto follow = ServerPlay_Words(lines, "follow");
    ASSERT_EQ(follow.size(), 7u) << lines;
    EXPECT_EQ(follow[1], "HNUP") << lines;
    EXPECT_EQ(follow[6], "HNUP:48") << lines;
    const double first = std::stod(follow[3]), last = std::stod(follow[4]), sent = std::stod(follow[5]);
    // She walked 6 m from x 20 m; bert's copy came along to where she stopped.
    EXPECT_EQ(sent, 26.0) << lines;
    EXPECT_GE(last - first, 4.0) << lines;
    EXPECT_LE(std::fabs(sent - last), 0.1) << lines;
    // Her walk seen by bert never goes back.
    const auto track = ServerPlay_Words(lines, "track");
    ASSERT_GE(track.size(), 3u) << lines;
    for (size_t i = 2; i < track.size(); i++) {
        EXPECT_GE(std::stod(track[i]), std::stod(track[i - 1]) - 0.05) << "entry " << i - 1 << "\n" << lines;
    }

    // znup COUNT SIZE WIDTHS IDS
    const auto znup = ServerPlay_Words(lines, "znup");
    ASSERT_EQ(znup.size(), 5u) << lines;
    const int count = std::stoi(znup[1]);
    const int widths = std::stoi(znup[3]);
    EXPECT_EQ(count, 2) << lines;
    EXPECT_EQ(std::stoi(znup[2]), 28 + 14 * count + (count * widths + 7) / 8) << lines;

    JoinProgram& dora = StartClient("dora", port);
    ASSERT_TRUE(dora.WaitFor("has been created\n")) << dora.Describe() << server.Describe();
    EXPECT_TRUE(dora.WaitFor("Initial clock synchronization")) << dora.Describe();
    tv::WriteWholeFile(players.dir + "/respawn", "anna\n");
    ASSERT_TRUE(players.WaitFor("respawned anna")) << players.Describe() << server.Describe();
    const auto again = ServerPlay_Words(players.Log(), "respawned anna");
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3], "2");
    EXPECT_TRUE(dora.WaitFor("Client: Remote spawned[" + anna[2] + "][anna]\n")) << dora.Describe();

    tv::WriteWholeFile(players.dir + "/stop", "stop\n");
    EXPECT_EQ(players.WaitExit(), 0) << players.Describe();
    EXPECT_NE(players.Log().find("done\n"), std::string::npos) << players.Describe();
    dora.Signal(SIGTERM);
    EXPECT_EQ(dora.WaitExit(), 0) << dora.Describe();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}
