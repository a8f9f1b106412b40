// Neutral stand-ins for the services of weapons and combat, until the weapons subsystem is built.
#include "weapons/pending.h"

#include "core/qtask.h"

#include <cstring>

#include "core/byteorder.h"

uint16_t Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t C4Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t C4BombArea_Type = QTASK_TYPE_UNDEFINED;
uint16_t Mine_Type = QTASK_TYPE_UNDEFINED;
uint16_t ProximityMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t StationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunGetGunParams_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIStationaryGun_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIStationaryGunHolder_Type = QTASK_TYPE_UNDEFINED;
uint16_t PlaceExplosiveTBA_Type = QTASK_TYPE_UNDEFINED;

void Bomb_Register() {
    Bomb_Type = TaskType_Create(0, sizeof(QTask), "Bomb", QTask_GetTypeID());
}

void C4Bomb_Register() {
    C4Bomb_Type = TaskType_Create(0, sizeof(QTask), "C4Bomb", QTask_GetTypeID());
    C4BombArea_Type = TaskType_Create(0, int32_t(sizeof(C4BombArea)), "C4BombArea", QTask_GetTypeID());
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
    TaskType_DeleteAndClear(&C4BombArea_Type);
    TaskType_DeleteAndClear(&C4Bomb_Type);
}

void Mine_Unregister() {
    TaskType_DeleteAndClear(&Mine_Type);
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

void Mine_DeleteAll() {}
QTaskList* Mine_GetList() { return nullptr; }
Mine* Mine_FromTask(QTask*) { return nullptr; }


void StationaryGun_Release(QTask*) {}
void StationaryGun_ClearUser(QTask*) {}
void StationaryGun_SetUser(QTask*, QTask*) {}

C4BombArea* C4BombArea_FromTask(QTask* task) {
    if (task == nullptr || C4BombArea_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, C4BombArea_Type)) {
        return nullptr;
    }
    return reinterpret_cast<C4BombArea*>(task);
}

/*
BombPlacement_Write

The 136 bytes field by field, little-endian; the model name never runs
past its 36 bytes and always ends in a zero.
*/
void BombPlacement_Write(const BombPlacement* placement, uint8_t out[BOMBPLACEMENT_BYTES]) {
    std::memset(out, 0, BOMBPLACEMENT_BYTES);
    Byte_WriteU32LE(out + 0, BOMBPLACEMENT_CODE);
    Byte_WriteU32LE(out + 4, uint32_t(placement->netStep));
    Byte_WriteU32LE(out + 8, uint32_t(placement->clientId));
    Byte_WriteU32LE(out + 12, uint32_t(placement->siteLevelId));
    Byte_WriteU32LE(out + 16, uint32_t(placement->defuse));
    for (int32_t i = 0; i < BOMBPLACEMENT_MODEL_SIZE - 1 && placement->model[i] != '\0'; i++) {
        out[20 + i] = uint8_t(placement->model[i]);
    }
    Byte_WriteF64LE(out + 56, placement->position.x);
    Byte_WriteF64LE(out + 64, placement->position.y);
    Byte_WriteF64LE(out + 72, placement->position.z);
    for (int i = 0; i < 9; i++) {
        Byte_WriteF32LE(out + 80 + 4 * i, placement->orientation.m[i]);
    }
    Byte_WriteU32LE(out + 116, uint32_t(placement->orientation.counter));
    Byte_WriteF32LE(out + 120, placement->armTime);
    Byte_WriteF32LE(out + 124, placement->explodeTime);
    Byte_WriteF32LE(out + 128, placement->explosionRadius);
    Byte_WriteF32LE(out + 132, placement->falloffRadius);
}

int AIStationaryGun_GetEye(QTask*, Vec3d*, Matrix33*) { return 0; }
WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask*) { return nullptr; }
void WeaponHandler_MarkHeldWeapon(WeaponHandler*, uint32_t, float) {}

QTaskList* AIStationaryGunHolder_GetList() { return nullptr; }
