// Fuzz entry: the Png reader over arbitrary bytes (see fuzz_image_support.h).
#include "fuzz_image_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImageReader(Plat_PngGetInfo, Plat_PngDecode, Plat_PngEncode, fuzz::RoundTrip::Exact, data,
                                size);
}

FUZZ_LIVE_ENTRY(TestOneInput)
