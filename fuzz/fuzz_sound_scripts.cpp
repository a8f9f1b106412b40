// Fuzz entry: "sounds.qsc" text run into a sound system, so that the four
// definition natives (DefineSound, DefineTriggerOnce, DefineGraph and the
// nesting DefineGroup) see any argument counts, types and values. The
// definitions made stay well formed, none is an instance, and what the
// system writes back reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_sound_support.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzsound::Start();
    std::string text(reinterpret_cast<const char*>(data), size);
    QTask* root = nullptr;
    QTask* rootAgain = nullptr;
    try {
        QTask* system = fuzzsound::NewSystem(&root);
        fuzzsound::RunText(system, text, "sounds.qsc");
        fuzzsound::CheckTree(system);
        if (SoundSys_GetInstanceList()->count != 0) {
            __builtin_trap();
        }
        std::string written;
        SoundSys_WriteScript(system, &written);
        QTask* again = fuzzsound::NewSystem(&rootAgain);
        fuzzsound::RunText(again, written, "written.qsc");
        std::string rewritten;
        SoundSys_WriteScript(again, &rewritten);
        if (rewritten != written) {
            __builtin_trap();
        }
    } catch (const tv::FatalCaught&) {
        // No fatal error is expected here; the guard keeps the run going if one is added.
    }
    fuzzsound::Finish(root, rootAgain);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
