// Streamed MP3 decoding (Mp3Stream_Open, Read, Rewind) over a reader of
// bytes in memory, as the audio layer's looped streams read their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/mp3.h"

#if defined(__SANITIZE_ADDRESS__)
#define TV_MP3STREAM_MALLOC_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_MP3STREAM_MALLOC_HOOKS 1
#endif
#endif
#ifndef TV_MP3STREAM_MALLOC_HOOKS
#define TV_MP3STREAM_MALLOC_HOOKS 0
#endif
#if TV_MP3STREAM_MALLOC_HOOKS
// The sanitizer runtime's allocation hooks (declared here, as the compiler's own headers may lack them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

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

// The MPEG-2 Layer III frame among noise of the rewind test, as a whole file.
const std::vector<uint8_t> kMp3StreamFrame = {
    0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x69, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};

// An ID3v2.4 tag header declaring `size` bytes of tag (a 28-bit sync-safe number).
std::vector<uint8_t> Mp3StreamTagHeader(uint32_t size) {
    return {'I',
            'D',
            '3',
            4,
            0,
            0,
            uint8_t((size >> 21) & 0x7F),
            uint8_t((size >> 14) & 0x7F),
            uint8_t((size >> 7) & 0x7F),
            uint8_t(size & 0x7F)};
}

// The whole decode's PCM, empty when it refuses the bytes.
std::vector<int16_t> Mp3StreamDecodeAll(const std::vector<uint8_t>& file) {
    int16_t* pcm = nullptr;
    size_t frames = 0;
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> out;
    if (Plat_Mp3Decode(file.data(), file.size(), &pcm, &frames, &rate, &channels)) {
        out.assign(pcm, pcm + frames * size_t(channels));
        Plat_AudioFree(pcm);
    }
    return out;
}

// A tag before the frames is passed over: the file decodes as the frames alone.
TEST(Mp3Decode, ATagBeforeTheFramesIsSkipped) {
    const std::vector<int16_t> bare = Mp3StreamDecodeAll(kMp3StreamFrame);
    ASSERT_FALSE(bare.empty());
    std::vector<uint8_t> tagged = Mp3StreamTagHeader(20);
    const char frame[] = "TIT2\0\0\0\x06\0\0\x03Song";  // one title frame, 10 + 6 bytes, then padding
    tagged.insert(tagged.end(), frame, frame + 16);
    tagged.insert(tagged.end(), 4, 0);
    tagged.insert(tagged.end(), kMp3StreamFrame.begin(), kMp3StreamFrame.end());
    EXPECT_EQ(Mp3StreamDecodeAll(tagged), bare);
}

// The largest block drawn from the heap while the watch is on. Sanitizer
// builds (the tests' usual build) report every allocation to a hook.
bool mp3stream_watching = false;
size_t mp3stream_largest = 0;
void Mp3StreamMallocHook(const volatile void*, size_t size) {
    if (mp3stream_watching && size > mp3stream_largest) {
        mp3stream_largest = size;
    }
}
void Mp3StreamFreeHook(const volatile void*) {}

// A file of a few hundred bytes whose tag header declares 256 MB is refused
// (or decoded) without the decoder drawing a block of the tag's size.
TEST(Mp3Decode, AHugeDeclaredTagDrawsNoBlockOfItsSize) {
#if TV_MP3STREAM_MALLOC_HOOKS
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(Mp3StreamMallocHook, Mp3StreamFreeHook) != 0;
    ASSERT_TRUE(installed);
    std::vector<uint8_t> file = Mp3StreamTagHeader(0x0FFFFFFF);
    file.insert(file.end(), 200, 0x55);
    file.insert(file.end(), kMp3StreamFrame.begin(), kMp3StreamFrame.end());
    mp3stream_largest = 0;
    mp3stream_watching = true;
    Mp3StreamDecodeAll(file);
    mp3stream_watching = false;
    EXPECT_LT(mp3stream_largest, size_t(16) << 20) << "largest block drawn";
#else
    GTEST_SKIP() << "needs a sanitizer build's allocation hooks";
#endif
}

}  // namespace
