// Mesh files: the checks made once at load, so that nothing that reads a
// mesh in place later (the render mode, the per-bone lists, the shadow code,
// the world's readers of the side tables) reads past a chunk or an array.
#include <algorithm>
#include <bit>
#include <vector>
#include <cstdarg>
#include <cstdio>

#include "core/byteorder.h"
#include "render/mesh.h"

namespace {

struct MeshCheck {
    char* error;
    size_t errorSize;
    bool failed;
};

bool Check_Fail(MeshCheck* check, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Check_Fail(MeshCheck* check, const char* format, ...) {
    if (!check->failed) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(check->error, check->errorSize, format, args);
        va_end(args);
        check->failed = true;
    }
    return false;
}

// The chunk holds count records of size bytes after `offset` bytes.
bool Check_Fits(MeshCheck* check, const char* chunk, const MeshChunk& c, uint64_t offset, int64_t count, uint64_t size) {
    if (count < 0) {
        return Check_Fail(check, "%s count %lld is negative", chunk, static_cast<long long>(count));
    }
    if (count == 0 && offset == 0) {
        return true;
    }
    if (c.data == nullptr) {
        return Check_Fail(check, "%s is missing", chunk);
    }
    if (offset + static_cast<uint64_t>(count) * size > c.length) {
        return Check_Fail(check, "%s holds %u bytes, %llu needed", chunk, c.length,
                          static_cast<unsigned long long>(offset + static_cast<uint64_t>(count) * size));
    }
    return true;
}

int32_t Check_I32(const uint8_t* at) { return static_cast<int32_t>(Byte_ReadU32LE(at)); }

struct Geometry {
    uint32_t headerSize, vertexSize, groupSize;
    uint32_t triangleAt, groupAt, vertexAt, extraAt;  // extraAt 0: no extra influences
};

bool Check_GeometryLayout(int32_t kind, Geometry* g) {
    switch (kind) {
        case MESH_KIND_RIGID: *g = {0x24, MESH_VERTEX_SIZE_RIGID, MESH_GROUP_SIZE, 0x04, 0x08, 0x0C, 0}; return true;
        case MESH_KIND_SKINNED: *g = {0x28, MESH_VERTEX_SIZE_SKINNED, MESH_GROUP_SIZE, 0x04, 0x08, 0x10, 0x0C}; return true;
        case MESH_KIND_LIGHTMAPPED:
            *g = {0x2C, MESH_VERTEX_SIZE_LIGHTMAPPED, MESH_GROUP_SIZE_LIGHTMAPPED, 0x08, 0x0C, 0x10, 0};
            return true;
        default: return false;
    }
}

/*
Check_Geometry: D3DR for the kind; VRTX, FACE and REND hold what it counts;
every FACE index names a vertex; every group's index and vertex ranges lie
inside FACE and VRTX; a lightmapped group's lightmap exists; a skinned
vertex's bone and an influence's vertex and bone exist.
*/
bool Check_Geometry(MeshCheck* check, const uint8_t* container, const MeshHeader* header) {
    Geometry g;
    if (!Check_GeometryLayout(header->kind, &g) || header->formatWord != 0) {
        return Check_Fail(check, "Mesh format not supported (kind %d, word 0x28 %d)", header->kind, header->formatWord);
    }
    MeshChunk render = Mesh_FindChunk(container, MESHCHUNK_D3DR);
    if (render.data == nullptr || render.length < g.headerSize) {
        return Check_Fail(check, "D3DR holds %u bytes, %u needed", render.length, g.headerSize);
    }
    int32_t triangles = Check_I32(render.data + g.triangleAt);
    int32_t groups = Check_I32(render.data + g.groupAt);
    int32_t vertexCount = Check_I32(render.data + g.vertexAt);
    int32_t extra = g.extraAt != 0 ? Check_I32(render.data + g.extraAt) : 0;
    if (vertexCount < 0 || vertexCount > 65536) {
        return Check_Fail(check, "D3DR vertex count %d outside 0..65536", vertexCount);
    }
    MeshChunk vertices = Mesh_FindChunk(container, MESHCHUNK_VRTX);
    MeshChunk faces = Mesh_FindChunk(container, MESHCHUNK_FACE);
    MeshChunk groupChunk = Mesh_FindChunk(container, MESHCHUNK_REND);
    if (extra < 0 || !Check_Fits(check, "VRTX", vertices, 0, int64_t{vertexCount} + extra, g.vertexSize) ||
        !Check_Fits(check, "FACE", faces, 0, triangles, MESH_FACE_SIZE) ||
        !Check_Fits(check, "REND", groupChunk, 0, groups, g.groupSize)) {
        return Check_Fail(check, "VRTX extra-influence count %d is negative", extra);
    }
    for (int64_t i = 0; i < int64_t{triangles} * 3; i++) {
        uint16_t index = Byte_ReadU16LE(faces.data + 2 * i);
        if (index >= vertexCount) {
            return Check_Fail(check, "FACE index %u of triangle %lld is not below the vertex count %d", index,
                              static_cast<long long>(i / 3), vertexCount);
        }
    }
    MeshChunk lightmaps = Mesh_FindChunk(container, MESHCHUNK_LTMP);
    for (int32_t i = 0; i < groups; i++) {
        const uint8_t* group = groupChunk.data + static_cast<size_t>(i) * g.groupSize;
        // Both group layouts hold start index, triangle count, minimum vertex
        // and vertex count at bytes 16 to 23.
        uint32_t rangeAt = 16;
        uint32_t start = Byte_ReadU16LE(group + rangeAt);
        uint32_t count = Byte_ReadU16LE(group + rangeAt + 2);
        uint32_t minimum = Byte_ReadU16LE(group + rangeAt + 4);
        uint32_t used = Byte_ReadU16LE(group + rangeAt + 6);
        if (start + 3u * count > 3u * static_cast<uint32_t>(triangles)) {
            return Check_Fail(check, "REND group %d uses indices %u..%u past FACE (%d triangles)", i, start,
                              start + 3u * count, triangles);
        }
        if (minimum + used > static_cast<uint32_t>(vertexCount)) {
            return Check_Fail(check, "REND group %d uses vertices %u..%u past VRTX (%d vertices)", i, minimum,
                              minimum + used, vertexCount);
        }
        if (header->kind == MESH_KIND_LIGHTMAPPED) {
            uint32_t lightmap = Byte_ReadU16LE(group + 26);
            if (lightmap >= lightmaps.length / MESH_LIGHTMAP_SIZE) {
                return Check_Fail(check, "REND group %d names lightmap %u of %u in LTMP", i, lightmap,
                                  lightmaps.length / MESH_LIGHTMAP_SIZE);
            }
        }
    }
    if (header->kind == MESH_KIND_SKINNED) {
        int32_t bones = header->boneCount;
        for (int64_t i = 0; i < int64_t{vertexCount} + extra; i++) {
            const uint8_t* record = vertices.data + static_cast<size_t>(i) * MESH_VERTEX_SIZE_SKINNED;
            uint32_t main = Byte_ReadU16LE(record + 36);
            uint32_t bone = Byte_ReadU16LE(record + 38);
            if (bone >= static_cast<uint32_t>(bones)) {
                return Check_Fail(check, "VRTX record %lld names bone %u of %d", static_cast<long long>(i), bone, bones);
            }
            if (i >= vertexCount && main >= static_cast<uint32_t>(vertexCount)) {
                return Check_Fail(check, "VRTX influence %lld names vertex %u of %d", static_cast<long long>(i - vertexCount),
                                  main, vertexCount);
            }
        }
    }
    return true;
}

/*
Check_Skeleton: HIER holds the child counts and the offsets of the header's
bone count, and its counts describe exactly that many bones (the skeleton
cache walks them to find the hierarchy's length); BNAM, when present, names
every bone.
*/
bool Check_Skeleton(MeshCheck* check, const uint8_t* container, const MeshHeader* header) {
    int32_t bones = header->boneCount;
    if (bones < 0 || bones > MESH_MAX_BONES) {
        return Check_Fail(check, "bone count %d outside 0..%d", bones, MESH_MAX_BONES);
    }
    if (bones == 0) {
        return true;
    }
    MeshChunk hierarchy = Mesh_FindChunk(container, MESHCHUNK_HIER);
    uint64_t offsets = (static_cast<uint64_t>(bones) + 3u) & ~uint64_t{3};
    if (!Check_Fits(check, "HIER", hierarchy, offsets, bones, 12)) {
        return false;
    }
    int32_t pending = 1;
    for (int32_t i = 0; i < bones; i++) {
        pending += hierarchy.data[i] - 1;
        if (pending <= 0 && i + 1 < bones) {
            return Check_Fail(check, "HIER child counts end the hierarchy at bone %d of %d", i + 1, bones);
        }
    }
    if (pending != 0) {
        return Check_Fail(check, "HIER child counts describe more bones than the %d of the header", bones);
    }
    MeshChunk names = Mesh_FindChunk(container, MESHCHUNK_BNAM);
    return names.data == nullptr || Check_Fits(check, "BNAM", names, 0, bones, MESH_BONE_NAME_SIZE);
}

// The vertex count of the render geometry (the D3DR word; the geometry check ran first).
int32_t Check_VertexCount(const uint8_t* container, int32_t kind) {
    Geometry g;
    MeshChunk render = Mesh_FindChunk(container, MESHCHUNK_D3DR);
    Check_GeometryLayout(kind, &g);
    return Check_I32(render.data + g.vertexAt);
}

/*
Check_Tables: MRPH's 16 counts and records (every vertex exists), GLOW,
MVTX and ATTA against the header's counts, every TXAN's two words, and the
two collision-mesh records of CMSH.
*/
bool Check_Tables(MeshCheck* check, const uint8_t* container, const MeshHeader* header) {
    MeshChunk morph = Mesh_FindChunk(container, MESHCHUNK_MRPH);
    if (morph.data != nullptr) {
        if (!Check_Fits(check, "MRPH", morph, 0, MESH_MORPH_TARGETS, 4)) {
            return false;
        }
        int64_t total = 0;
        for (uint32_t t = 0; t < MESH_MORPH_TARGETS; t++) {
            int32_t count = Check_I32(morph.data + 4 * t);
            if (count < 0) {
                return Check_Fail(check, "MRPH target %u count %d is negative", t, count);
            }
            total += count;
        }
        if (!Check_Fits(check, "MRPH", morph, 4 * MESH_MORPH_TARGETS, total, MESH_MORPH_RECORD_SIZE)) {
            return false;
        }
        int32_t vertexCount = Check_VertexCount(container, header->kind);
        for (int64_t i = 0; i < total; i++) {
            int32_t vertex = Check_I32(morph.data + 4 * MESH_MORPH_TARGETS + i * MESH_MORPH_RECORD_SIZE);
            if (vertex < 0 || vertex >= vertexCount) {
                return Check_Fail(check, "MRPH record %lld moves vertex %d of %d", static_cast<long long>(i), vertex,
                                  vertexCount);
            }
        }
    }
    if (!Check_Fits(check, "GLOW", Mesh_FindChunk(container, MESHCHUNK_GLOW), 0, header->glowCount, MESH_GLOW_SIZE) ||
        !Check_Fits(check, "MVTX", Mesh_FindChunk(container, MESHCHUNK_MVTX), 0, header->magicVertexCount,
                    MESH_MAGIC_VERTEX_SIZE) ||
        !Check_Fits(check, "ATTA", Mesh_FindChunk(container, MESHCHUNK_ATTA), 0, header->attachmentCount,
                    MESH_ATTACHMENT_SIZE)) {
        return false;
    }
    int index = 0;
    for (const uint8_t* h = Mesh_FindChunkHeader(container, MESHCHUNK_TXAN, nullptr); h != nullptr;
         h = Mesh_FindChunkHeader(container, MESHCHUNK_TXAN, h), index++) {
        MeshChunk anim = Mesh_ChunkOf(container, h);
        if (anim.data == nullptr || anim.length < MESH_TXAN_MIN_SIZE) {
            return Check_Fail(check, "TXAN %d holds %u bytes, 8 needed", index, anim.length);
        }
    }
    MeshChunk collision = Mesh_FindChunk(container, MESHCHUNK_CMSH);
    if (collision.data != nullptr || Mesh_FindChunkHeader(container, MESHCHUNK_CMSH, nullptr) != nullptr) {
        return Check_Fits(check, "CMSH", collision, 0, MESH_COLLISION_SETS, MESH_COLLISION_RECORD_SIZE);
    }
    return true;
}


/*
Check_ShadowClosed: a section must be a closed surface, or its volume lets
the stencil counts through where the surface is open, and its edge masks
must give the whole silhouette:
- every side is crossed as often one way as the other by the faces that
  hold it (a closed, consistently wound surface);
- a face's mask names only edges that are sides of the face, and a side is
  named by the masks of all the faces that hold it or of none;
- a side named by no mask joins faces of one normal only, which are always
  both lit or both dark (the diagonals of a flat quad), since it can never
  be a silhouette edge.
The vertices and edges named are already known to lie in the section.
*/
struct ShadowSide {
    int32_t balance;  // crossings low-to-high less high-to-low
    int32_t held;     // faces that hold the side
    int32_t named;    // faces whose mask names it
    int32_t firstFace;
};

bool Check_ShadowClosed(MeshCheck* check, uint32_t section, const uint8_t* faces, int32_t faceCount, int32_t vertexCount,
                        const uint8_t* edges) {
    const size_t n = static_cast<size_t>(vertexCount);
    std::vector<ShadowSide> sides(n * n, ShadowSide{0, 0, 0, -1});
    auto vertex = [faces](int32_t f, int k) {
        return Byte_ReadU32LE(faces + static_cast<size_t>(f) * SHADOW_FACE_SIZE + 4 * static_cast<size_t>(k)) & 0xFFFFu;
    };
    auto normal = [faces](int32_t f, int k) {
        return Byte_ReadF32LE(faces + static_cast<size_t>(f) * SHADOW_FACE_SIZE + 16 + 4 * static_cast<size_t>(k));
    };
    for (int32_t f = 0; f < faceCount; f++) {
        const uint32_t v[3] = {vertex(f, 0), vertex(f, 1), vertex(f, 2)};
        const uint32_t mask = Byte_ReadU32LE(faces + static_cast<size_t>(f) * SHADOW_FACE_SIZE + 12);
        for (uint32_t j = 0; j < 32; j++) {
            if ((mask & (1u << j)) == 0) {
                continue;
            }
            const uint8_t* edge = edges + size_t{j} * SHADOW_EDGE_SIZE;
            const uint32_t a = Byte_ReadU32LE(edge) & 0xFFFFu, b = Byte_ReadU32LE(edge + 4) & 0xFFFFu;
            bool side = false;
            for (int k = 0; k < 3; k++) {
                const uint32_t from = v[k], to = v[(k + 1) % 3];
                side = side || (from != to && ((a == from && b == to) || (a == to && b == from)));
            }
            if (!side) {
                Check_Fail(check, "SFAC face %d of section %u: its edge mask names edge %u (%u-%u), not one of its sides",
                           f, section, j, a, b);
                return false;
            }
            sides[std::min(a, b) * n + std::max(a, b)].named++;
        }
        for (int k = 0; k < 3; k++) {
            const uint32_t from = v[k], to = v[(k + 1) % 3];
            if (from == to) {
                continue;
            }
            ShadowSide& side = sides[std::min(from, to) * n + std::max(from, to)];
            side.balance += from < to ? 1 : -1;
            side.held++;
            if (side.firstFace < 0) {
                side.firstFace = f;
            }
        }
    }
    for (uint32_t a = 0; a < n; a++) {
        for (uint32_t b = a + 1; b < n; b++) {
            const ShadowSide& side = sides[a * n + b];
            if (side.balance != 0) {
                Check_Fail(check, "SMES section %u is not closed: side %u-%u is crossed %d more times one way", section,
                           a, b, side.balance < 0 ? -side.balance : side.balance);
                return false;
            }
            if (side.named != 0 && side.named != side.held) {
                Check_Fail(check, "SMES section %u: side %u-%u is an edge in the masks of only some of its faces",
                           section, a, b);
                return false;
            }
            if (side.named != 0 || side.held == 0) {
                continue;
            }
            // The faces holding the side, grouped by normal: each group must
            // be even, so that the dark ones are an even number whatever the
            // light (the silhouette never runs along the side).
            std::vector<int32_t> holders;
            for (int32_t f = side.firstFace; f < faceCount; f++) {
                for (int k = 0; k < 3; k++) {
                    const uint32_t from = vertex(f, k), to = vertex(f, (k + 1) % 3);
                    if (std::min(from, to) == a && std::max(from, to) == b) {
                        holders.push_back(f);
                        break;
                    }
                }
            }
            for (int32_t f : holders) {
                int32_t same = 0;
                for (int32_t g : holders) {
                    float dot = 0.0f;
                    for (int k = 0; k < 3; k++) {
                        dot += normal(f, k) * normal(g, k);
                    }
                    same += dot >= SHADOW_SAME_NORMAL ? 1 : 0;
                }
                if (same % 2 != 0) {
                    Check_Fail(check,
                               "SMES section %u: side %u-%u is no edge, but face %d there has no partner of its "
                               "normal, so the silhouette would break there",
                               section, a, b, f);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

int Mesh_Check(const uint8_t* container, const MeshHeader* header, char* error, size_t errorSize) {
    MeshCheck check{error, errorSize, false};
    if (!Check_Skeleton(&check, container, header) || !Check_Geometry(&check, container, header) ||
        !Check_Tables(&check, container, header)) {
        return 0;
    }
    return 1;
}

/*
ShadowVolume_Check: every section's faces, vertices and edges lie inside
SFAC, SVTX and EDGE; a section has at most 50 vertices; each face's vertex
numbers name vertices of its section and its edge mask names edges that
exist; each edge used joins vertices of the section.
*/
int ShadowVolume_Check(const uint8_t* container, char* error, size_t errorSize) {
    MeshCheck check{error, errorSize, false};
    MeshChunk sections = Mesh_FindChunk(container, MESHCHUNK_SMES);
    MeshChunk faces = Mesh_FindChunk(container, MESHCHUNK_SFAC);
    MeshChunk vertices = Mesh_FindChunk(container, MESHCHUNK_SVTX);
    MeshChunk edges = Mesh_FindChunk(container, MESHCHUNK_EDGE);
    uint32_t faceTotal = faces.length / SHADOW_FACE_SIZE;
    uint32_t vertexTotal = vertices.length / SHADOW_VERTEX_SIZE;
    uint32_t edgeTotal = edges.length / SHADOW_EDGE_SIZE;
    uint32_t count = sections.length / SHADOW_SECTION_SIZE;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* s = sections.data + static_cast<size_t>(i) * SHADOW_SECTION_SIZE;
        uint32_t firstFace = Byte_ReadU32LE(s), firstVertex = Byte_ReadU32LE(s + 4), firstEdge = Byte_ReadU32LE(s + 8);
        int32_t faceCount = Check_I32(s + 12), vertexCount = Check_I32(s + 16);
        if (faceCount < 0 || uint64_t{firstFace} + static_cast<uint64_t>(faceCount) > faceTotal) {
            Check_Fail(&check, "SMES section %u uses faces %u..+%d past SFAC (%u)", i, firstFace, faceCount, faceTotal);
            return 0;
        }
        if (vertexCount < 0 || vertexCount > SHADOW_MAX_SECTION_VERTICES ||
            uint64_t{firstVertex} + static_cast<uint64_t>(vertexCount) > vertexTotal) {
            Check_Fail(&check, "SMES section %u uses vertices %u..+%d past SVTX (%u) or over %d", i, firstVertex,
                       vertexCount, vertexTotal, SHADOW_MAX_SECTION_VERTICES);
            return 0;
        }
        if (firstEdge > edgeTotal) {
            Check_Fail(&check, "SMES section %u starts at edge %u past EDGE (%u)", i, firstEdge, edgeTotal);
            return 0;
        }
        uint32_t edgesLeft = edgeTotal - firstEdge;
        uint32_t edgesUsed = 0;
        for (int32_t f = 0; f < faceCount; f++) {
            const uint8_t* face = faces.data + (size_t{firstFace} + static_cast<size_t>(f)) * SHADOW_FACE_SIZE;
            for (int k = 0; k < 3; k++) {
                uint32_t vertex = Byte_ReadU32LE(face + 4 * k) & 0xFFFFu;
                if (vertex >= static_cast<uint32_t>(vertexCount)) {
                    Check_Fail(&check, "SFAC face %d of section %u names vertex %u of %d", f, i, vertex, vertexCount);
                    return 0;
                }
            }
            uint32_t mask = Byte_ReadU32LE(face + 12);
            edgesUsed |= mask;
            for (uint32_t j = 0; j < 32; j++) {
                if ((mask & (1u << j)) == 0) {
                    continue;
                }
                if (j >= edgesLeft) {
                    Check_Fail(&check, "SFAC face %d of section %u uses edge %u past EDGE", f, i, j);
                    return 0;
                }
                const uint8_t* edge = edges.data + (size_t{firstEdge} + j) * SHADOW_EDGE_SIZE;
                if ((Byte_ReadU32LE(edge) & 0xFFFFu) >= static_cast<uint32_t>(vertexCount) ||
                    (Byte_ReadU32LE(edge + 4) & 0xFFFFu) >= static_cast<uint32_t>(vertexCount)) {
                    Check_Fail(&check, "EDGE %u of section %u joins vertices outside the section", j, i);
                    return 0;
                }
            }
        }
        // The extrusion keeps room for one section: 3 indices per face and 6
        // per edge that can become a silhouette edge.
        const int64_t indices = 3 * int64_t{faceCount} + 6 * int64_t{std::popcount(edgesUsed)};
        if (indices > SHADOW_SECTION_INDEX_RESERVE) {
            Check_Fail(&check, "SMES section %u needs up to %lld indices, over the reserve of %d", i,
                       static_cast<long long>(indices), SHADOW_SECTION_INDEX_RESERVE);
            return 0;
        }
        if (!Check_ShadowClosed(&check, i, faces.data + size_t{firstFace} * SHADOW_FACE_SIZE, faceCount, vertexCount,
                                edges.data + size_t{firstEdge} * SHADOW_EDGE_SIZE)) {
            return 0;
        }
    }
    return 1;
}
