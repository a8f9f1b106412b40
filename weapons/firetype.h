// Weapon parameter objects and the fire-type base. A weapon's two fire-type
// slots each hold a task of a type derived from WeaponTypeParameters (fire
// types derive from FireType), created, re-linked after a load and deleted
// through the events of this module; parameter objects hold definition data
// shared by every carrier.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "weapons/weapontype.h"

// The record of WeaponType-CreateParameters (sent to a type, not a task).
struct WeaponParamCreateRequest {
    int32_t unused;      // always -1
    QTask* parent;       // a WeaponTypeParameterContainer, or the fire type owning an auxiliary object
    QTask* result;       // the new task, NULL when none was made
};

// The record of WeaponType-DeleteParameters: the one task to delete.
struct WeaponParamDeleteRequest {
    QTask* task;
};

// One slot's entry of WeaponAmmoInfo.
struct WeaponAmmoInfoEntry {
    QTask* object;            // the slot's parameter object, NULL when none
    AmmoType* ammoType;       // NULL for none
    int32_t roundsPerShot;    // rounds one shot takes
    int32_t bulletsPerRound;
    int32_t clipSize;         // rounds per clip
};

struct WeaponAmmoInfo {
    WeaponAmmoInfoEntry slot[WEAPONTYPE_SLOT_COUNT];
};

// The animation kinds of WeaponType_GetAnim.
enum WeaponAnimKind : int32_t {
    WEAPONANIM_1ST_STAND = 0,
    WEAPONANIM_1ST_MOVE = 1,
    WEAPONANIM_1ST_ACTIVATE = 2,
    WEAPONANIM_1ST_DEACTIVATE = 3,
    WEAPONANIM_1ST_FIRE = 4,
    WEAPONANIM_1ST_FIRE_HOLD = 5,
    WEAPONANIM_1ST_FIRE_RELEASE = 6,
    WEAPONANIM_1ST_RELOAD_START = 7,
    WEAPONANIM_1ST_RELOAD_HOLD = 8,
    WEAPONANIM_1ST_RELOAD_END = 9,
    WEAPONANIM_3RD_STAND = 10,
    WEAPONANIM_3RD_WALK = 11,
    WEAPONANIM_3RD_RUN = 12,
    WEAPONANIM_3RD_CROUCH_STAND = 13,
    WEAPONANIM_3RD_CROUCH_WALK = 14,
    WEAPONANIM_3RD_RAISE = 15,
    WEAPONANIM_3RD_LOWER = 16,
    WEAPONANIM_3RD_FIRE = 17,
    WEAPONANIM_3RD_FIRE_HOLD = 18,
    WEAPONANIM_3RD_FIRE_RELEASE = 19,
    WEAPONANIM_3RD_RELOAD_START = 20,
    WEAPONANIM_3RD_RELOAD_HOLD = 21,
    WEAPONANIM_3RD_RELOAD_END = 22,
    WEAPONANIM_3RD_LIEFLAT_RELOAD_START = 23,
    WEAPONANIM_3RD_LIEFLAT_RELOAD_HOLD = 24,
    WEAPONANIM_3RD_LIEFLAT_RELOAD_END = 25,
    WEAPONANIM_3RD_LIEFLAT_RAISE = 26,
    WEAPONANIM_3RD_LIEFLAT_LOWER = 27,
};

struct AnimRecord;

// The record of WeaponType_GetAnim.
struct WeaponAnimRequest {
    const uint8_t* model;    // the model's skeleton hierarchy (render/modelres.h)
    WeaponType* weapon;      // filled when the request is passed to a fire type
    int32_t kind;            // WeaponAnimKind
    int32_t slot;            // the slot to ask when the weapon has no answer (-1: none)
    QTask* object;           // the slot's parameter object, filled when passed on
    AnimRecord* result;      // output, preset NULL
    float speed;             // output, preset 1.0
    QTask* handler;          // the asker's WeaponHandler, NULL when not known (launchers read its pool)
};

// Animation ticks (1/4800 s) to seconds.
constexpr float WEAPONANIM_SECONDS_PER_TICK = 0.00020833334f;

extern uint16_t WeaponTypeParameters_Type;
extern uint16_t FireType_Type;

// The start-up list's inline row: the base type and its delete handler.
void WeaponTypeParameters_Register();
void WeaponTypeParameters_DeleteType();
// Deletes the task the WeaponParamDeleteRequest names (the base answer).
void WeaponTypeParameters_DeleteHandler(QTask* task, void* data);
void FireType_Register();
void FireType_DeleteType();
// The FireType handlers, for derived types that call them from their own.
void FireType_FindChildrenHandler(QTask* task, void* data);
void FireType_GetAmmoInfoHandler(QTask* task, void* data);

// The standard create handler of a parameter type: a task of `type` under
// the request's parent, stored as the result. Derived types that make
// auxiliary objects call it first.
void WeaponTypeParameters_CreateOfType(uint16_t type, WeaponParamCreateRequest* request);

// NULL when the type is undefined or has no create handler; else a new weak
// reference to the object the handler made (NULL when it made none).
QTaskRef* WeaponType_CreateParameters(QTask* parent, int32_t type);
// Deletes the referenced object through its type's delete handler and frees
// and clears the reference; a dead reference or a type without handler
// leaves the slot unchanged.
void WeaponType_DeleteParameters(QTaskRef** slot);
void WeaponType_QueryAmmoInfo(WeaponType* weapon, WeaponAmmoInfo* info);
// Per slot the clip size times the factor, truncated, at least 1.
void WeaponType_GetScaledAmmoInfo(WeaponType* weapon, float factor, int32_t counts[WEAPONTYPE_SLOT_COUNT]);
AmmoType* WeaponType_GetFireTypeAmmoType(WeaponType* weapon, int32_t slot);
// Sends WeaponType_GetAnim to the weapon: the request's result and speed.
void WeaponType_GetAnim(WeaponType* weapon, WeaponAnimRequest* request);
// The parameter object of a slot (NULL when none or slot outside 0..1).
QTask* WeaponType_GetSlotObject(const WeaponType* weapon, int32_t slot);

// A tag item of real value under parent, created with 1.0 when missing.
float WeaponTypeParameters_GetTagReal(QTask* parent, const char* name);
