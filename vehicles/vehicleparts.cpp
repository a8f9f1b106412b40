// Vehicle parts: gears, wheels, car doors and hit zones.
#include "vehicles/vehicleparts.h"

#include "core/param.h"

uint16_t Gear_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wheel_Type = QTASK_TYPE_UNDEFINED;
uint16_t CarDoor_Type = QTASK_TYPE_UNDEFINED;
uint16_t HitZone_Type = QTASK_TYPE_UNDEFINED;
ParamList* CarDoor_ParamList;

void Gear_Register() { Gear_Type = TaskType_Create(0, int32_t(sizeof(Gear)), "Gear", MagicObj_Type); }
void Wheel_Register() { Wheel_Type = TaskType_Create(0, int32_t(sizeof(Wheel)), "Wheel", MagicObj_Type); }
void CarDoor_Register() { CarDoor_Type = TaskType_Create(0, int32_t(sizeof(CarDoor)), "CarDoor", MagicObj_Type); }
void HitZone_Register() { HitZone_Type = TaskType_Create(0, int32_t(sizeof(HitZone)), "HitZone", MagicObj_Type); }
void Gear_DeleteType() { TaskType_DeleteAndClear(&Gear_Type); }
void Wheel_DeleteType() { TaskType_DeleteAndClear(&Wheel_Type); }
void CarDoor_DeleteTypeAndParamList() {
    ParamList_Free(CarDoor_ParamList);
    CarDoor_ParamList = nullptr;
    TaskType_DeleteAndClear(&CarDoor_Type);
}
void HitZone_DeleteType() { TaskType_DeleteAndClear(&HitZone_Type); }
void Gear_Step(Gear*) {}
void Wheel_Step(Wheel*) {}
void CarDoor_Step(CarDoor*) {}
float Wheel_DifferentialFactor(int32_t, float) { return 1.0f; }
CarDoor* CarDoor_FindFirst(QTask*) { return nullptr; }
void CarDoor_SetOpen(QTask*, int32_t) {}
