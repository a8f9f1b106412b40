// Polygon lists: the world object that draws a caller-built list of
// triangles depth-sorted, and its Direct3D draw handler (colour transform,
// fog sphere, first-person projection, batches per texture).
#include "render/polylist.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/qtask.h"
#include "game/computermap.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/rigidobjrender.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "world/cubeworld.h"
#include "environment/globallight.h"

uint16_t PolyListDynCubeObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

int32_t polylist_method = -1;
// State-switch entries: stage set-up, material and fog, and the three blends.
int32_t polylist_stageEntry = -1;
int32_t polylist_materialEntry = -1;
int32_t polylist_blendEntries[3] = {-1, -1, -1};
PolyListDrawStats polylist_stats;

// The vertex of the dynamic ring the lists draw through: position, diffuse, one texture pair.
struct PolyListVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr int32_t POLYLIST_RING = 1;
static_assert(sizeof(PolyListVertex) == 24, "the ring's stride");

// The sorted-list payload: the list to draw.
struct PolyListItem {
    PolyListDynCubeObj* list;
};

}  // namespace

static uint32_t PolyList_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// ---------------------------------------------------------------------------
// State-switch entries

// Stage 0 modulates texture and diffuse colour, takes the diffuse alpha,
// filters linearly with point mips and wraps; stage 1 is off.
static void PolyList_StageSetup(void*) {
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    D3DMesh_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_TEXCOORDINDEX, 0);
    D3DMesh_TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DMesh_TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// The level's fog as linear vertex fog, a white material, no blending,
// no culling, alpha test above 0 and the depth test without writes.
static void PolyList_MaterialSetup(void*) {
    const FogSettings& fog = Environment_Fog;
    uint32_t rgb = 0;
    for (int i = 0; i < 3; i++) {
        rgb = (rgb << 8) | (static_cast<uint32_t>(static_cast<int32_t>(fog.colour[i] * 255.0f)) & 0xFFu);
    }
    if (Direct3D.device != nullptr) {
        GfxMaterial material{};
        material.diffuse = GfxColourValue{1.0f, 1.0f, 1.0f, 1.0f};
        material.ambient = GfxColourValue{1.0f, 1.0f, 1.0f, 1.0f};
        Plat_GfxDeviceSetMaterial(Direct3D.device, &material);
    }
    D3DMesh_RS(D3DRS_CLIPPING, 1);
    D3DMesh_RS(D3DRS_FOGCOLOR, rgb);
    D3DMesh_RS(D3DRS_FOGDENSITY, PolyList_FloatBits(fog.density));
    D3DMesh_RS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    D3DMesh_RS(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    D3DMesh_RS(D3DRS_FOGENABLE, fog.enabled != 0 ? 1 : 0);
    D3DMesh_RS(D3DRS_SPECULARENABLE, 0);
    D3DMesh_RS(D3DRS_ALPHABLENDENABLE, 0);
    D3DMesh_RS(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DMesh_RS(D3DRS_DITHERENABLE, 1);
    D3DMesh_RS(D3DRS_ALPHATESTENABLE, 1);
    D3DMesh_RS(D3DRS_ALPHAREF, 0);
    D3DMesh_RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    D3DMesh_RS(D3DRS_ZENABLE, static_cast<uint32_t>(Direct3D_GetDepthTestValue()));
    D3DMesh_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    D3DMesh_RS(D3DRS_ZWRITEENABLE, 0);
}

static void PolyList_Blend(uint32_t source, uint32_t destination) {
    D3DMesh_RS(D3DRS_ALPHABLENDENABLE, 1);
    D3DMesh_RS(D3DRS_SRCBLEND, source);
    D3DMesh_RS(D3DRS_DESTBLEND, destination);
}
static void PolyList_BlendAlpha(void*) { PolyList_Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); }
static void PolyList_BlendAdditive(void*) { PolyList_Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE); }
static void PolyList_BlendDarken(void*) { PolyList_Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR); }

// The device forgets its states on a mode set, loss or restore: the
// switches must apply every entry afresh.
static void PolyList_ForgetStates() {
    for (StateSwitch* stateSwitch : {Direct3D_StageSwitch, Direct3D_MaterialSwitch, Direct3D_BlendSwitch}) {
        if (stateSwitch != nullptr) {
            stateSwitch->current = -1;
        }
    }
}

// ---------------------------------------------------------------------------
// Registration

static void PolyList_SortedDraw(void* payload);

// A queued item of the list being deleted draws nothing.
static void PolyList_ForgetItem(void* payload, void* list) {
    PolyListItem* item = static_cast<PolyListItem*>(payload);
    if (item->list == list) {
        item->list = nullptr;
    }
}

/*
PolyList_DeleteHandler: out of the owner's effect list and the cube, the
creator's reference given back, and any item the list queued in the open
sorted list this frame emptied (it is drawn after the scene, when the list
may be gone).
*/
static void PolyList_DeleteHandler(QTask* task, void*) {
    PolyListDynCubeObj* list = reinterpret_cast<PolyListDynCubeObj*>(task);
    SortRender_ForEachOpenItem(PolyList_SortedDraw, PolyList_ForgetItem, list);
    if (list->linked && list->owner != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(list->owner, &list->base);
        list->linked = 0;
    }
    // A list still filed would leave the cube holding a freed object.
    if (list->base.cube != nullptr && list->owner != nullptr) {
        CubeWorld_Remove(list->owner, &list->base);
    }
    Task_ReleaseRef(list->creator);
    list->creator = nullptr;
}

/*
PolyListDynCubeObj_Register: the type with its Enter, Delete and
position-update handlers, the render method with the Direct3D handler,
the state-switch entries and the device callbacks.
*/
void PolyListDynCubeObj_Register() {
    PolyListDynCubeObj_Type =
        TaskType_Create(0, sizeof(PolyListDynCubeObj), "PolyListDynCubeObj", DynCubeObj_GetTypeID());
    TaskType_SetHandler(PolyListDynCubeObj_Type, QTASK_EVENT_ENTER, PolyListDynCubeObj_Enter);
    TaskType_SetHandlerNoArg(PolyListDynCubeObj_Type, QTASK_EVENT_DELETE, PolyList_DeleteHandler);
    TaskType_SetHandler(PolyListDynCubeObj_Type, QTASK_EVENT_SETPOSITION, PolyListDynCubeObj_UpdatePosition);
    polylist_method = RenderMode_CreateMethod(POLYLIST_METHOD_NAME);
    const int32_t mode = Direct3D_GetModeIndex();
    if (mode >= 0) {
        RenderMode_SetMethod(mode, polylist_method, PolyListDynCubeObj_DrawD3D);
    }
    if (Direct3D_StageSwitch != nullptr) {
        polylist_stageEntry = StateSwitch_Register(Direct3D_StageSwitch, PolyList_StageSetup);
        polylist_materialEntry = StateSwitch_Register(Direct3D_MaterialSwitch, PolyList_MaterialSetup);
        polylist_blendEntries[0] = StateSwitch_Register(Direct3D_BlendSwitch, PolyList_BlendAlpha);
        polylist_blendEntries[1] = StateSwitch_Register(Direct3D_BlendSwitch, PolyList_BlendAdditive);
        polylist_blendEntries[2] = StateSwitch_Register(Direct3D_BlendSwitch, PolyList_BlendDarken);
    }
    Direct3D_AddModeSetCallback(PolyList_ForgetStates);
    Direct3D_AddLostCallback(PolyList_ForgetStates);
    Direct3D_AddRestoreCallback(PolyList_ForgetStates);
    polylist_stats = PolyListDrawStats{};
}

// Clears a state-switch entry's function (the switch keeps its slot).
static void PolyList_ClearEntry(StateSwitch* stateSwitch, int32_t* entry) {
    if (stateSwitch != nullptr && *entry >= 0 && *entry < stateSwitch->count) {
        stateSwitch->slots[*entry] = nullptr;
        if (stateSwitch->current == *entry) {
            stateSwitch->current = -1;
        }
    }
    *entry = -1;
}

void PolyListDynCubeObj_Unregister() {
    Direct3D_RemoveRestoreCallback(PolyList_ForgetStates);
    Direct3D_RemoveLostCallback(PolyList_ForgetStates);
    Direct3D_RemoveModeSetCallback(PolyList_ForgetStates);
    for (int32_t& entry : polylist_blendEntries) {
        PolyList_ClearEntry(Direct3D_BlendSwitch, &entry);
    }
    PolyList_ClearEntry(Direct3D_MaterialSwitch, &polylist_materialEntry);
    PolyList_ClearEntry(Direct3D_StageSwitch, &polylist_stageEntry);
    const int32_t mode = Direct3D_GetModeIndex();
    if (mode >= 0 && polylist_method >= 0) {
        RenderMode_SetMethod(mode, polylist_method, nullptr);
    }
    RenderMode_FreeMethod(polylist_method);
    polylist_method = -1;
    TaskType_DeleteAndClear(&PolyListDynCubeObj_Type);
}

uint16_t PolyListDynCubeObj_GetTypeID() { return PolyListDynCubeObj_Type; }
int32_t PolyListDynCubeObj_GetMethod() { return polylist_method; }

// ---------------------------------------------------------------------------
// Objects

PolyListDynCubeObj* PolyListDynCubeObj_Create(QTask* creator, const Vec3d* position, const Matrix33* orientation,
                                              PolyListPolygon* polygons, int32_t count, int32_t flatColour,
                                              int32_t link, int32_t cull, CubeWorld* owner,
                                              const PolyListCreateValues* values) {
    QTask* task = Task_Create(PolyListDynCubeObj_Type, creator, nullptr);
    PolyListDynCubeObj* list = reinterpret_cast<PolyListDynCubeObj*>(task);
    list->base.obj.position = *position;
    list->owner = owner;
    list->polygons = polygons;
    list->orientation = *orientation;
    list->value = 0;
    list->count = count > 0 ? count : 0;
    list->drawFlags = values != nullptr ? values->drawFlags : 0;
    list->flatColour = flatColour;
    list->linked = 0;
    list->cull = cull;
    list->words[0] = values != nullptr ? values->words[0] : 0;
    list->words[1] = values != nullptr ? values->words[1] : 0;
    list->drawWorld = 1;
    list->creator = creator != nullptr ? Task_NewRef(creator) : nullptr;
    if (link && owner != nullptr) {
        CubeWorld_AddAlwaysDrawn(owner, &list->base);
        list->linked = 1;
    }
    return list;
}

void PolyListDynCubeObj_SetValue(PolyListDynCubeObj* list, int32_t value) { list->value = value; }

/*
PolyList_Radius: the filing radius, the farthest vertex from the position
(the orientation keeps lengths), at least the fog sphere's radius so that
an owner's rewrites of the vertices between moves stay inside the cube.
*/
static float PolyList_Radius(const PolyListDynCubeObj* list) {
    float radius = POLYLIST_FOG_RADIUS;
    for (int32_t i = 0; list->polygons != nullptr && i < list->count; i++) {
        for (const float* p : list->polygons[i].positions) {
            if (p != nullptr) {
                const float d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                radius = d > radius ? d : radius;
            }
        }
    }
    return radius;
}

void PolyListDynCubeObj_UpdatePosition(QTask* object, void*) {
    PolyListDynCubeObj* list = reinterpret_cast<PolyListDynCubeObj*>(object);
    if (list->owner == nullptr || list->linked) {
        return;  // drawn from the owner's effect list: nothing to file
    }
    // The owner wrote the new position over the one the list was filed by,
    // so the list is taken out and filed afresh rather than moved.
    if (list->base.cube != nullptr) {
        CubeWorld_Remove(list->owner, &list->base);
    }
    CubeWorld_Insert(&list->base, &list->base.obj.position, list->owner, PolyList_Radius(list));
}

static void PolyList_SortedDraw(void* payload) {
    const PolyListItem* item = static_cast<const PolyListItem*>(payload);
    if (item != nullptr && item->list != nullptr && polylist_method >= 0) {
        RenderMode_CallMethod(RenderMode_GetCurrent(), polylist_method, item->list);
    }
}

void PolyListDynCubeObj_Enter(QTask* object, void*) {
    PolyListDynCubeObj* list = reinterpret_cast<PolyListDynCubeObj*>(object);
    if (list->count <= 0) {
        return;
    }
    const Vec3d& p = list->base.obj.position;
    const double point[3] = {p.x, p.y, p.z};
    PolyListItem* item =
        static_cast<PolyListItem*>(SortRender_AddItem(PolyList_SortedDraw, sizeof(PolyListItem), D3DMesh_ViewDepth(point)));
    if (item != nullptr) {
        item->list = list;
    }
}

// ---------------------------------------------------------------------------
// Drawing

// One channel: (scale x component + offset) x 255, truncated, held to a byte.
static uint32_t PolyList_Channel(float scale, float component, float offset) {
    const int32_t value = static_cast<int32_t>((scale * component + offset) * 255.0f);
    return static_cast<uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

static uint32_t PolyList_Alpha(float alpha) {
    const int32_t value = static_cast<int32_t>(alpha * 255.0f);
    return static_cast<uint32_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

/*
PolyList_FogSphere: a sphere of radius 4096 about the first vertex, which
the creating task may replace when it answers GetObjectBoundingSphere.
*/
static void PolyList_SetFog(const PolyListDynCubeObj* list) {
    BoundingSphereAnswer sphere{};
    const Vec3d& p = list->base.obj.position;
    const float* first = list->polygons[0].positions[0];
    sphere.centre[0] = p.x + (first != nullptr ? first[0] : 0.0f);
    sphere.centre[1] = p.y + (first != nullptr ? first[1] : 0.0f);
    sphere.centre[2] = p.z + (first != nullptr ? first[2] : 0.0f);
    sphere.radius = POLYLIST_FOG_RADIUS;
    QTask* creator = QTaskRef_GetTask(list->creator);
    const uint16_t event = QObj_GetBoundingSphereEvent();
    if (creator != nullptr && event < QTASK_MAX_EVENTS && QTask_GetHandler(event, creator->type) != nullptr) {
        Task_SendEvent(creator, event, &sphere);
    }
    D3DMesh_SetObjectFog(sphere.centre, sphere.radius);
}

// The world matrix: the orientation and the position relative to the camera, in device units.
static void PolyList_SetWorldMatrix(const PolyListDynCubeObj* list) {
    Matrix33 m = list->orientation;
    for (float& value : m.m) {
        value *= TRANSCONTEXT_DEVICE_SCALE;
    }
    const Vec3d& camera = TransContext_GetActive()->position;
    const Vec3d& p = list->base.obj.position;
    const float translation[3] = {static_cast<float>((p.x - camera.x) * TRANSCONTEXT_DEVICE_SCALE),
                                  static_cast<float>((p.y - camera.y) * TRANSCONTEXT_DEVICE_SCALE),
                                  static_cast<float>((p.z - camera.z) * TRANSCONTEXT_DEVICE_SCALE)};
    Direct3DMatrix world;
    Direct3D_MakeMatrix(&world, &m, translation);
    if (Direct3D.device != nullptr) {
        GfxMatrix matrix;
        std::memcpy(&matrix, &world, sizeof(matrix));
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &matrix);
    }
}

// Moves the near plane and returns the distance it had.
static float PolyList_SetNear(float distance) {
    const float old = TransContext_GetNearDistance();
    TransContextNearPlane record{distance, 0};
    RenderMode_CallMethod(RenderMode_GetCurrent(), TransContext_GetNearPlaneMethod(), &record);
    return old;
}

// One batch: its triangles into the ring and one triangle-list draw.
static void PolyList_DrawBatch(const PolyListDynCubeObj* list, int32_t first, int32_t count, const float* scale,
                               const float* offset) {
    DynamicVB* ring = &Direct3D_DynamicVBs[POLYLIST_RING];
    void* data = nullptr;
    int32_t firstVertex = 0;
    Direct3D_LockDynamicBuffer(ring, count * 3, &data, &firstVertex);
    if (data == nullptr) {
        return;  // no ring (device gone) or a failed lock: the batch is skipped
    }
    PolyListVertex* out = static_cast<PolyListVertex*>(data);
    for (int32_t t = first; t < first + count; t++) {
        const PolyListPolygon& polygon = list->polygons[t];
        for (int v = 0; v < 3; v++) {
            static const float zero[3] = {0.0f, 0.0f, 0.0f};
            const float* p = polygon.positions[v] != nullptr ? polygon.positions[v] : zero;
            const float* c = polygon.colours[v] != nullptr ? polygon.colours[v] : zero;
            out->x = p[0];
            out->y = p[1];
            out->z = p[2];
            out->colour = PolyList_Alpha(polygon.alpha[v]) << 24 | PolyList_Channel(scale[0], c[0], offset[0]) << 16 |
                          PolyList_Channel(scale[1], c[1], offset[1]) << 8 | PolyList_Channel(scale[2], c[2], offset[2]);
            out->u = polygon.uv[2 * v];
            out->v = polygon.uv[2 * v + 1];
            out++;
        }
    }
    Plat_GfxVertexBufferUnlock(ring->buffer);
    Texture* texture = list->polygons[first].texture;
    if (texture != nullptr) {
        Direct3D_SetTexture(0, static_cast<PlatGfxTexture*>(texture->bindTexture));
        D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        D3DMesh_TSS(0, D3DTSS_COLOROP,
                     (list->drawFlags & POLYLIST_DOUBLE_TEXTURE) != 0 ? D3DTOP_MODULATE2X : D3DTOP_MODULATE);
    } else {
        Direct3D_SetTexture(0, nullptr);
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    Direct3D_SetStreamSource(0, ring->buffer, static_cast<uint32_t>(ring->stride));
    Direct3D_SetVertexShader(ring->fvf);
    Direct3D_DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<uint32_t>(firstVertex), static_cast<uint32_t>(count));
    if (polylist_stats.batches < 8) {
        polylist_stats.batchTriangles[polylist_stats.batches] = count;
    }
    polylist_stats.batches++;
    polylist_stats.totalBatches++;
}

/*
PolyListDynCubeObj_DrawD3D: the colour transform (flat lists take the
global light colour), the module's states, culling, the fog sphere, the
first-person projection for lists that are not drawn with the world, the
world matrix, the blend, the near plane a little farther out, and the
triangles in batches of at most 63 of one texture.
*/
int PolyListDynCubeObj_DrawD3D(void* record) {
    PolyListDynCubeObj* list = static_cast<PolyListDynCubeObj*>(record);
    if (list == nullptr || list->polygons == nullptr || list->count <= 0) {
        return 0;
    }
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};
    if (list->flatColour) {
        for (int i = 0; i < 3; i++) {
            offset[i] = GlobalLight_Colour[i];
            scale[i] = offset[i] > 1.0f ? 1.0f - offset[i] : 0.0f;
        }
    }
    polylist_stats.batches = 0;
    std::memset(polylist_stats.batchTriangles, 0, sizeof(polylist_stats.batchTriangles));
    std::memcpy(polylist_stats.colourScale, scale, sizeof(scale));
    std::memcpy(polylist_stats.colourOffset, offset, sizeof(offset));
    polylist_stats.firstPerson = list->drawWorld == 0;

    if (Direct3D_StageSwitch != nullptr) {
        StateSwitch_Apply(Direct3D_StageSwitch, polylist_stageEntry, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, polylist_materialEntry, nullptr);
    }
    D3DMesh_RS(D3DRS_CULLMODE, list->cull ? D3DCULL_CCW : D3DCULL_NONE);
    PolyList_SetFog(list);
    D3DMesh_RS(D3DRS_LIGHTING, 0);
    if (list->drawWorld == 0) {
        D3DMesh_BeginFirstPerson(Display_GetAspectRatio());
    }
    polylist_stats.horizontalTangent = TransContext_GetActive()->horizontalTangent;
    PolyList_SetWorldMatrix(list);
    if (Direct3D_BlendSwitch != nullptr) {
        const int kind = (list->drawFlags & POLYLIST_ADDITIVE) != 0 ? 1 : ((list->drawFlags & POLYLIST_DARKEN) != 0 ? 2 : 0);
        StateSwitch_Apply(Direct3D_BlendSwitch, polylist_blendEntries[kind], nullptr);
    }
    const int moveNear = ComputerMap_DrawingMapView == 0;
    float oldNear = 0.0f;
    if (moveNear) {
        oldNear = PolyList_SetNear(TransContext_GetNearDistance() * 1.01f);
    }
    for (int32_t first = 0; first < list->count;) {
        const Texture* texture = list->polygons[first].texture;
        int32_t count = 1;
        while (count < POLYLIST_BATCH_TRIANGLES && first + count < list->count &&
               list->polygons[first + count].texture == texture) {
            count++;
        }
        PolyList_DrawBatch(list, first, count, scale, offset);
        first += count;
    }
    if (moveNear) {
        PolyList_SetNear(oldNear);
    }
    if (list->drawWorld == 0) {
        D3DMesh_EndFirstPerson();
    }
    // The batches changed stage-0 operations and the culling behind the
    // switches' backs: the next user applies its entries afresh. So does
    // the blend: the material entry turns blending off, and a next list of
    // the same blend (a tracer, then a muzzle flash) must turn it on again.
    if (Direct3D_StageSwitch != nullptr) {
        Direct3D_StageSwitch->current = -1;
        Direct3D_MaterialSwitch->current = -1;
    }
    if (Direct3D_BlendSwitch != nullptr) {
        Direct3D_BlendSwitch->current = -1;
    }
    return 0;
}

const PolyListDrawStats* PolyListDynCubeObj_GetStats() { return &polylist_stats; }
void PolyListDynCubeObj_ResetStats() { polylist_stats = PolyListDrawStats{}; }
