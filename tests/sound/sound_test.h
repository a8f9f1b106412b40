// Sound tests: a fixture that starts the sound layer on the loopback output
// in a fresh game folder, builds sample files in memory and renders the mix.
#pragma once

#include <cmath>
#include "engine_start.h"
#include <cstdlib>
#include <deque>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/hash.h"
#include "core/resource.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/soundinst.h"
#include "sound/soundres.h"
#include "temp_dir.h"

namespace tv {

// A sample file: a sine tone (or silence at amplitude 0) of `count` samples per channel.
inline std::string MakeKzsf(int bits, int channels, uint32_t rate, uint32_t count, double frequency = 440.0,
                            double amplitude = 0.5) {
    // The header goes into the zeroed bytes reserved at the front, and the samples are appended
    // after it.
    SoundKzsfHeader header{1, int16_t(bits), int16_t(channels), rate, count};
    std::string bytes(SOUND_KZSF_HEADER, '\0');
    SoundKzsf_WriteHeader(reinterpret_cast<uint8_t*>(bytes.data()), header);
    for (uint32_t i = 0; i < count; i++) {
        double v = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
        for (int c = 0; c < channels; c++) {
            if (bits == 16) {
                // Stored low byte first. At amplitude 0.5 the peak is 16383.
                int16_t s = int16_t(v * 32767.0);
                bytes.push_back(char(s & 0xFF));
                bytes.push_back(char((s >> 8) & 0xFF));
            } else {
                // 8-bit samples are unsigned around 128, so amplitude 0.5 spans 65 to 191 and
                // silence is 128, not 0.
                bytes.push_back(char(uint8_t(128 + int(v * 127.0))));
            }
        }
    }
    return bytes;
}

// A RIFF WAVE file of 16-bit PCM (format 1 unless told otherwise).
inline std::string MakeRiff(int channels, uint32_t rate, uint32_t frames, int format = 1) {
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; i++) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char(v >> 8));
    };
    uint32_t dataBytes = frames * uint32_t(channels) * 2;
    std::string s = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of headers plus the data. 100
    // stereo frames give 400 data bytes and a size of 436.
    u32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    u32(s, 16);
    // Another format changes this tag alone; the samples stay 16-bit PCM.
    u16(s, uint16_t(format));
    u16(s, uint16_t(channels));
    u32(s, rate);
    u32(s, rate * uint32_t(channels) * 2);
    u16(s, uint16_t(channels * 2));
    u16(s, 16);
    s += "data";
    u32(s, dataBytes);
    for (uint32_t i = 0; i < frames * uint32_t(channels); i++) {
        // i counts interleaved samples, so the integer division gives the channels of one frame
        // the same value: in stereo, samples 4 and 5 both belong to frame 2.
        int16_t v = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * (i / channels) / rate));
        u16(s, uint16_t(v));
    }
    return s;
}

// Root-mean-square of one channel of interleaved stereo frames.
inline double Rms(const std::vector<int16_t>& frames, int channel) {
    double sum = 0.0;
    size_t n = frames.size() / 2;
    for (size_t i = 0; i < n; i++) {
        double v = frames[i * 2 + size_t(channel)];
        sum += v * v;
    }
    // An empty buffer yields 0 instead of a division by zero.
    return n > 0 ? std::sqrt(sum / double(n)) : 0.0;
}

// Plain functions, so a test can hand either one to Sound_SetSuppressionSource; SetUp installs
// this one.
inline int NoSuppression() { return 0; }
inline int Suppressed() { return 1; }

}  // namespace tv

// Runs the sound layer on the loopback output, so that a test pulls the mix itself through Render
// instead of hearing it. Samples are registered with AddMember or AddTone, played by the test, and
// the rendered frames measured, for instance with tv::Rms.
class SoundTest : public TempDirTest {
protected:
    void SetUp() override {
        // Set before the engine starts because OpenAL Soft reads it while initialising. The last
        // argument of 0 keeps a driver already chosen in the environment.
        setenv("ALSOFT_DRIVERS", "null", 0);
        TempDirTest::SetUp();
        // The output has to be selected before Engine_Start opens it.
        Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
        tv::Engine_Start(tv::ENGINE_PERIPHERALS);
        // On failure this leaves SetUp at once and the test body is skipped, but TearDown still
        // runs.
        ASSERT_TRUE(Sound_IsStarted());
        Sound_CreatePlayNodes();
        Sound_SetSuppressionSource(tv::NoSuppression);
        Sound_SetMixerVolume(1.0f, 1.0f);
        Sound_SetEffectsVolume(1.0f);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d zero{0, 0, 0};
        Sound_SetListener(&identity, &zero, &zero);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the play nodes go while the engine is still up, and the output
        // returns to the device only once it has stopped.
        Sound_FreePlayNodes();
        tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
        Sound_SetSuppressionSource(nullptr);
        Sound_SetOutput(PLAT_AUDIO_DEVICE);
        TempDirTest::TearDown();
    }
    // Registers bytes as an archive member would be (a resource in memory) and returns the sample.
    SoundSampleData* AddMember(const std::string& name, const std::string& bytes) {
        images.push_back(bytes);
        // Registers the stored copy, not the caller's bytes, which may be a temporary as in
        // AddTone.
        Resource_AddStatic(name.c_str(), images.back().data(), images.back().size());
        Sound_OpenSample(name.c_str(), images.back().size(), 1);
        char key[SOUND_KEY_SIZE];
        // The sample is looked up by its normalised name, not by the name passed in.
        Sound_NormaliseName(name.c_str(), key);
        return Sound_FindSample(key);
    }
    SoundSampleData* AddTone(const std::string& key, int bits, int channels, uint32_t count = 4410,
                             double amplitude = 0.5) {
        // The default 4410 samples at 44100 Hz last a tenth of a second.
        return AddMember("LOCAL:test/" + key + ".wav", tv::MakeKzsf(bits, channels, 44100, count, 440.0, amplitude));
    }
    std::vector<int16_t> Render(int frames) {
        // Two values per frame, so 441 frames need 882. A failed render is recorded, but the
        // buffer is still returned.
        std::vector<int16_t> out(size_t(frames) * 2);
        EXPECT_EQ(Sound_Render(out.data(), frames), 1);
        return out;
    }
    int CountVoices(SoundSample* head) {
        int n = 0;
        for (; head != nullptr; head = head->next) n++;
        return n;
    }
    // A deque keeps its elements in place when it grows at the end, so earlier pointers stay
    // valid; a vector would move the strings. The fixture destroys it only after TearDown has
    // stopped the engine.
    std::deque<std::string> images;  // resources point into them
};
