// Neutral stand-ins for the services of vehicles, until the vehicles subsystem is built.
#include "vehicles/pending.h"

#include "core/qtask.h"

uint16_t GenericPhysicsObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t Rudder_Type = QTASK_TYPE_UNDEFINED;
uint16_t Gear_Type = QTASK_TYPE_UNDEFINED;
uint16_t CockpitShield_Type = QTASK_TYPE_UNDEFINED;
uint16_t Plane_Type = QTASK_TYPE_UNDEFINED;
uint16_t Heli_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wheel_Type = QTASK_TYPE_UNDEFINED;
uint16_t Car_Type = QTASK_TYPE_UNDEFINED;
uint16_t Rotor_Type = QTASK_TYPE_UNDEFINED;
uint16_t Afterburner_Type = QTASK_TYPE_UNDEFINED;
uint16_t Train_Type = QTASK_TYPE_UNDEFINED;
uint16_t HitZone_Type = QTASK_TYPE_UNDEFINED;
uint16_t RocketPod_Type = QTASK_TYPE_UNDEFINED;
uint16_t HeliDoor_Type = QTASK_TYPE_UNDEFINED;
uint16_t HeliWheel_Type = QTASK_TYPE_UNDEFINED;
uint16_t CarDoor_Type = QTASK_TYPE_UNDEFINED;
uint16_t CarAI_Type = QTASK_TYPE_UNDEFINED;

ParamList* CarDoor_ParamList;
ParamList* HeliDoor_ParamList;
ParamList* Rudder_ParamList;
int32_t Afterburner_RenderMethod = -1;
int32_t Rotor_RenderMethod = -1;

void Wheel_ParsePhysicsObjTypeHandler(QTask* task, void* data) {}
void Wheel_GetPhysicsObjTypeSizeHandler(QTask* task, void* data) {}
void Car_ParsePhysicsObjTypeHandler(QTask* task, void* data) {}
void Car_GetPhysicsObjTypeSizeHandler(QTask* task, void* data) {}

void GenericPhysicsObj_Register() {
    GenericPhysicsObj_Type = TaskType_Create(0, sizeof(QTask), "GenericPhysicsObj", QTask_GetTypeID());
}

void Rudder_Register() {
    Rudder_Type = TaskType_Create(0, sizeof(QTask), "Rudder", QTask_GetTypeID());
}

void Gear_Register() {
    Gear_Type = TaskType_Create(0, sizeof(QTask), "Gear", QTask_GetTypeID());
}

void CockpitShield_Register() {
    CockpitShield_Type = TaskType_Create(0, sizeof(QTask), "CockpitShield", QTask_GetTypeID());
}

void Plane_Register() {
    Plane_Type = TaskType_Create(0, sizeof(QTask), "Plane", QTask_GetTypeID());
}

void Heli_Register() {
    Heli_Type = TaskType_Create(0, sizeof(QTask), "Heli", QTask_GetTypeID());
}

void Wheel_Register() {
    Wheel_Type = TaskType_Create(0, sizeof(QTask), "Wheel", QTask_GetTypeID());
}

void Car_Register() {
    Car_Type = TaskType_Create(0, sizeof(QTask), "Car", QTask_GetTypeID());
}

void Rotor_Register() {
    Rotor_Type = TaskType_Create(0, sizeof(QTask), "Rotor", QTask_GetTypeID());
}

void Afterburner_Register() {
    Afterburner_Type = TaskType_Create(0, sizeof(QTask), "Afterburner", QTask_GetTypeID());
}

void Train_Register() {
    Train_Type = TaskType_Create(0, sizeof(QTask), "Train", QTask_GetTypeID());
}

void HitZone_Register() {
    HitZone_Type = TaskType_Create(0, sizeof(QTask), "HitZone", QTask_GetTypeID());
}

void RocketPod_Register() {
    RocketPod_Type = TaskType_Create(0, sizeof(QTask), "RocketPod", QTask_GetTypeID());
}

void HeliDoor_Register() {
    HeliDoor_Type = TaskType_Create(0, sizeof(QTask), "HeliDoor", QTask_GetTypeID());
}

void HeliWheel_Register() {
    HeliWheel_Type = TaskType_Create(0, sizeof(QTask), "HeliWheel", QTask_GetTypeID());
}

void CarDoor_Register() {
    CarDoor_Type = TaskType_Create(0, sizeof(QTask), "CarDoor", QTask_GetTypeID());
}

void CarAI_Register() {
    CarAI_Type = TaskType_Create(0, sizeof(QTask), "CarAI", QTask_GetTypeID());
}

void CarAI_Unregister() {
    TaskType_Delete(CarAI_Type);
    CarAI_Type = QTASK_TYPE_UNDEFINED;
}

void Car_Unregister() {
    TaskType_Delete(Car_Type);
    Car_Type = QTASK_TYPE_UNDEFINED;
}

void GenericPhysicsObj_Unregister() {
    TaskType_Delete(GenericPhysicsObj_Type);
    GenericPhysicsObj_Type = QTASK_TYPE_UNDEFINED;
}

void Heli_Unregister() {
    TaskType_Delete(Heli_Type);
    Heli_Type = QTASK_TYPE_UNDEFINED;
}

void Plane_Unregister() {
    TaskType_Delete(Plane_Type);
    Plane_Type = QTASK_TYPE_UNDEFINED;
}

void Train_Unregister() {
    TaskType_Delete(Train_Type);
    Train_Type = QTASK_TYPE_UNDEFINED;
}

