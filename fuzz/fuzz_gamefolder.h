// Shared by the fuzz entries that start the program through its own start-up
// lists: a private game folder to run in, made by the harness's scratch-folder
// set-up (with the weapons archive the start-up keeps resident); an entry then
// writes what else it needs.
#pragma once

#include <filesystem>

#include "menu_setup.h"

namespace fuzzfolder {

// A fresh folder under /tmp named from `prefix`, made the working folder (the
// game folder of LOCAL: paths). An entry without one cannot start.
inline std::filesystem::path Make(const char* prefix) {
    std::filesystem::path dir = tv::MenuSetup_EnterScratchFolder(prefix);
    if (dir.empty()) {
        __builtin_trap();
    }
    return dir;
}

}  // namespace fuzzfolder
