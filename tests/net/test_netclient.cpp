// The client role of the transport in one process, against a raw datagram
// socket on 127.0.0.1 as its server: the connect request's bytes, the
// response codes, and what the client's dispatch accepts once connected.
// Frames are built and read here from the wire tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine_test.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/network.h"
#include "platform/net.h"
#include "temp_dir.h"

namespace {

// Lines from the network log, one entry per call of the hook that SetUp installs as log tap. The
// tests empty it again before the step they check, so that a line from an earlier case cannot
// satisfy a later one.
std::vector<std::string> netclient_log;
void NetClient_LogHook(const char* text) { netclient_log.emplace_back(text); }
// Compares whole entries, so an expected line has to carry its trailing newline; a partial match
// does not count.
bool NetClient_Logged(const std::string& line) {
    for (const std::string& text : netclient_log) {
        if (text == line) {
            return true;
        }
    }
    return false;
}

// Shifts the low byte out first, so the result does not depend on the host's byte order: 5000
// (0x1388) becomes 88 13 00 00.
void NetClient_PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// The bytes are widened before the shift, because a plain uint8_t would promote to int and a shift
// by 24 could reach the sign bit.
uint32_t NetClient_LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// DE AD BE EF, number and index (little-endian), checksum and length
// (big-endian), type, three zero bytes, payload, BA DE AB EE.
std::vector<uint8_t> NetClient_Frame(int type, uint32_t number, uint32_t index, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame = {0xDE, 0xAD, 0xBE, 0xEF};
    NetClient_PutLE32(frame, number);
    NetClient_PutLE32(frame, index);
    // The checksum adds up the payload bytes only, and just its low 16 bits are sent. For the
    // answer with code 0 and id 3 it is 0x88 + 0x13 + 3 = 0x9E, sent as 00 9E, followed by the
    // length 12 as 00 0C.
    uint32_t sum = 0;
    for (uint8_t b : payload) {
        sum += b;
    }
    // These eight bytes follow 12 bytes of magic, number and index, which puts the type at offset
    // 16 and the payload at offset 20. With the four closing bytes a frame is 24 bytes longer than
    // its payload; the tests rely on these offsets when they read frames.
    frame.insert(frame.end(), {uint8_t(sum >> 8), uint8_t(sum), uint8_t(payload.size() >> 8), uint8_t(payload.size()),
                               uint8_t(type), 0, 0, 0});
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return frame;
}

// Builds the 12-byte payload of a connect answer. The id goes through uint32_t, so -1 is sent as
// FF FF FF FF.
std::vector<uint8_t> NetClient_Response(uint8_t code, int32_t id) {
    std::vector<uint8_t> payload = {code, 0, 0, 0};
    NetClient_PutLE32(payload, 5000);
    NetClient_PutLE32(payload, uint32_t(id));
    return payload;
}

// A raw socket on 127.0.0.1 that plays the server.
struct NetClientServer {
    int socket;
    int port;
    // Binding to port 0 lets the system pick a free port, so the real port can only be read back
    // after the bind.
    NetClientServer() {
        socket = Plat_UdpOpen();
        const uint8_t loopback[4] = {127, 0, 0, 1};
        PlatUdpAddress address{};
        Plat_UdpMakeAddress(&address, loopback, 0);
        Plat_UdpBind(socket, &address);
        Plat_UdpSetNonBlocking(socket);
        Plat_UdpGetLocalAddress(socket, &address);
        port = Plat_UdpGetPort(&address);
    }
    ~NetClientServer() { Plat_UdpClose(socket); }
    // The destructor closes the socket, so a copy would close the same one a second time.
    NetClientServer(const NetClientServer&) = delete;
    NetClientServer& operator=(const NetClientServer&) = delete;
    void Send(const std::vector<uint8_t>& bytes, int toPort) const {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        PlatUdpAddress to{};
        Plat_UdpMakeAddress(&to, loopback, toPort);
        Plat_UdpSendTo(socket, bytes.data(), int(bytes.size()), &to);
    }
    // Every datagram waiting, one frame each.
    std::vector<std::vector<uint8_t>> Drain() const {
        // Takes datagrams in order of arrival until the poll reports none. The buffer is reused,
        // so the bytes are copied out; a receive that gives no bytes adds no entry.
        std::vector<std::vector<uint8_t>> datagrams;
        uint8_t buffer[20000];
        while (Plat_UdpPollReadable(socket) == 1) {
            PlatUdpAddress from{};
            const int size = Plat_UdpRecvFrom(socket, buffer, sizeof(buffer), &from);
            if (size > 0) {
                datagrams.emplace_back(buffer, buffer + size);
            }
        }
        return datagrams;
    }
};

// The handler appends to both lists together. The tests clear only the event list between cases,
// so the payload list keeps growing and its last entry is the current one.
struct NetClientEvents {
    std::vector<int> events;
    std::vector<std::vector<uint8_t>> payloads;
};

// Copies the payload so that a test can compare it after the network call has returned.
int NetClient_Handler(void* user, int event, NetworkPacketInfo* info) {
    NetClientEvents* events = static_cast<NetClientEvents*>(user);
    events->events.push_back(event);
    events->payloads.emplace_back(info->payload, info->payload + info->payloadLength);
    return 0;
}

// Runs client and server in one thread: a test queues datagrams on the server socket's side, lets
// the client process them, then drains what the client sent back. TearDown runs before the members
// are destroyed, so the log is closed before the private folder object goes.
class NetClientTest : public EngineTest {
protected:
    tv::PrivateWorkingFolder folder;
    NetClientServer server;
    NetClientEvents events;
    // Null when there is no client left for TearDown to stop.
    NetworkContext* client = nullptr;
    int clientPort = 0;

    void SetUp() override {
        EngineTest::SetUp();
        netclient_log.clear();
        // The tap is in place before the engine starts and is removed only after it has stopped,
        // so lines written during either step reach the list too.
        NetManager_SetLogTap(NetClient_LogHook);
        tv::Engine_Start(tv::ENGINE_PERIPHERALS);
    }
    void TearDown() override {
        if (client != nullptr) {
            Network_StopClient(client);
        }
        tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
        NetManager_SetLogTap(nullptr);
        NetManager_CloseLog();
        EngineTest::TearDown();
    }
    // Searches (opening the client socket on any free port), then starts the client role.
    void StartClient() {
        const uint8_t loopback[4] = {127, 0, 0, 1};
        NetworkContext* search = Network_FindServer(0, NetClient_Handler, loopback, server.port, 0);
        ASSERT_NE(search, nullptr);
        // Copied by value before the search is stopped, so that starting the client does not
        // depend on the search context.
        const PlatUdpAddress serverAddress = search->serverAddress;
        Network_StopEnumeration(search);
        client = Network_StartClient(&serverAddress, NetClient_Handler, &events);
        ASSERT_NE(client, nullptr);
        // The server must know this port in advance, since its answer is sent before the client's
        // request.
        clientPort = Plat_UdpGetPort(Network_GetLocalAddress());
    }
    // Connects with the server's answer sent ahead; the request the server got.
    std::vector<uint8_t> ConnectWith(uint8_t code, int32_t id) {
        // Nothing else runs that could answer while the connect call is busy, so the answer has to
        // be waiting in the client's socket beforehand.
        server.Send(NetClient_Frame(1, 0, 0, NetClient_Response(code, id)), clientPort);
        Network_PostLoadServerContact(client, 7, "ABCDEFGHIJKLMNOPQRS");
        std::vector<std::vector<uint8_t>> got = server.Drain();
        // An empty result means that no request arrived; the caller's size check then reports it.
        return got.empty() ? std::vector<uint8_t>() : got.front();
    }
};

}  // namespace

// The connect request carries the map id and the first 16 bytes of the
// password unterminated; each response code ends as the table says, and a
// code of 7 or more, or success without a client id, is invalid.
TEST_F(NetClientTest, ConnectResponsesByCode) {
    struct Case {
        uint8_t code;
        int32_t id;
        int32_t state;
        const char* line;
    };
    // Codes 7 and 9 come with id 1 and differ from the last two rows, where code 0 itself is valid
    // and the ids 0 and 35 are what is refused.
    const Case cases[] = {
        {0, 3, NETWORK_STATE_CONNECTED, "Network: Connection succeeded, got networkID=3\n"},
        {2, -1, NETWORK_STATE_IDLE, "Network: Connection failed: BANNED\n"},
        {5, -1, NETWORK_STATE_IDLE, "Network: Connection failed: Server out of IDs\n"},
        {7, 1, NETWORK_STATE_IDLE, "Network: Invalid message\n"},
        {9, 1, NETWORK_STATE_IDLE, "Network: Invalid message\n"},
        {0, 0, NETWORK_STATE_IDLE, "Network: Invalid message\n"},
        {0, 35, NETWORK_STATE_IDLE, "Network: Invalid message\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " code " + std::to_string(c.code) + " id " + std::to_string(c.id));
        StartClient();
        // Cleared after StartClient, so that nothing from the search or the start counts towards
        // the single event expected below.
        netclient_log.clear();
        events.events.clear();
        const std::vector<uint8_t> request = ConnectWith(c.code, c.id);
        // 20 header bytes, 4 for the map id, 16 for the password and 4 closing bytes. This must
        // hold before the fixed offsets below are read.
        ASSERT_EQ(request.size(), 44u);
        EXPECT_EQ(request[16], 0);
        std::vector<uint8_t> expectedPayload;
        NetClient_PutLE32(expectedPayload, 7);
        const char* password = "ABCDEFGHIJKLMNOP";
        expectedPayload.insert(expectedPayload.end(), password, password + 16);
        EXPECT_EQ(std::vector<uint8_t>(request.begin() + 20, request.begin() + 40), expectedPayload);
        EXPECT_EQ(client->state, c.state);
        EXPECT_TRUE(NetClient_Logged(c.line));
        // The received code is kept even when the message is refused: with code 0 and id 35 the
        // result is 0 although the client is idle. The state, not this result, tells whether it is
        // connected.
        EXPECT_EQ(Network_GetLastConnectResult(), c.code);
        ASSERT_EQ(events.events.size(), 1u);
        EXPECT_EQ(events.events[0], c.state == NETWORK_STATE_CONNECTED ? NETWORKMESSAGE_CLIENT_CONNECTIONSUCCEEDED
                                                                        : NETWORKMESSAGE_CLIENT_CONNECTIONFAILED);
        Network_StopClient(client);
        // Keeps TearDown from stopping the same client again; the next round starts a new one.
        client = nullptr;
        EXPECT_EQ(Network_GetLastConnectResult(), NETWORKCONNECTIONRESPONSE_NONE);
    }
}

// A response from another address than the server's is not taken.
TEST_F(NetClientTest, ResponseFromAnotherAddressIsIgnored) {
    StartClient();
    NetClientServer stranger;
    // Sent before the server's answer, so it is first in the client's queue. If it were taken, id
    // 9 would be registered instead of 4.
    stranger.Send(NetClient_Frame(1, 0, 0, NetClient_Response(0, 9)), clientPort);
    ConnectWith(0, 4);
    EXPECT_EQ(client->state, NETWORK_STATE_CONNECTED);
    EXPECT_NE(Network_FindIDItem(4), nullptr);
    EXPECT_EQ(Network_FindIDItem(9), nullptr);
}

// Once connected: what the server sends to this client's id is taken and
// guaranteed packets acknowledged to the server; packets naming another
// receiver, from a stranger, or with a length field past their payload are dropped.
TEST_F(NetClientTest, ConnectedDispatchTakesOnlyWhatIsForIt) {
    StartClient();
    ConnectWith(0, 3);
    ASSERT_EQ(client->state, NETWORK_STATE_CONNECTED);
    NetClientServer stranger;
    // The guaranteed and data rows share this payload, so they differ only in type, sender, number
    // and receiver.
    const std::vector<uint8_t> message = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'G', 'N', 'I', 'P'};
    // The first two bytes are the length, low byte first. Four bytes follow in both vectors, so 4
    // fits and 10 runs past the end.
    std::vector<uint8_t> goodInfo = {4, 0, 1, 2, 3, 4};
    std::vector<uint8_t> longInfo = {10, 0, 1, 2, 3, 4};
    // Here the length takes four bytes: 2 matches the text "ok", while 100 claims far more than
    // the two bytes present.
    std::vector<uint8_t> goodConsole = {2, 0, 0, 0, 'o', 'k'};
    std::vector<uint8_t> longConsole = {100, 0, 0, 0, 'n', 'o'};
    struct Case {
        const char* what;
        bool fromServer;
        int type;
        uint32_t number;
        uint32_t index;
        std::vector<uint8_t> payload;
        int event;           // -1: the handler is not called
        int acks;            // acknowledgements the server gets
        const char* line;    // a log line it must write, or NULL
    };
    // One client goes through the rows in order, so they build on each other. The repeat of number
    // 1 is acknowledged again but not delivered twice, as a sender whose acknowledgement was lost
    // would otherwise keep resending. The rows with number 2 are dropped without an
    // acknowledgement.
    const Case cases[] = {
        {"guaranteed to us", true, 3, 1, 3, message, NETWORKMESSAGE_GUARANTEEDDATA, 1, nullptr},
        {"guaranteed repeat", true, 3, 1, 3, message, -1, 1, nullptr},
        {"guaranteed to id 4", true, 3, 2, 4, message, -1, 0, nullptr},
        {"guaranteed to id 0", true, 3, 2, 0, message, -1, 0, nullptr},
        {"guaranteed from a stranger", false, 3, 2, 3, message, -1, 0, nullptr},
        {"data to us", true, 2, 7, 3, message, NETWORKMESSAGE_DATA, 0, nullptr},
        {"data to id 1", true, 2, 8, 1, message, -1, 0, nullptr},
        {"data from a stranger", false, 2, 9, 3, message, -1, 0, nullptr},
        {"server info", true, 6, 0, 0, goodInfo, NETWORKMESSAGE_CLIENT_SERVERINFO, 0, "Received server info\n"},
        {"server info past its payload", true, 6, 0, 0, longInfo, -1, 0, nullptr},
        {"console text", true, 8, 0, 0, goodConsole, -1, 0, "Received CONSOLE message\n"},
        {"console text past its payload", true, 8, 0, 0, longConsole, -1, 0, nullptr},
        {"quit", true, 7, 0, 0, std::vector<uint8_t>(20, 0), -1, 0, "Received QUIT message\n"},
        {"connect request", true, 0, 0, 0, std::vector<uint8_t>(20, 0), -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.events.clear();
        netclient_log.clear();
        (c.fromServer ? server : stranger).Send(NetClient_Frame(c.type, c.number, c.index, c.payload), clientPort);
        // One pass handles the datagram just sent, which ties the checks below to this row.
        Network_RunClient(client);
        if (c.event < 0) {
            EXPECT_TRUE(events.events.empty());
        } else {
            ASSERT_EQ(events.events.size(), 1u);
            EXPECT_EQ(events.events[0], c.event);
            EXPECT_EQ(events.payloads.back(), c.payload);
        }
        int acks = 0;
        for (const std::vector<uint8_t>& datagram : server.Drain()) {
            // An acknowledgement is a type 4 frame with a 20-byte payload that echoes the number
            // and index of the packet it answers, 1 and 3 in the first row.
            ASSERT_EQ(datagram.size(), 44u);
            EXPECT_EQ(datagram[16], 4);
            EXPECT_EQ(NetClient_LE32(&datagram[4]), c.number);
            EXPECT_EQ(NetClient_LE32(&datagram[8]), c.index);
            acks++;
        }
        // Even a guaranteed packet from the stranger must draw no reply to its address.
        EXPECT_TRUE(stranger.Drain().empty());
        EXPECT_EQ(acks, c.acks);
        // A null line makes no demand; it does not claim that nothing was logged.
        if (c.line != nullptr) {
            EXPECT_TRUE(NetClient_Logged(c.line));
        }
    }
    EXPECT_EQ(Network_GetStatistics()->quitCount, 1);
    // The totals cover the whole table: two bad payloads are the overlong server info and console
    // text, and three misaddressed packets are those for ids 4, 0 and 1. Packets from the stranger
    // are not counted as misaddressed. Adding a row can change these numbers.
    EXPECT_EQ(Network_GetRefusals()->badPayload, 2);
    EXPECT_EQ(Network_GetRefusals()->misaddressed, 3);
}
