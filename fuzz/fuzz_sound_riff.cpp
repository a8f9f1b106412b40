// Fuzz entry: read arbitrary bytes as a RIFF WAVE header; what it accepts
// lies inside the bytes and is PCM the mixer takes.
#include <cstddef>
#include <cstdint>

#include "platform/audio.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    PlatWavInfo info{};
    const char* reason = nullptr;
    if (Plat_WavParseMemory(data, size, &info, &reason)) {
        if (info.dataOffset + info.dataBytes > size || info.dataBytes == 0 ||
            (info.bits != 8 && info.bits != 16) || (info.channels != 1 && info.channels != 2) || info.rate <= 0 ||
            info.dataBytes % uint64_t(info.bits / 8 * info.channels) != 0) {
            __builtin_trap();
        }
    } else if (reason == nullptr) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
