// Consoled on a server socket in this process, with a raw datagram peer on
// 127.0.0.1: '/' lines in, CONSOLE packets (type 8, 32-bit little-endian
// length, text) out. The clock is the test's: time moves only when a test
// moves it.
#include <gtest/gtest.h>

#include "net/limiter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "core/timer.h"
#include "net/consoled.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmessage.h"
#include "net/network.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "netcommand_test.h"
#include "platform/net.h"

namespace {

tv::RemoteConsoleEngine consoled_engine;
uint64_t consoled_clock;
int Consoled_TestClock(uint64_t* count) {
    *count = consoled_clock;
    return 1;
}
std::vector<std::string> consoled_log;
void Consoled_TestLog(const char* text) { consoled_log.emplace_back(text); }
int Consoled_TestHandler(void*, int, NetworkPacketInfo*) { return 0; }

const char* const consoled_password = "Kettle-Drum-77";

// A peer that sends raw datagrams and reads the CONSOLE texts it gets.
struct ConsoledPeer {
    int socket = -1;
    ConsoledPeer() {
        socket = Plat_UdpOpen();
        PlatUdpAddress local{};
        const uint8_t loopback[4] = {127, 0, 0, 1};
        Plat_UdpMakeAddress(&local, loopback, 0);
        Plat_UdpBind(socket, &local);
        Plat_UdpSetNonBlocking(socket);
    }
    ~ConsoledPeer() { Plat_UdpClose(socket); }
    ConsoledPeer(const ConsoledPeer&) = delete;
    ConsoledPeer& operator=(const ConsoledPeer&) = delete;
    void Send(const std::string& text, int port) const {
        PlatUdpAddress to{};
        const uint8_t loopback[4] = {127, 0, 0, 1};
        Plat_UdpMakeAddress(&to, loopback, port);
        Plat_UdpSendTo(socket, text.data(), int(text.size()), &to);
    }
    // The texts of the CONSOLE packets waiting, read from the frame layout.
    std::vector<std::string> Receive() const {
        std::vector<std::string> texts;
        uint8_t buffer[20000];
        while (Plat_UdpPollReadable(socket) == 1) {
            PlatUdpAddress from{};
            const int size = Plat_UdpRecvFrom(socket, buffer, sizeof(buffer), &from);
            if (size < 28 || buffer[0] != 0xDE || buffer[1] != 0xAD || buffer[2] != 0xBE || buffer[3] != 0xEF ||
                buffer[16] != 8) {
                continue;
            }
            const int payload = buffer[14] << 8 | buffer[15];
            const uint32_t length = uint32_t(tv::CommandField(buffer, 20));
            if (payload + 24 != size || length + 4 != uint32_t(payload)) {
                texts.emplace_back("<bad frame>");
                continue;
            }
            texts.emplace_back(reinterpret_cast<const char*>(buffer + 24), length);
        }
        return texts;
    }
};

class ConsoledTest : public ::testing::Test {
protected:
    QTask* manager = nullptr;
    QTask* parent = nullptr;
    QTask* task = nullptr;
    NetworkContext* server = nullptr;
    int port = 0;

    static void SetUpTestSuite() { consoled_engine.Start("tv_consoled"); }
    static void TearDownTestSuite() { consoled_engine.Stop(); }
    void SetUp() override {
        consoled_clock = 500000;
        Timer_SetCounterSource(Consoled_TestClock, 1000);
        Timer_Init();
        consoled_log.clear();
        Limiter_Reset();  // lock-outs of earlier cases from 127.0.0.1
        NetManager_SetLogTap(Consoled_TestLog);
        NetworkConfig_SetRemoteAdminPassword(consoled_password);
        NetworkServerStart start{1, 0, nullptr, 0};  // loopback, any port
        server = Network_StartServer(&start, Consoled_TestHandler, nullptr);
        ASSERT_NE(server, nullptr);
        port = Plat_UdpGetPort(Network_GetLocalAddress());
        manager = tv::StartNetManager(0);
        parent = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        ConsoledCreateData limits{20000, 300000};
        task = Task_Create(Consoled_Type, parent, &limits);
        ASSERT_NE(task, nullptr);
    }
    void TearDown() override {
        Task_Delete(parent);
        Task_Delete(manager);
        if (server != nullptr) {
            Network_StopServer(server);
        }
        NetworkConfig_SetRemoteAdminPassword("");
        NetManager_SetLogTap(nullptr);
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
    }
    // Sends a line, lets the server take it, and gives what came back.
    std::vector<std::string> Say(const ConsoledPeer& peer, const std::string& datagram) {
        peer.Send(datagram, port);
        for (int i = 0; i < 5000 && Plat_UdpPollReadable(Network_GetSocket()) != 1; i++) {
            usleep(1000);
        }
        Network_RunServer(server);
        for (int i = 0; i < 1000 && Plat_UdpPollReadable(peer.socket) != 1; i++) {
            usleep(1000);
        }
        return peer.Receive();
    }
    void Advance(uint32_t ms) {
        consoled_clock += ms;
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
    }
    static bool Logged(const std::string& needle) {
        for (const std::string& line : consoled_log) {
            if (line.find(needle) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

using Texts = std::vector<std::string>;

}  // namespace

// The whole session: a wrong password is asked again, the right one is
// greeted, "lo" lines answer with the expression and the result line, "food"
// has its answer, and a user silent past the time-out is told and dropped.
TEST_F(ConsoledTest, LoginLinesAndTimeOut) {
    ConsoledPeer peer;
    EXPECT_EQ(Say(peer, "/wrong\n"), Texts{"Please enter password + <enter>"});
    EXPECT_TRUE(Logged("Authentication failed\n"));
    EXPECT_TRUE(Logged("Unauthenticated user accessing console\n"));
    EXPECT_EQ(Say(peer, std::string("/") + consoled_password + "\n"), Texts{"Access granted to VARNEX2 server (v.0.0)"});
    EXPECT_EQ(Consoled_GetUserCount(), 1);
    EXPECT_EQ(Say(peer, "/lo svport"), Texts{"svport():Value = 26001"});
    EXPECT_EQ(Say(peer, "/food"), Texts{"AENAWRKJK!"});
    EXPECT_EQ(Consoled_IsActive(), 0);
    for (const std::string& line : consoled_log) {
        EXPECT_EQ(line.find(consoled_password), std::string::npos) << line;
    }
    // Checks run every 20 s; the user last spoke at 500000.
    Advance(290000);
    EXPECT_TRUE(peer.Receive().empty());
    EXPECT_EQ(Consoled_GetUserCount(), 1);
    Advance(20000);  // 310 s after its last line
    EXPECT_EQ(peer.Receive(), Texts{"Timed out, please log in again"});
    EXPECT_EQ(Consoled_GetUserCount(), 0);
    EXPECT_TRUE(Logged("Consoled: User timed out\n"));
    EXPECT_EQ(Say(peer, "/food"), Texts{"Please enter password + <enter>"});
}

// "sv" from a Consoled line goes to the server as a request that carries the
// user's address; the server's answer to itself reaches the user.
TEST_F(ConsoledTest, SvLinesCarryTheUsersAddress) {
    ConsoledPeer peer;
    Say(peer, std::string("/") + consoled_password);
    NetManager_ClearSent();
    EXPECT_TRUE(Say(peer, "/sv svport").empty());
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(NetManager_GetSentCount(), 1);
    ASSERT_EQ(NetManager_GetSent(0, &bytes), 96);
    std::vector<uint8_t> request(bytes, bytes + 96);
    EXPECT_EQ(request[24], 1);
    PlatUdpAddress local{};
    Plat_UdpGetLocalAddress(peer.socket, &local);
    EXPECT_EQ(std::memcmp(&request[26], &local, 16), 0);
    // The server receives its own request: evaluated, answered to itself.
    NetManager_ClearSent();
    NetworkCommand_Dispatch(request.data(), int(request.size()), 0);
    ASSERT_EQ(NetManager_GetSentCount(), 1);
    ASSERT_EQ(NetManager_GetSent(0, &bytes), 96);
    std::vector<uint8_t> answer(bytes, bytes + 96);
    EXPECT_EQ(tv::CommandField(answer.data(), 12), 12);
    EXPECT_EQ(answer[24], 1);
    NetworkCommand_Dispatch(answer.data(), int(answer.size()), 0);
    for (int i = 0; i < 5000 && Plat_UdpPollReadable(peer.socket) != 1; i++) {
        usleep(1000);
    }
    EXPECT_EQ(peer.Receive(), Texts{"Value = 26001"});
    // The same redirect from a client is not honoured: no datagram leaves.
    NetworkClient_SetRemoteAdminFlag(3, 0);
    tv::CommandBytes forged;
    forged.type = 12;
    forged.sender = 3;
    forged.redirect = 1;
    std::memcpy(forged.address, &local, 16);
    forged.entries = {{0, "from a client"}};
    const std::vector<uint8_t> forgedBytes = forged.Bytes();
    NetworkCommand_Dispatch(forgedBytes.data(), int(forgedBytes.size()), 3);
    // Loopback delivery happens inside the send: a datagram sent would already be waiting.
    EXPECT_NE(Plat_UdpPollReadable(peer.socket), 1);
    EXPECT_TRUE(peer.Receive().empty());
    NetworkClient_SetRemoteAdminFlag(3, -1);
}

// Passwords: an empty remote-admin password admits nobody; a password must
// match whole; three failures within a minute silence the address for a
// minute; datagrams that are no lines are ignored.
TEST_F(ConsoledTest, LoginsAreGuarded) {
    ConsoledPeer peer;
    NetworkConfig_SetRemoteAdminPassword("");
    EXPECT_EQ(Say(peer, "/\n"), Texts{"Please enter password + <enter>"});
    NetworkConfig_SetRemoteAdminPassword(consoled_password);
    // Agreeing in the first 8 characters is not enough.
    EXPECT_EQ(Say(peer, std::string("/") + std::string(consoled_password, 8) + "X"),
              Texts{"Please enter password + <enter>"});
    EXPECT_EQ(Say(peer, "/again"), Texts{"Please enter password + <enter>"});
    // The third failure within the minute; the address then gets no answer, even to the right password.
    EXPECT_TRUE(Say(peer, std::string("/") + consoled_password).empty());
    EXPECT_EQ(Consoled_GetUserCount(), 0);
    consoled_clock += 60001;
    EXPECT_EQ(Say(peer, std::string("/") + consoled_password), Texts{"Access granted to VARNEX2 server (v.0.0)"});
    // Not lines: no slash, empty.
    ConsoledPeer other;
    EXPECT_TRUE(Say(other, "food\n").empty());
    uint8_t empty = 0;
    Consoled_ReceivePacket(&empty, 0, Network_GetLocalAddress());
    EXPECT_EQ(Consoled_GetUserCount(), 1);
}
