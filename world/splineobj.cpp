// Spline objects: the SplineObj path and its SplineObjWaypoint children,
// with the editing behaviour that keeps waypoints, segments and the path
// length in step whenever a handle or a parameter changes.
#include "world/splineobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "render/mtp.h"
#include "render/rigidobjrender.h"
#include "world/cubeworld.h"
#include "world/splinesegment.h"
#include "world/trianglequery.h"

// Maintains an editable path as a task whose child waypoints, in sibling order, form the curve. A
// waypoint with a predecessor owns the segment that runs from that predecessor to itself, so
// moving one waypoint affects its own segment and the next one's. Parameter edits arrive as update
// events: the path first applies its own turn or move to the waypoints, then forwards the event so
// that each one refreshes its pose, model, world filing and segment. The path's total length is
// summed again from the segments after such changes. RigidDynCubeObj must be registered before
// these types, because waypoints derive from it.
uint16_t SplineObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t SplineObjWaypoint_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SPLINEOBJ_PARAM_FLAGS = 7;
constexpr float SPLINEOBJ_DEFAULT_GAMMA = MATH_PI_F;
constexpr int SPLINEOBJ_INFO_TEXT = 128;

// Both lists are built at registration and freed at unregistration. The parameter handlers hand
// out these pointers themselves, not copies.
ParamList* splineobj_params;
ParamList* splineobj_waypointParams;
uint16_t splineobj_lightmapEvent = QTASK_EVENT_UNDEFINED;
// One buffer serves all waypoints, so a returned info text lasts only until the next waypoint
// writes its own.
char splineobj_infoText[SPLINEOBJ_INFO_TEXT];

SplineObj* AsPath(QTask* task) { return reinterpret_cast<SplineObj*>(task); }
SplineObjWaypoint* AsWaypoint(QTask* task) { return reinterpret_cast<SplineObjWaypoint*>(task); }
QTask* AsTask(SplineObjWaypoint* waypoint) { return SplineObjWaypoint_AsTask(waypoint); }

// Accepts derived waypoint types. The check for an undefined type makes every walk come back empty
// while the types are not registered.
bool IsWaypoint(const QTask* task) {
    return task != nullptr && SplineObjWaypoint_Type != QTASK_TYPE_UNDEFINED &&
           TaskType_IsA(task->type, SplineObjWaypoint_Type);
}

// --- Segments ------------------------------------------------------------------------------
// The segment of `waypoint` (which has a previous waypoint) from that one to it.

float Segment_Length(const SplineObjSegment* segment) { return segment != nullptr ? segment->length : 0.0f; }

// The length of the segment's model along its x axis (0 without a model).
float Segment_ModelLength(const SplineObjSegment* segment) {
    return segment != nullptr ? segment->extentMax - segment->extentMin : 0.0f;
}

SplineObj* PathOf(SplineObjWaypoint* waypoint) { return SplineObjWaypoint_GetPath(waypoint); }
int32_t CollisionLodOf(SplineObjWaypoint* waypoint) {
    SplineObj* path = PathOf(waypoint);
    return path != nullptr ? path->collisionLod : 0;
}

// Rebuilds the segment that ends at `waypoint` from `from` (its previous waypoint).
void Waypoint_BuildSegmentFrom(SplineObjWaypoint* waypoint, SplineObjWaypoint* from) {
    // Only rebuilds a segment that exists. Creating one is left to SplineObjWaypoint_Update, so a
    // waypoint without a segment passes through here unchanged.
    if (waypoint->segment == nullptr || from == nullptr) {
        return;
    }
    SplineObjSegment_Build(waypoint->segment, from->position, from->orientation, waypoint->position,
                           waypoint->orientation, waypoint->linear, waypoint->flip, waypoint->numAreas,
                           CollisionLodOf(waypoint), waypoint->segmentModel);
}

void Waypoint_RebuildSegment(SplineObjWaypoint* waypoint) {
    Waypoint_BuildSegmentFrom(waypoint, SplineObjWaypoint_GetPrev(waypoint));
}

void Waypoint_DeleteSegment(SplineObjWaypoint* waypoint) {
    // The pointer is cleared before the delete, so nothing that runs during the deletion can reach
    // the dying segment through the waypoint.
    if (waypoint->segment != nullptr) {
        SplineObjSegment* segment = waypoint->segment;
        waypoint->segment = nullptr;
        SplineObjSegment_Delete(segment);
    }
}

// --- Orientation helpers -------------------------------------------------------------------

Vec3 Column(const Matrix33& m, int c) { return Vec3{m.m[c], m.m[3 + c], m.m[6 + c]}; }
// Matrices are stored row by row, so a column's elements lie three apart.
void SetColumn(Matrix33* m, int c, const Vec3& v) {
    m->m[c] = v.x;
    m->m[3 + c] = v.y;
    m->m[6 + c] = v.z;
}
Vec3 Row(const Matrix33& m, int r) { return Vec3{m.m[3 * r], m.m[3 * r + 1], m.m[3 * r + 2]}; }
void SetRow(Matrix33* m, int r, const Vec3& v) {
    m->m[3 * r] = v.x;
    m->m[3 * r + 1] = v.y;
    m->m[3 * r + 2] = v.z;
}
// The first column is the direction of travel. A zero column is returned as zero, since it cannot
// be normalised.
Vec3d Direction(const Matrix33& m) {
    Vec3d d{m.m[0], m.m[3], m.m[6]};
    if (!Vec3d_IsZero(d)) {
        Vec3d_Normalize(&d);
    }
    return d;
}

// Turns the orientation about its own third axis by a; made orthonormal
// again once it has been turned more than 1000 times.
void Orientation_TurnAboutUp(Matrix33* m, float a) {
    // Mixes the first two columns and leaves the third alone. Turning the identity by a quarter
    // turn makes the first column (0, 1, 0) and the second (-1, 0, 0). Both old columns are copied
    // first because each new one needs both.
    const float c = std::cos(a), s = std::sin(a);
    const Vec3 first = Column(*m, 0), second = Column(*m, 1);
    SetColumn(m, 0, Vec3{c * first.x + s * second.x, c * first.y + s * second.y, c * first.z + s * second.z});
    SetColumn(m, 1, Vec3{-s * first.x + c * second.x, -s * first.y + c * second.y, -s * first.z + c * second.z});
    m->counter++;
    // Repeated turns build up rounding error. The first row keeps its direction, and the other two
    // are rebuilt from cross products to be square to it.
    if (m->counter > SPLINEOBJ_RENORMALIZE_COUNT) {
        const Vec3 first_row = Vec3_Normalised(Row(*m, 0));
        const Vec3 second_row = Vec3_Normalised(Vec3_Cross(Row(*m, 2), first_row));
        const Vec3 third_row = Vec3_Normalised(Vec3_Cross(first_row, second_row));
        SetRow(m, 0, first_row);
        SetRow(m, 1, second_row);
        SetRow(m, 2, third_row);
        m->counter = 0;
    }
}

/*
Waypoint_AutoOrient: the direction of travel along the neighbours (from the
previous waypoint to the next, through this one), with the sideways axis
level and the up axis above it; the direction becomes the first column.
*/
void Waypoint_AutoOrient(SplineObjWaypoint* waypoint, SplineObjWaypoint* previous, SplineObjWaypoint* next) {
    // With both neighbours present, the waypoint's own position cancels out and the sum is next
    // minus previous. For neighbours at (0, 0, 0) and (20, 0, 0), a waypoint at (10, 50, 0) still
    // gets (20, 0, 0). At either end of the path only the one neighbour counts.
    Vec3 d{0.0f, 0.0f, 0.0f};
    const Vec3d& p = waypoint->position;
    if (previous != nullptr) {
        d.x += float(p.x - previous->position.x);
        d.y += float(p.y - previous->position.y);
        d.z += float(p.z - previous->position.z);
    }
    if (next != nullptr) {
        d.x += float(next->position.x - p.x);
        d.y += float(next->position.y - p.y);
        d.z += float(next->position.z - p.z);
    }
    // Coinciding points, or a lone waypoint, give no direction, so the x axis stands in.
    if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) {
        d = Vec3{1.0f, 0.0f, 0.0f};
    }
    Vec3 r0 = d;
    // A vertical direction has no level part to turn sideways, and normalising (0, 0, 0) would
    // fail, so the y axis is used for it.
    Vec3 r1 = (d.x == 0.0f && d.y == 0.0f) ? Vec3{0.0f, 1.0f, 0.0f} : Vec3_Normalised(Vec3{d.y, -d.x, 0.0f});
    // The cross products are taken in this order to get a right-handed frame with up above. For
    // travel along (1, 0, 0), the side starts as (0, -1, 0), up becomes (0, 0, 1), and the side is
    // then rebuilt as (0, 1, 0), which gives the identity.
    Vec3 r2 = Vec3_Cross(r1, r0);
    r0 = Vec3_Normalised(r0);
    r1 = Vec3_Normalised(Vec3_Cross(r2, r0));
    r2 = Vec3_Normalised(Vec3_Cross(r0, r1));
    Matrix33& m = waypoint->orientation;
    SetColumn(&m, 0, r0);
    SetColumn(&m, 1, r1);
    SetColumn(&m, 2, r2);
    m.counter = 0;
}

// --- Filing -----------------------------------------------------------------------------------

bool Path_Displays(SplineObjWaypoint* waypoint) {
    // A waypoint without a path counts as not displayed.
    SplineObj* path = PathOf(waypoint);
    return path != nullptr && path->displayWaypoints != 0;
}

// Files the waypoint in its own world (the one it was created in) at its Position.
void Waypoint_File(SplineObjWaypoint* waypoint) {
    // Calling this for a waypoint that is already filed does nothing, so it cannot be inserted
    // twice. The filed flag set here is what the unfile and move helpers check.
    ModelObj& m = waypoint->rigid.model;
    if (waypoint->filed || waypoint->world == nullptr) {
        return;
    }
    m.world = waypoint->world;
    CubeWorld_Insert(&m.base, &waypoint->position, waypoint->world, RigidObj_GetRadius(&waypoint->rigid));
    waypoint->filed = 1;
}

void Waypoint_Unfile(SplineObjWaypoint* waypoint) {
    ModelObj& m = waypoint->rigid.model;
    // The removal needs both the waypoint's own flag and the object's filed state. The flag is
    // cleared in either case, so a later display can file the waypoint again.
    if (waypoint->filed && DynCubeObj_IsFiled(&m.base) && waypoint->world != nullptr) {
        CubeWorld_Remove(waypoint->world, &m.base);
    }
    waypoint->filed = 0;
}

// Moves a filed waypoint in its world to its Position, with its model's
// level-0 reach from its origin (the per-axis scale is not applied here).
void Waypoint_MoveInWorld(SplineObjWaypoint* waypoint) {
    // A waypoint that is not filed just takes the position, ready for when it is filed.
    ModelObj& m = waypoint->rigid.model;
    if (waypoint->filed && waypoint->world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        CubeWorld_Move(&waypoint->position, &m.base, waypoint->world, TriangleQuery_ModelReach(m.model));
    } else {
        m.base.obj.position = waypoint->position;
    }
}

// --- Aligned runs -------------------------------------------------------------------------

/*
Waypoint_AlignRun: the run of aligned waypoints around this one (or around
the next one) is made straight: from F, the nearest waypoint without Align
before the run (or the first), to E, the last aligned one after it, every
waypoint between is spaced evenly and all of them face from F to E.
*/
void Waypoint_AlignRun(SplineObjWaypoint* waypoint, SplineObjWaypoint* next) {
    // Also starts from the next waypoint, because this one may be the fixed start of a run that
    // begins just after it.
    SplineObjWaypoint* start = waypoint->align ? waypoint : (next != nullptr && next->align ? next : nullptr);
    if (start == nullptr) {
        return;
    }
    // Counts the links between first and last. Take A without Align, then B and C with it, and D
    // without. Editing any of the first three gives first = A, last = C and steps = 2. With A at x
    // = 0 and C at x = 8, B lands at 8 x 1/2 = 4.
    int32_t steps = 0;
    SplineObjWaypoint* first = start;
    while (first->align) {
        SplineObjWaypoint* previous = SplineObjWaypoint_GetPrev(first);
        if (previous == nullptr) {
            break;
        }
        first = previous;
        steps++;
    }
    SplineObjWaypoint* last = start;
    for (SplineObjWaypoint* after = SplineObjWaypoint_GetNext(last); after != nullptr && after->align;
         after = SplineObjWaypoint_GetNext(last)) {
        last = after;
        steps++;
    }
    // A lone aligned waypoint with no previous one and no aligned next one spans no line. Leaving
    // here also keeps steps at 1 or more for the division below.
    if (first == last) {
        return;
    }
    const Vec3d from = first->position;
    const Vec3d span{last->position.x - from.x, last->position.y - from.y, last->position.z - from.z};
    float yaw = 0.0f, pitch = 0.0f;
    // Only yaw and pitch are taken from the span and roll is zero, so the whole run shares one
    // facing without bank.
    Vec3_ToYawPitch(Vec3{float(span.x), float(span.y), float(span.z)}, &yaw, &pitch);
    Matrix33 facing;
    Matrix_FromAngles(&facing, 0.0f, pitch, yaw);
    first->orientation = facing;
    first->rigid.model.orientation = facing;
    // The first waypoint keeps its position but has turned, which changes the end of the segment
    // leading into it.
    Waypoint_RebuildSegment(first);
    int32_t k = 1;
    // Works from front to back, so the previous waypoint is already in its final place when each
    // segment is rebuilt.
    for (SplineObjWaypoint* w = SplineObjWaypoint_GetNext(first); w != nullptr && w != last;
         w = SplineObjWaypoint_GetNext(w), k++) {
        const double f = double(k) / double(steps);
        w->position = Vec3d{from.x + span.x * f, from.y + span.y * f, from.z + span.z * f};
        w->orientation = facing;
        w->rigid.model.orientation = facing;
        Waypoint_MoveInWorld(w);
        Waypoint_RebuildSegment(w);
    }
    last->orientation = facing;
    last->rigid.model.orientation = facing;
    Waypoint_RebuildSegment(last);
    // The segment beyond the run starts at the last waypoint and must follow its new facing,
    // although its own waypoint is not part of the run.
    if (SplineObjWaypoint* after = SplineObjWaypoint_GetNext(last); after != nullptr) {
        Waypoint_RebuildSegment(after);
    }
}

// --- Relative transform -----------------------------------------------------------------

// The pose in the frame of the path's nearest rigid ancestor (identity without one).
void Waypoint_StoreRelative(SplineObjWaypoint* waypoint) {
    SplineObj* path = PathOf(waypoint);
    QTask* ancestor = path != nullptr && RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED
                          ? Task_FindAncestorDerived(&path->task, RigidDynCubeObj_Type)
                          : nullptr;
    // Without an ancestor the stored pose is zero and identity, not a copy of the world pose.
    if (ancestor == nullptr) {
        waypoint->relativePosition = Vec3d{0.0, 0.0, 0.0};
        Matrix_SetIdentity(&waypoint->relativeOrientation);
        return;
    }
    const ModelObj& frame = reinterpret_cast<RigidDynCubeObj*>(ancestor)->model;
    const Matrix33& r = frame.orientation;
    // The offset from the ancestor is turned by the transposed rotation, which undoes the
    // ancestor's turn. With the ancestor at (10, 0, 0), turned a quarter turn about z, a waypoint
    // at (10, 5, 0) has the offset (0, 5, 0) and the relative position (5, 0, 0).
    const Vec3d d{waypoint->position.x - frame.base.obj.position.x, waypoint->position.y - frame.base.obj.position.y,
                  waypoint->position.z - frame.base.obj.position.z};
    // Transposed: rows of the result are the columns of r.
    waypoint->relativePosition = Vec3d{r.m[0] * d.x + r.m[3] * d.y + r.m[6] * d.z,
                                       r.m[1] * d.x + r.m[4] * d.y + r.m[7] * d.z,
                                       r.m[2] * d.x + r.m[5] * d.y + r.m[8] * d.z};
    // The transpose of a rotation is its inverse, so multiplying by it takes the ancestor's turn
    // out of the waypoint's orientation.
    Matrix33 transposed;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            transposed.m[3 * i + j] = r.m[3 * j + i];
        }
    }
    transposed.counter = r.counter;
    Matrix33 relative;
    Matrix_Multiply(waypoint->orientation, transposed, &relative);
    relative.counter = Math_NextCounter(waypoint->orientation.counter, r.counter);
    waypoint->relativeOrientation = relative;
}

// --- Model names --------------------------------------------------------------------------

// Looks the waypoint model up unless it is empty or marked missing; a
// missing one is marked "*name" (kept within the field) so it is not
// looked up again.
void Waypoint_UpdateModel(SplineObjWaypoint* waypoint) {
    // The last byte is forced to zero first, so the name can be read as a string whatever was
    // stored. An empty or marked name leaves the current model in place.
    char* name = waypoint->waypointModel;
    name[SPLINEOBJ_NAME - 1] = '\0';
    if (name[0] == '\0' || name[0] == '*') {
        return;
    }
    VirModel* model = MTP_GetVirModel(name);
    if (model != nullptr) {
        RigidObj_SetModel(model, &waypoint->rigid);
        return;
    }
    // The text is built in a separate buffer because snprintf may not read from the field it
    // writes to. The precision leaves room for the star and the terminator, so a name that fills
    // the field loses its last character.
    char marked[SPLINEOBJ_NAME];
    std::snprintf(marked, sizeof(marked), "*%.*s", SPLINEOBJ_NAME - 2, name);
    std::memcpy(name, marked, sizeof(marked));
}

// --- Path handlers ------------------------------------------------------------------------

void SplineObj_OnCreate(QTask* task, void*) {
    // The previous position and gamma start equal to the current ones, so the first update sees
    // neither a move nor a turn.
    SplineObj* path = AsPath(task);
    path->collisionLod = 0;
    path->matricesPerSegment = SPLINEOBJ_MAX_SPANS;
    path->totalLength = 0.0f;
    path->position = Vec3{0.0f, 0.0f, 0.0f};
    path->previousPosition = Vec3{0.0f, 0.0f, 0.0f};
    path->gamma = SPLINEOBJ_DEFAULT_GAMMA;
    path->previousGamma = SPLINEOBJ_DEFAULT_GAMMA;
    path->snapLength = 0;
    path->displayWaypoints = 0;
    path->linearSegments = 0;
}

void SplineObj_UpdateInternalData(QTask* task, void* data) {
    // The event data may be null, which counts as an ordinary edit. On a reload the waypoints are
    // not told here. They are updated by the after-load handler instead.
    const int32_t reload = data != nullptr ? *static_cast<const int32_t*>(data) : 0;
    SplineObj_Update(AsPath(task), reload);
    if (reload == 0) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
}

void SplineObj_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = splineobj_params; }

void SplineObj_GetCameraTarget(QTask* task, void* data) {
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    // The first waypoint stands for the whole path. An empty path yields the origin with a fixed
    // radius.
    SplineObjWaypoint* first = SplineObj_GetFirstWaypoint(AsPath(task));
    record->position = first != nullptr ? first->position : Vec3d{0.0, 0.0, 0.0};
    std::memset(record->words, 0, sizeof(record->words));
    Matrix_SetIdentity(&record->orientation);
    record->radius = first != nullptr ? RigidObj_GetRadius(&first->rigid) : SPLINEOBJ_EMPTY_TARGET_RADIUS;
}

void SplineObj_AfterLoad(QTask* task, void*) {
    Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), nullptr);
}

// --- Waypoint handlers --------------------------------------------------------------------

/*
Waypoint_OnCreate: a waypoint added in the editor lies one segment-model
length beyond its previous waypoint (or before its next one when it
becomes the first) and copies that neighbour's models and orientation.
*/
void Waypoint_OnCreate(QTask* task, void*) {
    // The neighbours are found through the sibling list, so the task must already be linked under
    // its parent. The next waypoint is looked up only when there is no previous one, so a non-null
    // next means this waypoint has become the first.
    SplineObjWaypoint* waypoint = AsWaypoint(task);
    SplineObjWaypoint* previous = SplineObjWaypoint_GetPrev(waypoint);
    SplineObjWaypoint* next = previous == nullptr ? SplineObjWaypoint_GetNext(waypoint) : nullptr;
    SplineObjWaypoint* from = previous != nullptr ? previous : next;
    if (from != nullptr) {
        std::memcpy(waypoint->waypointModel, from->waypointModel, SPLINEOBJ_NAME);
        std::memcpy(waypoint->segmentModel, from->segmentModel, SPLINEOBJ_NAME);
        waypoint->position = from->position;
        waypoint->orientation = from->orientation;
        waypoint->align = from->align;
        waypoint->automaticOrientation = previous != nullptr ? previous->automaticOrientation : 0;
        const Vec3d d = Direction(from->orientation);
        // The previous waypoint may be the first of the path and own no segment, in which case the
        // default spacing applies.
        double length;
        if (previous != nullptr) {
            length = previous->segment != nullptr ? Segment_ModelLength(previous->segment) : SPLINEOBJ_DEFAULT_SPACING;
        } else {
            // The next waypoint was the first until now and has no segment to measure, so the
            // length comes from the segment after it.
            SplineObjWaypoint* after = SplineObjWaypoint_GetNext(next);
            length = after == nullptr ? SPLINEOBJ_DEFAULT_SPACING
                     : after->segment != nullptr ? Segment_ModelLength(after->segment)
                                                 : 1.0;
        }
        // From a neighbour at x = 1000 facing along x, with a model length of 4096, a waypoint
        // added behind it in the list lands at 5096 and one added in front at -3096.
        const double sign = previous != nullptr ? 1.0 : -1.0;
        waypoint->position.x += sign * length * d.x;
        waypoint->position.y += sign * length * d.y;
        waypoint->position.z += sign * length * d.z;
    } else {
        waypoint->waypointModel[0] = '\0';
        waypoint->segmentModel[0] = '\0';
        waypoint->position = Vec3d{0.0, 0.0, 0.0};
        Matrix_SetIdentity(&waypoint->orientation);
        waypoint->align = 0;
        waypoint->automaticOrientation = 0;
    }
    SplineObj* path = PathOf(waypoint);
    // No segment is made yet. The waypoint's first update creates it, once the parameters are
    // known.
    waypoint->segment = nullptr;
    waypoint->linear = path != nullptr ? path->linearSegments : 0;
    waypoint->numAreas = path != nullptr ? path->matricesPerSegment : SPLINEOBJ_MAX_SPANS;
    waypoint->flip = 0;
    waypoint->filed = 0;
    CubeWorld* world = Game_GetCurrentWorld();
    waypoint->waypointModel[SPLINEOBJ_NAME - 1] = '\0';
    const char* name = waypoint->waypointModel;
    // A marked name is known to be missing, so it is not looked up and the waypoint starts without
    // a model.
    VirModel* model = name[0] != '\0' && name[0] != '*' ? MTP_GetVirModel(name) : nullptr;
    RigidObj_Reset(&waypoint->rigid, world);
    RigidObj_SetModel(model, &waypoint->rigid);
    waypoint->rigid.model.base.obj.position = waypoint->position;
    waypoint->rigid.model.orientation = waypoint->orientation;
    // The world is remembered here because later filing, moving and segment creation use this one,
    // not whichever world is current then.
    waypoint->world = world;
    // The former first waypoint now has a predecessor and needs a segment. Its own update has to
    // create it, since rebuilding from this side skips a waypoint without one.
    if (next != nullptr) {
        Task_SendEvent(AsTask(next), Param_GetUpdateInternalDataEvent(), nullptr);
    }
}

/*
Waypoint_OnDelete: the segment went with the waypoint's children. The next
waypoint's segment now runs from the previous one, or goes when the
deleted waypoint was the first.
*/
void Waypoint_OnDelete(QTask* task, void*) {
    SplineObjWaypoint* waypoint = AsWaypoint(task);
    waypoint->segment = nullptr;
    SplineObjWaypoint* previous = SplineObjWaypoint_GetPrev(waypoint);
    SplineObjWaypoint* next = SplineObjWaypoint_GetNext(waypoint);
    // The deleted waypoint is still in the sibling list, so looking up the next one's predecessor
    // would return it. The real predecessor is therefore passed explicitly.
    if (next != nullptr) {
        if (previous != nullptr) {
            Waypoint_BuildSegmentFrom(next, previous);
        } else {
            Waypoint_DeleteSegment(next);
        }
    }
    // Taken out of the world before the base handler releases the model.
    Waypoint_Unfile(waypoint);
    // The rigid object's own Delete releases the model.
    TaskType_CallBaseHandler(SplineObjWaypoint_Type, QTASK_EVENT_DELETE, task, nullptr);
    if (SplineObj* path = PathOf(waypoint); path != nullptr) {
        // The path's length without this waypoint's segment (it is still a child here).
        float total = 0.0f;
        for (SplineObjWaypoint* w = SplineObj_GetFirstWaypoint(path); w != nullptr; w = SplineObjWaypoint_GetNext(w)) {
            if (w != waypoint) {
                total += Segment_Length(w->segment);
            }
        }
        path->totalLength = total;
    }
}

void Waypoint_UpdateInternalData(QTask* task, void*) { SplineObjWaypoint_Update(AsWaypoint(task)); }

void Waypoint_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = splineobj_waypointParams; }

void Waypoint_GetCameraTarget(QTask* task, void* data) {
    SplineObjWaypoint* waypoint = AsWaypoint(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = waypoint->position;
    std::memset(record->words, 0, sizeof(record->words));
    Matrix_SetIdentity(&record->orientation);
    record->radius = RigidObj_GetRadius(&waypoint->rigid);
}

void Waypoint_PrintInfo(QTask* task, void* data) {
    // Without a segment the caller's text pointer is left as it was.
    const SplineObjSegment* segment = AsWaypoint(task)->segment;
    if (segment == nullptr || data == nullptr) {
        return;
    }
    // World units are divided by 4096 to give metres, so a length of 8192 prints as 2.000000.
    // snprintf returns the length it wanted to write, so the second line is added only if the
    // first one fitted.
    const int used = std::snprintf(splineobj_infoText, sizeof(splineobj_infoText), "Segment length: %f meter\n",
                                   double(Segment_Length(segment)) / 4096.0);
    if (used > 0 && size_t(used) < sizeof(splineobj_infoText)) {
        std::snprintf(splineobj_infoText + used, sizeof(splineobj_infoText) - size_t(used),
                      "Model length: %f meter\n", double(Segment_ModelLength(segment)) / 4096.0);
    }
    *static_cast<const char**>(data) = splineobj_infoText;
}

// The rigid object's answer, while the path displays its waypoints.
void Waypoint_PassToRigid(QTask* task, void* data, uint16_t event) {
    // A hidden waypoint leaves the query data untouched, so it neither blocks lines nor offers a
    // surface. The handler is fetched from the rigid type itself, and the range check keeps an
    // undefined event out of that lookup.
    if (!Path_Displays(AsWaypoint(task)) || event >= QTASK_MAX_EVENTS) {
        return;
    }
    QTaskHandler handler = QTask_GetHandler(event, RigidDynCubeObj_Type);
    if (handler != nullptr) {
        handler(task, data);
    }
}
void Waypoint_TraceLines(QTask* t, void* d) { Waypoint_PassToRigid(t, d, QTASK_EVENT_TRACELINES); }
void Waypoint_GetNextZ(QTask* t, void* d) { Waypoint_PassToRigid(t, d, QTASK_EVENT_GETNEXTZ); }
void Waypoint_LineOfSight(QTask* t, void* d) { Waypoint_PassToRigid(t, d, QTASK_EVENT_LINEOFSIGHT); }
void Waypoint_GetMaterial(QTask* t, void* d) { Waypoint_PassToRigid(t, d, QTASK_EVENT_GETMATERIAL); }

// The event goes on to the children even when the waypoint is hidden, so its segment still takes
// part.
void Waypoint_EnumerateEnvmap(QTask* t, void* d) {
    Waypoint_PassToRigid(t, d, EnumerateEnvmap_Event);
    Task_SendEventToChildren(t, EnumerateEnvmap_Event, d);
}
void Waypoint_EnumerateLightmap(QTask* t, void* d) {
    Waypoint_PassToRigid(t, d, splineobj_lightmapEvent);
    Task_SendEventToChildren(t, splineobj_lightmapEvent, d);
}

// Filed in its own world while the path displays its waypoints.
void Waypoint_Register(QTask* task, void*) {
    SplineObjWaypoint* waypoint = AsWaypoint(task);
    // The position is written before filing, as it may have changed while the waypoint was out of
    // the world.
    if (Path_Displays(waypoint)) {
        waypoint->rigid.model.base.obj.position = waypoint->position;
        Waypoint_File(waypoint);
    }
}

void Waypoint_Remove(QTask* task, void*) {
    SplineObjWaypoint* waypoint = AsWaypoint(task);
    // The remove event takes effect only once the path has stopped displaying its waypoints. Until
    // then the waypoint stays filed.
    if (!Path_Displays(waypoint)) {
        Waypoint_Unfile(waypoint);
    }
}

// The number of the named event, or QTASK_EVENT_UNDEFINED while nothing has made it.
uint16_t SplineObj_FindEvent(const char* name) {
    // The callback cannot capture variables, so the name and the result travel through the user
    // pointer. The first match is kept.
    struct Wanted {
        const char* name;
        uint16_t number;
    } wanted{name, QTASK_EVENT_UNDEFINED};
    TaskEvent_Enumerate(
        [](const TaskEventInfo* info, void* user) {
            Wanted* w = static_cast<Wanted*>(user);
            if (w->number == QTASK_EVENT_UNDEFINED && info->name != nullptr && std::strcmp(info->name, w->name) == 0) {
                w->number = info->number;
            }
        },
        &wanted);
    return wanted.number;
}

}  // namespace

// ---------------------------------------------------------------------------
// Walks

SplineObjWaypoint* SplineObj_GetFirstWaypoint(SplineObj* path) {
    if (path == nullptr) {
        return nullptr;
    }
    // Children of other types are skipped, so they can stand between waypoints without breaking
    // the path.
    for (QTask* child = Task_GetFirstChild(&path->task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (IsWaypoint(child)) {
            return AsWaypoint(child);
        }
    }
    return nullptr;
}

SplineObjWaypoint* SplineObjWaypoint_GetNext(SplineObjWaypoint* waypoint) {
    if (waypoint == nullptr || AsTask(waypoint)->parent == nullptr) {
        return nullptr;
    }
    for (QTask* t = Task_GetNextSibling(AsTask(waypoint)); t != nullptr; t = Task_GetNextSibling(t)) {
        if (IsWaypoint(t)) {
            return AsWaypoint(t);
        }
    }
    return nullptr;
}

SplineObjWaypoint* SplineObjWaypoint_GetPrev(SplineObjWaypoint* waypoint) {
    if (waypoint == nullptr || AsTask(waypoint)->parent == nullptr) {
        return nullptr;
    }
    for (QTask* t = Task_GetPrevSibling(AsTask(waypoint)); t != nullptr; t = Task_GetPrevSibling(t)) {
        if (IsWaypoint(t)) {
            return AsWaypoint(t);
        }
    }
    return nullptr;
}

SplineObj* SplineObjWaypoint_GetPath(SplineObjWaypoint* waypoint) {
    // A waypoint under any other parent has no path. Callers then fall back to defaults such as
    // collision level 0 and the largest span count.
    QTask* parent = waypoint != nullptr ? AsTask(waypoint)->parent : nullptr;
    return parent != nullptr && SplineObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(parent->type, SplineObj_Type)
               ? AsPath(parent)
               : nullptr;
}

// ---------------------------------------------------------------------------
// Editing

/*
SplineObj_Update: the handles. A reload of stored values only takes them
as the state the waypoints reflect. A turn of Gamma Orientation turns every
waypoint about the first one (positions and orientations); a move of
Position moves every waypoint by the difference, turned by the path's
gamma. The collision level is kept at 0 or above.
*/
void SplineObj_Update(SplineObj* path, int32_t reload) {
    // Making the previous values equal to the current ones turns both tests below false, so loaded
    // waypoints are not moved a second time.
    if (reload != 0) {
        path->previousPosition = path->position;
        path->previousGamma = path->gamma;
    }
    SplineObjWaypoint* first = SplineObj_GetFirstWaypoint(path);
    if (path->gamma != path->previousGamma) {
        const float a = path->gamma - path->previousGamma;
        const double c = std::cos(double(a)), s = std::sin(double(a));
        // The centre is a copy, because the loop also writes the first waypoint's position. That
        // waypoint stays in place and only its orientation turns. A waypoint 100 units along x
        // from the centre ends up 100 units along y after a quarter turn.
        const Vec3d centre = first != nullptr ? first->position : Vec3d{0.0, 0.0, 0.0};
        for (SplineObjWaypoint* w = first; w != nullptr; w = SplineObjWaypoint_GetNext(w)) {
            Vec3d& p = w->position;
            const double dx = p.x - centre.x, dy = p.y - centre.y;
            p.x = double(float(c * dx - s * dy) + float(centre.x));
            p.y = double(float(s * dx + c * dy) + float(centre.y));
            p.z = centre.z + (p.z - centre.z);
            Orientation_TurnAboutUp(&w->orientation, a);
        }
        // Recorded so that the next update does not apply the same turn again.
        path->previousGamma = path->gamma;
    }
    const Vec3& now = path->position;
    const Vec3& before = path->previousPosition;
    if (now.x != before.x || now.y != before.y || now.z != before.z) {
        const Vec3 d{now.x - before.x, now.y - before.y, now.z - before.z};
        // The move is read in the path's own frame, using the gamma just applied. With the default
        // gamma of pi, raising x by 4096 moves the waypoints by about -4096 in x.
        const float c = std::cos(path->gamma), s = std::sin(path->gamma);
        const Vec3 turned{d.x * c - d.y * s, d.x * s + d.y * c, d.z};
        for (SplineObjWaypoint* w = first; w != nullptr; w = SplineObjWaypoint_GetNext(w)) {
            Vec3d& p = w->position;
            p = Vec3d{double(float(p.x) + turned.x), double(float(p.y) + turned.y), double(float(p.z) + turned.z)};
        }
        path->previousPosition = path->position;
    }
    path->collisionLod = std::max(path->collisionLod, 0);
}

/*
SplineObjWaypoint_Update: the editing step. Orientation along the path when
automatic, the span count within the path's limit, snapping to the
segment model's length, filing by the path's display switch, the model
(a missing one marked so it is not looked up again), the segments ending
here and at the next waypoint, aligned runs, then the path's length and
the pose relative to the path's rigid ancestor.
*/
void SplineObjWaypoint_Update(SplineObjWaypoint* waypoint) {
    // The steps depend on each other: orientation and position must be settled before the segments
    // are built, and the length can be summed only after that.
    SplineObj* path = PathOf(waypoint);
    SplineObjWaypoint* previous = SplineObjWaypoint_GetPrev(waypoint);
    SplineObjWaypoint* next = SplineObjWaypoint_GetNext(waypoint);
    const uint8_t pathLinear = path != nullptr ? path->linearSegments : 0;
    // Either the path's switch or the waypoint's own is enough. Linear segments on the path turn
    // the automatic orientation off, and a lone waypoint keeps the orientation it has.
    const bool automatic = (path != nullptr && path->automaticOrientation) || waypoint->automaticOrientation;
    if (automatic && (previous != nullptr || next != nullptr) && !pathLinear) {
        Waypoint_AutoOrient(waypoint, previous, next);
    }
    waypoint->linear = (pathLinear || waypoint->align) ? 1 : 0;
    // The span count stays within the path's limit and the segment's table.
    const int32_t limit = path != nullptr ? path->matricesPerSegment : SPLINEOBJ_MAX_SPANS;
    // The clamp comes after the path's limit, so a limit below the minimum still gives the
    // minimum.
    waypoint->numAreas = std::clamp(std::min(waypoint->numAreas, limit), SPLINEOBJ_MIN_SPANS, SPLINEOBJ_MAX_SPANS);

    // The length comes from the existing segment, so a new waypoint is not snapped until a later
    // update. With the previous waypoint at the origin, this one at (3000, 4000, 0) and a model
    // length of 10000, it moves to (6000, 8000, 0).
    if (path != nullptr && path->snapLength && previous != nullptr && waypoint->segment != nullptr) {
        Vec3d d{waypoint->position.x - previous->position.x, waypoint->position.y - previous->position.y,
                waypoint->position.z - previous->position.z};
        // Coincident waypoints give no line to snap along.
        if (!Vec3d_IsZero(d)) {
            Vec3d_SetLength(&d, Segment_ModelLength(waypoint->segment));
            waypoint->position = Vec3d{previous->position.x + d.x, previous->position.y + d.y,
                                       previous->position.z + d.z};
        }
    }

    const bool display = path != nullptr && path->displayWaypoints;
    if (!waypoint->filed && display) {
        waypoint->rigid.model.base.obj.position = waypoint->position;
        Waypoint_File(waypoint);
    } else if (waypoint->filed && !display) {
        Waypoint_Unfile(waypoint);
    }

    waypoint->rigid.model.orientation = waypoint->orientation;
    // The model is set before the move, because the move takes the object's reach from the model.
    Waypoint_UpdateModel(waypoint);
    Waypoint_MoveInWorld(waypoint);

    // The first waypoint has nothing to start from, so any segment left from an earlier order is
    // deleted.
    if (previous == nullptr) {
        Waypoint_DeleteSegment(waypoint);
    } else if (waypoint->segment == nullptr) {
        waypoint->segment = SplineObjSegment_Create(
            AsTask(waypoint), waypoint->world, previous->position, previous->orientation, waypoint->position,
            waypoint->orientation, waypoint->linear, waypoint->flip, waypoint->numAreas, CollisionLodOf(waypoint),
            waypoint->segmentModel);
    } else {
        Waypoint_BuildSegmentFrom(waypoint, previous);
    }
    // The next segment begins at this waypoint and would otherwise keep its old start.
    if (next != nullptr) {
        Waypoint_BuildSegmentFrom(next, waypoint);
    }

    // Straightening a run can move this waypoint and change several segments, so the path length
    // and the relative pose are taken afterwards.
    Waypoint_AlignRun(waypoint, next);
    if (path != nullptr) {
        SplineObj_UpdateLength(path);
    }
    Waypoint_StoreRelative(waypoint);
}

// The path must not be null. A waypoint without a segment, such as the first, adds nothing.
float SplineObj_UpdateLength(SplineObj* path) {
    float total = 0.0f;
    for (SplineObjWaypoint* w = SplineObj_GetFirstWaypoint(path); w != nullptr; w = SplineObjWaypoint_GetNext(w)) {
        total += Segment_Length(w->segment);
    }
    path->totalLength = total;
    return total;
}

// ---------------------------------------------------------------------------
// Registration

void SplineObj_Register() {
    SplineObj_Type = TaskType_Create(0, int32_t(sizeof(SplineObj)), "SplineObj", QTask_GetTypeID());
    uint16_t type = SplineObj_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SplineObj_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), SplineObj_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), SplineObj_GetParameterList);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, SplineObj_GetCameraTarget);
    TaskType_SetHandlerNoArg(type, QTask_GetUpdateInternalDataAfterLoadEvent(), SplineObj_AfterLoad);
    // A level file keeps the path with its waypoints, as the elevators and
    // trains that ride it need it when the level is loaded again.
    TaskType_SetAllowSaveAll(type);
    // The size of 8 matches the eight parameters added below. Each is tied to its field by byte
    // offset, so the type given must match the field's type.
    ParamList* list = ParamList_Create(8);
    ParamList_Add(list, "Linear Segments", ParamType_GetBool8(), int(offsetof(SplineObj, linearSegments)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Display waypoints", ParamType_GetBool8(), int(offsetof(SplineObj, displayWaypoints)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Snap Length", ParamType_GetBool8(), int(offsetof(SplineObj, snapLength)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Automatic Orientation", ParamType_GetBool8(), int(offsetof(SplineObj, automaticOrientation)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_AddRanged(list, int(offsetof(SplineObj, matricesPerSegment)), ParamType_GetInt32(),
                        "Number of Matrices / Segment", SPLINEOBJ_PARAM_FLAGS, double(SPLINEOBJ_MIN_SPANS),
                        double(SPLINEOBJ_MAX_SPANS));
    ParamList_Add(list, "Collision LOD", ParamType_GetInt32(), int(offsetof(SplineObj, collisionLod)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Position", ParamType_GetReal32x3(), int(offsetof(SplineObj, position)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Gamma Orientation", ParamType_GetAngle(), int(offsetof(SplineObj, gamma)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    splineobj_params = list;

    // The second type derives from the rigid object, so queries without a handler of their own
    // here go to the base type.
    SplineObjWaypoint_Type =
        TaskType_Create(0, int32_t(sizeof(SplineObjWaypoint)), "SplineObjWaypoint", RigidDynCubeObj_Type);
    type = SplineObjWaypoint_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Waypoint_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Waypoint_OnDelete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Waypoint_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Waypoint_GetParameterList);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, Waypoint_GetCameraTarget);
    TaskType_SetHandler(type, QTask_GetPrintQTaskInfoEvent(), Waypoint_PrintInfo);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, Waypoint_TraceLines);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, Waypoint_GetNextZ);
    TaskType_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, Waypoint_LineOfSight);
    TaskType_SetHandler(type, QTASK_EVENT_GETMATERIAL, Waypoint_GetMaterial);
    TaskType_SetHandler(type, DynCubeObjRegister_Event, Waypoint_Register);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, Waypoint_Remove);
    // A waypoint is written without its segment: the segment is rebuilt from
    // the waypoints whenever they are loaded or changed.
    TaskType_SetAllowSaveNoChildren(type);
    // An event number outside the handler range means the event is not available, so no handler is
    // set for it.
    if (EnumerateEnvmap_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, EnumerateEnvmap_Event, Waypoint_EnumerateEnvmap);
    }
    // The lightmap event is found by name, so it must have been created before this call for
    // waypoints to handle it.
    splineobj_lightmapEvent = SplineObj_FindEvent("EnumerateLightmap");
    if (splineobj_lightmapEvent < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, splineobj_lightmapEvent, Waypoint_EnumerateLightmap);
    }
    list = ParamList_Create(8);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(SplineObjWaypoint, orientation)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(SplineObjWaypoint, position)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Waypoint Model", ParamType_GetString16(), int(offsetof(SplineObjWaypoint, waypointModel)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Segment Model", ParamType_GetString16(), int(offsetof(SplineObjWaypoint, segmentModel)),
                  SPLINEOBJ_PARAM_FLAGS, nullptr);
    // The range given here does not include the path's own limit. The waypoint's update applies
    // that.
    ParamList_AddRanged(list, int(offsetof(SplineObjWaypoint, numAreas)), ParamType_GetInt32(), "NumAreas",
                        SPLINEOBJ_PARAM_FLAGS, double(SPLINEOBJ_MIN_SPANS), double(SPLINEOBJ_MAX_SPANS));
    ParamList_Add(list, "Align", ParamType_GetBool8(), int(offsetof(SplineObjWaypoint, align)), SPLINEOBJ_PARAM_FLAGS,
                  nullptr);
    ParamList_Add(list, "Flip", ParamType_GetBool8(), int(offsetof(SplineObjWaypoint, flip)), SPLINEOBJ_PARAM_FLAGS,
                  nullptr);
    ParamList_Add(list, "Automatic Orientation", ParamType_GetBool8(),
                  int(offsetof(SplineObjWaypoint, automaticOrientation)), SPLINEOBJ_PARAM_FLAGS, nullptr);
    splineobj_waypointParams = list;
}

void SplineObj_Unregister() {
    // The pointers are cleared after freeing so that the parameter handlers cannot hand out a
    // freed list. The event number is reset too, and the next registration looks it up again.
    ParamList_Free(splineobj_waypointParams);
    splineobj_waypointParams = nullptr;
    ParamList_Free(splineobj_params);
    splineobj_params = nullptr;
    splineobj_lightmapEvent = QTASK_EVENT_UNDEFINED;
    TaskType_DeleteAndClear(&SplineObjWaypoint_Type);
    TaskType_DeleteAndClear(&SplineObj_Type);
}

uint16_t SplineObj_GetTypeID() { return SplineObj_Type; }
uint16_t SplineObjWaypoint_GetTypeID() { return SplineObjWaypoint_Type; }
