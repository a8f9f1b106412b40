// The video decoder module: the FFmpeg-using half of the video layer, built
// as a shared module of its own ("libtessavoor_video.so" beside the
// programs) so that a program that never plays a video never loads FFmpeg's
// libraries. The video layer (platform/video/videomodule.cpp) opens it with
// the first video and reaches it through one table of entry points; the
// module reaches the engine only through the host table it is given.
// A program may also link the decoder in and hand its entry to the layer
// (Plat_VideoLinkDecoder): the fuzz entry does, so that the fuzzer sees the
// decoder's code as its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/audio.h"
#include "platform/video.h"

// The module's file name, looked for in the folder of the running program only.
constexpr const char* PLAT_VIDEO_DECODER_FILE = "libtessavoor_video.so";
// The entry point's name in the module.
constexpr const char* PLAT_VIDEO_DECODER_ENTRY = "PlatVideoDecoder_Entry";
// Raised whenever a table or a record the tables pass changes: a module of
// another build is refused rather than called with records of another shape.
constexpr uint32_t PLAT_VIDEO_DECODER_VERSION = 1;

// A player inside the module (the layer's PlatVideo holds one).
struct PlatVideoDecoder;

// What the module calls in the engine: the audio layer's live feed.
struct PlatVideoHost {
    uint32_t size;  // sizeof(PlatVideoHost)
    int (*audioIsOpen)();
    uint32_t (*audioFeedOpen)(PlatAudioFeed feed);
    void (*audioFeedClose)(uint32_t id);
};

// The module's entry points; each does what the Plat_Video call of the same
// name in platform/video.h says.
struct PlatVideoDecoderApi {
    uint32_t version;  // PLAT_VIDEO_DECODER_VERSION
    uint32_t size;     // sizeof(PlatVideoDecoderApi)
    // sizeof the records the calls fill, checked with the version.
    uint32_t infoSize;
    uint32_t frameSize;
    uint32_t statsSize;
    uint32_t readerSize;
    PlatVideoDecoder* (*create)();
    int (*open)(PlatVideoDecoder* video, PlatVideoReader reader, char* error, size_t errorSize);
    int (*getInfo)(PlatVideoDecoder* video, PlatVideoInfo* out);
    int (*run)(PlatVideoDecoder* video);
    int (*getEvent)(PlatVideoDecoder* video);
    int (*takeFrame)(PlatVideoDecoder* video, PlatVideoFrame* out);
    void (*stop)(PlatVideoDecoder* video);
    void (*destroy)(PlatVideoDecoder* video);
    void (*getStats)(PlatVideoDecoder* video, PlatVideoStats* out);
    int (*settle)(PlatVideoDecoder* video, uint32_t timeoutMs);
    uint32_t (*getTime)(PlatVideoDecoder* video);
    void (*setClock)(PlatVideoClockFn clock);
};

// The module's one exported symbol: its table, with the host's calls kept
// for the module's life (NULL when the host table is not one it knows).
extern "C" const PlatVideoDecoderApi* PlatVideoDecoder_Entry(const PlatVideoHost* host);
using PlatVideoDecoderEntryFn = const PlatVideoDecoderApi* (*)(const PlatVideoHost* host);

// For a program that links the decoder in (a fuzz entry): the video layer
// takes its table from this entry instead of opening the module. Called
// before the first player.
void Plat_VideoLinkDecoder(PlatVideoDecoderEntryFn entry);
