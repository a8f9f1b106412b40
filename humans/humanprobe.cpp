// Humans: collision probes. Every probe puts all its segments into one
// batched world trace: the wall probe 28 at most (three heights of eight
// square directions and the move, and the roof), the ground probe one
// vertical pair, the prone-turn probe two per sub-step.
#include "humans/humanprobe.h"

#include <cmath>
#include <cstring>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aimove.h"
#include "ai/aigraph.h"
#include "core/qtask.h"
#include "environment/forest.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// --- Small vector helpers ----------------------------------------------------------------

float HumanProbe_Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool HumanProbe_Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool HumanProbe_FiniteD(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit vector of v; false (and v untouched) for a zero, tiny or non-finite one.
bool HumanProbe_Normalize(Vec3* v) {
    if (!HumanProbe_Finite(*v)) return false;
    const float l = std::sqrt(HumanProbe_Dot(*v, *v));
    if (!(l > 1e-6f) || !std::isfinite(l)) return false;
    *v = Vec3{v->x / l, v->y / l, v->z / l};
    return true;
}

// Column c of an orientation (0 right, 1 forward, 2 up).
Vec3 HumanProbe_Column(const Matrix33& m, int c) { return Vec3{m.m[c], m.m[3 + c], m.m[6 + c]}; }

Vec3d HumanProbe_Along(const Vec3d& p, const Vec3& d, double scale) {
    return Vec3d{p.x + double(d.x) * scale, p.y + double(d.y) * scale, p.z + double(d.z) * scale};
}

QTask* HumanProbe_Task(Human* human) { return &human->bone.model.base.obj.task; }
const Vec3d& HumanProbe_Position(const Human* human) { return human->bone.model.base.obj.position; }

// The world the human's probes trace in: its own, else the game's.
CubeWorld* HumanProbe_World(const Human* human) {
    return human->bone.model.world != nullptr ? human->bone.model.world : Game_GetCurrentWorld();
}

// The probe frame: right, forward and up of the human's orientation with
// forward flattened onto the horizontal plane; the orientation itself when
// it looks straight up or down.
struct HumanProbeFrame {
    Vec3 right, forward, up;
};

HumanProbeFrame HumanProbe_Frame(const Human* human) {
    const Matrix33& o = human->bone.model.orientation;
    Vec3 forward = HumanProbe_Column(o, 1);
    forward.z = 0.0f;
    if (HumanProbe_Normalize(&forward)) {
        return HumanProbeFrame{Vec3{forward.y, -forward.x, 0.0f}, forward, Vec3{0.0f, 0.0f, 1.0f}};
    }
    HumanProbeFrame f{HumanProbe_Column(o, 0), HumanProbe_Column(o, 1), HumanProbe_Column(o, 2)};
    if (!HumanProbe_Finite(f.right) || !HumanProbe_Finite(f.forward) || !HumanProbe_Finite(f.up)) {
        f = HumanProbeFrame{Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}};
    }
    return f;
}

Vec3 HumanProbe_ToWorld(const HumanProbeFrame& f, float x, float y, float z) {
    return Vec3{f.right.x * x + f.forward.x * y + f.up.x * z, f.right.y * x + f.forward.y * y + f.up.y * z,
                f.right.z * x + f.forward.z * y + f.up.z * z};
}

// Probe heights by pose (standing, crouching, lying) and the square's directions.
constexpr float humanprobe_heights[3][HUMANPROBE_HEIGHTS] = {
    {1638.4f, 4096.0f, 6963.2f},
    {1638.4f, 3276.8f, 4915.2f},
    {1024.0f, 1433.6f, 1638.4f},
};
constexpr float humanprobe_square[HUMANPROBE_DIRECTIONS][2] = {
    {-409.6f, 409.6f}, {0.0f, 409.6f},   {409.6f, 409.6f},   {409.6f, 0.0f},
    {409.6f, -409.6f}, {0.0f, -409.6f},  {-409.6f, -409.6f}, {-409.6f, 0.0f},
};
// A lying human on a vehicle probes a rectangle of 0.2 by 0.5 m half-sides.
constexpr float humanprobe_vehicleRectangle[HUMANPROBE_DIRECTIONS][2] = {
    {-819.2f, 2048.0f}, {0.0f, 2048.0f},   {819.2f, 2048.0f},   {819.2f, 0.0f},
    {819.2f, -2048.0f}, {0.0f, -2048.0f},  {-819.2f, -2048.0f}, {-819.2f, 0.0f},
};

// Whether the human lies on a vehicle (the vehicle type is looked up by name
// only then: it is the one case that needs it).
bool HumanProbe_OnVehicle(const Human* human) {
    QTask* ground = Human_GetGroundObject(human);
    if (ground == nullptr) return false;
    const uint16_t vehicle = TaskType_FindNoFail("Vehicle");
    return vehicle != QTASK_TYPE_UNDEFINED && TaskType_IsA(ground->type, vehicle);
}

// A wall the probe met: its horizontal normal and the hit point.
struct HumanProbeWall {
    Vec3 normal;
    Vec3d point;
};

// Removes the part of m that goes into a surface with horizontal unit normal
// nh (z 0) beyond `allowed` units; true when something was removed.
bool HumanProbe_Clip(Vec3* m, const Vec3& nh, float allowed) {
    const float into = -(m->x * nh.x + m->y * nh.y);
    if (!(into > allowed)) return false;
    const float cut = into - (allowed > 0.0f ? allowed : 0.0f);
    m->x += cut * nh.x;
    m->y += cut * nh.y;
    return true;
}

/*
HumanProbe_Reach: how far the body's square reaches toward a surface of
horizontal unit normal nh: the farthest of its segments' body ends against
the normal, at least the 0.1 m half-side. A square turned against the
surface reaches farther with its corner than with its side; a move clipped
short of the side only would bring the corner in, to be pushed out again
in the next step, and the body would shake against the surface.
*/
float HumanProbe_Reach(const Vec3d* starts, const Vec3d* bodyEnds, int count, const Vec3& nh) {
    float reach = HUMANPROBE_DIRECTION;
    for (int j = 0; j < count; j++) {
        const float r = -float((bodyEnds[j].x - starts[j].x) * nh.x + (bodyEnds[j].y - starts[j].y) * nh.y);
        if (r > reach && std::isfinite(r)) reach = r;
    }
    return reach;
}

// The horizontal part of n, normalised; false when it has none to speak of.
bool HumanProbe_Horizontal(const Vec3& n, Vec3* out, float minimum) {
    const float l = std::sqrt(n.x * n.x + n.y * n.y);
    if (!(l > minimum)) return false;
    *out = Vec3{n.x / l, n.y / l, 0.0f};
    return true;
}

}  // namespace

uint32_t HumanProbe_WallMask() { return FOREST_CLASS_FLAG | HUMANPROBE_WALL_CLASSES; }

/*
=============
HumanProbe_BuildWallSegments

The wall probe's segments from P for the human's pose along the move m
(z 0). For the knee height (standing and crouching only) and each of the
three heights, lowest first: the eight directions of
the probe square, each traced as far as the move could carry the body
(count = |m| / |d| + 1 times the direction), then, for a move, one segment
along it, the move's length plus 0.1 m; last the roof segment straight up.
`bodyEnds` gets where the body's square ends (start + d; start + 0.1 m
along the move): a hit before it is a penetration. Returns the count, 0 for
a pose without a probe.
=============
*/
int HumanProbe_BuildWallSegments(const Human* human, const Vec3d* from, const Vec3& move, Vec3d* starts, Vec3d* ends,
                                 Vec3d* bodyEnds) {
    const int32_t pose = human->ePose;
    if (pose < 0 || pose > 2) return 0;
    const HumanProbeFrame frame = HumanProbe_Frame(human);
    const float (*directions)[2] =
        pose == 2 && HumanProbe_OnVehicle(human) ? humanprobe_vehicleRectangle : humanprobe_square;
    Vec3 along = move;
    along.z = 0.0f;
    const float moveLength = std::sqrt(along.x * along.x + along.y * along.y);
    const bool moving = HumanProbe_Normalize(&along) && std::isfinite(moveLength);
    const double extra = human->wallProbeExtraHeight;
    // The square's directions and how often each is traced are the same at every height.
    Vec3 squareDirections[HUMANPROBE_DIRECTIONS];
    double counts[HUMANPROBE_DIRECTIONS];
    for (int i = 0; i < HUMANPROBE_DIRECTIONS; i++) {
        const Vec3 d = HumanProbe_ToWorld(frame, directions[i][0], directions[i][1], 0.0f);
        const float length = std::sqrt(HumanProbe_Dot(d, d));
        squareDirections[i] = d;
        counts[i] = moving && length > 0.0f ? std::floor(double(moveLength) / double(length)) + 1.0 : 1.0;
    }
    int n = 0;
    const int knee = HumanProbe_KneeSegments(human, move) > 0 ? 1 : 0;
    for (int k = -knee; k < HUMANPROBE_HEIGHTS; k++) {
        const float height = k < 0 ? HUMANPROBE_KNEE_HEIGHT : humanprobe_heights[pose][k];
        const Vec3 lift = HumanProbe_ToWorld(frame, 0.0f, 0.0f, height);
        const Vec3d start{from->x + lift.x, from->y + lift.y, from->z + lift.z + extra};
        for (int i = 0; i < HUMANPROBE_DIRECTIONS; i++) {
            starts[n] = start;
            bodyEnds[n] = HumanProbe_Along(start, squareDirections[i], 1.0);
            ends[n] = HumanProbe_Along(start, squareDirections[i], counts[i]);
            n++;
        }
        if (moving) {
            starts[n] = start;
            bodyEnds[n] = HumanProbe_Along(start, along, HUMANPROBE_DIRECTION);
            ends[n] = HumanProbe_Along(start, along, double(moveLength) + HUMANPROBE_DIRECTION);
            n++;
        }
    }
    // The roof segment starts a centimetre over the feet: from the feet themselves
    // it would meet the floor they stand on, whose faces a trace meets from either
    // side, and take it for a roof at no height (no room to stand in any room).
    starts[n] = Vec3d{from->x, from->y, from->z + HUMANPROBE_ROOF_START + extra};
    ends[n] = Vec3d{from->x, from->y, from->z + HUMANPROBE_ROOF_LENGTH + extra};
    bodyEnds[n] = ends[n];
    return n + 1;
}

int HumanProbe_KneeSegments(const Human* human, const Vec3& move) {
    if (human->ePose != 0 && human->ePose != 1) return 0;
    // The move's segment exactly when BuildWallSegments traces one.
    Vec3 along{move.x, move.y, 0.0f};
    const bool moving = HumanProbe_Normalize(&along) && std::isfinite(std::sqrt(move.x * move.x + move.y * move.y));
    return HUMANPROBE_DIRECTIONS + (moving ? 1 : 0);
}

/*
=============
Human_ProbeCollision

The wall probe. The answers are worked from the roof segment down to the
first. The roof leaves the pose-room mask its bits and keeps a rising target
down; every other hit below the roof pushes the body's square out of what
it entered and keeps the move from bringing the body nearer than 0.1 m to
the surface; two different walls met at once (a corner, or a gap narrower
than 0.5 m) cancel the move.
=============
*/
void Human_ProbeCollision(Human* human, const Vec3d* from, Vec3d* target, Vec3d* displacement, int32_t* flags) {
    *flags &= ~HUMAN_SIGNAL_WALL;
    human->poseRoomMask = HUMANPROBE_ROOM_ALL;
    Vec3 m{float(target->x - from->x), float(target->y - from->y), 0.0f};
    if (!HumanProbe_Finite(m) || !HumanProbe_FiniteD(*from)) m = Vec3{0.0f, 0.0f, 0.0f};
    Vec3d starts[HUMANPROBE_WALL_SEGMENTS], ends[HUMANPROBE_WALL_SEGMENTS], bodyEnds[HUMANPROBE_WALL_SEGMENTS];
    CubeWorld* world = HumanProbe_World(human);
    const int count = world != nullptr ? HumanProbe_BuildWallSegments(human, from, m, starts, ends, bodyEnds) : 0;
    if (count > 0) {
        TraceResult results[HUMANPROBE_WALL_SEGMENTS];
        std::memset(results, 0, sizeof(results));
        ObjectCollisionRecord record{1, HumanProbe_Task(human)};
        World_TraceLinesEx(world, starts, ends, results, count, ObjMsg_GetObjectCollisionEvaluateEvent(), &record,
                           HumanProbe_WallMask(), 0);
        const int roof = count - 1;
        double roofLimit = from->z + HUMANPROBE_ROOF_LIMIT;
        Vec2d push{0.0, 0.0};
        int pushCount = 0;
        HumanProbeWall walls[HUMANPROBE_WALL_SEGMENTS];
        int wallCount = 0;
        const int knee = HumanProbe_KneeSegments(human, m);
        for (int i = roof; i >= 0; i--) {
            const TraceResult& r = results[i];
            if (!r.hit || !(starts[i].z < roofLimit) || !HumanProbe_FiniteD(r.point)) continue;
            Vec3 n = r.normal;
            if (!HumanProbe_Normalize(&n)) continue;
            // At the knee only walls count: a slope the feet can take is left to the ground probe.
            if (i < knee && !(std::fabs(n.z) < HUMANPROBE_KNEE_WALL_NZ)) continue;
            if (i == roof) {
                if (!(n.z < 0.0f)) continue;
                const double d = r.point.z - from->z;
                if (human->ePose == 2) {
                    if (d < HUMANPROBE_ROOF_LIE_KNEEL) {
                        human->poseRoomMask &= uint8_t(~(HUMANPROBE_ROOM_STAND | HUMANPROBE_ROOM_KNEEL | HUMANPROBE_ROOM_JUMP));
                    } else if (d < HUMANPROBE_ROOF_STAND) {
                        human->poseRoomMask &= uint8_t(~(HUMANPROBE_ROOM_STAND | HUMANPROBE_ROOM_JUMP));
                    } else {
                        human->poseRoomMask &= uint8_t(~HUMANPROBE_ROOM_JUMP);
                    }
                } else {
                    if (d < HUMANPROBE_ROOF_STAND) human->poseRoomMask &= uint8_t(~HUMANPROBE_ROOM_STAND);
                    if (d < HUMANPROBE_ROOF_JUMP) human->poseRoomMask &= uint8_t(~HUMANPROBE_ROOM_JUMP);
                }
                roofLimit = r.point.z;
                if (target->z > from->z) target->z = from->z;
                // Close over the head a sloped roof (or the ground's slope) must not wedge the body in.
                if (d < double(human->groundProbeStartOffset) + HUMANPROBE_ROOF_SLIDE) {
                    Vec3 nh;
                    if (HumanProbe_Horizontal(n, &nh, 0.01f)) HumanProbe_Clip(&m, nh, 0.0f);
                    if (human->groundProbe.hit &&
                        HumanProbe_Horizontal(human->groundProbe.tGroundNormal, &nh, 1e-6f)) {
                        HumanProbe_Clip(&m, nh, 0.0f);
                    }
                }
                continue;
            }
            // The body's square went into the surface: push it back out.
            const Vec3d body = bodyEnds[i];
            const double reach = std::sqrt((body.x - starts[i].x) * (body.x - starts[i].x) +
                                           (body.y - starts[i].y) * (body.y - starts[i].y) +
                                           (body.z - starts[i].z) * (body.z - starts[i].z));
            if (r.distance < reach) {
                const double depth = std::fabs((r.point.x - body.x) * n.x + (r.point.y - body.y) * n.y +
                                               (r.point.z - body.z) * n.z);
                push.x += depth * n.x;
                push.y += depth * n.y;
                pushCount++;
                *flags |= HUMAN_SIGNAL_WALL;
            }
            Vec3 nh;
            if (!HumanProbe_Horizontal(n, &nh, 1e-3f)) continue;
            if (m.x * nh.x + m.y * nh.y < 0.0f) {
                walls[wallCount++] = HumanProbeWall{nh, r.point};
                // How near the body's point may come: until its square touches the
                // surface (0.1 m in front of it, farther for a square turned against it).
                const float ahead = float((starts[i].x - r.point.x) * nh.x + (starts[i].y - r.point.y) * nh.y);
                if (HumanProbe_Clip(&m, nh, ahead - HumanProbe_Reach(starts, bodyEnds, roof, nh))) {
                    *flags |= HUMAN_SIGNAL_WALL;
                }
            }
        }
        // Two walls that are not alike: a corner, or a gap too narrow for the body.
        for (int k = 1; k < wallCount; k++) {
            const float dot = HumanProbe_Dot(walls[0].normal, walls[k].normal);
            if (dot < HUMANPROBE_CORNER_DOT &&
                (dot >= 0.0f || Vec3d_Distance(walls[0].point, walls[k].point) < HUMANPROBE_GAP)) {
                m = Vec3{0.0f, 0.0f, 0.0f};
                break;
            }
        }
        if (pushCount > 0) {
            push.x /= pushCount;
            push.y /= pushCount;
        }
        const Vec3d moved{from->x + m.x + push.x, from->y + m.y + push.y, target->z};
        if (HumanProbe_FiniteD(moved)) {
            target->x = moved.x;
            target->y = moved.y;
        } else {
            *target = *from;
        }
    }
    *displacement = Vec3d{target->x - from->x, target->y - from->y, target->z - from->z};
}

/*
=============
HumanProbe_GraphGroundHeight

The graph ground: P's height on the way from A to B by the share of the way
P has come from A (3D distances), within 0 .. 1; A's height when A and B
are one point.
=============
*/
double HumanProbe_GraphGroundHeight(const Vec3d& a, const Vec3d& b, const Vec3d& p, float* fraction) {
    const double span = Vec3d_Distance(a, b);
    double f = span > 0.0 ? Vec3d_Distance(p, a) / span : 0.0;
    if (!(f > 0.0)) f = 0.0;
    if (f > 1.0) f = 1.0;
    *fraction = float(f);
    return a.z + (b.z - a.z) * f;
}

namespace {

// What a ground probe found, by whichever way.
struct HumanProbeGround {
    bool found = false;
    bool graph = false;
    Vec3d point{};
    Vec3 normal{0.0f, 0.0f, 1.0f};
    QTask* object = nullptr;
    const void* material = nullptr;
    float distance = 0.0f;
    int32_t triangle = 0;
};

// The stopping material of a trace answer: the one the segment ran against, else the other.
const void* HumanProbe_Material(const TraceResult& r) {
    return r.backMaterial != nullptr ? static_cast<const void*>(r.backMaterial) : r.frontMaterial;
}

void HumanProbe_Take(HumanProbeGround* g, const TraceResult& r) {
    g->found = true;
    g->point = r.point;
    g->normal = r.normal;
    g->object = r.object;
    g->material = HumanProbe_Material(r);
    g->distance = float(r.distance);
    g->triangle = r.triangle;
}

// The ground of a brain that walks its navigation graph (step 3 of the probe).
bool HumanProbe_GraphGround(Human* human, const Vec3d& p, HumanProbeGround* g) {
    HumanAIGraphState s{};
    if (human->pHumanAI == nullptr || human->isDead || !HumanAI_GetGraphState(human->pHumanAI, &s) ||
        s.graph == nullptr) {
        return false;
    }
    Vec3d a = s.current, b = s.next;
    float lightA = s.currentLight, lightB = s.nextLight;
    if (s.onLink) {
        b = s.linkEnd;
        lightB = s.linkEndLight;
    } else if (Vec3d_Distance(a, s.cameFrom) > Vec3d_Distance(p, s.cameFrom)) {
        // Not yet past the node it came from: walk from there to the current one.
        b = a;
        lightB = lightA;
        a = s.cameFrom;
        lightA = s.cameFromLight;
    }
    float f = 0.0f;
    const double z = HumanProbe_GraphGroundHeight(a, b, p, &f);
    g->found = true;
    g->graph = true;
    g->point = Vec3d{p.x, p.y, z};
    g->normal = Vec3{0.0f, 0.0f, 1.0f};
    g->object = s.graph;
    g->material = s.currentMaterial;
    human->vLightLevel = lightA + (lightB - lightA) * f;
    return true;
}

}  // namespace

/*
=============
Human_ProbeGround

The ground probe, from the target raised by the ground-probe start offset:
the brain's graph ground for a living AI human on a graph, else the physics
ground below (with the roof above), or, when the body sank below a floor,
the floor above it. A ground within the step height carries the body (a
living one snapped onto it, a dead one only lifted); farther down it falls.
=============
*/
void Human_ProbeGround(Human* human, const Vec3d* from, Vec3d* target, Vec3d* out, int32_t* flags, float stepHeight) {
    human->groundProbe = HumanGroundProbe{};
    human->vDistanceToGround = 0.0;
    CubeWorld* world = HumanProbe_World(human);
    const Vec3d probe{target->x, target->y, target->z + double(human->groundProbeStartOffset)};
    HumanProbeGround g;
    if (HumanProbe_FiniteD(probe) && !HumanProbe_GraphGround(human, probe, &g) && world != nullptr) {
        GroundEvaluateRecord record{1, HumanProbe_Task(human)};
        const uint16_t evaluate = ObjMsg_GetGetNextZEvaluateEvent();
        const Vec3d starts[2] = {probe, probe};
        const double offsets[2] = {HUMANPROBE_GROUND_DOWN, HUMANPROBE_GROUND_UP};
        TraceResult r[2];
        std::memset(r, 0, sizeof(r));
        World_TraceVerticalEx(world, r, starts, 2, offsets, evaluate, &record, 0xFFFFFFFFu, 0);
        human->vDistanceToRoof = HUMAN_FAR_DISTANCE;
        *flags &= ~HUMAN_SIGNAL_ROOF;
        if (r[1].hit && r[1].normal.z < 0.0f) {
            human->vDistanceToRoof = r[1].distance;
            if (r[1].distance < HUMANPROBE_ROOF_STAND) *flags |= HUMAN_SIGNAL_ROOF;
        }
        if (r[0].hit) {
            HumanProbe_Take(&g, r[0]);
        } else {
            // Nothing below: the body may have sunk through a floor; a surface facing down above is a roof.
            TraceResult up;
            std::memset(&up, 0, sizeof(up));
            const double offset = HUMANPROBE_SUNK_UP;
            World_TraceVerticalEx(world, &up, &probe, 1, &offset, evaluate, &record, 0xFFFFFFFFu, 0);
            if (up.hit && !(up.normal.z < 0.0f)) HumanProbe_Take(&g, up);
        }
        // The object's own answer names the ground's material and light at the hit.
        if (g.found && g.object != nullptr) {
            const Vec3d s{g.point.x, g.point.y, g.point.z + HUMANPROBE_MATERIAL_ABOVE};
            const Vec3d e{g.point.x, g.point.y, g.point.z - HUMANPROBE_MATERIAL_BELOW};
            TraceResult answer;
            std::memset(&answer, 0, sizeof(answer));
            answer.point = e;
            SegmentQuery query{&s, &e, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &answer};
            Task_SendEvent(g.object, QTASK_EVENT_GETNEXTZ, &query);
            if (answer.hit) {
                g.material = HumanProbe_Material(answer);
                if (std::isfinite(answer.light)) human->vLightLevel += (answer.light - human->vLightLevel) * 0.5f;
            }
        }
    }
    if (!HumanProbe_Normalize(&g.normal)) g.normal = Vec3{0.0f, 0.0f, 1.0f};
    if (g.found && HumanProbe_FiniteD(g.point)) {
        human->vDistanceToGround = target->z - g.point.z;
    } else {
        g.found = false;
    }
    if (g.found && (human->vDistanceToGround <= double(stepHeight) || g.graph)) {
        if (g.normal.z < 0.0f) g.normal = Vec3{-g.normal.x, -g.normal.y, -g.normal.z};
        *flags |= HUMAN_SIGNAL_ON_GROUND;
        if (!(human->isDead && g.point.z < target->z)) target->z = g.point.z;
        Human_SetGroundObject(human, g.object);
        const double dx = target->x - from->x, dy = target->y - from->y, dz = target->z - from->z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        double sine = dx * dx + dy * dy > 0.0 && length > 0.0 ? dz / length : 0.0;
        if (!std::isfinite(sine)) sine = 0.0;
        sine = sine > 1.0 ? 1.0 : sine < -1.0 ? -1.0 : sine;
        human->vGroundAngle = float(std::asin(sine));
        human->vGroundAngleFactor = human->vGroundAngle * HUMANPROBE_ANGLE_FACTOR;
    } else {
        *flags &= ~HUMAN_SIGNAL_ON_GROUND;
        Human_SetGroundObject(human, nullptr);
    }
    if (g.found) {
        HumanGroundProbe& p = human->groundProbe;
        p.hitPoint = g.point;
        p.tGroundNormal = g.normal;
        p.distance = g.distance;
        p.material = g.material;
        p.object = g.object;
        p.hit = 1;
        p.triangle = g.triangle;
        const Vec3& c = human->bone.rootOffset;
        human->tShadowPos = Vec3d{g.point.x + c.x, g.point.y + c.y, g.point.z};
        human->vShadowDistance = float(human->vDistanceToGround);
        human->tShadowNormal = g.normal;
        human->isShadowPosValid = 1;
    } else {
        human->tShadowPos = Vec3d{0.0, 0.0, 0.0};
        human->isShadowPosValid = 0;
    }
    *out = Vec3d{target->x - from->x, target->y - from->y, target->z - from->z};
}

/*
=============
Human_CollideHumans

Living humans in the world keep 0.75 m apart horizontally unless they are
1.8 m apart in height. A step that brings the human nearer to one inside
that distance is not taken; a step away always is. The AI hears the player
bump into someone.
=============
*/
void Human_CollideHumans(Human* human, Vec3d* target, const Vec3d* from, Vec3d* out) {
    QTaskList* list = Human_GetList();
    for (int i = 0; list != nullptr && i < list->count; i++) {
        Human* other = reinterpret_cast<Human*>(list->items[i]);
        if (other == nullptr || other == human || !other->isInWorld || other->isDead) continue;
        const Vec3d& o = HumanProbe_Position(other);
        if (!(std::fabs(target->z - o.z) < HUMANPROBE_HUMAN_HEIGHT)) continue;
        const double toTarget = std::hypot(target->x - o.x, target->y - o.y);
        const double toFrom = std::hypot(from->x - o.x, from->y - o.y);
        if (toTarget < HUMANPROBE_HUMAN_DISTANCE && toTarget < toFrom) {
            *target = *from;
            QTask* task = HumanProbe_Task(human);
            if (HumanPlayer_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, HumanPlayer_Type)) {
                Vec3d eye = HumanProbe_Position(human);
                Human_GetEyePosition(human, &eye);
                AIEvent event{};
                event.type = AIEVENT_WALK;
                event.team = human->Team;
                event.flags = HUMANPROBE_WALK_FLAGS;
                event.range = HUMANPROBE_WALK_RANGE;
                event.position = &eye;
                event.source = task;
                HumanAI_SendEventToAll(&event);
            }
        }
    }
    *out = Vec3d{target->x - from->x, target->y - from->y, target->z - from->z};
}

/*
=============
Human_ProbeProneTurn

Whether a lying body may turn by `angle`: the two probe points (body axes)
are turned about z in sub-steps of at most 10 degrees (36 at most) and then
by the orientation; a segment runs from the position, at each point's
height, to each turned point. A nearly vertical surface (|n.z| < 0.5) on any
of them blocks the turn; the flags tell on which sides of the body the
blocking hits lie and `push` is their average normal.
=============
*/
int Human_ProbeProneTurn(const Vec3* firstPoint, const Matrix33* orientation, Human* human, const Vec3d* position,
                         const Vec3* secondPoint, float angle, int32_t* flags, Vec3* push) {
    *flags = 0;
    *push = Vec3{0.0f, 0.0f, 0.0f};
    CubeWorld* world = HumanProbe_World(human);
    if (world == nullptr || !std::isfinite(angle) || angle == 0.0f || !HumanProbe_FiniteD(*position)) return 1;
    const float sign = angle < 0.0f ? -1.0f : 1.0f;
    const float total = std::fabs(angle);
    // Held to the sweep's limit before it becomes an int: a turn of 1e20 is a whole round too.
    const double wanted = std::ceil(double(total) / double(HUMANPROBE_TURN_STEP));
    const int steps = wanted < 1.0 ? 1 : wanted > double(HUMANPROBE_TURN_MAX_STEPS) ? HUMANPROBE_TURN_MAX_STEPS
                                                                                   : int(wanted);
    constexpr int kMax = 2 * HUMANPROBE_TURN_MAX_STEPS;
    Vec3d starts[kMax], ends[kMax];
    const Vec3* points[2] = {firstPoint, secondPoint};
    float turned = 0.0f;
    int n = 0;
    for (int s = 0; s < steps; s++) {
        const float left = total - turned;
        turned += left < HUMANPROBE_TURN_STEP ? left : HUMANPROBE_TURN_STEP;
        const float c = std::cos(sign * turned), si = std::sin(sign * turned);
        for (const Vec3* p : points) {
            const Vec3 r{p->x * c - p->y * si, p->x * si + p->y * c, p->z};
            const Vec3 w = Matrix_Transform(*orientation, r);
            const Vec3 lift = Matrix_Transform(*orientation, Vec3{0.0f, 0.0f, p->z});
            starts[n] = HumanProbe_Along(*position, lift, 1.0);
            ends[n] = HumanProbe_Along(*position, w, 1.0);
            n++;
        }
    }
    TraceResult results[kMax];
    std::memset(results, 0, sizeof(results));
    ObjectCollisionRecord record{1, HumanProbe_Task(human)};
    World_TraceLinesEx(world, starts, ends, results, n, ObjMsg_GetObjectCollisionEvaluateEvent(), &record,
                       HumanProbe_WallMask(), 0);
    const Vec3 ax = HumanProbe_Column(*orientation, 0), ay = HumanProbe_Column(*orientation, 1);
    int blocked = 0;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; i++) {
        const TraceResult& r = results[i];
        Vec3 normal = r.normal;
        if (!r.hit || !HumanProbe_Normalize(&normal) || !(std::fabs(normal.z) < 0.5f)) continue;
        const Vec3 rel{float(r.point.x - position->x), float(r.point.y - position->y), float(r.point.z - position->z)};
        *flags |= HumanProbe_Dot(rel, ay) > 0.0f ? HUMANPROBE_TURN_AHEAD : HUMANPROBE_TURN_BEHIND;
        *flags |= HumanProbe_Dot(rel, ax) > 0.0f ? HUMANPROBE_TURN_RIGHT : HUMANPROBE_TURN_LEFT;
        sum = Vec3{sum.x + normal.x, sum.y + normal.y, sum.z + normal.z};
        blocked++;
    }
    if (blocked == 0) return 1;
    *push = Vec3{sum.x / float(blocked), sum.y / float(blocked), sum.z / float(blocked)};
    return 0;
}

/*
=============
Human_TraceGround

The slope under a lying or dead body, sampled 0.1 m ahead of it: a vertical
query from 0.5 m above that point to 1 m below. The smoothed ground normal
moves 1/30 of the way to the hit's normal (turned up when it faces down), so
that the body tilts onto the slope over a second.
=============
*/
int Human_TraceGround(Human* human) {
    CubeWorld* world = HumanProbe_World(human);
    if (world == nullptr) return 0;
    const Vec3 forward = HumanProbe_Column(human->bone.model.orientation, 1);
    const Vec3d ahead = HumanProbe_Along(HumanProbe_Position(human), forward, HUMANPROBE_TRACE_AHEAD);
    if (!HumanProbe_FiniteD(ahead)) return 0;
    const Vec3d start{ahead.x, ahead.y, ahead.z + HUMANPROBE_TRACE_ABOVE};
    const double offset = -(HUMANPROBE_TRACE_ABOVE + HUMANPROBE_TRACE_BELOW);
    TraceResult r;
    std::memset(&r, 0, sizeof(r));
    GroundEvaluateRecord record{1, HumanProbe_Task(human)};
    World_TraceVerticalEx(world, &r, &start, 1, &offset, ObjMsg_GetGetNextZEvaluateEvent(), &record, 0xFFFFFFFFu, 0);
    if (!r.hit) return 0;
    Vec3 n = r.normal;
    if (HumanProbe_Normalize(&n)) {
        if (n.z < 0.0f) n = Vec3{-n.x, -n.y, -n.z};
        Vec3& s = human->smoothGroundNormal;
        s = Vec3{s.x + (n.x - s.x) * HUMANPROBE_GROUND_SMOOTHING, s.y + (n.y - s.y) * HUMANPROBE_GROUND_SMOOTHING,
                 s.z + (n.z - s.z) * HUMANPROBE_GROUND_SMOOTHING};
    }
    return 1;
}
