// Elevator: a car riding a spline path (a SplineObj), each waypoint a floor
// numbered from 0. "Floor up" and "Floor down" step one floor on their rising
// edge, ten "Wanted floor %d" expressions pick a floor directly and "Can
// start" holds the car. It speeds up by its inertia to its top speed, slows
// down over the last four metres and turns with the path unless "Force
// orientation" is set; "Linear" rides the straight line from the first to the
// last waypoint. ElevatorFloorIndicator: the lamp beside an elevator door,
// showing its "On model" while its expression holds and playing its sound
// when its sound expression rises.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

constexpr int ELEVATOR_WANTED_FLOORS = 10;
constexpr int ELEVATOR_NAME_SIZE = 16;
constexpr int ELEVATOR_SOUND_NAME_SIZE = 32;
// Inside this distance (world units, 4 m) the car slows with the distance left.
constexpr float ELEVATOR_SLOW_DISTANCE = 16384.0f;
// World units a simulation step for a speed of 1 m/s.
constexpr float ELEVATOR_UNITS_PER_STEP = 136.53334f;

struct Elevator {
    RigidDynCubeObj rigid;
    Vec3d position;              // "Position": the car's place on the path once posed
    Vec3d lastPosition;
    Matrix33 orientation;        // "Orientation": the car's own, combined with the path's
    Matrix33 lastOrientation;
    char modelName[ELEVATOR_NAME_SIZE];  // "Model"
    int32_t splineId;            // "SplineObj taskid"; -1 none
    float distance;              // along the path (world units)
    float startDistance;         // "Pos"
    uint8_t isLinear;            // "Linear"
    uint8_t isForceOrientation;  // "Force orientation"
    float speed;                 // m/s
    float maxSpeed;              // "Max speed" (m/s)
    float speedInertia;          // "Speed inertia" (m/s a step)
    int32_t nWantedFloor;
    double vFloor;               // fractional floor position
    double vLastFloor;
    uint8_t isWantedFloor[ELEVATOR_WANTED_FLOORS];
    int32_t nInactive;
    uint8_t isSymbolsRegistered;
    LevelExpression wantedFloor[ELEVATOR_WANTED_FLOORS];  // "Wanted floor %d"
    LevelExpression floorUp, floorDown, canStart;
    uint8_t lastUp, lastDown;
    uint8_t isMoving, isStart, isStop;
    char startSound[ELEVATOR_SOUND_NAME_SIZE];
    char stopSound[ELEVATOR_SOUND_NAME_SIZE];
    char moveSound[ELEVATOR_SOUND_NAME_SIZE];
    QTaskRef* moveSoundRef;
    int32_t lastCanStart;        // 1 at creation
    int32_t lastRunStep;         // -1 at creation
};

struct ElevatorFloorIndicator {
    RigidDynCubeObj rigid;
    Vec3d position;              // "Position"
    Matrix33 orientation;        // "Orientation"
    char onModel[ELEVATOR_NAME_SIZE];   // "On model"
    char offModel[ELEVATOR_NAME_SIZE];  // "Off model"
    char sound[ELEVATOR_NAME_SIZE];     // "Sound"
    LevelExpression on;          // "On"
    LevelExpression soundOn;     // "SoundOnExpression"
    uint8_t isLastSoundOn;       // the sound expression's value last step
    QTaskRef* soundRef;          // the instance it started last (weak)
};

extern uint16_t Elevator_Type;
extern uint16_t ElevatorFloorIndicator_Type;
void Elevator_Register();
void Elevator_Unregister();
void ElevatorFloorIndicator_Register();
void ElevatorFloorIndicator_Unregister();

// The car a task is, NULL for any other task.
Elevator* Elevator_FromTask(QTask* task);
ElevatorFloorIndicator* ElevatorFloorIndicator_FromTask(QTask* task);
// An elevator: a world object a human may stand on.
bool Elevator_IsElevator(const QTask* task);
// Places the car on its path at its distance.
void Elevator_UpdatePose(Elevator* car);
// One step towards the wanted waypoint.
void Elevator_Step(Elevator* car);
// The fractional floor of a distance along a path of `count` waypoints whose
// distances from the first are `lengths` (lengths[0] is 0).
double Elevator_FloorAt(const float* lengths, int32_t count, float distance);
