// Fuzz entry: one package loaded twice under one name and once more under a
// second name, then freed in one of the six orders. The input is one byte
// choosing the order, a 32-bit little-endian length n, n bytes of the
// package (both "RAM:a.mtp" and "RAM:b.mtp") and the rest as the mesh file
// "LOCAL:models/m.mef". The mesh file is registered like a loaded file, so
// the resource manager really frees it: anything still pointing into it
// after its package went is a read of freed memory. After every free the
// packages still loaded have their models, meshes and shadow volumes read;
// a free the package module refuses (a later package still draws from the
// one freed) is tried again once the others are gone. The packages are read
// as a dedicated server reads them: the texture files they name are not
// part of the input.
#include "fuzz_live.h"
#include "fuzz_models_support.h"
#include "render/texture.h"
#include "core/app.h"

namespace {

// A device without a release operation: its files go back with Mem_Free.
int MeshDevice() {
    static int device = FileDevice_Allocate();
    return device;
}

// Registers an exact-size memory-manager copy as a file that was loaded whole.
void RegisterLoadedFile(const char* name, const uint8_t* data, size_t size) {
    uint8_t* copy = static_cast<uint8_t*>(Mem_Alloc(8, size > 0 ? size : 1));
    if (size > 0) {
        std::memcpy(copy, data, size);
    }
    LoadedFile* record = LoadedFile_Add(name);
    record->device = MeshDevice();
    record->data = copy;
    record->size = size;
    if (Resource_ParseFile(copy, size, name) == nullptr) {
        LoadedFile_Remove(record);
        Mem_Free(copy);
    }
}

uint32_t TouchLoaded() {
    uint32_t sum = 0;
    LIST_FOREACH(p, MTP_GetPackageList()) {
        MTPFile* package = reinterpret_cast<MTPFile*>(p);
        LIST_FOREACH(link, &package->models) {
            const MTPModel* model = reinterpret_cast<const MTPModel*>(link);
            sum += fuzz::Touch(model->name, std::strlen(model->name));
            sum += model->mesh != nullptr ? fuzz::TouchMesh(model->mesh) : 0u;
            for (int32_t k = 0; k < model->slotCount; k++) {
                sum += model->textures[k] != nullptr ? model->textures[k]->width : 0u;
            }
        }
        LIST_FOREACH(link, &package->meshes) {
            sum += fuzz::TouchMesh(reinterpret_cast<const Mesh*>(link));
        }
        LIST_FOREACH(link, &package->shadowVolumes) {
            sum += fuzz::TouchShadowVolume(reinterpret_cast<const ShadowVolumeMesh*>(link));
        }
    }
    return sum;
}

constexpr int kOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    const int order = data[0] % 6;
    size_t length = Byte_ReadU32LE(data + 1);
    length = length < size - 5 ? length : size - 5;
    fuzz::Begin();
    std::vector<uint8_t>* package = fuzz::Register("RAM:a.mtp", data + 5, length);
    Resource_AddStatic("RAM:b.mtp", package->empty() ? nullptr : package->data(), package->size());
    static const uint8_t archive[4] = {0, 0, 0, 0};
    for (const char* name : {"RAM:textures/a.res", "RAM:models/a.res", "RAM:textures/b.res", "RAM:models/b.res"}) {
        Resource_AddStatic(name, archive, sizeof(archive));
    }
    MTP_Init();
    App_SetDedicated(1);
    try {
        RegisterLoadedFile("LOCAL:models/m.mef", data + 5 + length, size - 5 - length);
        MTP_SetPathPrefix("RAM:");
        MTPFile* loads[3] = {MTP_Load("a"), MTP_Load("a"), MTP_Load("b")};
        volatile uint32_t sum = TouchLoaded();
        bool refused[3] = {false, false, false};
        for (int step = 0; step < 3; step++) {
            const int which = kOrders[order][step];
            try {
                MTP_Free(loads[which]);
            } catch (const fuzz::Fatal&) {
                refused[which] = true;  // still loaded, untouched
            }
            sum = sum + TouchLoaded();
        }
        for (int which = 2; which >= 0; which--) {
            if (refused[which]) {
                MTP_Free(loads[which]);
                sum = sum + TouchLoaded();
            }
        }
        if (!List_IsEmpty(MTP_GetPackageList())) {
            __builtin_trap();  // a package outlived its last user
        }
        MTP_Quit();
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::ReleaseModelMethods();
        fuzz::Recover();
    }
    App_SetDedicated(0);
    delete package;
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
