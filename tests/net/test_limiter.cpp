// The limiter of unauthenticated traffic, driven in one process with the
// test's clock: password lock-outs per IP across paths, the connect bounds,
// the held-back log lines of strangers with their "more like this
// suppressed" reports, the cleaning of peers' texts, and telnet logins
// (over a real socket on 127.0.0.1) under the same lock-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/timer.h"
#include "engine_test.h"
#include "net/limiter.h"
#include "net/netlog.h"
#include "platform/net.h"
#include "script/telnet.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> limiter_log;
uint64_t limiter_clock;

void Limiter_TestLog(const char* text) { limiter_log.emplace_back(text); }
int Limiter_ReadClock(uint64_t* count) {
    *count = limiter_clock;
    return 1;
}

class LimiterTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        limiter_clock = 100000;
        Timer_SetCounterSource(Limiter_ReadClock, 1000);
        Timer_Init();
        limiter_log.clear();
        NetManager_SetLogTap(Limiter_TestLog);
        Limiter_Reset();
    }
    void TearDown() override {
        NetManager_SetLogTap(nullptr);
        Limiter_Reset();
        EngineTest::TearDown();
    }
    static uint32_t Now() { return Timer_GetTime(); }
    static int Logged(const std::string& text) {
        int n = 0;
        for (const std::string& line : limiter_log) n += line.find(text) != std::string::npos;
        return n;
    }
    static NetAddress Address(uint8_t last, int port) {
        NetAddress a{};
        const uint8_t ip[4] = {10, 0, 0, last};
        Plat_UdpMakeAddress(&a, ip, port);
        return a;
    }
};

}  // namespace

// Three wrong passwords within a minute, on any mix of paths, lock the IP out
// of all of them for a minute; each failure is logged once; the attempts
// during the lock-out are only counted, and reported when it ends. Another IP
// is not touched, and failures further apart than the window do not add up.
TEST_F(LimiterTest, PasswordFailuresLockAnIpOutOfEveryPath) {
    const NetAddress a = Address(1, 4000);
    const NetAddress b = Address(2, 4000);
    Limiter_NoteFailure(a.ip, LIMITER_PATH_RCON, "[3]", Now());
    Limiter_NoteFailure(a.ip, LIMITER_PATH_CONSOLED, nullptr, Now());
    EXPECT_FALSE(Limiter_IsLockedOut(a.ip, Now()));
    Limiter_NoteFailure(a.ip, LIMITER_PATH_CONSOLED, nullptr, Now());
    EXPECT_EQ(Logged("rcon: wrong password from 10.0.0.1 [3] (failure 1 of 3)"), 1);
    EXPECT_EQ(Logged("Consoled: wrong password from 10.0.0.1 (failure 3 of 3)"), 1);
    EXPECT_EQ(Logged("Limiter: 3 failed logins from 10.0.0.1 within 60 s, locked out for 60 s\n"), 1);
    for (int i = 0; i < 500; i++) EXPECT_TRUE(Limiter_IsLockedOut(a.ip, Now()));
    EXPECT_FALSE(Limiter_IsLockedOut(b.ip, Now()));
    EXPECT_EQ(Limiter_GetCounts().lockedAttempts, 500);
    const size_t lines = limiter_log.size();
    limiter_clock += 59999;
    Limiter_Run(Now());
    EXPECT_TRUE(Limiter_IsLockedOut(a.ip, Now()));
    EXPECT_EQ(limiter_log.size(), lines);  // nothing new while locked
    limiter_clock += 1;
    Limiter_Run(Now());
    EXPECT_EQ(Logged("Limiter: lock-out of 10.0.0.1 ended, 501 more like this suppressed\n"), 1);
    EXPECT_FALSE(Limiter_IsLockedOut(a.ip, Now()));

    // Two failures, a success: forgotten. Two, then a third after the window: a new window.
    Limiter_NoteFailure(b.ip, LIMITER_PATH_TELNET, nullptr, Now());
    Limiter_NoteFailure(b.ip, LIMITER_PATH_TELNET, nullptr, Now());
    Limiter_NoteSuccess(b.ip);
    Limiter_NoteFailure(b.ip, LIMITER_PATH_TELNET, nullptr, Now());
    Limiter_NoteFailure(b.ip, LIMITER_PATH_TELNET, nullptr, Now());
    EXPECT_FALSE(Limiter_IsLockedOut(b.ip, Now()));
    limiter_clock += 60001;
    Limiter_NoteFailure(b.ip, LIMITER_PATH_TELNET, nullptr, Now());
    EXPECT_FALSE(Limiter_IsLockedOut(b.ip, Now()));
    EXPECT_EQ(Logged("telnet: wrong password from 10.0.0.2 (failure 1 of 3)"), 3);
}

// Connects: a burst of 8 per IP whatever the port, then 2 a second; an IP
// holding 8 unconfirmed ids gets none; the first refusal of a burst is logged
// and the rest reported as suppressed once the IP has been quiet a second.
TEST_F(LimiterTest, ConnectsAreBoundedPerIp) {
    int allowed = 0;
    for (int port = 1; port <= 20; port++) {
        const NetAddress a = Address(1, 5000 + port);
        allowed += Limiter_AllowConnect(&a, 0, Now());
    }
    EXPECT_EQ(allowed, 8);
    const NetAddress other = Address(2, 5000);
    EXPECT_TRUE(Limiter_AllowConnect(&other, 0, Now()));
    EXPECT_FALSE(Limiter_AllowConnect(&other, LIMITER_PENDING_PER_ADDRESS, Now()));
    EXPECT_EQ(Logged("Network: too many connects from 10.0.0.1 (0 ids unconfirmed), refused\n"), 1);
    limiter_clock += 1000;
    Limiter_Run(Now());
    EXPECT_EQ(Logged("Network: connects from 10.0.0.1 refused, 11 more like this suppressed\n"), 1);
    const NetAddress again = Address(1, 6000);
    EXPECT_TRUE(Limiter_AllowConnect(&again, 0, Now()));
    EXPECT_TRUE(Limiter_AllowConnect(&again, 0, Now()));
    EXPECT_FALSE(Limiter_AllowConnect(&again, 0, Now()));
    EXPECT_EQ(Limiter_GetCounts().connectsRefused, 14);
}

// Log lines a stranger's datagrams cause: 40 per IP, then two a second; what
// is held back is reported in one line when the IP has been quiet a second.
// Outside a stranger's datagram every line is written. All strangers together
// have 200 lines, so that many IPs cannot fill the log either.
TEST_F(LimiterTest, StrangersLinesAreHeldBackAndReported) {
    const NetAddress a = Address(1, 7000);
    Limiter_BeginStranger(&a);
    for (int i = 0; i < 100; i++) NetManager_Log("stranger line %d\n", i);
    Limiter_EndStranger();
    for (int i = 0; i < 30; i++) NetManager_Log("own line %d\n", i);
    EXPECT_EQ(Logged("stranger line"), 40);
    EXPECT_EQ(Logged("own line"), 30);
    limiter_clock += 1000;
    Limiter_Run(Now());
    EXPECT_EQ(Logged("Network: 60 more like this suppressed (from 10.0.0.1)\n"), 1);
    limiter_clock += 100000;
    for (int host = 2; host < 60; host++) {
        const NetAddress s = Address(uint8_t(host), 7000);
        Limiter_BeginStranger(&s);
        for (int i = 0; i < 10; i++) NetManager_Log("many %d\n", host);
        Limiter_EndStranger();
    }
    EXPECT_EQ(Logged("many "), int(LIMITER_LOG_ALL_BURST));
}

// A peer's text loses every control byte, line ends and escapes included; the
// log writer keeps the line ends of the program's own texts only.
TEST_F(LimiterTest, PeersTextsLoseTheirControlBytes) {
    const struct {
        const char* given;
        const char* cleaned;
    } cases[] = {
        {"Esc\x1b[2JName", "Esc [2JName"},
        {"hi\r\nforged line", "hi  forged line"},
        {"bell\x07 del\x7f", "bell  del "},
        {"tab\there", "tab here"},
        {"plain \xe9t\xe9", "plain \xe9t\xe9"},  // Latin-1 letters stay
        {"", ""},
    };
    for (const auto& c : cases) {
        char text[64];
        std::snprintf(text, sizeof(text), "%s", c.given);
        EXPECT_STREQ(Net_CleanText(text), c.cleaned);
        char copy[8];
        Net_CleanCopy(c.given, 64, copy, int32_t(sizeof(copy)));
        EXPECT_EQ(std::string(copy), std::string(c.cleaned).substr(0, 7));
    }
    NetManager_Log("name %s joined\n", "\x1b]0;owned\x07");
    EXPECT_EQ(limiter_log.back(), "name  ]0;owned  joined\n");
}

namespace {

class LimiterTelnetTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        limiter_log.clear();
        NetManager_SetLogTap(Limiter_TestLog);
        Limiter_Reset();
        Limiter_InstallTelnetGuard();
        Telnet_CreateChannel();
        tv::WriteWholeFile("telnetd.cfg", "user Admin\npassword s3cret\nport 0\nbind 127.0.0.1\n");
    }
    void TearDown() override {
        Telnet_Stop();
        Telnet_FreeChannel();
        NetManager_SetLogTap(nullptr);
        Limiter_Reset();
        TempDirTest::TearDown();
    }
    // One connection: sends the lines and reads until the server closes it; what it said.
    static std::string Session(int port, const std::string& lines) {
        const int socket = Plat_TcpConnect("127.0.0.1", port);
        EXPECT_NE(socket, PLAT_SOCKET_NONE);
        Plat_TcpSend(socket, lines.data(), lines.size());
        std::string received;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            Telnet_Poll();
            if (Plat_TcpWait(socket, 5) > 0) {
                char buffer[1024];
                const int n = Plat_TcpRecv(socket, buffer, sizeof(buffer));
                if (n <= 0) break;
                received.append(buffer, size_t(n));
                if (received.find("Welcome") != std::string::npos) break;
            }
        }
        Plat_TcpClose(socket);
        return received;
    }
};

}  // namespace

// Telnet logins count against the client's IP: after three wrong passwords
// the right one is turned away at once, before any prompt.
TEST_F(LimiterTelnetTest, ThreeWrongLoginsTurnTheRightOneAway) {
    Telnet_Start();
    ASSERT_TRUE(Telnet_IsRunning());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Telnet_GetServer()->boundPort.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        Telnet_Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int port = Telnet_GetServer()->boundPort.load();
    ASSERT_GT(port, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_NE(Session(port, "Admin\r\nguess\r\n").find("Unknown user/password"), std::string::npos);
    }
    const std::string refused = Session(port, "Admin\r\ns3cret\r\n");
    EXPECT_NE(refused.find("Too many failed logins, try again later"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("username:"), std::string::npos) << refused;
    Limiter_Run(Timer_GetTime());
    bool locked = false;
    for (const std::string& line : limiter_log) locked = locked || line.find("Limiter: 3 failed logins from 127.0.0.1") == 0;
    EXPECT_TRUE(locked);
}
