// 2D particle systems: a world object holding a pool of particles that move
// under gravity, spin, grow, fade, animate through sprite frames and die,
// drawn as camera-facing sprite quads. A system may test its particles
// against the world in batched, staggered traces and report the hits.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/random.h"
#include "world/qobj.h"
#include "world/worldquery.h"

struct CubeWorld;
struct Sprite;

// Instances of the type's pool.
constexpr int PARTICLE2D_POOL = 25;
// Draw flags: always set, and the life as alpha instead of as colour.
constexpr int32_t PARTICLE2D_FLAG_ALWAYS = 0x40000;
constexpr int32_t PARTICLE2D_FLAG_LIFE_ALPHA = 0x80000;
// Added to the draw flags of every quad.
constexpr uint32_t PARTICLE2D_QUAD_FLAG = 0x1000000;
// Particles nearer than this to the camera are not drawn.
constexpr float PARTICLE2D_NEAREST = 2048.0f;
// Each particle is traced once in this many ticks.
constexpr int16_t PARTICLE2D_TRACE_TICKS = 15;
// The trace flag of the collision batch.
constexpr uint32_t PARTICLE2D_TRACE_MASK = 0x20000000;
// Added to half the box diagonal for the filing radius.
constexpr float PARTICLE2D_FILE_MARGIN = 8192.0f;
// The radius a new system is filed with at the origin.
constexpr float PARTICLE2D_CREATE_RADIUS = 4096.0f;
// The collision segments kept for debugging displays.
constexpr int PARTICLE2D_DEBUG_SEGMENTS = 256;
// The largest pool a system may ask for.
constexpr int32_t PARTICLE2D_MAX_PARTICLES = 65536;

struct Particle2D {
    Vec3d position;
    Vec3 velocity;
    int16_t collisionCountdown;
    int16_t startDelay;        // ticks before the life starts to fall
    int16_t frame;             // animation frame
    int16_t frameTicks;
    float angularSpeed;
    float life;
    float decay;               // per tick: 1 / lifetime, or 1 for a lifetime of 0
    float angle;
    float scale;
    Vec3d previous;            // start of the next collision segment
};

struct Particle2DSystem;
// Called for a particle whose segment hit something; the particle then dies.
using Particle2DCollisionFn = void (*)(Particle2DSystem* system, Particle2D* particle, const TraceResult* result,
                                       const Vec3d* start, const Vec3d* end);

struct Particle2DSystem {
    DynCubeObj base;
    Particle2D* particles;     // poolSize records
    Particle2D** live;         // the first liveCount point at live particles
    Vec3d* segmentStarts;      // poolSize each
    Vec3d* segmentEnds;
    TraceResult* results;
    int32_t* traceIndex;       // segment -> live slot
    const Sprite* sprite;      // not owned; its tile map lists the animation frames
    Vec3d boxMin, boxMax;
    CubeWorld* owner;
    float halfWidth, halfHeight;  // world units
    Vec3 gravity;              // added to the velocity every tick
    float colour[3];           // 0..255 scale
    float lightFactor;         // above 0: the colour is lit
    float maxDistance;
    float scaleGrowth;         // per tick
    int32_t drawFlags;
    Particle2DCollisionFn collision;  // NULL: no traces
    int32_t liveCount;
    int32_t poolSize;
    int32_t frameDelay;        // ticks per animation frame
    uint8_t hasAnimation;
    uint8_t deleteWhenEmpty;
    int64_t bytes;             // this system's share of the byte counter
};

// The module state, for tests and the debugging display.
struct Particle2DModule {
    uint16_t type;
    uint16_t collisionEvent;
    int32_t nextCountdown;     // 0..15, given to each new particle
    int64_t bytes;             // in use by every system
    int64_t peakBytes;
    RandomState random;
    Vec3d debugStarts[PARTICLE2D_DEBUG_SEGMENTS];
    Vec3d debugEnds[PARTICLE2D_DEBUG_SEGMENTS];
    int32_t debugNext;         // the oldest entry, overwritten next
    int32_t debugCount;
    int32_t drawnQuads;        // quads the last Enter drew
};
const Particle2DModule* Particle2D_GetModule();

extern uint16_t Particle2DDynCubeObjTask_Type;

// The type (pool 25) and the event Particle2DCollisionEvaluate; seeds the
// generator and clears the byte counters.
void Particle2D_Register();
void Particle2D_Unregister();
uint16_t Particle2D_GetTypeID();
uint16_t Particle2D_GetCollisionEvent();

// Creates a system under the parent, filed in the owner's world at the
// origin. NULL when the pool size is not 1 to PARTICLE2D_MAX_PARTICLES.
Particle2DSystem* Particle2D_Create(QTask* parent, CubeWorld* owner, const Sprite* sprite, const Vec3* gravity,
                                    const float* colour, float halfWidth, float halfHeight, float maxDistance,
                                    int32_t flags, int32_t frameDelay, float scaleGrowth, float lightFactor,
                                    int32_t poolSize, Particle2DCollisionFn collision);
// The next particle of the pool filled with the values; NULL when the pool is full.
Particle2D* Particle2D_AddParticle(const Vec3* velocity, Particle2DSystem* system, const Vec3d* position, float life,
                                   float angularSpeed, float angle, float scale, int16_t startDelay, float lifetime);
// A particle moving at a random speed in [speedMin, speedMax] in a random
// direction inside the cone of `spread` radians around `direction`.
Particle2D* Particle2D_Emit(const Vec3* direction, Particle2DSystem* system, const Vec3d* position, float speedMin,
                            float speedMax, float spread, float life, float angularSpeed, float angle, float scale,
                            int16_t startDelay, float lifetime);
void Particle2D_SetAllValue(Particle2DSystem* system, float life);
void Particle2D_Translate(const Vec3d* vector, Particle2DSystem* system);
void Particle2D_SetDeleteWhenEmpty(Particle2DSystem* system, int flag);
void Particle2D_SetMaxDistance(Particle2DSystem* system, float distance);

// The handlers, for drivers that run systems outside a task tree.
void Particle2D_Run(QTask* task, void* data);
void Particle2D_Enter(QTask* task, void* data);
