// Teams over the wire with the real program: the fair team of a newcomer
// (a dedicated server of map 30 and three scripted players,
// tests/net/team_peers.py), and the forced team change of a headless client
// told through its telnet console. Every wait ends at a line of a log, of the
// script's output or of the telnet session, with a deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "game_programs.h"

namespace {

class TeamPlayTest : public GameProgramTest {};

bool TeamPlay_Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

/*
TeamPlay_WaitForTeam: asks the client's console for its team until it
reads `team`, or the session ends or the deadline passes (false). A joiner
picks a team before it knows the other players and takes the one the
server settled when the server's settings message arrives, which a loaded
machine may deliver after the test has logged in: that message is the
readiness point, and the console's answer is where it shows.
*/
bool TeamPlay_WaitForTeam(GameTelnet& session, int team) {
    const std::string wanted = "(" + std::to_string(team) + ".0)";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        session.Send("lo NetManager_GetTeam");
        // Each answer is "(TEAM.0)"; the wait reads one answer at a time.
        if (!session.ReadUntil(".0)")) return false;
        const size_t open = session.received.rfind('(', session.mark);
        if (open != std::string::npos && session.received.compare(open, wanted.size(), wanted) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}


}  // namespace

/*
A and B are on team 0 (B moved there with its settings); C asks for team 0
and arrives on team 1: the server logs its choice, A and B get C's CRPL
naming team 1 with the model name rebuilt for that team, and C's settings
name team 1.
*/
TEST_F(TeamPlayTest, ANewcomerJoinsTheSmallerTeam) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string out = Join_RunCommand(
        std::string("python3 ") + TV_SOURCE_DIR + "/tests/net/team_peers.py third --port " + std::to_string(port), &status);
    ASSERT_EQ(status, 0) << out << server.Describe();
    EXPECT_TRUE(TeamPlay_Has(out, "moved B 0\n")) << out;
    EXPECT_TRUE(TeamPlay_Has(out, "sett C 1\n")) << out;
    const std::string log = server.Log();
    EXPECT_TRUE(TeamPlay_Has(log, "TeamManager: Selecting BAD to balance")) << log;
    for (const char* who : {"A", "B"}) {
        const std::string prefix = std::string("crpl ") + who + " ";
        const size_t at = out.find(prefix);
        ASSERT_NE(at, std::string::npos) << who << "\n" << out;
        std::istringstream fields(out.substr(at + prefix.size()));
        int id = -1, team = -1;
        std::string model;
        fields >> id >> team >> model;
        EXPECT_EQ(team, 1) << out;
        // Team 1's first body with skin 1: "<base>1_1", never team 0's bodies.
        EXPECT_GE(model.size(), 4u) << out;
        EXPECT_EQ(model.substr(model.size() - 3), "1_1") << out;
        for (const char* base0 : {"velko", "varnexagent", "csf"}) EXPECT_NE(model.rfind(base0, 0), 0u) << model;
    }
}

/*
A headless client on team 0 (a scripted player holds team 1 first, so the
server settles the joiner on team 0 whatever it guessed) is told through its
telnet console to take team 1 when asked and then to choose a team; with
autobalance on it changes team and goes to model selection.
*/
TEST_F(TeamPlayTest, TelnetTeamChangeWithAutobalance) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                             "lo autobalance 1"});
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    int status = -1;
    const std::string held = Join_RunPeer("join --port " + std::to_string(port) + " --name holder --map 30 --team 1", &status);
    ASSERT_EQ(status, 0) << held << server.Describe();
    ASSERT_TRUE(server.WaitFor("[holder] created locally\n")) << server.Describe();

    const int telnetPort = Join_FreePort();
    ASSERT_GT(telnetPort, 0);
    const std::string settings = "user admin\npassword Quiet-Harbour-41\nport " + std::to_string(telnetPort) +
                                 "\nbind 127.0.0.1\nlogin_timeout 600\nidle_timeout 0\n";
    JoinProgram& client = StartClient("dana", port, {}, {{"telnetd.cfg", settings}});
    ASSERT_TRUE(client.WaitFor("Local client [")) << client.Describe() << server.Describe();
    ASSERT_TRUE(server.WaitFor("TeamManager: Selecting GOOD to balance")) << server.Describe();
    ASSERT_TRUE(server.WaitFor("[dana] created locally\n")) << server.Describe();

    std::unique_ptr<GameTelnet> session = GameTelnet_Connect(telnetPort, client);
    ASSERT_TRUE(session != nullptr) << client.Describe();
    ASSERT_TRUE(session->ReadUntil("username:")) << session->received;
    session->Send("admin");
    ASSERT_TRUE(session->ReadUntil("password:")) << session->received;
    session->Send("Quiet-Harbour-41");
    ASSERT_TRUE(TeamPlay_WaitForTeam(*session, 0)) << session->received << client.Describe();
    session->Send("lo NetManager_RequestTeamChange 1");
    ASSERT_TRUE(client.WaitFor("NetManager_RequestTeamChangedCB: Called with valid arg=1\n")) << client.Describe();
    session->Send("lo NetManager_SetMode 0");
    EXPECT_TRUE(client.WaitFor("NetManager_ForceChangeTeam: Changing team from 0 to 1\n")) << client.Describe();
    session->Send("lo NetManager_isMode 1");
    EXPECT_TRUE(session->ReadUntil("(1.0)")) << session->received;
    session->Send("lo NetManager_GetTeam");
    EXPECT_TRUE(session->ReadUntil("(1.0)")) << session->received;
}
