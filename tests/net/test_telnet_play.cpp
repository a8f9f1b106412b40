// Telnet administration of a running dedicated server, end to end: the real
// program serves map 30 with a telnetd.cfg in its game folder; a session
// logs in (a wrong password first), sets and reads settings locally with
// "lo", evaluates at the server with "sv", and after a quit signal the
// server's configuration file holds what the session set, as the server
// stores it. Every wait ends at a line of the log or of the session, with a
// deadline.
#include <signal.h>

#include <memory>
#include <string>

#include "game_programs.h"

namespace {

constexpr const char* kTelnetUser = "admin";
constexpr const char* kTelnetPassword = "Amber-Lantern-73";

class TelnetPlayTest : public GameProgramTest {
protected:
    JoinProgram& StartTelnetServer(int port, int telnetPort) {
        const std::string settings = std::string("user ") + kTelnetUser + "\npassword " + kTelnetPassword +
                                     "\nport " + std::to_string(telnetPort) +
                                     "\nbind 127.0.0.1\nlogin_timeout 600\nidle_timeout 0\n";
        std::vector<std::string> config = {"lo maxplayers 8", "lo autokick 0", "lo timeout 600",
                                           "lo svport " + std::to_string(port)};
        return Start("server", config, {"ServerDedicated", "Level30", "Port" + std::to_string(port), "quiet"}, false,
                     TV_GAME_PATH, {{"telnetd.cfg", settings}});
    }
};

TEST_F(TelnetPlayTest, AnAdministratorSetsAndReadsTheServersSettingsOverTelnet) {
    const int port = Join_FreePort();
    const int telnetPort = Join_FreePort();
    ASSERT_GT(port, 0);
    ASSERT_GT(telnetPort, 0);
    JoinProgram& server = StartTelnetServer(port, telnetPort);
    ASSERT_TRUE(server.WaitFor("GameStarted true\n")) << server.Describe();

    // A wrong password is refused and the session ends; the next one logs in.
    {
        std::unique_ptr<GameTelnet> intruder = GameTelnet_Connect(telnetPort, server);
        ASSERT_TRUE(intruder != nullptr) << server.Describe();
        ASSERT_TRUE(intruder->ReadUntil("username:")) << intruder->received;
        intruder->Send(kTelnetUser);
        ASSERT_TRUE(intruder->ReadUntil("password:")) << intruder->received;
        intruder->Send("Amber-Lantern-74");
        EXPECT_FALSE(intruder->ReadUntil("Value = ")) << intruder->received;
        EXPECT_EQ(intruder->received.find(kTelnetPassword), std::string::npos);
    }
    std::unique_ptr<GameTelnet> session = GameTelnet_Connect(telnetPort, server);
    ASSERT_TRUE(session != nullptr) << server.Describe();
    ASSERT_TRUE(session->ReadUntil("username:")) << session->received;
    session->Send(kTelnetUser);
    ASSERT_TRUE(session->ReadUntil("password:")) << session->received;
    session->Send(kTelnetPassword);

    // "lo": the server's own setting; a value beyond the 32 players a server
    // holds is answered with the value in force, and the next read agrees.
    session->Send("lo maxplayers 40");
    ASSERT_TRUE(session->ReadUntil("Value = 32")) << session->received << server.Describe();
    session->Send("lo maxplayers");
    EXPECT_TRUE(session->ReadUntil("Value = 32")) << session->received;
    session->Send("lo svport");
    EXPECT_TRUE(session->ReadUntil("Value = " + std::to_string(port))) << session->received;
    // "sv" from the server's own console goes to the server itself and its
    // answer comes back to the session.
    session->Send("sv moneystart 2500");
    EXPECT_TRUE(session->ReadUntil("Value = 2500")) << session->received << server.Describe();
    // A line that is no command is reported, and the session goes on.
    session->Send("nosuchcommand 1");
    session->Send("lo moneystart");
    EXPECT_TRUE(session->ReadUntil("Value = 2500")) << session->received;
    // The password never reaches the session or the log.
    EXPECT_EQ(session->received.find(kTelnetPassword), std::string::npos);
    EXPECT_EQ(server.Log().find(kTelnetPassword), std::string::npos);

    // A quit signal ends the server, which writes its configuration.
    session.reset();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitExit(), 0) << server.Describe();
    const std::string config = tv::ReadWholeFile(server.dir + "/networkconfig.cfg");
    EXPECT_NE(config.find("lo maxplayers 32\r\n"), std::string::npos) << config;
    EXPECT_NE(config.find("lo moneystart 2500\r\n"), std::string::npos) << config;
}

}  // namespace
