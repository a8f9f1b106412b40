// Fuzz entry: register arbitrary bytes as a sample file of an archive (the
// KZSF header check and the mixer buffer it makes), then free it again. A
// header the check takes is written again by the program's header writer
// in front of the same data: that file checks to the same header, and its
// header bytes are the ones written.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/soundres.h"
#include "fuzz_live.h"

// Header read, written, read: the same fields, and the written bytes read back as written.
static void RoundTrip(const uint8_t* data, size_t size) {
    SoundKzsfHeader first{};
    const char* reason = nullptr;
    int silent = 0;
    if (!SoundKzsf_Parse(data, size, &first, &reason, &silent)) {
        return;
    }
    std::vector<uint8_t> again(data, data + size);
    SoundKzsf_WriteHeader(again.data(), first);
    SoundKzsfHeader second{};
    if (!SoundKzsf_Parse(again.data(), again.size(), &second, &reason, &silent) || second.kind != first.kind ||
        second.bits != first.bits || second.channels != first.channels || second.rate != first.rate ||
        second.count != first.count) {
        __builtin_trap();
    }
    std::vector<uint8_t> third(again);
    SoundKzsf_WriteHeader(third.data(), second);
    if (third != again) {
        __builtin_trap();
    }
}

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool soundStarted = false;
    fuzz::Begin();
    if (!soundStarted) {
        Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
        Sound_Startup();
        soundStarted = Sound_IsStarted() != 0;
        if (!soundStarted) {
            __builtin_trap();
        }
    }
    const char* name = "LOCAL:fuzz/sample.wav";
    try {
        Resource_AddStatic(name, data, size);
        int registered = Sound_OpenSample(name, size, 1);
        SoundSampleData* sample = Sound_FindSample("sample");
        if ((registered != 0) != (sample != nullptr)) {
            __builtin_trap();
        }
        // A registered sample's data lies inside the file.
        if (sample != nullptr &&
            (sample->data < data || sample->data + uint64_t(sample->bits) / 8 * sample->count * sample->channels >
                                        data + size)) {
            __builtin_trap();
        }
        Sound_FreeSample(name);
        Resource_FreeAny(name);
        RoundTrip(data, size);
    } catch (const fuzz::Fatal&) {
        Resource_FreeAny(name);
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
