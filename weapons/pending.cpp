// Neutral stand-ins for the services of weapons and combat, until the weapons subsystem is built.
#include "weapons/pending.h"

#include "core/qtask.h"
#include "script/script_symbols.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t FlashBang_Type = QTASK_TYPE_UNDEFINED;
uint16_t FlashBang_Event = QTASK_EVENT_UNDEFINED;
uint16_t Zoom_Type = QTASK_TYPE_UNDEFINED;
uint16_t ZoomOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t AugSniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t G36SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t G11SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t Psg1SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t DragunovSniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t LaserDesignatorOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t ProjectileLauncher_Type = QTASK_TYPE_UNDEFINED;
uint16_t Grenade_Type = QTASK_TYPE_UNDEFINED;
uint16_t ImpactGrenade_Type = QTASK_TYPE_UNDEFINED;
uint16_t ImpactGrenadeParameters_Type = QTASK_TYPE_UNDEFINED;
uint16_t Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t C4Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t Mine_Type = QTASK_TYPE_UNDEFINED;
uint16_t ProximityMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t StationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunGetGunParams_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIStationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunHolder_Type = QTASK_TYPE_UNDEFINED;
uint16_t LaserDesignator_Type = QTASK_TYPE_UNDEFINED;
uint16_t LaserDot_Type = QTASK_TYPE_UNDEFINED;
uint16_t LaserDotSwitch_Type = QTASK_TYPE_UNDEFINED;
uint16_t ThermoSight_Type = QTASK_TYPE_UNDEFINED;
uint16_t OverlayHolder_Type = QTASK_TYPE_UNDEFINED;
uint16_t PullPin_Type = QTASK_TYPE_UNDEFINED;
uint16_t AddAmmo_Type = QTASK_TYPE_UNDEFINED;
uint16_t AmmoPickup_Type = QTASK_TYPE_UNDEFINED;
uint16_t GunPickup_Type = QTASK_TYPE_UNDEFINED;
uint16_t GenericPickup_Type = QTASK_TYPE_UNDEFINED;
uint16_t PlaceExplosiveTBA_Type = QTASK_TYPE_UNDEFINED;



void FlashBang_Register() {
    FlashBang_Type = TaskType_Create(0, sizeof(QTask), "FlashBang", QTask_GetTypeID());
    FlashBang_Event = TaskEvent_Create(QTask_GetTypeID(), "FlashBang");
}

void Zoom_Register() {
    Zoom_Type = TaskType_Create(0, sizeof(QTask), "Zoom", QTask_GetTypeID());
}

void ZoomOverlay_Register() {
    ZoomOverlay_Type = TaskType_Create(0, sizeof(QTask), "ZoomOverlay", QTask_GetTypeID());
}

void SniperOverlay_Register() {
    SniperOverlay_Type = TaskType_Create(0, sizeof(QTask), "SniperOverlay", QTask_GetTypeID());
}

void AugSniperOverlay_Register() {
    AugSniperOverlay_Type = TaskType_Create(0, sizeof(QTask), "AugSniperOverlay", QTask_GetTypeID());
}

void G36SniperOverlay_Register() {
    G36SniperOverlay_Type = TaskType_Create(0, sizeof(QTask), "G36SniperOverlay", QTask_GetTypeID());
}

void G11SniperOverlay_Register() {
    G11SniperOverlay_Type = TaskType_Create(0, sizeof(QTask), "G11SniperOverlay", QTask_GetTypeID());
}

void Psg1SniperOverlay_Register() {
    Psg1SniperOverlay_Type = TaskType_Create(0, sizeof(QTask), "Psg1SniperOverlay", QTask_GetTypeID());
}

void DragunovSniperOverlay_Register() {
    DragunovSniperOverlay_Type = TaskType_Create(0, sizeof(QTask), "DragunovSniperOverlay", QTask_GetTypeID());
}

void LaserDesignatorOverlay_Register() {
    LaserDesignatorOverlay_Type = TaskType_Create(0, sizeof(QTask), "LaserDesignatorOverlay", QTask_GetTypeID());
    Script_RegisterFunction("LaserDesignatorOverlay_SetLockedOnStatus", Pending_NoResult, -1);
}


void ProjectileLauncher_Register() {
    ProjectileLauncher_Type = TaskType_Create(0, sizeof(QTask), "ProjectileLauncher", QTask_GetTypeID());
}

void Grenade_Register() {
    Grenade_Type = TaskType_Create(0, sizeof(QTask), "Grenade", QTask_GetTypeID());
}

void ImpactGrenade_Register() {
    ImpactGrenade_Type = TaskType_Create(0, sizeof(QTask), "ImpactGrenade", QTask_GetTypeID());
    ImpactGrenadeParameters_Type = TaskType_Create(0, sizeof(QTask), "ImpactGrenadeParameters", QTask_GetTypeID());
}

void Bomb_Register() {
    Bomb_Type = TaskType_Create(0, sizeof(QTask), "Bomb", QTask_GetTypeID());
}

void C4Bomb_Register() {
    C4Bomb_Type = TaskType_Create(0, sizeof(QTask), "C4Bomb", QTask_GetTypeID());
}

void Mine_Register() {
    Mine_Type = TaskType_Create(0, sizeof(QTask), "Mine", QTask_GetTypeID());
}

void ProximityMine_Register() {
    ProximityMine_Type = TaskType_Create(0, sizeof(QTask), "ProximityMine", QTask_GetTypeID());
}

void StationaryGun_Register() {
    StationaryGun_Type = TaskType_Create(0, sizeof(QTask), "StationaryGun", QTask_GetTypeID());
}

void AIStationaryGun_Register() {
    AIStationaryGunGetGunParams_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIStationaryGunGetGunParams");
    AIStationaryGun_Type = TaskType_Create(0, sizeof(QTask), "AIStationaryGun", QTask_GetTypeID());
}

void AIStationaryGunHolder_Register() {
    AIStationaryGunHolder_Type = TaskType_Create(0, sizeof(QTask), "AIStationaryGunHolder", QTask_GetTypeID());
}

void LaserDesignator_Register() {
    LaserDesignator_Type = TaskType_Create(0, sizeof(QTask), "LaserDesignator", QTask_GetTypeID());
}

void LaserDot_Register() {
    LaserDot_Type = TaskType_Create(0, sizeof(QTask), "LaserDot", QTask_GetTypeID());
}

void LaserDotSwitch_Register() {
    LaserDotSwitch_Type = TaskType_Create(0, sizeof(QTask), "LaserDotSwitch", QTask_GetTypeID());
}

void ThermoSight_Register() {
    ThermoSight_Type = TaskType_Create(0, sizeof(QTask), "ThermoSight", QTask_GetTypeID());
}

void OverlayHolder_Register() {
    OverlayHolder_Type = TaskType_Create(0, sizeof(QTask), "OverlayHolder", QTask_GetTypeID());
}

void PullPin_Register() {
    PullPin_Type = TaskType_Create(0, sizeof(QTask), "PullPin", QTask_GetTypeID());
}

void AddAmmo_Register() {
    AddAmmo_Type = TaskType_Create(0, sizeof(QTask), "AddAmmo", QTask_GetTypeID());
}

void AmmoPickup_Register() {
    AmmoPickup_Type = TaskType_Create(0, sizeof(QTask), "AmmoPickup", QTask_GetTypeID());
}

void GunPickup_Register() {
    GunPickup_Type = TaskType_Create(0, sizeof(QTask), "GunPickup", QTask_GetTypeID());
}

void GenericPickup_Register() {
    GenericPickup_Type = TaskType_Create(0, sizeof(QTask), "GenericPickup", QTask_GetTypeID());
}

void PlaceExplosiveTBA_Register() {
    PlaceExplosiveTBA_Type = TaskType_Create(0, sizeof(QTask), "PlaceExplosiveTBA", QTask_GetTypeID());
}

void AIStationaryGunHolder_Unregister() {
    TaskType_DeleteAndClear(&AIStationaryGunHolder_Type);
}

void AddAmmo_Unregister() {
    TaskType_DeleteAndClear(&AddAmmo_Type);
}

void AmmoPickup_Unregister() {
    TaskType_DeleteAndClear(&AmmoPickup_Type);
}

void Bomb_Unregister() {
    TaskType_DeleteAndClear(&Bomb_Type);
}

void C4Bomb_Unregister() {
    TaskType_DeleteAndClear(&C4Bomb_Type);
}

void GenericPickup_Unregister() {
    TaskType_DeleteAndClear(&GenericPickup_Type);
}

void Grenade_Unregister() {
    TaskType_DeleteAndClear(&Grenade_Type);
}

void GunPickup_Unregister() {
    TaskType_DeleteAndClear(&GunPickup_Type);
}


void LaserDesignator_Unregister() {
    TaskType_DeleteAndClear(&LaserDesignator_Type);
}

void Mine_Unregister() {
    TaskType_DeleteAndClear(&Mine_Type);
}

void OverlayHolder_Unregister() {
    TaskType_DeleteAndClear(&OverlayHolder_Type);
}

void PlaceExplosiveTBA_Unregister() {
    TaskType_DeleteAndClear(&PlaceExplosiveTBA_Type);
}

void ProjectileLauncher_Unregister() {
    TaskType_DeleteAndClear(&ProjectileLauncher_Type);
}

void ProximityMine_Unregister() {
    TaskType_DeleteAndClear(&ProximityMine_Type);
}

void PullPin_Unregister() {
    TaskType_DeleteAndClear(&PullPin_Type);
}

void StationaryGun_Unregister() {
    TaskType_DeleteAndClear(&StationaryGun_Type);
}

void ThermoSight_Unregister() {
    TaskType_DeleteAndClear(&ThermoSight_Type);
}

void Zoom_Unregister() {
    TaskType_DeleteAndClear(&Zoom_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.


void LaserDotSwitch_DeleteType() { TaskType_DeleteAndClear(&LaserDotSwitch_Type); }
void LaserDot_DeleteType() { TaskType_DeleteAndClear(&LaserDot_Type); }
void AIStationaryGunGetGunParams_DeleteEvent() { TaskEvent_DeleteAndClear(&AIStationaryGunGetGunParams_Event); }
void AIStationaryGun_DeleteType() { TaskType_DeleteAndClear(&AIStationaryGun_Type); }
void ImpactGrenade_DeleteType() { TaskType_DeleteAndClear(&ImpactGrenade_Type); }
void ImpactGrenadeParameters_DeleteType() { TaskType_DeleteAndClear(&ImpactGrenadeParameters_Type); }

// Remove symbol LaserDesignatorOverlay_SetLockedOnStatus.
void LaserDesignatorOverlay_RemoveSetLockedOnStatus() {
    Script_RemoveSymbol("LaserDesignatorOverlay_SetLockedOnStatus");
}

void LaserDesignatorOverlay_DeleteType() { TaskType_DeleteAndClear(&LaserDesignatorOverlay_Type); }
void G11SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&G11SniperOverlay_Type); }
void AugSniperOverlay_DeleteType() { TaskType_DeleteAndClear(&AugSniperOverlay_Type); }
void G36SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&G36SniperOverlay_Type); }
void Psg1SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&Psg1SniperOverlay_Type); }
void DragunovSniperOverlay_DeleteType() { TaskType_DeleteAndClear(&DragunovSniperOverlay_Type); }
void SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&SniperOverlay_Type); }
void ZoomOverlay_DeleteType() { TaskType_DeleteAndClear(&ZoomOverlay_Type); }

void Mine_DeleteAll() {}
void Pickup_DeleteDropped() {}


void FlashBang_DeleteEvent() { TaskEvent_DeleteAndClear(&FlashBang_Event); }
void FlashBang_DeleteType() { TaskType_DeleteAndClear(&FlashBang_Type); }

static int weapons_gunPickupCount;
static GunPickupRequest weapons_lastGunPickup;
QTask* GunPickup_Create(const GunPickupRequest* request) {
    weapons_gunPickupCount++;
    weapons_lastGunPickup = *request;
    return nullptr;
}
int GunPickup_GetCreateCount() { return weapons_gunPickupCount; }
const GunPickupRequest* GunPickup_GetLastRequest() { return &weapons_lastGunPickup; }
int32_t GunPickup_GetAmmoInClip(QTask*) { return 0; }



QTask* GunPickup_DropWeapon(WeaponType* weaponType, QTask* holder, const Vec3d* position, const Matrix33* orientation,
                            float yaw, int copyAmmo) {
    if (weaponType == nullptr || holder == nullptr || WeaponHandler_Type == QTASK_TYPE_UNDEFINED) return nullptr;
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(Task_FindChild(holder, WeaponHandler_Type));
    WeaponItem* item = handler != nullptr ? WeaponHandler_FindWeapon(handler, weaponType->weaponId) : nullptr;
    if (item == nullptr || !item->carried) return nullptr;
    GunPickupRequest request{};
    request.weaponType = weaponType;
    request.position = *position;
    request.orientation = *orientation;
    request.yaw = yaw;
    request.falling = 1;
    request.clip = item->clip[0];
    if (copyAmmo) {
        for (int32_t slot = 0; slot < 2; slot++) {
            WeaponFireTypeInfo info{};
            WeaponHandler_GetFireTypeInfo(handler, item, slot, &info);
            request.ammo[slot] = info.pool;
        }
    }
    return GunPickup_Create(&request);
}
