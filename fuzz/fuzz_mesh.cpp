// Fuzz entry: MTP_LoadMesh. The input is the mesh file "LOCAL:models/fuzz.mef";
// a mesh that loads is read where its records point and freed again.
#include "fuzz_models_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    std::vector<uint8_t>* copy = fuzz::Register("LOCAL:models/fuzz.mef", data, size);
    try {
        Mesh* mesh = MTP_LoadMesh("fuzz");
        volatile uint32_t sum = fuzz::TouchMesh(mesh);
        (void)sum;
        MTP_FreeMesh(mesh);
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    delete copy;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
