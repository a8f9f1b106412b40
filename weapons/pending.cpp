// Neutral stand-ins for the services of weapons and combat, until the weapons subsystem is built.
#include "weapons/pending.h"

#include "core/qtask.h"

#include <cstring>

#include "core/byteorder.h"

uint16_t ProximityMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t StationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunGetGunParams_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIStationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunHolder_Type = QTASK_TYPE_UNDEFINED;
uint16_t PlaceExplosiveTBA_Type = QTASK_TYPE_UNDEFINED;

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

void PlaceExplosiveTBA_Register() {
    PlaceExplosiveTBA_Type = TaskType_Create(0, sizeof(QTask), "PlaceExplosiveTBA", QTask_GetTypeID());
}

void AIStationaryGunHolder_Unregister() {
    TaskType_DeleteAndClear(&AIStationaryGunHolder_Type);
}

void PlaceExplosiveTBA_Unregister() {
    TaskType_DeleteAndClear(&PlaceExplosiveTBA_Type);
}

void ProximityMine_Unregister() {
    TaskType_DeleteAndClear(&ProximityMine_Type);
}

void StationaryGun_Unregister() {
    TaskType_DeleteAndClear(&StationaryGun_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.

void AIStationaryGunGetGunParams_DeleteEvent() { TaskEvent_DeleteAndClear(&AIStationaryGunGetGunParams_Event); }
void AIStationaryGun_DeleteType() { TaskType_DeleteAndClear(&AIStationaryGun_Type); }



void StationaryGun_Release(QTask*) {}
void StationaryGun_ClearUser(QTask*) {}
void StationaryGun_SetUser(QTask*, QTask*) {}

int AIStationaryGun_GetEye(QTask*, Vec3d*, Matrix33*) { return 0; }
WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask*) { return nullptr; }
void WeaponHandler_MarkHeldWeapon(WeaponHandler*, uint32_t, float) {}
