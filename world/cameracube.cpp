// Camera cubes, the draw queues and the visible-cube walk.
#include "world/cameracube.h"

#include <cmath>
#include <cstdlib>

#include "core/qtask.h"
#include "environment/pending.h"
#include "net/pending.h"
#include "render/light.h"
#include "render/pending.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/qobj.h"
#include "world/worldquery.h"

uint16_t GetSector_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetClosestVertex_Event = QTASK_EVENT_UNDEFINED;

static EventQueue cameracube_queues[CAMERACUBE_QUEUES];
static int cameracube_splitPass;
static float cameracube_cullNear = 204.8f;
static int cameracube_queued;
static CubeWorld* cameracube_world;

// The fast-event slots the immediate enter and leave events are bound to.
static constexpr int CAMERACUBE_SLOT_ENTER = 7;
static constexpr int CAMERACUBE_SLOT_LEAVE = 8;
// A cube is entered while its distance measure (32 x distance / half size) times the zoom stays below this.
static constexpr double CAMERACUBE_DETAIL = 9600.0;
// The drawing walk's floor when the world sets none.
static constexpr double CAMERACUBE_FLOOR = -536870912.0;
static constexpr uint32_t CAMERACUBE_MASK = 0x20000000;

void CameraCube_Init() {
    uint16_t root = QTask_GetTypeID();
    TaskEvent_DefineNoArg(QTASK_EVENT_ENTERIMMEDIATELY, root, "EnterImmediately");
    TaskEvent_DefineNoArg(QTASK_EVENT_LEAVEIMMEDIATELY, root, "LeaveImmediately");
    TaskEvent_SetFastSlot(CAMERACUBE_SLOT_ENTER, QTASK_EVENT_ENTERIMMEDIATELY);
    TaskEvent_SetFastSlot(CAMERACUBE_SLOT_LEAVE, QTASK_EVENT_LEAVEIMMEDIATELY);
    TaskEvent_DefineNoArg(QTASK_EVENT_ENTERCAMERACUBE, root, "EnterCameraCube");
    TaskEvent_DefineNoArg(QTASK_EVENT_LEAVECAMERACUBE, root, "LeaveCameraCube");
    GetSector_Event = TaskEvent_Create(root, "GetSector");
    GetClosestVertex_Event = TaskEvent_Create(root, "GetClosestVertex");
    for (EventQueue& q : cameracube_queues) {
        q = {};
    }
}

void CameraCube_Quit() {
    for (EventQueue& q : cameracube_queues) {
        EventQueue_Discard(&q);
    }
    TaskEvent_ClearFastSlot(QTASK_EVENT_ENTERIMMEDIATELY);
    TaskEvent_ClearFastSlot(QTASK_EVENT_LEAVEIMMEDIATELY);
    for (uint16_t event = QTASK_EVENT_ENTERIMMEDIATELY; event <= QTASK_EVENT_LEAVECAMERACUBE; event++) {
        TaskEvent_Delete(event);
    }
    TaskEvent_DeleteAndClear(&GetSector_Event);
    TaskEvent_DeleteAndClear(&GetClosestVertex_Event);
}

uint16_t CameraCube_GetSectorEvent() { return GetSector_Event; }
uint16_t CameraCube_GetClosestVertexEvent() { return GetClosestVertex_Event; }
void CameraCube_SetSplitPass(int flag) { cameracube_splitPass = flag; }
int CameraCube_GetSplitPass() { return cameracube_splitPass; }
float CameraCube_GetCullNear() { return cameracube_cullNear; }
void CameraCube_SetCullNear(float distance) { cameracube_cullNear = distance; }
EventQueue* CameraCube_GetQueue(int index) { return &cameracube_queues[index & (CAMERACUBE_QUEUES - 1)]; }
int CameraCube_GetQueuedCount() { return cameracube_queued; }

// A draw queue number outside 0..15 (a derived type's slip) would index past the queues: it is taken mod 16.
void DynCubeObj_QueueEnter(DynCubeObj* object) {
    EventQueue_Add(CameraCube_GetQueue(object->drawQueue), &object->obj.task, QTASK_EVENT_ENTER, object->obj.drawData);
}

float CameraCube_DrawDistance(float base, float zoom) {
    float d = zoom <= 1.0f && zoom > 0.0f ? base / std::sqrt(zoom) : base;
    return d < CAMERACUBE_MIN_DRAW_DISTANCE ? CAMERACUBE_MIN_DRAW_DISTANCE : d;
}

// ---------------------------------------------------------------------------
// Visible-cube walk

namespace {
struct DrawWalk {
    const RenderCameraState* camera;
    double camera3[3];   // integer camera position in cube space
    double zoomX, zoomY;
    double floor;        // cube space
};
}  // namespace

static void DrawWalk_QueueObjects(CubeNode* cube) {
    for (DynCubeObj* object = cube->objects; object != nullptr; object = object->next) {
        if (!object->excluded) {
            DynCubeObj_QueueEnter(object);
            cameracube_queued++;
        }
    }
}

/*
DrawWalk_Cube: the children of a cube that the view can see; a child is
entered while it is near enough for its size, and its objects are queued.
*/
static void DrawWalk_Cube(const DrawWalk& w, CubeNode* cube, const double centre[3], double radiusX, double radiusY,
                          int depth) {
    const float* m = w.camera->matrix.m;
    for (uint32_t k = 0; k < 8; k++) {
        CubeNode* child = cube->children[k];
        if (child == nullptr) {
            continue;
        }
        uint32_t viewed = CubeWorld_ViewedIndex(cube, k);
        double s = child->size;
        double c[3] = {centre[0] + ((viewed & 1) ? s : -s), centre[1] + ((viewed & 2) ? s : -s),
                       centre[2] + ((viewed & 4) ? s : -s)};
        double rel[3] = {c[0] - w.camera3[0], c[1] - w.camera3[1], c[2] - w.camera3[2]};
        double x = m[0] * rel[0] + m[1] * rel[1] + m[2] * rel[2];
        double y = m[3] * rel[0] + m[4] * rel[1] + m[5] * rel[2];
        double z = m[6] * rel[0] + m[7] * rel[1] + m[8] * rel[2];
        double rx = radiusX * 0.5, ry = radiusY * 0.5;
        bool visible = z > 64.0 - ry && -(z * w.zoomX + rx) <= x && x < z * w.zoomX + rx &&
                       -(z * w.zoomY + ry) <= y && y < z * w.zoomY + ry && c[2] + s >= w.floor;
        if (!visible) {
            continue;
        }
        double far = std::fmax(std::fabs(rel[0]), std::fmax(std::fabs(rel[1]), std::fabs(rel[2]))) - s;
        double measure = (far > 0.0 ? far : 0.0) * 32.0 / s;
        if (measure * w.zoomX >= CAMERACUBE_DETAIL) {
            continue;
        }
        DrawWalk_QueueObjects(child);
        DrawWalk_Cube(w, child, c, rx, ry, depth + 1);
    }
}

static void CameraCube_Walk(CubeWorld* world) {
    RenderCameraState* camera = Render_GetCamera();
    DrawWalk w{camera, {}, camera->zoomX, camera->zoomY, CAMERACUBE_FLOOR};
    CubePoint p = CubeWorld_ToCube(world, &camera->position);
    w.camera3[0] = p.x, w.camera3[1] = p.y, w.camera3[2] = p.z;
    if (world->floorHeight != nullptr) {
        w.floor = *world->floorHeight + world->originOffset[2];
    }
    double root = CUBEWORLD_ROOT_SIZE;
    double radiusX = 1.7321 / std::cos(std::atan(w.zoomX)) * root;
    double radiusY = 1.7321 / std::cos(std::atan(w.zoomY)) * root;
    double centre[3] = {0, 0, 0};
    DrawWalk_QueueObjects(world->root);
    DrawWalk_Cube(w, world->root, centre, radiusX, radiusY, 0);
}

void CameraCube_SetupFrame(CubeWorld* world) {
    RenderCameraState* camera = Render_GetCamera();
    for (int i = 0; i < 3; i++) {
        camera->originInt[i] = world->originOffset[i];
    }
    camera->origin = {static_cast<double>(world->originOffset[0]), static_cast<double>(world->originOffset[1]),
                      static_cast<double>(world->originOffset[2])};
    cameracube_queued = 0;
    cameracube_world = world;
    CameraCube_Walk(world);
}

// ---------------------------------------------------------------------------
// Passes

void CameraCube_DrawPasses(CubeWorld* world) {
    Vec3d camera = Render_GetCamera()->position;
    CubeWorld_EventAtPoint(world, QTASK_EVENT_ENTERCAMERACUBE, nullptr, &camera, CAMERACUBE_MASK);
    for (int pass = 0; pass < CAMERACUBE_QUEUES; pass++) {
        NetManager_RunNetworkInterrupt();
        if (pass == 2 && world->alwaysTested != nullptr) {
            for (int i = 0; i < world->alwaysTested->count; i++) {
                Task_SendEvent(world->alwaysTested->items[i], QTASK_EVENT_ENTER, nullptr);
            }
        }
        EventQueue_Flush(&cameracube_queues[pass]);
        if (pass == 5 && cameracube_splitPass) {
            EventQueue_Flush(&cameracube_queues[12]);
            EventQueue_Discard(&cameracube_queues[13]);
        }
    }
    CubeWorld_EventAtPoint(world, QTASK_EVENT_LEAVECAMERACUBE, nullptr, &camera, CAMERACUBE_MASK);
}

/*
Viewport_DrawWorld: the queues are emptied first, so nodes a frame left
undelivered go back to the pool; without the update flag nothing queued
is delivered.
*/
void Viewport_DrawWorld(CubeWorld* world, int update, void* cameraSector) {
    for (EventQueue& q : cameracube_queues) {
        EventQueue_Discard(&q);
    }
    Light_ResetFrame();
    Occlusion_BeginFrame();
    RenderCameraState* camera = Render_GetCamera();
    if (camera->worldDrawing && update) {
        CameraCube_SetupFrame(world);
    }
    for (DynCubeObj* object = world->alwaysDrawn; object != nullptr; object = object->next) {
        DynCubeObj_QueueEnter(object);
    }
    if (update) {
        CameraCube_DrawPasses(world);
    } else {
        for (EventQueue& q : cameracube_queues) {
            EventQueue_Discard(&q);
        }
    }
    cameracube_world = nullptr;
}
