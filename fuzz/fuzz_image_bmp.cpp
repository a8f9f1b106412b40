// Fuzz entry: the Bmp reader over arbitrary bytes (see fuzz_image_support.h).
#include "fuzz_image_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImageReader(Plat_BmpGetInfo, Plat_BmpDecode, Plat_BmpEncode, fuzz::RoundTrip::Colour, data,
                                size);
}

FUZZ_LIVE_ENTRY(TestOneInput)
