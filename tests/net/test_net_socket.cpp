// The game socket on loopback: the interface list, binding the server and
// client ports, sending and receiving frames, the added packet loss, the
// datagram hooks, the traffic rings and the socket error texts. Every socket
// is in this process; ports are picked free at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/timer.h"
#include "engine_test.h"
#include "net/netlog.h"
#include "net/network.h"
#include "net/networkconfig.h"
#include "platform/net.h"
#include "script/debugconsole.h"

namespace {

// Drives the engine's UDP layer through real sockets and checks three traces it leaves: the
// datagrams that arrive, the log lines and the counters. The fixture installs a log tap that
// collects each line in one shared list, which the tests search by substring. Socket tests first
// probe for a free block of ports, then open the game socket there and exchange datagrams with a
// plain peer socket that bypasses the engine. The interface list has to be built before a socket
// is opened, and loss, generator and statistics are reset before each test because they are
// process-wide state.
std::vector<std::string>& NetSocket_Log() {
    static std::vector<std::string> lines;
    return lines;
}

void NetSocket_Tap(const char* text) { NetSocket_Log().push_back(text); }

// Matches a substring of a single line, so text split over two log calls is not found. Lines pile
// up for the whole test, so a test that needs to know which step logged something clears the list
// first.
bool NetSocket_Logged(const std::string& needle) {
    for (const std::string& line : NetSocket_Log()) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

const uint8_t net_socketAny[4] = {0, 0, 0, 0};
const uint8_t net_socketLoopback[4] = {127, 0, 0, 1};

// A plain socket bound to ip:port, or -1 when the port is taken.
int NetSocket_Hold(const uint8_t ip[4], int port) {
    int s = Plat_UdpOpen();
    if (s < 0) {
        return -1;
    }
    PlatUdpAddress where;
    Plat_UdpMakeAddress(&where, ip, port);
    if (Plat_UdpBind(s, &where) != 0) {
        // The descriptor is released on a failed bind, since the caller gets only -1 and could not
        // close it.
        Plat_UdpClose(s);
        return -1;
    }
    return s;
}

// The first of `count` consecutive ports, from `from` upwards, that are all free now.
int NetSocket_FreeRun(int from, int count) {
    // Moves on by whole blocks, so no port is probed twice: from 26015 with count 11 the tries are
    // 26015 to 26025, then 26026 to 26036. Each probe is closed again at once, so the result is a
    // snapshot and another program can still take a port before the test binds it.
    for (int base = from; base + count < 60000; base += count) {
        bool free = true;
        for (int p = base; p < base + count && free; p++) {
            int s = NetSocket_Hold(net_socketAny, p);
            free = s >= 0;
            Plat_UdpClose(s);
        }
        if (free) {
            return base;
        }
    }
    return -1;
}

// A loopback peer socket on a free port; its address in *address.
int NetSocket_Peer(PlatUdpAddress* address) {
    // Port 0 lets the system choose a free port, so the real number is known only by reading the
    // local address back after the bind.
    int s = NetSocket_Hold(net_socketLoopback, 0);
    if (s >= 0) {
        Plat_UdpGetLocalAddress(s, address);
    }
    return s;
}

// The next datagram on a socket, waiting up to a generous deadline; its size or -1.
int NetSocket_Wait(int socket, uint8_t* buffer, int size, PlatUdpAddress* from) {
    uint32_t start = Timer_GetTime();
    // Polls in a tight loop instead of blocking, so a datagram that never arrives ends in -1 and a
    // failed check rather than a hung test.
    while (Timer_Diff(Timer_GetTime(), start) < 10000) {
        if (Plat_UdpPollReadable(socket) == 1) {
            return Plat_UdpRecvFrom(socket, buffer, size, from);
        }
    }
    return -1;
}

// The next datagram on the game socket through Network_Receive, waiting up to
// a generous deadline; the count, or what Network_Receive last gave.
int NetSocket_Receive(uint8_t* buffer, PlatUdpAddress* from) {
    uint32_t start = Timer_GetTime();
    // -2 is the "nothing waiting" result and the only one that is retried. Any other value ends
    // the wait, including the -1 for an empty datagram, which a test needs to see. If the deadline
    // passes, the caller gets -2.
    int n = -2;
    while (Timer_Diff(Timer_GetTime(), start) < 10000) {
        n = Network_Receive(Network_GetSocket(), buffer, from);
        if (n != -2) {
            return n;
        }
    }
    return n;
}

std::string NetSocket_Console;
// Appends, because one report may reach the callback in several pieces; tests clear the string
// before each print they want to examine.
void NetSocket_ConsoleOutput(const char* text, void*) { NetSocket_Console += text; }

class NetSocketTest : public EngineTest {
protected:
    // The base fixture comes first because the rest uses the engine it sets up. The interface list
    // is filled here so that tests can ask for entry 0 (any address) and entry 1 (loopback).
    // Zeroed statistics let tests expect exact counts and ring positions starting at 0.
    void SetUp() override {
        EngineTest::SetUp();
        NetSocket_Log().clear();
        NetManager_SetLogTap(NetSocket_Tap);
        ServerConfig_SetPacketLoss(0);
        Network_ListLocalAddresses();
        Network_ResetLossRandom();
        Network_ZeroStatistics();
    }
    void TearDown() override {
        // Runs even when an ASSERT has left the test early, so the game socket may or may not be
        // open. Closing without one would only log that the socket was invalid.
        if (Network_GetSocket() != PLAT_UDP_NONE) {
            Network_CloseUDPSocket();
        }
        for (int s : held) {
            Plat_UdpClose(s);
        }
        // The loss setting outlives a test, so a value left at 1000 would silently drop the sends
        // of whatever runs next in this process.
        ServerConfig_SetPacketLoss(0);
        NetManager_SetLogTap(nullptr);
        EngineTest::TearDown();
    }
    // Plain sockets that must stay open to the end of the test. They are stored here rather than
    // closed in the test body so that a failed ASSERT does not leak them and keep their ports
    // occupied.
    std::vector<int> held;
};

}  // namespace

TEST_F(NetSocketTest, InterfaceListIsTheAnyAddressThenLoopbackIPv4Only) {
    const NetworkInterfaceList* list = Network_GetInterfaceList();
    ASSERT_GE(list->count, 2);
    const uint8_t* any = list->entries[0].address;
    EXPECT_TRUE(any[0] == 0 && any[1] == 0 && any[2] == 0 && any[3] == 0);
    EXPECT_EQ(list->entries[1].address[0], 127);
    for (int i = 0; i < list->count; i++) {
        EXPECT_EQ(list->entries[i].family, 2) << i;
        EXPECT_EQ(list->entries[i].length, 4) << i;
        if (i >= 2) {
            EXPECT_NE(list->entries[i].address[0], 127) << "loopback addresses come first: " << i;
        }
    }
    // The count itself is the first index past the end; it and a negative index both have to give
    // null rather than an entry.
    EXPECT_EQ(Network_GetInterface(list->count), nullptr);
    EXPECT_EQ(Network_GetInterface(-1), nullptr);
}

TEST_F(NetSocketTest, ClientBindsTheFirstFreePortOfElevenAndFailsWhenAllAreTaken) {
    int base = NetSocket_FreeRun(26015, 11);
    ASSERT_GT(base, 0);
    struct Case {
        int taken;     // ports base..base+taken-1 held by other sockets
        int expected;  // the port bound, or -1
    };
    // With 3 taken, base to base+2 are refused and base+3 is bound. With 10 taken only the last
    // candidate, base+10, is left. With 11 taken the whole range is used up and the result is -1.
    const Case cases[] = {{0, base}, {3, base + 3}, {10, base + 10}, {11, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken);
        // Cleared for each case because the refused binds are counted below, and lines from the
        // case before would be added to the count.
        NetSocket_Log().clear();
        std::vector<int> holders;
        for (int p = base; p < base + c.taken; p++) {
            int s = NetSocket_Hold(net_socketAny, p);
            ASSERT_GE(s, 0) << "port " << p << " was taken by another program meanwhile";
            holders.push_back(s);
        }
        int bound = Network_OpenClientSocket(Network_GetInterface(0), base);
        EXPECT_EQ(bound, c.expected);
        if (c.expected >= 0) {
            EXPECT_TRUE(NetSocket_Logged("Client successfully bound to port " + std::to_string(c.expected) + ".\n"));
            EXPECT_NE(Network_GetSocket(), PLAT_UDP_NONE);
            // Bound to the any-address, the process's own address is loopback with the port.
            char text[32];
            Network_FormatAddress(Network_GetLocalAddress(), text, sizeof(text));
            EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(c.expected));
            EXPECT_TRUE(NetSocket_Logged("Network: Bound to [127.0.0.1:" + std::to_string(c.expected) + "]"));
            // The game socket must be gone before the next case, which needs to hold this same
            // port itself.
            Network_CloseUDPSocket();
        } else {
            EXPECT_TRUE(NetSocket_Logged("Failed to bind to client socket\n"));
            EXPECT_EQ(Network_GetSocket(), PLAT_UDP_NONE) << "a failed bind leaves no socket open";
        }
        int failures = 0;
        for (const std::string& line : NetSocket_Log()) {
            if (line.find("Network_ClientBindGlobalUDPSocket: bind():error code=10048, "
                          "desc=WSAEADDRINUSE:Address already in use") != std::string::npos) {
                failures++;
            }
        }
        // One line per refused port also shows that the search goes upwards one port at a time and
        // stops at the first success: 3 taken ports give exactly 3 lines.
        EXPECT_EQ(failures, c.taken) << "each taken port is logged as in use";
        // Frees the block again, as every case assumes that all eleven ports start out free.
        for (int s : holders) {
            Plat_UdpClose(s);
        }
    }
    // A null interface fails before any port matters: base is free at this point, yet the result
    // is -1.
    EXPECT_EQ(Network_ClientBindGlobalUDPSocket(nullptr, base), -1);
    EXPECT_TRUE(NetSocket_Logged("Network: No local address found\n"));
}

TEST_F(NetSocketTest, ServerPortInUseIsAFailureNotAnotherPort) {
    int port = NetSocket_FreeRun(26001, 2);
    ASSERT_GT(port, 0);
    held.push_back(NetSocket_Hold(net_socketAny, port));
    EXPECT_EQ(Network_OpenServerSocket(Network_GetInterface(0), port), 0);
    EXPECT_TRUE(NetSocket_Logged("\nNetwork_StartServer:bind():error code=10048, desc=WSAEADDRINUSE:Address already in use\n"));
    EXPECT_EQ(Network_GetSocket(), PLAT_UDP_NONE);
    // The neighbouring port was free all along, so the failure above shows that the server does
    // not move on to it by itself, as the client does.
    EXPECT_EQ(Network_OpenServerSocket(Network_GetInterface(0), port + 1), 1);
    EXPECT_NE(Network_GetSocket(), PLAT_UDP_NONE);
    // A server on the loopback entry keeps that address.
    Network_CloseUDPSocket();
    EXPECT_TRUE(NetSocket_Logged("Network_CloseUDPSocket: Socket closed\n"));
    EXPECT_EQ(Network_OpenServerSocket(Network_GetInterface(1), port + 1), 1);
    EXPECT_TRUE(NetSocket_Logged("Network: Bound to [127.0.0.1:" + std::to_string(port + 1) + "]\n"));
    Network_CloseUDPSocket();
    NetSocket_Log().clear();
    // A second close with no socket open is allowed and only logs.
    Network_CloseUDPSocket();
    EXPECT_TRUE(NetSocket_Logged("Network_CloseUDPSocket: Socket was invalid\n"));
}

TEST_F(NetSocketTest, SentFramesArriveByteForByteAndAreCounted) {
    int base = NetSocket_FreeRun(26015, 11);
    ASSERT_GT(Network_OpenClientSocket(Network_GetInterface(0), base), 0);
    ASSERT_EQ(Network_SetNonBlocking("test"), 1);
    PlatUdpAddress peer;
    int peerSocket = NetSocket_Peer(&peer);
    ASSERT_GE(peerSocket, 0);
    held.push_back(peerSocket);

    struct Case {
        const char* name;
        std::vector<uint8_t> expected;  // the datagram, from the wire table
    };
    // A frame here has 24 bytes besides its payload: 20 in front and 4 behind. The empty request
    // is therefore 24 bytes, quit with 20 payload bytes is 44, and the console text with a 4-byte
    // length and 3 characters is 31.
    std::vector<uint8_t> request = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00,
                                    0x05, 0,    0,    0,    0xBA, 0xDE, 0xAB, 0xEE};
    std::vector<uint8_t> quit = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x14, 0x07, 0, 0, 0};
    quit.insert(quit.end(), 20, 0);
    quit.insert(quit.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    std::vector<uint8_t> console = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x29, 0x00, 0x07,
                                    0x08, 0,    0,    0,    3,    0,    0,    0,    'a',  'b',  'c',  0xBA,
                                    0xDE, 0xAB, 0xEE};
    const Case cases[] = {{"server-info request", request}, {"quit", quit}, {"console text", console}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::strcmp(c.name, "server-info request") == 0) {
            Network_SendPacket(NETWORK_SEND_EXT, Network_NewPacket(0, NETWORKPACKET_TYPE_SERVERINFOREQUEST), &peer, 1);
        } else if (std::strcmp(c.name, "quit") == 0) {
            Network_SendQuit(&peer);
        } else {
            EXPECT_EQ(Network_SendConsoleText("abc", &peer), 1);
        }
        uint8_t buffer[512];
        PlatUdpAddress from;
        int n = NetSocket_Wait(peerSocket, buffer, sizeof(buffer), &from);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + n), c.expected);
        // The sender's port is the bound game port, so the frames left through the game socket and
        // not through some temporary one.
        EXPECT_EQ(Plat_UdpGetPort(&from), base);
    }
    // Empty text is refused with 0 and nothing is sent; the counts of 3 below would be 4
    // otherwise.
    EXPECT_EQ(Network_SendConsoleText("", &peer), 0);
    const NetworkStatistics* s = Network_GetStatistics();
    EXPECT_EQ(s->kindCount[NETWORK_SEND_EXT], 3);
    EXPECT_EQ(s->sendOk, 3);
    EXPECT_EQ(s->sendErrors, 0);
    EXPECT_EQ(s->handedToSocket, 3);
    // Traffic is counted with 28 bytes added per datagram: 52 + 72 + 59 = 183.
    EXPECT_EQ(s->bytesSent, (24 + 28) + (44 + 28) + (31 + 28));
    int index, size;
    const NetworkRingEntry* ring = Network_GetSendRing(&index, &size);
    // The index is the next slot to write, so after three sends it is 3 and the entries are 0 to 2
    // in sending order. Entry 1 is the quit frame.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(size, 200);
    EXPECT_EQ(ring[1].bytes, 44 + 28);
    EXPECT_EQ(ring[1].status, NETWORK_RING_OK);
}

TEST_F(NetSocketTest, ReceiveReportsNothingWaitingDatagramsAndEmptyOnes) {
    int base = NetSocket_FreeRun(26015, 11);
    ASSERT_GT(Network_OpenClientSocket(Network_GetInterface(0), base), 0);
    PlatUdpAddress peer;
    int peerSocket = NetSocket_Peer(&peer);
    ASSERT_GE(peerSocket, 0);
    held.push_back(peerSocket);
    uint8_t buffer[NETWORK_BUFFER_SIZE];
    PlatUdpAddress from;
    EXPECT_EQ(Network_Receive(Network_GetSocket(), buffer, &from), -2);

    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // The game socket is bound to the any address, which is no destination, but its recorded local
    // address is loopback with the bound port, so the peer can send to it.
    ASSERT_EQ(Plat_UdpSendTo(peerSocket, bytes, 5, Network_GetLocalAddress()), 5);
    EXPECT_EQ(NetSocket_Receive(buffer, &from), 5);
    EXPECT_TRUE(Network_SameAddress(&from, &peer));
    EXPECT_EQ(std::memcmp(buffer, bytes, 5), 0);

    // UDP can carry an empty datagram. It is taken off the queue and reported as -1, distinct from
    // the -2 for an empty queue.
    ASSERT_EQ(Plat_UdpSendTo(peerSocket, bytes, 0, Network_GetLocalAddress()), 0);
    EXPECT_EQ(NetSocket_Receive(buffer, &from), -1);
    EXPECT_TRUE(NetSocket_Logged("Network_Receive(): Got 0 bytes but no error\n"));

    // A datagram longer than a receive takes is cut to 16383 bytes.
    std::vector<uint8_t> big(20000, 0x42);
    ASSERT_EQ(Plat_UdpSendTo(peerSocket, big.data(), static_cast<int>(big.size()), Network_GetLocalAddress()), 20000);
    EXPECT_EQ(NetSocket_Receive(buffer, &from), 16383);

    int index, size;
    const NetworkRingEntry* ring = Network_GetReceiveRing(&index, &size);
    // Three entries for three datagrams: the polls that found nothing leave no trace in the ring.
    // The empty datagram does get an entry, but with 0 bytes and without the added 28.
    ASSERT_EQ(index, 3);
    EXPECT_EQ(ring[0].status, NETWORK_RING_OK);
    EXPECT_EQ(ring[0].bytes, 5 + 28);
    EXPECT_EQ(ring[1].status, NETWORK_RING_ZERO_BYTES);
    EXPECT_EQ(ring[1].bytes, 0);
    EXPECT_EQ(ring[2].bytes, 16383 + 28);
}

TEST_F(NetSocketTest, FullAddedLossDropsEverySendButThoseToItself) {
    int base = NetSocket_FreeRun(26015, 11);
    ASSERT_GT(Network_OpenClientSocket(Network_GetInterface(0), base), 0);
    ASSERT_EQ(Network_SetNonBlocking("test"), 1);
    PlatUdpAddress peer;
    int peerSocket = NetSocket_Peer(&peer);
    ASSERT_GE(peerSocket, 0);
    held.push_back(peerSocket);
    // The setting is in thousandths, so 1000 loses every packet that is subject to loss.
    ServerConfig_SetPacketLoss(1000);
    for (uint32_t i = 1; i <= 5; i++) {
        NetPacket* packet = Network_NewPacket(0, NETWORKPACKET_TYPE_DATA);
        Network_SetPacketNumber(packet, i);
        Network_SendPacket(NETWORK_SEND_NEW, packet, &peer, 1);
    }
    // A send to the process's own address still goes out.
    NetPacket* self = Network_NewPacket(0, NETWORKPACKET_TYPE_DATA);
    Network_SetPacketNumber(self, 77);
    Network_SendPacket(NETWORK_SEND_NEW, self, Network_GetLocalAddress(), 1);
    uint8_t buffer[NETWORK_BUFFER_SIZE];
    PlatUdpAddress from;
    // Number 77 proves that this is the self-addressed frame; 24 bytes is a frame with no payload.
    ASSERT_EQ(NetSocket_Receive(buffer, &from), 24);
    EXPECT_EQ(Network_FrameNumber(buffer), 77u);

    NetSocket_Console.clear();
    DebugConsole_SetOutputCallback(NetSocket_ConsoleOutput, nullptr);
    Network_PrintPacketLoss();
    EXPECT_NE(NetSocket_Console.find("\nADDED PACKET LOSS ON SEND"), std::string::npos) << NetSocket_Console;
    EXPECT_NE(NetSocket_Console.find("\nLosing 1000/1000. Sent=1. Lost=5\n"), std::string::npos) << NetSocket_Console;
    EXPECT_NE(NetSocket_Console.find("\nNO ADDED PACKET LOSS ON RECEIVE"), std::string::npos);

    // With the loss off the next send reaches the peer, and it is the first
    // datagram the peer sees: none of the dropped ones went out.
    ServerConfig_SetPacketLoss(0);
    NetPacket* last = Network_NewPacket(0, NETWORKPACKET_TYPE_DATA);
    Network_SetPacketNumber(last, 99);
    Network_SendPacket(NETWORK_SEND_NEW, last, &peer, 1);
    ASSERT_EQ(NetSocket_Wait(peerSocket, buffer, sizeof(buffer), &from), 24);
    EXPECT_EQ(Network_FrameNumber(buffer), 99u);
    NetSocket_Console.clear();
    Network_PrintPacketLoss();
    DebugConsole_ClearOutputCallback();
    EXPECT_NE(NetSocket_Console.find("\nNO ADDED PACKET LOSS ON SEND"), std::string::npos) << NetSocket_Console;
    const NetworkStatistics* s = Network_GetStatistics();
    // Dropped sends still count by kind: 5 lost, 1 to itself and 1 after the loss was turned off
    // make 7, while only the last two were handed to the socket.
    EXPECT_EQ(s->kindCount[NETWORK_SEND_NEW], 7);
    EXPECT_EQ(s->lossDropped, 5);
    EXPECT_EQ(s->handedToSocket, 2);
}

namespace {
// The loss generator as the transport's description gives it: seeded with
// D1CA0312, C674F756, 1DBF12CD; c ^= a >> 7, b ^= c, a += b; the value is |a|
// as a signed number (0x80000000 stays negative).
struct NetSocketLossModel {
    uint32_t a = 0xD1CA0312u, b = 0xC674F756u, c = 0x1DBF12CDu;
    int32_t Draw() {
        // The order matters, as each step uses the value just changed. First draw: a >> 7 is
        // 01A39406, c becomes 1C1C86CB, b becomes DA68719D, and a wraps around to AC3274AF. As a
        // signed number that is negative, so the draw is 53CD8B51, or 1405979473.
        c ^= a >> 7;
        b ^= c;
        a += b;
        int32_t v = static_cast<int32_t>(a);
        // INT32_MIN has no positive counterpart, and negating it would be undefined behaviour.
        // Left negative, its remainder by 1000 is -648, which is below any setting and so counts
        // as a loss.
        return (v < 0 && v != INT32_MIN) ? -v : v;
    }
};
}  // namespace

TEST_F(NetSocketTest, PartialLossAndOneInThreeFollowTheSeededGenerator) {
    struct Case {
        int setting;
        bool oneInThree;
    };
    const Case cases[] = {{300, false}, {5, false}, {999, false}, {0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Network_ResetLossRandom();
        ServerConfig_SetPacketLoss(c.setting);
        NetSocketLossModel model;
        int disagreements = 0;
        for (int i = 0; i < 200; i++) {
            // The first draw, 1405979473, leaves 473 by 1000: kept at setting 300, lost at 999. By
            // 3 it leaves 1, so one-in-three answers 0.
            int expected = c.oneInThree ? (model.Draw() % 3 == 0) : (model.Draw() % 1000 < c.setting);
            int got = c.oneInThree ? Network_OneInThree() : Network_LosePacket();
            disagreements += expected != got;
        }
        // Both sides must also use one draw per call; a single extra or missing draw would shift
        // the sequences against each other for the rest of the 200 rounds.
        EXPECT_EQ(disagreements, 0);
    }
    // Off and full settings draw nothing: the generator stays where it was.
    Network_ResetLossRandom();
    ServerConfig_SetPacketLoss(0);
    EXPECT_EQ(Network_LosePacket(), 0);
    ServerConfig_SetPacketLoss(1000);
    EXPECT_EQ(Network_LosePacket(), 1);
    NetSocketLossModel model;
    // A fresh model's first draw must match the engine's next one, which holds only if the two
    // calls above left the generator untouched.
    EXPECT_EQ(Network_OneInThree(), model.Draw() % 3 == 0 ? 1 : 0);
}

namespace {
std::vector<std::string> net_socketHookCalls;
void NetSocket_QueryHook(uint8_t* bytes, int length, const NetAddress*) {
    // The string is built without a length and so runs to the first zero byte. That makes the
    // terminator visible in the result, while the length passed to the hook is recorded
    // separately.
    net_socketHookCalls.push_back("query:" + std::string(reinterpret_cast<char*>(bytes)) + ":" +
                                  std::to_string(length));
}
void NetSocket_ConsoleHook(uint8_t* bytes, int length, const NetAddress*) {
    net_socketHookCalls.push_back("console:" + std::string(reinterpret_cast<char*>(bytes)) + ":" +
                                  std::to_string(length));
}
}  // namespace

TEST_F(NetSocketTest, HooksGetDatagramsOfTheirFirstByteWithAZeroAfterThem) {
    Network_SetQueryHook(NetSocket_QueryHook, '\\');
    Network_SetConsoleHook(NetSocket_ConsoleHook, '/');
    net_socketHookCalls.clear();
    uint8_t buffer[NETWORK_BUFFER_SIZE];
    PlatUdpAddress source{};
    struct Case {
        const char* datagram;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"\\status\\", {"query:\\status\\:8"}},
        {"/say hi", {"console:/say hi:7"}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagram);
        net_socketHookCalls.clear();
        int length = static_cast<int>(std::strlen(c.datagram));
        // Without this fill a leftover zero could end the string by luck. With it, a missing
        // terminator would drag 7F bytes into the recorded call and fail the comparison.
        std::memset(buffer, 0x7F, sizeof(buffer));  // no zero but the one the hook gets
        std::memcpy(buffer, c.datagram, static_cast<size_t>(length));
        Network_ApplyHooks(buffer, length, &source);
        EXPECT_EQ(net_socketHookCalls, c.calls);
    }
    // Also keeps the two hooks from staying installed for later tests.
    Network_ClearSockets();
    net_socketHookCalls.clear();
    std::memcpy(buffer, "\\x", 3);
    Network_ApplyHooks(buffer, 2, &source);
    EXPECT_TRUE(net_socketHookCalls.empty()) << "shutdown clears the hooks";
}

TEST_F(NetSocketTest, SocketErrorsAreLoggedWithTheirNamesExceptConnectionResets) {
    struct Case {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {0, "No error"},
        {10004, "WSAEINTR:Interrupted system call"},
        {10048, "WSAEADDRINUSE:Address already in use"},
        {10093, "WSANOTINITIALISED:WSAStartup not yet called"},
        {11004, "WSANO_DATA:No host data of that type was found"},
        {10000, "Unknown error code"},
        {-1, "Unknown error code"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(Network_WSAErrorName(c.code), c.name) << c.code;
    }
    // Sets a nonzero last error first, so that the check for 0 afterwards shows the logging call
    // cleared it.
    Plat_UdpSetLastError(10049);
    Network_LogSocketError(10049, "Where");
    EXPECT_EQ(NetSocket_Log().back(), "\nWhere:error code=10049, desc=WSAEADDRNOTAVAIL:Can't assign requested address\n");
    EXPECT_EQ(Plat_UdpLastError(), 0) << "the error is cleared";
    size_t before = NetSocket_Log().size();
    Network_LogSocketError(10054, "Where");
    EXPECT_EQ(NetSocket_Log().size(), before) << "a connection reset is not logged";
}

TEST_F(NetSocketTest, StatisticsPrintAndResetAsTheLogReadsThem) {
    // This is the live structure, not a copy: values written through the pointer are what the
    // print and percentage functions read, and the resets show up in it.
    NetworkStatistics* s = Network_GetStatistics();
    s->kindCount[0] = 4;
    s->kindCount[1] = 3;
    s->kindCount[2] = 2;
    s->kindCount[3] = 1;
    s->sendOk = 9;
    s->sendErrors = 1;
    s->handedToSocket = 10;
    s->lossDropped = 2;
    s->maxSend50 = 50;
    s->maxReceive100 = 100;
    // Static so that the lambda can use it without a capture; only a captureless lambda converts
    // to a plain function pointer. It therefore keeps its text between runs and is cleared first.
    static std::string printed;
    printed.clear();
    Network_PrintStatistics([](const char* text) { printed += text; });
    EXPECT_EQ(printed,
              "\nout [all 10][new 4][re 3][ack 2][ext 1][ok 9][err 1]\n"
              "out [max50 50][max100 0]  in [max50 0][max100 100]\n");
    // 1 error in 10 sends is 10.0 percent, and meeting the limit exactly counts as reached. Asking
    // for 11 sends when 10 are recorded gives 0, even with the limit at 1 percent.
    EXPECT_EQ(Network_IsSendErrorPercentReached(10, 10.0f), 1);
    EXPECT_TRUE(NetSocket_Logged("Network: Error send percent: 10.0\n"));
    EXPECT_EQ(Network_IsSendErrorPercentReached(11, 1.0f), 0);
    EXPECT_EQ(Network_HasNoSendErrors(5), 0);
    Network_ResetStatistics();
    EXPECT_EQ(s->sendOk + s->sendErrors + s->kindCount[0] + s->maxSend50 + s->maxReceive100, 0);
    EXPECT_EQ(s->handedToSocket, 10) << "the loss counts survive a reset";
    EXPECT_EQ(s->lossDropped, 2);
    EXPECT_EQ(Network_GetAverageSendRate(1, 0), -1.0f);
    // Unlike the reset above, this also clears the count handed to the socket, which is why the
    // fixture uses it between tests.
    Network_ZeroStatistics();
    EXPECT_EQ(s->handedToSocket, 0);
}

TEST_F(NetSocketTest, SendRateIsTheRingsBytesWithinTheWindowInKilobytesPerSecond) {
    int base = NetSocket_FreeRun(26015, 11);
    ASSERT_GT(Network_OpenClientSocket(Network_GetInterface(0), base), 0);
    ASSERT_EQ(Network_SetNonBlocking("test"), 1);
    PlatUdpAddress peer;
    int peerSocket = NetSocket_Peer(&peer);
    ASSERT_GE(peerSocket, 0);
    held.push_back(peerSocket);
    // Zeroed entries add no bytes, so a window longer than the run holds
    // exactly these sends: 3 frames of 24 + 100 bytes, each counted with 28.
    for (int i = 0; i < 3; i++) {
        Network_SendPacket(NETWORK_SEND_NEW, Network_NewPacket(100, NETWORKPACKET_TYPE_DATA), &peer, 1);
    }
    const int window = 100000;
    // 3 times 152 is 456 bytes, about 0.445 kilobytes; over a window of 100000 ms, or 100 seconds,
    // that is about 0.00445 kilobytes per second. The rate divides by the whole window, not by the
    // time the sends took.
    float expected = static_cast<float>((3.0 * (124 + 28) / 1024.0) / (window * 0.001));
    EXPECT_FLOAT_EQ(Network_GetSendRate(window), expected);
    EXPECT_FLOAT_EQ(Network_GetReceiveRate(window), 0.0f);
    EXPECT_EQ(Network_GetSendRate(0), 0.0f) << "no window, no rate";
    EXPECT_EQ(Network_HasNoSendErrors(3), 1);
    EXPECT_EQ(Network_HasNoSendErrors(4), 0) << "too few sends to tell";
}
