// Fuzz entry: decompress arbitrary bytes into a bounded buffer, and check
// that compressing the same bytes round-trips.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/lz.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::Engine_Start(tv::ENGINE_MEM);
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    try {
        // Decoding arbitrary bytes stays inside the output, whatever they say.
        constexpr size_t capacity = 1 << 16;
        static uint8_t output[capacity + 1];
        output[capacity] = 0x5A;
        int64_t n = Codec_Decompress(data, size, output, capacity);
        if (n > static_cast<int64_t>(capacity) || output[capacity] != 0x5A) {
            __builtin_trap();
        }
        // The same bytes as plain data compress and decode back to themselves.
        std::vector<uint8_t> stream(Codec_CompressBound(size));
        size_t packed = Codec_Compress(CODEC_LZ, stream.data(), stream.size(), data, size);
        if (packed == 0) {
            __builtin_trap();
        }
        std::vector<uint8_t> back(size + 1);
        int64_t unpacked = Codec_Decompress(stream.data(), packed, back.data(), size);
        if (unpacked != static_cast<int64_t>(size) || (size > 0 && std::memcmp(back.data(), data, size) != 0)) {
            __builtin_trap();
        }
    } catch (const tv::FatalCaught&) {
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
