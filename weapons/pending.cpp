// Neutral stand-ins for the services of weapons and combat, until the weapons subsystem is built.
#include "weapons/pending.h"

#include "core/qtask.h"

uint16_t Zoom_Type = QTASK_TYPE_UNDEFINED;
uint16_t ZoomOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t AugSniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t G36SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t G11SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t Psg1SniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t DragunovSniperOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t C4Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t Mine_Type = QTASK_TYPE_UNDEFINED;
uint16_t ProximityMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t StationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t BinocularOverlay_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunGetGunParams_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIStationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunHolder_Type = QTASK_TYPE_UNDEFINED;
uint16_t ThermoSight_Type = QTASK_TYPE_UNDEFINED;
uint16_t OverlayHolder_Type = QTASK_TYPE_UNDEFINED;
uint16_t PlaceExplosiveTBA_Type = QTASK_TYPE_UNDEFINED;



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

void BinocularOverlay_Register() {
    BinocularOverlay_Type = TaskType_Create(0, sizeof(QTask), "BinocularOverlay", QTask_GetTypeID());
}

void AIStationaryGun_Register() {
    AIStationaryGunGetGunParams_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIStationaryGunGetGunParams");
    AIStationaryGun_Type = TaskType_Create(0, sizeof(QTask), "AIStationaryGun", QTask_GetTypeID());
}

void AIStationaryGunHolder_Register() {
    AIStationaryGunHolder_Type = TaskType_Create(0, sizeof(QTask), "AIStationaryGunHolder", QTask_GetTypeID());
}

void ThermoSight_Register() {
    ThermoSight_Type = TaskType_Create(0, sizeof(QTask), "ThermoSight", QTask_GetTypeID());
}

void OverlayHolder_Register() {
    OverlayHolder_Type = TaskType_Create(0, sizeof(QTask), "OverlayHolder", QTask_GetTypeID());
}

}

void PlaceExplosiveTBA_Register() {
    PlaceExplosiveTBA_Type = TaskType_Create(0, sizeof(QTask), "PlaceExplosiveTBA", QTask_GetTypeID());
}

void AIStationaryGunHolder_Unregister() {
    TaskType_DeleteAndClear(&AIStationaryGunHolder_Type);
}

void Bomb_Unregister() {
    TaskType_DeleteAndClear(&Bomb_Type);
}

void C4Bomb_Unregister() {
    TaskType_DeleteAndClear(&C4Bomb_Type);
}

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

void ProximityMine_Unregister() {
    TaskType_DeleteAndClear(&ProximityMine_Type);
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


void AIStationaryGunGetGunParams_DeleteEvent() { TaskEvent_DeleteAndClear(&AIStationaryGunGetGunParams_Event); }
void AIStationaryGun_DeleteType() { TaskType_DeleteAndClear(&AIStationaryGun_Type); }
void BinocularOverlay_DeleteType() { TaskType_DeleteAndClear(&BinocularOverlay_Type); }

void G11SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&G11SniperOverlay_Type); }
void AugSniperOverlay_DeleteType() { TaskType_DeleteAndClear(&AugSniperOverlay_Type); }
void G36SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&G36SniperOverlay_Type); }
void Psg1SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&Psg1SniperOverlay_Type); }
void DragunovSniperOverlay_DeleteType() { TaskType_DeleteAndClear(&DragunovSniperOverlay_Type); }
void SniperOverlay_DeleteType() { TaskType_DeleteAndClear(&SniperOverlay_Type); }
void ZoomOverlay_DeleteType() { TaskType_DeleteAndClear(&ZoomOverlay_Type); }

void Mine_DeleteAll() {}

