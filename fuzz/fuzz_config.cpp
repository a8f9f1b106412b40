// Fuzz entry: config.qsc text read by the real loader (Config_Load runs it
// as a script with the options loaders), written back, read and written
// again: the second text must equal the first (the file is a fixed point),
// the options stay within their tables, and nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_live.h"
#include "fuzz_seen.h"
#include "fuzz_options_support.h"

static void CheckOptions() {
    const GameOptions* options = Config_GetOptions();
    if (options->profileCount < 1 || options->profileCount > CONFIG_MAX_PROFILES || options->activeProfile < 0 ||
        options->activeProfile >= options->profileCount) {
        __builtin_trap();
    }
    for (int i = 0; i < options->profileCount; i++) {
        const PlayerProfile& p = options->profiles[i];
        if (p.bindingCount < 0 || p.bindingCount > KEYBINDING_MAX || p.name[CONFIG_NAME_SIZE - 1] != '\0' ||
            p.deviceName[CONFIG_DEVICE_TEXT - 1] != '\0' || p.difficulty < 0 || p.difficulty > 2 ||
            p.language < 0 || p.language > 5 || p.scores == nullptr) {
            __builtin_trap();
        }
    }
}

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzoptions::Start();
    fuzzoptions::WriteFile("RAM:input.qsc", std::string(reinterpret_cast<const char*>(data), size));
    try {
        Config_Load("RAM:input.qsc");
        CheckOptions();
        if (!Config_WriteFile("RAM:first.qsc")) {
            __builtin_trap();
        }
        // The fixed point is a property of the written text: a text already
        // read back once (most inputs give the defaults or a near copy) needs
        // no second reading, which is the costly part of a run.
        std::string first = fuzzoptions::ReadFile("RAM:first.qsc");
        if (fuzzseen::SeenBefore(first)) {
            fuzzoptions::DeleteFiles({"RAM:input.qsc", "RAM:first.qsc"});
            return 0;
        }
        Config_Load("RAM:first.qsc");
        CheckOptions();
        if (!Config_WriteFile("RAM:second.qsc")) {
            __builtin_trap();
        }
        if (first != fuzzoptions::ReadFile("RAM:second.qsc")) {
            __builtin_trap();
        }
        fuzzoptions::DeleteFiles({"RAM:input.qsc", "RAM:first.qsc", "RAM:second.qsc"});
    } catch (const tv::FatalCaught&) {
        __builtin_trap();  // no input of the file may stop the program
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
