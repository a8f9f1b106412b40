// The server lists with the real programs: a dedicated server of map 30
// answers `tessavoor-tool browse` (the browser run headless) and a raw eye
// query at its port + 123.
#include "game_programs.h"

#include <string>

#include "platform/net.h"

namespace {

class BrowsePlayTest : public GameProgramTest {};

}  // namespace

TEST_F(BrowsePlayTest, TheToolBrowsesTheRunningServerAndTheEyePortAnswers) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo svname(\"Courtyard\");", "lo maxplayers 8"});
    ASSERT_TRUE(server.WaitFor("mode) link created\n")) << server.Describe();
    EXPECT_NE(server.Log().find("ASE link created at ["), std::string::npos) << server.Describe();

    JoinProgram& tool = Start("browse", {}, {"browse", "--server", "127.0.0.1:" + std::to_string(port), "--seconds", "60"},
                              false, TV_TOOL_PATH);
    tool.logName = "program.out";
    ASSERT_EQ(tool.WaitExit(), 0) << tool.Describe();
    const std::string out = tool.Log();
    EXPECT_NE(out.find("servers 1 / 1\n"), std::string::npos) << out;
    EXPECT_TRUE(Join_HasLine(out, "row 0: D |  | Courtyard | 0.0 |", " | 0/8 | ")) << out;
    EXPECT_NE(out.find("selectable 0: 1\n"), std::string::npos) << out;
    EXPECT_TRUE(Join_HasLine(out, "details 0: roundtime_", "IP_127.0.0.1:" + std::to_string(port))) << out;

    // The eye port answers a padded "s" with the server's record.
    const int socket = Plat_UdpOpen();
    PlatUdpAddress local{};
    const uint8_t loopback[4] = {127, 0, 0, 1};
    Plat_UdpMakeAddress(&local, loopback, 0);
    ASSERT_EQ(Plat_UdpBind(socket, &local), 0);
    PlatUdpAddress eye{};
    Plat_UdpMakeAddress(&eye, loopback, port + 123);
    const std::string query = "s" + std::string(600, '\0');
    std::string answer;
    // The server reads its eye socket once a frame: ask again every 100 ms until it answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJoinWaitSeconds);
    auto next = std::chrono::steady_clock::now();
    while (answer.empty() && std::chrono::steady_clock::now() < deadline && server.Running()) {
        if (std::chrono::steady_clock::now() >= next) {
            Plat_UdpSendTo(socket, query.data(), int(query.size()), &eye);
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        if (Plat_UdpPollReadable(socket) == 1) {
            char buffer[2048];
            PlatUdpAddress from{};
            const int n = Plat_UdpRecvFrom(socket, buffer, int(sizeof(buffer)), &from);
            if (n > 0) answer.assign(buffer, size_t(n));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    Plat_UdpClose(socket);
    ASSERT_GE(answer.size(), 4u) << server.Describe();
    EXPECT_EQ(answer.substr(0, 4), "EYE1");
    EXPECT_NE(answer.find("Courtyard"), std::string::npos);
    EXPECT_NE(answer.find("teams"), std::string::npos);
}
