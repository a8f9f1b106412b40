// The viewport task: a screen rectangle that shows a world through a
// camera. Each frame it sets up its viewport and transform context from the
// camera, lets the per-viewport routines prepare the camera, draws the world
// through the camera-cube passes, then draws its children.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cameracube.h"
#include "world/qobj.h"

struct CubeWorld;
struct SortRenderList;

constexpr int VIEWPORTQTASK_QUEUES = 256;
constexpr int VIEWPORTQTASK_ROUTINES = 15;
constexpr int VIEWPORTQTASK_SORT_ENTRIES = 17500;
constexpr int VIEWPORTQTASK_MAX_IDS = 64;

using ViewportDrawRoutine = void (*)(FirstPersonView* camera);

struct ViewportQTask {
    QTask task;
    float left, top, right, bottom;
    float zoom;
    float screen[4];  // x, y, width, height in pixels
    CubeWorld* world;
    FirstPersonView* camera;
    Viewport viewport;
    TransContext context;
    CameraSectorRecord sector;
    int32_t callerValues[3];
    int32_t id;
    int32_t clear;
    int32_t drawWorld;
    SortRenderList* drawBuffer;
    QTask* listener;
    // The camera whose offer the view showed at the last step (compared,
    // never followed): a view that passes to another camera is a cut.
    const QTask* shownBy;
};

void ViewportQTask_Register();
void ViewportQTask_Unregister();
uint16_t ViewportQTask_GetTypeID();
QTask* ViewportQTask_Create(QTask* parent, float left, float top, float right, float bottom, CubeWorld* world,
                            FirstPersonView* camera, int32_t value0, int32_t value1, int32_t value2, float zoom);
// 1 when stored, 0 when all 15 slots are taken (the routine is ignored).
int ViewportQTask_AddDrawRoutine(ViewportDrawRoutine routine);
// Frees the slots that hold the routine (a module's shutdown).
void ViewportQTask_RemoveDrawRoutine(ViewportDrawRoutine routine);
// The screen rectangle of a viewport for a display of W x H (the frame's step 2).
void ViewportQTask_ComputeRect(const ViewportQTask* v, int32_t width, int32_t height, float out[4]);

void ViewportQTask_SetDrawWorld(QTask* task, int32_t flag);
void ViewportQTask_SetClear(QTask* task, int32_t flag);
int32_t ViewportQTask_GetId(QTask* task);
// The viewport being drawn: its world, camera and screen rectangle (NULL outside a draw).
ViewportQTask* ViewportQTask_GetCurrent();
CubeWorld* ViewportQTask_GetCurrentWorld();
FirstPersonView* ViewportQTask_GetCurrentCamera();
const float* ViewportQTask_GetCurrentRect();
int ViewportQTask_GetDrawnCount();
const float* ViewportQTask_GetDrawnRect(int index);
FirstPersonView* ViewportQTask_GetDrawnCamera(int index);
int ViewportQTask_GetLiveCount();
