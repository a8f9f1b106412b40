// Neutral stand-ins for the services of vehicles, until the vehicles subsystem is built.
#include "vehicles/pending.h"

#include "core/qtask.h"
#include "core/param.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "world/physicsobjtype.h"

uint16_t Heli_Type = QTASK_TYPE_UNDEFINED;
uint16_t Rotor_Type = QTASK_TYPE_UNDEFINED;
uint16_t RocketPod_Type = QTASK_TYPE_UNDEFINED;
uint16_t HeliDoor_Type = QTASK_TYPE_UNDEFINED;
uint16_t HeliWheel_Type = QTASK_TYPE_UNDEFINED;

ParamList* HeliDoor_ParamList;
int32_t Rotor_RenderMethod = -1;

void Heli_Register() {
    Heli_Type = TaskType_Create(0, sizeof(QTask), "Heli", QTask_GetTypeID());
}

void Rotor_Register() {
    Rotor_Type = TaskType_Create(0, sizeof(QTask), "Rotor", QTask_GetTypeID());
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

void Heli_Unregister() {
    TaskType_DeleteAndClear(&Heli_Type);
}


// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.

/*
Wheel_SetPhysicsObjTypeHandlers: the Wheel type's handlers for the events
that parse a physics-object type and give its size.
*/
void Wheel_SetPhysicsObjTypeHandlers() {
    TaskType_SetHandler(Wheel_Type, ParsePhysicsObjType_Event, Wheel_ParsePhysicsObjTypeHandler);
    TaskType_SetHandler(Wheel_Type, GetPhysicsObjTypeSize_Event, Wheel_GetPhysicsObjTypeSizeHandler);
}

/*
Car_SetPhysicsObjTypeHandlers: the Car type's handlers for the events that
parse a physics-object type and give its size.
*/
void Car_SetPhysicsObjTypeHandlers() {
    TaskType_SetHandler(Car_Type, ParsePhysicsObjType_Event, Car_ParsePhysicsObjTypeHandler);
    TaskType_SetHandler(Car_Type, GetPhysicsObjTypeSize_Event, Car_GetPhysicsObjTypeSizeHandler);
}

void HeliWheel_DeleteType() { TaskType_DeleteAndClear(&HeliWheel_Type); }

// Free the HeliDoor parameter list and delete type HeliDoor.
void HeliDoor_DeleteTypeAndParamList() {
    ParamList_Free(HeliDoor_ParamList);
    HeliDoor_ParamList = nullptr;
    TaskType_DeleteAndClear(&HeliDoor_Type);
}

void RocketPod_DeleteType() { TaskType_DeleteAndClear(&RocketPod_Type); }

// Delete type Rotor and free its render method.
void Rotor_DeleteTypeAndRenderMethod() {
    TaskType_DeleteAndClear(&Rotor_Type);
    RenderMode_FreeMethod(Rotor_RenderMethod);
    Rotor_RenderMethod = -1;
}

