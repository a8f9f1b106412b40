// Services of weapons and combat that the engine core calls before the weapons subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

#include "core/list.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t Bomb_Type;
extern uint16_t C4Bomb_Type;
extern uint16_t Mine_Type;
extern uint16_t ProximityMine_Type;
extern uint16_t StationaryGun_Type;
extern uint16_t AIStationaryGunGetGunParams_Event;
extern uint16_t AIStationaryGun_Type;
extern uint16_t AIStationaryGunHolder_Type;
extern uint16_t PlaceExplosiveTBA_Type;
void Bomb_Register();
void C4Bomb_Register();
void Mine_Register();
void ProximityMine_Register();
void StationaryGun_Register();
void AIStationaryGun_Register();
void AIStationaryGunHolder_Register();
void PlaceExplosiveTBA_Register();
void AIStationaryGunHolder_Unregister();
void Bomb_Unregister();
void C4Bomb_Unregister();
void Mine_Unregister();
void PlaceExplosiveTBA_Unregister();
void ProximityMine_Unregister();
void StationaryGun_Unregister();



// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void AIStationaryGunGetGunParams_DeleteEvent();
void AIStationaryGun_DeleteType();
// When a save is loaded: every placed mine goes (through its list).
void Mine_DeleteAll();
// A placed mine as the map computer sees it (a remote mine is set off by a
// click on the map), and the list of placed mines (empty until mines are built).
struct QTaskList;
struct Mine {
    int32_t nTimeBeforeExplode;  // steps left of the countdown once armed
    uint8_t isArmed;             // the countdown runs
    uint8_t isRemoteMine;        // never triggered by proximity
};
QTaskList* Mine_GetList();
Mine* Mine_FromTask(QTask* task);  // NULL for what is no mine


// --- Stationary guns: what a soldier leaving one calls ----------------------------------
// The gun is left by its user; nothing happens until stationary guns are built.
void StationaryGun_Release(QTask* gun);
// The map computer opened at a stationary gun takes the player off it and,
// when it closes, puts him back as its user; nothing happens until
// stationary guns are built.
void StationaryGun_ClearUser(QTask* gun);
void StationaryGun_SetUser(QTask* gun, QTask* human);

// --- Bomb sites: what the player's C4 state reads and writes --------------------------
// The bomb placement record (the BOMB message, and a site's stored placement,
// which uses the fields from the model name on). On the wire it is 136 bytes,
// little-endian, written field by field: 0 code 'BOMB', 4 the sender's network
// step, 8 its client id, 12 the site's level task id (-1 none), 16 the defuse
// flag, 20 the model name (36 bytes, zero-terminated), 56 the position (three
// doubles), 80 the orientation (nine floats and its counter word), 120 the arm
// time, 124 the explode time (seconds), 128 the explosion radius, 132 the
// falloff radius (metres).
constexpr uint32_t BOMBPLACEMENT_CODE = 0x424F4D42u;  // 'BOMB'; the bytes read "BMOB"
constexpr int32_t BOMBPLACEMENT_BYTES = 136;
constexpr int32_t BOMBPLACEMENT_MODEL_SIZE = 36;
struct BombPlacement {
    int32_t netStep;
    int32_t clientId;
    int32_t siteLevelId;
    int32_t defuse;
    char model[BOMBPLACEMENT_MODEL_SIZE];
    Vec3d position;
    Matrix33 orientation;
    float armTime;
    float explodeTime;
    float explosionRadius;
    float falloffRadius;
};
// Writes the record; the model name is cut to 35 characters and always ends
// in a zero there, and the bytes after its end are zero.
void BombPlacement_Write(const BombPlacement* placement, uint8_t out[BOMBPLACEMENT_BYTES]);

// A bomb site (C4BombArea): the fields the player's C4 state uses. The site
// type itself, its box test and its bomb belong to the bomb-site code; until
// it is built a site is a bare task of this record, registered with C4Bomb.
struct C4BombArea {
    QTask task;
    QTask* bomb;                 // the placed bomb; NULL none
    int32_t bombExploded;        // isExploded
    int32_t bombDisarmed;        // isDisarmed
    int32_t inUse;               // 1 while a player plants or defuses here
    int32_t usePlacement;        // the placement was found on a surface in front of the player
    BombPlacement placement;     // where and how the next bomb goes
};
extern uint16_t C4BombArea_Type;
// The site a task is, NULL for any other task.
C4BombArea* C4BombArea_FromTask(QTask* task);

// --- Stationary guns and the held weapon: what an AI's firing reads and writes ------------
struct WeaponHandler;
// The eye of the gun the human mans (its holder's gun): 1 with the position
// and orientation written; 0 (nothing written) until stationary guns are built.
int AIStationaryGun_GetEye(QTask* human, Vec3d* position, Matrix33* orientation);
// The weapon handler of the gun the human mans; NULL until stationary guns are built.
WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* human);
// The held weapon object's AI fire bits and target distance (metres); kept
// nowhere until the held weapon object has them.
void WeaponHandler_MarkHeldWeapon(WeaponHandler* handler, uint32_t flagBits, float distanceMetres);

// The stationary-gun holders the map computer draws (NULL: none until they exist).
QTaskList* AIStationaryGunHolder_GetList();
