// 2D particle systems: the pool of particles a system owns, their motion,
// animation and death each tick, the batched collision traces, the filing
// of the system in the cube world by the box of its particles, and the
// drawing of the particles as camera-facing sprite quads.
#include "render/particle2d.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/mem.h"
#include "core/qtask.h"
#include "render/draw2d.h"
#include "render/renderobjects.h"
#include "render/sprite.h"
#include "render/transcontext.h"
#include "script/textbuffer.h"
#include "world/cubeworld.h"

// Simulates and draws systems of sprite particles, each system a task with a pool of fixed size.
// After Particle2D_Register has created the task type, Particle2D_Create builds a system, and
// Particle2D_AddParticle or Particle2D_Emit fills its live slots. Each run event moves and ages
// the particles, drops the dead, refits the box that files the system in the cube world and traces
// paths for collisions. Each enter event projects the live particles and draws their quads. Random
// state, byte counts, the trace stagger and the debug ring are shared by all systems.
uint16_t Particle2DDynCubeObjTask_Type = QTASK_TYPE_UNDEFINED;

namespace {

Particle2DModule particle2d = {QTASK_TYPE_UNDEFINED, QTASK_EVENT_UNDEFINED, 0, 0, 0, {0, 0, 0}, {}, {}, 0, 0, 0};

// Loaded again at each registration, so the random state starts from the same point every time.
constexpr uint32_t PARTICLE2D_SEED[3] = {0xDAC83B54u, 0xCA93F756u, 0x19AE96CDu};

}  // namespace

const Particle2DModule* Particle2D_GetModule() { return &particle2d; }
uint16_t Particle2D_GetTypeID() { return Particle2DDynCubeObjTask_Type; }
uint16_t Particle2D_GetCollisionEvent() { return particle2d.collisionEvent; }

// A zeroed array of n records.
static void* Particle2D_Array(size_t alignment, size_t n, size_t size) {
    // The product has no overflow test of its own; Particle2D_Create bounds n before it calls
    // this.
    void* block = Mem_Alloc(alignment, n * size);
    std::memset(block, 0, n * size);
    return block;
}

// Valid only for tasks of this type, whose record starts with the task itself.
static Particle2DSystem* Particle2D_Of(QTask* task) { return reinterpret_cast<Particle2DSystem*>(task); }

// The world a system is filed in: the record's, else its owner.
static CubeWorld* Particle2D_World(Particle2DSystem* system, CubeWorld* recordWorld) {
    return recordWorld != nullptr ? recordWorld : system->owner;
}

/*
Particle2D_Placement: the centre of the particles' box and the filing
radius, half the box diagonal + 8192; a system without particles is placed
at the origin with the creation radius.
*/
static void Particle2D_Placement(const Particle2DSystem* system, Vec3d* centre, float* radius) {
    const Vec3d& lo = system->boxMin;
    const Vec3d& hi = system->boxMax;
    // The inverted box test also catches particles added since creation but not yet ticked: the
    // box still holds its starting values then, so the creation radius applies.
    if (system->liveCount <= 0 || lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) {
        *centre = Vec3d{0.0, 0.0, 0.0};
        *radius = PARTICLE2D_CREATE_RADIUS;
        return;
    }
    *centre = Vec3d{(lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5};
    const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
    // A box of 3000 by 4000 by 0 has a diagonal of 5000, so the radius is 2500 + 8192 = 10692.
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    // One live particle, or several at exactly one spot, leave a zero diagonal and take radius 1
    // with no margin.
    if (diagonal == 0.0) {
        *radius = 1.0f;  // a point
        return;
    }
    const float r = static_cast<float>(diagonal * 0.5) + PARTICLE2D_FILE_MARGIN;
    *radius = r < 1.0f ? 1.0f : r;
}

// ---------------------------------------------------------------------------
// Handlers

static void Particle2D_CreateHandler(QTask* task, void*) {
    Particle2DSystem* system = Particle2D_Of(task);
    DynCubeObj_Init(&system->base);
    // The minimum starts at the largest value and the maximum at the lowest, an inverted box that
    // Particle2D_Placement reads as having no extent yet.
    system->boxMin = Vec3d{DBL_MAX, DBL_MAX, DBL_MAX};
    system->boxMax = Vec3d{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    system->liveCount = 0;
    // By default a system deletes itself at the first run event that finds it empty. A caller that
    // adds particles later has to turn this off with Particle2D_SetDeleteWhenEmpty.
    system->deleteWhenEmpty = 1;
    system->hasAnimation = 0;
}

static void Particle2D_RegisterHandler(QTask* task, void* data) {
    Particle2DSystem* system = Particle2D_Of(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    CubeWorld* world = Particle2D_World(system, record != nullptr ? record->world : nullptr);
    // With neither a world in the record nor an owner, the system is not filed, but its children
    // still get the event.
    if (world != nullptr) {
        Vec3d centre;
        float radius;
        Particle2D_Placement(system, &centre, &radius);
        CubeWorld_Insert(&system->base, &centre, world, radius);
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

static void Particle2D_RemoveHandler(QTask* task, void* data) {
    // Children leave the world before their parent, the reverse of the order in which they were
    // registered.
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    Particle2DSystem* system = Particle2D_Of(task);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    CubeWorld* world = Particle2D_World(system, record != nullptr ? record->world : nullptr);
    // A cube pointer means the system is filed; without the test a system that had already left
    // would be removed a second time.
    if (world != nullptr && system->base.cube != nullptr) {
        CubeWorld_Remove(world, &system->base);
    }
}

static void Particle2D_FreeArrays(Particle2DSystem* system) {
    Mem_Free(system->particles);
    Mem_Free(system->live);
    Mem_Free(system->segmentStarts);
    Mem_Free(system->segmentEnds);
    Mem_Free(system->results);
    Mem_Free(system->traceIndex);
    // Cleared so that Particle2D_AddParticle, which tests this pointer, refuses a system whose
    // arrays are gone.
    system->particles = nullptr;
    system->live = nullptr;
    system->segmentStarts = system->segmentEnds = nullptr;
    system->results = nullptr;
    system->traceIndex = nullptr;
}

static void Particle2D_DeleteHandler(QTask* task, void*) {
    Particle2DSystem* system = Particle2D_Of(task);
    Particle2D_FreeArrays(system);
    if (system->base.cube != nullptr && system->owner != nullptr) {
        CubeWorld_Remove(system->owner, &system->base);
    }
    // Takes back exactly what Particle2D_Create added; the recorded peak stays.
    particle2d.bytes -= system->bytes;
    system->bytes = 0;
    system->liveCount = 0;
}

void Particle2D_Register() {
    // The type derives from the DynCubeObj type, which therefore has to be registered first.
    Particle2DDynCubeObjTask_Type = TaskType_Create(PARTICLE2D_POOL, sizeof(Particle2DSystem),
                                                    "Particle2DDynCubeObjTask", DynCubeObj_GetTypeID());
    const uint16_t type = Particle2DDynCubeObjTask_Type;
    particle2d.type = type;
    particle2d.collisionEvent = TaskEvent_Create(type, "Particle2DCollisionEvaluate");
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Particle2D_CreateHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, Particle2D_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Particle2D_DeleteHandler);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, Particle2D_Enter);
    // The two world events can be handled only when they exist, so an id out of range leaves both
    // handlers off.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, Particle2D_RegisterHandler);
        TaskType_SetHandler(type, DynCubeObjRemove_Event, Particle2D_RemoveHandler);
    }
    particle2d.random = RandomState{PARTICLE2D_SEED[0], PARTICLE2D_SEED[1], PARTICLE2D_SEED[2]};
    particle2d.bytes = 0;
    particle2d.peakBytes = 0;
    particle2d.nextCountdown = 0;
    particle2d.debugNext = particle2d.debugCount = 0;
    particle2d.drawnQuads = 0;
}

void Particle2D_Unregister() {
    // The event was created on the type, so it is deleted before the type.
    TaskEvent_DeleteAndClear(&particle2d.collisionEvent);
    TaskType_DeleteAndClear(&Particle2DDynCubeObjTask_Type);
    particle2d.type = QTASK_TYPE_UNDEFINED;
}

// ---------------------------------------------------------------------------
// Creation and particles

Particle2DSystem* Particle2D_Create(QTask* parent, CubeWorld* owner, const Sprite* sprite, const Vec3* gravity,
                                    const float* colour, float halfWidth, float halfHeight, float maxDistance,
                                    int32_t flags, int32_t frameDelay, float scaleGrowth, float lightFactor,
                                    int32_t poolSize, Particle2DCollisionFn collision) {
    // The arrays are sized by the pool: a size outside the range would
    // allocate nothing usable or overflow the byte count.
    if (poolSize < 1 || poolSize > PARTICLE2D_MAX_PARTICLES || Particle2DDynCubeObjTask_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    Particle2DSystem* system = Particle2D_Of(Task_Create(Particle2DDynCubeObjTask_Type, parent, nullptr));
    const size_t n = static_cast<size_t>(poolSize);
    // Every array has one element per pool slot. All live particles may need a trace in the same
    // tick, so Particle2D_Collide can fill the segment arrays without a bounds test of its own.
    system->particles = static_cast<Particle2D*>(Particle2D_Array(alignof(Particle2D), n, sizeof(Particle2D)));
    // The zeroed slots matter: a null entry tells Particle2D_AddParticle that the slot has never
    // been used.
    system->live = static_cast<Particle2D**>(Particle2D_Array(alignof(Particle2D*), n, sizeof(Particle2D*)));
    system->segmentStarts = static_cast<Vec3d*>(Particle2D_Array(alignof(Vec3d), n, sizeof(Vec3d)));
    system->segmentEnds = static_cast<Vec3d*>(Particle2D_Array(alignof(Vec3d), n, sizeof(Vec3d)));
    system->results = static_cast<TraceResult*>(Particle2D_Array(alignof(TraceResult), n, sizeof(TraceResult)));
    system->traceIndex = static_cast<int32_t*>(Particle2D_Array(alignof(int32_t), n, sizeof(int32_t)));
    // The sprite and the owner are kept as pointers and must outlive the system, while gravity and
    // colour are copied.
    system->sprite = sprite;
    system->owner = owner;
    system->halfWidth = halfWidth;
    system->halfHeight = halfHeight;
    system->gravity = gravity != nullptr ? *gravity : Vec3{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; i++) {
        system->colour[i] = colour != nullptr ? colour[i] : 0.0f;
    }
    system->lightFactor = lightFactor;
    system->maxDistance = maxDistance;
    system->scaleGrowth = scaleGrowth;
    system->drawFlags = flags | PARTICLE2D_FLAG_ALWAYS;
    system->collision = collision;
    system->poolSize = poolSize;
    system->frameDelay = frameDelay;
    const TextBuffer* map = sprite != nullptr ? sprite->table : nullptr;
    // A sprite without a table, or with a single cell, is treated as still, and its particles skip
    // the frame counting.
    system->hasAnimation = map != nullptr && map->width * map->height > 1 ? 1 : 0;
    // Counts the system record and the particle records only; the live, segment, result and index
    // arrays are not included.
    system->bytes = static_cast<int64_t>(n * sizeof(Particle2D) + sizeof(Particle2DSystem));
    particle2d.bytes += system->bytes;
    if (particle2d.bytes > particle2d.peakBytes) {
        particle2d.peakBytes = particle2d.bytes;
    }
    // There are no particles yet, so the system is filed at the origin with the creation radius.
    // The first tick that has particles moves it to their box.
    if (owner != nullptr) {
        const Vec3d origin{0.0, 0.0, 0.0};
        CubeWorld_Insert(&system->base, &origin, owner, PARTICLE2D_CREATE_RADIUS);
    }
    return system;
}

Particle2D* Particle2D_AddParticle(const Vec3* velocity, Particle2DSystem* system, const Vec3d* position, float life,
                                   float angularSpeed, float angle, float scale, int16_t startDelay, float lifetime) {
    // A full pool yields null and leaves the living particles alone, so callers must expect a null
    // result.
    if (system == nullptr || system->particles == nullptr || system->liveCount >= system->poolSize) {
        return nullptr;
    }
    // Live slots point at distinct records: the next record is the one
    // the slot past the live ones points at, or the first never used.
    Particle2D* particle = system->live[system->liveCount];
    // A null slot means the count has never been this high, so the record with the same index is
    // still unused.
    if (particle == nullptr) {
        particle = &system->particles[system->liveCount];
    }
    system->live[system->liveCount++] = particle;
    particle->position = *position;
    particle->previous = *position;
    particle->velocity = *velocity;
    // Start values run from 0 to 15 across all systems, so particles born together are not all
    // traced in the same tick. Values 0 and 1 both trace on the first tick, 15 on the fifteenth.
    particle->collisionCountdown = static_cast<int16_t>(particle2d.nextCountdown);
    particle2d.nextCountdown = (particle2d.nextCountdown + 1) % 16;
    particle->startDelay = startDelay;
    particle->frame = 0;
    particle->frameTicks = 0;
    particle->angularSpeed = angularSpeed;
    particle->life = life;
    // Life lost per tick: a lifetime of 50 gives 0.02, so a life of 1 lasts 50 ticks. A lifetime
    // of 0 would divide by zero and uses a decay of 1 instead.
    particle->decay = lifetime != 0.0f ? 1.0f / lifetime : 1.0f;
    particle->angle = angle;
    particle->scale = scale;
    return particle;
}

static Vec3 Particle2D_Cross(const Vec3& a, const Vec3& b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static Vec3 Particle2D_Normalise(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector comes back unchanged instead of being divided by its zero length.
    return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

// Each call advances the state shared by all systems, so adding or reordering draws changes every
// later result.
static float Particle2D_Fraction() { return static_cast<float>(Random_Fraction(&particle2d.random)); }

/*
Particle2D_Emit: the direction and two axes perpendicular to it form a
basis, which a rotation by a random tilt inside the spread and a random
turn about the direction carries to the particle's direction.
*/
Particle2D* Particle2D_Emit(const Vec3* direction, Particle2DSystem* system, const Vec3d* position, float speedMin,
                            float speedMax, float spread, float life, float angularSpeed, float angle, float scale,
                            int16_t startDelay, float lifetime) {
    const Vec3 d = Particle2D_Normalise(*direction);
    // The helper axis must not lie along the direction, or the cross product vanishes and no side
    // axis remains. For d = (1, 0, 0) the y axis is chosen; below 0.75 the x axis is far enough
    // away.
    const Vec3 auxiliary = std::fabs(d.x) > 0.75f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
    const Vec3 side = Particle2D_Normalise(Particle2D_Cross(d, auxiliary));
    const Vec3 up = Particle2D_Normalise(Particle2D_Cross(d, side));
    const float r1 = Particle2D_Fraction();
    const float r2 = Particle2D_Fraction();
    // Runs from half the spread down to minus half, in radians: a spread of 0.4 with r1 = 0.25
    // gives 0.2 - 0.1 = 0.1. The spread is thus the full opening angle.
    const float tilt = spread * 0.5f - spread * r1;
    const float turn = MATH_PI_F - r2 * 2.0f * MATH_PI_F;
    Matrix33 rotation;
    Matrix_FromAngles(&rotation, tilt, 0.0f, turn);
    // The rotation acts in the basis (side, up, d): the local z axis turned
    // and expressed in world axes.
    const Vec3 local = Matrix_Transform(rotation, Vec3{0.0f, 0.0f, 1.0f});
    const Vec3 turned = Particle2D_Normalise(Vec3{side.x * local.x + up.x * local.y + d.x * local.z,
                                                  side.y * local.x + up.y * local.y + d.y * local.z,
                                                  side.z * local.x + up.z * local.y + d.z * local.z});
    const float r3 = Particle2D_Fraction();
    // The third number is drawn even when both speeds are equal, so each emission uses three and
    // the sequence does not depend on the speeds.
    const float speed = speedMin + r3 * (speedMax - speedMin);
    const Vec3 velocity{turned.x * speed, turned.y * speed, turned.z * speed};
    // When the pool is full this returns null, although the random numbers have already been used.
    return Particle2D_AddParticle(&velocity, system, position, life, angularSpeed, angle, scale, startDelay, lifetime);
}

// Sets the remaining life but not the decay: a life of 0.5 with a decay of 0.02 leaves 25 ticks.
// Drawing uses life as brightness or alpha, so the look changes at once too.
void Particle2D_SetAllValue(Particle2DSystem* system, float life) {
    for (int32_t i = 0; i < system->liveCount; i++) {
        system->live[i]->life = life;
    }
}

// Only live particles move. The box and the filing in the world follow at the next tick, when
// Particle2D_UpdateBox runs.
void Particle2D_Translate(const Vec3d* vector, Particle2DSystem* system) {
    for (int32_t i = 0; i < system->liveCount; i++) {
        Vec3d& p = system->live[i]->position;
        p = Vec3d{p.x + vector->x, p.y + vector->y, p.z + vector->z};
    }
}

void Particle2D_SetDeleteWhenEmpty(Particle2DSystem* system, int flag) { system->deleteWhenEmpty = flag ? 1 : 0; }
void Particle2D_SetMaxDistance(Particle2DSystem* system, float distance) { system->maxDistance = distance; }

// ---------------------------------------------------------------------------
// Ticks

// The number of animation frames the sprite's tile map lists.
static int32_t Particle2D_FrameCount(const Particle2DSystem* system) {
    const TextBuffer* map = system->sprite != nullptr ? system->sprite->table : nullptr;
    return map != nullptr ? map->width * map->height : 1;
}

// Takes live slot `slot` out: the last live particle moves into it.
static void Particle2D_Kill(Particle2DSystem* system, int32_t slot) {
    Particle2D* dead = system->live[slot];
    system->liveCount--;
    // If the dead particle is itself the last live one, both writes hit the same slot and nothing
    // changes place. Slot order is not kept, so a loop that kills must look at the same slot again
    // or run from the end.
    system->live[slot] = system->live[system->liveCount];
    system->live[system->liveCount] = dead;  // its record is reused by the next particle
}

/*
Particle2D_Step: one particle's tick; 1 when it died. The life reaching 0
allows for the rounding of the repeated subtraction: a remainder below a
thousandth of a step counts as 0, so that lifetime N lives N ticks.
*/
static int Particle2D_Step(Particle2DSystem* system, Particle2D* p, int32_t frames) {
    // Velocity changes before position, so a particle at rest under a gravity of -2 moves by -2 in
    // the first tick and -4 in the second. Speeds and gravity are per tick; there is no time step.
    p->velocity = Vec3{p->velocity.x + system->gravity.x, p->velocity.y + system->gravity.y,
                       p->velocity.z + system->gravity.z};
    p->position = Vec3d{p->position.x + p->velocity.x, p->position.y + p->velocity.y, p->position.z + p->velocity.z};
    p->angle += p->angularSpeed;
    p->scale += system->scaleGrowth;
    if (system->hasAnimation) {
        p->frameTicks++;
        // With a frameDelay of 3 the second frame appears on the third tick. The last frame is
        // held, and the animation does not start over.
        if (p->frameTicks >= system->frameDelay) {
            p->frameTicks = 0;
            if (p->frame < frames - 1) {
                p->frame++;
            }
        }
    }
    // The delay holds back ageing only; motion, spin, growth and animation have already run above.
    // A delay of 2 with a life of 1 and a lifetime of 50 gives 52 ticks.
    if (p->startDelay > 0) {
        p->startDelay--;
        return 0;
    }
    p->life -= p->decay;
    // For a lifetime of 10 the decay is 0.1 and the threshold about 0.0001, enough to absorb the
    // rounding left after ten subtractions. Shrinking to a scale of 0 or less also ends a
    // particle.
    return p->life <= p->decay * (1.0f / 1024.0f) || p->scale <= 0.0f;
}

static void Particle2D_UpdateBox(Particle2DSystem* system) {
    // With no live particles the loop leaves the box inverted, the state that Particle2D_Placement
    // recognises as empty.
    Vec3d lo{DBL_MAX, DBL_MAX, DBL_MAX}, hi{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int32_t i = 0; i < system->liveCount; i++) {
        const Vec3d& p = system->live[i]->position;
        lo = Vec3d{std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
        hi = Vec3d{std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
    system->boxMin = lo;
    system->boxMax = hi;
    // Only a system already filed is moved. One that has lost its last particle keeps its previous
    // place in the world.
    if (system->liveCount > 0 && system->base.cube != nullptr && system->owner != nullptr) {
        Vec3d centre;
        float radius;
        Particle2D_Placement(system, &centre, &radius);
        CubeWorld_Move(&centre, &system->base, system->owner, radius);
    }
}

static void Particle2D_RecordDebugSegment(const Vec3d& start, const Vec3d& end) {
    particle2d.debugStarts[particle2d.debugNext] = start;
    particle2d.debugEnds[particle2d.debugNext] = end;
    // The index wraps, so once the ring is full each new segment replaces the oldest.
    particle2d.debugNext = (particle2d.debugNext + 1) % PARTICLE2D_DEBUG_SEGMENTS;
    if (particle2d.debugCount < PARTICLE2D_DEBUG_SEGMENTS) {
        particle2d.debugCount++;
    }
}

/*
Particle2D_Collide: every live particle counts down; those at 0 give the
segment from their previous position and restart at 15. The segments are
traced in batches the world takes at once; each hit goes to the debug ring
and the callback, and its particle dies.
*/
static void Particle2D_Collide(Particle2DSystem* system) {
    int32_t segments = 0;
    for (int32_t i = 0; i < system->liveCount; i++) {
        Particle2D* p = system->live[i];
        p->collisionCountdown--;
        if (p->collisionCountdown > 0) {
            continue;
        }
        // The segment runs from where the particle was last traced, not from the previous tick, so
        // one straight line stands for up to 15 ticks of a possibly curved path.
        system->segmentStarts[segments] = p->previous;
        system->segmentEnds[segments] = p->position;
        // Slots are recorded in rising order, which the backward pass over the hits relies on.
        system->traceIndex[segments] = i;
        segments++;
        p->previous = p->position;
        p->collisionCountdown = PARTICLE2D_TRACE_TICKS;
    }
    // Without an owner there is no world to trace in; the countdowns and previous positions have
    // been advanced all the same.
    if (segments == 0 || system->owner == nullptr) {
        return;
    }
    // All three arrays are offset by the same first index, so result s belongs to segment s
    // whichever batch it was traced in.
    for (int32_t first = 0; first < segments; first += WORLDQUERY_MAX_SEGMENTS) {
        const int32_t count = segments - first < WORLDQUERY_MAX_SEGMENTS ? segments - first : WORLDQUERY_MAX_SEGMENTS;
        World_TraceLines(system->owner, &system->segmentStarts[first], &system->segmentEnds[first],
                         &system->results[first], count, particle2d.collisionEvent, system, PARTICLE2D_TRACE_MASK);
    }
    // Killing moves the last live particle into the dead one's slot: the
    // hits are handled from the last segment back, so that every slot
    // still named by an earlier segment holds its own particle.
    for (int32_t s = segments - 1; s >= 0; s--) {
        const TraceResult& result = system->results[s];
        // Either an object or the hit flag counts as a hit; only a result with neither lets the
        // particle live on.
        if (result.object == nullptr && !result.hit) {
            continue;
        }
        // With slots 0 to 4 live and hits in 1 and 4, slot 4 goes first and then the particle from
        // slot 3 fills slot 1. In forward order, killing slot 1 would have moved particle 4 there,
        // and its own hit would have named a dead record.
        const int32_t slot = system->traceIndex[s];
        Particle2D_RecordDebugSegment(system->segmentStarts[s], system->segmentEnds[s]);
        // Called before the kill, so the callback still sees the particle live and in its slot.
        // Particle2D_Run has already made sure that the callback is set.
        system->collision(system, system->live[slot], &result, &system->segmentStarts[s], &system->segmentEnds[s]);
        Particle2D_Kill(system, slot);
    }
}

void Particle2D_Run(QTask* task, void*) {
    Particle2DSystem* system = Particle2D_Of(task);
    // Tested before any motion, so a system whose last particle dies in this tick is deleted at
    // the next run event, not in this one.
    if (system->liveCount <= 0) {
        if (system->deleteWhenEmpty) {
            Task_Delete(task);
        }
        return;
    }
    const int32_t frames = Particle2D_FrameCount(system);
    // The index advances only past survivors. After a kill, the particle moved into the slot has
    // not had its tick yet and would miss it if the index went on.
    for (int32_t i = 0; i < system->liveCount;) {
        if (Particle2D_Step(system, system->live[i], frames)) {
            Particle2D_Kill(system, i);  // the last live particle now waits in slot i
        } else {
            i++;
        }
    }
    // Fitted before the traces, so particles killed by a hit below still count in the box until
    // the next tick.
    Particle2D_UpdateBox(system);
    if (system->collision != nullptr) {
        Particle2D_Collide(system);
    }
}

// ---------------------------------------------------------------------------
// Drawing

// The system's colour: the base colour, or lit by the ambient colour and
// scaled so that its largest channel is 127.
static void Particle2D_Colour(const Particle2DSystem* system, float* out) {
    for (int i = 0; i < 3; i++) {
        out[i] = system->colour[i];
    }
    // Without a light factor the base colour is used as given and is not scaled to 127.
    if (system->lightFactor <= 0.0f) {
        return;
    }
    const float* ambient = Scene_GetLights()->ambient;
    for (int i = 0; i < 3; i++) {
        // Base (100, 50, 0) with an ambient of 0.4 per channel and a factor of 1 becomes (202,
        // 152, 102). The scaling below turns that into about (127, 96, 64).
        out[i] += ambient[i] * system->lightFactor * 255.0f;
    }
    float m = std::fmax(out[0], std::fmax(out[1], out[2]));
    // Keeps the division below away from zero and stops an almost black colour from being raised
    // to full brightness.
    if (m < 1.0f) {
        m = 1.0f;
    }
    for (int i = 0; i < 3; i++) {
        out[i] *= 127.0f / m;
    }
}

static int32_t Particle2D_Frame(const Particle2DSystem* system, const Particle2D* p) {
    if (!system->hasAnimation) {
        return 0;
    }
    const TextBuffer* map = system->sprite->table;
    const int32_t cells = map->width * map->height;
    // Holds the index inside the table even if the particle's frame count has run past it.
    const int32_t index = p->frame < cells ? p->frame : cells - 1;
    // The table numbers its frames from 1 and the draw call takes them from 0, so a cell of 5
    // draws frame 4.
    return static_cast<int32_t>(map->cells[index]) - 1;
}

void Particle2D_Enter(QTask* task, void*) {
    Particle2DSystem* system = Particle2D_Of(task);
    // Reset for each system drawn, so the count covers only the latest one.
    particle2d.drawnQuads = 0;
    if (system->sprite == nullptr) {
        return;
    }
    float colour[3];
    Particle2D_Colour(system, colour);
    const TransContext* context = TransContext_GetActive();
    const uint32_t flags = static_cast<uint32_t>(system->drawFlags) | PARTICLE2D_QUAD_FLAG;
    for (int32_t i = 0; i < system->liveCount; i++) {
        const Particle2D* p = system->live[i];
        float x = 0.0f, y = 0.0f, depth = 0.0f;
        TransContext_Project(&p->position, context, &x, &y, &depth);
        // Written as a negated range so that a depth that is not a number, which fails both
        // comparisons, is skipped too. It also keeps the divisions below to depths beyond the
        // nearest limit.
        if (!(depth > PARTICLE2D_NEAREST && depth < system->maxDistance)) {
            continue;
        }
        // Perspective size: with a scaleX of 500, a half width of 10 and a depth of 1000, the quad
        // reaches 5 units to each side.
        float hx = context->scaleX * system->halfWidth / depth;
        float hy = context->scaleY * system->halfHeight / depth;
        // The particle's own scale changes the drawn size only in systems with a growth rate,
        // though Particle2D_Step tests it in all of them.
        if (system->scaleGrowth != 0.0f) {
            hx *= p->scale;
            hy *= p->scale;
        }
        // Distant particles keep a quad at least one unit wide and high, so they do not shrink
        // away to nothing.
        hx = std::fmax(hx, 0.5f);
        hy = std::fmax(hy, 0.5f);
        // Top-left, top-right, bottom-left, bottom-right.
        const float offsets[4][2] = {{-hx, -hy}, {hx, -hy}, {-hx, hy}, {hx, hy}};
        float points[8];
        // Particles without angular speed are drawn upright whatever their angle, which saves the
        // sine and cosine.
        const float c = p->angularSpeed != 0.0f ? std::cos(p->angle) : 1.0f;
        const float s = p->angularSpeed != 0.0f ? std::sin(p->angle) : 0.0f;
        for (int k = 0; k < 4; k++) {
            // Turns each corner about the projected centre: at a quarter turn the corner (-hx,
            // -hy) lands at (x + hy, y - hx).
            points[2 * k] = x + offsets[k][0] * c - offsets[k][1] * s;
            points[2 * k + 1] = y + offsets[k][0] * s + offsets[k][1] * c;
        }
        float r = colour[0], g = colour[1], b = colour[2], alpha = 1.0f;
        // Life fades a particle in one of two ways. With the flag it becomes the alpha and the
        // colour stays; otherwise alpha stays 1 and the colour darkens, so a channel of 100 at
        // life 0.25 is drawn as 25.
        if ((system->drawFlags & PARTICLE2D_FLAG_LIFE_ALPHA) != 0) {
            alpha = p->life;
        } else {
            r *= p->life;
            g *= p->life;
            b *= p->life;
        }
        Draw2D_SpriteQuadAlphaDepth(system->sprite, points, r, g, b, alpha, depth, Particle2D_Frame(system, p), flags, 0);
        particle2d.drawnQuads++;
    }
}
