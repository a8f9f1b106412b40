// Fuzz entry: the Png reader over arbitrary bytes (see fuzz_image_support.h).
#include "fuzz_image_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::RunImageReader(Plat_PngGetInfo, Plat_PngDecode, data, size);
}
