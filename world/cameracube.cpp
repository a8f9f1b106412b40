// Camera cubes, the draw queues and the visible-cube walk.
#include "world/cameracube.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/debugconsole.h"
#include "environment/hazinglayers.h"
#include "environment/occlusion.h"
#include "environment/portal.h"
#include "net/netmanager.h"
#include "render/light.h"
#include "render/renderobjects.h"
#include "render/shadowvolume.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"
#include "environment/tileterrain.h"

uint16_t GetSector_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetClosestVertex_Event = QTASK_EVENT_UNDEFINED;

static EventQueue cameracube_queues[CAMERACUBE_QUEUES];
static int cameracube_splitPass;
static float cameracube_cullNear = 204.8f;
static int cameracube_queued;
static CubeWorld* cameracube_world;
static QTask* cameracube_sector;
static QTask* cameracube_interior;
static Vec3d cameracube_sectorPosition;

// Tile terrain patches: the visible-patch hash, this frame's new patches
// and the entries drawn again; the walk's own frame stamp.
static CameraCubePatchEntry cameracube_hash[CAMERACUBE_PATCH_HASH];
static CameraCubePatchData cameracube_patchData[CAMERACUBE_PATCH_HASH];
static CameraCubePatch cameracube_patches[CAMERACUBE_MAX_PATCHES];
static int cameracube_patchCount;
static CameraCubePatchEntry* cameracube_reused[CAMERACUBE_PATCH_HASH];
static int cameracube_reusedCount;
static int cameracube_patchOverflow;
static uint32_t cameracube_stamp;
// A terrain cube whose distance measure reaches this is drawn as one patch.
static float cameracube_terrainDetail = 64.0f;

// Orientation tables (built once by CameraCube_Init).
static uint8_t cameracube_compose[8][8];
static uint8_t cameracube_tryOrder[8][8];        // geometric octants by ascending stored index
static uint8_t cameracube_permute[8][256];
static uint8_t cameracube_neighbourMask[27];
static uint32_t cameracube_neighbourBit[8][27];
static bool cameracube_tablesBuilt;
// The stored child of geometric octant (x bit, y bit) under each orientation; z adds 4.
static constexpr uint8_t CAMERACUBE_ORDER[8][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2},
                                                   {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 3, 0, 1}, {0, 2, 1, 3}};
// Deepest terrain level drawn as a patch without descending further, and the shallowest drawn at all.
static constexpr int CAMERACUBE_TERRAIN_DEEPEST = 15;
static constexpr int CAMERACUBE_TERRAIN_SHALLOWEST = 6;

// The fast-event slots the immediate enter and leave events are bound to.
static constexpr int CAMERACUBE_SLOT_ENTER = 7;
static constexpr int CAMERACUBE_SLOT_LEAVE = 8;
// A cube is entered while its distance measure (32 x distance / half size) times the zoom stays below this.
static constexpr double CAMERACUBE_DETAIL = 9600.0;
// The drawing walk's floor when the world sets none.
static constexpr double CAMERACUBE_FLOOR = -536870912.0;
static constexpr uint32_t CAMERACUBE_MASK = 0x20000000;

uint32_t CameraCube_StoredChild(uint32_t r, uint32_t k) { return CAMERACUBE_ORDER[r & 7][k & 3] + (k & 4); }
uint32_t CameraCube_Compose(uint32_t i, uint32_t j) { return cameracube_compose[i & 7][j & 7]; }
uint8_t CameraCube_PermuteMask(uint32_t r, uint8_t storedMask) { return cameracube_permute[r & 7][storedMask]; }
uint8_t CameraCube_NeighbourMask(int n) { return n >= 0 && n < 27 ? cameracube_neighbourMask[n] : 0; }
uint32_t CameraCube_NeighbourBit(uint32_t r, int n) { return n >= 0 && n < 27 ? cameracube_neighbourBit[r & 7][n] : 0; }

/*
CameraCube_BuildTables: the orientation tables the drawing walk and the tile
terrain share. Orientation r turns a vertex by negating x when bit 2 is set,
then by (r AND 3) quarter turns about z, (x, y) to (-y, x).
*/
static void CameraCube_BuildTables() {
    for (uint32_t i = 0; i < 8; i++) {
        for (uint32_t j = 0; j < 8; j++) {
            cameracube_compose[i][j] =
                static_cast<uint8_t>(((i > 3 ? i - j : i + j) & 3) | ((i > 3 ? ~j : j) & 4));
            cameracube_tryOrder[i][CameraCube_StoredChild(i, j)] = static_cast<uint8_t>(j);
        }
        for (uint32_t mask = 0; mask < 256; mask++) {
            uint8_t seen = 0;
            for (uint32_t k = 0; k < 8; k++) {
                if (mask & (1u << CameraCube_StoredChild(i, k))) {
                    seen |= static_cast<uint8_t>(1u << k);
                }
            }
            cameracube_permute[i][mask] = seen;
        }
    }
    for (int n = 0; n < 27; n++) {
        int d[3] = {n % 3 - 1, n / 3 % 3 - 1, n / 9 - 1};
        int axes = (d[0] != 0) + (d[1] != 0) + (d[2] != 0);
        uint8_t mask = 0;
        for (uint32_t k = 0; k < 8 && axes < 3; k++) {
            bool touches = true;
            for (int a = 0; a < 3; a++) {
                bool upper = (k >> a) & 1;
                touches = touches && (d[a] == 0 || (d[a] > 0) == upper);
            }
            mask |= touches ? static_cast<uint8_t>(1u << k) : 0;
        }
        cameracube_neighbourMask[n] = mask;
        for (uint32_t r = 0; r < 8; r++) {
            int x = (r & 4) ? -d[0] : d[0], y = d[1];
            for (uint32_t t = 0; t < (r & 3); t++) {
                int turned = -y;
                y = x;
                x = turned;
            }
            cameracube_neighbourBit[r][n] = 1u << ((x + 1) + 3 * (y + 1) + 9 * (d[2] + 1));
        }
    }
    cameracube_tablesBuilt = true;
}

void CameraCube_Init() {
    if (!cameracube_tablesBuilt) {
        CameraCube_BuildTables();
    }
    CameraCube_ResetPatchHash();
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
QTask* CameraCube_GetCameraSector() { return cameracube_sector; }
QTask* CameraCube_GetCameraInterior() { return cameracube_interior; }
const Vec3d* CameraCube_GetCameraSectorPosition() { return &cameracube_sectorPosition; }
void CameraCube_SetTerrainDetail(float threshold) { cameracube_terrainDetail = threshold; }
float CameraCube_GetTerrainDetail() { return cameracube_terrainDetail; }
const CameraCubePatch* CameraCube_GetNewPatches(int* count) {
    *count = cameracube_patchCount;
    return cameracube_patches;
}
CameraCubePatchEntry* const* CameraCube_GetReusedPatches(int* count) {
    *count = cameracube_reusedCount;
    return cameracube_reused;
}
int CameraCube_GetPatchOverflow() { return cameracube_patchOverflow; }
const CameraCubePatchEntry* CameraCube_GetPatchHash() { return cameracube_hash; }

// A draw queue number outside 0..15 (a derived type's slip) would index past the queues: it is taken mod 16.
void DynCubeObj_QueueEnter(DynCubeObj* object) {
    EventQueue_Add(CameraCube_GetQueue(object->drawQueue), &object->obj.task, QTASK_EVENT_ENTER, object->obj.drawData);
}

float CameraCube_DrawDistance(float base, float zoom) {
    float d = zoom <= 1.0f && zoom > 0.0f ? base / std::sqrt(zoom) : base;
    return d < CAMERACUBE_MIN_DRAW_DISTANCE ? CAMERACUBE_MIN_DRAW_DISTANCE : d;
}

// ---------------------------------------------------------------------------
// Tile terrain patches

static void CameraCube_ReleasePatch(CameraCubePatchEntry* entry) {
    entry->stamp = CAMERACUBE_PATCH_FREE;
    if (entry->data != nullptr) {
        static_cast<CameraCubePatchData*>(entry->data)->renderer = nullptr;
        entry->data = nullptr;
    }
}

void CameraCube_ResetPatchHash() {
    for (CameraCubePatchEntry& entry : cameracube_hash) {
        CameraCube_ReleasePatch(&entry);
    }
    cameracube_patchCount = 0;
    cameracube_reusedCount = 0;
}

static uint32_t CameraCube_PatchHash(int32_t x, int32_t y, int32_t z) {
    int32_t h = ((((((z >> 2) ^ x) >> 3) ^ y) >> 5) ^ z ^ y ^ x) >> 6;
    return static_cast<uint32_t>(h) & (CAMERACUBE_PATCH_HASH - 1);
}

/*
CameraCube_AddPatch: a terrain cube drawn as one patch. A patch drawn the
frame before keeps its entry and its renderer state; a new one takes a free
entry and is listed for the terrain renderer. A frame with more new patches
than the list holds, or a full hash, leaves the surplus undrawn and counts
it.
*/
static void CameraCube_AddPatch(const CubeWorld* world, const int64_t c[3], int64_t distance, int depth,
                                uint32_t orientation, const TileTerrainNode* node) {
    int32_t x = static_cast<int32_t>(c[0]), y = static_cast<int32_t>(c[1]), z = static_cast<int32_t>(c[2]);
    uint32_t home = CameraCube_PatchHash(x, y, z);
    for (int probe = 0; probe < CAMERACUBE_PATCH_HASH; probe++) {
        uint32_t index = (home + static_cast<uint32_t>(probe)) & (CAMERACUBE_PATCH_HASH - 1);
        CameraCubePatchEntry& entry = cameracube_hash[index];
        if (entry.stamp == CAMERACUBE_PATCH_FREE) {
            if (cameracube_patchCount >= CAMERACUBE_MAX_PATCHES) {
                cameracube_patchOverflow++;
                return;
            }
            if (entry.data != nullptr) {
                PC_Fatal("Should't have allocate hash data! ERROR!");
            }
            entry = {x, y, z, distance, cameracube_stamp, 3, &cameracube_patchData[index]};
            cameracube_patches[cameracube_patchCount++] = {
                static_cast<double>(x) - world->originOffset[0], static_cast<double>(y) - world->originOffset[1],
                static_cast<double>(z) - world->originOffset[2], depth, orientation, node->leaf, 0xFFFF, 0, &entry};
            return;
        }
        if (entry.x == x && entry.y == y && entry.z == z) {
            if (entry.stamp == cameracube_stamp) {
                return;    // already drawn this frame
            }
            if (entry.data == nullptr) {
                PC_Fatal("Should have allocated data for cube existing previous frame");
            }
            entry.stamp = cameracube_stamp;
            entry.distance = distance;
            cameracube_reused[cameracube_reusedCount++] = &entry;
            return;
        }
    }
    cameracube_patchOverflow++;
}

// After the walk: patches not drawn this frame give their entries back.
static void CameraCube_ReleaseStalePatches() {
    for (CameraCubePatchEntry& entry : cameracube_hash) {
        if (entry.stamp != CAMERACUBE_PATCH_FREE && entry.stamp != cameracube_stamp) {
            CameraCube_ReleasePatch(&entry);
        }
    }
}

// ---------------------------------------------------------------------------
// Visible-cube walk

namespace {
struct DrawWalk {
    const RenderCameraState* camera;
    const CubeWorld* world;
    const TileTerrain* terrain;
    int64_t camera3[3];  // integer camera position in cube space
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

// The terrain child at geometric octant k of a node under orientation r, with its own orientation.
static const TileTerrainNode* DrawWalk_TerrainChild(const TileTerrain* terrain, const TileTerrainNode* node,
                                                    uint32_t r, uint32_t k, uint32_t* childOrientation) {
    if (node == nullptr) {
        return nullptr;
    }
    uint32_t stored = CameraCube_StoredChild(r, k);
    if (!(node->childMask & (1u << stored))) {
        return nullptr;
    }
    uint16_t index = node->children[stored];
    // Node 0 is never visited; an index past the array is a broken tree, read as no child.
    if (index == 0 || index >= terrain->nodeCount) {
        return nullptr;
    }
    *childOrientation = CameraCube_Compose(r, node->orientation[stored]);
    return &terrain->nodes[index];
}

/*
DrawWalk_Cube: the children of a cube (of the cube tree, the tile terrain
or both) that the view can see. A cube-tree child is entered while it is
near enough for its size and its parent was entered, and its objects are
queued; a terrain child far enough away for its size (or at the finest
level) is drawn as one patch, a nearer one is descended.
*/
static void DrawWalk_Cube(const DrawWalk& w, CubeNode* cube, const TileTerrainNode* terrainNode, uint32_t orientation,
                          const int64_t centre[3], double radiusX, double radiusY, int level) {
    const float* m = w.camera->matrix.m;
    int depth = level + 1;
    int64_t s = static_cast<int64_t>(CUBEWORLD_ROOT_SIZE >> depth);
    double rx = radiusX * 0.5, ry = radiusY * 0.5;
    for (uint32_t j = 0; j < 8; j++) {
        uint32_t k = terrainNode != nullptr ? cameracube_tryOrder[orientation][j] : j;
        CubeNode* child = cube != nullptr ? cube->children[CubeWorld_ViewedIndex(cube, k)] : nullptr;
        uint32_t childOrientation = 0;
        const TileTerrainNode* terrainChild = DrawWalk_TerrainChild(w.terrain, terrainNode, orientation, k,
                                                                    &childOrientation);
        if (child == nullptr && terrainChild == nullptr) {
            continue;
        }
        int64_t c[3] = {centre[0] + ((k & 1) ? s : -s), centre[1] + ((k & 2) ? s : -s), centre[2] + ((k & 4) ? s : -s)};
        int64_t rel[3] = {c[0] - w.camera3[0], c[1] - w.camera3[1], c[2] - w.camera3[2]};
        double r0 = static_cast<double>(rel[0]), r1 = static_cast<double>(rel[1]), r2 = static_cast<double>(rel[2]);
        double x = m[0] * r0 + m[1] * r1 + m[2] * r2;
        double y = m[3] * r0 + m[4] * r1 + m[5] * r2;
        double z = m[6] * r0 + m[7] * r1 + m[8] * r2;
        bool visible = z > 64.0 - ry && -(z * w.zoomX + rx) <= x && x < z * w.zoomX + rx &&
                       -(z * w.zoomY + ry) <= y && y < z * w.zoomY + ry && static_cast<double>(c[2] + s) >= w.floor;
        if (!visible) {
            continue;
        }
        int64_t far = std::max(std::llabs(rel[0]), std::max(std::llabs(rel[1]), std::llabs(rel[2]))) - s;
        int64_t distance = far >> (25 - depth);    // 32 x the distance / the half size
        if (child != nullptr && static_cast<double>(distance) * w.zoomX < CAMERACUBE_DETAIL) {
            DrawWalk_QueueObjects(child);
        } else {
            child = nullptr;
        }
        if (terrainChild != nullptr) {
            // A node without children is the finest mesh there is: drawn as it stands.
            if (distance >= cameracube_terrainDetail || depth > CAMERACUBE_TERRAIN_DEEPEST ||
                terrainChild->childMask == 0) {
                if (depth > CAMERACUBE_TERRAIN_SHALLOWEST) {
                    CameraCube_AddPatch(w.world, c, distance, depth, childOrientation, terrainChild);
                }
                terrainChild = nullptr;
            }
        }
        if (child != nullptr || terrainChild != nullptr) {
            DrawWalk_Cube(w, child, terrainChild, childOrientation, c, rx, ry, depth);
        }
    }
}

static void CameraCube_Walk(CubeWorld* world) {
    RenderCameraState* camera = Render_GetCamera();
    DrawWalk w{camera, world, nullptr, {}, camera->zoomX, camera->zoomY, CAMERACUBE_FLOOR};
    CubePoint p = CubeWorld_ToCube(world, &camera->position);
    w.camera3[0] = p.x, w.camera3[1] = p.y, w.camera3[2] = p.z;
    if (world->floorHeight != nullptr) {
        w.floor = *world->floorHeight + world->originOffset[2];
    }
    const TileTerrainNode* terrainRoot = nullptr;
    if (world->tileTerrain != nullptr && world->tileTerrain->nodes != nullptr &&
        world->tileTerrain->nodeCount > TILETERRAIN_ROOT_NODE) {
        w.terrain = world->tileTerrain;
        terrainRoot = &w.terrain->nodes[TILETERRAIN_ROOT_NODE];
    }
    double root = CUBEWORLD_ROOT_SIZE;
    double radiusX = 1.7321 / std::cos(std::atan(w.zoomX)) * root;
    double radiusY = 1.7321 / std::cos(std::atan(w.zoomY)) * root;
    int64_t centre[3] = {0, 0, 0};
    cameracube_patchCount = 0;
    cameracube_reusedCount = 0;
    DrawWalk_QueueObjects(world->root);
    DrawWalk_Cube(w, world->root, terrainRoot, 0, centre, radiusX, radiusY, 0);
    CameraCube_ReleaseStalePatches();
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
    // The walk's frame stamp never takes the value of a free entry.
    cameracube_stamp = cameracube_stamp + 1 == CAMERACUBE_PATCH_FREE ? 0 : cameracube_stamp + 1;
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
        ShadowVolume_RenderStencil();
    }
    CubeWorld_EventAtPoint(world, QTASK_EVENT_LEAVECAMERACUBE, nullptr, &camera, CAMERACUBE_MASK);
}

void World_RunDrawSlots() {
    for (EventQueue& queue : cameracube_queues) {
        EventQueue_Flush(&queue);
        ShadowVolume_RenderStencil();
    }
}

/*
CameraCube_EnterSector: the sector and interior object the viewport found
at the camera; the interior that holds the camera draws on queue 1.
*/
static void CameraCube_EnterSector(const CameraSectorRecord* record) {
    cameracube_sector = record->sector;
    cameracube_interior = record->interior;
    if (record->interior != nullptr && TaskType_IsA(record->interior->type, DynCubeObj_Type)) {
        reinterpret_cast<DynCubeObj*>(record->interior)->drawQueue = 1;
    }
    if (record->cameraPosition != nullptr) {
        cameracube_sectorPosition = *record->cameraPosition;
    }
    if (record->sector != nullptr) {
        const char* name = RigidDynCubeObj_GetModelName(record->sector);
        DebugConsole_Printf("Camera sector: %s\n\n", name != nullptr ? name : "");
    }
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
    Hazinglayers_ResetGathered();
    Occlusion_BeginFrame();
    Portal_BeginFrame();
    RenderCameraState* camera = Render_GetCamera();
    if (camera->worldDrawing && update) {
        if (cameraSector != nullptr) {
            CameraCube_EnterSector(static_cast<const CameraSectorRecord*>(cameraSector));
        }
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
    Portal_EndFrame();
    cameracube_sector = nullptr;
    cameracube_interior = nullptr;
    cameracube_sectorPosition = {0.0, 0.0, 0.0};
}
