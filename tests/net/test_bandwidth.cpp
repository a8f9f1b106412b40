// Bandwidth control: the cut of a player's setting within its limits, the
// request the server sends, the cap, the local setting (a server's own stays
// 0), the server's request on a client, traffic control by choke, the
// congestion test, "breduce" and the resend delays. Expected values are the
// examples of the bandwidth rules.
#include "netpace_test.h"

#include "net/networkcommand.h"

namespace {

class NetBandwidthTest : public netpace::Fixture {};

TEST_F(NetBandwidthTest, ReductionWithinLimits) {
    struct Case {
        int32_t bandwidth;
        float factor;
        int32_t min, max, expected;
    };
    const Case cases[] = {
        {150, 0.9f, 200, 500, 150},   // at or below the minimum: never raised
        {200, 0.9f, 200, 500, 200},
        {1000, 0.9f, 100, 500, 500},  // 900 capped
        {300, 0.9f, 200, 500, 270},
        {400, 0.8f, 200, 500, 320},   // the bad-connection cut
        {210, 0.8f, 200, 500, 200},   // 168 raised to the minimum
        {995, 0.5f, 200, 700, 498},   // 497.5 + 0.5 truncated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bandwidth_Reduced(c.bandwidth, c.factor, c.min, c.max), c.expected) << c.bandwidth;
    }
}

// The server logs the cut and sends it to the player as its console request.
TEST_F(NetBandwidthTest, ServerSendsTheCutToThePlayer) {
    BeServer();
    NetworkClient* slow = Make(2, 0, 0, 300);
    NetworkClient* low = Make(3, 0, 0, 150);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(low, nullptr);
    NetManager_ReduceBandwidths(0.9f, 200, 500);
    EXPECT_TRUE(Logged("Reducing b for [2] from 300 to 270\n"));
    EXPECT_TRUE(SentText("NetManager_SetBandwidthFromRemote(270)"));
    EXPECT_FALSE(Logged("Reducing b for [3]"));
    // The server's copy follows the player's next statistics.
    EXPECT_EQ(slow->stats.bandwidth, 300);
}

TEST_F(NetBandwidthTest, CapAboveTheServersSettingOnly) {
    BeServer();
    Make(2, 0, 0, 800);
    Make(3, 0, 0, 300);
    Make(4, 0, 0, 400);
    NetManager_CapBandwidths(400);
    EXPECT_TRUE(Logged("Capping bandwidth for [2] from 800 to 400\n"));
    EXPECT_TRUE(SentText("NetManager_SetBandwidthFromRemote(400)"));
    EXPECT_EQ(CountLogged("Capping bandwidth"), 1);
    // A server without a limit of its own (0) caps nobody.
    netpace::lines.clear();
    NetManager_CapBandwidths(0);
    EXPECT_FALSE(Logged("Capping bandwidth"));
}

// The local setting: a client takes the value; a server's own player stays 0.
TEST_F(NetBandwidthTest, LocalSettingAndTheServersOwnPlayer) {
    BeClient(5);
    NetManager_SetLocalBandwidth(300);  // no local player yet: nothing
    EXPECT_FALSE(Logged("NetManager_SetLocalBandwidth"));
    NetworkClient* local = Make(5, 1, 0, 400);
    NetManager_SetLocalBandwidth(300);
    EXPECT_TRUE(Logged("NetManager_SetLocalBandwidth: Changing from [400] to [300]\n"));
    EXPECT_EQ(local->stats.bandwidth, 300);
    NetManager_RemoveClient(5);

    BeServer();
    NetworkClient* own = Make(0, 1, 0, 0);
    ASSERT_NE(own, nullptr);
    for (int32_t asked : {400, 1000, 1}) {
        netpace::lines.clear();
        NetManager_SetLocalBandwidth(asked);
        EXPECT_TRUE(Logged("NetManager_SetLocalBandwidth: At server - setting to 0\n"));
        EXPECT_EQ(own->stats.bandwidth, 0) << asked;
        NetManager_SetBandwidthFromRemote(asked, 1);
        EXPECT_EQ(own->stats.bandwidth, 0) << asked;
    }
}

// The server's request on a client: values outside 0..1000 and other senders are refused.
TEST_F(NetBandwidthTest, RemoteRequestsWithinRangeFromTheServerOnly) {
    BeClient(6);
    NetworkClient* local = Make(6, 1, 0, 400);
    struct Case {
        int32_t value;
        int fromServer;
        int applied;
        int32_t kept;
    };
    const Case cases[] = {
        {250, 1, 1, 250}, {1001, 1, 0, 250}, {-1, 1, 0, 250}, {0, 1, 1, 0}, {1000, 1, 1, 1000}, {300, 0, 0, 1000},
    };
    for (const Case& c : cases) {
        netpace::lines.clear();
        EXPECT_EQ(NetManager_SetBandwidthFromRemote(c.value, c.fromServer), c.applied) << c.value;
        EXPECT_EQ(local->stats.bandwidth, c.kept) << c.value;
        if (c.fromServer && !c.applied) {
            EXPECT_TRUE(Logged("SetBandwidthFromRemoteCB: Server requesting net usage set to bad value: " +
                               std::to_string(c.value) + "\n"));
        }
        if (c.applied) {
            EXPECT_TRUE(Logged("SetBandwidthFromRemoteCB: Server requesting bandwidth change to " +
                               std::to_string(c.value) + "\n"));
        }
    }
}

TEST_F(NetBandwidthTest, LocalPercentChange) {
    BeClient(7);
    NetworkClient* local = Make(7, 1, 0, 100);
    struct Case {
        int32_t from, percent, to;
    };
    const Case cases[] = {{100, -10, 91}, {1, -10, 1}, {1000, 10, 1000}, {400, -10, 361}, {200, 50, 300}};
    for (const Case& c : cases) {
        local->stats.bandwidth = c.from;
        NetManager_ChangeLocalBandwidthPercent(c.percent);
        EXPECT_EQ(local->stats.bandwidth, c.to) << c.from << " " << c.percent;
    }
}

// Traffic control on a server: more than 20 % of at least 100 passes held back cuts everybody by 0.9 within [100, 500].
TEST_F(NetBandwidthTest, ChokeOverAFifthOfTheLastPassesReducesTraffic) {
    BeServer();
    Network_ResetStatistics();  // no send failures
    Make(2, 0, 0, 1000);
    struct Case {
        int32_t held, sent;
        bool reduced;
    };
    const Case cases[] = {{21, 79, true}, {20, 80, false}, {30, 69, false}, {100, 0, true}};
    for (const Case& c : cases) {
        netpace::lines.clear();
        for (int32_t i = 0; i < c.held; i++) Bandwidth_CountPosePass(1);
        for (int32_t i = 0; i < c.sent; i++) Bandwidth_CountPosePass(0);
        TrafficControl();
        EXPECT_EQ(Logged("TrafficControl: > 20/100 choke. Reducing traffic\n"), c.reduced) << c.held;
        EXPECT_EQ(Logged("Reducing b for [2] from 1000 to 500\n"), c.reduced) << c.held;
        int32_t held = -1, sent = -1;
        Bandwidth_GetChokeCounters(&held, &sent);
        EXPECT_EQ(held + sent, 0);
    }
}

TEST_F(NetBandwidthTest, CongestionAboveTheFillOfTheChoke) {
    NetworkConfig* config = NetworkConfig_Get();
    struct Case {
        int32_t fill, choke;
        float rate;
        bool server;
        int congested;
    };
    const Case cases[] = {
        {80, 10, 7.9f, true, 0}, {80, 10, 8.5f, true, 1}, {80, 10, 50.0f, false, 0},
        {0, 10, 0.05f, true, 0}, {0, 10, 0.2f, true, 1},  // at least 1 % of the choke
    };
    for (const Case& c : cases) {
        config->fillPercent = c.fill;
        config->choke = c.choke;
        manager_->sendRate = c.rate;
        if (c.server) BeServer(); else BeClient(2);
        EXPECT_EQ(NetManager_IsOutboundCongested(), c.congested) << c.fill << " " << c.rate;
    }
}

// Choking: connected (as server or client) and sending above the fill share of the choke.
TEST_F(NetBandwidthTest, ChokingWhileConnectedAboveTheAllowedRate) {
    NetworkConfig* config = NetworkConfig_Get();
    config->fillPercent = 80;
    config->choke = 10;
    alignas(16) static uint8_t context[64];  // never used: only its presence counts
    NetworkContext* connection = reinterpret_cast<NetworkContext*>(context);
    struct Case {
        bool server, client;
        float rate;
        int choking;
    };
    const Case cases[] = {
        {false, false, 50.0f, 0},  // not connected
        {true, false, 7.9f, 0}, {true, false, 8.5f, 1}, {false, true, 8.5f, 1}, {false, true, 7.9f, 0},
    };
    for (const Case& c : cases) {
        NetManager_SetConnections(c.server ? connection : nullptr, c.client ? connection : nullptr);
        manager_->sendRate = c.rate;
        EXPECT_EQ(NetManager_IsChoking(), c.choking) << c.server << c.client << " " << c.rate;
    }
    NetManager_SetConnections(nullptr, nullptr);
}

TEST_F(NetBandwidthTest, BreduceOnTheServersOwnConsoleOnly) {
    BeClient(2);
    NetworkCommand_RunLine("lo breduce(5)");
    EXPECT_STREQ(NetworkCommand_GetResultText(), "Locally on server only");
    BeServer();
    Make(2, 0, 0, 1000);
    NetworkCommand_SetCaller(2);
    NetworkCommand_RunLine("lo breduce(5)");
    NetworkCommand_SetCaller(-1);
    EXPECT_FALSE(Logged("NetManager_ReduceBandwidths by factor"));
    netpace::lines.clear();
    NetworkCommand_RunLine("lo breduce(5)");
    EXPECT_TRUE(Logged("NetManager_ReduceBandwidths by factor 0.500000. min=200, max=700\n"));
    EXPECT_TRUE(Logged("Reducing b for [2] from 1000 to 500\n"));
    for (int32_t bad : {10, 0, -3}) {
        NetworkCommand_RunLine(("lo breduce(" + std::to_string(bad) + ")").c_str());
        EXPECT_TRUE(Logged("NetManager_ReduceBandwidthCB got invalid argument:" + std::to_string(bad) + "\n"));
    }
}

// Resend delays: a silent peer by doubling from 1000 ms up to 128000; a live one by its ping.
TEST_F(NetBandwidthTest, ResendDelays) {
    BeServer();
    const uint32_t silent[] = {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 128000, 128000};
    for (int32_t n = 0; n <= 10; n++) {
        EXPECT_EQ(NetManager_GetResendDelay(9, n), silent[n]) << n;  // nobody has id 9: silent
    }
    // A server's player heard just now with a 700 ms ping: 1000 ms, grown by 1.1 per send.
    NetworkClient* player = Make(2, 0);
    player->stats.rttLatest = 700;
    NetManager_NoteReceive(2);
    EXPECT_EQ(NetManager_GetResendDelay(2, 1), 1000u);
    EXPECT_EQ(NetManager_GetResendDelay(2, 2), 1100u);
    EXPECT_EQ(NetManager_GetResendDelay(2, 3), 1210u);
    NetManager_RemoveClient(2);

    // A client with a 30 ms ping: twice it is raised to 100 ms, grown by 1.7 per send.
    BeClient(3);
    NetworkClient* local = Make(3, 1);
    local->stats.rttLatest = 30;
    NetManager_NoteReceive(0);
    EXPECT_EQ(NetManager_GetResendDelay(0, 1), 100u);
    EXPECT_EQ(NetManager_GetResendDelay(0, 2), 170u);
}

}  // namespace
