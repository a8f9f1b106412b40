// Neutral stand-ins for the services of vehicles, until the vehicles subsystem is built.
#include "vehicles/pending.h"

#include "core/qtask.h"
#include "core/param.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "world/physicsobjtype.h"

uint16_t Rudder_Type = QTASK_TYPE_UNDEFINED;
uint16_t CockpitShield_Type = QTASK_TYPE_UNDEFINED;
uint16_t Plane_Type = QTASK_TYPE_UNDEFINED;
uint16_t Afterburner_Type = QTASK_TYPE_UNDEFINED;

ParamList* Rudder_ParamList;
int32_t Afterburner_RenderMethod = -1;

void Rudder_Register() {
    Rudder_Type = TaskType_Create(0, sizeof(QTask), "Rudder", QTask_GetTypeID());
}

void CockpitShield_Register() {
    CockpitShield_Type = TaskType_Create(0, sizeof(QTask), "CockpitShield", QTask_GetTypeID());
}

void Plane_Register() {
    Plane_Type = TaskType_Create(0, sizeof(QTask), "Plane", QTask_GetTypeID());
}

void Afterburner_Register() {
    Afterburner_Type = TaskType_Create(0, sizeof(QTask), "Afterburner", QTask_GetTypeID());
}

void Plane_Unregister() {
    TaskType_DeleteAndClear(&Plane_Type);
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

// Delete type Afterburner and free its render method.
void Afterburner_DeleteTypeAndRenderMethod() {
    TaskType_DeleteAndClear(&Afterburner_Type);
    RenderMode_FreeMethod(Afterburner_RenderMethod);
    Afterburner_RenderMethod = -1;
}

void CockpitShield_DeleteType() { TaskType_DeleteAndClear(&CockpitShield_Type); }

// Free the Rudder parameter list and delete type Rudder.
void Rudder_DeleteTypeAndParamList() {
    ParamList_Free(Rudder_ParamList);
    Rudder_ParamList = nullptr;
    TaskType_DeleteAndClear(&Rudder_Type);
}

// What parts read from their carrier, until the plane type answers.
int Plane_GetGearFlags(QTask*, uint8_t*, int8_t*) { return 0; }
void Plane_SetGearState(QTask*, int8_t) {}
