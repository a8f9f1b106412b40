// Lift: a platform or cage travelling between fixed stops (Floor tasks,
// siblings under the lift), one stop at a time, on the command of level
// expressions ("Floor up", "Floor down", "Can start"). It moves in a straight
// line between stops while turning smoothly between their orientations,
// speeds up by its inertia to a top speed and slows down over the last tenth
// of each trip. Scripts see "%s.nInactive", "%s.nCurrentFloor", "%s.isMoving",
// "%s.isStart" and "%s.isStop".
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editorobj.h"
#include "world/rigidobj.h"

constexpr int LIFT_MODEL_NAME_SIZE = 16;
constexpr int LIFT_SOUND_NAME_SIZE = 32;

struct Lift {
    RigidDynCubeObj rigid;
    QTaskRef* ptActiveFloor;       // the stop the lift is at or travelling to
    Vec3d tStartPos;               // "Start Position": where the trip began
    Vec3d tStopPos;                // the trip's destination
    Vec3d tLastPosition;           // live position at the start of the step
    Matrix33 tOriginalOrientation; // identity
    Matrix33 tStartOrientation;    // "Start Orientation"
    Matrix33 tStopOrientation;
    Matrix33 tLastOrientation;
    float vSpeed;                  // fraction of the trip covered a step
    float vPos;                    // progress of the trip, 0 .. 1
    int32_t nInactive;             // steps standing with a trip pending and can-start unchanged
    uint8_t isMovingLastFrame;
    uint8_t isMoving, isStart, isStop;
    int32_t nCurrentFloor;         // the stop the lift stands at or left
    int32_t nFloorCache;           // the active stop's index
    uint8_t isLastCanStart;        // can-start of the last step (low 8 bits)
    float maxSpeed;                // "Max speed" (m/s)
    float speedInertia;            // "Speed inertia": change of vSpeed a step
    char modelName[LIFT_MODEL_NAME_SIZE];  // "Model"
    uint8_t isSymbolsRegistered;
    LevelExpression floorUp;       // "Floor up"
    LevelExpression floorDown;     // "Floor down"
    LevelExpression canStart;      // "Can start"
    char startSound[LIFT_SOUND_NAME_SIZE];  // "Start sound"
    char stopSound[LIFT_SOUND_NAME_SIZE];   // "Stop sound"
    char moveSound[LIFT_SOUND_NAME_SIZE];   // "Move sound"
    QTaskRef* soundRef;            // the sound instance playing now
    int32_t lastRunStep;           // the flow's step when the lift last ran; -1 never
    int32_t startFloorId;          // "Start floor task ID"; 0 or less: the first Floor child
};

// A stop of a lift: a placed point with an orientation, not in the world.
struct Floor {
    EditorRigidObj base;
    Vec3d position;        // "Position"
    Matrix33 orientation;  // "Orientation"
};

extern uint16_t Lift_Type;
extern uint16_t Floor_Type;
// Both types, their parameter lists and the lift's saved state.
void Lift_Register();
void Lift_Unregister();

// A command expression's value truncated to an integer; `absent` when the
// expression is not there or its value is no number an integer holds.
int32_t LevelExpression_ValueOr(LevelExpression* expression, QTask* task, int32_t absent);
// The lift a task is, NULL for any other task.
Lift* Lift_FromTask(QTask* task);
// The stop a task is, NULL for any other task.
Floor* Floor_FromTask(QTask* task);
// One step of the trip: the speed towards the cap (or the last tenth's
// slow-down), the progress, the pose. True when the progress changed.
bool Lift_Step(Lift* lift);
// Places the lift between the trip's ends at its progress.
void Lift_UpdatePose(Lift* lift);
