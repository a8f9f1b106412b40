// MP3 through libmpg123: whole decodes of data held in memory, scans of
// files for their length, and decoders that feed streams. Output is always
// interleaved signed 16-bit PCM.
#include "platform/audio/mp3.h"

#include <mpg123.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Decoded output larger than this is refused (a small corrupt file must not
// claim gigabytes): ten minutes of 48 kHz stereo.
constexpr size_t MP3_MAX_DECODED = size_t(48000) * 2 * 2 * 600;

void Mp3_InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Only 16-bit signed output, any rate, mono or stereo; quiet on bad data.
// ID3v2 tags are skipped, not parsed: the game reads nothing from them, and
// a parsed tag is first held whole in memory at the size its header states,
// so a file of a few hundred bytes could make the decoder draw and clear
// hundreds of megabytes.
mpg123_handle* Mp3_NewHandle() {
    Mp3_InitOnce();
    mpg123_handle* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr) {
        return nullptr;
    }
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0);
    mpg123_param(handle, MPG123_RESYNC_LIMIT, 16384, 0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    return handle;
}

// The reader as libmpg123 sees it: reads and seeks from any origin.
struct Mp3Source {
    PlatAudioReader* reader;
    int64_t position;
};

ssize_t Mp3Source_Read(void* user, void* buffer, size_t count) {
    auto* source = static_cast<Mp3Source*>(user);
    size_t n = source->reader->read(source->reader->user, buffer, count);
    source->position += int64_t(n);
    return ssize_t(n);
}

off_t Mp3Source_Seek(void* user, off_t offset, int whence) {
    auto* source = static_cast<Mp3Source*>(user);
    int64_t target = offset;
    if (whence == SEEK_CUR) {
        target = source->position + offset;
    } else if (whence == SEEK_END) {
        if (source->reader->size < 0) {
            return -1;
        }
        target = source->reader->size + offset;
    }
    if (target < 0 || source->reader->seek(source->reader->user, target) != 0) {
        return -1;
    }
    source->position = target;
    return off_t(target);
}

// Opens the handle on a reader and learns the format of the first frame.
mpg123_handle* Mp3_OpenReader(Mp3Source* source, int* outRate, int* outChannels) {
    mpg123_handle* handle = Mp3_NewHandle();
    if (handle == nullptr) {
        return nullptr;
    }
    source->position = 0;
    if (source->reader->seek(source->reader->user, 0) != 0 ||
        mpg123_replace_reader_handle(handle, Mp3Source_Read, Mp3Source_Seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle, source) != MPG123_OK) {
        mpg123_delete(handle);
        return nullptr;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1 ||
        channels > 2) {
        mpg123_close(handle);
        mpg123_delete(handle);
        return nullptr;
    }
    // Hold the format: a later frame of another format would change the stream's layout.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, MPG123_ENC_SIGNED_16);
    *outRate = int(rate);
    *outChannels = channels;
    return handle;
}

}  // namespace

struct Mp3Stream {
    Mp3Source source;
    mpg123_handle* handle;
    int rate;      // the format the stream opened with, which a rewind keeps
    int channels;
};

/*
Plat_Mp3Decode: feeds the whole block and reads until the decoder asks for
more. The first format found holds; output stops at a change of format, at
a decoder error after some output, and at the size cap. No frame: 0.
*/
int Plat_Mp3Decode(const void* data, size_t size, int16_t** outPcm, size_t* outFrames, int* outRate,
                   int* outChannels) {
    *outPcm = nullptr;
    *outFrames = 0;
    mpg123_handle* handle = Mp3_NewHandle();
    if (handle == nullptr) {
        return 0;
    }
    if (mpg123_open_feed(handle) != MPG123_OK || mpg123_feed(handle, static_cast<const unsigned char*>(data), size) !=
                                                     MPG123_OK) {
        mpg123_delete(handle);
        return 0;
    }
    long rate = 0;
    int channels = 0;
    uint8_t* pcm = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    uint8_t chunk[16384];
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(handle, chunk, sizeof(chunk), &done);
        if (result == MPG123_NEW_FORMAT) {
            long r = 0;
            int c = 0;
            int e = 0;
            mpg123_getformat(handle, &r, &c, &e);
            if (rate != 0 && (r != rate || c != channels)) {
                break;
            }
            rate = r;
            channels = c;
            continue;
        }
        if (done > 0 && rate > 0) {
            if (used + done > MP3_MAX_DECODED) {
                break;
            }
            if (used + done > capacity) {
                size_t grown = capacity == 0 ? 65536 : capacity * 2;
                while (grown < used + done) {
                    grown *= 2;
                }
                auto* bigger = static_cast<uint8_t*>(std::realloc(pcm, grown));
                if (bigger == nullptr) {
                    break;
                }
                pcm = bigger;
                capacity = grown;
            }
            std::memcpy(pcm + used, chunk, done);
            used += done;
        }
        if (result != MPG123_OK) {
            break;  // MPG123_NEED_MORE: all of it was fed; MPG123_DONE or an error: the end
        }
    }
    mpg123_delete(handle);
    size_t frameBytes = size_t(channels > 0 ? channels : 1) * 2;
    if (used < frameBytes || rate <= 0 || channels < 1 || channels > 2) {
        std::free(pcm);
        return 0;
    }
    *outPcm = reinterpret_cast<int16_t*>(pcm);
    *outFrames = used / frameBytes;
    *outRate = int(rate);
    *outChannels = channels;
    return 1;
}

/*
Plat_Mp3Scan: rate, channels and the exact frame count of a file, read
through to its end once (the frame headers alone can lie).
*/
int Plat_Mp3Scan(PlatAudioReader* reader, int* outRate, int* outChannels, uint64_t* outFrames) {
    Mp3Source source{reader, 0};
    mpg123_handle* handle = Mp3_OpenReader(&source, outRate, outChannels);
    if (handle == nullptr) {
        return 0;
    }
    mpg123_scan(handle);
    off_t length = mpg123_length(handle);
    mpg123_close(handle);
    mpg123_delete(handle);
    *outFrames = length > 0 ? uint64_t(length) : 0;
    return 1;
}

Mp3Stream* Mp3Stream_Open(PlatAudioReader* reader, int* outRate, int* outChannels) {
    auto* stream = static_cast<Mp3Stream*>(std::calloc(1, sizeof(Mp3Stream)));
    if (stream == nullptr) {
        return nullptr;
    }
    stream->source.reader = reader;
    stream->handle = Mp3_OpenReader(&stream->source, outRate, outChannels);
    if (stream->handle == nullptr) {
        std::free(stream);
        return nullptr;
    }
    stream->rate = *outRate;
    stream->channels = *outChannels;
    return stream;
}

size_t Mp3Stream_Read(Mp3Stream* stream, void* out, size_t bytes) {
    size_t total = 0;
    // A format change is reported with no output: read on until data or the end.
    for (int attempt = 0; attempt < 8 && total == 0; attempt++) {
        size_t done = 0;
        int result = mpg123_read(stream->handle, static_cast<unsigned char*>(out), bytes, &done);
        total = done;
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            break;
        }
    }
    return total;
}

/*
Mp3Stream_Rewind: a fresh decoder on the reader's start. A seek of the old
decoder back to the start keeps its synthesis history, so that the first
frame after a loop came out mixed with the last one: a looped stream must
play each pass as it played the first. A start that no longer decodes, or
decodes to another format (the bytes changed under the reader), is refused:
the stream then ends.
*/
int Mp3Stream_Rewind(Mp3Stream* stream) {
    int rate = 0;
    int channels = 0;
    // The decoder keeps the source's address: the fresh one reads through the stream's own.
    mpg123_handle* fresh = Mp3_OpenReader(&stream->source, &rate, &channels);
    if (fresh == nullptr) {
        return 0;
    }
    if (rate != stream->rate || channels != stream->channels) {
        mpg123_close(fresh);
        mpg123_delete(fresh);
        return 0;
    }
    mpg123_close(stream->handle);
    mpg123_delete(stream->handle);
    stream->handle = fresh;
    return 1;
}

void Mp3Stream_Close(Mp3Stream* stream) {
    if (stream == nullptr) {
        return;
    }
    mpg123_close(stream->handle);
    mpg123_delete(stream->handle);
    std::free(stream);
}

void Plat_AudioFree(void* block) { std::free(block); }
