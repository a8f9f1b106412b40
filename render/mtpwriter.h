// Writer of model packages (".mtp"), chunk for chunk what the package
// reader reads: the name lists TEXF, PALF, MODS, SVOL (only with shadow
// volumes) and BANM, the models' names (VNAM), their records (INST) and the
// texture table the records' slots index (GTT). The tool writes its packages
// through it, and the package fuzz entry writes the packages it loaded and
// reads them again.
#pragma once

#include <cstdint>

// A named model: the mesh index (below 0x2000 this package's MODS list,
// from there the common package's; -1 none) and one GTT entry number a slot.
struct MtpWriterModel {
    const char* name;  // at most 15 characters
    int32_t mesh;
    const int32_t* slots;
    uint32_t slotCount;
};

// A texture table entry: a texture index (0x2000 on: the common package's) and a palette index.
struct MtpWriterEntry {
    int32_t texture;
    int32_t palette;
};

struct MtpWriterPackage {
    const char* const* textures;
    uint32_t textureCount;
    const char* const* palettes;
    uint32_t paletteCount;
    const char* const* meshes;
    uint32_t meshCount;
    const char* const* shadows;
    uint32_t shadowCount;
    const char* const* anims;
    uint32_t animCount;
    const MtpWriterModel* models;
    uint32_t modelCount;
    const MtpWriterEntry* entries;
    uint32_t entryCount;
};

/*
MtpWriter_Write: the form "MTP " with its chunks in the order above, chunk
lengths big-endian, everything inside them little-endian, each chunk padded
to 4. The file is replaced whole or not at all. 1 when written; 0 when a
model name is longer than 15 characters or the file could not be written.
*/
int MtpWriter_Write(const MtpWriterPackage* package, const char* path);
