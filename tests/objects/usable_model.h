// A model held in memory with magic vertices only, bound under a name in the
// model table so that a placed object's "Model" finds it; unbound (its table
// slot emptied) when it goes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "core/byteorder.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"

namespace otest {

struct UsableModel {
    Mesh mesh{};
    MTPModel level{};
    VirModel* slot = nullptr;
    std::vector<uint8_t> vertices;
    char name[16];
    explicit UsableModel(std::initializer_list<Vec3> points) {
        static int made = 0;
        std::snprintf(name, sizeof(name), "usable%d", made++);
        for (const Vec3& p : points) {
            uint8_t entry[MESH_MAGIC_VERTEX_SIZE] = {};
            Byte_WriteU32LE(entry, std::bit_cast<uint32_t>(p.x));
            Byte_WriteU32LE(entry + 4, std::bit_cast<uint32_t>(p.y));
            Byte_WriteU32LE(entry + 8, std::bit_cast<uint32_t>(p.z));
            Byte_WriteU32LE(entry + 12, 0xFFFFFFFFu);
            vertices.insert(vertices.end(), entry, entry + MESH_MAGIC_VERTEX_SIZE);
        }
        mesh.slots.magicVertices = vertices.data();
        mesh.header.magicVertexCount = int16_t(points.size());
        mesh.header.sphereRadius = 4096.0f;
        std::snprintf(mesh.name, sizeof(mesh.name), "%s", name);
        level.mesh = &mesh;
        slot = MTP_GetVirModel(name);
        if (slot == nullptr) slot = MTP_NewVirModel(name);
        slot->levels[0] = &level;
        slot->levelCount = 1;
    }
    ~UsableModel() {
        MeshCollision_Free(&mesh);  // the empty collision state a trace made for it
        slot->levels[0] = nullptr;
        slot->levelCount = 0;
    }
    UsableModel(const UsableModel&) = delete;
    UsableModel& operator=(const UsableModel&) = delete;
};

}  // namespace otest
