// Fuzz entry: the stream refill. The bytes after the first are a streamed
// file (RIFF WAVE or MP3 as the first byte picks, looped or not) that a
// source of the loopback output plays; each render tops the stream up
// (decode, queue, restart after an underrun, go back to the start of a
// looped file) as the audio thread does. The reader checks every position
// it is asked for and is never used after it was closed, which happens
// exactly once: when the file is refused, or when the source stops. The engine comes up once through the program's start-up under the
// tool's profile, whose sound layer renders into memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_live.h"
#include "platform/audio.h"
#include "sound/sound.h"

namespace {

// The last source: the sound layer hands out the first ones.
constexpr int kSource = PLAT_AUDIO_SOURCES - 1;
// Frames per render: a quarter of a stream buffer, so a buffer drains over several renders.
constexpr int kRenderFrames = PLAT_AUDIO_STREAM_FRAMES / 4;
constexpr int kRenders = 4 * PLAT_AUDIO_STREAM_BUFFERS;

struct Memory {
    const uint8_t* data;
    size_t size;
    size_t position;
    int closes;
};

size_t Read(void* user, void* buffer, size_t count) {
    Memory* memory = static_cast<Memory*>(user);
    if (memory->closes != 0 || memory->position > memory->size) {
        __builtin_trap();  // read after close, or from a position the reader refused
    }
    size_t left = memory->size - memory->position;
    size_t n = count < left ? count : left;
    if (n > 0) {
        std::memcpy(buffer, memory->data + memory->position, n);
    }
    memory->position += n;
    return n;
}

int Seek(void* user, int64_t position) {
    Memory* memory = static_cast<Memory*>(user);
    if (memory->closes != 0) {
        __builtin_trap();
    }
    if (position < 0 || static_cast<uint64_t>(position) > memory->size) {
        return -1;
    }
    memory->position = static_cast<size_t>(position);
    return 0;
}

void Close(void* user) { static_cast<Memory*>(user)->closes++; }

void Start() {
    fuzzfolder::Make("tv_fuzz_soundstream");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    if (!Plat_AudioIsOpen()) {
        __builtin_trap();  // the tool's profile renders sound into memory
    }
    fuzzlive::Epoch()++;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 1) {
        return 0;
    }
    const int codec = (data[0] & 1) != 0 ? PLAT_AUDIO_CODEC_MP3 : PLAT_AUDIO_CODEC_WAV;
    const int looped = (data[0] & 2) != 0;
    Memory memory{data + 1, size - 1, 0, 0};
    PlatAudioReader reader{&memory, static_cast<int64_t>(memory.size), Read, Seek, Close};
    const int opened = Plat_AudioStreamOpen(kSource, reader, codec, looped);
    if (!opened) {
        if (memory.closes != 1 || Plat_AudioStreamIsOpen(kSource)) {
            __builtin_trap();  // a refused file closes its reader once and leaves no stream
        }
        return 0;
    }
    Plat_AudioSourcePlay(kSource);
    // Renders as many frames as the queued buffers hold (a stream at the
    // output's rate refills each of them once), so that refills, the end of
    // a short file and (looped) its restarts all come.
    std::vector<int16_t> out(size_t(kRenderFrames) * 2);
    for (int i = 0; i < kRenders && Plat_AudioSourceIsPlaying(kSource); i++) {
        if (!Plat_AudioRender(out.data(), kRenderFrames)) {
            __builtin_trap();
        }
    }
    Plat_AudioSourceStop(kSource);
    if (memory.closes != 1 || Plat_AudioStreamIsOpen(kSource)) {
        __builtin_trap();  // stopping closes the stream and its reader, once
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
