// Fuzz entry: arbitrary bytes as a streamed MP3 file (Mp3Stream_Open and
// Mp3Stream_Read over a reader of the bytes in memory, as the audio layer's
// streams read a file): opened, read to its end in pieces of a size the
// first byte chooses, rewound and read again. Both passes give the same
// PCM, never more than the decoder's output allows, and every read stays
// inside the bytes (the reader checks each position it is asked for).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/audio/mp3.h"
#include "fuzz_live.h"

namespace {

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t Read(void* user, void* buffer, size_t count) {
    Memory* memory = static_cast<Memory*>(user);
    if (memory->position > memory->size) {
        __builtin_trap();  // a seek the reader refused was used anyway
    }
    size_t left = memory->size - memory->position;
    size_t n = count < left ? count : left;
    if (n > 0) {
        std::memcpy(buffer, memory->data + memory->position, n);
    }
    memory->position += n;
    return n;
}

// 0 when the position is inside the bytes (or at their end), as the audio layer's readers answer.
int Seek(void* user, int64_t position) {
    Memory* memory = static_cast<Memory*>(user);
    if (position < 0 || static_cast<uint64_t>(position) > memory->size) {
        return -1;
    }
    memory->position = static_cast<size_t>(position);
    return 0;
}

void Close(void*) {}

// Reads the stream to its end; false when it gives more than a bound that no
// decode of these bytes can reach (a reader looping on the same frames).
bool ReadAll(Mp3Stream* stream, size_t piece, size_t inputSize, std::vector<uint8_t>* pcm) {
    std::vector<uint8_t> buffer(piece);
    // An MPEG frame is at least its 4-byte header (a free-format frame states no size and may
    // be a few bytes long) and decodes to at most 1152 samples a channel, which the decoder
    // converts to the rate the stream opened with: up to 6 times as many (8 kHz to 48 kHz).
    const size_t bound = (inputSize / 4 + 2) * 1152 * 6 * 4;
    for (;;) {
        size_t got = Mp3Stream_Read(stream, buffer.data(), piece);
        if (got > piece) {
            __builtin_trap();
        }
        if (got == 0) {
            return true;
        }
        pcm->insert(pcm->end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
        if (pcm->size() > bound) {
            return false;
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // Pieces from 1 byte (an odd size that splits samples) up to a refill buffer's 64 KB.
    static const size_t kPieces[] = {1, 3, 64, 4096, 16384, 65536};
    const size_t piece = kPieces[data[0] % (sizeof(kPieces) / sizeof(kPieces[0]))];
    // An exact-size copy, so that a read past the bytes is seen.
    std::vector<uint8_t> bytes(data + 1, data + size);
    Memory memory{bytes.data(), bytes.size(), 0};
    PlatAudioReader reader{&memory, static_cast<int64_t>(bytes.size()), Read, Seek, Close};
    int rate = 0;
    int channels = 0;
    Mp3Stream* stream = Mp3Stream_Open(&reader, &rate, &channels);
    if (stream == nullptr) {
        return 0;
    }
    if (rate <= 0 || channels < 1 || channels > 2) {
        __builtin_trap();
    }
    std::vector<uint8_t> first;
    if (!ReadAll(stream, piece, bytes.size(), &first)) {
        __builtin_trap();
    }
    if (Mp3Stream_Rewind(stream)) {
        std::vector<uint8_t> second;
        if (!ReadAll(stream, piece, bytes.size(), &second) || second != first) {
            // A rewound stream plays what it played before.
            size_t same = 0;
            while (same < first.size() && same < second.size() && first[same] == second[same]) {
                same++;
            }
            std::fprintf(stderr, "first pass %zu bytes, after the rewind %zu bytes, the same for %zu\n", first.size(),
                         second.size(), same);
            __builtin_trap();
        }
    }
    Mp3Stream_Close(stream);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
