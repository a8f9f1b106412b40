// Streamed MP3 decoding (Mp3Stream_Open, Read, Rewind) over a reader of
// bytes in memory, as the audio layer's looped streams read their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/mp3.h"

namespace {

struct Memory {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

size_t MemoryRead(void* user, void* buffer, size_t count) {
    Memory* memory = static_cast<Memory*>(user);
    size_t n = std::min(count, memory->bytes.size() - memory->position);
    std::memcpy(buffer, memory->bytes.data() + memory->position, n);
    memory->position += n;
    return n;
}

int MemorySeek(void* user, int64_t position) {
    Memory* memory = static_cast<Memory*>(user);
    if (position < 0 || static_cast<uint64_t>(position) > memory->bytes.size()) {
        return -1;
    }
    memory->position = static_cast<size_t>(position);
    return 0;
}

void MemoryClose(void*) {}

std::vector<uint8_t> ReadToEnd(Mp3Stream* stream, size_t piece) {
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> buffer(piece);
    for (size_t got; (got = Mp3Stream_Read(stream, buffer.data(), piece)) > 0;) {
        pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    }
    return pcm;
}

// A looped stream plays each pass as it played the first: the rewound
// decoder carries nothing of the pass before into its first frame. The
// bytes (an MPEG-2 Layer III frame found among noise) decode to a frame
// whose synthesis history shows when a rewind keeps it; read in single
// bytes and in refill-sized pieces.
TEST(Mp3Stream, ARewoundStreamDecodesTheSamePcmAgain) {
    const std::vector<uint8_t> file = {
        0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xFF, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    for (size_t piece : {size_t(1), size_t(65536)}) {
        SCOPED_TRACE(piece);
        Memory memory{file, 0};
        PlatAudioReader reader{&memory, static_cast<int64_t>(file.size()), MemoryRead, MemorySeek, MemoryClose};
        int rate = 0;
        int channels = 0;
        Mp3Stream* stream = Mp3Stream_Open(&reader, &rate, &channels);
        ASSERT_NE(stream, nullptr);
        EXPECT_GT(rate, 0);
        EXPECT_TRUE(channels == 1 || channels == 2);
        const std::vector<uint8_t> first = ReadToEnd(stream, piece);
        ASSERT_FALSE(first.empty());
        for (int pass = 2; pass <= 3; pass++) {
            ASSERT_EQ(Mp3Stream_Rewind(stream), 1);
            EXPECT_EQ(ReadToEnd(stream, piece), first) << "pass " << pass;
        }
        Mp3Stream_Close(stream);
    }
}

}  // namespace
