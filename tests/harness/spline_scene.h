// Build support shared by the spline segment benchmark and fuzz entry: the
// engine started with rigid objects and spline segments among its types (no
// window), and a strip model held in memory: a grid of vertices along x with
// a render vertex array, both collision sets and a median-split sphere tree.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "environment/bsptree.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/splinesegment.h"

namespace tv {

// The engine core with the object layer and the engine's types (the devices
// hold their render methods; no display mode is set): model packages, rigid
// objects and spline segments among them.
inline void SplineScene_Start() {
    Engine_Start(ENGINE_CORE | ENGINE_OBJECT_LAYER | ENGINE_DEVICES | ENGINE_TYPES);
}

namespace splinescene {
inline void Put32(std::string* b, uint32_t v) {
    uint8_t bytes[4];
    Byte_WriteU32LE(bytes, v);
    b->append(reinterpret_cast<const char*>(bytes), 4);
}
inline void PutF(std::string* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(b, v);
}
inline void Put16(std::string* b, uint32_t v) {
    b->push_back(char(v & 0xFF));
    b->push_back(char(v >> 8));
}
}  // namespace splinescene

/*
SplineSceneModel: `along` x `across` vertices over x 0..length and y
-width/2..width/2 (z a gentle wave), two triangles per cell ordered along x,
bound to the model slot of the name. It must outlive the slot's use.
*/
struct SplineSceneModel {
    struct Node {
        float centre[3], radius;
        uint16_t first, count, child, sibling;
    };
    Mesh mesh{};
    MTPModel level{};
    std::string container, faces, vertices, surfaces, tree, table;
    std::vector<float> centres;  // per triangle, x
    std::vector<Node> nodes;
    float length = 0.0f, width = 0.0f, cell = 0.0f;

    // A node over triangles [first, first + count): a leaf of at most four, else two halves.
    uint16_t Build(int first, int count) {
        uint16_t index = uint16_t(nodes.size());
        nodes.push_back({});
        float lo = 1e30f, hi = -1e30f;
        for (int t = first; t < first + count; t++) {
            lo = std::min(lo, centres[size_t(t)]);
            hi = std::max(hi, centres[size_t(t)]);
        }
        Node n{{(lo + hi) / 2, 0, 0}, std::sqrt((hi - lo + 2 * cell) * (hi - lo + 2 * cell) / 4 + width * width),
               uint16_t(first), uint16_t(count), 0, 0};
        if (count > 4) {
            n.count = 0;
            uint16_t left = Build(first, count / 2);
            uint16_t right = Build(first + count / 2, count - count / 2);
            nodes[left].sibling = right;
            n.child = left;
        }
        nodes[index] = n;
        return index;
    }

    void Make(const char* name, int along, int across, float modelLength, float modelWidth) {
        using namespace splinescene;
        length = modelLength;
        width = modelWidth;
        cell = length / float(along - 1);
        std::string vrtx;
        for (int i = 0; i < along; i++) {
            for (int j = 0; j < across; j++) {
                const float x = length * float(i) / float(along - 1);
                const float y = width * (float(j) / float(across - 1) - 0.5f);
                const float z = 100.0f * std::sin(float(j) * 0.5f);
                for (float f : {x, y, z, 0.0f, 0.0f}) PutF(&vertices, f);
                for (float f : {x, y, z, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) PutF(&vrtx, f);
            }
        }
        for (int i = 0; i + 1 < along; i++) {
            for (int j = 0; j + 1 < across; j++) {
                const uint32_t v0 = uint32_t(i * across + j), v1 = v0 + 1, v2 = v0 + uint32_t(across), v3 = v2 + 1;
                const uint32_t tris[2][3] = {{v0, v1, v2}, {v1, v3, v2}};
                for (const auto& t : tris) {
                    for (uint32_t v : t) Put16(&faces, v);
                    Put16(&faces, 0);
                    Put16(&faces, 0xFFFF);
                    Put16(&faces, 0);
                    centres.push_back(cell * (float(i) + 0.5f));
                }
            }
        }
        const int triangles = int(centres.size());
        Build(0, triangles);
        for (const Node& n : nodes) {
            for (float f : {n.centre[0], n.centre[1], n.centre[2], n.radius}) PutF(&tree, f);
            for (uint16_t w : {n.first, n.count, n.child, n.sibling}) Put16(&tree, w);
        }
        Put16(&surfaces, 0xFFFF);
        Put16(&surfaces, 3);
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            for (uint32_t w : {uint32_t(triangles), uint32_t(along * across), 0u, uint32_t(nodes.size()), 0u, 0u, 0u,
                               0u}) {
                Put32(&table, w);
            }
        }
        // A container of one chunk, the render vertices, which the extent is measured over.
        for (uint32_t w : {KZFF_ID, 0u, 4u, 0u, KZFF_FourCC("MESH"), MESHCHUNK_VRTX, uint32_t(vrtx.size()), 4u, 0u}) {
            Put32(&container, w);
        }
        container += vrtx;
        Byte_WriteU32LE(reinterpret_cast<uint8_t*>(&container[4]), uint32_t(container.size()));
        mesh.container = reinterpret_cast<const uint8_t*>(container.data());
        mesh.header.kind = MESH_KIND_RIGID;
        mesh.header.vertexCount = along * across;
        mesh.header.sphereRadius = length;
        std::strncpy(mesh.name, name, sizeof(mesh.name) - 1);
        mesh.slots.collisionTable = reinterpret_cast<const uint8_t*>(table.data());
        const std::string* chunks[4] = {&faces, &vertices, &surfaces, &tree};
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            for (int c = 0; c < 4; c++) {
                mesh.slots.collisionChunks[s][c] = reinterpret_cast<const uint8_t*>(chunks[c]->data());
                mesh.slots.collisionLengths[s][c] = uint32_t(chunks[c]->size());
            }
        }
        level.mesh = &mesh;
        VirModel* slot = MTP_NewVirModel(name);
        slot->levels[0] = &level;
        slot->levelCount = 1;
    }
};

}  // namespace tv
