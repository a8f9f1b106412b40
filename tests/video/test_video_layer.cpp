// The platform's video layer on its own: opening, frames and their colours
// at known times, the completion event, skipped frames, refused files, and
// damaged copies of the sample clip, with the player's clock driven by the
// test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "video_test.h"

namespace {

using tv::DrivenVideoClock;

// A reader over a string that counts its closes and checks it is never used after one.
struct VideoLayerSource {
    std::string bytes;
    PlatVideoMemory memory{};
    int closes = 0;
    bool usedAfterClose = false;
};

size_t VideoLayer_Read(void* user, void* buffer, size_t count) {
    auto* source = static_cast<VideoLayerSource*>(user);
    source->usedAfterClose |= source->closes != 0;
    size_t left = source->bytes.size() - source->memory.position;
    size_t n = count < left ? count : left;
    std::memcpy(buffer, source->bytes.data() + source->memory.position, n);
    source->memory.position += n;
    return n;
}

int VideoLayer_Seek(void* user, int64_t position) {
    auto* source = static_cast<VideoLayerSource*>(user);
    source->usedAfterClose |= source->closes != 0;
    if (position < 0 || uint64_t(position) > source->bytes.size()) {
        return -1;
    }
    source->memory.position = size_t(position);
    return 0;
}

void VideoLayer_Close(void* user) { static_cast<VideoLayerSource*>(user)->closes++; }

PlatVideoReader VideoLayer_Reader(VideoLayerSource* source) {
    return PlatVideoReader{source, int64_t(source->bytes.size()), VideoLayer_Read, VideoLayer_Seek, VideoLayer_Close};
}

int VideoLayer_SeekFails(void*, int64_t) { return -1; }

// Polls until the frame due at the clock's time is handed out (the decoder may lag behind the clock).
bool VideoLayer_FrameAt(PlatVideo* video, uint32_t ms, uint32_t interval, PlatVideoFrame* out) {
    const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        PlatVideoFrame frame;
        if (Plat_VideoTakeFrame(video, &frame)) {
            *out = frame;
            if (frame.time + interval > ms) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Steps the clock until the completion event; the number of events seen in `completions`.
bool VideoLayer_RunToEnd(PlatVideo* video, DrivenVideoClock* clock, uint32_t step, int* completions) {
    const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
    *completions = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        PlatVideoFrame frame;
        Plat_VideoTakeFrame(video, &frame);
        if (Plat_VideoGetEvent(video) == PLAT_VIDEO_EVENT_COMPLETE) {
            (*completions)++;
            return true;
        }
        clock->Advance(step);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(VideoLayer, OpensTheSampleClipWithItsPictureAndSound) {
    VideoLayerSource source{tv::ClipBytes()};
    ASSERT_FALSE(source.bytes.empty());
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_NE(video, nullptr);
    char error[128] = "";
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), error, sizeof(error)), 1) << error;
    PlatVideoInfo info;
    ASSERT_EQ(Plat_VideoGetInfo(video, &info), 1);
    EXPECT_EQ(info.width, tv::kClipWidth);
    EXPECT_EQ(info.height, tv::kClipHeight);
    EXPECT_EQ(info.hasPicture, 1);
    EXPECT_EQ(info.hasSound, 1);
    EXPECT_NEAR(info.frameInterval, 1.0 / 30.0, 0.002);
    // Nothing runs before Run: no frame, no event.
    PlatVideoFrame frame;
    EXPECT_EQ(Plat_VideoTakeFrame(video, &frame), 0);
    EXPECT_EQ(Plat_VideoGetEvent(video), PLAT_VIDEO_EVENT_NONE);
    EXPECT_EQ(source.closes, 0);
    Plat_VideoDestroy(video);
    EXPECT_EQ(source.closes, 1);
    EXPECT_FALSE(source.usedAfterClose);
}

TEST(VideoLayer, FramesHaveTheClipsColoursAtKnownTimesTopRowFirst) {
    DrivenVideoClock clock;
    VideoLayerSource source{tv::ClipBytes()};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
    ASSERT_EQ(Plat_VideoRun(video), 1);
    uint32_t lastSerial = 0;
    for (const tv::ClipColours& expected : tv::kClipColours) {
        SCOPED_TRACE(expected.ms);
        clock.Set(expected.ms);
        PlatVideoFrame frame{};
        ASSERT_TRUE(VideoLayer_FrameAt(video, expected.ms, 34, &frame)) << "no frame came";
        EXPECT_LE(frame.time, expected.ms);
        EXPECT_GT(frame.serial, lastSerial);
        lastSerial = frame.serial;
        ASSERT_EQ(frame.width, tv::kClipWidth);
        ASSERT_EQ(frame.height, tv::kClipHeight);
        ASSERT_EQ(frame.pitch, tv::kClipWidth * 4);
        int top[3], bottom[3];
        tv::PixelColour(frame.pixels[(tv::kClipHeight / 4) * tv::kClipWidth + tv::kClipWidth / 2], top);
        tv::PixelColour(frame.pixels[(tv::kClipHeight * 3 / 4) * tv::kClipWidth + tv::kClipWidth / 2], bottom);
        EXPECT_TRUE(tv::ColourNear(top, expected.top));
        EXPECT_TRUE(tv::ColourNear(bottom, expected.bottom));
        // The same frame is handed out once.
        EXPECT_EQ(Plat_VideoTakeFrame(video, &frame), 0);
    }
    Plat_VideoDestroy(video);
}

// Players one after another (the later ones convert with the converter an
// earlier one left) hand out the same frames, pixel for pixel, at the same times.
TEST(VideoLayer, PlayersOneAfterAnotherHandOutTheSameFrames) {
    DrivenVideoClock clock;
    std::vector<std::vector<uint32_t>> played[2];
    for (auto& frames : played) {
        clock.Set(0);
        VideoLayerSource source{tv::ClipBytes()};
        PlatVideo* video = Plat_VideoCreate();
        ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
        ASSERT_EQ(Plat_VideoRun(video), 1);
        int completions = 0;
        while (completions == 0) {
            ASSERT_EQ(Plat_VideoSettle(video, 10000), 1);
            clock.Advance(100);
            PlatVideoFrame frame;
            if (Plat_VideoTakeFrame(video, &frame)) {
                std::vector<uint32_t> pixels{frame.time};
                for (int y = 0; y < frame.height; y++) {
                    const uint32_t* row = frame.pixels + size_t(y) * size_t(frame.pitch / 4);
                    pixels.insert(pixels.end(), row, row + frame.width);
                }
                frames.push_back(std::move(pixels));
            }
            completions += Plat_VideoGetEvent(video) == PLAT_VIDEO_EVENT_COMPLETE ? 1 : 0;
        }
        Plat_VideoDestroy(video);
    }
    EXPECT_GE(played[0].size(), size_t(tv::kClipMs / 100 - 1));
    EXPECT_TRUE(played[0] == played[1]);
}

// Players running at the same time each decode their own clip to its end;
// then each stops and goes while the other is still open.
TEST(VideoLayer, PlayersAtTheSameTimeEachPlayTheirClipToItsEnd) {
    DrivenVideoClock clock;
    VideoLayerSource sources[3] = {{tv::ClipBytes()}, {tv::ClipBytes()}, {tv::ClipBytes()}};
    PlatVideo* videos[3];
    for (int i = 0; i < 3; i++) {
        videos[i] = Plat_VideoCreate();
        ASSERT_EQ(Plat_VideoOpen(videos[i], VideoLayer_Reader(&sources[i]), nullptr, 0), 1);
        ASSERT_EQ(Plat_VideoRun(videos[i]), 1);
    }
    int completions[3] = {0, 0, 0};
    for (int step = 0; step < tv::kClipFrames && completions[0] + completions[1] + completions[2] < 3; step++) {
        clock.Advance(1000);
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(Plat_VideoSettle(videos[i], 10000), 1);
            PlatVideoFrame frame;
            Plat_VideoTakeFrame(videos[i], &frame);
            completions[i] += Plat_VideoGetEvent(videos[i]) == PLAT_VIDEO_EVENT_COMPLETE ? 1 : 0;
        }
    }
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(completions[i], 1);
        PlatVideoStats stats;
        Plat_VideoGetStats(videos[i], &stats);
        EXPECT_EQ(stats.framesDecoded, uint32_t(tv::kClipFrames));
        Plat_VideoDestroy(videos[i]);
        EXPECT_EQ(sources[i].closes, 1);
        EXPECT_FALSE(sources[i].usedAfterClose);
    }
}

TEST(VideoLayer, CompletesOnceAfterTheLastFrameAndTheSound) {
    DrivenVideoClock clock;
    VideoLayerSource source{tv::ClipBytes()};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
    ASSERT_EQ(Plat_VideoRun(video), 1);
    // Before the end of the clip the decoder may have finished, but playback has not.
    clock.Set(tv::kClipMs - 100);
    const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
    PlatVideoStats stats{};
    while (std::chrono::steady_clock::now() < deadline) {
        PlatVideoFrame frame;
        Plat_VideoTakeFrame(video, &frame);
        Plat_VideoGetStats(video, &stats);
        if (stats.decoderEnded) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(stats.decoderEnded, 1);
    EXPECT_EQ(Plat_VideoGetEvent(video), PLAT_VIDEO_EVENT_NONE);
    EXPECT_EQ(stats.framesDecoded, uint32_t(tv::kClipFrames));
    // Three seconds of sound at the mixer's rate (the coder adds a few ms of padding).
    EXPECT_GE(stats.soundFrames, uint64_t(PLAT_AUDIO_RATE) * 3 - PLAT_AUDIO_RATE / 100);
    EXPECT_LE(stats.soundFrames, uint64_t(PLAT_AUDIO_RATE) * 3 + PLAT_AUDIO_RATE / 5);
    EXPECT_EQ(stats.packetsRefused, 0u);
    clock.Set(tv::kClipMs + 300);
    EXPECT_EQ(Plat_VideoGetEvent(video), PLAT_VIDEO_EVENT_COMPLETE);
    EXPECT_EQ(Plat_VideoGetEvent(video), PLAT_VIDEO_EVENT_NONE);
    Plat_VideoDestroy(video);
}

TEST(VideoLayer, AClockAheadOfTheDecoderSkipsToTheNewestFrame) {
    DrivenVideoClock clock;
    VideoLayerSource source{tv::ClipBytes()};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
    ASSERT_EQ(Plat_VideoRun(video), 1);
    clock.Set(60000);
    int completions = 0;
    ASSERT_TRUE(VideoLayer_RunToEnd(video, &clock, 0, &completions));
    // The poll that brought the completion may also have made the last frame
    // the current one (the decoder ended between the take and the poll):
    // take it, so that every decoded frame has been shown or skipped.
    PlatVideoFrame last;
    Plat_VideoTakeFrame(video, &last);
    PlatVideoStats stats;
    Plat_VideoGetStats(video, &stats);
    EXPECT_EQ(stats.framesDecoded, uint32_t(tv::kClipFrames));
    EXPECT_EQ(stats.framesShown + stats.framesSkipped, stats.framesDecoded);
    EXPECT_GT(stats.framesSkipped, 0u);
    Plat_VideoDestroy(video);
}

// With the clock stepped by the caller, settling after each step waits for
// the decoder to fill the slots the step freed: every step hands out a new
// frame and decodes more, until the end of the clip, whatever the threads' timing.
TEST(VideoLayer, SettlingAfterEachStepMakesSteppedPlaybackRepeatable) {
    DrivenVideoClock clock;
    VideoLayerSource source{tv::ClipBytes()};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
    EXPECT_EQ(Plat_VideoSettle(video, 10), 0);  // not running yet
    ASSERT_EQ(Plat_VideoRun(video), 1);
    ASSERT_EQ(Plat_VideoSettle(video, 10000), 1);
    PlatVideoStats stats;
    Plat_VideoGetStats(video, &stats);
    const uint32_t ahead = stats.framesDecoded;
    EXPECT_GE(ahead, uint32_t(PLAT_VIDEO_QUEUE_FRAMES));
    EXPECT_LT(ahead, uint32_t(tv::kClipFrames));
    // Without a step nothing is freed, so the decoder stays where it waits.
    ASSERT_EQ(Plat_VideoSettle(video, 10000), 1);
    Plat_VideoGetStats(video, &stats);
    EXPECT_EQ(stats.framesDecoded, ahead);
    uint32_t before = stats.framesDecoded;
    int steps = 0;
    while (!stats.decoderEnded && steps < tv::kClipFrames) {
        clock.Advance(tv::kClipMs);  // every frame decoded is due
        PlatVideoFrame frame;
        ASSERT_EQ(Plat_VideoTakeFrame(video, &frame), 1) << "step " << steps;
        ASSERT_EQ(Plat_VideoSettle(video, 10000), 1) << "step " << steps;
        Plat_VideoGetStats(video, &stats);
        EXPECT_GT(stats.framesDecoded, before) << "step " << steps;
        before = stats.framesDecoded;
        steps++;
    }
    EXPECT_EQ(stats.decoderEnded, 1);
    EXPECT_EQ(stats.framesDecoded, uint32_t(tv::kClipFrames));
    Plat_VideoDestroy(video);
}

TEST(VideoLayer, FilesWithNothingToDecodeAreRefusedAndTheirReaderClosedOnce) {
    const std::string clip = tv::ClipBytes();
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "This is not a video.\n"},
        {"the first 64 bytes", clip.substr(0, 64)},
        {"a RIFF form of another kind", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(28, '\0')},
        {"a picture", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0')},
        {"an AVI's RIFF form with nothing in it", std::string("RIFF\4\0\0\0AVI ", 12)},
        {"an AVI's RIFF form with zeros for its header list", std::string("RIFF\x44\0\0\0AVI ", 12) + std::string(64, '\0')},
        {"the sample clip behind a reader that cannot seek back", clip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoLayerSource source{c.bytes};
        PlatVideoReader reader = VideoLayer_Reader(&source);
        if (c.bytes == clip) {
            reader.seek = VideoLayer_SeekFails;
        }
        PlatVideo* video = Plat_VideoCreate();
        char error[128] = "";
        EXPECT_EQ(Plat_VideoOpen(video, reader, error, sizeof(error)), 0);
        EXPECT_STRNE(error, "");
        EXPECT_EQ(source.closes, 1);
        EXPECT_EQ(Plat_VideoRun(video), 0);
        EXPECT_EQ(Plat_VideoGetEvent(video), PLAT_VIDEO_EVENT_NONE);
        Plat_VideoDestroy(video);
        EXPECT_EQ(source.closes, 1);
        EXPECT_FALSE(source.usedAfterClose);
    }
}

// A reader without a seek has its file's kind probed from the bytes read;
// the sample clip plays alike either way, to its last frame and sound.
TEST(VideoLayer, TheSampleClipPlaysAlikeWithAndWithoutASeekingReader) {
    DrivenVideoClock clock;
    PlatVideoInfo infos[2];
    PlatVideoStats stats[2];
    for (int seeks = 0; seeks < 2; seeks++) {
        SCOPED_TRACE(seeks ? "seeking" : "not seeking");
        clock.Set(0);
        VideoLayerSource source{tv::ClipBytes()};
        PlatVideoReader reader = VideoLayer_Reader(&source);
        if (!seeks) {
            reader.seek = nullptr;
        }
        PlatVideo* video = Plat_VideoCreate();
        char error[128] = "";
        ASSERT_EQ(Plat_VideoOpen(video, reader, error, sizeof(error)), 1) << error;
        ASSERT_EQ(Plat_VideoGetInfo(video, &infos[seeks]), 1);
        ASSERT_EQ(Plat_VideoRun(video), 1);
        int completions = 0;
        while (completions == 0) {
            ASSERT_EQ(Plat_VideoSettle(video, 10000), 1);
            clock.Advance(tv::kClipMs);
            PlatVideoFrame frame;
            Plat_VideoTakeFrame(video, &frame);
            completions += Plat_VideoGetEvent(video) == PLAT_VIDEO_EVENT_COMPLETE ? 1 : 0;
        }
        Plat_VideoGetStats(video, &stats[seeks]);
        Plat_VideoDestroy(video);
        EXPECT_EQ(source.closes, 1);
    }
    for (const PlatVideoInfo& info : infos) {
        EXPECT_EQ(info.width, tv::kClipWidth);
        EXPECT_EQ(info.height, tv::kClipHeight);
        EXPECT_EQ(info.hasPicture, 1);
        EXPECT_EQ(info.hasSound, 1);
    }
    EXPECT_EQ(infos[0].frameInterval, infos[1].frameInterval);
    EXPECT_EQ(stats[0].framesDecoded, uint32_t(tv::kClipFrames));
    EXPECT_EQ(stats[1].framesDecoded, uint32_t(tv::kClipFrames));
    EXPECT_EQ(stats[0].soundFrames, stats[1].soundFrames);
    EXPECT_EQ(stats[0].packetsRefused, stats[1].packetsRefused);
}

TEST(VideoLayer, APlayerHoldsOneFile) {
    VideoLayerSource first{tv::ClipBytes()}, second{tv::ClipBytes()};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&first), nullptr, 0), 1);
    EXPECT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&second), nullptr, 0), 0);
    EXPECT_EQ(second.closes, 1);
    Plat_VideoDestroy(video);
    EXPECT_EQ(first.closes, 1);
}

TEST(VideoLayer, DamagedCopiesEitherAreRefusedOrPlayToTheirEnd) {
    DrivenVideoClock clock;
    const std::string clip = tv::ClipBytes();
    for (const tv::ClipDamage& damage : tv::kClipDamages) {
        SCOPED_TRACE(damage.name);
        clock.Set(0);
        VideoLayerSource source{tv::DamagedClip(clip, damage)};
        PlatVideo* video = Plat_VideoCreate();
        if (Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0)) {
            ASSERT_EQ(Plat_VideoRun(video), 1);
            int completions = 0;
            EXPECT_TRUE(VideoLayer_RunToEnd(video, &clock, 250, &completions)) << "did not end";
            EXPECT_EQ(completions, 1);
            PlatVideoStats stats;
            Plat_VideoGetStats(video, &stats);
            EXPECT_LE(stats.framesDecoded, uint32_t(tv::kClipFrames) * 2);
        }
        Plat_VideoDestroy(video);
        EXPECT_EQ(source.closes, 1);
        EXPECT_FALSE(source.usedAfterClose);
    }
}

// A picture stream whose frames carry no size of their own decodes at the
// size its header declares, the narrowest and flattest included, whose rows
// are shorter than the converter's widest stores: every frame is handed out
// whole at that size, and nothing is written past the frame.
TEST(VideoLayer, FramesAtTheSizeTheStreamHeaderDeclaresAreHandedOutWhole) {
    struct DeclaredSize {
        int32_t width, height;
    };
    const DeclaredSize sizes[] = {{1, 120}, {3, 120}, {7, 5}, {160, 1}, {1, 1}, {2, 240}, {17, 33}};
    const std::string clip = tv::ClipBytes();
    // The picture stream's format block: a bitmap header whose width and height follow its size word.
    std::string sizeless = clip;
    const size_t format = sizeless.find("strf");
    ASSERT_NE(format, std::string::npos);
    // The frames' own size headers (start code 00 00 01 20) become user data (00 00 01 B2), which the decoder skips.
    const std::string header("\0\0\1\x20", 4);
    int headers = 0;
    for (size_t at = sizeless.find(header); at != std::string::npos; at = sizeless.find(header, at + 4)) {
        sizeless[at + 3] = static_cast<char>(0xB2);
        headers++;
    }
    ASSERT_GT(headers, 0);
    for (const DeclaredSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        DrivenVideoClock clock;
        VideoLayerSource source{sizeless};
        std::memcpy(&source.bytes[format + 12], &size.width, 4);
        std::memcpy(&source.bytes[format + 16], &size.height, 4);
        PlatVideo* video = Plat_VideoCreate();
        ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
        PlatVideoInfo info;
        ASSERT_EQ(Plat_VideoGetInfo(video, &info), 1);
        ASSERT_EQ(info.width, size.width);
        ASSERT_EQ(info.height, size.height);
        ASSERT_EQ(Plat_VideoRun(video), 1);
        // Every frame through to the end.
        int frames = 0;
        const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
        while (Plat_VideoGetEvent(video) != PLAT_VIDEO_EVENT_COMPLETE && std::chrono::steady_clock::now() < deadline) {
            PlatVideoFrame frame;
            if (Plat_VideoTakeFrame(video, &frame)) {
                ASSERT_EQ(frame.width, size.width);
                ASSERT_EQ(frame.height, size.height);
                ASSERT_GE(frame.pitch, size.width * 4);
                frames++;
            }
            clock.Advance(34);
            Plat_VideoSettle(video, 250);
        }
        EXPECT_GE(frames, tv::kClipFrames / 2);
        PlatVideoStats stats;
        Plat_VideoGetStats(video, &stats);
        EXPECT_EQ(stats.framesDecoded, uint32_t(tv::kClipFrames));
        Plat_VideoDestroy(video);
        EXPECT_EQ(source.closes, 1);
    }
}

TEST(VideoLayer, StoppingMidwayEndsTheDecoderAtOnce) {
    DrivenVideoClock clock;
    VideoLayerSource source{tv::ClipBytes()};
    PlatVideo* video = Plat_VideoCreate();
    ASSERT_EQ(Plat_VideoOpen(video, VideoLayer_Reader(&source), nullptr, 0), 1);
    ASSERT_EQ(Plat_VideoRun(video), 1);
    // The clock stands at 0: the decoder fills its queue and waits for slots.
    Plat_VideoStop(video);
    PlatVideoStats stats;
    Plat_VideoGetStats(video, &stats);
    EXPECT_LE(stats.framesDecoded, uint32_t(PLAT_VIDEO_QUEUE_FRAMES + 2));
    Plat_VideoDestroy(video);
    EXPECT_EQ(source.closes, 1);
}

}  // namespace
