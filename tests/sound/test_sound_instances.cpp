// Sound instances: the refresh-or-die rule, volume 0, start suppression,
// the node limit and the sound-off flag.
#include "sound_test.h"

namespace {

int CountNodes() {
    int n = 0;
    // A node counts with or without a voice, so a loop that waits for suppression to end is
    // included.
    for (SoundPlayNode* node = Sound_GetPlayingNodes(); node != nullptr; node = node->next) n++;
    return n;
}

}  // namespace

class SoundInstanceTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        loop = AddTone("loop", 16, 1, 44100);
        ASSERT_NE(loop, nullptr);
        SoundHandle_Open("loop", &handle, SOUND_LOOPED | SOUND_3D);
    }
    SoundSampleData* loop = nullptr;
    SoundHandle handle{};
};

// The handle keeps the key of its node, so the second Play finds that node and passes the changed
// volume to it instead of starting another.
TEST_F(SoundInstanceTest, TwoRequestsInAStepKeepOneNodeWithTheLatestParameters) {
    SoundHandle_Play(&handle);
    handle.params.volume = 0.25f;
    SoundHandle_Play(&handle);
    ASSERT_EQ(CountNodes(), 1);
    EXPECT_FLOAT_EQ(Sound_GetPlayingNodes()->params.volume, 0.25f);
    EXPECT_TRUE(SoundHandle_IsPlaying(&handle));
}

TEST_F(SoundInstanceTest, AnUnrefreshedLoopEndsAtTheSecondUpdate) {
    SoundHandle_Play(&handle);
    // The first update uses up the request made by Play and keeps the node. The next one ends it,
    // unless a new Play came in between.
    Sound_UpdateAll();
    EXPECT_EQ(CountNodes(), 1);
    SoundHandle_Play(&handle);  // refreshed: lives on
    Sound_UpdateAll();
    EXPECT_EQ(CountNodes(), 1) << "one update without a request is allowed";
    Sound_UpdateAll();
    EXPECT_EQ(CountNodes(), 0);
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
    EXPECT_FALSE(SoundHandle_IsPlaying(&handle));
}

TEST_F(SoundInstanceTest, VolumeZeroEndsAtOnceAndStartsNothing) {
    handle.params.volume = 0.0f;
    SoundHandle_Play(&handle);
    EXPECT_EQ(CountNodes(), 0);
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
    // Above there was no node to end. Here one is running, and a refresh with volume 0 has to end
    // it without waiting for an update.
    handle.params.volume = 1.0f;
    SoundHandle_Play(&handle);
    ASSERT_EQ(CountNodes(), 1);
    handle.params.volume = 0.0f;
    SoundHandle_Play(&handle);
    EXPECT_EQ(CountNodes(), 0);
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
}

TEST_F(SoundInstanceTest, DuringSuppressionALoopWaitsForItsNextRefreshAndAOneShotIsDropped) {
    Sound_SetSuppressionSource(tv::Suppressed);
    SoundHandle_Play(&handle);
    ASSERT_EQ(CountNodes(), 1);
    EXPECT_EQ(Sound_GetPlayingNodes()->voice, nullptr);
    EXPECT_TRUE(SoundHandle_IsPlaying(&handle));
    // One-shots have forgotten keys: a voiceless one would never be freed.
    for (int i = 0; i < 40; i++) {
        Sound_PlaySample(nullptr, 0, "loop");
    }
    EXPECT_EQ(CountNodes(), 1);
    Sound_SetSuppressionSource(tv::NoSuppression);
    // The waiting node is reused: this refresh gives it a voice and the count stays 1.
    SoundHandle_Play(&handle);
    ASSERT_EQ(CountNodes(), 1);
    EXPECT_NE(Sound_GetPlayingNodes()->voice, nullptr);
    EXPECT_TRUE(Sound_IsSamplePlaying(Sound_GetPlayingNodes()->voice));
}

TEST_F(SoundInstanceTest, The33rdSoundIsDropped) {
    // One handle more than the limit, so that the last Play asks for a node when all are taken.
    SoundHandle handles[SOUND_VOICES + 1];
    for (SoundHandle& h : handles) {
        SoundHandle_Open("loop", &h, SOUND_LOOPED);
        SoundHandle_Play(&h);
    }
    EXPECT_EQ(CountNodes(), SOUND_VOICES);
    EXPECT_TRUE(SoundHandle_IsPlaying(&handles[0]));
    EXPECT_FALSE(SoundHandle_IsPlaying(&handles[SOUND_VOICES]));
    Sound_StopAll();
    EXPECT_EQ(CountNodes(), 0);
    EXPECT_EQ(CountVoices(Sound_GetFreeVoices()), SOUND_VOICES);
}

TEST_F(SoundInstanceTest, SoundOffLeavesKeysAlone) {
    Sound_SetSoundOff(1);
    // Starting from 0 makes a change visible: a key handed out while the sound is off would show
    // below.
    handle.key = 0;
    SoundHandle_Play(&handle);
    Sound_PlaySample(nullptr, 0, "loop");
    EXPECT_EQ(handle.key, 0);
    EXPECT_EQ(CountNodes(), 0);
    Sound_SetSoundOff(0);
    SoundHandle_Play(&handle);
    EXPECT_NE(handle.key, 0);
    EXPECT_EQ(CountNodes(), 1);
}

TEST_F(SoundInstanceTest, OneShotsEndWhenTheirVoiceFinishes) {
    AddTone("blip", 16, 2, 441);  // 10 ms
    Sound_PlaySample(nullptr, 0, "blip");
    ASSERT_EQ(CountNodes(), 1);
    Sound_UpdateAll();
    EXPECT_EQ(CountNodes(), 1) << "still playing: nothing was mixed yet";
    // 4 x 1470 = 5880 frames are far more than the 441 of the tone, so its voice has finished
    // before the next update.
    for (int i = 0; i < 4; i++) {
        Render(1470);
    }
    Sound_UpdateAll();
    EXPECT_EQ(CountNodes(), 0);
    EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
}

TEST_F(SoundInstanceTest, ThePlayPositionIsReadBack) {
    SoundHandle_Play(&handle);
    Render(4410);
    SoundHandle_Play(&handle);
    // 4410 frames at 44100 a second are 0.1 s. The position reaches the handle through the second
    // Play.
    EXPECT_NEAR(handle.params.playPosition, 0.1f, 0.011f);
}
