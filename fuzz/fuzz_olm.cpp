// Fuzz entry: the ".olm" static lightmap check and set building. Input: one
// byte giving the mesh's lightmap count (low three bits), then the file
// image; the mesh is version 0.16 dated 2003-01-01. A file the check passes
// is built into a set, and every texel its entries promise is read.
#include <cstddef>
#include <cstdint>

#include "environment/lightmap.h"
#include "fuzz_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    fuzz::Begin();
    const int32_t count = data[0] & 7;
    const uint8_t* image = data + 1;
    const size_t length = size - 1;
    const DateTime meshDate{2003, 1, 1, 0, 0, 0, 0};
    try {
        if (Lightmap_Check(image, length, 0.16f, &meshDate, count) == LIGHTMAP_VALID) {
            LightmapBlock* set = Lightmap_MakeSet(image, length, count, nullptr);
            size_t at = set->size;
            for (int32_t i = 0; i < set->header.count; i++) {
                const size_t bytes = 4 * size_t(set->sizes[2 * i]) * size_t(set->sizes[2 * i + 1]);
                fuzz::Touch(image + at, bytes);
                at += bytes;
            }
            Lightmap_Free(set);
        }
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
