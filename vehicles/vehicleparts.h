// Vehicle parts: the small magic objects a vehicle's model carries and the
// vehicle drives each step. A gear (a landing gear, or a steerable nose
// gear), a road wheel, a hinged car door and an inert hit zone. Each part
// type takes its values from a magic-object definition (DefineMagicObj) or
// from the tag items of a MagicObjConfig, and reads and writes a few values
// of the vehicle that carries it through the accessors at the end.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/magicobj.h"

struct ParamList;
struct PhysicsObjType;

// --- Gear -------------------------------------------------------------------------
// Values of a gear definition, in the order a definition gives them.
struct GearParameters {
    float maxAngle;          // degrees; the retracted pose
    uint8_t steering;        // 1: turns with the vehicle's yaw control while down
    float xFriction;
    float yFriction;
    float bounce;
};
struct Gear {
    MagicObj magic;
    float angle;             // radians; 0 is the model's pose (down)
    uint8_t warned;          // the missing-block warning was given
};
// The gear follows its target by this share per step and snaps within the tolerance.
constexpr float GEAR_FOLLOW = 0.02f;
constexpr float GEAR_SNAP = 0.01f;
// Reported down or retracted within this many radians of the pose.
constexpr float GEAR_STATE_TOLERANCE = 0.1f;
// A steering gear turns by the yaw control times this (45 degrees).
constexpr float GEAR_STEER_RANGE = 0.7853982f;

// --- Wheel ------------------------------------------------------------------------
struct Wheel {
    MagicObj magic;
    float spinRate;          // radians per step
    float spinAngle;
    float steeringAngle;
    int32_t slot;            // the car's wheel slot; -1 on any other carrier
    uint8_t ownsSlot;        // the slot was taken (a car whose slots are all present lends it)
    PhysicsObjType* type;    // NULL: no wheel type of that name (the wheel does not step)
    uint8_t warned;
};
// A free-rolling wheel keeps this share of its spin each step.
constexpr float WHEEL_SPIN_KEEP = 0.7f;
// A contact slower than this (world units per step) counts as standing.
constexpr float WHEEL_STANDING_SPEED = 40.96f;
// The share of the drive speed a driven wheel in the air turns at.
constexpr float WHEEL_AIR_DRIVE_SHARE = 0.6f;

// --- CarDoor ----------------------------------------------------------------------
constexpr int32_t CARDOOR_AXIS_X = 0;
constexpr int32_t CARDOOR_AXIS_Y = 1;
constexpr int32_t CARDOOR_AXIS_Z = 2;
// Stored values: the axis number, radians per step and radians.
struct CarDoorParameters {
    int32_t axis;
    float speed;
    float maxAngle;
};
struct CarDoor {
    MagicObj magic;
    uint8_t open;            // set by the car
    float angle;             // radians
};

// --- HitZone ----------------------------------------------------------------------
struct HitZoneParameters {
    float maxDamage;
    float smokeDamageLevel;
};
struct HitZone {
    MagicObj magic;
};

// TraceHitZone data: the trace result a damage-by-zone query carries.
struct HitZoneTraceQuery {
    uint8_t hit;
    float fraction;
    QTask* zone;
};

// --- What parts read from and write to their vehicle --------------------------------
// What a part reads of the vehicle that carries it.
struct VehiclePartControls {
    float realThrust;        // vRealThrust
    float yaw;               // the current yaw control value (a car's steering)
    uint8_t brake;
    uint8_t gearDown;        // planes: the gear-down flag
    int8_t hatchState;       // planes: 1 hatch open, 0 closed, -1 moving
};
// 0 when the carrier is not a vehicle (the record is then all zero).
int Vehicle_GetPartControls(QTask* vehicle, VehiclePartControls* out);
// The plane type answers these; any other carrier gives 0 and takes nothing.
// The gear-down flag and the hatch state (1 open, 0 closed, -1 moving).
int Plane_GetGearFlags(QTask* plane, uint8_t* gearDown, int8_t* hatchState);
// The gear state the gears report (1 down, 0 retracted, -1 moving).
void Plane_SetGearState(QTask* plane, int8_t state);

// The car type answers these. A car's wheel slot as the wheel sees it.
struct CarWheelView {
    int32_t contact;         // the entry's contact index as given (negative: -i - 10)
    uint8_t driven;
    uint8_t steering;
    float steeringRange;     // degrees
    uint8_t touching;        // the contact touches the ground this step
    Vec3 contactPoint;       // body space, world units
    float suspensionOffset;  // the contact's smoothed spring compression
    float rideOffset;        // the car type's
    int32_t side;            // the contact's side value (0 or 1)
    uint8_t differential;    // the car type's differential flag
    float driveFactor;       // the vehicle coefficient 8
    int32_t drivenCount;     // the car's number of driven wheels
};
// Takes the car's next wheel slot (the count grows, the slot is present); -1 when none is free.
int32_t Car_TakeWheelSlot(QTask* car);
// The wheel leaves its slot (the count shrinks, the slot is no longer present).
void Car_ReleaseWheelSlot(QTask* car, int32_t slot);
// The slot's wheel entry and contact; 0 when the car has no entry for it.
int Car_GetWheelView(QTask* car, int32_t slot, CarWheelView* out);

// --- Module -----------------------------------------------------------------------
extern uint16_t Gear_Type;
extern uint16_t Wheel_Type;
extern uint16_t CarDoor_Type;
extern uint16_t HitZone_Type;
extern ParamList* CarDoor_ParamList;

void Gear_Register();
void Wheel_Register();
void CarDoor_Register();
void HitZone_Register();
void Gear_DeleteType();
void Wheel_DeleteType();
void CarDoor_DeleteTypeAndParamList();
void HitZone_DeleteType();

// One step of each part's own state (the Run handlers without the carrier).
// The gear returns the state it reports; the wheel's view is NULL when its
// carrier is not a car, and `body` is the car's rigid body.
int8_t Gear_Step(Gear* gear, const VehiclePartControls* controls);
struct PhysicsBody;
void Wheel_Step(Wheel* wheel, const VehiclePartControls* controls, const CarWheelView* view, const PhysicsBody* body);
void CarDoor_Step(CarDoor* door);
// The differential factor of a wheel on contact side `side` at yaw control s.
float Wheel_DifferentialFactor(int32_t side, float s);
// The first CarDoor among the vehicle's parts (NULL: none); the car opens it.
CarDoor* CarDoor_FindFirst(QTask* vehicle);
void CarDoor_SetOpen(QTask* vehicle, int32_t value);

// --- Shared by the other part modules (the aircraft parts) ---------------------------
struct MagicObjInit;
struct MagicObjParseRecord;
// The part at `local` in its carrier's frame, turned by the carrier's
// orientation times `mounted`, moved in the cube world when filed.
void VehiclePart_Place(MagicObj* part, const Vec3d& position, const Matrix33& orientation, const Vec3& local,
                       const Matrix33& mounted);
// The mounting orientation times a joint rotation.
Matrix33 VehiclePart_Mounted(const MagicObj* part, const Matrix33& joint);
// A definition naming a model that does not exist is marked "** name **" once.
void VehiclePart_MarkMissingModel(const MagicObjInit* init);
// The carrier's pose of an UpdateMagicObj (data NULL: the carrier's own pose).
bool VehiclePart_CarrierPose(const MagicObj* part, const void* data, Vec3d* position, Matrix33* orientation);
// A definition's value at index i, or the default when the call gave fewer.
float VehiclePart_ArgReal(const MagicObjParseRecord* record, int i, float fallback);
int32_t VehiclePart_ArgInt(const MagicObjParseRecord* record, int i, int32_t fallback);
// The type under MagicObj with its reader handlers, TASKTYPE_ constant and configuration choice.
uint16_t VehiclePart_CreateType(const char* name, int32_t size, const char* constant, QTaskHandler sizeHandler,
                                QTaskHandler parseHandler, QTaskHandler tagItemsHandler);
void VehiclePart_DeleteType(uint16_t* type, const char* constant);
void VehiclePart_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler);
