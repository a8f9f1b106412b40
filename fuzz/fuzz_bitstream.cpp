// Fuzz entry: a received position packet. The first byte says how many
// width bytes follow (the widths a remote peer announces, any value); the
// rest is the packet's words. Reads stay inside the words whatever the
// widths say, every value fits its width, and writing the values back with
// the same widths reads back the same values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "world/bitstream.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    size_t widthCount = data[0];
    if (widthCount > size - 1) {
        widthCount = size - 1;
    }
    const uint8_t* widths = data + 1;
    const uint8_t* payload = widths + widthCount;
    size_t payloadSize = size - 1 - widthCount;
    // Only whole words belong to the packet; a guard word after them must stay unread and unchanged.
    std::vector<uint32_t> words(payloadSize / 4 + 1, 0xA5A5A5A5u);
    std::memcpy(words.data(), payload, payloadSize / 4 * 4);
    int32_t wordCount = static_cast<int32_t>(payloadSize / 4);

    BitStream in;
    BitStream_Init(&in, words.data(), wordCount);
    std::vector<std::pair<int, uint32_t>> values;
    for (size_t i = 0; i < widthCount; i++) {
        int n = static_cast<int8_t>(widths[i]);
        int32_t before = in.readPosition;
        uint32_t value = BitStream_Read(n, &in);
        if (in.readPosition > wordCount * 32 || (n >= 1 && n < 32 && value >> n != 0)) {
            __builtin_trap();
        }
        if (in.readPosition != before) {
            values.emplace_back(n, value);
        } else if (value != 0) {
            __builtin_trap();
        }
    }

    std::vector<uint32_t> copy(words.size(), 0);
    BitStream out;
    BitStream_Init(&out, copy.data(), wordCount);
    for (const auto& [n, value] : values) {
        if (!BitStream_Write(value, &out, n)) {
            __builtin_trap();
        }
    }
    BitStream_Init(&out, copy.data(), wordCount);
    for (const auto& [n, value] : values) {
        if (BitStream_Read(n, &out) != value) {
            __builtin_trap();
        }
    }
    if (words.back() != 0xA5A5A5A5u || copy.back() != 0) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
