// Swarms of insects and flocks of birds.
#include "objects/swarm.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/param.h"
#include "core/objectfile.h"
#include "core/random.h"
#include "game/game.h"
#include "render/draw3d.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"

// Animates and draws two kinds of ambient crowd, as task types that share their wave arithmetic,
// parameter layout and handler wiring. The update handlers clamp the count and draw wave periods,
// the run handlers advance the waves into positions, and the enter handlers test the cut-off and
// draw. The `visible` flag ties the last two together: enter sets it and run obeys it, so a crowd
// out of range stands still until a later draw finds it near again. Register has to run before
// tasks of a type are made, because it creates the type and the parameter list and seeds the
// generator.
uint16_t MosquitoSwarm_Type = QTASK_TYPE_UNDEFINED;
uint16_t BirdFlock_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SWARM_PARAM_FLAGS = 7;
constexpr float SWARM_UNITS_PER_METRE = 4096.0f;
constexpr float SWARM_TWO_PI = 6.28318530717958647692f;
constexpr float SWARM_STROKE = 409.6f;        // a stroke's horizontal spread, +-0.05 m
constexpr float SWARM_STROKE_HEIGHT = 102.4f; // +-0.025 m
constexpr float FLOCK_HEIGHT_AMPLITUDE = 40960.0f;   // 10 m, whatever the radius
constexpr float FLOCK_BODY = 819.2f;          // half a bird's length, 0.2 m
constexpr float FLOCK_WING = 4096.0f;         // 1 m
constexpr float FLOCK_FLAP = 3276.8f;         // 0.8 m
constexpr float FLOCK_BEATS = 15.0f;          // wing beats per period of the first wave
constexpr float FLOCK_PHASE_SHIFT = 3.14159265358979323846f;

ParamList* swarm_params;
ParamList* flock_params;
// The generators are separate, so the random numbers used up by drawing insect strokes do not
// alter the periods the birds get. Insect periods do share a generator with the strokes.
RandomState swarm_random;
RandomState flock_random;
// One counter serves all swarms, so it holds the figure of whichever swarm was entered last.
int32_t swarm_lastStrokes;

// Fixed seeds make each registration start the same random sequence.
void Swarm_SeedRandom(RandomState* state) {
    state->s0 = 0xF276CD58u;
    state->s1 = 0x2599F756u;
    state->s2 = 0x64427ECDu;
}

// Takes a fraction of a turn, not radians: 0.25 gives the crest. Callers pass more than one turn
// (the wing flap reaches 15), so the table lookup has to accept large angles.
float Swarm_Sin(float fraction) { return Math_SinTable(SWARM_TWO_PI * fraction); }

// In steps: a random fraction of 0.5 gives 0.5 * 120 + 5 = 65.
int32_t Swarm_InsectPeriod() { return int32_t(Random_Fraction(&swarm_random) * 120.0 + 5.0); }

// A bird's period scales with the radius; at least one step, so that the
// waves' fractions stay numbers with a radius of 0.
int32_t Flock_BirdPeriod(float radius) {
    // With a radius of 100 and a random fraction of 0.5 this is 100 * 0.02 * 40 * 30 = 2400 steps.
    const double steps = double(radius) * 0.02 * (Random_Fraction(&flock_random) * 40.0 + 20.0) * 30.0;
    // Written as a negated comparison so that a NaN from a bad radius also ends up as 1.
    if (!(steps >= 1.0)) return 1;
    // The cap keeps the conversion to int32_t defined, and leaves room for the counter to step one
    // past the period without overflowing.
    return steps < 2.0e9 ? int32_t(steps) : 2000000000;
}

// One step of a wave: the counter runs past its period back to 0 with a
// period drawn anew; the answer is the sine at the wave's fraction plus `shift`.
template <typename DrawPeriod>
float Swarm_AdvanceWave(SwarmPhase* p, DrawPeriod drawPeriod, float shift) {
    // A zeroed phase needs no special start: the counter becomes 1, exceeds the period 0, and a
    // real period is drawn at once. Later the period changes only between fraction 1 and fraction
    // 0, where the sine is the same, so the motion does not jump.
    if (++p->counter > p->period) {
        p->counter = 0;
        p->period = drawPeriod();
    }
    // Guards the division below, whatever the callback returned.
    if (p->period < 1) p->period = 1;
    return Swarm_Sin(float(p->counter) / float(p->period) + shift);
}

// The count is an editable parameter but the arrays are fixed, so it must pass through here before
// it bounds a loop: -3 becomes 0 and 250 becomes 100.
int32_t Swarm_ClampCount(int32_t count) {
    return count < 0 ? 0 : (count > SWARM_MAX_INDIVIDUALS ? SWARM_MAX_INDIVIDUALS : count);
}

// Whether the centre lies within the cut-off depth of the active view.
int32_t Swarm_WithinCutoff(const Vec3d* centre, float cutoff) {
    // Only the depth of the centre counts. The screen position is discarded and the radius plays
    // no part, so a crowd switches on or off as a whole. A cut-off of 25 m is compared as 102400
    // units, and a depth exactly on the limit still passes.
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    TransContext_ProjectActive(centre, &x, &y, &depth);
    return depth > cutoff * SWARM_UNITS_PER_METRE ? 0 : 1;
}

// With no current world the object is simply not linked; the unlink below makes the same test, so
// the pair stays balanced.
void Swarm_Link(DynCubeObj* object, CubeWorld* world) {
    if (world != nullptr) CubeWorld_AddAlwaysDrawn(world, object);
}
void Swarm_Unlink(DynCubeObj* object, CubeWorld* world) {
    if (world != nullptr) CubeWorld_RemoveAlwaysDrawn(world, object);
}

// --- Swarms ---------------------------------------------------------------------------------

MosquitoSwarm* Swarm_Of(QTask* task) { return reinterpret_cast<MosquitoSwarm*>(task); }

void MosquitoSwarm_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(MosquitoSwarm_Type, QTASK_EVENT_CREATE, task, data);
    MosquitoSwarm* s = Swarm_Of(task);
    DynCubeObj_Init(&s->base);
    // The world is remembered so that deletion unlinks from the same one, even if another has
    // become current by then.
    s->world = Game_GetCurrentWorld();
    Swarm_Link(&s->base, s->world);
    s->base.obj.position = Vec3d{0.0, 0.0, 0.0};
    s->radius = 1.5f;
    s->cutoff = 25.0f;
    s->count = 30;
    // Starts hidden, so the insects do not move until a first draw finds the swarm within range.
    s->visible = 0;
    std::memset(s->insects, 0, sizeof(s->insects));
}

void MosquitoSwarm_OnDelete(QTask* task, void* data) {
    MosquitoSwarm* s = Swarm_Of(task);
    // Unlink while the object is still whole; the world's list would otherwise keep a pointer to a
    // deleted task.
    Swarm_Unlink(&s->base, s->world);
    s->world = nullptr;
    TaskType_CallBaseHandler(MosquitoSwarm_Type, QTASK_EVENT_DELETE, task, data);
}

// Runs after the parameters change. Every counted insect gets fresh periods, including those a
// raised count has just brought in.
void MosquitoSwarm_OnUpdate(QTask* task, void*) {
    MosquitoSwarm* s = Swarm_Of(task);
    s->count = Swarm_ClampCount(s->count);
    for (int32_t i = 0; i < s->count; ++i) {
        for (SwarmPhase& p : s->insects[i].phase) {
            p.counter = 0;
            p.period = Swarm_InsectPeriod();
        }
    }
}

void MosquitoSwarm_OnRun(QTask* task, void*) {
    MosquitoSwarm* s = Swarm_Of(task);
    if (!s->visible) return;
    const float r = s->radius * SWARM_UNITS_PER_METRE;
    for (int32_t i = 0; i < s->count; ++i) {
        SwarmInsect& insect = s->insects[i];
        float w[3];
        for (int k = 0; k < 3; ++k) w[k] = Swarm_AdvanceWave(&insect.phase[k], [] { return Swarm_InsectPeriod(); }, 0.0f);
        // Neighbouring axes share a wave, which ties their motion together. Each sum reaches 2 at
        // most, so the radius is the amplitude of one wave and not a bound: 1.5 m lets an insect
        // stray up to 3 m along an axis.
        insect.offset[0] = r * (w[0] + w[1]);
        insect.offset[1] = r * (w[1] + w[2]);
        insect.offset[2] = r * (w[2] + w[0]);
    }
}

float Swarm_StrokeSpread() { return float(Random_Fraction(&swarm_random) - 0.5) * SWARM_STROKE; }

void MosquitoSwarm_OnEnter(QTask* task, void*) {
    MosquitoSwarm* s = Swarm_Of(task);
    // Reset ahead of the range test, so a swarm that is out of range reports 0 strokes.
    swarm_lastStrokes = 0;
    s->visible = Swarm_WithinCutoff(&s->base.obj.position, s->cutoff);
    if (!s->visible) return;
    static const float black[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < s->count; ++i) {
        const SwarmInsect& insect = s->insects[i];
        const Vec3d m{s->base.obj.position.x + insect.offset[0], s->base.obj.position.y + insect.offset[1],
                      s->base.obj.position.z + insect.offset[2]};
        // Both strokes start at the insect and get new random ends on each draw, which makes them
        // flicker even when the insect has not moved. The height is always the full amount up or
        // down, so no stroke is flat.
        for (int stroke = 0; stroke < 2; ++stroke) {
            const float dx = Swarm_StrokeSpread();
            const float dy = Swarm_StrokeSpread();
            const float h = Random_Bit(&swarm_random) ? SWARM_STROKE_HEIGHT : -SWARM_STROKE_HEIGHT;
            const Vec3d end{m.x + dx, m.y + dy, m.z + h};
            Draw3D_Line2(&m, black, &end, black, 1.0f, 0.0f);
            swarm_lastStrokes++;
        }
    }
}

void MosquitoSwarm_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = swarm_params; }

// --- Flocks ---------------------------------------------------------------------------------

BirdFlock* Flock_Of(QTask* task) { return reinterpret_cast<BirdFlock*>(task); }

// The polygons keep pointers into this flock's own vertex and colour arrays. Later draws therefore
// only rewrite the vertex numbers, and the structure must not be copied or moved once this has
// run.
void BirdFlock_SetUpPolygons(BirdFlock* f) {
    std::memset(f->vertices, 0, sizeof(f->vertices));
    std::memset(f->polygons, 0, sizeof(f->polygons));
    f->zero[0] = f->zero[1] = f->zero[2] = 0.0f;
    for (int32_t t = 0; t < FLOCK_TRIANGLES; ++t) {
        PolyListPolygon& p = f->polygons[t];
        for (int v = 0; v < 3; ++v) {
            p.positions[v] = f->vertices[t][v];
            p.colours[v] = f->zero;   // dark birds
            p.alpha[v] = 1.0f;
        }
        p.texture = nullptr;
    }
}

void BirdFlock_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(BirdFlock_Type, QTASK_EVENT_CREATE, task, data);
    BirdFlock* f = Flock_Of(task);
    DynCubeObj_Init(&f->base);
    // Unlike a swarm, a flock starts visible, so its birds already move before the first draw.
    f->visible = 1;
    f->inList = 1;
    f->world = Game_GetCurrentWorld();
    Swarm_Link(&f->base, f->world);
    f->base.obj.position = Vec3d{0.0, 0.0, 0.0};
    f->radius = 100.0f;
    f->cutoff = 1000.0f;
    f->count = 10;
    std::memset(f->birds, 0, sizeof(f->birds));
    BirdFlock_SetUpPolygons(f);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    // Created with room for the full 400 triangles; each draw then lowers the count to the birds
    // in use.
    f->polygonObject = PolyListDynCubeObj_Create(nullptr, &f->base.obj.position, &identity, f->polygons,
                                                 FLOCK_TRIANGLES, 0, 0, 0, f->world, nullptr);
}

void BirdFlock_OnDelete(QTask* task, void* data) {
    BirdFlock* f = Flock_Of(task);
    // The polygon object uses arrays that lie inside the flock, so it has to go before the flock
    // does.
    if (f->polygonObject != nullptr) Task_Delete(&f->polygonObject->base.obj.task);
    f->polygonObject = nullptr;
    // The flock may already have been unlinked by a cube removal, hence the test.
    if (f->inList) Swarm_Unlink(&f->base, f->world);
    f->inList = 0;
    TaskType_CallBaseHandler(BirdFlock_Type, QTASK_EVENT_DELETE, task, data);
}

void BirdFlock_OnUpdate(QTask* task, void*) {
    BirdFlock* f = Flock_Of(task);
    f->count = Swarm_ClampCount(f->count);
    for (int32_t i = 0; i < f->count; ++i) {
        for (SwarmPhase& p : f->birds[i].phase) {
            p.counter = 0;
            // These first periods ignore the radius: a fraction of 0.5 gives 640 steps. Once a
            // wave wraps, its next period comes from Flock_BirdPeriod.
            p.period = int32_t(Random_Fraction(&flock_random) * 1200.0 + 40.0);
        }
    }
}

void BirdFlock_OnRun(QTask* task, void*) {
    BirdFlock* f = Flock_Of(task);
    if (!f->visible) return;
    const float r = f->radius * SWARM_UNITS_PER_METRE;
    for (int32_t i = 0; i < f->count; ++i) {
        FlockBird& bird = f->birds[i];
        float w[3];
        for (int k = 0; k < 3; ++k) {
            w[k] = Swarm_AdvanceWave(&bird.phase[k], [f] { return Flock_BirdPeriod(f->radius); }, FLOCK_PHASE_SHIFT);
        }
        const float next[3] = {r * (w[0] + w[1]), r * (w[1] + w[2]), FLOCK_HEIGHT_AMPLITUDE * (w[0] + w[2])};
        // The heading is the move from the last position to the new one, so it must be taken
        // before the position is overwritten below.
        float d[3] = {next[0] - bird.position[0], next[1] - bird.position[1], next[2] - bird.position[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A bird that has not moved keeps a zero direction instead of dividing by zero;
        // BirdFlock_FillBird copes with that.
        if (length > 0.0f) {
            for (float& c : d) c /= length;
        }
        for (int a = 0; a < 3; ++a) {
            bird.direction[a] = d[a];
            bird.position[a] = next[a];
        }
    }
}

void Flock_Set(float* out, float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Builds four triangles around the bird's offset from the centre. For a heading of (1, 0, 0), `a`
// lies 819.2 units behind, `b` the same distance ahead, and the wing tips 4096 units to either
// side of `a`.
void BirdFlock_FillBird(BirdFlock* f, int32_t i) {
    const FlockBird& bird = f->birds[i];
    const float* p = bird.position;
    const float* d = bird.direction;
    const float h[3] = {-FLOCK_BODY * d[0], -FLOCK_BODY * d[1], -FLOCK_BODY * d[2]};
    float s[2] = {0.0f, 0.0f};
    const float horizontal = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // A vertical or zero heading has no sideways direction, so the wings fold onto the body line
    // for that draw.
    if (horizontal > 0.0f) {
        s[0] = d[1] / horizontal * FLOCK_WING;
        s[1] = -d[0] / horizontal * FLOCK_WING;
    }
    const SwarmPhase& first = bird.phase[0];
    // Because the beats per period are a whole number, the flap is back at zero when the first
    // wave wraps and does not jerk. With a period of 600 steps one beat lasts 40.
    const float flap = FLOCK_FLAP * Swarm_Sin(FLOCK_BEATS * float(first.counter) / float(first.period > 0 ? first.period : 1));
    const float a[3] = {p[0] + h[0], p[1] + h[1], p[2] + h[2]};
    const float b[3] = {p[0] - h[0], p[1] - h[1], p[2] - h[2]};
    const float wingZ = a[2] + flap;
    const float w1[3] = {a[0] + s[0], a[1] + s[1], wingZ};
    const float w2[3] = {a[0] - s[0], a[1] - s[1], wingZ};
    const float w1t[3] = {w1[0] + h[0], w1[1] + h[1], wingZ + h[2]};
    const float w2t[3] = {w2[0] + h[0], w2[1] + h[1], wingZ + h[2]};
    // The corner order is mirrored between the two sides so that, with wings level, all four
    // triangles wind the same way. Keep that when changing a corner.
    const float* triangles[FLOCK_TRIANGLES_PER_BIRD][3] = {{a, b, w2}, {b, a, w1}, {a, w1t, w1}, {a, w2, w2t}};
    for (int t = 0; t < FLOCK_TRIANGLES_PER_BIRD; ++t) {
        for (int v = 0; v < 3; ++v) {
            const float* src = triangles[t][v];
            Flock_Set(f->vertices[i * FLOCK_TRIANGLES_PER_BIRD + t][v], src[0], src[1], src[2]);
        }
    }
}

void BirdFlock_OnEnter(QTask* task, void* data) {
    BirdFlock* f = Flock_Of(task);
    f->visible = Swarm_WithinCutoff(&f->base.obj.position, f->cutoff);
    if (!f->visible || f->polygonObject == nullptr) return;
    for (int32_t i = 0; i < f->count; ++i) BirdFlock_FillBird(f, i);
    // Only the birds of the count are drawn.
    f->polygonObject->count = f->count * FLOCK_TRIANGLES_PER_BIRD;
    // Vertices are offsets from the centre, so the object sits at the flock's position and is left
    // unrotated.
    f->polygonObject->base.obj.position = f->base.obj.position;
    Matrix_SetIdentity(&f->polygonObject->orientation);
    if (f->polygonObject->count > 0) PolyListDynCubeObj_Enter(&f->polygonObject->base.obj.task, data);
}

void BirdFlock_OnCubeRegister(QTask* task, void* data) {
    BirdFlock* f = Flock_Of(task);
    // The flag keeps repeated register events from linking the flock twice, and repeated removals
    // from unlinking it twice.
    if (!f->inList) {
        Swarm_Link(&f->base, f->world);
        f->inList = 1;
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

void BirdFlock_OnCubeRemove(QTask* task, void* data) {
    BirdFlock* f = Flock_Of(task);
    if (f->inList) Swarm_Unlink(&f->base, f->world);
    f->inList = 0;
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
}

void BirdFlock_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = flock_params; }

// A template because the fields lie at different offsets in the two structures. Both must keep
// these member names, with types that match the parameter types given here.
template <typename T>
ParamList* Swarm_MakeParams() {
    const uint8_t f = SWARM_PARAM_FLAGS;
    ParamList* list = ParamList_Create(10);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(T, base.obj.position)), f, nullptr);
    ParamList_Add(list, "Radius (meter)", ParamType_GetReal32(), int(offsetof(T, radius)), f, nullptr);
    ParamList_Add(list, "Cutoff Distance (meter)", ParamType_GetReal32(), int(offsetof(T, cutoff)), f, nullptr);
    ParamList_Add(list, "Individuals (max 100)", ParamType_GetInt32(), int(offsetof(T, count)), f, nullptr);
    return list;
}

void Swarm_SetCommonHandlers(uint16_t t, QTaskHandler create, QTaskHandler del, QTaskHandler run,
                             QTaskHandler enter, QTaskHandler update, QTaskHandler params) {
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, create);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, del);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, run);
    TaskType_SetHandler(t, QTASK_EVENT_ENTER, enter);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), update);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), params);
    TaskType_SetAllowSaveAll(t);
}

}  // namespace

// The plain cast relies on the task being the very start of the structure, so `base` has to remain
// the first member.
MosquitoSwarm* MosquitoSwarm_FromTask(QTask* task) {
    if (task == nullptr || MosquitoSwarm_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, MosquitoSwarm_Type)) {
        return nullptr;
    }
    return Swarm_Of(task);
}

BirdFlock* BirdFlock_FromTask(QTask* task) {
    if (task == nullptr || BirdFlock_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, BirdFlock_Type)) {
        return nullptr;
    }
    return Flock_Of(task);
}

int32_t MosquitoSwarm_GetLastStrokes() { return swarm_lastStrokes; }

void MosquitoSwarm_Register() {
    MosquitoSwarm_Type = TaskType_Create(0, int32_t(sizeof(MosquitoSwarm)), "MosquitoSwarm", DynCubeObj_GetTypeID());
    const uint16_t t = MosquitoSwarm_Type;
    Swarm_SetCommonHandlers(t, MosquitoSwarm_OnCreate, MosquitoSwarm_OnDelete, MosquitoSwarm_OnRun,
                            MosquitoSwarm_OnEnter, MosquitoSwarm_OnUpdate, MosquitoSwarm_GetParameterListHandler);
    // Never filed in a cube: the world's events pass it by.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRegister_Event, QTask_Nothing);
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRemove_Event, QTask_Nothing);
    swarm_params = Swarm_MakeParams<MosquitoSwarm>();
    Swarm_SeedRandom(&swarm_random);
}

void MosquitoSwarm_Unregister() {
    ParamList_Free(swarm_params);
    // Cleared so that a later parameter query gets null and not a freed list.
    swarm_params = nullptr;
    TaskType_DeleteAndClear(&MosquitoSwarm_Type);
}

void BirdFlock_Register() {
    BirdFlock_Type = TaskType_Create(0, int32_t(sizeof(BirdFlock)), "BirdFlock", DynCubeObj_GetTypeID());
    const uint16_t t = BirdFlock_Type;
    Swarm_SetCommonHandlers(t, BirdFlock_OnCreate, BirdFlock_OnDelete, BirdFlock_OnRun, BirdFlock_OnEnter,
                            BirdFlock_OnUpdate, BirdFlock_GetParameterListHandler);
    // The event needs a valid number by now; otherwise no handler is installed here and `inList`
    // would not follow the cube events.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRegister_Event, BirdFlock_OnCubeRegister);
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DynCubeObjRemove_Event, BirdFlock_OnCubeRemove);
    flock_params = Swarm_MakeParams<BirdFlock>();
    Swarm_SeedRandom(&flock_random);
}

void BirdFlock_Unregister() {
    ParamList_Free(flock_params);
    flock_params = nullptr;
    TaskType_DeleteAndClear(&BirdFlock_Type);
}
