// What reaches the loopback mix: a one-shot ends, a source on the right is
// louder on the right, volume scales the signal, decoded MP3 is heard.
#include <chrono>
#include "engine_start.h"
#include <thread>

#include "sound_test.h"

TEST_F(SoundTest, AOneShotToneRendersThenFallsSilent) {
    ASSERT_NE(AddTone("tone", 16, 1, 2205), nullptr);  // 50 ms
    Sound_PlaySample(nullptr, 0, "tone");
    std::vector<int16_t> first = Render(1470);
    EXPECT_GT(tv::Rms(first, 0), 1000.0);
    EXPECT_GT(tv::Rms(first, 1), 1000.0);
    // The tone is 2205 frames long: the first block of 1470 is all tone, this one holds the last
    // 735 and then silence. The update that follows frees the node of the finished voice.
    Render(1470);
    Sound_UpdateAll();
    EXPECT_EQ(Sound_GetPlayingNodes(), nullptr);
    std::vector<int16_t> after = Render(1470);
    EXPECT_LT(tv::Rms(after, 0), 1.0);
    EXPECT_LT(tv::Rms(after, 1), 1.0);
}

TEST_F(SoundTest, ASoundOnTheRightIsLouderOnTheRight) {
    ASSERT_NE(AddTone("mono", 16, 1, 44100), nullptr);
    ASSERT_NE(AddTone("stereo", 16, 2, 44100), nullptr);
    const struct {
        const char* name;
        const char* sample;
        int32_t flags;
        float pan;
    } cases[] = {
        {"positioned_right", "mono", SOUND_LOOPED | SOUND_3D, 0.0f},
        {"mono_panned_right", "mono", SOUND_LOOPED, 1.0f},
        {"stereo_panned_right", "stereo", SOUND_LOOPED, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Panning a stereo sample depends on the platform's audio, so that case is skipped where
        // it is not available.
        if (std::strcmp(c.sample, "stereo") == 0 && !Plat_AudioStereoPanAvailable()) {
            continue;
        }
        SoundHandle handle;
        SoundHandle_Open(c.sample, &handle, c.flags);
        handle.params.maxDistance = 50.0;
        handle.params.minDistance = 1.0;
        // Pan and position are set in all three cases and the flags decide which one counts. The
        // positioned case has pan 0, so its difference comes from the position; the other two lack
        // SOUND_3D, so theirs comes from the pan.
        handle.params.pan = c.pan;
        handle.params.position = Vec3d{4.0 * 4096.0, 0.0, 0.0};  // 4 m to the right
        SoundHandle_Play(&handle);
        Render(1470);
        std::vector<int16_t> mix = Render(4410);
        double left = tv::Rms(mix, 0);
        double right = tv::Rms(mix, 1);
        EXPECT_GT(right, 100.0);
        EXPECT_GT(right, left * 1.5) << "left " << left << " right " << right;
        // Without this the loop would still be in the mix when the next case is measured.
        Sound_StopAll();
    }
}

TEST_F(SoundTest, LoudnessFallsAsTheMinimumOverTheDistance) {
    // Full loudness within the minimum distance, minimum / distance beyond it.
    ASSERT_NE(AddTone("tone", 16, 1, 44100), nullptr);
    // Loudness of the looping mono tone straight ahead at `metres`.
    auto LoudnessAt = [this](SoundTest*, SoundHandle* handle, double metres) {
        // Positions have 4096 units to the metre, while minDistance and maxDistance are in metres.
        // Straight ahead is the y axis, and both channels are added up for one loudness.
        handle->params.position = Vec3d{0.0, metres * 4096.0, 0.0};
        // From the second call on this refreshes the running voice, which carries the new distance
        // to it.
        SoundHandle_Play(handle);
        Render(2940);  // let the mixer's gain ramp settle
        std::vector<int16_t> mix = Render(4410);
        return tv::Rms(mix, 0) + tv::Rms(mix, 1);
    };
    const struct {
        double minimum;
        double maximum;
    } cases[] = {{1.0, 100.0}, {0.5, 100.0}, {4.0, 1000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        SoundHandle handle;
        SoundHandle_Open("tone", &handle, SOUND_LOOPED | SOUND_3D);
        handle.params.minDistance = c.minimum;
        handle.params.maxDistance = c.maximum;
        // The loudness at the minimum distance is the reference, so the checks compare ratios and
        // do not depend on the level of the tone. With a minimum of 4 m they measure at 2 m (still
        // full), 8 m (4 / 8 = 0.5) and 40 m (4 / 40 = 0.1).
        double full = LoudnessAt(this, &handle, c.minimum);
        ASSERT_GT(full, 1000.0);
        EXPECT_NEAR(LoudnessAt(this, &handle, c.minimum * 0.5) / full, 1.0, 0.03);
        EXPECT_NEAR(LoudnessAt(this, &handle, c.minimum * 2.0) / full, 0.5, 0.03);
        EXPECT_NEAR(LoudnessAt(this, &handle, c.minimum * 10.0) / full, 0.1, 0.01);
        Sound_StopAll();
    }
    // A minimum of 0 stands for 2 % of the maximum.
    SoundHandle handle;
    SoundHandle_Open("tone", &handle, SOUND_LOOPED | SOUND_3D);
    handle.params.minDistance = 0.0;
    handle.params.maxDistance = 100.0;
    // 2 % of 100 m is 2 m, so 2 m is the reference, 1 m lies within it and 20 m gives 2 / 20 =
    // 0.1.
    double full = LoudnessAt(this, &handle, 2.0);
    EXPECT_NEAR(LoudnessAt(this, &handle, 1.0) / full, 1.0, 0.03);
    EXPECT_NEAR(LoudnessAt(this, &handle, 20.0) / full, 0.1, 0.01);
    Sound_StopAll();
}

TEST_F(SoundTest, HalfTheVolumeHalvesTheSignal) {
    ASSERT_NE(AddTone("tone", 16, 2, 44100), nullptr);
    SoundHandle handle;
    SoundHandle_Open("tone", &handle, SOUND_LOOPED);
    SoundHandle_Play(&handle);
    Render(1470);  // let the mixer's gain ramp settle
    double full = tv::Rms(Render(4410), 0);
    handle.params.volume = 0.5f;
    SoundHandle_Play(&handle);
    // The voice runs on, so its gain moves from the old volume to the new one during this block,
    // which is not measured.
    Render(1470);
    double half = tv::Rms(Render(4410), 0);
    ASSERT_GT(full, 1000.0);
    EXPECT_NEAR(half / full, 0.5, 0.05);
}

TEST_F(SoundTest, TheSampleMusicDecodesAndIsHeard) {
    std::string bytes = tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/common/sounds/game_music.mp3");
    ASSERT_GT(bytes.size(), 1000u);
    SoundSampleData* music = AddMember("LOCAL:common/sounds/game_music.mp3", bytes);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->kind, SOUND_KIND_MP3);
    EXPECT_GT(Sound_GetSampleLength(music), 0.5f);
    SoundHandle handle;
    SoundHandle_Open("game_music", &handle, SOUND_LOOPED | SOUND_MUSIC);
    SoundHandle_Play(&handle);
    Render(1470);
    std::vector<int16_t> mix = Render(4410);
    EXPECT_GT(tv::Rms(mix, 0) + tv::Rms(mix, 1), 500.0);
}

TEST_F(SoundTest, ALooseMp3IsStreamedWithItsLength) {
    tv::WriteWholeFile("snd/tune.mp3",
                       tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/common/sounds/game_music.mp3"));
    // Loaded as a loose file from a folder, the same MP3 becomes a stream, while as an added
    // member it is SOUND_KIND_MP3.
    SoundRes_LoadFolder("LOCAL:snd");
    SoundSampleData* tune = Sound_FindSample("tune");
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune->kind, SOUND_KIND_MP3_STREAM);
    EXPECT_NEAR(Sound_GetSampleLength(tune), 8.0f, 0.1f);
    Sound_PlaySample(nullptr, SOUND_MUSIC, "tune");
    Render(1470);
    std::vector<int16_t> mix = Render(4410);
    EXPECT_GT(tv::Rms(mix, 0), 500.0);
}

// The default device (the silent null device here) mixes in real time; its
// streams are kept fed by the audio thread.
class SoundDeviceTest : public TempDirTest {
protected:
    void SetUp() override {
        // The last argument 0 keeps a value that is already in the environment, so another driver
        // can be chosen from outside. It has to be set before the engine starts.
        setenv("ALSOFT_DRIVERS", "null", 0);
        TempDirTest::SetUp();
        Sound_SetOutput(PLAT_AUDIO_DEVICE);
        tv::Engine_Start(tv::ENGINE_PERIPHERALS);
        Sound_CreatePlayNodes();
        Sound_SetSuppressionSource(tv::NoSuppression);
    }
    void TearDown() override {
        // The play nodes are freed while the engine still runs, the reverse of the order in SetUp.
        Sound_FreePlayNodes();
        tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
        Sound_SetSuppressionSource(nullptr);
        TempDirTest::TearDown();
    }
};

TEST_F(SoundDeviceTest, AStreamLongerThanItsBuffersPlaysToItsEnd) {
    ASSERT_TRUE(Sound_IsStarted());
    EXPECT_EQ(Sound_Render(nullptr, 0), 0) << "only the loopback output renders on request";
    // Six buffers' worth: it ends only if the audio thread refills the queue.
    tv::WriteWholeFile("snd/long.wav", tv::MakeRiff(1, 44100, PLAT_AUDIO_STREAM_FRAMES * 6));
    SoundRes_LoadFolder("LOCAL:snd");
    Sound_PlaySample(nullptr, 0, "long");
    SoundPlayNode* node = Sound_GetPlayingNodes();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->voice, nullptr);
    EXPECT_NE(node->voice->stream, 0);
    // The device plays in real time, so the test waits by the clock. The limit turns a stream that
    // does not end into a failure instead of a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Sound_GetPlayingNodes() != nullptr && std::chrono::steady_clock::now() < deadline) {
        // A one-shot needs no refresh, but its node is removed by an update after the voice has
        // ended, so the loop has to keep updating.
        Sound_UpdateAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(Sound_GetPlayingNodes(), nullptr);
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
}
