// Humans: collision probes. Humans do not collide as rigid bodies: each step
// the movement update proposes a target position and these probes correct it
// with batched segment traces through the world. The wall probe keeps the
// body out of walls and slides it along them and fills the pose-room mask;
// the ground probe finds the floor, snaps the body onto it and measures the
// roof; the human probe keeps living humans apart; the prone-turn probe says
// whether a lying body may turn; the ground trace samples the slope under a
// lying or dead body. Findings go to the state signal bits and the ground
// fields of the Human record.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Human;
struct QTask;
struct TraceResult;

// --- Units and limits -----------------------------------------------------------------
constexpr float HUMANPROBE_DIRECTION = 409.6f;         // half-side of the probe square (0.1 m)
constexpr float HUMANPROBE_ROOF_LENGTH = 10240.0f + 409.6f;  // the roof segment (2.6 m)
constexpr float HUMANPROBE_ROOF_START = 40.96f;       // the roof segment starts 1 cm over the feet
constexpr float HUMANPROBE_ROOF_LIMIT = 10649.6f;      // hits above P.z + this never count
constexpr float HUMANPROBE_ROOF_STAND = 7372.8f;       // 1.8 m: room to stand, roof signal
constexpr float HUMANPROBE_ROOF_JUMP = 9420.8f;        // 2.3 m: room to jump
constexpr float HUMANPROBE_ROOF_LIE_KNEEL = 6144.0f;   // 1.5 m: a lying body may not kneel below
constexpr float HUMANPROBE_ROOF_SLIDE = 1228.8f;       // 0.3 m over the ground-probe start offset
constexpr float HUMANPROBE_CORNER_DOT = 0.9f;          // two walls less alike than this are a corner
constexpr double HUMANPROBE_GAP = 2048.0;              // a gap narrower than 0.5 m stops the body
constexpr double HUMANPROBE_GROUND_DOWN = -40960.0;    // ground query: 10 m down
constexpr double HUMANPROBE_GROUND_UP = 8192.0;        // roof query: 2 m up
constexpr double HUMANPROBE_SUNK_UP = 40960.0;         // second query when no ground: 10 m up
constexpr double HUMANPROBE_MATERIAL_ABOVE = 1638.4;   // material query above the ground hit
constexpr double HUMANPROBE_MATERIAL_BELOW = 3686.4 - 1638.4;
constexpr float HUMANPROBE_HUMAN_HEIGHT = 7372.8f;     // humans this far apart in height pass
constexpr float HUMANPROBE_HUMAN_DISTANCE = 3072.0f;   // 0.75 m apart horizontally
constexpr float HUMANPROBE_WALK_RANGE = 12288.0f;      // the AI hears the player's step within 3 m
constexpr int32_t HUMANPROBE_WALK_EVENT = 9;           // AIEVENT_WALK
constexpr int32_t HUMANPROBE_WALK_FLAGS = 1090;
constexpr float HUMANPROBE_TURN_STEP = 0.17453294f;    // 10 degrees a prone-turn sub-step
constexpr int HUMANPROBE_TURN_MAX_STEPS = 36;
constexpr float HUMANPROBE_TRACE_AHEAD = 409.6f;       // the ground trace looks 0.1 m ahead,
constexpr double HUMANPROBE_TRACE_ABOVE = 2048.0;      // from 0.5 m above that point
constexpr double HUMANPROBE_TRACE_BELOW = 4096.0;      // to 1 m below it
constexpr float HUMANPROBE_GROUND_SMOOTHING = 1.0f / 30.0f;
constexpr float HUMANPROBE_ANGLE_FACTOR = 0.63661975f; // 2 / pi

// Segments of one wall probe: three heights of eight directions and the move,
// below them (standing or crouching) the knee height, and the roof.
constexpr int HUMANPROBE_HEIGHTS = 3;
constexpr int HUMANPROBE_DIRECTIONS = 8;
constexpr int HUMANPROBE_WALL_SEGMENTS = (HUMANPROBE_HEIGHTS + 1) * (HUMANPROBE_DIRECTIONS + 1) + 1;  // 37
// The knee probe: just above the highest step the ground probe steps over
// (0.2 m), so that nothing between that step and the lowest of the three
// heights (0.4 m) is walked into. It meets walls only: a surface steeper
// than 60 degrees (|n.z| below this); a walkable slope ahead is the ground
// probe's.
constexpr float HUMANPROBE_KNEE_HEIGHT = 819.2f + 40.96f;
constexpr float HUMANPROBE_KNEE_WALL_NZ = 0.5f;

// The world's object-class word the wall probe adds to the world's mask:
// rigid objects and spline segments.
constexpr uint32_t HUMANPROBE_WALL_CLASSES = 0x18000000u;

// Pose-room mask bits (a byte of the Human record; 15 = everything allowed).
constexpr uint8_t HUMANPROBE_ROOM_STAND = 1;
constexpr uint8_t HUMANPROBE_ROOM_KNEEL = 2;
constexpr uint8_t HUMANPROBE_ROOM_LIE = 4;     // never cleared by the probes
constexpr uint8_t HUMANPROBE_ROOM_JUMP = 8;
constexpr uint8_t HUMANPROBE_ROOM_ALL = 15;

// Prone-turn flags: where the blocking hits lie, in the human's axes.
constexpr int32_t HUMANPROBE_TURN_AHEAD = 1;
constexpr int32_t HUMANPROBE_TURN_BEHIND = 2;
constexpr int32_t HUMANPROBE_TURN_RIGHT = 4;
constexpr int32_t HUMANPROBE_TURN_LEFT = 8;

// --- Probes -----------------------------------------------------------------------------
// The wall probe: corrects `target` in x and y against walls, slides along
// them, stops in corners and gaps narrower than 0.5 m, lowers a rising
// target under a roof, and fills the pose-room mask; bit 0x4 of `flags` tells
// wall contact. `displacement` = target - from.
void Human_ProbeCollision(Human* human, const Vec3d* from, Vec3d* target, Vec3d* displacement, int32_t* flags);

// The ground probe: finds the ground under `target` (or the brain's graph
// ground), snaps a living body onto it within `stepHeight` (bit 0x2 of
// `flags`), measures the roof (bit 0x8), and updates the ground fields, the
// light level, the shadow fields and the ground object. `out` = target - from.
void Human_ProbeGround(Human* human, const Vec3d* from, Vec3d* target, Vec3d* out, int32_t* flags, float stepHeight);

// The human probe: a living human in the world does not come closer than
// 0.75 m horizontally to another living one in the world unless they are
// 1.8 m apart in height; `target` returns to `from` when it would. Moving
// away is always allowed. `out` = target - from.
void Human_CollideHumans(Human* human, Vec3d* target, const Vec3d* from, Vec3d* out);

// The prone-turn probe: whether a lying body at `position` with `orientation`
// may turn by `angle` (radians): the two body-axis probe points are swept in
// sub-steps of at most 10 degrees. 1 when free; else 0, with `flags` telling
// where the blocking hits lie (HUMANPROBE_TURN_*) and `push` their average normal.
int Human_ProbeProneTurn(const Vec3* firstPoint, const Matrix33* orientation, Human* human, const Vec3d* position,
                         const Vec3* secondPoint, float angle, int32_t* flags, Vec3* push);

// The slope sample under a lying or dead body: a vertical query 0.1 m ahead;
// the smoothed ground normal moves 1/30 of the way to the hit normal. 1 when it hit.
int Human_TraceGround(Human* human);

// --- Pieces the probes are made of (the benchmark and the tests use them) ---------------
// The object classes the wall and prone-turn probes trace against: the world's
// (the forest's trees) and the rigid objects and spline segments.
uint32_t HumanProbe_WallMask();
// The wall probe's segments for the human's pose (0, 1, 2) from P along the
// move m (z 0): writes at most HUMANPROBE_WALL_SEGMENTS starts, traced ends
// and the ends of the body's square (a hit before one is a penetration), and
// returns the count: standing or crouching first the knee height, then per
// height the eight directions, then the move's segment when m is not 0; the
// roof segment last. 0 for another pose.
int HumanProbe_BuildWallSegments(const Human* human, const Vec3d* from, const Vec3& move, Vec3d* starts, Vec3d* ends,
                                 Vec3d* bodyEnds);
// How many of those segments, from the first, are the knee probe's.
int HumanProbe_KneeSegments(const Human* human, const Vec3& move);

// The graph ground between two nodes A and B: the height at P interpolated
// by f = |P - A| / |B - A| (3D, clamped to 0..1), and f itself.
double HumanProbe_GraphGroundHeight(const Vec3d& a, const Vec3d& b, const Vec3d& p, float* fraction);
