// Vehicle: the abstract rigid body every vehicle derives from (car, train,
// missile, plane, helicopter). It adds to a PhysicsObj the container of the
// parts its model defines (wheels, gears, doors, hit zones, ...), the shared
// control state (thrust, three controls and their targets, the brake), the
// vehicle block of a physics-object type definition, the vehicle part of an
// animation keyframe, the live-vehicle list and the area criterion
// "CRITERIA_VEHICLE".
//
// Concrete types install their own Create, Run and Delete (the Vehicle ones
// are fatal) and call Vehicle_InitBase from their Create.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/physicsobj.h"

struct QTask;
struct QTaskList;
struct ScriptCallContext;

constexpr int VEHICLE_COEFFICIENTS = 10;
constexpr int VEHICLE_MAX_SURFACES = 8;
// The live-vehicle list: the object-message registry that holds the cars
// and helicopters of the level (capacity 16).
constexpr int VEHICLE_LIVE_REGISTRY = 4;
constexpr int VEHICLE_LIVE_CAPACITY = 16;

struct Vehicle {
    PhysicsObj physics;
    float vRealThrust;          // current thrust, moved towards vIdealThrust by the concrete type
    float controls[3];          // current pitch, roll and yaw (a car steers with the yaw)
    float vIdealThrust;         // target thrust, from the animation channels
    float controlTargets[3];    // target pitch, roll and yaw
    float originalThrust;       // "Original Thrust" of the concrete types
    uint8_t brake;              // set while the animation's brake channel holds a value
    uint8_t warnedNoType;       // the missing physics-object type was reported
};

// One surface record: where the body meets the air.
struct VehicleSurface {
    float coefficient;
    Vec3 point;       // world units, body frame
    Vec3 direction;   // unit length, or zero
};

// The vehicle block of a physics-object type.
struct VehiclePhysicsBlock {
    float coefficients[VEHICLE_COEFFICIENTS];  // meaning owned by the concrete type
    int32_t surfaceCount;
    VehicleSurface surfaces[VEHICLE_MAX_SURFACES];
    float length;        // world units
    float halfAngle[2];  // radians (half of the angles given in degrees)
};

// The vehicle part of an animation keyframe.
struct VehicleKeyframe {
    Vec3 velocity;       // world units per step
    int32_t unused;      // not written
    Vec3d position;
    Matrix33 orientation;
    float realThrust;
    float controls[3];
    float idealThrust;
    float controlTargets[3];
};

// Where the values of a definition come from: the arguments of the native
// call, read one after another from `index`. `typeName` names the type in
// the messages; `failed` is set by the first value that is missing.
struct VehicleValueSource {
    ScriptCallContext* args;
    int32_t index;
    char typeName[32];
    int32_t failed;
};

// --- Registration -----------------------------------------------------------------
void Vehicle_Register();
void Vehicle_Unregister();
// The type's id (QTASK_TYPE_UNDEFINED before registration).
uint16_t Vehicle_GetTypeID();
// The bit of "CRITERIA_VEHICLE" (0 before registration).
uint32_t Vehicle_GetCriteriaBit();
uint16_t Vehicle_GetHitZoneDestroyedEvent();
uint16_t Vehicle_GetTraceHitZoneEvent();
// 1 when the task is a Vehicle or of a type derived from it.
int Vehicle_IsVehicle(const QTask* task);

// --- For the concrete types ---------------------------------------------------------
// The common part of Create: the rigid body, the part container with the
// model's parts, the control state cleared (the starting thrust kept).
void Vehicle_InitBase(Vehicle* vehicle);
// The part container (NULL before Vehicle_InitBase).
QTask* Vehicle_GetPartContainer(const Vehicle* vehicle);
// Deletes the part container and its parts.
void Vehicle_DeleteParts(Vehicle* vehicle);
// 1 when the vehicle has a physics-object type and may step; otherwise 0,
// with one warning per vehicle.
int Vehicle_CanStep(Vehicle* vehicle);
// The vehicle's radius in the cube world: its model's radius times its largest scale (1 without a model).
float Vehicle_GetRadius(const Vehicle* vehicle);
// The model its "Model" names. A model that is not there is written back as
// "** name **" once (so that the editor shows it missing) and the vehicle's
// model is cleared; then NULL.
struct VirModel;
VirModel* Vehicle_FindModel(Vehicle* vehicle);

// The live-vehicle list (NULL outside a level's object layer); adding a
// seventeenth is the fatal error "QTaskList is full".
QTaskList* Vehicle_GetLiveList();
void Vehicle_AddLive(Vehicle* vehicle);
void Vehicle_RemoveLive(Vehicle* vehicle);

// SaveKeyframe: writes the vehicle record at the destination (an
// AnimSaveKeyframe), copies the position to its positionCopy when set, and
// advances the destination past the record.
void Vehicle_SaveKeyframeHandler(QTask* task, void* data);
// Takes back velocity, orientation, thrusts, controls and targets; the
// position stays (the caller moves the vehicle itself).
void Vehicle_RestoreKeyframe(const VehicleKeyframe* record, Vehicle* vehicle);
// GetChannelDescription: the entry of the type's channel table, NULL beyond it.
struct AnimChannelDescription;
void Vehicle_AnswerChannelDescription(void* data, const AnimChannelDescription* table, int count);

// --- The vehicle block --------------------------------------------------------------
// A source over the arguments of DefinePhysicsObjType from `first`, naming
// the type by the definition's model name.
void VehicleValues_Open(VehicleValueSource* source, ScriptCallContext* args, int32_t first);
// The next value; a missing one reports a script error, sets `failed` and reads 0 or "".
int32_t VehicleValues_Int(VehicleValueSource* source);
float VehicleValues_Real(VehicleValueSource* source);
void VehicleValues_String(VehicleValueSource* source, char* field, int size);
// The contacts of the definition the source reads (its contact count).
int32_t VehicleValues_ContactCount(const VehicleValueSource* source);
// Reads the vehicle block. 0 when the definition is refused (a missing value,
// or a surface count outside 0 to 8, reported as a script error naming the type).
int Vehicle_ReadPhysicsParameters(VehicleValueSource* source, VehiclePhysicsBlock* block);
void Vehicle_ParsePhysicsObjTypeHandler(QTask* task, void* data);
void Vehicle_GetPhysicsObjTypeSizeHandler(QTask* task, void* data);

// The test of "CRITERIA_VEHICLE": counts the live vehicles inside the area.
int Vehicle_CriteriaTest(QTask* area, void* data);
