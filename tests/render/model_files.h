// Test support: mesh, shadow-volume and package images built in memory, and
// their registration as resources under the names the loaders look up.
#pragma once

#include <array>
#include <bit>
#include <list>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/resource.h"
#include "render/mesh.h"

namespace tv {

// Little-endian field writers into a growing byte string.
struct Blob {
    std::string bytes;
    Blob& U8(uint32_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    Blob& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Blob& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Blob& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Blob& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    Blob& Zero(size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
    Blob& Text(const std::string& text) {
        bytes += text;
        return U8(0);
    }
    // Writes a little-endian word at a byte offset already written.
    Blob& Put32(size_t at, uint32_t v) {
        Byte_WriteU32LE(&bytes[at], v);
        return *this;
    }
    Blob& Put16(size_t at, uint32_t v) {
        Byte_WriteU16LE(&bytes[at], v);
        return *this;
    }
};

// A KZFF container of the chunks, in order, each 4-byte aligned.
inline std::string KzffImage(const std::vector<std::pair<uint32_t, std::string>>& chunks) {
    Blob image;
    image.U32(KZFF_ID).U32(0).U32(4).U32(0).U32(KZFF_FourCC("MESH"));
    for (size_t i = 0; i < chunks.size(); i++) {
        const std::string& data = chunks[i].second;
        size_t padded = (data.size() + 3) & ~size_t{3};
        image.U32(chunks[i].first).U32(static_cast<uint32_t>(data.size())).U32(4);
        image.U32(i + 1 < chunks.size() ? static_cast<uint32_t>(KZFF_CHUNK_HEADER + padded) : 0);
        image.bytes += data;
        image.Zero(padded - data.size());
    }
    image.Put32(4, static_cast<uint32_t>(image.bytes.size()));
    return image.bytes;
}

// A mesh description for the image builder: a rigid quad of two triangles
// by default; fields changed by the tests.
struct MeshLayout {
    float version = MESH_VERSION;
    int32_t kind = MESH_KIND_RIGID;
    int32_t vertices = 4;
    std::vector<uint32_t> faces = {0, 1, 2, 0, 2, 3};
    // Group: start index, triangle count, minimum vertex, vertex count (bones of skinned vertices below).
    std::vector<std::array<uint32_t, 4>> groups = {{0, 2, 0, 4}};
    std::vector<uint32_t> vertexBones;  // skinned: the bone of each vertex (0 when missing)
    std::vector<uint8_t> hierarchy;     // child counts, one per bone
    bool boneNames = false;
    int16_t glowCount = 0;
    std::vector<std::pair<uint32_t, std::string>> extra;  // further chunks, appended in order
    bool d3dr = true;
};

inline std::string MeshImage(const MeshLayout& layout) {
    int32_t bones = static_cast<int32_t>(layout.hierarchy.size());
    Blob header;
    header.F32(layout.version).Zero(28).I32(layout.kind).Zero(12);
    header.F32(0).F32(0).F32(0).F32(100.0f).Zero(32);
    header.I32(static_cast<int32_t>(layout.faces.size() / 3)).I32(layout.vertices).Zero(16).F32(1.0f);
    header.U16(0).U16(0).Zero(6).U16(static_cast<uint32_t>(bones)).U16(static_cast<uint32_t>(layout.glowCount)).Zero(2);
    header.Zero(MESH_HEADER_SIZE - header.bytes.size());
    std::vector<std::pair<uint32_t, std::string>> chunks = {{MESHCHUNK_MESH, header.bytes}};
    uint32_t triangles = static_cast<uint32_t>(layout.faces.size() / 3);
    Blob d3dr, vrtx, face, rend;
    d3dr.Zero(4);
    if (layout.kind == MESH_KIND_LIGHTMAPPED) {
        d3dr.Zero(4).U32(triangles).U32(static_cast<uint32_t>(layout.groups.size())).I32(layout.vertices).Zero(0x1C);
    } else if (layout.kind == MESH_KIND_SKINNED) {
        d3dr.U32(triangles).U32(static_cast<uint32_t>(layout.groups.size())).U32(0).I32(layout.vertices).Zero(0x18);
    } else {
        d3dr.U32(triangles).U32(static_cast<uint32_t>(layout.groups.size())).I32(layout.vertices).Zero(0x14);
    }
    for (int32_t v = 0; v < layout.vertices; v++) {
        if (layout.kind == MESH_KIND_SKINNED) {
            uint32_t bone = static_cast<size_t>(v) < layout.vertexBones.size() ? layout.vertexBones[static_cast<size_t>(v)] : 0;
            vrtx.Zero(32).F32(1.0f).U16(static_cast<uint32_t>(v)).U16(bone);
        } else {
            vrtx.Zero(layout.kind == MESH_KIND_LIGHTMAPPED ? MESH_VERTEX_SIZE_LIGHTMAPPED : MESH_VERTEX_SIZE_RIGID);
        }
    }
    for (uint32_t index : layout.faces) {
        face.U16(index);
    }
    for (const auto& g : layout.groups) {
        rend.U8(0).Zero(3).Zero(12).U16(g[0]).U16(g[1]).U16(g[2]).U16(g[3]).U16(0);
        if (layout.kind == MESH_KIND_LIGHTMAPPED) {
            rend.U16(0);
        } else {
            rend.U16(0).U16(0xFFFF).U16(0);
        }
    }
    if (layout.d3dr) {
        chunks.push_back({MESHCHUNK_D3DR, d3dr.bytes});
    }
    chunks.push_back({MESHCHUNK_VRTX, vrtx.bytes});
    chunks.push_back({MESHCHUNK_FACE, face.bytes});
    chunks.push_back({MESHCHUNK_REND, rend.bytes});
    if (layout.kind == MESH_KIND_LIGHTMAPPED) {
        chunks.push_back({MESHCHUNK_LTMP, Blob().U16(16).U16(16).Zero(4).bytes});
    }
    if (bones > 0) {
        Blob hier;
        for (uint8_t c : layout.hierarchy) hier.U8(c);
        hier.Zero(((layout.hierarchy.size() + 3) & ~size_t{3}) - layout.hierarchy.size());
        hier.Zero(12 * layout.hierarchy.size());
        chunks.push_back({MESHCHUNK_HIER, hier.bytes});
        if (layout.boneNames) {
            Blob names;
            for (int32_t b = 0; b < bones; b++) {
                std::string name = "bone" + std::to_string(b);
                names.bytes += name;
                names.Zero(MESH_BONE_NAME_SIZE - name.size());
            }
            chunks.push_back({MESHCHUNK_BNAM, names.bytes});
        }
    }
    for (const auto& chunk : layout.extra) {
        chunks.push_back(chunk);
    }
    return KzffImage(chunks);
}

// A shadow volume of one section per entry: {first face, first vertex, first
// edge, face count, vertex count}, over `faces` faces of three vertex numbers
// with their edge masks (and normals when given, else 0), `vertexCount`
// vertices (at `points` when given, else at the origin) and `edgeCount` edges.
inline std::string ShadowImage(const std::vector<std::array<uint32_t, 5>>& sections,
                               const std::vector<std::array<uint32_t, 4>>& faces, uint32_t vertexCount,
                               uint32_t edgeCount, std::vector<std::array<uint32_t, 2>> edges = {},
                               const std::vector<std::array<float, 3>>& normals = {},
                               const std::vector<std::array<float, 3>>& points = {}) {
    Blob smes, sfac, svtx, edge;
    for (const auto& s : sections) {
        smes.U32(s[0]).U32(s[1]).U32(s[2]).U32(s[3]).U32(s[4]).U32(0).I32(-1);
    }
    for (size_t i = 0; i < faces.size(); i++) {
        const auto& f = faces[i];
        sfac.U32(f[0]).U32(f[1]).U32(f[2]).U32(f[3]);
        if (i < normals.size()) {
            sfac.F32(normals[i][0]).F32(normals[i][1]).F32(normals[i][2]);
        } else {
            sfac.Zero(12);
        }
    }
    for (uint32_t i = 0; i < vertexCount; i++) {
        if (i < points.size()) {
            svtx.F32(points[i][0]).F32(points[i][1]).F32(points[i][2]);
        } else {
            svtx.Zero(12);
        }
    }
    for (uint32_t i = 0; i < edgeCount; i++) {
        uint32_t a = i < edges.size() ? edges[i][0] : 0, b = i < edges.size() ? edges[i][1] : 1;
        edge.U32(a).U32(b);
    }
    return KzffImage({{MESHCHUNK_SMES, smes.bytes}, {MESHCHUNK_SFAC, sfac.bytes}, {MESHCHUNK_SVTX, svtx.bytes},
                      {MESHCHUNK_EDGE, edge.bytes}});
}

// A package: each named chunk's content (little-endian words and names),
// with big-endian chunk lengths.
inline std::string PackageChunks(const std::vector<std::pair<std::string, std::string>>& chunks) {
    Blob body;
    for (const auto& [id, data] : chunks) {
        body.bytes += id.substr(0, 4);
        uint8_t length[4];
        Byte_WriteU32BE(length, static_cast<uint32_t>(data.size()));
        body.bytes.append(reinterpret_cast<const char*>(length), 4);
        body.bytes += data;
        body.Zero(((data.size() + 3) & ~size_t{3}) - data.size());
    }
    std::string image = "FORM    MTP " + body.bytes;
    Byte_WriteU32BE(&image[4], static_cast<uint32_t>(image.size() - 8));
    return image;
}

// A package's chunks from its lists: models are {name, mesh index, GTT indices...}.
struct PackageLayout {
    std::vector<std::string> textures, meshes, shadows, models;
    std::vector<std::vector<int32_t>> inst;  // mesh index, then GTT indices
    std::vector<int32_t> gtt;                // texture index of each GTT entry
};

inline std::string Names(const std::vector<std::string>& names, bool vnamWords = false) {
    Blob b;
    b.U32(static_cast<uint32_t>(names.size()));
    if (vnamWords) {
        b.Zero(4 * names.size());
    }
    for (const std::string& n : names) b.Text(n);
    return b.bytes;
}

inline std::string PackageImage(const PackageLayout& p) {
    Blob inst, gtt;
    for (const auto& record : p.inst) {
        inst.I32(record[0]).I32(static_cast<int32_t>(record.size() - 1));
        for (size_t i = 1; i < record.size(); i++) inst.I32(record[i]);
    }
    gtt.U32(0);
    for (int32_t t : p.gtt) gtt.I32(t).I32(-1);
    std::vector<std::pair<std::string, std::string>> chunks = {
        {"TEXF", Names(p.textures)}, {"PALF", Names({})}, {"MODS", Names(p.meshes)}};
    if (!p.shadows.empty()) {
        chunks.push_back({"SVOL", Names(p.shadows)});
    }
    chunks.push_back({"BANM", Names({})});
    chunks.push_back({"VNAM", Names(p.models, true)});
    chunks.push_back({"INST", inst.bytes});
    chunks.push_back({"GTT ", gtt.bytes});
    return PackageChunks(chunks);
}

// Registers bytes as a static resource under the name; the test keeps the bytes alive.
inline void AddResource(const std::string& name, const std::string& bytes) {
    Resource_AddStatic(name.c_str(), bytes.data(), bytes.size());
}

// A package "<prefix><name>.mtp" with its two archives (any bytes: only their presence counts here).
struct PackageFiles {
    std::list<std::string> keep;  // registered in place: never moved
    void Add(const std::string& prefix, const std::string& name, const std::string& image) {
        keep.push_back(image);
        AddResource(prefix + name + ".mtp", keep.back());
        keep.push_back("archive");
        AddResource(prefix + "textures/" + name + ".res", keep.back());
        AddResource(prefix + "models/" + name + ".res", keep.back());
    }
    void Mesh(const std::string& name, const std::string& image) {
        keep.push_back(image);
        AddResource("LOCAL:models/" + name + ".mef", keep.back());
    }
    // One-pixel 32-bit textures under the names a package lists.
    void Textures(std::initializer_list<const char*> names) {
        std::string image(28, '\0');
        std::memcpy(image.data(), "QIMG", 4);
        uint8_t* at = reinterpret_cast<uint8_t*>(image.data());
        Byte_WriteU32LE(at + 4, 2);   // a single texture
        Byte_WriteU16LE(at + 16, 4);  // row bytes
        Byte_WriteU16LE(at + 18, 1);  // width
        Byte_WriteU16LE(at + 20, 1);  // height
        Byte_WriteU16LE(at + 22, 3);  // A8R8G8B8
        Byte_WriteU32LE(at + 24, 0xFF808080u);
        for (const char* name : names) {
            keep.push_back(image);
            AddResource(std::string("LOCAL:textures/") + name + ".tex", keep.back());
        }
    }
};

}  // namespace tv
