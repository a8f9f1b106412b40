// Connections and reliable delivery, driven in one process: the server or
// client role of the transport on 127.0.0.1 and raw datagram sockets as the
// peers. The peers' frames are built and read here from the wire tables
// (markers, little-endian number and index, big-endian checksum and length),
// never from the transport's own code. The clock is the test's: time moves
// only when a test moves it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/timer.h"
#include "engine_test.h"
#include "net/limiter.h"
#include "net/netconnect.h"
#include "net/network.h"
#include "net/server.h"
#include "net/session.h"
#include "net/bandwidth.h"
#include "net/netlog.h"
#include "platform/net.h"
#include "temp_dir.h"
#include "loopback_udp.h"

namespace {

// --- The test's clock and log -------------------------------------------------------------
uint64_t netconn_clock;
int NetConn_ReadClock(uint64_t* count) {
    *count = netconn_clock;
    return 1;
}
std::vector<std::string> netconn_log;
void NetConn_LogHook(const char* text) { netconn_log.emplace_back(text); }

bool NetConn_Logged(const std::string& line) {
    for (const std::string& text : netconn_log) {
        if (text == line) {
            return true;
        }
    }
    return false;
}

// --- Frames from the wire tables ---------------------------------------------------------------
constexpr int NETCONN_CONNECT = 0, NETCONN_RESPONSE = 1, NETCONN_DATA = 2, NETCONN_GUARANTEED = 3, NETCONN_ACK = 4,
              NETCONN_INFOREQUEST = 5, NETCONN_INFO = 6, NETCONN_QUIT = 7, NETCONN_CONSOLE = 8;

void NetConn_PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

std::vector<uint8_t> NetConn_Frame(int type, uint32_t number, uint32_t index, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame = {0xDE, 0xAD, 0xBE, 0xEF};
    NetConn_PutLE32(frame, number);
    NetConn_PutLE32(frame, index);
    uint32_t sum = 0;
    for (uint8_t b : payload) {
        sum += b;
    }
    frame.push_back(uint8_t(sum >> 8));
    frame.push_back(uint8_t(sum));
    frame.push_back(uint8_t(payload.size() >> 8));
    frame.push_back(uint8_t(payload.size()));
    frame.push_back(uint8_t(type));
    frame.insert(frame.end(), {0, 0, 0});
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return frame;
}

// A connect request: map id and a 16-byte password field.
std::vector<uint8_t> NetConn_ConnectPayload(int32_t mapId, const char* password, size_t size = 20) {
    std::vector<uint8_t> payload;
    NetConn_PutLE32(payload, uint32_t(mapId));
    for (size_t i = 0; i < 16; i++) {
        payload.push_back(i < std::strlen(password) ? uint8_t(password[i]) : 0);
    }
    payload.resize(size, 0);
    return payload;
}

// A game message: sender id, sequence (-1 guaranteed), the code reversed, the body.
std::vector<uint8_t> NetConn_Message(uint32_t sender, const char code[4], uint32_t tag) {
    std::vector<uint8_t> message;
    NetConn_PutLE32(message, sender);
    NetConn_PutLE32(message, 0xFFFFFFFFu);
    for (int i = 3; i >= 0; i--) {
        message.push_back(uint8_t(code[i]));
    }
    NetConn_PutLE32(message, tag);
    return message;
}

struct NetConnFrame {
    int type;
    uint32_t number;
    uint32_t index;
    std::vector<uint8_t> payload;
};

uint32_t NetConn_LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One frame per datagram, as the transport sends them.
bool NetConn_Parse(const uint8_t* bytes, int size, NetConnFrame* out) {
    if (size < 24 || bytes[0] != 0xDE || bytes[1] != 0xAD || bytes[2] != 0xBE || bytes[3] != 0xEF) {
        return false;
    }
    const int length = bytes[14] << 8 | bytes[15];
    if (length + 24 != size) {
        return false;
    }
    out->type = bytes[16];
    out->number = NetConn_LE32(bytes + 4);
    out->index = NetConn_LE32(bytes + 8);
    out->payload.assign(bytes + 20, bytes + 20 + length);
    return true;
}

// --- A raw peer on 127.0.0.1 ----------------------------------------------------------------
struct NetConnPeer : tv::LoopbackUdp {
    std::vector<NetConnFrame> received;

    NetConnPeer() = default;
    explicit NetConnPeer(uint8_t host) : tv::LoopbackUdp(host) {}

    // Reads every waiting datagram; returns how many frames came.
    int Drain() {
        int count = 0;
        uint8_t buffer[20000];
        while (Plat_UdpPollReadable(socket) == 1) {
            PlatUdpAddress from{};
            const int size = Plat_UdpRecvFrom(socket, buffer, sizeof(buffer), &from);
            NetConnFrame frame;
            if (size > 0 && NetConn_Parse(buffer, size, &frame)) {
                received.push_back(frame);
                count++;
            }
        }
        return count;
    }
    int Count(int type, uint32_t number) const {
        int count = 0;
        for (const NetConnFrame& frame : received) {
            count += frame.type == type && frame.number == number;
        }
        return count;
    }
    const NetConnFrame* Last(int type) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (it->type == type) {
                return &*it;
            }
        }
        return nullptr;
    }
};

// --- The server's handler ---------------------------------------------------------------------
struct NetConnEvents {
    int connectAnswer = 0;
    int infoAnswer = 1;
    std::vector<int> events;
    std::vector<uint32_t> guaranteedTags;  // the tag word of each delivered guaranteed message
    std::vector<uint32_t> dataTags;
    std::vector<std::vector<uint8_t>> connectPayloads;
};

int NetConn_Handler(void* user, int event, NetworkPacketInfo* info) {
    NetConnEvents* events = static_cast<NetConnEvents*>(user);
    events->events.push_back(event);
    switch (event) {
    case NETWORKMESSAGE_SERVER_CLIENTCONNECT:
        events->connectPayloads.emplace_back(info->payload, info->payload + info->payloadLength);
        return events->connectAnswer;
    case NETWORKMESSAGE_SERVER_SERVERINFOREQUEST:
        return events->infoAnswer;
    case NETWORKMESSAGE_GUARANTEEDDATA:
        events->guaranteedTags.push_back(info->payloadLength >= 16 ? NetConn_LE32(info->payload + 12) : 0);
        return 0;
    case NETWORKMESSAGE_DATA:
        events->dataTags.push_back(info->payloadLength >= 16 ? NetConn_LE32(info->payload + 12) : 0);
        return 0;
    default:
        return 0;
    }
}

// The record the server-info answers carry.
const uint8_t netconn_info[6] = {'r', 'e', 'c', 'o', 'r', 'd'};

class NetConnectTest : public EngineTest {
protected:
    tv::PrivateWorkingFolder folder;
    NetConnEvents events;
    NetworkContext* server = nullptr;
    int serverPort = 0;

    void SetUp() override {
        EngineTest::SetUp();
        netconn_clock = 100000;
        Timer_SetCounterSource(NetConn_ReadClock, 1000);
        Timer_Init();
        netconn_log.clear();
        Limiter_Reset();
        Limiter_SetRateLimits(0);  // the peers here are (nearly) all 127.0.0.1
        NetManager_SetLogTap(NetConn_LogHook);
        tv::Engine_Start(tv::ENGINE_PERIPHERALS);
        Server_InitIDPool();
        NetManager_SetGameStarted(1);
        NetManager_SetMaxPlayers(16);
        NetManager_SetResendBase(1000);
    }
    void TearDown() override {
        if (server != nullptr) {
            Network_StopServer(server);
        }
        tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
        NetManager_SetGameStarted(0);
        NetManager_SetLogTap(nullptr);
        NetManager_CloseLog();
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
        EngineTest::TearDown();
    }
    void StartServer() {
        NetworkServerStart start{1, 0, netconn_info, int32_t(sizeof(netconn_info))};  // loopback, any port
        server = Network_StartServer(&start, NetConn_Handler, &events);
        ASSERT_NE(server, nullptr);
        serverPort = Plat_UdpGetPort(Network_GetLocalAddress());
    }
    // One server step, then the peers read what came.
    void Step(std::initializer_list<NetConnPeer*> peers = {}) {
        Network_RunServer(server);
        for (NetConnPeer* peer : peers) {
            peer->Drain();
        }
    }
    // Connects a peer; the id it got (-1 refused).
    int32_t Connect(NetConnPeer& peer) {
        peer.Send(NetConn_Frame(NETCONN_CONNECT, 0, 0, NetConn_ConnectPayload(7, "secret")), serverPort);
        Step({&peer});
        const NetConnFrame* response = peer.Last(NETCONN_RESPONSE);
        if (response == nullptr || response->payload.size() != 12) {
            return -2;
        }
        return int32_t(NetConn_LE32(response->payload.data() + 8));
    }
    void SendGuaranteed(NetConnPeer& peer, uint32_t number, uint32_t index = 0) {
        peer.Send(NetConn_Frame(NETCONN_GUARANTEED, number, index, NetConn_Message(1, "TEST", number)), serverPort);
    }
};

}  // namespace

// The connect handshake: the first request gets id 1 and the server's clock;
// a repeated one that the handler answers "already up" gets the same id as a
// success; a refusal gets its code and no id; with every id given out the
// answer is "out of ids".
TEST_F(NetConnectTest, HandshakeAnswersByHandlerCodeAndPool) {
    StartServer();
    NetConnPeer first;
    netconn_clock += 1234;
    ASSERT_EQ(Connect(first), 1);
    const NetConnFrame* response = first.Last(NETCONN_RESPONSE);
    EXPECT_EQ(response->payload[0], 0);
    EXPECT_EQ(NetConn_LE32(response->payload.data() + 4), Timer_GetTime());
    EXPECT_EQ(std::vector<uint8_t>(response->payload.begin() + 1, response->payload.begin() + 4),
              std::vector<uint8_t>(3, 0));
    ASSERT_EQ(events.connectPayloads.size(), 1u);
    EXPECT_EQ(events.connectPayloads[0], NetConn_ConnectPayload(7, "secret"));

    events.connectAnswer = NETWORKCONNECTIONRESPONSE_ALREADY_UP;
    EXPECT_EQ(Connect(first), 1);
    EXPECT_EQ(first.Last(NETCONN_RESPONSE)->payload[0], 0);
    EXPECT_TRUE(NetConn_Logged("NETWORKCONNECTIONRESPONSE_ALREADY_UP [127.0.0.1:" + std::to_string(first.port) +
                               "]\n"));

    NetConnPeer banned;
    events.connectAnswer = NETWORKCONNECTIONRESPONSE_BANNED;
    EXPECT_EQ(Connect(banned), -1);
    EXPECT_EQ(banned.Last(NETCONN_RESPONSE)->payload[0], 2);
    EXPECT_EQ(Network_FindIDItemByAddress(Network_GetLocalAddress())->id, 0);

    events.connectAnswer = NETWORKCONNECTIONRESPONSE_SUCCESS;
    std::vector<NetConnPeer> others(SERVER_MAX_NID - 1);
    for (size_t i = 0; i < others.size(); i++) {
        ASSERT_EQ(Connect(others[i]), int32_t(i + 2));
    }
    NetConnPeer late;
    netconn_log.clear();
    EXPECT_EQ(Connect(late), -1);
    EXPECT_EQ(late.Last(NETCONN_RESPONSE)->payload[0], 5);
    EXPECT_TRUE(NetConn_Logged("Out of NIDS, resynching pool...\n"));
}

// A connect request is exactly 20 bytes: shorter or longer ones get no answer and no id.
TEST_F(NetConnectTest, ConnectRequestOfWrongSizeIsDropped) {
    StartServer();
    for (size_t size : {0u, 19u, 21u, 36u}) {
        NetConnPeer peer;
        peer.Send(NetConn_Frame(NETCONN_CONNECT, 0, 0, NetConn_ConnectPayload(7, "x", size)), serverPort);
        Step({&peer});
        EXPECT_TRUE(peer.received.empty()) << size;
        EXPECT_EQ(Network_FindIDItemByAddress(Network_GetLocalAddress())->id, 0);
    }
    EXPECT_TRUE(events.connectPayloads.empty());
    // The password field is 16 bytes whatever it holds: a full one is not cut at a terminator.
    NetConnPeer peer;
    peer.Send(NetConn_Frame(NETCONN_CONNECT, 0, 0, NetConn_ConnectPayload(7, "ABCDEFGHIJKLMNOP")), serverPort);
    Step({&peer});
    ASSERT_EQ(events.connectPayloads.size(), 1u);
    EXPECT_EQ(std::string(events.connectPayloads[0].begin() + 4, events.connectPayloads[0].end()),
              "ABCDEFGHIJKLMNOP");
}

// Guaranteed packets are delivered in order and once, early ones held and
// released, every accepted one acknowledged (repeats too).
TEST_F(NetConnectTest, GuaranteedPacketsAreDeliveredInOrderOnce) {
    StartServer();
    NetConnPeer peer;
    ASSERT_EQ(Connect(peer), 1);

    for (uint32_t number : {1u, 3u, 2u}) {
        SendGuaranteed(peer, number);
    }
    Step({&peer});
    EXPECT_EQ(events.guaranteedTags, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(peer.Count(NETCONN_ACK, 1), 1);
    EXPECT_EQ(peer.Count(NETCONN_ACK, 2), 1);
    EXPECT_EQ(peer.Count(NETCONN_ACK, 3), 2);
    EXPECT_EQ(peer.Last(NETCONN_ACK)->index, 0u);

    // Expecting 4: 6 and 5 are held; 4 delivers and the walk releases 5; 6 waits for the next datagram.
    events.guaranteedTags.clear();
    for (uint32_t number : {6u, 5u, 4u}) {
        SendGuaranteed(peer, number);
    }
    Step({&peer});
    EXPECT_EQ(events.guaranteedTags, (std::vector<uint32_t>{4, 5}));
    EXPECT_EQ(Network_CountHeldPackets(1), 1);
    peer.Send(NetConn_Frame(NETCONN_DATA, 1, 0, NetConn_Message(1, "PING", 99)), serverPort);
    Step({&peer});
    EXPECT_EQ(events.guaranteedTags, (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(events.dataTags, (std::vector<uint32_t>{99}));

    // A repeat is acknowledged again and not delivered.
    SendGuaranteed(peer, 2);
    Step({&peer});
    EXPECT_EQ(events.guaranteedTags, (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(peer.Count(NETCONN_ACK, 2), 2);
}

// A queued guaranteed packet is resent, counted as "re", at each interval
// until the peer acknowledges it with its number and index.
TEST_F(NetConnectTest, UnacknowledgedPacketIsResentUntilAcknowledged) {
    StartServer();
    NetConnPeer peer;
    ASSERT_EQ(Connect(peer), 1);
    const std::vector<uint8_t> message = NetConn_Message(0, "CHAT", 5);
    Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    const int resentBefore = Network_GetStatistics()->kindCount[NETWORK_SEND_RE];
    Step({&peer});
    ASSERT_EQ(peer.Count(NETCONN_GUARANTEED, 1), 1);
    EXPECT_EQ(peer.Last(NETCONN_GUARANTEED)->index, 1u);
    EXPECT_EQ(peer.Last(NETCONN_GUARANTEED)->payload, message);

    // Within the interval nothing goes again; after it, and after the doubled one, it does.
    netconn_clock += 1000;
    Step({&peer});
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 1), 1);
    netconn_clock += 1;
    Step({&peer});
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 1), 2);
    netconn_clock += 2001;
    Step({&peer});
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 1), 3);
    EXPECT_EQ(Network_GetStatistics()->kindCount[NETWORK_SEND_RE] - resentBefore, 2);

    peer.Send(NetConn_Frame(NETCONN_ACK, 1, 1, std::vector<uint8_t>(20, 0)), serverPort);
    Step({&peer});
    EXPECT_EQ(Network_CountQueued(1), 0);
    netconn_clock += 200000;
    Step({&peer});
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 1), 3);
}

// Data packets from a source without an id get a QUIT where the loss
// generator's one-in-three draw says so; acknowledgements from it change nothing.
TEST_F(NetConnectTest, UnknownSourcesGetQuitOneTimeInThree) {
    StartServer();
    NetConnPeer member;
    ASSERT_EQ(Connect(member), 1);
    const std::vector<uint8_t> message = NetConn_Message(0, "CHAT", 1);
    Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    Step({&member});

    // The generator as the transport specifies it, from its fixed seed.
    uint32_t a = 0xD1CA0312u, b = 0xC674F756u, c = 0x1DBF12CDu;
    Network_ResetLossRandom();
    NetConnPeer stranger;
    for (int i = 0; i < 9; i++) {
        c ^= a >> 7;
        b ^= c;
        a += b;
        int32_t v = int32_t(a);
        v = v == INT32_MIN ? v : (v < 0 ? -v : v);
        const bool quit = v % 3 == 0;
        const size_t before = stranger.received.size();
        stranger.Send(NetConn_Frame(NETCONN_DATA, uint32_t(i), 0, NetConn_Message(9, "HNUP", 0)), serverPort);
        Step({&stranger});
        ASSERT_EQ(stranger.received.size() - before, quit ? 1u : 0u) << "packet " << i;
        if (quit) {
            const NetConnFrame& frame = stranger.received.back();
            EXPECT_EQ(frame.type, NETCONN_QUIT);
            EXPECT_EQ(frame.payload.size(), 20u);
            EXPECT_EQ(frame.number, 0u);
            EXPECT_EQ(frame.index, 0u);
        }
    }
    EXPECT_TRUE(events.dataTags.empty());
    stranger.Send(NetConn_Frame(NETCONN_ACK, 1, 1, std::vector<uint8_t>(20, 0)), serverPort);
    Step({&stranger});
    EXPECT_EQ(Network_CountQueued(1), 1);
}

// The peer-facing mends: an acknowledgement only removes what was queued for
// the acknowledging peer; packets naming another receiver are dropped.
TEST_F(NetConnectTest, PacketsNeverActForAnotherPeer) {
    StartServer();
    NetConnPeer one, two;
    ASSERT_EQ(Connect(one), 1);
    ASSERT_EQ(Connect(two), 2);
    const std::vector<uint8_t> message = NetConn_Message(0, "CHAT", 1);
    Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    Network_AddPacketToQueue(int32_t(message.size()), 2, 0, message.data());
    Step({&one, &two});

    two.Send(NetConn_Frame(NETCONN_ACK, 1, 1, std::vector<uint8_t>(20, 0)), serverPort);
    Step();
    EXPECT_EQ(Network_CountQueued(1), 1);
    one.Send(NetConn_Frame(NETCONN_ACK, 1, 1, std::vector<uint8_t>(20, 0)), serverPort);
    Step();
    EXPECT_EQ(Network_CountQueued(1), 0);
    EXPECT_EQ(Network_CountQueued(2), 1);

    struct Case {
        int type;
        uint32_t index;
    };
    for (const Case& misaddressed : {Case{NETCONN_DATA, 1}, Case{NETCONN_DATA, 2}, Case{NETCONN_GUARANTEED, 1},
                                     Case{NETCONN_GUARANTEED, 34}}) {
        const size_t before = one.received.size();
        one.Send(NetConn_Frame(misaddressed.type, 1, misaddressed.index, NetConn_Message(1, "TEST", 1)), serverPort);
        Step({&one});
        EXPECT_EQ(one.received.size(), before) << misaddressed.type << " " << misaddressed.index;
    }
    EXPECT_TRUE(events.guaranteedTags.empty());
    EXPECT_TRUE(events.dataTags.empty());
    EXPECT_EQ(Network_GetRefusals()->misaddressed, 4);
}

// Early packets are bounded: more than 64 ahead is dropped without an
// acknowledgement; a source holds at most 32.
TEST_F(NetConnectTest, EarlyPacketsAreBounded) {
    StartServer();
    NetConnPeer peer;
    ASSERT_EQ(Connect(peer), 1);
    SendGuaranteed(peer, 66);  // expected 1: 65 ahead
    SendGuaranteed(peer, 65);  // 64 ahead
    Step({&peer});
    EXPECT_EQ(peer.Count(NETCONN_ACK, 66), 0);
    EXPECT_EQ(peer.Count(NETCONN_ACK, 65), 1);
    EXPECT_EQ(Network_CountHeldPackets(1), 1);
    for (uint32_t number = 2; number <= 40; number++) {
        SendGuaranteed(peer, number);
    }
    Step({&peer});
    EXPECT_EQ(Network_CountHeldPackets(1), 32);
    EXPECT_EQ(peer.Count(NETCONN_ACK, 32), 1);
    EXPECT_EQ(peer.Count(NETCONN_ACK, 33), 0);
    // Once 1 comes, the held ones are released in order over the next datagrams and nothing is lost.
    SendGuaranteed(peer, 1);
    for (int i = 0; i < 40; i++) {
        peer.Send(NetConn_Frame(NETCONN_DATA, 1, 0, NetConn_Message(1, "PING", 0)), serverPort);
        Step({&peer});
    }
    std::vector<uint32_t> expected;
    for (uint32_t number = 1; number <= 32; number++) {
        expected.push_back(number);
    }
    EXPECT_EQ(events.guaranteedTags, expected);
}

// Server info: no answer before the game started; an answer (and a load
// queue entry) after; full counting the loading hosts: answered, not queued.
TEST_F(NetConnectTest, ServerInfoAnswersAndLoadQueue) {
    StartServer();
    NetManager_SetGameStarted(0);
    NetConnPeer early;
    early.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&early});
    EXPECT_TRUE(early.received.empty());
    EXPECT_TRUE(NetConn_Logged("Server info requested, no answer sent to 127.0.0.1:" + std::to_string(early.port) +
                               "\n"));
    EXPECT_EQ(Network_GetLoadQueueCount(), 0);

    NetManager_SetGameStarted(1);
    NetManager_SetMaxPlayers(1);
    NetConnPeer first, second(2);  // info answers are limited per IP: another IP
    first.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&first});
    const NetConnFrame* answer = first.Last(NETCONN_INFO);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->payload, (std::vector<uint8_t>{6, 0, 'r', 'e', 'c', 'o', 'r', 'd'}));
    EXPECT_EQ(Network_GetLoadQueueCount(), 1);

    second.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&second});
    EXPECT_NE(second.Last(NETCONN_INFO), nullptr);
    EXPECT_EQ(Network_GetLoadQueueCount(), 1);
    EXPECT_TRUE(NetConn_Logged("Network: Server full incl. loading hosts, not adding host to load queue\n"));

    // A host that connects leaves the queue.
    NetManager_SetMaxPlayers(16);
    EXPECT_EQ(Connect(first), 1);
    EXPECT_EQ(Network_GetLoadQueueCount(), 0);
}

// Loading hosts time out one per call, the first in queue order first.
TEST_F(NetConnectTest, LoadingHostsTimeOutOnePerCall) {
    StartServer();
    NetConnPeer first, second(2);
    first.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&first});
    netconn_clock += 10;
    second.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&second});
    ASSERT_EQ(Network_GetLoadQueueCount(), 2);
    EXPECT_EQ(Network_RemoveTimedOutLoadingHost(100), 0);
    netconn_clock += 200;
    EXPECT_EQ(Network_RemoveTimedOutLoadingHost(100), 1);
    EXPECT_EQ(Network_GetLoadQueueCount(), 1);
    EXPECT_TRUE(NetConn_Logged("Network: Loading host timed out: [127.0.0.1:" + std::to_string(first.port) + "]\n"));
    EXPECT_EQ(Network_RemoveTimedOutLoadingHost(100), 1);
    EXPECT_EQ(Network_RemoveTimedOutLoadingHost(100), 0);
}

// Info answers are rate-limited per address and in all; new load-queue
// entries too. What is over is dropped and counted.
TEST_F(NetConnectTest, InfoAnswersAndLoadQueueAreRateLimited) {
    StartServer();
    NetConnPeer repeat;
    repeat.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    repeat.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&repeat});
    EXPECT_EQ(repeat.received.size(), 1u);
    netconn_clock += 500;
    repeat.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&repeat});
    EXPECT_EQ(repeat.received.size(), 2u);
    EXPECT_EQ(Network_GetRefusals()->infoAnswers, 1);
    // Another port of the same IP within the half second: refused too.
    NetConnPeer samePlace;
    samePlace.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
    Step({&samePlace});
    EXPECT_TRUE(samePlace.received.empty());
    EXPECT_EQ(Network_GetRefusals()->infoAnswers, 2);
    // 1 entry so far; three more new hosts fit in this second, the rest are refused.
    netconn_clock += 1000;
    // Each from an IP of its own: the per-address limit is per IP, whatever the port.
    std::deque<NetConnPeer> hosts;
    int answered = 0;
    for (int i = 0; i < 60; i++) {
        NetConnPeer& host = hosts.emplace_back(uint8_t(2 + i));
        host.Send(NetConn_Frame(NETCONN_INFOREQUEST, 0, 0, {}), serverPort);
        Step({&host});
        answered += int(host.received.size());
    }
    EXPECT_EQ(answered, 50);
    EXPECT_EQ(Network_GetRefusals()->infoAnswers, 12);
    EXPECT_EQ(Network_GetLoadQueueCount(), 1 + 4);
    EXPECT_EQ(Network_GetRefusals()->loadQueueEntries, 46);
}

// The banned list: a second ban of one address fails; unbanning a position past the list fails.
TEST_F(NetConnectTest, BannedList) {
    StartServer();
    NetConnPeer peer;
    ASSERT_EQ(Connect(peer), 1);
    const uint8_t other[4] = {10, 0, 0, 7};
    const uint8_t third[4] = {192, 168, 1, 2};
    EXPECT_EQ(Network_BanPlayer(1), 1);
    EXPECT_EQ(Network_BanPlayer(1), 0);
    EXPECT_TRUE(NetConn_Logged("Network_AddToBannedList: IP already banned\n"));
    EXPECT_EQ(Network_BanPlayer(9), 0);
    EXPECT_TRUE(NetConn_Logged("Network_BanPlayer: No item for player[9]\n"));
    EXPECT_EQ(Network_AddToBannedList(other), 1);
    EXPECT_EQ(Network_AddToBannedList(third), 1);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(Network_IsBanned(loopback), 1);
    EXPECT_EQ(Network_UnbanEntry(5), 0);
    EXPECT_TRUE(NetConn_Logged("Network: Entry [5] not in ban list\n"));
    EXPECT_EQ(Network_UnbanEntry(0), 1);
    EXPECT_TRUE(NetConn_Logged("Removing ban on [0]: 127.0.0.1\n"));
    EXPECT_EQ(Network_IsBanned(loopback), 0);
    int32_t count = 0;
    const uint8_t(*list)[4] = Network_GetBannedList(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(list[0], other, 4), 0);
    EXPECT_EQ(std::memcmp(list[1], third, 4), 0);
}

// A held copy whose number then arrives fresh and is delivered is not kept:
// it would never come due and would count against its source's share.
TEST_F(NetConnectTest, HeldCopyDeliveredFreshIsDropped) {
    StartServer();
    NetConnPeer peer;
    ASSERT_EQ(Connect(peer), 1);
    SendGuaranteed(peer, 1);
    SendGuaranteed(peer, 3);
    Step({&peer});
    ASSERT_EQ(Network_CountHeldPackets(1), 1);
    // 2 and a resent 3 in one datagram: both are delivered as they come.
    std::vector<uint8_t> both = NetConn_Frame(NETCONN_GUARANTEED, 2, 0, NetConn_Message(1, "TEST", 2));
    const std::vector<uint8_t> three = NetConn_Frame(NETCONN_GUARANTEED, 3, 0, NetConn_Message(1, "TEST", 3));
    both.insert(both.end(), three.begin(), three.end());
    peer.Send(both, serverPort);
    Step({&peer});
    EXPECT_EQ(events.guaranteedTags, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Network_CountHeldPackets(1), 0);
}

/*
One peer's guaranteed queue: of 100 queued packets only the oldest 64 go
out (the receiver drops packets further ahead); each acknowledgement lets
one more go. An acknowledgement of a number never sent settles nothing.
The queue stops at 4096 waiting packets: the next message is not queued,
the log says why, and the peer is marked for the server to drop it once.
*/
TEST_F(NetConnectTest, AQueueSendsItsWindowAndStopsAtItsBound) {
    StartServer();
    NetConnPeer peer;
    ASSERT_EQ(Connect(peer), 1);
    const std::vector<uint8_t> message = NetConn_Message(0, "CHAT", 1);
    for (int i = 0; i < 100; i++) Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    Step({&peer});
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 64), 1);
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 65), 0);
    for (uint32_t number = 1; number <= 10; number++) {
        peer.Send(NetConn_Frame(NETCONN_ACK, number, 1, std::vector<uint8_t>(20, 0)), serverPort);
    }
    Step({&peer});
    Step({&peer});
    EXPECT_EQ(Network_CountQueued(1), 90);
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 74), 1);
    EXPECT_EQ(peer.Count(NETCONN_GUARANTEED, 75), 0);
    peer.Send(NetConn_Frame(NETCONN_ACK, 90, 1, std::vector<uint8_t>(20, 0)), serverPort);  // never sent
    Step({&peer});
    EXPECT_EQ(Network_CountQueued(1), 90);

    EXPECT_EQ(Network_TakeOverfullPeer(), -1);
    for (int i = 90; i < NETWORK_SEND_QUEUE_MAX; i++) {
        Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    }
    EXPECT_EQ(Network_CountQueued(1), NETWORK_SEND_QUEUE_MAX);
    EXPECT_EQ(Network_TakeOverfullPeer(), -1);
    Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    EXPECT_EQ(Network_CountQueued(1), NETWORK_SEND_QUEUE_MAX);
    EXPECT_EQ(Network_CountQueuedBytes(1), int64_t(NETWORK_SEND_QUEUE_MAX) * int64_t(message.size()));
    EXPECT_TRUE(NetConn_Logged("Network: guaranteed queue to [1] is full (4096 messages, " +
                               std::to_string(NETWORK_SEND_QUEUE_MAX * message.size()) +
                               " bytes unacknowledged), the peer is dropped\n"));
    EXPECT_EQ(Network_TakeOverfullPeer(), 1);
    EXPECT_EQ(Network_TakeOverfullPeer(), -1);
    // A peer that starts afresh starts with an empty queue and numbers from 1.
    Network_RestartPeer(1);
    EXPECT_EQ(Network_CountQueued(1), 0);
    Network_AddPacketToQueue(int32_t(message.size()), 1, 0, message.data());
    const size_t before = peer.received.size();
    Step({&peer});
    ASSERT_GT(peer.received.size(), before);
    EXPECT_EQ(peer.Last(NETCONN_GUARANTEED)->number, 1u);
}
