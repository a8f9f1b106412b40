// Mesh files: loading a mesh or a shadow volume from its container, and
// freeing them. The checks of the file's sizes, counts and indices are in
// render/meshcheck.cpp.
#include "render/mesh.h"
#include "render/meshcollision.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"

// The Meshes that own their container (loaded its render data), so that a
// second Mesh over the same container shares them instead of loading again.
static ListHeader mesh_owners = {nullptr, nullptr, nullptr};

static Mesh* Mesh_FromOwnerNode(ListNode* node) {
    return reinterpret_cast<Mesh*>(reinterpret_cast<uint8_t*>(node) - offsetof(Mesh, ownerNode));
}

static void Mesh_EnsureOwnerList() {
    if (mesh_owners.head == nullptr) {
        List_Init(&mesh_owners);
    }
}

void Mesh_ResetOwners() { List_Init(&mesh_owners); }

static Mesh* Mesh_FindOwner(const uint8_t* container) {
    Mesh_EnsureOwnerList();
    LIST_FOREACH(link, &mesh_owners) {
        Mesh* owner = Mesh_FromOwnerNode(link);
        if (owner->container == container) {
            return owner;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Chunks

const uint8_t* Mesh_FindChunkHeader(const uint8_t* container, uint32_t id, const uint8_t* after) {
    const uint8_t* chunk = after != nullptr ? Chunk_Next(container, after) : Chunk_FirstChild(container);
    for (; chunk != nullptr; chunk = Chunk_Next(container, chunk)) {
        if (KZFF_GetId(chunk) == id) {
            return chunk;
        }
    }
    return nullptr;
}

MeshChunk Mesh_ChunkOf(const uint8_t* container, const uint8_t* header) {
    MeshChunk chunk{nullptr, 0};
    if (header == nullptr || KZFF_GetId(header) == KZFF_ID) {
        return chunk;
    }
    chunk.data = Chunk_GetData(container, header);
    if (chunk.data != nullptr) {
        KZFF_GetChunkInfo(header, &chunk.length, nullptr);
    }
    return chunk;
}

MeshChunk Mesh_FindChunk(const uint8_t* container, uint32_t id) {
    return Mesh_ChunkOf(container, Mesh_FindChunkHeader(container, id, nullptr));
}

void Mesh_ReadHeader(const uint8_t* d, MeshHeader* h) {
    h->version = Byte_ReadF32LE(d + 0x00);
    h->kind = static_cast<int32_t>(Byte_ReadU32LE(d + 0x20));
    h->renderWord = static_cast<int32_t>(Byte_ReadU32LE(d + 0x24));
    h->formatWord = static_cast<int32_t>(Byte_ReadU32LE(d + 0x28));
    for (int i = 0; i < 3; i++) {
        h->sphereCentre[i] = Byte_ReadF32LE(d + 0x30 + 4 * i);
    }
    h->sphereRadius = Byte_ReadF32LE(d + 0x3C);
    h->triangleCount = static_cast<int32_t>(Byte_ReadU32LE(d + 0x60));
    h->vertexCount = static_cast<int32_t>(Byte_ReadU32LE(d + 0x64));
    h->scale = Byte_ReadF32LE(d + 0x78);
    h->magicVertexCount = static_cast<int16_t>(Byte_ReadU16LE(d + 0x7C));
    h->attachmentCount = static_cast<int16_t>(Byte_ReadU16LE(d + 0x7E));
    h->portalCount = static_cast<int16_t>(Byte_ReadU16LE(d + 0x80));
    h->boneCount = static_cast<int16_t>(Byte_ReadU16LE(d + 0x86));
    h->glowCount = static_cast<int16_t>(Byte_ReadU16LE(d + 0x88));
}

// ---------------------------------------------------------------------------
// Geometry accessors

static MeshChunk Mesh_GetChunk(const Mesh* mesh, uint32_t id) { return Mesh_FindChunk(mesh->container, id); }

int32_t Mesh_GetVertexBone(const Mesh* mesh, int32_t vertex) {
    MeshChunk vertices = Mesh_GetChunk(mesh, MESHCHUNK_VRTX);
    uint64_t at = static_cast<uint64_t>(vertex) * MESH_VERTEX_SIZE_SKINNED + 38;
    if (mesh->header.kind != MESH_KIND_SKINNED || vertex < 0 || vertices.data == nullptr || at + 2 > vertices.length) {
        return -1;
    }
    return Byte_ReadU16LE(vertices.data + at);
}

int32_t Mesh_GetGroupCount(const Mesh* mesh) {
    MeshChunk render = Mesh_GetChunk(mesh, MESHCHUNK_D3DR);
    uint32_t at = mesh->header.kind == MESH_KIND_LIGHTMAPPED ? 0x0C : 0x08;
    if (render.data == nullptr || render.length < at + 4) {
        return 0;
    }
    return static_cast<int32_t>(Byte_ReadU32LE(render.data + at));
}

void Mesh_GetGroupVertexRange(const Mesh* mesh, int32_t group, int32_t* outMinimum, int32_t* outCount) {
    MeshChunk groups = Mesh_GetChunk(mesh, MESHCHUNK_REND);
    uint32_t size = mesh->header.kind == MESH_KIND_LIGHTMAPPED ? MESH_GROUP_SIZE_LIGHTMAPPED : MESH_GROUP_SIZE;
    // The range follows the start index and triangle count in both layouts.
    uint64_t at = static_cast<uint64_t>(group) * size + 20;
    *outMinimum = 0;
    *outCount = 0;
    if (group >= 0 && groups.data != nullptr && at + 4 <= groups.length) {
        *outMinimum = Byte_ReadU16LE(groups.data + at);
        *outCount = Byte_ReadU16LE(groups.data + at + 2);
    }
}

// ---------------------------------------------------------------------------
// Loading

/*
Mesh_LoadContainer: the file from the resource manager (registered data, or
loaded whole and registered; a missing file is the fatal "Failed to load
resource"), which must be a chunk container that fits its data.
*/
static const uint8_t* Mesh_LoadContainer(const char* path, size_t* outSize) {
    size_t size = 0;
    void* data = Resource_Load(path, &size);
    if (!KZFF_CheckImage(data, size)) {
        PC_Fatal("Mesh file '%s' is not a chunk container.", path);
    }
    *outSize = size;
    return static_cast<const uint8_t*>(data);
}

[[noreturn]] static void Mesh_Refuse(const char* path, const char* what) {
    PC_Fatal("Mesh file '%s': %s", path, what);
}

/*
Mesh_SetSideTables: the addresses the file's pointer slots stand for. Every
Mesh over a container computes its own; only the render data come from the
Mesh that loaded them.
*/
static void Mesh_SetSideTables(Mesh* mesh) {
    const uint8_t* c = mesh->container;
    MeshSlots* s = &mesh->slots;
    s->morph = Mesh_FindChunk(c, MESHCHUNK_MRPH).data;
    s->glow = Mesh_FindChunk(c, MESHCHUNK_GLOW).data;
    s->attachments = Mesh_FindChunk(c, MESHCHUNK_ATTA).data;
    s->magicVertices = Mesh_FindChunk(c, MESHCHUNK_MVTX).data;
    MeshChunk port = Mesh_FindChunk(c, MESHCHUNK_PORT);
    MeshChunk ptfc = Mesh_FindChunk(c, MESHCHUNK_PTFC);
    MeshChunk ptvx = Mesh_FindChunk(c, MESHCHUNK_PTVX);
    s->portals = port.data;
    s->portalLength = port.length;
    s->portalFaces = ptfc.data;
    s->portalFaceLength = ptfc.length;
    s->portalVertices = ptvx.data;
    s->portalVertexLength = ptvx.length;
    // The collision table: record k takes the (k+1)-th CFCE, CVTX, CMAT and
    // CSPH chunks, each search going on after the previous hit.
    s->collisionTable = Mesh_FindChunk(c, MESHCHUNK_CMSH).data;
    if (s->collisionTable != nullptr) {
        static const uint32_t ids[4] = {MESHCHUNK_CFCE, MESHCHUNK_CVTX, MESHCHUNK_CMAT, MESHCHUNK_CSPH};
        for (int kind = 0; kind < 4; kind++) {
            const uint8_t* after = nullptr;
            for (int k = 0; k < MESH_COLLISION_SETS; k++) {
                const uint8_t* header = Mesh_FindChunkHeader(c, ids[kind], after);
                MeshChunk chunk = Mesh_ChunkOf(c, header);
                s->collisionChunks[k][kind] = chunk.data;
                s->collisionLengths[k][kind] = chunk.length;
                if (header != nullptr) {
                    after = header;
                }
            }
        }
    }
}

/*
Mesh_LoadTextureAnims: one entry per TXAN chunk, in file order.
*/
static void Mesh_LoadTextureAnims(Mesh* mesh) {
    const uint8_t* c = mesh->container;
    int32_t count = 0;
    for (const uint8_t* h = Mesh_FindChunkHeader(c, MESHCHUNK_TXAN, nullptr); h != nullptr;
         h = Mesh_FindChunkHeader(c, MESHCHUNK_TXAN, h)) {
        count++;
    }
    if (count == 0) {
        return;
    }
    mesh->textureAnims = static_cast<MeshTextureAnim*>(Mem_Alloc(8, sizeof(MeshTextureAnim) * static_cast<size_t>(count)));
    mesh->textureAnimCount = count;
    int32_t i = 0;
    for (const uint8_t* h = Mesh_FindChunkHeader(c, MESHCHUNK_TXAN, nullptr); h != nullptr;
         h = Mesh_FindChunkHeader(c, MESHCHUNK_TXAN, h)) {
        MeshChunk chunk = Mesh_ChunkOf(c, h);
        MeshTextureAnim* anim = &mesh->textureAnims[i++];
        anim->textureSlot = static_cast<int32_t>(Byte_ReadU32LE(chunk.data));
        anim->value = static_cast<int32_t>(Byte_ReadU32LE(chunk.data + 4));
        anim->sourceSlot = 0;
        anim->savedTexture = nullptr;
        anim->data = chunk.data + MESH_TXAN_MIN_SIZE;
        anim->dataLength = chunk.length - MESH_TXAN_MIN_SIZE;
    }
}

/*
MTP_LoadMesh: "LOCAL:models/<name>.mef" from the resource manager. The
version must be exactly 0.16, and the file's sizes, counts and indices must
hold before anything reads them. A container that another Mesh loaded
already is shared: this Mesh gets no image and leaves the render data and
the resource to the other.
*/
Mesh* MTP_LoadMesh(const char* name) {
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "LOCAL:models/%s.mef", name);
    size_t size = 0;
    const uint8_t* container = Mesh_LoadContainer(path, &size);
    MeshChunk headerChunk = Mesh_FindChunk(container, MESHCHUNK_MESH);
    if (headerChunk.data == nullptr || headerChunk.length < MESH_HEADER_SIZE) {
        Mesh_Refuse(path, "no MESH header of 176 bytes");
    }
    MeshHeader header;
    Mesh_ReadHeader(headerChunk.data, &header);
    if (Byte_ReadU32LE(headerChunk.data) != std::bit_cast<uint32_t>(MESH_VERSION)) {
        PC_Fatal("Mesh \"%s\" and source code are incompatible. (Mesh \"%s\" is version %0.2f, source code is version "
                 "%0.2f.)",
                 name, name, static_cast<double>(header.version), static_cast<double>(MESH_VERSION));
    }
    char error[256];
    if (!Mesh_Check(container, &header, error, sizeof(error))) {
        Mesh_Refuse(path, error);
    }

    Mesh* mesh = static_cast<Mesh*>(Mem_Alloc(8, sizeof(Mesh)));
    std::memset(mesh, 0, sizeof(Mesh));
    mesh->image = container;
    mesh->container = container;
    mesh->imageSize = size;
    mesh->headerData = headerChunk.data;
    mesh->header = header;
    std::snprintf(mesh->name, sizeof(mesh->name), "%s", name);

    if (header.boneCount >= 1) {
        MeshChunk hierarchy = Mesh_FindChunk(container, MESHCHUNK_HIER);
        mesh->slots.boneNames = Mesh_FindChunk(container, MESHCHUNK_BNAM).data;
        mesh->slots.skeleton = ModelRes_Add(nullptr, hierarchy.data, reinterpret_cast<const char*>(mesh->slots.boneNames));
        mesh->slots.boneOffsets = hierarchy.data + ((static_cast<uint32_t>(header.boneCount) + 3u) & ~3u);
    }
    Mesh_SetSideTables(mesh);
    Mesh_LoadTextureAnims(mesh);

    Mesh* owner = Mesh_FindOwner(container);
    if (owner != nullptr) {
        mesh->image = nullptr;
        mesh->slots.renderData = owner->slots.renderData;
        return mesh;
    }
    Mesh_EnsureOwnerList();
    List_AddTail(&mesh->ownerNode, &mesh_owners);
    MeshModelArgs args{mesh, container, name};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MTP_GetLoadModelMethod(), &args);
    return mesh;
}

/*
MTP_FreeMesh: the skeleton reference, the texture-animation table, and for
the Mesh that owns the container the render data (through UnloadModel) and
the resource; then the Mesh leaves its list.
*/
void MTP_FreeMesh(Mesh* mesh) {
    if (mesh == nullptr) {
        return;
    }
    if (mesh->slots.skeleton != nullptr) {
        ModelRes_Release(mesh->slots.skeleton);
    }
    if (mesh->textureAnimCount != 0) {
        Mem_Free(mesh->textureAnims);
    }
    MeshCollision_Free(mesh);
    if (mesh->image != nullptr) {
        MeshModelArgs args{mesh, mesh->container, mesh->name};
        RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MTP_GetUnloadModelMethod(), &args);
        List_Remove(&mesh->ownerNode);
        Resource_FreeByData(mesh->container);
    }
    if (mesh->node.ptNext != nullptr) {
        List_Remove(&mesh->node);
    }
    Mem_Free(mesh);
}

// ---------------------------------------------------------------------------
// Shadow volumes

/*
MTP_LoadShadowVolume: the same path as a mesh; the SMES sections, with the
indices of their first face, vertex and edge turned into addresses in a side
table (the file bytes stay as they are). No version check is made; indices
past their chunks are refused before any address is formed.
*/
ShadowVolumeMesh* MTP_LoadShadowVolume(const char* name) {
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "LOCAL:models/%s.mef", name);
    size_t size = 0;
    const uint8_t* container = Mesh_LoadContainer(path, &size);
    char error[256];
    if (!ShadowVolume_Check(container, error, sizeof(error))) {
        Mesh_Refuse(path, error);
    }
    ShadowVolumeMesh* volume = static_cast<ShadowVolumeMesh*>(Mem_Alloc(8, sizeof(ShadowVolumeMesh)));
    std::memset(volume, 0, sizeof(ShadowVolumeMesh));
    volume->image = container;
    MeshChunk sections = Mesh_FindChunk(container, MESHCHUNK_SMES);
    volume->sectionCount = static_cast<int32_t>(sections.length / SHADOW_SECTION_SIZE);
    if (volume->sectionCount > 0) {
        MeshChunk faces = Mesh_FindChunk(container, MESHCHUNK_SFAC);
        MeshChunk vertices = Mesh_FindChunk(container, MESHCHUNK_SVTX);
        MeshChunk edges = Mesh_FindChunk(container, MESHCHUNK_EDGE);
        volume->sections =
            static_cast<ShadowSection*>(Mem_Alloc(8, sizeof(ShadowSection) * static_cast<size_t>(volume->sectionCount)));
        for (int32_t i = 0; i < volume->sectionCount; i++) {
            const uint8_t* s = sections.data + static_cast<size_t>(i) * SHADOW_SECTION_SIZE;
            ShadowSection* section = &volume->sections[i];
            // The check above holds every index within its chunk (a null
            // chunk only with a section that uses none of it).
            section->faces = faces.data + size_t{Byte_ReadU32LE(s)} * SHADOW_FACE_SIZE;
            section->vertices = vertices.data + size_t{Byte_ReadU32LE(s + 4)} * SHADOW_VERTEX_SIZE;
            section->edges = edges.data + size_t{Byte_ReadU32LE(s + 8)} * SHADOW_EDGE_SIZE;
            section->faceCount = static_cast<int32_t>(Byte_ReadU32LE(s + 12));
            section->vertexCount = static_cast<int32_t>(Byte_ReadU32LE(s + 16));
            section->word5 = static_cast<int32_t>(Byte_ReadU32LE(s + 20));
            section->bone = static_cast<int32_t>(Byte_ReadU32LE(s + 24));
        }
    }
    return volume;
}

void MTP_FreeShadowVolume(ShadowVolumeMesh* volume) {
    if (volume == nullptr) {
        return;
    }
    if (!volume->imageShared) {
        Resource_FreeByData(volume->image);
    }
    if (volume->sections != nullptr) {
        Mem_Free(volume->sections);
    }
    if (volume->node.ptNext != nullptr) {
        List_Remove(&volume->node);
    }
    Mem_Free(volume);
}
