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

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t Heli_Type;
extern uint16_t Rotor_Type;
extern uint16_t RocketPod_Type;
extern uint16_t HeliDoor_Type;
extern uint16_t HeliWheel_Type;
void Heli_Register();
void Rotor_Register();
void RocketPod_Register();
void HeliDoor_Register();
void HeliWheel_Register();
void Heli_Unregister();

struct ParamList;
extern ParamList* HeliDoor_ParamList;
extern int32_t Rotor_RenderMethod;

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void Wheel_SetPhysicsObjTypeHandlers();
void Car_SetPhysicsObjTypeHandlers();
void HeliWheel_DeleteType();
void HeliDoor_DeleteTypeAndParamList();
void RocketPod_DeleteType();
void Rotor_DeleteTypeAndRenderMethod();
// The vehicle type and the car and wheel blocks.
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
