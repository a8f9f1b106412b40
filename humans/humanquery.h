// Human queries: what a human answers when the world, the AI, the camera,
// the map computer or an area trigger asks it something (drawing, sight
// lines, shots, the camera's place, detection, the fire path, shadows,
// markers), the per-step activation search, and the HumanShadow type.
#pragma once

#include <cstdint>

#include "ai/aievent.h"
#include "core/mathlib.h"

struct Human;
struct QTask;

// --- The camera's question -----------------------------------------------------------
// Camera modes a human answers.
constexpr int32_t HUMANCAMERA_MODE_FIRST_PERSON = 1;
constexpr int32_t HUMANCAMERA_MODE_CHASE = 2;
constexpr int32_t HUMANCAMERA_MODE_ORBIT = 3;
constexpr int32_t HUMANCAMERA_MODE_SCRIPTED = 4;
constexpr int32_t HUMANCAMERA_MODE_ORBIT_MOUSE = 5;
constexpr int32_t HUMANCAMERA_MODE_AT_VIEW = 6;
constexpr int32_t HUMANCAMERA_MODE_FOLLOW = 7;

// What the camera asks a human every frame (GetHumanCameraInfo), filled by
// the human: where the camera should be and how it should look.
struct HumanCameraInfo {
    Vec3d position;            // the eye, the body centre (orbit modes) or the scripted position
    Matrix33 orientation;      // the eye's orientation
    float vFOV;                // field of view (tangent value)
    Matrix33 bodyOrientation;  // the body's orientation
    float vObjectFOV;          // the first-person model's field of view
    int32_t mode;              // HUMANCAMERA_MODE_*; other values: no placement
};

// The Human's answer to GetHumanCameraInfo (data: HumanCameraInfo*).
void Human_GetHumanCameraInfoHandler(QTask* task, void* data);

// The player's third-person key: channel 22 newly pressed this step (not
// held from the last one) toggles isThirdPerson. The player's per-step
// update calls it once a step.
constexpr int HUMAN_CHANNEL_THIRD_PERSON = 22;
void Human_UpdateThirdPersonToggle(Human* human);

// --- Activation --------------------------------------------------------------------------
// The player's own human looks for objects in a cone of 45 degrees either
// side of its eye, any other human all round; the object weighs the reach.
constexpr float HUMAN_ACTIVATE_CONE_PLAYER = 0.7853982f;
constexpr float HUMAN_ACTIVATE_CONE_OTHER = 3.1415927f;
constexpr float HUMAN_ACTIVATE_RANGE = 6.0f;

// EvaluateActivate: what a human asks the objects around it; an object that
// can be used by it writes itself into `answer`.
struct HumanActivateQuery {
    QTask* human;
    Vec3d eyePosition;
    Matrix33 eyeOrientation;
    Matrix33 bodyOrientation;
    float coneHorizontal;     // half-angles, radians
    float coneVertical;
    int32_t zero;
    float range;              // reach factor
    QTask* answer;
};

// Activate: what the object in use gets from its human each step.
struct HumanActivateUse {
    QTask* human;
    Vec3d position;
    const float* channels;
    const float* lastChannels;
    int32_t activateTime;
};

// Once a step (the player's update): searches the activation target and
// drives the activated object.
void Human_UpdateActivation(Human* human);
void Human_SetActivatedObject(Human* human, QTask* object);
QTask* Human_GetActivatedObject(const Human* human);
void Human_SetActivationTarget(Human* human, QTask* object);
QTask* Human_GetActivationTarget(const Human* human);

// --- Other questions ------------------------------------------------------------------------
// The room the human stands in (GetSector at its position), or NULL.
QTask* Human_GetSector(Human* human);
// True for the game's player.
bool Human_IsPlayer(const Human* human);
// True when the held weapon zooms (its second fire type is a Zoom) and the zoom is on.
bool Human_HoldsZoomWeapon(Human* human);

// The map computer's marker of a human.
constexpr double HUMAN_MARKER_RAISE = 4096.0;
constexpr float HUMAN_MARKER_SIZE = 3686.4f;
constexpr int32_t HUMAN_MARKER_STYLE = 3;
constexpr int32_t HUMAN_MARKER_COLOUR_FRIEND = 3;   // teams 0 and 2
constexpr int32_t HUMAN_MARKER_COLOUR_OTHER = 4;

// Near misses: a shot passing within this distance (2 m) is heard, at most
// this many a step; the AI hears it from further by the extra range (1 m).
constexpr double HUMAN_NEAR_MISS_RADIUS = 8192.0;
constexpr int HUMAN_NEAR_MISS_MAX = 32;
constexpr double HUMAN_NEAR_MISS_EXTRA_RANGE = 4096.0;
constexpr int32_t HUMAN_NEAR_MISS_AI_FLAGS = 1090;
// A second fly-by sound within this many steps plays only half of the time.
constexpr int32_t HUMAN_FLYBY_STEPS = 15;
constexpr int HUMAN_FLYBY_VARIANTS = 12;

// Network humans fire from their eyes: standing 1.69 m, crouching 1 m, lying at the feet.
constexpr double HUMAN_REMOTE_FIRE_STANDING = 6922.24;
constexpr double HUMAN_REMOTE_FIRE_CROUCHING = 4096.0;

// Shadows: the cast length is measured from 1.8 m above the feet, over 50 m, plus 1.5 m.
constexpr double HUMAN_SHADOW_PROBE_RAISE = 7372.8;
constexpr float HUMAN_SHADOW_PROBE_RANGE = 204800.0f;
constexpr float HUMAN_SHADOW_EXTRA = 6144.0f;

// Detection points: the feet are 0.1 m above the position.
constexpr double HUMAN_FEET_RAISE = 409.6;

// The GetWeaponObject query: the index-th weapon magic object of the hands
// that hold the weapon; firstPerson tells whether they are the view's arms.
struct HumanWeaponObjectQuery {
    QTask* answer;
    int32_t index;
    int32_t firstPerson;
};

// --- Handlers (registered by Human_Register) -----------------------------------------------
void Human_EnterHandler(QTask* task, void* data);
void Human_LineOfSightHandler(QTask* task, void* data);
void Human_GetClosestVertexHandler(QTask* task, void* data);
void Human_WeaponCollisionEvaluateHandler(QTask* task, void* data);
void Human_EvaluateGunShotHandler(QTask* task, void* data);
void Human_GetParentParametersHandler(QTask* task, void* data);
// Where a human's weapon fires from: its view's eye and frame; before the
// view's first placing (its eye still at the origin) the eye height of the
// pose above the body and the frame of the body's and view's angles; a human
// without a view fires from its body.
void Human_GetFirePoint(const Human* human, Vec3d* position, Matrix33* orientation);
void Human_GetWeaponObjectHandler(QTask* task, void* data);
void Human_HumanAISendEventHandler(QTask* task, void* data);
void Human_GetDetectionInfoHandler(QTask* task, void* data);
void Human_CheckFirePathHandler(QTask* task, void* data);
void Human_DrawComputerObjectHandler(QTask* task, void* data);
void Human_GetShadowInfoHandler(QTask* task, void* data);
void HumanShadow_CreateHandler(QTask* task, void* data);
// Sets the query handlers on the Human type.
void Human_SetQueryHandlers(uint16_t type);

// Area criteria: CRITERIA_HUMAN counts every human in the world inside the
// area; CRITERIA_HUMAN0..7 the humans of the teams the area's mask selects.
int Human_CriteriaAny(QTask* area, void* data);
int Human_CriteriaTeam(QTask* area, void* data);
void Human_RegisterCriteria();
void Human_RemoveCriteria();
// The criterion bit of team 0..7 (0 for other teams or before registration).
uint32_t Human_GetTeamCriteriaBit(int32_t team);

// The body's draw, once per clip rectangle: returns 0 when the body was
// culled. The default lights the body and draws it through its base type;
// tests put their own in place (NULL restores the default).
using HumanBodyDraw = int (*)(QTask* task, void* data);
void Human_SetBodyDraw(HumanBodyDraw draw);
