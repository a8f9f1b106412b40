// The server's decisions over the wire: the real program as a dedicated
// server of map 30, and two scripted players (tests/net/server_peers.py, on
// top of tests/net/peer.py) that send what honest and cheating clients
// might. Every wait ends at a line of the server's log or the script's end,
// with a deadline; the server is stopped and waited for before the case ends.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "game_programs.h"

namespace {

// The level ids of the spawn areas of the multiplayer map, from its object file.
std::vector<int> ServerPeers_SpawnAreaIds() {
    std::ifstream in(std::filesystem::path(TV_SOURCE_DIR) / "data/missions/mp01/objects.qsc");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::vector<int> ids;
    const std::regex area("Task_New\\((\\d+),\\s*\"SpawnArea\"");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), area); it != std::sregex_iterator(); ++it) {
        ids.push_back(std::stoi((*it)[1].str()));
    }
    return ids;
}

class ServerPeersTest : public GameProgramTest {};

std::string ServerPeers_Run(const std::string& arguments, int* status) {
    return Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/server_peers.py " + arguments, status);
}

bool ServerPeers_Has(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

// The lines of the script's output between "step NAME" (or another marker) and the next marker.
std::string ServerPeers_Section(const std::string& out, const std::string& marker) {
    const size_t start = out.find(marker + "\n");
    if (start == std::string::npos) return "";
    const size_t body = start + marker.size() + 1;
    size_t end = body;
    while (end < out.size()) {
        const size_t next = out.find('\n', end);
        const std::string line = out.substr(end, next == std::string::npos ? std::string::npos : next - end);
        if (line.rfind("got ", 0) != 0) break;
        if (next == std::string::npos) return out.substr(body);
        end = next + 1;
    }
    return out.substr(body, end - body);
}

}  // namespace

/*
Player A (team 0) and player B (team 1) on a dedicated server with no
starting money and a spawn cost of 1000. A's claims about B (a kill, damage,
speaking as the server, the trigger-area action, spectating as B) are
refused with a line and reach nobody; A's own death goes to both players
and A's chat line to B only. B's requests to spawn: granted (SPWN to both
players naming B) in its own team's areas, refused with the cheat line in
the others and in a level id that is no area. A, just dead and penniless,
cannot afford a spawn in its own areas.
*/
TEST_F(ServerPeersTest, TheServerDecidesForItsPlayers) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo moneystart 0", "lo spawncost 1000", "lo spawntimer 60"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();

    std::vector<int> areas = ServerPeers_SpawnAreaIds();
    const int notAnArea = 4000;
    areas.push_back(notAnArea);
    std::string list;
    for (int id : areas) list += (list.empty() ? "" : ",") + std::to_string(id);
    int status = -1;
    const std::string out = ServerPeers_Run("decisions --port " + std::to_string(port) + " --areas " + list, &status);
    ASSERT_EQ(status, 0) << out << server.Describe();
    int a = -1, b = -1;
    ASSERT_EQ(std::sscanf(out.substr(out.find("joined A ")).c_str(), "joined A %d", &a), 1) << out;
    ASSERT_EQ(std::sscanf(out.substr(out.find("joined B ")).c_str(), "joined B %d", &b), 1) << out;
    const std::string A = std::to_string(a), B = std::to_string(b);

    struct Refused {
        const char* step;
        const char* line;
    };
    const Refused refusals[] = {
        {"kill-of-another", "Server: refused KILL from ["},
        {"damage-of-another", "Server: refused DAMG from ["},
        {"announcement", "Server: refused CHAT from ["},
        {"trigger-count", "Server: refused ACTI from ["},
        {"spectate-as-another", "Server: refused SPEC from ["},
    };
    for (const Refused& r : refusals) {
        EXPECT_TRUE(server.WaitFor(std::string(r.line) + A + "]")) << r.step << "\n" << server.Describe();
        EXPECT_EQ(ServerPeers_Section(out, std::string("step ") + r.step), "") << r.step << "\n" << out;
    }
    // A's own death: relayed to both players, killer = victim = A.
    const std::string suicide = ServerPeers_Section(out, "step suicide");
    EXPECT_TRUE(ServerPeers_Has(suicide, "got A KILL " + A + " " + A + " ")) << out;
    EXPECT_TRUE(ServerPeers_Has(suicide, "got B KILL " + A + " " + A + " ")) << out;
    // A chat line goes to the others, not back to its speaker.
    const std::string chat = ServerPeers_Section(out, "step chat");
    EXPECT_TRUE(ServerPeers_Has(chat, "got B CHAT")) << out;
    EXPECT_FALSE(ServerPeers_Has(chat, "got A CHAT")) << out;

    // B's spawn requests: the level id that is no area refused with the cheat line.
    EXPECT_TRUE(ServerPeers_Has(out, "refused " + std::to_string(notAnArea) + "\n")) << out;
    EXPECT_TRUE(server.WaitFor("Server: Client tried to spawn in opponents spawn area. BUG or CHEAT\n"))
        << server.Describe();
    if (areas.size() == 1) {
        GTEST_SKIP() << "the multiplayer map has no spawn areas: granted spawns not tried";
    }
    int granted = 0, refused = 0;
    for (size_t i = 0; i + 1 < areas.size(); i++) {
        const std::string id = std::to_string(areas[i]);
        const size_t at = out.find("granted " + id + " ");
        if (at != std::string::npos) {
            granted++;
            const std::string section = ServerPeers_Section(out, out.substr(at, out.find('\n', at) - at));
            EXPECT_TRUE(ServerPeers_Has(section, "got A SPWN " + B + " ")) << out;
            EXPECT_TRUE(ServerPeers_Has(section, "got B SPWN " + B + " ")) << out;
        } else {
            EXPECT_TRUE(ServerPeers_Has(out, "refused " + id + "\n")) << out;
            refused++;
        }
    }
    EXPECT_GT(granted, 0) << out;
    EXPECT_GT(refused, 0) << out;
    EXPECT_TRUE(server.WaitFor("Server: Client could not afford spawning\n")) << server.Describe();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
}
