// Stencil shadow volumes, the darkening layer and model light-facing faces.
#include "render/shadowvolume.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/byteorder.h"
#include "core/indexedpool.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/meshrender.h"
#include "render/renderobjects.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/script_symbols.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/worldquery.h"

// Draws stencil shadows in two ways and darkens the view from the result. A volume asks its caster
// for a cast length, is filed in the world with that length as its radius, and when entered near
// enough to the camera extrudes its mesh sections into one shared vertex and index buffer, which
// ShadowVolume_RenderStencil counts into the stencil. Models go another way: their light-facing
// faces are built into an index buffer, queued for the frame and drawn with stencil 0 by the layer
// just before its rectangle. The flag, strength and light pointer gate both ways, and the frame
// callbacks empty the counts and the queue.
uint16_t GetShadowInfo_Event = QTASK_EVENT_UNDEFINED;

namespace {

// A model's light-facing faces queued for this frame.
struct ShadowQueueItem {
    // The entry borrows its pointers: position and orientation point into the queued ModelObj, and
    // the build record belongs to whoever queued it. They must stay valid until
    // ShadowVolume_FrameFlush clears the queue, and a pose changed in between is drawn as changed.
    VirModel* model;
    ShadowVolumeBuild* build;
    const Vec3d* position;
    const Matrix33* orientation;
    int32_t level;
};

// The trace that fits a cast length to the ground.
constexpr uint16_t SHADOWVOLUME_TRACE_TAG = 512;
constexpr uint32_t SHADOWVOLUME_TRACE_MASK = 0x98000000u;

// The master switch, tested when a volume is updated or entered, when the layer draws and when a
// model's faces are built or queued. Shadow_SetEnabled sets it only where the stencil is
// supported; Shadow_SetState stores it as given.
int32_t shadow_flag;
float shadow_strength = 0.5f;
// Three floats pointing toward the light, borrowed and read again at every use, so the owner must
// keep them alive. Shadows run along the negated vector. Its length matters, since cast lengths
// are multiplied by it: a vector of length 2 would double the extrusion.
const float* shadow_light;

uint16_t shadowvolume_type = QTASK_TYPE_UNDEFINED;
uint16_t shadowlayer_type = QTASK_TYPE_UNDEFINED;
// A static object, not one made by Task_Create: ShadowVolume_Register zeroes it and gives it its
// type and draw slot before it can be queued.
DynCubeObj shadowlayer_instance;
// Set by the first volume that passes the view test and cleared at frame end, so the layer is
// queued once however many volumes follow.
int32_t shadowlayer_queued;

PlatGfxVertexBuffer* shadowvolume_vertexBuffer;
PlatGfxIndexBuffer* shadowvolume_indexBuffer;
// The write pointers double as the lock state of their buffers. They point at the start of the
// buffer, so writers add the counts below themselves.
float* shadowvolume_vertexWrite;       // NULL while unlocked
uint16_t* shadowvolume_indexWrite;
// Counts in vertices and indices, not bytes. They are also the place where the next section is
// written, and go back to 0 after a stencil draw, at frame end and when the buffers are made or
// released.
int32_t shadowvolume_vertexCount;
int32_t shadowvolume_indexCount;
// Filled in two steps: ShadowVolume_SetTransform writes the matrix and translation, then
// ShadowVolume_Extrude writes the extrusion. A new pose must therefore be set before the section
// that uses it is extruded.
ShadowTransform shadowvolume_transform;
ShadowVolumeStats shadowvolume_stats;
IndexedPool* shadowvolume_queue;

// --- Device state helpers ---------------------------------------------------------------------

void ShadowVolume_RenderState(uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetRenderState(Direct3D.device, state, value);
}

void ShadowVolume_StageState(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
}

// The three switches no longer know what the device holds; clipping goes on.
void ShadowVolume_InvalidateSwitches() {
    // The passes here write render states straight to the device, past these switches. A switch
    // left with its old number would go on describing a state that is no longer set.
    for (StateSwitch* s : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (s != nullptr) {
            s->current = -1;
        }
    }
    if (Direct3D_ClipSwitch != nullptr) {
        StateSwitch_Apply(Direct3D_ClipSwitch, DIRECT3D_CLIP_ON, nullptr);
    }
}

// No colour output, depth test without writes.
void ShadowVolume_SetStates() {
    ShadowVolume_RenderState(D3DRS_FOGENABLE, 0);
    ShadowVolume_RenderState(D3DRS_SPECULARENABLE, 0);
    // Both users of these states choose their own cull mode afterwards, so this value holds only
    // until then.
    ShadowVolume_RenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    ShadowVolume_RenderState(D3DRS_LIGHTING, 0);
    ShadowVolume_RenderState(D3DRS_DITHERENABLE, 1);
    ShadowVolume_RenderState(D3DRS_COLORVERTEX, 1);
    ShadowVolume_RenderState(D3DRS_ALPHATESTENABLE, 0);
    ShadowVolume_RenderState(D3DRS_ZBIAS, 0);
    // Less-or-equal lets a model's faces pass when ShadowVolume_DrawQueued draws them again at the
    // depth they already have in the buffer.
    ShadowVolume_RenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    ShadowVolume_RenderState(D3DRS_ZENABLE, static_cast<uint32_t>(Direct3D_GetDepthTestValue()));
    ShadowVolume_RenderState(D3DRS_ZWRITEENABLE, 0);
    // Stage 0 takes colour and alpha from the diffuse argument and stage 1 is off, so no texture
    // is needed and the vertices can be bare positions.
    ShadowVolume_StageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    ShadowVolume_StageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ShadowVolume_StageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    ShadowVolume_StageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    ShadowVolume_StageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    ShadowVolume_StageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ShadowVolume_StageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Direct3D_SetTexture(0, nullptr);
    ShadowVolume_RenderState(D3DRS_ALPHABLENDENABLE, 1);
    // Source times zero plus destination times one leaves the picture as it was. This is what
    // keeps the colour buffer untouched while the stencil is written.
    ShadowVolume_RenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    ShadowVolume_RenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

void ShadowVolume_SetIdentityWorld() {
    // ShadowVolume_ExtrudeSection already writes its vertices scaled and relative to the camera,
    // so the world matrix must add nothing. A matrix left from an earlier object would move the
    // volumes.
    Matrix33 unit;
    Matrix_SetIdentity(&unit);
    Direct3DMatrix identity;
    Direct3D_MakeMatrix(&identity, &unit, nullptr);
    GfxMatrix m;
    std::memcpy(&m, &identity, sizeof(m));
    Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &m);
}

void ShadowVolume_Unlock() {
    // Clearing the pointer after the unlock makes a second call harmless and tells
    // ShadowVolume_Lock to lock again. Must run before the buffers are drawn from or released.
    if (shadowvolume_vertexWrite != nullptr) {
        Plat_GfxVertexBufferUnlock(shadowvolume_vertexBuffer);
        shadowvolume_vertexWrite = nullptr;
    }
    if (shadowvolume_indexWrite != nullptr) {
        Plat_GfxIndexBufferUnlock(shadowvolume_indexBuffer);
        shadowvolume_indexWrite = nullptr;
    }
}

// Locks whichever buffer is not locked; false when either cannot be written.
bool ShadowVolume_Lock() {
    // The buffers stay locked from one section to the next, until the stencil draw or the release
    // unlocks them. If the index lock fails, the vertex buffer keeps its lock and pointer, and the
    // next call tries only the index buffer again.
    if (shadowvolume_vertexBuffer == nullptr || shadowvolume_indexBuffer == nullptr) {
        return false;
    }
    if (shadowvolume_vertexWrite == nullptr) {
        void* data = nullptr;
        if (Plat_GfxVertexBufferLock(shadowvolume_vertexBuffer, 0, 0, &data, D3DLOCK_NOOVERWRITE) != GFX_OK) {
            return false;
        }
        shadowvolume_vertexWrite = static_cast<float*>(data);
    }
    if (shadowvolume_indexWrite == nullptr) {
        void* data = nullptr;
        if (Plat_GfxIndexBufferLock(shadowvolume_indexBuffer, 0, 0, &data, D3DLOCK_NOOVERWRITE) != GFX_OK) {
            return false;
        }
        shadowvolume_indexWrite = static_cast<uint16_t*>(data);
    }
    // Also catches a lock that reported success but gave no memory.
    return shadowvolume_vertexWrite != nullptr && shadowvolume_indexWrite != nullptr;
}

// --- Sections ------------------------------------------------------------------------------

struct ShadowFace {
    // Vertex numbers within the section, the low 16 bits of the stored words.
    uint32_t v[3];
    // Bit j stands for entry j of the section's edge table; the bits set are this face's edges.
    uint32_t mask;
    Vec3 normal;
};

ShadowFace ShadowVolume_ReadFace(const ShadowSection* section, int32_t index) {
    // The record holds three vertex words at bytes 0, 4 and 8, the edge mask at 12 and the
    // normal's floats at 16, 20 and 24. Reading by bytes fixes the little-endian order and needs
    // no alignment.
    const uint8_t* f = section->faces + static_cast<size_t>(index) * SHADOW_FACE_SIZE;
    ShadowFace face;
    for (int k = 0; k < 3; k++) {
        face.v[k] = Byte_ReadU32LE(f + 4 * k) & 0xFFFFu;
    }
    face.mask = Byte_ReadU32LE(f + 12);
    face.normal = {Byte_ReadF32LE(f + 16), Byte_ReadF32LE(f + 20), Byte_ReadF32LE(f + 24)};
    return face;
}

// Links vertex a to c in a's first free neighbour entry; false when a already has two.
bool ShadowVolume_Link(int32_t links[2][SHADOWVOLUME_SECTION_VERTICES], uint32_t a, uint32_t c) {
    // A negative entry is free. On a simple loop a vertex has exactly two neighbours, so a third
    // one means loops touch at this vertex and the walk could not tell which way to go.
    if (links[0][a] < 0) {
        links[0][a] = static_cast<int32_t>(c);
        return true;
    }
    if (links[1][a] < 0) {
        links[1][a] = static_cast<int32_t>(c);
        return true;
    }
    return false;
}

// --- Handlers --------------------------------------------------------------------------------

// The caster answers for the volume: the volume's own type first, else its ancestors.
void ShadowVolume_AskCaster(ShadowVolume* object) {
    QTask* task = &object->base.obj.task;
    if (GetShadowInfo_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    // One route or the other runs: when the volume's own type has a handler, the question is not
    // sent up the tree.
    QTaskHandler handler = QTask_GetHandler(GetShadowInfo_Event, task->type);
    if (handler != nullptr) {
        handler(task, &object->info);
    } else {
        Task_SendEventUp(task, GetShadowInfo_Event, &object->info);
    }
}

void ShadowVolume_CreateHandler(QTask* task, void* data) {
    ShadowVolume* object = reinterpret_cast<ShadowVolume*>(task);
    const ShadowVolumeCreateRecord* record = static_cast<const ShadowVolumeCreateRecord*>(data);
    // The defaults come before any test, so each early return below leaves an inert volume:
    // without a mesh, ShadowVolume_Update and the Enter handler do nothing.
    DynCubeObj_Init(&object->base);
    object->world = nullptr;
    Matrix_SetIdentity(&object->orientation);
    Matrix_SetIdentity(&object->localOrientation);
    object->localOffset = {0, 0, 0};
    object->attach = AttachAnswer{};
    object->mesh = nullptr;
    object->base.drawQueue = SHADOWVOLUME_DEFAULT_SLOT;
    object->info = ShadowInfo{SHADOWVOLUME_MIN_CAST, SHADOWVOLUME_MAX_CAST, 1, 1, nullptr};
    if (record == nullptr || record->kind != 1) {
        return;
    }
    object->world = record->world;
    object->localOrientation = record->localOrientation;
    object->localOffset = record->localOffset;
    object->orientation = record->orientation;
    // Asked once, before the first update. The answer holds pointers to the parent's pose, which
    // ShadowVolume_Update reads afresh each time, so the volume follows without asking again.
    if (Attach_Event < QTASK_MAX_EVENTS) {
        Task_SendEventUp(task, Attach_Event, &object->attach);
    }
    object->mesh = record->meshName != nullptr ? MTP_FindShadowVolume(record->meshName) : nullptr;
    if (object->mesh == nullptr) {
        return;
    }
    if (record->caster != nullptr && TaskType_IsA(record->caster->type, DynCubeObj_Type)) {
        // One slot below the caster's: a caster in slot 12 puts its volume in slot 11. The type
        // test comes first because drawQueue exists only in a DynCubeObj.
        object->base.drawQueue = reinterpret_cast<DynCubeObj*>(record->caster)->drawQueue - 1;
    }
    // A caster in slot 0 gives -1, and there is no such slot. Dropping the mesh switches the
    // volume off, and the default slot keeps the field in range.
    if (object->base.drawQueue < 0) {
        object->mesh = nullptr;
        object->base.drawQueue = SHADOWVOLUME_DEFAULT_SLOT;
        return;
    }
    ShadowVolume_Update(object, record->inserting);
}

void ShadowVolume_UpdateAttachmentHandler(QTask* task, void*) {
    ShadowVolume* object = reinterpret_cast<ShadowVolume*>(task);
    // Once an update ends without an answer from the caster, these events stop asking. The
    // register handler still does, since it goes to ShadowVolume_Update directly.
    if (!object->info.enabled) {
        return;
    }
    ShadowVolume_Update(object, 0);
}

void ShadowVolume_DeleteHandler(QTask* task, void*) {
    ShadowVolume* object = reinterpret_cast<ShadowVolume*>(task);
    // Serves both the delete and the remove event, so it takes the volume out of the world and
    // frees nothing. A volume created without a world was not filed by ShadowVolume_Update.
    if (object->world != nullptr) {
        CubeWorld_Remove(object->world, &object->base);
    }
}

// The 1 files the volume even when the caster gives no answer, so that it is in the world for
// later updates.
void ShadowVolume_RegisterHandler(QTask* task, void*) { ShadowVolume_Update(reinterpret_cast<ShadowVolume*>(task), 1); }

void ShadowVolume_EnterHandler(QTask* task, void*) {
    ShadowVolume* object = reinterpret_cast<ShadowVolume*>(task);
    if (!shadow_flag || !object->info.enabled || object->mesh == nullptr || shadow_light == nullptr) {
        return;
    }
    const TransContext* context = TransContext_GetActive();
    const Vec3d& camera = context->position;
    const Vec3d& p = object->base.obj.position;
    // The difference is taken in doubles, as the positions are, and narrowed to float only once it
    // is small. The squares are compared so that no root is needed.
    const double d[3] = {p.x - camera.x, p.y - camera.y, p.z - camera.z};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= SHADOWVOLUME_MAX_DISTANCE_SQ) {
        return;
    }
    // Set before the view test, so a volume within range but out of view counts too. The mark lets
    // the caster refit the cast length at its next answer.
    object->info.drawn = 1;
    Vec3 c;
    float* out[3] = {&c.x, &c.y, &c.z};
    for (int row = 0; row < 3; row++) {
        *out[row] = static_cast<float>(context->rotation[row * 3] * d[0] + context->rotation[row * 3 + 1] * d[1] +
                                       context->rotation[row * 3 + 2] * d[2]);
    }
    // The cast length serves as the radius of a sphere round the position, since the shadow may
    // reach that far from it. Testing the caster's own size would lose shadows that fall into view
    // from casters outside it.
    if (MeshRender_ExcludeObject(&c.x, object->info.castLength, nullptr)) {
        return;
    }
    // Queued only when a volume is really going to be extruded, so a frame without one gets no
    // darkening rectangle.
    if (!shadowlayer_queued) {
        DynCubeObj_QueueEnter(&shadowlayer_instance);
        shadowlayer_queued = 1;
    }
    const ShadowVolumeMesh* mesh = object->mesh;
    QTask* bones = object->info.boneObject;
    if (bones == nullptr) {
        // One pose for the whole mesh. The returned vector is the light's travel direction in the
        // mesh's own space, the same for each section.
        Vec3 v = ShadowVolume_SetTransform(&object->orientation, &object->base.obj.position);
        for (int32_t i = 0; i < mesh->sectionCount; i++) {
            ShadowVolume_Extrude(object, &mesh->sections[i], &v);
        }
    } else {
        BoneDynCubeObj* boneObject = reinterpret_cast<BoneDynCubeObj*>(bones);
        for (int32_t i = 0; i < mesh->sectionCount; i++) {
            const ShadowSection* section = &mesh->sections[i];
            Vec3 v;
            // Bone -1 marks a section that hangs on the object and not on a bone. The transform is
            // set again for each section because the previous one may have left a bone's pose in
            // the shared transform.
            if (section->bone == -1) {
                v = ShadowVolume_SetTransform(&object->orientation, &object->base.obj.position);
            } else {
                Vec3d position;
                Matrix33 frame;
                BoneObj_GetBoneWorldPos(section->bone, boneObject, &position);
                BoneObj_GetBoneWorldFrame(section->bone, boneObject, &frame);
                v = ShadowVolume_SetTransform(&frame, &position);
            }
            ShadowVolume_Extrude(object, section, &v);
        }
    }
    // The triangle count is a running total; it is copied for display once the whole volume has
    // been added.
    shadowvolume_stats.displayTriangles = shadowvolume_stats.triangles;
}

/*
ShadowVolume_DrawQueued: each queued model's light-facing faces with
stencil value 0, so that the model's own visible sunlit side is not
darkened by its volume.
*/
void ShadowVolume_DrawQueued() {
    if (shadowvolume_queue == nullptr || Direct3D.device == nullptr) {
        return;
    }
    const Vec3d& camera = TransContext_GetActive()->position;
    const int count = IndexedPool_Count(shadowvolume_queue);
    for (int i = 0; i < count; i++) {
        const ShadowQueueItem* item = static_cast<const ShadowQueueItem*>(IndexedPool_Get(shadowvolume_queue, i));
        const int32_t level = item->level;
        // The level was chosen when the model was queued and its build record may have changed
        // since: a freed build has no index buffer, and a level without light-facing faces has a
        // count of 0. Either is passed over.
        if (item->model == nullptr || level < 0 || level >= SHADOWVOLUME_BUILD_LEVELS ||
            item->model->levels[level] == nullptr || item->build->indexBuffer == nullptr ||
            item->build->faceCount[level] == 0) {
            continue;
        }
        // The build holds indices only, into the mesh's own vertices, so the mesh's vertex stream
        // must be placed and have a buffer behind it.
        const D3DMeshRenderData* data = D3DMesh_GetRenderData(item->model->levels[level]->mesh);
        if (data == nullptr || data->stream == nullptr || !data->stream->placed || data->stream->buffer == nullptr ||
            data->stream->buffer->buffer == nullptr) {
            continue;
        }
        ShadowVolume_InvalidateSwitches();
        ShadowVolume_SetStates();
        ShadowVolume_RenderState(D3DRS_STENCILENABLE, 1);
        // The stencil test passes everywhere, and a pixel that also passes the depth test gets the
        // reference value. That value is not set here: the 0 comes from ShadowVolume_RenderStencil
        // or ShadowVolume_CreateBuffers.
        ShadowVolume_RenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        ShadowVolume_RenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        // Where something nearer hides the face, the count is left alone, because that nearer
        // surface may well lie in shadow.
        ShadowVolume_RenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
        ShadowVolume_RenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        Matrix33 m = *item->orientation;
        for (float& f : m.m) {
            f *= SHADOWVOLUME_SCALE;
        }
        m.counter = item->orientation->counter + 1;
        // The camera is subtracted in doubles and only the small difference becomes a float. At
        // 1,000,000 units a float moves in steps of 0.0625, which would make these faces miss the
        // depth of the model drawn before.
        const float translation[3] = {static_cast<float>((item->position->x - camera.x) * SHADOWVOLUME_SCALE),
                                      static_cast<float>((item->position->y - camera.y) * SHADOWVOLUME_SCALE),
                                      static_cast<float>((item->position->z - camera.z) * SHADOWVOLUME_SCALE)};
        Direct3DMatrix world;
        Direct3D_MakeMatrix(&world, &m, translation);
        GfxMatrix g;
        std::memcpy(&g, &world, sizeof(g));
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &g);
        // The built indices count from the mesh's first vertex, while the stream's buffer may hold
        // other vertices ahead of it; firstVertex is added to each index to bridge that.
        Direct3D_SetIndices(item->build->indexBuffer, data->stream->firstVertex);
        Direct3D_SetStreamSource(0, data->stream->buffer->buffer, static_cast<uint32_t>(data->stream->stride));
        Direct3D_SetVertexShader(data->stream->buffer->fvf);
        // The start is counted in indices and the length in triangles, just as ShadowVolume_Build
        // stored them for this level.
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(data->vertexCount),
                                      static_cast<uint32_t>(item->build->firstIndex[level]),
                                      static_cast<uint32_t>(item->build->faceCount[level]));
    }
}

void ShadowLayer_EnterHandler(QTask*, void*) {
    if (!shadow_flag) {
        return;
    }
    // The rectangle's grey falls as the strength rises: strength 0 gives 128, 0.5 gives 64 and 1
    // gives 0.
    const float c = (1.0f - shadow_strength) * 128.0f;
    // Must come before the rectangle, which would otherwise darken the models' sunlit faces before
    // their stencil was set back to 0.
    ShadowVolume_DrawQueued();
    const Viewport* viewport = Viewport_GetCurrent();
    const ViewportClip& clip = viewport->clip;
    Draw2D_Rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, c, c, c, SHADOWLAYER_RECT_FLAGS,
                -1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module state

/*
Shadow_StencilFormatSupported: keep, replace and the saturating counts
(the z-fail passes) and a depth format with stencil bits.
*/
int Shadow_StencilFormatSupported(uint32_t stencilCaps, int32_t depthFormat) {
    // The volume passes use keep and the two saturating counts, the model faces use replace. One
    // missing operation is enough to refuse.
    const uint32_t needed =
        D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT | D3DSTENCILCAPS_DECRSAT;
    return (stencilCaps & needed) == needed && (depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D24X4S4);
}

int Shadow_StencilSupported() {
    // The depth-stencil format the device was made with.
    return Shadow_StencilFormatSupported(Direct3D_GetCaps()->stencilCaps,
                                         Direct3D_GetPresentParams()->autoDepthStencilFormat);
}

void Shadow_SetEnabled(int32_t requested, float strength) {
    // Asking for shadows on a device without the needed stencil leaves them off. The strength is
    // stored either way, and the light direction is not touched.
    shadow_flag = requested && Shadow_StencilSupported() ? 1 : 0;
    shadow_strength = strength;
}

void Shadow_SetState(int32_t flag, float strength, const float* direction) {
    // Takes the three values together and unchecked: unlike Shadow_SetEnabled, it does not ask
    // whether the stencil is supported.
    shadow_flag = flag;
    shadow_strength = strength;
    shadow_light = direction;
}

int32_t Shadow_IsEnabled() { return shadow_flag; }
float Shadow_GetStrength() { return shadow_strength; }
uint16_t Shadow_GetInfoEventID() { return GetShadowInfo_Event; }
uint16_t ShadowVolume_GetTypeID() { return shadowvolume_type; }
uint16_t ShadowLayer_GetTypeID() { return shadowlayer_type; }
// Keeps the pointer, not the three floats. Null stops new volumes from being extruded and new
// model faces from being built.
void Shadow_SetLightDirection(const float* direction) { shadow_light = direction; }
const float* Shadow_GetLightDirection() { return shadow_light; }
ShadowVolumeStats* ShadowVolume_GetStats() { return &shadowvolume_stats; }
int32_t ShadowVolume_GetVertexCount() { return shadowvolume_vertexCount; }
int32_t ShadowVolume_GetIndexCount() { return shadowvolume_indexCount; }
QTask* ShadowLayer_GetInstance() { return &shadowlayer_instance.obj.task; }

/*
ShadowVolume_Register: the two types with their handlers, the question to
the casters, the frame and device callbacks, the script constant and the
queue of model shadows.
*/
void ShadowVolume_Register() {
    shadowvolume_type = TaskType_Create(0, int32_t(sizeof(ShadowVolume)), "ShadowVolume", DynCubeObj_Type);
    shadowlayer_type = TaskType_Create(0, int32_t(sizeof(DynCubeObj)), "ShadowLayer", DynCubeObj_Type);
    std::memset(&shadowlayer_instance, 0, sizeof(shadowlayer_instance));
    shadowlayer_instance.obj.task.type = shadowlayer_type;
    shadowlayer_instance.drawQueue = SHADOWLAYER_SLOT;
    TaskType_SetHandler(shadowvolume_type, QTASK_EVENT_CREATE, ShadowVolume_CreateHandler);
    // An event id at or above the limit is not defined yet, so the type that owns the attachment
    // event has to be registered before this one if volumes are to follow their parents.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(shadowvolume_type, UpdateAttachment_Event, ShadowVolume_UpdateAttachmentHandler);
    }
    TaskType_SetHandler(shadowvolume_type, QTASK_EVENT_DELETE, ShadowVolume_DeleteHandler);
    TaskType_SetHandler(shadowvolume_type, QTASK_EVENT_ENTER, ShadowVolume_EnterHandler);
    TaskType_SetHandler(shadowvolume_type, DynCubeObjRegister_Event, ShadowVolume_RegisterHandler);
    TaskType_SetHandler(shadowvolume_type, DynCubeObjRemove_Event, ShadowVolume_DeleteHandler);
    TaskType_SetHandler(shadowlayer_type, QTASK_EVENT_ENTER, ShadowLayer_EnterHandler);
    // The layer belongs to no world and gets its Enter through DynCubeObj_QueueEnter, so it has no
    // work to do for the filing events of its parent type.
    TaskType_SetHandler(shadowlayer_type, DynCubeObjRegister_Event, nullptr);
    TaskType_SetHandler(shadowlayer_type, DynCubeObjRemove_Event, nullptr);
    GetShadowInfo_Event = TaskEvent_Create(QTask_GetTypeID(), "GetShadowInfoEvent");
    Display_RegisterFrameEndCallback(ShadowVolume_FrameEnd);
    Display_RegisterFrameFlushCallback(ShadowVolume_FrameFlush);
    Direct3D_AddModeSetCallback(ShadowVolume_CreateBuffers);
    // The shared buffers live in the default pool, which Direct3D requires to be released before a
    // lost device can be reset. Hence release on loss and creation on restore.
    Direct3D_AddReleaseCallback(ShadowVolume_ReleaseBuffers);
    Direct3D_AddLostCallback(ShadowVolume_ReleaseBuffers);
    Direct3D_AddRestoreCallback(ShadowVolume_CreateBuffers);
    Script_RegisterIntConstant("TASKTYPE_SHADOWVOLUME", shadowvolume_type);
    shadowvolume_queue = IndexedPool_Create(100, sizeof(ShadowQueueItem), 8, 100, 0);
    // When the device already exists, the mode-set callback for it has been and gone, so the
    // buffers are made here.
    if (Direct3D.device != nullptr) {
        ShadowVolume_CreateBuffers();
    }
}

void ShadowVolume_Unregister() {
    // Goes first, while the callbacks and types still stand. The rest undoes the registration and
    // puts the module state back to its starting values, ready for another ShadowVolume_Register.
    ShadowVolume_ReleaseBuffers();
    Script_RemoveSymbol("TASKTYPE_SHADOWVOLUME");
    Direct3D_RemoveRestoreCallback(ShadowVolume_CreateBuffers);
    Direct3D_RemoveLostCallback(ShadowVolume_ReleaseBuffers);
    Direct3D_RemoveReleaseCallback(ShadowVolume_ReleaseBuffers);
    Direct3D_RemoveModeSetCallback(ShadowVolume_CreateBuffers);
    Display_UnregisterFrameFlushCallback(ShadowVolume_FrameFlush);
    Display_UnregisterFrameEndCallback(ShadowVolume_FrameEnd);
    TaskEvent_DeleteAndClear(&GetShadowInfo_Event);
    TaskType_DeleteAndClear(&shadowvolume_type);
    TaskType_DeleteAndClear(&shadowlayer_type);
    if (shadowvolume_queue != nullptr) {
        IndexedPool_Destroy(shadowvolume_queue);
        shadowvolume_queue = nullptr;
    }
    shadowlayer_queued = 0;
    shadow_flag = 0;
    shadow_strength = 0.5f;
    shadow_light = nullptr;
}

// ---------------------------------------------------------------------------
// Volumes

/*
ShadowVolume_GetCastLength: the length clamped to 12288..81920, shortened
to the ground the sun's ray from the position meets (but not below 12288).
*/
float ShadowVolume_GetCastLength(const Vec3d* position, CubeWorld* world, float length) {
    if (length < SHADOWVOLUME_MIN_CAST) {
        length = SHADOWVOLUME_MIN_CAST;
    } else if (length > SHADOWVOLUME_MAX_CAST) {
        length = SHADOWVOLUME_MAX_CAST;
    }
    // Without a light or a world there is nothing to trace, and the clamped length stands.
    if (shadow_light == nullptr || world == nullptr) {
        return length;
    }
    // The light vector points to the light, so subtracting it runs the ray the way the shadow
    // falls.
    const Vec3d end{position->x - length * shadow_light[0], position->y - length * shadow_light[1],
                    position->z - length * shadow_light[2]};
    TraceResult result{};
    World_TraceLines(world, position, &end, &result, 1, SHADOWVOLUME_TRACE_TAG, nullptr, SHADOWVOLUME_TRACE_MASK);
    if (result.object == nullptr) {
        return length;
    }
    const double dx = result.point.x - position->x, dy = result.point.y - position->y,
                 dz = result.point.z - position->z;
    const float distance = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    // Ground met 30000 units away gives 30000; ground met at 5000 gives 12288. The floor is
    // applied again because the hit can lie nearer than the clamped length.
    return distance < SHADOWVOLUME_MIN_CAST ? SHADOWVOLUME_MIN_CAST : distance;
}

/*
ShadowVolume_AnswerInfo: the answer a caster with a model gives. The
length is fitted only when the volume was drawn since the last question.
*/
void ShadowVolume_AnswerInfo(ShadowInfo* info, const Vec3d* position, CubeWorld* world, float extra,
                             QTask* boneObject) {
    if (info == nullptr) {
        return;
    }
    // The Enter handler sets the mark and ShadowVolume_Update clears it after asking, so a volume
    // out of range costs no trace and keeps its last length. The extra is added after the clamp: a
    // fitted 30000 with an extra of 2000 gives 32000, and the sum may pass the upper limit.
    if (info->drawn) {
        info->castLength = ShadowVolume_GetCastLength(position, world, SHADOWVOLUME_CASTER_LIMIT) + extra;
    }
    info->enabled = 1;
    info->boneObject = boneObject;
}

/*
ShadowVolume_Update: asks the caster for its answer, follows the
attachment and files the volume with the cast length as its radius.
*/
void ShadowVolume_Update(ShadowVolume* object, int32_t inserting) {
    if (!shadow_flag || object->mesh == nullptr) {
        return;
    }
    // Cleared before the question, so a caster that stays silent, or a missing light, counts as a
    // no.
    object->info.boneObject = nullptr;
    object->info.enabled = 0;
    if (shadow_light != nullptr) {
        ShadowVolume_AskCaster(object);
        // Cleared after the question, because ShadowVolume_AnswerInfo reads it to decide whether
        // to fit the length again.
        object->info.drawn = 0;
    }
    if (!object->info.enabled && !inserting) {
        return;
    }
    // Without an attachment answer the volume keeps its own pose.
    Vec3d position = object->base.obj.position;
    if (object->attach.orientation != nullptr && object->attach.position != nullptr) {
        const Matrix33& a = *object->attach.orientation;
        const Matrix33& l = object->localOrientation;
        // The local turn is applied first, then the parent's. The offset below is turned by the
        // parent alone: an unturned parent at (5000, 0, 0) with an offset of (100, 0, 0) puts the
        // volume at (5100, 0, 0).
        Matrix_Multiply(a, l, &object->orientation);
        object->orientation.counter = a.counter + l.counter + 1;
        const Vec3& o = object->localOffset;
        position = {object->attach.position->x + a.m[0] * o.x + a.m[1] * o.y + a.m[2] * o.z,
                    object->attach.position->y + a.m[3] * o.x + a.m[4] * o.y + a.m[5] * o.z,
                    object->attach.position->z + a.m[6] * o.x + a.m[7] * o.y + a.m[8] * o.z};
    }
    // With no world to file it in, the volume just takes the position.
    if (object->world == nullptr) {
        object->base.obj.position = position;
        return;
    }
    // An insert request for a volume that is already filed becomes a move, so it cannot be filed
    // twice. The cast length goes along as the radius, so the world finds the volume wherever its
    // shadow may reach.
    if (inserting && !DynCubeObj_IsFiled(&object->base)) {
        CubeWorld_Insert(&object->base, &position, object->world, object->info.castLength);
    } else {
        CubeWorld_Move(&position, &object->base, object->world, object->info.castLength);
    }
}

Vec3 ShadowVolume_SetTransform(const Matrix33* orientation, const Vec3d* position) {
    const Vec3d& camera = TransContext_GetActive()->position;
    ShadowTransform& t = shadowvolume_transform;
    t.translation[0] = static_cast<float>((position->x - camera.x) * SHADOWVOLUME_SCALE);
    t.translation[1] = static_cast<float>((position->y - camera.y) * SHADOWVOLUME_SCALE);
    t.translation[2] = static_cast<float>((position->z - camera.z) * SHADOWVOLUME_SCALE);
    for (int i = 0; i < 9; i++) {
        // Only the copy for the vertices is scaled. The light vector below uses the unscaled
        // matrix, since its sign against a normal is what matters.
        t.matrix[i] = orientation->m[i] * SHADOWVOLUME_SCALE;
    }
    const float* l = shadow_light;
    if (l == nullptr) {
        return Vec3{0, 0, 0};
    }
    const float* m = orientation->m;
    // The transposed matrix, which undoes a rotation, takes the light into model space, and the
    // minus turns it into the direction of travel. With no rotation and light (0, 0, 1) the result
    // is (0, 0, -1), so a face with normal (0, 0, 1) gives -1 and is lit.
    return Vec3{-(l[0] * m[0] + l[1] * m[3] + l[2] * m[6]), -(l[0] * m[1] + l[1] * m[4] + l[2] * m[7]),
                -(l[0] * m[2] + l[1] * m[5] + l[2] * m[8])};
}

/*
ShadowVolume_OrientEdge: the silhouette edge (a, c) turned so that its sides
face outward: in the order of the first face that holds a followed by c,
reversed when that face is lit.
*/
static void ShadowVolume_OrientEdge(const ShadowSection* section, const Vec3* lightVector, uint32_t* a, uint32_t* c) {
    for (int32_t f = 0; f < section->faceCount; f++) {
        const ShadowFace face = ShadowVolume_ReadFace(section, f);
        // The order matters, since neighbouring faces hold a shared edge in opposite orders. For
        // the edge (4, 7) the face (7, 9, 4) matches through its last pair; if that face is lit,
        // the edge becomes (7, 4), the order in which its dark neighbour holds it.
        const bool holds = (face.v[0] == *a && face.v[1] == *c) || (face.v[1] == *a && face.v[2] == *c) ||
                           (face.v[2] == *a && face.v[0] == *c);
        if (!holds) {
            continue;
        }
        const float dot =
            face.normal.x * lightVector->x + face.normal.y * lightVector->y + face.normal.z * lightVector->z;
        if (dot < 0.0f) {
            std::swap(*a, *c);
        }
        return;
    }
}

/*
ShadowVolume_ExtrudeSection: dark faces (turned away from the light) stay
where they are, lit faces move with the extrusion; the edges where the two
meet (the edge masks of the dark faces XORed together) are joined by sides
walked around each silhouette loop. Every triangle is written with its
winding reversed.

A section's silhouette may be more than one loop (a ring, or a shape the
light sees through twice): the first loop starts from the last silhouette
edge linked, and each loop left over starts from its own last edge, so
every silhouette edge gets its sides once.
*/
int32_t ShadowVolume_ExtrudeSection(const ShadowSection* section, const Vec3* lightVector,
                                    const ShadowTransform* transform, uint16_t base, float* vertices,
                                    uint16_t* indices, int32_t* silhouetteEdges) {
    // The two silhouette neighbours of each vertex, -1 while free. Together they form the loops
    // that the sides are walked along.
    int32_t links[2][SHADOWVOLUME_SECTION_VERTICES];
    const int32_t vertexCount = section->vertexCount;
    *silhouetteEdges = 0;
    if (vertexCount < 0 || vertexCount > SHADOWVOLUME_SECTION_VERTICES) {
        return -1;  // the loader refuses these; never index past the tables
    }
    const float* m = transform->matrix;
    for (int32_t i = 0; i < vertexCount; i++) {
        links[0][i] = -1;
        links[1][i] = -1;
        const uint8_t* p = section->vertices + static_cast<size_t>(i) * SHADOW_VERTEX_SIZE;
        const float v[3] = {Byte_ReadF32LE(p), Byte_ReadF32LE(p + 4), Byte_ReadF32LE(p + 8)};
        // Each vertex is written as a pair, the place itself and then the extruded one, three
        // floats each. Vertex v of the section is thus 2v and 2v + 1 in the buffer, which the
        // index arithmetic below relies on.
        float* out = vertices + 6 * i;
        for (int row = 0; row < 3; row++) {
            out[row] = m[row * 3] * v[0] + m[row * 3 + 1] * v[1] + m[row * 3 + 2] * v[2] + transform->translation[row];
            out[3 + row] = out[row] + transform->extrusion[row];
        }
    }
    int32_t written = 0;
    uint32_t mask = 0;
    for (int32_t f = 0; f < section->faceCount; f++) {
        const ShadowFace face = ShadowVolume_ReadFace(section, f);
        const float dot =
            face.normal.x * lightVector->x + face.normal.y * lightVector->y + face.normal.z * lightVector->z;
        uint16_t offset = 1;
        if (dot >= 0.0f) {
            offset = 0;
            // An edge shared by two dark faces is flipped twice and drops out, which leaves the
            // edges between dark and lit. Masks 0x07 and 0x1C share bit 2 and give 0x1B. The mask
            // is one 32-bit word, so a section's edge table cannot go beyond 32 entries.
            mask ^= face.mask;
        }
        // With base 100, vertex 3 of a dark face becomes index 106 and that of a lit face 107. The
        // result is cut to 16 bits, so base plus twice the vertex count must stay within 65536.
        indices[written++] = static_cast<uint16_t>(base + 2 * face.v[0] + offset);
        indices[written++] = static_cast<uint16_t>(base + 2 * face.v[2] + offset);
        indices[written++] = static_cast<uint16_t>(base + 2 * face.v[1] + offset);
    }
    uint32_t edgeA[SHADOWVOLUME_SECTION_EDGES];
    uint32_t edgeC[SHADOWVOLUME_SECTION_EDGES];
    int32_t count = 0;
    for (uint32_t j = 0; j < static_cast<uint32_t>(SHADOWVOLUME_SECTION_EDGES); j++) {
        if ((mask & (1u << j)) == 0) {
            continue;
        }
        const uint8_t* edge = section->edges + static_cast<size_t>(j) * SHADOW_EDGE_SIZE;
        const uint32_t a = Byte_ReadU32LE(edge) & 0xFFFFu;
        const uint32_t c = Byte_ReadU32LE(edge + 4) & 0xFFFFu;
        // Checked before the numbers are used to index the link tables.
        if (a >= static_cast<uint32_t>(vertexCount) || c >= static_cast<uint32_t>(vertexCount)) {
            return -1;
        }
        edgeA[count] = a;
        edgeC[count] = c;
        count++;
        // Linked in both directions, because the walk may pass the edge either way.
        if (!ShadowVolume_Link(links, a, c) || !ShadowVolume_Link(links, c, a)) {
            return -1;
        }
    }
    *silhouetteEdges = count;
    // The silhouette vertices walked so far; loops share no vertex, since a
    // vertex with a third silhouette edge dropped the section above.
    bool walked[SHADOWVOLUME_SECTION_VERTICES] = {};
    int32_t sides = 0;
    for (int32_t start = count - 1; start >= 0; start--) {
        uint32_t a = edgeA[start];
        uint32_t c = edgeC[start];
        // One walk covers its whole loop, so testing one end of the edge is enough.
        if (walked[a]) {
            continue;  // a loop already walked
        }
        ShadowVolume_OrientEdge(section, lightVector, &a, &c);
        // The walk ends when it stands on this same directed edge again, not merely at the same
        // vertex.
        const uint32_t firstA = a, firstC = c;
        do {
            // The neighbour of c that the walk did not come from. For a silhouette 1-2-3 started
            // at (1, 2), the steps give 3, 1 and 2, so the sides are 2-3, 3-1 and 1-2, and the
            // walk is back at (1, 2).
            const int32_t n = links[0][c] == static_cast<int32_t>(a) ? links[1][c] : links[0][c];
            // The side count also bounds the loop: a walk that failed to close would otherwise run
            // on and write past the indices reserved for the section.
            if (n < 0 || sides >= count) {
                return -1;  // an open silhouette: the section is dropped as for a third edge
            }
            const uint32_t next = static_cast<uint32_t>(n);
            // Two triangles join the edge to its extruded copy. With base 0, c = 2 and next = 3
            // they are 4, 6, 5 and 6, 7, 5.
            indices[written++] = static_cast<uint16_t>(base + 2 * c);
            indices[written++] = static_cast<uint16_t>(base + 2 * next);
            indices[written++] = static_cast<uint16_t>(base + 2 * c + 1);
            indices[written++] = static_cast<uint16_t>(base + 2 * next);
            indices[written++] = static_cast<uint16_t>(base + 2 * next + 1);
            indices[written++] = static_cast<uint16_t>(base + 2 * c + 1);
            walked[c] = true;
            sides++;
            a = c;
            c = next;
        } while (a != firstA || c != firstC);
    }
    // Three indices per face and six per silhouette edge: a box of 12 faces with a silhouette of 6
    // edges gives 36 + 36 = 72. With no silhouette the faces alone are returned.
    return written;
}

/*
ShadowVolume_Extrude: appends one section to the shared buffers, drawing
what they hold first when the section might not fit.
*/
void ShadowVolume_Extrude(ShadowVolume* object, const ShadowSection* section, const Vec3* lightVector) {
    if (shadow_light == nullptr) {
        return;
    }
    // The cast length in the same scaled units as the vertices. The minus below sends the
    // extrusion away from the light.
    const float k = SHADOWVOLUME_SCALE * object->info.castLength;
    for (int i = 0; i < 3; i++) {
        shadowvolume_transform.extrusion[i] = -k * shadow_light[i];
    }
    // Checked before anything is written. The number of silhouette edges is not known yet, so a
    // fixed reserve stands in for the section's index count.
    if (shadowvolume_vertexCount + 2 * section->vertexCount > SHADOWVOLUME_MAX_VERTICES ||
        shadowvolume_indexCount + SHADOWVOLUME_SECTION_RESERVE > SHADOWVOLUME_MAX_INDICES) {
        shadowvolume_stats.flushes++;
        ShadowVolume_RenderStencil();
    }
    // Has to follow the possible draw above, which unlocks both buffers and sets the counts to 0;
    // for the same reason the base is read only after it.
    if (!ShadowVolume_Lock()) {
        return;
    }
    const int32_t base = shadowvolume_vertexCount;
    int32_t silhouette = 0;
    const int32_t written = ShadowVolume_ExtrudeSection(
        section, lightVector, &shadowvolume_transform, static_cast<uint16_t>(base), shadowvolume_vertexWrite + 3 * base,
        shadowvolume_indexWrite + shadowvolume_indexCount, &silhouette);
    // The counts have not moved, so whatever the failed section wrote is not drawn and the next
    // section overwrites it.
    if (written < 0) {
        return;
    }
    shadowvolume_stats.triangles += 2 * section->faceCount + 2 * silhouette;
    shadowvolume_indexCount += written;
    // Two buffer vertices per section vertex, whether or not the indices use both.
    shadowvolume_vertexCount = base + 2 * section->vertexCount;
}

/*
ShadowVolume_RenderStencil: the volumes so far into the stencil buffer,
depth-fail counting: faces turned away count up where the scene lies in
front of them, faces turned toward the camera count down.
*/
void ShadowVolume_RenderStencil() {
    if (shadowvolume_indexCount == 0) {
        return;
    }
    // With nothing to draw to, the collected sections are dropped so that the counts do not
    // describe buffers that are gone.
    if (Direct3D.device == nullptr || shadowvolume_vertexBuffer == nullptr || shadowvolume_indexBuffer == nullptr) {
        shadowvolume_vertexCount = 0;
        shadowvolume_indexCount = 0;
        return;
    }
    ShadowVolume_InvalidateSwitches();
    ShadowVolume_SetStates();
    ShadowVolume_SetIdentityWorld();
    // A vertex or index buffer must not be drawn from while it is locked.
    ShadowVolume_Unlock();
    const uint32_t vertices = static_cast<uint32_t>(shadowvolume_vertexCount);
    const uint32_t triangles = static_cast<uint32_t>(shadowvolume_indexCount / 3);
    ShadowVolume_RenderState(D3DRS_STENCILENABLE, 1);
    ShadowVolume_RenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    ShadowVolume_RenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    // The count up goes first because the counts stop at 0. Where the scene lies in front of a
    // whole volume, up then down gives 1 and then 0; down first would stay at 0 and end at 1, a
    // false shadow. Where the scene lies inside the volume only the far side fails the depth test,
    // and the count stays 1.
    ShadowVolume_RenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    // The two cull modes go with the reversed winding that ShadowVolume_ExtrudeSection writes.
    // Changing one without the other swaps the up and down passes.
    ShadowVolume_RenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Direct3D_SetIndices(shadowvolume_indexBuffer, 0);
    // Twelve bytes are the three floats of a bare position.
    Direct3D_SetStreamSource(0, shadowvolume_vertexBuffer, 12);
    Direct3D_SetVertexShader(D3DFVF_XYZ);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
    ShadowVolume_RenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECRSAT);
    ShadowVolume_RenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
    // What is drawn later with the stencil on no longer counts, and writes 0 where it passes the
    // depth test. ShadowVolume_DrawQueued takes its reference value from here.
    ShadowVolume_RenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    ShadowVolume_RenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    ShadowVolume_RenderState(D3DRS_STENCILREF, 0);
    shadowvolume_stats.stencilDraws += 2;
    // The next section starts at the front of the buffers again.
    shadowvolume_vertexCount = 0;
    shadowvolume_indexCount = 0;
}

// ---------------------------------------------------------------------------
// Model shadows

/*
ShadowVolume_CollectFaces: the faces of a lightmapped mesh that face the
light (their normal against the light direction turned into model space),
with their indices in their own order.
*/
int32_t ShadowVolume_CollectFaces(const Mesh* mesh, const Matrix33* orientation, uint16_t* out) {
    const D3DMeshRenderData* data = mesh != nullptr ? D3DMesh_GetRenderData(mesh) : nullptr;
    // Only this mesh kind is taken, because the vertices are read below with the stride of the
    // lightmapped layout.
    if (data == nullptr || data->kind != MESH_KIND_LIGHTMAPPED || data->vertices == nullptr || data->faces == nullptr ||
        shadow_light == nullptr) {
        return 0;
    }
    const float* l = shadow_light;
    const float* m = orientation->m;
    // The light taken into model space by the transposed rotation. It is not negated here, so it
    // points to the light and a lit face gives a positive product, the opposite of the sign used
    // for the volumes.
    const float v[3] = {l[0] * m[0] + l[1] * m[3] + l[2] * m[6], l[0] * m[1] + l[1] * m[4] + l[2] * m[7],
                        l[0] * m[2] + l[1] * m[5] + l[2] * m[8]};
    int32_t written = 0;
    for (int32_t f = 0; f < data->triangleCount; f++) {
        uint16_t index[3];
        const float* p[3];
        bool inside = true;
        for (int k = 0; k < 3; k++) {
            index[k] = Byte_ReadU16LE(data->faces + 6 * static_cast<size_t>(f) + 2 * k);
            // The pointer is formed in any case but read only when all three numbers are in range;
            // otherwise the triangle is skipped.
            inside = inside && index[k] < data->vertexCount;
            p[k] = reinterpret_cast<const float*>(data->vertices + static_cast<size_t>(index[k]) * D3DMESH_STRIDE_LIGHTMAPPED);
        }
        if (!inside) {
            continue;
        }
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // The normal comes from the winding, not from stored data. The triangle (0, 0, 0), (1, 0,
        // 0), (0, 1, 0) gives (0, 0, 1), which light (0, 0, 1) keeps. Its length does not matter,
        // as only the sign is tested.
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // A product of exactly 0 is kept, so faces edge-on to the light and triangles without area
        // are included.
        if (n[0] * v[0] + n[1] * v[1] + n[2] * v[2] < 0.0f) {
            continue;
        }
        // Without an output the call just counts, which is how ShadowVolume_Build sizes its buffer
        // before filling it.
        if (out != nullptr) {
            std::memcpy(out + written, index, sizeof(index));
        }
        written += 3;
    }
    return written;
}

/*
ShadowVolume_Build: the light-facing faces of each level (at most five)
into one managed index buffer. A model with no such faces, or a buffer
that cannot be made, leaves the record empty.
*/
void ShadowVolume_Build(VirModel* model, ShadowVolumeBuild* build, const Vec3d*, const Matrix33* orientation) {
    // While shadows are off or there is no light, an earlier build is left as it is. Past this
    // point the old one is freed first, so each later failure leaves an empty record.
    if (build == nullptr || !shadow_flag || shadow_light == nullptr) {
        return;
    }
    ShadowVolume_FreeBuild(build);
    if (model == nullptr || Direct3D.device == nullptr) {
        return;
    }
    int32_t levels = model->levelCount < SHADOWVOLUME_BUILD_LEVELS ? model->levelCount : SHADOWVOLUME_BUILD_LEVELS;
    int32_t total = 0;
    for (int32_t i = 0; i < levels; i++) {
        // Levels lie one after the other in the buffer. With 300 and 120 indices the second level
        // starts at 300, the total is 420 and the buffer takes 840 bytes.
        build->firstIndex[i] = total;
        const Mesh* mesh = model->levels[i] != nullptr ? model->levels[i]->mesh : nullptr;
        total += ShadowVolume_CollectFaces(mesh, orientation, nullptr);
    }
    if (total == 0) {
        return;
    }
    PlatGfxIndexBuffer* buffer = nullptr;
    // The managed pool lets Direct3D bring the buffer back after a lost device, so builds need no
    // part in the device callbacks.
    if (Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, static_cast<uint32_t>(total) * 2, D3DUSAGE_WRITEONLY,
                                        D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer) != GFX_OK ||
        buffer == nullptr) {
        *build = ShadowVolumeBuild{};
        return;
    }
    void* data = nullptr;
    if (Plat_GfxIndexBufferLock(buffer, 0, 0, &data, 0) != GFX_OK || data == nullptr) {
        Plat_GfxIndexBufferRelease(buffer);
        *build = ShadowVolumeBuild{};
        return;
    }
    uint16_t* out = static_cast<uint16_t*>(data);
    for (int32_t i = 0; i < levels; i++) {
        const Mesh* mesh = model->levels[i] != nullptr ? model->levels[i]->mesh : nullptr;
        // The second pass must see the same light and orientation as the counting pass. Were it to
        // find more faces, a level would run into the next one or past the end of the buffer.
        build->faceCount[i] = ShadowVolume_CollectFaces(mesh, orientation, out + build->firstIndex[i]) / 3;
    }
    Plat_GfxIndexBufferUnlock(buffer);
    // Stored last, so a record with an index buffer is a finished one; ShadowVolume_Queue and
    // ShadowVolume_DrawQueued test just that pointer.
    build->indexBuffer = buffer;
}

void ShadowVolume_FreeBuild(ShadowVolumeBuild* build) {
    if (build == nullptr) {
        return;
    }
    // The record is emptied after the release, so freeing it again does nothing, and a queue entry
    // that still points to it is passed over when drawn.
    if (build->indexBuffer != nullptr) {
        Plat_GfxIndexBufferRelease(build->indexBuffer);
    }
    *build = ShadowVolumeBuild{};
}

void ShadowVolume_Queue(QTask* object, ShadowVolumeBuild* build, int32_t level) {
    if (!shadow_flag || build == nullptr || build->indexBuffer == nullptr || shadowvolume_queue == nullptr) {
        return;
    }
    // The object has to be a ModelObj; its type is not checked here.
    ModelObj* model = reinterpret_cast<ModelObj*>(object);
    ShadowQueueItem* item = static_cast<ShadowQueueItem*>(IndexedPool_Alloc(shadowvolume_queue));
    *item = ShadowQueueItem{model->model, build, &model->base.obj.position, &model->orientation, level};
}

int32_t ShadowVolume_GetQueuedCount() {
    return shadowvolume_queue != nullptr ? IndexedPool_Count(shadowvolume_queue) : 0;
}

// ---------------------------------------------------------------------------
// Frame and device callbacks

void ShadowVolume_FrameEnd() {
    // Sections not yet drawn into the stencil by now are discarded.
    shadowvolume_indexCount = 0;
    shadowvolume_vertexCount = 0;
    shadowlayer_queued = 0;
}

void ShadowVolume_FrameFlush() {
    if (shadowvolume_queue != nullptr) {
        // The entries point into live objects and must not outlast the frame they were queued for.
        IndexedPool_Clear(shadowvolume_queue);
    }
}

void ShadowVolume_CreateBuffers() {
    if (Direct3D.device == nullptr) {
        return;
    }
    // Makes a repeated call, such as a second mode change, replace the buffers instead of leaking
    // them.
    ShadowVolume_ReleaseBuffers();
    const uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, SHADOWVOLUME_MAX_VERTICES * 12, usage, D3DFVF_XYZ,
                                         D3DPOOL_DEFAULT, &shadowvolume_vertexBuffer) != GFX_OK) {
        // If either buffer cannot be made its pointer is null, ShadowVolume_Lock then fails, and
        // volumes are left out without further error.
        shadowvolume_vertexBuffer = nullptr;
    }
    if (Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, SHADOWVOLUME_MAX_INDICES * 2, usage, D3DFMT_INDEX16,
                                        D3DPOOL_DEFAULT, &shadowvolume_indexBuffer) != GFX_OK) {
        shadowvolume_indexBuffer = nullptr;
    }
    shadowvolume_vertexCount = 0;
    shadowvolume_indexCount = 0;
    // Gives a new or restored device the reference value 0 that ShadowVolume_DrawQueued relies on,
    // even before any volume has been drawn.
    ShadowVolume_RenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    ShadowVolume_RenderState(D3DRS_STENCILREF, 0);
}

void ShadowVolume_ReleaseBuffers() {
    // Goes first, since it unlocks through the buffer pointers that are released and cleared
    // below.
    ShadowVolume_Unlock();
    if (shadowvolume_vertexBuffer != nullptr) {
        Plat_GfxVertexBufferRelease(shadowvolume_vertexBuffer);
        shadowvolume_vertexBuffer = nullptr;
    }
    shadowvolume_vertexCount = 0;
    if (shadowvolume_indexBuffer != nullptr) {
        Plat_GfxIndexBufferRelease(shadowvolume_indexBuffer);
        shadowvolume_indexBuffer = nullptr;
    }
    shadowvolume_indexCount = 0;
}
