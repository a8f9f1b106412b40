// The network game items: ids, the table's limits, the snapshot's layout and
// its splitting, and a client's reconciliation (doors stay, panes stay
// broken, a moving door takes only its lock, pickups come with the server's
// id, bad records are skipped, only the server's snapshots count).
// Expected bytes are laid out here from the message's field list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/flowclock.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/server.h"
#include "objects/door.h"
#include "objects/glass.h"
#include "objects/levelobjects.h"
#include "tool_profile_folder.h"
#include "weapons/bomb.h"
#include "weapons/gunpickup.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "core/qtask_core.h"

namespace {

std::vector<std::string> gi_log;
void GameItems_LogTap(const char* text) { gi_log.push_back(text); }

// Reads byte by byte, low byte first, so a field can sit at an odd offset in a message and the
// result does not depend on the host's byte order.
uint16_t GI_U16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }
uint32_t GI_U32(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24; }
void GI_Put16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
// The low half goes first, which makes the four bytes little-endian: 0x01020304 becomes 04 03 02
// 01.
void GI_Put32(std::vector<uint8_t>* out, uint32_t v) {
    GI_Put16(out, v & 0xFFFF);
    GI_Put16(out, v >> 16);
}

// A 'GMIM' body: code, time, count, part, parts, then the records as given, then 4 zero bytes.
std::vector<uint8_t> GI_Snapshot(uint32_t time, int count, const std::vector<uint8_t>& records, int part = 0,
                                 int parts = 0) {
    // The letters of the code stand in reverse because the code is a little-endian 32-bit value
    // with its first letter in the top byte.
    std::vector<uint8_t> out = {'M', 'I', 'M', 'G'};
    GI_Put32(&out, time);
    // The count is written as given and not derived from the records, so a test can claim 40
    // records and supply one.
    GI_Put16(&out, uint32_t(count));
    out.push_back(uint8_t(part));
    // Part 0 of 0, the default, is taken as a whole snapshot in one message, so applying it may
    // delete items that it leaves out.
    out.push_back(uint8_t(parts));
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), 4, 0);
    return out;
}
// Appends a six-byte header (id, size, kind) and then the data. The size is written as given,
// whatever the length of the data, which lets a test build a record that claims 200 bytes and
// carries two.
void GI_Record(std::vector<uint8_t>* out, int id, int size, int kind, std::vector<uint8_t> data) {
    GI_Put16(out, uint32_t(id));
    GI_Put16(out, uint32_t(size));
    GI_Put16(out, uint32_t(kind));
    out->insert(out->end(), data.begin(), data.end());
}

struct GI_Sent {
    std::vector<std::vector<uint8_t>> messages;
};
// Copies the bytes, so the messages can still be examined after the build call has returned.
void GI_Collect(const uint8_t* message, int32_t size, void* user) {
    static_cast<GI_Sent*>(user)->messages.emplace_back(message, message + size);
}

// Each case runs as client 2 in a multiplayer game with an empty level. The item table is a task
// below the manager, and doors, panes and mines enter it when they are created, whereas plain
// tasks must be added by hand. Tests of the server's side change the local id to 0 themselves.
class GameItemsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_.Start("tv_gameitems"); }
    static void TearDownTestSuite() { engine_.Stop(); }
    void SetUp() override {
        gi_log.clear();
        NetManager_SetLogTap(GameItems_LogTap);
        Game_SetMode(GAME_GAMEMODE_MULTIPLAYER);
        world_ = CubeWorld_Create(64);
        Game_SetCurrentWorld(world_);
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        // The manager has to exist before the first door or pane is made, since its child task
        // holds the table in which they register.
        manager_ = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), root_, nullptr));
        level_ = Level_Create(nullptr);
        NetManager_SetLocalClientID(2);
        NetManager_ClearSent();
    }
    void TearDown() override {
        // The level goes before the root, so its objects are deleted while the item table below
        // the manager still exists.
        Task_Delete(level_);
        Task_Delete(root_);
        // The game lets go of the world before it is freed, so the current world never points at
        // freed memory.
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world_);
        Game_SetMode(0);
        NetMessage_ResetPeers();
        NetMessage_ClearSequences();
        NetManager_SetLogTap(nullptr);
    }
    NetworkGameItem* Table() const { return NetworkGameItem_Get(); }
    // A plain task takes no id on creation, which leaves the test free to choose the size and the
    // preset id it is added with.
    QTask* Plain() { return Task_Create(QTask_GetTypeID(), level_, nullptr); }
    Door* MakeDoor() { return Door_FromTask(Task_Create(Door_Type, level_, nullptr)); }
    static QTask* TaskOf(Door* d) { return &d->rigid.model.base.obj.task; }
    QTask* MakePane() { return Task_Create(Glass_Type, level_, nullptr); }
    QTask* MakeMine(Vec3d at) {
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        return Mine_Create(level_, &at, &identity, nullptr, 30, 1.0f, 2.0f, 3.0f, 0);
    }
    // Searches every slot, passing over those with id 0, which are unused. A result of 0 therefore
    // means that the object is not in the table.
    static int32_t IdOf(QTask* object) {
        for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
            const NetworkGameItemEntry& e = NetworkGameItem_Get()->aItems[i];
            if (e.nID != 0 && QTaskRef_GetTask(e.ptObjectQTaskRef) == object) return e.nID;
        }
        return 0;
    }
    // The task may already have been deleted, so its address is only compared with the level's
    // children and never followed.
    bool Alive(QTask* task) const {
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) {
            if (c == task) return true;
        }
        return false;
    }
    // One message from `sender` as the transport hands it to a client (its peer is the server).
    int Receive(int32_t sender, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> message;
        // An eight-byte header comes before the body: the sender's id, then a second 32-bit field.
        // The sender named here is separate from the peer passed below, which is always 0.
        GI_Put32(&message, uint32_t(sender));
        GI_Put32(&message, 0xFFFFFFFFu);
        message.insert(message.end(), body.begin(), body.end());
        return NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), 0, 1);
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : gi_log) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }
    QTask* root_ = nullptr;
    QTask* level_ = nullptr;
    NetManager* manager_ = nullptr;
    CubeWorld* world_ = nullptr;
    static inline tv::ToolProfileFolder engine_;
};

}  // namespace

// --- Ids and the table ---------------------------------------------------------------------------

TEST_F(GameItemsTest, TheManagersItemTaskHoldsTheTableAndIdsStartAtOne) {
    ASSERT_NE(Task_FindChild(&manager_->header, NetworkGameItem_Type), nullptr);
    EXPECT_EQ(reinterpret_cast<QTask*>(Table()), Task_FindChild(&manager_->header, NetworkGameItem_Type));
    EXPECT_EQ(Table()->nNextID, 1);
    EXPECT_EQ(Table()->nCount, 0);
    QTask* a = Plain();
    QTask* b = Plain();
    EXPECT_EQ(NetworkGameItem_Add(a, 2, -1), 1);
    EXPECT_EQ(NetworkGameItem_Add(b, 40, -1), 2);
    // Every item counts its data and the six-byte record header: 8 for the first and 46 for the
    // second, 54 in total.
    EXPECT_EQ(Table()->nTotalSize, 2 + 6 + 40 + 6);
    EXPECT_EQ(NetworkGameItem_GetObject(1), a);
    EXPECT_EQ(NetworkGameItem_GetObject(0), nullptr) << "0 is never an item";
    ASSERT_NE(NetworkGameItem_FindItem(2), nullptr);
    EXPECT_EQ(NetworkGameItem_FindItem(2)->nDataSize, 40);
    EXPECT_EQ(NetworkGameItem_FindItem(3), nullptr);
    Task_Delete(a);
    EXPECT_EQ(NetworkGameItem_GetObject(1), nullptr) << "the reference is weak";
    // Deleting a plain task leaves its entry behind with a dead reference; the entry goes when it
    // is removed by id.
    NetworkGameItem_Remove(1);
    NetworkGameItem_Remove(99);  // no such id: nothing changes
    EXPECT_EQ(Table()->nCount, 1);
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, -1), 3) << "the counter goes on while items remain";
    NetworkGameItem_Remove(2);
    NetworkGameItem_Remove(3);
    EXPECT_EQ(Table()->nCount, 0);
    EXPECT_EQ(Table()->nTotalSize, 0);
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, -1), 1) << "after the last item left the next gets id 1";
}

TEST_F(GameItemsTest, PresetIdsAndTheWrappingCounterNeverCollide) {
    struct Case {
        int32_t preset;
        int32_t expected;
    };
    QTask* taken = Plain();
    ASSERT_EQ(NetworkGameItem_Add(taken, 1, 5), 5);
    // A preset that is in use or above the largest id is refused with -1. Presets of -1 and 0 both
    // mean "take the next id". The accepted presets 5 and 7 do not move the counter, so those two
    // adds get 1 and 2.
    const Case cases[] = {{5, -1}, {NETWORKGAMEITEM_MAX_ID + 1, -1}, {7, 7}, {-1, 1}, {0, 2}};
    for (const Case& c : cases) EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, c.preset), c.expected) << c.preset;
    // The counter at its end: the last id, then from 1 on past every id in use.
    Table()->nNextID = uint16_t(NETWORKGAMEITEM_MAX_ID);
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, -1), NETWORKGAMEITEM_MAX_ID);
    // The counter has wrapped from the largest id to 1 and steps over ids in use until it finds a
    // free one.
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, -1), 3) << "1, 2 in use";
    // Taking an id moves the counter on without making an entry, so 4 is not given out again by
    // the next add although no item holds it.
    EXPECT_EQ(NetworkGameItem_TakeNextID(), 4);
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, -1), 6) << "4 reserved, 5 in use";
}

TEST_F(GameItemsTest, AFullTableLeavesTheItemOutWithALogLine) {
    for (int i = 0; i < NETWORKGAMEITEM_MAX; i++) ASSERT_EQ(NetworkGameItem_Add(Plain(), 1, -1), i + 1);
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, -1), -1);
    // Asking for a particular id does not get round the limit of the table.
    EXPECT_EQ(NetworkGameItem_Add(Plain(), 1, 400), -1);
    EXPECT_TRUE(Logged("game items"));
    // The refused adds leave the count at the limit.
    EXPECT_EQ(Table()->nCount, NETWORKGAMEITEM_MAX);
}

// --- Snapshots -----------------------------------------------------------------------------------

TEST_F(GameItemsTest, ASnapshotCarriesEachLiveItemsRecordInTableOrder) {
    Door* door = MakeDoor();
    QTask* pane = MakePane();
    QTask* gone = MakePane();
    ASSERT_EQ(IdOf(TaskOf(door)), 1);
    ASSERT_EQ(IdOf(pane), 2);
    door->isLocked = 1;
    door->isOpen = 1;
    reinterpret_cast<Glass*>(pane)->broken = 1;
    // The third pane had an id as well. Its object is gone, so the snapshot must leave it out and
    // count two records, not three.
    Task_Delete(gone);
    GI_Sent sent;
    // The result is the number of messages handed to the callback, not the number of records.
    ASSERT_EQ(NetworkGameItem_BuildSnapshot(0x01020304, GI_Collect, &sent), 1);
    ASSERT_EQ(sent.messages.size(), 1u);
    const std::vector<uint8_t>& m = sent.messages[0];
    // A 12-byte header, the door's 6 + 2 bytes, the pane's 6 + 1 bytes and the four closing zero
    // bytes: 31 in total.
    ASSERT_EQ(m.size(), size_t(12 + 8 + 7 + 4));
    EXPECT_EQ(GI_U32(m.data()), NetMessage_Code("GMIM"));
    EXPECT_EQ(GI_U32(m.data() + 4), 0x01020304u);
    EXPECT_EQ(GI_U16(m.data() + 8), 2);
    const uint8_t door_record[] = {1, 0, 2, 0, uint8_t(Door_Type), uint8_t(Door_Type >> 8), 1, 1};
    EXPECT_EQ(std::memcmp(m.data() + 12, door_record, 8), 0) << "id, 2, <Door type id>, isLocked, isOpen";
    const uint8_t pane_record[] = {2, 0, 1, 0, uint8_t(Glass_Type), uint8_t(Glass_Type >> 8), 1};
    EXPECT_EQ(std::memcmp(m.data() + 20, pane_record, 7), 0) << "a pane's record is one byte";
    // The closing zero bytes start at 12 + 8 + 7 = 27.
    EXPECT_EQ(GI_U32(m.data() + 27), 0u);
}

TEST_F(GameItemsTest, TheServerSendsTheFirstSnapshotAtOnceThenEveryThreeSeconds) {
    // -1 means that this player has had no snapshot yet. The call stores the time of each send
    // here, and the next interval is measured from it.
    int32_t last = -1;
    struct Step {
        uint32_t now;
        int sent;
    };
    // More than 3000 ms must have passed since the last send: 4000 is exactly 3000 after 1000 and
    // sends nothing, 4001 does. The interval then runs from 4001, so 7001 is too early and 7002 is
    // due.
    const Step steps[] = {{1000, 1}, {2000, 0}, {4000, 0}, {4001, 1}, {7001, 0}, {7002, 1}};
    for (const Step& s : steps) {
        NetManager_ClearSent();
        EXPECT_EQ(NetworkGameItem_SendSnapshotIfDue(3, &last, s.now), s.sent) << s.now;
        EXPECT_EQ(NetManager_GetSentCount(), s.sent) << s.now;
    }
    // At 100000 a snapshot would be long overdue, so the refusal comes from the id 0 and not from
    // the timer.
    EXPECT_EQ(NetworkGameItem_SendSnapshotIfDue(0, &last, 100000), 0) << "never to the server's own player";
}

TEST_F(GameItemsTest, ALargeSnapshotIsSplitIntoWholeRecordsAndDeletesOnlyWhenComplete) {
    // Room for three 7-byte pane records a message: eight panes take three messages.
    std::vector<QTask*> panes;
    for (int i = 0; i < 8; i++) panes.push_back(MakePane());
    // The room is 27 bytes. Three records take 21 and a fourth would need 28, so each message
    // stops at three and no record is cut.
    NetworkGameItem_SetRecordRoom(3 * 7 + 6);
    GI_Sent sent;
    const int32_t parts = NetworkGameItem_BuildSnapshot(77, GI_Collect, &sent);
    ASSERT_EQ(parts, 3);
    const int counts[] = {3, 3, 2};
    for (size_t p = 0; p < sent.messages.size(); p++) {
        const std::vector<uint8_t>& m = sent.messages[p];
        EXPECT_EQ(GI_U16(m.data() + 8), counts[p]);
        // The sizes are 12 + 21 + 4 = 37 for the first two messages and 12 + 14 + 4 = 30 for the
        // last.
        EXPECT_EQ(m.size(), size_t(12 + counts[p] * 7 + 4)) << "whole records only";
        EXPECT_EQ(GI_U32(m.data() + 4), 77u) << "one time for the snapshot";
        // Parts are numbered from 0, and the byte after the part number holds the total.
        EXPECT_EQ(m[10], p);
        EXPECT_EQ(m[11], 3);
    }
    NetworkGameItem_SetRecordRoom(0);

    // A client holding one pane more than the server: only the whole snapshot deletes it.
    QTask* extra = MakePane();
    struct Step {
        int part;
        bool extraAlive;
    };
    // Parts count towards a complete snapshot only when they come in order from 0. After 1, 2, 0
    // every part has been seen, yet nothing is deleted; the 2 that follows skips part 1. The next
    // 0 starts again, and 1 and 2 then complete the run, so the extra pane goes.
    const Step steps[] = {{1, true}, {2, true}, {0, true}, {2, true}, {0, true}, {1, true}, {2, false}};
    for (const Step& s : steps) {
        const std::vector<uint8_t>& m = sent.messages[size_t(s.part)];
        // The records of a part are applied as it arrives, even when the part is out of order;
        // only the deletion waits for the whole snapshot.
        EXPECT_EQ(NetworkGameItem_ApplySnapshot(m.data(), int32_t(m.size())), counts[s.part]);
        EXPECT_EQ(Alive(extra), s.extraAlive) << "after message " << s.part;
    }
    // The panes named in parts 0 and 1 must be remembered until part 2 arrives, or the deletion
    // would take them along with the extra one.
    for (QTask* p : panes) EXPECT_TRUE(Alive(p));
}

// --- Reconciliation on a client ------------------------------------------------------------------

TEST_F(GameItemsTest, ASnapshotWithoutRecordsDeletesEveryItemButTheDoors) {
    Door* door = MakeDoor();
    QTask* pane = MakePane();
    QTask* mine = MakeMine(Vec3d{0.0, 0.0, 0.0});
    // Makes sure the mine was in the table, so that its deletion below is due to the snapshot.
    ASSERT_NE(IdOf(mine), 0);
    const std::vector<uint8_t> empty = GI_Snapshot(5, 0, {});
    EXPECT_EQ(NetworkGameItem_ApplySnapshot(empty.data(), int32_t(empty.size())), 0);
    EXPECT_TRUE(Alive(TaskOf(door)));
    EXPECT_EQ(IdOf(TaskOf(door)), 1);
    EXPECT_FALSE(Alive(pane));
    EXPECT_FALSE(Alive(mine));
    // The entries of the pane and the mine have gone together with their objects, and the door's
    // is left.
    EXPECT_EQ(Table()->nCount, 1);
}

TEST_F(GameItemsTest, DoorRecordsSetTheLockAndTheWantedStateUnlessTheDoorMoves) {
    struct Case {
        float position;  // 0 closed, 1 open, between: moving
        uint8_t locked, open;
        uint8_t wantLocked, wantOpenDoor;
    };
    const Case cases[] = {
        {0.0f, 1, 1, 1, 1},  // closed, the server's is open: it opens
        {0.5f, 1, 1, 1, 0},  // moving: only the lock
        {0.5f, 0, 0, 0, 0},
        {0.0f, 0, 0, 0, 0},  // closed and closed: nothing to do
    };
    for (const Case& c : cases) {
        Door* door = MakeDoor();
        const int32_t id = IdOf(TaskOf(door));
        door->vRealPos = c.position;
        // The two flags follow the position. At 0.5 both are 0, which is how a moving door looks.
        door->isClosed = c.position == 0.0f;
        door->isOpen = c.position == 1.0f;
        // This is the wanted state, as distinct from isOpen. It starts at 0, so a 1 afterwards can
        // only come from the record.
        door->isOpenDoor = 0;
        // The lock starts as the opposite of what the record says, so each case shows the record
        // changing it.
        door->isLocked = c.locked ? 0 : 1;
        std::vector<uint8_t> records;
        GI_Record(&records, id, 2, Door_Type, {c.locked, c.open});
        const std::vector<uint8_t> body = GI_Snapshot(9, 1, records);
        // A record for a moving door still counts as taken, although only its lock is used.
        EXPECT_EQ(NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size())), 1);
        EXPECT_EQ(door->isLocked, c.wantLocked) << c.position;
        EXPECT_EQ(door->isOpenDoor, c.wantOpenDoor) << c.position;
        Task_Delete(TaskOf(door));
    }
}

TEST_F(GameItemsTest, APaneTakesTheBrokenFlagAndABrokenPaneStaysBroken) {
    QTask* whole = MakePane();
    QTask* broken = MakePane();
    reinterpret_cast<Glass*>(broken)->broken = 1;
    std::vector<uint8_t> records;
    GI_Record(&records, IdOf(whole), 1, Glass_Type, {1});
    // The server's 0 for a broken pane is counted as taken but does not mend it, hence the result
    // of 2 below.
    GI_Record(&records, IdOf(broken), 1, Glass_Type, {0});
    const std::vector<uint8_t> body = GI_Snapshot(9, 2, records);
    EXPECT_EQ(NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size())), 2);
    EXPECT_EQ(reinterpret_cast<Glass*>(whole)->broken, 1);
    EXPECT_EQ(reinterpret_cast<Glass*>(broken)->broken, 1);
    EXPECT_TRUE(Alive(whole));
    EXPECT_TRUE(Alive(broken));
}

TEST_F(GameItemsTest, BadRecordsAreSkipped) {
    // A door: never deleted by a snapshot, and a record that reached it would lock it.
    Door* door = MakeDoor();
    const int32_t id = IdOf(TaskOf(door));
    // `count` is what the header claims and `taken` is how many records the client should accept.
    struct Case {
        const char* what;
        std::vector<uint8_t> records;
        int count;
        int taken;
    };
    std::vector<Case> cases;
    {
        Case c{"a door record of three bytes, then a good one", {}, 2, 1};
        // If these bytes were applied the door would be locked. The wrong size must be refused,
        // and the reader must still step over all three bytes to find the good record after it.
        GI_Record(&c.records, id, 3, Door_Type, {1, 1, 1});
        GI_Record(&c.records, id, 2, Door_Type, {0, 0});
        cases.push_back(c);
    }
    {
        Case c{"an unknown kind, then a good one", {}, 2, 1};
        // The kind is unknown, but the size field still tells the reader where the next record
        // starts.
        GI_Record(&c.records, id, 2, 0xFFF0, {1, 1});
        GI_Record(&c.records, id, 2, Door_Type, {0, 0});
        cases.push_back(c);
    }
    {
        Case c{"a record running past the message", {}, 1, 0};
        // 200 bytes are claimed, while only the two data bytes and the four closing zeros follow
        // the header, so the record is dropped.
        GI_Record(&c.records, id, 200, Door_Type, {1, 1});
        cases.push_back(c);
    }
    {
        Case c{"more records counted than sent", {}, 40, 1};
        // After the one real record only the four closing zero bytes are left, too few for another
        // six-byte header, so reading stops there despite the count of 40.
        GI_Record(&c.records, id, 2, Door_Type, {0, 0});
        cases.push_back(c);
    }
    {
        Case c{"a mine record with the door's id", {}, 1, 0};
        // The id belongs to a door, so a record of another kind must neither change that door nor
        // create a mine beside it.
        GI_Record(&c.records, id, 40, Mine_Type, std::vector<uint8_t>(40, 1));
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        std::vector<uint8_t> body = GI_Snapshot(9, c.count, c.records);
        EXPECT_EQ(NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size())), c.taken) << c.what;
        EXPECT_EQ(door->isLocked, 0) << c.what;
        EXPECT_EQ(Table()->nCount, 1) << c.what;
    }
    const uint8_t shortBody[] = {'M', 'I', 'M', 'G', 0, 0};
    EXPECT_EQ(NetworkGameItem_ApplySnapshot(shortBody, 6), 0);
}

TEST_F(GameItemsTest, AFullTableSkipsACreationInsteadOfEndingTheClient) {
    for (int i = 0; i < NETWORKGAMEITEM_MAX; i++) ASSERT_GT(NetworkGameItem_Add(Plain(), 1, -1), 0);
    std::vector<uint8_t> records;
    std::vector<uint8_t> data(40, 0);
    // No item has id 5000, so the client would have to create the mine, and there is no free slot
    // for it.
    GI_Record(&records, 5000, 40, Mine_Type, data);
    std::vector<uint8_t> body = GI_Snapshot(9, 1, records);
    EXPECT_EQ(NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size())), 0);
    EXPECT_EQ(NetworkGameItem_GetObject(5000), nullptr);
    EXPECT_TRUE(Logged("table full"));
}

TEST_F(GameItemsTest, OnlyTheServersSnapshotReachesTheTable) {
    QTask* pane = MakePane();
    std::vector<uint8_t> records;
    GI_Record(&records, IdOf(pane), 1, Glass_Type, {1});
    const std::vector<uint8_t> body = GI_Snapshot(9, 1, records);
    // The peer is the server in both calls and only the sender field differs, so the refusal rests
    // on the sender written in the message.
    Receive(3, body);
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->broken, 0) << "a client's word";
    EXPECT_TRUE(Logged("snapshot from client [3] ignored"));
    Receive(0, body);
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->broken, 1) << "the server's word";
    // The server itself applies none.
    reinterpret_cast<Glass*>(pane)->broken = 0;
    // Local id 0 makes this process the server. The flag was put back to 0 just before, so a
    // snapshot that was applied would show as 1.
    NetManager_SetLocalClientID(0);
    Receive(0, body);
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->broken, 0);
}

// On the server a player's snapshot is refused before any handler; one the
// server addressed to itself goes on to every player as the server's.
TEST_F(GameItemsTest, TheServerRefusesAPlayersSnapshotAndRelaysItsOwn) {
    NetManager_SetLocalClientID(0);
    Task_Create(NetworkServer_GetTypeID(), &manager_->header, nullptr);
    // Id 0 is the server's own player and 3 is a remote one, so a relay has exactly one place to
    // go.
    for (int32_t id : {0, 3}) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, 0);
        data.newPlayer = 0;
        ASSERT_NE(NetworkClient_Create(&manager_->header, &data), nullptr);
    }
    QTask* pane = MakePane();
    std::vector<uint8_t> records;
    GI_Record(&records, IdOf(pane), 1, Glass_Type, {1});
    const std::vector<uint8_t> body = GI_Snapshot(9, 1, records);
    std::vector<uint8_t> message;
    GI_Put32(&message, 3);
    GI_Put32(&message, 0xFFFFFFFFu);
    message.insert(message.end(), body.begin(), body.end());
    // Cleared after the players were created, so the count below covers nothing but the handling
    // of this message.
    NetManager_ClearSent();
    // Here the peer is 3, the same as the sender: the snapshot is refused because of who sent it,
    // not because the two disagree.
    EXPECT_EQ(NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), 3, 1), 0);
    EXPECT_TRUE(Logged("refused GMIM from [3]"));
    EXPECT_EQ(NetManager_GetSentCount(), 0);
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->broken, 0);

    // The sender is little-endian and its upper three bytes are already 0, so changing the first
    // byte turns 3 into 0.
    message[0] = 0;  // the server's own
    NetManager_ClearSent();
    EXPECT_EQ(NetManager_ReceiveGameMessage(message.data(), int32_t(message.size()), 0, 1), 1);
    ASSERT_EQ(NetManager_GetSentCount(), 1) << "to player 3 only";
    const uint8_t* wire = nullptr;
    const int size = NetManager_GetSentWire(0, &wire);
    ASSERT_EQ(size, int(message.size()));
    EXPECT_EQ(GI_U32(wire), 0u) << "from the server";
    // The body starts after the eight-byte header and must reach the player unchanged.
    EXPECT_EQ(std::memcmp(wire + 8, body.data(), body.size()), 0);
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->broken, 0) << "the server applies none";
}

// The type-table line: the number of defined types and an FNV-1a digest over
// "id name;" of each in id order, an entry longer than 95 characters counted
// as its first 95 and a zero byte; a type registered or removed changes it.
TEST_F(GameItemsTest, TheTaskTypeLineDigestsEveryDefinedTypeInIdOrder) {
    // Works the digest out again from the type table itself, so the test needs no fixed value and
    // holds whatever types are registered. The two constants are the FNV-1a 32-bit offset basis
    // and prime.
    auto expected = []() {
        uint32_t hash = 2166136261u;
        int count = 0;
        for (int type = 0; type < QTASK_MAX_TYPES; type++) {
            if (!TaskType_IsDefined(type)) continue;
            const char* name = TaskType_GetName(uint16_t(type));
            std::string entry = std::to_string(type) + " " + (name != nullptr ? name : "") + ";";
            // A cut entry adds 96 bytes to the digest: its first 95 characters and one zero byte.
            // An entry of exactly 95 is hashed whole, without the zero.
            if (entry.size() > 95) entry = entry.substr(0, 95) + std::string(1, '\0');
            // FNV-1a takes the exclusive or first and multiplies afterwards. The cast keeps a
            // character above 127 from being sign-extended into the upper bits.
            for (char c : entry) hash = (hash ^ uint8_t(c)) * 16777619u;
            count++;
        }
        char head[64];
        std::snprintf(head, sizeof(head), "Task types: %d, table %08x;", count, hash);
        return std::string(head);
    };
    auto line = []() {
        char text[256];
        NetworkGameItem_DescribeTaskTypes(text, sizeof(text));
        std::string all(text);
        // Only the text up to the first semicolon is compared. Without a semicolon, npos + 1 wraps
        // to 0 and the result is empty, which fails the comparison.
        return all.substr(0, all.find(';') + 1);
    };
    const std::string before = line();
    EXPECT_EQ(before, expected());
    // Around the 95-character cut whatever digits the new type's id has, and well past it.
    std::vector<std::string> names = {"GameItemsShortType", std::string(120, 'L')};
    // An entry is the id's digits, a space, the name and a semicolon. With a three-digit id a name
    // of 90 gives exactly 95 and 91 is cut; with one digit the edge lies at 92 and 93, with five
    // at 88 and 89. Lengths 88 to 94 thus cover both sides for any 16-bit id.
    for (size_t length = 88; length <= 94; length++) names.push_back(std::string(length, 'B'));
    for (const std::string& name : names) {
        uint16_t type = TaskType_Create(0, sizeof(QTask), name.c_str(), QTask_GetTypeID());
        EXPECT_EQ(line(), expected()) << name;
        EXPECT_NE(line(), before) << name;
        // The type is deleted before the next name is tried, so every round starts from the same
        // table and the line must return to its first value.
        TaskType_Delete(type);
        EXPECT_EQ(line(), before) << name;
    }
}
