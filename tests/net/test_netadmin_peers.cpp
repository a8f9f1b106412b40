// Administration over the wire: the real program as a dedicated server and
// two scripted players (tests/net/admin_peers.py on top of
// tests/net/peer.py) of which one logs in with "rcon" and administers the
// other through LIST requests. Every wait ends at a line of the server's
// log or the script's end, with a deadline.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game_programs.h"

namespace {

class AdminPeersTest : public GameProgramTest {};

}  // namespace

TEST_F(AdminPeersTest, APlayerAdministersTheServerThroughListRequests) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo rconpass(\"adm1nPass\")"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string out = Join_RunCommand(std::string("python3 ") + TV_SOURCE_DIR +
                                                "/tests/net/admin_peers.py admin --password adm1nPass --port " +
                                                std::to_string(port),
                                            &status);
    ASSERT_EQ(status, 0) << out << server.Describe();
    int a = -1, b = -1;
    ASSERT_EQ(std::sscanf(out.substr(out.find("joined A ")).c_str(), "joined A %d", &a), 1) << out;
    ASSERT_EQ(std::sscanf(out.substr(out.find("joined B ")).c_str(), "joined B %d", &b), 1) << out;
    const std::string A = std::to_string(a), B = std::to_string(b);
    const std::string expected[] = {
        "ask rcon(\"adm1nPass\")\nanswer rcon OK\nask rcon(\"adm1nPass\")\nanswer Already rcon authenticated\n",
        "ask kick(0)\nanswer kick: Cannot kick server player,id=0\\n\n",
        "ask votekick(" + B + ")\nanswer 1 vote(s) on [" + B + "]: 1 more needed\n",
        "ask ban(" + B + ")\nanswer Ban: [" + A + "][A] bans [" + B + "][B]\n",
        "ask listban()\nanswer 1 address(es) banned\nentry 0 127.0.0.1\n",
        "ask unban(0)\nanswer unban: Address unbanned\nask unban(0)\nanswer unban: No such address\n",
        "ask monitor()\nanswer Monitoring ON\\n\n",
        "connect 2\n",
    };
    for (const std::string& lines : expected) {
        EXPECT_NE(out.find(lines), std::string::npos) << lines << "\n---\n" << out;
    }
    EXPECT_NE(out.find("done\n"), std::string::npos) << out;
}
