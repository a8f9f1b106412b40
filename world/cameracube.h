// Camera cubes: each frame the cube world is walked from the camera, every
// object of a visible cube is queued Enter on its draw queue (0 to 15), and
// the queues are run in pass order with a network step before each; objects
// whose sphere holds the camera are told before the first pass and after
// the last.
#pragma once

#include <cstdint>

struct CubeWorld;
struct DynCubeObj;
struct EventQueue;
struct QTask;
struct TileTerrainNode;
struct Vec3d;

constexpr int CAMERACUBE_QUEUES = 16;
// Draw distance floor of the viewport.
constexpr float CAMERACUBE_MIN_DRAW_DISTANCE = 70.0f;

extern uint16_t GetSector_Event;
extern uint16_t GetClosestVertex_Event;

void CameraCube_Init();
void CameraCube_Quit();
uint16_t CameraCube_GetSectorEvent();
uint16_t CameraCube_GetClosestVertexEvent();

// The split-pass flag (queue 12 drawn after pass 5, queue 13 dropped) and
// the second near distance used for culling.
void CameraCube_SetSplitPass(int flag);
int CameraCube_GetSplitPass();
float CameraCube_GetCullNear();
void CameraCube_SetCullNear(float distance);

EventQueue* CameraCube_GetQueue(int index);
void DynCubeObj_QueueEnter(DynCubeObj* object);
// The frame's draw distance for a base distance and the horizontal zoom.
float CameraCube_DrawDistance(float base, float zoom);
void CameraCube_SetupFrame(CubeWorld* world);
void CameraCube_DrawPasses(CubeWorld* world);
// The 16 draw slots of deferred Enter calls in order, the shadow volumes
// drawn into the stencil buffer after each (objects drawn outside a level's
// walk, such as the tool's scenes).
void World_RunDrawSlots();
// One frame of world drawing; with the update flag clear nothing is delivered.
void Viewport_DrawWorld(CubeWorld* world, int update, void* cameraSector);
// Objects queued by the last visible-cube walk.
int CameraCube_GetQueuedCount();

// The camera-sector record a viewport passes to Viewport_DrawWorld, which is
// also the GetSector record: the point to locate, the raise flag (the traces
// start 0.1 m above the point), the room and the building found there, the
// building's interior-sphere centre (world space) and radius, and the
// distance from the trace start to the nearer of floor and ceiling.
struct CameraSectorRecord {
    const Vec3d* cameraPosition;
    int32_t word;
    QTask* sector;
    QTask* interior;
    double centre[3];
    float radius;
    double distance;
};
// The camera's sector and interior object while a frame is drawn (NULL otherwise).
QTask* CameraCube_GetCameraSector();
QTask* CameraCube_GetCameraInterior();
// The camera position the record gave (zero outside a frame).
const Vec3d* CameraCube_GetCameraSectorPosition();

// --- Tile terrain patches ------------------------------------------------------------
constexpr int CAMERACUBE_PATCH_HASH = 2048;
constexpr int CAMERACUBE_MAX_PATCHES = 4096;
// A visible-patch hash entry; data is NULL while the entry is free.
struct CameraCubePatchEntry {
    int32_t x, y, z;          // the patch's integer centre
    int64_t distance;         // its distance measure D
    uint32_t stamp;           // walk of the last frame that drew it; free when CAMERACUBE_PATCH_FREE
    int32_t kind;             // 3
    void* data;
};
constexpr uint32_t CAMERACUBE_PATCH_FREE = 0xFFFFFFFFu;
// The terrain renderer's state of one patch, kept while the patch stays visible.
struct CameraCubePatchData {
    void* renderer;
};
// A patch that became visible this frame, for the terrain renderer.
struct CameraCubePatch {
    double x, y, z;           // centre, world coordinates
    int32_t depth;            // levels below the root
    uint32_t orientation;
    const void* leaf;
    uint32_t flags;           // 0xFFFF
    int32_t zero;
    CameraCubePatchEntry* entry;
};
// Sets every hash entry free (a new terrain was loaded).
void CameraCube_ResetPatchHash();
const CameraCubePatch* CameraCube_GetNewPatches(int* count);
// Entries of patches already visible the frame before, drawn again.
CameraCubePatchEntry* const* CameraCube_GetReusedPatches(int* count);
// Patches not drawn because a frame had more than 4096 new ones or the hash was full.
int CameraCube_GetPatchOverflow();
const CameraCubePatchEntry* CameraCube_GetPatchHash();
// The distance measure from which a terrain cube is drawn as one patch instead of descended.
void CameraCube_SetTerrainDetail(float threshold);
float CameraCube_GetTerrainDetail();

// --- Orientation tables shared with the tile terrain ---------------------------------
// Composes a node's orientation i with its child's code j.
uint32_t CameraCube_Compose(uint32_t i, uint32_t j);
// The stored child index of geometric octant k under orientation r.
uint32_t CameraCube_StoredChild(uint32_t r, uint32_t k);
// A stored child mask seen geometrically under orientation r.
uint8_t CameraCube_PermuteMask(uint32_t r, uint8_t storedMask);
// Neighbour n = (dx + 1) + 3 (dy + 1) + 9 (dz + 1): the children that touch it
// (faces and edges; the centre all eight, corners none).
uint8_t CameraCube_NeighbourMask(int n);
// The bit of neighbour n seen under orientation r (the offset turned like a vertex).
uint32_t CameraCube_NeighbourBit(uint32_t r, int n);
