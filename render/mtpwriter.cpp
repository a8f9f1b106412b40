// Writer of model packages (".mtp") as the package reader reads them.
#include "render/mtpwriter.h"

#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/file.h"
#include "render/mtp.h"

namespace {

void MtpWriter_U32(std::vector<uint8_t>* out, uint32_t value) {
    uint8_t word[4];
    Byte_WriteU32LE(word, value);
    out->insert(out->end(), word, word + 4);
}

void MtpWriter_Text(std::vector<uint8_t>* out, const char* text) {
    out->insert(out->end(), text, text + std::strlen(text) + 1);
}

// A name list: its count, then the names back to back, each with its NUL.
void MtpWriter_Names(std::vector<uint8_t>* out, const char* const* names, uint32_t count) {
    MtpWriter_U32(out, count);
    for (uint32_t i = 0; i < count; i++) {
        MtpWriter_Text(out, names[i]);
    }
}

// A chunk: its id, its length (big-endian), its bytes, padding to 4.
void MtpWriter_Chunk(std::vector<uint8_t>* out, const char* id, const std::vector<uint8_t>& chunk) {
    out->insert(out->end(), id, id + 4);
    uint8_t length[4];
    Byte_WriteU32BE(length, static_cast<uint32_t>(chunk.size()));
    out->insert(out->end(), length, length + 4);
    out->insert(out->end(), chunk.begin(), chunk.end());
    while (out->size() % 4 != 0) {
        out->push_back(0);
    }
}

}  // namespace

/*
MtpWriter_Write: VNAM is the count, a free word a model, then the names;
an INST record the mesh index, the slot count and the slots' GTT entry
numbers; GTT a free word, then a texture and a palette index an entry.
*/
int MtpWriter_Write(const MtpWriterPackage* package, const char* path) {
    for (uint32_t i = 0; i < package->modelCount; i++) {
        if (std::strlen(package->models[i].name) >= MTP_NAME_SIZE) {
            return 0;
        }
    }
    std::vector<uint8_t> body, chunk;
    MtpWriter_Names(&chunk, package->textures, package->textureCount);
    MtpWriter_Chunk(&body, "TEXF", chunk);
    chunk.clear();
    MtpWriter_Names(&chunk, package->palettes, package->paletteCount);
    MtpWriter_Chunk(&body, "PALF", chunk);
    chunk.clear();
    MtpWriter_Names(&chunk, package->meshes, package->meshCount);
    MtpWriter_Chunk(&body, "MODS", chunk);
    if (package->shadowCount > 0) {
        chunk.clear();
        MtpWriter_Names(&chunk, package->shadows, package->shadowCount);
        MtpWriter_Chunk(&body, "SVOL", chunk);
    }
    chunk.clear();
    MtpWriter_Names(&chunk, package->anims, package->animCount);
    MtpWriter_Chunk(&body, "BANM", chunk);
    chunk.clear();
    MtpWriter_U32(&chunk, package->modelCount);
    chunk.insert(chunk.end(), 4 * static_cast<size_t>(package->modelCount), 0);
    for (uint32_t i = 0; i < package->modelCount; i++) {
        MtpWriter_Text(&chunk, package->models[i].name);
    }
    MtpWriter_Chunk(&body, "VNAM", chunk);
    chunk.clear();
    for (uint32_t i = 0; i < package->modelCount; i++) {
        const MtpWriterModel& model = package->models[i];
        MtpWriter_U32(&chunk, static_cast<uint32_t>(model.mesh));
        MtpWriter_U32(&chunk, model.slotCount);
        for (uint32_t k = 0; k < model.slotCount; k++) {
            MtpWriter_U32(&chunk, static_cast<uint32_t>(model.slots[k]));
        }
    }
    MtpWriter_Chunk(&body, "INST", chunk);
    chunk.clear();
    MtpWriter_U32(&chunk, 0);
    for (uint32_t i = 0; i < package->entryCount; i++) {
        MtpWriter_U32(&chunk, static_cast<uint32_t>(package->entries[i].texture));
        MtpWriter_U32(&chunk, static_cast<uint32_t>(package->entries[i].palette));
    }
    MtpWriter_Chunk(&body, "GTT ", chunk);

    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'M', 'T', 'P', ' '};
    Byte_WriteU32BE(file.data() + 4, static_cast<uint32_t>(body.size() + 4));
    file.insert(file.end(), body.begin(), body.end());
    FileHandle* out = File_OpenReplacement(path);
    if (out == nullptr) {
        return 0;
    }
    // A failed write is remembered by the handle, and the close reports it.
    File_Write(out, file.data(), file.size());
    return File_CloseReplacement(out, path, 1) ? 1 : 0;
}
