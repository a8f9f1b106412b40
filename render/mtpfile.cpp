// Model packages: reading a package image. Chunk lengths are big-endian and
// everything inside a chunk little-endian; each chunk, name list and model
// record is checked against the bytes that hold it before it is used.
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "game/game.h"
#include "render/anim.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/palette.h"
#include "render/texture.h"
#include "render/renderobjects.h"

namespace {

struct PackageChunk {
    const uint8_t* data;  // NULL when the package has no such chunk
    uint32_t length;
};

// A package's name list: count names packed back to back after a count word
// (and, for VNAM, after count skipped words).
struct NameList {
    int32_t count;
    const char* first;
};

constexpr uint32_t MTP_HEADER_SIZE = 12;

/*
Package_FindChunk: the first chunk with the id between byte 12 and the end
the header states; the header's length and every chunk's length must stay
inside the image.
*/
PackageChunk Package_FindChunk(const char* name, const uint8_t* image, size_t size, const char* id) {
    uint64_t end = 8 + uint64_t{Byte_ReadU32BE(image + 4)};
    if (end > size) {
        PC_Fatal("Model package '%s': length %llu past the file's %zu bytes", name,
                 static_cast<unsigned long long>(end), size);
    }
    uint64_t at = MTP_HEADER_SIZE;
    while (at + 8 <= end) {
        uint32_t length = Byte_ReadU32BE(image + at + 4);
        if (at + 8 + length > end) {
            PC_Fatal("Model package '%s': chunk %.4s at byte %llu runs past the container", name,
                     reinterpret_cast<const char*>(image + at), static_cast<unsigned long long>(at));
        }
        if (std::memcmp(image + at, id, 4) == 0) {
            return PackageChunk{image + at + 8, length};
        }
        at += 8 + ((uint64_t{length} + 3) & ~uint64_t{3});
    }
    return PackageChunk{nullptr, 0};
}

/*
Package_ReadNames: the count and the start of the names; every one of the
count names must end inside the chunk.
*/
NameList Package_ReadNames(const char* name, const PackageChunk& chunk, const char* id, int skipWords) {
    NameList list{0, nullptr};
    if (chunk.data == nullptr) {
        return list;
    }
    if (chunk.length < 4) {
        PC_Fatal("Model package '%s': %s has no count", name, id);
    }
    int32_t count = static_cast<int32_t>(Byte_ReadU32LE(chunk.data));
    uint64_t at = 4 + (skipWords ? 4 * static_cast<uint64_t>(count < 0 ? 0 : count) : 0);
    if (count < 0 || at > chunk.length) {
        PC_Fatal("Model package '%s': %s count %d does not fit its chunk", name, id, count);
    }
    list.first = reinterpret_cast<const char*>(chunk.data + at);
    for (int32_t i = 0; i < count; i++) {
        const void* nul = std::memchr(chunk.data + at, 0, chunk.length - at);
        if (nul == nullptr) {
            PC_Fatal("Model package '%s': %s counts %d names, %d present", name, id, count, i);
        }
        at = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - chunk.data) + 1;
    }
    list.count = count;
    return list;
}

const char* Package_NextName(const char* current) { return current + std::strlen(current) + 1; }

// Zeroed records of type T.
template <typename T>
static T* Package_AllocRecords(int32_t count) {
    T* records = static_cast<T*>(Mem_Alloc(16, sizeof(T) * static_cast<size_t>(count)));
    std::memset(static_cast<void*>(records), 0, sizeof(T) * static_cast<size_t>(count));
    return records;
}

// Palette records not allocated in any mode.
static Palette* Package_AllocPalettes(int32_t count) {
    Palette* records = Package_AllocRecords<Palette>(count);
    for (int32_t i = 0; i < count; i++) {
        records[i].renderMode = -1;
    }
    return records;
}

/*
Package_LoadTextures: with the texture archive loaded, each TEXF name into
the next texture record with its palette record, then each PALF palette;
then the archive is released unless the resource manager keeps it.
*/
void Package_LoadTextures(const char* name, MTPFile* package, const PackageChunk& texf, const PackageChunk& palf) {
    Game_PollNetworkWhileLoading("MTP: Loading texture");
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "%stextures/%s.res", MTP_GetPathPrefix(), name);
    void* archive = Resource_Load(path, nullptr);
    Game_PollNetworkWhileLoading("MTP: ParseChunkTEXF...");
    NameList textures = Package_ReadNames(name, texf, "TEXF", 0);
    if (textures.count >= 1) {
        Game_PollNetworkWhileLoading("MTP: Loading and allocating TEXF chunk...");
        package->textures = Package_AllocRecords<Texture>(textures.count);
        package->texturePalettes = Package_AllocPalettes(textures.count);
        package->textureCount = textures.count;
        package->firstTextureName = textures.first;
        const char* textureName = textures.first;
        for (int32_t i = 0; i < textures.count; i++, textureName = Package_NextName(textureName)) {
            Game_PollNetworkWhileLoading("Loading texture...");
            std::snprintf(path, sizeof(path), "LOCAL:textures/%s.tex", textureName);
            Texture_Load(path, &package->texturePalettes[i],
                         MTP_GetTexture(package, i));
        }
    }
    Game_PollNetworkWhileLoading("MTP: ParseChunkPALF...");
    NameList palettes = Package_ReadNames(name, palf, "PALF", 0);
    if (palettes.count >= 1) {
        package->palettes = Package_AllocPalettes(palettes.count);
        package->paletteCount = palettes.count;
        package->firstPaletteName = palettes.first;
        const char* paletteName = palettes.first;
        for (int32_t i = 0; i < palettes.count; i++, paletteName = Package_NextName(paletteName)) {
            std::snprintf(path, sizeof(path), "%spalettes/%s.pal", MTP_GetPathPrefix(), paletteName);
            Palette_Load(path, &package->palettes[i]);
        }
    }
    Game_PollNetworkWhileLoading("MTP: Removing texture...");
    Resource_FreeByData(archive);
}

// The mesh an INST index names: this package's below 0x2000, the common package's from there.
Mesh* Package_MeshByIndex(MTPFile* package, int32_t index) {
    MTPFile* owner = package;
    if (index >= MTP_COMMON_INDEX) {
        owner = MTP_GetPackage(0);
        index -= MTP_COMMON_INDEX;
    }
    if (owner == nullptr || index < 0) {
        return nullptr;
    }
    int32_t i = 0;
    LIST_FOREACH(link, &owner->meshes) {
        if (i++ == index) {
            return reinterpret_cast<Mesh*>(link);
        }
    }
    return nullptr;
}

Texture* Package_TextureByIndex(MTPFile* package, int32_t index) {
    if (index >= MTP_COMMON_INDEX) {
        return MTP_GetTexture(MTP_GetPackage(0), index - MTP_COMMON_INDEX);
    }
    return MTP_GetTexture(package, index);
}

/*
Package_LoadModels: one model per VNAM name, from its INST record (mesh
index, slot count, slot count GTT indices); each slot takes the texture of
its GTT entry. An INST record cut short by its chunk, a name over 15
characters or INST missing while VNAM names models are refused; a mesh,
GTT or texture index that names nothing leaves that mesh or slot empty.
*/
void Package_LoadModels(const char* name, MTPFile* package, const PackageChunk& vnam, const PackageChunk& inst,
                        const PackageChunk& gtt) {
    NameList names = Package_ReadNames(name, vnam, "VNAM", 1);
    ByteReader reader = ByteReader_Make(inst.data, inst.length);
    uint32_t gttEntries = gtt.length >= 4 ? (gtt.length - 4) / 8 : 0;
    const char* modelName = names.first;
    for (int32_t i = 0; i < names.count; i++, modelName = Package_NextName(modelName)) {
        if (std::strlen(modelName) >= MTP_NAME_SIZE) {
            PC_Fatal("Model package '%s': model name \"%s\" is longer than %d characters", name, modelName,
                     static_cast<int>(MTP_NAME_SIZE - 1));
        }
        int32_t meshIndex = static_cast<int32_t>(ByteReader_ReadU32LE(&reader));
        int32_t slots = static_cast<int32_t>(ByteReader_ReadU32LE(&reader));
        if (reader.failed || slots < 0 || static_cast<uint64_t>(slots) * 4 > ByteReader_Remaining(&reader)) {
            PC_Fatal("Model package '%s': INST record of model \"%s\" runs past its chunk", name, modelName);
        }
        MTPModel* model = static_cast<MTPModel*>(Mem_Alloc(8, sizeof(MTPModel)));
        std::memset(model, 0, sizeof(MTPModel));
        model->name = modelName;
        model->mesh = Package_MeshByIndex(package, meshIndex);
        model->slotCount = slots;
        if (slots > 0) {
            model->textures = static_cast<Texture**>(Mem_Alloc(8, sizeof(Texture*) * static_cast<size_t>(slots)));
            model->palettes = static_cast<Palette**>(Mem_Alloc(8, sizeof(Palette*) * static_cast<size_t>(slots)));
        }
        for (int32_t k = 0; k < slots; k++) {
            int32_t entry = static_cast<int32_t>(ByteReader_ReadU32LE(&reader));
            model->textures[k] = nullptr;
            model->palettes[k] = nullptr;
            if (entry >= 0 && static_cast<uint32_t>(entry) < gttEntries) {
                int32_t texture = static_cast<int32_t>(Byte_ReadU32LE(gtt.data + 4 + 8 * static_cast<size_t>(entry)));
                model->textures[k] = Package_TextureByIndex(package, texture);
            }
        }
        List_AddTail(&model->node, &package->models);
    }
}

}  // namespace

/*
MTP_Parse: textures and palettes (unless without textures), the models
archive, the meshes, shadow volumes and animations, then the models.
*/
void MTP_Parse(const char* name, MTPFile* package, int withTextures) {
    const uint8_t* image = package->data;
    size_t size = package->dataSize;
    if (image == nullptr || size < MTP_HEADER_SIZE) {
        PC_Fatal("Model package '%s': %zu bytes, no package header", name, size);
    }
    PackageChunk texf = Package_FindChunk(name, image, size, "TEXF");
    PackageChunk palf = Package_FindChunk(name, image, size, "PALF");
    PackageChunk mods = Package_FindChunk(name, image, size, "MODS");
    PackageChunk svol = Package_FindChunk(name, image, size, "SVOL");
    PackageChunk banm = Package_FindChunk(name, image, size, "BANM");
    PackageChunk vnam = Package_FindChunk(name, image, size, "VNAM");
    PackageChunk inst = Package_FindChunk(name, image, size, "INST");
    PackageChunk gtt = Package_FindChunk(name, image, size, "GTT ");
    if (withTextures) {
        Package_LoadTextures(name, package, texf, palf);
    }

    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "%smodels/%s.res", MTP_GetPathPrefix(), name);
    package->modelArchive = Resource_Load(path, &package->modelArchiveSize);

    NameList meshes = Package_ReadNames(name, mods, "MODS", 0);
    const char* entry = meshes.first;
    for (int32_t i = 0; i < meshes.count; i++, entry = Package_NextName(entry)) {
        Mesh* mesh = MTP_LoadMesh(entry);
        List_AddTail(&mesh->node, &package->meshes);
    }
    NameList volumes = Package_ReadNames(name, svol, "SVOL", 0);
    entry = volumes.first;
    for (int32_t i = 0; i < volumes.count; i++, entry = Package_NextName(entry)) {
        ShadowVolumeMesh* volume = MTP_LoadShadowVolume(entry);
        volume->name = entry;
        List_AddTail(&volume->node, &package->shadowVolumes);
    }
    NameList anims = Package_ReadNames(name, banm, "BANM", 0);
    if (anims.count > 0) {
        package->animations = static_cast<AnimRecord**>(Mem_Alloc(8, sizeof(AnimRecord*) * static_cast<size_t>(anims.count)));
        package->animNames =
            static_cast<const char**>(Mem_Alloc(8, sizeof(const char*) * static_cast<size_t>(anims.count)));
        entry = anims.first;
        for (int32_t i = 0; i < anims.count; i++, entry = Package_NextName(entry)) {
            std::snprintf(path, sizeof(path), "LOCAL:anims/%s.iff", entry);
            package->animNames[i] = entry;
            package->animations[i] = Anim_Load(path);
            package->animCount = i + 1;
        }
    }
    Package_LoadModels(name, package, vnam, inst, gtt);
}

ShadowVolumeMesh* MTP_FindShadowVolume(const char* name) {
    LIST_FOREACH(link, MTP_GetPackageList()) {
        MTPFile* package = reinterpret_cast<MTPFile*>(link);
        LIST_FOREACH(v, &package->shadowVolumes) {
            ShadowVolumeMesh* volume = reinterpret_cast<ShadowVolumeMesh*>(v);
            if (std::strcmp(volume->name, name) == 0) {
                return volume;
            }
        }
    }
    return nullptr;
}
