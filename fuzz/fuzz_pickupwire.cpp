// Fuzz entry: the pickups' network records into their real handlers. The
// first byte chooses: even, the rest is a 'RQPU' take request the server
// checks for a human beside a rifle pickup; odd, the rest is a gun pickup's
// network item record a client makes a pickup from (with bit 1 set, its task
// type is stamped with the running program's GunPickup number). A record that is read
// is written back and must give the same bytes; no input may end the
// program, and whatever a record made is deleted again.
#include <cstdint>
#include <cstring>

#include "core/qtask.h"
#include "core/qtask_core.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "net/gameitem.h"
#include "net/netmanager.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponinventory.h"
#include "world/cubeworld.h"

namespace {

QTask* fuzzpickup_level;
QTask* fuzzpickup_pickup;
Human* fuzzpickup_human;

void FuzzPickup_Start() {
    fuzzweapons::Start("tv_fuzz_pickupwire", {"weapons"});
    Game_SetMode(1);
    NetManager_SetServer(1);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    QTask* level = Level_Create(nullptr);
    fuzzpickup_level = level;
    fuzzpickup_human = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
    fuzzpickup_human->bone.model.base.obj.position = Vec3d{0.0, 0.0, 0.0};
    WeaponHandler_GiveWeapon(fuzzpickup_human->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
    GunPickupRequest request{};
    request.weaponType = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    Matrix_SetIdentity(&request.orientation);
    request.clip = 30;
    fuzzpickup_pickup = GunPickup_Create(&request);
}

// Deletes every gun pickup of the item table except the standing one, and
// whatever else an input left in the level (a weapon the human let go of
// for the one it took lies there as a pickup of its own).
void FuzzPickup_Clean() {
    for (int32_t id = 0; id < NETWORKGAMEITEM_MAX; id++) {
        QTask* item = NetworkGameItem_GetObject(id);
        if (item != nullptr && item != fuzzpickup_pickup) Task_Delete(item);
    }
    QTask* child = Task_GetFirstChild(fuzzpickup_level);
    while (child != nullptr) {
        QTask* next = Task_GetNextSibling(child);
        if (child != fuzzpickup_pickup && child != &fuzzpickup_human->bone.model.base.obj.task) Task_Delete(child);
        child = next;
    }
    reinterpret_cast<GunPickup*>(fuzzpickup_pickup)->isDelete = 0;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzPickup_Start();
        started = true;
    }
    if (size < 1 || size > 256) return 0;
    const uint8_t* record = data + 1;
    const int32_t length = int32_t(size - 1);
    uint8_t again[64];
    uint8_t stamped[256];
    std::memcpy(stamped, record, size_t(length));
    try {
        if ((data[0] & 1) == 0) {
            GunPickupTakeRequest request{};
            if (GunPickup_ReadTakeRequest(record, length, &request)) {
                if (GunPickup_WriteTakeRequest(&request, again, sizeof(again)) != length ||
                    std::memcmp(again, record, size_t(length)) != 0) {
                    __builtin_trap();
                }
            }
            GunPickup_HandleTakeRequest(record, length, &fuzzpickup_human->bone.model.base.obj.task, data[0] >> 1);
        } else {
            if ((data[0] & 2) != 0 && length >= 6) {
                stamped[4] = uint8_t(GunPickup_Type);
                stamped[5] = uint8_t(GunPickup_Type >> 8);
            }
            record = stamped;
            int32_t id = -1;
            GunPickupItemData item{};
            if (GunPickup_ReadItemRecord(record, length, &id, &item)) {
                if (GunPickup_WriteItemRecord(id, GunPickup_Type, &item, again, sizeof(again)) != length ||
                    std::memcmp(again, record, size_t(length)) != 0) {
                    __builtin_trap();
                }
            }
            GunPickup_ApplyItemRecord(record, length);
        }
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    FuzzPickup_Clean();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
