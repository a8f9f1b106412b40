// Cut-scenes: a level object that takes over the game camera. It flies the
// view along the camera keys (EditCamera tasks) placed under it, with
// Hermite interpolation of position, angles, field of view, time of day,
// shake and noise, adds letter-box bands and camera filters, and runs while
// its "Run" expression holds. Scripts read its progress through
// "%s.isRun", "%s.isFinished" and "%s.nTick", which a save game keeps.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editorobj.h"

struct FirstPersonView;

// A cut-scene uses at most this many camera keys; the rest are left out with one warning.
constexpr int CUTSCENE_MAX_KEYS = 100;
// Cut-scenes offer their view above the player's camera (300).
constexpr float CUTSCENE_VIEW_PRIORITY = 1000.0f;
// The editor's model of a cut-scene.
constexpr const char* CUTSCENE_EDITOR_MODEL = "1721_01_1";

struct CutScene {
    EditorRigidObj base;
    Vec3d position;             // "Position": editor placement
    Matrix33 orientation;       // "Orientation"
    int8_t isRun;               // the Run expression's value of the last tick; "%s.isRun", saved "isRun"
    int8_t isFinished;          // the time passed the end of the key path; "%s.isFinished", saved
    uint8_t symbolsRegistered;  // guard of the script variables
    int32_t tick;               // cut-scene time in ticks; "%s.nTick", saved "nTick"
    float startTime;            // "Start time (seconds)"
    float timeScale;            // "Time scale": multiplies every key's duration
    float heightFactor;         // "Viewport height factor": below 1 the picture is letter-boxed
    float fadeInTime;           // seconds; negative values become 0
    float fadeOutTime;
    LevelExpression run;        // "Run": runs while true; absent = always
    LevelExpression reset;      // "Reset": tick and is finished back to 0
    LevelExpression timeDelta;  // "Time delta (seconds)": advance per tick; absent = one tick
    LevelExpression startExpr;  // "Start expression"
    LevelExpression stopExpr;   // "Stop expression"
    int32_t currentKey;         // -1: none
    float timeOfDay;            // "Time of day": hours, for keys whose own is negative
    Vec3d linkPosition;         // camera position at the last key change of a linked key
    Matrix33 targetOrientation; // orientation at the last key change of a targeting key
    // The camera filters this cut-scene made. Held by reference: they live
    // under the game screen's viewport, which may go first.
    QTaskRef* lineFilter;
    QTaskRef* wideScreenFilter;
    QTaskRef* bandFilter;
    QTaskRef* handiCamFilter;
    uint8_t preview;            // 1 while the editor drives the time
    uint8_t wasRunning;         // is run of the previous tick; 1 at creation
    int32_t stopFrame;          // screen frame at which it stopped running; -1 at creation
    uint8_t keysWarned;         // the warning about keys beyond the bound was given
    char symbolName[QTASK_UNIQUE_NAME_SIZE];  // the unique name the variables were published under
};

// One entry of the key path: a camera key and its start time in seconds.
struct CutSceneKey {
    EditCamera* camera;
    float start;
};

// The key path of one evaluation.
struct CutSceneKeyList {
    CutSceneKey keys[CUTSCENE_MAX_KEYS];
    int32_t count;
    int32_t dropped;  // keys beyond the bound that were left out
};

// The four keys around the current time and what the path knows of it.
struct CutSceneSpan {
    const CutSceneKey* k[4];
    int changed;       // the current key changed with this evaluation
    float t;           // seconds
    float total;       // the path's total duration in seconds
};

// --- Registration and module state ----------------------------------------------
extern uint16_t CutScene_Type;
void CutScene_Register();
void CutScene_Unregister();
uint16_t CutScene_GetTaskType();
// Set by the Game at every level start: the view record views are offered
// to, the viewport filters are created under (NULL: no filters), the tick rate.
void CutScene_SetViewRecord(FirstPersonView* view);
void CutScene_SetViewport(QTask* viewport);
void CutScene_SetTickRate(int32_t ticksPerSecond);
// The cut-scene-running flag: cleared by the flow at the start of every
// step, set by every cut-scene that runs in it.
int CutScene_IsAnyRunning();
void CutScene_SetAnyRunning(int flag);
// The shake generator's three words (tests and benchmarks read and reset them).
void CutScene_GetShakeState(uint32_t out[3]);
void CutScene_SetShakeState(const uint32_t in[3]);
// The value the camera keys under a cut-scene read (EditCamera_GetCutSceneValue): its tick.
int32_t CutScene_GetValue(QTask* cutScene);

// --- Evaluation --------------------------------------------------------------------
// Computes and offers the view for the cut-scene's current tick.
void CutScene_Evaluate(CutScene* scene);
// Collects the key path depth first from a first key, parent before
// children, each key's start the running total; returns the total duration.
float CutScene_CollectKeys(CutSceneKeyList* list, QTask* first, float timeScale);
// Makes each key's Alpha, Beta and Gamma differ from the previous key's by
// at most pi, writing the result back into the keys.
void CutScene_UnwrapAngles(CutSceneKeyList* list);
// The Hermite curve through four key values at their start times, at t.
double CutScene_HermiteValue(double y0, double y1, double y2, double y3, double t0, double t1, double t2, double t3,
                             double t);
// Interpolates the view over the four keys, offers it and keeps the filters.
void CutScene_UpdateView(CutScene* scene, const CutSceneSpan* span);
