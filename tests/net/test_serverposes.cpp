// The server's pose passes and connection checks: HNUP for one other player
// in play and ZNUP for more, the near and far lists by relevance and their
// intervals by bandwidth, passes while the server is congested, the silence
// check with its time-out and the bad-connection check's warning, cut and
// removal. Expected sizes and values are those of the pose messages and the
// server's rules.
#include "netpace_test.h"

#include <cmath>

#include "net/replication.h"

namespace {

struct PoseSent {
    int32_t receiver;
    std::vector<uint8_t> bytes;
};
std::vector<PoseSent> serverposes_captured;
void ServerPosesTest_Sink(int32_t receiver, const uint8_t* message, int32_t size) {
    serverposes_captured.push_back(PoseSent{receiver, std::vector<uint8_t>(message, message + size)});
}

// The smallest n >= 1 with 2^n - 1 not below the spread.
int32_t ServerPosesTest_Width(int64_t spread) {
    int32_t n = 1;
    while (((int64_t(1) << n) - 1) < spread) n++;
    return n;
}

class ServerPosesTest : public netpace::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        BeServer();
        serverposes_captured.clear();
        Server_SetPoseSink(ServerPosesTest_Sink);
        NetworkConfig* config = NetworkConfig_Get();
        config->nearDistance = 20;
        config->farDistance = 100;
        config->timeOut = 90;
        config->pingMax = 400;
        config->plossMax = 150;
        config->idleMax = 3000;
        config->goutMax = 45;
        config->fillPercent = 80;
        config->choke = 10;
        manager_->sendRate = 0.0f;
    }
    void TearDown() override {
        Server_SetPoseSink(nullptr);
        Fixture::TearDown();
    }
    std::vector<PoseSent> To(int32_t receiver) const {
        std::vector<PoseSent> out;
        for (const PoseSent& p : serverposes_captured) {
            if (p.receiver == receiver) out.push_back(p);
        }
        return out;
    }
    // Ids named by a pose message, in order.
    static std::vector<int32_t> Ids(const std::vector<uint8_t>& m) {
        std::vector<int32_t> ids;
        NetPoseEntry entries[SERVERPOSES_MAX_ENTRIES];
        int32_t time = 0;
        int32_t n = -1;
        if (netpace::Code(m.data()) == "HNUP") {
            n = NetPoseUpdate_Read(m.data(), int32_t(m.size()), &time, entries, SERVERPOSES_MAX_ENTRIES);
        } else {
            NetReplStatus status{};
            n = NetPackedPoseUpdate_Read(m.data(), int32_t(m.size()), &time, entries, SERVERPOSES_MAX_ENTRIES, &status);
        }
        for (int32_t i = 0; i < n; i++) ids.push_back(entries[i].clientId);
        return ids;
    }
    // A player with a remote human at x, y, z metres.
    NetworkClient* Player(int32_t id, double x, double y, double z, int32_t bandwidth = 0) {
        NetworkClient* c = Make(id, 0, 0, bandwidth);
        EXPECT_NE(c, nullptr);
        Attach(c, x, y, z);
        return c;
    }
};

// One other player in play: HNUP of 48 bytes; two or more: ZNUP of 28 + 14 n bytes plus the stream.
TEST_F(ServerPosesTest, HnupForOneOtherPlayerZnupForMore) {
    struct Position {
        double x, y, z;
    };
    struct Case {
        std::vector<Position> others;
    };
    const Case cases[] = {
        {{{1.0, 2.0, 0.0}}},
        {{{1.0, 2.0, 0.0}, {0.0, 0.0, 0.0}}},
        {{{0.0, 0.0, 0.0}, {1.0, 2.0, 0.0}, {0.5, 0.5, 3.0}}},
        {{{-1.0, 0.25, 0.0}, {1.0, 0.25, 0.0}, {1.0, 0.25, 0.0}, {-0.5, 0.25, 0.0}}},
    };
    for (const Case& c : cases) {
        serverposes_captured.clear();
        NetManager_RemoveAllClients();
        Player(1, 0.0, 0.0, 0.0);
        int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX}, hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
        int32_t id = 2;
        for (const Position& p : c.others) {
            Player(id++, p.x, p.y, p.z);
            const int64_t at[3] = {std::llround(p.x * 100), std::llround(p.y * 100), std::llround(p.z * 100)};
            for (int k = 0; k < 3; k++) {
                lo[k] = std::min(lo[k], at[k]);
                hi[k] = std::max(hi[k], at[k]);
            }
        }
        // A player not in play (not spawned) is never listed.
        NetworkClient* waiting = Player(id, 50.0, 50.0, 50.0);
        HumanRemote_FromTask(NetworkClient_GetHuman(&waiting->header))->isInPlay = 0;

        Server_PosePass(netpace::clock);
        const auto got = To(1);
        ASSERT_EQ(got.size(), 1u);
        const std::vector<uint8_t>& m = got[0].bytes;
        const int32_t n = int32_t(c.others.size());
        if (n == 1) {
            EXPECT_EQ(netpace::Code(m.data()), "HNUP");
            EXPECT_EQ(m.size(), 48u);
            EXPECT_EQ(netpace::Word(&m[16]), 100);
            EXPECT_EQ(netpace::Word(&m[20]), 200);
        } else {
            EXPECT_EQ(netpace::Code(m.data()), "ZNUP");
            int64_t bits = 0;
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(m[size_t(9 + k)], ServerPosesTest_Width(hi[k] - lo[k])) << n << " axis " << k;
                EXPECT_EQ(netpace::Word(&m[size_t(12 + 4 * k)]), lo[k]) << n << " axis " << k;
                bits += ServerPosesTest_Width(hi[k] - lo[k]);
            }
            EXPECT_EQ(int64_t(m.size()), 28 + 14 * n + (n * bits + 7) / 8) << n;
        }
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < n; i++) expected.push_back(2 + i);
        EXPECT_EQ(Ids(m), expected);
        // Every other player hears about all but itself; the waiting player is skipped, not its hearing.
        EXPECT_EQ(To(2).size(), 1u);
        EXPECT_TRUE(To(0).empty());
    }
}

// The near list follows the receiver's update interval by bandwidth (0: 30 ms, 300: 70 ms).
TEST_F(ServerPosesTest, NearUpdatesAtTheReceiversInterval) {
    struct Case {
        int32_t bandwidth, interval;
    };
    const Case cases[] = {{0, 30}, {300, 70}, {1000, 30}, {100, 150}};
    for (const Case& c : cases) {
        NetManager_RemoveAllClients();
        serverposes_captured.clear();
        Player(1, 0.0, 0.0, 0.0, c.bandwidth);
        Player(2, 5.0, 0.0, 0.0);
        const uint32_t t = netpace::clock;
        Server_PosePass(t);
        Server_PosePass(t + 1);                       // far due, but the one player is near: nothing
        Server_PosePass(t + uint32_t(c.interval));    // not more than the interval yet
        EXPECT_EQ(To(1).size(), 1u) << c.bandwidth;
        Server_PosePass(t + uint32_t(c.interval) + 1);
        EXPECT_EQ(To(1).size(), 2u) << c.bandwidth;
        netpace::clock += 100000;
    }
}

// A player beyond the far distance goes in the far list at the idle interval; near ones in the near list.
TEST_F(ServerPosesTest, FarPlayersAtTheIdleInterval) {
    Player(1, 0.0, 0.0, 0.0);        // bandwidth 0: 30 ms and 450 ms
    Player(2, 5.0, 0.0, 0.0);        // within 20 m: relevant
    Player(3, 0.0, 0.0, 200.0);      // beyond 100 m: not relevant
    const uint32_t t = netpace::clock;
    struct Step {
        uint32_t at;
        std::vector<int32_t> ids;  // empty: nothing sent
    };
    const Step steps[] = {
        {0, {2, 3}},   // both due: everybody, which is the far update too
        {1, {}},
        {31, {2}},     // the near update
        {450, {2}},    // the far update not due yet
        {451, {3}},    // the far update alone
        {470, {}},
        {481, {2}},
        {902, {2, 3}}, // both due again
    };
    for (const Step& s : steps) {
        serverposes_captured.clear();
        Server_PosePass(t + s.at);
        const auto got = To(1);
        if (s.ids.empty()) {
            EXPECT_TRUE(got.empty()) << s.at;
        } else {
            ASSERT_EQ(got.size(), 1u) << s.at;
            EXPECT_EQ(Ids(got[0].bytes), s.ids) << s.at;
        }
    }
}

// While the server's outgoing rate is over its budget no near update leaves;
// the whole list goes out at the idle interval instead, and the passes are counted.
TEST_F(ServerPosesTest, CongestedPassesSendTheWholeListAtTheIdleInterval) {
    Player(1, 0.0, 0.0, 0.0);
    Player(2, 5.0, 0.0, 0.0);
    Player(3, 0.0, 0.0, 200.0);
    Bandwidth_ResetChokeCounters();
    manager_->sendRate = 100.0f;  // over 0.8 x 10
    const uint32_t t = netpace::clock;
    struct Step {
        uint32_t at;
        size_t messages;
    };
    const Step steps[] = {{0, 1}, {31, 0}, {300, 0}, {450, 0}, {451, 1}};
    for (const Step& s : steps) {
        serverposes_captured.clear();
        Server_PosePass(t + s.at);
        ASSERT_EQ(To(1).size(), s.messages) << s.at;
        if (s.messages == 1) {
            EXPECT_EQ(Ids(To(1)[0].bytes), (std::vector<int32_t>{2, 3})) << s.at;
        }
    }
    int32_t congested = 0, clear = 0;
    Server_GetPosePassCounts(&congested, &clear);
    EXPECT_EQ(congested, 5);
    EXPECT_EQ(clear, 0);
    manager_->sendRate = 0.0f;
    Server_PosePass(t + 452);
    Server_GetPosePassCounts(&congested, &clear);
    EXPECT_EQ(clear, 1);
}

// A player silent beyond "timeout" (90 s) is removed with reason 2, unless the
// server heard nobody for half of it, and not in the first 3 s of the game.
TEST_F(ServerPosesTest, SilentPlayerRemovedUnlessTheServerHeardNobody) {
    struct Case {
        int32_t silentMs, serverSilentMs, sinceStartMs;
        bool removed;
    };
    const Case cases[] = {
        {91000, 1000, 200000, true},  {90000, 1000, 200000, false}, {91000, 45000, 200000, false},
        {91000, 44999, 200000, true}, {91000, 1000, 3000, false},
    };
    NetManager_SetGameStarted(1);
    for (const Case& c : cases) {
        NetManager_RemoveAllClients();
        NetManager_ClearSent();
        netpace::lines.clear();
        NetworkClient* quiet = Player(2, 0.0, 0.0, 0.0);
        NetManager_NoteReceive(-1);
        const uint32_t now = NetManager_GetLastReceiveTime(-1) + uint32_t(c.serverSilentMs);
        quiet->lastReceiveTime = now - uint32_t(c.silentMs);
        manager_->gameStartTime = now - uint32_t(c.sinceStartMs);
        EXPECT_EQ(Server_CheckIncomingData(now), c.removed ? 1 : 0) << c.silentMs << " " << c.serverSilentMs;
        bool lost = false;
        for (const auto& m : SentWithCode("DEPL")) lost = lost || (netpace::Word(&m[8]) == 2 && m[12] == 2);
        EXPECT_EQ(lost, c.removed) << c.silentMs << " " << c.serverSilentMs;
        EXPECT_EQ(NetManager_FindClient(2) == nullptr, c.removed);
        EXPECT_EQ(Logged("[2][player2]"), c.removed);
    }
}

TEST_F(ServerPosesTest, ConnectionReasons) {
    struct Case {
        int32_t id, rttLow, rttHigh;
        float loss;
        int32_t idleMs;
        int good;
        const char* reason;
    };
    const Case cases[] = {
        {0, 900, 900, 50.0f, 0, 1, "SERVER_ALWAYS_OK"},
        {2, 100, 200, 1.0f, 100, 1, "OK"},
        {2, 450, 600, 1.0f, 100, 0, "PING: 450ms>400ms"},
        {2, 3000, 3000, 0.0f, 0, 1, "OK"},  // no samples yet: no ping
        {2, 100, 200, 20.0f, 100, 0, "PLOSS: 20.0% > 15.0%"},
        {2, 100, 200, 15.0f, 100, 1, "OK"},  // 150 per mille is not more
        {2, 100, 200, 0.0f, 4000, 0, "IDLE: 4000ms > 3000ms"},
        {2, 450, 600, 20.0f, 4000, 0, "PING: 450ms>400ms"},  // the first that applies
    };
    for (const Case& c : cases) {
        NetManager_RemoveAllClients();
        NetworkClient* client = Make(c.id, 0);
        ASSERT_NE(client, nullptr);
        client->stats.rttLow = c.rttLow;
        client->stats.rttHigh = c.rttHigh;
        client->stats.lossPercent = c.loss;
        const uint32_t now = 900000;
        client->lastReceiveTime = now - uint32_t(c.idleMs);
        char reason[256] = "unset";
        EXPECT_EQ(Server_IsConnectionGood(client, reason, sizeof(reason), now), c.good) << c.reason;
        EXPECT_STREQ(reason, c.reason);
    }
}

// A bad connection is cut to 80 % (within 200..500); still bad at the next check, removed.
TEST_F(ServerPosesTest, BadConnectionCutThenRemoved) {
    NetManager_SetGameStarted(1);
    const uint32_t now = 2000000;
    manager_->gameStartTime = now - 200000;
    struct Check {
        int32_t rttLow;  // 450: bad ping
        int removed;
        int32_t warnings;
    };
    struct Case {
        std::vector<Check> checks;
    };
    const Case cases[] = {
        {{{450, 0, 1}, {450, 1, 2}}},
        {{{450, 0, 1}, {100, 0, 0}, {450, 0, 1}}},
    };
    for (const Case& c : cases) {
        NetManager_RemoveAllClients();
        NetManager_ClearSent();
        netpace::lines.clear();
        NetworkClient* client = Make(2, 0, 0, 400);
        client->createTime = now - 150000;
        client->stats.rttHigh = 600;
        uint32_t at = now;
        for (const Check& k : c.checks) {
            client->stats.rttLow = k.rttLow;
            client->lastReceiveTime = at;
            EXPECT_EQ(Server_RunBadConnectCheck(at, SERVERPOSES_CHECK_MS), k.removed) << k.rttLow;
            if (k.removed) {
                EXPECT_EQ(NetManager_FindClient(2), nullptr);
                break;
            }
            EXPECT_EQ(client->warningCount, k.warnings);
            at += SERVERPOSES_CHECK_MS;
        }
        EXPECT_TRUE(Logged("Server reducing bandwidth for [2]\n"));
        EXPECT_TRUE(Logged("Reducing b for [2] from 400 to 320\n"));
        EXPECT_TRUE(SentText("NetManager_SetBandwidthFromRemote(320)"));
        bool warned = false;  // the warning names the reason
        for (const auto& m : SentWithCode("CHAT")) warned = warned || std::string(m.begin(), m.end()).find("PING: 450ms>400ms") != std::string::npos;
        EXPECT_TRUE(warned);
    }
    // A player younger than the grace time (2 x (45 s + 5 s)) is left alone.
    NetManager_RemoveAllClients();
    NetworkClient* young = Make(3, 0, 0, 400);
    young->createTime = now - 99999;
    young->stats.rttLow = 450;
    young->stats.rttHigh = 600;
    young->lastReceiveTime = now;
    EXPECT_EQ(Server_RunBadConnectCheck(now, SERVERPOSES_CHECK_MS), 0);
    EXPECT_EQ(young->warningCount, 0);
}

}  // namespace
