// Shared by the fuzz entries that start the program through its own start-up
// lists: a private game folder to run in, made by the harness's scratch-folder
// set-up (with the weapons archive the start-up keeps resident); an entry then
// writes what else it needs.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "core/app.h"
#include "fatal_guard.h"
#include "fuzz_quiet.h"
#include "menu_setup.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"

namespace fuzzfolder {

// The folder Make made, removed when the fuzzer ends the run normally (a
// crash leaves it, with whatever the input wrote, to look at).
inline std::filesystem::path& MadeFolder() {
    static std::filesystem::path made;
    return made;
}

inline void RemoveMadeFolder() {
    std::error_code error;
    std::filesystem::remove_all(MadeFolder(), error);
}

// A fresh folder under /tmp named from `prefix`, made the working folder (the
// game folder of LOCAL: paths), removed at the end of the run. An entry
// without one cannot start.
inline std::filesystem::path Make(const char* prefix) {
    std::filesystem::path dir = tv::MenuSetup_EnterScratchFolder(prefix);
    if (dir.empty()) {
        __builtin_trap();
    }
    if (MadeFolder().empty()) {
        MadeFolder() = dir;
        std::atexit(RemoveMadeFolder);
    }
    return dir;
}

// The whole program started once with the tool's profile in a fresh folder,
// headless and silent: fatal errors end the input quietly, script errors and
// warnings are dropped unformatted, and a script loops at most 20,000 times.
inline void StartQuietTool(const char* prefix) {
    Make(prefix);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);
}

}  // namespace fuzzfolder
