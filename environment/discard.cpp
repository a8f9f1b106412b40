// Discard areas: DiscardTask, the terrain's discard mesh, DiscardTerrain and
// DiscardTerrainArea.
#include "environment/discard.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <cstring>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/timer.h"
#include "game/game.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/editorobj.h"
#include "world/gamematerial.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"
#include "render/mtp.h"

// Turns rectangular discard areas into holes in a terrain's ground mesh, and marks octree-aligned
// cubes in which the tile terrain's material answer is dropped. Each DiscardTask keeps turned
// corners, answers the DiscardMesh event by adding two triangles to a TerrainDiscardMesh, and asks
// its parent for a rebuild when it changes or goes away. Triangulating that mesh fills the
// bounding rectangle with triangles and then takes the areas' own triangles out.
// DiscardTerrainArea probes the current world cell by cell and creates DiscardTerrain children
// where every sample succeeds. The type ids, event ids, parameter lists and the area list are
// shared module state, so the Register functions must run before tasks are created.
uint16_t DiscardTask_Type = QTASK_TYPE_UNDEFINED;
uint16_t DiscardMesh_Event = QTASK_EVENT_UNDEFINED;
uint16_t UpdateDiscardMesh_Event = QTASK_EVENT_UNDEFINED;
uint16_t DiscardTerrain_Type = QTASK_TYPE_UNDEFINED;
uint16_t DiscardTerrainArea_Type = QTASK_TYPE_UNDEFINED;

// Holds the DiscardTask objects from their create handler to their delete handler.
// DiscardArea_ContainsPoint walks it instead of the task tree, so a task left here after deletion
// would be a dangling pointer.
static QTaskList* discard_list;
static ParamList* discard_params;
static ParamList* discardterrain_params;
static ParamList* discardarea_params;

// ---------------------------------------------------------------------------
// The discard mesh

void TerrainDiscardMesh_Init(TerrainDiscardMesh* mesh, double cx, double cy, float width, float height) {
    // Width and height are full extents: centre (0, 0) with width 100 and height 50 gives x from
    // -50 to 50 and y from -25 to 25. The arithmetic is done in double and narrowed to float only
    // at the end, which matters for centres far from the origin.
    mesh->minX = static_cast<float>(cx - width / 2.0f);
    mesh->maxX = static_cast<float>(cx + width / 2.0f);
    mesh->minY = static_cast<float>(cy - height / 2.0f);
    mesh->maxY = static_cast<float>(cy + height / 2.0f);
    mesh->pointCount = mesh->edgeCount = mesh->inputCount = mesh->triangleCount = 0;
    mesh->triangulated = 0;
    // The corners take ids 0 to 3 in this order, and Triangulate's border table relies on it: 0
    // and 3 are opposite corners, as are 1 and 2. They have to go in before any area point.
    const float corners[4][2] = {
        {mesh->minX, mesh->minY}, {mesh->minX, mesh->maxY}, {mesh->maxX, mesh->minY}, {mesh->maxX, mesh->maxY}};
    for (const auto& corner : corners) {
        DiscardMeshPoint& p = mesh->points[mesh->pointCount];
        p = {corner[0], corner[1], mesh->pointCount};
        mesh->pointCount++;
    }
}

// Returns a zeroed mesh whose rectangle has no size, with all four corners at (0, 0).
// TerrainDiscardMesh_Init gives it its real rectangle before areas are added, and
// TerrainDiscardMesh_Free releases it.
TerrainDiscardMesh* TerrainDiscardMesh_New() {
    TerrainDiscardMesh* mesh =
        static_cast<TerrainDiscardMesh*>(Mem_Alloc(alignof(TerrainDiscardMesh), sizeof(TerrainDiscardMesh)));
    std::memset(mesh, 0, sizeof(*mesh));
    TerrainDiscardMesh_Init(mesh, 0.0, 0.0, 0.0f, 0.0f);
    return mesh;
}

void TerrainDiscardMesh_Free(TerrainDiscardMesh* mesh) {
    if (mesh != nullptr) {
        Mem_Free(mesh);
    }
}

// Counts the worst case, in which none of the new points is already in the mesh. A false answer
// can therefore come a little early, when the new triangles would have shared points.
bool TerrainDiscardMesh_HasRoom(const TerrainDiscardMesh* mesh, int points, int triangles) {
    return mesh->pointCount + points <= DISCARDMESH_MAX_POINTS && mesh->inputCount + triangles <= DISCARDMESH_MAX_INPUT;
}

// The point with exactly these coordinates, or -1.
static int32_t DiscardMesh_FindPoint(const TerrainDiscardMesh* mesh, float x, float y) {
    for (int32_t i = 0; i < mesh->pointCount; i++) {
        if (mesh->points[i].x == x && mesh->points[i].y == y) {
            return i;
        }
    }
    return -1;
}

// Triangles go in before TerrainDiscardMesh_Triangulate runs: that function works once per Init
// and afterwards returns its stored count, so a later triangle would not reach the result.
bool TerrainDiscardMesh_AddTriangle(TerrainDiscardMesh* mesh, float x0, float y0, float x1, float y1, float x2,
                                    float y2) {
    // The whole triangle fits or nothing of it is added: a mesh never holds half an area.
    if (!TerrainDiscardMesh_HasRoom(mesh, 3, 1)) {
        return false;
    }
    const float v[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
    int32_t* triangle = mesh->input[mesh->inputCount];
    for (int k = 0; k < 3; k++) {
        int32_t index = DiscardMesh_FindPoint(mesh, v[k][0], v[k][1]);
        if (index < 0) {
            // A new point's id is its index at the time of insertion. No two points share an id,
            // because the count only grows until the next Init.
            index = mesh->pointCount;
            mesh->points[index] = {v[k][0], v[k][1], index};
            mesh->pointCount++;
        }
        // The id is stored rather than the index, since sorting moves the points but leaves their
        // ids alone. DiscardMesh_IndexOf translates back afterwards.
        triangle[k] = mesh->points[index].id;
    }
    mesh->inputCount++;
    return true;
}

// The sort order: by x, then by y, each difference truncated to a whole
// unit, so that points closer than one unit compare equal. Only the sign of
// the truncated difference matters, which keeps huge values defined.
static int DiscardMesh_Compare(const DiscardMeshPoint& p, const DiscardMeshPoint& q) {
    float d = p.x - q.x;
    // Written as a negation so that a NaN difference also falls through to y instead of being
    // taken as ordered.
    if (!(d >= 1.0f || d <= -1.0f)) {
        d = p.y - q.y;
    }
    return d >= 1.0f ? 1 : (d <= -1.0f ? -1 : 0);
}

// An insertion sort: any comparison (even one that is not transitive, as
// this one is not for points closer than a unit) leaves it in bounds.
static void DiscardMesh_SortPoints(TerrainDiscardMesh* mesh) {
    for (int32_t i = 1; i < mesh->pointCount; i++) {
        DiscardMeshPoint p = mesh->points[i];
        int32_t j = i;
        // Only a strictly greater neighbour moves, so points that compare equal keep the order in
        // which they were added.
        while (j > 0 && DiscardMesh_Compare(mesh->points[j - 1], p) > 0) {
            mesh->points[j] = mesh->points[j - 1];
            j--;
        }
        mesh->points[j] = p;
    }
}

// The index of the first point carrying the id; 0 when none does.
static int32_t DiscardMesh_IndexOf(const TerrainDiscardMesh* mesh, int32_t id) {
    for (int32_t i = 0; i < mesh->pointCount; i++) {
        if (mesh->points[i].id == id) {
            return i;
        }
    }
    return 0;
}

static bool DiscardMesh_HasEdge(const TerrainDiscardMesh* mesh, int32_t a, int32_t b) {
    // Edges are stored with the smaller index first, so one comparison covers both directions.
    // DiscardMesh_AppendEdge must keep writing them that way or duplicates would slip in.
    int32_t lo = a < b ? a : b;
    int32_t hi = a < b ? b : a;
    for (int32_t e = 0; e < mesh->edgeCount; e++) {
        if (mesh->edges[e][0] == lo && mesh->edges[e][1] == hi) {
            return true;
        }
    }
    return false;
}

// Appends the edge between two indices unless it is there; a point is not
// joined to itself. A full edge array refuses the edge (the caller warns).
static bool DiscardMesh_AppendEdge(TerrainDiscardMesh* mesh, int32_t a, int32_t b) {
    // An edge that is already present, or has no length, counts as success: nothing is lost, so
    // the caller must not treat the mesh as full.
    if (a == b || DiscardMesh_HasEdge(mesh, a, b)) {
        return true;
    }
    if (mesh->edgeCount >= DISCARDMESH_MAX_EDGES) {
        return false;
    }
    mesh->edges[mesh->edgeCount][0] = a < b ? a : b;
    mesh->edges[mesh->edgeCount][1] = a < b ? b : a;
    mesh->edgeCount++;
    return true;
}

// Solves s1 + s * u = s2 + t * v for the two segments. For (0,0)-(4,4) against (0,4)-(4,0), d is
// 32 and both t and s come out as 0.5, so they cross.
bool TerrainDiscardMesh_Crosses(const DiscardMeshPoint& s1in, const DiscardMeshPoint& e1in,
                                const DiscardMeshPoint& s2in, const DiscardMeshPoint& e2in) {
    const DiscardMeshPoint* s1 = &s1in;
    const DiscardMeshPoint* e1 = &e1in;
    const DiscardMeshPoint* s2 = &s2in;
    const DiscardMeshPoint* e2 = &e2in;
    float ux = e1->x - s1->x;
    if (ux == 0.0f) {
        // Divide by the x extent of the other segment where this one has none.
        const DiscardMeshPoint* ts = s1;
        const DiscardMeshPoint* te = e1;
        s1 = s2;
        e1 = e2;
        s2 = ts;
        e2 = te;
        ux = e1->x - s1->x;
    }
    const float uy = e1->y - s1->y;
    const float vx = e2->x - s2->x;
    const float vy = e2->y - s2->y;
    const float d = vx * uy - vy * ux;
    // A zero d means the segments are parallel, and ux is still zero after the swap when both are
    // vertical. Either case reports no crossing, even for segments lying on top of each other, and
    // both divisions below depend on this test.
    if (d == 0.0f || ux == 0.0f) {
        return false;
    }
    const float t = ((s2->y - s1->y) * ux + (s1->x - s2->x) * uy) / d;
    const float s = (t * vx - (s1->x - s2->x)) / ux;
    // The ranges are half open: touching a segment at its start point counts as a crossing,
    // touching it at its end point does not. The result can therefore depend on which way a
    // segment is given.
    return t >= 0.0f && t < 1.0f && s >= 0.0f && s < 1.0f;
}

// The angle of a vector measured from +y towards +x.
static float DiscardMesh_Angle(float x, float y) { return std::atan2(x, y); }

// The output triangle with these three points in any order, or -1.
static int32_t DiscardMesh_FindTriangle(const TerrainDiscardMesh* mesh, int32_t a, int32_t b, int32_t c) {
    for (int32_t t = 0; t < mesh->triangleCount; t++) {
        const int32_t* tri = mesh->triangles[t];
        bool hasA = tri[0] == a || tri[1] == a || tri[2] == a;
        bool hasB = tri[0] == b || tri[1] == b || tri[2] == b;
        bool hasC = tri[0] == c || tri[1] == c || tri[2] == c;
        if (hasA && hasB && hasC) {
            return t;
        }
    }
    return -1;
}

// The triangles bounded by the edges, found by turning from each edge to
// its nearest neighbour about the edge's first point, once each way.
static bool DiscardMesh_BuildTriangles(TerrainDiscardMesh* mesh) {
    if (mesh->edgeCount < 3) {
        return true;
    }
    // With side 1 the turn is counted counterclockwise from the edge, with side -1 clockwise. An
    // inner edge borders a triangle on each side, so one pass alone could miss some.
    for (float side : {-1.0f, 1.0f}) {
        for (int32_t e = 0; e < mesh->edgeCount; e++) {
            const int32_t f = mesh->edges[e][0];
            const int32_t g = mesh->edges[e][1];
            const DiscardMeshPoint& pf = mesh->points[f];
            const DiscardMeshPoint& pg = mesh->points[g];
            const float base = DiscardMesh_Angle(pg.x - pf.x, pg.y - pf.y);
            int32_t best = -1;
            float bestTurn = 0.0f;
            for (int32_t o = 0; o < mesh->edgeCount; o++) {
                // Only edges that touch f are candidates, and the edge itself is left out because
                // its turn of zero would beat every other.
                if (o == e || (mesh->edges[o][0] != f && mesh->edges[o][1] != f)) {
                    continue;
                }
                const int32_t c = mesh->edges[o][0] == f ? mesh->edges[o][1] : mesh->edges[o][0];
                const DiscardMeshPoint& pc = mesh->points[c];
                const float turn = side * (base - DiscardMesh_Angle(pc.x - pf.x, pc.y - pf.y));
                if (turn >= 0.0f && (best < 0 || turn < bestTurn)) {
                    best = c;
                    bestTurn = turn;
                }
            }
            // The same triangle is reached from several of its edges, so the last test keeps it
            // from being stored more than once.
            if (best < 0 || best == g || !DiscardMesh_HasEdge(mesh, g, best) || DiscardMesh_FindTriangle(mesh, best, g, f) >= 0) {
                continue;
            }
            if (mesh->triangleCount >= DISCARDMESH_MAX_TRIANGLES) {
                return false;
            }
            const DiscardMeshPoint& pc = mesh->points[best];
            // The sign of this cross product tells which way best, g, f runs. With f = (0,0), g =
            // (4,0) and best = (0,4) it is -16, so the points are written as f, g, best.
            const float cross = (pg.x - pc.x) * (pf.y - pc.y) - (pg.y - pc.y) * (pf.x - pc.x);
            int32_t* out = mesh->triangles[mesh->triangleCount++];
            // Both branches write the points counterclockwise as seen with y up, so the output
            // triangles share one winding.
            if (cross >= 0.0f) {
                out[0] = best, out[1] = g, out[2] = f;
            } else {
                out[0] = f, out[1] = g, out[2] = best;
            }
        }
    }
    return true;
}

// Takes the areas' own triangles out of the result.
static void DiscardMesh_RemoveInput(TerrainDiscardMesh* mesh) {
    for (int32_t k = 0; k < mesh->inputCount; k++) {
        const int32_t a = DiscardMesh_IndexOf(mesh, mesh->input[k][0]);
        const int32_t b = DiscardMesh_IndexOf(mesh, mesh->input[k][1]);
        const int32_t c = DiscardMesh_IndexOf(mesh, mesh->input[k][2]);
        const int32_t t = DiscardMesh_FindTriangle(mesh, a, b, c);
        if (t >= 0) {
            // The last triangle moves into the gap, so the output order is not kept. Anything that
            // remembers triangle indices across this call would go wrong.
            mesh->triangleCount--;
            std::memcpy(mesh->triangles[t], mesh->triangles[mesh->triangleCount], sizeof(mesh->triangles[t]));
        }
    }
}

/*
TerrainDiscardMesh_Triangulate: sorts the points, joins the rectangle's
border and the areas' triangle edges, fills greedily with every segment
that crosses nothing, reads the triangles off the edges and removes the
areas' own triangles. The arrays are fixed: a triangulation that would
overrun one stops filling it and says so once.
*/
int32_t TerrainDiscardMesh_Triangulate(TerrainDiscardMesh* mesh) {
    // The result is kept until the next Init, so repeated calls cost nothing and also do not
    // repeat the warning.
    if (mesh->triangulated != 0) {
        return mesh->triangleCount;
    }
    bool full = false;
    // Sorting comes first because edges and output triangles hold indices into the point array;
    // moving points after an edge is stored would leave it joining the wrong ones.
    DiscardMesh_SortPoints(mesh);
    mesh->edgeCount = 0;
    mesh->triangleCount = 0;
    // The border is given in corner ids: 0-1 and 2-3 are the sides at minX and maxX, 0-2 and 1-3
    // those at minY and maxY. The diagonals 0-3 and 1-2 are left to the greedy fill.
    const int32_t border[4][2] = {{0, 1}, {0, 2}, {1, 3}, {2, 3}};
    for (const auto& edge : border) {
        full |= !DiscardMesh_AppendEdge(mesh, DiscardMesh_IndexOf(mesh, edge[0]), DiscardMesh_IndexOf(mesh, edge[1]));
    }
    for (int32_t k = 0; k < mesh->inputCount; k++) {
        const int32_t a = DiscardMesh_IndexOf(mesh, mesh->input[k][0]);
        const int32_t b = DiscardMesh_IndexOf(mesh, mesh->input[k][1]);
        const int32_t c = DiscardMesh_IndexOf(mesh, mesh->input[k][2]);
        // These edges go in before the fill and without a crossing test, so that each area's
        // outline is kept and the fill has to work around it.
        full |= !DiscardMesh_AppendEdge(mesh, a, b);
        full |= !DiscardMesh_AppendEdge(mesh, a, c);
        full |= !DiscardMesh_AppendEdge(mesh, b, c);
    }
    const int32_t n = mesh->pointCount;
    // Pairs are tried in sorted order and the first segment that fits stays, so the triangulation
    // depends on the sort and is not chosen for well-shaped triangles.
    for (int32_t i = 0; i + 1 < n && !full; i++) {
        for (int32_t j = i + 1; j < n; j++) {
            if (DiscardMesh_HasEdge(mesh, i, j)) {
                continue;
            }
            bool crosses = false;
            for (int32_t e = 0; e < mesh->edgeCount && !crosses; e++) {
                const int32_t a = mesh->edges[e][0];
                const int32_t b = mesh->edges[e][1];
                // Segments that share an end point meet there by construction. Testing them would
                // report a crossing at that point and block valid edges.
                if (a == i || a == j || b == i || b == j) {
                    continue;
                }
                crosses = TerrainDiscardMesh_Crosses(mesh->points[i], mesh->points[j], mesh->points[a], mesh->points[b]);
            }
            if (!crosses && !DiscardMesh_AppendEdge(mesh, i, j)) {
                full = true;
                break;
            }
        }
    }
    // This runs even when the edges overflowed, so the caller still gets the triangles that could
    // be formed from the edges already stored.
    full |= !DiscardMesh_BuildTriangles(mesh);
    DiscardMesh_RemoveInput(mesh);
    if (full) {
        PC_Warning("Terrain discard mesh is full (%d edges, %d triangles): the mesh is incomplete",
                   DISCARDMESH_MAX_EDGES, DISCARDMESH_MAX_TRIANGLES);
    }
    mesh->triangulated = 1;
    return mesh->triangleCount;
}

// ---------------------------------------------------------------------------
// DiscardTask

static DiscardTask* AsDiscard(QTask* task) { return reinterpret_cast<DiscardTask*>(task); }

// The box's eight corners turned by the angle about the vertical and moved to the position.
static void DiscardTask_ComputeCorners(DiscardTask* d) {
    const double x = d->width * 2048.0;
    const double y = d->height * 2048.0;
    const double z = (d->width > d->height ? d->width : d->height) * 2048.0;
    const double c = std::cos(d->angle);
    const double s = std::sin(d->angle);
    for (int k = 0; k < 8; k++) {
        // Bit 0 of k flips x, bit 1 flips y and bit 2 flips z. Corners 0 to 3 thus form one
        // horizontal rectangle, with 1 and 2 diagonally opposite, which DiscardTask_DiscardMesh
        // relies on.
        const double lx = (k & 1) ? -x : x;
        const double ly = (k & 2) ? -y : y;
        const double lz = (k & 4) ? -z : z;
        d->corners[k] = {c * lx - s * ly + d->position.x, s * lx + c * ly + d->position.y, lz + d->position.z};
    }
}

// An empty rectangle contains no point.
static void DiscardTask_ClearRect(DiscardTask* d) {
    d->rectMinX = d->rectMinY = 1.0f;
    d->rectMaxX = d->rectMaxY = -1.0f;
}

static void DiscardTask_Create(QTask* task, void*) {
    DiscardTask* d = AsDiscard(task);
    d->prev = d->next = nullptr;
    d->position = {0.0, 0.0, 0.0};
    d->angle = 0.0f;
    d->width = d->height = 5.0f;
    d->relative[0] = d->relative[1] = d->relative[2] = 0.0f;
    DiscardTask_ClearRect(d);
    d->membership = 0;
    // Starting with the update flag set makes the first UpdateInternalData event tell the parent
    // about the new area without the button being pressed.
    d->update = 1;
    d->updated = 0;
    d->updateTime = 0;
    DiscardTask_ComputeCorners(d);
    if (discard_list->count >= discard_list->capacity) {
        PC_Fatal("QTaskList is full");
    }
    QTaskList_Add(discard_list, task);
}

// Asks the parent to rebuild its discard mesh, when it can.
static void DiscardTask_TellParent(QTask* task) {
    QTask* parent = task->parent;
    if (parent != nullptr && UpdateDiscardMesh_Event < QTASK_MAX_EVENTS &&
        QTask_GetHandler(UpdateDiscardMesh_Event, parent->type) != nullptr) {
        Task_SendEvent(parent, UpdateDiscardMesh_Event, nullptr);
    }
}

static void DiscardTask_Delete(QTask* task, void*) {
    DiscardTask* d = AsDiscard(task);
    QTaskList_RemoveIfPresent(discard_list, task);
    // A zero size makes DiscardTask_DiscardMesh return at once, so the area adds nothing if the
    // parent collects its children's areas during the rebuild requested on the next line. The two
    // steps must stay in this order.
    d->width = d->height = 0.0f;
    DiscardTask_TellParent(task);
}

static void DiscardTask_GetCameraTarget(QTask* task, void* data) {
    DiscardTask* d = AsDiscard(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = d->position;
    const float c = std::cos(d->angle);
    const float s = std::sin(d->angle);
    record->orientation = {{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
    // The radius is the full longer side, not half of it: a 5 by 3 area gives 20480 world units.
    record->radius = (d->width > d->height ? d->width : d->height) * 4096.0f;
    record->name = nullptr;
}

/*
DiscardTask_UpdateInternalData: recomputes the corners, tells the parent
terrain to rebuild its mesh when forced (first data word) or when "Update"
is pressed, and places the rectangle relative to a world-object parent.
*/
static void DiscardTask_UpdateInternalData(QTask* task, void* data) {
    DiscardTask* d = AsDiscard(task);
    // The corners are recomputed before the parent is told, because a rebuild started by that
    // event reads them from this task.
    DiscardTask_ComputeCorners(d);
    d->updated = 1;
    d->updateTime = Timer_GetTime();
    const bool forced = data != nullptr && *static_cast<const int32_t*>(data) != 0;
    if (forced || d->update != 0) {
        DiscardTask_TellParent(task);
        d->updated = 0;
        d->update = 0;
    }
    QTask* parent = task->parent;
    // The cast to QObj below is valid only for parents derived from the cube object type. Under
    // other parents the rectangle stays empty and DiscardArea_ContainsPoint finds nothing.
    if (parent != nullptr && DynCubeObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(parent->type, DynCubeObj_Type)) {
        const Vec3d& p = reinterpret_cast<QObj*>(parent)->position;
        // The subtraction is done in double before narrowing, so large world positions do not cost
        // the small offset its precision.
        d->relative[0] = static_cast<float>(d->position.x - p.x);
        d->relative[1] = static_cast<float>(d->position.y - p.y);
        d->relative[2] = static_cast<float>(d->position.z - p.z);
        // This rectangle stays aligned with the axes and takes no account of the angle, unlike the
        // corners used for the mesh. At offset 1000 with width 5 it covers x from -9240 to 11240.
        d->rectMinX = d->relative[0] - d->width * 2048.0f;
        d->rectMaxX = d->relative[0] + d->width * 2048.0f;
        d->rectMinY = d->relative[1] - d->height * 2048.0f;
        d->rectMaxY = d->relative[1] + d->height * 2048.0f;
    }
}

static void DiscardTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = discard_params; }

// Adds the area's rectangle as two triangles; an area that does not fit whole is left out.
static void DiscardTask_DiscardMesh(QTask* task, void* data) {
    DiscardTask* d = AsDiscard(task);
    TerrainDiscardMesh* mesh = static_cast<TerrainDiscardMesh*>(data);
    // The negated comparisons also turn away a NaN size, as well as the zero size that
    // DiscardTask_Delete sets.
    if (mesh == nullptr || !(d->height > 0.0f) || !(d->width > 0.0f)) {
        return;
    }
    // Room is asked for both triangles together, six points and two inputs, so the second cannot
    // fail after the first went in. In practice they share corners 1 and 2 and add at most four
    // points.
    if (!TerrainDiscardMesh_HasRoom(mesh, 6, 2)) {
        PC_Warning("Terrain discard mesh is full (%d points, %d areas' triangles): discard area at (%g, %g) skipped",
                   DISCARDMESH_MAX_POINTS, DISCARDMESH_MAX_INPUT, d->position.x, d->position.y);
        return;
    }
    const Vec3d* c = d->corners;
    TerrainDiscardMesh_AddTriangle(mesh, float(c[0].x), float(c[0].y), float(c[1].x), float(c[1].y), float(c[2].x),
                                   float(c[2].y));
    TerrainDiscardMesh_AddTriangle(mesh, float(c[1].x), float(c[1].y), float(c[2].x), float(c[2].y), float(c[3].x),
                                   float(c[3].y));
}

void DiscardTask_Register() {
    DiscardTask_Type = TaskType_Create(0, int32_t(sizeof(DiscardTask)), "DiscardTask", QTask_GetTypeID());
    // Both events are created on the root task type, so a terrain type unrelated to DiscardTask
    // can install handlers for them.
    DiscardMesh_Event = TaskEvent_Create(QTask_GetTypeID(), "DiscardMesh");
    UpdateDiscardMesh_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "UpdateDiscardMesh");
    const uint16_t type = DiscardTask_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, DiscardTask_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, DiscardTask_Delete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, QTask_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, DiscardTask_GetCameraTarget);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), DiscardTask_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), DiscardTask_GetParameterList);
    TaskType_SetHandler(type, DiscardMesh_Event, DiscardTask_DiscardMesh);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // The filing events are cleared explicitly: a DiscardTask is a plain task without a
    // cube-object record. The range test guards against event ids that are not usable yet.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, nullptr);
        TaskType_SetHandler(type, DynCubeObjRemove_Event, nullptr);
    }
    discard_params = ParamList_Create(5);
    ParamList_Add(discard_params, "Position", ParamType_GetObjectPos(), offsetof(DiscardTask, position), 7, nullptr);
    ParamList_AddRanged(discard_params, offsetof(DiscardTask, width), ParamType_GetReal32(), "Width", 7, 0.0, 10000.0);
    ParamList_AddRanged(discard_params, offsetof(DiscardTask, height), ParamType_GetReal32(), "Height", 7, 0.0,
                        10000.0);
    ParamList_Add(discard_params, "Update", ParamType_GetPushButton(), offsetof(DiscardTask, update), 6, nullptr);
    discard_list = QTaskList_New(DISCARDTASK_LIST_CAPACITY);
}

void DiscardTask_Unregister() {
    // The list goes first and its pointer is cleared, after which DiscardArea_ContainsPoint
    // answers false. Existing tasks should be gone by then, since their delete handler uses the
    // list.
    QTaskList_Delete(discard_list);
    discard_list = nullptr;
    ParamList_Free(discard_params);
    discard_params = nullptr;
    TaskEvent_DeleteAndClear(&UpdateDiscardMesh_Event);
    TaskEvent_DeleteAndClear(&DiscardMesh_Event);
    TaskType_DeleteAndClear(&DiscardTask_Type);
}

uint16_t DiscardTask_GetTypeID() { return DiscardTask_Type; }
uint16_t DiscardTask_GetDiscardMeshEvent() { return DiscardMesh_Event; }
uint16_t DiscardTask_GetUpdateDiscardMeshEvent() { return UpdateDiscardMesh_Event; }
// Null before DiscardTask_Register and after DiscardTask_Unregister. This module keeps ownership,
// so callers must not free it.
QTaskList* DiscardTask_GetList() { return discard_list; }

// The coordinates are relative to the parent's position, matching the rectangle set by
// DiscardTask_UpdateInternalData. Points on the border count as inside.
bool DiscardArea_ContainsPoint(const QTask* terrain, float x, float y) {
    if (discard_list == nullptr) {
        return false;
    }
    for (int i = 0; i < discard_list->count; i++) {
        const DiscardTask* d = reinterpret_cast<const DiscardTask*>(discard_list->items[i]);
        if (d->task.parent != terrain) {
            continue;
        }
        if (d->rectMinX <= x && x <= d->rectMaxX && d->rectMinY <= y && y <= d->rectMaxY) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// DiscardTerrain

static DiscardTerrain* AsDiscardTerrain(QTask* task) { return reinterpret_cast<DiscardTerrain*>(task); }

// Raised to 1 by DiscardTerrain_EnterImmediately; nothing in this module reads or clears it.
int32_t DiscardTerrain_Changed;

/*
DiscardTerrain_CreateHandler: a model object of the current world showing
the editor model, filed at its position with radius 4096.
*/
static void DiscardTerrain_CreateHandler(QTask* task, void*) {
    DiscardTerrain* d = AsDiscardTerrain(task);
    d->model.base.obj.position = {0.0, 0.0, 0.0};
    d->boxMin = d->boxMax = d->boxCentre = {0.0, 0.0, 0.0};
    d->level = DISCARDTERRAIN_DEFAULT_LEVEL;
    CubeWorld* world = Game_GetCurrentWorld();
    ModelObj_Reset(&d->model, world);
    // The model packages exist once the renderer's model methods do.
    VirModel* model = MTP_GetInitModelsMethod() >= 0 ? MTP_GetVirModel("orvik") : nullptr;
    if (model != nullptr) {
        ModelObj_SetModel(model, &d->model, 0);
    }
    d->model.trailing[0] = 2;
    if (world != nullptr) {
        CubeWorld_Insert(&d->model.base, &d->model.base.obj.position, world, DISCARDTERRAIN_RADIUS);
    }
}

void DiscardTerrain_ComputeBox(const CubeWorld* world, const Vec3d* position, int32_t level, Vec3d* boxMin,
                               Vec3d* boxMax, Vec3d* boxCentre) {
    // A level outside 0 to 30 is clamped, which keeps the shift below valid. The value stored in
    // the task is not corrected.
    const int32_t l = level < 0 ? 0 : (level > 30 ? 30 : level);
    // This is half the cube's edge. Level 12 gives 262144, so the cube is 524288 units wide, and
    // each further level halves it.
    const int64_t size = int64_t{1} << (30 - l);
    const double p[3] = {position->x, position->y, position->z};
    double lo[3];
    for (int a = 0; a < 3; a++) {
        const int64_t o = world != nullptr ? world->originOffset[a] : 0;
        // Converting a double beyond the range of int64 is undefined in C++, so the coordinate is
        // limited to plus or minus 2^32 first, and infinities and NaN become 0.
        const double v = std::isfinite(p[a]) ? std::fmax(-4294967296.0, std::fmin(4294967296.0, p[a])) : 0.0;
        const int64_t centre = static_cast<int64_t>(v) + o;
        // The mask rounds down to a multiple of the edge, for negative values too. At level 12
        // with no offset, 600000 gives 524288 and -1 gives -524288. The world's origin offset is
        // added before and taken off after, so cubes stay on the same absolute grid when the
        // origin moves.
        lo[a] = static_cast<double>((centre & ~(2 * size - 1)) - o);
    }
    const double e = static_cast<double>(2 * size);
    *boxMin = {lo[0], lo[1], lo[2]};
    *boxMax = {lo[0] + e, lo[1] + e, lo[2] + e};
    *boxCentre = {lo[0] + e / 2, lo[1] + e / 2, lo[2] + e / 2};
}

// The lower faces are excluded and the upper ones included, so a point on a face shared by two
// neighbouring cubes belongs to just one of them.
bool DiscardTerrain_Contains(const DiscardTerrain* d, const Vec3d* p) {
    return p->x > d->boxMin.x && p->x <= d->boxMax.x && p->y > d->boxMin.y && p->y <= d->boxMax.y &&
           p->z > d->boxMin.z && p->z <= d->boxMax.z;
}

/*
DiscardTerrain_UpdateInternalData: the box of the grid cube at the level, the
model scaled to it, the object moved to the box; children are updated too
unless the event's first word says not to.
*/
static void DiscardTerrain_UpdateInternalData(QTask* task, void* data) {
    DiscardTerrain* d = AsDiscardTerrain(task);
    CubeWorld* world = d->model.world;
    DiscardTerrain_ComputeBox(world, &d->model.base.obj.position, d->level, &d->boxMin, &d->boxMax, &d->boxCentre);
    const float scale = static_cast<float>(d->boxMax.x - d->boxMin.x) * 0.00011625745f;
    d->model.scale = {scale, scale, scale};
    // Without a world, or before the object is filed, only the box and the scale are updated; the
    // register handler later files the object with that box.
    if (world != nullptr && DynCubeObj_IsFiled(&d->model.base)) {
        // Filed again by its box: the position may already have been set to
        // the box centre while the object stayed filed where it was created.
        CubeWorld_Remove(world, &d->model.base);
        CubeWorld_InsertBox(&d->model.base, &d->boxCentre, world, &d->boxMin, &d->boxMax);
        const double e = d->boxMax.x - d->boxMin.x;
        // Half the cube's space diagonal, so the bounding sphere reaches its corners: an edge of
        // 524288 gives about 454047.
        d->model.base.obj.radius = static_cast<float>(std::sqrt(3.0 * e * e) * 0.5);
    }
    if (data == nullptr || *static_cast<const int32_t*>(data) == 0) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
}

// Inside its cube the tile terrain's answer is not wanted.
static void DiscardTerrain_GetMaterial(QTask* task, void* data) {
    const DiscardTerrain* d = AsDiscardTerrain(task);
    MaterialQuery* query = static_cast<MaterialQuery*>(data);
    if (query == nullptr) {
        return;
    }
    // The count is also held to the query's array size, so an oversized count cannot run past the
    // points. Points outside the cube keep the answer they already have.
    for (int32_t i = 0; i < query->count && i < WORLDQUERY_MAX_POINTS; i++) {
        if (DiscardTerrain_Contains(d, &query->points[i])) {
            query->final[i] = 0;
        }
    }
}

static void DiscardTerrain_GetCameraTarget(QTask* task, void* data) {
    DiscardTerrain* d = AsDiscardTerrain(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    const int32_t l = d->level < 0 ? 0 : (d->level > 30 ? 30 : d->level);
    record->position = d->model.base.obj.position;
    record->words[0] = record->words[1] = record->words[2] = 0;
    Matrix_SetIdentity(&record->orientation);
    record->orientation.counter = 0;
    // The same clamped half edge as in DiscardTerrain_ComputeBox, 262144 at level 12, so the
    // camera's radius follows the size of the box.
    record->radius = static_cast<float>((int64_t{1} << 30) >> l);
    record->name = nullptr;
}

static void DiscardTerrain_EnterImmediately(QTask*, void*) { DiscardTerrain_Changed = 1; }
static void DiscardTerrain_InGameEval(QTask*, void* data) {
    if (data != nullptr) {
        *static_cast<int32_t*>(data) = 0;
    }
}

// A filed object leaves its world before its memory goes.
static void DiscardTerrain_DeleteHandler(QTask* task, void*) {
    DiscardTerrain* d = AsDiscardTerrain(task);
    if (DynCubeObj_IsFiled(&d->model.base) && d->model.world != nullptr) {
        CubeWorld_Remove(d->model.world, &d->model.base);
    }
}

static void DiscardTerrain_RegisterHandler(QTask* task, void* data) {
    DiscardTerrain* d = AsDiscardTerrain(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    if (record == nullptr || record->world == nullptr || d->model.world == nullptr) {
        return;
    }
    // An unfiled object is first put into its own world with the default radius, so that the box
    // move below starts from a filed object in either case.
    if (!DynCubeObj_IsFiled(&d->model.base)) {
        CubeWorld_Insert(&d->model.base, &d->model.base.obj.position, d->model.world, DISCARDTERRAIN_RADIUS);
    }
    CubeWorld_MoveBox(&d->boxCentre, &d->model.base, record->world, &d->boxMin, &d->boxMax);
}

static void DiscardTerrain_RemoveHandler(QTask* task, void* data) {
    DiscardTerrain* d = AsDiscardTerrain(task);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    if (record == nullptr || record->world == nullptr || !DynCubeObj_IsFiled(&d->model.base)) {
        return;
    }
    // The object leaves the world named by the event, not the one stored in its model, so the
    // sender must name the world in which it is filed.
    CubeWorld_Remove(record->world, &d->model.base);
}

static void DiscardTerrain_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = discardterrain_params;
}

void DiscardTerrain_Register() {
    DiscardTerrain_Type =
        TaskType_Create(0, int32_t(sizeof(DiscardTerrain)), "DiscardTerrain", EditorRigidObj_GetTypeID());
    const uint16_t type = DiscardTerrain_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, DiscardTerrain_CreateHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, DiscardTerrain_DeleteHandler);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), DiscardTerrain_GetParameterList);
    TaskType_SetHandler(type, DynCubeObjRegister_Event, DiscardTerrain_RegisterHandler);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, DiscardTerrain_RemoveHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), DiscardTerrain_UpdateInternalData);
    TaskType_SetHandler(type, QTASK_EVENT_GETMATERIAL, DiscardTerrain_GetMaterial);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, DiscardTerrain_GetCameraTarget);
    TaskType_SetHandler(type, QTASK_EVENT_ENTERIMMEDIATELY, DiscardTerrain_EnterImmediately);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, QTask_Nothing);
    TaskType_SetHandler(type, DynCubeObjInGameEval_Event, DiscardTerrain_InGameEval);
    // Cleared so that the cube does not answer vertex, line, sight and height queries through
    // handlers inherited from the editor object type; it affects materials only.
    const uint16_t none[] = {GetClosestVertex_Event, QTASK_EVENT_TRACELINES, QTASK_EVENT_LINEOFSIGHT,
                             QTASK_EVENT_GETNEXTZ};
    for (uint16_t event : none) {
        if (event < QTASK_MAX_EVENTS) {
            TaskType_SetHandler(type, event, nullptr);
        }
    }
    discardterrain_params = ParamList_Create(2);
    ParamList_Add(discardterrain_params, "Position", ParamType_GetObjectPos(),
                  offsetof(DiscardTerrain, model.base.obj.position), 7, nullptr);
    ParamList_Add(discardterrain_params, "Level", ParamType_GetInt32(), offsetof(DiscardTerrain, level), 7, nullptr);
}

void DiscardTerrain_Unregister() {
    ParamList_Free(discardterrain_params);
    discardterrain_params = nullptr;
    TaskType_DeleteAndClear(&DiscardTerrain_Type);
}

uint16_t DiscardTerrain_GetTypeID() { return DiscardTerrain_Type; }

// Task_Create comes first, and the level and position are written afterwards. The position is set
// without refiling, so the update handler is called directly to compute the box, scale the model
// and file the object by that box.
QTask* DiscardTerrain_Create(QTask* parent, const Vec3d* position, int32_t level) {
    QTask* task = Task_Create(DiscardTerrain_Type, parent, nullptr);
    DiscardTerrain* d = AsDiscardTerrain(task);
    d->level = level;
    d->model.base.obj.position = *position;
    QTaskHandler update = QTask_GetHandler(Param_GetUpdateInternalDataEvent(), DiscardTerrain_Type);
    if (update != nullptr) {
        update(task, nullptr);
    }
    return task;
}

// ---------------------------------------------------------------------------
// DiscardTerrainArea

static DiscardTerrainArea* AsArea(QTask* task) { return reinterpret_cast<DiscardTerrainArea*>(task); }

// The cube edge of a level: 2 x (2^30 >> level), the level held to the octree's 0..30.
static int64_t DiscardArea_Edge(int32_t level) {
    const int32_t l = level < 0 ? 0 : (level > 30 ? 30 : level);
    return 2 * ((int64_t{1} << 30) >> l);
}

static void DiscardArea_Create(QTask* task, void*) {
    DiscardTerrainArea* a = AsArea(task);
    a->position = a->cellMin = a->cellMax = {0.0, 0.0, 0.0};
    // With these defaults the fill begins with a cube of 524288 units and may split it four times,
    // down to 32768.
    a->level = 12;
    a->maxLevel = 16;
    a->createCubes = 0;
}

static void DiscardArea_GetCameraTarget(QTask* task, void* data) {
    DiscardTerrainArea* a = AsArea(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = a->position;
    record->words[0] = record->words[1] = record->words[2] = 0;
    Matrix_SetIdentity(&record->orientation);
    record->orientation.counter = 0;
    record->radius = static_cast<float>(DiscardArea_Edge(a->level) / 2);
    record->name = nullptr;
}

// Traces straight down from the top face on a grid of 4096 units and fails at the first bad
// sample. A level 16 cell takes 8 by 8 traces, a level 12 cell 128 by 128, so large cells that
// pass are costly.
bool DiscardTerrainArea_TestCell(CubeWorld* world, int64_t edge, const Vec3d* centre) {
    const int64_t n = edge / 4096;
    // Cells narrower than 4096, from level 20 on, have no grid sample and pass untested. A large
    // Max Level therefore creates cubes there without looking at the world.
    if (n <= 0) {
        return true;
    }
    const double half = static_cast<double>(edge) / 2.0;
    for (int64_t i = 0; i < n; i++) {
        for (int64_t j = 0; j < n; j++) {
            Vec3d start = {centre->x - half + 4096.0 * static_cast<double>(i),
                           centre->y - half + 4096.0 * static_cast<double>(j), centre->z + half};
            const double down = -static_cast<double>(edge);
            TraceResult result{};
            // The result point is preset to the bottom end of the trace, the place it would reach
            // without a hit.
            result.point = {start.x, start.y, start.z + down};
            World_TraceVertical2(world, &result, &start, 1, &down, WORLDQUERY_NO_TAG, nullptr,
                                 WORLDQUERY_MASK_ALWAYS_TESTED);
            // A hit must lie within the cell's own height; ground below the bottom face does not
            // count for this cell.
            if (!result.hit || result.distance > static_cast<double>(edge)) {
                return false;
            }
            // The material is asked for slightly above the hit, 40.96 units, rather than exactly
            // on the surface.
            Vec3d probe = {result.point.x, result.point.y, result.point.z + 40.96};
            QMaterial* material = nullptr;
            World_GetMaterials(world, &material, &probe, 1, 13, nullptr, 0xFFFFFFFFu);
            // No material at all counts as a failed sample.
            if (material == nullptr || material->value2 == 0.0f) {
                return false;
            }
        }
    }
    return true;
}

// Walks the octree depth first: a cell that passes becomes one cube and is not split, a failing
// one is tried again as eight halves. Cells still failing at the maximum level create nothing.
// With levels 12 to 16 the worst case visits 1 + 8 + 64 + 512 + 4096 = 4681 cells.
static void DiscardArea_FillCells(DiscardTerrainArea* area, CubeWorld* world, int32_t level, int64_t edge,
                                  const Vec3d* centre, int32_t* budget) {
    // The budget is one counter shared by the whole recursion through the pointer, so when it runs
    // out every pending branch returns here. Cubes already created are kept.
    if (level > area->maxLevel || *budget <= 0) {
        return;
    }
    // The warning comes on the visit that uses up the budget. That cell is still tested, but its
    // eight halves are not.
    if (--*budget == 0) {
        PC_Warning("DiscardTerrainArea: more than %d cubes visited, the fill stops", DISCARDAREA_MAX_CELLS);
    }
    if (DiscardTerrainArea_TestCell(world, edge, centre)) {
        DiscardTerrain_Create(&area->task, centre, level);
        return;
    }
    const int64_t sub = edge / 2;
    // Child centres lie a quarter edge from the parent's centre. For an edge of 524288 around
    // 786432 they are 655360 and 917504, each child being 262144 wide and on the grid of the next
    // level.
    const double q = static_cast<double>(edge) / 4.0;
    for (int k = 0; k < 8; k++) {
        Vec3d c = {centre->x + ((k & 1) ? q : -q), centre->y + ((k & 2) ? q : -q), centre->z + ((k & 4) ? q : -q)};
        DiscardArea_FillCells(area, world, level + 1, sub, &c, budget);
    }
}

void DiscardTerrainArea_Fill(DiscardTerrainArea* area, int32_t level, int64_t edge, const Vec3d* centre) {
    int32_t budget = DISCARDAREA_MAX_CELLS;
    DiscardArea_FillCells(area, Game_GetCurrentWorld(), level, edge, centre, &budget);
}

/*
DiscardArea_UpdateInternalData: snaps the position down to its grid cube
at the area's level and, when "Create cubes" is set, replaces the children
by a fresh fill of that cube.
*/
static void DiscardArea_UpdateInternalData(QTask* task, void*) {
    DiscardTerrainArea* a = AsArea(task);
    CubeWorld* world = Game_GetCurrentWorld();
    const int64_t s = DiscardArea_Edge(a->level);
    const double p[3] = {a->position.x, a->position.y, a->position.z};
    double lo[3];
    double centre[3];
    for (int i = 0; i < 3; i++) {
        const int64_t o = world != nullptr ? world->originOffset[i] : 0;
        const double v = std::isfinite(p[i]) ? std::fmax(-4294967296.0, std::fmin(4294967296.0, p[i])) : 0.0;
        // The edge is a power of two, so and-ing with its negative rounds down to a multiple of
        // it. With an edge of 524288 and no offset, 600000 gives a low corner of 524288 and a
        // centre of 786432.
        const int64_t k = static_cast<int64_t>(v + static_cast<double>(o)) & -s;
        lo[i] = static_cast<double>(k - o);
        centre[i] = static_cast<double>(k + s / 2 - o);
    }
    a->cellMin = {lo[0], lo[1], lo[2]};
    a->cellMax = {lo[0] + double(s), lo[1] + double(s), lo[2] + double(s)};
    // The cell bounds above follow every update, but the slow refill runs only on request and
    // clears its own flag, so the next update does not repeat it.
    if (a->createCubes != 0) {
        // The old cubes must go before the fill, or a second run would stack new ones on top of
        // them. This deletes all children of the area, not just those a fill created.
        Task_DeleteChildren(task);
        const Vec3d c = {centre[0], centre[1], centre[2]};
        DiscardTerrainArea_Fill(a, a->level, s, &c);
        a->createCubes = 0;
    }
}

static void DiscardArea_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = discardarea_params; }

/*
DiscardTerrainArea_Register: the type derives from RigidDynCubeObj but holds
none of its fields, so every handler it would inherit from the rigid object
chain (drawing, filing, world queries, saved states) is set to none; what
the root task type does (running and saving children) stays.
*/
void DiscardTerrainArea_Register() {
    DiscardTerrainArea_Type =
        TaskType_Create(0, int32_t(sizeof(DiscardTerrainArea)), "DiscardTerrainArea", RigidDynCubeObj_Type);
    const uint16_t type = DiscardTerrainArea_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, DiscardArea_Create);
    // Set explicitly so that the rigid object's delete handler does not run on a task without its
    // fields; being explicit, it is also spared by the loop below.
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, DiscardArea_GetCameraTarget);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), DiscardArea_GetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), DiscardArea_UpdateInternalData);
    const uint16_t root = QTask_GetTypeID();
    // This loop has to follow the SetHandler calls above, since it tells the type's own handlers
    // from inherited ones by the explicit mark. Inherited handlers equal to the root type's are
    // kept.
    for (int event = 0; event < QTASK_MAX_EVENTS; event++) {
        const uint16_t e = static_cast<uint16_t>(event);
        QTaskHandler handler = QTask_GetHandler(e, type);
        if (handler != nullptr && !TaskType_IsHandlerExplicit(type, e) && handler != QTask_GetHandler(e, root)) {
            TaskType_SetHandler(type, e, nullptr);
        }
    }
    discardarea_params = ParamList_Create(4);
    ParamList_Add(discardarea_params, "Position", ParamType_GetObjectPos(), offsetof(DiscardTerrainArea, position),
                  7, nullptr);
    ParamList_Add(discardarea_params, "Level", ParamType_GetInt32(), offsetof(DiscardTerrainArea, level), 7, nullptr);
    ParamList_Add(discardarea_params, "Max Level", ParamType_GetInt32(), offsetof(DiscardTerrainArea, maxLevel), 7,
                  nullptr);
    ParamList_Add(discardarea_params, "Create cubes", ParamType_GetBool8(), offsetof(DiscardTerrainArea, createCubes),
                  7, nullptr);
}

void DiscardTerrainArea_Unregister() {
    ParamList_Free(discardarea_params);
    discardarea_params = nullptr;
    TaskType_DeleteAndClear(&DiscardTerrainArea_Type);
}

uint16_t DiscardTerrainArea_GetTypeID() { return DiscardTerrainArea_Type; }
