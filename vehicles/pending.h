// Services of vehicles that the engine core calls before the vehicles subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "vehicles/train.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"

struct QTask;

// --- Registration -----------------------------------------------------------------

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void Wheel_SetPhysicsObjTypeHandlers();
void Car_SetPhysicsObjTypeHandlers();
// The vehicle type and the car and wheel blocks.
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
