// Sessions and joining, in one process: the 204-byte session record, the
// server search against a raw peer, the checks on a found session, the
// server's answers to connect requests from a raw peer on 127.0.0.1, the
// client's connection checks and leaving, and the netquery tool against a
// raw peer. The peer's frames and the expected record bytes come from the
// wire tables (offsets, widths, byte order), never from the engine's own
// writers.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../netmanager/netmanager_test.h"
#include "core/timer.h"
#include "humans/human.h"
#include "net/limiter.h"
#include "net/netconnect.h"
#include "net/network.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/bandwidth.h"
#include "net/humanremote.h"
#include "net/session.h"
#include "platform/net.h"
#include "platform/window.h"
#include "loopback_udp.h"

namespace {

// Exchanges hand-built frames with the network manager and compares what comes back at fixed byte
// offsets. Session_Frame builds the framing that SessionPeer::Drain takes apart, and the server
// moves only when a test steps it, so loops alternate between Network_RunServer and Drain. A
// search blocks its caller, so there the sleep hook drains the peer instead, while the netquery
// test forks the tool and serves it from its own loop. Configuration, connections and the ban list
// outlive a single test, which is why the fixture puts them back before and after each one.
tv::NetManagerEnvironment session_environment;

// Overwrites four bytes in place, so the vector must already reach at + 4. A negative number
// passed as uint32_t keeps its two's complement bytes: -1 becomes FF FF FF FF.
void Session_PutLE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) {
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
}

// Widens each byte before shifting, so a top byte of 0x80 or more cannot overflow a signed int.
// Callers that expect negative numbers cast the result to int32_t.
uint32_t Session_LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A frame from the wire table: markers, LE number and index, BE checksum and length, type, 3 pad.
std::vector<uint8_t> Session_Frame(int type, const std::vector<uint8_t>& payload) {
    // The eight zeros are the number and the index. With the checksum, length, type and padding
    // that follow, the payload starts at byte 20, the offset Drain reads it from.
    std::vector<uint8_t> frame = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t sum = 0;
    for (uint8_t b : payload) {
        sum += b;
    }
    // The checksum is the plain sum of the payload bytes cut to its low 16 bits, high byte first.
    // A payload of FF 02 sums to 257 and is sent as 01 01.
    frame.push_back(uint8_t(sum >> 8));
    frame.push_back(uint8_t(sum));
    // Counts the payload alone, without the 20 bytes before it and the 4 after it. A 206-byte
    // payload gives 00 CE and a frame of 230 bytes.
    frame.push_back(uint8_t(payload.size() >> 8));
    frame.push_back(uint8_t(payload.size()));
    frame.push_back(uint8_t(type));
    frame.insert(frame.end(), {0, 0, 0});
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.insert(frame.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return frame;
}

// Values of the type byte at offset 16 of a frame. A peer sends the first and third to a server
// and looks for the second and fourth in return; in the search the peer takes the server's side.
constexpr int SESSION_CONNECT = 0, SESSION_RESPONSE = 1, SESSION_INFOREQUEST = 5, SESSION_INFO = 6;

// A connect request: map id, then the 16-byte password field (exactly the given bytes).
std::vector<uint8_t> Session_ConnectPayload(int32_t mapId, const std::string& password) {
    std::vector<uint8_t> payload(20, 0);
    Session_PutLE32(payload, 0, uint32_t(mapId));
    // No terminator is added: a 16-character password fills the field to its last byte, and a
    // shorter one is followed by the zeros the vector began with. Longer text is cut at 16.
    std::memcpy(payload.data() + 4, password.data(), std::min<size_t>(password.size(), 16));
    return payload;
}

// A record as a server would send it, built from the record's table.
std::vector<uint8_t> Session_RecordBytes(const char* name, const char* version, int32_t mapId, uint8_t password,
                                         uint8_t players, uint8_t maximum, uint8_t joining) {
    std::vector<uint8_t> record(204, 0);
    // Copies the text without its terminator and relies on the zeroed record to end it. The name
    // must therefore stay below 64 characters, or it would run into the version at offset 64.
    std::memcpy(record.data(), name, std::strlen(name));
    std::memcpy(record.data() + 64, version, std::strlen(version));
    Session_PutLE32(record, 76, uint32_t(mapId));
    record[80] = password;
    record[81] = players;
    record[82] = maximum;
    record[86] = joining;
    return record;
}

struct SessionFrame {
    int type = -1;
    std::vector<uint8_t> payload;
    PlatUdpAddress from{};
};

// A raw datagram peer on 127.0.0.1 that can answer server-info requests with a record.
struct SessionPeer : tv::LoopbackUdp {
    std::vector<uint8_t> answer;  // the info payload to answer with (empty: none)
    std::vector<SessionFrame> received;

    // Reads what waits; answers each info request with `answer` when set.
    void Drain() {
        // Far larger than the frames exchanged here, which are about 230 bytes at most, so a
        // datagram is not cut short on reading.
        uint8_t buffer[20000];
        while (Plat_UdpPollReadable(socket) == 1) {
            SessionFrame frame;
            const int size = Plat_UdpRecvFrom(socket, buffer, sizeof(buffer), &frame.from);
            // 24 bytes is a frame with an empty payload, 20 before it and 4 after it. The test
            // also drops a zero or negative size before the buffer is looked at, since its
            // contents would then be left over from an earlier datagram.
            if (size < 24 || buffer[0] != 0xDE) {
                continue;
            }
            const int length = buffer[14] << 8 | buffer[15];
            // The length comes from the sender, so it is held against the bytes that really
            // arrived before the payload is copied. A claimed 206 needs a datagram of at least
            // 230.
            if (length + 24 > size) {
                continue;
            }
            frame.type = buffer[16];
            frame.payload.assign(buffer + 20, buffer + 20 + length);
            // The reply goes to the address the request came from, so the peer needs no knowledge
            // of the searcher's port. The request is still recorded below, which lets a test prove
            // that it was sent.
            if (frame.type == SESSION_INFOREQUEST && !answer.empty()) {
                std::vector<uint8_t> reply = Session_Frame(SESSION_INFO, answer);
                Plat_UdpSendTo(socket, reply.data(), int(reply.size()), &frame.from);
            }
            received.push_back(frame);
        }
    }
    // Searches from the newest frame back, so a repeated answer hides the older ones. The pointer
    // leads into `received` and is good only until the next Drain or clear, either of which may
    // move or destroy the frames.
    const SessionFrame* Last(int type) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it) {
            if (it->type == type) {
                return &*it;
            }
        }
        return nullptr;
    }
};

// The peer the search's sleeps serve (the search blocks the test's thread).
SessionPeer* session_searchPeer;
// The test clock advances by the full wait while the thread really sleeps 2 ms at most: a wait of
// 50 adds 50 to the clock but costs about 2 ms. A time-out can thus run down quickly, with the
// peer drained at each step of it.
void Session_SleepServingPeer(uint32_t ms) {
    tv::netmanagertest_clock += ms;
    if (session_searchPeer != nullptr) {
        session_searchPeer->Drain();
    }
    Plat_Sleep(ms > 2 ? 2 : ms);
}

// Gives each test a manager with default settings, no local client and no connection. Tests then
// either start a real server with StartServer and talk to it through Connect, or plant a bare
// client connection with FakeClientConnection when only the client's own decisions matter.
class SessionTest : public tv::NetManagerTest {
protected:
    // The program's start-up (tool profile) in a temporary game folder, once for the suite.
    static void SetUpTestSuite() { session_environment.SetUp(); }
    static void TearDownTestSuite() { session_environment.TearDown(); }
    void SetUp() override {
        NetworkConfig_SetDefaults();
        NetManager_ResetSession();
        tv::NetManagerTest::SetUp();
        NetManager_SetLocalClientID(-1);
        // The quit counter lives in the network statistics, not in the manager, and the quit
        // signal test raises it to 3. Left standing, it would make a later client check leave at
        // once.
        Network_GetStatistics()->quitCount = 0;
        // Waits move the test's clock.
        Flow_SetSleepFunction(Session_SleepServingPeer);
        Limiter_Reset();
        Limiter_SetRateLimits(0);  // every peer here is 127.0.0.1
    }
    void TearDown() override {
        // The peers are locals of the test body and are already destroyed when this runs. Taking
        // the hook out first, and then the pointer, keeps any wait during the closing calls below
        // from draining a dead peer.
        Flow_SetSleepFunction(nullptr);
        session_searchPeer = nullptr;
        NetManager_CloseConnection();
        Network_CloseUDPSocket();
        Network_FreeBannedList();
        NetManager_SetGameStarted(0);
        NetworkConfig_SetDefaults();
        tv::NetManagerTest::TearDown();
    }
    // A server of map 30 on any free port; its port.
    int StartServer() {
        // The map id a connect request is compared with. Requests for 30 pass the map check and
        // the refusal table's 31 does not.
        NetManager_GetSessionInfo()->mapId = 30;
        NetManager_StartServer(0);
        // A non-fatal check, because an ASSERT cannot be used in a function that returns a value.
        // The 0 returned on failure is what the callers' ASSERT_GT on the port stops at.
        EXPECT_NE(manager->serverConnection, nullptr);
        return manager->serverConnection != nullptr ? Plat_UdpGetPort(Network_GetLocalAddress()) : 0;
    }
    // A peer's connect request, answered: the response code and id (code -1: no answer).
    std::pair<int, int32_t> Connect(SessionPeer& peer, int serverPort, int32_t mapId, const std::string& password) {
        // Without this a second call on the same peer would find the response to the first one and
        // return before the server had answered.
        peer.received.clear();
        peer.Send(Session_Frame(SESSION_CONNECT, Session_ConnectPayload(mapId, password)), serverPort);
        // Server and peer share this thread, so each round steps the server once and then reads
        // the peer. With 1 ms of sleep a round, a missing answer is given up after roughly 200 ms.
        for (int i = 0; i < 200; i++) {
            Network_RunServer(manager->serverConnection);
            peer.Drain();
            if (const SessionFrame* response = peer.Last(SESSION_RESPONSE)) {
                // The id occupies payload bytes 8 to 11, so 12 bytes are needed before it can be
                // read. A shorter response gets its own code, -2, to tell it apart from silence.
                if (response->payload.size() < 12) {
                    return {-2, -1};
                }
                // The code is the first payload byte and the id a little-endian number at byte 8,
                // made signed so that a refusal's FF FF FF FF compares as -1.
                return {response->payload[0], int32_t(Session_LE32(response->payload.data() + 8))};
            }
            Plat_Sleep(1);
        }
        return {-1, -1};
    }
    // A client connection that is up, as after a join (no socket behind it).
    void FakeClientConnection(int32_t localId) {
        // Not deleted by the test: the manager holds it as its client connection from here on. The
        // braces give every member without its own initializer a zero value, so only the state has
        // to be set.
        NetworkContext* context = new NetworkContext{};
        context->state = NETWORK_STATE_CONNECTED;
        NetManager_SetConnections(nullptr, context);
        NetManager_SetLocalClientID(localId);
    }
};

// --- The session record -------------------------------------------------------------------------

TEST_F(SessionTest, RecordBytesSitAtTheirOffsets) {
    NetworkSessionInfo info;
    NetworkSessionInfo_Clear(&info);
    std::snprintf(info.serverName, sizeof(info.serverName), "%s", "Harbour Night");
    info.mapId = 30;
    info.passwordFlag = 1;
    info.players = 3;
    info.maxPlayers = 16;
    info.currentObjective = 2;
    info.teamScore[0] = 4;
    info.teamScore[1] = 5;
    info.joining = 1;
    info.objectiveResult[0] = 1;
    // The last of eight 4-byte times that begin at offset 96, so it must appear at 96 + 7 * 4 =
    // 124. Setting only this one also shows that the first keeps its cleared value of -1.
    info.objectiveTime[7] = 123456;
    info.roundNumber = 2;
    info.roundLimit = 3;
    info.teamScoreLimit = 7;
    info.missionStartTime = 1000;
    info.objectiveTimeSetting = 300;
    info.warmup = 20;
    info.mapEndTime = 900000;
    info.timeLimit = 1800;
    info.spawnAreaId = 41;
    info.spawnTimer = 10;
    info.spawnCost = 1000;
    info.medipackSale = 1;
    info.teamDamage = 1;
    info.autoBalance = 1;
    info.specMode = 2;
    info.serverTime = -5;
    info.autoKick = 120;
    info.bombReposTime = 45;
    info.forceFirstSpec = 1;
    info.spawnSafeTimer = 3;
    info.allowSniperRifles = 1;
    uint8_t bytes[NETSESSION_INFO_BYTES];
    // A byte that the writer skipped would show up as 0xCC instead of zero, which is what gives
    // the padding checks below their force.
    std::memset(bytes, 0xCC, sizeof(bytes));
    NetworkSessionInfo_Write(&info, bytes);

    // One expected value of the table. It is held in 64 bits so that unsigned bytes and signed
    // 4-byte numbers can share one comparison.
    struct Field {
        int offset;
        int width;  // 1 or 4 (little-endian)
        int64_t value;
    };
    // Some entries were not assigned above and check what clearing leaves: results 88 and 94 read
    // 255, which is -1 in one byte, and the numbers at 96, 132 and 144 read -1.
    const Field fields[] = {
        {76, 4, 30},   {80, 1, 1},    {81, 1, 3},     {82, 1, 16},      {83, 1, 2},    {84, 1, 4},
        {85, 1, 5},    {86, 1, 1},    {87, 1, 1},     {88, 1, 255},     {94, 1, 255},  {96, 4, -1},
        {124, 4, 123456}, {128, 1, 2}, {129, 1, 3},   {130, 1, 7},      {132, 4, -1},  {136, 4, 1000},
        {140, 4, 300}, {144, 4, -1},  {148, 4, 20},   {152, 4, 900000}, {156, 4, 1800}, {160, 4, 41},
        {164, 4, 10},  {168, 4, 1000}, {172, 1, 1},   {173, 1, 1},      {174, 1, 1},   {176, 4, 2},
        {180, 4, -5},  {184, 4, 120}, {188, 4, 45},   {192, 1, 1},      {196, 4, 3},   {200, 1, 1},
    };
    for (const Field& f : fields) {
        // Single bytes are read unsigned and 4-byte fields signed. The server time of -5 therefore
        // compares as -5, while a byte holding -1 compares as 255.
        const int64_t got = f.width == 1 ? int64_t(bytes[f.offset]) : int64_t(int32_t(Session_LE32(bytes + f.offset)));
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes)), "Harbour Night");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 64)), "0.0");
    // Padding and text tails are zero: nothing of the buffer's old bytes leaves.
    for (int pad : {74, 75, 95, 131, 175, 193, 194, 195, 201, 202, 203, 63, 73}) {
        // 63 and 73 are the last bytes of the two texts. The others are gaps, such as 74 and 75,
        // which follow the 10-byte version and bring the map id to a multiple of four.
        EXPECT_EQ(bytes[pad], 0) << "byte " << pad;
    }

    NetworkSessionInfo back;
    ASSERT_TRUE(NetworkSessionInfo_Read(bytes, NETSESSION_INFO_BYTES, &back));
    uint8_t again[NETSESSION_INFO_BYTES];
    NetworkSessionInfo_Write(&back, again);
    // Reading and writing again must give the same 204 bytes, so a field that the reader dropped
    // or misplaced would show here even if it is missing from the table above.
    EXPECT_EQ(std::memcmp(bytes, again, sizeof(bytes)), 0);
    EXPECT_FALSE(NetworkSessionInfo_Read(bytes, NETSESSION_INFO_BYTES - 1, &back));
}

TEST_F(SessionTest, UnterminatedTextsEndWithinTheirWidth) {
    // Every byte is a letter, so neither text has a terminator of its own. The reader has to give
    // up the last place of each: 63 of 64 characters and 9 of 10 remain.
    std::vector<uint8_t> record(204, 'A');
    NetworkSessionInfo info;
    ASSERT_TRUE(NetworkSessionInfo_Read(record.data(), 204, &info));
    EXPECT_EQ(std::strlen(info.serverName), 63u);
    EXPECT_EQ(std::strlen(info.version), 9u);
}

// --- Session list and checks --------------------------------------------------------------------

TEST_F(SessionTest, RepliesFillTheListAndTheChecksReadTheSelectedOne) {
    // The first six members describe the record to send; the last three are the answers expected
    // from the password, version and room checks, in that order.
    struct Case {
        const char* name;
        const char* version;
        uint8_t password, players, maximum, joining;
        int passwordFree, versionOk, room;
    };
    // Apart from the first, each row fails exactly one check. In "full" the 15 players and the 1
    // joining make 16 of 16, which leaves no room.
    const Case cases[] = {
        {"open", "0.0", 0, 2, 16, 1, 1, 1, 1},
        {"locked", "0.0", 1, 0, 16, 0, 0, 1, 1},
        {"full", "0.0", 0, 15, 16, 1, 1, 1, 0},
        {"old", "1.2", 0, 0, 16, 0, 1, 0, 1},
    };
    PlatUdpAddress from{};
    const uint8_t ip[4] = {127, 0, 0, 1};
    Plat_UdpMakeAddress(&from, ip, 26001);
    for (const Case& c : cases) {
        // Emptying the list makes each reply entry 0, the one selected below. Otherwise every
        // round would go on checking the first case.
        NetManager_ClearSessions();
        // The record's size leads the payload as a 16-bit little-endian number: CC 00 is 204.
        std::vector<uint8_t> payload = {204, 0};
        std::vector<uint8_t> record =
            Session_RecordBytes(c.name, c.version, 30, c.password, c.players, c.maximum, c.joining);
        payload.insert(payload.end(), record.begin(), record.end());
        ASSERT_EQ(NetManager_AddSessionReply(&from, payload.data(), int32_t(payload.size())), 1);
        NetManager_SelectSession(0);
        EXPECT_EQ(NetManager_IsSessionPasswordFree(), c.passwordFree) << c.name;
        EXPECT_EQ(NetManager_IsSessionVersionCompatible(), c.versionOk) << c.name;
        EXPECT_EQ(NetManager_CheckSessionRoom(), c.room) << c.name;
        EXPECT_EQ(NetManager_GetSessionMapID(), 30) << c.name;
    }
    EXPECT_TRUE(Logged("Server full:(1+15/16)\n"));
    EXPECT_TRUE(Logged("Incompatible versions. Local '0.0'. Server '1.2'\n"));

    // A reply of another size: the entry has no version and cannot be joined.
    NetManager_ClearSessions();
    // Announces 100 bytes where 204 are expected and carries only three. The entry still enters
    // the list, so the version text is what keeps it from being joined.
    const std::vector<uint8_t> odd = {100, 0, 1, 2, 3};
    NetManager_AddSessionReply(&from, odd.data(), int32_t(odd.size()));
    NetManager_SelectSession(0);
    EXPECT_STREQ(NetManager_GetSessionVersion(), "NO_VER");
    EXPECT_EQ(NetManager_IsSessionVersionCompatible(), 0);
    EXPECT_TRUE(Logged("Incompatible initial data size. Setting remote version to 'no version'\n"));

    // The list holds 64 entries; more replies are ignored.
    NetManager_ClearSessions();
    // The replies are identical and share one address, so the count of 64 also shows that repeated
    // replies are not merged into one entry.
    for (int i = 0; i < 70; i++) {
        NetManager_AddSessionReply(&from, odd.data(), int32_t(odd.size()));
    }
    EXPECT_EQ(NetManager_GetSessionCount(), 64);
    // With no session selected the map id is this machine's own.
    NetManager_SelectSession(-1);
    NetManager_GetSessionInfo()->mapId = 12;
    EXPECT_EQ(NetManager_GetSessionMapID(), 12);
}

TEST_F(SessionTest, SearchFindsTheServerThatAnswers) {
    SessionPeer peer;
    std::vector<uint8_t> payload = {204, 0};
    std::vector<uint8_t> record = Session_RecordBytes("Peer Server", "0.0", 30, 0, 1, 8, 0);
    payload.insert(payload.end(), record.begin(), record.end());
    peer.answer = payload;
    // Must be set before the search starts: the call does not return until the search is over, and
    // until then only the sleep hook drains the peer.
    session_searchPeer = &peer;
    ASSERT_EQ(NetManager_FindSession("127.0.0.1", peer.port, 25000), 1);
    ASSERT_EQ(NetManager_GetSessionCount(), 1);
    EXPECT_EQ(NetManager_GetSelectedSession(), 0);
    EXPECT_STREQ(NetManager_GetSession(0)->info.serverName, "Peer Server");
    EXPECT_EQ(NetManager_GetSession(0)->info.maxPlayers, 8);
    // The port stored with the session matches the one the peer answered from.
    EXPECT_EQ(Plat_UdpGetPort(&NetManager_GetSession(0)->address), peer.port);
    EXPECT_TRUE(Logged("Client got response from server\n"));
    EXPECT_NE(peer.Last(SESSION_INFOREQUEST), nullptr);
}

TEST_F(SessionTest, SearchWithoutAnswerGivesUpAtTheTimeOut) {
    SessionPeer silent;  // bound, never answers
    // The peer is still drained during the waits, but with `answer` empty it records the requests
    // and sends nothing.
    session_searchPeer = &silent;
    EXPECT_EQ(NetManager_FindSession("127.0.0.1", silent.port, 25000), 0);
    EXPECT_EQ(NetManager_GetSessionCount(), 0);
    EXPECT_TRUE(Logged("Client got no response from server\n"));
    EXPECT_TRUE(Logged("Giving up on interface, closing socket\n"));
    // A text that is no dotted address is refused before anything is sent.
    EXPECT_EQ(NetManager_FindSession("127.0.0.1.5", silent.port, 25000), 0);
    // Four numbers, but 300 does not fit in a byte; the text before it failed for having five. A
    // null text is turned down in the same way.
    EXPECT_EQ(NetManager_FindSession("300.0.0.1", silent.port, 25000), 0);
    EXPECT_EQ(NetManager_FindSession(nullptr, silent.port, 25000), 0);
}

// --- The server's answers -------------------------------------------------------------------------

TEST_F(SessionTest, ServerInfoAnswerCarriesTheRecord) {
    std::snprintf(NetworkConfig_Get()->serverName, NETWORKCONFIG_TEXT_SIZE, "%s", "Dockside");
    std::snprintf(NetworkConfig_Get()->joinPassword, NETWORKCONFIG_TEXT_SIZE, "%s", "pw");
    const int port = StartServer();
    ASSERT_GT(port, 0);
    NetManager_SetGameStarted(1);
    SessionPeer peer;
    peer.Send(Session_Frame(SESSION_INFOREQUEST, {}), port);
    const SessionFrame* info = nullptr;
    // Stops at the first info frame, so no later Drain can invalidate the pointer that the checks
    // below use.
    for (int i = 0; i < 200 && info == nullptr; i++) {
        Network_RunServer(manager->serverConnection);
        peer.Drain();
        info = peer.Last(SESSION_INFO);
        Plat_Sleep(1);
    }
    ASSERT_NE(info, nullptr);
    // 230 is 20 bytes before the payload, 2 for the record size, 204 for the record and 4 after
    // it. The record offsets below are therefore all shifted by 2.
    ASSERT_EQ(info->payload.size() + 24, 230u);
    const uint8_t* p = info->payload.data();
    EXPECT_EQ(p[0] | p[1] << 8, 204);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 2), "Dockside");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 2 + 64), "0.0");
    EXPECT_EQ(int32_t(Session_LE32(p + 2 + 76)), 30);
    EXPECT_EQ(p[2 + 80], 1);   // a join password is set
    EXPECT_EQ(p[2 + 81], 0);   // no players yet
    EXPECT_EQ(p[2 + 82], 16);  // maxplayers
    EXPECT_FALSE(LoggedContaining("pw\n"));
}

TEST_F(SessionTest, ConnectAnswersFollowTheRefusalTable) {
    // One request and the answer it must get. The codes are 0 for granted, 1 for a wrong password,
    // 2 for a banned address and 4 for a wrong map; 3, a full server, has its own test below.
    struct Case {
        const char* what;
        const char* serverPassword;  // "" none
        int32_t maxPlayers;
        bool banned;
        int32_t mapId;
        std::string password;
        int code;
        const char* logLine;  // "" none
    };
    const Case cases[] = {
        {"granted", "", 16, false, 30, "", 0, ""},
        {"any password without one", "", 16, false, 30, "whatever", 0, ""},
        {"wrong map", "", 16, false, 31, "", 4, "IsClientMapCorrect: Client 31 Server 30\n"},
        {"wrong password", "secret", 16, false, 30, "public", 1, "IsPasswordCorrect: Incorrect: FAILED\n"},
        {"right password", "secret", 16, false, 30, "secret", 0, "IsPasswordCorrect: Identical: OK\n"},
        // Only the first 8 characters agree: the whole field counts.
        {"first 8 agree", "abcdefgh12345678", 16, false, 30, "abcdefghXXXXXXXX", 1, ""},
        {"all 16 agree", "abcdefgh12345678", 16, false, 30, "abcdefgh12345678", 0, ""},
        {"banned", "", 16, true, 30, "", 2, ""},
        {"password before map", "secret", 16, false, 31, "nope", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the password of the case before; the rows that need one set it again on the next
        // line.
        NetworkConfig_SetDefaults();
        std::snprintf(NetworkConfig_Get()->joinPassword, NETWORKCONFIG_TEXT_SIZE, "%s", c.serverPassword);
        NetworkConfig_Get()->maxPlayers = c.maxPlayers;
        const int port = StartServer();
        ASSERT_GT(port, 0);
        // A new peer for each row, so that no response from an earlier row is still waiting in its
        // socket.
        SessionPeer peer;
        if (c.banned) {
            const uint8_t loopback[4] = {127, 0, 0, 1};
            // Bans go by IP address without a port, and every peer here has the same one. The list
            // must be freed at the end of the round, or the following rows would be answered with
            // 2 as well.
            Network_AddToBannedList(loopback);
        }
        tv::netmanagertest_log.clear();
        const auto [code, id] = Connect(peer, port, c.mapId, c.password);
        EXPECT_EQ(code, c.code);
        // The two sides must agree: an id of -1 comes with each refusal and never with a grant.
        EXPECT_EQ(id == -1, c.code != 0);
        if (c.logLine[0] != '\0') {
            EXPECT_TRUE(Logged(c.logLine));
        }
        // The join password never reaches the log.
        if (c.serverPassword[0] != '\0') {
            EXPECT_FALSE(LoggedContaining(c.serverPassword));
        }
        NetManager_CloseConnection();
        Network_FreeBannedList();
    }
}

TEST_F(SessionTest, FullServerAndRepeatedRequests) {
    NetworkConfig_Get()->maxPlayers = 1;
    const int port = StartServer();
    ASSERT_GT(port, 0);
    SessionPeer first, second;
    const auto [code, id] = Connect(first, port, 30, "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(id, 1);
    // The same address again: success with the id it has.
    const auto [again, sameId] = Connect(first, port, 30, "");
    EXPECT_EQ(again, 0);
    EXPECT_EQ(sameId, 1);
    EXPECT_TRUE(LoggedContaining("Connection already set up for [127.0.0.1:"));
    // Another host while the one player is in: full.
    const auto [full, none] = Connect(second, port, 30, "");
    EXPECT_EQ(full, 3);
    EXPECT_EQ(none, -1);
    EXPECT_TRUE(LoggedContaining("mp/access_full"));
}

// --- The client's connection checks and leaving ------------------------------------------------

TEST_F(SessionTest, QuitSignalsAndALostLocalPlayer) {
    FakeClientConnection(1);
    const uint32_t now = Timer_GetTime();
    // Marks the server as heard from just now. The silence measured by the check is then zero, so
    // only the quit signals can make the client leave.
    NetManager_NoteReceive(-1);
    manager->lastNetworkStep = now;
    // One QUIT: a chat line, nothing more while the local player exists.
    Network_GetStatistics()->quitCount = 1;
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, 1, 1);
    // May return null, and the two branches below cover both outcomes. Either way the test ends
    // with the connection gone and the local id back at -1.
    NetworkClient* local = NetworkClient_Create(&manager->header, &data);
    if (local != nullptr) {
        EXPECT_EQ(NetManager_CheckClientConnection(now), 0);
        EXPECT_TRUE(LoggedContaining("mp/QUIT_SIGNAL"));
        // The third: the client leaves.
        Network_GetStatistics()->quitCount = 3;
        EXPECT_EQ(NetManager_CheckClientConnection(now), 1);
        EXPECT_TRUE(Logged("Received >= 2 QUIT signals from server\n"));
        EXPECT_STREQ(NetManager_GetLeaveText(), "mp/NO_INCOMING_DATA 0");  // no silence yet: 0 seconds
    } else {
        // Without the player records every check finds the local player gone.
        EXPECT_EQ(NetManager_CheckClientConnection(now), 1);
        EXPECT_TRUE(LoggedContaining("mp/QUIT_SIGNAL"));
        EXPECT_STREQ(NetManager_GetLeaveText(), "mp/lost [1]");
    }
    EXPECT_EQ(manager->clientConnection, nullptr);
    EXPECT_EQ(manager->localClientID, -1);
}

TEST_F(SessionTest, SilentServerWarnsOnceThenTheClientLeaves) {
    NetworkConfig_Get()->idleMax = 1000;
    FakeClientConnection(1);
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, 1, 1);
    if (NetworkClient_Create(&manager->header, &data) == nullptr) {
        GTEST_SKIP() << "the player records are not built in this tree";
    }
    NetManager_SetGameStarted(1);
    NetManager_NoteReceive(-1);
    // The moment of the last receipt, from which the times below are counted, so the test depends
    // on differences and not on the clock's own value.
    const uint32_t heard = NetManager_GetLastReceiveTime(-1);
    manager->gameStartTime = tv::netmanagertest_clock - 30000;
    tv::netmanagertest_clock += 0;
    // Within idlemax: no warning.
    uint32_t now = heard + 900;
    manager->lastNetworkStep = now;
    manager->gameStartTime = now - 30000;
    EXPECT_EQ(NetManager_CheckClientConnection(now), 0);
    EXPECT_EQ(NetManager_GetNoDataWarnings(), 0);
    // Beyond it: the first warning only.
    now = heard + 1500;
    manager->lastNetworkStep = now;
    EXPECT_EQ(NetManager_CheckClientConnection(now), 0);
    EXPECT_EQ(NetManager_GetNoDataWarnings(), 1);
    EXPECT_TRUE(LoggedContaining("NetManager: No server response.idlemax=1000, idlenow=1500, warn=0"));
    // The second: the client leaves.
    now = heard + 3500;
    manager->lastNetworkStep = now;
    EXPECT_EQ(NetManager_CheckClientConnection(now), 1);
    // The text gives the silence in whole seconds: 3500 ms becomes 3.
    EXPECT_STREQ(NetManager_GetLeaveText(), "mp/NO_INCOMING_DATA 3");
    EXPECT_TRUE(Logged("NetManager: Leaving the session: mp/NO_INCOMING_DATA 3\n"));
}

TEST_F(SessionTest, LeavingSendsDestroyWithReasonLeft) {
    LeaveGame();
    EXPECT_TRUE(Logged("LeaveGame: No net running, no player to destroy\n"));
    FakeClientConnection(5);
    // Drops what was sent before, so that the messages counted next come from leaving.
    NetManager_ClearSent();
    LeaveGame();
    ASSERT_GE(NetManager_GetSentCount(), 1);
    const uint8_t* bytes = nullptr;
    const int size = NetManager_GetSentWire(NetManager_GetSentCount() - 1, &bytes);
    // Eight bytes for the sender and the guaranteed marker, then the 16-byte message, which starts
    // with its tag at byte 8.
    ASSERT_EQ(size, 8 + 16);
    EXPECT_EQ(Session_LE32(bytes), 5u);                 // sender: the local id
    EXPECT_EQ(Session_LE32(bytes + 4), 0xFFFFFFFFu);     // guaranteed
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 8), 4), "LPED");  // "DEPL" reversed
    EXPECT_EQ(Session_LE32(bytes + 16), 5u);            // the player
    EXPECT_EQ(bytes[20], 1);                            // reason: left
    EXPECT_EQ(bytes[21] | bytes[22] | bytes[23], 0);
    EXPECT_TRUE(Logged("LeaveGame: Signaling that self[5] is leaving game\n"));
    // Its record is not there: the server has answered.
    EXPECT_TRUE(Logged("LeaveGame: Server responded to client destroy message\n"));
}

TEST_F(SessionTest, IdlePlayersAreRemovedOneACheck) {
    // Given to the manager as its server connection, the first argument below. With the local id 0
    // the manager then acts as the server.
    NetworkContext* context = new NetworkContext{};
    NetManager_SetConnections(context, nullptr);
    NetManager_SetLocalClientID(0);
    NetworkClientCreateData data;
    NetworkClientCreateData_Init(&data, 3, 0);
    NetworkClient* client = NetworkClient_Create(&manager->header, &data);
    ASSERT_NE(client, nullptr);
    const Vec3d origin{0.0, 0.0, 0.0};
    QTask* human = HumanRemote_New(root, &origin, 0.0f, "", 0, &data.id);
    if (human == nullptr) {
        GTEST_SKIP() << "no network human can be made without a level";
    }
    NetManager_SetClientHuman(3, human);
    reinterpret_cast<Human*>(human)->isDead = 0;
    const uint32_t heard = 500000;
    // The check compares this stamp with the time passed to it, so silence is produced by passing
    // a later time, without any waiting.
    client->lastReceiveTime = heard;
    struct Case {
        int32_t autokick;
        int32_t silentMs;
        uint8_t dead;
        int32_t removed;
    };
    // Autokick is in seconds and the silence in milliseconds. With 40 the limit is 40000, so 39000
    // stays; with 10 it is raised to 30000, so 29000 stays and 31000 goes. The removing row has to
    // be last, since the client is expected to stay through the others.
    const Case cases[] = {
        {0, 3600000, 0, -1},   // autokick off
        {40, 39000, 0, -1},    // within the limit
        {10, 29000, 0, -1},    // the limit is at least 30 s
        {40, 41000, 1, -1},    // the dead are not idle
        {10, 31000, 0, 3},
    };
    for (const Case& c : cases) {
        NetworkConfig_Get()->autoKick = c.autokick;
        reinterpret_cast<Human*>(human)->isDead = c.dead;
        // Cleared in every round, so what remains after the loop was seen during the last one, the
        // removal.
        tv::netmanagertest_seen.clear();
        EXPECT_EQ(NetManager_CheckIdleClients(heard + uint32_t(c.silentMs)), c.removed)
            << c.autokick << " " << c.silentMs;
    }
    EXPECT_TRUE(Logged("NetManager: Idle Client[3]\n"));
    // The removal is the server's own DEPL, reason 4, handled like any other.
    ASSERT_FALSE(tv::netmanagertest_seen.empty());
    const tv::NetTestSeen& seen = tv::netmanagertest_seen.back();
    EXPECT_EQ(seen.code, "DEPL");
    EXPECT_EQ(seen.sender, 0);
    ASSERT_GE(seen.bytes.size(), 21u);
    // Player and reason sit at bytes 16 and 20, as in the leave message above; 21 bytes are the
    // least that lets both be read.
    EXPECT_EQ(Session_LE32(seen.bytes.data() + 16), 3u);
    EXPECT_EQ(seen.bytes[20], 4);
}

// --- The netquery tool ------------------------------------------------------------------------------

// The server's name carries an escape sequence and a line end, as a hostile
// server's might: the terminal gets it as plain text on its line.
TEST_F(SessionTest, NetqueryPrintsTheRecordOneFieldALine) {
    SessionPeer peer;
    std::vector<uint8_t> payload = {204, 0};
    std::vector<uint8_t> record = Session_RecordBytes("Quay\x1b[2J\nSeven", "0.0", 30, 1, 2, 12, 1);
    payload.insert(payload.end(), record.begin(), record.end());
    peer.answer = payload;
    tv::ProvideWeaponsArchive(".");

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string target = "127.0.0.1:" + std::to_string(peer.port);
    // The tool needs a live peer to answer it, so it runs as a child process while this one keeps
    // draining the socket.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        execl(TV_TOOL_PATH, TV_TOOL_PATH, "netquery", target.c_str(), "--timeout", "20000", nullptr);
        // Reached only if the tool could not be started. _exit ends the child without running the
        // test program's own exit handlers, and 127 fails the status check below.
        _exit(127);
    }
    // The read below reports the end only when every copy of the write end is closed, so this
    // process must give up its own.
    close(pipeFds[1]);
    std::string out;
    const uint32_t start = Timer_GetTime();
    bool ended = false;
    while (!ended && Timer_Diff(Timer_GetTime(), start) < 60000) {
        peer.Drain();
        pollfd fd{pipeFds[0], POLLIN, 0};
        // Waits 5 ms at most, so the peer gets its turn again soon even while the tool prints
        // nothing.
        if (poll(&fd, 1, 5) > 0) {
            char buffer[4096];
            const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
            if (n <= 0) {
                ended = true;
            } else {
                out.append(buffer, size_t(n));
            }
        }
    }
    close(pipeFds[0]);
    if (!ended) {
        // Past the deadline the child may still be running, and waitpid would then block without
        // end. The failure is asserted only after the child has been collected.
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ended) << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // The escape byte and the line end of the name each come out as a space. Results and times are
    // numbered from 1, so "time 8" is the last of eight, and fields the record left at zero print
    // 0.
    for (const char* line : {"name Quay [2J Seven\n", "version 0.0\n", "mapid 30\n", "password 1\n", "players 2\n",
                             "maxplayers 12\n", "joining 1\n", "result 1 0\n", "time 8 0\n", "sniperrifles 0\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
    }
    EXPECT_NE(out.find("server 127.0.0.1:" + std::to_string(peer.port) + "\n"), std::string::npos) << out;
}

}  // namespace
