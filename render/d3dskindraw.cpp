// The Direct3D object renderer's drawing of skinned and spline-bent meshes:
// vertices computed on the CPU into the dynamic buffers every frame and
// drawn with the mesh's own index buffer, the infrared view of skinned
// models, their transparent groups in the depth-sorted list, hit marking,
// and the nearest visible depth of spline segments.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/lightmap.h"
#include "game/gamestate.h"
#include "menus/gfxoptions.h"
#include "render/d3dmesh.h"
#include "render/d3dskin.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/mesh.h"
#include "render/meshglow.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rigidobjrender.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/splinesegment.h"
#include "render/renderobjects.h"
#include "environment/globallight.h"

namespace {

// A deferred transparent group of a skinned object.
struct DeferredBoneGroup {
    int32_t level;
    int32_t word;
    MTPModel* model;
    D3DMeshRenderData* data;
    // The group is held by value because the caller reads it into a local that is gone by the time
    // the sorted list is drawn.
    D3DMeshGroup group;
    // The task is held by pointer, so the bones and the placement are the ones it has when the
    // item is drawn, not when it was queued. The task must therefore outlive the sorted list.
    QTask* object;
    int32_t worldObject;
    int32_t sourceCount;  // texture-animation source slots that follow
};

// A deferred transparent group of a spline object.
struct DeferredSplineGroup {
    // Copied when the item is queued and used later for the fog and the world matrix, while the
    // bend itself is read from the task's segment at drawing time.
    Vec3d position;
    int32_t word;
    MTPModel* model;
    D3DMeshRenderData* data;
    D3DMeshGroup group;
    QTask* object;
};

// The morph scratch, shared by every skinned draw of the frame.
std::vector<D3DMeshSkinnedVertex> d3dskin_morphScratch;

// Without a device the call does nothing, so the drawing code below can set states without a test
// of its own.
void D3DSkin_RS(uint32_t state, uint32_t value) {
    if (Direct3D.device != nullptr) {
        Plat_GfxDeviceSetRenderState(Direct3D.device, state, value);
    }
}

// Builds the device matrix from a rotation that already holds the scale and a translation relative
// to the camera. The bytes are copied from one matrix type to the other, so the two must keep the
// same layout of elements.
void D3DSkin_SetWorld(const Matrix33& rotation, const float* translation) {
    if (Direct3D.device == nullptr) {
        return;
    }
    Direct3DMatrix world;
    Direct3D_MakeMatrix(&world, &rotation, translation);
    GfxMatrix m;
    std::memcpy(&m, &world, sizeof(m));
    Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &m);
}

// The object's orientation and scale times the render scale, and its camera-relative translation.
void D3DSkin_ObjectTransform(const D3DMeshObject* object, Matrix33* rotation, float* translation) {
    *rotation = *object->orientation;
    // The scale multiplies the columns, so it acts along the object's own axes before the rotation
    // turns them. With scale (2, 1, 1) the first column doubles and a model point (10, 0, 0) lands
    // 20 units along the object's turned x axis, times the render scale.
    const float scale[3] = {object->scale.x, object->scale.y, object->scale.z};
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            rotation->m[row * 3 + column] *= scale[column] * D3DMESH_RENDER_SCALE;
        }
    }
    const Vec3d& camera = TransContext_GetActive()->position;
    // The camera is subtracted before the result is narrowed to float. At a coordinate near
    // 100000000 a float moves in steps of 8, so narrowing first would make objects jump about;
    // 100000000.5 less a camera at 100000000 still gives 0.5 here.
    translation[0] = static_cast<float>((object->position.x - camera.x) * D3DMESH_RENDER_SCALE);
    translation[1] = static_cast<float>((object->position.y - camera.y) * D3DMESH_RENDER_SCALE);
    translation[2] = static_cast<float>((object->position.z - camera.z) * D3DMESH_RENDER_SCALE);
}

PlatGfxTexture* D3DSkin_SlotTexture(const MTPModel* model, uint16_t slot) {
    // A slot outside the model's table, or one with no texture in it, gives NULL, which the
    // callers pass on as no texture.
    if (model == nullptr || model->textures == nullptr || slot >= model->slotCount || model->textures[slot] == nullptr) {
        return nullptr;
    }
    return static_cast<PlatGfxTexture*>(model->textures[slot]->bindTexture);
}

// The group's indices from FACE, in a scratch array (bounded by the chunk the loader checked).
const uint16_t* D3DSkin_GroupIndices(const D3DMeshRenderData* data, const D3DMeshGroup* group) {
    // One array serves each call, so the returned pointer holds good only until the next call, and
    // the result must be used or copied before another group is asked for.
    static std::vector<uint16_t> scratch;
    const size_t count = static_cast<size_t>(group->triangleCount) * 3;
    // At least one entry is kept so that data() has storage behind it for a group without
    // triangles. The zero fill is also what an index past the end of the mesh's faces reads as,
    // since the loop leaves such entries alone.
    scratch.assign(count > 0 ? count : 1, 0);
    for (size_t i = 0; i < count; i++) {
        size_t index = static_cast<size_t>(group->startIndex) + i;
        if (index < static_cast<size_t>(data->triangleCount) * 3) {
            scratch[i] = Byte_ReadU16LE(data->faces + 2 * index);
        }
    }
    return scratch.data();
}

BoneDynCubeObj* D3DSkin_AsBone(QTask* task) {
    // The cast is made only after the type test, and the type itself may not be registered yet.
    // Callers take NULL as a plain object: it is skinned in its rest pose with morph weights of
    // zero.
    return BoneDynCubeObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, BoneDynCubeObj_Type)
               ? reinterpret_cast<BoneDynCubeObj*>(task)
               : nullptr;
}

SplineObjSegment* D3DSkin_AsSpline(QTask* task) {
    return SplineObjSegment_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, SplineObjSegment_Type)
               ? reinterpret_cast<SplineObjSegment*>(task)
               : nullptr;
}

// The bone frames of an object for a mesh's skinning (rest pose without a bone object).
D3DSkinBones D3DSkin_BonesOf(const BoneDynCubeObj* bone, const D3DMeshSkinning* skinning) {
    // Starts with no records, which makes the skinning fall back to the rest pose for each bone;
    // the records and their count are filled in together so that the count always belongs to the
    // array. Nothing is copied, so the result must not outlive the object or the mesh.
    D3DSkinBones bones{nullptr, 0, skinning->boneRest, skinning->boneCount};
    if (bone != nullptr && bone->bones != nullptr) {
        bones.records = bone->bones;
        bones.count = bone->boneCount;
    }
    return bones;
}

// The object's 16 morph weights (zero without a bone object).
void D3DSkin_MorphWeights(const BoneDynCubeObj* bone, float* weights) {
    std::memset(weights, 0, sizeof(float) * D3DSKIN_MORPH_TARGETS);
    if (bone != nullptr) {
        // The words are copied bit for bit and then read as floats; no integer is converted here.
        std::memcpy(weights, bone->words, sizeof(float) * D3DSKIN_MORPH_TARGETS);
    }
}

// The vertices weighted skinning starts from: morphed when a target moves any.
const D3DMeshSkinnedVertex* D3DSkin_MorphedVertices(const Mesh* mesh, const D3DMeshSkinning* skinning,
                                                    const BoneDynCubeObj* bone) {
    float weights[D3DSKIN_MORPH_TARGETS];
    D3DSkin_MorphWeights(bone, weights);
    MeshChunk morph = Mesh_FindChunk(mesh->container, MESHCHUNK_MRPH);
    if (morph.data == nullptr) {
        return skinning->vertices;
    }
    // The size is the same at each call, so storage is allocated the first time and reused
    // afterwards. D3DSkin_Morph compares the mesh with this same constant before it copies. A
    // returned morphed array lives in this shared scratch, so it must be skinned before the next
    // object asks for one.
    d3dskin_morphScratch.resize(D3DSKIN_MORPH_VERTICES);
    return D3DSkin_Morph(skinning, morph.data, morph.length, weights, d3dskin_morphScratch.data());
}

/*
D3DSkin_SkinLevel: a level's vertices into the dynamic buffer of its form:
weighted (coloured, buffer 4) for level 0, primary bone (buffer 0) for the
others, from the file vertices with SSE. Returns the buffer, or NULL when
its lock failed (the object is then not drawn).
*/
DynamicVB* D3DSkin_SkinLevel(const Mesh* mesh, const D3DMeshSkinning* skinning, BoneDynCubeObj* bone,
                             int32_t level, int32_t* first) {
    // The buffer must match the vertex struct written below: number 4 takes the 36-byte coloured
    // vertices of level 0, number 0 the 32-byte vertices of the other levels. The caller takes
    // stride and vertex format from the buffer returned, so the choice is made in this one place.
    DynamicVB* vb = &Direct3D_DynamicVBs[level == 0 ? 4 : 0];
    void* write = nullptr;
    Direct3D_LockDynamicBuffer(vb, skinning->vertexCount, &write, first);
    if (write == nullptr) {
        return nullptr;
    }
    D3DSkinBones bones = D3DSkin_BonesOf(bone, skinning);
    if (level == 0) {
        // Morphing is done for level 0 alone; the farther levels are skinned from the file's
        // bone-relative vertices, which D3DSkin_Morph does not touch.
        const D3DMeshSkinnedVertex* vertices = D3DSkin_MorphedVertices(mesh, skinning, bone);
        // The object's own colours (white without a bone object).
        const uint32_t* colours = BoneObj_GetVertexColours(bone, skinning->vertexCount);
        D3DSkin_Weighted(skinning, vertices, 0, skinning->vertexCount, &bones, colours,
                         static_cast<D3DSkinColouredVertex*>(write));
    } else {
        // The SSE path is always there on this processor family.
        D3DSkin_PrimarySSE(skinning, 0, skinning->vertexCount, &bones, static_cast<D3DSkinVertex*>(write));
    }
    // The buffer has to be unlocked before it is drawn from. The early return above needs no
    // unlock because that lock gave no memory.
    Plat_GfxVertexBufferUnlock(vb->buffer);
    return vb;
}

/*
D3DSkin_DrawInfrared: the whole mesh with the infrared ramp (colour from
the camera-space normal), then once more pulled toward the camera and
half transparent, so that the model shows through what stands before it.
*/
void D3DSkin_DrawInfrared(const D3DMeshObject* object, const D3DMeshRenderData* data, Texture* ramp) {
    // Fog is switched off so that distance does not tint the ramp's colours. At the end it is set
    // from the environment's fog switch and not from a remembered value.
    D3DSkin_RS(D3DRS_FOGENABLE, 0);
    Direct3D_SetTexture(0, static_cast<PlatGfxTexture*>(ramp->bindTexture));
    StateSwitch_Apply(Direct3D_StageSwitch, D3DMesh_Entries.stageNormalRamp, nullptr);
    D3DSkin_RS(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
    // The world matrix carries the object and render scale, which would shorten or lengthen the
    // normals the ramp is looked up with, so the device is told to bring them back to unit length.
    D3DSkin_RS(D3DRS_NORMALIZENORMALS, 1);
    const uint32_t triangles = static_cast<uint32_t>(data->triangleCount);
    const uint32_t vertices = static_cast<uint32_t>(data->vertexCount);
    if (triangles > 0) {
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
    }
    Matrix33 rotation;
    float translation[3];
    D3DSkin_ObjectTransform(object, &rotation, translation);
    const float d = std::sqrt(translation[0] * translation[0] + translation[1] * translation[1] +
                              translation[2] * translation[2]);
    const float nearest = 819.2f * D3DMESH_RENDER_SCALE;
    const float pull = 40960.0f * D3DMESH_RENDER_SCALE;
    // Multiplying both the rotation and the translation by p shrinks the model about the camera,
    // so it covers the same pixels at a smaller depth. In world units, a model at 100000 is pulled
    // by 40960 and p is 0.5904; one at 10000 is pulled by 9180.8 so that it stops at 819.2. Nearer
    // than 819.2 p is 1, which also keeps a distance of 0 from being divided by.
    const float p = d < nearest ? 1.0f : (d - std::min(pull, d - nearest)) / d;
    for (float& m : rotation.m) {
        m *= p;
    }
    for (float& t : translation) {
        t *= p;
    }
    D3DSkin_SetWorld(rotation, translation);
    D3DSkin_RS(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
    D3DSkin_RS(D3DRS_ALPHABLENDENABLE, 1);
    D3DSkin_RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    D3DSkin_RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (triangles > 0) {
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertices, 0, triangles);
    }
    D3DSkin_RS(D3DRS_ALPHABLENDENABLE, 0);
    D3DSkin_RS(D3DRS_NORMALIZENORMALS, 0);
    D3DSkin_RS(D3DRS_FOGENABLE, Environment_Fog.enabled ? 1u : 0u);
}

/*
D3DSkin_DrawDeferredBoneGroup: the group's vertex range skinned again on the
CPU (weighted for level 0, primary bone otherwise), moved to camera-relative
device space with the object's rotation, scale and position and added to
the shared transparent batch; a null item ends the batch.
*/
void D3DSkin_DrawDeferredBoneGroup(void* payload) {
    if (payload == nullptr) {
        D3DMesh_FlushTransparent();
        return;
    }
    DeferredBoneGroup* item = static_cast<DeferredBoneGroup*>(payload);
    const D3DMeshRenderData* data = item->data;
    const D3DMeshSkinning* skinning = data->skinning;
    const D3DMeshGroup& group = item->group;
    // Skinning reads vertices minimumVertex to minimumVertex + vertexCount - 1, so the sum may
    // equal the mesh's count but not pass it: 100 + 50 fits a mesh of 150 vertices. The test
    // stands before the model's remap is changed, so leaving here has nothing to restore.
    if (skinning == nullptr || group.minimumVertex + group.vertexCount > skinning->vertexCount) {
        return;
    }
    MTPModel* model = item->model;
    // The remap sources belong to the model, which other objects may share. The model's present
    // ones are put aside, the ones stored behind the item at queueing time take their place, and
    // they are put back at the end, so the group shows its own object's animation frame.
    std::vector<int32_t> saved(static_cast<size_t>(item->sourceCount));
    if (item->sourceCount > 0) {
        MeshRender_GetRemapSources(model, saved.data());
        MeshRender_SetRemapSources(model, reinterpret_cast<const int32_t*>(item + 1));
    }
    MeshRender_ApplySlotRemap(model);
    D3DMeshBatchState state{};
    state.texture = group.textureSlot != D3DMESH_NO_SLOT ? D3DSkin_SlotTexture(model, group.textureSlot) : nullptr;
    state.worldObject = item->worldObject;
    state.flags = group.flags;
    state.transparency = group.transparency;
    // The indices still count from the start of the mesh, while the vertices written start at
    // minimumVertex; both are handed over so that they can be matched. With a minimum of 100,
    // index 105 belongs to the sixth vertex written. A NULL result skips the vertices but still
    // runs the restoring code below.
    uint8_t* write = D3DMesh_BeginTransparent(&state, 0, 0, group.vertexCount, group.triangleCount,
                                              D3DSkin_GroupIndices(data, &group), group.minimumVertex);
    if (write != nullptr && group.vertexCount > 0) {
        BoneDynCubeObj* bone = D3DSkin_AsBone(item->object);
        D3DSkinBones bones = D3DSkin_BonesOf(bone, skinning);
        std::vector<D3DSkinVertex> skinned(group.vertexCount);
        if (item->level == 0) {
            // Weighted skinning writes the larger coloured vertex, so it goes to a temporary array
            // and the fields the batch vertex has are copied over. The colour has no place there,
            // which is why no colours are passed in.
            std::vector<D3DSkinColouredVertex> weighted(group.vertexCount);
            D3DSkin_Weighted(skinning, D3DSkin_MorphedVertices(model->mesh, skinning, bone), group.minimumVertex,
                             group.vertexCount, &bones, nullptr, weighted.data());
            for (size_t v = 0; v < weighted.size(); v++) {
                std::memcpy(skinned[v].position, weighted[v].position, sizeof(skinned[v].position));
                std::memcpy(skinned[v].normal, weighted[v].normal, sizeof(skinned[v].normal));
                skinned[v].u = weighted[v].u;
                skinned[v].v = weighted[v].v;
            }
        } else {
            D3DSkin_Primary(skinning->vertices, group.minimumVertex, group.vertexCount, &bones, skinned.data());
        }
        D3DMeshObject object;
        // The placement is read again from the task, so that it belongs to the same moment as the
        // bones used just above.
        D3DMesh_ReadObject(item->object, &object);
        Matrix33 rotation;
        float t[3];
        D3DSkin_ObjectTransform(&object, &rotation, t);
        const float* m = rotation.m;
        D3DSkinVertex* out = reinterpret_cast<D3DSkinVertex*>(write);
        for (size_t v = 0; v < skinned.size(); v++) {
            const D3DSkinVertex& in = skinned[v];
            for (int row = 0; row < 3; row++) {
                const float* r = &m[row * 3];
                // The batch mixes groups of different objects, so no single world matrix could
                // place them; the object's transform is worked into the vertices here instead.
                out[v].position[row] = r[0] * in.position[0] + r[1] * in.position[1] + r[2] * in.position[2] + t[row];
                out[v].normal[row] = r[0] * in.normal[0] + r[1] * in.normal[1] + r[2] * in.normal[2];
            }
            out[v].u = in.u;
            out[v].v = in.v;
        }
    }
    MeshRender_RestoreSlotRemap(model);
    if (item->sourceCount > 0) {
        MeshRender_SetRemapSources(model, saved.data());
    }
}

void D3DSkin_DeferBoneGroup(const D3DMeshObject* object, int32_t level, MTPModel* model, D3DMeshRenderData* data,
                            const D3DMeshGroup* group) {
    // Outside the time the sorted list is open the group is dropped, not drawn at once.
    if (!SortRender_IsOpen()) {
        return;
    }
    const float* m = object->orientation->m;
    // The group's centre goes through the object's scale, rotation and position to give the world
    // point whose view depth sorts the item. With scale 2, no rotation and the object at x 1000, a
    // centre at x 10 sorts as x 1020.
    const float c[3] = {group->centre[0] * object->scale.x, group->centre[1] * object->scale.y,
                        group->centre[2] * object->scale.z};
    double centre[3];
    const double p[3] = {object->position.x, object->position.y, object->position.z};
    for (int row = 0; row < 3; row++) {
        centre[row] = p[row] + (m[row * 3] * c[0] + m[row * 3 + 1] * c[1] + m[row * 3 + 2] * c[2]);
    }
    const int32_t sources = MeshRender_GetTextureAnimCount(model);
    // The remap sources follow the struct in the same block, four bytes each, so three sources add
    // 12 bytes. The drawing function finds them at item + 1 and relies on sourceCount for their
    // number.
    const uint32_t size = static_cast<uint32_t>(sizeof(DeferredBoneGroup) + sizeof(int32_t) * size_t(sources));
    DeferredBoneGroup* item = static_cast<DeferredBoneGroup*>(
        SortRender_AddItem(D3DSkin_DrawDeferredBoneGroup, size, D3DMesh_ViewDepth(centre)));
    if (item == nullptr) {
        return;
    }
    *item = {level, object->word, model, data, *group, object->task, object->worldObject, sources};
    // The sources are taken now, because the model's may have been set for another object before
    // the sorted list is drawn.
    if (sources > 0) {
        MeshRender_GetRemapSources(model, reinterpret_cast<int32_t*>(item + 1));
    }
}

// The level after the model-detail bias of the game options.
int32_t D3DSkin_BiasLevel(int32_t level, int32_t levels) {
    // A negative level means nothing is to be drawn and is passed through, since raising it to the
    // floor would make the object appear. A detail option of exactly 0 applies no bias.
    if (level < 0 || Options_ModelDetail == 0.0f || Game_ModelDetailSuspended) {
        return level;
    }
    // The floor never passes the last level. With four levels a detail of 0.3 gives floor 1 and
    // 0.7 gives floor 2; with two levels both give 1, and with one level 0. The result is the
    // coarser of the chosen level and the floor, so an object already at level 3 stays there.
    int32_t floor = std::min(Options_ModelDetail < 0.5f ? 1 : 2, levels - 1);
    return std::max(level, floor);
}

}  // namespace

/*
D3DMesh_DrawBoneMesh: the DrawBoneMesh handler: visibility, level, world
matrix and fog, then the skinned vertices of the level into a dynamic
buffer and its groups (or, in the infrared view, the whole mesh twice).
*/
int D3DMesh_DrawBoneMesh(void* argument) {
    const MeshDrawRecord* record = static_cast<const MeshDrawRecord*>(argument);
    D3DMeshObject object;
    D3DMesh_ReadObject(record->object, &object);
    // An object without a model is left to the rigid handler, which gets the same record.
    if (object.model == nullptr) {
        return D3DMesh_DrawRigidMesh(argument);
    }
    BoneDynCubeObj* bone = D3DSkin_AsBone(record->object);
    int32_t fullyInside = 0;
    // The visibility test is made in pass 0 for world objects with bones. Where it is not made,
    // fullyInside stays 0 and clipping is left on below, which costs time but cuts nothing
    // wrongly.
    if (record->pass == 0 && object.worldObject && bone != nullptr && BoneObj_Exclude(bone, &fullyInside)) {
        return 1;
    }
    VirModel* model = object.model;
    MeshRenderObject view{object.position, object.radius, nullptr, model};
    int32_t level = D3DSkin_BiasLevel(MeshRender_SelectBoneLod(&view), model->levelCount);
    // Objects outside the world, those drawn in first person, take the full level whatever the
    // selection and the detail option gave.
    if (!object.worldObject) {
        level = 0;
    }
    if (level < 0 || level >= model->levelCount || level >= MTP_MAX_LEVELS || model->levels[level] == nullptr) {
        return 1;
    }
    MTPModel* levelModel = model->levels[level];
    const Mesh* mesh = levelModel->mesh;
    D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    if (data == nullptr) {
        return 1;
    }
    // The first-person setup comes before the world matrix and the drawing, and is ended after
    // them near the bottom. A new return between the two must end it as well.
    if (!object.worldObject) {
        D3DMesh_BeginFirstPerson(Display_GetAspectRatio());
    }
    D3DMesh_SetWorldMatrix(&object);
    const double position[3] = {object.position.x, object.position.y, object.position.z};
    D3DMesh_SetObjectFog(position, mesh->header.sphereRadius);
    const D3DMeshSkinning* skinning = data->skinning;
    if (data->kind == MESH_KIND_SKINNED && data->groupCount > 0 && skinning != nullptr) {
        if (skinning->vertexCount > D3DSKIN_MAX_VERTICES) {
            PC_FatalError("Bone model too large. Model %s has %d vertices.", model->name, skinning->vertexCount);
            return 1;
        }
        int32_t first = 0;
        DynamicVB* vb = D3DSkin_SkinLevel(mesh, skinning, bone, level, &first);
        // The vertices have to be in the buffer before any state is set, so a failed lock or a
        // mesh without an index buffer leaves the device's switches as they were.
        if (vb != nullptr && data->indices != nullptr && data->indices->buffer != nullptr) {
            const D3DMeshSwitchEntries& e = D3DMesh_Entries;
            StateSwitch_Apply(Direct3D_BlendSwitch, e.blendOpaque, nullptr);
            StateSwitch_Apply(Direct3D_ClipSwitch, fullyInside ? DIRECT3D_CLIP_OFF : DIRECT3D_CLIP_ON, nullptr);
            // Level 0 vertices carry a colour, which hit marking turns red, so its material takes
            // the colour from the vertex. The other levels have no colour field and use the plain
            // lit material.
            StateSwitch_Apply(Direct3D_MaterialSwitch, level > 0 ? e.materialLit : e.materialLitVertexColour, nullptr);
            Direct3D_SetStreamSource(0, vb->buffer, static_cast<uint32_t>(vb->stride));
            Direct3D_SetVertexShader(vb->fvf);
            // The mesh's indices count from 0, but its vertices were written at whatever place the
            // ring had free. That place is passed as the base vertex: with first 600, index 5
            // reads vertex 605.
            Direct3D_SetIndices(data->indices->buffer, static_cast<uint32_t>(first));
            Texture* ramp = D3DMesh_GetEffectTexture(D3DMESH_EFFECT_INFRARED);
            // Without its ramp texture the infrared view falls back to the normal groups. With it
            // the groups are not walked at all, so transparent ones are drawn with the rest and
            // are not queued.
            if (D3DMesh_GetInfrared() && ramp != nullptr) {
                D3DSkin_DrawInfrared(&object, data, ramp);
            } else {
                for (int32_t g = 0; g < data->groupCount; g++) {
                    D3DMeshGroup group;
                    D3DMesh_ReadGroup(data, g, &group);
                    // Transparent groups are only queued here; they are skinned again when the
                    // sorted list reaches them, since these ring vertices may have been
                    // overwritten by then.
                    if ((group.flags & D3DMESH_GROUP_TRANSPARENT) != 0) {
                        D3DSkin_DeferBoneGroup(&object, level, levelModel, data, &group);
                        continue;
                    }
                    StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
                    D3DMesh_DrawGroup(levelModel, &group, 1, 0);
                }
            }
        }
    }
    if (!object.worldObject) {
        D3DMesh_EndFirstPerson();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Spline objects
// ---------------------------------------------------------------------------

namespace {

// The object view the mesh front's spline tests read: a segment's sphere is its filing sphere.
MeshRenderObject D3DSkin_SplineView(const D3DMeshObject* object, VirModel* model) {
    return {object->position, object->radius, nullptr, model};
}

// Bends vertices first..first+count-1 of a rigid (32-byte) or lightmapped (28-byte) mesh.
void D3DSkin_BendVertices(const SplineObjSegment* spline, const D3DMeshRenderData* data, int32_t first,
                          int32_t count, uint8_t* out) {
    // The mesh kind decides both the stride and the struct, and the two must agree with the
    // loader's vertices and with the ring written to. Output starts at out[0] whatever first is,
    // so a caller can bend one vertex from the middle of the mesh into a single struct.
    const int lightmapped = data->kind == MESH_KIND_LIGHTMAPPED;
    const size_t stride = lightmapped ? sizeof(D3DSkinLightmapVertex) : sizeof(D3DSkinVertex);
    for (int32_t i = 0; i < count; i++) {
        const uint8_t* in = data->vertices + static_cast<size_t>(first + i) * stride;
        uint8_t* o = out + static_cast<size_t>(i) * stride;
        if (lightmapped) {
            D3DSkinLightmapVertex v;
            std::memcpy(&v, in, sizeof(v));
            // Starting from a full copy carries the texture coordinates along; the bend then
            // replaces the position alone, as this vertex form has no normal.
            D3DSkinLightmapVertex bent = v;
            D3DSkin_Bend(spline, v.position, nullptr, bent.position, nullptr);
            std::memcpy(o, &bent, sizeof(bent));
        } else {
            D3DSkinVertex v;
            std::memcpy(&v, in, sizeof(v));
            D3DSkinVertex bent = v;
            D3DSkin_Bend(spline, v.position, v.normal, bent.position, bent.normal);
            std::memcpy(o, &bent, sizeof(bent));
        }
    }
}

// World matrix of bent vertices: the render scale on the diagonal, the camera-relative position.
void D3DSkin_SetSplineWorld(const Vec3d& position) {
    const Vec3d& camera = TransContext_GetActive()->position;
    // The object's orientation is left out on purpose: a bent point is already an offset from the
    // object's position along the world axes, as the glow points below show by adding it to the
    // position directly.
    Matrix33 scale{{D3DMESH_RENDER_SCALE, 0, 0, 0, D3DMESH_RENDER_SCALE, 0, 0, 0, D3DMESH_RENDER_SCALE}, 0};
    const float translation[3] = {static_cast<float>((position.x - camera.x) * D3DMESH_RENDER_SCALE),
                                  static_cast<float>((position.y - camera.y) * D3DMESH_RENDER_SCALE),
                                  static_cast<float>((position.z - camera.z) * D3DMESH_RENDER_SCALE)};
    D3DSkin_SetWorld(scale, translation);
}

// Glow points, each bent like a vertex (the spline point transform) and queued for the glow batch.
void D3DSkin_QueueSplineGlows(SplineObjSegment* spline, const D3DMeshObject* object, const Mesh* mesh) {
    if (mesh->slots.glow == nullptr || !SortRender_IsOpen()) {
        return;
    }
    for (int32_t i = 0; i < mesh->header.glowCount; i++) {
        const uint8_t* entry = mesh->slots.glow + static_cast<size_t>(i) * MESH_GLOW_SIZE;
        const Vec3 p{Byte_ReadF32LE(entry), Byte_ReadF32LE(entry + 4), Byte_ReadF32LE(entry + 8)};
        const Vec3 bent = spline != nullptr ? SplineObjSegment_TransformPoint(spline, p) : p;
        const double world[3] = {object->position.x + bent.x, object->position.y + bent.y,
                                 object->position.z + bent.z};
        // A refused point ends the loop, so the mesh's remaining glow points are not tried.
        if (!D3DMesh_QueueGlowPoint(world, entry)) {
            return;
        }
    }
}

/*
D3DSkin_DrawDeferredSplineGroup: the group's triangles expanded into
unindexed bent vertices and drawn at once without depth writes, with the
group's transparency as the texture factor's alpha.
*/
void D3DSkin_DrawDeferredSplineGroup(void* payload) {
    // Nothing is held back between items, since each group is drawn as soon as it is reached, so
    // the end of the batch needs no work.
    if (payload == nullptr) {
        return;
    }
    DeferredSplineGroup* item = static_cast<DeferredSplineGroup*>(payload);
    const D3DMeshRenderData* data = item->data;
    const D3DMeshGroup& group = item->group;
    SplineObjSegment* spline = D3DSkin_AsSpline(item->object);
    // Three vertices per triangle are written, with no sharing: ten triangles need 30 places in
    // the ring even where corners coincide. This saves bending the whole mesh again for the sake
    // of one group.
    const int32_t n = group.triangleCount * 3;
    if (spline == nullptr || n == 0 || data->kind != MESH_KIND_RIGID) {
        return;
    }
    DynamicVB* vb = &Direct3D_DynamicVBs[0];
    void* write = nullptr;
    int32_t first = 0;
    Direct3D_LockDynamicBuffer(vb, n, &write, &first);
    if (write == nullptr) {
        return;
    }
    const uint16_t* indices = D3DSkin_GroupIndices(data, &group);
    D3DSkinVertex* out = static_cast<D3DSkinVertex*>(write);
    for (int32_t i = 0; i < n; i++) {
        uint32_t v = indices[i];
        if (v >= static_cast<uint32_t>(data->vertexCount)) {
            v = 0;  // an index past the mesh reads its first vertex rather than beyond the copy
        }
        D3DSkin_BendVertices(spline, data, static_cast<int32_t>(v), 1, reinterpret_cast<uint8_t*>(&out[i]));
    }
    Plat_GfxVertexBufferUnlock(vb->buffer);
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
    StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialLit, nullptr);
    StateSwitch_Apply(Direct3D_ClipSwitch, DIRECT3D_CLIP_ON, nullptr);
    const double position[3] = {item->position.x, item->position.y, item->position.z};
    D3DMesh_SetObjectFog(position, item->model->mesh->header.sphereRadius);
    D3DSkin_RS(D3DRS_ZWRITEENABLE, 0);
    // Transparency counts the other way from alpha: 0 gives alpha 255, fully opaque, and 64 gives
    // 191, which makes the factor 0xBF000000. The colour bits stay zero.
    D3DSkin_RS(D3DRS_TEXTUREFACTOR, static_cast<uint32_t>(255 - group.transparency) << 24);
    D3DSkin_SetSplineWorld(item->position);
    Direct3D_SetStreamSource(0, vb->buffer, static_cast<uint32_t>(vb->stride));
    Direct3D_SetVertexShader(vb->fvf);
    MeshRender_ApplySlotRemap(item->model);
    // The vertices lie in drawing order in the ring, so the group is drawn without the index
    // buffer, starting from the place the lock gave.
    D3DMesh_DrawGroup(item->model, &group, 0, first);
    MeshRender_RestoreSlotRemap(item->model);
    // Depth writes are switched on again here because later opaque drawing depends on them. The
    // returns above come before they are switched off.
    D3DSkin_RS(D3DRS_ZWRITEENABLE, 1);
}

void D3DSkin_DrawSplineGroups(const D3DMeshObject* object, MTPModel* model, const D3DMeshRenderData* data,
                              const MeshDrawRecord* record, int32_t fullyInside, int32_t first, DynamicVB* vb,
                              const LightmapSet* lightmaps) {
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    const int lightmapped = data->kind == MESH_KIND_LIGHTMAPPED;
    // The lightmapped stage setup needs a set of lightmaps. A lightmapped mesh without one is
    // drawn as textured and lit, though its vertices keep their 28-byte form.
    if (lightmapped && lightmaps != nullptr) {
        StateSwitch_Apply(Direct3D_StageSwitch, e.stageLightmapped, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialUnlit, nullptr);
    } else {
        StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialLit, nullptr);
    }
    StateSwitch_Apply(Direct3D_ClipSwitch, fullyInside ? DIRECT3D_CLIP_OFF : DIRECT3D_CLIP_ON, nullptr);
    Direct3D_SetStreamSource(0, vb->buffer, static_cast<uint32_t>(vb->stride));
    Direct3D_SetIndices(data->indices->buffer, static_cast<uint32_t>(first));
    Direct3D_SetVertexShader(vb->fvf);
    const double position[3] = {object->position.x, object->position.y, object->position.z};
    D3DMesh_SetObjectFog(position, model->mesh->header.sphereRadius);
    for (int32_t g = 0; g < data->groupCount; g++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, g, &group);
        const bool transparent = (group.flags & D3DMESH_GROUP_TRANSPARENT) != 0;
        if (!lightmapped) {
            // In pass 2 a transparent group is drawn straight away; in the other passes it goes to
            // the sorted list, or is left out when the list is closed. The segment's position
            // gives the depth, so the transparent groups of one segment share the same sorting
            // key.
            if (transparent && record->pass != 2) {
                if (SortRender_IsOpen()) {
                    DeferredSplineGroup* item = static_cast<DeferredSplineGroup*>(SortRender_AddItem(
                        D3DSkin_DrawDeferredSplineGroup, sizeof(DeferredSplineGroup),
                        D3DMesh_ViewDepth(position)));
                    if (item != nullptr) {
                        *item = {object->position, object->word, model, const_cast<D3DMeshRenderData*>(data), group,
                                 object->task};
                    }
                }
                continue;
            }
            D3DMesh_DrawGroup(model, &group, 1, 0);
            continue;
        }
        // Lightmapped meshes have no deferred path, so their transparent groups wait for pass 2.
        // Groups without a texture or triangles are passed over before any state is touched.
        if (group.textureSlot == D3DMESH_NO_SLOT || (transparent && record->pass != 2) || group.triangleCount == 0) {
            continue;
        }
        Direct3D_SetTexture(0, D3DSkin_SlotTexture(model, group.textureSlot));
        if (lightmaps != nullptr && lightmaps->textures != nullptr && group.lightmapIndex < lightmaps->count &&
            lightmaps->textures[group.lightmapIndex] != nullptr) {
            Direct3D_SetTexture(1, static_cast<PlatGfxTexture*>(lightmaps->textures[group.lightmapIndex]->bindTexture));
        }
        D3DMesh_ApplyGroupBlend(group.flags);
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, group.minimumVertex, group.vertexCount, group.startIndex,
                                      group.triangleCount);
        // Undoes the blend set for this group's flags, so the next group does not inherit it.
        D3DMesh_EndGroupBlend(group.flags);
    }
}

}  // namespace

// The dynamic ring a spline level's bent vertices are written to.
static DynamicVB* D3DSkin_SplineRing(int32_t kind) {
    // Number 3 holds the 28-byte lightmapped vertices and number 0 the 32-byte ones. The vertex
    // limit below and the drawing both ask here, so the limit always speaks of the ring that is
    // really used.
    return &Direct3D_DynamicVBs[kind == MESH_KIND_LIGHTMAPPED ? 3 : 0];
}

int32_t D3DMesh_GetSplineVertexLimit(int32_t kind) { return D3DSkin_SplineRing(kind)->capacity; }

/*
D3DMesh_DrawSplineMesh: the DrawSplineMesh handler: visibility and level,
the level's vertices bent along the segment's frames into a dynamic buffer
and drawn with the mesh's index buffer; transparent rigid groups go to the
depth-sorted list.
*/
int D3DMesh_DrawSplineMesh(void* argument) {
    const MeshDrawRecord* record = static_cast<const MeshDrawRecord*>(argument);
    D3DMeshObject object;
    D3DMesh_ReadObject(record->object, &object);
    SplineObjSegment* spline = D3DSkin_AsSpline(record->object);
    // An object without a model is drawn with the one named "missing"; if that cannot be had
    // either, nothing is drawn.
    VirModel* model = object.model != nullptr ? object.model : MTP_GetVirModel("missing");
    if (model == nullptr || model->levelCount == 0) {
        return 1;
    }
    MeshRenderObject view = D3DSkin_SplineView(&object, model);
    int32_t fullyInside = 0;
    if (MeshRender_ExcludeSplineObject(&view, &fullyInside)) {
        return 1;
    }
    int32_t level = object.worldObject ? MeshRender_SelectSplineLod(&view) : 0;
    if (level < 0 || level >= model->levelCount || level >= MTP_MAX_LEVELS || model->levels[level] == nullptr) {
        return 1;
    }
    MTPModel* levelModel = model->levels[level];
    const Mesh* mesh = levelModel->mesh;
    D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    if (data == nullptr || data->vertices == nullptr ||
        (data->kind != MESH_KIND_RIGID && data->kind != MESH_KIND_LIGHTMAPPED)) {
        return 1;
    }
    if (!object.worldObject) {
        D3DMesh_BeginFirstPerson(Display_GetAspectRatio());
    }
    // The remap is applied after the last early return, and the function ends by restoring it. A
    // return added further down would leave this object's remap on a model that others may share.
    MeshRender_ApplySlotRemap(levelModel);
    D3DSkin_SetSplineWorld(object.position);
    // Pass 2 leaves the glow points out, so they are not queued a second time for the same
    // segment.
    if (record->pass != 2) {
        D3DSkin_QueueSplineGlows(spline, &object, mesh);
    }
    if (spline != nullptr && data->indices != nullptr && data->indices->buffer != nullptr) {
        const int lightmapped = data->kind == MESH_KIND_LIGHTMAPPED;
        // A level larger than the ring finds no room (the segment warned
        // when it took the model).
        DynamicVB* vb = D3DSkin_SplineRing(data->kind);
        void* write = nullptr;
        int32_t first = 0;
        Direct3D_LockDynamicBuffer(vb, data->vertexCount, &write, &first);
        if (write != nullptr) {
            D3DSkin_BendVertices(spline, data, 0, data->vertexCount, static_cast<uint8_t*>(write));
            Plat_GfxVertexBufferUnlock(vb->buffer);
            // Lightmap sets are kept per level, as each level's mesh has groups of its own, so the
            // index is the level chosen above.
            const LightmapSet* lightmaps =
                lightmapped && object.lightmapSets != nullptr
                    ? static_cast<const LightmapSet*>(object.lightmapSets[level])
                    : nullptr;
            D3DSkin_DrawSplineGroups(&object, levelModel, data, record, fullyInside, first, vb, lightmaps);
        }
    }
    if (!object.worldObject) {
        D3DMesh_EndFirstPerson();
    }
    MeshRender_RestoreSlotRemap(levelModel);
    return 1;
}

/*
D3DMesh_MarkBoneHit: the hit point is taken into the rest space of the hit
bone; every vertex of that bone's list within reach of it turns red. Bones
past the lists (50 and above) and objects without skin are passed over.
*/
int D3DMesh_MarkBoneHit(void* argument) {
    const D3DMeshBoneHit* hit = static_cast<const D3DMeshBoneHit*>(argument);
    if (hit == nullptr || hit->object == nullptr || hit->bone < 0 || hit->bone >= D3DSKIN_HIT_BONES) {
        return 1;
    }
    BoneDynCubeObj* bone = D3DSkin_AsBone(hit->object);
    if (bone == nullptr || bone->model.model == nullptr || bone->model.model->boneLists == nullptr) {
        return 1;
    }
    const Mesh* mesh = VirModel_GetLevelMesh(bone->model.model, 0);
    const D3DMeshRenderData* data = mesh != nullptr ? D3DMesh_GetRenderData(mesh) : nullptr;
    const D3DMeshSkinning* skinning = data != nullptr ? data->skinning : nullptr;
    if (skinning == nullptr) {
        return 1;
    }
    // The bones are brought up to date first, because the hit is taken back through the records
    // read just below.
    BoneObj_UpdateBones(bone);
    const int32_t b = hit->bone;
    D3DSkinBones bones = D3DSkin_BonesOf(bone, skinning);
    float rest[3] = {0, 0, 0};
    const float* r = nullptr;
    float t[3] = {0, 0, 0};
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (b < bones.restCount) {
        std::memcpy(rest, bones.rest + 3 * b, sizeof(rest));
    }
    // Picks the same transform as D3DSkin_BoneOf: the record when there is one, otherwise identity
    // with the rest position as translation, which makes the way back to rest space leave the
    // point where it is.
    if (bones.records != nullptr && b < bones.count) {
        r = bones.records[b].rotation.m;
        t[0] = bones.records[b].position.x;
        t[1] = bones.records[b].position.y;
        t[2] = bones.records[b].position.z;
    } else {
        r = identity;
        std::memcpy(t, rest, sizeof(t));
    }
    // O^T (h - position): the hit in object space; then Rb^T (. - Tb) + rb.
    const float* o = bone->model.orientation.m;
    const double d[3] = {hit->position[0] - bone->model.base.obj.position.x,
                         hit->position[1] - bone->model.base.obj.position.y,
                         hit->position[2] - bone->model.base.obj.position.z};
    float local[3];
    for (int i = 0; i < 3; i++) {
        // Reading the matrix by columns multiplies by its transpose, which undoes a pure rotation.
        // Taking off the bone's translation here leaves the hit relative to the bone.
        local[i] = static_cast<float>(o[i] * d[0] + o[3 + i] * d[1] + o[6 + i] * d[2]) - t[i];
    }
    float q[3];
    for (int i = 0; i < 3; i++) {
        // This reverses the skinning R (v - rest) + T, so q can be compared with the mesh's
        // unposed vertices. With no rotation, rest y 100 and bone y 150, a hit at object y 160 is
        // 10 above the bone and becomes q y 110.
        q[i] = r[i] * local[0] + r[3 + i] * local[1] + r[6 + i] * local[2] + rest[i];
    }
    uint32_t* colours = BoneObj_GetVertexColours(bone, skinning->vertexCount);
    const VirModelBoneList& list = bone->model.model->boneLists[b];
    const int32_t count = list.count;
    for (int32_t k = 0; k < count; k++) {
        const int32_t v = list.vertices[k];
        // The lists belong to the model and the vertex count to the mesh, so an entry past the
        // mesh is skipped rather than written beyond the colours.
        if (v < 0 || v >= skinning->vertexCount || colours == nullptr) {
            continue;
        }
        const float* p = skinning->vertices[v].position;
        // The reach is a box and not a sphere: a vertex 400 off on each axis is coloured although
        // it is about 693 away, while one 500 off on a single axis is not.
        if (std::fabs(p[0] - q[0]) < D3DSKIN_HIT_REACH && std::fabs(p[1] - q[1]) < D3DSKIN_HIT_REACH &&
            std::fabs(p[2] - q[2]) < D3DSKIN_HIT_REACH) {
            colours[v] = D3DSKIN_HIT_COLOUR;
        }
    }
    return 1;
}

/*
D3DMesh_SplineGetClosestVertex: the level-0 rigid mesh bent and clipped
against the view like a rigid object's, when its sphere is in view and its
near side is not beyond the best depth.
*/
void D3DMesh_SplineGetClosestVertex(QTask* task, void* data) {
    ClosestVertexQuery* query = static_cast<ClosestVertexQuery*>(data);
    SplineObjSegment* spline = D3DSkin_AsSpline(task);
    if (query == nullptr || spline == nullptr || spline->rigid.model.model == nullptr) {
        return;
    }
    const Mesh* mesh = VirModel_GetLevelMesh(spline->rigid.model.model, 0);
    const D3DMeshRenderData* render = mesh != nullptr ? D3DMesh_GetRenderData(mesh) : nullptr;
    // Only the 32-byte rigid form is handled; a lightmapped segment leaves the query's depth as it
    // was.
    if (render == nullptr || render->kind != MESH_KIND_RIGID || render->vertices == nullptr) {
        return;
    }
    D3DMeshObject object;
    D3DMesh_ReadObject(task, &object);
    MeshRenderObject view = D3DSkin_SplineView(&object, spline->rigid.model.model);
    if (MeshRender_ExcludeSplineObject(&view, nullptr)) {
        return;
    }
    const double centre[3] = {object.position.x, object.position.y, object.position.z};
    // The nearest the sphere can come is its centre depth less its radius. At depth 5000 with
    // radius 300 that is 4700, so with a best depth of 4600 the segment cannot improve on it and
    // the bending is saved.
    if (D3DMesh_ViewDepth(centre) - object.radius > query->depth) {
        return;
    }
    const TransContext* context = TransContext_GetActive();
    const float* r = context->rotation;
    const float relative[3] = {static_cast<float>(object.position.x - context->position.x),
                               static_cast<float>(object.position.y - context->position.y),
                               static_cast<float>(object.position.z - context->position.z)};
    std::vector<ClipVertex> vertices(static_cast<size_t>(std::max(render->vertexCount, 0)));
    for (int32_t i = 0; i < render->vertexCount; i++) {
        D3DSkinVertex bent;
        // One vertex is bent at a time into a local, then moved relative to the camera and turned
        // by the view rotation. These are world units: the render scale is not applied, so the
        // depths compare with the query's.
        D3DSkin_BendVertices(spline, render, i, 1, reinterpret_cast<uint8_t*>(&bent));
        const float w[3] = {bent.position[0] + relative[0], bent.position[1] + relative[1],
                            bent.position[2] + relative[2]};
        ClipVertex& v = vertices[size_t(i)];
        v = {};
        v.x = r[0] * w[0] + r[1] * w[1] + r[2] * w[2];
        v.y = r[3] * w[0] + r[4] * w[1] + r[5] * w[2];
        v.z = r[6] * w[0] + r[7] * w[1] + r[8] * w[2];
    }
    float best = query->depth;
    const float nearDistance = TransContext_GetNearDistance();
    // The faces need testing only when the vertex pass returns more than zero. Both passes work on
    // the same best value, which starts as the query's depth and is written back afterwards, so a
    // segment that improves nothing returns the old depth.
    if (Clip_MeshVertices(vertices.data(), render->vertexCount, &best, nearDistance) > 0) {
        Clip_MeshFaces(mesh, vertices.data(), render->vertexCount, &best, nearDistance);
    }
    query->depth = best;
}

void D3DMesh_InstallSplineHandlers() {
    // The segment type and the event number must both exist before this runs; called earlier, it
    // installs nothing and does not try again by itself.
    if (SplineObjSegment_Type != QTASK_TYPE_UNDEFINED && GetClosestVertex_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(SplineObjSegment_Type, GetClosestVertex_Event, D3DMesh_SplineGetClosestVertex);
    }
}
