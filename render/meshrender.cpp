// The mesh front: render methods and events of models, the view cache and
// sphere test, level choice of skinned and spline objects, texture-slot
// redirection and the mesh-table accessors.
#include "render/meshrender.h"

#include <cmath>
#include <initializer_list>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/ptrarray.h"
#include "core/qtask.h"
#include "render/direct3d.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/lodsettings.h"

namespace {

// Registers the render methods and events that models are drawn through, and answers the
// visibility and detail questions asked before a draw. The ids below are created by
// MeshRender_Init and passed out by getters, so the current render mode supplies the handler. A
// sphere test goes from MeshRender_ExcludeObject, which refreshes the shared view cache, through
// RenderMode_CallMethod to a handler such as D3DMesh_ExcludeObject, which reads that cache. Level
// choice depends on the active context and the LOD settings. Slot redirection swaps a model's
// textures in place, so each apply needs its restore before the next apply.
struct MeshRenderMethods {
    int32_t updateMesh = -1;
    int32_t genericUV = -1;
    int32_t renderModeUV = -1;
    int32_t drawRigid = -1;
    int32_t drawForest = -1;
    int32_t drawBone = -1;
    int32_t drawSpline = -1;
    int32_t drawLightmap = -1;
    int32_t exclude = -1;
    int32_t isTransparent = -1;
    int32_t markBoneHit = -1;
};

MeshRenderMethods meshrender_methods;
uint16_t meshrender_lightsourcingEvent = QTASK_EVENT_UNDEFINED;
uint16_t meshrender_changeModelEvent = QTASK_EVENT_UNDEFINED;
// Created on the first MeshRender_Init and destroyed in MeshRender_Quit; NULL outside that span.
PtrArray* meshrender_cameraFilterTypes;
float meshrender_firstPersonFactor = 1.0f;
// Written by MeshRender_Init and MeshRender_RefreshView only. D3DMesh_ExcludeObject reads it
// without refreshing, so it relies on the refresh its caller has just made.
MeshViewCache meshrender_view;

}  // namespace

/*
MeshRender_Init: the model events and the render methods (the Direct3D
mode's handlers are installed by the Direct3D object renderer).
*/
void MeshRender_Init() {
    // The lightsourcing event is created with TaskEvent_Create because it carries an argument,
    // while ChangeModel uses the NoArg form.
    meshrender_lightsourcingEvent = TaskEvent_Create(QTask_GetTypeID(), "GetLightsourcingData");
    meshrender_changeModelEvent = TaskEvent_CreateNoArg(QTask_GetTypeID(), "ChangeModel");
    MeshRenderMethods& m = meshrender_methods;
    m.updateMesh = RenderMode_CreateMethod("UpdateMesh");
    m.genericUV = RenderMode_CreateMethod("GenericUVFromRenderModeUV");
    m.renderModeUV = RenderMode_CreateMethod("RenderModeUVFromGenericUV");
    m.drawRigid = RenderMode_CreateMethod("DrawRigidMesh");
    m.drawForest = RenderMode_CreateMethod("DrawForest");
    m.drawBone = RenderMode_CreateMethod("DrawBoneMesh");
    m.drawSpline = RenderMode_CreateMethod("DrawSplineMesh");
    m.drawLightmap = RenderMode_CreateMethod("DrawLightmapMesh");
    m.exclude = RenderMode_CreateMethod("ExcludeObject");
    m.isTransparent = RenderMode_CreateMethod("IsTransparent");
    m.markBoneHit = RenderMode_CreateMethod("MarkBoneHit");
    // A list that already exists is kept with its contents, so a repeated Init does not leak it.
    if (meshrender_cameraFilterTypes == nullptr) {
        meshrender_cameraFilterTypes = PtrArray_Create(8, 8, 1);
    }
    meshrender_firstPersonFactor = 1.0f;
    meshrender_view = MeshViewCache{};
}

/*
MeshRender_Quit: every method id but DrawForest and IsTransparent goes back
(the forest code and the object layer give those up with their own
shutdown); both events are deleted.
*/
void MeshRender_Quit() {
    MeshRenderMethods& m = meshrender_methods;
    // Ids are visited by pointer so that each can be reset to -1 once freed. DrawForest and
    // IsTransparent are left out and keep their values, so their getters still return the ids
    // after this function has run.
    for (int32_t* id : {&m.updateMesh, &m.genericUV, &m.renderModeUV, &m.drawRigid, &m.drawBone, &m.drawSpline,
                        &m.drawLightmap, &m.exclude, &m.markBoneHit}) {
        RenderMode_FreeMethod(*id);
        *id = -1;
    }
    TaskEvent_DeleteAndClear(&meshrender_lightsourcingEvent);
    TaskEvent_DeleteAndClear(&meshrender_changeModelEvent);
    // Clearing the pointer lets a later Init create a new list. A pointer fetched earlier through
    // the getter must not be used after this.
    if (meshrender_cameraFilterTypes != nullptr) {
        PtrArray_Destroy(meshrender_cameraFilterTypes);
        meshrender_cameraFilterTypes = nullptr;
    }
}

// Before MeshRender_Init the method getters return -1. After MeshRender_Quit they do so again,
// except those for DrawForest and IsTransparent, so ids should be fetched after Init and not kept
// across a Quit.
int32_t MeshRender_GetDrawRigidMesh() { return meshrender_methods.drawRigid; }
int32_t MeshRender_GetDrawForest() { return meshrender_methods.drawForest; }
int32_t MeshRender_GetDrawBoneMesh() { return meshrender_methods.drawBone; }
int32_t MeshRender_GetDrawSplineMesh() { return meshrender_methods.drawSpline; }
int32_t MeshRender_GetDrawLightmapMesh() { return meshrender_methods.drawLightmap; }
int32_t MeshRender_GetExcludeObject() { return meshrender_methods.exclude; }
int32_t MeshRender_GetIsTransparent() { return meshrender_methods.isTransparent; }
int32_t MeshRender_GetUpdateMesh() { return meshrender_methods.updateMesh; }
int32_t MeshRender_GetGenericUVFromRenderModeUV() { return meshrender_methods.genericUV; }
int32_t MeshRender_GetRenderModeUVFromGenericUV() { return meshrender_methods.renderModeUV; }
int32_t MeshRender_GetMarkBoneHit() { return meshrender_methods.markBoneHit; }
uint16_t MeshRender_GetLightsourcingDataEvent() { return meshrender_lightsourcingEvent; }
uint16_t MeshRender_GetChangeModelEvent() { return meshrender_changeModelEvent; }
PtrArray* MeshRender_GetCameraFilterTypes() { return meshrender_cameraFilterTypes; }
float MeshRender_GetFirstPersonFactor() { return meshrender_firstPersonFactor; }
void MeshRender_SetFirstPersonFactor(float factor) { meshrender_firstPersonFactor = factor; }
// Hands out the live cache, not a copy, and does not refresh it. The values are those of the last
// sphere test and may change with the next one.
const MeshViewCache* MeshRender_GetViewCache() { return &meshrender_view; }

// ---------------------------------------------------------------------------
// View cache and the sphere test

/*
MeshRender_RefreshView: the tangents of the clip rectangle's sides, from the
current viewport's centre and half extents and the active context's
projection scales (the tangents of its half view angles), with the cosines
of their angles; only when the context or the clip rectangle changed.
*/
static void MeshRender_RefreshView() {
    const uint32_t contextCount = TransContext_GetChangeCount();
    const uint32_t clipCount = Viewport_GetChangeCount();
    // Equality is enough here: any difference in either count forces a recompute, so a counter
    // that wraps around does no harm.
    if (contextCount == meshrender_view.contextChangeCount && clipCount == meshrender_view.clipChangeCount) {
        return;
    }
    meshrender_view.contextChangeCount = contextCount;
    meshrender_view.clipChangeCount = clipCount;
    meshrender_view.refreshCount++;
    const Viewport* viewport = Viewport_GetCurrent();
    const TransContext* context = TransContext_GetActive();
    const ClipWindowPrimitive& window = viewport->clip.window;
    const float hw = window.halfWidth, hh = window.halfHeight;
    // The window is stored as a corner and half extents, so the centre is corner plus half. The
    // clip rectangle may be smaller than the window or off its centre, which is why each side gets
    // a tangent of its own.
    const float cx = window.x + hw, cy = window.y + hh;
    const float sx = context->horizontalTangent, sy = context->verticalTangent;
    // Maps an edge to -1..1 across the window and scales it by the half-angle tangent. With centre
    // 320, half 320 and scale 0.75, an edge at 0 gives -0.75 and the cosine 0.8. A zero half
    // extent would divide by zero, so it yields tangent 0 and cosine 1, a plane through the view
    // axis.
    auto side = [](float edge, float centre, float half, float scale, float* tangent, float* cosine) {
        *tangent = half != 0.0f ? (edge - centre) / half * scale : 0.0f;
        *cosine = std::cos(std::atan(*tangent));
    };
    side(viewport->clip.left, cx, hw, sx, &meshrender_view.tanLeft, &meshrender_view.cosLeft);
    side(viewport->clip.right, cx, hw, sx, &meshrender_view.tanRight, &meshrender_view.cosRight);
    side(viewport->clip.top, cy, hh, sy, &meshrender_view.tanTop, &meshrender_view.cosTop);
    side(viewport->clip.bottom, cy, hh, sy, &meshrender_view.tanBottom, &meshrender_view.cosBottom);
}

// The centre must already be in view space. The cache is refreshed before the call because the
// handler only reads it.
int32_t MeshRender_ExcludeObject(const float* centre, float radius, int32_t* fullyInside) {
    MeshRender_RefreshView();
    // Both answers start at 0, so if no handler fills them in the sphere counts as visible but not
    // as fully inside.
    MeshExcludeArgs args{centre, radius, fullyInside, 0};
    if (fullyInside != nullptr) {
        *fullyInside = 0;
    }
    RenderMode_CallMethod(RenderMode_GetCurrent(), meshrender_methods.exclude, &args);
    return args.excluded;
}

// The view-space point of an offset from the camera, through the active context.
static void MeshRender_ToView(const double* relative, float* out) {
    // The rows of the rotation are the camera's right, down and forward axes, so out[2] is the
    // view depth. The products are formed in double and narrowed only at the end.
    const float* r = TransContext_GetActive()->rotation;
    for (int row = 0; row < 3; row++) {
        out[row] = static_cast<float>(r[row * 3] * relative[0] + r[row * 3 + 1] * relative[1] +
                                      r[row * 3 + 2] * relative[2]);
    }
}

// The object's sphere centre relative to the camera and its radius.
static float MeshRender_SphereOf(const MeshRenderObject* object, double* relative) {
    const Vec3d& camera = TransContext_GetActive()->position;
    // The camera is subtracted before anything is narrowed to float, so objects far from the world
    // origin keep their precision.
    relative[0] = object->position.x - camera.x;
    relative[1] = object->position.y - camera.y;
    relative[2] = object->position.z - camera.z;
    // Without a sphere record the object's own position and radius describe the sphere. With one,
    // its offset is added along the world axes, with no rotation by the object.
    if (object->sphere == nullptr) {
        return object->radius;
    }
    for (int i = 0; i < 3; i++) {
        relative[i] += object->sphere->offset[i];
    }
    return object->sphere->radius;
}

// Builds the camera-relative sphere, rotates it into view space and passes it to the common test.
// The radius needs no conversion since a rotation keeps lengths.
int32_t MeshRender_ExcludeSplineObject(const MeshRenderObject* object, int32_t* fullyInside) {
    double relative[3];
    float centre[3];
    const float radius = MeshRender_SphereOf(object, relative);
    MeshRender_ToView(relative, centre);
    return MeshRender_ExcludeObject(centre, radius, fullyInside);
}

// The near and far depths of the active context, in world units.
static void MeshRender_DepthRange(float* zn, float* zf) {
    const TransContextLayer* layer = TransContext_GetLayer(TransContext_GetActive()->layer);
    // A context whose own layer is not found borrows the depths of layer 1, which therefore has to
    // exist.
    if (layer == nullptr) {
        layer = TransContext_GetLayer(1);
    }
    *zn = layer->nearPlane * TRANSCONTEXT_DEVICE_INVERSE;
    *zf = layer->farPlane * TRANSCONTEXT_DEVICE_INVERSE;
}

/*
D3DMesh_ExcludeObject: the sphere against the depth range and the four side
planes of the cached view. Fully inside needs a margin on every side and a
depth beyond the radius plus 409.6; excluded means outside one plane.
*/
int D3DMesh_ExcludeObject(void* argument) {
    MeshExcludeArgs* args = static_cast<MeshExcludeArgs*>(argument);
    const float x = args->centre[0], y = args->centre[1], z = args->centre[2], r = args->radius;
    float zn = 0.0f, zf = 0.0f;
    MeshRender_DepthRange(&zn, &zf);
    // Depth is tested first, as it needs no side planes. A sphere that merely crosses the near or
    // far plane goes on to the side tests.
    if (z + r < zn || z - r > zf) {
        args->excluded = 1;
        if (args->fullyInside != nullptr) {
            *args->fullyInside = 0;
        }
        return 1;
    }
    const MeshViewCache& v = meshrender_view;
    // The cosine turns the sideways offset at depth z into the true distance from the plane; left
    // and top are positive inside, right and bottom negative. With tanLeft -0.75, cosLeft 0.8, x
    // -1000 and z 1000 the result is (-1000 + 750) * 0.8 = -200, so a radius of 150 is excluded
    // while 250 still reaches into view.
    const float left = (x - v.tanLeft * z) * v.cosLeft;
    const float right = (x - v.tanRight * z) * v.cosRight;
    const float top = (y - v.tanTop * z) * v.cosTop;
    const float bottom = (y - v.tanBottom * z) * v.cosBottom;
    if (args->fullyInside != nullptr) {
        // Every side must be cleared by more than the radius. The depth condition means that a
        // sphere of radius 100 needs z above 509.6.
        int32_t inside = left > r && right < -r && top > r && bottom < -r && z > r + MESHRENDER_INSIDE_MARGIN;
        // Touching the near or far plane also rules out fully inside, since part of the object may
        // then be cut by it.
        if (z - r <= zn || z + r >= zf) {
            inside = 0;
        }
        *args->fullyInside = inside;
    }
    // A sphere that touches or crosses a plane is kept. One beyond a corner, outside no single
    // plane by more than its radius, is kept too, so the test may pass a hidden object.
    args->excluded = (left >= -r && right <= r && top >= -r && bottom <= r && z >= -r) ? 0 : 1;
    // The return value is the same for every outcome; callers read the answer from args.
    return 1;
}

int D3DMesh_UpdateMesh(void*) { return 1; }

// Output equals input, so this one handler fits both directions of the UV conversion.
int D3DMesh_CopyUV(void* argument) {
    MeshUVArgs* args = static_cast<MeshUVArgs*>(argument);
    args->outU = args->u;
    args->outV = args->v;
    return 1;
}

/*
D3DMesh_IsTransparent: a rigid or lightmapped level is transparent when one
of its render groups is blended (0x04) or alpha-tested (0x40); skinned
levels never are.
*/
int D3DMesh_IsTransparent(void* argument) {
    MeshTransparentArgs* args = static_cast<MeshTransparentArgs*>(argument);
    args->transparent = 0;
    const VirModel* model = args->object != nullptr ? args->object->model : nullptr;
    // A missing model, level or mesh leaves the answer at 0, opaque. The level is checked against
    // the model's count and also against MTP_MAX_LEVELS.
    if (model == nullptr || args->level < 0 || args->level >= model->levelCount || args->level >= MTP_MAX_LEVELS ||
        model->levels[args->level] == nullptr || model->levels[args->level]->mesh == nullptr) {
        return 1;
    }
    const Mesh* mesh = model->levels[args->level]->mesh;
    const int32_t kind = mesh->header.kind;
    if (kind != MESH_KIND_RIGID && kind != MESH_KIND_LIGHTMAPPED) {
        return 1;
    }
    const MeshChunk groups = Mesh_FindChunk(mesh->container, MESHCHUNK_REND);
    // Lightmapped groups have a different record size, so the stride must follow the mesh kind or
    // the flags would be read from the wrong bytes.
    const uint32_t size = kind == MESH_KIND_LIGHTMAPPED ? MESH_GROUP_SIZE_LIGHTMAPPED : MESH_GROUP_SIZE;
    const int32_t count = Mesh_GetGroupCount(mesh);
    for (int32_t g = 0; g < count && groups.data != nullptr; g++) {
        const uint64_t at = static_cast<uint64_t>(g) * size;
        // The group count comes from elsewhere than the chunk length, so a record that would run
        // past the chunk ends the scan. The 64-bit offset keeps the product from wrapping.
        if (at + size > groups.length) {
            break;
        }
        // The flags are in the first byte of the record, and 0x44 tests 0x04 and 0x40 together.
        // One such group settles the answer for the whole level.
        if ((groups.data[at] & 0x44) != 0) {
            args->transparent = 1;
            break;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Level of detail

static const Mesh* MeshRender_LevelMesh(const VirModel* model, int32_t level) {
    // The level must lie within the model's table; a slot without a model gives NULL rather than a
    // crash.
    const MTPModel* entry = model->levels[level];
    return entry != nullptr ? entry->mesh : nullptr;
}

/*
MeshRender_SelectLevel: the level for view depth d and radius r with zoom
f: the model's explicit distances when it has them, else the distance rule
of the LOD settings (first switch s, cut-off c) with triangle-count costs.
*/
static int32_t MeshRender_SelectLevel(const VirModel* model, float f, float d, float r, float s, float c) {
    // Returns a level index, or -1 when the object is too far away to be drawn. A smaller f, as
    // when zoomed in, shrinks the effective distance and so keeps finer levels for longer.
    const int32_t n = model->levelCount;
    if (model->explicitDistances) {
        const float w = (d - r) * f;
        // The last slot of the table is the draw cut-off, however many levels the model has.
        if (w > model->lodDistances[MTP_MAX_LEVELS - 1]) {
            return -1;
        }
        // A first distance of 0 means level 0 is skipped, even with the camera inside the sphere
        // where w is negative. A model with a single level still starts at 0.
        int32_t level = model->lodDistances[0] == 0.0f ? (n - 1 < 1 ? n - 1 : 1) : 0;
        // With distances 1000 and 3000, three levels and w 2000, the loop passes level 0 and stops
        // at level 1. It cannot go beyond the last level.
        while (level < n - 1 && w > model->lodDistances[level]) {
            level++;
        }
        return level;
    }
    const LODSettingsValues& settings = LODSettings_Values;
    const float k = settings.radiusInfluence;
    // Blends the ideal radius with the real one: influence 1 gives r, influence 0 the ideal
    // radius. With ideal 500, r 300 and k 0.25 the result is 200 * 0.75 + 300 = 450.
    const float w = (settings.idealRadius - r) * (1.0f - k) + r;
    const float v = d - w;
    // Within the blended radius the finest level is used. This also keeps v positive for the
    // division 1 / v below.
    if (v <= 0.0f) {
        return 0;
    }
    const Mesh* first = MeshRender_LevelMesh(model, 0);
    const float t0 = first != nullptr ? static_cast<float>(first->header.triangleCount) : 0.0f;
    const float ws = w * s;
    int32_t j = n - 1;
    // The last level is the default and is not tested. A ws of zero or less skips the loop, which
    // also avoids dividing by it.
    for (int32_t i = 0; i < n - 1 && ws > 0.0f; i++) {
        float cost = 1.0f / ws;
        const Mesh* mesh = MeshRender_LevelMesh(model, i);
        // Fewer triangles lower the cost by the square of the ratio. With ws 4500 and f 1, level 0
        // serves up to v 4500, and a level with half the triangles up to 18000. A level without a
        // mesh keeps the cost at which level 0 has already failed, so the loop passes over it.
        if (i > 0 && mesh != nullptr && t0 > 0.0f) {
            const float ratio = static_cast<float>(mesh->header.triangleCount) / t0;
            cost *= ratio * ratio;
        }
        if (f * cost <= 1.0f / v) {
            j = i;
            break;
        }
    }
    // The cut-off applies only when the last level was chosen. With w 450, c 50 and f 1 the object
    // vanishes once v exceeds 22500.
    if (j == n - 1 && c * w < f * v) {
        return -1;
    }
    return j;
}

// The view depth of the object's position plus the offset.
static float MeshRender_ViewDepth(const MeshRenderObject* object, const float* offset) {
    const Vec3d& camera = TransContext_GetActive()->position;
    const double relative[3] = {object->position.x - camera.x + offset[0], object->position.y - camera.y + offset[1],
                                object->position.z - camera.z + offset[2]};
    float view[3];
    MeshRender_ToView(relative, view);
    return view[2];
}

// No model gives 0, while a model without a first mesh gives -1.
int32_t MeshRender_SelectBoneLod(const MeshRenderObject* object) {
    const VirModel* model = object->model;
    if (model == nullptr) {
        return 0;
    }
    const Mesh* first = model->levelCount > 0 ? MeshRender_LevelMesh(model, 0) : nullptr;
    if (first == nullptr) {
        return -1;
    }
    // The zoom factor is capped at 1, so a view wider than tangent 1 does not coarsen skinned
    // objects further; the spline version has no such cap.
    const float f = std::fmin(TransContext_GetActive()->horizontalTangent, 1.0f);
    // The depth is taken at the sphere centre of the first mesh, while the radius comes from the
    // object.
    const float d = MeshRender_ViewDepth(object, first->header.sphereCentre);
    return MeshRender_SelectLevel(model, f, d, object->radius, LODSettings_Values.firstSwitch[LODSETTINGS_BONE],
                                  LODSettings_Values.cutoff[LODSETTINGS_BONE]);
}

int32_t MeshRender_SelectSplineLod(const MeshRenderObject* object) {
    const VirModel* model = object->model;
    if (model == nullptr) {
        return 0;
    }
    if (model->levelCount < 1 || MeshRender_LevelMesh(model, 0) == nullptr) {
        return -1;
    }
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const float f = TransContext_GetActive()->horizontalTangent;
    // Offset and radius both come from the sphere record when there is one, so that depth and size
    // describe the same sphere.
    const float d = MeshRender_ViewDepth(object, object->sphere != nullptr ? object->sphere->offset : none);
    const float r = object->sphere != nullptr ? object->sphere->radius : object->radius;
    return MeshRender_SelectLevel(model, f, d, r, LODSettings_Values.firstSwitch[LODSETTINGS_SPLINE],
                                  LODSettings_Values.cutoff[LODSETTINGS_SPLINE]);
}

// A model without a first mesh has the neutral scale 1, so callers can multiply by the result
// without a check.
float VirModel_GetScale(const VirModel* model) {
    if (model == nullptr || model->levelCount < 1 || model->levels[0] == nullptr || model->levels[0]->mesh == nullptr) {
        return 1.0f;
    }
    return model->levels[0]->mesh->header.scale;
}

// ---------------------------------------------------------------------------
// Mesh tables

static const Mesh* MeshOf(const MTPModel* model) { return model != nullptr ? model->mesh : nullptr; }

// The header count is used only when the table itself is present. The index check in
// MeshRender_GetMagicVertex builds on this, so a missing mesh or table rejects every index.
int32_t MeshRender_GetMagicVertexCount(const Mesh* mesh) {
    return mesh != nullptr && mesh->slots.magicVertices != nullptr ? mesh->header.magicVertexCount : 0;
}
int32_t MeshRender_GetMagicVertexCount(const MTPModel* model) { return MeshRender_GetMagicVertexCount(MeshOf(model)); }

// The result points into the mesh's own table and must not be freed by the caller.
const uint8_t* MeshRender_GetMagicVertex(const Mesh* mesh, int32_t index) {
    if (index < 0 || index >= MeshRender_GetMagicVertexCount(mesh)) {
        return nullptr;
    }
    return mesh->slots.magicVertices + static_cast<size_t>(index) * MESH_MAGIC_VERTEX_SIZE;
}
const uint8_t* MeshRender_GetMagicVertex(const MTPModel* model, int32_t index) {
    return MeshRender_GetMagicVertex(MeshOf(model), index);
}

// The position is three little-endian floats at bytes 0, 4 and 8 of the entry. An index without an
// entry gives the origin, which looks like a real position there, so check the count where that
// matters.
void MeshRender_GetMagicVertexPosition(const Mesh* mesh, int32_t index, float* out) {
    const uint8_t* entry = MeshRender_GetMagicVertex(mesh, index);
    for (int i = 0; i < 3; i++) {
        out[i] = entry != nullptr ? Byte_ReadF32LE(entry + 4 * i) : 0.0f;
    }
}
void MeshRender_GetMagicVertexPosition(const MTPModel* model, int32_t index, float* out) {
    MeshRender_GetMagicVertexPosition(MeshOf(model), index, out);
}

int32_t MeshRender_GetAttachmentCount(const Mesh* mesh) {
    return mesh != nullptr && mesh->slots.attachments != nullptr ? mesh->header.attachmentCount : 0;
}
int32_t MeshRender_GetAttachmentCount(const MTPModel* model) { return MeshRender_GetAttachmentCount(MeshOf(model)); }

// Past the table there is no entry: NULL rather than a pointer outside the chunk.
const uint8_t* MeshRender_GetAttachment(const Mesh* mesh, int32_t index) {
    if (index < 0 || index >= MeshRender_GetAttachmentCount(mesh)) {
        return nullptr;
    }
    return mesh->slots.attachments + static_cast<size_t>(index) * MESH_ATTACHMENT_SIZE;
}
const uint8_t* MeshRender_GetAttachment(const MTPModel* model, int32_t index) {
    return MeshRender_GetAttachment(MeshOf(model), index);
}

int32_t MeshRender_GetTextureAnimCount(const Mesh* mesh) { return mesh != nullptr ? mesh->textureAnimCount : 0; }
int32_t MeshRender_GetTextureAnimCount(const MTPModel* model) { return MeshRender_GetTextureAnimCount(MeshOf(model)); }

// 0 stands for a bad index as well as for a stored 0.
int32_t MeshRender_GetTextureAnimValue(const Mesh* mesh, int32_t index) {
    return index >= 0 && index < MeshRender_GetTextureAnimCount(mesh) ? mesh->textureAnims[index].value : 0;
}
int32_t MeshRender_GetTextureAnimValue(const MTPModel* model, int32_t index) {
    return MeshRender_GetTextureAnimValue(MeshOf(model), index);
}

// The source is stored without a check against the slot table, as a mesh does not know the model's
// slots; MeshRender_RemapFits filters it on use. Do not change it between apply and restore,
// because restore repeats that filter and could skip an entry that was applied.
void MeshRender_SetTextureAnimSource(Mesh* mesh, int32_t index, int32_t source) {
    if (index >= 0 && index < MeshRender_GetTextureAnimCount(mesh)) {
        mesh->textureAnims[index].sourceSlot = source;
    }
}
void MeshRender_SetTextureAnimSource(const MTPModel* model, int32_t index, int32_t source) {
    // MeshOf returns a const mesh, so the pointer is taken directly here. The change lands in the
    // mesh itself and affects every model that shares it.
    MeshRender_SetTextureAnimSource(model != nullptr ? model->mesh : nullptr, index, source);
}

// ---------------------------------------------------------------------------
// Texture-slot redirection

// An entry whose slot or source lies outside the model's table is passed over.
static bool MeshRender_RemapFits(const MTPModel* model, const MeshTextureAnim& entry) {
    return model->textures != nullptr && entry.textureSlot >= 0 && entry.textureSlot < model->slotCount &&
           entry.sourceSlot >= 0 && entry.sourceSlot < model->slotCount;
}

// Entries run in order, so a later one sees the slots already redirected by earlier ones. The
// original texture is kept in the mesh's entry, and a second apply before the restore would
// overwrite it with the redirected one.
void MeshRender_ApplySlotRemap(MTPModel* model) {
    const int32_t count = MeshRender_GetTextureAnimCount(model);
    for (int32_t i = 0; i < count; i++) {
        MeshTextureAnim& entry = model->mesh->textureAnims[i];
        if (MeshRender_RemapFits(model, entry)) {
            entry.savedTexture = model->textures[entry.textureSlot];
            model->textures[entry.textureSlot] = model->textures[entry.sourceSlot];
        }
    }
}

/*
MeshRender_RestoreSlotRemap: the saved textures go back in reverse order, so
that a slot redirected by two entries ends with the texture it had before.
*/
void MeshRender_RestoreSlotRemap(MTPModel* model) {
    const int32_t count = MeshRender_GetTextureAnimCount(model);
    // With slot 0 holding A and redirected first to B, then to C, the entries saved A and B. Going
    // backwards writes B and then A; going forwards would leave B.
    for (int32_t i = count - 1; i >= 0; i--) {
        MeshTextureAnim& entry = model->mesh->textureAnims[i];
        if (MeshRender_RemapFits(model, entry)) {
            model->textures[entry.textureSlot] = static_cast<Texture*>(entry.savedTexture);
        }
    }
}

// The buffer must hold MeshRender_GetRemapSize bytes; a NULL buffer is ignored. Together with
// MeshRender_SetRemapSources it lets a caller save and later reinstate the sources.
void MeshRender_GetRemapSources(const MTPModel* model, int32_t* out) {
    const int32_t count = MeshRender_GetTextureAnimCount(model);
    for (int32_t i = 0; out != nullptr && i < count; i++) {
        out[i] = model->mesh->textureAnims[i].sourceSlot;
    }
}

// Reads one value for each entry the mesh has now, so the array must come from a mesh with at
// least as many entries.
void MeshRender_SetRemapSources(MTPModel* model, const int32_t* sources) {
    const int32_t count = MeshRender_GetTextureAnimCount(model);
    for (int32_t i = 0; sources != nullptr && i < count; i++) {
        model->mesh->textureAnims[i].sourceSlot = sources[i];
    }
}

// In bytes, not entries: three entries give 12. A NULL model gives 0.
size_t MeshRender_GetRemapSize(const MTPModel* model) {
    return sizeof(int32_t) * static_cast<size_t>(MeshRender_GetTextureAnimCount(model));
}

// The array itself must be valid with five slots and stays with the caller. Since the pointers are
// cleared, a second call does nothing.
void MeshRender_FreeCacheBlocks(void** blocks) {
    for (int i = 0; i < 5; i++) {
        if (blocks[i] != nullptr) {
            Mem_Free(blocks[i]);
            blocks[i] = nullptr;
        }
    }
}
