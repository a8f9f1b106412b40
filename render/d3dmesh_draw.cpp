// The Direct3D object renderer's drawing of rigid and lightmapped meshes:
// visibility through sectors and portals, the level choice, the world
// matrix, per-object fog, the first-person projection, glow points, opaque
// groups straight from the static buffers and transparent groups deferred
// into depth-sorted dynamic batches.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/qtask.h"
#include "environment/lightmap.h"
#include "environment/portal.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/frustum.h"
#include "render/mesh.h"
#include "render/meshglow.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "environment/globallight.h"

namespace {

// A deferred transparent group of a rigid or lightmapped object.
struct DeferredGroup {
    // The position is kept in world units and double precision; the camera is subtracted when the
    // group is drawn, not when it is queued.
    Vec3d position;
    Matrix33 orientation;
    Vec3 scale;
    int32_t word;
    MTPModel* model;
    // The model, render data and lightmaps are held by pointer, so they must outlive the sorted
    // list's drawing. The position, orientation, scale and group record are copies.
    D3DMeshRenderData* data;
    D3DMeshGroup group;
    int32_t worldObject;
    const LightmapSet* lightmaps;  // lightmapped kind; NULL otherwise
    int32_t sourceCount;           // texture-animation source slots that follow
};

// Two records are kept because the open batch's record was handed to DynGeom_Begin by address and
// is read again by its setup and restore callbacks. A new group's state goes into the other
// record, so comparing or flushing still sees the old one intact.
struct TransparentBatch {
    D3DMeshBatchState states[2];
    int32_t current;       // the record of the open batch; -1: none
    int32_t lightmapped;   // the open batch's kind
    DynGeomHandle handle;
};

// With current at -1 and no handle, the first D3DMesh_BeginTransparent picks record 0 and has
// nothing to flush.
TransparentBatch d3dmesh_transparent = {{}, -1, 0, nullptr};
TransContext d3dmesh_savedContext;
// Nonzero while a context saved by D3DMesh_BeginFirstPerson waits to be put back; it makes an
// unmatched D3DMesh_EndFirstPerson do nothing.
int32_t d3dmesh_firstPerson;
// Transparent batches keep their own copy of the context, because their setup calls
// D3DMesh_BeginFirstPerson, which overwrites d3dmesh_savedContext, and their restore runs later in
// a separate callback.
TransContext d3dmesh_batchSavedContext;

}  // namespace

// The renderer's matrix is copied byte for byte into the platform's type, so both must have the
// same layout. Without a device the call does nothing.
static void D3DMesh_SetTransform(uint32_t state, const Direct3DMatrix& matrix) {
    if (Direct3D.device != nullptr) {
        GfxMatrix m;
        std::memcpy(&m, &matrix, sizeof(m));
        Plat_GfxDeviceSetTransform(Direct3D.device, state, &m);
    }
}

// ---------------------------------------------------------------------------
// Objects

void D3DMesh_ReadObject(QTask* task, D3DMeshObject* out) {
    // The cast is not checked: the caller must pass a task that really is a ModelObj or derives
    // from it.
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    std::memset(out, 0, sizeof(*out));
    out->task = task;
    out->position = object->base.obj.position;
    // This points into the object instead of copying, so the filled record may be used only while
    // the object lives, and it follows later turns of the object.
    out->orientation = &object->orientation;
    out->scale = object->scale;
    out->model = object->model;
    out->sector = object->base.sector;
    out->type = task->type;
    out->worldObject = object->trailing[0];
    out->word = object->trailing[1];
    out->radius = object->base.obj.radius;
    // The type id may not be registered yet, so it is tested before the ancestry check. For other
    // types lightmapSets stays NULL from the memset above.
    if (RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, RigidDynCubeObj_Type)) {
        out->lightmapSets = reinterpret_cast<RigidDynCubeObj*>(task)->lightmapSets;
    }
}

// Depth is the camera-relative point projected on the third row of the camera rotation, in world
// units. The subtraction is done in double, so two large, nearly equal coordinates do not lose
// their small difference before the result is narrowed to float.
float D3DMesh_ViewDepth(const double* point) {
    const TransContext* context = TransContext_GetActive();
    const float* r = context->rotation;
    const double d[3] = {point[0] - context->position.x, point[1] - context->position.y,
                         point[2] - context->position.z};
    return static_cast<float>(r[6] * d[0] + r[7] * d[1] + r[8] * d[2]);
}

// R (S p): a model point turned into world axes (world units, relative to the object).
static void D3DMesh_ModelToWorld(const D3DMeshObject* object, const float* p, double* out) {
    // The scale is applied along the model's own axes before the rotation; swapping the two would
    // stretch a turned object along world axes. Callers add the object's position themselves, in
    // double.
    const float* m = object->orientation->m;
    const float s[3] = {p[0] * object->scale.x, p[1] * object->scale.y, p[2] * object->scale.z};
    for (int row = 0; row < 3; row++) {
        out[row] = static_cast<double>(m[row * 3] * s[0] + m[row * 3 + 1] * s[1] + m[row * 3 + 2] * s[2]);
    }
}

// Using the largest axis keeps a scaled sphere big enough for an unevenly scaled mesh: radius 3
// with scale (1, 2, 0.5) becomes 6.
static float D3DMesh_LargestScale(const D3DMeshObject* object) {
    return std::fmax(object->scale.x, std::fmax(object->scale.y, object->scale.z));
}

/*
D3DMesh_ViewSphere: the level-0 mesh's bounding sphere, turned and scaled
with the object, in camera space (radius times the largest scale).
*/
static float D3DMesh_ViewSphere(const D3DMeshObject* object, const VirModel* model, float centre[3]) {
    // Level 0 stands for the object here, whichever level is drawn later, since visibility is
    // decided before the level is chosen.
    const Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    double offset[3] = {0.0, 0.0, 0.0};
    // Without a level-0 mesh the sphere sits at the object's position and its radius is just the
    // largest scale.
    float radius = D3DMesh_LargestScale(object);
    if (mesh != nullptr) {
        D3DMesh_ModelToWorld(object, mesh->header.sphereCentre, offset);
        radius *= mesh->header.sphereRadius;
    }
    const TransContext* context = TransContext_GetActive();
    // Object minus camera comes first, then the turned sphere centre is added, all in double,
    // before the camera rotation brings it to view space.
    const double d[3] = {object->position.x - context->position.x + offset[0],
                         object->position.y - context->position.y + offset[1],
                         object->position.z - context->position.z + offset[2]};
    for (int row = 0; row < 3; row++) {
        const float* r = &context->rotation[row * 3];
        centre[row] = static_cast<float>(r[0] * d[0] + r[1] * d[1] + r[2] * d[2]);
    }
    return radius;
}

/*
D3DMesh_ExcludeModel: the level-0 mesh's bounding sphere, turned and scaled
with the object, against the view (radius times the largest scale).
*/
static int32_t D3DMesh_ExcludeModel(const D3DMeshObject* object, const VirModel* model, int32_t* fullyInside) {
    float view[3];
    const float radius = D3DMesh_ViewSphere(object, model, view);
    return MeshRender_ExcludeObject(view, radius, fullyInside);
}

/*
D3DMesh_TestRects: one test per rectangle with the clip rectangle set to
it; excluded when every test excludes, fully inside only when every test
says so; the clip rectangle is restored afterwards.
*/
static int32_t D3DMesh_TestRects(const D3DMeshObject* object, const VirModel* model, const SectorView* view,
                                 int32_t* fullyInside) {
    Viewport* viewport = Viewport_GetCurrent();
    // The exclusion test takes no rectangle as an argument; it works against the current viewport,
    // so the viewport is changed for the tests and its corners are saved here.
    const float saved[4] = {viewport->clip.left, viewport->clip.top, viewport->clip.right, viewport->clip.bottom};
    // With an empty rectangle list the loop does not run, so the object counts as excluded and not
    // fully inside.
    int32_t excluded = 1, inside = view->rectCount > 0 ? 1 : 0;
    for (int32_t i = 0; i < view->rectCount; i++) {
        const SectorRect& rect = view->rects[i];
        const float leftTop[2] = {rect.x0, rect.y0}, rightBottom[2] = {rect.x1, rect.y1};
        Viewport_SetCorners(viewport, leftTop, rightBottom);
        int32_t fully = 0;
        if (!D3DMesh_ExcludeModel(object, model, &fully)) {
            excluded = 0;
        }
        // The loop goes on after the first rectangle that shows the object, because a later one
        // may still clear the fully-inside result, which decides whether device clipping may be
        // switched off.
        inside = inside && fully;
    }
    const float leftTop[2] = {saved[0], saved[1]}, rightBottom[2] = {saved[2], saved[3]};
    Viewport_SetCorners(viewport, leftTop, rightBottom);
    *fullyInside = excluded ? 0 : inside;
    return excluded;
}

/*
D3DMesh_OutsidePlaneSets: a room drawn with its building's saved clip-plane
sets (the side planes through each opening, camera space, normals pointing
out) is left out when its bounding sphere lies beyond a plane of every set.
*/
static bool D3DMesh_OutsidePlaneSets(const D3DMeshObject* object, const VirModel* model,
                                     const FrustumPlaneSet* sets, int32_t count) {
    float view[3];
    const float radius = D3DMesh_ViewSphere(object, model, view);
    for (int32_t i = 0; i < count; i++) {
        bool outside = false;
        // A set excludes the sphere as soon as one of its four planes does, so the search stops
        // there.
        for (int32_t k = 0; k < 4 && !outside; k++) {
            const FrustumPlane& plane = sets[i].planes[k];
            float distance = 0.0f;
            for (int c = 0; c < 3; c++) distance += plane.normal[c] * (view[c] - plane.point[c]);
            // The normals point out, so the distance grows away from the opening. With normal (1,
            // 0, 0) through the origin and radius 2, a centre at x = 5 is wholly beyond the plane,
            // while one at x = 1 still reaches across it. This relies on normals of unit length.
            outside = distance > radius;
        }
        // One opening through which the sphere may be seen is enough to keep the object.
        if (!outside) return false;
    }
    // No sets at all means no restriction, so the object is kept.
    return count > 0;
}

// 1 when the object is to be drawn; fully inside as the tests found it.
static int D3DMesh_Visible(const D3DMeshObject* object, const VirModel* model, int32_t* fullyInside) {
    *fullyInside = 0;
    // The tests go from specific to general: the object's own sector view, then the outdoor view
    // for objects without a sector, then the type filter with the viewport as it stands. An object
    // whose sector has no view skips the outdoor case and ends at the filter.
    const SectorView* sector = object->sector != nullptr ? Sector_GetView(object->sector) : nullptr;
    if (sector != nullptr) {
        // A sector that is not visible short-circuits the rectangle tests, which leaves
        // fullyInside at 0.
        return sector->visible && !D3DMesh_TestRects(object, model, sector, fullyInside);
    }
    const SectorView* outdoor = object->sector == nullptr ? Sector_GetOutdoorView() : nullptr;
    if (outdoor != nullptr) {
        return !D3DMesh_TestRects(object, model, outdoor, fullyInside);
    }
    if (!Sector_FilterPasses(object->type)) {
        return 0;
    }
    return !D3DMesh_ExcludeModel(object, model, fullyInside);
}

// ---------------------------------------------------------------------------
// Transforms, fog and the first-person projection

void D3DMesh_SetWorldMatrix(const D3DMeshObject* object) {
    // Scaling works on a copy, since the orientation pointer leads into the object itself.
    Matrix33 m = *object->orientation;
    const float scale[3] = {object->scale.x, object->scale.y, object->scale.z};
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            // Multiplying by column gives rotation times scale, the same order as
            // D3DMesh_ModelToWorld; multiplying by row would scale along world axes.
            m.m[row * 3 + column] *= scale[column] * D3DMESH_RENDER_SCALE;
        }
    }
    // The device's world space has its origin at the camera. The difference is taken in double and
    // only then narrowed, so objects far from the world origin keep their precision. The context
    // must be the one the object is drawn with.
    const Vec3d& camera = TransContext_GetActive()->position;
    const float translation[3] = {static_cast<float>((object->position.x - camera.x) * D3DMESH_RENDER_SCALE),
                                  static_cast<float>((object->position.y - camera.y) * D3DMESH_RENDER_SCALE),
                                  static_cast<float>((object->position.z - camera.z) * D3DMESH_RENDER_SCALE)};
    Direct3DMatrix world;
    Direct3D_MakeMatrix(&world, &m, translation);
    D3DMesh_SetTransform(D3DTS_WORLD, world);
}

/*
D3DMesh_ComputeFogRange: the linear fog range whose factor matches the
level's exponential fog at the near (n = z - r) and far (f = z + r) side
of the object; with no density, a range nothing reaches.
*/
void D3DMesh_ComputeFogRange(float z, float r, float density, float* start, float* end) {
    if (density == 0.0f) {
        // The start value is given as a bit pattern and copied into the float, not converted as a
        // number.
        const uint32_t far = 0x4EF33333u;
        std::memcpy(start, &far, sizeof(float));
        *end = 2147483648.0f;
        return;
    }
    const float s = D3DMESH_RENDER_SCALE;
    const float n = z - r, f = z + r;
    const float a = std::exp(-s * n * density), b = std::exp(-s * f * density);
    // Equal factors, as with radius 0 where n equals f, or a near factor that underflowed to 0,
    // would divide by zero below, so both ends are set to 0 instead.
    if (b - a == 0.0f || a == 0.0f) {
        *start = *end = 0.0f;
        return;
    }
    // The linear factor is (end - z) / (end - start). Requiring a at n and b at f gives the depth
    // e where it reaches 0, and from that the start where it reaches 1. For a = 0.8 at n = 10 and
    // b = 0.4 at f = 20, e is (4 - 16) / -0.4 = 30 and the start is 30 - 20 / 0.8 = 5; (30 - 10) /
    // 25 is 0.8 again. Both are then brought to render units.
    const float e = (b * n - a * f) / (b - a);
    *start = (e - (e - n) / a) * s;
    *end = e * s;
}

// Centre and radius are in world units; D3DMesh_ComputeFogRange does the conversion to render
// units.
void D3DMesh_SetObjectFog(const double* centre, float radius) {
    float start = 0.0f, end = 0.0f;
    D3DMesh_ComputeFogRange(D3DMesh_ViewDepth(centre), radius, Environment_Fog.density, &start, &end);
    // Direct3D takes these float render states as 32-bit integers holding the float's bits, so a
    // numeric cast would send the wrong value.
    uint32_t startBits, endBits;
    std::memcpy(&startBits, &start, sizeof(startBits));
    std::memcpy(&endBits, &end, sizeof(endBits));
    D3DMesh_RS(D3DRS_FOGSTART, startBits);
    D3DMesh_RS(D3DRS_FOGEND, endBits);
}

// One range serves the whole mesh, so the group loops call this once before their first draw.
void D3DMesh_SetMeshFog(const D3DMeshObject* object, const Mesh* mesh) {
    double offset[3];
    const float* m = object->orientation->m;
    const float* c = mesh->header.sphereCentre;
    for (int row = 0; row < 3; row++) {
        offset[row] = m[row * 3] * c[0] + m[row * 3 + 1] * c[1] + m[row * 3 + 2] * c[2];
    }
    const double centre[3] = {object->position.x + offset[0], object->position.y + offset[1],
                              object->position.z + offset[2]};
    D3DMesh_SetObjectFog(centre, mesh->header.sphereRadius);
}

/*
D3DMesh_BeginFirstPerson: a copy of the active context with the
first-person factor as its horizontal tangent, on layer 0, is made active;
the saved context comes back with D3DMesh_EndFirstPerson.
*/
void D3DMesh_BeginFirstPerson(float aspect) {
    // There is one save slot, so calls must not nest: a second call before D3DMesh_EndFirstPerson
    // would save the first-person context and lose the scene's.
    d3dmesh_savedContext = *TransContext_GetActive();
    d3dmesh_firstPerson = 1;
    TransContext context = d3dmesh_savedContext;
    const ClipWindowPrimitive& window = Viewport_GetCurrent()->clip.window;
    const float f = MeshRender_GetFirstPersonFactor();
    // A window without width would divide by zero in the vertical tangent.
    const float width = window.width != 0.0f ? window.width : 1.0f;
    context.horizontalTangent = f;
    // The vertical tangent follows the window's shape: a 640 by 480 window with aspect 1 gives
    // 0.75 times the horizontal one.
    context.verticalTangent = f * window.height / (aspect * width);
    // The projection scales are the half width divided by the tangent, so they must change
    // together with the tangents: half width 320 and factor 0.5 give 640.
    context.scaleX = window.halfWidth / f;
    context.scaleY = aspect * window.halfWidth / f;
    context.layer = 0;
    TransContext_SetActive(&context);
}

void D3DMesh_EndFirstPerson() {
    if (d3dmesh_firstPerson) {
        TransContext_SetActive(&d3dmesh_savedContext);
        d3dmesh_firstPerson = 0;
    }
}

// ---------------------------------------------------------------------------
// Glow points

void D3DMesh_QueueGlows(const D3DMeshObject* object, const Mesh* mesh) {
    // Glows are drawn from the sorted list, so without an open list they are left out.
    if (mesh->slots.glow == nullptr || !SortRender_IsOpen()) {
        return;
    }
    for (int32_t i = 0; i < mesh->header.glowCount; i++) {
        const uint8_t* entry = mesh->slots.glow + static_cast<size_t>(i) * MESH_GLOW_SIZE;
        // Glow entries are packed little-endian bytes, read field by field so that neither
        // alignment nor the host's byte order matters.
        const float p[3] = {Byte_ReadF32LE(entry), Byte_ReadF32LE(entry + 4), Byte_ReadF32LE(entry + 8)};
        double turned[3];
        D3DMesh_ModelToWorld(object, p, turned);
        const double world[3] = {object->position.x + turned[0], object->position.y + turned[1],
                                 object->position.z + turned[2]};
        // When the list hands out no item, the mesh's remaining glow points are given up too.
        if (!D3DMesh_QueueGlowPoint(world, entry)) {
            return;
        }
    }
}

// The sort depth is in world units, while the stored position is relative to the camera in render
// units. The camera is taken at queueing time, so the item belongs to the view that was active
// then. The result is 0 when no item could be had.
int D3DMesh_QueueGlowPoint(const double* world, const uint8_t* entry) {
    const Vec3d& camera = TransContext_GetActive()->position;
    MeshGlowItem* item =
        static_cast<MeshGlowItem*>(SortRender_AddItem(MeshGlow_Draw, sizeof(MeshGlowItem), D3DMesh_ViewDepth(world)));
    if (item == nullptr) {
        return 0;
    }
    item->position[0] = static_cast<float>((world[0] - camera.x) * D3DMESH_RENDER_SCALE);
    item->position[1] = static_cast<float>((world[1] - camera.y) * D3DMESH_RENDER_SCALE);
    item->position[2] = static_cast<float>((world[2] - camera.z) * D3DMESH_RENDER_SCALE);
    // After the 12 bytes of position come the size and the three colour parts, four bytes each.
    item->size = Byte_ReadF32LE(entry + 12);
    item->red = Byte_ReadF32LE(entry + 16);
    item->green = Byte_ReadF32LE(entry + 20);
    item->blue = Byte_ReadF32LE(entry + 24);
    return 1;
}

// ---------------------------------------------------------------------------
// Groups

// The device texture of a texture slot; NULL for a slot outside the model's table.
PlatGfxTexture* D3DMesh_SlotTexture(const MTPModel* model, uint16_t slot) {
    // The lookup goes through the model's current table, so it must happen between
    // MeshRender_ApplySlotRemap and MeshRender_RestoreSlotRemap to see the redirected textures.
    if (model == nullptr || model->textures == nullptr || slot >= model->slotCount) {
        return nullptr;
    }
    const Texture* texture = model->textures[slot];
    return texture != nullptr ? static_cast<PlatGfxTexture*>(texture->bindTexture) : nullptr;
}

static PlatGfxTexture* D3DMesh_LightmapTexture(const LightmapSet* set, uint16_t index) {
    if (set == nullptr || set->textures == nullptr || index >= set->count || set->textures[index] == nullptr) {
        return nullptr;
    }
    return static_cast<PlatGfxTexture*>(set->textures[index]->bindTexture);
}

// A reflection layer is dropped while Direct3D_LayerSkip says so; other second layers are drawn
// whenever the group names a slot.
static int D3DMesh_DrawsSecondLayer(const D3DMeshGroup* group) {
    return group->secondSlot != D3DMESH_NO_SLOT &&
           ((group->flags & D3DMESH_GROUP_REFLECTION) == 0 || !Direct3D_LayerSkip());
}

// The second layer of a group: stage 1 blended over stage 0 by the layer's factor.
static void D3DMesh_BeginSecondLayer(PlatGfxTexture* texture, uint8_t flags, uint8_t blend) {
    D3DMesh_RS(D3DRS_NORMALIZENORMALS, 1);
    Direct3D_SetTexture(1, texture);
    D3DMesh_RS(D3DRS_TEXTUREFACTOR, (static_cast<uint32_t>(blend) * 255u << 24) | 0xFFFFFFu);
    // A reflection is weighted by the alpha coming out of stage 0, so the first texture can mask
    // it; other layers use the constant factor set above.
    D3DMesh_TSS(1, D3DTSS_COLOROP,
                (flags & D3DMESH_GROUP_REFLECTION) != 0 ? D3DTOP_BLENDCURRENTALPHA : D3DTOP_BLENDFACTORALPHA);
    // The camera's rotation, without translation, becomes the texture matrix of stage 1, so the
    // layer's coordinates turn with the view but do not shift as the camera moves.
    Matrix33 rotation{};
    std::memcpy(rotation.m, TransContext_GetActive()->rotation, sizeof(rotation.m));
    Direct3DMatrix matrix;
    Direct3D_MakeMatrix(&matrix, &rotation, nullptr);
    D3DMesh_SetTransform(D3DTS_TEXTURE0 + 1, matrix);
}

// Both switches must repeat what was decided when the group was set up, since they tell which
// states to put back; a mismatch would leak a stage setting into the next group.
static void D3DMesh_EndGroup(uint8_t flags, int untextured, int secondLayer) {
    if (untextured) {
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }
    if (secondLayer) {
        D3DMesh_RS(D3DRS_NORMALIZENORMALS, 0);
        D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        // Stage 1 is closed again, or the next single-layer group would still be blended with this
        // layer's texture.
        D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    D3DMesh_EndGroupBlend(flags);
}

// The caller must have set the vertex stream, and the index buffer too when indexed is set.
// Indexed groups are located by their own start index; firstVertex matters only for the unindexed
// draw. States are set and undone even for a group without triangles.
void D3DMesh_DrawGroup(MTPModel* model, const D3DMeshGroup* group, int32_t indexed, int32_t firstVertex) {
    StateSwitch_Apply(Direct3D_StageSwitch, D3DMesh_Entries.stageTextured, nullptr);
    D3DMesh_ApplyGroupBlend(group->flags);
    const int untextured = group->textureSlot == D3DMESH_NO_SLOT;
    if (untextured) {
        // Selecting the second argument takes the texture out of the colour; D3DMesh_EndGroup
        // returns the stage to modulating.
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        Direct3D_SetTexture(0, nullptr);
    } else {
        Direct3D_SetTexture(0, D3DMesh_SlotTexture(model, group->textureSlot));
    }
    const int second = D3DMesh_DrawsSecondLayer(group);
    if (second) {
        D3DMesh_BeginSecondLayer(D3DMesh_SlotTexture(model, group->secondSlot), group->flags, group->secondBlend);
    }
    if (group->triangleCount > 0) {
        if (indexed) {
            Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, group->minimumVertex, group->vertexCount,
                                          group->startIndex, group->triangleCount);
        } else {
            Direct3D_DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<uint32_t>(firstVertex), group->triangleCount);
        }
    }
    D3DMesh_EndGroup(group->flags, untextured, second);
}

// ---------------------------------------------------------------------------
// Transparent groups

static const D3DMeshBatchState* D3DMesh_BatchOf(const DynGeomBatchInfo* info) {
    return static_cast<const D3DMeshBatchState*>(info->data);
}

/*
D3DMesh_TransparentSetup: the states of a transparent batch, run before
its draw: first-person projection where needed, the kind's stage and
material entries without depth writes, the group's blend, its
transparency as the texture factor's alpha and its textures.
*/
static void D3DMesh_TransparentSetup(const D3DMeshBatchState* state, int lightmapped) {
    if (state == nullptr) {
        return;
    }
    // A worldObject of 0 marks a first-person object, which needs its own projection for this
    // batch. The same test in D3DMesh_TransparentRestore puts the context back.
    if (state->worldObject == 0) {
        const DisplayMode* mode = Display_GetMode();
        // Without a display mode, or with a height of 0, the aspect falls back to 1 instead of
        // dividing by zero.
        const float aspect = mode != nullptr && mode->height != 0
                                 ? static_cast<float>(mode->width) * 4.0f / (static_cast<float>(mode->height) * 3.0f)
                                 : 1.0f;
        d3dmesh_batchSavedContext = *TransContext_GetActive();
        D3DMesh_BeginFirstPerson(aspect);
        // The flag is cleared at once because this batch is ended by D3DMesh_TransparentRestore
        // from d3dmesh_batchSavedContext, not by D3DMesh_EndFirstPerson.
        d3dmesh_firstPerson = 0;
    }
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    // A lightmapped group whose lightmap texture could not be found is drawn lit with its base
    // texture, as a rigid one would be.
    if (lightmapped && state->secondTexture != nullptr) {
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialUnlitNoDepthWrite, nullptr);
        StateSwitch_Apply(Direct3D_StageSwitch, e.stageLightmapped, nullptr);
    } else {
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialLitNoDepthWrite, nullptr);
        StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
    }
    D3DMesh_ApplyGroupBlend(state->flags);
    D3DMesh_RS(D3DRS_ZWRITEENABLE, 0);
    // Transparency counts the other way from alpha: 0 gives 255, and 55 gives 200.
    D3DMesh_RS(D3DRS_TEXTUREFACTOR, static_cast<uint32_t>(255 - state->transparency) << 24);
    Direct3D_SetTexture(0, static_cast<PlatGfxTexture*>(state->texture));
    if (state->texture == nullptr) {
        // This comes after the stage entry is applied, since it overrides that entry's colour
        // operation for a group without a texture.
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    }
    if (lightmapped) {
        Direct3D_SetTexture(1, static_cast<PlatGfxTexture*>(state->secondTexture));
    } else if (state->secondTexture != nullptr) {
        D3DMesh_BeginSecondLayer(static_cast<PlatGfxTexture*>(state->secondTexture), state->flags, state->secondBlend);
    }
}

static void D3DMesh_TransparentSetupRigid(DynGeomBatchInfo* info) { D3DMesh_TransparentSetup(D3DMesh_BatchOf(info), 0); }
static void D3DMesh_TransparentSetupLightmapped(DynGeomBatchInfo* info) {
    D3DMesh_TransparentSetup(D3DMesh_BatchOf(info), 1);
}

// Undoes D3DMesh_TransparentSetup from the same record, so the record must not change between the
// two callbacks.
static void D3DMesh_TransparentRestore(DynGeomBatchInfo* info) {
    const D3DMeshBatchState* state = D3DMesh_BatchOf(info);
    if (state == nullptr) {
        return;
    }
    D3DMesh_EndGroup(state->flags, state->texture == nullptr, state->secondTexture != nullptr);
    D3DMesh_RS(D3DRS_ZWRITEENABLE, 1);
    if (state->worldObject == 0) {
        TransContext_SetActive(&d3dmesh_batchSavedContext);
    }
    D3DMesh_RS(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
}

// Groups may share one draw only if their setup would be identical. A new field that the setup
// reads has to be compared here as well, or a group would be drawn with its neighbour's state. The
// kind is not part of the record and is compared by D3DMesh_BeginTransparent.
static bool D3DMesh_SameBatch(const D3DMeshBatchState& a, const D3DMeshBatchState& b) {
    return a.texture == b.texture && a.secondTexture == b.secondTexture && a.worldObject == b.worldObject &&
           a.flags == b.flags && a.transparency == b.transparency && a.secondBlend == b.secondBlend;
}

// Submits the open batch with its own record, then forgets it. It may be called with nothing open.
void D3DMesh_FlushTransparent() {
    TransparentBatch& b = d3dmesh_transparent;
    if (b.handle != nullptr && b.current >= 0) {
        DynGeom_Flush(&b.handle, &b.states[b.current]);
    }
    b.handle = nullptr;
    b.current = -1;
}

uint8_t* D3DMesh_BeginTransparent(const D3DMeshBatchState* state, int32_t pool, int32_t lightmapped, int32_t n,
                                  int32_t t, const uint16_t* indices, int32_t bias) {
    TransparentBatch& b = d3dmesh_transparent;
    // The free record alternates: -1 leads to 0, 0 to 1, and 1 back to 0.
    const int32_t next = b.current == 0 ? 1 : 0;
    b.states[next] = *state;
    // The old batch is flushed before the new one begins, which keeps the depth order of the
    // sorted list: only neighbouring groups of equal state and kind are joined.
    if (b.handle != nullptr && (b.current < 0 || b.lightmapped != lightmapped ||
                                !D3DMesh_SameBatch(b.states[b.current], b.states[next]))) {
        D3DMesh_FlushTransparent();
    }
    b.current = next;
    b.lightmapped = lightmapped;
    uint8_t* write = nullptr;
    int32_t first = 0;
    DynGeom_Begin(pool, 0, n, 1, indices, bias, D3DMesh_TransparentRestore, &b.states[next],
                  lightmapped ? D3DMesh_TransparentSetupLightmapped : D3DMesh_TransparentSetupRigid, t, &write, &first,
                  &b.handle);
    // NULL means there is no room to write to; the caller must then skip its vertices.
    if (write == nullptr) {
        return nullptr;
    }
    const DynGeomPool* vertexPool = DynGeom_GetVertexPool(pool);
    // The first vertex is counted in elements, so it is turned into bytes: vertex 100 of 32-byte
    // elements starts 3200 bytes in.
    return write + static_cast<size_t>(first) * static_cast<size_t>(vertexPool->descriptor->elementSize);
}

// The group's indices from FACE, in a scratch array.
static const uint16_t* D3DMesh_GroupIndices(const D3DMeshRenderData* data, const D3DMeshGroup* group) {
    // The array is reused between calls, so the returned pointer holds only until the next call,
    // and the function must not run on two threads at once.
    static std::vector<uint16_t> scratch;
    const size_t count = static_cast<size_t>(group->triangleCount) * 3;
    // At least one element is kept so that data() gives a usable pointer even for a group without
    // triangles.
    scratch.resize(count > 0 ? count : 1);
    for (size_t i = 0; i < count; i++) {
        // The start index counts indices of two bytes each, so index 30 is read from byte 60.
        scratch[i] = Byte_ReadU16LE(data->faces + 2 * (static_cast<size_t>(group->startIndex) + i));
    }
    return scratch.data();
}

/*
D3DMesh_DrawDeferredGroup: the sorted list's callback for rigid and
lightmapped groups: the group's vertices moved to camera-relative device
space on the CPU and added to the shared transparent batch; a null item
ends the batch.
*/
static void D3DMesh_DrawDeferredGroup(void* payload) {
    if (payload == nullptr) {
        D3DMesh_FlushTransparent();
        return;
    }
    DeferredGroup* item = static_cast<DeferredGroup*>(payload);
    MTPModel* model = item->model;
    // The source slots lie directly behind the item, where D3DMesh_DeferGroup put them.
    const int32_t* sources = reinterpret_cast<const int32_t*>(item + 1);
    std::vector<int32_t> savedSources(static_cast<size_t>(item->sourceCount));
    if (item->sourceCount > 0) {
        // The model is shared, and its animation sources may have been changed since the group was
        // queued. The queued ones are installed for this group and the present ones kept for
        // putting back.
        MeshRender_GetRemapSources(model, savedSources.data());
        MeshRender_SetRemapSources(model, sources);
    }
    // The redirection is applied after the sources are in place and before any texture is looked
    // up, since the batch record stores the resolved textures.
    MeshRender_ApplySlotRemap(model);
    const D3DMeshRenderData* data = item->data;
    const D3DMeshGroup& group = item->group;
    const int lightmapped = data->kind == MESH_KIND_LIGHTMAPPED;
    D3DMeshBatchState state{};
    state.texture = group.textureSlot != D3DMESH_NO_SLOT ? D3DMesh_SlotTexture(model, group.textureSlot) : nullptr;
    state.secondTexture = lightmapped ? D3DMesh_LightmapTexture(item->lightmaps, group.lightmapIndex)
                          : D3DMesh_DrawsSecondLayer(&group) ? D3DMesh_SlotTexture(model, group.secondSlot)
                                                              : nullptr;
    state.worldObject = item->worldObject;
    state.flags = group.flags;
    state.transparency = group.transparency;
    state.secondBlend = group.secondBlend;
    // Vertices are copied from minimumVertex on, so that number goes along as the bias for indices
    // that still count from the mesh's first vertex. Lightmapped groups use pool 2 and rigid ones
    // pool 0, as their vertex sizes differ.
    uint8_t* write = D3DMesh_BeginTransparent(&state, lightmapped ? 2 : 0, lightmapped, group.vertexCount,
                                              group.triangleCount, D3DMesh_GroupIndices(data, &group),
                                              group.minimumVertex);
    if (write != nullptr) {
        const float* m = item->orientation.m;
        // Unlike opaque groups, these vertices are fully transformed here, so that objects with
        // different world matrices can share one batch.
        const float scale[3] = {item->scale.x * D3DMESH_RENDER_SCALE, item->scale.y * D3DMESH_RENDER_SCALE,
                                item->scale.z * D3DMESH_RENDER_SCALE};
        const Vec3d& camera = TransContext_GetActive()->position;
        const float t[3] = {static_cast<float>((item->position.x - camera.x) * D3DMESH_RENDER_SCALE),
                            static_cast<float>((item->position.y - camera.y) * D3DMESH_RENDER_SCALE),
                            static_cast<float>((item->position.z - camera.z) * D3DMESH_RENDER_SCALE)};
        // A lightmapped vertex is a position and four more floats; a rigid one is a position, a
        // normal and two more floats. Source and target have the same layout, so one stride serves
        // both.
        const int32_t floats = lightmapped ? 7 : 8;
        const float* source = reinterpret_cast<const float*>(data->vertices);
        float* out = reinterpret_cast<float*>(write);
        for (int32_t v = 0; v < group.vertexCount; v++) {
            const float* in = source + static_cast<size_t>(group.minimumVertex + v) * floats;
            float* o = out + static_cast<size_t>(v) * floats;
            for (int row = 0; row < 3; row++) {
                const float* r = &m[row * 3];
                o[row] = r[0] * scale[0] * in[0] + r[1] * scale[1] * in[1] + r[2] * scale[2] * in[2] + t[row];
            }
            if (lightmapped) {
                // The four floats after the position do not depend on the object's placement and
                // are copied as they are.
                std::memcpy(o + 3, in + 3, 4 * sizeof(float));
                continue;
            }
            for (int row = 0; row < 3; row++) {
                const float* r = &m[row * 3];
                // Normals are directions, so they are turned without the translation.
                o[3 + row] = r[0] * scale[0] * in[3] + r[1] * scale[1] * in[4] + r[2] * scale[2] * in[5];
            }
            o[6] = in[6];
            o[7] = in[7];
        }
    }
    // This is reached even when no room was given for the vertices, so the shared model is left as
    // it was found. The redirection is undone first, then the sources.
    MeshRender_RestoreSlotRemap(model);
    if (item->sourceCount > 0) {
        MeshRender_SetRemapSources(model, savedSources.data());
    }
}

// Queues one transparent group of the object into the sorted list.
static void D3DMesh_DeferGroup(const D3DMeshObject* object, MTPModel* model, D3DMeshRenderData* data,
                               const D3DMeshGroup* group, const LightmapSet* lightmaps) {
    // Without an open sorted list the group is not drawn at all; there is no immediate draw to
    // fall back on.
    if (!SortRender_IsOpen()) {
        return;
    }
    // Sorting by the group's own centre, not the object's, lets the transparent groups of one
    // object interleave with those of others.
    double turned[3];
    D3DMesh_ModelToWorld(object, group->centre, turned);
    const double centre[3] = {object->position.x + turned[0], object->position.y + turned[1],
                              object->position.z + turned[2]};
    // Only rigid meshes carry animation sources with the item; for lightmapped ones the count is 0
    // and the model's current sources are used at drawing.
    const int32_t sources = data->kind == MESH_KIND_RIGID ? MeshRender_GetTextureAnimCount(model) : 0;
    // The slots are allocated together with the item: three sources add 12 bytes.
    const uint32_t size = static_cast<uint32_t>(sizeof(DeferredGroup) + sizeof(int32_t) * static_cast<size_t>(sources));
    DeferredGroup* item =
        static_cast<DeferredGroup*>(SortRender_AddItem(D3DMesh_DrawDeferredGroup, size, D3DMesh_ViewDepth(centre)));
    if (item == nullptr) {
        return;
    }
    item->position = object->position;
    item->orientation = *object->orientation;
    item->scale = object->scale;
    item->word = object->word;
    item->model = model;
    item->data = data;
    // The group record is copied because the caller's is a local that is overwritten on the next
    // turn of its loop.
    item->group = *group;
    item->worldObject = object->worldObject;
    item->lightmaps = lightmaps;
    item->sourceCount = sources;
    if (sources > 0) {
        MeshRender_GetRemapSources(model, reinterpret_cast<int32_t*>(item + 1));
    }
}

// ---------------------------------------------------------------------------
// Rigid and lightmapped objects

int D3DMesh_SetStaticStream(const D3DMeshRenderData* data) {
    const D3DMeshStream* stream = data->stream;
    // The mesh must have been placed in a static vertex buffer and have an index buffer; otherwise
    // 0 is returned, no device state is touched, and the caller must not draw from the stream.
    if (stream == nullptr || !stream->placed || stream->buffer == nullptr || stream->buffer->buffer == nullptr ||
        data->indices == nullptr || data->indices->buffer == nullptr) {
        return 0;
    }
    Direct3D_SetStreamSource(0, stream->buffer->buffer, static_cast<uint32_t>(stream->stride));
    // Meshes share a vertex buffer, so the stream's first vertex is set as the base that is added
    // to the indices, which count from the mesh's own start.
    Direct3D_SetIndices(data->indices->buffer, stream->firstVertex);
    Direct3D_SetVertexShader(stream->buffer->fvf);
    return 1;
}

static void D3DMesh_DrawRigidGroups(const D3DMeshObject* object, MTPModel* model, const Mesh* mesh,
                                    D3DMeshRenderData* data, int32_t fullyInside, int32_t allowDeferred) {
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
    StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialLit, nullptr);
    // Device clipping can be left out only for an object found wholly within the view.
    StateSwitch_Apply(Direct3D_ClipSwitch, fullyInside ? DIRECT3D_CLIP_OFF : DIRECT3D_CLIP_ON, nullptr);
    // A missing stream does not end the function: transparent groups can still be queued, since
    // they are built from the vertices in memory.
    const int streamSet = D3DMesh_SetStaticStream(data);
    D3DMesh_SetMeshFog(object, mesh);
    for (int32_t g = 0; g < data->groupCount; g++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, g, &group);
        // Where deferring is not allowed, a transparent group is drawn at once from the static
        // buffers, in group order instead of depth order.
        if ((group.flags & D3DMESH_GROUP_TRANSPARENT) != 0 && allowDeferred) {
            D3DMesh_DeferGroup(object, model, data, &group, nullptr);
        } else if (streamSet) {
            D3DMesh_DrawGroup(model, &group, 1, 0);
        }
    }
}

static void D3DMesh_DrawLightmappedGroups(const D3DMeshObject* object, MTPModel* model, const Mesh* mesh,
                                          D3DMeshRenderData* data, const LightmapSet* lightmaps, int32_t fullyInside,
                                          int32_t allowDeferred) {
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    // Without lightmaps for this level the mesh is drawn lit with its base textures, so it still
    // shows shading.
    if (lightmaps != nullptr) {
        StateSwitch_Apply(Direct3D_StageSwitch, e.stageLightmapped, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialUnlit, nullptr);
    } else {
        StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialLit, nullptr);
    }
    StateSwitch_Apply(Direct3D_ClipSwitch, fullyInside ? DIRECT3D_CLIP_OFF : DIRECT3D_CLIP_ON, nullptr);
    const int streamSet = D3DMesh_SetStaticStream(data);
    D3DMesh_SetMeshFog(object, mesh);
    for (int32_t g = 0; g < data->groupCount; g++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, g, &group);
        const int textured = group.textureSlot != D3DMESH_NO_SLOT;
        // With lightmaps, a transparent group without a texture is not queued, and the opaque path
        // below passes over it too.
        if ((group.flags & D3DMESH_GROUP_TRANSPARENT) != 0 && allowDeferred && (textured || lightmaps == nullptr)) {
            D3DMesh_DeferGroup(object, model, data, &group, lightmaps);
            continue;
        }
        if (!streamSet || group.triangleCount == 0) {
            continue;
        }
        auto draw = [&group]() {
            Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, group.minimumVertex, group.vertexCount,
                                          group.startIndex, group.triangleCount);
        };
        if (lightmaps != nullptr) {
            if (!textured) {
                continue;
            }
            Direct3D_SetTexture(0, D3DMesh_SlotTexture(model, group.textureSlot));
            Direct3D_SetTexture(1, D3DMesh_LightmapTexture(lightmaps, group.lightmapIndex));
            D3DMesh_ApplyGroupBlend(group.flags);
            draw();
            // The blend is undone after each group because the stage and material entries were
            // applied just once, before the loop.
            D3DMesh_EndGroupBlend(group.flags);
            continue;
        }
        if (!textured) {
            // The change is undone right after the draw, since the next group relies on stage 0
            // modulating its texture.
            D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            Direct3D_SetTexture(0, nullptr);
            draw();
            D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            continue;
        }
        Direct3D_SetTexture(0, D3DMesh_SlotTexture(model, group.textureSlot));
        // Alpha test wins when a group carries both flags; the transparent case is met only when
        // deferring is not allowed.
        const int32_t blend = (group.flags & D3DMESH_GROUP_ALPHATEST) != 0     ? e.blendAlphaTest
                              : (group.flags & D3DMESH_GROUP_TRANSPARENT) != 0 ? e.blendAlpha
                                                                               : e.blendOpaque;
        StateSwitch_Apply(Direct3D_BlendSwitch, blend, nullptr);
        draw();
    }
}

/*
D3DMesh_DrawRigidMesh: the DrawRigidMesh handler: model (or "missing"),
visibility, level, then the level's mesh with its render data drawn by
kind, between the texture-slot redirection and its restoring.
*/
int D3DMesh_DrawRigidMesh(void* argument) {
    // The handler returns 1 on every path, including those that draw nothing.
    const MeshDrawRecord* record = static_cast<const MeshDrawRecord*>(argument);
    D3DMeshObject object;
    D3DMesh_ReadObject(record->object, &object);
    VirModel* model = object.model;
    if (model == nullptr) {
        if (record->pass == 2) {
            return 1;
        }
        model = MTP_GetVirModel("missing");
        if (model == nullptr) {
            return 1;
        }
    }
    if (model->levelCount == 0) {
        return 1;
    }
    int32_t fullyInside = 0;
    // When the caller already knows the object is visible, the tests are skipped and fullyInside
    // stays 0, so device clipping remains on as the cautious choice.
    if (!record->visibilityKnown && !D3DMesh_Visible(&object, model, &fullyInside)) {
        return 1;
    }
    if (!record->visibilityKnown && record->clipPlanes != nullptr &&
        D3DMesh_OutsidePlaneSets(&object, model, record->clipPlanes, record->clipPlaneCount)) {
        return 1;
    }
    int32_t level = 0;
    if (object.worldObject) {
        level = object.model != nullptr ? ModelObj_SelectLod(reinterpret_cast<ModelObj*>(record->object)) : 0;
        if (level < 0) {
            return 1;
        }
    }
    // The chosen level is checked against both the model's count and the size of the level table
    // before it is used as an index.
    if (level >= model->levelCount || level >= MTP_MAX_LEVELS || model->levels[level] == nullptr) {
        return 1;
    }
    MTPModel* levelModel = model->levels[level];
    const Mesh* mesh = levelModel->mesh;
    D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    if (data == nullptr) {
        return 1;
    }
    if (RigidDynCubeObj_GetRenderStartEvent() != QTASK_EVENT_UNDEFINED) {
        Task_SendEvent(record->object, RigidDynCubeObj_GetRenderStartEvent(), &level);
    }
    // From here on, leaving the function must go through MeshRender_RestoreSlotRemap, or the
    // shared model would keep this object's redirection; the early return below does so itself.
    MeshRender_ApplySlotRemap(levelModel);
    if (!object.worldObject) {
        if (record->pass == 2) {
            MeshRender_RestoreSlotRemap(levelModel);
            return 1;
        }
        // The first-person context must be active before the world matrix, glow depths and fog are
        // worked out, since they read the active context.
        D3DMesh_BeginFirstPerson(Display_GetAspectRatio());
        StateSwitch_Apply(Direct3D_StageSwitch, D3DMesh_Entries.stageTextured, nullptr);
        // Mipmapping is switched off on both stages for first-person objects and set again after
        // drawing.
        D3DMesh_TSS(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        D3DMesh_TSS(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
    D3DMesh_SetWorldMatrix(&object);
    if (record->pass != 2) {
        D3DMesh_QueueGlows(&object, mesh);
    }
    if (data->kind == MESH_KIND_RIGID) {
        D3DMesh_DrawRigidGroups(&object, levelModel, mesh, data, fullyInside, record->allowDeferred);
    } else if (data->kind == MESH_KIND_LIGHTMAPPED) {
        // Lightmap sets are stored per level, so the index is the level whose mesh is being drawn.
        const LightmapSet* lightmaps =
            object.lightmapSets != nullptr ? static_cast<const LightmapSet*>(object.lightmapSets[level]) : nullptr;
        D3DMesh_DrawLightmappedGroups(&object, levelModel, mesh, data, lightmaps, fullyInside, record->allowDeferred);
    }
    if (!object.worldObject) {
        // The scene's context and both stage filters are put back before the next object is drawn.
        // Deferred first-person groups set up their projection again when their batch is drawn.
        D3DMesh_EndFirstPerson();
        Direct3DRender_SetStageFilter(0);
        Direct3DRender_SetStageFilter(1);
    }
    MeshRender_RestoreSlotRemap(levelModel);
    return 1;
}
