// Writer of mesh and shadow-volume files as their loaders read them.
#include "render/meshwriter.h"

#include <bit>
#include <cstring>

#include "core/byteorder.h"
#include "core/kzff.h"

/*
MeshWriter_Header: version at 0, kind at 0x20, the render-data slot at
0x24, the format word at 0x28, the sphere's centre and radius from 0x30,
triangle and vertex counts at 0x60 and 0x64, the scale at 0x78, then the
16-bit counts of magic vertices (0x7C), attachments (0x7E), portals
(0x80), bones (0x86) and glows (0x88).
*/
void MeshWriter_Header(const MeshHeader* header, uint8_t* out) {
    std::memset(out, 0, MESH_HEADER_SIZE);
    Byte_WriteU32LE(out + 0x00, std::bit_cast<uint32_t>(header->version));
    Byte_WriteU32LE(out + 0x20, static_cast<uint32_t>(header->kind));
    Byte_WriteU32LE(out + 0x24, static_cast<uint32_t>(header->renderWord));
    Byte_WriteU32LE(out + 0x28, static_cast<uint32_t>(header->formatWord));
    for (int i = 0; i < 3; i++) {
        Byte_WriteU32LE(out + 0x30 + 4 * i, std::bit_cast<uint32_t>(header->sphereCentre[i]));
    }
    Byte_WriteU32LE(out + 0x3C, std::bit_cast<uint32_t>(header->sphereRadius));
    Byte_WriteU32LE(out + 0x60, static_cast<uint32_t>(header->triangleCount));
    Byte_WriteU32LE(out + 0x64, static_cast<uint32_t>(header->vertexCount));
    Byte_WriteU32LE(out + 0x78, std::bit_cast<uint32_t>(header->scale));
    Byte_WriteU16LE(out + 0x7C, static_cast<uint16_t>(header->magicVertexCount));
    Byte_WriteU16LE(out + 0x7E, static_cast<uint16_t>(header->attachmentCount));
    Byte_WriteU16LE(out + 0x80, static_cast<uint16_t>(header->portalCount));
    Byte_WriteU16LE(out + 0x86, static_cast<uint16_t>(header->boneCount));
    Byte_WriteU16LE(out + 0x88, static_cast<uint16_t>(header->glowCount));
}

int MeshWriter_Write(const MeshHeader* header, const MeshWriterChunk* chunks, uint32_t chunkCount, const char* path) {
    uint8_t headerBytes[MESH_HEADER_SIZE];
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC(header != nullptr ? "MESH" : "SVOL"));
    if (header != nullptr) {
        MeshWriter_Header(header, headerBytes);
        KZFFNode* chunk = KZFF_CreateChunk(MESHCHUNK_MESH);
        KZFF_SetChunkData(chunk, headerBytes, MESH_HEADER_SIZE, 4);
        KZFF_AddChild(root, chunk);
    }
    for (uint32_t i = 0; i < chunkCount; i++) {
        KZFFNode* chunk = KZFF_CreateChunk(chunks[i].id);
        KZFF_SetChunkData(chunk, chunks[i].length > 0 ? chunks[i].data : nullptr, chunks[i].length, 4);
        KZFF_AddChild(root, chunk);
    }
    int ok = KZFF_WriteFile(root, path);
    KZFF_Free(root);
    return ok ? 1 : 0;
}
