// Fuzz entry: random channel runs over random inventories. The program starts
// once through its own start-up lists in a private folder with the sample
// weapons, the common package and the world package's slab widened to 200 m
// square as the ground, the weapon cycle listing every sample weapon, and
// makes one player standing on it. Each input empties the player's inventory
// and puts both machines back to their start, gives it the weapons its first
// bytes choose (with random clips and pools, one held), then drives it for
// 8 steps with the weapon keys the rest of the bytes press: fire, reload,
// slot keys, next and previous, drops, the viewer and map-computer keys, a
// requested-weapon channel of any value, and now and then a lock of the
// weapon or a hold point of the throw. The weapon-handling machine stays in
// its 11 states, its upper-body value in its table, a change names a weapon,
// no spread becomes NaN, and the engine holds nothing more afterwards.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/param.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "fuzz_live.h"
#include "fuzz_weapons_support.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "weapons/zoom.h"
#include "world/animtrigger.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

constexpr int FUZZACTION_STEPS = 8;
HumanPlayer* fuzzaction_player = nullptr;
QTask* fuzzaction_model = nullptr;
QTask* fuzzaction_level = nullptr;
int32_t fuzzaction_weaponCount = 0;

void FuzzAction_Start() {
    fuzzweapons::Start("tv_fuzz_playeraction", {"weapons", "common", "material"});
    MTP_SetPathPrefix("LOCAL:common/");
    MTP_Load("common");
    Game_SetMode(0);
    Game_SetCurrentWorld(CubeWorld_Create(64));
    fuzzaction_level = Level_Create(nullptr);
    // The ground under a root of its own: the level is emptied of all but the player after each input.
    fuzzweapons::PlaceGround(Task_Create(QTask_GetTypeID(), nullptr, nullptr));
    fuzzaction_weaponCount = WeaponType_GetCreatedCount();
    Script_EvalIntText(
        "DefineHumanPlayerWeaponCycle(WEAPON_ID_KNIFE, WEAPON_ID_PISTOL, WEAPON_ID_RIFLE, WEAPON_ID_SHOTGUN, "
        "WEAPON_ID_GRENADE, WEAPON_ID_FLASHBANG, WEAPON_ID_SMOKEGRENADE, WEAPON_ID_C4BOMB, WEAPON_ID_BINOCULARS, "
        "WEAPON_ID_THERMICAL)");
    QTask* task = Task_Create(HumanPlayer_GetTypeID(), fuzzaction_level, nullptr);
    fuzzaction_player = reinterpret_cast<HumanPlayer*>(task);
    std::snprintf(fuzzaction_player->human.Model, sizeof(fuzzaction_player->human.Model), "%s", "velko_1");
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    fuzzaction_player->human.damage.maxDamage = 1.0e30f;
    // The first-person model's stand-in: a child of the player that sends the hold trigger.
    fuzzaction_model = Task_Create(QTask_GetTypeID(), task, nullptr);
}

// Empties the player's hands and inventory and puts both machines back to their start.
void FuzzAction_Reset(HumanPlayer* p) {
    QTask* task = &p->human.bone.model.base.obj.task;
    if (p->human.pWeaponHandler != nullptr) {
        // Out of a viewer's zoom first: its overlay goes with it, as when the viewer is put away.
        WeaponHandler_SetZoom(p->human.pWeaponHandler, ZOOMSTATE_OFF);
        WeaponHandler_Clear(p->human.pWeaponHandler);
    }
    for (int i = 0; i < HUMAN_CHANNELS; i++) p->human.avChannel[i] = p->human.avLastChannel[i] = 0.0f;
    p->human.avChannel[HPACHANNEL_WEAPON_REQUEST] = p->human.avLastChannel[HPACHANNEL_WEAPON_REQUEST] = -1.0f;
    p->isLockAction = 0;
    p->nChangeWeaponID = -1;
    p->nWeaponCycle = -1;
    p->eWeaponStatus = 0;
    p->returnWeapon = nullptr;
    p->weaponValues[HPWEAPON_DROP] = 0;
    p->weaponValues[HPWEAPON_DROP_WEAPON] = -1;
    p->isFire = 0;
    p->human.ePose = 0;
    p->vActualWeaponPrecision = p->vIdealWeaponPrecision = 0.0f;
    p->vActualModifiedPrecision = p->vIdealModifiedPrecision = 0.0f;
    p->Action.bStateSignal = 0;
    StateRecord_SetState(&p->human.State, task, 0);
    StateRecord_SetState(&p->Action, task, HPACTION_READY);
}

// The byte at a position of the input, the input repeating.
uint8_t FuzzAction_Byte(const uint8_t* data, size_t size, size_t at) { return data[at % size]; }

// A requested-weapon value: mostly -1 or a weapon id, sometimes anything.
float FuzzAction_Request(uint8_t b, const uint8_t* data, size_t size, size_t at) {
    switch (b & 7) {
        case 0:
        case 1:
        case 2:
            return -1.0f;
        case 3:
        case 4:
            return float(b >> 3);
        case 5:
            return (b & 8) ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
        default: {
            uint32_t bits = 0;
            for (size_t k = 0; k < 4; k++) bits = (bits << 8) | FuzzAction_Byte(data, size, at + k);
            float f = 0.0f;
            std::memcpy(&f, &bits, sizeof(f));
            return f;
        }
    }
}

// The weapon keys of one step from three bytes.
void FuzzAction_Channels(float* channels, const uint8_t* data, size_t size, size_t at) {
    const uint8_t a = FuzzAction_Byte(data, size, at), b = FuzzAction_Byte(data, size, at + 1);
    const uint8_t c = FuzzAction_Byte(data, size, at + 2);
    for (int i = 0; i < HUMAN_CHANNELS; i++) channels[i] = 0.0f;
    channels[HPACHANNEL_WEAPON_REQUEST] = FuzzAction_Request(c, data, size, at + 3);
    const int keys[8] = {HPCHANNEL_FIRE, HPCHANNEL_ALTERNATE_FIRE, HPCHANNEL_RELOAD,        HPCHANNEL_NEXT_WEAPON,
                         HPCHANNEL_PREVIOUS_WEAPON, HPACHANNEL_DROP, HPACHANNEL_BINOCULARS, HPACHANNEL_THERMAL};
    for (int k = 0; k < 8; k++) {
        if (a & (1 << k)) channels[keys[k]] = 1.0f;
    }
    if (b & 0x10) channels[HPACHANNEL_SLOT_FIRST + (b & 0x0F) % 9] = 1.0f;
    if (b & 0x20) channels[HPCHANNEL_FORWARDS + (b >> 6) % 2] = 1.0f;
    if ((b & 0xC0) == 0xC0) channels[HPACHANNEL_PEEK] = 1.0f;
    if ((c & 0xF8) == 0xF8) channels[HPACHANNEL_COMPUTER + (c & 1) * 9] = 1.0f;
    if ((c & 0xF0) == 0x70) channels[HPCHANNEL_ACTIVATE] = 1.0f;
}

bool FuzzAction_Finite(const HumanPlayer* p) {
    return std::isfinite(p->vActualWeaponPrecision) && std::isfinite(p->vActualModifiedPrecision) &&
           std::isfinite(p->vIdealWeaponPrecision) && std::isfinite(p->vIdealModifiedPrecision) &&
           std::isfinite(p->vCrossHairDamping);
}

}  // namespace

static int FuzzAction_Run(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        FuzzAction_Start();
        started = true;
    }
    if (size < 4) return 0;
    try {
        HumanPlayer* p = fuzzaction_player;
        QTask* task = &p->human.bone.model.base.obj.task;
        FuzzAction_Reset(p);
        WeaponHandler* handler = p->human.pWeaponHandler;
        // The inventory: a bit per weapon of the first two bytes, clips and pools from the next ones.
        const uint16_t mask = uint16_t(data[0] | (data[1] << 8));
        size_t at = 2;
        for (int32_t id = 0; id < fuzzaction_weaponCount && id < 16 && handler != nullptr; id++) {
            if ((mask & (1u << id)) == 0) continue;
            WeaponType* weapon = WeaponType_GetFromID(id);
            if (weapon == nullptr) continue;
            WeaponHandler_GiveWeapon(handler, weapon->weaponId, FuzzAction_Byte(data, size, at++) & 1);
            if (WeaponItem* item = WeaponHandler_FindWeapon(handler, weapon->weaponId)) {
                item->clip[0] = FuzzAction_Byte(data, size, at++) % 40;
                WeaponFireTypeInfo info{};
                WeaponHandler_GetFireTypeInfo(handler, item, 0, &info);
                if (info.ammo != nullptr) WeaponHandler_AddAmmo(info.ammo->ammoId, handler, FuzzAction_Byte(data, size, at++) % 50);
            }
        }
        if (handler != nullptr) {
            const int32_t held = FuzzAction_Byte(data, size, at++) % 16;
            if (WeaponType* weapon = WeaponType_GetFromID(held < fuzzaction_weaponCount ? held : -1)) {
                if (WeaponHandler_IsCarried(handler, weapon->weaponId)) WeaponHandler_Activate(handler, weapon->weaponId, 0);
            }
            handler->unlimitedAmmo = FuzzAction_Byte(data, size, at++) == 0xAA;
            p->isUnlimitedAmmo = uint8_t(handler->unlimitedAmmo);
        }
        QTask* model = fuzzaction_model;
        for (int step = 0; step < FUZZACTION_STEPS; step++) {
            float channels[HUMAN_CHANNELS];
            FuzzAction_Channels(channels, data, size, at);
            const uint8_t extra = FuzzAction_Byte(data, size, at + 7);
            at += 3;
            if (extra == 0x5A) p->isLockAction = p->isLockAction ? 0 : 1;
            if (extra == 0xA5) {
                AnimTriggerFireRecord trigger{model, nullptr, HUMANANIM_TRIGGER_STOPANIMATION, nullptr};
                HumanPlayer_TriggerAnimTriggerHandler(nullptr, &trigger);
            }
            const float* sent = channels;
            Task_SendEvent(task, Human_GetUpdateEvent(), &sent);
            Task_RunChildren(fuzzaction_level);
            RunDelayed_Flush();
            const int32_t a = p->Action.nStateState;
            if (a < 0 || a >= HPACTION_COUNT) __builtin_trap();
            if (p->eCurrentUpperBody < 0 || p->eCurrentUpperBody > HPUPPER_DRAW) __builtin_trap();
            if (p->nChangeWeaponID != -1 && WeaponType_GetFromID(p->nChangeWeaponID) == nullptr) __builtin_trap();
            if (!FuzzAction_Finite(p)) __builtin_trap();
        }
        FuzzAction_Reset(p);
        fuzzweapons::ClearLevel(fuzzaction_level, &fuzzaction_player->human.bone.model.base.obj.task);
    } catch (const tv::FatalCaught&) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(FuzzAction_Run)
