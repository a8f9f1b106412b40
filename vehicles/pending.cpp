// Neutral stand-ins for the services of vehicles, until the vehicles subsystem is built.
#include "vehicles/pending.h"

#include "core/qtask.h"
#include "core/param.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "world/physicsobjtype.h"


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

