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
extern uint16_t ProximityMine_Type;
extern uint16_t StationaryGun_Type;
extern uint16_t AIStationaryGunGetGunParams_Event;
extern uint16_t AIStationaryGun_Type;
extern uint16_t AIStationaryGunHolder_Type;
extern uint16_t PlaceExplosiveTBA_Type;
void ProximityMine_Register();
void StationaryGun_Register();
void AIStationaryGun_Register();
void AIStationaryGunHolder_Register();
void PlaceExplosiveTBA_Register();
void AIStationaryGunHolder_Unregister();
void PlaceExplosiveTBA_Unregister();
void ProximityMine_Unregister();
void StationaryGun_Unregister();



// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void AIStationaryGunGetGunParams_DeleteEvent();
void AIStationaryGun_DeleteType();


// --- Stationary guns: what a soldier leaving one calls ----------------------------------
// The gun is left by its user; nothing happens until stationary guns are built.
void StationaryGun_Release(QTask* gun);
// The map computer opened at a stationary gun takes the player off it and,
// when it closes, puts him back as its user; nothing happens until
// stationary guns are built.
void StationaryGun_ClearUser(QTask* gun);
void StationaryGun_SetUser(QTask* gun, QTask* human);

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
