// Services of weapons and combat that the engine core calls before the weapons subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

#include "core/list.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t FlashBang_Type;
extern uint16_t FlashBang_Event;
extern uint16_t Zoom_Type;
extern uint16_t ZoomOverlay_Type;
extern uint16_t SniperOverlay_Type;
extern uint16_t AugSniperOverlay_Type;
extern uint16_t G36SniperOverlay_Type;
extern uint16_t G11SniperOverlay_Type;
extern uint16_t Psg1SniperOverlay_Type;
extern uint16_t DragunovSniperOverlay_Type;
extern uint16_t LaserDesignatorOverlay_Type;
extern uint16_t ProjectileLauncher_Type;
extern uint16_t Grenade_Type;
extern uint16_t ImpactGrenade_Type;
extern uint16_t ImpactGrenadeParameters_Type;
extern uint16_t Bomb_Type;
extern uint16_t C4Bomb_Type;
extern uint16_t Mine_Type;
extern uint16_t ProximityMine_Type;
extern uint16_t StationaryGun_Type;
extern uint16_t AIStationaryGunGetGunParams_Event;
extern uint16_t AIStationaryGun_Type;
extern uint16_t AIStationaryGunHolder_Type;
extern uint16_t LaserDesignator_Type;
extern uint16_t LaserDot_Type;
extern uint16_t LaserDotSwitch_Type;
extern uint16_t ThermoSight_Type;
extern uint16_t OverlayHolder_Type;
extern uint16_t PullPin_Type;
extern uint16_t AddAmmo_Type;
extern uint16_t AmmoPickup_Type;
extern uint16_t GunPickup_Type;
extern uint16_t GenericPickup_Type;
extern uint16_t PlaceExplosiveTBA_Type;
void FlashBang_Register();
void Zoom_Register();
void ZoomOverlay_Register();
void SniperOverlay_Register();
void AugSniperOverlay_Register();
void G36SniperOverlay_Register();
void G11SniperOverlay_Register();
void Psg1SniperOverlay_Register();
void DragunovSniperOverlay_Register();
void LaserDesignatorOverlay_Register();
void ProjectileLauncher_Register();
void Grenade_Register();
void ImpactGrenade_Register();
void Bomb_Register();
void C4Bomb_Register();
void Mine_Register();
void ProximityMine_Register();
void StationaryGun_Register();
void AIStationaryGun_Register();
void AIStationaryGunHolder_Register();
void LaserDesignator_Register();
void LaserDot_Register();
void LaserDotSwitch_Register();
void ThermoSight_Register();
void OverlayHolder_Register();
void PullPin_Register();
void AddAmmo_Register();
void AmmoPickup_Register();
void GunPickup_Register();
void GenericPickup_Register();
void PlaceExplosiveTBA_Register();
void AIStationaryGunHolder_Unregister();
void AddAmmo_Unregister();
void AmmoPickup_Unregister();
void Bomb_Unregister();
void C4Bomb_Unregister();
void GenericPickup_Unregister();
void Grenade_Unregister();
void GunPickup_Unregister();
void LaserDesignator_Unregister();
void Mine_Unregister();
void OverlayHolder_Unregister();
void PlaceExplosiveTBA_Unregister();
void ProjectileLauncher_Unregister();
void ProximityMine_Unregister();
void PullPin_Unregister();
void StationaryGun_Unregister();
void ThermoSight_Unregister();
void Zoom_Unregister();



// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void LaserDotSwitch_DeleteType();
void LaserDot_DeleteType();
void AIStationaryGunGetGunParams_DeleteEvent();
void AIStationaryGun_DeleteType();
void ImpactGrenade_DeleteType();
void ImpactGrenadeParameters_DeleteType();
void LaserDesignatorOverlay_RemoveSetLockedOnStatus();
void LaserDesignatorOverlay_DeleteType();
void G11SniperOverlay_DeleteType();
void AugSniperOverlay_DeleteType();
void G36SniperOverlay_DeleteType();
void Psg1SniperOverlay_DeleteType();
void DragunovSniperOverlay_DeleteType();
void SniperOverlay_DeleteType();
void ZoomOverlay_DeleteType();
// When a save is loaded: every bullet-hole task, every placed mine and every
// dropped gun or ammunition pickup go (through their lists).
void Mine_DeleteAll();
void Pickup_DeleteDropped();
void FlashBang_DeleteEvent();
void FlashBang_DeleteType();

// A dropped weapon that others can pick up. Until pickups are built the
// stand-in makes no task and keeps the last request for tests.
struct WeaponType;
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
QTask* GunPickup_Create(const GunPickupRequest* request);
int GunPickup_GetCreateCount();
const GunPickupRequest* GunPickup_GetLastRequest();
// The rounds in a lying pickup's clip ("nAmmoInClip"); 0 until pickups are built.
int32_t GunPickup_GetAmmoInClip(QTask* pickup);

// A falling pickup of the holder's carried item of a weapon type, with its
// clip and, when asked, the holder's rounds of both fire types; nothing when
// the holder (a task with a weapon handler child) does not carry it. Until
// pickups are built it goes through GunPickup_Create's stand-in.
QTask* GunPickup_DropWeapon(WeaponType* weaponType, QTask* holder, const Vec3d* position, const Matrix33* orientation,
                            float yaw, int copyAmmo);
