// The connected player: bandwidth table and clamping, spawn cost, the zoom
// of the creation data, chat input, the handlers' own-player rule, lookups
// by human, removal, pose reception, relevance and the statistics block.
// Expected values are the connected player's tables and examples; messages
// are built here from their wire layouts.
#include <gtest/gtest.h>

#include "core/flowclock.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/input.h"
#include "humans/humanview.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/server.h"
#include "net/session.h"
#include "game/netmission.h"

namespace {

// Drives one connected player at a time through the net manager in a single process, without a
// network. The fixture sets up a manager, a known clock and local id 3. Tests then create clients
// with Make, give them a body with Attach, and either call the client functions directly or build
// a message body and push it through Dispatch. Results are read back from the client's fields,
// from the manager's list of sent messages and from log lines collected here. Session values,
// roles and the time source are shared global state, so they have to be put back before the next
// test.
std::vector<std::string> netclient_lines;
// The tap is handed over as a plain function and so can carry no state of its own, which is why
// the lines are kept at namespace scope.
void NetClientTest_Tap(const char* text) { netclient_lines.emplace_back(text); }
// Matches a part of a line, so a caller may pass a whole line with its newline or just a fragment
// that several messages share.
bool NetClientTest_Logged(const std::string& needle) {
    for (const std::string& line : netclient_lines) {
        if (line.find(needle) != std::string::npos) return true;
    }
    return false;
}

// A message body from its code and little-endian words (code first, four letters as written).
struct NetClientTestMessage {
    std::vector<uint8_t> bytes;
    // The four letters are stored last one first, so "PONG" becomes the bytes G, N, O, P. The size
    // must be at least 4, and bytes not written later stay zero.
    NetClientTestMessage(const char* code, size_t size) : bytes(size, 0) {
        for (int i = 0; i < 4; i++) bytes[size_t(i)] = uint8_t(code[3 - i]);
    }
    // Offsets count from the start of the body, code included, and at + 4 must not exceed the
    // size. The value is made unsigned before the shift, so -1 is written as four 0xFF bytes.
    NetClientTestMessage& Word(size_t at, int32_t value) {
        for (int i = 0; i < 4; i++) bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
        return *this;
    }
    // Copies the letters without their final zero. The zero-filled body supplies it, provided the
    // text is shorter than its field.
    NetClientTestMessage& Text(size_t at, const char* text) {
        std::memcpy(&bytes[at], text, std::strlen(text));
        return *this;
    }
};

// Reverse of Word: the bytes are joined as unsigned and converted at the end, so FF FF FF FF reads
// as -1.
int32_t NetClientTest_Word(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

// Built on the first call and kept for the whole run, so the suite's set-up and tear-down work on
// the same environment.
htest::HumanEnvironment& NetClientTest_Environment() {
    static htest::HumanEnvironment environment;
    return environment;
}

// Each test starts as client 3 of a remote server at net time 100000, with no log lines, sent
// messages or typed characters left over.
class NetworkClientTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() { NetClientTest_Environment().SetUp(); }
    static void TearDownTestSuite() { NetClientTest_Environment().TearDown(); }

    void SetUp() override {
        HumanTest::SetUp();
        // Emptied before the tap is installed, so a test can't find a line that an earlier one
        // caused.
        netclient_lines.clear();
        NetManager_SetLogTap(NetClientTest_Tap);
        manager_ = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetLocalClientID(3);
        NetManager_SetServer(0);
        NetManager_SetNetTime(100000);
        NetManager_ClearSent();
        Keyboard_ClearChars();
        // Whole copies are kept because tests write straight into the shared session record, for
        // instance its spawn cost and spawn timer. TearDown copies them back.
        config_ = *NetworkConfig_Get();
        session_ = *NetManager_GetSessionInfo();
    }
    void TearDown() override {
        Task_Delete(manager_);
        *NetworkConfig_Get() = config_;
        *NetManager_GetSessionInfo() = session_;
        // The spawn cost test sets the attacking team through its own call, so it is put back by
        // its own call as well.
        NetworkMission_SetAttackingTeam(-1);
        NetManager_SetLogTap(nullptr);
        HumanTest::TearDown();
    }

    // Fields not set here keep what the Init call gave them. Name and model are cut to their
    // arrays by snprintf. An id has to be removed before a loop makes it again.
    NetworkClient* Make(int32_t id, int local, int32_t team = 0, int32_t bandwidth = 300, const char* name = "alice") {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, local);
        data.team = team;
        data.bandwidth = bandwidth;
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "%s", name);
        std::snprintf(data.model, sizeof(data.model), "velko_1");
        return NetworkClient_Create(manager_, &data);
    }
    // A remote human attached to a client, in the world at x, y, z.
    Human* Attach(NetworkClient* client, double x = 0.0, double y = 0.0, double z = 0.0) {
        const Vec3d at{x, y, z};
        QTask* task = HumanRemote_New(level_, &at, 0.0f, "velko_1", client->team, &client->id);
        // The human is registered under the client's id, so the client must already exist when
        // Attach is called.
        NetManager_SetClientHuman(client->id, task);
        // The cast relies on the task being the first thing inside Human, the same object reached
        // as bone.model.base.obj.task.
        Human* human = reinterpret_cast<Human*>(task);
        // Set by hand because relevance depends on it: the relevance test clears it and expects 0
        // even at close range.
        human->isInWorld = 1;
        return human;
    }
    // Puts the header in front of the body: four bytes of sender, low byte first, then four 0xFF
    // bytes. A word at body offset 8 therefore lies at byte 16 of the wire.
    void Dispatch(int32_t sender, const NetClientTestMessage& m) {
        std::vector<uint8_t> wire(8 + m.bytes.size(), 0);
        for (int i = 0; i < 4; i++) wire[size_t(i)] = uint8_t(uint32_t(sender) >> (8 * i));
        std::memset(&wire[4], 0xFF, 4);
        std::memcpy(&wire[8], m.bytes.data(), m.bytes.size());
        NetManager_DispatchGameMessage(wire.data(), int32_t(wire.size()));
    }

    QTask* manager_ = nullptr;
    NetworkConfig config_{};
    NetworkSessionInfo session_{};
};

// The bandwidth table of the pose codec, including the clamped ends.
TEST_F(NetworkClientTest, BandwidthGivesIntervalsAndThreshold) {
    struct Case {
        int32_t bandwidth, update, idle;
        float threshold;
    };
    // The rows sit on both sides of the steps: 299 and 300 share their intervals but not the
    // threshold, and 100/101 and 499/500 change row. Zero is a row of its own and not the slow
    // end: it gives 30, 450 and 3, while 1 gives 150, 1000 and 400.
    const Case cases[] = {
        {300, 70, 800, 100.0f}, {299, 70, 800, 200.0f}, {0, 30, 450, 3.0f},   {1, 150, 1000, 400.0f},
        {100, 150, 1000, 400.0f}, {101, 110, 900, 200.0f}, {450, 45, 600, 100.0f}, {499, 40, 600, 100.0f},
        {500, 30, 550, 50.0f},  {1000, 30, 550, 50.0f},
    };
    for (const Case& c : cases) {
        NetworkClient* client = Make(5, 0, 0, c.bandwidth);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(NetworkClient_GetUpdateInterval(&client->header), c.update) << c.bandwidth;
        EXPECT_EQ(NetworkClient_GetIdleUpdateInterval(&client->header), c.idle) << c.bandwidth;
        EXPECT_EQ(NetworkClient_GetMoveThreshold(&client->header), c.threshold) << c.bandwidth;
        // The next round makes id 5 again, so the old client has to go first.
        NetManager_RemoveClient(5);
    }
}

// Checks the first value beyond each end and the upper limit itself, which must pass unchanged and
// without a log line.
TEST_F(NetworkClientTest, CreationClampsBandwidthWithALogLine) {
    struct Case {
        int32_t given, kept;
        const char* line;
    };
    const Case cases[] = {
        {1001, 1000, "Bandwidth param out of range - clamped to 1000\n"},
        {-1, 0, "Bandwidth param out of range - clamped to 0\n"},
        {1000, 1000, nullptr},
    };
    for (const Case& c : cases) {
        netclient_lines.clear();
        NetworkClient* client = Make(6, 0, 0, c.given);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->stats.bandwidth, c.kept);
        if (c.line != nullptr) {
            EXPECT_TRUE(NetClientTest_Logged(c.line)) << c.given;
        } else {
            // The shorter text is common to both clamp messages, so either of them would fail the
            // case.
            EXPECT_FALSE(NetClientTest_Logged("Bandwidth param out of range")) << c.given;
        }
        NetManager_RemoveClient(6);
    }
}

// The example of the spawn cost: 1000 base, no team kills, defending, 10 s timer.
TEST_F(NetworkClientTest, SpawnCostFallsAfterADeath) {
    struct Case {
        int32_t deaths, sinceMs, cost;
    };
    // With one death the cost is 700 at once, 450 after 3 s and nothing just past the 10 s timer.
    // Without a death it is free even at 0 ms.
    const Case cases[] = {{1, 3000, 450}, {1, 10001, 0}, {0, 0, 0}, {1, 0, 700}};
    for (const Case& c : cases) {
        EXPECT_EQ(NetworkClient_ComputeSpawnCost(1000, 0, 1, 10, c.deaths, c.sinceMs), c.cost) << c.sinceMs;
    }
    // The same through a player of the defending team who died 3 s ago.
    NetManager_GetSessionInfo()->spawnCost = 1000;
    NetManager_GetSessionInfo()->spawnTimer = 10;
    // The client made next is on team 0, so naming team 1 the attacker makes it a defender, as in
    // the direct calls above.
    NetworkMission_SetAttackingTeam(1);
    NetworkClient* client = Make(5, 0, 0);
    client->stats.deaths = 1;
    // Net time stands at 100000, so the death is placed at 97000 and exactly 3000 ms have passed.
    client->deathTime = NetManager_GetNetTime() - 3000;
    EXPECT_EQ(NetworkClient_GetSpawnCost(client), 450);
    // One short of the price of 450: the payment must be refused.
    client->account = 449;
    EXPECT_EQ(NetworkClient_PaySpawn(client), 0);
    client->account = 1000;
    EXPECT_EQ(NetworkClient_PaySpawn(client), 1);
    // 1000 - 450 = 550, so the price is taken once.
    EXPECT_EQ(client->account, 550);
    // A timer of 0 must not divide by zero: every respawn is free.
    EXPECT_EQ(NetworkClient_ComputeSpawnCost(1000, 0, 0, 0, 1, 0), 0);
}

// The local player's view takes the zoom of the creation data.
TEST_F(NetworkClientTest, ViewFactorNearOneIsUnzoomed) {
    QTask* task = Task_Create(HumanPlayer_GetTypeID(), level_, nullptr);
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(task);
    std::snprintf(player->human.Model, sizeof(player->human.Model), "velko_1");
    // The model name is written before this event is sent, and by the time it returns the player
    // is expected to be the local one.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    ASSERT_EQ(HumanPlayer_GetLocal(), player);
    struct Case {
        float factor;
        uint8_t zoomed;
    };
    // The two factors lie on either side of the tolerance: 0.0005 away from one still counts as
    // unzoomed, 0.002 away does not.
    for (const Case& c : {Case{1.0005f, 0}, Case{1.002f, 1}}) {
        NetworkClientCreateData data;
        // Id 3 is the local id from SetUp. No human is attached here: the client is expected to
        // find the local player's by itself.
        NetworkClientCreateData_Init(&data, 3, 1);
        data.viewFactor = c.factor;
        data.dead = 0;
        data.newPlayer = 0;
        NetworkClient* client = NetworkClient_Create(manager_, &data);
        ASSERT_NE(client, nullptr);
        ASSERT_EQ(NetworkClient_GetHuman(&client->header), task);
        const HumanView* view = reinterpret_cast<const HumanView*>(player->human.pHumanView);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isZoomMode, c.zoomed) << c.factor;
        // An unzoomed view must hold exactly 1.0 and not the 1.0005 it was given.
        EXPECT_FLOAT_EQ(view->vFOV, c.zoomed ? c.factor : 1.0f) << c.factor;
        // The local player's human stays with the game when its client goes.
        NetManager_SetClientHuman(3, nullptr);
        NetManager_RemoveClient(3);
    }
    Task_Delete(task);
}

// Typed characters go into the chat line up to 191, its prefix included.
TEST_F(NetworkClientTest, ChatLineKeepsAtMost191Characters) {
    NetworkClient* client = Make(3, 1, 0, 300, "bob");
    NetworkClient_StartChatInput(client, 0);
    // Right after the start the cursor stands behind the prefix, so its value is the prefix length
    // and 191 minus it is the room left for typing.
    const int32_t prefix = client->chatCursor;
    // Pushes 300 characters in ten rounds, well over the limit. What no longer fits must be
    // dropped without moving the cursor past 191.
    for (int batch = 0; batch < 10; batch++) {
        for (int i = 0; i < 30; i++) Keyboard_PushChar('a');
        NetworkClient_HandleChatInput(client);
    }
    EXPECT_EQ(int32_t(std::strlen(client->chatLine)), 191);
    EXPECT_EQ(client->chatCursor, 191);
    // This key ends the line. With text typed it sends the line, while the next test shows that it
    // cancels when only the prefix is there.
    Keyboard_PushChar(-7);
    NetworkClient_HandleChatInput(client);
    EXPECT_EQ(NetManager_IsTypingChat(), 0);
    ASSERT_EQ(NetManager_GetSentCount(), 1);
    const uint8_t* sent = nullptr;
    ASSERT_EQ(NetManager_GetSent(0, &sent), 272);
    // CHAT with its letters reversed, the order in which message codes are stored.
    EXPECT_EQ(std::memcmp(sent, "TAHC", 4), 0);
    const std::string text(reinterpret_cast<const char*>(sent + 8));
    // The sent text has a newline added after the 191 characters of the line.
    EXPECT_EQ(text, "bob: " + std::string(size_t(191 - prefix), 'a') + "\n");
    EXPECT_EQ(NetClientTest_Word(sent + 264), -1);  // to all
    EXPECT_EQ(sent[268], 0);                          // not an announcement
}

TEST_F(NetworkClientTest, ChatLineCancelsAtItsPrefix) {
    NetworkClient* client = Make(3, 1);
    struct Case {
        std::vector<int32_t> keys;
    };
    // Three ways to cancel: erasing the x and then once more at the prefix, ending a line with
    // nothing typed, and the cancel key with text still in the line.
    const Case cases[] = {{{'x', -5, -5}}, {{-7}}, {{'x', -8}}};
    for (const Case& c : cases) {
        netclient_lines.clear();
        NetworkClient_StartChatInput(client, 1);
        for (int32_t key : c.keys) Keyboard_PushChar(key);
        NetworkClient_HandleChatInput(client);
        EXPECT_EQ(NetManager_IsTypingChat(), 0);
        EXPECT_TRUE(NetClientTest_Logged("mp/MESSAGE_CANCELED"));
    }
    // Counted after the loop, so it covers the three cases together.
    EXPECT_EQ(NetManager_GetSentCount(), 0);
}

// A spawn protects for the session's seconds at 30 steps each; seconds from a
// server beyond what a step counter holds protect for as long as it counts.
TEST_F(NetworkClientTest, SpawnProtectionFollowsTheSessionsSeconds) {
    struct Case {
        int32_t seconds;
        int32_t steps;
    };
    // 4 s give 4 * 30 = 120 steps. 71582788 is the largest number of seconds whose product still
    // fits: 2147483640, just 7 below INT32_MAX. For 922878017 a 32-bit product would wrap to
    // 1916536734, which is positive and looks valid, so checking the sign afterwards would not
    // catch it.
    const Case cases[] = {{0, 0}, {4, 120}, {-2, -60}, {71582788, 2147483640}, {922878017, INT32_MAX},
                          {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}};
    for (const Case& c : cases) {
        NetManager_GetSessionInfo()->spawnSafeTimer = c.seconds;
        NetworkClient* client = Make(5, 0, 0, 300, "erin");
        Attach(client);
        // The word at 8 names the player who spawned. The sender is 0, the server.
        Dispatch(0, NetClientTestMessage("SPWN", 16).Word(8, 5).Word(12, 0));
        EXPECT_EQ(client->spawnProtection, c.steps) << c.seconds;
        NetManager_RemoveClient(5);
    }
}

// A message about player 5 changes player 5 and nobody else.
TEST_F(NetworkClientTest, HandlersActOnTheirOwnPlayerOnly) {
    struct Case {
        const char* name;
        NetClientTestMessage message;
        // The checks capture nothing, so they convert to plain function pointers and one check can
        // be run on both players.
        bool (*changed)(const NetworkClient* c);
    };
    // The KILL row expects the death at 100000, the net time from SetUp. The SPWN row expects 4 *
    // 30 = 120 steps and a death time cleared to -1.
    const Case cases[] = {
        {"SPEC", NetClientTestMessage("SPEC", 16).Word(8, 5).Word(12, 4),
         [](const NetworkClient* c) { return c->spectatedId == 4; }},
        {"SPWN", NetClientTestMessage("SPWN", 16).Word(8, 5).Word(12, 0),
         [](const NetworkClient* c) { return c->spawnProtection == 4 * 30 && c->deathTime == -1; }},
        {"SETT", NetClientTestMessage("SETT", 88).Word(8, 5).Word(12, 1).Word(16, 2).Word(20, 3).Text(24, "carol"),
         [](const NetworkClient* c) { return c->team == 1 && c->body == 2 && std::strcmp(c->name, "carol") == 0; }},
        {"KILL", NetClientTestMessage("KILL", 32).Word(8, 5).Word(12, 5).Word(16, 16).Word(20, 2).Word(24, -1),
         [](const NetworkClient* c) { return c->stats.deaths == 1 && c->deathTime == 100000; }},
    };
    NetManager_GetSessionInfo()->spawnSafeTimer = 4;
    // Both players are made anew for each message, so a change from one case can't satisfy or
    // spoil the next.
    for (const Case& c : cases) {
        NetworkClient* other = Make(4, 0, 0, 300, "dave");
        NetworkClient* target = Make(5, 0, 0, 300, "erin");
        Attach(other);
        Attach(target);
        // Both start with the same death time, different from the -1 and 100000 expected later, so
        // those values can only come from the handler.
        target->deathTime = 5;
        other->deathTime = 5;
        Dispatch(0, c.message);
        EXPECT_TRUE(c.changed(target)) << c.name;
        EXPECT_FALSE(c.changed(other)) << c.name;
        NetManager_RemoveClient(4);
        NetManager_RemoveClient(5);
    }
}

// An unknown human yields a null client and the id -1 together with a log line.
TEST_F(NetworkClientTest, HumanWithoutPlayerIsLoggedNotFatal) {
    Human* stray = MakeHuman();
    // A client with a human of its own is present, so the stray one must be missed by comparison
    // and not because there is nobody to search.
    NetworkClient* client = Make(5, 0);
    Attach(client);
    EXPECT_EQ(NetManager_GetClientByHuman(TaskOf(stray)), nullptr);
    EXPECT_EQ(NetManager_GetClientIdByHuman(TaskOf(stray)), -1);
    EXPECT_TRUE(NetClientTest_Logged("NetManager_GetClientByHuman"));
    EXPECT_EQ(NetManager_GetClientIdByHuman(NetworkClient_GetHuman(&client->header)), 5);
}

// Removing a player on a server: its human goes, its id returns to the pool.
TEST_F(NetworkClientTest, RemovalFreesTheIdAndTheHuman) {
    NetManager_SetServer(1);
    NetManager_SetLocalClientID(0);
    Server_InitIDPool();
    // Takes id 1 out of the pool as a joining player would. The count is read after this, so that
    // the removal must raise it by one.
    ASSERT_EQ(Server_PopFreeNID(), 1);
    const int32_t before = Server_GetPoolCount();
    NetworkClient* client = Make(1, 0, 0, 300, "frank");
    // The task's address is kept because the client can't be asked for its human once it is
    // removed.
    QTask* human = &Attach(client)->bone.model.base.obj.task;
    ASSERT_TRUE(Alive(human));
    EXPECT_EQ(NetManager_RemoveClient(1), 1);
    EXPECT_FALSE(Alive(human));
    EXPECT_EQ(Server_GetPoolCount(), before + 1);
    EXPECT_TRUE(NetClientTest_Logged("Client_Deletehandler: Removing [1]frank\n"));
    // The id was never put into a network queue here, so the removal reports that it found none
    // and still succeeds.
    EXPECT_TRUE(NetClientTest_Logged("Client_DeleteHandler: Tried removed but not found in network queues,id=1\n"));
    EXPECT_EQ(NetManager_GetClient(1), nullptr);
    // A second removal finds no such client and returns 0, without touching the pool count checked
    // above.
    EXPECT_EQ(NetManager_RemoveClient(1), 0);
}

// The interpolation interval needs five poses; an older pose is dropped.
TEST_F(NetworkClientTest, PoseIntervalAndStalePoses) {
    NetworkClient* client = Make(5, 0);
    Human* human = Attach(client);
    uint8_t entry[NETWORKCLIENT_POSE_ENTRY_BYTES] = {};
    entry[0] = 5;
    // The gaps are 90, 90, 120 and 100. Five poses give four gaps, so the interval is (1400 -
    // 1000) / 4 = 100, and with fewer poses it stays -1.
    const int32_t receive[] = {1000, 1090, 1180, 1300, 1400};
    for (int i = 0; i < 4; i++) {
        NetworkClient_ReceivePose(client, receive[i], 500 + i, entry);
        EXPECT_EQ(NetworkClient_GetPoseInterval(client), -1);
    }
    NetworkClient_ReceivePose(client, receive[4], 504, entry);
    EXPECT_EQ(NetworkClient_GetPoseInterval(client), (1400 - 1000) / 4);
    // 1 m east in hundredths, sent before the last applied pose: dropped.
    entry[4] = 100;
    // Received later than the others but sent at 503, before the applied 504. The order of sending
    // decides, not the order of arrival.
    NetworkClient_ReceivePose(client, 1500, 503, entry);
    // The remote human keeps the last applied pose's place as its target.
    const HumanRemote* remote = HumanRemote_FromTask(&human->bone.model.base.obj.task);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(client->lastPoseTime, 504);
    EXPECT_EQ(remote->tLastPos.x, 0.0);
    // The same entry and the same receive time with the newer send time 505 is applied: 100
    // hundredths are 1 m, which is 4096 units.
    NetworkClient_ReceivePose(client, 1500, 505, entry);
    EXPECT_EQ(remote->tLastPos.x, 4096.0);
}

TEST_F(NetworkClientTest, RelevanceFollowsNearFarAndSpectating) {
    NetworkClient* viewer = Make(4, 0);
    NetworkClient* subject = Make(5, 0);
    Attach(viewer);
    Human* s = Attach(subject, 1.0e6, 0.0, 0.0);  // about 244 m away
    // Limits of 20 m and 100 m at 4096 units per metre. The subject starts at 1.0e6 / 4096, about
    // 244 m, beyond both.
    const float nearUnits = 20.0f * 4096.0f, farUnits = 100.0f * 4096.0f;
    EXPECT_EQ(NetworkClient_IsRelevant(&subject->header, &viewer->header, nearUnits, farUnits), 0);
    // Watching the subject makes it relevant at a distance where it was not a moment ago.
    viewer->spectatedId = 5;
    EXPECT_EQ(NetworkClient_IsRelevant(&subject->header, &viewer->header, nearUnits, farUnits), 1);
    viewer->spectatedId = -1;
    s->Position = Vec3d{4096.0, 0.0, 0.0};
    // The position is held in two places, and both are moved so that they agree.
    s->bone.model.base.obj.position = s->Position;
    EXPECT_EQ(NetworkClient_IsRelevant(&subject->header, &viewer->header, nearUnits, farUnits), 1);
    // Still only 1 m away, but a human outside the world is not relevant at that range.
    s->isInWorld = 0;
    EXPECT_EQ(NetworkClient_IsRelevant(&subject->header, &viewer->header, nearUnits, farUnits), 0);
}

// The clock stands still while a PONG is answered, so that the round trip is
// exactly the one written into it (on a loaded machine a millisecond may pass).
uint32_t netclient_stillTime = 500000;
uint32_t NetClientTest_StillTime() { return netclient_stillTime; }

TEST_F(NetworkClientTest, PongOutsideTheRangeIsSkipped) {
    NetworkClient* local = Make(3, 1);
    Flow_SetTimeSource(NetClientTest_StillTime);
    struct Case {
        uint32_t ago;
        bool taken;
    };
    for (const Case& c : {Case{3000, false}, Case{120, true}}) {
        netclient_lines.clear();
        // Reset so that a skipped value shows as 0 and not as a round trip from the case before.
        local->stats.rttLatest = 0;
        // The message carries the time it claims to answer: 500000 - 3000 = 497000 gives a round
        // trip of 3000, which is refused, and 499880 gives 120, which is stored.
        Dispatch(0, NetClientTestMessage("PONG", 12).Word(4, int32_t(Flow_GetTime() - c.ago)).Word(8, 0));
        EXPECT_EQ(local->stats.rttLatest, c.taken ? int32_t(c.ago) : 0) << c.ago;
        EXPECT_EQ(NetClientTest_Logged("Client_Pong: Skipping round trip value out of range: 3000 ms\n"), !c.taken);
    }
    // The checks in the loop are all EXPECT, so a failed one still gets here. An ASSERT would
    // leave the test early with the clock standing still for later tests.
    Flow_SetTimeSource(nullptr);
}

// The statistics block on the wire: 18 little-endian words, the loss a float at 20.
TEST_F(NetworkClientTest, StatisticsBlockLayout) {
    NetworkClientStats s{};
    s.id = 7;
    s.rttHigh = 3000;
    // 12.5 has an exact binary form, so it can be compared for equality after the trip.
    s.lossPercent = 12.5f;
    s.bandwidth = 300;
    s.frags = -2;
    s.objectives = 4;
    uint8_t bytes[NETWORKCLIENT_STATS_BYTES];
    NetworkClientStats_Write(&s, bytes);
    EXPECT_EQ(NetClientTest_Word(bytes + 0), 7);
    EXPECT_EQ(NetClientTest_Word(bytes + 16), 3000);
    float loss;
    // Copied in the machine's own byte order, so this matches the wire on a little-endian machine.
    std::memcpy(&loss, bytes + 20, 4);
    EXPECT_EQ(loss, 12.5f);
    EXPECT_EQ(NetClientTest_Word(bytes + 56), 300);
    EXPECT_EQ(NetClientTest_Word(bytes + 60), -2);
    EXPECT_EQ(NetClientTest_Word(bytes + 68), 4);
    NetworkClientStats back{};
    ASSERT_TRUE(NetworkClientStats_Read(bytes, NETWORKCLIENT_STATS_BYTES, &back));
    // Compares the whole record, so fields left at zero above must also come back as zero.
    EXPECT_EQ(std::memcmp(&back, &s, sizeof(s)), 0);
    // One byte short of the full block must be refused, so a cut-off message is not read past its
    // end.
    EXPECT_FALSE(NetworkClientStats_Read(bytes, NETWORKCLIENT_STATS_BYTES - 1, &back));
}

// The server's word that an objective was completed reaches the local player's
// machine only: a server (which decided it) and a machine's other players ignore it.
TEST_F(NetworkClientTest, ObjectiveCompletionIsTakenOnAClientOnly) {
    Make(3, 1);
    Make(5, 0);
    struct Case {
        int server;
        uint8_t attack;
        bool completed;
    };
    // On a client the attack byte chooses the outcome: 1 completes the objective and 0 fails it.
    // In the last case the machine is a server and neither flag may be set.
    for (const Case& c : {Case{0, 1, true}, Case{0, 0, true}, Case{1, 1, false}}) {
        QTask* task = Task_Create(Network_Objective_Type, level_, nullptr);
        ASSERT_NE(task, nullptr);
        // The message names its objective by this id, so it must be defined before the dispatch.
        LevelQTaskID_Define(task, 77);
        NetManager_SetServer(c.server);
        NetClientTestMessage m("OBJT", 20);
        m.Word(8, 77).Word(12, 5);
        m.bytes[16] = c.attack;
        Dispatch(0, m);
        const Network_Objective* o = reinterpret_cast<const Network_Objective*>(task);
        EXPECT_EQ(o->isObjectiveComplete == 1, c.completed && c.attack == 1) << c.server;
        EXPECT_EQ(o->isObjectiveFailed == 1, c.completed && c.attack == 0) << c.server;
        if (c.completed) {
            EXPECT_EQ(o->whoDidIt, 5);
        }
        // The id is released before the task is deleted, so 77 doesn't go on naming a deleted task
        // and can be defined again in the next round.
        LevelQTaskID_ClearDefined(task);
        Task_Delete(task);
    }
    // The last case leaves the machine as a server, so the client role is restored before TearDown
    // runs.
    NetManager_SetServer(0);
}

}  // namespace
