// The network clock: PING and PONG on the wire, the 32-sample round-trip
// list with its low, middle and high ranks, re-synchronisation, the logged
// corrections, the speed check, the clock set at a join and pose ages.
// Expected values are the clock's rules and examples.
#include "netpace_test.h"

#include <algorithm>
#include <climits>

#include "net/replication.h"
#include "game/netmission.h"

namespace {

using netpace::Word;

class NetClockTest : public netpace::Fixture {
protected:
    // A PONG answering a PING sent `rtt` ms ago, carrying the server's time.
    void Pong(int32_t rtt, int32_t serverTime, NetworkClientStats* stats = nullptr) {
        NetClock_TakePong(int32_t(netpace::clock), int32_t(netpace::clock) - rtt, serverTime, stats);
    }
    bool Synced() const { return NetClock_GetState()->localTimeAtSync == int32_t(netpace::clock); }
};

// A client's PING: 8 bytes, at most every 3000 ms; the server's PONG: 12 bytes, to known players only.
TEST_F(NetClockTest, PingEveryThreeSecondsAndATwelveBytePong) {
    BeClient(3);
    Make(3, 1);
    NetManager_SendPing();
    auto pings = SentWithCode("PING");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].size(), 8u);
    EXPECT_EQ(uint32_t(Word(&pings[0][4])), netpace::clock);

    struct Step {
        uint32_t after;
        size_t pings;
    };
    const Step steps[] = {{1000, 1}, {2000, 1}, {1, 2}, {3000, 2}, {1, 3}};  // ms since the previous step
    for (const Step& s : steps) {
        netpace::clock += s.after;
        NetManager_SendPing();
        EXPECT_EQ(SentWithCode("PING").size(), s.pings) << s.after;
    }

    // The server echoes the client's time beside its own network time.
    NetClock_ResetClientState();
    BeServer();
    NetManager_ClearSent();
    uint8_t ping[8] = {};
    std::memcpy(ping, pings[0].data(), 8);
    EXPECT_EQ(NetClock_AnswerPing(3, ping, 8), 1);
    EXPECT_EQ(NetClock_AnswerPing(7, ping, 8), 0);   // nobody has id 7
    EXPECT_EQ(NetClock_AnswerPing(3, ping, 7), 0);   // short
    const auto pongs = SentWithCode("PONG");
    ASSERT_EQ(pongs.size(), 1u);
    EXPECT_EQ(pongs[0].size(), 12u);
    EXPECT_EQ(Word(&pongs[0][4]), Word(&ping[4]));
    EXPECT_EQ(uint32_t(Word(&pongs[0][8])), netpace::clock);  // a server's network time is its own
}

// After a join the list holds 3000 ms samples: every PONG re-syncs until six
// real samples are in; then one above the 6th smallest changes nothing and one
// at or below it re-syncs.
TEST_F(NetClockTest, ResyncUntilSixSamplesThenOnlyAtOrBelowLow) {
    struct Step {
        int32_t rtt;
        bool resync;
        int32_t low;
    };
    const Step steps[] = {
        {100, true, 3000}, {110, true, 3000}, {120, true, 3000}, {130, true, 3000}, {140, true, 3000},
        {150, true, 150},  {200, false, 150}, {2999, false, 150}, {150, true, 150}, {90, true, 140},
    };
    NetworkClientStats stats{};
    int32_t serverTime = 800000;
    for (const Step& s : steps) {
        netpace::clock += 1000;
        serverTime += 1000;
        const NetClockState before = *NetClock_GetState();
        Pong(s.rtt, serverTime, &stats);
        const NetClockState* after = NetClock_GetState();
        EXPECT_EQ(stats.rttLatest, s.rtt);
        EXPECT_EQ(stats.rttLow, s.low) << s.rtt;
        if (s.resync) {
            EXPECT_TRUE(Synced()) << s.rtt;
            EXPECT_EQ(after->serverTimeAtSync, serverTime + s.rtt / 2) << s.rtt;
            EXPECT_EQ(NetManager_GetNetTime(), serverTime + s.rtt / 2) << s.rtt;
        } else {
            EXPECT_EQ(after->serverTimeAtSync, before.serverTimeAtSync) << s.rtt;
            EXPECT_EQ(after->localTimeAtSync, before.localTimeAtSync) << s.rtt;
        }
    }
}

// Low, middle and high are the 6th, 16th and 25th smallest of the last 32 round trips.
TEST_F(NetClockTest, RanksOfTheLastThirtyTwoSamples) {
    std::vector<int32_t> rtts;
    for (int32_t i = 1; i <= 32; i++) rtts.push_back(10 * i);
    std::reverse(rtts.begin(), rtts.begin() + 16);
    std::rotate(rtts.begin(), rtts.begin() + 11, rtts.end());
    NetworkClientStats stats{};
    for (int32_t rtt : rtts) Pong(rtt, 1000, &stats);
    EXPECT_EQ(stats.rttLow, 60);
    EXPECT_EQ(stats.rttMiddle, 160);
    EXPECT_EQ(stats.rttHigh, 250);
    // A 33rd sample replaces the oldest (the first given) only.
    const int32_t oldest = rtts[0];
    Pong(5, 1000, &stats);
    std::vector<int32_t> kept(rtts.begin() + 1, rtts.end());
    kept.push_back(5);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(stats.rttLow, kept[5]) << oldest;
    EXPECT_EQ(stats.rttMiddle, kept[15]);
    EXPECT_EQ(stats.rttHigh, kept[24]);
}

// A correction of 10 ms either way is not logged; 11 ms is, with its sign.
TEST_F(NetClockTest, OnlyCorrectionsAboveTenMillisecondsAreLogged) {
    struct Case {
        int32_t moved;
        const char* line;
    };
    const Case cases[] = {
        {10, nullptr}, {-10, nullptr}, {11, "Time synch changed > 10ms: 11 ms\n"},
        {-11, "Time synch changed > 10ms: -11 ms\n"}, {0, nullptr},
    };
    for (const Case& c : cases) {
        NetClock_ResetClientState();
        netpace::lines.clear();
        // Network time is the application time before; the PONG moves it by `moved`.
        Pong(100, int32_t(netpace::clock) - 50 + c.moved);
        EXPECT_EQ(NetManager_GetNetTime(), int32_t(netpace::clock) + c.moved);
        EXPECT_EQ(NetClock_GetState()->correction, -c.moved);
        if (c.line != nullptr) {
            EXPECT_EQ(CountLogged(c.line), 1) << c.moved;
        } else {
            EXPECT_FALSE(Logged("Time synch changed")) << c.moved;
        }
    }
}

// The speed check's ring of five differences.
TEST_F(NetClockTest, SpeedCheckLimits) {
    struct Case {
        std::vector<int32_t> differences;
        int fired;
        int32_t sum;
        int32_t stored;  // the last difference as the ring holds it
    };
    const Case cases[] = {
        {{-5001}, 1, -1000, -1000},          // stored as -1000, fires on its own size
        {{-5000}, 0, -1000, -1000},
        {{5000}, 1, 5000, 5000},               // not beyond 5000, but the sum is beyond 1500
        {{5001}, 1, 5001, 5001},
        {{300, 300, 300, 300, 300}, 0, 1500, 300},  // exactly 1500 is not more
        {{300, 300, 300, 300, 301}, 1, 1501, 301},
        {{-999}, 0, -999, -999},
        {{300, 300, 300, 300, 300, 0}, 0, 1200, 0},  // the sixth replaces the first
    };
    for (const Case& c : cases) {
        NetClock_ResetClientState();
        int fired = 0;
        int32_t sum = 0;
        for (int32_t d : c.differences) fired = NetClock_SpeedStep(d, &sum);
        EXPECT_EQ(fired, c.fired) << c.differences.back();
        EXPECT_EQ(sum, c.sum) << c.differences.back();
        const NetClockState* s = NetClock_GetState();
        EXPECT_EQ(s->speedRing[(s->speedIndex + NETCLOCK_SPEED_RING - 1) % NETCLOCK_SPEED_RING], c.stored);
    }
}

// The check runs for a living local human only; a fast clock is logged and ends the session.
TEST_F(NetClockTest, FastClockEndsTheSessionOnlyWithALivingLocalHuman) {
    BeClient(2);
    EXPECT_EQ(NetManager_CheckSpeedhack(-5001), 0);  // no local player yet
    NetworkClient* local = Make(2, 1);
    ASSERT_NE(local, nullptr);
    Human* human = Attach(local);
    human->isDead = 1;
    EXPECT_EQ(NetManager_CheckSpeedhack(-5001), 0);
    EXPECT_EQ(manager_->quitRequest, 0);
    human->isDead = 0;
    EXPECT_EQ(NetManager_CheckSpeedhack(-5001), 1);
    EXPECT_TRUE(Logged("Speedhack detected! TimeDiff: -5001 ms - TotalTimeDiff: -1000 ms\n"));
    EXPECT_EQ(manager_->quitRequest, 1);
}

// A server time from the far side of the clock's range wraps in the speed
// check's difference instead of overflowing, and counts as a clock far off.
TEST_F(NetClockTest, AServerTimeFarOffWrapsInTheSpeedCheck) {
    BeClient(2);
    NetworkClient* local = Make(2, 1);
    ASSERT_NE(local, nullptr);
    Attach(local)->isDead = 0;
    Pong(40, INT32_MIN + 5);
    EXPECT_EQ(manager_->quitRequest, 1);
}

// Through the local player's PONG handler: round trips outside 0..2999 ms are skipped.
TEST_F(NetClockTest, PongHandlerSkipsRoundTripsOutOfRange) {
    BeClient(4);
    NetworkClient* local = Make(4, 1);
    ASSERT_NE(local, nullptr);
    struct Case {
        int32_t rtt;
        bool taken;
    };
    const Case cases[] = {{3000, false}, {-1, false}, {2999, true}, {0, true}};
    for (const Case& c : cases) {
        netpace::lines.clear();
        local->stats.rttLatest = 12345;
        uint8_t wire[8 + 12] = {};
        std::memset(wire + 4, 0xFF, 4);
        const uint32_t code = NetMessage_Code("PONG");
        std::memcpy(wire + 8, &code, 4);
        const uint32_t echoed = netpace::clock - uint32_t(c.rtt);
        std::memcpy(wire + 12, &echoed, 4);
        NetManager_DispatchGameMessage(wire, int32_t(sizeof(wire)));
        const std::string skipped = "Client_Pong: Skipping round trip value out of range: " + std::to_string(c.rtt) + " ms\n";
        EXPECT_EQ(Logged(skipped), !c.taken) << c.rtt;
        EXPECT_EQ(local->stats.rttLatest, c.taken ? c.rtt : 12345) << c.rtt;
    }
}

// At a join the selected session's server time (+150 ms) sets the clock.
TEST_F(NetClockTest, JoinTakesTheSessionsServerTime) {
    NetworkSessionInfo info;
    NetworkSessionInfo_Clear(&info);
    info.serverTime = 70000;
    info.missionEndTime = 91000;
    uint8_t reply[2 + NETSESSION_INFO_BYTES] = {};
    reply[0] = uint8_t(NETSESSION_INFO_BYTES & 0xFF);
    reply[1] = uint8_t(NETSESSION_INFO_BYTES >> 8);
    NetworkSessionInfo_Write(&info, reply + 2);
    NetAddress source{};
    NetManager_ClearSessions();
    ASSERT_EQ(NetManager_AddSessionReply(&source, reply, int32_t(sizeof(reply))), 1);
    NetManager_SelectSession(0);
    NetManager_InitClockSync();
    EXPECT_TRUE(Logged("Initial clock synchronization\n"));
    EXPECT_EQ(NetManager_GetNetTime(), 70150);
    netpace::clock += 40;
    EXPECT_EQ(NetManager_GetNetTime(), 70190);
    int32_t start = 0, end = 0;
    NetMission_GetTimes(&start, &end);
    EXPECT_EQ(end, 91000);
    NetMission_SetTimes(-1, -1);
    NetManager_ClearSessions();
    // The connect answer's clock does the same.
    NetManager_SyncToServerTime(5000);
    EXPECT_EQ(NetManager_GetNetTime(), 5150);
}

// A pose's age; one from the future counts as 0, logged when more than 99 ms ahead.
TEST_F(NetClockTest, PoseFromTheFutureIsAgeZero) {
    struct Case {
        int32_t poseTime, age;
        bool logged;
    };
    const Case cases[] = {
        {800, 200, false}, {1000, 0, false}, {1099, 0, false}, {1100, 0, true}, {1500, 0, true},
    };
    for (const Case& c : cases) {
        netpace::lines.clear();
        EXPECT_EQ(NetClock_PoseAgeAt(1000, c.poseTime), c.age) << c.poseTime;
        EXPECT_EQ(Logged("nNetTime == " + std::to_string(1000 - c.poseTime) + "\n"), c.logged) << c.poseTime;
    }
}

}  // namespace
