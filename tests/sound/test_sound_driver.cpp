// The sound driver layer: voice set-up by sample kind and format, the pool
// limit, parameters as the mixer receives them, keys and MP3 lengths.
#include <cmath>

#include "sound_test.h"

namespace {

// One row pairs a sample format and set-up flags with the voice they must give. The last two
// fields go together: a row that expects a 3D voice has type -1, any other row has a type from 0
// to 3.
struct SetupCase {
    const char* name;
    int bits;
    int channels;
    uint32_t flags;
    bool expect3D;
    int expectType;  // 2D sample type, -1 for a 3D voice
};

// The 2D type works out as 1 for 16 bits plus 2 for stereo: mono8 is 0, mono16 is 1, stereo8 is 2
// and stereo16 is 1 + 2 = 3. SOUND_3D is a request that a stereo sample cannot meet, so that row
// falls back to 2D and type 3.
const SetupCase kSetupCases[] = {
    {"mono16_3d", 16, 1, SOUND_3D, true, -1},
    {"stereo16_3d_is_2d", 16, 2, SOUND_3D, false, 3},
    {"stereo8", 8, 2, 0, false, 2},
    {"stereo16", 16, 2, 0, false, 3},
    {"mono16_2d", 16, 1, 0, false, 1},
    {"mono8_2d", 8, 1, 0, false, 0},
    {"mono8_3d_widened", 8, 1, SOUND_3D, true, -1},
};

}  // namespace

TEST_F(SoundTest, SetupPicksThe3DOr2DSourceByFormat) {
    for (const SetupCase& c : kSetupCases) {
        SCOPED_TRACE(c.name);
        SoundSampleData* sample = AddTone(c.name, c.bits, c.channels);
        ASSERT_NE(sample, nullptr);
        SoundSample* voice = Sound_SetupSample(c.flags, sample, nullptr);
        ASSERT_NE(voice, nullptr);
        // The two handles exclude each other: a voice holds a 3D handle or a 2D handle, not both
        // and not neither.
        EXPECT_EQ(voice->handle3D != 0, c.expect3D);
        EXPECT_EQ(voice->handle2D != 0, !c.expect3D);
        EXPECT_EQ(voice->sampleType, c.expectType);
        PlatAudioSourceState state;
        // The format is read back from the mixer's source, because the buffer there can differ
        // from the sample's own format.
        Plat_AudioSourceGetState(voice->source, &state);
        EXPECT_EQ(state.bufferChannels, c.channels);
        // 8-bit mono is widened so that it can be positioned.
        EXPECT_EQ(state.bufferBits, (c.bits == 8 && c.channels == 1) ? 16 : c.bits);
        // The voice goes back to the pool, so the rows do not use it up between them.
        Sound_ReleaseSample(voice);
    }
}

// Set-up alone takes a voice from the free list, without any start. After SOUND_VOICES set-ups the
// free list is empty and the next request must return null.
TEST_F(SoundTest, A33rdSetupFailsAndLeavesTheListsAlone) {
    SoundSampleData* sample = AddTone("tone", 16, 1);
    for (int i = 0; i < SOUND_VOICES; i++) {
        ASSERT_NE(Sound_SetupSample(0, sample, nullptr), nullptr) << i;
    }
    // The head is kept to show that the failed call neither links a voice in nor takes one out;
    // the count below covers the rest of the list.
    SoundSample* activeHead = Sound_GetActiveVoices();
    EXPECT_EQ(Sound_GetFreeVoices(), nullptr);
    // The voices in use were set up as 2D ones and this request is for 3D, so the limit counts
    // both kinds together.
    EXPECT_EQ(Sound_SetupSample(SOUND_3D, sample, nullptr), nullptr);
    EXPECT_EQ(Sound_GetActiveVoices(), activeHead);
    EXPECT_EQ(CountVoices(Sound_GetActiveVoices()), SOUND_VOICES);
    EXPECT_EQ(Sound_GetFreeVoices(), nullptr);
    // Releasing one voice moves it to the free list, which goes from empty to a single entry.
    Sound_ReleaseSample(activeHead);
    EXPECT_EQ(CountVoices(Sound_GetFreeVoices()), 1);
}

// The mixer gets a playback ratio held between 0.5 and 2.0: 0.1 is raised to 0.5, 3.0 is cut to
// 2.0, and 1.0 and 1.5 pass unchanged.
TEST_F(SoundTest, PitchIsClampedAndGivesTheRate) {
    SoundSampleData* sample = AddTone("tone", 16, 1);
    const struct {
        float pitch;
        float ratio;
    } cases[] = {{0.1f, 0.5f}, {3.0f, 2.0f}, {1.0f, 1.0f}, {1.5f, 1.5f}};
    for (auto c : cases) {
        SoundParams params;
        SoundParams_Init(&params);
        params.pitch = c.pitch;
        SoundSample* voice = Sound_StartSample(&params, sample, SOUND_3D | SOUND_LOOPED);
        ASSERT_NE(voice, nullptr);
        PlatAudioSourceState state;
        Plat_AudioSourceGetState(voice->source, &state);
        EXPECT_FLOAT_EQ(state.pitch, c.ratio) << c.pitch;
        Sound_ReleaseSample(voice);
    }
}

// Positions are 4096 units to the metre, with x to the right, y ahead and z up. The mixer has x to
// the right, y up and -z ahead, so both the scale and the axes change on the way.
TEST_F(SoundTest, PositionAndVelocityReachTheMixerInMetresRelativeToTheListener) {
    SoundSampleData* sample = AddTone("tone", 16, 1);
    SoundParams params;
    SoundParams_Init(&params);
    // This distance reaches the mixer as 100, unscaled, unlike the position, which is divided by
    // 4096.
    params.maxDistance = 100.0;
    params.position = Vec3d{0.0, 8192.0, 0.0};      // straight ahead
    params.velocity = Vec3d{0.0, 200000.0, 0.0};    // far too fast
    SoundSample* voice = Sound_StartSample(&params, sample, SOUND_3D | SOUND_LOOPED);
    ASSERT_NE(voice, nullptr);
    PlatAudioSourceState state;
    Plat_AudioSourceGetState(voice->source, &state);
    // The source is positioned relative to the listener, so the layer itself has to turn and shift
    // positions into the listener's frame before it passes them on.
    EXPECT_EQ(state.relative, 1);
    // Ahead is -z in the mixer's frame: 2 m in front.
    EXPECT_NEAR(state.position[0], 0.0f, 1e-6);
    EXPECT_NEAR(state.position[1], 0.0f, 1e-6);
    EXPECT_NEAR(state.position[2], -2.0f, 1e-6);
    // The cap holds for the length of the vector, so the speed is worked out from the three
    // components. It comes to 165 metres per second.
    double speed = std::sqrt(state.velocity[0] * state.velocity[0] + state.velocity[1] * state.velocity[1] +
                             state.velocity[2] * state.velocity[2]);
    EXPECT_NEAR(speed / 1000.0, 0.165, 1e-5);  // metres per millisecond
    // The cap shortens the vector but keeps its direction: forward motion is still towards -z.
    EXPECT_LT(state.velocity[2], 0.0f);
    // A minimum distance of 0 is raised to 2 % of the maximum; rolloff 1.
    EXPECT_NEAR(state.referenceDistance, 2.0f, 1e-5);
    EXPECT_FLOAT_EQ(state.maxDistance, 100.0f);
    EXPECT_FLOAT_EQ(state.rolloff, 1.0f);

    // Above the listener is up; a listener turned a quarter to the left hears a source ahead on its right.
    params.position = Vec3d{0.0, 0.0, 4096.0};
    Sound_ApplyParams(voice, &params);
    Plat_AudioSourceGetState(voice->source, &state);
    EXPECT_NEAR(state.position[1], 1.0f, 1e-6);
    // Entries 0, 3 and 6 are the listener's right axis, here (0, 1, 0), and entries 1, 4 and 7 its
    // forward axis, (-1, 0, 0). A source at y = 4096 therefore lies 1 m along the right axis and 0
    // m ahead.
    Matrix33 turned{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};
    Vec3d origin{0, 0, 0};
    Sound_SetListener(&turned, &origin, &origin);
    params.position = Vec3d{0.0, 4096.0, 0.0};
    // The parameters are applied after the listener is set, so that the position is worked out in
    // the turned frame.
    Sound_ApplyParams(voice, &params);
    Plat_AudioSourceGetState(voice->source, &state);
    EXPECT_NEAR(state.position[0], 1.0f, 1e-6);
    EXPECT_NEAR(state.position[2], 0.0f, 1e-6);
    Sound_ReleaseSample(voice);
}

// Music is scaled by both mixer volumes, 0.9 * 0.8 * 0.5 = 0.36, and an effect by the effects
// volume alone, 0.9 * 0.25 = 0.225. The factors differ, so a voice put in the wrong class shows up
// in its gain.
TEST_F(SoundTest, VolumeTakesTheFactorsOfItsClass) {
    SoundSampleData* sample = AddTone("tone", 16, 2);
    Sound_SetMixerVolume(0.5f, 0.8f);
    Sound_SetEffectsVolume(0.25f);
    SoundParams params;
    SoundParams_Init(&params);
    params.volume = 0.9f;
    SoundSample* music = Sound_StartSample(&params, sample, SOUND_MUSIC | SOUND_LOOPED);
    SoundSample* effect = Sound_StartSample(&params, sample, SOUND_LOOPED);
    ASSERT_NE(music, nullptr);
    ASSERT_NE(effect, nullptr);
    PlatAudioSourceState state;
    Plat_AudioSourceGetState(music->source, &state);
    EXPECT_FLOAT_EQ(state.gain, 0.9f * 0.8f * 0.5f);
    Plat_AudioSourceGetState(effect->source, &state);
    EXPECT_FLOAT_EQ(state.gain, 0.9f * 0.25f);
}

TEST_F(SoundTest, Mp3LengthFromTheFirstHeader) {
    // Builds a frame header with 11 sync bits, then version, layer and bitrate index at bits 19,
    // 17 and 12. For (3, 1, 9) that is 0xFFFA9000, stored high byte first as FF FA 90 00.
    auto frame = [](int version, int layer, int index) {
        uint32_t h = 0xFFE00000u | (uint32_t(version) << 19) | (uint32_t(layer) << 17) | (uint32_t(index) << 12);
        return std::string{char(h >> 24), char((h >> 16) & 0xFF), char((h >> 8) & 0xFF), char(h & 0xFF)};
    };
    // The tag size has 7 bits to a byte, so 00 00 01 00 means 128 bytes after the 10-byte header.
    // The explicit length of 10 is needed because the literal contains zero bytes and would
    // otherwise end at the first one.
    std::string id3 = std::string("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + std::string(128, '\0');
    const struct {
        const char* name;
        std::string head;
        size_t size;
        // The length is size * 8 / bitrate in kbit/s: 16000 * 8 / 128 = 1000 ms and 8000 * 8 / 64
        // = 1000 ms. The tagged row also gives 1000, so the whole size counts, tag included. A
        // header without a usable bitrate or layer gives 0.
        int ms;
    } cases[] = {
        {"mpeg1_layer3_128k", frame(3, 1, 9), 16000, 1000},
        {"mpeg2_layer3_64k", frame(2, 1, 8), 8000, 1000},
        {"bitrate_index_0", frame(3, 1, 0), 16000, 0},
        {"bitrate_index_15", frame(3, 1, 15), 16000, 0},
        {"reserved_layer", frame(3, 0, 9), 16000, 0},
        {"id3v2_tag_skipped", id3 + frame(3, 1, 9), 16000, 1000},
        {"too_short", "\xFF\xFB", 2, 0},
    };
    for (const auto& c : cases) {
        std::string data = c.head;
        // Zeros fill the buffer up to the size passed below, so the reader stays inside it. The
        // maximum keeps a head from being cut.
        data.resize(std::max(c.size, data.size()), '\0');
        EXPECT_EQ(Sound_GetMp3Length(data.data(), c.size), c.ms) << c.name;
    }
}

// The key runs from the last separator, slash or backslash, to the first dot after it, so
// "menu_high.backup.wav" gives "menu_high". A path without a dot or a separator gives 0, and a
// name of 32 characters is too long and gives -1.
TEST_F(SoundTest, KeysAreFileNamesFoundWithoutRegardToCase) {
    const struct {
        const char* path;
        const char* key;
        int length;
    } cases[] = {
        {"LOCAL:common/sounds/menu_high.wav", "menu_high", 9},
        {"LOCAL:common/sounds/menu_high.backup.wav", "menu_high", 9},
        {"dir\\x.wav", "x", 1},
        {"nodot", "", 0},
        {"noseparator.wav", "", 0},
        {"LOCAL:a/abcdefghijklmnopqrstuvwxyz012345.wav", "", -1},
    };
    for (const auto& c : cases) {
        // The buffer starts uninitialised, so the rows with an empty key also show that a refused
        // name still writes an empty string.
        char key[SOUND_KEY_SIZE];
        EXPECT_EQ(Sound_NormaliseName(c.path, key), c.length) << c.path;
        EXPECT_STREQ(key, c.key) << c.path;
    }
    SoundSampleData* sample = AddMember("LOCAL:common/sounds/menu_high.wav", tv::MakeKzsf(16, 1, 22050, 100));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(Sound_FindSample("MENU_HIGH"), sample);
    // The whole key has to match; a prefix finds nothing.
    EXPECT_EQ(Sound_FindSample("menu_hig"), nullptr);
}

TEST_F(SoundTest, ProvidersStartWithTheRequiredOneAndSwitchingToTheCurrentDoesNothing) {
    ASSERT_GE(Sound_GetProviderCount(), 1);
    EXPECT_STREQ(Sound_GetProviderName(0), "Miles Fast 2D Positional Audio");
    EXPECT_EQ(Sound_GetCurrentProvider(), 0);
    EXPECT_EQ(Sound_Select3DProvider(0), 0);
    // An index one past the last provider is turned down with 0, the same result as choosing the
    // current one.
    EXPECT_EQ(Sound_Select3DProvider(Sound_GetProviderCount()), 0);
    // Some machines may offer a single provider, and then there is nothing to switch to.
    if (Sound_GetProviderCount() > 1) {
        SoundSampleData* sample = AddTone("tone", 16, 1);
        SoundHandle handle;
        SoundHandle_Open("tone", &handle, SOUND_LOOPED | SOUND_3D);
        SoundHandle_Play(&handle);
        EXPECT_NE(Sound_GetPlayingNodes(), nullptr);
        // A switch stops every sound first: no voice keeps the old set-up.
        Sound_Select3DProvider(1);
        EXPECT_EQ(Sound_GetPlayingNodes(), nullptr);
        EXPECT_EQ(Sound_GetActiveVoices(), nullptr);
        EXPECT_EQ(Sound_GetCurrentProvider(), 1);
        EXPECT_NE(sample, nullptr);
    }
}

TEST_F(SoundTest, ShutdownLeavesTheLayerNotStarted) {
    SoundSampleData* sample = AddTone("tone", 16, 1);
    ASSERT_NE(sample, nullptr);
    Sound_FreePlayNodes();
    Sound_Shutdown();
    EXPECT_EQ(Sound_IsStarted(), 0);
    EXPECT_EQ(Sound_FindSample("tone"), nullptr);
    EXPECT_EQ(Sound_GetFreeVoices(), nullptr);
    // A second shutdown and late calls do nothing.
    Sound_Shutdown();
    // While the layer is not started, opening a sample returns 0 and registers nothing.
    EXPECT_EQ(Sound_OpenSample("LOCAL:test/x.wav", 10, 1), 0);
}

TEST_F(SoundTest, ADedicatedServerNeverStartsTheLayer) {
    // The layer is taken down first, so that the start-up below runs with the dedicated flag
    // already set.
    Sound_FreePlayNodes();
    Sound_Shutdown();
    App_SetDedicated(1);
    Sound_Startup();
    EXPECT_EQ(Sound_IsStarted(), 0);
    Sound_CreatePlayNodes();
    EXPECT_EQ(Sound_GetPlayNodeCount(), 0);
    EXPECT_EQ(Sound_IsSoundOff(), 1);
    // The flag is cleared so that a later start-up is not taken for a server's. The checks above
    // do not end the test when they fail, so this line is still reached.
    App_SetDedicated(0);
}

TEST_F(SoundTest, StreamedSamplesHaveALengthFromTheirHeaders) {
    tv::WriteWholeFile("sounds/loose.wav", tv::MakeRiff(2, 22050, 11025));
    // The size is 11025 frames of 4 bytes, 16-bit stereo, plus a 44-byte header. At 22050 Hz those
    // frames last 0.5 s.
    ASSERT_EQ(Sound_OpenSample("LOCAL:sounds/loose.wav", 11025 * 4 + 44, 0), 1);
    SoundSampleData* sample = Sound_FindSample("loose");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->kind, SOUND_KIND_STREAM);
    EXPECT_FLOAT_EQ(Sound_GetSampleLength(sample), 0.5f);
    EXPECT_FLOAT_EQ(Sound_GetSampleLength(nullptr), 0.0f);
}
