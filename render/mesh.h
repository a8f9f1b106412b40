// Mesh files (".mef"): one model mesh in a KZFF container, its header, its
// render geometry in one of three kinds and the side tables other modules
// read; the same container form also carries shadow volumes.
//
// The container stays in memory as a resource for the mesh's life and its
// chunks are used in place. The file's pointer slots (render data, side
// tables, skeleton) are never written into the file bytes: they live in the
// mesh's side record (MeshSlots), and the header is read field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"

// Chunk ids as the loaders compare them (the first four file bytes read as a
// little-endian word).
constexpr uint32_t MESHCHUNK_MESH = 0x4D455348;
constexpr uint32_t MESHCHUNK_D3DR = 0x52443344;
constexpr uint32_t MESHCHUNK_VRTX = 0x56525458;
constexpr uint32_t MESHCHUNK_FACE = 0x46414345;
constexpr uint32_t MESHCHUNK_REND = 0x52454E44;
constexpr uint32_t MESHCHUNK_LTMP = 0x4C544D50;
constexpr uint32_t MESHCHUNK_HIER = 0x48494552;
constexpr uint32_t MESHCHUNK_BNAM = 0x424E414D;
constexpr uint32_t MESHCHUNK_MRPH = 0x4D525048;
constexpr uint32_t MESHCHUNK_GLOW = 0x474C4F57;
constexpr uint32_t MESHCHUNK_TXAN = 0x4E415854;
constexpr uint32_t MESHCHUNK_ATTA = 0x41545441;
constexpr uint32_t MESHCHUNK_MVTX = 0x4D565458;
constexpr uint32_t MESHCHUNK_PORT = 0x504F5254;
constexpr uint32_t MESHCHUNK_PTFC = 0x50544643;
constexpr uint32_t MESHCHUNK_PTVX = 0x50545658;
constexpr uint32_t MESHCHUNK_CMSH = 0x434D5348;
constexpr uint32_t MESHCHUNK_CVTX = 0x43565458;
constexpr uint32_t MESHCHUNK_CFCE = 0x43464345;
constexpr uint32_t MESHCHUNK_CMAT = 0x434D4154;
constexpr uint32_t MESHCHUNK_CSPH = 0x43535048;
constexpr uint32_t MESHCHUNK_SMES = 0x534D4553;
constexpr uint32_t MESHCHUNK_SFAC = 0x53464143;
constexpr uint32_t MESHCHUNK_SVTX = 0x53565458;
constexpr uint32_t MESHCHUNK_EDGE = 0x45444745;

// The one format version this code reads (bit pattern 0x3E23D70A).
constexpr float MESH_VERSION = 0.16f;

// Mesh kinds.
constexpr int32_t MESH_KIND_RIGID = 0;
constexpr int32_t MESH_KIND_SKINNED = 1;
constexpr int32_t MESH_KIND_LIGHTMAPPED = 3;

// Sizes of the file's records, in bytes.
constexpr uint32_t MESH_HEADER_SIZE = 176;
constexpr uint32_t MESH_VERTEX_SIZE_RIGID = 32;
constexpr uint32_t MESH_VERTEX_SIZE_SKINNED = 40;
constexpr uint32_t MESH_VERTEX_SIZE_LIGHTMAPPED = 28;
constexpr uint32_t MESH_FACE_SIZE = 6;
constexpr uint32_t MESH_GROUP_SIZE = 32;              // kinds 0 and 1
constexpr uint32_t MESH_GROUP_SIZE_LIGHTMAPPED = 28;  // kind 3
constexpr uint32_t MESH_LIGHTMAP_SIZE = 8;
constexpr uint32_t MESH_GLOW_SIZE = 32;
constexpr uint32_t MESH_ATTACHMENT_SIZE = 72;
constexpr uint32_t MESH_MAGIC_VERTEX_SIZE = 16;
constexpr uint32_t MESH_BONE_NAME_SIZE = 16;
constexpr uint32_t MESH_MORPH_TARGETS = 16;
constexpr uint32_t MESH_MORPH_RECORD_SIZE = 16;
constexpr uint32_t MESH_TXAN_MIN_SIZE = 8;
constexpr uint32_t MESH_COLLISION_RECORD_SIZE = 32;
constexpr int MESH_COLLISION_SETS = 2;
// The skeleton cache copies at most this many hierarchy bytes.
constexpr int32_t MESH_MAX_BONES = 256;

// Shadow volumes: a section is 28 bytes, a face 28, a vertex 12, an edge 8;
// the shadow code's tables hold 50 vertices and 32 edges per section.
constexpr uint32_t SHADOW_SECTION_SIZE = 28;
constexpr uint32_t SHADOW_FACE_SIZE = 28;
constexpr uint32_t SHADOW_VERTEX_SIZE = 12;
constexpr uint32_t SHADOW_EDGE_SIZE = 8;
constexpr int32_t SHADOW_MAX_SECTION_VERTICES = 50;
// Indices one section may need when extruded (caps and sides).
constexpr int32_t SHADOW_SECTION_INDEX_RESERVE = 300;
// Two shadow faces whose unit normals' dot product is at least this have one
// normal: both are always lit or both dark, so the side between them needs
// no edge (the diagonal of a flat quad).
constexpr float SHADOW_SAME_NORMAL = 0.99999f;
constexpr int32_t SHADOW_MAX_SECTION_EDGES = 32;

// A chunk found in a container: its data (NULL when absent or empty) and length.
struct MeshChunk {
    const uint8_t* data;
    uint32_t length;
};

// The header words the renderer reads, taken from the MESH chunk.
struct MeshHeader {
    float version;
    int32_t kind;
    int32_t renderWord;  // the file's render-data slot: 0 in every file
    int32_t formatWord;  // the word at 0x28: must be 0
    float sphereCentre[3];
    float sphereRadius;
    int32_t triangleCount;
    int32_t vertexCount;
    float scale;
    int16_t magicVertexCount;
    int16_t attachmentCount;
    int16_t boneCount;
    int16_t glowCount;
    int16_t portalCount;  // PORT records (the word at 0x80)
};

// The file's pointer slots, held beside the file bytes.
struct MeshSlots {
    void* renderData;             // the render mode's model data (set by its LoadModel)
    const uint8_t* collisionTable;  // CMSH data, NULL without
    const uint8_t* collisionChunks[MESH_COLLISION_SETS][4];  // per record: CFCE, CVTX, CMAT, CSPH
    uint32_t collisionLengths[MESH_COLLISION_SETS][4];
    const uint8_t* magicVertices;  // MVTX
    const uint8_t* attachments;    // ATTA
    const uint8_t* portalFaces;    // PTFC
    const uint8_t* portalVertices; // PTVX
    const uint8_t* portals;        // PORT
    const uint8_t* skeleton;       // the shared hierarchy from the skeleton cache; NULL without bones
    const uint8_t* boneNames;      // BNAM data given to the cache (NULL when the file has none)
    const uint8_t* boneOffsets;    // HIER data + bone count rounded up to 4; NULL without bones
    const uint8_t* glow;           // GLOW, NULL when absent
    const uint8_t* morph;          // MRPH, NULL when absent
    uint32_t portalLength, portalFaceLength, portalVertexLength;
};

// One texture animation entry (one TXAN chunk).
struct MeshTextureAnim {
    int32_t value;        // the chunk's second word, for the objects that animate the mesh
    int32_t sourceSlot;   // current source slot: 0 at load, set by the objects before drawing
    int32_t textureSlot;  // the chunk's first word: the slot the entry redirects
    void* savedTexture;   // used while drawing
    const uint8_t* data;  // chunk data + 8
    uint32_t dataLength;  // bytes at data
};

// A loaded mesh, on its package's mesh list.
struct Mesh {
    ListNode node;
    ListNode ownerNode;     // on the owner list while this Mesh owns its container
    const uint8_t* image;   // the container; NULL when another Mesh owns the render data
    const uint8_t* container;  // the container whichever Mesh owns it
    size_t imageSize;
    const uint8_t* headerData;  // the MESH chunk data
    MeshHeader header;
    MeshSlots slots;
    int32_t textureAnimCount;
    MeshTextureAnim* textureAnims;
    char name[64];
    // The decoded collision sets (render/meshcollision.h); NULL until first asked.
    struct MeshCollisionState* collision;
};

// One shadow-volume section: the file's indices turned into addresses.
struct ShadowSection {
    const uint8_t* faces;     // SFAC data + 28 x index
    const uint8_t* vertices;  // SVTX data + 12 x index
    const uint8_t* edges;     // EDGE data + 8 x index
    int32_t faceCount;
    int32_t vertexCount;
    int32_t word5;            // read by the shadow code
    int32_t bone;             // -1 = none
};

struct ShadowVolumeMesh {
    ListNode node;
    const char* name;  // the package's SVOL name (NULL when loaded by itself)
    int32_t sectionCount;
    ShadowSection* sections;
    const uint8_t* image;
    int32_t imageShared;  // 1: another record still holds the image; freeing this one keeps it
};

// The record handed to the render mode's LoadModel and UnloadModel methods.
struct MeshModelArgs {
    Mesh* mesh;
    const uint8_t* container;
    const char* name;
};

Mesh* MTP_LoadMesh(const char* name);
void MTP_FreeMesh(Mesh* mesh);
ShadowVolumeMesh* MTP_LoadShadowVolume(const char* name);
void MTP_FreeShadowVolume(ShadowVolumeMesh* volume);

// The first direct child of the container with the id (NULL data when none),
// or the one after `after` (a chunk header) when given.
MeshChunk Mesh_FindChunk(const uint8_t* container, uint32_t id);
// The chunk header of the first child with the id after `after` (NULL: from the
// first child); NULL when there is none.
const uint8_t* Mesh_FindChunkHeader(const uint8_t* container, uint32_t id, const uint8_t* after);
MeshChunk Mesh_ChunkOf(const uint8_t* container, const uint8_t* header);

// Reads the MESH chunk's fields.
void Mesh_ReadHeader(const uint8_t* data, MeshHeader* header);

// Checks every size, count and index the renderer and the loaders rely on;
// on the first fault writes its description into `error` and returns 0.
int Mesh_Check(const uint8_t* container, const MeshHeader* header, char* error, size_t errorSize);
int ShadowVolume_Check(const uint8_t* container, char* error, size_t errorSize);

// The bone of render vertex v of a skinned mesh (the VRTX record's own bone).
int32_t Mesh_GetVertexBone(const Mesh* mesh, int32_t vertex);
// Render-group fields: the group count and group g's vertex range.
int32_t Mesh_GetGroupCount(const Mesh* mesh);
void Mesh_GetGroupVertexRange(const Mesh* mesh, int32_t group, int32_t* outMinimum, int32_t* outCount);

// Forgets every container owner: a fresh start of the package module.
void Mesh_ResetOwners();
