// The network game items: the table, the snapshots the server sends and their
// reconciliation on a client.
#include "net/gameitem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byteorder.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "game/netmission.h"
#include "objects/door.h"
#include "objects/levelobjects.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/gunpickup.h"
#include "weapons/proximitymine.h"

uint16_t NetworkGMGameItem_Event = QTASK_EVENT_UNDEFINED;
uint16_t NetworkGIUpdate_Event = QTASK_EVENT_UNDEFINED;
uint16_t NetworkGIGetItemData_Event = QTASK_EVENT_UNDEFINED;
uint16_t NetworkGameItem_Type = QTASK_TYPE_UNDEFINED;
int32_t NetworkGameItem_MessageCode = -1;

namespace {

constexpr uint32_t GAMEITEM_CODE = NetMessage_Code("GMIM");
// Code and body of one game message at most.
constexpr int32_t GAMEITEM_MESSAGE_ROOM = NETMESSAGE_MAX_BYTES - NETMESSAGE_PREFIX_BYTES;
constexpr int32_t GAMEITEM_RECORD_ROOM = GAMEITEM_MESSAGE_ROOM - NETWORKGAMEITEM_MESSAGE_HEAD - NETWORKGAMEITEM_MESSAGE_TAIL;
// Messages of one snapshot at most (the seen-set is a 32-bit mask).
constexpr int32_t GAMEITEM_MAX_PARTS = 32;

// Record bytes a message carries at most (tests lower it to see a split).
int32_t gameitem_recordRoom = GAMEITEM_RECORD_ROOM;

NetworkGameItem* gameitem_instance;
// The table used while no network manager's item task exists.
NetworkGameItemEntry gameitem_ownEntries[NETWORKGAMEITEM_MAX];
NetworkGameItem gameitem_own;

void GameItem_ClearEntries(NetworkGameItemEntry* entries) {
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        entries[i].nID = 0;
        entries[i].ptObjectQTaskRef = nullptr;
        entries[i].nDataSize = 0;
        entries[i].isStale = 1;
    }
}

void GameItem_InitTable(NetworkGameItem* t, NetworkGameItemEntry* entries) {
    t->nNextID = 1;
    t->nCount = 0;
    t->nTotalSize = 0;
    t->aItems = entries;
    t->applyTime = 0;
    t->applyPartsSeen = 0;
    t->applyParts = 0;
    GameItem_ClearEntries(entries);
}

// Lets go of the reference only: the object lives on.
void GameItem_ReleaseRef(NetworkGameItemEntry* e) {
    if (e->ptObjectQTaskRef != nullptr) Task_ReleaseRef(e->ptObjectQTaskRef);
    e->ptObjectQTaskRef = nullptr;
}

void GameItem_ReleaseAll(NetworkGameItem* t) {
    if (t->aItems == nullptr) return;
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        GameItem_ReleaseRef(&t->aItems[i]);
    }
}

QTask* GameItem_Object(const NetworkGameItemEntry& e) {
    return e.nID != 0 ? QTaskRef_GetTask(e.ptObjectQTaskRef) : nullptr;
}

bool GameItem_Is(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}

bool GameItem_IdInUse(const NetworkGameItem* t, int32_t id) {
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        if (t->aItems[i].nID == id) return true;
    }
    return false;
}

// The next free id from the counter on; the counter moves past it.
int32_t GameItem_NextFreeId(NetworkGameItem* t) {
    int32_t id = t->nNextID;
    for (int32_t tries = 0; tries < NETWORKGAMEITEM_MAX_ID; tries++) {
        if (id < 1 || id > NETWORKGAMEITEM_MAX_ID) id = 1;
        if (!GameItem_IdInUse(t, id)) break;
        id++;
    }
    t->nNextID = uint16_t(id >= NETWORKGAMEITEM_MAX_ID ? 1 : id + 1);
    return id;
}

// The data size a record of this kind has; 0 for kinds that are no game item.
int32_t GameItem_KindSize(uint16_t kind) {
    if (kind >= QTASK_MAX_TYPES || !TaskType_IsDefined(kind)) return 0;
    struct Row {
        uint16_t type;
        int32_t size;
    };
    const Row rows[] = {{Door_Type, DOOR_ITEM_DATA_SIZE},
                        {Glass_Type, 1},
                        {GunPickup_Type, GUNPICKUP_ITEM_DATA_SIZE},
                        {Bomb_Type, BOMB_ITEM_DATA_SIZE},
                        {Mine_Type, MINE_ITEM_DATA_SIZE}};
    for (const Row& r : rows) {
        if (r.type != QTASK_TYPE_UNDEFINED && TaskType_IsA(kind, r.type)) return r.size;
    }
    return 0;
}

void GameItem_PutHeader(uint8_t* out, int32_t id, int32_t dataSize, uint16_t kind) {
    Byte_WriteU16LE(out, uint16_t(id));
    Byte_WriteU16LE(out + 2, uint16_t(dataSize));
    Byte_WriteU16LE(out + 4, kind);
}

// A record naming an item this peer has: the object takes its data.
void GameItem_Update(QTask* object, const uint8_t* record) {
    const uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    if (NetworkGIUpdate_Event >= QTASK_MAX_EVENTS) return;
    if (GameItem_Is(object, Door_Type)) {
        DoorItemData d{data[0], data[1]};
        Task_SendEvent(object, NetworkGIUpdate_Event, &d);
    } else if (GameItem_Is(object, Glass_Type)) {
        uint8_t broken = data[0];
        Task_SendEvent(object, NetworkGIUpdate_Event, &broken);
    } else {
        Task_SendEvent(object, NetworkGIUpdate_Event, const_cast<uint8_t*>(record));
    }
}

// A record naming an item this peer lacks: pickups, mines and bombs are
// created under the record's id; other kinds are left alone.
int GameItem_Create(NetworkGameItem* t, const uint8_t* record, int32_t size, int32_t id, uint16_t kind) {
    const bool pickup = GunPickup_Type != QTASK_TYPE_UNDEFINED && kind == GunPickup_Type;
    const bool mine = Mine_Type != QTASK_TYPE_UNDEFINED && kind == Mine_Type;
    const bool bomb = Bomb_Type != QTASK_TYPE_UNDEFINED && kind == Bomb_Type;
    if (!pickup && !mine && !bomb) return 0;
    if (id < 1 || id > NETWORKGAMEITEM_MAX_ID) return 0;
    if (t->nCount >= NETWORKGAMEITEM_MAX) {
        NetManager_Log("NetworkGameItem: table full, item %d not created\n", id);
        return 0;
    }
    if (pickup) return GunPickup_ApplyItemRecord(record, size);
    if (mine) return ProximityMine_ApplyItemRecord(record, size);
    BombItemData check{};
    if (!Bomb_ReadItemRecord(record, size, nullptr, &check)) return 0;
    return C4Bomb_CreateFromNetwork(id, record + NETWORKGAMEITEM_RECORD_HEADER, BOMB_ITEM_DATA_SIZE) != nullptr ? 1 : 0;
}

// Every used entry whose object is not a door waits to be named again.
void GameItem_Flag(NetworkGameItem* t) {
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        NetworkGameItemEntry& e = t->aItems[i];
        if (e.nID != 0 && !GameItem_Is(GameItem_Object(e), Door_Type)) e.isStale = 1;
    }
}

// Items that no message of the snapshot named leave with their objects.
void GameItem_Sweep(NetworkGameItem* t) {
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        NetworkGameItemEntry& e = t->aItems[i];
        if (e.nID == 0 || e.isStale == 0) continue;
        const int32_t id = e.nID;
        QTask* object = GameItem_Object(e);
        if (GameItem_Is(object, Door_Type)) continue;
        if (object != nullptr) Task_Delete(object);
        // An object that did not take itself out (or is already gone) is taken out here.
        if (t->aItems[i].nID == id) NetworkGameItem_Remove(id);
    }
}

// One line naming the task-type table: the kinds of the records are task-type
// ids, so every peer must have registered the same types in the same order.
void GameItem_LogTaskTypes() {
    char line[256];
    NetworkGameItem_DescribeTaskTypes(line, sizeof(line));
    NetManager_Log("%s\n", line);
}

void GameItem_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(NetworkGameItem_Type, QTASK_EVENT_CREATE, task, data);
    NetworkGameItem* t = reinterpret_cast<NetworkGameItem*>(task);
    auto* entries = static_cast<NetworkGameItemEntry*>(std::calloc(NETWORKGAMEITEM_MAX, sizeof(NetworkGameItemEntry)));
    GameItem_InitTable(t, entries);
    if (entries == nullptr) return;
    gameitem_instance = t;
    GameItem_LogTaskTypes();
}

void GameItem_DeleteHandler(QTask* task, void* data) {
    NetworkGameItem* t = reinterpret_cast<NetworkGameItem*>(task);
    GameItem_ReleaseAll(t);
    std::free(t->aItems);
    t->aItems = nullptr;
    if (gameitem_instance == t) gameitem_instance = nullptr;
    TaskType_CallBaseHandler(NetworkGameItem_Type, QTASK_EVENT_DELETE, task, data);
}

// 'GMIM' on this peer: only a client applies it, and only from the server.
void GameItem_MessageHandler(QTask* task, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    if (event == nullptr || event->message == nullptr || event->length < NETMESSAGE_HEADER_BYTES) return;
    if (event->localClient <= 0) return;
    if (event->sender != 0) {
        NetManager_Log("NetworkGameItem: snapshot from client [%d] ignored\n", event->sender);
        return;
    }
    if (gameitem_instance != reinterpret_cast<NetworkGameItem*>(task)) return;
    NetworkGameItem_ApplySnapshot(event->message + NETMESSAGE_PREFIX_BYTES, event->length - NETMESSAGE_PREFIX_BYTES);
}

struct GameItemSendTarget {
    int32_t destination;
};

void GameItem_SendOne(const uint8_t* message, int32_t size, void* user) {
    const GameItemSendTarget* target = static_cast<const GameItemSendTarget*>(user);
    NetManager_SendMessage(message, size, 0, target->destination, NETMESSAGE_UNGUARANTEED);
}

}  // namespace

// --- Registration ------------------------------------------------------------------------------

void NetworkGameItem_Register() {
    NetworkGMGameItem_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "NetworkGM-GameItem");
    NetworkGIUpdate_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "NetworkGI-Update");
    NetworkGIGetItemData_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "NetworkGI-GetItemData");
    NetworkGameItem_Type =
        TaskType_Create(0, int32_t(sizeof(NetworkGameItem)), "NetworkGameItem", QTask_GetTypeID());
    TaskType_SetHandler(NetworkGameItem_Type, QTASK_EVENT_CREATE, GameItem_CreateHandler);
    TaskType_SetHandler(NetworkGameItem_Type, QTASK_EVENT_DELETE, GameItem_DeleteHandler);
    TaskType_SetHandler(NetworkGameItem_Type, NetworkGMGameItem_Event, GameItem_MessageHandler);
    if (NetManager_FindGameMessage(GAMEITEM_CODE) == NETMESSAGE_NO_EVENT) {
        NetworkGameItem_MessageCode = NetManager_RegisterGameMessage(GAMEITEM_CODE, NetworkGMGameItem_Event, 0);
    }
    GameItem_ReleaseAll(&gameitem_own);
    GameItem_InitTable(&gameitem_own, gameitem_ownEntries);
}

// Unregister the game-message code of NetworkGameItem, delete events NetworkGM-GameItem, NetworkGI-Update, NetworkGI-GetItemData and type NetworkGameItem.
void NetworkGameItem_DeleteMessageEventsAndType() {
    if (NetworkGameItem_MessageCode != -1) NetworkGameMessage_Unregister(NetworkGameItem_MessageCode);
    NetworkGameItem_MessageCode = -1;
    TaskEvent_DeleteAndClear(&NetworkGMGameItem_Event);
    TaskEvent_DeleteAndClear(&NetworkGIUpdate_Event);
    TaskEvent_DeleteAndClear(&NetworkGIGetItemData_Event);
    TaskType_DeleteAndClear(&NetworkGameItem_Type);
    GameItem_ReleaseAll(&gameitem_own);
    GameItem_InitTable(&gameitem_own, gameitem_ownEntries);
}

void NetworkGameItem_DescribeTaskTypes(char* out, size_t size) {
    if (out == nullptr || size == 0) return;
    // FNV-1a over "id name;" of every defined type, in id order.
    uint32_t hash = 2166136261u;
    int32_t count = 0;
    // Each entry as a 96-byte buffer holds it: a longer one is cut to its
    // first 95 characters and the terminating zero. The bytes go straight
    // into the hash (a manager is made for every game, and formatting every
    // type's entry was most of its making).
    constexpr int kEntrySize = 96;
    for (int type = 0; type < QTASK_MAX_TYPES; type++) {
        if (!TaskType_IsDefined(type)) continue;
        const char* name = TaskType_GetName(uint16_t(type));
        char digits[12];
        int digitCount = 0;
        for (int value = type; digitCount == 0 || value > 0; value /= 10) digits[digitCount++] = char('0' + value % 10);
        int taken = 0;
        auto add = [&](char c) {
            if (taken < kEntrySize - 1) hash = (hash ^ uint8_t(c)) * 16777619u;
            taken++;
        };
        while (digitCount > 0) add(digits[--digitCount]);
        add(' ');
        for (const char* c = name != nullptr ? name : ""; *c != '\0'; c++) add(*c);
        add(';');
        if (taken >= kEntrySize) hash = (hash ^ 0u) * 16777619u;
        count++;
    }
    std::snprintf(out, size, "Task types: %d, table %08x; Door %d, Glass %d, GunPickup %d, Bomb %d, Mine %d", count,
                  hash, Door_Type, Glass_Type, GunPickup_Type, Bomb_Type, Mine_Type);
}

NetworkGameItem* NetworkGameItem_Get() {
    if (gameitem_instance != nullptr) return gameitem_instance;
    if (gameitem_own.aItems == nullptr) GameItem_InitTable(&gameitem_own, gameitem_ownEntries);
    return &gameitem_own;
}

void NetworkGameItem_ResetTable() {
    GameItem_ReleaseAll(&gameitem_own);
    GameItem_InitTable(&gameitem_own, gameitem_ownEntries);
}

void NetworkGameItem_ResetStandIns() {
    NetworkGameItem_ResetTable();
    NetworkClient_SetPendingSwap(-1, -1);
    NetworkMission_SetBombIndicator(nullptr);
    NetworkMission_SetBombResetTime(0);
    NetworkMission_SetAttackingTeam(-1);
}

// --- The table ---------------------------------------------------------------------------------

int32_t NetworkGameItem_Add(QTask* object, int32_t dataSize, int32_t presetId) {
    NetworkGameItem* t = NetworkGameItem_Get();
    if (object == nullptr || dataSize < 0 || presetId > NETWORKGAMEITEM_MAX_ID) return -1;
    if (presetId > 0 && GameItem_IdInUse(t, presetId)) return -1;
    NetworkGameItemEntry* slot = nullptr;
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX && slot == nullptr; i++) {
        if (t->aItems[i].nID == 0) slot = &t->aItems[i];
    }
    if (slot == nullptr) {
        NetManager_Log("NetworkGameItem: more than %d game items, one left out\n", NETWORKGAMEITEM_MAX);
        return -1;
    }
    const int32_t id = presetId > 0 ? presetId : GameItem_NextFreeId(t);
    slot->nID = uint16_t(id);
    GameItem_ReleaseRef(slot);
    slot->ptObjectQTaskRef = Task_NewRef(object);
    slot->nDataSize = uint16_t(dataSize);
    slot->isStale = 0;
    t->nCount++;
    t->nTotalSize = uint16_t(t->nTotalSize + dataSize + NETWORKGAMEITEM_RECORD_HEADER);
    return id;
}

void NetworkGameItem_Remove(int32_t id) {
    NetworkGameItem* t = NetworkGameItem_Get();
    NetworkGameItemEntry* e = NetworkGameItem_FindItem(id);
    if (e == nullptr) return;
    GameItem_ReleaseRef(e);
    e->nID = 0;
    e->isStale = 1;
    t->nTotalSize = uint16_t(t->nTotalSize - (e->nDataSize + NETWORKGAMEITEM_RECORD_HEADER));
    e->nDataSize = 0;
    t->nCount--;
    if (t->nCount == 0) t->nNextID = 1;
}

NetworkGameItemEntry* NetworkGameItem_FindItem(int32_t id) {
    if (id < 1 || id > 65535) return nullptr;
    NetworkGameItem* t = NetworkGameItem_Get();
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        if (t->aItems[i].nID == id) return &t->aItems[i];
    }
    return nullptr;
}

QTask* NetworkGameItem_GetObject(int32_t id) {
    const NetworkGameItemEntry* e = NetworkGameItem_FindItem(id);
    return e != nullptr ? GameItem_Object(*e) : nullptr;
}

int32_t NetworkGameItem_TakeNextID() { return GameItem_NextFreeId(NetworkGameItem_Get()); }

/*
NetworkGameItem_WriteRecord: the object's own answer to NetworkGI-GetItemData
in the record its kind has on the wire.
*/
int32_t NetworkGameItem_WriteRecord(int32_t id, uint8_t* out, int32_t room) {
    const NetworkGameItemEntry* e = NetworkGameItem_FindItem(id);
    QTask* object = e != nullptr ? GameItem_Object(*e) : nullptr;
    if (object == nullptr || out == nullptr || NetworkGIGetItemData_Event >= QTASK_MAX_EVENTS) return 0;
    if (GameItem_Is(object, Door_Type)) {
        if (room < NETWORKGAMEITEM_RECORD_HEADER + DOOR_ITEM_DATA_SIZE) return 0;
        DoorItemData d{};
        Task_SendEvent(object, NetworkGIGetItemData_Event, &d);
        GameItem_PutHeader(out, id, DOOR_ITEM_DATA_SIZE, object->type);
        out[6] = d.isLocked != 0 ? 1 : 0;
        out[7] = d.isOpen != 0 ? 1 : 0;
        return NETWORKGAMEITEM_RECORD_HEADER + DOOR_ITEM_DATA_SIZE;
    }
    if (GameItem_Is(object, Glass_Type)) {
        if (room < NETWORKGAMEITEM_RECORD_HEADER + 1) return 0;
        uint8_t broken = 0;
        Task_SendEvent(object, NetworkGIGetItemData_Event, &broken);
        GameItem_PutHeader(out, id, 1, object->type);
        out[6] = broken != 0 ? 1 : 0;
        return NETWORKGAMEITEM_RECORD_HEADER + 1;
    }
    if (GameItem_Is(object, GunPickup_Type)) {
        GunPickupItemData d{};
        Task_SendEvent(object, NetworkGIGetItemData_Event, &d);
        return GunPickup_WriteItemRecord(id, GunPickup_Type, &d, out, room);
    }
    if (Bomb_FromTask(object) != nullptr) {
        BombItemData d{};
        Task_SendEvent(object, NetworkGIGetItemData_Event, &d);
        return Bomb_WriteItemRecord(id, &d, out, room);
    }
    if (Mine_FromTask(object) != nullptr) {
        MineItemData d{};
        Task_SendEvent(object, NetworkGIGetItemData_Event, &d);
        return Mine_WriteItemRecord(id, &d, out, room);
    }
    return 0;
}

// --- Snapshots ---------------------------------------------------------------------------------

/*
NetworkGameItem_BuildSnapshot: the records in table order, as many whole
records to a message as fit; every message carries the snapshot's time and
its place among the messages.
*/
int32_t NetworkGameItem_BuildSnapshot(int32_t netTime, NetworkGameItemSink send, void* user) {
    NetworkGameItem* t = NetworkGameItem_Get();
    if (send == nullptr) return 0;
    // First pass: where each message begins, so that each knows the count.
    int32_t starts[GAMEITEM_MAX_PARTS + 1];
    int32_t parts = 0;
    const int32_t limit = gameitem_recordRoom;
    int32_t used = limit;
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        const NetworkGameItemEntry& e = t->aItems[i];
        if (GameItem_Object(e) == nullptr) continue;
        const int32_t size = e.nDataSize + NETWORKGAMEITEM_RECORD_HEADER;
        if (used + size > limit) {
            if (parts == GAMEITEM_MAX_PARTS) break;
            starts[parts++] = i;
            used = 0;
        }
        used += size;
    }
    if (parts == 0) starts[parts++] = NETWORKGAMEITEM_MAX;
    starts[parts] = NETWORKGAMEITEM_MAX;

    uint8_t message[GAMEITEM_MESSAGE_ROOM];
    for (int32_t part = 0; part < parts; part++) {
        std::memset(message, 0, sizeof(message));
        Byte_WriteU32LE(message, GAMEITEM_CODE);
        Byte_WriteU32LE(message + 4, uint32_t(netTime));
        message[10] = uint8_t(part);
        message[11] = uint8_t(parts);
        int32_t at = NETWORKGAMEITEM_MESSAGE_HEAD;
        int32_t count = 0;
        for (int32_t i = starts[part]; i < starts[part + 1]; i++) {
            const NetworkGameItemEntry& e = t->aItems[i];
            if (GameItem_Object(e) == nullptr) continue;
            const int32_t room = NETWORKGAMEITEM_MESSAGE_HEAD + limit - at;
            const int32_t written = NetworkGameItem_WriteRecord(e.nID, message + at, room);
            if (written <= 0) continue;
            at += written;
            count++;
        }
        Byte_WriteU16LE(message + 8, uint16_t(count));
        send(message, at + NETWORKGAMEITEM_MESSAGE_TAIL, user);
    }
    return parts;
}

void NetworkGameItem_SetRecordRoom(int32_t bytes) {
    gameitem_recordRoom = bytes >= NETWORKGAMEITEM_RECORD_HEADER + 1 && bytes < GAMEITEM_RECORD_ROOM ? bytes : GAMEITEM_RECORD_ROOM;
}

void NetworkGameItem_SendSnapshot(int32_t destination) {
    GameItemSendTarget target{destination};
    NetworkGameItem_BuildSnapshot(NetManager_GetNetTime(), GameItem_SendOne, &target);
}

int NetworkGameItem_SendSnapshotIfDue(int32_t destination, int32_t* last, uint32_t now) {
    if (destination == 0 || last == nullptr) return 0;
    if (*last != -1 && now - uint32_t(*last) <= NETWORKGAMEITEM_SNAPSHOT_MS) return 0;
    NetworkGameItem_SendSnapshot(destination);
    *last = int32_t(now);
    return 1;
}

/*
NetworkGameItem_ApplySnapshot: the first message of a snapshot flags every
item but the doors; each record updates the item it names or creates a
pickup, mine or bomb; once every message of the snapshot has come, the
items still flagged are deleted. Records that overrun the message, whose
size is not their kind's, or whose kind is no game item are skipped.
*/
int32_t NetworkGameItem_ApplySnapshot(const uint8_t* body, int32_t size) {
    NetworkGameItem* t = NetworkGameItem_Get();
    if (body == nullptr || size < NETWORKGAMEITEM_MESSAGE_HEAD || Byte_ReadU32LE(body) != GAMEITEM_CODE) return 0;
    const int32_t netTime = int32_t(Byte_ReadU32LE(body + 4));
    const int32_t count = Byte_ReadU16LE(body + 8);
    int32_t part = body[10];
    int32_t parts = body[11];
    if (parts <= 1) {
        parts = 1;
        part = 0;
    }
    if (parts > GAMEITEM_MAX_PARTS || part >= parts) return 0;
    if (part == 0) {
        GameItem_Flag(t);
        t->applyTime = netTime;
        t->applyParts = parts;
        t->applyPartsSeen = 0;
    } else if (t->applyTime != netTime || t->applyParts != parts) {
        // A message of a snapshot whose first one was lost: its records
        // still count, but nothing is deleted on its word.
        t->applyParts = 0;
    }

    int32_t taken = 0;
    int32_t at = NETWORKGAMEITEM_MESSAGE_HEAD;
    for (int32_t r = 0; r < count; r++) {
        if (size - at < NETWORKGAMEITEM_RECORD_HEADER) break;
        const uint8_t* record = body + at;
        const int32_t id = Byte_ReadU16LE(record);
        const int32_t dataSize = Byte_ReadU16LE(record + 2);
        const uint16_t kind = Byte_ReadU16LE(record + 4);
        const int32_t recordSize = NETWORKGAMEITEM_RECORD_HEADER + dataSize;
        if (recordSize > size - at) break;
        at += recordSize;
        if (GameItem_KindSize(kind) != dataSize) continue;
        NetworkGameItemEntry* e = NetworkGameItem_FindItem(id);
        if (e != nullptr) {
            QTask* object = GameItem_Object(*e);
            if (object == nullptr || object->type != kind || e->nDataSize != dataSize) continue;
            GameItem_Update(object, record);
            // The update may have deleted the object; look again.
            if (NetworkGameItemEntry* again = NetworkGameItem_FindItem(id)) again->isStale = 0;
            taken++;
        } else if (GameItem_Create(t, record, recordSize, id, kind)) {
            if (NetworkGameItemEntry* made = NetworkGameItem_FindItem(id)) made->isStale = 0;
            taken++;
        }
    }

    if (t->applyParts == parts && t->applyTime == netTime) {
        t->applyPartsSeen |= 1u << part;
        const uint32_t all = parts >= 32 ? 0xFFFFFFFFu : (1u << parts) - 1u;
        if (t->applyPartsSeen == all) {
            GameItem_Sweep(t);
            t->applyParts = 0;
            t->applyPartsSeen = 0;
        }
    }
    return taken;
}
