// The network game items: level objects and loose objects whose state must
// look the same on every peer (doors, glass panes, gun pickups, placed C4
// bombs and proximity mines). One table of 256 entries gives each a 16-bit id
// that every peer uses for the same object; the server sends each client a
// snapshot of all records every 3 s ('GMIM'), and a client reconciles its own
// table with it.
//
// 'GMIM' body (after the game-message prefix, little-endian):
//   0  4  code
//   4  4  the sender's network time when the snapshot was built
//   8  2  number of records that follow
//  10  1  index of this message within its snapshot (0 first)
//  11  1  number of messages of the snapshot (0 or 1: the snapshot is whole)
//  12  n  records {u16 id, u16 data size, u16 kind = task-type id, data}
//      4  zero
// A snapshot whose records do not fit into one game message is sent as
// several messages, each with whole records and the same time; a client
// deletes an item only when it was missing from every message of one
// snapshot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qtask.h"

constexpr int32_t NETWORKGAMEITEM_MAX = 256;
// Ids run from 1 to this and then start again at 1, skipping ids in use (the
// objects keep their id in a signed 16-bit field where -1 means none).
constexpr int32_t NETWORKGAMEITEM_MAX_ID = 32767;
constexpr int32_t NETWORKGAMEITEM_RECORD_HEADER = 6;
constexpr int32_t NETWORKGAMEITEM_MESSAGE_HEAD = 12;
constexpr int32_t NETWORKGAMEITEM_MESSAGE_TAIL = 4;
constexpr uint32_t NETWORKGAMEITEM_SNAPSHOT_MS = 3000;

struct NetworkGameItemEntry {
    uint16_t nID;                // 0: free entry
    QTaskRef* ptObjectQTaskRef;  // weak: cleared when the object is deleted
    uint16_t nDataSize;
    uint32_t isStale;
};

struct NetworkGameItem {
    QTask header;
    uint16_t nNextID;
    uint16_t nCount;
    uint16_t nTotalSize;  // sum of (data size + 6) over the used entries
    NetworkGameItemEntry* aItems;
    // The snapshot being applied: its time and the messages of it seen so far.
    int32_t applyTime;
    uint32_t applyPartsSeen;
    int32_t applyParts;
};

extern uint16_t NetworkGMGameItem_Event;
extern uint16_t NetworkGIUpdate_Event;
extern uint16_t NetworkGIGetItemData_Event;
extern uint16_t NetworkGameItem_Type;
extern int32_t NetworkGameItem_MessageCode;

// The events, the task type and the 'GMIM' code; the reverse.
void NetworkGameItem_Register();
void NetworkGameItem_DeleteMessageEventsAndType();

// "Task types: N, table HASH; Door D, Glass G, GunPickup P, Bomb B, Mine M":
// the task-type table in one line (the network log shows it when the item
// task starts), equal on peers that registered the same types in the same order.
void NetworkGameItem_DescribeTaskTypes(char* out, size_t size);

// The table of the network manager's item task; without a network manager
// (tools and tests that build objects on their own) a table of the module's.
NetworkGameItem* NetworkGameItem_Get();

// An object enters the table under presetId, or, when presetId is 0 or
// less, under the next free id. Returns the id; -1 when presetId is in use or
// out of range, or when the table is full (logged: a peer's records must not
// end the program).
int32_t NetworkGameItem_Add(QTask* object, int32_t dataSize, int32_t presetId);
void NetworkGameItem_Remove(int32_t id);
NetworkGameItemEntry* NetworkGameItem_FindItem(int32_t id);
QTask* NetworkGameItem_GetObject(int32_t id);
// Reserves the next free id (the server's id for a dropped weapon that every
// peer creates from one message).
int32_t NetworkGameItem_TakeNextID();

// An item's record (header and data) as a snapshot carries it: the bytes
// written, 0 for an id without a live object, a kind without a record, or
// room short.
int32_t NetworkGameItem_WriteRecord(int32_t id, uint8_t* out, int32_t room);

// Builds the snapshot of the table at netTime and hands each 'GMIM' message
// (code first) to `send`. Returns the number of messages.
using NetworkGameItemSink = void (*)(const uint8_t* message, int32_t size, void* user);
int32_t NetworkGameItem_BuildSnapshot(int32_t netTime, NetworkGameItemSink send, void* user);
// The record bytes one message carries at most; 0 (or anything not below the
// game message's own limit) restores that limit. For tests of the splitting.
void NetworkGameItem_SetRecordRoom(int32_t bytes);
// Sends the snapshot to one client, not guaranteed.
void NetworkGameItem_SendSnapshot(int32_t destination);
// The server's per-client pace: the first snapshot at once, then one when
// more than 3000 ms have passed. `last` is the client's record of it (-1:
// none yet). Returns 1 when a snapshot went out.
int NetworkGameItem_SendSnapshotIfDue(int32_t destination, int32_t* last, uint32_t now);

// Applies one 'GMIM' body (code first) to this peer's table. Returns the
// number of records taken (updated or created).
int32_t NetworkGameItem_ApplySnapshot(const uint8_t* body, int32_t size);

// Empties the module's own table (tools and tests).
void NetworkGameItem_ResetTable();
// Forgets the items, the bomb objective, the attacking team and the pending
// swap: a clean multiplayer state for tools, tests and benchmarks.
void NetworkGameItem_ResetStandIns();
