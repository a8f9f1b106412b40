// Fuzz entry: a client's reconciliation of a game-item snapshot ('GMIM').
// Each input is the body of one snapshot message after its code: it is
// applied to a table holding a door, two glass panes, a proximity mine and a
// gun pickup of this peer (bit 0 of the first byte: stamp the running
// program's task-type numbers into the kinds of the records, so that records
// reach the items). No input may end the program; the door must survive and
// the table must stay consistent (its count, its byte total, no id 0 in
// use). The table's own snapshot is then built and applied back: every item
// is named in it, so none may go, and building it again gives the same
// bytes. Everything an input made is deleted again.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "objects/door.h"
#include "objects/levelobjects.h"
#include "weapons/bomb.h"
#include "weapons/explosive.h"
#include "weapons/gunpickup.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

namespace {

QTask* fuzzitems_level;
int32_t fuzzitems_rifle = -1;

void FuzzItems_Start() {
    fuzzweapons::Start("tv_fuzz_gameitems", {"weapons"});
    Game_SetMode(1);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzitems_level = Level_Create(nullptr);
    if (const WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE")) fuzzitems_rifle = rifle->id;
}

// The items of this peer, in table order: door, pane, pane, mine, pickup.
void FuzzItems_Populate() {
    Task_Create(Door_Type, fuzzitems_level, nullptr);
    Task_Create(Glass_Type, fuzzitems_level, nullptr);
    Task_Create(Glass_Type, fuzzitems_level, nullptr);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    const Vec3d at{4096.0, 0.0, 0.0};
    Mine_Create(fuzzitems_level, &at, &identity, nullptr, 30, 1.0f, 2.0f, 3.0f, 0);
    if (fuzzitems_rifle >= 0) {
        const GunPickupItemData pickup{fuzzitems_rifle, 10, {20, 0}, Vec3d{8192.0, 0.0, 0.0}};
        GunPickup_CreateFromNetwork(&pickup, 0);
    }
}

void FuzzItems_CheckTable() {
    const NetworkGameItem* t = NetworkGameItem_Get();
    int32_t count = 0, total = 0, doors = 0;
    for (int32_t i = 0; i < NETWORKGAMEITEM_MAX; i++) {
        const NetworkGameItemEntry& e = t->aItems[i];
        if (e.nID == 0) continue;
        count++;
        total += e.nDataSize + NETWORKGAMEITEM_RECORD_HEADER;
        const QTask* object = QTaskRef_GetTask(e.ptObjectQTaskRef);
        if (object != nullptr && TaskType_IsA(object->type, Door_Type)) doors++;
        for (int32_t j = i + 1; j < NETWORKGAMEITEM_MAX; j++) {
            if (t->aItems[j].nID == e.nID) __builtin_trap();
        }
    }
    if (count != t->nCount || total != t->nTotalSize || doors != 1) __builtin_trap();
}

struct FuzzItems_Messages {
    std::vector<std::vector<uint8_t>> list;
};
void FuzzItems_Collect(const uint8_t* message, int32_t size, void* user) {
    static_cast<FuzzItems_Messages*>(user)->list.emplace_back(message, message + size);
}

void FuzzItems_Apply(const uint8_t* data, size_t size) {
    std::vector<uint8_t> body = {'M', 'I', 'M', 'G'};
    body.insert(body.end(), data + 1, data + size);
    if ((data[0] & 1) != 0) {
        // Walk the records as the counts say and stamp a kind the table knows.
        const uint16_t kinds[] = {Door_Type, Glass_Type, Mine_Type, GunPickup_Type, Bomb_Type};
        size_t at = 12;
        for (int r = 0; at + 6 <= body.size(); r++) {
            const uint16_t kind = kinds[body[at] % 5];
            body[at + 4] = uint8_t(kind);
            body[at + 5] = uint8_t(kind >> 8);
            at += 6 + size_t(body[at + 2] | body[at + 3] << 8);
        }
    }
    NetworkGameItem_ApplySnapshot(body.data(), int32_t(body.size()));
    FuzzItems_CheckTable();

    // Read-write-read: the table's own snapshot names every item it has.
    const int32_t before = NetworkGameItem_Get()->nCount;
    FuzzItems_Messages first;
    NetworkGameItem_BuildSnapshot(1, FuzzItems_Collect, &first);
    for (const std::vector<uint8_t>& m : first.list) NetworkGameItem_ApplySnapshot(m.data(), int32_t(m.size()));
    FuzzItems_CheckTable();
    if (NetworkGameItem_Get()->nCount != before) __builtin_trap();
    FuzzItems_Messages second;
    NetworkGameItem_BuildSnapshot(1, FuzzItems_Collect, &second);
    if (second.list != first.list) __builtin_trap();
}

void FuzzItems_Clear() {
    while (QTask* child = Task_GetFirstChild(fuzzitems_level)) Task_Delete(child);
    Explosive_DeleteAll();
    NetworkGameItem_ResetStandIns();
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzItems_Start();
        started = true;
    }
    if (size < 1 || size > 4096) return 0;
    try {
        FuzzItems_Populate();
        FuzzItems_Apply(data, size);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    FuzzItems_Clear();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
