// Shared by the options fuzz entries: the engine core with the options and
// the mission natives registered, one render device, quiet reports, and a
// private working folder for the files an input becomes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "core/app.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_quiet.h"
#include "game/mission.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"

namespace fuzzoptions {

inline void Start() {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (started) {
        return;
    }
    started = true;
    char folder[] = "/tmp/tv_fuzz_options_XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        __builtin_trap();
    }
    App_ResetState();
    App_SetGraphicsEnabled(0);
    tv::Engine_Start(tv::ENGINE_CORE);
    GfxOptions_Register();
    Config_Register();
    Mission_Register();
    Config_AddRenderDevice("{FUZZ-DEVICE}", "Fuzz device");
    Config_AddDisplayMode(1024, 768, 32, "{FUZZ-DEVICE}");
    Config_AddDisplayMode(800, 600, 16, "{FUZZ-DEVICE}");
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);
}

inline void WriteFile(const char* path, const std::string& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        __builtin_trap();
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

inline std::string ReadFile(const char* path) {
    std::string bytes;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return bytes;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes.append(buffer, n);
    }
    std::fclose(file);
    return bytes;
}

}  // namespace fuzzoptions
