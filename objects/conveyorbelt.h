// ConveyorBelt: a placed rigid model whose belt surface carries the humans
// standing on it. A human asks the object under it each step (PushObject);
// standing on a triangle of the game material "ConveyorBelt", it is
// answered the belt's velocity turned into world axes, in world units a
// step, and adds it to its own movement. Scripts change the velocity with
// ConveyorBelt_SetSpeed.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "world/editrigidobj.h"

// The game material whose triangles carry.
constexpr const char* CONVEYORBELT_MATERIAL = "ConveyorBelt";
// World units a step of one metre a second (4096 units a metre, 30 steps a second).
constexpr float CONVEYORBELT_UNITS_PER_STEP = 136.53334f;
// The speeds are held to this many metres a second either way.
constexpr float CONVEYORBELT_MAX_SPEED = 20.0f;

struct ConveyorBelt {
    EditRigidObj object;  // "Position", "Orientation", "Model", ...
    float xSpeed;         // "X Speed" (m/s along the belt's own x axis)
    float ySpeed;         // "Y Speed" (m/s along its own y axis)
};

extern uint16_t ConveyorBelt_Type;
void ConveyorBelt_Register();
void ConveyorBelt_Unregister();
uint16_t ConveyorBelt_GetTypeID();
uint16_t ConveyorBelt_GetPushObjectEvent();

// The belt a task is, NULL for any other task.
ConveyorBelt* ConveyorBelt_FromTask(QTask* task);
// Sets a belt's speeds (m/s), each held to -20..20; nothing for what is no belt.
void ConveyorBelt_SetSpeed(QTask* task, float xSpeed, float ySpeed);
