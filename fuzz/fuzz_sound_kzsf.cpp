// Fuzz entry: register arbitrary bytes as a sample file of an archive (the
// KZSF header check and the mixer buffer it makes), then free it again.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/soundres.h"
#include "fuzz_live.h"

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
    } catch (const fuzz::Fatal&) {
        Resource_FreeAny(name);
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
