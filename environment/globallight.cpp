// The global light: ambient light, fog, sky and water colours over the time
// of day, published to the renderers once per viewport and frame.
#include "environment/globallight.h"

#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "environment/flatsky.h"
#include "environment/keyframes.h"
#include "game/game.h"
#include "render/light.h"
#include "render/renderobjects.h"
#include "render/texture.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/viewportqtask.h"

// Blends a GlobalLight's keyframe children for one moment and copies the result into the globals
// the renderers read. An edited keyframe settles its category links first and then refreshes its
// parent light. The viewport routine evaluates again only when the camera's time differs from the
// stored currentTime, so writing -FLT_MAX there is how the handlers mark a light's values as
// stale. Publishing works on globallight_current, which the create handler sets and the delete
// handler clears. GlobalLight_Register has to run before a light or keyframe is created, since it
// makes both types and their parameter lists.
EnvironmentLight Environment_Light;
FogSettings Environment_Fog = {{0.0f, 0.0f, 0.0f}, 0.0f, 0, {0, 0, 0}};
float GlobalLight_Colour[3] = {0.0f, 0.0f, 0.0f};

// Undefined until registration; the keyframe handlers test for that before they ask whether their
// parent is a global light.
static uint16_t globallight_type = QTASK_TYPE_UNDEFINED;
static uint16_t globallight_keyType = QTASK_TYPE_UNDEFINED;
// One list per type, shared by all its tasks: the GetParameterList handlers hand out the pointer
// and GlobalLight_Unregister frees it.
static ParamList* globallight_params;
static ParamList* globallight_keyParams;
// Not owned. It becomes NULL when the light it points to is deleted; an older light that still
// exists does not take over.
static GlobalLight* globallight_current;
// Keeps a keyframe's update from recursing when its parent updates keyframes in turn.
static int32_t globallight_updating;

// The keyframe parameter names, built at registration ("Ambient color terrain", ...).
constexpr int32_t GLOBALLIGHT_NAME = 48;
// The longest name, "Ambient color object category 4", needs 31 characters and the terminator, so
// it fits in 48.
static char globallight_names[GLOBALLIGHT_CATEGORIES][4][GLOBALLIGHT_NAME];

static const float globallight_identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// These casts rely on the QTask being the first member of both structs; a field placed before it
// would break the handlers.
static GlobalLight* GlobalLight_Of(QTask* task) { return reinterpret_cast<GlobalLight*>(task); }
static GlobalLightKeyframe* GlobalLightKeyframe_Of(QTask* task) { return reinterpret_cast<GlobalLightKeyframe*>(task); }

static void GlobalLight_SetRGB(float* out, float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

// With density 0 the white fog colour has no effect yet, because fog is switched on only for a
// density above 0.
static void GlobalLight_DefaultCategory(GlobalLightCategory* c) {
    GlobalLight_SetRGB(c->ambient, 0, 0, 0);
    GlobalLight_SetRGB(c->fogColour, 1, 1, 1);
    c->fogDensity = 0.0f;
    std::memcpy(c->colourScale, globallight_identity, sizeof(c->colourScale));
}

// ---------------------------------------------------------------------------
// GlobalLight handlers

static void GlobalLight_Create(QTask* task, void*) {
    // The new light becomes current at once, replacing the one before it, but holds only these
    // defaults until an evaluation reads its keyframes.
    GlobalLight* light = GlobalLight_Of(task);
    // May be NULL; the evaluation and the viewport routine test for it before they touch the
    // lighting flags.
    light->world = Game_GetCurrentWorld();
    GlobalLight_SetRGB(light->skyColour, 0, 0, 0);
    GlobalLight_SetRGB(light->waterAmbient, 0, 0, 0);
    GlobalLight_SetRGB(light->waterColour, 0, 0, 0);
    light->radiosityIntensity = 1000.0f;
    light->radiosityGamma = 0.8f;
    light->radiosityFadeout = 20.0f;
    light->radiositySoftness = 0.18f;
    for (GlobalLightCategory& c : light->categories) {
        GlobalLight_DefaultCategory(&c);
    }
    // The range starts inside out, minimum above maximum, which stands for no keyframe times known
    // yet.
    light->minTime = FLT_MAX;
    light->maxTime = -FLT_MAX;
    // Differs from an ordinary time of day, so the first viewport pass is sure to evaluate.
    light->currentTime = -FLT_MAX;
    GlobalLight_SetRGB(light->filterAmbient, 0, 0, 0);
    GlobalLight_SetRGB(light->filterScale, 1, 1, 1);
    light->filterGamma = 1.0f;
    light->terrainShadows = 0;
    light->resetFilter = 0;
    // Raised from the start, so the first update hands the filter over without a button press.
    light->updateTextures = 1;
    globallight_current = light;
}

// Deleting a light that is no longer current must leave the pointer to the newer one alone.
static void GlobalLight_Delete(QTask* task, void*) {
    if (globallight_current == GlobalLight_Of(task)) {
        globallight_current = nullptr;
    }
}

// Passed to the Keyframes functions as a callback, which lets them compare times without knowing
// the keyframe struct.
static float GlobalLightKeyframe_Time(const QTask* task) {
    return reinterpret_cast<const GlobalLightKeyframe*>(task)->time;
}

// Runs again at the start of each evaluation, so edited, added or removed keyframes count without
// further bookkeeping.
static void GlobalLight_TimeRange(GlobalLight* light) {
    Keyframes_TimeRange(&light->task, globallight_keyType, GlobalLightKeyframe_Time, &light->minTime, &light->maxTime);
}

/*
GlobalLight_UpdateInternalData: the texture filter on request (reset, then
hand it to the renderer and re-filter the loaded textures), the keyframes'
time range, and a fresh evaluation of the current light at time 0.
*/
static void GlobalLight_UpdateInternalData(QTask* task, void*) {
    GlobalLight* light = GlobalLight_Of(task);
    // Has to come before the updateTextures test: it raises that flag, so a single update both
    // restores the neutral filter and passes it on.
    if (light->resetFilter) {
        GlobalLight_SetRGB(light->filterAmbient, 0, 0, 0);
        GlobalLight_SetRGB(light->filterScale, 1, 1, 1);
        light->filterGamma = 1.0f;
        light->updateTextures = 1;
        light->resetFilter = 0;
    }
    if (light->updateTextures) {
        // The filter must be set before the refresh that uses it. Clearing the flag afterwards
        // keeps the many updates caused by keyframe edits from filtering all textures again.
        Texture_SetFilter(light->filterAmbient[0], light->filterAmbient[1], light->filterAmbient[2],
                          light->filterScale[0], light->filterScale[1], light->filterScale[2], light->filterGamma);
        Texture_Refresh();
        light->updateTextures = 0;
    }
    // If this light is the current one, the test below now succeeds and it is evaluated afresh. If
    // another light is current, that one is evaluated only when its time is not 0 already.
    light->currentTime = -FLT_MAX;
    GlobalLight_TimeRange(light);
    if (globallight_current != nullptr && globallight_current->currentTime != 0.0f) {
        // Time 0 holds only until the next viewport pass, which puts the camera's time back.
        globallight_current->currentTime = 0.0f;
        GlobalLight_Evaluate(globallight_current);
    }
}

static void GlobalLight_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = globallight_params; }

// ---------------------------------------------------------------------------
// Evaluation

static void GlobalLight_TakeKey(GlobalLight* light, const GlobalLightKeyframe* k) {
    // Used where there is nothing to blend: the light becomes an exact copy of the keyframe's
    // values.
    std::memcpy(light->skyColour, k->skyColour, sizeof(light->skyColour));
    std::memcpy(light->waterAmbient, k->waterAmbient, sizeof(light->waterAmbient));
    std::memcpy(light->waterColour, k->waterColour, sizeof(light->waterColour));
    for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) {
        // Takes the whole category with its colour scale. The link stays behind, as the keyframe
        // has already settled it into these values.
        light->categories[c] = k->categories[c].light;
    }
}

// With a = 0.2, b = 0.6 and f = 0.25 the result is 0.2 + 0.25 * 0.4 = 0.3. The function does not
// clamp f.
static void GlobalLight_Lerp3(float* out, const float* a, const float* b, float f) {
    for (int i = 0; i < 3; i++) {
        out[i] = a[i] + f * (b[i] - a[i]);
    }
}

/*
GlobalLight_Evaluate: the keyframe at the current time, else a linear blend
of the nearest keyframes below and above it (the colour scales are the
lower keyframe's), else the nearest one on the only side there is.
*/
void GlobalLight_Evaluate(GlobalLight* light) {
    // Lowered here and raised again by the viewport routine once the new values are published,
    // provided the world's lighting is watched.
    if (light->world != nullptr) {
        light->world->lightingUpdate = 0;
    }
    GlobalLight_TimeRange(light);
    const float t = light->currentTime;
    const GlobalLightKeyframe* first =
        reinterpret_cast<const GlobalLightKeyframe*>(Task_FindChild(&light->task, globallight_keyType));
    // Without keyframes the light goes black and fogless instead of keeping old values; the colour
    // scales stay as they were.
    if (first == nullptr) {
        for (GlobalLightCategory& c : light->categories) {
            GlobalLight_SetRGB(c.ambient, 0, 0, 0);
            GlobalLight_SetRGB(c.fogColour, 0, 0, 0);
            c.fogDensity = 0.0f;
        }
        GlobalLight_SetRGB(light->skyColour, 0, 0, 0);
        GlobalLight_SetRGB(light->waterAmbient, 0, 0, 0);
        GlobalLight_SetRGB(light->waterColour, 0, 0, 0);
        return;
    }
    // One keyframe, or several at the same time, leave no interval to blend over, so the first
    // child applies at any time of day.
    if (light->minTime == light->maxTime) {
        GlobalLight_TakeKey(light, first);
        return;
    }
    const KeyframeBracket keys = Keyframes_Find(&light->task, globallight_keyType, GlobalLightKeyframe_Time, t);
    const GlobalLightKeyframe* k0 = reinterpret_cast<const GlobalLightKeyframe*>(keys.below);
    const GlobalLightKeyframe* k1 = reinterpret_cast<const GlobalLightKeyframe*>(keys.above);
    // Outside the keyframes' range the nearest one is held, with no wrap from the end of the day
    // to its start. With keyframes at 6 and 18, time 20 has nothing above it and takes the values
    // of 18.
    if (keys.exact != nullptr || k0 == nullptr || k1 == nullptr) {
        // Keyframes whose times do not compare (NaN) are on no side: the first one stands in.
        const QTask* taken = keys.exact != nullptr ? keys.exact : (k0 != nullptr ? keys.below : keys.above);
        GlobalLight_TakeKey(light, taken != nullptr ? reinterpret_cast<const GlobalLightKeyframe*>(taken) : first);
        return;
    }
    // The share of the way from the lower to the upper keyframe. With keyframes at 6 and 18, time
    // 9 gives 0.25, and fog densities 100 and 200 blend to 125.
    const float f = keys.f;
    for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) {
        const GlobalLightCategory& a = k0->categories[c].light;
        const GlobalLightCategory& b = k1->categories[c].light;
        GlobalLightCategory& out = light->categories[c];
        GlobalLight_Lerp3(out.ambient, a.ambient, b.ambient, f);
        GlobalLight_Lerp3(out.fogColour, a.fogColour, b.fogColour, f);
        out.fogDensity = a.fogDensity + f * (b.fogDensity - a.fogDensity);
        // A matrix therefore changes in one step when the time reaches the next keyframe, while
        // the colours move smoothly.
        std::memcpy(out.colourScale, a.colourScale, sizeof(out.colourScale));
    }
    GlobalLight_Lerp3(light->skyColour, k0->skyColour, k1->skyColour, f);
    GlobalLight_Lerp3(light->waterAmbient, k0->waterAmbient, k1->waterAmbient, f);
    GlobalLight_Lerp3(light->waterColour, k0->waterColour, k1->waterColour, f);
}

// Changes only the light's own values; the renderers see them after the next viewport pass, and
// that pass first replaces the time with the camera's if they differ.
void GlobalLight_SetTime(float time) {
    if (globallight_current != nullptr && time != globallight_current->currentTime) {
        globallight_current->currentTime = time;
        GlobalLight_Evaluate(globallight_current);
    }
}

GlobalLight* GlobalLight_GetCurrent() { return globallight_current; }

// One category as the renderers read it.
static void GlobalLight_PublishCategory(EnvironmentCategoryLight* out, const GlobalLightCategory& c) {
    // Scales the density on the way out: a keyframe density of 100 is published as 0.05. The
    // colour scale is not copied here, since the caller publishes it as a pointer.
    std::memcpy(out->ambient, c.ambient, sizeof(out->ambient));
    std::memcpy(out->fogColour, c.fogColour, sizeof(out->fogColour));
    out->fogDensity = c.fogDensity * GLOBALLIGHT_FOG_SCALE;
}

/*
GlobalLight_ViewportRoutine: the camera's time of day, the flat skies' time,
then the terrain and category lights, the fog, the sky colour and the
ambient light for the renderers.
*/
void GlobalLight_ViewportRoutine(FirstPersonView* camera) {
    // Without a current light the published globals keep their last values and the flat skies get
    // no new time.
    GlobalLight* light = globallight_current;
    if (light == nullptr) {
        return;
    }
    const float time = camera != nullptr ? camera->timeOfDay : 0.0f;
    // Also true after a handler has set currentTime to -FLT_MAX, which is how edits and deleted
    // keyframes reach the screen.
    if (time != light->currentTime) {
        light->currentTime = time;
        GlobalLight_Evaluate(light);
    }
    FlatSky_SetTime(light->currentTime);

    EnvironmentLight& out = Environment_Light;
    // Category 0 goes out twice, as the terrain entry and as the first entry of the category
    // table, so both must come from the same source.
    GlobalLight_PublishCategory(&out.terrain, light->categories[0]);
    for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) {
        GlobalLight_PublishCategory(&out.categories[c], light->categories[c]);
        // Points into the light's own category instead of copying nine floats, so readers depend
        // on this light staying in existence.
        out.colourScales[c] = light->categories[c].colourScale;
    }
    std::memcpy(out.skyColour, light->skyColour, sizeof(out.skyColour));
    out.published = 1;

    // The object renderers' fog and flat colour follow the terrain.
    std::memcpy(Environment_Fog.colour, out.terrain.fogColour, sizeof(Environment_Fog.colour));
    Environment_Fog.density = out.terrain.fogDensity;
    // The switch follows the density: zero or a negative value turns the fog off. colourBytes is
    // not touched here.
    Environment_Fog.enabled = out.terrain.fogDensity > 0.0f ? 1 : 0;
    std::memcpy(GlobalLight_Colour, out.terrain.ambient, sizeof(GlobalLight_Colour));
    // Objects are lit with the first object category's ambient colour.
    std::memcpy(Scene_GetLights()->ambient, out.categories[1].ambient, sizeof(Scene_GetLights()->ambient));
    // The scene's lights above are filled in either case; only the call into the renderer depends
    // on graphics being on.
    if (App_IsGraphicsEnabled()) {
        Light_SetAmbient(out.categories[1].ambient);
    }
    // The flag goes up once after an evaluation has lowered it, and only if the world's lighting
    // is watched. Doing this last means the new light is already published.
    if (light->world != nullptr && !light->world->lightingUpdate && light->world->lightingWatched) {
        light->world->lightingUpdate = 1;
    }
}

// ---------------------------------------------------------------------------
// GlobalLightKeyframe handlers

static void GlobalLightKeyframe_Create(QTask* task, void*) {
    // New keyframes begin unlinked, with white sky and water colours and the default light in each
    // category.
    GlobalLightKeyframe* k = GlobalLightKeyframe_Of(task);
    GlobalLight_SetRGB(k->skyColour, 1, 1, 1);
    GlobalLight_SetRGB(k->waterAmbient, 0, 0, 0);
    GlobalLight_SetRGB(k->waterColour, 1, 1, 1);
    // Keyframes that are still at this default all share time 0, and a light that has only such
    // children takes the first.
    k->time = 0.0f;
    k->previousTime = 0.0f;
    for (GlobalLightKeyframeCategory& c : k->categories) {
        GlobalLight_DefaultCategory(&c.light);
        c.link = -1;
    }
    k->linkAllSliders = 0;
}

// Every linked category takes the values of the category it follows; the
// passes let chains of links settle. Links outside the table are ignored.
static void GlobalLightKeyframe_SettleLinks(GlobalLightKeyframe* k) {
    // A chain against the loop's direction moves one step per pass. With 0 following 1, 1
    // following 2, 2 following 3 and 3 following 4, category 0 holds the values of 4 after the
    // fourth pass.
    for (int pass = 0; pass < GLOBALLIGHT_LINK_PASSES; pass++) {
        for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) {
            const int32_t link = k->categories[c].link;
            if (link >= 0 && link < GLOBALLIGHT_CATEGORIES && link != c) {
                // Overwrites the follower's own values for good: after the link is removed the
                // copied ones remain.
                k->categories[c].light = k->categories[link].light;
            }
        }
    }
}

/*
GlobalLightKeyframe_UpdateInternalData: Link All Sliders toggles between
every category following the one before it and no links; the links settle
before the parent light is brought up to date, so that the light is
evaluated with the linked values.
*/
static void GlobalLightKeyframe_UpdateInternalData(QTask* task, void*) {
    GlobalLightKeyframe* k = GlobalLightKeyframe_Of(task);
    if (k->linkAllSliders) {
        // Category 1's link stands for the state of them all: if it already follows category 0 the
        // button removes the links, otherwise it sets them.
        const bool chain = k->categories[1].link != 0;
        for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) {
            // When chaining, categories 0 to 4 get links -1, 0, 1, 2 and 3, so category 0 keeps
            // its own values and the others end up with them.
            k->categories[c].link = chain ? c - 1 : -1;
        }
        // Lowered at once, or the next update would toggle the links back.
        k->linkAllSliders = 0;
    }
    GlobalLightKeyframe_SettleLinks(k);
    k->previousTime = k->time;
    // The links are settled even in a nested update; only the step up to the parent is left out.
    if (globallight_updating) {
        return;
    }
    QTask* parent = task->parent;
    // A keyframe may have no parent or one of another type, and the cast in the light's handler
    // needs a real GlobalLight.
    if (parent != nullptr && globallight_type != QTASK_TYPE_UNDEFINED && TaskType_IsA(parent->type, globallight_type)) {
        globallight_updating = 1;
        GlobalLight_UpdateInternalData(parent, nullptr);
        globallight_updating = 0;
    }
}

static void GlobalLightKeyframe_Delete(QTask* task, void*) {
    QTask* parent = task->parent;
    if (parent != nullptr && globallight_type != QTASK_TYPE_UNDEFINED && TaskType_IsA(parent->type, globallight_type)) {
        // Only marks the parent as stale. If it is the current light, the next viewport pass finds
        // a different time and evaluates it.
        GlobalLight_Of(parent)->currentTime = -FLT_MAX;
    }
}

static void GlobalLightKeyframe_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = globallight_keyParams;
}

// ---------------------------------------------------------------------------
// Registration

static void GlobalLight_BuildParams() {
    // The two flag sets differ only in PARAM_FLAG_SAVE. Push buttons go without it, as their
    // fields are lowered again once handled.
    const uint8_t save = PARAM_FLAG_SAVE | 6;
    const uint8_t button = 6;
    ParamList* p = ParamList_Create(10);
    // Each entry reaches its field by byte offset from the start of the task, so the ParamType
    // must match the field's C++ type.
    ParamList_Add(p, "Radiosity intensity ", ParamType_GetReal32(), offsetof(GlobalLight, radiosityIntensity), save,
                  nullptr);
    ParamList_Add(p, "Radiosity gamma", ParamType_GetReal32(), offsetof(GlobalLight, radiosityGamma), save, nullptr);
    ParamList_Add(p, "Radiosity fadeout", ParamType_GetReal32(), offsetof(GlobalLight, radiosityFadeout), save,
                  nullptr);
    // ParamList_AddRanged takes the offset first and the name third, unlike ParamList_Add, and
    // ends with the lower and upper limit.
    ParamList_AddRanged(p, offsetof(GlobalLight, radiositySoftness), ParamType_GetReal32(),
                        "Radiosity dirlight softness", save, 0.02, 0.3);
    ParamList_Add(p, "Radiosity terrain shadows", ParamType_GetBool8(), offsetof(GlobalLight, terrainShadows), save,
                  nullptr);
    ParamList_Add(p, "Texture filter ambient colour", ParamType_GetRGB(), offsetof(GlobalLight, filterAmbient), save,
                  nullptr);
    ParamList_Add(p, "Texture filter scale", ParamType_GetRGB(), offsetof(GlobalLight, filterScale), save, nullptr);
    ParamList_AddRanged(p, offsetof(GlobalLight, filterGamma), ParamType_GetReal32(), "Texture filter gamma", save,
                        0.1, 10.0);
    ParamList_Add(p, "Update textures", ParamType_GetPushButton(), offsetof(GlobalLight, updateTextures), button,
                  nullptr);
    ParamList_Add(p, "Reset texture filter", ParamType_GetPushButton(), offsetof(GlobalLight, resetFilter), button,
                  nullptr);
    globallight_params = p;

    ParamList* k = ParamList_Create(40);
    ParamList_Add(k, "Link All Sliders", ParamType_GetPushButton(), offsetof(GlobalLightKeyframe, linkAllSliders),
                  button, nullptr);
    for (int c = 0; c < GLOBALLIGHT_CATEGORIES; c++) {
        char suffix[32];
        if (c == 0) {
            std::snprintf(suffix, sizeof(suffix), "terrain");
        } else {
            std::snprintf(suffix, sizeof(suffix), "object category %d", c);
        }
        char(&n)[4][GLOBALLIGHT_NAME] = globallight_names[c];
        std::snprintf(n[0], GLOBALLIGHT_NAME, "Ambient color %s", suffix);
        std::snprintf(n[1], GLOBALLIGHT_NAME, "Fog color %s", suffix);
        std::snprintf(n[2], GLOBALLIGHT_NAME, "Fog density %s", suffix);
        std::snprintf(n[3], GLOBALLIGHT_NAME, "Link setting %s", suffix);
        // Byte offset of category c within the keyframe; the member offsets below are added to it,
        // so category 2 starts two whole entries after the array.
        const int base = int(offsetof(GlobalLightKeyframe, categories)) + c * int(sizeof(GlobalLightKeyframeCategory));
        ParamList_Add(k, n[0], ParamType_GetRGB(), base + int(offsetof(GlobalLightKeyframeCategory, light.ambient)),
                      save, nullptr);
        ParamList_Add(k, n[1], ParamType_GetRGB(), base + int(offsetof(GlobalLightKeyframeCategory, light.fogColour)),
                      save, nullptr);
        ParamList_Add(k, n[2], ParamType_GetReal32(),
                      base + int(offsetof(GlobalLightKeyframeCategory, light.fogDensity)), save, nullptr);
        ParamList_Add(k, n[3], ParamType_GetInt32(), base + int(offsetof(GlobalLightKeyframeCategory, link)), save,
                      nullptr);
    }
    ParamList_Add(k, "Sky color", ParamType_GetRGB(), offsetof(GlobalLightKeyframe, skyColour), save, nullptr);
    ParamList_Add(k, "Water ambient", ParamType_GetRGB(), offsetof(GlobalLightKeyframe, waterAmbient), save, nullptr);
    ParamList_Add(k, "Water color", ParamType_GetRGB(), offsetof(GlobalLightKeyframe, waterColour), save, nullptr);
    ParamList_Add(k, "Time", ParamType_GetReal32(), offsetof(GlobalLightKeyframe, time), save, nullptr);
    globallight_keyParams = k;
}

void GlobalLight_Register() {
    // Both types derive directly from QTask and must exist before handlers can be attached to
    // them.
    globallight_type = TaskType_Create(0, int32_t(sizeof(GlobalLight)), "GlobalLight", QTask_GetTypeID());
    globallight_keyType =
        TaskType_Create(0, int32_t(sizeof(GlobalLightKeyframe)), "GlobalLightKeyframe", QTask_GetTypeID());
    const uint16_t updateEvent = Param_GetUpdateInternalDataEvent();
    const uint16_t listEvent = Param_GetParameterListEvent();
    TaskType_SetHandler(globallight_type, QTASK_EVENT_CREATE, GlobalLight_Create);
    TaskType_SetHandler(globallight_type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandlerNoArg(globallight_type, QTASK_EVENT_DELETE, GlobalLight_Delete);
    TaskType_SetHandler(globallight_type, updateEvent, GlobalLight_UpdateInternalData);
    TaskType_SetHandler(globallight_type, listEvent, GlobalLight_GetParameterList);
    TaskType_SetHandler(globallight_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(globallight_keyType, QTASK_EVENT_CREATE, GlobalLightKeyframe_Create);
    TaskType_SetHandlerNoArg(globallight_keyType, QTASK_EVENT_DELETE, GlobalLightKeyframe_Delete);
    TaskType_SetHandler(globallight_keyType, updateEvent, GlobalLightKeyframe_UpdateInternalData);
    TaskType_SetHandler(globallight_keyType, listEvent, GlobalLightKeyframe_GetParameterList);
    TaskType_SetHandler(globallight_keyType, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    GlobalLight_BuildParams();
    // From here on the routine takes part in drawing, and it returns at once while no light is
    // current.
    ViewportQTask_AddDrawRoutine(GlobalLight_ViewportRoutine);
    globallight_current = nullptr;
    // Takes published back to 0 and the colour scale pointers back to NULL, so nothing remains
    // from an earlier registration.
    Environment_Light = EnvironmentLight{};
}

void GlobalLight_Unregister() {
    // Removed first, so that no viewport pass runs this code while its lists and types are being
    // taken down.
    ViewportQTask_RemoveDrawRoutine(GlobalLight_ViewportRoutine);
    ParamList_Free(globallight_keyParams);
    ParamList_Free(globallight_params);
    globallight_keyParams = globallight_params = nullptr;
    TaskType_DeleteAndClear(&globallight_keyType);
    TaskType_DeleteAndClear(&globallight_type);
    globallight_current = nullptr;
}

uint16_t GlobalLight_GetTypeID() { return globallight_type; }
uint16_t GlobalLightKeyframe_GetTypeID() { return globallight_keyType; }
