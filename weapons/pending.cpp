// Neutral stand-ins for the services of weapons and combat, until the weapons subsystem is built.
#include "weapons/pending.h"

#include "core/qtask.h"

#include <cstring>

#include "core/byteorder.h"

uint16_t ProximityMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t PlaceExplosiveTBA_Type = QTASK_TYPE_UNDEFINED;

void ProximityMine_Register() {
    ProximityMine_Type = TaskType_Create(0, sizeof(QTask), "ProximityMine", QTask_GetTypeID());
}

void PlaceExplosiveTBA_Register() {
    PlaceExplosiveTBA_Type = TaskType_Create(0, sizeof(QTask), "PlaceExplosiveTBA", QTask_GetTypeID());
}

}

void PlaceExplosiveTBA_Unregister() {
    TaskType_DeleteAndClear(&PlaceExplosiveTBA_Type);
}

void ProximityMine_Unregister() {
    TaskType_DeleteAndClear(&ProximityMine_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.





void WeaponHandler_MarkHeldWeapon(WeaponHandler*, uint32_t, float) {}
