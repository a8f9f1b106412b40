// Fuzz entry: MTP_LoadShadowVolume. The input is the file
// "LOCAL:models/fuzz.mef"; every section of a volume that loads is read
// where it points, with the edges its faces name.
#include "fuzz_models_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    std::vector<uint8_t>* copy = fuzz::Register("LOCAL:models/fuzz.mef", data, size);
    try {
        ShadowVolumeMesh* volume = MTP_LoadShadowVolume("fuzz");
        volatile uint32_t sum = fuzz::TouchShadowVolume(volume);
        (void)sum;
        MTP_FreeShadowVolume(volume);
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    delete copy;
    return 0;
}
