// Placement along spline objects: distances along a path's sampled spans
// turned into world positions and orientations, for movers that keep only
// a distance (elevators, trains). A train asks for all its cars at once:
// each car after the first lies at a straight-line spacing from the one
// before, so the cars stay rigid on curves.
#include <cmath>

#include "core/levelid.h"
#include "world/magicobj.h"
#include "world/splineobj.h"
#include "world/splinesegment.h"

namespace {

// Below this the three corners of the spacing triangle lie on one line and
// the straight interpolation is used instead of the law of sines.
constexpr float SPLINEPLACE_FLAT_ANGLE = 0.001f;

SplineObj* SplinePlace_FindPath(int32_t pathId) {
    if (pathId < 0 || pathId >= LEVELQTASKID_COUNT || SplineObj_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(pathId);
    return task != nullptr && TaskType_IsA(task->type, SplineObj_Type) ? reinterpret_cast<SplineObj*>(task) : nullptr;
}

// The next or previous waypoint that has a segment with spans.
SplineObjWaypoint* SplinePlace_Step(SplineObjWaypoint* w, bool forward) {
    do {
        w = forward ? SplineObjWaypoint_GetNext(w) : SplineObjWaypoint_GetPrev(w);
    } while (w != nullptr && (w->segment == nullptr || w->segment->spanCount < 1));
    return w;
}

/*
SplinePlace_ToQuat: an orientation as a unit quaternion: from the trace
when it is positive, else from the largest diagonal element. The
quaternion carries the matrix's change counter.
*/
Quat SplinePlace_ToQuat(const Matrix33& matrix) {
    const float* m = matrix.m;
    Quat q{};
    q.counter = matrix.counter;
    const float trace = m[0] + m[4] + m[8];
    if (trace > 0.0f) {
        const float root = std::sqrt(trace + 1.0f);
        const float s = 0.5f / root;
        q.w = 0.5f * root;
        q.x = (m[7] - m[5]) * s;
        q.y = (m[2] - m[6]) * s;
        q.z = (m[3] - m[1]) * s;
        return q;
    }
    int i = 0;
    if (m[4] > m[0]) {
        i = 1;
    }
    if (m[8] > m[4 * i]) {
        i = 2;
    }
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const float root = std::sqrt(std::fmax(m[4 * i] - m[4 * j] - m[4 * k] + 1.0f, 0.0f));
    const float s = root > 0.0f ? 0.5f / root : 0.0f;
    float v[3];
    v[i] = 0.5f * root;
    v[j] = (m[3 * j + i] + m[3 * i + j]) * s;
    v[k] = (m[3 * k + i] + m[3 * i + k]) * s;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    q.w = (m[3 * k + j] - m[3 * j + k]) * s;
    return q;
}

// The spherical blend of two frames at f (a at 0, b at 1); Quat_Slerp
// weights its first quaternion by f.
Matrix33 SplinePlace_Blend(const Matrix33& a, const Matrix33& b, float f) {
    Quat q{};
    Quat_Slerp(SplinePlace_ToQuat(b), SplinePlace_ToQuat(a), f, &q);
    Matrix33 out;
    MagicObj_QuatToMatrix(q, &out);
    return out;
}

// A place on the path: a span of a segment, and the path distance at its start.
struct SplineCursor {
    SplineObjWaypoint* waypoint;
    int32_t span;
    float start;
};

const SplineObjSegment* Seg(const SplineCursor& c) { return c.waypoint->segment; }
float SpanLength(const SplineCursor& c) { return Seg(c)->spanLengths[c.span]; }

// Point i of the cursor's segment in world units, moved by the local offset
// turned by that point's frame.
Vec3d SplinePlace_Point(const SplineCursor& c, int32_t i, const Vec3* offset) {
    const SplineObjSegment* s = Seg(c);
    const Vec3d& at = s->rigid.model.base.obj.position;
    Vec3 p = s->points[i];
    if (offset != nullptr) {
        const Vec3 turned = Matrix_Transform(s->frames[i], *offset);
        p = Vec3{p.x + turned.x, p.y + turned.y, p.z + turned.z};
    }
    return Vec3d{at.x + p.x, at.y + p.y, at.z + p.z};
}

Vec3d Lerp(const Vec3d& a, const Vec3d& b, double f) {
    return Vec3d{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Moves the cursor one span forward or back; false (cursor unchanged) at the path's end.
bool SplinePlace_Advance(SplineCursor* c, bool forward) {
    if (forward) {
        const float length = SpanLength(*c);
        if (c->span + 1 < Seg(*c)->spanCount) {
            c->span++;
        } else {
            SplineObjWaypoint* next = SplinePlace_Step(c->waypoint, true);
            if (next == nullptr) {
                return false;
            }
            c->waypoint = next;
            c->span = 0;
        }
        c->start += length;
        return true;
    }
    if (c->span > 0) {
        c->span--;
    } else {
        SplineObjWaypoint* previous = SplinePlace_Step(c->waypoint, false);
        if (previous == nullptr) {
            return false;
        }
        c->waypoint = previous;
        c->span = previous->segment->spanCount - 1;
    }
    c->start -= SpanLength(*c);
    return true;
}

/*
SplinePlace_SphereFraction: where a sphere of radius r around `from`
crosses the span from A (inside the sphere) to B (outside), as a fraction
from A: the law of sines in the triangle of from, A and the crossing,
or the straight interpolation of the distances when the triangle is flat.
Degenerate triangles (from on A, a span of length 0, a flat corner) never
divide by zero.
*/
float SplinePlace_SphereFraction(float a, float b, float l, float r) {
    float f = -1.0f;
    if (a > 0.0f && l > 0.0f && r > 0.0f) {
        const float alpha = Math_ACos((a * a + l * l - b * b) / (2.0f * a * l));
        const float sinAlpha = std::sin(alpha);
        const float beta = Math_ASin(a * sinAlpha / r);
        const float gamma = MATH_PI_F - alpha - beta;
        if (gamma > SPLINEPLACE_FLAT_ANGLE && sinAlpha > 0.0f) {
            f = (r * std::sin(gamma) / sinAlpha) / l;
        }
    }
    if (!(f >= 0.0f)) {
        f = b != a ? (r - a) / (b - a) : 0.0f;
    }
    return std::fmin(std::fmax(f, 0.0f), 1.0f);
}

// The fraction (d - start) / length of a span, 0 for a span of length 0.
float SplinePlace_ArcFraction(float d, float start, float length) {
    if (!(length > 0.0f)) {
        return 0.0f;
    }
    return std::fmin(std::fmax((d - start) / length, 0.0f), 1.0f);
}

// Every position the same point, the first orientation (when wanted) the frame.
void SplinePlace_FillAll(Vec3d* positions, Matrix33* orientations, int32_t count, const Vec3d& point,
                         const Matrix33& frame) {
    for (int32_t k = 0; k < count; k++) {
        positions[k] = point;
        if (orientations != nullptr) {
            orientations[k] = frame;
        }
    }
}

// Wraps a distance into [0, length) (length > 0); a distance that is not a number reads as 0.
float SplinePlace_Wrap(float d, float length) {
    if (!std::isfinite(d)) {
        return 0.0f;
    }
    d = std::fmod(d, length);
    if (d < 0.0f) {
        d += length;
    }
    // fmod of a value just below a multiple can round up to the length itself.
    return d >= length ? 0.0f : d;
}

}  // namespace

float SplineObj_GetLength(int32_t pathId) {
    SplineObj* path = SplinePlace_FindPath(pathId);
    return path != nullptr ? SplineObj_GetLengthToWaypoint(pathId, SplineObj_GetWaypointCount(pathId)) : 0.0f;
}

int32_t SplineObj_GetWaypointCount(int32_t pathId) {
    int32_t count = 0;
    for (SplineObjWaypoint* w = SplineObj_GetFirstWaypoint(SplinePlace_FindPath(pathId)); w != nullptr;
         w = SplineObjWaypoint_GetNext(w)) {
        count++;
    }
    return count;
}

float SplineObj_GetLengthToWaypoint(int32_t pathId, int32_t n) {
    float length = 0.0f;
    int32_t index = 0;
    for (SplineObjWaypoint* w = SplineObj_GetFirstWaypoint(SplinePlace_FindPath(pathId)); w != nullptr && index <= n;
         w = SplineObjWaypoint_GetNext(w), index++) {
        if (w->segment != nullptr) {
            length += w->segment->length;
        }
    }
    return length;
}

bool SplineObj_GetWaypointPos(int32_t pathId, int32_t n, Vec3d* out) {
    int32_t index = 0;
    for (SplineObjWaypoint* w = SplineObj_GetFirstWaypoint(SplinePlace_FindPath(pathId)); w != nullptr;
         w = SplineObjWaypoint_GetNext(w), index++) {
        if (index == n) {
            *out = w->position;
            return true;
        }
    }
    return false;
}

/*
SplineObj_PlaceAtDistance: the first point by arc length (the distance
wrapped into the path's length, the segment and the span holding it, the
point and the blended frame at the fraction), then each further point at
its straight-line spacing from the one before: on the same span by arc
length while the span's end lies beyond the spacing, else on the first
span ahead (or behind) that crosses the sphere of that radius, clamped at
the path's ends.
*/
void SplineObj_PlaceAtDistance(int32_t pathId, Matrix33* orientations, Vec3d* positions, uint8_t* success,
                               float distance, int32_t extraCount, const float* spacings, const Vec3* localOffset) {
    *success = 0;
    SplineObj* path = SplinePlace_FindPath(pathId);
    SplineObjWaypoint* first = SplineObj_GetFirstWaypoint(path);
    if (first == nullptr) {
        return;
    }
    const int32_t count = (extraCount > 0 ? extraCount : 0) + 1;
    // The offset turns with an orientation, so it needs one.
    const Vec3* offset = orientations != nullptr ? localOffset : nullptr;
    const float total = path->totalLength;
    float d = distance;
    if (total != 0.0f && std::isfinite(total)) {
        d = SplinePlace_Wrap(d, total);
    }
    if (total == 0.0f || d == 0.0f || !std::isfinite(d)) {
        SplinePlace_FillAll(positions, orientations, count, first->position, first->orientation);
        *success = 1;
        return;
    }

    // The segment holding d.
    SplineCursor c{nullptr, 0, 0.0f};
    float sum = 0.0f;
    for (SplineObjWaypoint* w = SplinePlace_Step(first, true); w != nullptr; w = SplinePlace_Step(w, true)) {
        sum += w->segment->length;
        if (sum >= d) {
            c = SplineCursor{w, 0, sum - w->segment->length};
            break;
        }
    }
    if (c.waypoint == nullptr) {
        return;
    }
    const SplineObjSegment* segment = Seg(c);
    if (d == c.start) {
        SplinePlace_FillAll(positions, orientations, count, SplinePlace_Point(c, 0, nullptr), segment->frames[0]);
        *success = 1;
        return;
    }
    // The span holding d.
    const int32_t n = segment->spanCount;
    while (c.span < n && c.start + segment->spanLengths[c.span] < d) {
        c.start += segment->spanLengths[c.span];
        c.span++;
    }
    if (c.span >= n) {
        SplinePlace_FillAll(positions, orientations, count, SplinePlace_Point(c, n, nullptr), segment->frames[n]);
        *success = 1;
        return;
    }
    const float f = SplinePlace_ArcFraction(d, c.start, SpanLength(c));
    positions[0] = Lerp(SplinePlace_Point(c, c.span, nullptr), SplinePlace_Point(c, c.span + 1, nullptr), f);
    if (orientations != nullptr) {
        orientations[0] = SplinePlace_Blend(segment->frames[c.span], segment->frames[c.span + 1], f);
        if (offset != nullptr) {
            const Vec3 turned = Matrix_Transform(orientations[0], *offset);
            positions[0] = Vec3d{positions[0].x + turned.x, positions[0].y + turned.y, positions[0].z + turned.z};
        }
    }

    float along = d;  // d plus the spacings so far: the arc-length estimate of the current car
    for (int32_t k = 1; k < count; k++) {
        const float g = spacings != nullptr ? spacings[k - 1] : 0.0f;
        const bool forward = g >= 0.0f;
        const float r = std::fabs(g);
        along += g;
        const Vec3d& from = positions[k - 1];
        auto beyond = [&](const SplineCursor& at, int32_t i) {
            return Vec3d_DistanceSquared(from, SplinePlace_Point(at, i, offset)) > double(r) * double(r);
        };
        const int32_t farEnd = forward ? c.span + 1 : c.span;
        float fraction;
        if (beyond(c, farEnd)) {
            // The target lies on this span: take it by arc length.
            fraction = SplinePlace_ArcFraction(along, c.start, SpanLength(c));
        } else {
            // Walk on until a span's far end lies outside the sphere.
            bool clamped = false;
            for (;;) {
                if (!SplinePlace_Advance(&c, forward)) {
                    clamped = true;
                    break;
                }
                if (beyond(c, forward ? c.span + 1 : c.span)) {
                    break;
                }
            }
            if (clamped) {
                fraction = forward ? 1.0f : 0.0f;
            } else {
                const Vec3d a = SplinePlace_Point(c, forward ? c.span : c.span + 1, offset);
                const Vec3d b = SplinePlace_Point(c, forward ? c.span + 1 : c.span, offset);
                const float fromA = SplinePlace_SphereFraction(float(Vec3d_Distance(from, a)),
                                                               float(Vec3d_Distance(from, b)), SpanLength(c), r);
                fraction = forward ? fromA : 1.0f - fromA;
            }
        }
        positions[k] = Lerp(SplinePlace_Point(c, c.span, offset), SplinePlace_Point(c, c.span + 1, offset), fraction);
        if (orientations != nullptr) {
            orientations[k] = SplinePlace_Blend(Seg(c)->frames[c.span], Seg(c)->frames[c.span + 1], fraction);
        }
    }
    *success = 1;
}
