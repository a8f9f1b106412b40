// The video player (Video_Play, Video_Update, Video_PollEvent, Video_Stop,
// Video_Release, Video_IsPlaying) with the engine brought up by the program's
// start-up under the tool's profile (sound rendered into memory), in a
// private game folder holding the sample clip and broken files, the
// player's clock driven by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "game/video.h"
#include "game_folder.h"
#include "platform/audio.h"
#include "video_test.h"

namespace {

using tv::DrivenVideoClock;

constexpr const char* kVideoPlayerClip = "LOCAL:screens/intro/sample.avi";

class VideoPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        oldDir_ = new std::filesystem::path(std::filesystem::current_path());
        char pattern[] = "/tmp/tv_video_XXXXXX";
        dir_ = new std::filesystem::path(mkdtemp(pattern));
        std::filesystem::current_path(*dir_);
        tv::ProvideRequiredScripts(".");
        tv::WriteWholeFile("screens/intro/sample.avi", tv::ClipBytes());
        tv::WriteWholeFile("screens/intro/notes.avi", "Notes for the intro, not a video.\n");
        setenv("ALSOFT_DRIVERS", "null", 0);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
    }
    static void TearDownTestSuite() {
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::error_code error;
        std::filesystem::current_path(*oldDir_, error);
        std::filesystem::remove_all(*dir_, error);
        delete dir_;
        delete oldDir_;
    }
    void TearDown() override { Video_Stop(); }

    // Polls as the intro does, the clock a step further each time, until the flag drops.
    static bool UpdateUntilEnd(DrivenVideoClock* clock, uint32_t step) {
        const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Video_Update()) {
                return true;
            }
            clock->Advance(step);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

    static std::filesystem::path* dir_;
    static std::filesystem::path* oldDir_;
};

std::filesystem::path* VideoPlayer::dir_ = nullptr;
std::filesystem::path* VideoPlayer::oldDir_ = nullptr;

TEST_F(VideoPlayer, TheSampleClipPlaysAndTheFlagDropsAfterItsEnd) {
    DrivenVideoClock clock;
    EXPECT_EQ(Video_IsPlaying(), 0);
    ASSERT_EQ(Video_Play(kVideoPlayerClip), 1);
    EXPECT_EQ(Video_IsPlaying(), 1);
    EXPECT_STREQ(Video_GetName(), kVideoPlayerClip);
    EXPECT_EQ(Video_Update(), 1);
    // Half way through it still plays, however far the decoder has come.
    clock.Set(tv::kClipMs / 2);
    EXPECT_EQ(Video_Update(), 1);
    ASSERT_TRUE(UpdateUntilEnd(&clock, 100));
    EXPECT_GE(clock.Now(), tv::kClipMs);
    EXPECT_EQ(Video_IsPlaying(), 0);
    // The end is reported once and the flag stays down.
    clock.Advance(1000);
    EXPECT_EQ(Video_Update(), 0);
    Video_PollEvent();
    EXPECT_EQ(Video_IsPlaying(), 0);
}

TEST_F(VideoPlayer, FilesThatCannotBePlayedGiveZero) {
    const char* names[] = {
        "LOCAL:screens/intro/missing.avi",  // no such file
        "LOCAL:screens/intro/notes.avi",    // not a video
        "LOCAL:screens/intro",              // a folder
        "",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Video_Play(name), 0);
        EXPECT_EQ(Video_IsPlaying(), 0);
        EXPECT_EQ(Video_Update(), 0);
    }
    EXPECT_EQ(Video_Play(nullptr), 0);
}

TEST_F(VideoPlayer, NamesOf260CharactersOrMoreAreRefusedNotCut) {
    // A 259-character name of a copy of the clip, deep in a folder of its own.
    const std::string device = "LOCAL:";
    const std::string tail = "/sample.avi";
    const std::string folder(VIDEO_NAME_SIZE - 1 - device.size() - tail.size(), 'd');
    tv::WriteWholeFile(folder + tail, tv::ClipBytes());
    const std::string longest = device + folder + tail;
    ASSERT_EQ(longest.size(), size_t(VIDEO_NAME_SIZE - 1));
    const struct {
        std::string name;
        int plays;
    } cases[] = {
        {longest, 1},
        // Cut to 259 characters, these would name the copy above.
        {longest + "x", 0},
        {longest + std::string(1000, 'x'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        EXPECT_EQ(Video_Play(c.name.c_str()), c.plays);
        EXPECT_EQ(Video_IsPlaying(), c.plays);
        if (c.plays) {
            EXPECT_EQ(Video_GetName(), c.name);
        }
        Video_Stop();
    }
    std::filesystem::remove_all(folder);
}

TEST_F(VideoPlayer, StopEndsPlaybackAndAnotherPlayStartsAfresh) {
    DrivenVideoClock clock;
    ASSERT_EQ(Video_Play(kVideoPlayerClip), 1);
    clock.Set(400);
    EXPECT_EQ(Video_Update(), 1);
    Video_Stop();
    EXPECT_EQ(Video_IsPlaying(), 0);
    EXPECT_EQ(Video_Update(), 0);
    // Stop and Release without a player do nothing.
    Video_Stop();
    Video_Release();
    clock.Set(0);
    ASSERT_EQ(Video_Play(kVideoPlayerClip), 1);
    // Playing again while one plays replaces it.
    ASSERT_EQ(Video_Play(kVideoPlayerClip), 1);
    ASSERT_TRUE(UpdateUntilEnd(&clock, 250));
    // Releasing a playing player drops the flag with it.
    ASSERT_EQ(Video_Play(kVideoPlayerClip), 1);
    Video_Release();
    EXPECT_EQ(Video_IsPlaying(), 0);
    EXPECT_EQ(Video_Update(), 0);
}

TEST_F(VideoPlayer, DamagedCopiesEndWithTheFlagDown) {
    DrivenVideoClock clock;
    const std::string clip = tv::ClipBytes();
    for (const tv::ClipDamage& damage : tv::kClipDamages) {
        SCOPED_TRACE(damage.name);
        tv::WriteWholeFile("screens/intro/damaged.avi", tv::DamagedClip(clip, damage));
        clock.Set(0);
        if (Video_Play("LOCAL:screens/intro/damaged.avi")) {
            EXPECT_TRUE(UpdateUntilEnd(&clock, 250)) << "did not end";
        }
        EXPECT_EQ(Video_IsPlaying(), 0);
        Video_Stop();
    }
}

TEST_F(VideoPlayer, TheSoundGoesToTheMixersFeed) {
    ASSERT_EQ(Plat_AudioIsOpen(), 1) << "the tool's profile renders sound into memory";
    DrivenVideoClock clock;
    ASSERT_EQ(Video_Play(kVideoPlayerClip), 1);
    // Mixes in steps of the feed's buffer, the clock following, until a
    // fifth of a second of the tone has come out (the decoder's thread may
    // take its time on a loaded machine: the first steps may be silent).
    constexpr int kFrames = PLAT_AUDIO_FEED_FRAMES;
    constexpr int kLoudSteps = PLAT_AUDIO_RATE / 5 / kFrames;
    std::vector<int16_t> out(size_t(kFrames) * 2);
    int loud = 0;
    const auto deadline = std::chrono::steady_clock::now() + tv::kVideoDeadline;
    while (loud < kLoudSteps && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(Plat_AudioRender(out.data(), kFrames), 1);
        double energy = 0.0;
        for (int16_t s : out) {
            energy += double(s) * double(s);
        }
        // The tone's level is far above silence.
        if (std::sqrt(energy / double(out.size())) > 300.0) {
            loud++;
        }
        clock.Advance(uint32_t(kFrames * 1000 / PLAT_AUDIO_RATE));
        Video_Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(loud, kLoudSteps);
}

}  // namespace
