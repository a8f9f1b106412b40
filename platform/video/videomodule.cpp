// The video layer's calls (platform/video.h) over the video decoder module
// (platform/video/videodecoder.h). The module is opened with the first
// player, from the running program's own folder only (platform/module.h),
// and every call goes through its table. Without the module a player still
// comes into being, and its open fails with the reason, as an unreadable
// file's does.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/audio.h"
#include "platform/module.h"
#include "platform/video.h"
#include "platform/video/videodecoder.h"

struct PlatVideo {
    PlatVideoDecoder* decoder;  // NULL when the module could not be had
};

namespace {

// What the module calls back: the audio layer's live feed.
constexpr PlatVideoHost videomodule_host = {
    sizeof(PlatVideoHost),
    Plat_AudioIsOpen,
    Plat_AudioFeedOpen,
    Plat_AudioFeedClose,
};

struct VideoModuleState {
    std::mutex lock;
    bool tried;                        // the module was looked for (once a process)
    PlatVideoDecoderEntryFn linked;    // a decoder linked into the program
    PlatVideoClockFn clock;            // the clock set before the module came
    char reason[512];                  // why there is no module
};

VideoModuleState& VideoModule_State() {
    static VideoModuleState state;
    return state;
}

// The table once the module is loaded; it is never unloaded.
std::atomic<const PlatVideoDecoderApi*> videomodule_api{nullptr};

void VideoModule_Error(char* error, size_t size, const char* text) {
    if (error != nullptr && size > 0) {
        std::snprintf(error, size, "%s", text);
    }
}

/*
VideoModule_Entry: the module's entry from the file beside the program.
*/
PlatVideoDecoderEntryFn VideoModule_Entry(VideoModuleState* state) {
    char why[400];
    void* entry = Plat_ModuleSymbol(PLAT_VIDEO_DECODER_FILE, PLAT_VIDEO_DECODER_ENTRY, why, sizeof(why));
    if (entry == nullptr) {
        std::snprintf(state->reason, sizeof(state->reason), "the video decoder cannot be loaded (%s)", why);
        return nullptr;
    }
    return reinterpret_cast<PlatVideoDecoderEntryFn>(entry);
}

/*
VideoModule_Load: the module's table, looked for once a process (with the
first player); NULL with the reason kept when there is none, or when the
module is of another build than the program (its records would not match).
*/
const PlatVideoDecoderApi* VideoModule_Load() {
    const PlatVideoDecoderApi* api = videomodule_api.load();
    if (api != nullptr) {
        return api;
    }
    VideoModuleState& state = VideoModule_State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.tried) {
        return videomodule_api.load();
    }
    state.tried = true;
    PlatVideoDecoderEntryFn entry = state.linked != nullptr ? state.linked : VideoModule_Entry(&state);
    if (entry == nullptr) {
        return nullptr;
    }
    api = entry(&videomodule_host);
    if (api == nullptr || api->version != PLAT_VIDEO_DECODER_VERSION || api->size != sizeof(PlatVideoDecoderApi) ||
        api->infoSize != sizeof(PlatVideoInfo) || api->frameSize != sizeof(PlatVideoFrame) ||
        api->statsSize != sizeof(PlatVideoStats) || api->readerSize != sizeof(PlatVideoReader)) {
        std::snprintf(state.reason, sizeof(state.reason),
                      "the video decoder belongs to another build of the program (version %u, program's %u)",
                      api != nullptr ? api->version : 0u, PLAT_VIDEO_DECODER_VERSION);
        return nullptr;
    }
    api->setClock(state.clock);
    videomodule_api.store(api);
    return api;
}

// The memory reader's three calls.
size_t VideoModule_MemoryRead(void* user, void* buffer, size_t count) {
    PlatVideoMemory* memory = static_cast<PlatVideoMemory*>(user);
    size_t left = memory->size - memory->position;
    size_t n = count < left ? count : left;
    if (n > 0) {
        std::memcpy(buffer, memory->data + memory->position, n);
    }
    memory->position += n;
    return n;
}

int VideoModule_MemorySeek(void* user, int64_t position) {
    PlatVideoMemory* memory = static_cast<PlatVideoMemory*>(user);
    if (position < 0 || uint64_t(position) > memory->size) {
        return -1;
    }
    memory->position = size_t(position);
    return 0;
}

void VideoModule_MemoryClose(void*) {}

// A player's table: set whenever the player holds a decoder.
const PlatVideoDecoderApi* VideoModule_Api() { return videomodule_api.load(); }

}  // namespace

// --- Interface ----------------------------------------------------------------------

void Plat_VideoLinkDecoder(PlatVideoDecoderEntryFn entry) {
    VideoModuleState& state = VideoModule_State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.linked = entry;
    if (videomodule_api.load() == nullptr) {
        state.tried = false;
    }
}

int Plat_VideoDecoderReady(char* error, size_t errorSize) {
    if (VideoModule_Load() != nullptr) {
        return 1;
    }
    VideoModuleState& state = VideoModule_State();
    std::lock_guard<std::mutex> guard(state.lock);
    VideoModule_Error(error, errorSize, state.reason);
    return 0;
}

PlatVideoReader Plat_VideoMemoryReader(PlatVideoMemory* memory) {
    memory->position = 0;
    return PlatVideoReader{memory, int64_t(memory->size), VideoModule_MemoryRead, VideoModule_MemorySeek,
                           VideoModule_MemoryClose};
}

void Plat_VideoSetClock(PlatVideoClockFn clock) {
    VideoModuleState& state = VideoModule_State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.clock = clock;
    if (const PlatVideoDecoderApi* api = videomodule_api.load()) {
        api->setClock(clock);
    }
}

PlatVideo* Plat_VideoCreate() {
    PlatVideo* video = new (std::nothrow) PlatVideo{nullptr};
    if (video == nullptr) {
        return nullptr;
    }
    if (const PlatVideoDecoderApi* api = VideoModule_Load()) {
        video->decoder = api->create();
        if (video->decoder == nullptr) {
            delete video;
            return nullptr;
        }
    }
    return video;
}

int Plat_VideoOpen(PlatVideo* video, PlatVideoReader reader, char* error, size_t errorSize) {
    if (video == nullptr || video->decoder == nullptr) {
        if (reader.close != nullptr) {
            reader.close(reader.user);
        }
        if (video == nullptr) {
            VideoModule_Error(error, errorSize, "no player");
        } else {
            Plat_VideoDecoderReady(error, errorSize);
        }
        return 0;
    }
    return VideoModule_Api()->open(video->decoder, reader, error, errorSize);
}

int Plat_VideoGetInfo(PlatVideo* video, PlatVideoInfo* out) {
    if (video == nullptr || video->decoder == nullptr) {
        std::memset(out, 0, sizeof(*out));
        return 0;
    }
    return VideoModule_Api()->getInfo(video->decoder, out);
}

int Plat_VideoRun(PlatVideo* video) {
    return video != nullptr && video->decoder != nullptr ? VideoModule_Api()->run(video->decoder) : 0;
}

int Plat_VideoGetEvent(PlatVideo* video) {
    return video != nullptr && video->decoder != nullptr ? VideoModule_Api()->getEvent(video->decoder)
                                                         : PLAT_VIDEO_EVENT_NONE;
}

int Plat_VideoTakeFrame(PlatVideo* video, PlatVideoFrame* out) {
    return video != nullptr && video->decoder != nullptr ? VideoModule_Api()->takeFrame(video->decoder, out) : 0;
}

void Plat_VideoStop(PlatVideo* video) {
    if (video != nullptr && video->decoder != nullptr) {
        VideoModule_Api()->stop(video->decoder);
    }
}

void Plat_VideoDestroy(PlatVideo* video) {
    if (video == nullptr) {
        return;
    }
    if (video->decoder != nullptr) {
        VideoModule_Api()->destroy(video->decoder);
    }
    delete video;
}

void Plat_VideoGetStats(PlatVideo* video, PlatVideoStats* out) {
    if (video == nullptr || video->decoder == nullptr) {
        std::memset(out, 0, sizeof(*out));
        return;
    }
    VideoModule_Api()->getStats(video->decoder, out);
}

int Plat_VideoSettle(PlatVideo* video, uint32_t timeoutMs) {
    return video != nullptr && video->decoder != nullptr ? VideoModule_Api()->settle(video->decoder, timeoutMs) : 0;
}

uint32_t Plat_VideoGetTime(PlatVideo* video) {
    return video != nullptr && video->decoder != nullptr ? VideoModule_Api()->getTime(video->decoder) : 0;
}
