// The radio over the wire with the real program: scripted players
// (tests/net/radio_peers.py) ask a dedicated server to broadcast radio
// messages and read what it passes on to each of them. Every wait ends at a
// line of the server's log or of the script's output, with a deadline.
#include <string>

#include "game_programs.h"

namespace {

class RadioPlayTest : public GameProgramTest {};

}  // namespace

/*
A's menu message reaches A and C (team 0) in A's name and not B (team 1);
an automatic message asked for by a player and a player's message in the
name of mission control are refused with a log line and reach nobody.
*/
TEST_F(RadioPlayTest, AMenuMessageReachesTheSendersTeam) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo autobalance 0"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string out = Join_RunCommand(
        std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/radio_peers.py talk --port " + std::to_string(port),
        &status);
    ASSERT_EQ(status, 0) << out << server.Describe();
    EXPECT_NE(out.find("heard A from A 23\n"), std::string::npos) << out;
    EXPECT_NE(out.find("heard C from A 23\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("heard B "), std::string::npos) << out;
    EXPECT_EQ(out.find(" 51\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 65\n"), std::string::npos) << out;
    EXPECT_NE(out.find("done\n"), std::string::npos) << out;
    EXPECT_NE(server.Log().find("RadioCom_Broadcast: Message 51 from ["), std::string::npos) << server.Log();
    EXPECT_NE(server.Log().find("RadioCom_Say: Message from ["), std::string::npos) << server.Log();
}
