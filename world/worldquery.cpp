// World queries over the cube world: the walks that find the objects a
// query concerns, and the traces, sight tests and material queries built
// on them.
#include "world/worldquery.h"

#include <algorithm>
#include <cmath>

#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/tileterraincollision.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/gamematerial.h"
#include "world/qobj.h"
#include "environment/tileterrain.h"

// Turns a trace, sight test or material question into a record, finds the tasks concerned and
// sends them an event with that record, into which they write their answers. The octree walks test
// cubes in cube space and objects in world space, gather matches in a local event queue and flush
// it when the walk is over, so handlers run while no cube list is being followed. The
// always-tested list is asked separately and directly, usually after the objects. Walks from the
// start cube refresh it first; the sphere query goes from the root. The counters here are shared
// by all worlds.
static WorldQueryStats worldquery_stats;

// Defines the six events on the root task type and reserves the class flag. WorldQuery_Quit undoes
// both, so the two lists have to stay matched.
void WorldQuery_Init() {
    uint16_t root = QTask_GetTypeID();
    TaskEvent_Define(QTASK_EVENT_LINEOFSIGHT, root, "LineOfSight");
    TaskEvent_Define(QTASK_EVENT_TRACELINES, root, "TraceLines");
    TaskEvent_Define(QTASK_EVENT_GETNEXTZ, root, "GetNextZ");
    TaskEvent_Define(QTASK_EVENT_GETMATERIAL, root, "GetMaterial");
    TaskEvent_Define(QTASK_EVENT_COLLISIONEVAL, root, "CollisionEval");
    TaskEvent_Define(QTASK_EVENT_MODIFYGROUNDMATERIAL, root, "ModifyGroundMaterial");
    TaskType_ReserveFlag(WORLDQUERY_CLASS_FLAG);
    CubeWorld_ClearQueryCounters();
}

void WorldQuery_Quit() {
    TaskType_ReleaseFlag(WORLDQUERY_CLASS_FLAG);
    // Deletes by numeric range, not by name. This relies on the event numbers from LINEOFSIGHT to
    // MODIFYGROUNDMATERIAL being consecutive with no foreign event between them; a new query event
    // has to be numbered inside the range to be deleted here.
    for (uint16_t event = QTASK_EVENT_LINEOFSIGHT; event <= QTASK_EVENT_MODIFYGROUNDMATERIAL; event++) {
        TaskEvent_Delete(event);
    }
}

// Hands out the live counters, not a copy. Clearing assigns in place, so a pointer obtained
// earlier stays valid and then reads zeros.
const WorldQueryStats* WorldQuery_GetStats() { return &worldquery_stats; }
void CubeWorld_ClearQueryCounters() { worldquery_stats = {}; }

// ---------------------------------------------------------------------------
// Object tests

static bool WorldQuery_ClassMeets(const QTask* task, uint32_t mask) {
    // Bits outside WORLDQUERY_MASK_OBJECTS are dropped before the comparison, so a mask that holds
    // just the always-tested bit matches no object by its class.
    return (TaskType_GetFlags(task->type) & mask & WORLDQUERY_MASK_OBJECTS) != 0;
}

// The box of the object's bounding sphere meets the query box (inclusive).
static bool WorldQuery_SphereBoxMeets(const DynCubeObj* object, const Vec3d& lo, const Vec3d& hi) {
    // The sphere is treated as its enclosing box, so an object near a corner of the query box can
    // pass although its sphere misses it. The test errs towards asking too many objects, never too
    // few.
    const Vec3d& p = object->obj.position;
    double r = object->obj.radius;
    return p.x + r >= lo.x && p.x - r <= hi.x && p.y + r >= lo.y && p.y - r <= hi.y && p.z + r >= lo.z &&
           p.z - r <= hi.z;
}

// Adds the origin offset to the start cube's world-space centre, which gives the cube-space centre
// the walks compare with. Call it after CubeWorld_UpdateStartCube, or it describes the previous
// start cube.
static Vec3d WorldQuery_CubeCentre(const CubeWorld* world) {
    const Vec3d& c = world->start.centre;
    return {c.x + world->originOffset[0], c.y + world->originOffset[1], c.z + world->originOffset[2]};
}

// ---------------------------------------------------------------------------
// Segment walk

namespace {
// The always-tested objects a segment walk queued (filed in cubes as well): a
// trace that asks the always-tested list afterwards skips them, since asking
// an object again with the same record cannot find anything strictly nearer.
constexpr int WORLDQUERY_ASKED_MAX = 16;
// A full list is no error: further objects are simply not noted, and the always-tested pass asks
// them a second time.
struct WorldQueryAsked {
    int count;
    const QTask* tasks[WORLDQUERY_ASKED_MAX];
};

// Working state of one segment walk. The queue, record, starts and ends are borrowed from the
// caller and have to outlive the walk. Points are kept in world space and shifted by offset where
// a cube is tested, while the boxes are stored in both spaces.
struct SegmentWalk {
    EventQueue* queue;
    const QTaskList* alwaysTested;
    WorldQueryAsked* asked;    // NULL: not recorded
    uint16_t event;
    void* record;
    uint32_t mask;
    int count;
    const Vec3d* starts;       // world space
    const Vec3d* ends;
    bool segmentsReady;        // dir, invLength2, segLo and segHi filled (at the first cube tested)
    Vec3d offset;              // world to cube space
    // Not normalised: the plain difference end minus start. invLength2 makes up for the length in
    // the distance test.
    Vec3d dir[WORLDQUERY_MAX_SEGMENTS];
    double invLength2[WORLDQUERY_MAX_SEGMENTS];
    Vec3d segLo[WORLDQUERY_MAX_SEGMENTS];  // cube space
    Vec3d segHi[WORLDQUERY_MAX_SEGMENTS];
    Vec3d allLo, allHi;        // world space
    Vec3d allLoCube, allHiCube;  // the same box in cube space
};
}  // namespace

// Some segment passes near the cube of centre c (cube space): its infinite
// line within the cube's bounding sphere and its box meeting the sphere's box.
static bool SegmentWalk_Near(const SegmentWalk& w, const Vec3d& c, double radius) {
    // No segment's box meets the sphere's box when the box of them all does not.
    if (w.allHiCube.x < c.x - radius || w.allLoCube.x > c.x + radius || w.allHiCube.y < c.y - radius ||
        w.allLoCube.y > c.y + radius || w.allHiCube.z < c.z - radius || w.allLoCube.z > c.z + radius) {
        return false;
    }
    double r2 = radius * radius;
    for (int i = 0; i < w.count; i++) {
        Vec3d v{c.x - (w.starts[i].x + w.offset.x), c.y - (w.starts[i].y + w.offset.y),
                c.z - (w.starts[i].z + w.offset.z)};
        // Squared distance from the centre to the infinite line, by Pythagoras. For a segment from
        // (0,0,0) to (10,0,0) and a centre at (4,3,0), along is 40, so d2 = 25 - 1600 * 0.01 = 9.
        // A segment of zero length has invLength2 0, which leaves the squared distance to the
        // point itself.
        double along = v.x * w.dir[i].x + v.y * w.dir[i].y + v.z * w.dir[i].z;
        double d2 = v.x * v.x + v.y * v.y + v.z * v.z - along * along * w.invLength2[i];
        if (d2 > r2) {
            continue;
        }
        // The line test ignores the segment's ends, so this box test is still needed. With the
        // segment (0,0,0) to (10,0,0), a centre at (20,0,0) has d2 = 0, yet it is rejected for a
        // radius of 3 because 10 < 20 - 3.
        if (w.segHi[i].x >= c.x - radius && w.segLo[i].x <= c.x + radius && w.segHi[i].y >= c.y - radius &&
            w.segLo[i].y <= c.y + radius && w.segHi[i].z >= c.z - radius && w.segLo[i].z <= c.z + radius) {
            return true;
        }
    }
    return false;
}

// The task is in the list (NULL: none).
static bool WorldQuery_ListHolds(const QTaskList* list, const QTask* task) {
    for (int i = 0; list != nullptr && i < list->count; i++) {
        if (list->items[i] == task) {
            return true;
        }
    }
    return false;
}

// The per-segment tables the cube tests read: filled when the walk first
// tests a cube, so that a walk that tests none (no child of its start cube
// has children) does not compute them.
static void SegmentWalk_FillSegments(SegmentWalk& w) {
    for (int i = 0; i < w.count; i++) {
        const Vec3d& s = w.starts[i];
        const Vec3d& e = w.ends[i];
        w.dir[i] = {e.x - s.x, e.y - s.y, e.z - s.z};
        double l2 = w.dir[i].x * w.dir[i].x + w.dir[i].y * w.dir[i].y + w.dir[i].z * w.dir[i].z;
        // Start and end may coincide. Zero here avoids a division by zero and turns the line test
        // into a point test.
        w.invLength2[i] = l2 > 0.0 ? 1.0 / l2 : 0.0;
        Vec3d lo{std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
        Vec3d hi{std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
        w.segLo[i] = {lo.x + w.offset.x, lo.y + w.offset.y, lo.z + w.offset.z};
        w.segHi[i] = {hi.x + w.offset.x, hi.y + w.offset.y, hi.z + w.offset.z};
    }
    w.segmentsReady = true;
}

// Queues matching objects of this cube and those below it, children first. childMask names the
// child slots to enter and was worked out one level up, so a cube is tested before its own call is
// made. The first call passes the start cube's own childMask, so that cube's children are entered
// without a test against the segments.
static void SegmentWalk_Cube(SegmentWalk& w, CubeNode* cube, const Vec3d& centre, uint32_t childMask) {
    for (uint32_t viewed = 0; viewed < 8; viewed++) {
        // viewed is the octant in space, k the slot in the array. The root stores its children
        // mirrored, so octant 0 lies in slot 7 there; below the root the two agree. childMask is
        // indexed by slot, but the centre has to be computed from viewed.
        uint32_t k = cube->parent == nullptr ? 7 - viewed : viewed;
        CubeNode* child = cube->children[k];
        if (!(childMask & (1u << k)) || child == nullptr) {
            continue;
        }
        Vec3d childCentre = CubeWorld_ChildCentre(&centre, viewed, child->size);
        uint32_t grandMask = 0;
        uint32_t half = child->size >> 1;
        // The child has a parent and so is never the root, which is why g serves as both slot and
        // octant without mirroring.
        for (uint32_t g = 0; g < 8; g++) {
            if (child->children[g] == nullptr) {
                continue;
            }
            if (!w.segmentsReady) {
                SegmentWalk_FillSegments(w);
            }
            Vec3d gc = CubeWorld_ChildCentre(&childCentre, g, half);
            // size is half the edge of a cube, so its corners lie size * sqrt(3) from the centre.
            // For half = 4 the bounding sphere has a radius of about 6.93. Skipping a cube this
            // way is right as long as the spheres of the objects filed in it do not reach outside
            // it.
            if (SegmentWalk_Near(w, gc, half * 1.7320508)) {
                grandMask |= 1u << g;
            }
        }
        SegmentWalk_Cube(w, child, childCentre, grandMask);
    }
    for (DynCubeObj* object = cube->objects; object != nullptr; object = object->next) {
        // Objects are compared with the box around the whole batch, not with single segments. One
        // that no segment comes near can therefore be asked, above all when the segments of a
        // batch lie far apart.
        if (WorldQuery_ClassMeets(&object->obj.task, w.mask) && WorldQuery_SphereBoxMeets(object, w.allLo, w.allHi)) {
            EventQueue_Add(w.queue, &object->obj.task, w.event, w.record);
            if (w.asked != nullptr && w.asked->count < WORLDQUERY_ASKED_MAX &&
                WorldQuery_ListHolds(w.alwaysTested, &object->obj.task)) {
                w.asked->tasks[w.asked->count++] = &object->obj.task;
            }
        }
    }
}

/*
WorldQuery_TraceSegments: one walk for a whole batch; each object found is
asked once with the whole record, after the walk. With `asked` the walk
notes which of the objects it queued are on the always-tested list.
*/
static void WorldQuery_TraceSegments(CubeWorld* world, uint16_t event, void* record, const Vec3d* starts,
                                     const Vec3d* ends, int count, uint32_t mask, WorldQueryAsked* asked,
                                     const SegmentBounds* bounds) {
    // The walk's tables hold one batch: a larger one is refused before anything is asked.
    if (count <= 0 || count > WORLDQUERY_MAX_SEGMENTS) {
        // An empty batch returns silently; just an oversized one warns. In both cases the record
        // is left as the caller set it up.
        if (count > 0) {
            PC_Warning("CubeWorld_TraceSegments: %d segments, at most %d per call", count, WORLDQUERY_MAX_SEGMENTS);
        }
        return;
    }
    // Static, so the large tables stay off the stack and are shared by all calls. A handler may
    // start another trace during the flush, because nothing reads the tables after the walk. Two
    // walks running at the same time, as on two threads, would overwrite each other.
    static SegmentWalk walk;
    SegmentWalk& w = walk;
    EventQueue queue{};
    w.queue = &queue;
    w.alwaysTested = world->alwaysTested;
    w.asked = asked;
    w.event = event;
    w.record = record;
    w.mask = mask;
    w.count = count;
    w.starts = starts;
    w.offset = {static_cast<double>(world->originOffset[0]), static_cast<double>(world->originOffset[1]),
                static_cast<double>(world->originOffset[2])};
    w.ends = ends;
    w.segmentsReady = false;
    // Ready-made bounds spare the loop below, which runs just when there are none. They have to
    // describe the same segments, since the object test and the early rejection of cubes both
    // depend on this box.
    if (bounds != nullptr) {
        w.allLo = bounds->allLo;
        w.allHi = bounds->allHi;
    }
    for (int i = 0; bounds == nullptr && i < count; i++) {
        const Vec3d& s = starts[i];
        const Vec3d& e = ends[i];
        Vec3d lo{std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
        Vec3d hi{std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
        if (i == 0) {
            w.allLo = lo;
            w.allHi = hi;
        } else {
            w.allLo = {std::min(w.allLo.x, lo.x), std::min(w.allLo.y, lo.y), std::min(w.allLo.z, lo.z)};
            w.allHi = {std::max(w.allHi.x, hi.x), std::max(w.allHi.y, hi.y), std::max(w.allHi.z, hi.z)};
        }
    }
    w.allLoCube = {w.allLo.x + w.offset.x, w.allLo.y + w.offset.y, w.allLo.z + w.offset.z};
    w.allHiCube = {w.allHi.x + w.offset.x, w.allHi.y + w.offset.y, w.allHi.z + w.offset.z};
    // Has to come before start.cube and start.centre are read for the call below.
    CubeWorld_UpdateStartCube(world, 0);
    SegmentWalk_Cube(w, world->start.cube, WorldQuery_CubeCentre(world), world->start.cube->childMask);
    // Sends the events now that the recursion is done. The queue is local, so it is untouched by
    // queries that handlers make in turn.
    EventQueue_Flush(&queue);
}

// The plain form for outside callers: it computes the bounds itself and does not note
// always-tested objects, so a caller that also asks that list may reach the same object twice.
void CubeWorld_TraceSegments(CubeWorld* world, uint16_t event, void* record, const Vec3d* starts,
                             const Vec3d* ends, int count, uint32_t mask) {
    WorldQuery_TraceSegments(world, event, record, starts, ends, count, mask, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Box and sphere walks

namespace {
// Holds the query box twice. The 64-bit integers leave room to add a cube's size to its centre
// without wrapping.
struct BoxWalk {
    EventQueue* queue;
    uint16_t event;
    void* record;
    uint32_t mask;
    Vec3d lo, hi;             // world space, for the objects
    int64_t ilo[3], ihi[3];   // cube space, for the cubes
};
}  // namespace

// True when the box holds the whole cube, touching faces included. A cube of centre 8 and size 8
// spans 0 to 16 on an axis: a box from 0 to 16 holds it, a box from 1 to 16 does not.
static bool BoxWalk_Inside(const BoxWalk& w, const int64_t c[3], int64_t size) {
    for (int a = 0; a < 3; a++) {
        if (c[a] - size < w.ilo[a] || c[a] + size > w.ihi[a]) {
            return false;
        }
    }
    return true;
}

// Once inside is true it stays true for the whole subtree, and objects there are accepted on their
// class alone. That shortcut depends on objects lying within the cube that files them.
static void BoxWalk_Cube(BoxWalk& w, CubeNode* cube, const int64_t centre[3], bool inside) {
    // Children on the far side of the box on an axis are left out.
    uint32_t allowed = 0xFF;
    // Clears the octants the box cannot reach. With centre 0 and a box of x -5 to -3, y 2 to 6 and
    // z -1 to 1, the upper x and the lower y halves go, which leaves octants 2 and 6. A box that
    // begins exactly at the centre drops the lower half, as a cube's upper face belongs to its
    // neighbour.
    for (int a = 0; a < 3; a++) {
        uint32_t bit = 1u << a;
        for (uint32_t v = 0; v < 8; v++) {
            bool upper = (v & bit) != 0;
            if ((centre[a] > w.ihi[a] && upper) || (centre[a] <= w.ilo[a] && !upper)) {
                allowed &= ~(1u << v);
            }
        }
    }
    for (uint32_t viewed = 0; viewed < 8; viewed++) {
        uint32_t k = cube->parent == nullptr ? 7 - viewed : viewed;
        CubeNode* child = cube->children[k];
        // allowed is indexed by the octant in space, unlike the slot mask of the segment walk, so
        // the test takes viewed and not k.
        if (!(allowed & (1u << viewed)) || child == nullptr) {
            continue;
        }
        int64_t s = child->size;
        int64_t cc[3] = {centre[0] + ((viewed & 1) ? s : -s), centre[1] + ((viewed & 2) ? s : -s),
                         centre[2] + ((viewed & 4) ? s : -s)};
        BoxWalk_Cube(w, child, cc, inside || BoxWalk_Inside(w, cc, s));
    }
    for (DynCubeObj* object = cube->objects; object != nullptr; object = object->next) {
        if (WorldQuery_ClassMeets(&object->obj.task, w.mask) &&
            (inside || WorldQuery_SphereBoxMeets(object, w.lo, w.hi))) {
            EventQueue_Add(w.queue, &object->obj.task, w.event, w.record);
        }
    }
}

// Shared by the box and sphere queries. start and centre have to belong together, with centre in
// cube space, because the centres of all deeper cubes are derived from it; lo and hi are in world
// space.
static void BoxWalk_Run(CubeWorld* world, CubeNode* start, const int64_t centre[3], const Vec3d& lo, const Vec3d& hi,
                        uint16_t event, void* record, uint32_t mask) {
    EventQueue queue{};
    BoxWalk w{&queue, event, record, mask, lo, hi, {}, {}};
    CubePoint a = CubeWorld_ToCube(world, &lo);
    CubePoint b = CubeWorld_ToCube(world, &hi);
    w.ilo[0] = a.x, w.ilo[1] = a.y, w.ilo[2] = a.z;
    w.ihi[0] = b.x, w.ihi[1] = b.y, w.ihi[2] = b.z;
    // The recursion tests children only, so the start cube's own containment has to be worked out
    // here.
    BoxWalk_Cube(w, start, centre, BoxWalk_Inside(w, centre, start->size));
    EventQueue_Flush(&queue);
}

// Mind the argument order: the event and the record stand between the two corners of the box.
void CubeWorld_QueryBox(CubeWorld* world, const Vec3d* boxMin, uint16_t event, void* record, const Vec3d* boxMax,
                        uint32_t mask) {
    CubeWorld_UpdateStartCube(world, 0);
    Vec3d c = WorldQuery_CubeCentre(world);
    int64_t centre[3] = {static_cast<int64_t>(c.x), static_cast<int64_t>(c.y), static_cast<int64_t>(c.z)};
    BoxWalk_Run(world, world->start.cube, centre, *boxMin, *boxMax, event, record, mask);
}

void CubeWorld_QuerySphere(CubeWorld* world, const Vec3d* centre, uint16_t event, void* data, double radius,
                           uint32_t mask) {
    // Searches the box around the sphere and does no distance test. For radius 10 at the origin,
    // an object of radius 1 at (9,9,0) is asked although it is about 12.7 away. A handler that
    // needs the true sphere has to check for itself.
    Vec3d lo{centre->x - radius, centre->y - radius, centre->z - radius};
    Vec3d hi{centre->x + radius, centre->y + radius, centre->z + radius};
    // The root is centred on zero in cube space. Starting there leaves the start cube unused, so
    // it is not refreshed.
    int64_t rootCentre[3] = {0, 0, 0};
    BoxWalk_Run(world, world->root, rootCentre, lo, hi, event, data, mask);
}

// ---------------------------------------------------------------------------
// Point walk

/*
CubeWorld_EventAtPoint: down the chain of cubes that hold the point, from
the start cube; an object is asked when its sphere strictly holds the point
and its type handles the event.
*/
void CubeWorld_EventAtPoint(CubeWorld* world, uint16_t event, void* data, const Vec3d* point, uint32_t mask) {
    // Refuses a number beyond the event table before the handler lookup further down uses it.
    if (event >= QTASK_MAX_EVENTS) {
        return;
    }
    CubeWorld_UpdateStartCube(world, 0);
    CubePoint p = CubeWorld_ToCube(world, point);
    CubeNode* cube = world->start.cube;
    // A point outside the start cube is in no object's sphere: the cubes above it hold nothing.
    Vec3d c = WorldQuery_CubeCentre(world);
    double s = cube->size;
    // Lower faces belong to the cube and upper faces do not, so a point on a shared face falls to
    // exactly one of the neighbours.
    if (p.x < c.x - s || p.x >= c.x + s || p.y < c.y - s || p.y >= c.y + s || p.z < c.z - s || p.z >= c.z + s) {
        return;
    }
    EventQueue queue{};
    while (cube != nullptr) {
        for (DynCubeObj* object = cube->objects; object != nullptr; object = object->next) {
            const Vec3d& o = object->obj.position;
            double dx = point->x - o.x, dy = point->y - o.y, dz = point->z - o.z;
            double r = object->obj.radius;
            // The test is strict: a point on the surface does not count, and an object of radius 0
            // is never asked.
            if (WorldQuery_ClassMeets(&object->obj.task, mask) && dx * dx + dy * dy + dz * dz < r * r &&
                QTask_GetHandler(event, object->obj.task.type) != nullptr) {
                EventQueue_Add(&queue, &object->obj.task, event, data);
            }
        }
        // One child per level at most can hold the point, so this is a single descent that ends at
        // an empty slot. Objects in larger cubes are queued before those in smaller ones, the
        // reverse of the other walks.
        cube = cube->children[CubeWorld_Octant(p, cube->size)];
    }
    EventQueue_Flush(&queue);
}

// ---------------------------------------------------------------------------
// Traces

// Asks the always-tested list, but the objects in `asked` (NULL: none), which had the same record already.
static void WorldQuery_SendToAlwaysTested(CubeWorld* world, uint16_t event, void* data,
                                         const WorldQueryAsked* asked) {
    // Sends at once and in list order, without a queue or any test of position or class. A world
    // without the list asks nobody.
    QTaskList* list = world->alwaysTested;
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < list->count; i++) {
        bool seen = false;
        for (int k = 0; asked != nullptr && k < asked->count && !seen; k++) {
            seen = asked->tasks[k] == list->items[i];
        }
        if (!seen) {
            Task_SendEvent(list->items[i], event, data);
        }
    }
}

// Fills a box per segment and one around them all. The result is either out or NULL; on NULL the
// contents of out are not to be used, and callers compute the bounds themselves. The starts and
// ends are kept by pointer, so the bounds last no longer than those arrays.
const SegmentBounds* WorldQuery_MakeBounds(const Vec3d* starts, const Vec3d* ends, int count,
                                                  SegmentBounds* out) {
    if (count <= 0 || count > WORLDQUERY_BOUNDS_MAX) {
        return nullptr;
    }
    double check = 0.0;  // stays 0 while every coordinate is finite
    Vec3d allLo = starts[0], allHi = starts[0];
    Vec3d* lo = out->lo;
    Vec3d* hi = out->hi;
    for (int i = 0; i < count; i++) {
        const Vec3d s = starts[i];
        const Vec3d e = ends[i];
        // A finite sum times zero is 0, while infinity or NaN gives NaN, which then sticks in
        // check. This needs strict floating-point rules; a fast-math build may fold the product to
        // 0 and lose the test.
        check += (s.x + s.y + s.z + e.x + e.y + e.z) * 0.0;
        const Vec3d l{s.x < e.x ? s.x : e.x, s.y < e.y ? s.y : e.y, s.z < e.z ? s.z : e.z};
        const Vec3d h{s.x > e.x ? s.x : e.x, s.y > e.y ? s.y : e.y, s.z > e.z ? s.z : e.z};
        lo[i] = l;
        hi[i] = h;
        allLo = {l.x < allLo.x ? l.x : allLo.x, l.y < allLo.y ? l.y : allLo.y, l.z < allLo.z ? l.z : allLo.z};
        allHi = {h.x > allHi.x ? h.x : allHi.x, h.y > allHi.y ? h.y : allHi.y, h.z > allHi.z ? h.z : allHi.z};
    }
    // Written as a negated equality because NaN compares unequal to everything.
    if (!(check == 0.0)) {
        return nullptr;
    }
    out->starts = starts;
    out->ends = ends;
    out->count = count;
    out->allLo = allLo;
    out->allHi = allHi;
    return out;
}

// When set, World_TraceLinesEx does not note which always-tested objects were asked, so the second
// pass asks the complete list. The culling of cubes is not changed by it.
static int worldquery_exhaustive;
void World_SetExhaustiveTraces(int on) { worldquery_exhaustive = on != 0 ? 1 : 0; }
int World_GetExhaustiveTraces() { return worldquery_exhaustive; }

// Writes a miss, with the end as the hit point, into all results before anything can refuse the
// batch, so callers always read defined values when count is positive. Objects are asked first and
// the always-tested list second, both through the same record and results.
void World_TraceLinesEx(CubeWorld* world, const Vec3d* starts, const Vec3d* ends, TraceResult* results, int count,
                        uint16_t tag, void* data, uint32_t mask, int32_t variant) {
    if (count <= 0) {
        return;
    }
    // Stays true if each segment keeps its x and y, including one of zero length. A single slanted
    // segment sends the whole batch through the segment walk instead.
    bool vertical = true;
    for (int i = 0; i < count; i++) {
        results[i].object = nullptr;
        results[i].hit = 0;
        results[i].point = ends[i];
        if (vertical && (starts[i].x != ends[i].x || starts[i].y != ends[i].y)) {
            vertical = false;
        }
    }
    // The record and the walk hold one batch: a larger one asks nobody.
    if (count > WORLDQUERY_MAX_SEGMENTS) {
        PC_Warning("World_TraceLines: %d segments, at most %d per call", count, WORLDQUERY_MAX_SEGMENTS);
        return;
    }
    // Counted after the checks, so empty and oversized batches do not appear in the statistics.
    worldquery_stats.traceCalls++;
    worldquery_stats.segments += count;
    SegmentBounds bounds;
    SegmentQuery record{starts, ends, count, tag, data, variant, 0, 0, WORLDQUERY_SIGNATURE, results,
                        WorldQuery_MakeBounds(starts, ends, count, &bounds)};
    // An always-tested object the segment walk asked already (a terrain is filed in cubes too) is not
    // asked twice; the exhaustive traces, the reference the culling is checked against, ask it again.
    WorldQueryAsked asked{};
    WorldQueryAsked* noteAsked = (mask & WORLDQUERY_MASK_ALWAYS_TESTED) && !worldquery_exhaustive ? &asked : nullptr;
    if (mask & WORLDQUERY_MASK_OBJECTS) {
        if (vertical) {
            Vec3d lo = starts[0], hi = starts[0];
            if (record.bounds != nullptr) {
                lo = record.bounds->allLo;
                hi = record.bounds->allHi;
            }
            for (int i = 0; record.bounds == nullptr && i < count; i++) {
                const Vec3d s = starts[i], e = ends[i];
                lo = {std::min(lo.x, s.x), std::min(lo.y, s.y), std::min(lo.z, s.z)};
                hi = {std::max(hi.x, s.x), std::max(hi.y, s.y), std::max(hi.z, s.z)};
                lo = {std::min(lo.x, e.x), std::min(lo.y, e.y), std::min(lo.z, e.z)};
                hi = {std::max(hi.x, e.x), std::max(hi.y, e.y), std::max(hi.z, e.z)};
            }
            // Widens the box far beyond the segments in z. A segment at x = 100 from z 0 to 50
            // gives x 98 to 102 and z -16387 to 16437, so objects well above and below the ends
            // are asked too.
            lo = {lo.x - 2.0, lo.y - 2.0, lo.z - 16387.0};
            hi = {hi.x + 2.0, hi.y + 2.0, hi.z + 16387.0};
            CubeWorld_QueryBox(world, &lo, QTASK_EVENT_GETNEXTZ, &record, &hi, mask);
        } else {
            WorldQuery_TraceSegments(world, QTASK_EVENT_TRACELINES, &record, starts, ends, count, mask, noteAsked,
                                     record.bounds);
        }
    }
    if (mask & WORLDQUERY_MASK_ALWAYS_TESTED) {
        // Uses TRACELINES even for a vertical batch. The box query notes nothing in asked, so in
        // that case the full list is asked, including objects that already had GETNEXTZ.
        WorldQuery_SendToAlwaysTested(world, QTASK_EVENT_TRACELINES, &record, noteAsked);
    }
}

void World_TraceLines(CubeWorld* world, const Vec3d* starts, const Vec3d* ends, TraceResult* results, int count,
                      uint16_t tag, void* data, uint32_t mask) {
    World_TraceLinesEx(world, starts, ends, results, count, tag, data, mask, 0);
}

// Builds the ends from the starts and z offsets, then asks objects and the always-tested list
// batch by batch. Points of one batch share a single search box, so points far apart widen the
// search for all of them.
static void World_TraceVerticalRun(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                                   const double* offsets, uint16_t tag, void* data, uint32_t mask, int32_t variant,
                                   bool clearStatus) {
    if (count <= 0) {
        return;
    }
    // The answerers take at most WORLDQUERY_MAX_VERTICAL points at once: more
    // are asked in batches of that many, every point answered.
    for (int first = 0; first < count; first += WORLDQUERY_MAX_VERTICAL) {
        const int batch = count - first < WORLDQUERY_MAX_VERTICAL ? count - first : WORLDQUERY_MAX_VERTICAL;
        const Vec3d* from = starts + first;
        TraceResult* out = results + first;
        Vec3d ends[WORLDQUERY_MAX_VERTICAL];
        for (int i = 0; i < batch; i++) {
            ends[i] = {from[i].x, from[i].y, from[i].z + offsets[first + i]};
            out[i].hit = 0;
        }
        // Repeated for each batch, unlike the status below.
        TileTerrain_ClearEditState(world);
        // The status belongs to the whole call: cleared before its first batch only.
        if (clearStatus && first == 0) {
            TileTerrain_ClearStatus(world);
        }
        // The always-tested bit is removed here because World_TraceLinesEx would send that list
        // TRACELINES; the code below sends it GETNEXTZ instead. The call is made even without
        // object bits, since it also resets the results.
        World_TraceLinesEx(world, from, ends, out, batch, tag, data, mask & WORLDQUERY_MASK_OBJECTS, variant);
        if (mask & WORLDQUERY_MASK_ALWAYS_TESTED) {
            // A second record over the same results, so the always-tested tasks see what the
            // objects have already written.
            SegmentQuery record{from, ends, batch, tag, data, variant, 0, 0, WORLDQUERY_SIGNATURE, out};
            WorldQuery_SendToAlwaysTested(world, QTASK_EVENT_GETNEXTZ, &record, nullptr);
        }
    }
}

void World_TraceVertical(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                         const double* offsets, uint16_t tag, void* data, uint32_t mask) {
    World_TraceVerticalRun(world, results, starts, count, offsets, tag, data, mask, 0, true);
}

// Leaves the terrain status as it was, whereas the other two forms clear it at the start of the
// call.
void World_TraceVertical2(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                          const double* offsets, uint16_t tag, void* data, uint32_t mask) {
    World_TraceVerticalRun(world, results, starts, count, offsets, tag, data, mask, 0, false);
}

void World_TraceVerticalEx(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                           const double* offsets, uint16_t tag, void* data, uint32_t mask, int32_t variant) {
    World_TraceVerticalRun(world, results, starts, count, offsets, tag, data, mask, variant, true);
}

// ---------------------------------------------------------------------------
// Line of sight

bool World_LineOfSight(CubeWorld* world, const Vec3d* from, const Vec3d* to, uint16_t tag, void* data,
                       uint32_t mask, uint32_t options, SightResult* out) {
    worldquery_stats.sightCalls++;
    SightQuery record{from, to, tag, data, world, 0, nullptr, 1.0f, 1.0f};
    // Equal ends skip the object test, but the always-tested list is still asked.
    bool differ = from->x != to->x || from->y != to->y || from->z != to->z;
    if ((options & WORLDQUERY_LOS_OBJECTS) && differ) {
        CubeWorld_TraceSegments(world, QTASK_EVENT_LINEOFSIGHT, &record, from, to, 1, mask);
    }
    // Nothing can lower a visibility of exactly 0 any further, so the second trace is saved.
    if (record.visibility != 0.0f && (mask & WORLDQUERY_MASK_ALWAYS_TESTED)) {
        TraceResult result{};
        World_TraceLines(world, from, to, &result, 1, WORLDQUERY_NO_TAG, nullptr, WORLDQUERY_MASK_ALWAYS_TESTED);
        // Any hit here blocks completely, whatever visibility the objects had left. The material
        // passed out is not changed by it.
        if (result.hit) {
            record.visibility = 0.0f;
            record.blocked = 1;
        }
    }
    if (out != nullptr) {
        out->visibility = record.visibility;
        out->material = record.material;
    }
    return record.blocked == 0;
}

// ---------------------------------------------------------------------------
// Materials

void World_GetMaterials(CubeWorld* world, QMaterial** results, const Vec3d* points, int count, uint16_t tag,
                        void* data, uint32_t mask) {
    if (count <= 0) {
        return;
    }
    TileTerrain_ClearEditState(world);
    for (int i = 0; i < count; i++) {
        results[i] = nullptr;
    }
    // The final flags are one byte per point of the call's limit: more points ask nobody.
    if (count > WORLDQUERY_MAX_POINTS) {
        PC_Warning("World_GetMaterials: %d points, at most %d per call", count, WORLDQUERY_MAX_POINTS);
        return;
    }
    MaterialQuery record{points, count, results, {}, tag, data, 0};
    // The flags start at 1 for the whole array, not just the first count entries. Handlers receive
    // them within the record, and the terrain step at the end reads them as they then stand.
    for (uint8_t& flag : record.final) {
        flag = 1;
    }
    if (mask & WORLDQUERY_MASK_OBJECTS) {
        // The first point alone decides which objects are asked, though the record they get
        // carries all the points.
        CubeWorld_EventAtPoint(world, QTASK_EVENT_GETMATERIAL, &record, &points[0], mask);
    }
    // Without the always-tested bit the tile terrain is left out as well.
    if (!(mask & WORLDQUERY_MASK_ALWAYS_TESTED)) {
        return;
    }
    WorldQuery_SendToAlwaysTested(world, QTASK_EVENT_GETMATERIAL, &record, nullptr);
    if (world->tileTerrain == nullptr) {
        return;
    }
    TileTerrain_GetMaterials(world, results, points, count, record.final);
}

static QMaterial* World_MaterialAt(CubeWorld* world, const Vec3d* point, uint32_t mask) {
    QMaterial* result = nullptr;
    World_GetMaterials(world, &result, point, 1, WORLDQUERY_NO_TAG, nullptr, mask);
    return result;
}

// Rounds down, so samples can lie further apart than step: length 10 with step 3 gives 3 steps of
// about 3.33. A zero or negative step gives 2. NaN and large quotients are caught before the cast,
// where converting them to int would be undefined, and become maxSteps. The lower limit of 2 wins
// even over a smaller maxSteps.
static int World_ChangeSteps(double length, double step, int maxSteps) {
    double n = step > 0.0 ? length / step : 0.0;
    int steps = n >= static_cast<double>(maxSteps) || !(n == n) ? maxSteps : static_cast<int>(n);
    return steps < 2 ? 2 : steps;
}

// Samples at even spacing and returns the material of the first sample that differs from the
// start. NULL means either no change or a change to no material; out is written just on a change,
// which lets a caller tell them apart. A strip narrower than the spacing can be missed, and the
// point found is the sample, not the exact border.
QMaterial* World_FindMaterialChange(const Vec3d* from, const Vec3d* to, double step, CubeWorld* world, Vec3d* out,
                                    int maxSteps, uint32_t mask) {
    Vec3d d{to->x - from->x, to->y - from->y, to->z - from->z};
    int n = World_ChangeSteps(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), step, maxSteps);
    QMaterial* first = World_MaterialAt(world, from, mask);
    for (int i = 1; i <= n; i++) {
        // Dividing i by n, rather than adding up a step, makes t exactly 1 at the last sample.
        double t = static_cast<double>(i) / n;
        Vec3d p{from->x + d.x * t, from->y + d.y * t, from->z + d.z * t};
        QMaterial* m = World_MaterialAt(world, &p, mask);
        if (m != first) {
            if (out != nullptr) {
                *out = p;
            }
            return m;
        }
    }
    return nullptr;
}

// Single-precision variant that answers yes or no, so a change to no material counts as 1 here.
// Each sample is a complete material query, so the cost grows with the number of steps.
int World_HasMaterialChange(const Vec3* from, const Vec3* to, float step, CubeWorld* world, int maxSteps,
                            uint32_t mask) {
    Vec3 d{to->x - from->x, to->y - from->y, to->z - from->z};
    int n = World_ChangeSteps(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), step, maxSteps);
    Vec3d start{from->x, from->y, from->z};
    QMaterial* first = World_MaterialAt(world, &start, mask);
    for (int i = 1; i <= n; i++) {
        float t = static_cast<float>(i) / static_cast<float>(n);
        Vec3d p{from->x + d.x * t, from->y + d.y * t, from->z + d.z * t};
        if (World_MaterialAt(world, &p, mask) != first) {
            return 1;
        }
    }
    return 0;
}
