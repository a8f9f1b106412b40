// Fuzz entry: the Targa reader over arbitrary bytes. The fatal form
// (TGA_Decode) and the quiet one the texture and sprite paths use
// (TGA_Read) must agree; every pixel of an image they accept is read back,
// so a write outside the image or a read past the file is caught; the image
// is then written with TGA_Write (to RAM:) and read again, and must come
// back pixel for pixel (for images up to 16K pixels; a larger one is read by
// the quiet form only). A refusal is a fatal error that the guard turns back.
#include <cstring>

#include "core/file.h"
#include "fuzz_support.h"
#include "render/tga.h"
#include "fuzz_live.h"

// The largest image that also goes through the fatal form and the round trip.
constexpr uint64_t kTgaFuzzFullPixels = 1u << 14;

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    std::vector<uint8_t> copy(data, data + size);
    uint32_t* quiet = nullptr;
    int32_t quietWidth = 0, quietHeight = 0;
    char reason[200] = {};
    int read = TGA_Read(copy.data(), copy.size(), "RAM:FUZZ.TGA", &quiet, &quietWidth, &quietHeight, reason,
                        sizeof(reason));
    if (!read && reason[0] == 0) {
        __builtin_trap();  // a refusal without its reason
    }
    // A run-length image of a few kilobytes can hold hundreds of thousands of
    // pixels; the fatal form and the round trip walk the same code for a
    // large image as for a small one, at many times the cost. So an image of
    // more than 16K pixels is read (and checked) by the quiet form only.
    if (read && static_cast<uint64_t>(quietWidth) * static_cast<uint64_t>(quietHeight) > kTgaFuzzFullPixels) {
        volatile uint32_t sum = fuzz::Touch(quiet, static_cast<size_t>(quietWidth) * quietHeight * 4);
        (void)sum;
        Mem_Free(quiet);
        return 0;
    }
    try {
        uint32_t* pixels = nullptr;
        int32_t width = 0, height = 0;
        TGA_Decode(copy.data(), copy.size(), "RAM:FUZZ.TGA", &pixels, &width, &height);
        if (!read || width != quietWidth || height != quietHeight || width <= 0 || height <= 0 ||
            static_cast<uint64_t>(width) * height > TGA_MAX_PIXELS) {
            __builtin_trap();
        }
        size_t bytes = static_cast<size_t>(width) * height * 4;
        volatile uint32_t sum = fuzz::Touch(pixels, bytes);
        (void)sum;
        if (std::memcmp(pixels, quiet, bytes) != 0) {
            __builtin_trap();
        }
        // Written and read again: the writer's 32-bit bottom-up rows give the same pixels.
        TGA_Write("RAM:FUZZOUT.TGA", width, height, pixels);
        size_t writtenSize = 0;
        uint8_t* written = static_cast<uint8_t*>(File_Load("RAM:FUZZOUT.TGA", &writtenSize));
        uint32_t* again = nullptr;
        int32_t againWidth = 0, againHeight = 0;
        if (written == nullptr || !TGA_Read(written, writtenSize, "RAM:FUZZOUT.TGA", &again, &againWidth, &againHeight,
                                            reason, sizeof(reason))) {
            __builtin_trap();
        }
        if (againWidth != width || againHeight != height || std::memcmp(again, pixels, bytes) != 0) {
            __builtin_trap();
        }
        Mem_Free(again);
        File_Free(written);
        File_Delete("RAM:FUZZOUT.TGA");
        Mem_Free(pixels);
    } catch (const fuzz::Fatal&) {
        if (read) {
            __builtin_trap();  // the fatal form refused what the quiet one took
        }
        fuzz::Recover();
    }
    if (quiet != nullptr) {
        Mem_Free(quiet);
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
