// Fuzz entry: MP3 length from the first header and a whole decode of
// arbitrary bytes; the decode gives whole frames or nothing.
#include <cstddef>
#include <cstdint>

#include "platform/audio.h"
#include "sound/sound.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    if (Sound_GetMp3Length(data, size) < 0) {
        __builtin_trap();
    }
    int16_t* pcm = nullptr;
    size_t frames = 0;
    int rate = 0;
    int channels = 0;
    if (Plat_Mp3Decode(data, size, &pcm, &frames, &rate, &channels)) {
        if (pcm == nullptr || frames == 0 || rate <= 0 || channels < 1 || channels > 2) {
            __builtin_trap();
        }
        volatile int16_t last = pcm[frames * size_t(channels) - 1];
        (void)last;
        Plat_AudioFree(pcm);
    } else if (pcm != nullptr) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
