// Fuzz entry: TGA_Decode over arbitrary bytes. Every pixel of an image it
// accepts is read back, so a write outside the image or a read past the
// file is caught; a refusal is a fatal error that the guard turns back.
#include "fuzz_support.h"
#include "render/tga.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    std::vector<uint8_t> copy(data, data + size);
    try {
        uint32_t* pixels = nullptr;
        int32_t width = 0, height = 0;
        TGA_Decode(copy.data(), copy.size(), "RAM:FUZZ.TGA", &pixels, &width, &height);
        if (width <= 0 || height <= 0 || static_cast<uint64_t>(width) * height > TGA_MAX_PIXELS) {
            __builtin_trap();
        }
        volatile uint32_t sum = fuzz::Touch(pixels, static_cast<size_t>(width) * height * 4);
        (void)sum;
        Mem_Free(pixels);
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
