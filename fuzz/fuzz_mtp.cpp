// Fuzz entry: MTP_Load. The input is a 32-bit little-endian length n, n bytes
// of the package "RAM:fuzz.mtp", and the rest as the mesh file
// "LOCAL:models/m.mef"; the two archives are present. A package that loads
// has its models bound, read and freed.
#include "fuzz_models_support.h"
#include "fuzz_live.h"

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
        MTP_Quit();
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::ReleaseModelMethods();
        fuzz::Recover();
    }
    delete package;
    delete mesh;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
