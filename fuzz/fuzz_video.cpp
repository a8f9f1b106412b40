// Fuzz entry: the video layer's open-and-decode path. The input is a video
// file (the seeds are short cuts of the sample clip) read through the layer's
// memory reader; an input the layer opens runs on the decoder's thread with
// the player's clock stepped a second a poll (after each step the entry
// waits for the decoder to fill the slots it freed) and, for a clip with
// sound, the sound feed drained by renders of the tool profile's loopback
// output (a quarter of a feed buffer a poll: the feed's buffers still come
// back and are filled again, at a quarter of the mixing), until the
// completion event. The entry links the decoder's code in and hands its
// table to the video layer. Every input is bounded: after kMaxSeconds the player is stopped
// (the fuzzer's own time-out catches a stop that does not end the decoder). The reader is never used
// after its close, which happens exactly once. The engine comes up once
// through the program's start-up under the tool's profile.
#include <atomic>
#include <chrono>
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
#include "platform/video.h"
#include "platform/video/videodecoder.h"

namespace {

constexpr uint32_t kStepMs = 1000;
constexpr auto kMaxSeconds = std::chrono::seconds(2);
constexpr int kRenderFrames = PLAT_AUDIO_FEED_FRAMES / 4;
constexpr uint32_t kSettleMs = 250;

std::atomic<uint32_t> fuzzvideo_now{0};
uint32_t FuzzVideo_Clock() { return fuzzvideo_now.load(); }

struct FuzzVideoMemory {
    const uint8_t* data;
    size_t size;
    size_t position;
    int closes;
};

size_t FuzzVideo_Read(void* user, void* buffer, size_t count) {
    FuzzVideoMemory* memory = static_cast<FuzzVideoMemory*>(user);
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

int FuzzVideo_Seek(void* user, int64_t position) {
    FuzzVideoMemory* memory = static_cast<FuzzVideoMemory*>(user);
    if (memory->closes != 0) {
        __builtin_trap();
    }
    if (position < 0 || static_cast<uint64_t>(position) > memory->size) {
        return -1;
    }
    memory->position = static_cast<size_t>(position);
    return 0;
}

void FuzzVideo_Close(void* user) { static_cast<FuzzVideoMemory*>(user)->closes++; }

void Start() {
    fuzzfolder::Make("tv_fuzz_video");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    if (!Plat_AudioIsOpen()) {
        __builtin_trap();  // the tool's profile renders sound into memory
    }
    // The decoder is linked into the entry (its code instrumented as the
    // entry's own) rather than opened as the module beside the programs.
    Plat_VideoLinkDecoder(PlatVideoDecoder_Entry);
    char reason[256];
    if (!Plat_VideoDecoderReady(reason, sizeof(reason))) {
        __builtin_trap();  // the linked decoder is always there
    }
    Plat_VideoSetClock(FuzzVideo_Clock);
    fuzzlive::Epoch()++;
}

int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    FuzzVideoMemory memory{data, size, 0, 0};
    PlatVideoReader reader{&memory, static_cast<int64_t>(size), FuzzVideo_Read, FuzzVideo_Seek, FuzzVideo_Close};
    PlatVideo* video = Plat_VideoCreate();
    if (video == nullptr) {
        __builtin_trap();
    }
    fuzzvideo_now.store(0);
    if (!Plat_VideoOpen(video, reader, nullptr, 0)) {
        if (memory.closes != 1) {
            __builtin_trap();  // a refused file closes its reader once
        }
        Plat_VideoDestroy(video);
        return 0;
    }
    PlatVideoInfo info;
    if (!Plat_VideoGetInfo(video, &info) || (!info.hasPicture && !info.hasSound) ||
        (info.hasPicture && (info.width <= 0 || info.height <= 0 || info.width > PLAT_VIDEO_MAX_SIDE ||
                             info.height > PLAT_VIDEO_MAX_SIDE))) {
        __builtin_trap();  // an opened file has a stream, and frames within the limits
    }
    Plat_VideoRun(video);
    std::vector<int16_t> out(size_t(kRenderFrames) * 2);
    int completions = 0;
    const auto deadline = std::chrono::steady_clock::now() + kMaxSeconds;
    while (completions == 0 && std::chrono::steady_clock::now() < deadline) {
        PlatVideoFrame frame;
        if (Plat_VideoTakeFrame(video, &frame)) {
            // Touch the whole frame: the slot must hold width x height pixels.
            uint32_t sum = 0;
            for (int y = 0; y < frame.height; y++) {
                sum += frame.pixels[size_t(y) * size_t(frame.pitch / 4) + size_t(frame.width - 1)];
            }
            (void)sum;
        }
        if (Plat_VideoGetEvent(video) == PLAT_VIDEO_EVENT_COMPLETE) {
            completions++;
        }
        if (info.hasSound) {
            Plat_AudioRender(out.data(), kRenderFrames);
        }
        fuzzvideo_now.fetch_add(kStepMs);
        // The next poll sees what the decoder made of the slots this one freed.
        Plat_VideoSettle(video, kSettleMs);
    }
    if (completions == 1 && Plat_VideoGetEvent(video) != PLAT_VIDEO_EVENT_NONE) {
        __builtin_trap();  // the completion comes once
    }
    Plat_VideoStop(video);
    Plat_VideoDestroy(video);
    if (memory.closes != 1) {
        __builtin_trap();  // destroying the player closes its reader, once
    }
    return 0;
}

}  // namespace

FUZZ_LIVE_ENTRY(TestOneInput)
