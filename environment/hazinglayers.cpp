// Haze layers: the layer world objects, their gathering per frame, the fog
// along a sight line, and the placed EditHazinglayer.
#include "environment/hazinglayers.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "render/renderobjects.h"
#include "world/cubeworld.h"
#include "world/viewportqtask.h"

// Collects the haze layers a frame meets and turns them into a fog amount and colour for a sight
// line. World enter and leave events put layers on a staging stack, Hazinglayers_TakeGathered
// copies that stack into a table that lasts for the frame, and the fog functions read runs of the
// table. Hazinglayers_ResetGathered must run between frames to empty both. An EditHazinglayer owns
// one layer and creates or moves it whenever its parameters change, while a deleted layer wipes
// its own pointers from the stack and the table.
static uint16_t hazinglayers_type = QTASK_TYPE_UNDEFINED;
static uint16_t edithazinglayer_type = QTASK_TYPE_UNDEFINED;
static ParamList* edithazinglayer_params;

// The frame's table of layer copies, and the layers staged now.
static Hazinglayers* hazinglayers_table[HAZINGLAYERS_TABLE];
// End of the used part of the table; a caller that passes it as the start adds its run behind the
// earlier ones.
static int32_t hazinglayers_inUse;
static Hazinglayers* hazinglayers_staging[HAZINGLAYERS_STAGING];
// May exceed HAZINGLAYERS_STAGING, so readers of the staging area must clamp it first.
static int32_t hazinglayers_staged;
// The fog factor's own copy of the staged layers: taken once per frame.
static int32_t hazinglayers_fogFrame = -1;
// These two describe a valid run only while hazinglayers_fogFrame equals the camera's frame
// number.
static int32_t hazinglayers_fogStart, hazinglayers_fogCount;

// Both casts need the task base to sit at the very start of the struct.
static Hazinglayers* Layer_Of(QTask* task) { return reinterpret_cast<Hazinglayers*>(task); }
static EditHazinglayer* Edit_Of(QTask* task) { return reinterpret_cast<EditHazinglayer*>(task); }

// ---------------------------------------------------------------------------
// Staging

// Layers past the staging area's room are counted but not kept, so that
// every later unstaging still matches its staging.
static void Hazinglayers_Stage(Hazinglayers* layer) {
    if (hazinglayers_staged < HAZINGLAYERS_STAGING) {
        hazinglayers_staging[hazinglayers_staged] = layer;
    }
    hazinglayers_staged++;
}

// Drops the top entry whichever layer is leaving, so leave events must come in the reverse order
// of the enter events. The test keeps an unmatched leave from taking the count below 0.
static void Hazinglayers_Unstage() {
    if (hazinglayers_staged > 0) {
        hazinglayers_staged--;
    }
}

static void Hazinglayers_OnEnterCameraCube(QTask* task, void*) {
    Hazinglayers_Stage(Layer_Of(task));
    // While this is set the plain enter and leave events pass the layer over, so it is not staged
    // twice and its fog does not count double.
    Layer_Of(task)->gathered = 1;
}

static void Hazinglayers_OnLeaveCameraCube(QTask* task, void*) {
    Hazinglayers_Unstage();
    Layer_Of(task)->gathered = 0;
}

static void Hazinglayers_OnEnter(QTask* task, void*) {
    // Enter and leave test the same flag, which keeps each staging paired with its unstaging.
    if (!Layer_Of(task)->gathered) {
        Hazinglayers_Stage(Layer_Of(task));
    }
}

static void Hazinglayers_OnLeave(QTask* task, void*) {
    if (!Layer_Of(task)->gathered) {
        Hazinglayers_Unstage();
    }
}

Hazinglayers** Hazinglayers_TakeGathered(int32_t start, int32_t* count) {
    // A start outside the table is pulled to its nearest end; at the far end the count becomes 0.
    start = start < 0 ? 0 : (start > HAZINGLAYERS_TABLE ? HAZINGLAYERS_TABLE : start);
    int32_t n = hazinglayers_staged < HAZINGLAYERS_STAGING ? hazinglayers_staged : HAZINGLAYERS_STAGING;
    // Layers that no longer fit in the table are dropped from the end of the run.
    if (n > HAZINGLAYERS_TABLE - start) {
        n = HAZINGLAYERS_TABLE - start;
    }
    // Copies pointers only and leaves the staging area as it is, so another take in the same frame
    // gets the same layers again.
    std::memcpy(&hazinglayers_table[start], hazinglayers_staging, sizeof(Hazinglayers*) * static_cast<size_t>(n));
    // The used part now ends with this run, even if it reached further before.
    hazinglayers_inUse = start + n;
    *count = n;
    return &hazinglayers_table[start];
}

int32_t Hazinglayers_GetInUse() { return hazinglayers_inUse; }
int32_t Hazinglayers_GetStagedCount() { return hazinglayers_staged; }

/*
Hazinglayers_ResetGathered: a frame starts with an empty table; the draw
walk stages layers through Enter and never unstages them, so the staging
area starts empty too.
*/
void Hazinglayers_ResetGathered() {
    hazinglayers_inUse = 0;
    // Forces the fog factor to take a new copy after the reset, whatever the frame number is.
    hazinglayers_staged = 0;
    hazinglayers_fogFrame = -1;
}

// A deleted layer leaves no pointer behind in the staging area or the table.
static void Hazinglayers_Forget(Hazinglayers* layer) {
    // Only the entries that were really kept are searched, not the ones that were merely counted.
    const int32_t kept = hazinglayers_staged < HAZINGLAYERS_STAGING ? hazinglayers_staged : HAZINGLAYERS_STAGING;
    for (int32_t i = 0; i < kept; i++) {
        if (hazinglayers_staging[i] == layer) {
            // Entries are emptied, not closed up: the counts must still match later unstagings,
            // and runs already handed out keep their positions. The fog loop skips NULL entries.
            hazinglayers_staging[i] = nullptr;
        }
    }
    for (int32_t i = 0; i < hazinglayers_inUse; i++) {
        if (hazinglayers_table[i] == layer) {
            hazinglayers_table[i] = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Layers

static void Hazinglayers_Store(Hazinglayers* layer, const Vec3d* boxMin, const Vec3d* boxMax, const float* colour,
                               QTask* owner, float density, double minHeight, double maxHeight) {
    // Kept in the layer for reference only; nothing in the fog calculation reads it.
    layer->owner = owner;
    layer->density = density;
    // A slab given upside down is the same slab.
    layer->minHeight = minHeight <= maxHeight ? minHeight : maxHeight;
    // Together with the line before it this sorts the pair: heights 50 and 20 are stored as 20 and
    // 50, so the thickness is not negative.
    layer->maxHeight = minHeight <= maxHeight ? maxHeight : minHeight;
    for (int k = 0; k < 3; k++) {
        // A caller without a colour gets black haze.
        layer->colour[k] = colour != nullptr ? colour[k] : 0.0f;
    }
    layer->boxMin = *boxMin;
    layer->boxMax = *boxMax;
    // The object sits at the middle of its box, which is also the centre handed to the cube world.
    layer->base.obj.position = {(boxMin->x + boxMax->x) * 0.5, (boxMin->y + boxMax->y) * 0.5,
                                (boxMin->z + boxMax->z) * 0.5};
}

Hazinglayers* Hazinglayers_Create(const Vec3d* boxMin, const Vec3d* boxMax, const float* colour, QTask* owner,
                                  float density, double minHeight, double maxHeight) {
    Hazinglayers* layer = Layer_Of(Task_Create(hazinglayers_type, nullptr, nullptr));
    DynCubeObj_Init(&layer->base);
    // Fills in the box and position first, because the insertion below reads them.
    Hazinglayers_Store(layer, boxMin, boxMax, colour, owner, density, minHeight, maxHeight);
    layer->world = Game_GetCurrentWorld();
    layer->gathered = 0;
    // Without a world the layer still exists but is not filed, and later updates then change only
    // its values.
    if (layer->world != nullptr) {
        const Vec3d centre = layer->base.obj.position;
        CubeWorld_InsertBox(&layer->base, &centre, layer->world, &layer->boxMin, &layer->boxMax);
    }
    return layer;
}

void Hazinglayers_Update(Hazinglayers* layer, const Vec3d* boxMin, const Vec3d* boxMax, const float* colour,
                         QTask* owner, float density, double minHeight, double maxHeight) {
    // Stores the new box before the move, so the world files the layer under its new extent.
    Hazinglayers_Store(layer, boxMin, boxMax, colour, owner, density, minHeight, maxHeight);
    if (layer->world != nullptr) {
        const Vec3d centre = layer->base.obj.position;
        CubeWorld_MoveBox(&centre, &layer->base, layer->world, &layer->boxMin, &layer->boxMax);
    }
}

static void Hazinglayers_OnDelete(QTask* task, void*) {
    Hazinglayers* layer = Layer_Of(task);
    // A layer created without a world was not filed, so there is nothing to take out.
    if (layer->world != nullptr && DynCubeObj_IsFiled(&layer->base)) {
        CubeWorld_Remove(layer->world, &layer->base);
    }
    Hazinglayers_Forget(layer);
}

void Hazinglayers_Destroy(Hazinglayers* layer) {
    // NULL is accepted, which lets an editor object that has not made its layer yet be deleted.
    // The delete handler does the cleaning up.
    if (layer != nullptr) {
        Task_Delete(&layer->base.obj.task);
    }
}

// ---------------------------------------------------------------------------
// Fog

/*
Hazinglayers_FogAlongSegment: for each layer the sight line's length inside
the slab times its density: the whole length when both ends lie inside,
the share of the slab's thickness (or of the part from the inner end to the
crossed boundary) over the height difference when it crosses. An eye above
(below) the layer sees the target's depth into it fade in over the top
(bottom) 30 % of the thickness, so a layer has no hard edge.
*/
void Hazinglayers_FogAlongSegment(const Vec3d* eye, const Vec3d* target, Hazinglayers* const* layers, int32_t count,
                                  float* amount, float* colour) {
    double sum = 0.0, weight = 0.0;
    double c[3] = {0.0, 0.0, 0.0};
    const double dz = eye->z - target->z;
    // The differences are formed in double and narrowed afterwards, so distant world coordinates
    // lose little precision.
    const Vec3 delta{static_cast<float>(eye->x - target->x), static_cast<float>(eye->y - target->y),
                     static_cast<float>(dz)};
    const double d = Vec3_FastLength(delta);
    const double hi = eye->z > target->z ? eye->z : target->z;
    const double lo = eye->z > target->z ? target->z : eye->z;
    for (int32_t n = 0; n < count; n++) {
        const Hazinglayers* layer = layers[n];
        if (layer == nullptr) {
            continue;
        }
        const double m = layer->minHeight, M = layer->maxHeight, h = M - m;
        double f = 1.0;
        // Fade for an eye above the layer. With a slab from 0 to 100 and the target at 85, 15 / 30
        // gives 0.5; from 70 downwards the target gets the full amount. An eye inside the slab
        // keeps 1.
        if (h > 0.0 && dz > 0.0 && M < eye->z) {
            f = (M - target->z) / (HAZINGLAYERS_EDGE_FADE * h);
        } else if (h > 0.0 && dz < 0.0 && eye->z < m) {
            f = (target->z - m) / (HAZINGLAYERS_EDGE_FADE * h);
        }
        f = f > 0.0 ? (f < 1.0 ? f : 1.0) : 0.0;
        // Skips lines of no length and lines wholly above or below the slab. Written as negated
        // comparisons, the tests skip NaN values as well.
        if (!(d > 0.0) || !(hi > m) || !(lo < M)) {
            continue;
        }
        const bool eyeInside = eye->z > m && eye->z < M;
        const bool targetInside = target->z > m && target->z < M;
        double a;
        if (lo <= m && hi >= M) {
            a = d * h / std::fabs(dz) * layer->density;
        } else if (eyeInside && targetInside) {
            // No division by the height difference here, since it may be 0 when both ends are at
            // the same height.
            a = d * layer->density;
        } else if (eyeInside != targetInside) {
            const Vec3d* inner = eyeInside ? eye : target;
            const Vec3d* outer = eyeInside ? target : eye;
            // Height from the inner end to the boundary the line crosses. With the eye at 50, the
            // slab from 0 to 100 and the target at -50, this is 50 of 100, half of the line.
            const double part = outer->z >= M ? M - inner->z : inner->z - m;
            a = d * part / std::fabs(dz) * layer->density;
        } else {
            // The cases above cover the lines that get past the skip test, as an end outside the
            // slab then lies at or beyond its boundary.
            PC_FatalError("Fog layer logic error");
            return;
        }
        sum += a * f;
        // A layer that adds nothing is kept out of the average; as the first one it would divide 0
        // by 0.
        if (a != 0.0) {
            for (int k = 0; k < 3; k++) {
                // Running average weighted by each layer's amount before the edge fade. Amount 1
                // of value 1.0 followed by amount 3 of value 0 gives 0.25.
                c[k] = (weight * c[k] + a * layer->colour[k]) / (weight + a);
            }
            weight += a;
        }
    }
    *amount = static_cast<float>(sum);
    for (int k = 0; k < 3; k++) {
        colour[k] = static_cast<float>(c[k]);
    }
}

// The fog scale of the frame's camera: a zoomed-in view (a scope) sees far
// things as near ones, with the distance fog of the nearer distance.
static float Hazinglayers_FogScale() {
    // Zoom 4 gives 0.25; without a viewport, or with a zoom of 1 or less, the scale is 1.
    const ViewportQTask* viewport = ViewportQTask_GetCurrent();
    return viewport != nullptr && viewport->zoom > 1.0f ? 1.0f / viewport->zoom : 1.0f;
}

/*
Hazinglayers_FogFactor: without a list, the layers staged this frame,
copied into the frame's table once per frame (many points are asked each
frame; one copy per call would soon fill the table).
*/
void Hazinglayers_FogFactor(Hazinglayers* const* layers, int32_t count, float* factor, const Vec3d* point,
                            float distance, float weight) {
    const RenderCameraState* camera = Render_GetCamera();
    if (layers == nullptr) {
        if (hazinglayers_fogFrame != camera->frame) {
            // Appends behind the runs already in the table. The call moves hazinglayers_inUse to
            // the end of the new run, so its start is found by going back over the count.
            Hazinglayers_TakeGathered(hazinglayers_inUse, &hazinglayers_fogCount);
            hazinglayers_fogStart = hazinglayers_inUse - hazinglayers_fogCount;
            // Later calls in this frame reuse the copy, so layers staged after the first call are
            // left out of it.
            hazinglayers_fogFrame = camera->frame;
        }
        layers = &hazinglayers_table[hazinglayers_fogStart];
        count = hazinglayers_fogCount;
    }
    float amount = 0.0f;
    float colour[3];
    Hazinglayers_FogAlongSegment(&camera->position, point, layers, count, &amount, colour);
    // The scale shortens the distance but not below 17 % of it: zoom 4 gives 0.83 * 0.25 + 0.17 =
    // 0.3775, so 1000 counts as 377.5.
    const float g = 0.83f * Hazinglayers_FogScale() + 0.17f;
    if (g < 1.0f) {
        distance *= g;
    }
    // Layer fog plus distance fog: an amount of 32768 adds 0.5. With a positive weight the
    // distance term is negative while the logarithm is below 130 and then reduces the layers'
    // share, hence the clamp to 0..1.
    const float f = amount / 65536.0f + static_cast<float>(Math_Log2Eighths(distance) - 130) * weight / 65536.0f;
    *factor = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
}

// ---------------------------------------------------------------------------
// EditHazinglayer

void EditHazinglayer_Box(const Vec3d* position, int32_t level, Vec3d* boxMin, Vec3d* boxMax) {
    // Levels outside the cube tree's 0..30 would shift out of range.
    level = level < 0 ? 0 : (level > 30 ? 30 : level);
    // Edge length of a cube at this level: 2 at level 30, doubling with each level down.
    const int64_t side = int64_t{2} << (30 - level);
    const double p[3] = {position->x, position->y, position->z};
    double lo[3];
    for (int k = 0; k < 3; k++) {
        // Rounds to the nearest whole number, so 13.2 becomes 13.
        double v = std::floor(p[k] + 0.5);
        // Limits the value to what an int64_t holds before the cast, and turns NaN into 0.
        v = v > 4.0e18 ? 4.0e18 : (v < -4.0e18 ? -4.0e18 : (v == v ? v : 0.0));
        // Masks down to a multiple of the side, also below zero. At level 28 the side is 8: 13
        // goes to 8 for a box from 8 to 16, and -3 goes to -8 for a box from -8 to 0.
        lo[k] = static_cast<double>(static_cast<int64_t>(v) & ~(side - 1));
    }
    *boxMin = {lo[0], lo[1], lo[2]};
    *boxMax = {lo[0] + side, lo[1] + side, lo[2] + side};
}

static void EditHazinglayer_Create(QTask* task, void*) {
    EditHazinglayer* edit = Edit_Of(task);
    // The layer is made by the first update, when the parameters are known.
    edit->layer = nullptr;
    edit->position = edit->boxMin = edit->boxMax = {0.0, 0.0, 0.0};
    edit->level = 0;
    edit->density = 100.0f;
    // Equal heights make a slab without thickness, which gives no fog until Min Z or Max Z is set.
    edit->minZ = edit->maxZ = 0.0;
}

static void EditHazinglayer_UpdateInternalData(QTask* task, void* data) {
    EditHazinglayer* edit = Edit_Of(task);
    EditHazinglayer_Box(&edit->position, edit->level, &edit->boxMin, &edit->boxMax);
    // Min Z and Max Z are relative to the object: at height 1000, -50 and 200 give a slab from 950
    // to 1200. The box only decides where the layer is filed; the slab sets the fog.
    const double minHeight = edit->position.z + edit->minZ;
    const double maxHeight = edit->position.z + edit->maxZ;
    // Changes the existing layer in place, so repeated edits do not leave extra layers in the
    // world. Both calls pass no colour, so placed layers are black.
    if (edit->layer != nullptr) {
        Hazinglayers_Update(edit->layer, &edit->boxMin, &edit->boxMax, nullptr, task, edit->density, minHeight,
                            maxHeight);
    } else {
        edit->layer = Hazinglayers_Create(&edit->boxMin, &edit->boxMax, nullptr, task, edit->density, minHeight,
                                          maxHeight);
    }
    EditorRigidObj_UpdateChildren(task, data);
}

static void EditHazinglayer_Delete(QTask* task, void*) {
    // The editor object owns its layer, so the two go together.
    EditHazinglayer* edit = Edit_Of(task);
    Hazinglayers_Destroy(edit->layer);
    edit->layer = nullptr;
}

static void EditHazinglayer_Answer0(QTask*, void* data) {
    if (data != nullptr) {
        *static_cast<int32_t*>(data) = 0;
    }
}

static void EditHazinglayer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = edithazinglayer_params;
}

// ---------------------------------------------------------------------------
// Registration

void Hazinglayers_Register() {
    // Derives from the cube object type, which therefore has to be registered first; the layer's
    // base is filed in the cube world through it.
    hazinglayers_type = TaskType_Create(0, int32_t(sizeof(Hazinglayers)), "Hazinglayers", DynCubeObj_GetTypeID());
    const uint16_t type = hazinglayers_type;
    TaskType_SetHandler(type, QTASK_EVENT_ENTERCAMERACUBE, Hazinglayers_OnEnterCameraCube);
    TaskType_SetHandler(type, QTASK_EVENT_LEAVECAMERACUBE, Hazinglayers_OnLeaveCameraCube);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, Hazinglayers_OnEnter);
    TaskType_SetHandler(type, QTASK_EVENT_LEAVE, Hazinglayers_OnLeave);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Hazinglayers_OnDelete);
    // The table and staging area outlive a registration, so they are emptied here as well.
    Hazinglayers_ResetGathered();
}

void Hazinglayers_Unregister() {
    // Clears the pointers to layers before their type goes away.
    Hazinglayers_ResetGathered();
    TaskType_DeleteAndClear(&hazinglayers_type);
}

uint16_t Hazinglayers_GetTypeID() { return hazinglayers_type; }

void EditHazinglayer_Register() {
    edithazinglayer_type =
        TaskType_Create(0, int32_t(sizeof(EditHazinglayer)), "EditHazinglayer", EditorRigidObj_GetTypeID());
    const uint16_t type = edithazinglayer_type;
    // Placing a layer later calls Hazinglayers_Create, so Hazinglayers_Register must have run by
    // the first update.
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, EditHazinglayer_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, EditHazinglayer_Delete);
    TaskType_SetHandler(type, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), EditHazinglayer_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), EditHazinglayer_GetParameterList);
    // The event is optional: its handler is attached only if the event has been defined by now.
    if (DynCubeObjInGameEval_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjInGameEval_Event, EditHazinglayer_Answer0);
    }
    edithazinglayer_params = ParamList_Create(5);
    // Position and the other values are edited through this list, and the update handler then
    // rebuilds the box and the slab from them.
    ParamList_Add(edithazinglayer_params, "Position", ParamType_GetObjectPos(), offsetof(EditHazinglayer, position), 7,
                  nullptr);
    ParamList_Add(edithazinglayer_params, "Level", ParamType_GetInt32(), offsetof(EditHazinglayer, level), 7, nullptr);
    ParamList_Add(edithazinglayer_params, "Density", ParamType_GetReal32(), offsetof(EditHazinglayer, density), 7,
                  nullptr);
    ParamList_Add(edithazinglayer_params, "Min Z", ParamType_GetReal64(), offsetof(EditHazinglayer, minZ), 7, nullptr);
    ParamList_Add(edithazinglayer_params, "Max Z", ParamType_GetReal64(), offsetof(EditHazinglayer, maxZ), 7, nullptr);
}

void EditHazinglayer_Unregister() {
    ParamList_Free(edithazinglayer_params);
    edithazinglayer_params = nullptr;
    TaskType_DeleteAndClear(&edithazinglayer_type);
}

uint16_t EditHazinglayer_GetTypeID() { return edithazinglayer_type; }
