// Camera tasks: CamTask, the base of scripted cameras; AnimCam, a camera
// driven by an AnimTask whose channels choose a mode, up to two objects (A
// and B) and a displacement, and which offers its view every step; and
// GFXCapsViewer, an editor type that shows the device's capabilities.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct FirstPersonView;
struct AnimCam;

constexpr int ANIMCAM_TARGET_IDS = 10;
constexpr int ANIMCAM_CHANNELS = 22;
constexpr int ANIMCAM_MODE_NAME = 16;
// A channel holding exactly this value leaves its field as it is.
constexpr float ANIMCAM_KEEP = -999.0f;
// The priority of an AnimCam's view offer: above the player's camera (300),
// below cut-scenes (1000).
constexpr float ANIMCAM_VIEW_PRIORITY = 500.0f;

enum : int32_t {
    ANIMCAM_MODE_FLYBY = 0,
    ANIMCAM_MODE_CIRCLE = 1,
    ANIMCAM_MODE_AIM = 2,
    ANIMCAM_MODE_RELATIVE = 3,
    ANIMCAM_MODE_NONE = 4,
};

struct CamTask {
    QTask task;
};

// A mode's step procedure; NULL for the modes that leave the view as it is.
using AnimCamModeProc = void (*)(AnimCam* camera);

// The camera's keyframe state: what SaveKeyframe stores and RestoreKeyframe
// puts back, the mode through the matrix mode.
struct AnimCamKeyframe {
    AnimCamModeProc mode;
    AnimCamModeProc lastMode;
    int32_t objectA;             // level task ids; A < 0: the displacement is absolute
    int32_t objectB;
    Vec3d lockedA;               // the points kept while a lock is on
    Vec3d lockedB;
    uint8_t storedA;
    uint8_t storedB;
    Vec3d displacement;          // offset from A (or the absolute position)
    Vec3d displacementSpeed;     // added to the displacement every step
    float updateTargetFactor;
    float alpha, deltaAlpha;
    float beta, deltaBeta;
    float gamma, deltaGamma;
    float radius, deltaRadius;
    uint8_t lockA, lockB, lockGamma;
    uint8_t enabled;             // cleared by the space key or the "(None)" mode
    int32_t matrixMode;
};

struct AnimCam {
    CamTask base;
    QTask* viewOwner;            // the owner named in the view offer
    Matrix33 orientation;
    Vec3d position;
    float zoom;
    uint8_t active;              // the enabled flag as of this step
    int32_t targetIds[ANIMCAM_TARGET_IDS];  // TargetID 0 .. TargetID 9
    AnimCamKeyframe state;
    char modeName[ANIMCAM_MODE_NAME];
    int32_t currentA, currentB;  // the editor's choice of objects
    // Editor recording.
    double recorded[6];
    int32_t recordingWord;
    uint8_t toggles[3];          // V, B, N
};

// --- Registration -------------------------------------------------------------------
extern uint16_t CamTask_Type;
extern uint16_t GetInput_Event;
extern uint16_t AnimCam_Type;
extern uint16_t GFXCapsViewer_Type;
// CamTask and the GetInput event.
void CamTask_Register();
void CamTask_Unregister();
void AnimCam_Register();
void AnimCam_Unregister();
void GFXCapsViewer_Register();
void GFXCapsViewer_Unregister();
uint16_t CamTask_GetTypeID();
uint16_t CamTask_GetInputEvent();
uint16_t AnimCam_GetTypeID();
uint16_t GFXCapsViewer_GetTypeID();

// The view record AnimCams offer their view to (NULL: a record of the
// module's own), and that record.
void AnimCam_SetViewRecord(FirstPersonView* view);
FirstPersonView* AnimCam_GetViewRecord();

// Applies a channel array as UpdateAnimData does (mode first, then the
// fields; -999.0 keeps a field).
void AnimCam_ApplyChannels(AnimCam* camera, const float* channels);
// Runs the mode's step procedure and offers the view.
void AnimCam_SubmitView(AnimCam* camera);
// The creation state that a tick of 0 returns to (the mode name stays).
void AnimCam_Reset(AnimCam* camera);
