// The server browser in this process, on the test's clock: a reporting
// server on a game socket at 127.0.0.1 in the local sweep's ports, raw
// datagram servers that answer what the test tells them, and a fake master
// that serves its list over TCP.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/qtask.h"
#include "core/timer.h"
#include "menus/columnview.h"
#include "menus/menuwindow.h"
#include "net/netconnect.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/network.h"
#include "net/networkconfig.h"
#include "net/serverlist.h"
#include "net/spybrowser.h"
#include "netcommand_test.h"
#include "platform/net.h"
#include "script/console_commands.h"

namespace {

// Runs the server browser through whole searches inside one process and checks its list, columns,
// sorting, details, join target and parsers. The fixture starts a network manager and takes the
// browser from it. Tests then add servers or start a search, and RunUntilIdle takes turns between
// the answering sockets and the browser's think step. Time comes from one counter that the step
// loop advances, and log lines collect in a vector that tests search by substring. Both are
// globals because the hooks that use them are plain functions, so SetUp resets them before each
// test.
tv::RemoteConsoleEngine browser_engine;
uint64_t browser_clock;
// Time stands still between steps: the count changes only when SetUp or RunUntilIdle writes it, so
// timeouts and pings do not depend on the speed of the machine.
int BrowserTest_Clock(uint64_t* count) {
    *count = browser_clock;
    return 1;
}
std::vector<std::string> browser_log;
void BrowserTest_Log(const char* text) { browser_log.emplace_back(text); }
int BrowserTest_Handler(void*, int, NetworkPacketInfo*) { return 0; }

const uint8_t browser_loopback[4] = {127, 0, 0, 1};

// A server that answers every datagram with the text it was given (or nothing).
struct FakeServer {
    // Owned by this object and closed in its destructor, which is why copying is deleted: a copy
    // would close the same socket a second time.
    int socket = -1;
    int port = 0;
    std::string answer;
    int asked = 0;
    const FakeServer* replyFrom = nullptr;  // answers through another socket (another port)
    // Binds to port 0 so the system picks a free port, then reads the local address back to learn
    // which one it was. Tests need that number to add the server to the browser.
    explicit FakeServer(std::string text) : answer(std::move(text)) {
        socket = Plat_UdpOpen();
        PlatUdpAddress local{};
        Plat_UdpMakeAddress(&local, browser_loopback, 0);
        Plat_UdpBind(socket, &local);
        // Pump runs on the same thread as the browser, so a receive that blocked would stop the
        // whole test.
        Plat_UdpSetNonBlocking(socket);
        Plat_UdpGetLocalAddress(socket, &local);
        port = Plat_UdpGetPort(&local);
    }
    ~FakeServer() { Plat_UdpClose(socket); }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    // Drains every waiting datagram, then returns. The request is counted before the answer is
    // considered, so a server with an empty answer still shows that it was asked.
    void Pump() {
        char buffer[2048];
        while (Plat_UdpPollReadable(socket) == 1) {
            PlatUdpAddress from{};
            if (Plat_UdpRecvFrom(socket, buffer, int(sizeof(buffer)), &from) < 0) continue;
            asked++;
            // Sending through the other socket gives the answer a source port the browser never
            // queried, while the request still arrives here.
            const int out = replyFrom != nullptr ? replyFrom->socket : socket;
            if (!answer.empty()) Plat_UdpSendTo(out, answer.data(), int(answer.size()), &from);
        }
    }
};

// Builds an answer as backslash-separated keys and values. With hostPort 0 the "hostport" key is
// left out altogether, which is how a test gets a server whose host port is its query port.
std::string Reply(const std::string& host, int players, int maxPlayers, const std::string& version = "0.0",
                  int hostPort = 0) {
    std::string text = "\\gamename\\hollowquay2r\\gamever\\" + version + "\\hostname\\" + host + "\\mapname\\Harbour" +
                       "\\numplayers\\" + std::to_string(players) + "\\maxplayers\\" + std::to_string(maxPlayers) +
                       "\\teamdamage\\1\\dedicated\\1\\password\\0\\timeleft\\12:30\\mapstat\\NO DATA\\autobalance\\1" +
                       "\\sniper\\0\\specmode\\2";
    if (hostPort != 0) text += "\\hostport\\" + std::to_string(hostPort);
    return text + "\\queryid\\1.1\\final\\";
}

class SpyBrowserTest : public ::testing::Test {
protected:
    QTask* manager = nullptr;
    SpyBrowser* browser = nullptr;
    // Not owned: tests store addresses of their local servers here. Those are destroyed when the
    // test body ends, before TearDown runs, so TearDown must not touch this list.
    std::vector<FakeServer*> fakes;
    NetworkContext* server = nullptr;
    ColumnView* view = nullptr;

    static void SetUpTestSuite() { browser_engine.Start("tv_spybrowser"); }
    static void TearDownTestSuite() { browser_engine.Stop(); }
    void SetUp() override {
        browser_clock = 500000;
        // The source counts 1000 to the second, so one count is a millisecond. It is installed
        // before Timer_Init here, and TearDown keeps the same order when it puts the default
        // source back.
        Timer_SetCounterSource(BrowserTest_Clock, 1000);
        Timer_Init();
        browser_log.clear();
        NetManager_SetLogTap(BrowserTest_Log);
        ServerList_ResetLimits();
        manager = tv::StartNetManager(0);
        browser = SpyBrowser_Get();
        ASSERT_NE(browser, nullptr);
        SpyBrowser_SetMaster("", 0);
    }
    // Takes things down in reverse: the view, then the manager, then the network server a test may
    // have started. The log tap and the clock go last, so they still serve whatever the deletions
    // log or time.
    void TearDown() override {
        if (view != nullptr) Task_Delete(&view->window.task);
        Task_Delete(manager);
        if (server != nullptr) Network_StopServer(server);
        NetManager_SetServer(0);
        NetManager_SetLogTap(nullptr);
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
    }
    // Steps the browser (and every server here) until it is idle; the clock
    // moves 20 ms a step. Every socket is in this process on loopback, where a
    // datagram is there from its send on, so no step waits.
    void RunUntilIdle() {
        // The bound is 2000 steps of 20 ms, 40 seconds on the test's clock. A browser that never
        // becomes idle therefore fails the assertion below instead of hanging the run.
        for (int i = 0; i < 2000 && SpyBrowser_IsBusy(browser); i++) {
            if (server != nullptr) Network_RunServer(server);
            // Servers answer before the browser thinks, so a query sent in one think step has its
            // answer waiting at the next, 20 ms later on the test's clock.
            for (FakeServer* fake : fakes) fake->Pump();
            browser_clock += 20;
            SpyBrowser_Think(browser);
        }
        ASSERT_FALSE(SpyBrowser_IsBusy(browser));
    }
    // Fills a column view of eight columns as the server-list screen does:
    // through its collect script.
    ColumnView* FillView() {
        // The view is made once per test and kept, so a later call refills the same one. TearDown
        // deletes it.
        if (view == nullptr) view = ColumnView_New(nullptr, nullptr, 8, "SpyBrowser_FillColumnView()");
        Task_SendEventNoArg(&view->window.task, MenuWindow_GetInitDataEvent());
        return view;
    }
    static bool Logged(const std::string& needle) {
        for (const std::string& line : browser_log) {
            if (line.find(needle) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(SpyBrowserTest, ManualAddressesAreCheckedAsFourNumbersAndAPortAboveZero) {
    // Each rejected case breaks one rule: port zero, three numbers instead of four, a port that is
    // not a number, a negative port. Port 1 and a last number of 255 are accepted as edge values.
    struct Case {
        const char* port;
        const char* address;
        int valid;
    } cases[] = {{"0", "1.2.3.4", 0},       {"26001", "1.2.3.4", 1}, {"26001", "1.2.3", 0},
                 {"x", "1.2.3.4", 0},       {"1", "10.0.0.255", 1},  {"-5", "1.2.3.4", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SpyBrowser_IsManualSocketValid(c.port, c.address), c.valid) << c.port << " " << c.address;
    }
}

TEST_F(SpyBrowserTest, ALocalSearchListsTheRunningServer) {
    // A reporting server on the first free port of the sweep.
    for (int port = SPYBROWSER_LAN_FIRST_PORT; port <= SPYBROWSER_LAN_LAST_PORT && server == nullptr; port++) {
        NetworkServerStart start{1, port, nullptr, 0};
        // A null result means this port could not be used, perhaps because another process holds
        // it, and the loop tries the next one.
        server = Network_StartServer(&start, BrowserTest_Handler, nullptr);
    }
    ASSERT_NE(server, nullptr) << "no free port of the local sweep";
    const int port = Plat_UdpGetPort(Network_GetLocalAddress());
    NetManager_SetServer(1);
    // A parent task for the reporter, so that deleting it after the search removes the reporter
    // while the server socket it was given is still open.
    QTask* reporters = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    GameSpyCreateData create{Network_GetSocket(), port, 0};
    Task_Create(GameSpy_Type, reporters, &create);
    std::snprintf(NetworkConfig_Get()->serverName, NETWORKCONFIG_TEXT_SIZE, "%s", "Harbour Server");
    EXPECT_EQ(SpyBrowser_StartLanSearch(browser), 0);
    EXPECT_TRUE(Logged("GameSpy LAN search initated: 0"));
    // A second search while one runs is refused with 4 and starts nothing.
    EXPECT_EQ(SpyBrowser_StartLanSearch(browser), SPYBROWSER_SEARCH_BUSY);
    RunUntilIdle();
    Task_Delete(reporters);
    // Looks the server up by its query port, since other programs on this machine may also answer
    // in the swept range and the count is not known.
    int found = -1;
    for (int i = 0; i < SpyBrowser_GetCount(browser); i++) {
        if (SpyBrowser_GetServer(browser, i)->queryPort == port) found = i;
    }
    ASSERT_GE(found, 0);
    const SpyBrowserServer* s = SpyBrowser_GetServer(browser, found);
    EXPECT_STREQ(SpyBrowser_GetText(s, "gamever", "-"), "0.0");
    EXPECT_STREQ(SpyBrowser_GetText(s, "hostname", "-"), "Harbour Server");
    // A ping below the unknown value shows that the round trip was measured.
    EXPECT_LT(s->ping, SPYBROWSER_PING_UNKNOWN);
    EXPECT_EQ(SpyBrowser_IsEnabled(browser, found), 1);
    FillView();
    EXPECT_STREQ(ColumnView_GetText(view, found, 2), "Harbour Server");
    EXPECT_STREQ(ColumnView_GetText(view, found, 3), "0.0");
}

TEST_F(SpyBrowserTest, ColumnsSortsDetailsAndTheJoinTarget) {
    FakeServer alpha(Reply("alpha", 3, 16));
    FakeServer bravo(Reply("Bravo", 12, 16, "0.0", 27777));
    FakeServer charlie(Reply("charlie", 7, 8, "1.0"));
    FakeServer silent("");
    FakeServer nomax("\\hostname\\broken\\final\\");
    // Answers from an address the browser did not ask: never taken.
    FakeServer elsewhere("");
    // Asked on its own port but answering through the socket of "elsewhere", which is not in the
    // list because it only sends.
    FakeServer spoofed(Reply("spoofed", 1, 8));
    spoofed.replyFrom = &elsewhere;
    fakes = {&alpha, &bravo, &charlie, &silent, &nomax, &spoofed};
    for (FakeServer* fake : fakes) ASSERT_EQ(SpyBrowser_AddServer(browser, "127.0.0.1", fake->port), 1);
    RunUntilIdle();
    // The silent one, the one without "maxplayers" and the one answered from
    // elsewhere are pruned; every answering one was asked twice.
    EXPECT_GE(spoofed.asked, 1);
    ASSERT_EQ(SpyBrowser_GetCount(browser), 3);
    EXPECT_EQ(alpha.asked, 2);
    EXPECT_GE(silent.asked, 1);
    // Players sort downwards: 12, 7, 3. Names sort without regard to case, since by bytes "Bravo"
    // would come before "alpha". By version the two at 0.0 come before 1.0, and between themselves
    // they are expected in the order the name sort just left.
    struct Sort {
        int method;
        std::vector<std::string> order;
    } sorts[] = {{SPYBROWSER_SORT_NUMPLAYERS, {"Bravo", "charlie", "alpha"}},
                 {SPYBROWSER_SORT_HOSTNAME, {"alpha", "Bravo", "charlie"}},
                 {SPYBROWSER_SORT_VERSION, {"alpha", "Bravo", "charlie"}}};
    for (const Sort& sort : sorts) {
        // A selection is a row index, and sorting moves the rows, so it must be dropped to -1 or
        // it would point at a different server.
        browser->nSelected = 1;
        ASSERT_EQ(SpyBrowser_SortList(browser, sort.method), 1);
        EXPECT_EQ(browser->nSelected, -1);
        std::vector<std::string> names;
        for (int i = 0; i < SpyBrowser_GetCount(browser); i++) {
            names.emplace_back(SpyBrowser_GetText(SpyBrowser_GetServer(browser, i), "hostname", "-"));
        }
        EXPECT_EQ(names, sort.order) << sort.method;
    }
    // An unknown method is told and ignored.
    EXPECT_EQ(SpyBrowser_SortList(browser, 9), 0);
    EXPECT_TRUE(Logged("Bad sort method 9"));
    // Sorted by name: alpha, Bravo, charlie.
    SpyBrowser_SortList(browser, SPYBROWSER_SORT_HOSTNAME);
    FillView();
    EXPECT_EQ(browser->nServers, 3);
    EXPECT_EQ(browser->nServersAnswering, 3);
    // The sum over the listed servers: 3 + 12 + 7.
    EXPECT_EQ(browser->nPlayersOnline, 22);
    // Row 1 is Bravo after the name sort. The loop compares seven columns, so the closing null is
    // never read.
    const char* expected[8] = {"D", "", "Bravo", "0.0", "Harbour", "1", "12/16", nullptr};
    for (int column = 0; column < 7; column++) EXPECT_STREQ(ColumnView_GetText(view, 1, column), expected[column]) << column;
    EXPECT_EQ(ColumnView_GetRowIndex(view, 2), 2);
    // A server of another version is listed but cannot be chosen.
    EXPECT_EQ(SpyBrowser_IsEnabled(browser, 0), 1);
    EXPECT_EQ(SpyBrowser_IsEnabled(browser, 2), 0);
    // Index 3 is one past the last server and counts as not enabled.
    EXPECT_EQ(SpyBrowser_IsEnabled(browser, 3), 0);
    // Details: the host port where it differs from the query port.
    char details[512];
    SpyBrowser_FormatDetails(browser, 0, details, int32_t(sizeof(details)));
    EXPECT_EQ(std::string(details), "roundtime_12:30  NO DATA  balance_1  snipers_0  spectate_2  IP_127.0.0.1:" +
                                        std::to_string(alpha.port));
    SpyBrowser_FormatDetails(browser, 1, details, int32_t(sizeof(details)));
    EXPECT_NE(std::string(details).find("IP_127.0.0.1:[27777]"), std::string::npos) << details;
    // No selection, index -1, must overwrite the buffer with an empty text, not leave the previous
    // details in it.
    SpyBrowser_FormatDetails(browser, -1, details, int32_t(sizeof(details)));
    EXPECT_STREQ(details, "");
    // The join target: the selected server's address and reported host port, with the player's name.
    std::snprintf(NetworkConfig_Get()->playerName, NETWORKCONFIG_TEXT_SIZE, "%s", "velko");
    // Row 1 is Bravo, whose reported host port 27777 must win over the port it was queried on.
    browser->nSelected = 1;
    Console_Execute("lo SpyBrowser_SetSocket");
    EXPECT_STREQ(App_GetServerAddress(), "127.0.0.1");
    EXPECT_EQ(App_GetPort(), 27777);
    EXPECT_TRUE(Logged("velko connecting to 127.0.0.1:27777..."));
    // The port comes first and the address second, both as text, and the current selection plays
    // no part.
    Console_Execute("lo SpyBrowser_SetManualSocket(\"26005\", \"10.1.2.3\")");
    EXPECT_STREQ(App_GetServerAddress(), "10.1.2.3");
    EXPECT_EQ(App_GetPort(), 26005);
    EXPECT_TRUE(Logged("velko manually connecting to 10.1.2.3:26005..."));
}

TEST_F(SpyBrowserTest, AMasterListIsReadAndBothOfItsServersListed) {
    FakeServer one(Reply("one", 1, 8));
    FakeServer two(Reply("two", 2, 8));
    fakes = {&one, &two};
    int masterPort = 0;
    // Listening starts before the search, so the browser's connection waits in the backlog until
    // the accept below. That lets one thread play both ends.
    const int listener = Plat_TcpListen("127.0.0.1", 0, 4, &masterPort);
    ASSERT_GE(listener, 0);
    SpyBrowser_SetMaster("127.0.0.1", masterPort);
    ASSERT_EQ(SpyBrowser_StartMasterSearch(browser), 0);
    EXPECT_EQ(browser->eSearchState, 2);
    const int client = Plat_TcpAccept(listener);
    ASSERT_GE(client, 0);
    // Zeroed and read one byte short of its size, so the request is always terminated for the
    // string comparison.
    char request[256] = {};
    ASSERT_EQ(Plat_TcpWait(client, 5000), 1);
    const int n = Plat_TcpRecv(client, request, sizeof(request) - 1);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(request, "\\list\\cmp\\gamename\\hollowquay2r\\final\\");
    std::string list;
    // Each record is six bytes: four of address, then the port with its high byte first. Port
    // 26001, for example, is sent as 0x65 0x91.
    for (const FakeServer* fake : {&one, &two}) {
        list += std::string(reinterpret_cast<const char*>(browser_loopback), 4);
        list.push_back(char(fake->port >> 8));
        list.push_back(char(fake->port & 0xFF));
    }
    list += "\\final\\";
    ASSERT_EQ(Plat_TcpSend(client, list.data(), list.size()), 0);
    Plat_TcpClose(client);
    Plat_TcpClose(listener);
    RunUntilIdle();
    ASSERT_EQ(SpyBrowser_GetCount(browser), 2);
    EXPECT_TRUE(Logged("Master list: 2 server(s)"));
    // Sorted first so that the checks do not depend on the order in which the servers were listed.
    SpyBrowser_SortList(browser, SPYBROWSER_SORT_HOSTNAME);
    EXPECT_STREQ(SpyBrowser_GetText(SpyBrowser_GetServer(browser, 0), "hostname", "-"), "one");
    EXPECT_STREQ(SpyBrowser_GetText(SpyBrowser_GetServer(browser, 1), "hostname", "-"), "two");
    // No master named anywhere: the search fails and says so.
    SpyBrowser_SetMaster("", 0);
    EXPECT_EQ(SpyBrowser_StartMasterSearch(browser), SPYBROWSER_SEARCH_NO_MASTER);
    EXPECT_EQ(browser->nSearchError, SPYBROWSER_SEARCH_NO_MASTER);
}

TEST_F(SpyBrowserTest, RepliesAndMasterListsAreReadWholeOnly) {
    // The expected result is 1 only where the text starts with a backslash and reaches the "final"
    // key. A repeated key keeps its later value, so b then c gives c. The last case passes its
    // length of 20 explicitly to keep the zero byte inside the string, and that value is dropped
    // though the reply still counts as final.
    struct Case {
        std::string datagram;
        int final;
        std::string hostname;
        std::string maxplayers;
    } cases[] = {
        {"\\hostname\\a\\maxplayers\\8\\final\\", 1, "a", "8"},
        {"\\hostname\\a\\maxplayers", 0, "a", "-"},     // a key without its value is left out
        {"hostname\\a\\final\\", 0, "-", "-"},           // not an answer
        {"\\queryid\\3.1\\hostname\\b\\hostname\\c\\final\\", 1, "c", "-"},
        {std::string("\\hostname\\x\0y\\final\\", 20), 1, "-", "-"},
    };
    for (const Case& c : cases) {
        // A fresh, zeroed entry for each case, so no value from an earlier reply can satisfy a
        // check.
        SpyBrowserServer s{};
        EXPECT_EQ(SpyBrowser_ParseReply(&s, reinterpret_cast<const uint8_t*>(c.datagram.data()),
                                        int32_t(c.datagram.size())),
                  c.final)
            << c.datagram;
        EXPECT_EQ(SpyBrowser_GetText(&s, "hostname", "-"), c.hostname) << c.datagram;
        EXPECT_EQ(SpyBrowser_GetText(&s, "maxplayers", "-"), c.maxplayers) << c.datagram;
    }
    const uint8_t list[] = {10, 0, 0, 1, 0x65, 0x91, 0, 0, 0, 0, 0x65, 0x91, 10, 0, 0, 2, 0, 0, 10, 0, 0, 3, 0x65};
    std::vector<SpyBrowserServer> out;
    // A record of address 0 or port 0 is left out, and so is the cut last record.
    EXPECT_EQ(SpyBrowser_ParseMasterList(list, int32_t(sizeof(list)), &out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].queryPort, 26001);
    // A server taken from a master list has not been asked yet, so its ping starts as unknown.
    EXPECT_EQ(out[0].ping, SPYBROWSER_PING_UNKNOWN);
}
