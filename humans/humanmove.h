// Humans: movement, orientation and moving ground, and dead-body settling.
// The states write the wishes (tSpeed, tDeltaTranslation, the turn channel,
// the pose and the collision switches); these functions turn them into a
// new world position and orientation once a step, carry the body with the
// object or graph it stands on, and let a dead body fall and settle.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Human;
struct QTask;

// World units per step squared of gravity on a dead body (9.8 m/s2 at 30
// steps a second and 4096 units a metre) and on a falling human's tSpeed.
constexpr float HUMANMOVE_DEAD_GRAVITY = 44.600887f;
constexpr float HUMANMOVE_FALL_GRAVITY = 84.74169f;
// Object slopes whose normal's z is below this (steeper than 50 degrees) slide.
constexpr float HUMANMOVE_SLIDE_NORMAL_Z = 0.64279f;
constexpr float HUMANMOVE_SLIDE_SPEED = 2275.0f;
constexpr float HUMANMOVE_SLIDE_MIN_Z = -409.6f;
// A dead body settles after this many steps within HUMANMOVE_DEAD_NEAR_GROUND of the ground.
constexpr int32_t HUMANMOVE_DEAD_SETTLE_STEPS = 150;
constexpr double HUMANMOVE_DEAD_NEAR_GROUND = 2048.0;
// Below this horizontal speed (0.2 m/s) a dead body stops sliding.
constexpr float HUMANMOVE_DEAD_STOP_SPEED = 27.306667f;
constexpr int HUMANMOVE_DEAD_SEGMENTS = 14;

// --- Per-step movement and orientation -------------------------------------------------
void Human_UpdateMovement(Human* human);
void Human_UpdateOrientation(Human* human);
void Human_MoveAttached(Human* human);

// --- Small movement functions the states call --------------------------------------------
void Human_MoveTo(Human* human, const Vec3d* position);
void Human_SetHeading(Human* human, float angle);
void Human_MoveRelative(Human* human, const Vec3& vector, float scale, int atOnce);
void Human_SetDeltaFromHeading(Human* human, float speed, float angle);
void Human_DropToGround(Human* human);
void Human_ApplyFallGravity(Human* human);
void Human_SetAnimSpeedFromGround(Human* human, float rate);
void Human_NotifyObjects(Human* human);
// Sends UpdateAttachment to what hangs on the human (after it moved).
void Human_UpdateAttachments(Human* human);
// The radius the human is filed with in the cube world.
float Human_GetFilingRadius(const Human* human);

// --- Attachment to an object (a seat, a gun, a ladder) ----------------------------------------
void Human_Attach(Human* human, QTask* object, const Vec3d* position, const Matrix33* orientation);
void Human_Detach(Human* human);

// --- Moving ground -----------------------------------------------------------------------------
void Human_SetGroundObject(Human* human, QTask* object);
void Human_ClearGround(Human* human);
void Human_ClearGroundIfAny(Human* human);
void Human_FollowGroundObject(Human* human, int moved, int turned);
// Carries `position` (when given and `move`) and the heading (when `turn`)
// with the ground; returns whether the position was carried.
int Human_ApplyPlatformMotion(Vec3d* position, Human* human, int move, int turn);

// --- Dead bodies -------------------------------------------------------------------------------
void Human_UpdateDeadBody(const Vec3d* from, Human* human, Vec3d* target);
void Human_DeadBodyContacts(Human* human);
// A body attached to an object keeps to it; collisions of attached bodies are not tested.
void Human_CollideAttached(Human* human, Vec3d* position, int32_t* signals, float height);
