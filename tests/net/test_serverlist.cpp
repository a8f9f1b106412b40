// Server-list reporting in this process: the reporting tasks on a server
// socket at 127.0.0.1, raw datagram peers that query them, and a fake
// master that takes heartbeats. The clock is the test's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "core/timer.h"
#include "net/netconnect.h"
#include "net/netmanager.h"
#include "net/network.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/serverlist.h"
#include "net/teammanager.h"
#include "netcommand_test.h"
#include "platform/net.h"

namespace {

tv::RemoteConsoleEngine serverlist_engine;
uint64_t serverlist_clock;
int ServerListTest_Clock(uint64_t* count) {
    *count = serverlist_clock;
    return 1;
}
std::vector<std::string> serverlist_log;
void ServerListTest_Log(const char* text) { serverlist_log.emplace_back(text); }
int ServerListTest_Handler(void*, int, NetworkPacketInfo*) { return 0; }

const uint8_t serverlist_loopback[4] = {127, 0, 0, 1};

// A datagram peer on 127.0.0.1 (any port).
struct ListPeer {
    int socket = -1;
    ListPeer() {
        socket = Plat_UdpOpen();
        PlatUdpAddress local{};
        Plat_UdpMakeAddress(&local, serverlist_loopback, 0);
        Plat_UdpBind(socket, &local);
        Plat_UdpSetNonBlocking(socket);
    }
    ~ListPeer() { Plat_UdpClose(socket); }
    ListPeer(const ListPeer&) = delete;
    ListPeer& operator=(const ListPeer&) = delete;
    int Port() const {
        PlatUdpAddress local{};
        Plat_UdpGetLocalAddress(socket, &local);
        return Plat_UdpGetPort(&local);
    }
    void Send(const std::string& bytes, int port) const {
        PlatUdpAddress to{};
        Plat_UdpMakeAddress(&to, serverlist_loopback, port);
        Plat_UdpSendTo(socket, bytes.data(), int(bytes.size()), &to);
    }
    std::vector<std::string> Receive() const {
        std::vector<std::string> datagrams;
        char buffer[70000];
        while (Plat_UdpPollReadable(socket) == 1) {
            PlatUdpAddress from{};
            const int size = Plat_UdpRecvFrom(socket, buffer, int(sizeof(buffer)), &from);
            if (size >= 0) datagrams.emplace_back(buffer, size_t(size));
        }
        return datagrams;
    }
    bool WaitReadable() const {
        for (int i = 0; i < 5000 && Plat_UdpPollReadable(socket) != 1; i++) usleep(1000);
        return Plat_UdpPollReadable(socket) == 1;
    }
};

// A backslash query padded with a "\pad\" pair to exactly `size` bytes.
std::string Padded(const std::string& query, size_t size) {
    std::string text = query + "\\pad\\";
    if (text.size() < size) text.append(size - text.size(), 'x');
    return text;
}

// The keys of a backslash answer, in order ("queryid" and "final" included).
std::vector<std::string> Keys(const std::string& answer) {
    std::vector<std::string> words;
    size_t at = 1;
    while (at <= answer.size()) {
        size_t end = answer.find('\\', at);
        if (end == std::string::npos) end = answer.size();
        words.push_back(answer.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> keys;
    for (size_t i = 0; i < words.size(); i += 2) {
        keys.push_back(words[i]);
        if (words[i] == "final") break;
    }
    return keys;
}

std::string ValueOf(const std::string& answer, const std::string& key) {
    const std::string marker = "\\" + key + "\\";
    const size_t at = answer.find(marker);
    if (at == std::string::npos) return "<missing>";
    const size_t start = at + marker.size();
    const size_t end = answer.find('\\', start);
    return answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class ServerListTest : public ::testing::Test {
protected:
    QTask* manager = nullptr;
    QTask* reporters = nullptr;
    NetworkContext* server = nullptr;
    int port = 0;
    NetworkConfig saved{};

    static void SetUpTestSuite() { serverlist_engine.Start("tv_serverlist"); }
    static void TearDownTestSuite() { serverlist_engine.Stop(); }
    void SetUp() override {
        serverlist_clock = 500000;
        Timer_SetCounterSource(ServerListTest_Clock, 1000);
        Timer_Init();
        serverlist_log.clear();
        saved = *NetworkConfig_Get();
        std::remove(SERVERLIST_SETTINGS_FILE);
        NetManager_SetLogTap(ServerListTest_Log);
        ServerList_ResetLimits();
        NetworkServerStart start{1, 0, nullptr, 0};  // loopback, any port
        server = Network_StartServer(&start, ServerListTest_Handler, nullptr);
        ASSERT_NE(server, nullptr);
        port = Plat_UdpGetPort(Network_GetLocalAddress());
        manager = tv::StartNetManager(0);
        NetManager_SetServer(1);
        reporters = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        std::snprintf(NetworkConfig_Get()->serverName, NETWORKCONFIG_TEXT_SIZE, "%s", "Harbour Server");
    }
    void TearDown() override {
        Task_Delete(reporters);
        Task_Delete(manager);
        NetManager_SetServer(0);
        if (server != nullptr) Network_StopServer(server);
        *NetworkConfig_Get() = saved;
        std::remove(SERVERLIST_SETTINGS_FILE);
        NetManager_SetLogTap(nullptr);
        Timer_SetCounterSource(nullptr, 0);
        Timer_Init();
    }
    QTask* StartReporting(int isPublic) {
        GameSpyCreateData create{Network_GetSocket(), port, isPublic};
        return Task_Create(GameSpy_Type, reporters, &create);
    }
    void AddPlayer(int32_t id, const std::string& name, int32_t team = 0) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, id == 0);
        data.newPlayer = 0;
        data.team = team;
        std::snprintf(data.name, sizeof(data.name), "%s", name.c_str());
        NetworkClient* client = NetworkClient_Create(manager, &data);
        ASSERT_NE(client, nullptr);
        // Names may be longer than the creation data carries: set the record's own.
        std::snprintf(client->name, sizeof(client->name), "%s", name.c_str());
        client->stats.frags = id + 1;
        client->stats.deaths = 2;
        client->stats.rttLatest = 40 + id;
    }
    // Sends a datagram, lets the server's socket take it and gives what came back.
    std::vector<std::string> Ask(const ListPeer& peer, const std::string& datagram) {
        peer.Send(datagram, port);
        for (int i = 0; i < 5000 && Plat_UdpPollReadable(Network_GetSocket()) != 1; i++) usleep(1000);
        Network_RunServer(server);
        // Answers leave within the run, and a loopback socket holds a datagram
        // from its send on: what is not there now was not sent.
        return peer.Receive();
    }
    static bool Logged(const std::string& needle) {
        for (const std::string& line : serverlist_log) {
            if (line.find(needle) != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(ServerListTest, BasicAndStatusAnswerTheirPairsInOrder) {
    StartReporting(0);
    EXPECT_TRUE(Logged("Gamespy (private mode) link created"));
    AddPlayer(0, "anna");
    ListPeer peer;
    std::vector<std::string> basic = Ask(peer, Padded("\\basic\\", 200));
    ASSERT_EQ(basic.size(), 1u);
    EXPECT_EQ(basic[0].rfind("\\gamename\\hollowquay2r\\gamever\\0.0\\location\\0\\queryid\\", 0), 0u) << basic[0];
    EXPECT_EQ(basic[0].substr(basic[0].size() - 7), "\\final\\") << basic[0];

    std::vector<std::string> status = Ask(peer, Padded("\\status\\", 1200));
    ASSERT_EQ(status.size(), 1u);
    const std::vector<std::string> expected = {
        "gamename", "gamever", "location",                                      // basic
        "hostname", "hostport", "mapname", "gametype", "numplayers", "maxplayers", "gamemode", "bwidth", "maxout",
        "uptime", "timeleft", "mapstat",                                        // info
        "timelimit", "autobalance", "teamdamage", "sniper", "bombrepos", "specmode", "pingmax", "plossmax", "bwidth",
        "maxout", "dedicated", "password",                                      // rules
        "team_t0", "team_t1", "score_t0", "score_t1", "player_0", "frags_0", "deaths_0", "ping_0", "team_0",
        "queryid", "final"};
    EXPECT_EQ(Keys(status[0]), expected) << status[0];
    EXPECT_EQ(ValueOf(status[0], "hostname"), "Harbour Server");
    EXPECT_EQ(ValueOf(status[0], "hostport"), std::to_string(port));
    EXPECT_EQ(ValueOf(status[0], "gametype"), "Team match");
    EXPECT_EQ(ValueOf(status[0], "gamemode"), "openplaying");
    EXPECT_EQ(ValueOf(status[0], "team_t0"), "VARNEX");
    EXPECT_EQ(ValueOf(status[0], "team_t1"), "ZIR");
    EXPECT_EQ(ValueOf(status[0], "score_t0"), "0");
    EXPECT_EQ(ValueOf(status[0], "numplayers"), "1");
    // A query without its closing backslash is not understood: no answer.
    EXPECT_TRUE(Ask(peer, "\\status").empty());
    // Unknown words are passed over; an echo comes back.
    std::vector<std::string> echo = Ask(peer, Padded("\\nonsense\\\\echo\\ping-7\\", 100));
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(ValueOf(echo[0], "echo"), "ping-7");
    EXPECT_EQ(Keys(echo[0]), (std::vector<std::string>{"echo", "queryid", "final"}));
}

TEST_F(ServerListTest, PlayerNamesAndTheDetailByPlayerCount) {
    struct Case {
        int players;
        bool frags;
        bool pingAndTeam;
    } cases[] = {{14, true, true}, {15, false, true}, {22, false, true}, {23, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        Task_Delete(manager);
        manager = tv::StartNetManager(0);
        for (int id = 0; id < c.players; id++) AddPlayer(id, "p" + std::to_string(id));
        char text[32768];
        ServerList_WritePairs("players", text, int32_t(sizeof(text)));
        const std::string pairs = text;
        EXPECT_EQ(ValueOf(pairs, "player_5"), "p5");
        EXPECT_EQ(ValueOf(pairs, "frags_5") != "<missing>", c.frags) << pairs;
        EXPECT_EQ(ValueOf(pairs, "deaths_5") != "<missing>", c.frags);
        EXPECT_EQ(ValueOf(pairs, "ping_5") != "<missing>", c.pingAndTeam);
        EXPECT_EQ(ValueOf(pairs, "team_5") != "<missing>", c.pingAndTeam);
    }
    Task_Delete(manager);
    manager = tv::StartNetManager(0);
    AddPlayer(1, "a\\b");
    AddPlayer(3, std::string(63, 'm'));
    char text[32768];
    ServerList_WritePairs("players", text, int32_t(sizeof(text)));
    // Numbered from 0 in the answer, whatever their network ids (1 and 3).
    EXPECT_EQ(ValueOf(text, "player_0"), "a.b");
    EXPECT_EQ(ValueOf(text, "player_1"), std::string(63, 'm'));
    EXPECT_EQ(ValueOf(text, "player_3"), "<missing>");
    // A player record holds at most 63 characters; names from elsewhere are checked the same way.
    struct Name {
        std::string given;
        std::string reported;
    } names[] = {{std::string(64, 'n'), std::string(64, 'n')}, {std::string(65, 'n'), "?BAD NAME"},
                 {"\\x\\", ".x."}, {"", ""}};
    for (const Name& n : names) {
        char out[80];
        ServerList_PlayerName(n.given.c_str(), out, int32_t(sizeof(out)));
        EXPECT_EQ(out, n.reported);
    }
    // Without a team manager the scores are -1.
    if (QTask* teams = Task_FindChild(manager, TeamManager_Type)) Task_Delete(teams);
    ServerList_WritePairs("players", text, int32_t(sizeof(text)));
    EXPECT_EQ(ValueOf(text, "score_t0"), "-1");
    EXPECT_EQ(ValueOf(text, "score_t1"), "-1");
}

TEST_F(ServerListTest, MaxOutNeverTakesTheFillBelowOnePercent) {
    struct Case {
        int fill;
        int choke;
        const char* maxout;
    } cases[] = {{0, 12, "0.1"}, {1, 12, "0.1"}, {50, 12, "6.0"}, {100, 3, "3.0"}};
    for (const Case& c : cases) {
        NetworkConfig_Get()->fillPercent = c.fill;
        NetworkConfig_Get()->choke = c.choke;
        char text[4096];
        ServerList_WritePairs("rules", text, int32_t(sizeof(text)));
        EXPECT_EQ(ValueOf(text, "maxout"), c.maxout) << c.fill << " " << c.choke;
        ServerList_WritePairs("info", text, int32_t(sizeof(text)));
        EXPECT_EQ(ValueOf(text, "maxout"), c.maxout);
    }
    NetworkConfig_Get()->plossMax = 25;
    char text[4096];
    ServerList_WritePairs("rules", text, int32_t(sizeof(text)));
    EXPECT_EQ(ValueOf(text, "plossmax"), "2.5");
}

// A browser's short, unpadded query gets the whole answer (the rates, not
// the query's size, bound reflection), in datagrams of at most 1,400 bytes.
TEST_F(ServerListTest, UnpaddedQueriesGetWholeAnswers) {
    StartReporting(0);
    for (int id = 0; id < 34; id++) AddPlayer(id, "player number " + std::to_string(id));
    ListPeer peer;
    std::vector<std::string> whole = Ask(peer, "\\status\\");
    size_t bytes = 0;
    std::string joined;
    for (const std::string& d : whole) {
        bytes += d.size();
        EXPECT_LE(d.size(), 1400u);
        joined += d;
    }
    EXPECT_LE(bytes, size_t(SERVERLIST_ANSWER_MAX));
    EXPECT_NE(joined.find("\\hostname\\"), std::string::npos) << joined;
    EXPECT_NE(joined.find("\\player_33\\player number 33"), std::string::npos) << joined;
    EXPECT_EQ(joined.substr(joined.size() - 7), "\\final\\");
}

TEST_F(ServerListTest, BurstsFromOneAddressAreCutAndLogged) {
    StartReporting(0);
    ListPeer flood;
    ListPeer other;
    const std::string query = Padded("\\basic\\", 100);
    for (int i = 0; i < 100; i++) flood.Send(query, port);
    for (int i = 0; i < 200 && Plat_UdpPollReadable(Network_GetSocket()) == 1; i++) Network_RunServer(server);
    flood.WaitReadable();
    EXPECT_LE(flood.Receive().size(), 8u);
    EXPECT_GE(ServerList_GetDropped(), 92);
    EXPECT_TRUE(Logged("queries dropped"));
    // Another port of the same IP is the same asker: no answer.
    other.Send(query, port);
    for (int i = 0; i < 20 && Plat_UdpPollReadable(Network_GetSocket()) == 1; i++) Network_RunServer(server);
    EXPECT_TRUE(other.Receive().empty());
    // A second later the flooding address may ask again.
    serverlist_clock += 1000;
    EXPECT_EQ(Ask(flood, query).size(), 1u);
}

TEST_F(ServerListTest, TheEyePortAnswersItsRecord) {
    QTask* ase = nullptr;
    {
        ASECreateData create{Network_GetSocket(), port};
        ase = Task_Create(ASE_Type, reporters, &create);
    }
    ASSERT_TRUE(Logged("ASE link created at [127.0.0.1]"));
    AddPlayer(0, "anna", 0);
    AddPlayer(3, "a\\b", 1);
    AddPlayer(5, "cleo", 7);
    NetworkConfig_Get()->teamDamage = 1;
    ListPeer peer;
    auto ask = [&](const std::string& query) {
        peer.Send(query, port + 123);
        for (int i = 0; i < 5000 && Plat_UdpPollReadable(peer.socket) != 1; i++) {
            Task_SendEvent(ase, QTASK_EVENT_RUN, nullptr);
            usleep(1000);
        }
        return peer.Receive();
    };
    // Only "s" is answered.
    peer.Send("x" + std::string(300, ' '), port + 123);
    for (int i = 0; i < 50; i++) Task_SendEvent(ase, QTASK_EVENT_RUN, nullptr);
    EXPECT_TRUE(peer.Receive().empty());
    std::vector<std::string> answers = ask("s" + std::string(400, '\0'));
    ASSERT_EQ(answers.size(), 1u);
    const std::string& a = answers[0];
    ASSERT_EQ(a.substr(0, 4), "EYE1");
    size_t at = 4;
    auto field = [&]() {
        if (at >= a.size()) return std::string("<end>");
        const size_t n = size_t(uint8_t(a[at])) - 1;
        std::string text = a.substr(at + 1, n);
        at += 1 + n;
        return text;
    };
    EXPECT_EQ(field(), "hollowquay2r");
    EXPECT_EQ(field(), std::to_string(port));
    EXPECT_EQ(field(), "Harbour Server");
    EXPECT_EQ(field(), "teams");
    field();  // the map name
    EXPECT_EQ(field(), "0.0");
    EXPECT_EQ(field(), "0");  // no password
    EXPECT_EQ(field(), "3");
    field();  // the maximum
    std::vector<std::string> rules;
    for (std::string key = field(); !key.empty() && key != "<end>"; key = field()) rules.push_back(key + "=" + field());
    EXPECT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].rfind("maptime=", 0), 0u);
    EXPECT_EQ(rules[1].rfind("autobalance=", 0), 0u);
    EXPECT_EQ(rules[2].rfind("dedicated=", 0), 0u);
    EXPECT_EQ(rules[3], "teamdamage=1");
    std::vector<std::string> teams;
    while (at < a.size()) {
        EXPECT_EQ(uint8_t(a[at]), 0x1B);
        at++;
        const std::string name = field();
        const std::string team = field();
        EXPECT_LE(team.size(), 4u);
        teams.push_back(name + ":" + team);
        EXPECT_FALSE(field().empty());  // score
        EXPECT_FALSE(field().empty());  // ping
    }
    EXPECT_EQ(teams, (std::vector<std::string>{"anna:VARN", "a.b:ZIR", "cleo:???"}));
    // The single byte "s" browsers send gets the same record.
    serverlist_clock += 1000;
    const std::vector<std::string> unpadded = ask("s");
    ASSERT_EQ(unpadded.size(), 1u);
    EXPECT_EQ(unpadded[0], a);
    Task_Delete(ase);
    EXPECT_TRUE(Logged("ASE was shut down"));
}

TEST_F(ServerListTest, PublicServersSendHeartbeatsAndAnswerTheMaster) {
    ListPeer master;
    std::ofstream(SERVERLIST_SETTINGS_FILE) << "# the list's master\nmaster 127.0.0.1:" << master.Port()
                                            << "\nkey a1B2c3\n";
    // Private: no heartbeat.
    QTask* spy = StartReporting(0);
    Task_SendEvent(spy, QTASK_EVENT_RUN, nullptr);
    Task_Delete(spy);
    EXPECT_TRUE(master.Receive().empty());
    EXPECT_TRUE(Logged("Gamespy was shut down"));
    // Public: a heartbeat naming the query port and the game at once.
    serverlist_log.clear();
    spy = StartReporting(1);
    EXPECT_TRUE(Logged("Gamespy (public mode) link created"));
    ASSERT_TRUE(master.WaitReadable());
    std::vector<std::string> beats = master.Receive();
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_EQ(beats[0], "\\heartbeat\\" + std::to_string(port) + "\\gamename\\hollowquay2r");
    // Nothing more until 300 s passed, then the next.
    serverlist_clock += 299000;
    Task_SendEvent(spy, QTASK_EVENT_RUN, nullptr);
    EXPECT_TRUE(master.Receive().empty());
    serverlist_clock += 1000;
    Task_SendEvent(spy, QTASK_EVENT_RUN, nullptr);
    ASSERT_TRUE(master.WaitReadable());
    EXPECT_EQ(master.Receive().size(), 1u);
    // A player joining changes the state: told at once, unless a heartbeat
    // went less than 10 s ago, then when the 10 s are over.
    AddPlayer(2, "bert");
    serverlist_clock += 9000;
    Task_SendEvent(spy, QTASK_EVENT_RUN, nullptr);
    EXPECT_TRUE(master.Receive().empty());
    serverlist_clock += 1000;
    Task_SendEvent(spy, QTASK_EVENT_RUN, nullptr);
    ASSERT_TRUE(master.WaitReadable());
    beats = master.Receive();
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_NE(beats[0].find("\\statechanged\\1"), std::string::npos) << beats[0];
    // The master's challenge is answered with eight characters made with the key.
    std::vector<std::string> answer = Ask(master, "\\secure\\QWERTY");
    ASSERT_EQ(answer.size(), 1u);
    char expected[SERVERLIST_VALIDATE_CHARS + 1];
    ServerList_Validate("QWERTY", "a1B2c3", expected);
    EXPECT_EQ(ValueOf(answer[0], "validate"), expected);
    EXPECT_EQ(ValueOf(answer[0], "validate").size(), 8u);
    char other[SERVERLIST_VALIDATE_CHARS + 1];
    ServerList_Validate("QWERTY", "zzzzzz", other);
    EXPECT_STRNE(expected, other);
    // The key is never logged.
    for (const std::string& line : serverlist_log) EXPECT_EQ(line.find("a1B2c3"), std::string::npos) << line;
    // Going away sends the exiting state, and a late answer says "exiting".
    Task_Delete(spy);
    ASSERT_TRUE(master.WaitReadable());
    beats = master.Receive();
    ASSERT_EQ(beats.size(), 1u);
    EXPECT_NE(beats[0].find("\\statechanged\\2"), std::string::npos);
    char text[4096];
    ServerList_WritePairs("info", text, int32_t(sizeof(text)));
    EXPECT_EQ(ValueOf(text, "gamemode"), "exiting");
}

TEST_F(ServerListTest, SettingsFileLinesAndRefusals) {
    struct Case {
        const char* text;
        int ok;
        const char* host;
        int port;
        const char* why;
    } cases[] = {
        {"", 1, "", SERVERLIST_HEARTBEAT_PORT, ""},
        {"master lists.example.net\n", 1, "lists.example.net", SERVERLIST_HEARTBEAT_PORT, ""},
        {"  master 10.0.0.2:28000  \r\n// note\nkey Ab12Cd\n", 1, "10.0.0.2", 28000, ""},
        {"master 10.0.0.2:0\n", 0, "", SERVERLIST_HEARTBEAT_PORT, "bad master port in \"t.cfg\" line 1"},
        {"key short\n", 0, "", SERVERLIST_HEARTBEAT_PORT, "line 1 is not six letters and digits"},
        {"key secret!\n", 0, "", SERVERLIST_HEARTBEAT_PORT, "is not six letters"},
        {"master a\nkeys Ab12Cd\n", 0, "", SERVERLIST_HEARTBEAT_PORT, "unknown setting in \"t.cfg\" line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream("t.cfg", std::ios::binary) << c.text;
        ServerListSettings settings;
        char why[256];
        EXPECT_EQ(ServerListSettings_Load("t.cfg", &settings, why, int(sizeof(why))), c.ok);
        EXPECT_STREQ(settings.masterHost, c.host);
        EXPECT_EQ(settings.masterPort, c.port);
        EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
        // A refused file's secret is never shown.
        EXPECT_EQ(std::string(why).find("secret"), std::string::npos);
    }
    std::remove("t.cfg");
}
