// RIFF WAVE headers: the chunk walk that finds the PCM format and the data
// chunk of a loose sample file, over a reader or over a block in memory.
#include <cstring>

#include "platform/audio.h"

namespace {

uint32_t Riff_U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Riff_U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// A reader over a block in memory.
struct RiffMemory {
    const uint8_t* data;
    size_t size;
    size_t position;
};

size_t RiffMemory_Read(void* user, void* buffer, size_t count) {
    auto* m = static_cast<RiffMemory*>(user);
    size_t left = m->position < m->size ? m->size - m->position : 0;
    size_t n = count < left ? count : left;
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return n;
}

int RiffMemory_Seek(void* user, int64_t position) {
    auto* m = static_cast<RiffMemory*>(user);
    if (position < 0 || uint64_t(position) > m->size) {
        return -1;
    }
    m->position = size_t(position);
    return 0;
}

}  // namespace

/*
Plat_WavParse: walks the chunks after "RIFF....WAVE" until both "fmt " and
"data" are seen. Only PCM (format 1, or the extensible form with a PCM
sub-format) at 8 or 16 bits and 1 or 2 channels, at a rate within
PLAT_AUDIO_MIN_RATE..PLAT_AUDIO_MAX_RATE, is taken. A data chunk that claims
more bytes than the file holds is refused (a file cut short in copying would
otherwise play its truncated remains as if whole), and so is a chunk list cut
short before the data.
*/
int Plat_WavParse(PlatAudioReader* reader, PlatWavInfo* out, const char** reason) {
    const char* dummy;
    if (reason == nullptr) {
        reason = &dummy;
    }
    *reason = nullptr;
    uint8_t head[12];
    if (reader->seek(reader->user, 0) != 0 || reader->read(reader->user, head, 12) != 12) {
        *reason = "file shorter than a RIFF header";
        return 0;
    }
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        *reason = "not a RIFF WAVE file";
        return 0;
    }
    int64_t position = 12;
    bool haveFormat = false;
    int format = 0;
    // Bounded walk: a file of many empty chunks must not loop for long.
    for (int chunk = 0; chunk < 4096; chunk++) {
        uint8_t header[8];
        if (reader->read(reader->user, header, 8) != 8) {
            break;
        }
        uint32_t length = Riff_U32(header + 4);
        position += 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            uint8_t fmt[40] = {};
            size_t want = length < sizeof(fmt) ? length : sizeof(fmt);
            if (length < 16 || reader->read(reader->user, fmt, want) != want) {
                *reason = "format chunk cut short";
                return 0;
            }
            format = Riff_U16(fmt);
            out->channels = Riff_U16(fmt + 2);
            out->rate = int(Riff_U32(fmt + 4) & 0x7FFFFFFF);
            out->bits = Riff_U16(fmt + 14);
            // The extensible form names its real format in the first word of its sub-format.
            if (format == 0xFFFE && length >= 26) {
                format = Riff_U16(fmt + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                *reason = "data before the format chunk";
                return 0;
            }
            if (format != 1) {
                *reason = "not PCM";
                return 0;
            }
            if ((out->bits != 8 && out->bits != 16) || (out->channels != 1 && out->channels != 2)) {
                *reason = "PCM that is not 8 or 16 bits, mono or stereo";
                return 0;
            }
            if (out->rate < PLAT_AUDIO_MIN_RATE || out->rate > PLAT_AUDIO_MAX_RATE) {
                *reason = "sample rate outside 8000..192000 Hz";
                return 0;
            }
            uint64_t bytes = length;
            if (reader->size >= 0 && position + int64_t(bytes) > reader->size) {
                *reason = "data chunk claims more bytes than the file holds";
                return 0;
            }
            uint64_t block = uint64_t(out->bits / 8 * out->channels);
            out->dataOffset = uint64_t(position);
            out->dataBytes = bytes - bytes % block;
            if (out->dataBytes == 0) {
                *reason = "no sample data";
                return 0;
            }
            return 1;
        }
        // Chunks are padded to an even length.
        position += int64_t(length) + (length & 1);
        if (reader->size >= 0 && position > reader->size) {
            break;
        }
        if (reader->seek(reader->user, position) != 0) {
            break;
        }
    }
    *reason = haveFormat ? "no data chunk" : "no format chunk";
    return 0;
}

int Plat_WavParseMemory(const void* data, size_t size, PlatWavInfo* out, const char** reason) {
    RiffMemory memory{static_cast<const uint8_t*>(data), size, 0};
    PlatAudioReader reader{&memory, int64_t(size), RiffMemory_Read, RiffMemory_Seek, nullptr};
    return Plat_WavParse(&reader, out, reason);
}
