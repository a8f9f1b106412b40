// Shared set-up of the model-file fuzz entries: the input registered as a
// resource under the name a loader looks up, and readers that touch every
// byte the loaded records promise to later readers.
#pragma once

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/rendermode.h"

namespace fuzz {

// Registers an exact-size copy of the bytes (so a read past them is seen) under the name.
inline std::vector<uint8_t>* Register(const char* name, const uint8_t* data, size_t size) {
    auto* copy = new std::vector<uint8_t>(data, data + size);
    Resource_AddStatic(name, copy->empty() ? nullptr : copy->data(), copy->size());
    return copy;
}

// Reads what the render paths, the per-bone lists and the side-table readers read.
inline uint32_t TouchMesh(const Mesh* mesh) {
    uint32_t sum = 0;
    int32_t groups = Mesh_GetGroupCount(mesh);
    for (int32_t g = 0; g < groups; g++) {
        int32_t first, count;
        Mesh_GetGroupVertexRange(mesh, g, &first, &count);
        for (int32_t v = first; v < first + count; v++) {
            sum += static_cast<uint32_t>(Mesh_GetVertexBone(mesh, v));
        }
    }
    const MeshSlots& s = mesh->slots;
    if (s.morph != nullptr) {
        sum += Touch(s.morph, 64);
    }
    sum += s.glow != nullptr ? Touch(s.glow, static_cast<size_t>(mesh->header.glowCount) * MESH_GLOW_SIZE) : 0;
    sum += s.magicVertices != nullptr
               ? Touch(s.magicVertices, static_cast<size_t>(mesh->header.magicVertexCount) * MESH_MAGIC_VERTEX_SIZE)
               : 0;
    sum += s.attachments != nullptr
               ? Touch(s.attachments, static_cast<size_t>(mesh->header.attachmentCount) * MESH_ATTACHMENT_SIZE)
               : 0;
    sum += s.collisionTable != nullptr ? Touch(s.collisionTable, MESH_COLLISION_SETS * MESH_COLLISION_RECORD_SIZE) : 0;
    if (s.boneOffsets != nullptr) {
        sum += Touch(s.boneOffsets, static_cast<size_t>(mesh->header.boneCount) * 12);
    }
    for (int32_t i = 0; i < mesh->textureAnimCount; i++) {
        sum += Touch(mesh->textureAnims[i].data, mesh->textureAnims[i].dataLength);
    }
    return sum;
}

inline uint32_t TouchShadowVolume(const ShadowVolumeMesh* volume) {
    uint32_t sum = 0;
    for (int32_t i = 0; i < volume->sectionCount; i++) {
        const ShadowSection& s = volume->sections[i];
        sum += Touch(s.faces, static_cast<size_t>(s.faceCount) * SHADOW_FACE_SIZE);
        sum += Touch(s.vertices, static_cast<size_t>(s.vertexCount) * SHADOW_VERTEX_SIZE);
        for (int32_t f = 0; f < s.faceCount; f++) {
            uint32_t mask = Byte_ReadU32LE(s.faces + static_cast<size_t>(f) * SHADOW_FACE_SIZE + 12);
            for (uint32_t j = 0; j < 32; j++) {
                if (mask & (1u << j)) {
                    sum += Touch(s.edges + SHADOW_EDGE_SIZE * j, SHADOW_EDGE_SIZE);
                }
            }
        }
    }
    return sum;
}

// After a fatal error inside the package module: its method ids go back,
// and the next input's MTP_Init starts it afresh.
inline void ReleaseModelMethods() {
    for (int32_t id : {MTP_GetUnloadModelMethod(), MTP_GetLoadModelMethod(), MTP_GetDeinitModelsMethod(),
                       MTP_GetInitModelsMethod()}) {
        RenderMode_FreeMethod(id);
    }
}

}  // namespace fuzz
