// The blocks of a Car and of a Wheel physics-object type: the values at the
// end of their DefinePhysicsObjType definitions, read in order, and the
// records that hold them.
#pragma once

#include <cstdint>

#include "vehicles/vehicle.h"

struct QTask;

constexpr int CAR_MAX_WHEELS = 16;
constexpr int CAR_MAX_EXPLOSION_VERTICES = 10;

struct CarWheelEntry {
    uint8_t steering;         // steers
    uint8_t driven;           // driven by the engine
    float steeringRange;      // degrees
    int32_t contactIndex;     // contact point of the body
    float suspensionLength;   // world units
    float springFactor;
};

struct CarPhysicsBlock {
    VehiclePhysicsBlock vehicle;
    int32_t wheelCount;
    CarWheelEntry wheels[CAR_MAX_WHEELS];
    float rideOffset;         // world units
    uint8_t wheelsByParts;
    uint8_t differential;
    char engineSound[32];
    int32_t explosionVertices[CAR_MAX_EXPLOSION_VERTICES];
    int32_t explosionVertexCount;
    char wreckModel[16];
};

struct WheelPhysicsBlock {
    char name[16];
    float radius;             // world units
    float suspensionTravel;   // world units
};

// Reads the car block (the vehicle block first). 0 when the definition is
// refused: a missing value, 17 or more wheel entries or 11 or more explosion
// vertices (a script error naming the type). A wheel entry whose contact
// index is not one of the body's contacts, or whose suspension length is 0,
// is skipped with a warning.
int Car_ReadPhysicsParameters(VehicleValueSource* source, CarPhysicsBlock* block);
int Wheel_ReadPhysicsParameters(VehicleValueSource* source, WheelPhysicsBlock* block);

// The handlers of ParsePhysicsObjType and GetPhysicsObjTypeSize.
void Wheel_ParsePhysicsObjTypeHandler(QTask* task, void* data);
void Wheel_GetPhysicsObjTypeSizeHandler(QTask* task, void* data);
void Car_ParsePhysicsObjTypeHandler(QTask* task, void* data);
void Car_GetPhysicsObjTypeSizeHandler(QTask* task, void* data);
// Installs those handlers on the Wheel and the Car types (start-up steps).
void Wheel_SetPhysicsObjTypeHandlers();
void Car_SetPhysicsObjTypeHandlers();
// The block of a physics-object type, NULL when the type is not of that task type.
const CarPhysicsBlock* Car_GetPhysicsBlock(const PhysicsObjType* type);
const WheelPhysicsBlock* Wheel_GetPhysicsBlock(const PhysicsObjType* type);
