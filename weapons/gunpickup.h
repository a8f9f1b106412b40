// GunPickup: a weapon lying in the world, placed by the level designer or
// dropped by a human. A dropped weapon is thrown forward, falls under gravity
// with six traced segments a step against the world, lands with a sound and
// comes to rest on its side (the C4 bomb upright). A human in reach takes it
// with the rounds stored in it. In a network game pickups are network game
// items; the C4 bomb is taken only by the attacking team and goes back to the
// attackers' spawn area when it has lain too long.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "weapons/pickup.h"
#include "world/rigidobj.h"

struct QTask;
struct WeaponType;

// Gravity a step: 9.8 m/s^2 at 30 steps a second.
constexpr float GUNPICKUP_GRAVITY = 44.600887f;
// Throw speeds (units a step): 4.5 m/s forward and 2 m/s up; gently a
// quarter of the forward speed and 0.5 m/s up.
constexpr float GUNPICKUP_THROW_SPEED = 614.4f;
constexpr float GUNPICKUP_THROW_UP = 273.06668f;
constexpr float GUNPICKUP_GENTLE_UP = 68.26667f;
// How far a C4 bomb is drawn above its resting point (0.15 m).
constexpr float GUNPICKUP_C4_OFFSET = 614.4f;
// Resting height above the ground (3 cm).
constexpr double GUNPICKUP_REST_HEIGHT = 122.88;
// Steepest ground a pickup rests on: a normal z above this.
constexpr float GUNPICKUP_REST_SLOPE = 0.8f;
// Weapon id before "ID" is evaluated.
constexpr int32_t GUNPICKUP_DEFAULT_WEAPON_ID = 12;
// The network record after the 6-byte item header.
constexpr int32_t GUNPICKUP_ITEM_DATA_SIZE = 40;
constexpr int32_t GUNPICKUP_ITEM_HEADER_SIZE = 6;
// 'RQPU': code, net time, item id, weapon id, client id; 4 bytes each.
constexpr int32_t GUNPICKUP_REQUEST_SIZE = 20;

struct GunPickup {
    RigidDynCubeObj rigid;
    Vec3d tFallPos;               // "Position" / "tFallPos"
    Matrix33 placedOrientation;   // "Orientation"
    char zWeaponID[32];           // "ID" / "zWeaponID"
    char zRespawnTime[32];        // "Respawn Time" / "zRespawnTime"
    int32_t nAmmoInClip;
    int32_t anAmmoForFiretype[2];
    Vec3 tVelocity;               // units a step
    double vAcceleration;         // zeroed, never read
    int32_t iWeaponID;
    int16_t iGameItemID;          // -1: not a network item
    int32_t nRespawnTime;
    int32_t nTicksToRespawn;
    uint8_t isDelete;
    uint8_t isMoving;
    uint8_t isLanded;
    Vec3 modelOffset;             // added to tFallPos for drawing
    Vec3 groundNormal;
    int32_t takeRequested;        // network game: 'RQPU' sent
    int32_t bombSteps;            // network game: steps a C4 bomb has lain
};

// What a new pickup is made of (GunPickup_Create).
struct GunPickupRequest {
    WeaponType* weaponType;
    Vec3d position;
    Matrix33 orientation;
    float yaw;
    int32_t falling;
    int32_t gentle;
    int32_t clip;
    int32_t ammo[2];
};

// The 40-byte network record of a pickup, as host values.
struct GunPickupItemData {
    int32_t weaponId;
    int32_t clip;
    int32_t ammo[2];
    Vec3d position;
};

// 'RQPU' as host values (code not included).
struct GunPickupTakeRequest {
    int32_t netTime;
    int32_t itemId;
    int32_t weaponId;
    int32_t clientId;
};

extern uint16_t GunPickup_Type;
void GunPickup_Register();
void GunPickup_Unregister();

// A new pickup under the level task, or NULL (no weapon type; in a network
// game, a preset item id already in use).
QTask* GunPickup_Create(const GunPickupRequest* request);
// A falling pickup of the holder's carried item of a weapon type with its
// clip and, with copyAmmo, the holder's rounds of both fire types (else 0);
// NULL when the holder (a task with a weapon handler child) does not carry it.
QTask* GunPickup_DropWeapon(WeaponType* weaponType, QTask* holder, const Vec3d* position, const Matrix33* orientation,
                            float yaw, int copyAmmo);
// A resting pickup with identity orientation from a network record, with the
// item id preset.
QTask* GunPickup_CreateFromNetwork(const GunPickupItemData* record, int32_t itemId);
// Whether a picker at a position (with extra reach, of a team) may take it.
int GunPickup_CanPickUp(QTask* pickup, const Vec3d* position, float extraReach, int32_t team);
// Sends the picker "GunPickup" with the contents and marks the pickup for
// deletion (in a network game the respawn count starts).
void GunPickup_GiveToHuman(const PickupQuery* query, QTask* pickup);

// Accessors for the network code and the display.
int GunPickup_HasAmmoInClip(QTask* pickup);
int32_t GunPickup_GetAmmoInClip(QTask* pickup);
int32_t GunPickup_GetWeaponID(QTask* pickup);
WeaponType* GunPickup_GetWeaponType(QTask* pickup);
int32_t GunPickup_GetItemID(QTask* pickup);
int GunPickup_IsTakeRequested(QTask* pickup);
void GunPickup_SetTakeRequested(QTask* pickup, int flag);
void GunPickup_SetPresetItemID(int32_t itemId);

// The count of creation requests since start (made or refused), and the
// last request: the callers' checks of what they dropped.
int GunPickup_GetCreateCount();
const GunPickupRequest* GunPickup_GetLastRequest();

// One falling step (without the placing that follows every step).
void GunPickup_Fall(GunPickup* pickup);

// Wire forms, little-endian. Write answers the bytes written; read answers 0
// for a record of another size, code or item data size, or values that are
// not finite.
int32_t GunPickup_WriteTakeRequest(const GunPickupTakeRequest* request, uint8_t* out, int32_t room);
int GunPickup_ReadTakeRequest(const uint8_t* data, int32_t size, GunPickupTakeRequest* out);
int32_t GunPickup_WriteItemRecord(int32_t itemId, uint16_t taskType, const GunPickupItemData* record, uint8_t* out,
                                  int32_t room);
int GunPickup_ReadItemRecord(const uint8_t* data, int32_t size, int32_t* itemId, GunPickupItemData* out);

// The server's answer to 'RQPU' from a client's human: the item must exist
// and be a pickup the human may take from where the server sees it (reach
// 5 m more). 1 when given.
constexpr float GUNPICKUP_SERVER_REACH = 20480.0f;
int GunPickup_HandleTakeRequest(const uint8_t* data, int32_t size, QTask* human, int32_t team);
// A client's answer to an item record: a pickup of an item id it does not
// hold yet is made. 1 when made.
int GunPickup_ApplyItemRecord(const uint8_t* data, int32_t size);
