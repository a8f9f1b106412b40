// Flat water: the endless sea plane, its scrolling layers and its fog,
// drawn as screen-space strips over the plane's visible polygon.
#include "environment/flatwater.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/mathlib.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cubeworld.h"

static uint16_t flatwater_type = QTASK_TYPE_UNDEFINED;
static uint16_t flatwater_layerType = QTASK_TYPE_UNDEFINED;
static ParamList* flatwater_params;
static ParamList* flatwater_layerParams;
// The level every flat water's world points its floor height at.
static double flatwater_level;
// The mean Color of the layers, as the last update left it.
static float flatwater_meanColour[3] = {1.0f, 1.0f, 1.0f};

// The u and v of a plane point carry the camera's place on the texture:
// its coordinate is moved by 2^30 units to keep it positive.
constexpr double FLATWATER_COORDINATE_SHIFT = 1073741824.0;
// Fog: alpha = (L - 130) x haze x 2000 / 256, L the depth's log2 in eighths.
constexpr int32_t FLATWATER_FOG_START = 130;
constexpr float FLATWATER_FOG_SCALE = 2000.0f * 0.00390625f;
constexpr const char* FLATWATER_LOCAL = "LOCAL:";
constexpr const char* FLATWATER_NOT_FOUND = "File not found";

static FlatWater* FlatWater_Of(QTask* task) { return reinterpret_cast<FlatWater*>(task); }
static FlatWaterLayer* FlatWaterLayer_Of(QTask* task) { return reinterpret_cast<FlatWaterLayer*>(task); }
static float FlatWater_Clamp01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

double FlatWater_GetLevel() { return flatwater_level; }
const float* FlatWater_GetMeanColour() { return flatwater_meanColour; }

// ---------------------------------------------------------------------------
// The visible polygon

namespace {

struct FlatWaterScreenPoint {
    double x, y;
};

// A linear function of the screen position, a x + b y + c.
struct FlatWaterLinear {
    double a, b, c;
    double At(const FlatWaterScreenPoint& p) const { return a * p.x + b * p.y + c; }
};

/*
FlatWater_ClipHalfPlane: the convex polygon cut to where f >= 0 (one pass
of the polygon clip against a line); returns the new corner count.
*/
int32_t FlatWater_ClipHalfPlane(const FlatWaterScreenPoint* in, int32_t count, const FlatWaterLinear& f,
                                FlatWaterScreenPoint* out) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; i++) {
        const FlatWaterScreenPoint& p = in[i];
        const FlatWaterScreenPoint& q = in[(i + 1) % count];
        const double fp = f.At(p), fq = f.At(q);
        if (fp >= 0.0) {
            out[n++] = p;
        }
        if ((fp >= 0.0) != (fq >= 0.0)) {
            const double t = fp / (fp - fq);
            out[n++] = FlatWaterScreenPoint{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
    }
    return n;
}

/*
FlatWater_RowEnds: where the line g(s) = level crosses the convex polygon,
as its two ends ordered along `tangent`; a level that rounding put just
outside takes the polygon's nearest corner for both ends.
*/
void FlatWater_RowEnds(const FlatWaterScreenPoint* polygon, int32_t count, const FlatWaterLinear& g, double level,
                       const double* tangent, FlatWaterScreenPoint* ends) {
    double lowest = 0.0, highest = 0.0;
    bool found = false;
    for (int32_t i = 0; i < count; i++) {
        const FlatWaterScreenPoint& p = polygon[i];
        const FlatWaterScreenPoint& q = polygon[(i + 1) % count];
        const double gp = g.At(p) - level, gq = g.At(q) - level;
        FlatWaterScreenPoint hits[2];
        int32_t hitCount = 0;
        if (gp == 0.0) {
            hits[hitCount++] = p;
        }
        if ((gp < 0.0 && gq > 0.0) || (gp > 0.0 && gq < 0.0)) {
            const double t = gp / (gp - gq);
            hits[hitCount++] = FlatWaterScreenPoint{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
        for (int32_t h = 0; h < hitCount; h++) {
            const double along = hits[h].x * tangent[0] + hits[h].y * tangent[1];
            if (!found || along < lowest) {
                lowest = along;
                ends[0] = hits[h];
            }
            if (!found || along > highest) {
                highest = along;
                ends[1] = hits[h];
            }
            found = true;
        }
    }
    if (!found) {
        int32_t nearest = 0;
        for (int32_t i = 1; i < count; i++) {
            if (std::fabs(g.At(polygon[i]) - level) < std::fabs(g.At(polygon[nearest]) - level)) {
                nearest = i;
            }
        }
        ends[0] = ends[1] = polygon[nearest];
    }
}

}  // namespace

float FlatWater_FogAlpha(float depth, float haze) {
    const float alpha = static_cast<float>(Math_Log2Eighths(depth) - FLATWATER_FOG_START) * haze * FLATWATER_FOG_SCALE;
    return alpha > 1.0f ? 1.0f : (alpha > 0.0f ? alpha : 0.0f);
}

/*
FlatWater_BuildPolygon: the screen points whose view rays meet the plane in
front of the camera no farther than Distance along the horizontal view
direction form a convex region: the viewport cut by two lines, the plane's
horizon and its far line (the projection of the far segment, D ahead and
reaching D to either side, which runs parallel to the horizon). A ray
through screen point s has the world direction w(s) = cx R0 + cy R1 + R2,
linear in s; with h the plane's height over the camera and d the
horizontal view direction, the region is sign(h) w.z >= 0 and
sign(h) (D w.z - h (w . d)) >= 0. Rows parallel to the far line cross the
region at quadratically growing steps from the far line toward the viewer
(where the fog and depth change fastest), plus one row through each
corner, so that every strip quad lies inside the region; each row gives
its two ends, the points in strip order.
*/
int32_t FlatWater_BuildPolygon(const FlatWater* water, FlatWaterPoint* out) {
    const TransContext* context = TransContext_GetActive();
    const Viewport* viewport = Viewport_GetCurrent();
    if (context == nullptr || viewport == nullptr) {
        return 0;
    }
    const double h = water->zPos - context->position.z;
    const double D = static_cast<double>(water->distance) * FLATWATER_UNITS_PER_METRE;
    if (!std::isfinite(h) || std::fabs(h) < FLATWATER_MIN_HEIGHT || !std::isfinite(D) || !(D > 0.0)) {
        return 0;
    }
    const float* M = context->rotation;
    const double fx = context->scaleX, fy = context->scaleY, cx = context->centreX, cy = context->centreY;
    if (!(std::fabs(fx) > 0.0) || !(std::fabs(fy) > 0.0)) {
        return 0;
    }
    double dx = M[6], dy = M[7];
    const double dl = std::sqrt(dx * dx + dy * dy);
    if (dl > 0.0) {
        dx /= dl;
        dy /= dl;
    } else {
        dx = 1.0;
        dy = 0.0;
    }
    // w(s) along an axis: (R0 . axis) (x - cx) / fx + (R1 . axis) (y - cy) / fy + R2 . axis.
    auto along = [&](double ax, double ay, double az) {
        const double r0 = M[0] * ax + M[1] * ay + M[2] * az;
        const double r1 = M[3] * ax + M[4] * ay + M[5] * az;
        const double r2 = M[6] * ax + M[7] * ay + M[8] * az;
        return FlatWaterLinear{r0 / fx, r1 / fy, r2 - r0 * cx / fx - r1 * cy / fy};
    };
    const double side = h > 0.0 ? 1.0 : -1.0;
    const FlatWaterLinear up = along(0.0, 0.0, 1.0);
    const FlatWaterLinear forward = along(dx, dy, 0.0);
    const FlatWaterLinear horizon{side * up.a, side * up.b, side * up.c};
    const double absH = std::fabs(h);
    const FlatWaterLinear nearSide{side * D * up.a - absH * forward.a, side * D * up.b - absH * forward.b,
                                   side * D * up.c - absH * forward.c};

    const ViewportClip& clip = viewport->clip;
    FlatWaterScreenPoint corners[2][FLATWATER_MAX_CORNERS] = {
        {{clip.left, clip.top}, {clip.right, clip.top}, {clip.right, clip.bottom}, {clip.left, clip.bottom}}};
    int32_t count = FlatWater_ClipHalfPlane(corners[0], 4, horizon, corners[1]);
    count = count >= 3 ? FlatWater_ClipHalfPlane(corners[1], count, nearSide, corners[0]) : 0;
    if (count < 3) {
        return 0;
    }
    const FlatWaterScreenPoint* polygon = corners[0];
    double gMin = nearSide.At(polygon[0]), gMax = gMin;
    for (int32_t i = 1; i < count; i++) {
        gMin = std::min(gMin, nearSide.At(polygon[i]));
        gMax = std::max(gMax, nearSide.At(polygon[i]));
    }
    if (!(gMax > gMin) || !std::isfinite(gMax - gMin)) {
        return 0;
    }
    double levels[FLATWATER_ROWS + FLATWATER_MAX_CORNERS];
    int32_t levelCount = 0;
    for (int32_t k = 0; k < FLATWATER_ROWS; k++) {
        const double f = 0.1 * k;
        levels[levelCount++] = gMin + f * f * (gMax - gMin);
    }
    for (int32_t i = 0; i < count; i++) {
        levels[levelCount++] = nearSide.At(polygon[i]);
    }
    std::sort(levels, levels + levelCount);
    const double tolerance = (gMax - gMin) * 1e-9;
    int32_t rows = 0;
    for (int32_t i = 0; i < levelCount; i++) {
        if (rows == 0 || levels[i] - levels[rows - 1] > tolerance) {
            levels[rows++] = levels[i];
        }
    }
    // Along a row: across the gradient, pointing to the screen's right (or down).
    double tangent[2] = {-nearSide.b, nearSide.a};
    if (tangent[0] < 0.0 || (tangent[0] == 0.0 && tangent[1] < 0.0)) {
        tangent[0] = -tangent[0];
        tangent[1] = -tangent[1];
    }
    float haze = 0.0f;
    float light[3];
    Render_GetGlobalLight(light, &haze);
    const float* R2 = M + 6;
    int32_t n = 0;
    for (int32_t r = 0; r < rows; r++) {
        FlatWaterScreenPoint ends[2];
        FlatWater_RowEnds(polygon, count, nearSide, levels[r], tangent, ends);
        for (const FlatWaterScreenPoint& s : ends) {
            FlatWaterPoint& p = out[n++];
            p.x = static_cast<float>(s.x);
            p.y = static_cast<float>(s.y);
            const double c0 = (s.x - cx) / fx, c1 = (s.y - cy) / fy;
            double w[3];
            for (int j = 0; j < 3; j++) {
                w[j] = c0 * M[j] + c1 * M[3 + j] + M[6 + j];
            }
            const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            const double cosine = w[2] / length;
            const double t = std::fabs(cosine) < FLATWATER_PARALLEL ? 0.0 : h / cosine;
            for (int j = 0; j < 3; j++) {
                p.cut[j] = static_cast<float>(t * w[j] / length);
            }
            const float depth = p.cut[0] * R2[0] + p.cut[1] * R2[1] + p.cut[2] * R2[2];
            p.depth = depth > FLATWATER_MIN_DEPTH ? depth : FLATWATER_MIN_DEPTH;
            p.fogAlpha = FlatWater_FogAlpha(p.depth, haze);
        }
    }
    return n;
}

// The fractional part of the camera's coordinate in texture repetitions.
static float FlatWater_TextureOrigin(double coordinate, float scale) {
    const double shifted = (coordinate + FLATWATER_COORDINATE_SHIFT) * static_cast<double>(scale);
    if (!std::isfinite(shifted)) {
        return 0.0f;
    }
    return static_cast<float>(shifted - std::floor(shifted));
}

void FlatWater_LayerVertices(const FlatWaterLayer* layer, const FlatWaterPoint* points, int32_t count,
                             const Vec3d* camera, QVertex* out) {
    const float u0 = FlatWater_TextureOrigin(camera->x, layer->scale) + layer->scrollU;
    const float v0 = FlatWater_TextureOrigin(camera->y, layer->scale) + layer->scrollV;
    for (int32_t i = 0; i < count; i++) {
        const FlatWaterPoint& p = points[i];
        out[i] = QVertex{p.x, p.y, p.depth, p.cut[0] * layer->scale + u0, p.cut[1] * layer->scale + v0,
                         layer->alpha, layer->colour[0], layer->colour[1], layer->colour[2]};
    }
}

/*
FlatWater_Draw: one strip a layer, each with its own texture, then the fog
strip over the same points. Without a layer nothing is drawn, fog included.
*/
static void FlatWater_Draw(FlatWater* water) {
    QTask* first = Task_FindChild(&water->obj.obj.task, flatwater_layerType);
    if (first == nullptr) {
        return;
    }
    FlatWaterPoint points[FLATWATER_MAX_POINTS];
    const int32_t count = FlatWater_BuildPolygon(water, points);
    if (count <= 2) {
        return;
    }
    const Vec3d camera = TransContext_GetActive()->position;
    QVertex vertices[FLATWATER_MAX_POINTS];
    for (QTask* child = first; child != nullptr; child = Task_FindNextSibling(child, flatwater_layerType)) {
        const FlatWaterLayer* layer = FlatWaterLayer_Of(child);
        FlatWater_LayerVertices(layer, points, count, &camera, vertices);
        QVertexStrip strip{QVERTEX_STRIP_QUADS, FLATWATER_LAYER_FLAGS, -1, count, vertices};
        QVertex_CurrentTexture = layer->textureLoaded ? const_cast<Texture*>(&layer->texture) : nullptr;
        QVertex_CurrentPalette = nullptr;
        QVertex_RegisterStrip(&strip);
    }
    for (int32_t i = 0; i < count; i++) {
        const FlatWaterPoint& p = points[i];
        vertices[i] = QVertex{p.x,        p.y,  p.depth, 0.0f, 0.0f, p.fogAlpha, water->fogColour[0], water->fogColour[1],
                              water->fogColour[2]};
    }
    QVertexStrip fog{QVERTEX_STRIP_QUADS, FLATWATER_FOG_FLAGS, -1, count, vertices};
    QVertex_CurrentTexture = nullptr;
    QVertex_CurrentPalette = nullptr;
    QVertex_RegisterStrip(&fog);
}

// ---------------------------------------------------------------------------
// FlatWater handlers

static void FlatWater_Create(QTask* task, void*) {
    FlatWater* water = FlatWater_Of(task);
    DynCubeObj_Init(&water->obj);
    water->world = Game_GetCurrentWorld();
    water->zPos = 5.0;
    water->distance = 30000.0f;
    water->fogAmount = 0.833333f;
    water->fogColour[0] = water->fogColour[1] = water->fogColour[2] = 0.0f;
    flatwater_level = water->zPos;
    if (water->world != nullptr) {
        CubeWorld_AddAlwaysDrawn(water->world, &water->obj);
        water->world->floorHeight = &flatwater_level;
    }
}

static void FlatWater_Delete(QTask* task, void*) {
    FlatWater* water = FlatWater_Of(task);
    if (water->world != nullptr) {
        water->world->floorHeight = nullptr;
        CubeWorld_RemoveAlwaysDrawn(water->world, &water->obj);
        water->world = nullptr;
    }
}

static void FlatWater_Enter(QTask* task, void*) { FlatWater_Draw(FlatWater_Of(task)); }

static void FlatWater_Run(QTask* task, void*) { Task_RunChildren(task); }

static void FlatWater_UpdateInternalData(QTask* task, void*) {
    FlatWater* water = FlatWater_Of(task);
    flatwater_level = water->zPos;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int32_t layers = 0;
    for (QTask* child = Task_FindChild(task, flatwater_layerType); child != nullptr;
         child = Task_FindNextSibling(child, flatwater_layerType)) {
        for (int i = 0; i < 3; i++) {
            sum[i] += FlatWaterLayer_Of(child)->colour[i];
        }
        layers++;
    }
    if (layers > 0) {
        for (int i = 0; i < 3; i++) {
            flatwater_meanColour[i] = sum[i] / static_cast<float>(layers);
        }
    }
    for (float& c : water->fogColour) {
        c = FlatWater_Clamp01(c);
    }
}

static void FlatWater_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = flatwater_params; }

// ---------------------------------------------------------------------------
// FlatWaterLayer handlers

static void FlatWaterLayer_Create(QTask* task, void*) {
    FlatWaterLayer* layer = FlatWaterLayer_Of(task);
    std::memset(&layer->texture, 0, sizeof(layer->texture));
    layer->textureLoaded = 0;
    std::memset(layer->loadedName, 0, sizeof(layer->loadedName));
    std::memset(layer->fileName, 0, sizeof(layer->fileName));
    layer->notFound = 0;
    layer->refused = 0;
    layer->scale = 0.0001f;
    layer->xSpeed = layer->ySpeed = 0.0f;
    layer->alpha = 1.0f;
    layer->colour[0] = layer->colour[1] = layer->colour[2] = 1.0f;
    layer->scrollU = layer->scrollV = 0.0f;
}

// The texture goes through the render mode, which needs a display mode.
static void FlatWaterLayer_FreeTexture(FlatWaterLayer* layer) {
    if (layer->textureLoaded && App_IsGraphicsEnabled() && Direct3D.device != nullptr) {
        Texture_DeAlloc(&layer->texture);
    }
    std::memset(&layer->texture, 0, sizeof(layer->texture));
    layer->textureLoaded = 0;
}

static void FlatWaterLayer_Delete(QTask* task, void*) { FlatWaterLayer_FreeTexture(FlatWaterLayer_Of(task)); }

/*
FlatWaterLayer_Wrap: an offset above 1 loses whole units until it is at
most 1, one below 0 gains them until it is at least 0 (1.2 becomes 0.2,
2.0 stays 1.0). A value that is not finite restarts at 0 rather than
looping for ever.
*/
static float FlatWaterLayer_Wrap(float value) {
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    if (value > 1.0f) {
        value -= std::ceil(value - 1.0f);
    } else if (value < 0.0f) {
        value += std::ceil(-value);
    }
    return value;
}

static void FlatWaterLayer_Run(QTask* task, void*) {
    FlatWaterLayer* layer = FlatWaterLayer_Of(task);
    layer->scrollU = FlatWaterLayer_Wrap(layer->scrollU + layer->xSpeed);
    layer->scrollV = FlatWaterLayer_Wrap(layer->scrollV + layer->ySpeed);
}

/*
FlatWaterLayer_UpdateInternalData: the texture file is "LOCAL:" followed by
Texture File Name. The name comes from level data, so one that would leave
the game folder (a "..", an absolute path or a device of its own) is
refused with a warning and nothing is loaded. A file that is not there is
flagged apart and the layer draws untextured; in both cases the designer's
name is kept, so that saving the level does not lose it.
*/
static void FlatWaterLayer_UpdateInternalData(QTask* task, void*) {
    FlatWaterLayer* layer = FlatWaterLayer_Of(task);
    for (float& c : layer->colour) {
        c = FlatWater_Clamp01(c);
    }
    layer->fileName[FLATWATER_NAME - 1] = '\0';
    char name[FLATWATER_PATH];
    std::snprintf(name, sizeof(name), "%s%s", FLATWATER_LOCAL, layer->fileName);
    if (std::strcmp(name, layer->loadedName) == 0) {
        return;
    }
    std::snprintf(layer->loadedName, sizeof(layer->loadedName), "%s", name);
    FlatWaterLayer_FreeTexture(layer);
    layer->notFound = 0;
    layer->refused = 0;
    if (layer->fileName[0] == '\0') {
        return;
    }
    if (!File_IsConfinedPath(layer->fileName, nullptr, 0)) {
        layer->refused = 1;
        PC_Warning("FlatWaterLayer: Texture File Name \"%s\" refused (not a file under LOCAL:)", layer->fileName);
        return;
    }
    ResourceNode* node = nullptr;
    if (std::strstr(layer->fileName, FLATWATER_NOT_FOUND) != nullptr ||
        (!Resource_Find(name, &node) && !File_Exists(name))) {
        layer->notFound = 1;
        PC_Warning("FlatWaterLayer: texture '%s' not found", name);
        return;
    }
    Texture_Load(name, nullptr, &layer->texture);
    layer->textureLoaded = 1;
}

static void FlatWaterLayer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = flatwater_layerParams;
}

// ---------------------------------------------------------------------------
// Registration

static void FlatWater_BuildParams() {
    const uint8_t flags = 7;
    const int rgb = ParamType_GetRGB(), real = ParamType_GetReal32();
    ParamList* p = ParamList_Create(4);
    ParamList_Add(p, "Z Pos", ParamType_GetReal64(), offsetof(FlatWater, zPos), flags, nullptr);
    ParamList_Add(p, "Distance", real, offsetof(FlatWater, distance), flags, nullptr);
    ParamList_AddRanged(p, offsetof(FlatWater, fogAmount), real, "Fog Amount", flags, 0.0, 1.0);
    ParamList_Add(p, "Fog Color", rgb, offsetof(FlatWater, fogColour), flags, nullptr);
    flatwater_params = p;

    ParamList* l = ParamList_Create(6);
    ParamList_Add(l, "Texture File Name", ParamType_GetString256(), offsetof(FlatWaterLayer, fileName), flags,
                  nullptr);
    ParamList_Add(l, "Scale", real, offsetof(FlatWaterLayer, scale), flags, nullptr);
    ParamList_AddRanged(l, offsetof(FlatWaterLayer, xSpeed), real, "X Speed", flags, -1.0, 1.0);
    ParamList_AddRanged(l, offsetof(FlatWaterLayer, ySpeed), real, "Y Speed", flags, -1.0, 1.0);
    ParamList_AddRanged(l, offsetof(FlatWaterLayer, alpha), real, "Alpha", flags, 0.0, 1.0);
    ParamList_Add(l, "Color", rgb, offsetof(FlatWaterLayer, colour), flags, nullptr);
    flatwater_layerParams = l;
}

void FlatWater_Register() {
    flatwater_type = TaskType_Create(0, int32_t(sizeof(FlatWater)), "FlatWater", DynCubeObj_Type);
    flatwater_layerType = TaskType_Create(0, int32_t(sizeof(FlatWaterLayer)), "FlatWaterLayer", QTask_GetTypeID());
    const uint16_t updateEvent = Param_GetUpdateInternalDataEvent();
    const uint16_t listEvent = Param_GetParameterListEvent();
    const uint16_t type = flatwater_type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, FlatWater_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, FlatWater_Delete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, FlatWater_Enter);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, FlatWater_Run);
    TaskType_SetHandler(type, updateEvent, FlatWater_UpdateInternalData);
    TaskType_SetHandler(type, listEvent, FlatWater_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // Not filed in the cube world: registration and removal pass it by.
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, QTask_Nothing);
    }
    if (DynCubeObjRemove_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRemove_Event, QTask_Nothing);
    }
    const uint16_t layer = flatwater_layerType;
    TaskType_SetHandler(layer, QTASK_EVENT_CREATE, FlatWaterLayer_Create);
    TaskType_SetHandlerNoArg(layer, QTASK_EVENT_DELETE, FlatWaterLayer_Delete);
    TaskType_SetHandler(layer, QTASK_EVENT_RUN, FlatWaterLayer_Run);
    TaskType_SetHandler(layer, updateEvent, FlatWaterLayer_UpdateInternalData);
    TaskType_SetHandler(layer, listEvent, FlatWaterLayer_GetParameterList);
    TaskType_SetHandler(layer, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    FlatWater_BuildParams();
    flatwater_level = 0.0;
    flatwater_meanColour[0] = flatwater_meanColour[1] = flatwater_meanColour[2] = 1.0f;
}

void FlatWater_Unregister() {
    ParamList_Free(flatwater_layerParams);
    ParamList_Free(flatwater_params);
    flatwater_layerParams = flatwater_params = nullptr;
    TaskType_DeleteAndClear(&flatwater_layerType);
    TaskType_DeleteAndClear(&flatwater_type);
}

uint16_t FlatWater_GetTypeID() { return flatwater_type; }
uint16_t FlatWaterLayer_GetTypeID() { return flatwater_layerType; }
