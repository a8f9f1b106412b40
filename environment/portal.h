// Portal visibility: each frame a building decides which of its rooms can be
// seen and through which screen rectangles. The walk starts in the room that
// holds the camera (or, from outside, at the building's own portals),
// projects each portal of the current room onto the screen, clips it to the
// rectangle through which the room is seen and goes on into every room with a
// portal of the same id. Reached rooms are queued for drawing with their
// rectangles; the building holding the camera keeps the rectangles of its
// exterior portals, through which everything outside is then seen.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "environment/sector.h"

struct Mesh;
struct VirModel;
struct ClipVertex;

// Portal records of a mesh: 20 bytes each in PORT; PTFC holds triangles of
// three 32-bit indices into PTVX's vertices (three floats, object space).
constexpr uint32_t PORTAL_RECORD_SIZE = 20;
constexpr uint32_t PORTAL_TRIANGLE_SIZE = 12;
constexpr uint32_t PORTAL_VERTEX_SIZE = 12;
// Camera-space depth below which a vertex is behind the viewer.
constexpr float PORTAL_NEAR = 0.04096f;
// A portal facing the camera still counts while the camera is this close to
// its plane (409.6 units, squared), so that walking through a doorway keeps
// the next room.
constexpr float PORTAL_BEHIND_TOLERANCE_SQ = 167772.17f;
// A room seen through more rectangles than this keeps only their union.
constexpr int32_t PORTAL_MAX_RECTS = 4;

struct PortalRecord {
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstTriangle;
    int32_t triangleCount;
    int32_t id;
};

// The mesh's portal count (the header's), and record `index` when it lies in
// the mesh with its id, vertex and triangle ranges (false otherwise).
int32_t Portal_GetCount(const Mesh* mesh);
bool Portal_Get(const Mesh* mesh, int32_t index, PortalRecord* out);
Vec3 Portal_GetVertex(const Mesh* mesh, int32_t index);
void Portal_GetTriangle(const Mesh* mesh, int32_t index, int32_t out[3]);
// Warns once per faulty record of every level of the model, naming the model;
// returns the number of faulty records (they are ignored by the walk).
int32_t Portal_CheckModel(const VirModel* model);

// The per-frame entry points.
void SectorObject_EnterHandler(QTask* building, void* data);
void Sector_EnterHandler(QTask* room, void* data);
void Sector_VisitWithRect(Sector* room, const SectorRect* rect, int32_t lod);
void Sector_WalkPortals(Sector* room, const SectorRect* rect, int32_t lod);
// The portal's screen rectangle seen through `rect`; false when not visible.
bool Portal_ProjectToScreen(int32_t portal, int32_t lod, Sector* room, const SectorRect* rect, SectorRect* out);
// Clips a triangle of projected vertices to the near plane and the viewport
// and widens the accumulator by what is left.
void Portal_ClipTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, SectorRect* accumulator,
                         float nearDistance);

// The frame: the camera pass starts and ends it (the exterior rectangles and
// the frame buffers are dropped).
void Portal_BeginFrame();
void Portal_EndFrame();
// The building whose walk runs (NULL between walks).
SectorObject* Portal_GetCurrentBuilding();
// The frame count the rooms' drawn stamps are compared with.
int32_t Portal_GetFrame();
// The exterior rectangles while the camera is inside a building this frame (NULL otherwise).
const SectorView* Sector_GetOutdoorView();
// The portal-only filter: while set, only objects of its two types are drawn.
void Sector_SetFilter(uint16_t first, uint16_t second);
void Sector_ClearFilter();
int Sector_FilterPasses(uint16_t type);

// What the last walks reached: each room once, with its seen rectangles, in
// the order they were queued (for the tool and tests; reset with the frame).
struct PortalReached {
    Sector* room;
    int32_t lod;
};
int32_t Portal_GetReachedCount();
// The rooms the walks of this frame visited, repeats included (reset with the frame).
int32_t Portal_GetVisitCount();
const PortalReached* Portal_GetReached(int32_t index);
