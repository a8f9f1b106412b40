// Shared by the options fuzz entries: the program's whole start-up under the
// tool's profile (the options and the mission natives come with it), without
// graphics and with one render device of its own, quiet reports, and RAM:
// files for what an input becomes, so that an input touches no disk.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_quiet.h"
#include "menu_setup.h"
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
    // A scratch game folder with the weapons archive the start-up keeps resident.
    fuzzfolder::Make("tv_fuzz_options");
    App_ResetState();
    App_SetGraphicsEnabled(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();  // the start-up installed the program's own handlers
    Config_AddRenderDevice("{FUZZ-DEVICE}", "Fuzz device");
    Config_AddDisplayMode(1024, 768, 32, "{FUZZ-DEVICE}");
    Config_AddDisplayMode(800, 600, 16, "{FUZZ-DEVICE}");
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);
}

// Writes a RAM: file afresh.
inline void WriteFile(const char* path, const std::string& bytes) {
    if (File_Exists(path)) {
        File_Delete(path);
    }
    FileHandle* file = File_Open("w", path);
    if (file == nullptr) {
        __builtin_trap();
    }
    if (!bytes.empty()) {
        File_Write(file, bytes.data(), bytes.size());
    }
    File_Close(file);
}

// The bytes of a RAM: file ("" when there is none).
inline std::string ReadFile(const char* path) {
    size_t size = 0;
    void* data = File_Exists(path) ? File_Load(path, &size) : nullptr;
    if (data == nullptr) {
        return std::string();
    }
    std::string bytes(static_cast<const char*>(data), size);
    File_Free(data);
    return bytes;
}

// Deletes the RAM: files an input made.
inline void DeleteFiles(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        if (File_Exists(path)) {
            File_Delete(path);
        }
    }
}

}  // namespace fuzzoptions
