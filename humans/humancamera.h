// Human camera: the camera that shows the game through a human. It follows
// one human of a process-wide list of 128, asks that human every step and
// every interpolated frame where to be (GetHumanCameraInfo), places itself by
// the mode of the answer (first person, chase, orbit, scripted position, the
// human's view, smooth follow), keeps out of walls and offers its view to the
// renderer for the frame.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "humans/humanquery.h"
#include "world/spline.h"

struct FirstPersonView;
struct Human;

// The list's size: every human ever followed has one of its slots.
constexpr int HUMANCAMERA_MAX_HUMANS = 128;
// Angles in radians, lengths in world units (4096 a metre).
constexpr float HUMANCAMERA_FOV = 1.0f;                  // tan 45 degrees, written as the tangent
constexpr float HUMANCAMERA_FOV_ANGLE = 0.7853982f;
constexpr float HUMANCAMERA_CHASE_DISTANCE = 1024.0f;    // 0.25 m
constexpr float HUMANCAMERA_CHASE_MAX_DISTANCE = 409600.0f;
constexpr float HUMANCAMERA_ORBIT_DISTANCE = 1024.0f;
constexpr float HUMANCAMERA_ORBIT_MAX_DISTANCE = 10240.0f;  // 2.5 m
constexpr float HUMANCAMERA_MAX_PITCH = 1.553343f;       // 89 degrees
constexpr float HUMANCAMERA_MIN_ORBIT_PITCH = -1.2426745f;  // -71.2 degrees
constexpr float HUMANCAMERA_MAX_TURN = 0.10471976f;      // 6 degrees a step
constexpr float HUMANCAMERA_MOUSE_SCALE = 0.69813174f;   // radians per unit of mouse delta
constexpr float HUMANCAMERA_ORBIT_GROWTH = 136.53334f;   // 1 m a second at 30 steps
constexpr double HUMANCAMERA_PUSH_REACH = 2048.0;        // 0.5 m
constexpr int HUMANCAMERA_PUSH_DIRECTIONS = 12;
constexpr int HUMANCAMERA_SEARCH_PITCHES = 8;
constexpr int HUMANCAMERA_SEARCH_HEADINGS = 8;
constexpr float HUMANCAMERA_CHASE_SMOOTHING = 0.05f;     // share of the new height per call
constexpr int32_t HUMANCAMERA_SPLINE_MS = 500;
constexpr float HUMANCAMERA_SPLINE_TOLERANCE = 0.15707964f;  // 9 degrees
// The two values offered with the view: aspect and priority.
constexpr float HUMANCAMERA_VIEW_ASPECT = 1.0f;
constexpr float HUMANCAMERA_VIEW_PRIORITY = 300.0f;
// Flag word bits.
constexpr uint32_t HUMANCAMERA_FLAG_FIRST_ORBIT_STEP = 0x1;

struct HumanCamera {
    QTask task;
    Vec3d position;
    Matrix33 orientation;           // columns: right, down, forward
    float fieldOfView;              // tangent value
    FirstPersonView* viewport;      // the view record the camera offers to
    QTaskRef* human;                // the followed human
    HumanCameraInfo info;           // the last answer
    int32_t lastMode;
    Vec3d chaseTarget;              // the smoothed target of the chase mode
    float orbitPitch, orbitHeading;
    float orbitDistance, orbitMaxDistance;
    int32_t slot, slotSecond;       // the followed human's slot; -1 none
    QTaskRef* humanSecond;
    uint32_t flags;
    Spline headingSpline;           // mode 7: x holds the heading
    float heading;
    int32_t request;                // -1 none
    int32_t firstPerson;            // the last view was offered as first person
};

// --- Registration --------------------------------------------------------------------
extern uint16_t HumanCamera_Type;
void HumanCamera_Register();
void HumanCamera_Unregister();
uint16_t HumanCamera_GetTypeID();
uint16_t HumanCamera_GetInfoEvent();
// The first-person model's field of view (tangent value) of the last answer a
// camera placed itself by, kept for the renderer's first-person model pass.
float HumanCamera_GetObjectFieldOfView();

// --- Handlers --------------------------------------------------------------------------
void HumanCamera_CreateHandler(QTask* task, void* data);
void HumanCamera_RunHandler(QTask* task, void* data);
void HumanCamera_DeleteHandler(QTask* task, void* data);
void HumanCamera_DrawHandler(QTask* task, void* data);

// --- The human list ----------------------------------------------------------------------
void HumanCamera_AddHuman(Human* human);
void HumanCamera_RemoveHuman(Human* human);
// Empties the list, giving its references back: the way back from a list
// found broken.
void HumanCamera_ClearList();
// The human in slot `index` (0..127); NULL when the slot is free or out of range.
Human* HumanCamera_GetListedHuman(int index);
// Non-zero when the camera task follows this human and placed itself in
// first person at its last run; a camera that follows nobody shows none.
int HumanCamera_ShowsFirstPersonOf(QTask* camera, QTask* human);
// Non-zero when the camera task follows this human and placed itself at its
// eye at its last run (first person, or at the human's view as a spectator).
int HumanCamera_LooksThroughEyeOf(QTask* camera, QTask* human);

// --- Cameras ----------------------------------------------------------------------------------
// A camera under `parent` that offers its views to `viewport`; it has offered
// its first view when it returns.
HumanCamera* HumanCamera_Create(FirstPersonView* viewport, QTask* parent);
void HumanCamera_SetTarget(HumanCamera* camera, Human* human);
void HumanCamera_FollowFirst(HumanCamera* camera);
void HumanCamera_FollowNext(HumanCamera* camera);
void HumanCamera_FollowPrevious(HumanCamera* camera);
// The followed human; NULL when none or its task is gone.
Human* HumanCamera_GetTarget(const HumanCamera* camera);

// --- Placement (the mode steps, for the run handler and tests) -------------------------------
void HumanCamera_Orbit(HumanCamera* camera, float pitchChange, float headingChange);
void HumanCamera_FindFreeDirection(HumanCamera* camera, int oneHeading);
void HumanCamera_ResetOrbit(HumanCamera* camera);
// Looks from `from` at `target`: the camera's orientation (counter + 1).
void HumanCamera_LookAt(HumanCamera* camera, const Vec3d* target, const Vec3d* from);
