// Video decoding: one container read through a reader, its first video
// stream decoded on a thread of the layer into 32-bit frames and its first
// sound stream resampled into the audio layer's live feed (silent without an
// output). The caller polls; it never waits on the decoder.
//
// A player is made once (Plat_VideoCreate), opens one file, runs, and is
// stopped and destroyed. Frames are due at their timestamps on the player's
// clock, counted from Plat_VideoRun; polling takes the newest frame due and
// skips older ones. The completion event comes once the decoder reached the
// end of the stream (or could read no further) and the clock passed the end
// of the last frame and of the sound decoded.
#pragma once

#include <cstddef>
#include <cstdint>

// Frames larger than this either way are refused: a damaged header would
// otherwise make the decoder ask for gigabytes.
constexpr int PLAT_VIDEO_MAX_SIDE = 4096;
// Frames decoded ahead of the clock; the decoder waits while all are full.
constexpr int PLAT_VIDEO_QUEUE_FRAMES = 4;
// A frame is due at most this long after the one before it, whatever its
// timestamp says, so that a damaged timestamp cannot hold the picture for
// hours; a timestamp going back shows the frame at once.
constexpr uint32_t PLAT_VIDEO_MAX_FRAME_GAP_MS = 1000;
// Sound decoded ahead of the feed (milliseconds); beyond it sound is dropped
// rather than holding the picture up.
constexpr uint32_t PLAT_VIDEO_SOUND_AHEAD_MS = 1000;
// The container header is read from at most this many bytes, and the
// streams' parameters looked for over at most this many microseconds.
constexpr int64_t PLAT_VIDEO_PROBE_BYTES = 1 << 20;
constexpr int64_t PLAT_VIDEO_PROBE_MICROSECONDS = 2000000;

// Where the player reads its file: read returns the bytes read (0 at the
// end), seek sets an absolute position (0 on success), close releases the
// file; size is the file's length in bytes. After Plat_VideoRun, read and
// seek are called on the decoder's thread only.
struct PlatVideoReader {
    void* user;
    int64_t size;
    size_t (*read)(void* user, void* buffer, size_t count);
    int (*seek)(void* user, int64_t position);
    void (*close)(void* user);
};

// A reader over a block in memory (not copied, not freed; the block must
// outlive the player).
struct PlatVideoMemory {
    const uint8_t* data;
    size_t size;
    size_t position;
};
PlatVideoReader Plat_VideoMemoryReader(PlatVideoMemory* memory);

enum PlatVideoEvent : int {
    PLAT_VIDEO_EVENT_NONE = 0,
    PLAT_VIDEO_EVENT_COMPLETE = 1,
};

struct PlatVideoInfo {
    int width;              // of the frames handed out (0 without a picture)
    int height;
    int hasPicture;
    int hasSound;
    double frameInterval;   // seconds between frames as the stream declares them
    double duration;        // seconds, as the container declares it (0 when unknown)
};

// A frame handed out: width x height words of A8R8G8B8 (blue in the low
// byte), top row first, `pitch` bytes a row; due at `time` ms.
struct PlatVideoFrame {
    const uint32_t* pixels;
    int width;
    int height;
    int pitch;
    uint32_t time;
    uint32_t serial;  // counts the frames handed out, from 1
};

// What a player did, for tests and benchmarks.
struct PlatVideoStats {
    uint32_t framesDecoded;
    uint32_t framesShown;    // became the current frame
    uint32_t framesSkipped;  // passed over for a newer frame due
    uint32_t packetsRefused; // the decoder refused them (damaged data)
    uint32_t convertersMade; // picture converters set up (one for each frame size and format met)
    uint64_t soundFrames;    // stereo frames of sound decoded
    uint64_t soundDropped;   // of them, dropped with the feed full
    int decoderEnded;
};

struct PlatVideo;

// The decoder lives in a module of its own (platform/video/videodecoder.h),
// loaded beside the program with the first player. 1 when it is there; else
// 0 with the reason: players can still be made, and each open fails with that
// reason, as an unreadable file's does.
int Plat_VideoDecoderReady(char* error, size_t errorSize);
// A player with nothing open; NULL when out of memory.
PlatVideo* Plat_VideoCreate();
// Reads the container's header and opens the decoders (on the caller's
// thread, bounded by the probe limits above). Takes the reader and closes it
// also on failure. 0 with the reason when nothing in the file can be decoded.
int Plat_VideoOpen(PlatVideo* video, PlatVideoReader reader, char* error, size_t errorSize);
int Plat_VideoGetInfo(PlatVideo* video, PlatVideoInfo* out);
// Starts the clock, the decoder thread and the sound feed (once; later calls do nothing).
int Plat_VideoRun(PlatVideo* video);
// One event per call: PLAT_VIDEO_EVENT_COMPLETE once when playback has ended,
// otherwise PLAT_VIDEO_EVENT_NONE. Frames that fell due meanwhile are taken
// (the newest is kept for Plat_VideoTakeFrame).
int Plat_VideoGetEvent(PlatVideo* video);
// The newest frame due, when it is newer than the last one handed out: 1
// with the frame (valid until the next call that returns 1, or the player's
// end), else 0.
int Plat_VideoTakeFrame(PlatVideo* video, PlatVideoFrame* out);
// Stops the decoding (waits until the decoder thread has finished the packet
// it is on and left the player) and the feed.
void Plat_VideoStop(PlatVideo* video);
// Stops and frees the player; NULL does nothing.
void Plat_VideoDestroy(PlatVideo* video);
void Plat_VideoGetStats(PlatVideo* video, PlatVideoStats* out);
// For callers that step the clock themselves (tests, tools): waits until the
// decoder has filled every free slot and waits for the queue to move, or has
// ended, so that what a step shows does not depend on thread timing. 1 when
// settled, 0 on time-out or when the player is not running. The game never
// calls it: it polls.
int Plat_VideoSettle(PlatVideo* video, uint32_t timeoutMs);
// The player's clock in the player's milliseconds since Plat_VideoRun.
uint32_t Plat_VideoGetTime(PlatVideo* video);

// The clock players read (milliseconds, wrapping); NULL sets the machine's
// steady clock back. Tests and fuzz entries drive their own.
using PlatVideoClockFn = uint32_t (*)();
void Plat_VideoSetClock(PlatVideoClockFn clock);
