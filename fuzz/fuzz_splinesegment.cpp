// Fuzz entry: random waypoint lists through the spline segment build. Each
// consecutive pair of waypoints makes (or rebuilds) a segment bent along
// their curve with a strip model; every sample, frame, length, radius, bent
// vertex and sphere, and the answer of a trace through the segment, must be
// finite.
// Input: records of 10 bytes per waypoint: x, y, z (16-bit, x 4096 units, so
// that coincident and far-apart waypoints both come up), roll, pitch and yaw
// bytes (x 2 pi / 256), and a flags byte (bit 0 straight, bit 1 flip, bit 2
// rebuild the previous segment instead of making a new one, bits 3-7 the
// span count, 0 to 31, held to 1..20 by the build).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/pc_error.h"
#include "spline_scene.h"
#include "world/cubeworld.h"
#include "world/worldquery.h"
#include "fuzz_live.h"

namespace {

CubeWorld* g_world;
tv::SplineSceneModel g_model;

void Quiet(const char*) {}
void AfterFatal(const char*, va_list) { __builtin_trap(); }

void Start() {
    PC_SetAllHandlers(nullptr, AfterFatal);  // no one reads warnings: they go unformatted
    PC_SetFatalHandler(Quiet);
    tv::SplineScene_Start();
    g_model.Make("strip", 8, 3, 4096.0f, 1024.0f);
    g_world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
}

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Matrix33& m) {
    for (float f : m.m) {
        if (!std::isfinite(f)) return false;
    }
    return true;
}

struct Waypoint {
    Vec3d position;
    Matrix33 orientation;
    uint8_t flags;
};

Waypoint Read(const uint8_t* p) {
    auto coord = [](const uint8_t* q) { return double(int16_t(uint16_t(q[0] | (q[1] << 8)))) * 4096.0; };
    const float step = float(MATH_TWO_PI / 256.0);
    Waypoint w{{coord(p), coord(p + 2), coord(p + 4)}, {}, p[9]};
    Matrix_FromAngles(&w.orientation, p[6] * step, p[7] * step, p[8] * step);
    return w;
}

// Everything a build leaves must be finite, and the segment's answers too.
void Verify(SplineObjSegment* s) {
    Check(s->spanCount >= 1 && s->spanCount <= SPLINESEGMENT_MAX_SPANS);
    Check(std::isfinite(s->length) && s->length >= 0.0f && std::isfinite(s->filingRadius));
    for (int i = 0; i <= s->spanCount; i++) {
        Check(Finite(s->points[i]) && Finite(s->frames[i]) && std::isfinite(s->spanLengths[i]));
    }
    for (const SplineSegmentNodes& bent : s->bent) {
        for (int32_t i = 0; i < bent.count; i++) {
            const CollisionNode& n = bent.nodes[i];
            Check(std::isfinite(n.centre[0]) && std::isfinite(n.centre[1]) && std::isfinite(n.centre[2]) &&
                  std::isfinite(n.radius));
        }
    }
    int32_t count = 0;
    const CollisionVertex* v = SplineObjSegment_TransformVertices(s, 0, 0, &count);
    for (int32_t i = 0; v != nullptr && i < count; i++) {
        Check(Finite(Vec3{v[i].x, v[i].y, v[i].z}));
    }
    // A trace down through the segment's middle.
    const Vec3d& p = s->rigid.model.base.obj.position;
    const Vec3d from{p.x, p.y, p.z + 8192.0}, to{p.x, p.y, p.z - 8192.0};
    TraceResult result{};
    result.point = to;
    SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &result};
    SplineObjSegment_TraceLinesHandler(&s->rigid.model.base.obj.task, &q);
    if (result.hit) {
        Check(std::isfinite(result.distance) && Finite(result.normal) && std::isfinite(result.point.z));
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    constexpr size_t kRecord = 10;
    QTask* path = Task_Create(DynCubeObj_Type, nullptr, nullptr);
    SplineObjSegment* last = nullptr;
    Waypoint previous{};
    bool havePrevious = false;
    for (size_t at = 0; at + kRecord <= size && at < 64 * kRecord; at += kRecord) {
        const Waypoint w = Read(data + at);
        if (havePrevious) {
            const int straight = w.flags & 1, flip = (w.flags >> 1) & 1, spans = w.flags >> 3;
            if ((w.flags & 4) && last != nullptr) {
                SplineObjSegment_Build(last, previous.position, previous.orientation, w.position, w.orientation,
                                       straight, flip, spans, 0, "strip");
            } else {
                QTask* end = Task_Create(DynCubeObj_Type, path, nullptr);
                last = SplineObjSegment_Create(end, g_world, previous.position, previous.orientation, w.position,
                                               w.orientation, straight, flip, spans, 0, "strip");
            }
            Verify(last);
        }
        previous = w;
        havePrevious = true;
    }
    Task_Delete(path);
    // Every segment left the world with its waypoint.
    Check(CubeWorld_NodesUsed(g_world) == 1);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
