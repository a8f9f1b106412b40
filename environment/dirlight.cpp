// Directional lights: sun and moon over the time of day, their renderer
// records, hard shadows and the sun sprite.
#include "environment/dirlight.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/mathlib.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "environment/keyframes.h"
#include "game/game.h"
#include "menus/gfxoptions.h"
#include "render/lensflare.h"
#include "render/light.h"
#include "render/renderobjects.h"
#include "render/qvertex.h"
#include "render/shadowvolume.h"
#include "render/strip.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"
#include "world/viewportqtask.h"

// Turns timed keyframes into the state of each directional light and hands it to the renderer, the
// shadow code and a screen sprite. Keyframes are child tasks of a light. Whenever the time differs
// from the one a light was last evaluated for, the keyframes around it are blended into the
// light's direction and two colours. The viewport routine drives this: it sets the camera's time
// on every listed light, then copies the results into renderer records, the last light in the list
// becoming the current sun. Edits to a light or keyframe take the same path at time 0, and the
// viewport routine returns the lights to the camera's time later. A light's currentTime of
// -FLT_MAX marks its result as stale.
static uint16_t dirlight_type = QTASK_TYPE_UNDEFINED;
static uint16_t dirlight_keyType = QTASK_TYPE_UNDEFINED;
// Both lists are built once at registration, shared by all tasks of their type through the
// parameter list handlers, and freed at unregistration.
static ParamList* dirlight_params;
static ParamList* dirlight_keyParams;
// The directional lights in creation order.
static std::vector<Dirlight*> dirlight_list;
// The record published last: the current directional light.
static Lightsource* dirlight_current;
// Keeps a keyframe's update from recursing through its parent.
static int32_t dirlight_updating;

// The sun quad: bilinear, depth-tested without writes (the ground hides it), additive.
constexpr uint32_t DIRLIGHT_SPRITE_FLAGS = STRIP_BILINEAR | STRIP_DEPTH_TEST | STRIP_ADD;

// The cast relies on the task record lying at the very start of a Dirlight; the keyframe cast
// below needs the same of its own type.
static Dirlight* Dirlight_Of(QTask* task) { return reinterpret_cast<Dirlight*>(task); }
static DirlightKeyframe* DirlightKeyframe_Of(QTask* task) { return reinterpret_cast<DirlightKeyframe*>(task); }
static bool Dirlight_Is(const QTask* task) {
    // The test for an undefined type keeps a task from being matched before registration or after
    // unregistration. Types derived from Dirlight are accepted too.
    return task != nullptr && dirlight_type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, dirlight_type);
}

// ---------------------------------------------------------------------------
// Pure helpers

int32_t Dirlight_HardShadowSwitch(int32_t option, int32_t lightSwitch, int32_t stencilSupported) {
    // Any non-zero inputs are folded to exactly 1, so options 2, 1 and 1 give 1, while a single
    // zero gives 0.
    return option && lightSwitch && stencilSupported ? 1 : 0;
}

// v made unit length; a zero or non-finite vector becomes (0, 0, 1).
static void Dirlight_Normalise(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length also takes this branch. Components so
    // large that their squares overflow give an infinite length and end here as well. An ordinary
    // vector such as (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    if (!(length > 1e-12f) || !std::isfinite(length)) {
        v[0] = v[1] = 0.0f;
        v[2] = 1.0f;
        return;
    }
    for (int i = 0; i < 3; i++) v[i] /= length;
}

// The output must be a different array from both inputs, since its first components are written
// while the later ones still read a and b.
static void Dirlight_Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

/*
Dirlight_TurnDirection: a turned toward b about a x b by f times the angle
between them. Both are normalised first. When they are opposite, a x b
vanishes: the turn then runs over the zenith, about a x (0, 0, 1) (about
a x (1, 0, 0) when a itself is vertical), so a sun going from east to west
passes overhead instead of turning about no axis at all.
*/
void Dirlight_TurnDirection(const float* a, const float* b, float f, float* out) {
    // Working on copies leaves the keyframes' own vectors unnormalised and lets out be the same
    // array as a or b.
    float u[3] = {a[0], a[1], a[2]};
    float w[3] = {b[0], b[1], b[2]};
    Dirlight_Normalise(u);
    Dirlight_Normalise(w);
    float dot = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // would return NaN and spoil the whole direction.
    dot = dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot);
    float axis[3];
    Dirlight_Cross(u, w, axis);
    float axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A cross product this short means the vectors are parallel or opposite, and dividing by its
    // length would give a meaningless axis. The sign of the dot product tells the two cases apart;
    // parallel vectors need no turn, so u is returned for any f.
    if (axisLength < 1e-6f) {
        if (dot > 0.0f) {
            std::memcpy(out, u, sizeof(u));
            return;
        }
        const float up[3] = {0.0f, 0.0f, 1.0f};
        const float east[3] = {1.0f, 0.0f, 0.0f};
        // The 0.999 limit keeps the chosen helper vector well away from u, so the new axis is
        // never near zero length. From (1, 0, 0) to (-1, 0, 0) the axis becomes (0, -1, 0), and f
        // = 0.5 gives (0, 0, 1), straight overhead.
        Dirlight_Cross(u, std::fabs(u[2]) < 0.999f ? up : east, axis);
        axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    }
    for (int i = 0; i < 3; i++) axis[i] /= axisLength;
    // The angle grows evenly with f, so the light moves at constant angular speed between two
    // keyframes. From (1, 0, 0) to (0, 0, 1) with f = 0.5 the turn is 45 degrees and the result
    // about (0.707, 0, 0.707).
    const float angle = f * std::acos(dot);
    const float c = std::cos(angle), s = std::sin(angle);
    float side[3];
    Dirlight_Cross(axis, u, side);
    // The axis is perpendicular to u, so Rodrigues' rotation loses its third term.
    for (int i = 0; i < 3; i++) out[i] = u[i] * c + side[i] * s;
    // Removes the small length error left by the rotation, so callers can rely on a unit vector.
    Dirlight_Normalise(out);
}

// Returns 1 only for a non-empty name without "..", slashes, backslashes or colons. "sun.tex"
// passes; "sky/sun.tex" and "C:sun.tex" do not. The ".." test looks anywhere in the name, so
// "a..b" is refused too.
int Dirlight_IsBareFileName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    if (std::strstr(name, "..") != nullptr) {
        return 0;
    }
    for (const char* p = name; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Evaluation and publishing

static void Dirlight_TakeKey(Dirlight* light, const DirlightKeyframe* k) {
    std::memcpy(light->direction, k->direction, sizeof(light->direction));
    // Normalised here because this path bypasses Dirlight_TurnDirection; either way
    // light->direction ends up with unit length.
    Dirlight_Normalise(light->direction);
    std::memcpy(light->frontColour, k->frontColour, sizeof(light->frontColour));
    std::memcpy(light->backColour, k->backColour, sizeof(light->backColour));
}

static float DirlightKeyframe_Time(const QTask* task) { return reinterpret_cast<const DirlightKeyframe*>(task)->time; }

// Refreshes minTime and maxTime from the keyframe children. Dirlight_Evaluate calls it each time,
// so added, removed or retimed keyframes are taken into account.
static void Dirlight_TimeRange(Dirlight* light) {
    Keyframes_TimeRange(&light->obj.obj.task, dirlight_keyType, DirlightKeyframe_Time, &light->minTime,
                        &light->maxTime);
}

// Computes direction and colours for light->currentTime, which the caller must have set first. It
// changes only the light and its world's flag; the renderer record follows in Dirlight_PublishAll.
void Dirlight_Evaluate(Dirlight* light) {
    if (light->world != nullptr) {
        // Lowering the flag here is what allows Dirlight_PublishAll to raise it again, so a world
        // is notified after a new evaluation and not on each frame with an unchanged time.
        light->world->lightingUpdate = 0;
    }
    Dirlight_TimeRange(light);
    const float t = light->currentTime;
    const DirlightKeyframe* first =
        reinterpret_cast<const DirlightKeyframe*>(Task_FindChild(&light->obj.obj.task, dirlight_keyType));
    // A light without keyframes goes black but still gets a valid unit direction, pointing
    // straight up.
    if (first == nullptr) {
        for (int i = 0; i < 3; i++) {
            light->frontColour[i] = light->backColour[i] = 0.0f;
        }
        light->direction[0] = light->direction[1] = 0.0f;
        light->direction[2] = 1.0f;
        return;
    }
    // A single keyframe, or several at one time, leaves no interval to blend over, so the first
    // child is used as it is.
    if (light->minTime == light->maxTime) {
        Dirlight_TakeKey(light, first);
        return;
    }
    const KeyframeBracket keys = Keyframes_Find(&light->obj.obj.task, dirlight_keyType, DirlightKeyframe_Time, t);
    // Either side can be null, as when no keyframe lies on that side of the time; the one that
    // does exist is then held without blending.
    const DirlightKeyframe* k0 = reinterpret_cast<const DirlightKeyframe*>(keys.below);
    const DirlightKeyframe* k1 = reinterpret_cast<const DirlightKeyframe*>(keys.above);
    if (keys.exact != nullptr || k0 == nullptr || k1 == nullptr) {
        // Keyframes whose times do not compare (NaN) are on no side: the first one stands in.
        const QTask* taken = keys.exact != nullptr ? keys.exact : (k0 != nullptr ? keys.below : keys.above);
        Dirlight_TakeKey(light, taken != nullptr ? reinterpret_cast<const DirlightKeyframe*>(taken) : first);
        return;
    }
    // Colours are blended linearly per channel: from 0.2 to 1.0 with f = 0.25 gives 0.4. The
    // direction is turned by angle instead, because a linear blend of two opposite directions
    // would pass through zero.
    const float f = keys.f;
    for (int i = 0; i < 3; i++) {
        light->frontColour[i] = k0->frontColour[i] + f * (k1->frontColour[i] - k0->frontColour[i]);
        light->backColour[i] = k0->backColour[i] + f * (k1->backColour[i] - k0->backColour[i]);
    }
    Dirlight_TurnDirection(k0->direction, k1->direction, f, light->direction);
}

void Dirlight_SetTimeAll(float time) {
    for (Dirlight* light : dirlight_list) {
        // The exact comparison skips lights already evaluated for this time. Setting currentTime
        // to -FLT_MAX therefore forces an evaluation on the next call, which creation, edits and
        // keyframe deletion rely on.
        if (light->currentTime != time) {
            light->currentTime = time;
            Dirlight_Evaluate(light);
        }
    }
}

int32_t Dirlight_Count() { return static_cast<int32_t>(dirlight_list.size()); }
Dirlight* Dirlight_Get(int32_t index) {
    // An index outside the list gives null. Indices follow creation order and shift down when an
    // earlier light is deleted.
    return index >= 0 && index < Dirlight_Count() ? dirlight_list[static_cast<size_t>(index)] : nullptr;
}
// Null until the first publishing, and again after the current light is deleted until
// Dirlight_PublishAll next picks one.
Lightsource* Dirlight_GetCurrentRecord() { return dirlight_current; }

// Every light's record, in creation order; a light without one gets it now.
static void Dirlight_PublishAll() {
    CubeWorld* world = nullptr;
    for (Dirlight* light : dirlight_list) {
        const uint8_t terrain = light->affectsTerrain, objects = light->affectsObjects;
        // An existing record is overwritten in place and then announced with Light_Update, so the
        // pointer kept in light->light and dirlight_current stays the same from frame to frame.
        if (light->light != nullptr) {
            Lightsource* record = light->light;
            std::memcpy(record->direction, light->direction, sizeof(record->direction));
            std::memcpy(record->colour, light->frontColour, sizeof(record->colour));
            std::memcpy(record->third, light->backColour, sizeof(record->third));
            record->type = terrain;
            record->flag = objects;
            Light_Update(record);
        } else {
            light->light = Light_Add(light->direction, light->frontColour, light->backColour, terrain, objects);
        }
        // Overwritten on each pass, so the light created last ends up as the current one. The
        // world is likewise the last non-null one found.
        dirlight_current = light->light;
        world = light->world != nullptr ? light->world : world;
    }
    // With no lights in the list the loop leaves dirlight_current as it was, which is null once
    // the current light has been deleted.
    Scene_GetLights()->sun = dirlight_current;
    // The flag is raised only if an evaluation has lowered it and lightingWatched is set for that
    // world.
    if (world != nullptr && !world->lightingUpdate && world->lightingWatched) {
        world->lightingUpdate = 1;
    }
}

void Dirlight_ViewportRoutine(FirstPersonView* camera) {
    // The time must be set before publishing, or the records would carry the previous frame's
    // direction and colours. Without a camera the lights stand at time 0.
    Dirlight_SetTimeAll(camera != nullptr ? camera->timeOfDay : 0.0f);
    Dirlight_PublishAll();
}

// ---------------------------------------------------------------------------
// The sprite

static void Dirlight_ReleaseSprite(Dirlight* light) {
    // Does nothing when no sprite is loaded, so it can be called repeatedly. The texture itself is
    // released only while graphics are enabled; the record and the flag are cleared in both cases.
    if (light->textureLoaded) {
        if (App_IsGraphicsEnabled()) {
            Texture_DeAlloc(&light->sprite);
        }
        std::memset(&light->sprite, 0, sizeof(light->sprite));
        light->textureLoaded = 0;
    }
}

/*
Dirlight_LoadSprite: the Sun/Moon Texture from the common textures folder.
The name must be a bare file name: a name that climbs out of the folder or
names another device is refused with a warning and nothing is loaded.
*/
static void Dirlight_LoadSprite(Dirlight* light) {
    // The old sprite goes first, so an empty, refused or missing new name leaves the light with no
    // sprite rather than the earlier one.
    Dirlight_ReleaseSprite(light);
    char name[DIRLIGHT_TEXTURE_NAME];
    std::memcpy(name, light->textureName, sizeof(name));
    // The stored name may fill its array without a terminator; ending the copy here keeps the
    // string functions below within bounds.
    name[sizeof(name) - 1] = '\0';
    if (name[0] == '\0') {
        return;
    }
    if (!Dirlight_IsBareFileName(name)) {
        PC_Warning("Dirlight: Sun/Moon Texture '%s' is not a file name in %s; not loaded\n", name,
                   DIRLIGHT_TEXTURE_FOLDER);
        return;
    }
    const std::string path = std::string(DIRLIGHT_TEXTURE_FOLDER) + name;
    if (!File_Exists(path.c_str())) {
        return;
    }
    Texture_Load(path.c_str(), nullptr, &light->sprite);
    light->textureLoaded = 1;
}

// Returns 1 when a quad was registered and 0 when there is no sprite or its position cannot be
// projected. It needs an active TransContext, whose camera position it reads.
int Dirlight_DrawSprite(Dirlight* light) {
    if (!light->textureLoaded) {
        return 0;
    }
    const TransContext* context = TransContext_GetActive();
    const Vec3d& camera = context->position;
    // The point is placed relative to the camera, so moving through the level does not shift the
    // sun; only turning the view does.
    const Vec3d point{camera.x + light->direction[0] * DIRLIGHT_SPRITE_DISTANCE,
                      camera.y + light->direction[1] * DIRLIGHT_SPRITE_DISTANCE,
                      camera.z + light->direction[2] * DIRLIGHT_SPRITE_DISTANCE};
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    if (!TransContext_Project(&point, context, &x, &y, &depth) || !std::isfinite(x) || !std::isfinite(y)) {
        return 0;
    }
    // The size is applied after projection, in screen units: the default 32 reaches 16 to each
    // side of the projected centre, whatever the distance.
    const float h = light->size * 0.5f;
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float* c = light->coloured ? light->frontColour : white;
    // All four corners carry the fixed sprite distance as their depth; the depth returned by the
    // projection is not used.
    const float d = static_cast<float>(DIRLIGHT_SPRITE_DISTANCE);
    QVertex v[4] = {QVertex{x - h, y - h, d, 0.0f, 0.0f, 1.0f, c[0], c[1], c[2]},
                    QVertex{x + h, y - h, d, 1.0f, 0.0f, 1.0f, c[0], c[1], c[2]},
                    QVertex{x - h, y + h, d, 0.0f, 1.0f, 1.0f, c[0], c[1], c[2]},
                    QVertex{x + h, y + h, d, 1.0f, 1.0f, 1.0f, c[0], c[1], c[2]}};
    QVertexStrip strip{QVERTEX_STRIP_QUADS, DIRLIGHT_SPRITE_FLAGS, -1, 4, v};
    // The strip takes its texture from these globals, so they must be set before it is registered.
    // The texture is reset afterwards so that later strips do not pick up the sun.
    QVertex_CurrentTexture = &light->sprite;
    QVertex_CurrentPalette = nullptr;
    QVertex_RegisterStrip(&strip);
    QVertex_CurrentTexture = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// Dirlight handlers

static void Dirlight_Create(QTask* task, void*) {
    Dirlight* light = Dirlight_Of(task);
    DynCubeObj_Init(&light->obj);
    light->world = Game_GetCurrentWorld();
    light->direction[0] = light->direction[1] = 0.0f;
    light->direction[2] = 1.0f;
    for (int i = 0; i < 3; i++) {
        light->frontColour[i] = light->backColour[i] = 0.0f;
    }
    // The renderer record is not made here; Dirlight_PublishAll adds it the first time it meets
    // the light.
    light->light = nullptr;
    light->coloured = 0;
    light->affectsTerrain = 1;
    light->affectsObjects = 1;
    light->hardShadows = Shadow_StencilSupported() ? 1 : 0;
    light->radiosityIntensity = 1.0f;
    light->shadowIntensity = 0.25f;
    // The inverted limits stand for an empty time range until keyframes are scanned.
    light->minTime = FLT_MAX;
    light->maxTime = -FLT_MAX;
    // No ordinary time equals this value, so the first Dirlight_SetTimeAll evaluates the light.
    light->currentTime = -FLT_MAX;
    std::memset(light->textureName, 0, sizeof(light->textureName));
    // Copying one byte less than the array holds, after clearing it, leaves a terminating zero in
    // place.
    std::strncpy(light->textureName, "sun.tex", sizeof(light->textureName) - 1);
    std::memset(&light->sprite, 0, sizeof(light->sprite));
    light->textureLoaded = 0;
    light->size = 32.0f;
    dirlight_list.push_back(light);
    if (light->world != nullptr) {
        // Dirlight_Delete undoes this with the world pointer stored in the light, not with
        // whatever world is current by then.
        CubeWorld_AddAlwaysDrawn(light->world, &light->obj);
    }
}

static void Dirlight_Delete(QTask* task, void*) {
    Dirlight* light = Dirlight_Of(task);
    Dirlight_ReleaseSprite(light);
    if (light->light != nullptr) {
        // The shared pointers are dropped before the record is removed, so neither
        // dirlight_current nor the scene's sun is left pointing at it.
        if (dirlight_current == light->light) {
            dirlight_current = nullptr;
            Scene_GetLights()->sun = nullptr;
        }
        Light_Remove(light->light);
        light->light = nullptr;
    }
    // This compares addresses, not vectors: it is true only when the shadow code refers to this
    // light's own array, which is about to disappear. A direction set by another light is left
    // alone.
    if (Shadow_GetLightDirection() == light->direction) {
        Shadow_SetLightDirection(nullptr);
    }
    for (auto it = dirlight_list.begin(); it != dirlight_list.end(); ++it) {
        if (*it == light) {
            dirlight_list.erase(it);
            break;
        }
    }
    if (light->world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(light->world, &light->obj);
        light->world = nullptr;
    }
}

static void Dirlight_UpdateInternalData(QTask* task, void*) {
    Dirlight* light = Dirlight_Of(task);
    const int32_t hard = Dirlight_HardShadowSwitch(GfxOptions_IsStencilShadows(), light->hardShadows,
                                                   Shadow_StencilSupported());
    // The light's own direction array is passed, the same address that Dirlight_Delete later
    // compares. The evaluation below writes new values into that array in place.
    Shadow_SetState(hard, light->shadowIntensity, light->direction);
    // Marking the light stale makes the call at time 0 evaluate it even if it already stood at 0,
    // so changed keyframes take effect. The other lights are moved to time 0 as well.
    light->currentTime = -FLT_MAX;
    Dirlight_TimeRange(light);
    Dirlight_SetTimeAll(0.0f);
    Dirlight_LoadSprite(light);
}

static void Dirlight_Enter(QTask* task, void*) { Dirlight_DrawSprite(Dirlight_Of(task)); }

static void Dirlight_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = dirlight_params; }

// ---------------------------------------------------------------------------
// DirlightKeyframe handlers

static void DirlightKeyframe_Create(QTask* task, void*) {
    DirlightKeyframe* k = DirlightKeyframe_Of(task);
    k->beta = k->gamma = 0.0f;
    k->direction[0] = 1.0f;
    k->direction[1] = k->direction[2] = 0.0f;
    for (int i = 0; i < 3; i++) {
        k->frontColour[i] = 1.0f;
        k->backColour[i] = 0.0f;
    }
    k->time = 0.0f;
    k->previousTime = 0.0f;
}

/*
DirlightKeyframe_UpdateInternalData: the direction from the two angles, the
parent light brought up to date, the flares told to follow, then every light
evaluated at time 0 and published.
*/
static void DirlightKeyframe_UpdateInternalData(QTask* task, void*) {
    DirlightKeyframe* k = DirlightKeyframe_Of(task);
    Matrix33 m;
    // Subtracting from a full turn reverses the sense of both angles: a beta of 90 degrees enters
    // the matrix as 270. With both angles zero the direction is (1, 0, 0), apart from rounding.
    Matrix_FromAngles(&m, 0.0f, static_cast<float>(2.0 * MATH_PI - k->beta), static_cast<float>(2.0 * MATH_PI - k->gamma));
    k->direction[0] = m.m[0];
    k->direction[1] = m.m[3];
    k->direction[2] = m.m[6];
    k->previousTime = k->time;
    // A nested call still refreshes its own direction and time above, but leaves the parent and
    // the publishing to the outer call.
    if (dirlight_updating) {
        return;
    }
    dirlight_updating = 1;
    QTask* parent = task->parent;
    CubeWorld* world = Game_GetCurrentWorld();
    if (Dirlight_Is(parent)) {
        // The parent is updated only after this keyframe's direction is ready, since its
        // evaluation reads the children. A keyframe under any other kind of parent skips this
        // step.
        Dirlight_UpdateInternalData(parent, nullptr);
        if (Dirlight_Of(parent)->world != nullptr) {
            // The parent's own world takes precedence over the current one for the flare update.
            world = Dirlight_Of(parent)->world;
        }
    }
    Lensflare_UpdateAll(world);
    Dirlight_SetTimeAll(0.0f);
    Dirlight_PublishAll();
    dirlight_updating = 0;
}

static void DirlightKeyframe_Delete(QTask* task, void*) {
    if (Dirlight_Is(task->parent)) {
        // Marks the parent stale, so that the next Dirlight_SetTimeAll works out its state again
        // even when the time has not changed.
        Dirlight_Of(task->parent)->currentTime = -FLT_MAX;
    }
}

static void DirlightKeyframe_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = dirlight_keyParams;
}

// ---------------------------------------------------------------------------
// Registration

static void Dirlight_BuildParams() {
    // One set of flags serves every parameter of both types. The entries refer to fields by byte
    // offset, so an entry must name the field whose layout matches its parameter type: the Bool8
    // switches, for instance, are read as single bytes.
    const uint8_t save = PARAM_FLAG_SAVE | 6;
    ParamList* p = ParamList_Create(8);
    ParamList_Add(p, "Affects terrain", ParamType_GetBool8(), offsetof(Dirlight, affectsTerrain), save, nullptr);
    ParamList_Add(p, "Affects objects", ParamType_GetBool8(), offsetof(Dirlight, affectsObjects), save, nullptr);
    ParamList_Add(p, "Hard shadows", ParamType_GetBool8(), offsetof(Dirlight, hardShadows), save, nullptr);
    ParamList_AddRanged(p, offsetof(Dirlight, radiosityIntensity), ParamType_GetReal32(), "Radiosity intensity", save,
                        0.0, 10.0);
    ParamList_AddRanged(p, offsetof(Dirlight, shadowIntensity), ParamType_GetReal32(), "Shadow intensity", save, 0.0,
                        1.0);
    ParamList_Add(p, "Sun/Moon Texture", ParamType_GetString32(), offsetof(Dirlight, textureName), save, nullptr);
    ParamList_AddRanged(p, offsetof(Dirlight, size), ParamType_GetReal32(), "Sun/Moon Size", save, 1.0, 100.0);
    ParamList_Add(p, "Sun/Moon Colored", ParamType_GetBool8(), offsetof(Dirlight, coloured), save, nullptr);
    dirlight_params = p;

    ParamList* k = ParamList_Create(6);
    ParamList_Add(k, "Beta", ParamType_GetAngle(), offsetof(DirlightKeyframe, beta), save, nullptr);
    ParamList_Add(k, "Gamma", ParamType_GetAngle(), offsetof(DirlightKeyframe, gamma), save, nullptr);
    ParamList_Add(k, "Front Color", ParamType_GetRGB(), offsetof(DirlightKeyframe, frontColour), save, nullptr);
    ParamList_Add(k, "Back Color", ParamType_GetRGB(), offsetof(DirlightKeyframe, backColour), save, nullptr);
    ParamList_Add(k, "Time", ParamType_GetReal32(), offsetof(DirlightKeyframe, time), save, nullptr);
    dirlight_keyParams = k;
}

void Dirlight_Register() {
    dirlight_type = TaskType_Create(0, int32_t(sizeof(Dirlight)), "Dirlight", QTask_GetTypeID());
    dirlight_keyType = TaskType_Create(0, int32_t(sizeof(DirlightKeyframe)), "DirlightKeyframe", QTask_GetTypeID());
    // The event numbers are fetched at run time, so the parameter system must have created its
    // events before this registration runs.
    const uint16_t updateEvent = Param_GetUpdateInternalDataEvent();
    const uint16_t listEvent = Param_GetParameterListEvent();
    TaskType_SetHandler(dirlight_type, QTASK_EVENT_CREATE, Dirlight_Create);
    TaskType_SetHandlerNoArg(dirlight_type, QTASK_EVENT_DELETE, Dirlight_Delete);
    TaskType_SetHandler(dirlight_type, QTASK_EVENT_ENTER, Dirlight_Enter);
    TaskType_SetHandler(dirlight_type, updateEvent, Dirlight_UpdateInternalData);
    TaskType_SetHandler(dirlight_type, listEvent, Dirlight_GetParameterList);
    TaskType_SetHandler(dirlight_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(dirlight_keyType, QTASK_EVENT_CREATE, DirlightKeyframe_Create);
    TaskType_SetHandlerNoArg(dirlight_keyType, QTASK_EVENT_DELETE, DirlightKeyframe_Delete);
    TaskType_SetHandler(dirlight_keyType, updateEvent, DirlightKeyframe_UpdateInternalData);
    TaskType_SetHandler(dirlight_keyType, listEvent, DirlightKeyframe_GetParameterList);
    TaskType_SetHandler(dirlight_keyType, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    Dirlight_BuildParams();
    dirlight_list.clear();
    dirlight_list.reserve(8);
    dirlight_current = nullptr;
    // Added last, when the types, parameter lists and the emptied light list are all in place for
    // the first frame.
    ViewportQTask_AddDrawRoutine(Dirlight_ViewportRoutine);
}

void Dirlight_Unregister() {
    // Taken out first, so no frame can run the routine while the state below is being torn down.
    ViewportQTask_RemoveDrawRoutine(Dirlight_ViewportRoutine);
    ParamList_Free(dirlight_keyParams);
    ParamList_Free(dirlight_params);
    dirlight_keyParams = dirlight_params = nullptr;
    // Only the pointers are dropped. Sprites, renderer records and world entries are released in
    // Dirlight_Delete, so the light tasks should be deleted before this call.
    dirlight_list.clear();
    dirlight_list.shrink_to_fit();
    dirlight_current = nullptr;
    // Types are deleted in the reverse of their creation order, and their variables return to
    // undefined, which makes Dirlight_Is answer false.
    TaskType_DeleteAndClear(&dirlight_keyType);
    TaskType_DeleteAndClear(&dirlight_type);
}

uint16_t Dirlight_GetTypeID() { return dirlight_type; }
uint16_t DirlightKeyframe_GetTypeID() { return dirlight_keyType; }

void Dirlight_Activate(const float* direction, float strength, int32_t shadowSwitch, int32_t shadowsOption) {
    // Sets the shadow state straight from the caller's values, without touching any light in the
    // list. The argument order differs between the two functions: the user's option comes last
    // here but first in Dirlight_HardShadowSwitch.
    Shadow_SetState(Dirlight_HardShadowSwitch(shadowsOption, shadowSwitch, Shadow_StencilSupported()), strength,
                    direction);
}
