// Fuzz entry: the network item records of placed bombs and mines. The first
// byte chooses: bit 0 clear a bomb's record, set a mine's; bit 1 stamps the
// running program's Bomb or Mine type number into the header. A record that
// is read is written back and read again, and must give the same values;
// the charge it describes is then made where the record says (with its arm
// and explode times for a bomb), asked for its own record by the item table
// (its place must come back unchanged), told of a body at that place and
// run a few steps. No input may end the program; what a record made (and
// what a charge that went off left in the level) is deleted again.
#include <cstdint>
#include <cstring>

#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "net/netmanager.h"
#include "weapons/bomb.h"
#include "weapons/explosive.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

namespace {

QTask* fuzzcharge_level;

void FuzzCharge_Start() {
    fuzzweapons::Start("tv_fuzz_chargeitem", {"weapons"});
    Game_SetMode(1);
    NetManager_SetServer(1);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzcharge_level = Level_Create(nullptr);
}

// The same place by value (a -0.0 read may come back as 0.0).
bool FuzzCharge_Same(const Vec3d& a, const Vec3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Runs the charge a few steps with a body at its own place; it may go off and delete itself.
void FuzzCharge_Run(QTask* charge, const Vec3d& at, uint8_t steps) {
    NotifyRecord body{nullptr, at, 512.0f};
    for (int i = 0; i < int(steps % 8); i++) {
        bool alive = false;
        for (QTask* c = Task_GetFirstChild(fuzzcharge_level); c != nullptr; c = Task_GetNextSibling(c)) {
            if (c == charge) alive = true;
        }
        if (!alive) return;
        Task_SendEvent(charge, Notify_Event, &body);
        Task_SendEvent(charge, QTASK_EVENT_RUN, nullptr);
    }
}

void FuzzCharge_Bomb(const uint8_t* record, int32_t length, uint8_t steps) {
    int32_t id = -1;
    BombItemData item{};
    if (!Bomb_ReadItemRecord(record, length, &id, &item)) return;
    uint8_t again[64];
    BombItemData back{};
    int32_t idBack = -1;
    if (Bomb_WriteItemRecord(id, &item, again, sizeof(again)) != length ||
        !Bomb_ReadItemRecord(again, length, &idBack, &back) || idBack != id ||
        std::memcmp(&back, &item, sizeof(item)) != 0) {
        __builtin_trap();
    }
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    Bomb_SetNextNetID(id);
    QTask* bomb = Bomb_Create(fuzzcharge_level, &item.position, &identity, nullptr, item.armSeconds,
                              item.explodeSeconds, 2.0f, 0.0f, -1.0f, 0);
    if (bomb == nullptr) return;
    uint8_t written[64];
    const int32_t n = NetworkGameItem_WriteRecord(Bomb_GetNetItemID(bomb), written, sizeof(written));
    BombItemData made{};
    if (n != 0 && (!Bomb_ReadItemRecord(written, n, &idBack, &made) || !FuzzCharge_Same(made.position, item.position))) {
        __builtin_trap();
    }
    FuzzCharge_Run(bomb, item.position, steps);
}

void FuzzCharge_Mine(const uint8_t* record, int32_t length, uint8_t steps) {
    int32_t id = -1;
    MineItemData item{};
    if (!Mine_ReadItemRecord(record, length, &id, &item)) return;
    uint8_t again[64];
    MineItemData back{};
    int32_t idBack = -1;
    if (Mine_WriteItemRecord(id, &item, again, sizeof(again)) != length ||
        !Mine_ReadItemRecord(again, length, &idBack, &back) || idBack != id ||
        std::memcmp(&back, &item, sizeof(item)) != 0) {
        __builtin_trap();
    }
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    Mine_SetNextNetID(id);
    QTask* mine = Mine_Create(fuzzcharge_level, &item.position, &identity, nullptr, steps & 3, 0.1f, 1.5f, 3.0f,
                              steps >> 7);
    if (mine == nullptr) return;
    uint8_t written[64];
    const int32_t n = NetworkGameItem_WriteRecord(Mine_GetNetItemID(mine), written, sizeof(written));
    MineItemData made{};
    if (n != 0 && (!Mine_ReadItemRecord(written, n, &idBack, &made) || !FuzzCharge_Same(made.position, item.position))) {
        __builtin_trap();
    }
    FuzzCharge_Run(mine, item.position, steps);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzCharge_Start();
        started = true;
    }
    if (size < 1 || size > 256) return 0;
    const int32_t length = int32_t(size - 1);
    uint8_t record[256];
    std::memcpy(record, data + 1, size_t(length));
    const bool mine = (data[0] & 1) != 0;
    if ((data[0] & 2) != 0 && length >= 6) {
        const uint16_t type = mine ? Mine_Type : Bomb_Type;
        record[4] = uint8_t(type);
        record[5] = uint8_t(type >> 8);
    }
    try {
        if (mine) {
            FuzzCharge_Mine(record, length, data[0]);
        } else {
            FuzzCharge_Bomb(record, length, data[0]);
        }
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    Explosive_DeleteAll();
    // A charge that went off left its explosion and what that threw in the level.
    while (QTask* left = Task_GetFirstChild(fuzzcharge_level)) {
        Task_Delete(left);
    }
    NetworkGameItem_ResetStandIns();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
