// Opening a clip and converting its pictures: the sample clip opened from
// its stream headers declares its length and frame rate; a clip whose frames
// keep one size and format sets up one picture converter for all of them,
// whatever the size (an odd width makes the conversion library change its
// own settings, which must not make a new converter for every frame), and a
// player after it with the same clip starts from the one the first left.
#include <cstring>
#include <string>

#include "video_test.h"

namespace {

// Plays a clip through to its completion; the player's statistics at the end.
PlatVideoStats PlayToTheEnd(const std::string& bytes, int32_t width, int32_t height) {
    tv::DrivenVideoClock clock;
    PlatVideoMemory memory{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0};
    PlatVideo* video = Plat_VideoCreate();
    PlatVideoStats stats{};
    EXPECT_EQ(Plat_VideoOpen(video, Plat_VideoMemoryReader(&memory), nullptr, 0), 1);
    PlatVideoInfo info;
    EXPECT_EQ(Plat_VideoGetInfo(video, &info), 1);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(Plat_VideoRun(video), 1);
    const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
    while (Plat_VideoGetEvent(video) != PLAT_VIDEO_EVENT_COMPLETE && std::chrono::steady_clock::now() < deadline) {
        PlatVideoFrame frame;
        Plat_VideoTakeFrame(video, &frame);
        clock.Advance(34);
        Plat_VideoSettle(video, 250);
    }
    Plat_VideoGetStats(video, &stats);
    Plat_VideoDestroy(video);
    return stats;
}

}  // namespace

TEST(VideoConverter, OneConverterServesEveryFrameOfAClip) {
    const std::string clip = tv::ClipBytes();
    // The clip as it is, then with the picture stream declaring other sizes
    // (the frames' own size headers made into user data, so that the
    // declared size holds), odd widths and heights among them.
    std::string sizeless = clip;
    const size_t format = sizeless.find("strf");
    ASSERT_NE(format, std::string::npos);
    const std::string header("\0\0\1\x20", 4);
    for (size_t at = sizeless.find(header); at != std::string::npos; at = sizeless.find(header, at + 4)) {
        sizeless[at + 3] = static_cast<char>(0xB2);
    }
    struct Case {
        int32_t width, height;
        bool declared;
    };
    const Case cases[] = {{tv::kClipWidth, tv::kClipHeight, false}, {3, 120, true}, {17, 33, true}, {160, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string bytes = c.declared ? sizeless : clip;
        if (c.declared) {
            std::memcpy(&bytes[format + 12], &c.width, 4);
            std::memcpy(&bytes[format + 16], &c.height, 4);
        }
        const PlatVideoStats first = PlayToTheEnd(bytes, c.width, c.height);
        EXPECT_EQ(first.framesDecoded, uint32_t(tv::kClipFrames));
        EXPECT_LE(first.convertersMade, 1u);
        // The same clip again: the converter the first player left is taken as it is.
        const PlatVideoStats again = PlayToTheEnd(bytes, c.width, c.height);
        EXPECT_EQ(again.framesDecoded, uint32_t(tv::kClipFrames));
        EXPECT_EQ(again.convertersMade, 0u);
    }
}

// Opened from its stream headers alone, the sample clip still declares its
// length (90 frames at 30 a second) and its frame interval.
TEST(VideoOpening, TheSampleClipDeclaresItsLengthAndFrameRate) {
    const std::string clip = tv::ClipBytes();
    PlatVideoMemory memory{reinterpret_cast<const uint8_t*>(clip.data()), clip.size(), 0};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, Plat_VideoMemoryReader(&memory), nullptr, 0), 1);
    PlatVideoInfo info;
    ASSERT_EQ(Plat_VideoGetInfo(video, &info), 1);
    EXPECT_EQ(info.hasPicture, 1);
    EXPECT_EQ(info.hasSound, 1);
    EXPECT_NEAR(info.duration, tv::kClipMs / 1000.0, 0.05);
    EXPECT_NEAR(info.frameInterval, 1.0 / 30.0, 0.001);
    Plat_VideoDestroy(video);
}
