// Water bodies: the Water and WaterLayer task types, the water list, the
// surface function, ripples, spray, the gameplay queries and the level
// plane's traces.
#include "environment/water.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/indexedpool.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/resource.h"
#include "environment/billboard.h"
#include "environment/terrain.h"
#include "environment/waterrender.h"
#include "game/game.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"
#include "world/physicsobj.h"
#include "world/worldquery.h"

namespace {

constexpr int WATER_PARAMS = 30;
constexpr int WATERLAYER_PARAMS = 4;
constexpr uint8_t WATER_PARAM_FLAGS = 7;
// The draw queue bodies are drawn in.
constexpr int32_t WATER_DRAW_QUEUE = 14;
constexpr float WATER_TWO_PI = 6.2831855f;
constexpr float WATER_DEGREES = 0.017453292f;
// The trace's material: entry 2 of the world's material table.
constexpr int WATER_TRACE_MATERIAL = 2;
// Spray: ticks per time unit, gravity (metres per time unit squared, halved)
// and the apex time per unit of rising speed (1 / 9.81).
constexpr float WATER_SPRAY_TICKS = 15.0f;
constexpr float WATER_SPRAY_HALF_GRAVITY = 4.905f;
constexpr float WATER_SPRAY_APEX = 0.10193679f;
constexpr int WATER_LARGE_SPLASH_PARTICLES = 7;
// Disturbances: one ripple per this distance (world units), unless half a
// ripple's life has passed.
constexpr double WATER_DISTURB_DISTANCE = 12288.0;
constexpr double WATER_SPLASH_DISTANCE = 6144.0;
// The finite-difference step of a body without layers (that of one default
// layer, 100 m): the ripple test needs a step even when no wave defines one.
constexpr float WATER_DEFAULT_STEP = 100.0f * 40.96f;

uint16_t water_type = QTASK_TYPE_UNDEFINED;
uint16_t water_layerType = QTASK_TYPE_UNDEFINED;
ParamList* water_params;
ParamList* water_layerParams;
QTaskList* water_list;

// The body being evaluated (Water_PrepareLayers .. Water_ClearCurrent).
struct WaterEvaluation {
    Water* body;
    const WaterLayer* layers[WATER_MAX_LAYERS];
    int32_t layerCount;
    float time;
    float step;
};
WaterEvaluation water_eval;

// The last throttled ripple: where, at which tick, and half its life.
struct WaterThrottle {
    int32_t any;  // 0 until the first ripple: the first one is never throttled
    Vec3d point;
    int32_t tick;
    int32_t halfDuration;
};
WaterThrottle water_lastDisturb;
WaterThrottle water_lastSplash;

RandomState water_random;

Water* Water_Of(QTask* task) { return reinterpret_cast<Water*>(task); }
WaterLayer* WaterLayer_Of(QTask* task) { return reinterpret_cast<WaterLayer*>(task); }

float Water_HalfSide(const Water* water) { return water->size * WATER_UNITS_PER_METRE; }

void Water_SetRGB(float* out, float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list

QTaskList* Water_GetList() { return water_list; }

Water* Water_GetBody(int index) {
    if (water_list == nullptr || index < 0 || index >= water_list->count) {
        return nullptr;
    }
    return Water_Of(water_list->items[index]);
}

// ---------------------------------------------------------------------------
// The surface function

/*
Water_PrepareLayers: the body becomes current with its first four layers;
the time advances half a unit per second at 30 steps a second; the
finite-difference step is one hundredth of the mean wavelength. A body
without layers (or with a mean wavelength that is not positive) takes the
step of one default layer, so that its ripples are still sampled and its
normal stays a number.
*/
void Water_PrepareLayers(Water* water) {
    water_eval = WaterEvaluation{};
    water_eval.body = water;
    water_eval.time = static_cast<float>(Flow_GetStepCount()) / 60.0f;
    float sum = 0.0f;
    for (QTask* child = Task_FindChild(&water->obj.obj.task, water_layerType);
         child != nullptr && water_eval.layerCount < WATER_MAX_LAYERS;
         child = Task_FindNextSibling(child, water_layerType)) {
        const WaterLayer* layer = WaterLayer_Of(child);
        water_eval.layers[water_eval.layerCount++] = layer;
        sum += layer->frequency;
    }
    float step = water_eval.layerCount > 0 ? sum / static_cast<float>(water_eval.layerCount) * 40.96f : 0.0f;
    if (!(step > 0.0f) || !std::isfinite(step)) {
        step = WATER_DEFAULT_STEP;
    }
    water_eval.step = step;
}

void Water_ClearCurrent() { water_eval = WaterEvaluation{}; }

Water* Water_GetCurrent() { return water_eval.body; }

// A ripple's ring height at distance r from its centre.
static inline float Water_RippleHeight(const WaterRipple* ripple, float r) {
    if (r > ripple->innerRadius && r < ripple->outerRadius && r > ripple->deadRadius) {
        return (1.0f - std::cos((r - ripple->innerRadius) * WATER_TWO_PI / (2.0f * ripple->halfWidth))) *
               ripple->amplitude;
    }
    return 0.0f;
}

/*
Water_EvalSurface: three heights at once (the point and one step along x
and along y) for the finite-difference normal: the sum of the layers' sine
waves, faded with the view depth, plus the ring ripples whose squares hold
all three points (tested against the ripples' bounding rectangle first).
*/
void Water_EvalSurface(float x, float y, float z, float viewDepth, WaterSurfaceSample* out) {
    const Water* water = water_eval.body;
    if (water == nullptr) {
        *out = WaterSurfaceSample{-z, 0.0f, {0.0f, 0.0f, 1.0f}};
        return;
    }
    const float s = water_eval.step;
    const float depthFade = viewDepth * water->fadeFactor;
    const float f = 1.0f / (depthFade > 1.0f ? depthFade : 1.0f);
    float h0 = 0.0f, h1 = 0.0f, h2 = 0.0f;
    for (int i = 0; i < water_eval.layerCount; i++) {
        const WaterLayer* layer = water_eval.layers[i];
        const float a = f * layer->amplitude;
        const float base = (x * layer->sinAngle + y * layer->cosAngle) + water->phaseOffset;
        const float shift = water_eval.time * layer->speed;
        h0 += a * std::sin(base * layer->k + shift);
        h1 += a * std::sin((base + s * layer->sinAngle) * layer->k + shift);
        h2 += a * std::sin((base + s * layer->cosAngle) * layer->k + shift);
    }
    const float* b = water->rippleBounds;
    if (water->ripples != nullptr && IndexedPool_Count(water->ripples) > 0 && x >= b[0] && x + s <= b[2] &&
        y >= b[1] && y + s <= b[3]) {
        const int count = IndexedPool_Count(water->ripples);
        for (int i = 0; i < count; i++) {
            const WaterRipple* ripple = static_cast<const WaterRipple*>(IndexedPool_Get(water->ripples, i));
            const float R = ripple->outerRadius;
            const float cx = ripple->relative[0], cy = ripple->relative[1];
            if (x < cx - R || x + s > cx + R || y < cy - R || y + s > cy + R) {
                continue;
            }
            const float dx = x - cx, dy = y - cy;
            h0 += Water_RippleHeight(ripple, std::sqrt(dx * dx + dy * dy));
            h1 += Water_RippleHeight(ripple, std::sqrt((dx + s) * (dx + s) + dy * dy));
            h2 += Water_RippleHeight(ripple, std::sqrt(dx * dx + (dy + s) * (dy + s)));
        }
    }
    out->depth = h0 - z;
    out->seeThrough = 0.0f;
    if (WaterRender_GetDetail() != 0) {
        const double ground = Terrain_SampleHeight(x + water->position.x, y + water->position.y);
        const double D = std::fabs(double(h0) + water->position.z - ground);
        const double A = double(water->absorption) * WATER_UNITS_PER_METRE;
        out->seeThrough = D <= A && A > 0.0 ? static_cast<float>(1.0 - D / A) : 0.0f;
    }
    float n[3] = {-s * (h1 - h0), -s * (h2 - h0), s * s};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0.0f && std::isfinite(length)) {
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    } else {
        n[0] = n[1] = 0.0f;
        n[2] = 1.0f;
    }
    std::memcpy(out->normal, n, sizeof(n));
}

// ---------------------------------------------------------------------------
// Ripples

int Water_GetRippleCount(const Water* water) {
    return water->ripples != nullptr ? IndexedPool_Count(water->ripples) : 0;
}

WaterRipple* Water_GetRipple(const Water* water, int position) {
    if (position < 0 || position >= Water_GetRippleCount(water)) {
        return nullptr;
    }
    return static_cast<WaterRipple*>(IndexedPool_Get(water->ripples, position));
}

static void Water_WidenBounds(Water* water, const WaterRipple* ripple) {
    float* b = water->rippleBounds;
    const float r = ripple->largestRadius;
    const float x = ripple->relative[0], y = ripple->relative[1];
    b[0] = x - r < b[0] ? x - r : b[0];
    b[1] = y - r < b[1] ? y - r : b[1];
    b[2] = x + r > b[2] ? x + r : b[2];
    b[3] = y + r > b[3] ? y + r : b[3];
}

void Water_UpdateRippleBounds(Water* water) {
    water->rippleBounds[0] = water->rippleBounds[1] = WATER_NO_BOUND;
    water->rippleBounds[2] = water->rippleBounds[3] = -WATER_NO_BOUND;
    for (int i = 0; i < Water_GetRippleCount(water); i++) {
        Water_WidenBounds(water, Water_GetRipple(water, i));
    }
}

// The ripple's amplitude and ring at the body's tick; 1 when its life is
// over (the caller frees it).
static int Water_UpdateRipple(const Water* water, WaterRipple* ripple) {
    const float a = static_cast<float>(water->tick - ripple->startTick) / static_cast<float>(ripple->duration);
    ripple->amplitude = (1.0f - a) * ripple->startAmplitude;
    ripple->outerRadius = ripple->halfWidth + a * (ripple->largestRadius - ripple->halfWidth);
    ripple->innerRadius = ripple->outerRadius - 2.0f * ripple->halfWidth;
    return water->tick - ripple->startTick >= ripple->duration;
}

/*
Water_AddRipple: a full set gives up its oldest ripple first. The new one
starts at the body's tick and is updated once, so that it is drawn at once.
*/
int32_t Water_AddRipple(Water* water, const Vec3d* point, float startAmplitude, float largestRadius,
                        float deadRadius) {
    if (water->ripples == nullptr) {
        return WATER_RIPPLE_TICKS;
    }
    if (IndexedPool_Count(water->ripples) >= WATER_MAX_RIPPLES) {
        int oldest = 0;
        for (int i = 1; i < IndexedPool_Count(water->ripples); i++) {
            if (Water_GetRipple(water, i)->startTick < Water_GetRipple(water, oldest)->startTick) {
                oldest = i;
            }
        }
        IndexedPool_FreeItem(water->ripples, oldest);
        Water_UpdateRippleBounds(water);
    }
    WaterRipple* ripple = static_cast<WaterRipple*>(IndexedPool_Alloc(water->ripples));
    ripple->position = *point;
    ripple->relative[0] = static_cast<float>(point->x - water->position.x);
    ripple->relative[1] = static_cast<float>(point->y - water->position.y);
    ripple->relative[2] = static_cast<float>(point->z - water->position.z);
    ripple->deadRadius = deadRadius;
    ripple->startAmplitude = startAmplitude;
    ripple->largestRadius = largestRadius;
    ripple->halfWidth = 0.2f * largestRadius;
    ripple->startTick = water->tick;
    ripple->duration = WATER_RIPPLE_TICKS;
    Water_UpdateRipple(water, ripple);
    Water_WidenBounds(water, ripple);
    return ripple->duration;
}

// A throttled ripple: added when the point is farther than `distance` from
// the last one of the same memory, or half that ripple's life has passed.
static void Water_ThrottledRipple(WaterThrottle* memory, Water* water, const Vec3d* point, double distance,
                                  float startAmplitude, float largestRadius, float deadRadius) {
    const double dx = point->x - memory->point.x, dy = point->y - memory->point.y, dz = point->z - memory->point.z;
    const bool far = std::sqrt(dx * dx + dy * dy + dz * dz) > distance;
    if (memory->any && !far && !(water->tick > memory->tick + memory->halfDuration)) {
        return;
    }
    const int32_t duration = Water_AddRipple(water, point, startAmplitude, largestRadius, deadRadius);
    memory->any = 1;
    memory->point = *point;
    memory->tick = water->tick;
    memory->halfDuration = duration / 2;
}

void Water_Disturb(const Vec3d* point, int index, int strength) {
    Water* water = Water_GetBody(index);
    if (water == nullptr || point == nullptr) {
        return;
    }
    const float k = static_cast<float>(strength + 1);
    Water_ThrottledRipple(&water_lastDisturb, water, point, WATER_DISTURB_DISTANCE, k * 204.8f, k * 16384.0f,
                          6144.0f);
}

// ---------------------------------------------------------------------------
// Spray

int Water_GetSprayCount(const Water* water) { return water->spray != nullptr ? IndexedPool_Count(water->spray) : 0; }

WaterSpray* Water_GetSpray(const Water* water, int position) {
    if (position < 0 || position >= Water_GetSprayCount(water)) {
        return nullptr;
    }
    return static_cast<WaterSpray*>(IndexedPool_Get(water->spray, position));
}

static WaterSpray* Water_NewSpray(Water* water) {
    if (water->spray == nullptr) {
        return nullptr;
    }
    WaterSpray* p = static_cast<WaterSpray*>(IndexedPool_Alloc(water->spray));
    std::memset(p, 0, sizeof(*p));
    return p;
}

static Texture* Water_SplashSprite() { return D3DMesh_GetEffectTexture(D3DMESH_EFFECT_SPLASH); }

/*
Water_Splash (large): seven particles rising from just below the surface at
the point, staggered by 8 ticks and shifted toward the camera; the seventh
is invisible. Then a ripple, larger on large bodies, without throttling.
*/
void Water_Splash(const Vec3d* point, int index) {
    Water* water = Water_GetBody(index);
    if (water == nullptr || point == nullptr) {
        return;
    }
    WaterSurfaceSample sample;
    Water_PrepareLayers(water);
    Water_EvalSurface(static_cast<float>(point->x - water->position.x),
                      static_cast<float>(point->y - water->position.y), 0.0f, 0.0f, &sample);
    Water_ClearCurrent();
    const float z = static_cast<float>(double(sample.depth) + water->position.z - 2048.0);
    for (int i = 0; i < WATER_LARGE_SPLASH_PARTICLES; i++) {
        const float r1 = static_cast<float>(Random_Fraction(&water_random));
        const float r2 = static_cast<float>(Random_Fraction(&water_random));
        WaterSpray* p = Water_NewSpray(water);
        if (p == nullptr) {
            break;
        }
        p->x = static_cast<float>(point->x);
        p->y = static_cast<float>(point->y);
        p->z = z;
        p->growth = 0.05f * (1.0f + 0.5f * (0.5f - r1));
        p->rise = 16.0f * (1.0f + 0.3f * (0.5f - r2));
        p->startWidth = p->width = 3.0f;
        p->startHeight = p->height = 0.0f;
        p->sprite = Water_SplashSprite();
        p->fade = 1;
        p->shift = static_cast<float>(i) * 819.2f;
        p->opacityFactor = 1.0f - static_cast<float>(i / 6);
        p->topOpacity = p->bottomOpacity = 1.0f;
        p->startTick = water->tick + 8 * i;
    }
    if (water->size > 10.0f) {
        Water_AddRipple(water, point, 6144.0f, 81920.0f, 0.0f);
    } else {
        Water_AddRipple(water, point, 1228.8f, 40960.0f, 0.0f);
    }
}

/*
Water_Splash (small): one small particle at the spray point, rising with
the root of the strength; strong hits also ring the surface at the hit
point, throttled like disturbances (2 m apart) with a memory of their own.
A hit on anything but a body has no spray pool and throws nothing.
*/
void Water_Splash(const TraceResult* hit, const Vec3d* sprayPoint, float strength, Texture* sprite) {
    if (hit == nullptr || sprayPoint == nullptr || hit->object == nullptr || water_type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(hit->object->type, water_type)) {
        return;
    }
    Water* water = Water_Of(hit->object);
    // A negative strength would give a rising speed that is not a number.
    const float power = strength > 0.0f ? strength : 0.0f;
    WaterSpray* p = Water_NewSpray(water);
    if (p != nullptr) {
        p->x = static_cast<float>(sprayPoint->x);
        p->y = static_cast<float>(sprayPoint->y);
        p->z = static_cast<float>(sprayPoint->z);
        p->rise = std::sqrt(power) * 1.2f;
        p->growth = p->rise * 0.02f;
        p->startWidth = p->width = 0.005f;
        p->startHeight = p->height = 0.05f;
        p->sprite = sprite;
        p->fade = 0;
        p->shift = 0.0f;
        p->opacityFactor = p->topOpacity = p->bottomOpacity = 1.0f;
        p->startTick = water->tick;
    }
    if (strength > 2.0f) {
        Water_ThrottledRipple(&water_lastSplash, water, &hit->point, WATER_SPLASH_DISTANCE, 409.6f, 20480.0f, 0.0f);
    }
}

// One particle at the body's tick; 1 when it fell below its start level.
static int Water_AdvanceSpray(const Water* water, WaterSpray* p) {
    const float T = static_cast<float>(water->tick - p->startTick) / WATER_SPRAY_TICKS;
    if (T <= 0.0f) {
        return 0;
    }
    p->width = T * p->growth + p->startWidth;
    p->height = T * p->rise - WATER_SPRAY_HALF_GRAVITY * T * T + p->startHeight;
    if (p->fade) {
        const float P = p->rise * WATER_SPRAY_APEX;
        // A particle that does not rise is past its apex at once.
        const float past = T - P > 0.0f ? T - P : 0.0f;
        const float bottom = P > 0.0f ? 1.0f - 1.5f * past / P : 0.0f;
        p->bottomOpacity = bottom > 0.0f ? bottom : 0.0f;
    }
    return p->height < 0.0f;
}

// ---------------------------------------------------------------------------
// Queries

/*
Water_FindContaining: the first body whose square strictly holds the point
(and that is not far below it) decides when the point is under its
surface; a point above it goes on to the next body.
*/
int Water_FindContaining(const Vec3d* point, float* depth, int* index) {
    for (int i = 0; water_list != nullptr && i < water_list->count; i++) {
        Water* water = Water_Of(water_list->items[i]);
        const double h = Water_HalfSide(water);
        const Vec3d& P = water->position;
        if (!(point->z < P.z + WATER_HEIGHT_RANGE) || !(point->x > P.x - h && point->x < P.x + h) ||
            !(point->y > P.y - h && point->y < P.y + h)) {
            continue;
        }
        WaterSurfaceSample sample;
        Water_PrepareLayers(water);
        Water_EvalSurface(static_cast<float>(point->x - P.x), static_cast<float>(point->y - P.y),
                          static_cast<float>(point->z - P.z), 0.0f, &sample);
        Water_ClearCurrent();
        if (sample.depth > 0.0f) {
            if (depth != nullptr) {
                *depth = sample.depth;
            }
            *index = i;
            return 1;
        }
    }
    *index = -1;
    return 0;
}

/*
Water_TraceLinesHandler: the level plane z = position z, ignoring the
waves; a segment crossing it within the square (border included) hits it
from above or below. A segment lying in the plane does not cross it.
*/
void Water_TraceLinesHandler(QTask* task, void* data) {
    Water* water = Water_Of(task);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    const Vec3d& P = water->position;
    const double h = Water_HalfSide(water);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& S = q->starts[i];
        const Vec3d& E = q->ends[i];
        const double a = S.z - P.z, b = E.z - P.z;
        if ((a > 0.0 && b > 0.0) || (a < 0.0 && b < 0.0) || S.z == E.z) {
            continue;
        }
        const double t = (P.z - S.z) / (E.z - S.z);
        const Vec3d C{S.x + t * (E.x - S.x), S.y + t * (E.y - S.y), S.z + t * (E.z - S.z)};
        if (!(C.x >= P.x - h && C.x <= P.x + h && C.y >= P.y - h && C.y <= P.y + h)) {
            continue;
        }
        const double distance =
            std::sqrt((C.x - S.x) * (C.x - S.x) + (C.y - S.y) * (C.y - S.y) + (C.z - S.z) * (C.z - S.z));
        TraceResult& R = q->results[i];
        if (R.hit && !(distance < R.distance)) {
            continue;
        }
        R.object = task;
        R.point = C;
        R.localPoint = Vec3{float(C.x - P.x), float(C.y - P.y), 0.0f};
        R.localNormal = Vec3{0.0f, 0.0f, 1.0f};
        R.normal = Vec3{0.0f, 0.0f, 1.0f};
        R.backMaterial = water->world != nullptr ? CubeWorld_GetMaterial(water->world, WATER_TRACE_MATERIAL) : nullptr;
        R.frontMaterial = nullptr;
        R.nearTie = 0;
        R.hit = 1;
        R.distance = distance;
    }
}

// ---------------------------------------------------------------------------
// Water handlers

// The values derived from the parameters, and the sphere the world files the body by.
static void Water_UpdateDerived(Water* water) {
    water->fadeFactor = water->fadeout * 0.000244140625f;
    water->phaseOffset = water->size * 8192.0f;
    water->uvFactor = 1.0f / (water->uvScale * WATER_UNITS_PER_METRE);
    water->obj.obj.position = water->position;
    water->obj.obj.radius = Water_HalfSide(water);
}

static void Water_CreateHandler(QTask* task, void*) {
    Water* water = Water_Of(task);
    const size_t base = offsetof(Water, world);
    std::memset(reinterpret_cast<uint8_t*>(water) + base, 0, sizeof(Water) - base);
    DynCubeObj_Init(&water->obj);
    water->obj.drawQueue = WATER_DRAW_QUEUE;
    water->world = Game_GetCurrentWorld();
    water->size = 10.0f;
    water->detail = 0.2f;
    water->alpha = 1.0f;
    water->uvScale = 1.0f;
    water->envScale = 0.5f;
    water->fadeout = 0.005f;
    Water_SetRGB(water->diffuse, 0.1f, 0.1f, 0.0f);
    Water_SetRGB(water->specular, 0.1f, 0.1f, 0.0f);
    water->absorption = 3.5f;
    water->maxReflectionCos = 0.0f;
    water->cubemap = 1;
    water->envResolution = 128;
    water->liveMap.orientation = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    water->liveMap.viewScale = 1.0f;
    water->contentSky = 1;
    LevelExpression_Init(&water->mapIndex);
    Water_UpdateDerived(water);
    Water_UpdateRippleBounds(water);
    if (water->world != nullptr) {
        CubeWorld_Insert(&water->obj, &water->position, water->world, Water_HalfSide(water));
    }
    water->ripples = IndexedPool_Create(WATER_MAX_RIPPLES, sizeof(WaterRipple), alignof(WaterRipple),
                                        WATER_MAX_RIPPLES, 1);
    water->spray = IndexedPool_Create(WATER_SPRAY_GROW, sizeof(WaterSpray), alignof(WaterSpray), WATER_SPRAY_GROW, 1);
    QTaskList_Add(water_list, task);
    water->pendingLoad = 1;
}

static void Water_FreeTexture(WaterTextureSlot* slot) {
    if (slot->loaded) {
        if (App_IsGraphicsEnabled() && Direct3D.device != nullptr) {
            Texture_DeAlloc(&slot->texture);
        }
        slot->loaded = 0;
    }
    std::memset(&slot->texture, 0, sizeof(slot->texture));
}

static void Water_DeleteHandler(QTask* task, void*) {
    Water* water = Water_Of(task);
    LevelExpression_Free(&water->mapIndex);
    QTaskList_RemoveIfPresent(water_list, task);
    if (water_eval.body == water) {
        Water_ClearCurrent();
    }
    if (water->ripples != nullptr) {
        IndexedPool_Destroy(water->ripples);
        water->ripples = nullptr;
    }
    if (water->spray != nullptr) {
        IndexedPool_Destroy(water->spray);
        water->spray = nullptr;
    }
    if (water->world != nullptr && DynCubeObj_IsFiled(&water->obj)) {
        CubeWorld_Remove(water->world, &water->obj);
    }
    for (WaterTextureSlot& slot : water->textures) {
        Water_FreeTexture(&slot);
    }
    Water_ReleaseEnvmaps(water);
}

// The level's removal from its world: the body leaves the world it is filed in.
static void Water_RemoveHandler(QTask* task, void*) {
    Water* water = Water_Of(task);
    if (water->world != nullptr && DynCubeObj_IsFiled(&water->obj)) {
        CubeWorld_Remove(water->world, &water->obj);
    }
}

/*
Water_RunHandler: ripples age (and end), spray particles fly (and end below
their start level), the map index expression is evaluated; then the tick.
*/
static void Water_RunHandler(QTask* task, void*) {
    Water* water = Water_Of(task);
    bool boundsChanged = false;
    for (int i = Water_GetRippleCount(water) - 1; i >= 0; i--) {
        if (Water_UpdateRipple(water, Water_GetRipple(water, i))) {
            IndexedPool_FreeItem(water->ripples, i);
            boundsChanged = true;
        }
    }
    if (boundsChanged) {
        Water_UpdateRippleBounds(water);
    }
    for (int i = Water_GetSprayCount(water) - 1; i >= 0; i--) {
        if (Water_AdvanceSpray(water, Water_GetSpray(water, i))) {
            IndexedPool_FreeItem(water->spray, i);
        }
    }
    if (water->mapIndex.source != nullptr && water->mapIndex.source[0] != '\0') {
        if (!LevelExpression_IsValid(&water->mapIndex)) {
            LevelExpression_Compile(&water->mapIndex, task);
        }
        const double value = LevelExpression_Evaluate(&water->mapIndex, task);
        // A value that is not a number or outside 32 bits selects no map.
        water->selectedMap = std::isfinite(value) && std::fabs(value) < 2147483647.0 ? static_cast<int32_t>(value)
                                                                                     : -1;
    }
    water->tick++;
}

/*
Water_EnterHandler: the surface through the render method "DrawWater",
then every spray particle as a billboard in the frame's sorted list,
shifted toward the camera and keyed by its depth along the view.
*/
static void Water_EnterHandler(QTask* task, void*) {
    Water* water = Water_Of(task);
    const TransContext* camera = TransContext_GetActive();
    if (camera == nullptr) {
        return;
    }
    WaterDrawRequest request{};
    request.surface = Water_EvalSurface;
    request.envmap = Water_ChooseEnvmap(water);
    request.diffuse = water->diffuse;
    request.specular = water->specular;
    request.relativePosition[0] = static_cast<float>(water->position.x - camera->position.x);
    request.relativePosition[1] = static_cast<float>(water->position.y - camera->position.y);
    request.relativePosition[2] = static_cast<float>(water->position.z - camera->position.z);
    request.uvFactor = water->uvFactor;
    request.envScale = water->envScale;
    request.detail = water->detail;
    request.alpha = water->alpha;
    request.maxReflectionCos = water->maxReflectionCos;
    request.halfSide = Water_HalfSide(water);
    for (int k = 0; k < WATER_TEXTURE_SLOTS; k++) {
        request.textures[k] = water->textures[k].loaded ? &water->textures[k].texture : nullptr;
    }
    const int32_t method = WaterRender_GetMethod();
    Water_PrepareLayers(water);
    if (method >= 0) {
        RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, &request);
    }
    Water_ClearCurrent();
    // Spray is drawn back to front with the frame's other translucent items;
    // without an open sorted list (no frame being drawn) it is not drawn.
    if (!SortRender_IsOpen()) {
        return;
    }
    const float* F = &camera->rotation[6];
    for (int i = 0; i < Water_GetSprayCount(water); i++) {
        const WaterSpray* p = Water_GetSpray(water, i);
        const double P[3] = {p->x - F[0] * p->shift - camera->position.x, p->y - F[1] * p->shift - camera->position.y,
                             p->z - camera->position.z};
        const float key = static_cast<float>(P[0] * F[0] + P[1] * F[1] + P[2] * F[2]);
        BillboardRecord* b =
            static_cast<BillboardRecord*>(SortRender_AddItem(Billboard_Draw, sizeof(BillboardRecord), key));
        if (b == nullptr) {
            break;
        }
        for (int c = 0; c < 3; c++) {
            b->centre[c] = static_cast<float>(P[c] * TRANSCONTEXT_DEVICE_SCALE);
            b->colour[c] = 1.0f;
        }
        b->width = p->width * WATER_UNITS_PER_METRE;
        b->height = p->height * WATER_UNITS_PER_METRE;
        b->sprite = p->sprite;
        b->topAlpha = p->topOpacity * p->opacityFactor;
        b->bottomAlpha = p->bottomOpacity * p->opacityFactor;
    }
}

/*
Water_UpdateTexture: the name is pinned to the mission's textures folder
under its last path component. A file that is neither a loaded resource nor
on disk is flagged missing and nothing is loaded; the designer's name stays,
so that saving the level does not lose it.
*/
static void Water_UpdateTexture(WaterTextureSlot* slot) {
    slot->fileName[WATER_NAME - 1] = '\0';
    if (slot->fileName[0] != '\0' && std::strstr(slot->fileName, WATER_NOT_FOUND) == nullptr) {
        const char* base = slot->fileName;
        for (const char* p = slot->fileName; *p != '\0'; p++) {
            if (*p == '/' || *p == '\\') {
                base = p + 1;
            }
        }
        char pinned[WATER_NAME + 32];
        std::snprintf(pinned, sizeof(pinned), "MISSION:textures/%s", base);
        pinned[WATER_NAME - 1] = '\0';
        std::memcpy(slot->fileName, pinned, WATER_NAME);
    }
    if (slot->fileName[0] == '\0') {
        Water_FreeTexture(slot);
        slot->missing = 0;
    } else if (std::strcmp(slot->fileName, slot->previousName) != 0) {
        if (std::strstr(slot->fileName, WATER_NOT_FOUND) != nullptr ||
            (!Resource_Exists(slot->fileName) && !File_Exists(slot->fileName))) {
            Water_FreeTexture(slot);
            slot->missing = 1;
        } else {
            Water_FreeTexture(slot);
            slot->missing = 0;
            Texture_Load(slot->fileName, nullptr, &slot->texture);
            slot->loaded = 1;
        }
    }
    std::memcpy(slot->previousName, slot->fileName, sizeof(slot->previousName));
}

static void Water_UpdateInternalDataHandler(QTask* task, void*) {
    Water* water = Water_Of(task);
    if (WaterRender_GetDetail() == 0) {
        for (WaterTextureSlot& slot : water->textures) {
            Water_UpdateTexture(&slot);
        }
    }
    Water_UpdateEnvmaps(water);
    Water_UpdateDerived(water);
    if (water->world != nullptr) {
        CubeWorld_Move(&water->position, &water->obj, water->world, Water_HalfSide(water));
    }
    LevelExpression_Compile(&water->mapIndex, task);
}

static void Water_PhysicsObjHitHandler(QTask*, void* data) {
    if (data != nullptr) {
        static_cast<PhysicsObjHitMessage*>(data)->answer = 1;
    }
}

static void Water_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = water_params; }

// ---------------------------------------------------------------------------
// WaterLayer handlers

static void WaterLayer_CreateHandler(QTask* task, void*) {
    WaterLayer* layer = WaterLayer_Of(task);
    layer->frequency = 100.0f;
    layer->amplitudeMetres = 0.0f;
    layer->speed = 1.0f;
    layer->angle = 0.0f;
    layer->sinAngle = 0.0f;
    layer->cosAngle = 1.0f;
    layer->k = WATER_TWO_PI / (layer->frequency * WATER_UNITS_PER_METRE);
    layer->amplitude = 0.0f;
}

/*
WaterLayer_UpdateInternalData: the angle's sine and cosine, the wave number
of the wavelength and the amplitude in world units. A wavelength that is not
positive would give an infinite wave number: that layer does not vary in
space.
*/
static void WaterLayer_UpdateInternalDataHandler(QTask* task, void*) {
    WaterLayer* layer = WaterLayer_Of(task);
    layer->sinAngle = std::sin(layer->angle * WATER_DEGREES);
    layer->cosAngle = std::cos(layer->angle * WATER_DEGREES);
    const float k = WATER_TWO_PI / (layer->frequency * WATER_UNITS_PER_METRE);
    layer->k = layer->frequency > 0.0f && std::isfinite(k) ? k : 0.0f;
    layer->amplitude = layer->amplitudeMetres * WATER_UNITS_PER_METRE;
}

static void WaterLayer_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = water_layerParams; }

// ---------------------------------------------------------------------------
// Registration

static void Water_BuildParams() {
    const int real = ParamType_GetReal32(), rgb = ParamType_GetRGB(), flag = ParamType_GetBool8();
    const int button = ParamType_GetPushButton(), integer = ParamType_GetInt32();
    const uint8_t f = WATER_PARAM_FLAGS;
    ParamList* p = water_params = ParamList_Create(WATER_PARAMS);
    ParamList_Add(p, "Position", ParamType_GetObjectPos(), offsetof(Water, position), f, nullptr);
    ParamList_Add(p, "Size", real, offsetof(Water, size), f, nullptr);
    ParamList_Add(p, "Detail", real, offsetof(Water, detail), f, nullptr);
    ParamList_Add(p, "Alpha", real, offsetof(Water, alpha), f, nullptr);
    ParamList_Add(p, "UV Scale", real, offsetof(Water, uvScale), f, nullptr);
    ParamList_Add(p, "Env Scale", real, offsetof(Water, envScale), f, nullptr);
    ParamList_Add(p, "Fadeout", real, offsetof(Water, fadeout), f, nullptr);
    ParamList_Add(p, "Texture", ParamType_GetString256(), offsetof(Water, textures[0].fileName), f, nullptr);
    ParamList_Add(p, "Envmap", ParamType_GetString256(), offsetof(Water, textures[1].fileName), f, nullptr);
    ParamList_Add(p, "Diffuse Color", rgb, offsetof(Water, diffuse), f, nullptr);
    ParamList_Add(p, "Specular Color", rgb, offsetof(Water, specular), f, nullptr);
    ParamList_Add(p, "Absorption length (depth) (m)", real, offsetof(Water, absorption), f, nullptr);
    ParamList_Add(p, "Max Reflection Angle (cos)", real, offsetof(Water, maxReflectionCos), f, nullptr);
    ParamList_Add(p, "Cubemap", flag, offsetof(Water, cubemap), f, nullptr);
    ParamList_Add(p, "Plain env. map file", ParamType_GetString16(), offsetof(Water, plainEnvMapFile), f, nullptr);
    ParamList_Add(p, "Resolution of the environmental map", integer, offsetof(Water, envResolution), f, nullptr);
    ParamList_Add(p, "Camera position", ParamType_GetObjectPos(), offsetof(Water, liveMap.position), f, nullptr);
    ParamList_Add(p, "Camera orientation", ParamType_GetReal32x9(), offsetof(Water, liveMap.orientation), f, nullptr);
    ParamList_Add(p, "FOV", real, offsetof(Water, liveMap.viewScale), f, nullptr);
    ParamList_Add(p, "Sky", flag, offsetof(Water, contentSky), f, nullptr);
    ParamList_Add(p, "Terrain", flag, offsetof(Water, contentTerrain), f, nullptr);
    ParamList_Add(p, "Rigid objects", flag, offsetof(Water, contentRigid), f, nullptr);
    ParamList_Add(p, "Forests", flag, offsetof(Water, contentForests), f, nullptr);
    ParamList_Add(p, "Spline objects", flag, offsetof(Water, contentSplines), f, nullptr);
    ParamList_Add(p, "Rebuild env. map", button, offsetof(Water, rebuildEnvMap), f, nullptr);
    ParamList_Add(p, "Environmental map number", integer, offsetof(Water, envMapNumber), f, nullptr);
    ParamList_Add(p, "Save env. map", button, offsetof(Water, saveEnvMap), f, nullptr);
    ParamList_Add(p, "Resource list", ParamType_GetString16(), offsetof(Water, resourceList), f, nullptr);
    ParamList_Add(p, "Make resource file", button, offsetof(Water, makeResourceFile), f, nullptr);
    ParamList_Add(p, "Environmental map index", ParamType_GetVarString(), offsetof(Water, mapIndex.source), f,
                  nullptr);

    ParamList* l = water_layerParams = ParamList_Create(WATERLAYER_PARAMS);
    ParamList_Add(l, "Frequency", real, offsetof(WaterLayer, frequency), f, nullptr);
    ParamList_Add(l, "Amplitude", real, offsetof(WaterLayer, amplitudeMetres), f, nullptr);
    ParamList_Add(l, "Speed", real, offsetof(WaterLayer, speed), f, nullptr);
    ParamList_Add(l, "Angle", real, offsetof(WaterLayer, angle), f, nullptr);
}

/*
Water_Register: both types, the class flag traces find bodies by, the
water list, the throttle memories and the spray generator's fixed seed.
*/
void Water_Register() {
    water_type = TaskType_Create(0, int32_t(sizeof(Water)), "Water", DynCubeObj_GetTypeID());
    TaskType_ReserveFlag(WATER_CLASS_FLAG);
    TaskType_SetFlags(water_type, WATER_CLASS_FLAG);
    const uint16_t t = water_type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Water_CreateHandler);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, Water_DeleteHandler);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Water_RunHandler);
    TaskType_SetHandler(t, QTASK_EVENT_ENTER, Water_EnterHandler);
    TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, Water_TraceLinesHandler);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Water_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Water_UpdateInternalDataHandler);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    if (PhysicsObj_GetHitEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(t, PhysicsObj_GetHitEvent(), Water_PhysicsObjHitHandler);
    }
    // The body files itself at creation and leaves its world when the level does.
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(t, DynCubeObjRegister_Event, QTask_Nothing);
    }
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(t, DynCubeObjRemove_Event, Water_RemoveHandler);
    }

    water_layerType = TaskType_Create(0, int32_t(sizeof(WaterLayer)), "WaterLayer", QTask_GetTypeID());
    const uint16_t l = water_layerType;
    TaskType_SetHandler(l, QTASK_EVENT_CREATE, WaterLayer_CreateHandler);
    TaskType_SetHandlerNoArg(l, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(l, Param_GetParameterListEvent(), WaterLayer_GetParameterList);
    TaskType_SetHandler(l, Param_GetUpdateInternalDataEvent(), WaterLayer_UpdateInternalDataHandler);
    TaskType_SetHandler(l, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);

    Water_BuildParams();
    water_list = QTaskList_New(WATER_MAX_BODIES);
    water_eval = WaterEvaluation{};
    water_lastDisturb = WaterThrottle{};
    water_lastSplash = WaterThrottle{};
    water_random = RandomState{0xC8CFD964u, 0x9B9BF756u, 0x166A76CDu};
}

void Water_Unregister() {
    ParamList_Free(water_layerParams);
    ParamList_Free(water_params);
    water_layerParams = water_params = nullptr;
    if (water_list != nullptr) {
        QTaskList_Delete(water_list);
        water_list = nullptr;
    }
    water_eval = WaterEvaluation{};
    TaskType_DeleteAndClear(&water_layerType);
    TaskType_DeleteAndClear(&water_type);
}

uint16_t Water_GetTypeID() { return water_type; }
uint16_t WaterLayer_GetTypeID() { return water_layerType; }
