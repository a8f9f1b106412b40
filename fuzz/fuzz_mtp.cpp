// Fuzz entry: MTP_Load. The input is a 32-bit little-endian length n, n bytes
// of the package "RAM:fuzz.mtp", and the rest as the mesh file
// "LOCAL:models/m.mef"; the two archives are present. A package that loads
// has its models bound, read and freed. A package that loads is written
// again through the package writer from what the loader made of it (name
// lists, models, each model's mesh and slot textures) and loaded again
// beside it: the same lists and models; written again from the second
// load, the same bytes.
#include <string>

#include "fuzz_models_support.h"
#include "render/mesh.h"
#include "render/mtpwriter.h"
#include "core/file.h"
#include "fuzz_live.h"

namespace {

// What the package writer needs of a loaded package, with the storage it points into.
struct FuzzMtpRead {
    std::vector<std::string> names[5];  // textures, palettes, meshes, shadows, anims
    std::vector<const char*> pointers[5];
    std::vector<std::string> modelNames;
    std::vector<std::vector<int32_t>> slots;
    std::vector<MtpWriterModel> models;
    std::vector<MtpWriterEntry> entries;
    MtpWriterPackage package;
};

// The index of the mesh in its package's list (0x2000 on: the common package's), -1 for none.
int32_t FuzzMtp_MeshIndex(const MTPFile* file, const Mesh* mesh) {
    if (mesh == nullptr) {
        return -1;
    }
    const MTPFile* owners[2] = {file, MTP_GetPackage(0)};
    for (int o = 0; o < 2 && owners[o] != nullptr; o++) {
        int32_t i = 0;
        LIST_FOREACH(link, const_cast<ListHeader*>(&owners[o]->meshes)) {
            if (reinterpret_cast<const Mesh*>(link) == mesh) {
                return i + (o == 0 ? 0 : MTP_COMMON_INDEX);
            }
            i++;
        }
    }
    return -2;
}

// The texture record's index in its package (0x2000 on: the common package's), -1 for none.
int32_t FuzzMtp_TextureIndex(const MTPFile* file, const Texture* texture) {
    if (texture == nullptr) {
        return -1;
    }
    const MTPFile* owners[2] = {file, MTP_GetPackage(0)};
    for (int o = 0; o < 2 && owners[o] != nullptr; o++) {
        for (int32_t i = 0; i < owners[o]->textureCount; i++) {
            if (MTP_GetTexture(owners[o], i) == texture) {
                return i + (o == 0 ? 0 : MTP_COMMON_INDEX);
            }
        }
    }
    return -2;
}

void FuzzMtp_Packed(const char* first, int32_t count, std::vector<std::string>* out) {
    for (int32_t i = 0; i < count && first != nullptr; i++, first += std::strlen(first) + 1) {
        out->push_back(first);
    }
}

/*
FuzzMtp_Of: the package as the loader left it: its name lists, and each
model's name, mesh and one texture table entry a slot that has a texture
(a slot without one names no entry). False when a model's mesh or texture
is in neither this package nor the common one.
*/
bool FuzzMtp_Of(const MTPFile* file, FuzzMtpRead* out) {
    FuzzMtp_Packed(file->firstTextureName, file->textureCount, &out->names[0]);
    FuzzMtp_Packed(file->firstPaletteName, file->paletteCount, &out->names[1]);
    LIST_FOREACH(link, const_cast<ListHeader*>(&file->meshes)) {
        out->names[2].push_back(reinterpret_cast<const Mesh*>(link)->name);
    }
    LIST_FOREACH(link, const_cast<ListHeader*>(&file->shadowVolumes)) {
        out->names[3].push_back(reinterpret_cast<const ShadowVolumeMesh*>(link)->name);
    }
    for (int32_t i = 0; i < file->animCount; i++) {
        out->names[4].push_back(file->animNames[i]);
    }
    LIST_FOREACH(link, const_cast<ListHeader*>(&file->models)) {
        const MTPModel* model = reinterpret_cast<const MTPModel*>(link);
        std::vector<int32_t> slots;
        for (int32_t k = 0; k < model->slotCount; k++) {
            int32_t texture = FuzzMtp_TextureIndex(file, model->textures[k]);
            if (texture == -2) {
                return false;
            }
            slots.push_back(texture < 0 ? -1 : static_cast<int32_t>(out->entries.size()));
            if (texture >= 0) {
                out->entries.push_back(MtpWriterEntry{texture, -1});
            }
        }
        int32_t mesh = FuzzMtp_MeshIndex(file, model->mesh);
        if (mesh == -2) {
            return false;
        }
        out->modelNames.push_back(model->name);
        out->slots.push_back(slots);
        out->models.push_back(MtpWriterModel{nullptr, mesh, nullptr, static_cast<uint32_t>(slots.size())});
    }
    for (size_t i = 0; i < out->models.size(); i++) {
        out->models[i].name = out->modelNames[i].c_str();
        out->models[i].slots = out->slots[i].data();
    }
    for (int l = 0; l < 5; l++) {
        for (const std::string& n : out->names[l]) {
            out->pointers[l].push_back(n.c_str());
        }
    }
    auto count = [out](int l) { return static_cast<uint32_t>(out->pointers[l].size()); };
    out->package = MtpWriterPackage{out->pointers[0].data(), count(0), out->pointers[1].data(), count(1),
                                    out->pointers[2].data(), count(2), out->pointers[3].data(), count(3),
                                    out->pointers[4].data(), count(4), out->models.data(),
                                    static_cast<uint32_t>(out->models.size()), out->entries.data(),
                                    static_cast<uint32_t>(out->entries.size())};
    return true;
}

bool FuzzMtp_Same(const FuzzMtpRead& a, const FuzzMtpRead& b) {
    for (int l = 0; l < 5; l++) {
        if (a.names[l] != b.names[l]) {
            return false;
        }
    }
    if (a.modelNames != b.modelNames || a.slots != b.slots || a.models.size() != b.models.size() ||
        a.entries.size() != b.entries.size()) {
        return false;
    }
    for (size_t i = 0; i < a.models.size(); i++) {
        if (a.models[i].mesh != b.models[i].mesh) {
            return false;
        }
    }
    for (size_t i = 0; i < a.entries.size(); i++) {
        if (a.entries[i].texture != b.entries[i].texture || a.entries[i].palette != b.entries[i].palette) {
            return false;
        }
    }
    return true;
}

/*
FuzzMtp_RoundTrip: the loaded package written to "RAM:again.mtp" and
loaded beside it to the same lists and models; written again, the same
bytes. Whatever the loader made of a package fits a package file, and the
writer's file always loads.
*/
void FuzzMtp_RoundTrip(const MTPFile* first) {
    FuzzMtpRead read;
    if (!FuzzMtp_Of(first, &read)) {
        return;
    }
    if (!MtpWriter_Write(&read.package, "RAM:again.mtp")) {
        __builtin_trap();
    }
    static const uint8_t archive[4] = {0, 0, 0, 0};
    Resource_AddStatic("RAM:textures/again.res", archive, sizeof(archive));
    Resource_AddStatic("RAM:models/again.res", archive, sizeof(archive));
    MTPFile* second = nullptr;
    try {
        second = MTP_Load("again");
    } catch (const fuzz::Fatal&) {
        __builtin_trap();
    }
    FuzzMtpRead reread;
    if (!FuzzMtp_Of(second, &reread) || !FuzzMtp_Same(read, reread) ||
        !MtpWriter_Write(&reread.package, "RAM:twice.mtp")) {
        __builtin_trap();
    }
    size_t onceSize = 0, twiceSize = 0;
    void* once = File_Load("RAM:again.mtp", &onceSize);
    void* other = File_Load("RAM:twice.mtp", &twiceSize);
    if (once == nullptr || other == nullptr || onceSize != twiceSize || std::memcmp(once, other, onceSize) != 0) {
        __builtin_trap();
    }
    File_Free(once);
    File_Free(other);
    File_Delete("RAM:twice.mtp");
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    size_t length = Byte_ReadU32LE(data);
    length = length < size - 4 ? length : size - 4;
    fuzz::Begin();
    std::vector<uint8_t>* package = fuzz::Register("RAM:fuzz.mtp", data + 4, length);
    std::vector<uint8_t>* mesh = fuzz::Register("LOCAL:models/m.mef", data + 4 + length, size - 4 - length);
    static const uint8_t archive[4] = {0, 0, 0, 0};
    Resource_AddStatic("RAM:textures/fuzz.res", archive, sizeof(archive));
    Resource_AddStatic("RAM:models/fuzz.res", archive, sizeof(archive));
    MTP_Init();
    try {
        MTP_SetPathPrefix("RAM:");
        MTPFile* file = MTP_Load("fuzz");
        volatile uint32_t sum = 0;
        LIST_FOREACH(link, &file->models) {
            MTPModel* model = reinterpret_cast<MTPModel*>(link);
            VirModel* slot = MTP_GetVirModel(model->name);
            sum = sum + (slot != nullptr ? static_cast<uint32_t>(slot->levelCount) : 0u);
            sum = sum + (model->mesh != nullptr ? fuzz::TouchMesh(model->mesh) : 0u);
            for (int32_t k = 0; k < model->slotCount; k++) {
                sum = sum + (model->textures[k] != nullptr ? 1u : 0u);
            }
        }
        LIST_FOREACH(link, &file->shadowVolumes) {
            sum = sum + fuzz::TouchShadowVolume(reinterpret_cast<ShadowVolumeMesh*>(link));
        }
        FuzzMtp_RoundTrip(file);
        MTP_Quit();
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::ReleaseModelMethods();
        fuzz::Recover();
    }
    File_Delete("RAM:again.mtp");
    delete package;
    delete mesh;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
