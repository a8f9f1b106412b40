// The server's game logic in one process: the id pool (with the transport's
// connect answering "out of ids" once 34 players hold every id), and the
// handlers of the players' messages with their checks: damage and kills only
// about the sender, kill scoring and money, spawn requests (team, money, the
// point granted), activations (type, reach, the server's own action),
// requests and relays that must name their sender. Messages are built here
// from their wire layouts; what the server sends is read back from the
// network manager's send record and its traffic lines.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "loopback_udp.h"
#include "net/netclock.h"
#include "net/netconnect.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/netshop.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/server.h"
#include "net/session.h"
#include "net/spawnarea.h"
#include "objects/door.h"
#include "platform/net.h"
#include "world/qobj.h"
#include "game/netmission.h"
#include "humans/humanview.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

namespace {

std::vector<std::string> server_lines;
void ServerTest_Tap(const char* text) { server_lines.emplace_back(text); }
bool ServerTest_Logged(const std::string& needle) {
    for (const std::string& line : server_lines) {
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
}

// One message the server sent: its code, destination, sender word and body (code first).
struct ServerTestSent {
    std::string code;
    int32_t destination;
    int32_t sender;
    std::vector<uint8_t> body;
};
std::vector<ServerTestSent> server_sent;

void ServerTest_Traffic(int direction, uint32_t code, int32_t, const char* line) {
    if (direction != 1 || line == nullptr) return;
    const char* to = std::strstr(line, " to ");
    ServerTestSent sent;
    for (int i = 0; i < 4; i++) sent.code.push_back(char(code >> (24 - 8 * i)));
    sent.destination = to != nullptr ? int32_t(std::strtol(to + 4, nullptr, 16)) : -1;
    sent.sender = -1;
    server_sent.push_back(sent);
}

int32_t ServerTest_Word(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// A message body from its code (four letters as written) and little-endian fields.
struct ServerTestMessage {
    std::vector<uint8_t> bytes;
    ServerTestMessage(const char* code, size_t size) : bytes(size, 0) {
        for (int i = 0; i < 4; i++) bytes[size_t(i)] = uint8_t(code[3 - i]);
    }
    ServerTestMessage& Word(size_t at, int32_t value) {
        for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
        return *this;
    }
    ServerTestMessage& Float(size_t at, float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return Word(at, int32_t(bits));
    }
    ServerTestMessage& Byte(size_t at, uint8_t value) {
        bytes[at] = value;
        return *this;
    }
};

// DAMG: 8 damage, 12 body part, 16 cause, 20 victim, 24 shooter, 32 point, 56 direction, 68 weapon.
ServerTestMessage ServerTest_Damage(int32_t victim, float damage, int32_t part = 0) {
    ServerTestMessage m("DAMG", 72);
    m.Float(8, damage).Word(12, part).Word(16, 2).Word(20, victim).Word(24, -1).Word(68, -1);
    return m;
}
// KILL: 8 killer, 12 victim, 16 body part, 20 cause, 24 weapon, 28 spawn-kill byte.
ServerTestMessage ServerTest_Kill(int32_t killer, int32_t victim, uint8_t spawnKill = 0) {
    ServerTestMessage m("KILL", 32);
    m.Word(8, killer).Word(12, victim).Word(16, 13).Word(20, 0).Word(24, -1).Byte(28, spawnKill);
    return m;
}

htest::HumanEnvironment& ServerTest_Environment() {
    static htest::HumanEnvironment environment;
    return environment;
}

class ServerTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() { ServerTest_Environment().SetUp(); }
    static void TearDownTestSuite() { ServerTest_Environment().TearDown(); }

    void SetUp() override {
        HumanTest::SetUp();
        server_lines.clear();
        server_sent.clear();
        NetManager_SetLogTap(ServerTest_Tap);
        config_ = *NetworkConfig_Get();
        session_ = *NetManager_GetSessionInfo();
        manager_ = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetTrafficHook(ServerTest_Traffic);
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(1);
        NetManager_SetNetTime(100000);
        NetManager_ClearSent();
        server_ = Task_Create(NetworkServer_GetTypeID(), manager_, nullptr);
        Server_InitIDPool();
    }
    void TearDown() override {
        Task_Delete(manager_);
        *NetworkConfig_Get() = config_;
        *NetManager_GetSessionInfo() = session_;
        NetworkMission_SetAttackingTeam(-1);
        NetManager_SetServer(0);
        NetManager_SetLogTap(nullptr);
        HumanTest::TearDown();
    }

    NetworkClient* Make(int32_t id, int32_t team, const char* name = "player") {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, 0);
        data.team = team;
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "%s%d", name, id);
        std::snprintf(data.model, sizeof(data.model), "velko_1");
        return NetworkClient_Create(manager_, &data);
    }
    // A living human of the player at x, y, z, damage limit 100.
    Human* Attach(NetworkClient* client, double x = 0.0, double y = 0.0, double z = 0.0) {
        Human* human = MakeHuman("velko_1", x, y, z);
        human->Team = client->team;
        human->isInWorld = 1;
        human->isDead = 0;
        NetManager_SetClientHuman(client->id, TaskOf(human));
        return human;
    }
    void Dispatch(int32_t sender, const ServerTestMessage& m) {
        std::vector<uint8_t> wire(8 + m.bytes.size(), 0);
        for (int i = 0; i < 4; i++) wire[size_t(i)] = uint8_t(uint32_t(sender) >> (8 * i));
        std::memset(&wire[4], 0xFF, 4);
        std::memcpy(&wire[8], m.bytes.data(), m.bytes.size());
        server_sent.clear();
        NetManager_ClearSent();
        // As the transport hands it on: from the peer of that id, guaranteed.
        NetManager_ReceiveGameMessage(wire.data(), int32_t(wire.size()), sender, 1);
        Collect();
    }
    // Pairs the traffic lines with the send record (sender word and body).
    void Collect() {
        const int count = NetManager_GetSentCount();
        ASSERT_LE(server_sent.size(), size_t(NETMANAGER_SENT_KEEP));
        ASSERT_EQ(size_t(count), server_sent.size());
        for (int i = 0; i < count; i++) {
            const uint8_t* wire = nullptr;
            const int size = NetManager_GetSentWire(i, &wire);
            server_sent[size_t(i)].sender = ServerTest_Word(wire);
            server_sent[size_t(i)].body.assign(wire + 8, wire + size);
        }
    }
    std::vector<int32_t> DestinationsOf(const std::string& code) const {
        std::vector<int32_t> out;
        for (const ServerTestSent& s : server_sent) {
            if (s.code == code) out.push_back(s.destination);
        }
        return out;
    }
    // A spawn area of a team at a level id with `points` spawn points.
    SpawnArea* MakeArea(int32_t levelId, int32_t team, int points, std::vector<SpawnPoint*>* made = nullptr) {
        QTask* task = Task_Create(SpawnArea_Type, level_, nullptr);
        SpawnArea* area = SpawnArea_FromTask(task);
        area->team = team;
        EXPECT_EQ(LevelQTaskID_Define(task, levelId), 1);
        for (int i = 0; i < points; i++) {
            SpawnPoint* point = SpawnPoint_FromTask(Task_Create(SpawnPoint_Type, task, nullptr));
            if (made != nullptr) made->push_back(point);
        }
        return area;
    }

    QTask* manager_ = nullptr;
    QTask* server_ = nullptr;
    NetworkConfig config_{};
    NetworkSessionInfo session_{};
};

// --- The id pool ---------------------------------------------------------------------------------

// Ids go out 1, 2, 3 in order; an id given back waits behind all the others;
// an empty pool answers -1 with its line.
TEST_F(ServerTest, PoolHandsOutIdsInOrderAndReturnedIdsLast) {
    EXPECT_TRUE(ServerTest_Logged("Added IDs to the pool, [1]-[34]"));
    EXPECT_EQ(Server_PopFreeNID(), 1);
    EXPECT_EQ(Server_PopFreeNID(), 2);
    EXPECT_EQ(Server_PopFreeNID(), 3);
    Server_PushFreeNID(2);
    std::vector<int32_t> rest;
    for (int32_t id = Server_PopFreeNID(); id != -1; id = Server_PopFreeNID()) rest.push_back(id);
    ASSERT_EQ(rest.size(), 32u);
    for (size_t i = 0; i + 1 < rest.size(); i++) EXPECT_EQ(rest[i], int32_t(i) + 4);
    EXPECT_EQ(rest.back(), 2);
    EXPECT_TRUE(ServerTest_Logged("Server_PopFreeNID failed, no items pooled"));
    // Taking an id out: 1 when pooled, 0 when not.
    Server_PushFreeNID(7);
    EXPECT_EQ(Server_TakeNID(7), 1);
    EXPECT_EQ(Server_TakeNID(7), 0);
    EXPECT_EQ(Server_GetPoolCount(), 0);
}

// A refill leaves out the ids that players hold and those the transport knows.
TEST_F(ServerTest, ResynchKeepsOutHeldAndConnectedIds) {
    while (Server_PopFreeNID() != -1) {
    }
    Make(4, 0);
    Make(9, 1);
    const NetAddress* any = Network_GetLocalAddress();
    ASSERT_EQ(Network_AddIDItem(12, any), 1);
    server_lines.clear();
    Server_ResynchPool();
    EXPECT_TRUE(ServerTest_Logged("Server_ResynchPool: Retrieved 31 ID(s)")) << server_lines.size();
    int32_t ids[SERVER_POOL_IDS];
    const int32_t count = Server_GetPoolIDs(ids);
    ASSERT_EQ(count, 31);
    for (int32_t i = 0; i < count; i++) {
        EXPECT_NE(ids[i], 4);
        EXPECT_NE(ids[i], 9);
        EXPECT_NE(ids[i], 12);
    }
    Network_RemoveIDItem(12);
}

// --- A connect over the wire with every id held -----------------------------------------------------

int ServerTest_Accept(void*, int, NetworkPacketInfo*) { return 0; }

std::vector<uint8_t> ServerTest_Frame(uint8_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t sum = 0;
    for (uint8_t b : payload) sum += b;
    out.push_back(uint8_t(sum >> 8));
    out.push_back(uint8_t(sum));
    out.push_back(uint8_t(payload.size() >> 8));
    out.push_back(uint8_t(payload.size()));
    out.insert(out.end(), {type, 0, 0, 0});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), {0xBA, 0xDE, 0xAB, 0xEE});
    return out;
}

// 34 players made in place hold every id: the 35th connect finds the pool
// empty, a refill retrieves nothing, and the answer is code 5 without an id.
TEST_F(ServerTest, ThirtyFifthConnectIsOutOfIds) {
    for (int32_t id = 1; id <= SERVER_POOL_IDS; id++) {
        ASSERT_EQ(Server_PopFreeNID(), id);
        ASSERT_NE(Make(id, id % 2), nullptr);
    }
    uint8_t info[4] = {};
    NetworkServerStart start{1, 0, info, int32_t(sizeof(info))};
    NetworkContext* context = Network_StartServer(&start, ServerTest_Accept, nullptr);
    ASSERT_NE(context, nullptr);
    const int port = Plat_UdpGetPort(Network_GetLocalAddress());
    const tv::LoopbackUdp peer;
    std::vector<uint8_t> payload(20, 0);
    payload[0] = 30;
    server_lines.clear();
    peer.Send(ServerTest_Frame(0, payload), port);
    // The datagram is on the loopback once sent; the server reads it in its run.
    uint8_t reply[256];
    ssize_t got = -1;
    for (int tries = 0; tries < 1000 && got < 0; tries++) {
        Network_RunServer(context);
        got = recv(peer.socket, reply, sizeof(reply), 0);
    }
    Network_StopServer(context);
    ASSERT_EQ(got, 36);
    EXPECT_EQ(reply[16], 1);        // a connection response
    EXPECT_EQ(reply[20], 5);        // out of ids
    EXPECT_EQ(ServerTest_Word(reply + 28), -1);
    EXPECT_TRUE(ServerTest_Logged("Server_ResynchPool: Retrieved 0 ID(s)"));
}

// --- Damage and kills ----------------------------------------------------------------------------------

// A player's own damage is taken by its human and passed on to every
// client; a report about anybody else, or with values that are no numbers,
// changes nothing and goes nowhere.
TEST_F(ServerTest, DamageIsTakenOnlyAboutTheSender) {
    NetworkClient* five = Make(5, 0);
    NetworkClient* six = Make(6, 1);
    Human* fiveHuman = Attach(five);
    Human* sixHuman = Attach(six);
    struct Case {
        const char* what;
        int32_t sender;
        ServerTestMessage message;
        float fiveDamage, sixDamage;
        size_t relayed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"another player's damage", 5, ServerTest_Damage(6, 30.0f), 0.0f, 0.0f, 0},
        {"damage not a number", 5, ServerTest_Damage(5, nan), 0.0f, 0.0f, 0},
        {"infinite damage", 5, ServerTest_Damage(5, inf), 0.0f, 0.0f, 0},
        {"negative damage", 5, ServerTest_Damage(5, -20.0f), 0.0f, 0.0f, 0},
        {"no such body part", 5, ServerTest_Damage(5, 10.0f, 17), 0.0f, 0.0f, 0},
        {"a hit point not a number", 5, ServerTest_Damage(5, 10.0f).Word(36, 0x7FF80000), 0.0f, 0.0f, 0},
        {"its own damage", 5, ServerTest_Damage(5, 30.0f), 30.0f, 0.0f, 2},
    };
    for (const Case& c : cases) {
        Dispatch(c.sender, c.message);
        EXPECT_FLOAT_EQ(fiveHuman->damage.damage, c.fiveDamage) << c.what;
        EXPECT_FLOAT_EQ(sixHuman->damage.damage, c.sixDamage) << c.what;
        EXPECT_EQ(DestinationsOf("DAMG").size(), c.relayed) << c.what;
        EXPECT_TRUE(DestinationsOf("KILL").empty()) << c.what;
    }
    EXPECT_EQ(DestinationsOf("DAMG"), (std::vector<int32_t>{5, 6}));
    for (const ServerTestSent& s : server_sent) EXPECT_EQ(s.sender, 5);
}

// Damage that reaches the maximum makes the server send KILL to itself:
// killer = victim, cause 2 (a fall), no weapon; a dead human is not killed twice.
TEST_F(ServerTest, DamageReachingTheMaximumIsAFall) {
    NetworkClient* five = Make(5, 0);
    Attach(five);
    Dispatch(5, ServerTest_Damage(5, 150.0f, 16));
    ASSERT_EQ(DestinationsOf("KILL"), (std::vector<int32_t>{0}));
    const ServerTestSent* kill = nullptr;
    for (const ServerTestSent& s : server_sent) {
        if (s.code == "KILL") kill = &s;
    }
    ASSERT_NE(kill, nullptr);
    ASSERT_EQ(kill->body.size(), 32u);
    EXPECT_EQ(kill->sender, 0);
    EXPECT_EQ(ServerTest_Word(&kill->body[8]), 5);    // killer
    EXPECT_EQ(ServerTest_Word(&kill->body[12]), 5);   // victim
    EXPECT_EQ(ServerTest_Word(&kill->body[16]), 16);  // body part
    EXPECT_EQ(ServerTest_Word(&kill->body[20]), 2);   // cause: a fall
    EXPECT_EQ(ServerTest_Word(&kill->body[24]), -1);  // no weapon
    EXPECT_EQ(kill->body[28], 0);
    Dispatch(5, ServerTest_Damage(5, 150.0f));
    EXPECT_TRUE(DestinationsOf("KILL").empty());
}

// Kill scoring with the default money: an enemy kill +800 and a frag, a
// team kill -4000 and a frag less (a team kill recorded), a spawn kill as a
// team kill; the victim dies once more and, killed by another, gets the
// starting money; from a player only its own death counts.
TEST_F(ServerTest, KillsAreScoredWithMoney) {
    NetworkConfig* config = NetworkConfig_Get();
    config->moneyKill = 800;
    config->moneyTeamKill = -4000;
    config->moneyStart = 1000;
    config->moneyCap = 16000;
    struct Case {
        const char* what;
        int32_t sender;
        int32_t killer, victim;
        uint8_t spawnKill;
        int32_t killerFrags, killerMoney, killerTeamKills;
        int32_t victimDeaths, victimMoney;
        bool relayed;
    };
    const Case cases[] = {
        {"an enemy kill", 0, 5, 6, 0, 1, 5800, 0, 1, 3000, true},
        {"a team kill", 0, 5, 7, 0, -1, 1000, 1, 1, 3000, true},
        {"a spawn kill of an enemy", 0, 5, 6, 1, -1, 1000, 1, 1, 3000, true},
        {"a suicide by its player", 6, 6, 6, 0, 0, 2000, 0, 1, 2000, true},
        {"a kill claimed by a player", 5, 5, 6, 0, 0, 5000, 0, 0, 2000, false},
        {"a death claimed for another", 5, 6, 6, 0, 0, 2000, 0, 0, 2000, false},
    };
    for (const Case& c : cases) {
        Task_Delete(manager_);
        manager_ = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetTrafficHook(ServerTest_Traffic);
        NetManager_SetLocalClientID(0);
        NetManager_SetServer(1);
        server_ = Task_Create(NetworkServer_GetTypeID(), manager_, nullptr);
        NetworkClient* five = Make(5, 0);
        NetworkClient* six = Make(6, 1);
        NetworkClient* seven = Make(7, 0);
        five->account = 5000;
        six->account = 2000;
        seven->account = 2000;
        NetworkClient* victim = c.victim == 6 ? six : seven;
        NetworkClient* killer = c.killer == 5 ? five : six;
        Dispatch(c.sender, ServerTest_Kill(c.killer, c.victim, c.spawnKill));
        EXPECT_EQ(killer->stats.frags, c.killerFrags) << c.what;
        EXPECT_EQ(killer->account, c.killerMoney) << c.what;
        EXPECT_EQ(killer->teamKills, c.killerTeamKills) << c.what;
        EXPECT_EQ(killer->teamKill, c.killerTeamKills > 0 ? 1 : 0) << c.what;
        EXPECT_EQ(victim->stats.deaths, c.victimDeaths) << c.what;
        EXPECT_EQ(victim->account, c.victimMoney) << c.what;
        const std::vector<int32_t> everyone = {5, 6, 7};
        EXPECT_EQ(DestinationsOf("KILL"), c.relayed ? everyone : std::vector<int32_t>()) << c.what;
        // The death is stamped (a new player has never died: -1).
        EXPECT_EQ(victim->deathTime != -1, c.relayed) << c.what;
    }
}

// Money never leaves 0 .. moneycap.
TEST_F(ServerTest, MoneyStaysWithinZeroAndTheCap) {
    NetworkConfig_Get()->moneyCap = 15000;
    NetworkClient* five = Make(5, 0);
    struct Case {
        int32_t start, add, expected;
    };
    const Case cases[] = {{1000, 20000, 15000}, {1000, -4000, 0}, {1000, 800, 1800}, {15000, 1, 15000}};
    for (const Case& c : cases) {
        five->account = c.start;
        Netshop_AddMoney(five, c.add);
        EXPECT_EQ(five->account, c.expected) << c.start << " + " << c.add;
    }
}

// --- Spawn requests ------------------------------------------------------------------------------------

// A spawn in an area of the other team, or in something that is no spawn
// area, is refused with the cheat line; without money with its own line; a
// granted spawn charges the cost and goes to the server itself as SPWN
// naming the point, least recently used first: A, B, C, A.
TEST_F(ServerTest, SpawnRequestsAreDecided) {
    NetworkClient* five = Make(5, 0);
    std::vector<SpawnPoint*> points;
    MakeArea(100, 0, 3, &points);
    MakeArea(101, 1, 2);
    Human* notAnArea = MakeHuman();
    ASSERT_EQ(LevelQTaskID_Define(TaskOf(notAnArea), 102), 1);
    const char* const cheat = "Server: Client tried to spawn in opponents spawn area. BUG or CHEAT";
    struct Refusal {
        const char* what;
        int32_t sender, client, area;
        const char* line;
    };
    const Refusal refusals[] = {
        {"the other team's area", 5, 5, 101, cheat},
        {"a task that is no spawn area", 5, 5, 102, cheat},
        {"an id beyond the level's table", 5, 5, 4096, cheat},
        {"no task at all", 5, 5, 103, cheat},
        {"an unknown player", 0, 9, 100, "Server_GameMessageRequestSpawnHandler: No client found at input networkID"},
        {"another player's spawn", 6, 5, 100, "Server: refused RQSW from [6]"},
    };
    for (const Refusal& r : refusals) {
        server_lines.clear();
        Dispatch(r.sender, ServerTestMessage("RQSW", 16).Word(8, r.client).Word(12, r.area));
        EXPECT_TRUE(ServerTest_Logged(r.line)) << r.what;
        EXPECT_TRUE(server_sent.empty()) << r.what;
    }

    // Died a moment ago with a spawn cost of 1000 and 10 s to wait: 1000 to pay, 0 in the account.
    NetManager_GetSessionInfo()->spawnCost = 1000;
    NetManager_GetSessionInfo()->spawnTimer = 10;
    five->stats.deaths = 1;
    five->deathTime = NetManager_GetNetTime();
    five->account = 0;
    server_lines.clear();
    Dispatch(5, ServerTestMessage("RQSW", 16).Word(8, 5).Word(12, 100));
    EXPECT_TRUE(ServerTest_Logged("Server: Client could not afford spawning"));
    EXPECT_TRUE(server_sent.empty());

    five->account = 1500;
    std::vector<int32_t> granted;
    for (int i = 0; i < 4; i++) {
        Dispatch(5, ServerTestMessage("RQSW", 16).Word(8, 5).Word(12, 100));
        ASSERT_EQ(DestinationsOf("SPWN"), (std::vector<int32_t>{0})) << i;
        const ServerTestSent& spawn = server_sent.back();
        ASSERT_EQ(spawn.body.size(), 16u);
        EXPECT_EQ(spawn.sender, 0);
        EXPECT_EQ(ServerTest_Word(&spawn.body[8]), 5);
        granted.push_back(ServerTest_Word(&spawn.body[12]));
        if (i == 0) {
            EXPECT_EQ(five->account, 500);
        }
        five->account = 1500;
    }
    EXPECT_EQ(granted, (std::vector<int32_t>{points[0]->number, points[1]->number, points[2]->number,
                                            points[0]->number}));

    // The granted SPWN coming back from the server's own address reaches every client.
    Make(6, 1);
    Dispatch(0, ServerTestMessage("SPWN", 16).Word(8, 5).Word(12, points[0]->number));
    EXPECT_EQ(DestinationsOf("SPWN"), (std::vector<int32_t>{5, 6}));
}

// --- Activations -----------------------------------------------------------------------------------------

// ACTI: 8 action, 12 level id, 16 client id, 20 value.
ServerTestMessage ServerTest_Activate(int32_t action, int32_t levelId, int32_t client, int32_t value) {
    return ServerTestMessage("ACTI", 24).Word(8, action).Word(12, levelId).Word(16, client).Word(20, value);
}

// The trigger-area count only from the server; another player named, an id
// beyond the table or an object not of the action's type refused; actions
// that name no object relayed to all.
TEST_F(ServerTest, ActivationsAreCheckedBeforeTheRelay) {
    NetworkClient* five = Make(5, 0);
    Make(6, 1);
    Attach(five);
    Human* other = MakeHuman();
    ASSERT_EQ(LevelQTaskID_Define(TaskOf(other), 200), 1);
    struct Case {
        const char* what;
        int32_t sender;
        ServerTestMessage message;
        bool relayed;
    };
    const Case cases[] = {
        {"a trigger count from a player", 5, ServerTest_Activate(14, 200, 5, 3), false},
        {"a trigger count from the server", 0, ServerTest_Activate(14, 200, 5, 3), true},
        {"another player named", 5, ServerTest_Activate(0, -1, 6, 0), false},
        {"a level id beyond the table", 5, ServerTest_Activate(0, 4096, 5, 0), false},
        {"a switch that is a human", 5, ServerTest_Activate(1, 200, 5, 0), false},
        {"a door that is a human", 5, ServerTest_Activate(2, 200, 5, 1), false},
        {"a terminal that is not there", 5, ServerTest_Activate(4, 201, 5, 1), false},
        {"a timed action that is a human", 5, ServerTest_Activate(10, 200, 5, 1), false},
        {"a cancelled action", 5, ServerTest_Activate(0, -1, 5, 0), true},
        {"a ladder", 5, ServerTest_Activate(8, -1, 5, 2), true},
    };
    for (const Case& c : cases) {
        Dispatch(c.sender, c.message);
        const std::vector<int32_t> everyone = {5, 6};
        EXPECT_EQ(DestinationsOf("ACTI"), c.relayed ? everyone : std::vector<int32_t>()) << c.what;
    }
}

// A door in reach is relayed; the same door far away is not.
TEST_F(ServerTest, ActivationsNeedTheObjectInReach) {
    if (Door_Type >= QTASK_MAX_TYPES || !TaskType_IsDefined(Door_Type)) GTEST_SKIP() << "no door type";
    NetworkClient* five = Make(5, 0);
    Make(6, 1);
    Human* human = Attach(five);
    QTask* door = Task_Create(Door_Type, level_, nullptr);
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(LevelQTaskID_Define(door, 300), 1);
    QObj* obj = reinterpret_cast<QObj*>(door);
    obj->radius = 0.0f;
    struct Case {
        double distance;
        bool relayed;
    };
    // The reach is 6 m (24576 units) from the object's place.
    const Case cases[] = {{4096.0, true}, {24576.0, true}, {24577.0, false}, {409600.0, false}};
    for (const Case& c : cases) {
        *Human_GetPosition(human) = Vec3d{obj->position.x + c.distance, obj->position.y, obj->position.z};
        Dispatch(5, ServerTest_Activate(2, 300, 5, 0));
        EXPECT_EQ(DestinationsOf("ACTI").size(), c.relayed ? 2u : 0u) << c.distance;
    }
}

// --- Messages that must name their sender ------------------------------------------------------------------

TEST_F(ServerTest, RequestsAndRelaysNameOnlyTheSender) {
    NetworkClient* five = Make(5, 0);
    Make(6, 1);
    Attach(five);
    ServerTestMessage ownChat("CHAT", 272);
    ownChat.Word(264, -1);
    ServerTestMessage teamChat("CHAT", 272);
    teamChat.Word(264, 0);
    ServerTestMessage otherTeamChat("CHAT", 272);
    otherTeamChat.Word(264, 1);
    ServerTestMessage announcement("CHAT", 272);
    announcement.Word(264, -1).Byte(268, 1);
    struct Case {
        const char* what;
        int32_t sender;
        ServerTestMessage message;
        const char* code;
        std::vector<int32_t> destinations;
    };
    const Case cases[] = {
        {"SPEC of itself", 5, ServerTestMessage("SPEC", 16).Word(8, 5).Word(12, 6), "SPEC", {6}},
        {"SPEC of another", 5, ServerTestMessage("SPEC", 16).Word(8, 6).Word(12, 5), "SPEC", {}},
        {"SPEC of a target beyond the ids", 5, ServerTestMessage("SPEC", 16).Word(8, 5).Word(12, 99), "SPEC", {}},
        {"CHAT to all", 5, ownChat, "CHAT", {6}},
        {"CHAT to its team", 5, teamChat, "CHAT", {6}},
        {"CHAT to the other team", 5, otherTeamChat, "CHAT", {}},
        {"CHAT as an announcement", 5, announcement, "CHAT", {}},
        {"OBJT claimed by a player for itself", 5, ServerTestMessage("OBJT", 20).Word(8, 1).Word(12, 5), "OBJT", {}},
        {"OBJT done by another", 5, ServerTestMessage("OBJT", 20).Word(8, 1).Word(12, 6), "OBJT", {}},
        {"RQPU for another", 5, ServerTestMessage("RQPU", 20).Word(8, 3).Word(12, 1).Word(16, 6), "PICK", {}},
        {"RQPU of a missing item", 5, ServerTestMessage("RQPU", 20).Word(8, 3).Word(12, 1).Word(16, 5), "PICK", {5}},
        {"a message from nobody's player", 9, ServerTestMessage("OBJT", 20).Word(8, 1).Word(12, 9), "OBJT", {}},
        {"SETT of another", 5, ServerTestMessage("SETT", 88).Word(8, 6).Word(12, 0), "SETT", {}},
        {"SETT with no team", 5, ServerTestMessage("SETT", 88).Word(8, 5).Word(12, 7), "SETT", {}},
        {"a weapon message of another", 5, ServerTestMessage("WSRL", 20).Word(8, 6).Byte(16, 1), "WSRL", {}},
        {"a weapon message of its own", 5, ServerTestMessage("WSRL", 20).Word(8, 5).Byte(16, 1), "WSRL", {5, 6}},
    };
    for (const Case& c : cases) {
        Dispatch(c.sender, c.message);
        EXPECT_EQ(DestinationsOf(c.code), c.destinations) << c.what;
    }
    // The refused pickup's answer: item -1 to the asker only.
    Dispatch(5, ServerTestMessage("RQPU", 20).Word(8, 3).Word(12, 1).Word(16, 5));
    ASSERT_EQ(server_sent.size(), 1u);
    EXPECT_EQ(ServerTest_Word(&server_sent[0].body[8]), -1);
    EXPECT_EQ(five->spectatedId, 6);
}

// A PING from a player is answered with a 12-byte PONG to it alone; from the server's own address it is not.
TEST_F(ServerTest, PingIsAnsweredToKnownPlayers) {
    Make(5, 0);
    Dispatch(5, ServerTestMessage("PING", 8).Word(4, 4321));
    ASSERT_EQ(DestinationsOf("PONG"), (std::vector<int32_t>{5}));
    EXPECT_EQ(server_sent.back().body.size(), 12u);
    EXPECT_EQ(ServerTest_Word(&server_sent.back().body[4]), 4321);
    Dispatch(9, ServerTestMessage("PING", 8).Word(4, 4321));
    EXPECT_TRUE(DestinationsOf("PONG").empty());
}

// The trigger areas' count goes to every client but the server's own player.
TEST_F(ServerTest, BroadcastActivateGoesToEveryClient) {
    Make(0, 0);
    Make(5, 0);
    Make(6, 1);
    Human* area = MakeHuman();
    ASSERT_EQ(LevelQTaskID_Define(TaskOf(area), 77), 1);
    server_sent.clear();
    NetManager_ClearSent();
    Server_BroadcastActivate(TaskOf(area), 2, 6);
    Collect();
    ASSERT_EQ(DestinationsOf("ACTI"), (std::vector<int32_t>{5, 6}));
    const std::vector<uint8_t>& body = server_sent[0].body;
    ASSERT_EQ(body.size(), 24u);
    EXPECT_EQ(ServerTest_Word(&body[8]), 14);
    EXPECT_EQ(ServerTest_Word(&body[12]), 77);
    EXPECT_EQ(ServerTest_Word(&body[16]), 6);
    EXPECT_EQ(ServerTest_Word(&body[20]), 2);
}

}  // namespace

// A gun's shot is relayed to the players who would hear it: the far distance
// of the relay is the fire type's detection range, so a player 60 m before
// the shooter's eyes gets a rifle-loud shot (100 m) and not a quiet one (50 m).
TEST_F(ServerTest, AShotIsRelayedAsFarAsItsFireTypeIsHeard) {
    NetworkClient* five = Make(5, 0);
    NetworkClient* six = Make(6, 1);
    Human* shooter = Attach(five);
    Human* listener = Attach(six);
    shooter->isInWorld = 1;
    listener->isInWorld = 1;
    ASSERT_NE(shooter->pWeaponHandler, nullptr);
    ASSERT_EQ(WeaponHandler_GiveWeapon(shooter->pWeaponHandler, "WEAPON_ID_GLOCK", 1), 1);
    WeaponType* glock = WeaponType_GetFromIDText("WEAPON_ID_GLOCK");
    ASSERT_NE(glock, nullptr);
    QTask* barrel = WeaponType_GetSlotObject(glock, 0);
    ASSERT_GE(Gun_GetAudibleRange(barrel), 0.0f);
    int32_t index = -1;
    for (int32_t i = 0; i < WeaponHandler_GetItemCount(shooter->pWeaponHandler); i++) {
        const WeaponItem* item = WeaponHandler_GetItemAt(shooter->pWeaponHandler, i);
        if (item != nullptr && item->weapon == glock) index = i;
    }
    ASSERT_GE(index, 0);
    // The listener stands 60 m along the shooter's line of sight, beyond the near distance.
    const HumanView* view = reinterpret_cast<const HumanView*>(shooter->pHumanView);
    ASSERT_NE(view, nullptr);
    const float* m = view->tOrientation.m;
    const double ahead = 60.0 * 4096.0;
    *Human_GetPosition(listener) = Vec3d{view->tPos.x + m[1] * ahead, view->tPos.y + m[4] * ahead,
                                         view->tPos.z + m[7] * ahead};
    Gun* gun = reinterpret_cast<Gun*>(barrel);
    const float kept = gun->aiDetectionRange;
    const struct {
        float range;
        std::vector<int32_t> destinations;
    } cases[] = {{409600.0f, {6}}, {204800.0f, {}}};
    for (const auto& c : cases) {
        gun->aiDetectionRange = c.range;
        Dispatch(5, ServerTestMessage("WSFR", 48).Word(8, 5).Byte(16, 1).Byte(20, uint8_t(index)).Byte(21, 0));
        EXPECT_EQ(DestinationsOf("WSFR"), c.destinations) << c.range;
    }
    gun->aiDetectionRange = kept;
}
