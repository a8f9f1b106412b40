// Writer of mesh files (".mef", KZFF form MESH) and of shadow-volume files
// (form SVOL): the MESH header laid out field by field as the mesh loader
// reads it, then the other chunks in the order given. The tool writes its
// meshes and shadow volumes through it, and the mesh fuzz entry writes the
// meshes it loaded and reads them again.
#pragma once

#include <cstdint>

#include "render/mesh.h"

// One chunk after the header: its id (as MESHCHUNK_*) and its bytes.
struct MeshWriterChunk {
    uint32_t id;
    const uint8_t* data;
    uint32_t length;
};

// The MESH chunk's MESH_HEADER_SIZE bytes for the header: every word the
// loader reads at its place, every other byte zero.
void MeshWriter_Header(const MeshHeader* header, uint8_t* out);

/*
MeshWriter_Write: with a header, the form MESH with the MESH chunk first;
without one (NULL), the form SVOL of a shadow volume. Every chunk is
aligned to 4. 1 when the file was written, 0 when it could not be.
*/
int MeshWriter_Write(const MeshHeader* header, const MeshWriterChunk* chunks, uint32_t chunkCount, const char* path);
