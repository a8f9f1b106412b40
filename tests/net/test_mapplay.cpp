// The map change with the real program: a dedicated server of map 30 with two
// headless clients is told through its telnet console to change the map;
// both clients wait for the server's loading and load the map again, and the
// server writes its map cycle back to its configuration. Every wait ends at a
// line of a log or of the telnet session, with a deadline.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "game_programs.h"

namespace {

class MapPlayTest : public GameProgramTest {
protected:
    JoinProgram& StartTelnetServer(int port, int telnetPort) {
        const std::string settings = "user admin\npassword Quiet-Harbour-41\nport " + std::to_string(telnetPort) +
                                     "\nbind 127.0.0.1\nlogin_timeout 600\nidle_timeout 0\n";
        std::vector<std::string> config = {"lo maxplayers 8", "lo autokick 0", "lo idlemax 600000", "lo timeout 600",
                                           "lo activatemap 30", "lo svport " + std::to_string(port)};
        return Start("server", config, {"ServerDedicated", "Level30", "Port" + std::to_string(port), "quiet"}, false,
                     TV_GAME_PATH, {{"telnetd.cfg", settings}});
    }
};

int MapPlay_Count(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) n++;
    return n;
}


}  // namespace

TEST_F(MapPlayTest, TelnetGotoMapMovesEveryClientToTheNewMap) {
    const int port = Join_FreePort();
    const int telnetPort = Join_FreePort();
    ASSERT_GT(port, 0);
    ASSERT_GT(telnetPort, 0);
    JoinProgram& server = StartTelnetServer(port, telnetPort);
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();
    JoinProgram& first = StartClient("ada", port);
    JoinProgram& second = StartClient("bo", port);
    for (JoinProgram* client : {&first, &second}) {
        ASSERT_TRUE(client->WaitFor("Flow: Client connection success\n")) << client->Describe() << server.Describe();
    }

    std::unique_ptr<GameTelnet> session = GameTelnet_Connect(telnetPort, server);
    ASSERT_TRUE(session != nullptr) << server.Describe();
    ASSERT_TRUE(session->ReadUntil("username:")) << session->received;
    session->Send("admin");
    ASSERT_TRUE(session->ReadUntil("password:")) << session->received;
    session->Send("Quiet-Harbour-41");
    session->Send("sv gotomap 30");

    ASSERT_TRUE(server.WaitFor("MapControl_SetLoading(): set toTRUE\n")) << session->received << server.Describe();
    for (JoinProgram* client : {&first, &second}) {
        EXPECT_TRUE(client->WaitFor("Waiting for server to start loading map...\n")) << client->Describe();
        EXPECT_TRUE(client->WaitUntil([](const std::string& log) {
            return MapPlay_Count(log, "Server finished loading map\n") >= 1;
        })) << client->Describe() << server.Describe();
    }
    EXPECT_TRUE(server.WaitUntil([](const std::string& log) { return MapPlay_Count(log, "GameStarted true\n") >= 2; }))
        << server.Describe();
    const std::string config = tv::ReadWholeFile(server.dir + "/networkconfig.cfg");
    EXPECT_NE(config.find("lo activatemap 30\r\n"), std::string::npos) << config;
}
