// Video tests: the sample clip and its known colours, mutated copies of it,
// and a clock the tests drive in place of the machine's.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/video.h"
#include "temp_dir.h"

namespace tv {

// The committed clip as scripts/make_sample_video.py makes it: 160x120, 30
// frames a second, 90 frames, a 440 Hz tone; each second a colour over the
// top half and one over the bottom half.
constexpr int kClipWidth = 160;
constexpr int kClipHeight = 120;
constexpr int kClipFrames = 90;
constexpr uint32_t kClipMs = 3000;

struct ClipColours {
    uint32_t ms;  // a time inside the second
    uint8_t top[3];
    uint8_t bottom[3];
};
constexpr ClipColours kClipColours[] = {
    {500, {255, 0, 0}, {0, 0, 255}},
    {1500, {0, 255, 0}, {0, 0, 0}},
    {2500, {255, 255, 255}, {128, 128, 128}},
};
// Lossy coding moves a flat colour by a few steps.
constexpr int kColourTolerance = 16;

inline std::string ClipBytes() { return ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/screens/intro/sample.avi"); }

// The player's clock while a test drives it.
inline std::atomic<uint32_t>& VideoTestNow() {
    static std::atomic<uint32_t> now{0};
    return now;
}
inline uint32_t VideoTestClock() { return VideoTestNow().load(); }

// Drives the clock for a test's life, and gives the machine's back at its end.
struct DrivenVideoClock {
    explicit DrivenVideoClock(uint32_t start = 0) {
        VideoTestNow().store(start);
        Plat_VideoSetClock(VideoTestClock);
    }
    ~DrivenVideoClock() { Plat_VideoSetClock(nullptr); }
    void Set(uint32_t ms) { VideoTestNow().store(ms); }
    void Advance(uint32_t ms) { VideoTestNow().fetch_add(ms); }
    uint32_t Now() const { return VideoTestNow().load(); }
};

// Deadline of the loops that wait for the decoder's thread (a failure, never a measured time).
constexpr std::chrono::seconds kVideoDeadline{120};

// A damaged copy of the clip: cut to a length (bytes, or thousandths of
// the clip; 0 keeps it whole), then every n-th byte from a point on
// (thousandths of the clip) XOR-ed with a mask.
struct ClipDamage {
    const char* name;
    size_t keepBytes;
    int keepPermille;
    int flipFromPermille;
    size_t flipEvery;  // 0: none
    uint8_t flipMask;
};
constexpr ClipDamage kClipDamages[] = {
    {"header only", 256, 0, 0, 0, 0},
    {"a quarter", 0, 250, 0, 0, 0},
    {"half", 0, 500, 0, 0, 0},
    {"without the index", 0, 970, 0, 0, 0},
    {"header flipped", 0, 0, 0, 7, 0xFF},
    {"stream headers flipped", 0, 0, 3, 31, 0x5A},
    {"frames flipped sparsely", 0, 0, 60, 997, 0x01},
    {"frames flipped densely", 0, 0, 60, 13, 0x80},
    {"index flipped", 0, 0, 970, 5, 0xFF},
    {"cut and flipped", 0, 600, 120, 101, 0x33},
};

inline std::string DamagedClip(const std::string& clip, const ClipDamage& damage) {
    std::string bytes = clip;
    size_t keep = damage.keepBytes != 0 ? damage.keepBytes : bytes.size() * size_t(damage.keepPermille) / 1000;
    if (keep != 0 && keep < bytes.size()) {
        bytes.resize(keep);
    }
    const size_t from = clip.size() * size_t(damage.flipFromPermille) / 1000;
    for (size_t i = from; damage.flipEvery != 0 && i < bytes.size(); i += damage.flipEvery) {
        bytes[i] = static_cast<char>(static_cast<uint8_t>(bytes[i]) ^ damage.flipMask);
    }
    return bytes;
}

// A 32-bit frame pixel's red, green and blue.
inline void PixelColour(uint32_t pixel, int out[3]) {
    out[0] = static_cast<int>((pixel >> 16) & 0xFF);
    out[1] = static_cast<int>((pixel >> 8) & 0xFF);
    out[2] = static_cast<int>(pixel & 0xFF);
}

inline ::testing::AssertionResult ColourNear(const int got[3], const uint8_t want[3]) {
    for (int i = 0; i < 3; i++) {
        if (got[i] < want[i] - kColourTolerance || got[i] > want[i] + kColourTolerance) {
            return ::testing::AssertionFailure() << "colour (" << got[0] << ", " << got[1] << ", " << got[2]
                                                 << "), expected near (" << int(want[0]) << ", " << int(want[1])
                                                 << ", " << int(want[2]) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tv
