// Spline paths and their nodes.
#include "world/splinepath.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "world/rigidobj.h"

// Evaluates and maintains the cubic curves strung through a path's node children. A node's
// UpdateInternalData handler runs SplinePath_Update, which gathers the children into the path's
// array, derives tangents, lengths, arrival times and arc tables, and then turns each node that is
// not free along its tangent. That order matters: a segment's length needs the tangents at both
// its ends, and an orientation needs the final tangent. The evaluation functions read this stored
// data without checking the segment number, so callers keep k between 0 and nodeCount - 2. The
// type ids and parameter lists are statics that hold good between Register and Unregister.
static uint16_t splinepath_type = QTASK_TYPE_UNDEFINED;
static uint16_t splinepath_nodeType = QTASK_TYPE_UNDEFINED;
static ParamList* splinepath_params;
static ParamList* splinepath_nodeParams;

// 4096 world units to the metre; 1 km/h = 0.2777778 m/s.
constexpr float SPLINEPATH_METRES_PER_UNIT = 0.00048828125f;
constexpr float SPLINEPATH_MS_PER_KMH = 0.2777778f;
// 100 steps of 0.01 take s from 0 to 1. The width is passed separately in SplinePath_Recompute, so
// the count and the width have to change together.
constexpr int SPLINEPATH_LENGTH_STEPS = 100;
// 20 steps of 0.005 cover one tenth of s, the stretch of one arc table entry.
constexpr int SPLINEPATH_TABLE_STEPS = 20;

// The cast relies on the QTask being the first member of the node struct.
static SplinePathNodeQTask* AsNode(QTask* task) { return reinterpret_cast<SplinePathNodeQTask*>(task); }

// The path a node belongs to: its parent, when that is a path.
static SplinePathDynCubeObj* SplinePath_OfNode(QTask* node) {
    QTask* parent = node->parent;
    // A node may hang under a task of another type or under none; it then belongs to no path and
    // its callers get null.
    if (parent == nullptr || !TaskType_IsA(parent->type, splinepath_type)) {
        return nullptr;
    }
    return reinterpret_cast<SplinePathDynCubeObj*>(parent);
}

// --- Curve ------------------------------------------------------------------------------

/*
SplinePath_EvalPosition: H_k(s) from the positions and tangents of nodes k
and k + 1, term by term in single precision.
*/
Vec3d SplinePath_EvalPosition(const SplinePathDynCubeObj* path, int k, float s) {
    const SplinePathNodeQTask* a = path->nodes[k];
    const SplinePathNodeQTask* b = path->nodes[k + 1];
    // The weights of the two positions add up to 1, and at either end of the segment all weights
    // but that end's position vanish, so consecutive segments meet in their shared node. At s =
    // 0.5 the weights are hT0 = 0.125, hP0 = 0.5, hT1 = -0.125 and hP1 = 0.5.
    float s2 = s * s, s3 = s2 * s;
    float hT0 = s3 - 2.0f * s2 + s, hP0 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    float hT1 = s3 - s2, hP1 = -2.0f * s3 + 3.0f * s2;
    auto axis = [&](double t0, double p0, double t1, double p1) {
        // Each coordinate is narrowed to float before it is weighted, so the double that comes
        // back carries no more than single precision.
        return static_cast<double>(hT0 * static_cast<float>(t0) + hP0 * static_cast<float>(p0) +
                                   hT1 * static_cast<float>(t1) + hP1 * static_cast<float>(p1));
    };
    return {axis(a->tangent.x, a->position.x, b->tangent.x, b->position.x),
            axis(a->tangent.y, a->position.y, b->tangent.y, b->position.y),
            axis(a->tangent.z, a->position.z, b->tangent.z, b->position.z)};
}

// The derivative of SplinePath_EvalPosition by s, not normalised. At s = 0 it equals the tangent
// of node k and at s = 1 that of node k + 1, which keeps the direction continuous across a node.
Vec3 SplinePath_EvalDerivative(const SplinePathDynCubeObj* path, int k, float s) {
    const SplinePathNodeQTask* a = path->nodes[k];
    const SplinePathNodeQTask* b = path->nodes[k + 1];
    float s2 = s * s;
    float dT0 = 3.0f * s2 - 4.0f * s + 1.0f, dT1 = 3.0f * s2 - 2.0f * s;
    float dP0 = 6.0f * s2 - 6.0f * s, dP1 = -6.0f * s2 + 6.0f * s;
    // The arguments run tangent, tangent, position, position here, unlike the alternating order in
    // SplinePath_EvalPosition.
    auto axis = [&](double t0, double t1, double p0, double p1) {
        return dT0 * static_cast<float>(t0) + dT1 * static_cast<float>(t1) + dP0 * static_cast<float>(p0) +
               dP1 * static_cast<float>(p1);
    };
    return {axis(a->tangent.x, b->tangent.x, a->position.x, b->position.x),
            axis(a->tangent.y, b->tangent.y, a->position.y, b->position.y),
            axis(a->tangent.z, b->tangent.z, a->position.z, b->position.z)};
}

// An exact comparison: a tiny vector that is not quite zero still counts as having a direction.
static bool IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// Scales to unit length; the zero vector has no direction and stays as it is.
static Vec3 Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }
// Columns lie three apart in the row-by-row array. The matrix's counter is not touched.
static void SetColumns(Matrix33* m, const Vec3& c0, const Vec3& c1, const Vec3& c2) {
    m->m[0] = c0.x, m->m[1] = c1.x, m->m[2] = c2.x;
    m->m[3] = c0.y, m->m[4] = c1.y, m->m[5] = c2.y;
    m->m[6] = c0.z, m->m[7] = c1.z, m->m[8] = c2.z;
}

/*
SplinePath_EvalOrientation: the nodes' quaternions interpolated by s; when
the far node does not keep a free orientation, the frame is turned to
look along the curve, keeping the interpolated up as near as it can.
*/
Matrix33 SplinePath_EvalOrientation(const SplinePathDynCubeObj* path, int k, float s) {
    const SplinePathNodeQTask* a = path->nodes[k];
    const SplinePathNodeQTask* b = path->nodes[k + 1];
    Quat q;
    Quat_Slerp(b->quat, a->quat, s, &q);
    Matrix33 m;
    std::memset(&m, 0, sizeof(m));
    // The usual conversion of a unit quaternion to a rotation matrix; column 2 of the result is
    // the interpolated up that is used below.
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m.m[0] = 1.0f - 2.0f * (y * y + z * z), m.m[1] = 2.0f * (x * y - z * w), m.m[2] = 2.0f * (x * z + y * w);
    m.m[3] = 2.0f * (x * y + z * w), m.m[4] = 1.0f - 2.0f * (x * x + z * z), m.m[5] = 2.0f * (y * z - x * w);
    m.m[6] = 2.0f * (x * z - y * w), m.m[7] = 2.0f * (y * z + x * w), m.m[8] = 1.0f - 2.0f * (x * x + y * y);
    m.counter = q.counter;
    // The far node's flag decides for the whole segment, so the flag of node 0 affects its own
    // orientation but no segment.
    if (b->freeOrientation) {
        return m;
    }
    // The interpolated up is seldom square to the curve, so right is taken from direction and up
    // first, and up is then rebuilt from right and direction. With d = (0, 1, 0) and up = (0, 0,
    // 1), right becomes (1, 0, 0) and up stays (0, 0, 1).
    Vec3 d = Vec3_Normalised(SplinePath_EvalDerivative(path, k, s));
    Vec3 right = Vec3_Normalised(Vec3_Cross(d, Column(m, 2)));
    Vec3 up = Vec3_Normalised(Vec3_Cross(right, d));
    SetColumns(&m, right, d, up);
    return m;
}

/*
SplinePath_ParameterRate: 1 / (10 x the length of the tenth that holds s).
A tenth without length (coincident or cusping nodes) takes the segment's
mean rate instead, and a segment without length gives 0, never a division
by zero.
*/
float SplinePath_ParameterRate(const SplinePathNodeQTask* node, float s) {
    // The index is held to 0..9: s = 1 gives 10 and falls back to the last tenth, while a negative
    // s or a non-number takes the first. For s = 0.37 the entry is 3; if that tenth is 500 units
    // long the rate is 1 / 5000, so travelling 500 units raises s by 0.1.
    float scaled = s * 10.0f;
    int i = (scaled >= 0.0f && scaled < 10.0f) ? static_cast<int>(scaled) : (scaled >= 10.0f ? 9 : 0);
    float entry = node->arcTable[i];
    if (entry > 0.0f && std::isfinite(entry)) {
        return 1.0f / (entry * 10.0f);
    }
    if (node->segmentLength > 0.0f && std::isfinite(node->segmentLength)) {
        return 1.0f / node->segmentLength;
    }
    return 0.0f;
}

int SplinePath_GetNodeCount(const SplinePathDynCubeObj* path) { return path->nodeCount; }
// Unlike the evaluation functions this checks the index and answers null outside the list.
SplinePathNodeQTask* SplinePath_GetNode(const SplinePathDynCubeObj* path, int index) {
    return (index >= 0 && index < path->nodeCount) ? path->nodes[index] : nullptr;
}
float SplinePath_GetNodeSpeed(const SplinePathNodeQTask* node) { return node->speed; }
float SplinePath_GetSegmentLength(const SplinePathNodeQTask* node) { return node->segmentLength; }

// --- Recomputation ----------------------------------------------------------------------

static double Distance(const Vec3d& a, const Vec3d& b) {
    double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The curve length of segment k from s0 over `steps` steps of `width`.
static float SplinePath_MeasureLength(const SplinePathDynCubeObj* path, int k, float s0, int steps, float width) {
    double length = 0.0;
    Vec3d previous = SplinePath_EvalPosition(path, k, s0);
    for (int i = 1; i <= steps; i++) {
        Vec3d point = SplinePath_EvalPosition(path, k, s0 + static_cast<float>(i) * width);
        length += Distance(previous, point);
        previous = point;
    }
    return static_cast<float>(length);
}

// Child order becomes node order and so numbers the segments. Children of other types are skipped,
// and nodes beyond SPLINEPATH_MAX_NODES are left out of the curve. The array merely points at the
// children; it does not own them.
static void SplinePath_RebuildList(SplinePathDynCubeObj* path) {
    path->nodeCount = 0;
    for (QTask* child = Task_GetFirstChild(&path->task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, splinepath_nodeType) && path->nodeCount < SPLINEPATH_MAX_NODES) {
            path->nodes[path->nodeCount++] = AsNode(child);
        }
    }
}

/*
SplinePath_Recompute: tangents from the neighbours, then per segment its
length, the arrival time at its far node and its arc-length table. Paths
of fewer than three nodes keep what they hold.
*/
static void SplinePath_Recompute(SplinePathDynCubeObj* path) {
    int n = path->nodeCount;
    if (n < 3) {
        return;
    }
    SplinePathNodeQTask** nodes = path->nodes;
    // All tangents are settled before any length is measured, because segment k also reads the
    // tangent of node k + 1. Nodes with computedTangent off keep the tangent they were given.
    for (int i = 0; i < n; i++) {
        if (!nodes[i]->computedTangent) {
            continue;
        }
        // An end node stands in for its own missing neighbour, so its difference spans one segment
        // and is taken whole, while an inner one spans two and is halved. Nodes at x = 0, 10 and
        // 40 get the tangents 10, 20 and 30.
        const Vec3d& before = nodes[i == 0 ? 0 : i - 1]->position;
        const Vec3d& after = nodes[i == n - 1 ? n - 1 : i + 1]->position;
        double scale = (i == 0 || i == n - 1) ? 1.0 : 0.5;
        nodes[i]->tangent = {(after.x - before.x) * scale, (after.y - before.y) * scale, (after.z - before.z) * scale};
    }
    // The last node starts no segment. Its length must read 0, because the loop below never writes
    // it and a guide running off the end looks at it.
    nodes[n - 1]->segmentLength = 0.0f;
    nodes[0]->timeFromStart = 0.0f;
    for (int k = 0; k <= n - 2; k++) {
        SplinePathNodeQTask* node = nodes[k];
        node->segmentLength = SplinePath_MeasureLength(path, k, 0.0f, SPLINEPATH_LENGTH_STEPS, 0.01f);
        // The time is the length divided by the mean of the two speeds. The sum is not halved
        // here; the constant 0.00048828125 is 2 / 4096 and holds that factor of two. For 40960
        // units (10 m) at 36 km/h on both nodes, speeds is about 20 and the time about 20 / 20 = 1
        // second.
        float speeds = node->speed * SPLINEPATH_MS_PER_KMH + nodes[k + 1]->speed * SPLINEPATH_MS_PER_KMH;
        // Two nodes at speed 0 would never be travelled between, so the far node's time is set to
        // 0 and later nodes count on from there.
        nodes[k + 1]->timeFromStart =
            speeds > 0.0f ? node->timeFromStart + node->segmentLength * SPLINEPATH_METRES_PER_UNIT / speeds : 0.0f;
        // Entry m measures the curve from s = m / 10 to (m + 1) / 10. These chords are half as
        // wide as those used for segmentLength, so the ten entries can add up to slightly more
        // than it.
        for (int m = 0; m < SPLINEPATH_ARC_ENTRIES; m++) {
            node->arcTable[m] =
                SplinePath_MeasureLength(path, k, static_cast<float>(m) * 0.1f, SPLINEPATH_TABLE_STEPS, 0.005f);
        }
    }
}

/*
SplinePathNode_DeriveOrientation: a node without a tangent gets the
identity; otherwise, unless its orientation is free, it looks along the
tangent with its up as near the current up as the tangent allows. The
quaternion is rebuilt from the result.
*/
static void SplinePathNode_DeriveOrientation(SplinePathNodeQTask* node) {
    Vec3 f = {static_cast<float>(node->tangent.x), static_cast<float>(node->tangent.y),
              static_cast<float>(node->tangent.z)};
    // This is tested before the free flag, so a zero tangent resets a free orientation as well.
    if (IsZero(f)) {
        Matrix_SetIdentity(&node->orientation);
        node->orientation.counter = 0;
    } else if (!node->freeOrientation) {
        f = Vec3_Normalised(f);
        Vec3 up = Column(node->orientation, 2);
        Vec3 right = Vec3_Cross(f, up);
        // Forward lies along the current up, so their cross product gives no sideways direction
        // and a new up is built from the x axis. For f = (0, 0, 1) up becomes (0, -1, 0) and right
        // (1, 0, 0).
        if (IsZero(right)) {
            up = Vec3_Cross({1.0f, 0.0f, 0.0f}, f);
            // Forward along x as well: any up across it will do.
            if (IsZero(up)) up = Vec3_Cross({0.0f, 1.0f, 0.0f}, f);
            right = Vec3_Cross(f, up);
        } else {
            // Replaces the old up by the one square to both right and forward. Its length does not
            // matter yet, as both vectors are normalised when stored.
            up = Vec3_Cross(right, f);
        }
        SetColumns(&node->orientation, Vec3_Normalised(right), f, Vec3_Normalised(up));
    }
    // Done for free orientations too, since SplinePath_EvalOrientation interpolates the
    // quaternions and would otherwise miss an edited matrix.
    Quat_FromMatrix(node->orientation, &node->quat);
}

// Redoes the whole path even for one changed node, because a node's position enters its
// neighbours' tangents and through them the lengths and times further on. Orientations are derived
// for short paths too, from the tangents their nodes already hold.
void SplinePath_Update(SplinePathDynCubeObj* path) {
    SplinePath_RebuildList(path);
    SplinePath_Recompute(path);
    for (int i = 0; i < path->nodeCount; i++) {
        SplinePathNode_DeriveOrientation(path->nodes[i]);
    }
}

// --- Node handlers ----------------------------------------------------------------------

static void SplinePathNode_Create(QTask* task, void*) {
    SplinePathNodeQTask* node = AsNode(task);
    // Clears what follows the QTask head; clearing the head as well would wipe the node's parent
    // link.
    std::memset(reinterpret_cast<char*>(node) + sizeof(QTask), 0, sizeof(*node) - sizeof(QTask));
    // The identity gives the node the z axis as its up, from which
    // SplinePathNode_DeriveOrientation starts.
    Matrix_SetIdentity(&node->orientation);
    Quat_SetIdentity(&node->quat);
    node->computedTangent = 1;
}

// Takes the node out of the array instead of rebuilding the list from the children, so the outcome
// does not depend on whether the dying node is still linked as a child. Lengths and times are
// renewed here; orientations wait for the next SplinePath_Update.
static void SplinePathNode_Delete(QTask* task, void*) {
    SplinePathDynCubeObj* path = SplinePath_OfNode(task);
    if (path == nullptr) {
        return;
    }
    for (int i = 0; i < path->nodeCount; i++) {
        if (path->nodes[i] == AsNode(task)) {
            // Closes the gap and keeps the order: removing index 1 of 4 moves 4 - 1 - 1 = 2
            // pointers down.
            std::memmove(&path->nodes[i], &path->nodes[i + 1], sizeof(path->nodes[0]) * (path->nodeCount - i - 1));
            path->nodeCount--;
            break;
        }
    }
    SplinePath_Recompute(path);
}

static void SplinePathNode_UpdateInternalData(QTask* task, void*) {
    SplinePathNodeQTask* node = AsNode(task);
    // A speed read from a file may be anything: negative and non-numbers are 0.
    if (!(node->speed > 0.0f) || !std::isfinite(node->speed)) {
        node->speed = 0.0f;
    }
    SplinePathDynCubeObj* path = SplinePath_OfNode(task);
    if (path != nullptr) {
        SplinePath_Update(path);
    } else {
        // Without a path there are no neighbours, so the node turns along whatever tangent it
        // holds.
        SplinePathNode_DeriveOrientation(node);
    }
}

static void SplinePathNode_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = splinepath_nodeParams;
}

static void SplinePathNode_GetCameraTarget(QTask* task, void* data) {
    SplinePathNodeQTask* node = AsNode(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = node->position;
    std::memset(record->words, 0, sizeof(record->words));
    record->orientation = node->orientation;
    // 20480 units are 5 metres.
    record->radius = 20480.0f;
    // The name is optional; a buffer that is given needs room for 14 characters and the
    // terminator.
    if (record->name != nullptr) {
        std::memcpy(record->name, "SplinePathNode", sizeof("SplinePathNode"));
    }
}

// --- Path handlers ----------------------------------------------------------------------

static void SplinePath_Create(QTask* task, void*) {
    SplinePathDynCubeObj* path = reinterpret_cast<SplinePathDynCubeObj*>(task);
    std::memset(path->nodes, 0, sizeof(path->nodes));
    path->nodeCount = 0;
    path->unused = 0;
    path->showInEditor = 1;
}

static void SplinePath_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = splinepath_params; }

void SplinePathDynCubeObj_Register() {
    splinepath_type = TaskType_Create(0, sizeof(SplinePathDynCubeObj), "SplinePathDynCubeObj", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(splinepath_type, QTASK_EVENT_CREATE, SplinePath_Create);
    TaskType_SetHandlerNoArg(splinepath_type, QTASK_EVENT_DELETE, QTask_Nothing);
    // The path itself does nothing on an update; its data is renewed by the handlers of its nodes.
    TaskType_SetHandler(splinepath_type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(splinepath_type, Param_GetParameterListEvent(), SplinePath_GetParameterList);
    TaskType_SetHandler(splinepath_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    splinepath_params = ParamList_Create(1);
    ParamList_Add(splinepath_params, "Show in editor", ParamType_GetBool8(),
                  offsetof(SplinePathDynCubeObj, showInEditor), 7, nullptr);

    splinepath_nodeType =
        TaskType_Create(0, sizeof(SplinePathNodeQTask), "SplinePathNodeQTask", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(splinepath_nodeType, QTASK_EVENT_CREATE, SplinePathNode_Create);
    TaskType_SetHandlerNoArg(splinepath_nodeType, QTASK_EVENT_DELETE, SplinePathNode_Delete);
    TaskType_SetHandler(splinepath_nodeType, Param_GetUpdateInternalDataEvent(), SplinePathNode_UpdateInternalData);
    TaskType_SetHandler(splinepath_nodeType, Param_GetParameterListEvent(), SplinePathNode_GetParameterList);
    TaskType_SetHandler(splinepath_nodeType, QTASK_EVENT_GETCAMERATARGET, SplinePathNode_GetCameraTarget);
    TaskType_SetHandler(splinepath_nodeType, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    // The count matches the seven entries added below. Each entry is tied to its field by offset,
    // so the parameter type has to fit the field's type.
    splinepath_nodeParams = ParamList_Create(7);
    ParamList_Add(splinepath_nodeParams, "Position", ParamType_GetObjectPos(),
                  offsetof(SplinePathNodeQTask, position), 7, nullptr);
    ParamList_Add(splinepath_nodeParams, "Orientation", ParamType_GetReal32x9(),
                  offsetof(SplinePathNodeQTask, orientation), 7, nullptr);
    ParamList_Add(splinepath_nodeParams, "Use Free Orientation", ParamType_GetBool8(),
                  offsetof(SplinePathNodeQTask, freeOrientation), 7, nullptr);
    ParamList_Add(splinepath_nodeParams, "Speed (KMH)", ParamType_GetReal32(), offsetof(SplinePathNodeQTask, speed),
                  7, nullptr);
    // A computed value: in a path of three or more nodes SplinePath_Recompute overwrites whatever
    // is entered here.
    ParamList_Add(splinepath_nodeParams, "Time from start (Sec)", ParamType_GetReal32(),
                  offsetof(SplinePathNodeQTask, timeFromStart), 7, nullptr);
    ParamList_Add(splinepath_nodeParams, "Tangent", ParamType_GetReal64x3(), offsetof(SplinePathNodeQTask, tangent),
                  7, nullptr);
    ParamList_Add(splinepath_nodeParams, "UseComputedTangent", ParamType_GetBool8(),
                  offsetof(SplinePathNodeQTask, computedTangent), 7, nullptr);
}

// Undoes the registration in reverse order and clears the pointers and ids, so that nothing stale
// is left behind for a later Register.
void SplinePathDynCubeObj_Unregister() {
    ParamList_Free(splinepath_nodeParams);
    ParamList_Free(splinepath_params);
    splinepath_nodeParams = splinepath_params = nullptr;
    TaskType_DeleteAndClear(&splinepath_nodeType);
    TaskType_DeleteAndClear(&splinepath_type);
}

uint16_t SplinePathDynCubeObj_GetTypeID() { return splinepath_type; }
uint16_t SplinePathNodeQTask_GetTypeID() { return splinepath_nodeType; }
