// Fuzz entry: MTP_LoadShadowVolume. The input is the file
// "LOCAL:models/fuzz.mef"; every section of a volume that loads is read
// where it points, with the edges its faces name, and then extruded as a
// shadow volume (from an oblique sun) into tables of the sizes the shared
// buffers keep for one section.
#include <array>

#include "fuzz_models_support.h"
#include "render/shadowvolume.h"
#include "fuzz_live.h"

namespace {

// The caps and sides of every section: the loader's checks must keep each
// within one section's room.
uint32_t ExtrudeAll(const ShadowVolumeMesh* volume) {
    static std::array<float, 6 * SHADOWVOLUME_SECTION_VERTICES> vertices;
    static std::array<uint16_t, SHADOWVOLUME_SECTION_RESERVE> indices;
    ShadowTransform transform{};
    transform.matrix[0] = transform.matrix[4] = transform.matrix[8] = SHADOWVOLUME_SCALE;
    transform.extrusion[1] = -12.288f;
    const Vec3 away{0.6f, 0.8f, 0.0f};
    uint32_t sum = 0;
    for (int32_t i = 0; i < volume->sectionCount; i++) {
        int32_t silhouette = 0;
        const int32_t written = ShadowVolume_ExtrudeSection(&volume->sections[i], &away, &transform, 0,
                                                            vertices.data(), indices.data(), &silhouette);
        for (int32_t k = 0; k < written; k++) {
            sum += indices[static_cast<size_t>(k)];
        }
    }
    return sum;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    std::vector<uint8_t>* copy = fuzz::Register("LOCAL:models/fuzz.mef", data, size);
    try {
        ShadowVolumeMesh* volume = MTP_LoadShadowVolume("fuzz");
        volatile uint32_t sum = fuzz::TouchShadowVolume(volume) + ExtrudeAll(volume);
        (void)sum;
        MTP_FreeShadowVolume(volume);
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    delete copy;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
