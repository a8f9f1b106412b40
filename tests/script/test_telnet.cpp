// Telnet administration server: settings, the line reader, and sessions over
// a real socket on 127.0.0.1 and a free port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "platform/net.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/telnet.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(60);  // a busy machine may be slow to answer

const char* const kSettings = "# telnet login\nuser Admin\npassword s3cret\nport 0\nbind 127.0.0.1\n";

struct Client {
    int socket = PLAT_SOCKET_NONE;
    std::string received;
    bool closed = false;
};

class TelnetTest : public TempDirTest {
protected:
    std::deque<Client> clients;  // references stay valid as clients are added

    static void Say(int argc, char** argv, void*) { DebugConsole_Printf("a\nb\r\nc"); }

    void SetUp() override {
        TempDirTest::SetUp();
        Telnet_CreateChannel();
        Console_AddGlobalCommand("say", "", "prints three lines", Say, nullptr);
        tv::WriteWholeFile("telnetd.cfg", kSettings);
    }
    void TearDown() override {
        for (Client& c : clients) Plat_TcpClose(c.socket);
        Telnet_Stop();
        Telnet_FreeChannel();
        TempDirTest::TearDown();
    }

    int StartServer() {
        Telnet_Start();
        EXPECT_TRUE(Telnet_IsRunning());
        auto deadline = Clock::now() + kPatience;
        while (Telnet_GetServer()->boundPort.load() == 0 && Clock::now() < deadline) {
            Telnet_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Telnet_GetServer()->boundPort.load();
    }

    Client& Connect(int port) {
        Client c;
        c.socket = Plat_TcpConnect("127.0.0.1", port);
        EXPECT_NE(c.socket, PLAT_SOCKET_NONE) << Plat_TcpLastError();
        clients.push_back(c);
        return clients.back();
    }

    // A client with a small receive window, fixed before it connects, so
    // that what it does not read soon fills the window for good.
    Client& ConnectWithSmallWindow(int port) {
        Client c;
        c.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(c.socket, 0);
        int bytes = 4096;
        setsockopt(c.socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
        sockaddr_in where = {};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
        EXPECT_EQ(::connect(c.socket, reinterpret_cast<sockaddr*>(&where), sizeof(where)), 0);
        clients.push_back(c);
        return clients.back();
    }

    // Polls the server (as the TelnetDaemon's Run does) and reads from the
    // client until the text arrived, the connection closed or time ran out.
    static bool ReadUntil(Client& c, const std::string& text) {
        auto deadline = Clock::now() + kPatience;
        while (c.received.find(text) == std::string::npos && Clock::now() < deadline) {
            Telnet_Poll();
            if (c.closed) {
                return false;
            }
            if (Plat_TcpWait(c.socket, 5) > 0) {
                char buffer[4096];
                int n = Plat_TcpRecv(c.socket, buffer, sizeof(buffer));
                if (n <= 0) {
                    c.closed = true;
                } else {
                    c.received.append(buffer, static_cast<size_t>(n));
                }
            }
        }
        return c.received.find(text) != std::string::npos;
    }

    static bool WaitClosed(Client& c) {
        ReadUntil(c, std::string("\x01never\x01"));
        return c.closed;
    }

    static void Send(Client& c, const std::string& bytes) { Plat_TcpSend(c.socket, bytes.data(), bytes.size()); }

    static std::string ChannelText() {
        DebugConsole* console = DebugConsole_Find(Telnet_GetChannel());
        std::string all;
        for (int row = 0; console != nullptr && row < console->lineCount; row++) {
            DebugConsoleLine* line = DebugConsole_GetLine(console, row, 0);
            if (line == nullptr) continue;
            char text[1024];
            DebugConsole_GetLineText(line, text, sizeof(text));
            all += std::string(text) + "\n";
        }
        return all;
    }

    // Polls until the channel shows the text or time ran out.
    static bool ChannelShows(const std::string& text) {
        auto deadline = Clock::now() + kPatience;
        while (ChannelText().find(text) == std::string::npos && Clock::now() < deadline) {
            Telnet_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ChannelText().find(text) != std::string::npos;
    }

    void LogIn(Client& c, const char* user = "admin", const char* password = "s3cret") {
        ASSERT_TRUE(ReadUntil(c, "username:")) << c.received;
        Send(c, std::string(user) + "\r\n");
        ASSERT_TRUE(ReadUntil(c, "password:")) << c.received;
        Send(c, std::string(password) + "\r\n");
    }

    // True when the server's socket to its client takes not even one byte
    // more (a probe byte, which the client never reads, goes out when it
    // does). A client that never reads keeps it so: the server's next send
    // to it cannot finish.
    static bool ServerSocketFull() {
        int socket = Telnet_GetServer()->client;
        if (socket == PLAT_SOCKET_NONE) {
            return false;
        }
        char probe = '\0';
        ssize_t n = ::send(socket, &probe, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

    // Sends telnet DO requests, each of which the server answers, and never
    // reads the answers. Ends, with true, once the server has closed the
    // connection when `untilClosed`, else once the server is stuck sending:
    // its socket is full and it takes no more requests (it has requests left
    // to answer). False when time ran out first.
    static bool FloodWithoutReading(Client& c, bool untilClosed) {
        std::string requests;
        for (int i = 0; i < 4096; i++) requests += "\xFF\xFD\x01";
        size_t sent = 0;
        auto deadline = Clock::now() + kPatience;
        while (Clock::now() < deadline) {
            size_t offset = sent % requests.size();  // whole requests only, even after a short send
            ssize_t n =
                ::send(c.socket, requests.data() + offset, requests.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return untilClosed;  // the server closed the connection
            }
            pollfd entry = {c.socket, POLLOUT, 0};
            if (poll(&entry, 1, 100) == 0 && !untilClosed && ServerSocketFull()) {
                return true;
            }
        }
        return false;
    }

    // Runs Telnet_Stop on a thread of its own; false when it has not returned
    // within the watchdog's patience. The client is then closed, which frees
    // a server stuck in a send, so that the thread can be joined.
    static bool StopReturns(Client& c) {
        std::atomic<int> done{0};
        std::thread stopper([&done] {
            Telnet_Stop();
            done.store(1);
        });
        auto deadline = Clock::now() + kPatience;
        while (!done.load() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bool returned = done.load() != 0;
        if (!returned) {
            Plat_TcpClose(c.socket);
            c.socket = PLAT_SOCKET_NONE;
            c.closed = true;
        }
        stopper.join();
        return returned;
    }
};

TEST_F(TelnetTest, SettingsAreReadFromTheGameFolder) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        int ok;
        const char* why;
    } cases[] = {
        {kSettings, 1, ""},
        {"user a\n", 0, "no password set"},
        {"user a\npassword \n", 0, "no password set"},
        {"password p\nport 70000\n", 0, "bad port"},
        {"password p\ncolour blue\n", 0, "unknown setting in \"t.cfg\" line 2"},
        {"password=hunter2\n", 0, "unknown setting"},
        {"user a\nhunter2\n", 0, "unknown setting"},
        {"password p\r\nuser  Some One \r\n", 1, ""},
        {"password p\nlogin_timeout 0\nidle_timeout 0\nsend_timeout 1\n", 1, ""},
        {"password p\nlogin_timeout -1\n", 0, "bad login_timeout in \"t.cfg\" line 2"},
        {"password p\nidle_timeout soon\n", 0, "bad idle_timeout"},
        {"password p\nidle_timeout\n", 0, "bad idle_timeout"},
        {"password p\nidle_timeout 604801\n", 0, "bad idle_timeout"},
        {"password p\nsend_timeout 0\n", 0, "bad send_timeout"},
        {"password p\nbind \0\0\0\n"s, 0, "NUL character in \"t.cfg\" line 2"},
        {"password hun\0ter2\n"s, 0, "NUL character in \"t.cfg\" line 1"},
    };
    for (const Case& c : cases) {
        tv::WriteWholeFile("t.cfg", c.text);
        TelnetSettings settings;
        char why[256] = "";
        EXPECT_EQ(TelnetSettings_Load("t.cfg", &settings, why, sizeof(why)), c.ok) << c.text;
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        EXPECT_EQ(std::string(why).find("hunter2"), std::string::npos) << why;  // never the secret
        if (!c.ok) {
            EXPECT_EQ(settings.password[0], '\0');
        }
    }
    TelnetSettings settings;
    char why[256];
    tv::WriteWholeFile("t.cfg", "password p\r\nuser  Some One \r\n");
    TelnetSettings_Load("t.cfg", &settings, why, sizeof(why));
    EXPECT_STREQ(settings.user, "Some One");
    EXPECT_STREQ(settings.password, "p");
    EXPECT_EQ(settings.port, 23);
    EXPECT_STREQ(settings.bind, "127.0.0.1");
    EXPECT_EQ(settings.loginTimeout, 15);  // an unauthenticated client holds the only slot briefly
    EXPECT_EQ(settings.idleTimeout, 1800);
    EXPECT_EQ(settings.sendTimeout, 10);
    tv::WriteWholeFile("t.cfg", "password p\nLOGIN_TIMEOUT 5\nidle_timeout 0\nsend_timeout 604800\n");
    ASSERT_EQ(TelnetSettings_Load("t.cfg", &settings, why, sizeof(why)), 1) << why;
    EXPECT_EQ(settings.loginTimeout, 5);
    EXPECT_EQ(settings.idleTimeout, 0);
    EXPECT_EQ(settings.sendTimeout, 604800);
    tv::WriteWholeFile("t.cfg", "password " + std::string(300, 'x') + "\n");
    EXPECT_EQ(TelnetSettings_Load("t.cfg", &settings, why, sizeof(why)), 0);
    EXPECT_NE(std::string(why).find("longer than 255"), std::string::npos) << why;
    EXPECT_EQ(TelnetSettings_Load("absent.cfg", &settings, why, sizeof(why)), 0);
}

TEST_F(TelnetTest, SecretComparisonIsExact) {
    EXPECT_TRUE(Telnet_SecretEquals("s3cret", "s3cret"));
    EXPECT_FALSE(Telnet_SecretEquals("S3cret", "s3cret"));
    EXPECT_FALSE(Telnet_SecretEquals("s3cre", "s3cret"));
    EXPECT_FALSE(Telnet_SecretEquals("", "s3cret"));
    EXPECT_TRUE(Telnet_SecretEquals("", ""));
}

TEST_F(TelnetTest, WithoutAPasswordTheServerDoesNotStart) {
    std::filesystem::remove("telnetd.cfg");
    Telnet_Start();
    EXPECT_FALSE(Telnet_IsRunning());
    EXPECT_NE(ChannelText().find("no password set"), std::string::npos) << ChannelText();
    EXPECT_NE(ChannelText().find("does not start"), std::string::npos);
}

TEST_F(TelnetTest, LineReaderTable) {
    struct Case {
        std::string bytes;
        int complete;
        std::string line;
        std::string replies;
    } cases[] = {
        {"help\r\n", 1, "help", ""},
        {"help\n", 1, "help", ""},
        {"help\r", 0, "help", ""},
        {"he\x01l\x80p\n", 1, "help", ""},
        {"he\xFFp\n", 0, "he", ""},
        {"hex\bl\bp\n", 1, "hep", ""},
        {"\b\bok\n", 1, "ok", ""},
        {"a\xFF\xFFz\n", 1, "az", ""},
        {"ab\xFF", 0, "ab", ""},
        {std::string("x\xFF\xFD\x01rest\n", 9), 0, "x", "\xFF\xFC\x01"},
        {std::string("\xFF\xFB\x03", 3), 0, "", "\xFF\xFE\x03"},
        {std::string("\xFF\xFC\x01\xFF\xFE\x03", 6), 0, "", ""},
        {std::string("\xFF\xFB", 2), 0, "", ""},
        {std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9), 0, "", ""},
        {std::string("\xFF\xFA\x1F\x00", 4), 0, "", ""},
        {std::string("\xFF\xFA\x18\x00xterm\xFF\xF0", 11), 0, "", ""},
        {std::string(9000, 'x'), 1, std::string(TELNET_LINE_MAX, 'x'), ""},
    };
    for (const Case& c : cases) {
        TelnetServer* server = new TelnetServer();
        char line[TELNET_BUFFER_SIZE];
        char replies[64];
        int replyCount = 0;
        EXPECT_EQ(TelnetServer_ReadLineFrom(server, c.bytes.data(), static_cast<int>(c.bytes.size()), line,
                                            sizeof(line), 1, replies, sizeof(replies), &replyCount),
                  c.complete)
            << c.bytes.substr(0, 40);
        EXPECT_EQ(std::string(line), c.line) << c.bytes.substr(0, 40);
        EXPECT_EQ(std::string(replies, static_cast<size_t>(replyCount)), c.replies) << c.bytes.substr(0, 40);
        delete server;
    }
    // Subnegotiation only writes the log.
    TelnetServer* server = new TelnetServer();
    char line[64];
    std::string window("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9);
    TelnetServer_ReadLineFrom(server, window.data(), 9, line, sizeof(line), 1, nullptr, 0, nullptr);
    EXPECT_NE(std::string(server->log).find("TELNET_SB TELNET_OPTION_WINDOW_SIZE 80x24"), std::string::npos)
        << server->log;
    server->logLength = 0;
    std::string terminal("\xFF\xFA\x18\x00xterm\xFF\xF0", 11);
    TelnetServer_ReadLineFrom(server, terminal.data(), 11, line, sizeof(line), 1, nullptr, 0, nullptr);
    EXPECT_NE(std::string(server->log).find("IS xterm"), std::string::npos) << server->log;
    // Replies are kept whole: room for one and a half takes one.
    char small[4];
    int count = 0;
    std::string two("\xFF\xFD\x01\xFF\xFD\x03", 6);
    TelnetServer_ReadLineFrom(server, two.data(), 6, line, sizeof(line), 0, small, sizeof(small), &count);
    EXPECT_EQ(std::string(small, static_cast<size_t>(count)), "\xFF\xFC\x01");
    delete server;
}

TEST_F(TelnetTest, OutputLineFeedsBecomeCrLf) {
    char wire[64];
    struct Case {
        const char* text;
        const char* wire;
    } cases[] = {{"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"x", "x"}};
    for (const Case& c : cases) {
        int n = Telnet_ToWire(c.text, wire, sizeof(wire));
        EXPECT_EQ(std::string(wire, static_cast<size_t>(n)), c.wire);
    }
}

TEST_F(TelnetTest, SessionOverARealSocket) {
    int port = StartServer();
    ASSERT_GT(port, 0);
    Client& first = Connect(port);
    ASSERT_TRUE(ReadUntil(first, "VARNEX2 TELNET SERVER\r\nusername:")) << first.received;
    EXPECT_EQ(first.received.find('\0'), std::string::npos);
    // A second client waits in the backlog while the first is served.
    Client& second = Connect(port);
    Send(first, "aDmIn\r\n");
    ASSERT_TRUE(ReadUntil(first, "password:"));
    Send(first, "s3cret\r\n");
    ASSERT_TRUE(ReadUntil(first, "Welcome, aDmIn\r\n>")) << first.received;

    first.received.clear();
    Send(first, "?\r\n");
    ASSERT_TRUE(ReadUntil(first, "Available commands:")) << first.received;
    ASSERT_TRUE(ReadUntil(first, ">"));
    for (size_t i = 0; i < first.received.size(); i++) {
        if (first.received[i] == '\n') {
            EXPECT_TRUE(i > 0 && first.received[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_NE(first.received.find("quit"), std::string::npos);
    first.received.clear();
    Send(first, "? quit\r\n");
    ASSERT_TRUE(ReadUntil(first, "terminate connection")) << first.received;

    first.received.clear();
    Send(first, "say\n");
    ASSERT_TRUE(ReadUntil(first, "a\r\nb\r\nc")) << first.received;

    // Negotiation: every option is refused.
    first.received.clear();
    Send(first, std::string("\xFF\xFD\x01", 3));
    ASSERT_TRUE(ReadUntil(first, std::string("\xFF\xFC\x01", 3)));
    Send(first, std::string("\xFF\xFB\x03", 3));
    ASSERT_TRUE(ReadUntil(first, std::string("\xFF\xFE\x03", 3)));

    first.received.clear();
    Send(first, "quit\r\n");
    ASSERT_TRUE(ReadUntil(first, "Bye.\r\n")) << first.received;
    EXPECT_TRUE(WaitClosed(first));
    // The next waiting client is served.
    ASSERT_TRUE(ReadUntil(second, "VARNEX2 TELNET SERVER\r\nusername:")) << second.received;
    // The session reached the channel's log, the password never.
    std::string log = ChannelText();
    EXPECT_NE(log.find("Listening on port: ("), std::string::npos) << log;
    EXPECT_NE(log.find("aDmIn"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

TEST_F(TelnetTest, WrongLoginsAreRefused) {
    int port = StartServer();
    ASSERT_GT(port, 0);
    struct Case {
        std::string user;
        std::string password;
    } cases[] = {
        {"admin", "S3CRET"},
        {"nobody", "s3cret"},
        {std::string(300, 'u'), "s3cret"},
        {"admin", "s3cret" + std::string(300, 'x')},
    };
    for (const Case& c : cases) {
        Client& client = Connect(port);
        LogIn(client, c.user.c_str(), c.password.c_str());
        EXPECT_TRUE(ReadUntil(client, "Unknown user/password\r\n")) << c.user.substr(0, 20) << client.received;
        EXPECT_TRUE(WaitClosed(client));
    }
    std::string log = ChannelText();
    EXPECT_NE(log.find("Failed login for user 'nobody'"), std::string::npos) << log;
    EXPECT_EQ(log.find("S3CRET"), std::string::npos);
}

TEST_F(TelnetTest, HostileClientsDoNotStopTheServer) {
    int port = StartServer();
    ASSERT_GT(port, 0);
    {
        // A line longer than the line limit, and a flood of lines.
        Client& client = Connect(port);
        LogIn(client);
        ASSERT_TRUE(ReadUntil(client, ">"));
        std::string flood = std::string(9000, 'x') + "\r\n";
        for (int i = 0; i < 4; i++) flood += std::string(3000, 'y') + "\n";
        Send(client, flood);
        Send(client, "?\r\n");
        EXPECT_TRUE(ReadUntil(client, "Available commands:")) << client.received.substr(0, 200);
        // An IAC as the last byte, then a disconnect in the middle of a command.
        Send(client, std::string("say\r\n\xFF", 6));
        Plat_TcpClose(client.socket);
        client.socket = PLAT_SOCKET_NONE;
        client.closed = true;
    }
    Client& next = Connect(port);
    LogIn(next);
    EXPECT_TRUE(ReadUntil(next, "Welcome, admin")) << next.received;
}

TEST_F(TelnetTest, PollSkipsWhileTheServerThreadHoldsTheMutex) {
    int port = StartServer();
    ASSERT_GT(port, 0);
    TelnetServer* server = Telnet_GetServer();
    // Another thread holds the mutex, as the server thread does while it sends.
    std::atomic<int> held{0};
    std::atomic<int> release{0};
    std::thread holder([&] {
        std::lock_guard<std::mutex> hold(*server->mutex);
        std::snprintf(server->commandLine, sizeof(server->commandLine), "say");
        server->lineReady = 1;
        server->busy = 1;
        held.store(1);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    auto deadline = Clock::now() + kPatience;
    while (!held.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!held.load()) {
        release.store(1);
        holder.join();
        FAIL() << "the holding thread never took the mutex";
    }
    TelnetServer_Poll(server);  // returns at once: it must not wait
    EXPECT_EQ(server->lineReady, 1);
    release.store(1);
    holder.join();
    TelnetServer_Poll(server);
    EXPECT_EQ(server->lineReady, 0);
    EXPECT_EQ(server->busy, 0);
    EXPECT_NE(std::string(server->pending).find("a\nb"), std::string::npos);
}

TEST_F(TelnetTest, TheLogReachesTheChannelWhole) {
    // A long message (a client's flood of negotiation) and one behind it.
    ASSERT_GT(StartServer(), 0);
    TelnetServer_Log(Telnet_GetServer(), "%s\n", std::string(3000, 'x').c_str());
    TelnetServer_Log(Telnet_GetServer(), "behind the long one\n");
    EXPECT_TRUE(ChannelShows("behind the long one")) << ChannelText().substr(0, 200);
}

TEST_F(TelnetTest, StopWhileWaitingInAcceptReturns) {
    ASSERT_GT(StartServer(), 0);
    Telnet_Stop();
    EXPECT_FALSE(Telnet_IsRunning());
    // An address that cannot be bound: the failure is reported and the server no
    // longer counts as running, so a new daemon may try again.
    tv::WriteWholeFile("telnetd.cfg", "user a\npassword b\nbind 300.1.2.3\nport 2323\n");
    Telnet_Start();
    auto deadline = Clock::now() + kPatience;
    while (Telnet_IsRunning() && Clock::now() < deadline) {
        Telnet_Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(Telnet_IsRunning());
    EXPECT_NE(ChannelText().find("cannot listen"), std::string::npos) << ChannelText();
}

TEST_F(TelnetTest, WhatTheThreadLoggedLastReachesTheChannelOnStop) {
    // The thread fails to listen and ends; no poll runs before the stop.
    tv::WriteWholeFile("telnetd.cfg", "user a\npassword b\nbind 300.1.2.3\nport 2323\n");
    Telnet_Start();
    auto deadline = Clock::now() + kPatience;
    while (Telnet_GetServer()->threadDone.load() == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Telnet_Stop();
    EXPECT_FALSE(Telnet_IsRunning());
    EXPECT_NE(ChannelText().find("cannot listen"), std::string::npos) << ChannelText();
}

TEST_F(TelnetTest, ACommandThatStopsTheServerDoesNotDeadlock) {
    // A command run for the client stops the server (as deleting the
    // TelnetDaemon or ending the program does): the stop waits until the
    // poll that runs the command has let the mutex go.
    Console_AddGlobalCommand("stopserver", "", "stops the telnet server",
                             [](int, char**, void*) { Telnet_Stop(); }, nullptr);
    int port = StartServer();
    ASSERT_GT(port, 0);
    Client& client = Connect(port);
    LogIn(client);
    ASSERT_TRUE(ReadUntil(client, "Welcome, admin\r\n>")) << client.received;
    Send(client, "stopserver\r\n");
    auto deadline = Clock::now() + kPatience;
    while (Telnet_IsRunning() && Clock::now() < deadline) {
        Telnet_Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(Telnet_IsRunning());
    EXPECT_TRUE(WaitClosed(client));
    Console_RemoveGlobalCommand("stopserver");
}

TEST_F(TelnetTest, ALoginMustEndWithinTheLoginTimeOut) {
    tv::WriteWholeFile("telnetd.cfg", std::string(kSettings) + "login_timeout 1\n");
    int port = StartServer();
    ASSERT_GT(port, 0);
    // What each client sends before it falls silent.
    const char* const cases[] = {"", "adm", "admin\r\n", "admin\r\ns3c"};
    for (const char* bytes : cases) {
        Client& client = Connect(port);
        ASSERT_TRUE(ReadUntil(client, "username:")) << client.received;
        Send(client, bytes);
        EXPECT_TRUE(ReadUntil(client, "Login timed out.\r\n")) << bytes << ": " << client.received;
        EXPECT_TRUE(WaitClosed(client)) << bytes;
    }
    // The one-client server is free again.
    Client& next = Connect(port);
    EXPECT_TRUE(ReadUntil(next, "username:")) << next.received;
    EXPECT_TRUE(ChannelShows("no login within 1 s")) << ChannelText();
    // Nor is a partial password logged.
    EXPECT_EQ(ChannelText().find("s3c"), std::string::npos) << ChannelText();
}

TEST_F(TelnetTest, ALoggedInClientThatSendsNothingIsDisconnected) {
    tv::WriteWholeFile("telnetd.cfg", std::string(kSettings) + "idle_timeout 1\n");
    int port = StartServer();
    ASSERT_GT(port, 0);
    Client& client = Connect(port);
    Client& waiting = Connect(port);
    LogIn(client);
    ASSERT_TRUE(ReadUntil(client, "Welcome, admin\r\n>")) << client.received;
    EXPECT_TRUE(ReadUntil(client, "Idle time-out, disconnected.\r\n")) << client.received;
    EXPECT_TRUE(WaitClosed(client));
    EXPECT_TRUE(ReadUntil(waiting, "username:")) << waiting.received;
    EXPECT_TRUE(ChannelShows("'admin' sent nothing for 1 s")) << ChannelText();
}

TEST_F(TelnetTest, StopReturnsWhileAClientDoesNotRead) {
    // The server would wait for this client to read for an hour.
    tv::WriteWholeFile("telnetd.cfg", std::string(kSettings) + "send_timeout 3600\n");
    int port = StartServer();
    ASSERT_GT(port, 0);
    Client& client = ConnectWithSmallWindow(port);
    LogIn(client);
    ASSERT_TRUE(ReadUntil(client, "Welcome, admin\r\n>")) << client.received;
    ASSERT_TRUE(FloodWithoutReading(client, false));
    EXPECT_TRUE(StopReturns(client));
    EXPECT_FALSE(Telnet_IsRunning());
}

TEST_F(TelnetTest, AClientThatDoesNotReadIsDisconnected) {
    tv::WriteWholeFile("telnetd.cfg", std::string(kSettings) + "send_timeout 1\n");
    int port = StartServer();
    ASSERT_GT(port, 0);
    Client& client = ConnectWithSmallWindow(port);
    Client& waiting = Connect(port);
    LogIn(client);
    ASSERT_TRUE(ReadUntil(client, "Welcome, admin\r\n>")) << client.received;
    EXPECT_TRUE(FloodWithoutReading(client, true));
    // The server gave up on it and serves the next client.
    EXPECT_TRUE(ReadUntil(waiting, "username:")) << waiting.received;
    EXPECT_TRUE(ChannelShows("did not read what was sent within 1 s")) << ChannelText();
}

TEST_F(TelnetTest, DaemonTaskStartsPollsAndStopsTheServer) {
    // The daemon's task comes with the engine's types.
    const unsigned parts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    tv::Engine_Start(parts);
    ParamList* list = ParamList_GetForType(TelnetDaemon_GetTypeID());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    QTask* daemon = Task_Create(TelnetDaemon_GetTypeID(), nullptr, nullptr);
    EXPECT_TRUE(Telnet_IsRunning());
    Task_SendEventNoArg(daemon, QTASK_EVENT_RUN);
    Task_Delete(daemon);
    EXPECT_FALSE(Telnet_IsRunning());
    tv::Engine_Stop(parts);
}

}  // namespace
