// Editor objects: EditorRigidObj, the base of the helper tasks that level
// designers place (keyframe tasks, edit cameras, timers, smoothers ...),
// which is no world object and answers none of the world's events; and
// EditCamera, a placed camera shot for cut-scenes with the two helpers that
// aim a camera at a target and carry it along with a linked object. Also the
// cubic Hermite segment that spline segments evaluate.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

// The header only: derived helpers add their fields after it.
struct EditorRigidObj {
    QTask task;
};

constexpr uint32_t EDITCAMERA_TYPE_FLAG = 0x4000000u;
constexpr float EDITCAMERA_FOV_MIN = 0.001f;
constexpr float EDITCAMERA_FOV_MAX = 3.0f;
constexpr int EDITCAMERA_FILTER_NAME = 32;

struct EditCamera {
    EditorRigidObj base;
    Vec3d position;             // Position
    float duration;             // Duration (seconds)
    float alpha, beta, gamma;   // Alpha, Beta, Gamma (radians)
    Vec3d linkPosition;         // the linked task's position when the camera was updated
    Matrix33 linkOrientation;   // and its orientation
    float fov;                  // FOV, kept within 0.001 .. 3.0
    int32_t linkId;             // Link task ID; -1: none
    int32_t targetId;           // Target task ID; -1: none
    uint8_t smoothToNext;
    uint8_t updateLinkContinuously;
    uint8_t updateTargetContinuously;
    float timeOfDay;            // -1: the level's default
    QTask* helpers[3];          // deleted with the camera
    char filterName[EDITCAMERA_FILTER_NAME];  // FILTER: a CAMERAFILTER_TYPE_ constant
    int32_t filter;             // its value
    float noise;                // 0 .. 1
    float filterColor[3];       // RGB
    float cameraShake;          // 0 .. 1
};

// --- Registration -------------------------------------------------------------
extern uint16_t EditorRigidObj_Type;
extern uint16_t EditCamera_Type;
void EditorRigidObj_Register();
void EditorRigidObj_Unregister();
void EditCamera_Register();
void EditCamera_Unregister();
uint16_t EditorRigidObj_GetTypeID();
uint16_t EditCamera_GetTypeID();

// --- Shared behaviour of placed helpers ------------------------------------------
// The UpdateInternalData pass of a helper: unless the data says the update
// comes from a file load (a non-zero word), every child is updated too.
void EditorRigidObj_UpdateChildren(QTask* task, void* data);
// Runs each child's Run handler (through the task walk stack).
void EditorRigidObj_RunChildren(QTask* task);
// Runs the task's RemoveLevelScriptSymbols handler when it holds a level task id.
void EditorRigidObj_RemoveSymbols(QTask* task);
// Publishes (or removes) a per-instance script variable "<unique name><suffix>"
// of the task: size 1 or 4 bytes of integer storage.
// A per-instance variable "<unique name><suffix>" over the storage (1 byte:
// a bool, else an int). A name that is already taken (two objects sharing
// a level id) is left to its first owner: false.
bool EditorRigidObj_PublishInt(QTask* task, const char* suffix, void* storage, int32_t size);
// Removes the variable; a name no longer there is passed over.
void EditorRigidObj_RemoveInt(QTask* task, const char* suffix);
// The same under a prefix kept by the object from when it published (its
// unique name then: the name may change before the object goes).
bool EditorRigidObj_PublishIntAs(const char* prefix, const char* suffix, void* storage, int32_t size);
void EditorRigidObj_RemoveIntAs(const char* prefix, const char* suffix);

// --- Cut-scene helpers -----------------------------------------------------------
// The value kept by the nearest CutScene ancestor, 0 without one.
int32_t EditCamera_GetCutSceneValue(QTask* task);
// From a task, moves along its EditCamera siblings, else down to its first
// EditCamera child, while there is one; `first` set skips the sibling step
// on the first pass. Returns the task where neither exists.
QTask* EditCamera_FindLast(QTask* task, int first);
// The basis that looks from one point at another: forward (along +x when
// they coincide), right = forward x (0, 0, 1) (+x when looking straight up
// or down) and up = right x forward, all normalised.
void EditCamera_LookBasis(const Vec3d& from, const Vec3d& to, Vec3d* forward, Vec3d* right, Vec3d* up);
// Turns the orientation to look from the camera position at the target's
// camera point; untouched when the id names no task that answers.
void EditCamera_LookAtTarget(int32_t targetId, const Vec3d* cameraPosition, Matrix33* orientation);
// Carries a camera placed relative to a link (captured at the link's start
// pose) along with the link's current pose.
void EditCamera_FollowLink(int32_t linkId, const Vec3d* startPosition, const Matrix33* startOrientation,
                           Vec3d* cameraPosition, Matrix33* cameraOrientation);

// --- Cubic Hermite segments ---------------------------------------------------------
// value(t) = a t^3 + b t^2 + m0 t + p0 from the values p0, p1 and the
// slopes m0, m1 at 0 and 1.
struct HermiteSegment {
    float m0, p0, a, b;
};
struct HermiteSegmentD {
    double m0, p0, a, b;
};
void HermiteSegment_Init(HermiteSegment* segment, float p0, float p1, float m0, float m1);
float HermiteSegment_Evaluate(const HermiteSegment* segment, float t);
float HermiteSegment_Derivative(const HermiteSegment* segment, float t);
void HermiteSegment_Init(HermiteSegmentD* segment, double p0, double p1, double m0, double m1);
double HermiteSegment_Evaluate(const HermiteSegmentD* segment, double t);
double HermiteSegment_Derivative(const HermiteSegmentD* segment, double t);
