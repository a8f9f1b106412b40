// The flat sky: the sky dome, then a cloud plane of scrolling texture layers
// that fade into the fog with distance; dome colours over the time of day.
#include "environment/flatsky.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "environment/globallight.h"
#include "environment/keyframes.h"
#include "environment/skydome.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "render/envmap.h"
#include "render/rigidobjrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cubeworld.h"

// The three type ids stay undefined until the register functions run; child searches and handlers
// in the code below depend on them.
static uint16_t flatsky_type = QTASK_TYPE_UNDEFINED;
static uint16_t flatsky_layerType = QTASK_TYPE_UNDEFINED;
static uint16_t flatsky_keyType = QTASK_TYPE_UNDEFINED;
// Built at registration, handed out by the GetParameterList handlers and freed at unregistration.
static ParamList* flatsky_params;
static ParamList* flatsky_layerParams;
static ParamList* flatsky_keyParams;
// Every flat sky, in creation order.
static std::vector<FlatSky*> flatsky_list;

// The sky is drawn before every other queue.
constexpr int32_t FLATSKY_DRAW_QUEUE = 0;
// Row spacing as a fraction of the distance from the horizon line to the farthest screen corner.
// The last of the 13 rows has index 12, and 12 x 0.08341667 = 1.001, so the strip ends just past
// that corner.
constexpr float FLATSKY_STRIP_STEP = 0.08341667f;
constexpr const char* FLATSKY_TEXTURE_FOLDER = "MISSION:textures/";

// The casts here and in the layer and keyframe code hold only while the task is at the very start
// of each struct.
static FlatSky* FlatSky_Of(QTask* task) { return reinterpret_cast<FlatSky*>(task); }
static FlatSkyLayer* FlatSkyLayer_Of(QTask* task) { return reinterpret_cast<FlatSkyLayer*>(task); }

static void FlatSky_SetRGB(float* out, float r, float g, float b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

// A NaN fails both comparisons and comes out as 0.
static float FlatSky_Clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

// ---------------------------------------------------------------------------
// Keyframes

static float FlatSkyKeyframe_Time(const QTask* task) { return reinterpret_cast<const FlatSkyKeyframe*>(task)->time; }

// Finds the keyframes on either side of the time and blends the five colours channel by channel
// straight into the caller's arrays. FlatSky_ApplyKeyframes passes the sky's own colour fields.
void FlatSkyKeyframe_Interpolate(QTask* task, float time, float* top, float* middle2, float* middle1, float* bottom2,
                                 float* bottom1) {
    // An exact hit serves as both ends of the blend; otherwise the nearest keyframe below and
    // above are used, and either may be missing.
    const KeyframeBracket b = Keyframes_Find(task, flatsky_keyType, FlatSkyKeyframe_Time, time);
    const FlatSkyKeyframe* k0 = reinterpret_cast<const FlatSkyKeyframe*>(b.exact ? b.exact : b.below);
    const FlatSkyKeyframe* k1 = reinterpret_cast<const FlatSkyKeyframe*>(b.exact ? b.exact : b.above);
    if (k0 == nullptr && k1 == nullptr) {
        return;
    }
    // With a keyframe on one side only, that one becomes both ends, so its colours are held
    // unchanged.
    if (k0 == nullptr) k0 = k1;
    if (k1 == nullptr) k1 = k0;
    const float f = b.exact == nullptr ? b.f : 0.0f;
    // The three tables must list the colours in the same order, since one index picks the output
    // and both of its sources.
    float* outs[5] = {top, middle2, middle1, bottom2, bottom1};
    const float* as[5] = {k0->top, k0->middle2, k0->middle1, k0->bottom2, k0->bottom1};
    const float* bs[5] = {k1->top, k1->middle2, k1->middle1, k1->bottom2, k1->bottom1};
    for (int c = 0; c < 5; c++) {
        for (int i = 0; i < 3; i++) {
            // For example, a channel going from 0.2 to 0.6 with f = 0.25 gives 0.3.
            outs[c][i] = as[c][i] + f * (bs[c][i] - as[c][i]);
        }
    }
}

// The dome takes the five colours: c0 = c1 = top, c2/c3 = middle 1/2, c4/c5 = bottom 1/2.
static void FlatSky_SetDomeColours(FlatSky* sky) {
    if (sky->dome != nullptr) {
        // The argument order differs from the order of the struct's fields, and all five are float
        // arrays, so the compiler will not catch a swapped pair.
        SkyDome_SetColours(sky->dome, sky->bottom2, sky->top, sky->middle1, sky->middle2, sky->bottom1);
    }
}

// The blend is written over the same colour fields that the parameter list exposes, so keyframes
// replace the colours set there. Without keyframes those fields keep their values and the dome
// receives them as they are.
void FlatSky_ApplyKeyframes(FlatSky* sky, float time) {
    sky->time = time;
    FlatSkyKeyframe_Interpolate(&sky->obj.obj.task, time, sky->top, sky->middle2, sky->middle1, sky->bottom2,
                                sky->bottom1);
    FlatSky_SetDomeColours(sky);
}

void FlatSky_SetTime(float time) {
    for (FlatSky* sky : flatsky_list) {
        FlatSky_ApplyKeyframes(sky, time);
    }
}

// ---------------------------------------------------------------------------
// The cloud plane

float FlatSky_FogAlpha(float w, float fogStart, float distance, float fogAmount) {
    // Points before the fog start and skies with almost no fog stay unfaded. The last test keeps
    // the division below from having a zero divisor.
    if (w < fogStart || fogAmount < 0.01f || fogStart == distance) {
        return 1.0f;
    }
    // Linear in 1 / w: it is 1 at the fog start and 0 at the full distance, and goes negative
    // beyond, which the clamp turns into 0. With fogStart 100 and distance 300, a depth of 150
    // gives (100 - 200) / (100 - 300) = 0.5.
    const float alpha = (fogStart - fogStart * distance / w) / (fogStart - distance);
    return alpha > 0.999f ? 0.999f : (alpha > 0.0f ? alpha : 0.0f);
}

/*
FlatSky_BuildStrip: the plane's visible part as a strip from the horizon
line (the plane's points at the sky's distance, left and right of the view
direction) across the screen: each vertex is cast back onto the plane for
its texture coordinates and depth, and fades with the fog beyond the fog
start. Nothing when the plane lies at or below the viewer, or when the
horizon line is behind the camera or off the screen's sky side.
*/
int FlatSky_BuildStrip(const FlatSky* sky, const FlatSkyLayer* layer, QVertex* out) {
    const float D = sky->distance * FLATSKY_UNITS_PER_METRE;
    // The height is used as it stands, without the camera's position, so the plane keeps its
    // height above the viewer and travels along with it.
    const float Z = sky->zPos * FLATSKY_UNITS_PER_METRE;
    // The comparisons are negated so that a NaN height or distance is rejected as well.
    if (!(Z > 0.0f) || !(D > FLATSKY_NEAR) || !std::isfinite(D) || !std::isfinite(Z)) {
        return 0;
    }
    // The fog start slides from the full distance at fog amount 0 down to FLATSKY_NEAR at 1. The
    // defaults of 100 m and 0.5 give 409600 - 0.5 x 409190.4 = 205004.8 units.
    const float F = D - (D - FLATSKY_NEAR) * sky->fogAmount;
    const TransContext* context = TransContext_GetActive();
    const float* M = context->rotation;
    const float fx = context->scaleX, fy = context->scaleY, cx = context->centreX, cy = context->centreY;
    // The third row of the rotation is the view direction in world space; its x and y give the
    // heading along the ground.
    float hx = M[6], hy = M[7];
    const float hl = std::sqrt(hx * hx + hy * hy);
    if (hl > 0.0f) {
        hx /= hl;
        hy /= hl;
    } else {
        // Looking straight up or down leaves no heading, so the world x axis stands in for it and
        // the division by zero is avoided.
        hx = 1.0f;
        hy = 0.0f;
    }
    // The heading turned by a quarter turn. The two points lie D ahead and D to either side at the
    // plane's height, and their projections fix the horizon line on the screen.
    const float sx = -hy, sy = hx;
    const float P[2][3] = {{D * hx + D * sx, D * hy + D * sy, Z}, {D * hx - D * sx, D * hy - D * sy, Z}};
    float p[2][2];
    for (int i = 0; i < 2; i++) {
        float c[3];
        for (int r = 0; r < 3; r++) {
            c[r] = M[r * 3] * P[i][0] + M[r * 3 + 1] * P[i][1] + M[r * 3 + 2] * P[i][2];
        }
        // Must come before the perspective division: a point at or behind the camera would project
        // to a meaningless place.
        if (c[2] < FLATSKY_NEAR) {
            return 0;
        }
        p[i][0] = c[0] / c[2] * fx + cx;
        p[i][1] = c[1] / c[2] * fy + cy;
    }
    float dx = p[1][0] - p[0][0], dy = p[1][1] - p[0][1];
    const float dl = std::sqrt(dx * dx + dy * dy);
    // Both points fell on the same screen position, so the line has no direction to normalise.
    if (!(dl > 0.0f)) {
        return 0;
    }
    dx /= dl;
    dy /= dl;
    // The normal points to the sky side of the line: for a direction of (1, 0) it is (0, -1),
    // toward smaller y. It depends on the order of the two points in P; swapping them would turn
    // the strip to the other side.
    const float nx = dy, ny = -dx;
    const float mx = p[0][0] + (p[1][0] - p[0][0]) * 0.5f, my = p[0][1] + (p[1][1] - p[0][1]) * 0.5f;
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    const float corners[4][2] = {{clip.left, clip.top}, {clip.right, clip.top}, {clip.left, clip.bottom},
                                 {clip.right, clip.bottom}};
    // A becomes the greatest distance of a screen corner from the line on the sky side, L0 and L1
    // the extent of the corners along the line. Together they size the strip so that it covers the
    // screen even when the view is rolled.
    float A = -1.0f, L0 = 100000.0f, L1 = -100000.0f;
    for (const auto& c : corners) {
        const float across = (c[0] - mx) * nx + (c[1] - my) * ny;
        const float along = (c[0] - mx) * dx + (c[1] - my) * dy;
        A = across > A ? across : A;
        L0 = along < L0 ? along : L0;
        L1 = along > L1 ? along : L1;
    }
    // Every corner lies on the far side of the line, so no sky is on the screen.
    if (A < 0.0f) {
        return 0;
    }
    // Each row gives one vertex at the L0 end and one at the L1 end, in strip order. With A = 400,
    // row 6 is 6 x 0.08341667 x 400 = 200.2 from the line. The factor 1.001 moves the row's ends
    // slightly farther from the midpoint.
    for (int k = 0; k < FLATSKY_STRIP_STEPS; k++) {
        const float o = static_cast<float>(k) * FLATSKY_STRIP_STEP * A;
        out[2 * k].x = mx + 1.001f * L0 * dx + o * nx;
        out[2 * k].y = my + 1.001f * L0 * dy + o * ny;
        out[2 * k + 1].x = mx + 1.001f * L1 * dx + o * nx;
        out[2 * k + 1].y = my + 1.001f * L1 * dy + o * ny;
    }
    for (int i = 0; i < FLATSKY_STRIP_VERTICES; i++) {
        QVertex& v = out[i];
        // Undoes the projection: the camera-space ray through the vertex, scaled to depth 1.
        const float c[3] = {(v.x - cx) / fx, (v.y - cy) / fy, 1.0f};
        float r[3];
        for (int j = 0; j < 3; j++) {
            // Multiplies by the transpose of the rotation, which is its inverse, to turn the ray
            // into world space.
            r[j] = M[j] * c[0] + M[3 + j] * c[1] + M[6 + j] * c[2];
        }
        // Rays at or below the horizon never meet the plane: they take its far fade.
        const float t = r[2] > 1e-6f ? Z / r[2] : 1e12f;
        // t times the ray is the hit point relative to the viewer. At scale 0.0001 a texture
        // repeats every 10000 units, about 2.44 m, so a hit 20480 units along x gives u = 2.048
        // before the scroll is added.
        v.u = t * r[0] * layer->scale + layer->scrollU;
        v.v = t * r[1] * layer->scale + layer->scrollV;
        const float w = t;   // the camera-space ray has depth 1
        // The fog fade multiplies the layer's own alpha, so a half-transparent layer fades from
        // 0.5 rather than from 1.
        v.alpha = FlatSky_FogAlpha(w, F, D, sky->fogAmount) * layer->alpha;
        v.red = layer->colour[0];
        v.green = layer->colour[1];
        v.blue = layer->colour[2];
        v.depth = w * 16.0f;
    }
    return 1;
}

static void FlatSky_Draw(FlatSky* sky) {
    // The dome goes first so that the cloud layers, taken in child order, come after it.
    SkyDome_Draw(sky->dome);
    QVertex vertices[FLATSKY_STRIP_VERTICES];
    for (QTask* child = Task_FindChild(&sky->obj.obj.task, flatsky_layerType); child != nullptr;
         child = Task_FindNextSibling(child, flatsky_layerType)) {
        FlatSkyLayer* layer = FlatSkyLayer_Of(child);
        if (!FlatSky_BuildStrip(sky, layer, vertices)) {
            // Returning instead of skipping is enough: whether the strip exists depends on the sky
            // and the view, never on the layer, so the remaining layers would fail too.
            return;
        }
        QVertexStrip strip{QVERTEX_STRIP_QUADS, FLATSKY_STRIP_FLAGS, -1, FLATSKY_STRIP_VERTICES, vertices};
        // Texture and palette are passed through globals, so they have to be set before the strip
        // is registered. A layer without a loaded texture passes null and is drawn in its plain
        // colour.
        QVertex_CurrentTexture = layer->textureLoaded ? &layer->texture : nullptr;
        QVertex_CurrentPalette = nullptr;
        QVertex_RegisterStrip(&strip);
        // Reset so that the global does not go on pointing into this layer's texture.
        QVertex_CurrentTexture = nullptr;
    }
}

// ---------------------------------------------------------------------------
// FlatSky handlers

static void FlatSky_Create(QTask* task, void*) {
    FlatSky* sky = FlatSky_Of(task);
    DynCubeObj_Init(&sky->obj);
    sky->obj.drawQueue = FLATSKY_DRAW_QUEUE;
    sky->world = Game_GetCurrentWorld();
    sky->zPos = 5.0f;
    sky->distance = 100.0f;
    sky->fogAmount = 0.5f;
    FlatSky_SetRGB(sky->fogColour, 0, 0, 0);
    sky->domeAngle = 15.0f;
    // All five colours start equal, which gives a uniform dome until parameters or keyframes
    // change them.
    for (float* c : {sky->top, sky->middle2, sky->middle1, sky->bottom2, sky->bottom1}) {
        FlatSky_SetRGB(c, 0.19f, 0.3f, 0.43f);
    }
    sky->snapColours = 0;
    sky->time = 0.0f;
    // Without a current world the sky still gets its dome and its place in the list, but it is not
    // added to any always-drawn list.
    if (sky->world != nullptr) {
        CubeWorld_AddAlwaysDrawn(sky->world, &sky->obj);
    }
    sky->dome = SkyDome_Create();
    FlatSky_SetDomeColours(sky);
    // From here on FlatSky_SetTime reaches this sky; FlatSky_Delete must take it out again, as the
    // list holds bare pointers.
    flatsky_list.push_back(sky);
}

static void FlatSky_Delete(QTask* task, void*) {
    FlatSky* sky = FlatSky_Of(task);
    for (auto it = flatsky_list.begin(); it != flatsky_list.end(); ++it) {
        if (*it == sky) {
            // Erasing invalidates the iterator, so the loop has to stop here. One removal is
            // enough because a sky is added once, on creation.
            flatsky_list.erase(it);
            break;
        }
    }
    SkyDome_Delete(sky->dome);
    // The null pointer makes FlatSky_SetDomeColours skip the dome from now on.
    sky->dome = nullptr;
    if (sky->world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(sky->world, &sky->obj);
        sky->world = nullptr;
    }
}

// Also installed as the environment map's draw handler, so both passes draw the sky the same way.
static void FlatSky_Enter(QTask* task, void*) { FlatSky_Draw(FlatSky_Of(task)); }

static void FlatSky_Enumerate(QTask* task, void* data) {
    EnvmapEnumeration* request = static_cast<EnvmapEnumeration*>(data);
    // The sky adds itself only when bit 0 of the request's flags is set and there is a list to add
    // to.
    if (request != nullptr && (request->flags & 1) != 0 && request->entries != nullptr) {
        EnvmapEntryList_Append(request->entries, task, 0);
    }
}

// Passes the run event on to the children; this is what makes the layers scroll.
static void FlatSky_Run(QTask* task, void*) { Task_RunChildren(task); }

/*
FlatSky_UpdateInternalData: the renderer's fog colour (each channel clamped
to 0..1 before it becomes a byte, so that 1.01 stays white instead of
wrapping to black), snapped colours, and the dome's angle and colours.
*/
static void FlatSky_UpdateInternalData(QTask* task, void*) {
    FlatSky* sky = FlatSky_Of(task);
    for (int i = 0; i < 3; i++) {
        // The clamped value goes to the shared fog state only; the sky's own field keeps what was
        // entered. With several skies, the one updated last sets the fog.
        const float c = FlatSky_Clamp01(sky->fogColour[i]);
        Environment_Fog.colour[i] = c;
        // The conversion truncates: 0.5 x 255 = 127.5 becomes 127.
        Environment_Fog.colourBytes[i] = static_cast<uint8_t>(static_cast<int32_t>(c * 255.0f));
    }
    // Snapping copies the first bottom and middle colours over the second ones in place, so
    // clearing the flag later does not bring the old values back.
    if (sky->snapColours) {
        std::memcpy(sky->bottom2, sky->bottom1, sizeof(sky->bottom2));
        std::memcpy(sky->middle2, sky->middle1, sizeof(sky->middle2));
    }
    if (sky->dome != nullptr) {
        // The parameter is in degrees and the dome takes radians: 15 becomes about 0.262.
        SkyDome_SetAngle(sky->dome, sky->domeAngle * MATH_PI_F / 180.0f);
    }
    // Has to follow the snapping, or the dome would receive the colours from before it.
    FlatSky_SetDomeColours(sky);
}

// The event's data points to the caller's list pointer, which is filled in here; the list itself
// stays owned by this module.
static void FlatSky_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = flatsky_params; }

// ---------------------------------------------------------------------------
// FlatSkyLayer handlers

static void FlatSkyLayer_Create(QTask* task, void*) {
    FlatSkyLayer* layer = FlatSkyLayer_Of(task);
    std::memset(&layer->texture, 0, sizeof(layer->texture));
    // This flag decides whether there is a texture to free or draw, so it must be cleared together
    // with the texture struct.
    layer->textureLoaded = 0;
    // A resolved name begins with the folder prefix and so never equals this cleared one; the
    // first update therefore always goes through the texture lookup.
    std::memset(layer->loadedName, 0, sizeof(layer->loadedName));
    std::memset(layer->fileName, 0, sizeof(layer->fileName));
    layer->notFound = 0;
    layer->scale = 0.0001f;
    layer->xSpeed = layer->ySpeed = 0.0f;
    layer->scrollU = layer->scrollV = 0.0f;
    layer->alpha = 1.0f;
    FlatSky_SetRGB(layer->colour, 1, 1, 1);
}

static void FlatSkyLayer_FreeTexture(FlatSkyLayer* layer) {
    if (layer->textureLoaded) {
        // The texture is released only while graphics are on and a device exists. In either case
        // the struct and flag are cleared, so a second call does nothing.
        if (App_IsGraphicsEnabled() && Direct3D.device != nullptr) {
            Texture_DeAlloc(&layer->texture);
        }
        std::memset(&layer->texture, 0, sizeof(layer->texture));
        layer->textureLoaded = 0;
    }
}

static void FlatSkyLayer_Delete(QTask* task, void*) { FlatSkyLayer_FreeTexture(FlatSkyLayer_Of(task)); }

// A scroll offset brought back into [0, 1] (a non-finite one restarts at 0).
static float FlatSkyLayer_Wrap(float value) {
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    // Subtracting the floor handles both directions: 1.25 becomes 0.25 and -0.25 becomes 0.75.
    value -= std::floor(value);
    return value;
}

static void FlatSkyLayer_Run(QTask* task, void*) {
    FlatSkyLayer* layer = FlatSkyLayer_Of(task);
    // The speeds are added once per run event with no time factor, so they are texture repetitions
    // per run.
    layer->scrollU += layer->xSpeed;
    layer->scrollV += layer->ySpeed;
    // Exactly 1 is left alone; 0.95 plus a speed of 0.1 gives 1.05, which wraps to 0.05.
    if (layer->scrollU > 1.0f || layer->scrollU < 0.0f) layer->scrollU = FlatSkyLayer_Wrap(layer->scrollU);
    if (layer->scrollV > 1.0f || layer->scrollV < 0.0f) layer->scrollV = FlatSkyLayer_Wrap(layer->scrollV);
}

/*
FlatSkyLayer_UpdateInternalData: the texture is looked for in the mission's
textures folder under the last component of its name. A missing texture
is flagged apart (notFound) and draws untextured; the designer's name is
kept, so that saving the level does not lose it.
*/
static void FlatSkyLayer_UpdateInternalData(QTask* task, void*) {
    FlatSkyLayer* layer = FlatSkyLayer_Of(task);
    // Unlike the sky's fog colour, the layer's colour is clamped in the field itself.
    for (float& c : layer->colour) {
        c = FlatSky_Clamp01(c);
    }
    // Guarantees a terminator before the scan below, even if the name fills the whole array.
    layer->fileName[FLATSKY_NAME - 1] = '\0';
    const char* base = layer->fileName;
    // Leaves base just after the last separator, so "sky\clouds.tga" is looked up as
    // "MISSION:textures/clouds.tga". A name ending in a separator leaves base empty.
    for (const char* p = layer->fileName; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            base = p + 1;
        }
    }
    std::string name = std::string(FLATSKY_TEXTURE_FOLDER) + base;
    // Cut to 255 characters so that the copy into loadedName fits with its terminator.
    if (name.size() > static_cast<size_t>(FLATSKY_NAME - 1)) {
        name.resize(FLATSKY_NAME - 1);
    }
    // Updates that touch other parameters do not reload the texture. A missing texture is likewise
    // not looked for again until the name changes.
    if (name == layer->loadedName) {
        return;
    }
    FlatSkyLayer_FreeTexture(layer);
    ResourceNode* node = nullptr;
    // No name is not an error: the layer is simply untextured and not flagged as missing.
    if (base[0] == '\0') {
        layer->notFound = 0;
    } else if (std::strstr(layer->fileName, FLATSKY_NOT_FOUND) != nullptr ||
               (!Resource_Find(name.c_str(), &node) && !File_Exists(name.c_str()))) {
        // Reached when the name field already holds the not-found text, or when neither the loaded
        // resources nor the disk has the texture.
        layer->notFound = 1;
    } else {
        layer->notFound = 0;
        Texture_Load(name.c_str(), nullptr, &layer->texture);
        layer->textureLoaded = 1;
    }
    // Recorded for empty and missing names as well, so the early return above works for them too.
    std::memcpy(layer->loadedName, name.c_str(), name.size() + 1);
}

static void FlatSkyLayer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = flatsky_layerParams;
}

static void FlatSkyKeyframe_Create(QTask* task, void*) {
    FlatSkyKeyframe* k = reinterpret_cast<FlatSkyKeyframe*>(task);
    // A new keyframe is white at time 0 until its parameters are set.
    for (float* c : {k->top, k->middle2, k->middle1, k->bottom2, k->bottom1}) {
        FlatSky_SetRGB(c, 1, 1, 1);
    }
    k->time = 0.0f;
}

static void FlatSkyKeyframe_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = flatsky_keyParams;
}

// ---------------------------------------------------------------------------
// Registration

static void FlatSky_BuildParams() {
    const uint8_t save = PARAM_FLAG_SAVE | 6;
    const int rgb = ParamType_GetRGB(), real = ParamType_GetReal32();
    // The size matches the eleven entries added below; raise it when adding another.
    ParamList* p = ParamList_Create(11);
    // The ranged call takes offset, type, name, while ParamList_Add takes name, type, offset. Both
    // offset and type are integers, so take care when turning one call into the other.
    ParamList_AddRanged(p, offsetof(FlatSky, fogAmount), real, "Fog Amount", save, 0.0, 1.0);
    ParamList_Add(p, "Z Pos", real, offsetof(FlatSky, zPos), save, nullptr);
    ParamList_Add(p, "Distance", real, offsetof(FlatSky, distance), save, nullptr);
    ParamList_Add(p, "Fog Color", rgb, offsetof(FlatSky, fogColour), save, nullptr);
    ParamList_Add(p, "SkyDome Snap Colours", ParamType_GetBool8(), offsetof(FlatSky, snapColours), save, nullptr);
    ParamList_AddRanged(p, offsetof(FlatSky, domeAngle), ParamType_GetDegrees(), "SkyDome Angle", save, 0.0, 90.0);
    ParamList_Add(p, "SkyDome Top Colour", rgb, offsetof(FlatSky, top), save, nullptr);
    ParamList_Add(p, "SkyDome Middle Colour 1", rgb, offsetof(FlatSky, middle1), save, nullptr);
    ParamList_Add(p, "SkyDome Middle Colour 2", rgb, offsetof(FlatSky, middle2), save, nullptr);
    ParamList_Add(p, "SkyDome Bottom Colour 1", rgb, offsetof(FlatSky, bottom1), save, nullptr);
    ParamList_Add(p, "SkyDome Bottom Colour 2", rgb, offsetof(FlatSky, bottom2), save, nullptr);
    flatsky_params = p;

    ParamList* l = ParamList_Create(7);
    ParamList_Add(l, "Texture File Name", ParamType_GetString256(), offsetof(FlatSkyLayer, fileName), save, nullptr);
    ParamList_Add(l, "Scale", real, offsetof(FlatSkyLayer, scale), save, nullptr);
    ParamList_AddRanged(l, offsetof(FlatSkyLayer, xSpeed), real, "X Speed", save, -1.0, 1.0);
    ParamList_AddRanged(l, offsetof(FlatSkyLayer, ySpeed), real, "Y Speed", save, -1.0, 1.0);
    ParamList_AddRanged(l, offsetof(FlatSkyLayer, alpha), real, "Alpha", save, 0.0, 1.0);
    ParamList_Add(l, "Color", rgb, offsetof(FlatSkyLayer, colour), save, nullptr);
    flatsky_layerParams = l;

}

void FlatSky_Register() {
    // The sky type derives from DynCubeObj_Type, which must therefore exist before this runs.
    flatsky_type = TaskType_Create(0, int32_t(sizeof(FlatSky)), "FlatSky", DynCubeObj_Type);
    flatsky_layerType = TaskType_Create(0, int32_t(sizeof(FlatSkyLayer)), "FlatSkyLayer", QTask_GetTypeID());
    const uint16_t updateEvent = Param_GetUpdateInternalDataEvent();
    const uint16_t listEvent = Param_GetParameterListEvent();
    const uint16_t type = flatsky_type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, FlatSky_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, FlatSky_Delete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, FlatSky_Enter);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, FlatSky_Run);
    TaskType_SetHandler(type, updateEvent, FlatSky_UpdateInternalData);
    TaskType_SetHandler(type, listEvent, FlatSky_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // The environment map handlers are installed only if their events are already defined, so that
    // module has to be registered first for skies to take part in it.
    if (Envmap_GetDrawEventID() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, Envmap_GetDrawEventID(), FlatSky_Enter);
    }
    if (Envmap_GetEnumerateEventID() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, Envmap_GetEnumerateEventID(), FlatSky_Enumerate);
    }
    // The sky is drawn through the world's always-drawn list, so the events that register and
    // remove dynamic objects are answered with nothing.
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, QTask_Nothing);
    }
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRemove_Event, QTask_Nothing);
    }
    const uint16_t layer = flatsky_layerType;
    TaskType_SetHandler(layer, QTASK_EVENT_CREATE, FlatSkyLayer_Create);
    TaskType_SetHandlerNoArg(layer, QTASK_EVENT_DELETE, FlatSkyLayer_Delete);
    TaskType_SetHandler(layer, QTASK_EVENT_RUN, FlatSkyLayer_Run);
    TaskType_SetHandler(layer, updateEvent, FlatSkyLayer_UpdateInternalData);
    TaskType_SetHandler(layer, listEvent, FlatSkyLayer_GetParameterList);
    TaskType_SetHandler(layer, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // The list handlers read the static pointers when the event arrives, so building the lists
    // after installing the handlers is fine.
    FlatSky_BuildParams();
    flatsky_list.clear();
    // Room set aside in advance, not a limit; the list grows beyond 32 skies.
    flatsky_list.reserve(32);
}

void FlatSky_Unregister() {
    ParamList_Free(flatsky_layerParams);
    ParamList_Free(flatsky_params);
    flatsky_layerParams = flatsky_params = nullptr;
    // Drops the pointers without deleting the skies themselves.
    flatsky_list.clear();
    flatsky_list.shrink_to_fit();
    TaskType_DeleteAndClear(&flatsky_layerType);
    TaskType_DeleteAndClear(&flatsky_type);
}

void FlatSkyKeyframe_Register() {
    flatsky_keyType = TaskType_Create(0, int32_t(sizeof(FlatSkyKeyframe)), "FlatSkyKeyframe", QTask_GetTypeID());
    const uint16_t type = flatsky_keyType;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, FlatSkyKeyframe_Create);
    // A keyframe is plain data read by FlatSkyKeyframe_Interpolate, so running, deleting and
    // updating it need no work.
    TaskType_SetHandler(type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), FlatSkyKeyframe_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    const uint8_t save = PARAM_FLAG_SAVE | 6;
    const int rgb = ParamType_GetRGB(), real = ParamType_GetReal32();
    // Six entries, one for each field a keyframe holds.
    ParamList* k = ParamList_Create(6);
    ParamList_Add(k, "SkyDome Top Colour", rgb, offsetof(FlatSkyKeyframe, top), save, nullptr);
    ParamList_Add(k, "SkyDome Middle Colour 1", rgb, offsetof(FlatSkyKeyframe, middle1), save, nullptr);
    ParamList_Add(k, "SkyDome Middle Colour 2", rgb, offsetof(FlatSkyKeyframe, middle2), save, nullptr);
    ParamList_Add(k, "SkyDome Bottom Colour 1", rgb, offsetof(FlatSkyKeyframe, bottom1), save, nullptr);
    ParamList_Add(k, "SkyDome Bottom Colour 2", rgb, offsetof(FlatSkyKeyframe, bottom2), save, nullptr);
    ParamList_Add(k, "Time", real, offsetof(FlatSkyKeyframe, time), save, nullptr);
    flatsky_keyParams = k;
}

void FlatSkyKeyframe_Unregister() {
    ParamList_Free(flatsky_keyParams);
    flatsky_keyParams = nullptr;
    TaskType_DeleteAndClear(&flatsky_keyType);
}

uint16_t FlatSky_GetTypeID() { return flatsky_type; }
uint16_t FlatSkyLayer_GetTypeID() { return flatsky_layerType; }
uint16_t FlatSkyKeyframe_GetTypeID() { return flatsky_keyType; }
