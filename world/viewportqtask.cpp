// ViewportQTask.
#include "world/viewportqtask.h"

#include <cstring>

#include "core/mem.h"
#include "core/qtask_core.h"
#include "render/display.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/screen.h"
#include "render/sortrender.h"
#include "script/debugconsole.h"
#include "sound/microphone.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

// Shows a world through a camera in a rectangle of the screen, one task for each view. Creating a
// view claims an id, a viewport and a sort list, and makes a listener when there is a camera and
// the microphone type is defined. The draw event then sets up the rectangle and transform, runs
// the registered routines and draws the world and the children. While that lasts, viewport_drawing
// lets the code called from it ask for the current view, and viewport_drawn collects the views
// drawn this frame. Registration must come before the first creation, because it makes the type
// and clears the shared tables.
static uint16_t viewport_type = QTASK_TYPE_UNDEFINED;
static ViewportDrawRoutine viewport_routines[VIEWPORTQTASK_ROUTINES];
static uint8_t viewport_ids[VIEWPORTQTASK_MAX_IDS];
static int viewport_live;
static ViewportQTask* viewport_drawing;
// These pointers are borrowed from live tasks, so deletion has to take its own entry out before
// the task's memory goes.
static ViewportQTask* viewport_drawn[VIEWPORTQTASK_MAX_IDS];
static int viewport_drawnCount;

// The frame hook: the list of viewports drawn is rebuilt every frame.
static void ViewportQTask_FrameStart() { viewport_drawnCount = 0; }

int ViewportQTask_AddDrawRoutine(ViewportDrawRoutine routine) {
    // The first empty slot is taken with no check for duplicates, so a routine added twice fills
    // two slots and is called twice per draw.
    for (ViewportDrawRoutine& slot : viewport_routines) {
        if (slot == nullptr) {
            slot = routine;
            return 1;
        }
    }
    return 0;
}

void ViewportQTask_RemoveDrawRoutine(ViewportDrawRoutine routine) {
    // The loop goes on after a match, which clears duplicates in one call. The gap it leaves is
    // skipped by the draw loop and filled by a later add.
    for (ViewportDrawRoutine& slot : viewport_routines) {
        if (slot == routine) {
            slot = nullptr;
        }
    }
}

// The camera's aspect scales top and bottom about their midpoint and leaves left and right alone.
// For a 640 x 480 display, a full view (0, 0, 1, 1) and aspect 0.75, c is 0.5, y is 480 * 0.125 =
// 60 and h is 420 - 60 = 360. Without a camera the aspect counts as 1.
void ViewportQTask_ComputeRect(const ViewportQTask* v, int32_t width, int32_t height, float out[4]) {
    float a = v->camera != nullptr ? v->camera->aspect : 1.0f;
    float c = (v->top + v->bottom) * 0.5f;
    float x = static_cast<float>(width) * v->left;
    float y = static_cast<float>(height) * (c + (v->top - c) * a);
    float w = static_cast<float>(width) * v->right - x;
    float h = static_cast<float>(height) * (c + (v->bottom - c) * a) - y;
    // Each number is cut to whole pixels on its own, the width being taken from the uncut x. With
    // x at 10.6 and the right edge at 20.2, the result is x 10 and width 9, which ends at pixel
    // 19.
    out[0] = static_cast<float>(static_cast<int32_t>(x));
    out[1] = static_cast<float>(static_cast<int32_t>(y));
    out[2] = static_cast<float>(static_cast<int32_t>(w));
    out[3] = static_cast<float>(static_cast<int32_t>(h));
}

/*
ViewportQTask_Run: the children, the listener among them. When the view has
passed to another camera since the last step, the listener is told of the
cut first, so that the jump between the two cameras is not heard as a
movement (a Doppler shift) of the listener.
*/
static void ViewportQTask_Run(QTask* task, void*) {
    ViewportQTask* v = reinterpret_cast<ViewportQTask*>(task);
    if (v->camera != nullptr && v->camera->offering != v->shownBy) {
        // Remembered before the cut is sent, so one change of camera gives one cut.
        v->shownBy = v->camera->offering;
        SoundSysMicrophone_Cut(v->listener);
    }
    Task_RunChildren(task);
}

static void ViewportQTask_Delete(QTask* task, void*) {
    ViewportQTask* v = reinterpret_cast<ViewportQTask*>(task);
    if (v->drawBuffer != nullptr) {
        Mem_Free(v->drawBuffer);
        v->drawBuffer = nullptr;
    }
    viewport_live--;
    Viewport_Free(&v->viewport);
    // A view that found no free id carries -1 and must not touch the table.
    if (v->id >= 0 && v->id < VIEWPORTQTASK_MAX_IDS) {
        viewport_ids[v->id] = 0;
    }
    for (int i = 0; i < viewport_drawnCount; i++) {
        if (viewport_drawn[i] == v) {
            // The last entry fills the hole and the index steps back to look at it too. Deleting A
            // from A, B, C leaves C, B, so indices into the drawn list do not survive a deletion.
            viewport_drawn[i] = viewport_drawn[--viewport_drawnCount];
            i--;
        }
    }
    if (viewport_drawing == v) {
        viewport_drawing = nullptr;
    }
}

/*
ViewportQTask_Draw: the frame of one viewport, in the order the renderer
needs: rectangle, transform context, camera preparation, world, children.
*/
static void ViewportQTask_Draw(QTask* task, void*) {
    ViewportQTask* v = reinterpret_cast<ViewportQTask*>(task);
    // A view without a camera draws nothing and does not enter the drawn list.
    if (v->camera == nullptr) {
        return;
    }
    viewport_drawing = v;
    const DisplayMode* mode = Display_GetMode();
    // With no display mode both sizes are 0, and the rectangle comes out as all zeros.
    int32_t width = mode != nullptr ? mode->width : 0;
    int32_t height = mode != nullptr ? mode->height : 0;
    ViewportQTask_ComputeRect(v, width, height, v->screen);
    ViewportRect rect{v->screen[0], v->screen[1], v->screen[2], v->screen[3]};
    Viewport_SetRect(&v->viewport, &rect);
    Viewport_Submit(&v->viewport, 1);

    FirstPersonView* camera = v->camera;
    // The context must be set up before the renderer's camera state is filled below, because the
    // matrix and both tangents are copied out of it. The view's zoom multiplies the camera's field
    // of view here and leaves the camera itself unchanged.
    TransContext_Setup(&v->context, &camera->orientation, &camera->position, camera->fieldOfView * v->zoom);
    // The device draws the view into its own rectangle (a view in a menu box covers part of the screen).
    TransContext_SetDeviceRect(&v->context, static_cast<int32_t>(v->screen[0]), static_cast<int32_t>(v->screen[1]),
                               static_cast<int32_t>(v->screen[2]), static_cast<int32_t>(v->screen[3]));
    TransContext_SetActive(&v->context);
    RenderCameraState* state = Render_GetCamera();
    std::memcpy(state->matrix.m, v->context.rotation, sizeof(state->matrix.m));
    state->matrix.counter = camera->orientation.counter;
    state->position = camera->position;
    state->zoomX = v->context.horizontalTangent;
    state->zoomY = v->context.verticalTangent;
    state->nearDistance = camera->nearDistance;
    TransContextNearPlane near{camera->nearDistance, 0};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), TransContext_GetNearPlaneMethod(), &near);
    // The clear flag is the renderer's world-drawing switch for this view:
    // a view that shows no world (the map computer over the game) clears it.
    state->worldDrawing = v->clear;
    // The routines run after the camera state is filled and before the sector query. One that
    // moves the camera therefore changes the sector found, but not the position already copied
    // into the state.
    for (ViewportDrawRoutine routine : viewport_routines) {
        if (routine != nullptr) {
            routine(camera);
        }
    }

    // Emptied every frame, so a query that finds nothing, or is not sent, leaves a null sector
    // instead of last frame's.
    v->sector = CameraSectorRecord{&camera->position, 0, nullptr, nullptr, {}, 0.0f, 0.0};
    if (v->drawWorld && v->world != nullptr && GetSector_Event < QTASK_MAX_EVENTS) {
        CubeWorld_EventAtPoint(v->world, GetSector_Event, &v->sector, &camera->position, 0xFFFFFFFFu);
        if (v->sector.sector != nullptr) {
            const char* name = RigidDynCubeObj_GetModelName(v->sector.sector);
            DebugConsole_Printf("Camera sector: %s\n\n", name != nullptr ? name : "");
        }
    }
    // The list is open while the world is drawn too, so that objects of the
    // world (rain) can defer their drawing into it.
    v->drawBuffer->count = 0;
    SortRender_Open(v->drawBuffer);
    // Called even when drawWorld is 0; the flag is passed down and the sector record is then an
    // empty one.
    if (v->world != nullptr) {
        Viewport_DrawWorld(v->world, v->drawWorld, &v->sector);
    }

    // Children draw after the world and while viewport_drawing is still set, so they can ask for
    // this view's camera and rectangle.
    Task_SendEventToChildren(task, Screen_GetDrawEvent(), nullptr);
    TransContext_Queue(&v->context);
    // Once the table is full a view is still drawn, but it is not listed.
    if (viewport_drawnCount < VIEWPORTQTASK_MAX_IDS) {
        viewport_drawn[viewport_drawnCount++] = v;
    }
    if (SortRender_IsOpen()) {
        SortRender_Submit(v->drawBuffer);
    }
    // A view over part of the screen gives the whole screen back to what is drawn after it.
    Direct3D_RestoreWholeViewport();
    viewport_drawing = nullptr;
}

QTask* ViewportQTask_Create(QTask* parent, float left, float top, float right, float bottom, CubeWorld* world,
                            FirstPersonView* camera, int32_t value0, int32_t value1, int32_t value2, float zoom) {
    QTask* task = Task_Create(viewport_type, parent, nullptr);
    ViewportQTask* v = reinterpret_cast<ViewportQTask*>(task);
    v->left = left;
    v->top = top;
    v->right = right;
    v->bottom = bottom;
    v->zoom = zoom;
    std::memset(v->screen, 0, sizeof(v->screen));
    v->world = world;
    v->camera = camera;
    v->callerValues[0] = value0;
    v->callerValues[1] = value1;
    v->callerValues[2] = value2;
    v->id = -1;
    // Takes the lowest free id. When all are in use the id stays -1 and the view is created all
    // the same.
    for (int i = 0; i < VIEWPORTQTASK_MAX_IDS; i++) {
        if (!viewport_ids[i]) {
            viewport_ids[i] = 1;
            v->id = i;
            break;
        }
    }
    v->clear = 1;
    v->drawWorld = 1;
    viewport_live++;
    std::memset(&v->viewport, 0, sizeof(v->viewport));
    v->viewport.renderMode = -1;
    Viewport_Setup(&v->viewport, VIEWPORTQTASK_QUEUES);
    std::memset(&v->context, 0, sizeof(v->context));
    v->sector = CameraSectorRecord{nullptr, 0, nullptr, nullptr, {}, 0.0f, 0.0};
    v->drawBuffer = SortRender_CreateList(VIEWPORTQTASK_SORT_ENTRIES);
    v->listener = nullptr;
    // Starting from the camera's present offering keeps the first step from counting as a cut.
    v->shownBy = camera != nullptr ? camera->offering : nullptr;
    // The range test comes first, so that an unset type number is never looked up. The listener is
    // given the addresses of the camera's position and orientation, not copies of their values.
    if (camera != nullptr && SoundSysMicrophone_Type < QTASK_MAX_TYPES && TaskType_IsDefined(SoundSysMicrophone_Type)) {
        v->listener = SoundSysMicrophone_Create(task, nullptr, &camera->position, &camera->orientation, nullptr);
    }
    return task;
}

void ViewportQTask_SetDrawWorld(QTask* task, int32_t flag) { reinterpret_cast<ViewportQTask*>(task)->drawWorld = flag; }
void ViewportQTask_SetClear(QTask* task, int32_t flag) { reinterpret_cast<ViewportQTask*>(task)->clear = flag; }
int32_t ViewportQTask_GetId(QTask* task) { return reinterpret_cast<ViewportQTask*>(task)->id; }
ViewportQTask* ViewportQTask_GetCurrent() { return viewport_drawing; }
CubeWorld* ViewportQTask_GetCurrentWorld() { return viewport_drawing != nullptr ? viewport_drawing->world : nullptr; }
FirstPersonView* ViewportQTask_GetCurrentCamera() {
    return viewport_drawing != nullptr ? viewport_drawing->camera : nullptr;
}
const float* ViewportQTask_GetCurrentRect() { return viewport_drawing != nullptr ? viewport_drawing->screen : nullptr; }
int ViewportQTask_GetDrawnCount() { return viewport_drawnCount; }
// The rectangle lies inside the task, so the pointer is good only while that view lives. An index
// outside the list gives null.
const float* ViewportQTask_GetDrawnRect(int index) {
    return index >= 0 && index < viewport_drawnCount ? viewport_drawn[index]->screen : nullptr;
}
FirstPersonView* ViewportQTask_GetDrawnCamera(int index) {
    return index >= 0 && index < viewport_drawnCount ? viewport_drawn[index]->camera : nullptr;
}
int ViewportQTask_GetLiveCount() { return viewport_live; }

void ViewportQTask_Register() {
    viewport_type = TaskType_Create(0, sizeof(ViewportQTask), "ViewportQTask", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(viewport_type, QTASK_EVENT_RUN, ViewportQTask_Run);
    TaskType_SetHandlerNoArg(viewport_type, QTASK_EVENT_DELETE, ViewportQTask_Delete);
    TaskType_SetHandler(viewport_type, Screen_GetDrawEvent(), ViewportQTask_Draw);
    // Clearing the tables drops every routine added earlier, so modules must add theirs after this
    // has run.
    std::memset(viewport_routines, 0, sizeof(viewport_routines));
    std::memset(viewport_ids, 0, sizeof(viewport_ids));
    viewport_drawnCount = 0;
    viewport_live = 0;
    Display_RegisterFrameEndCallback(ViewportQTask_FrameStart);
}

void ViewportQTask_Unregister() {
    Display_UnregisterFrameEndCallback(ViewportQTask_FrameStart);
    TaskType_DeleteAndClear(&viewport_type);
}

uint16_t ViewportQTask_GetTypeID() { return viewport_type; }
