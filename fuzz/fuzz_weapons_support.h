// Start-up of the fuzz entries that play with humans and their weapons: a
// private folder holding copies of sample data folders, the program started
// through its own start-up lists with the tool's profile, fatal errors caught
// quietly, and the sample ammunition and weapon definitions loaded.
#pragma once

#include <filesystem>
#include <initializer_list>

#include "app/startup.h"
#include "core/app.h"
#include "core/qtask.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"

namespace fuzzweapons {

// Makes a fresh scratch game folder the working folder, with copies of the
// sample data folders named; starts the program and loads the definitions
// under a new root task, which it returns.
inline QTask* Start(const char* prefix, std::initializer_list<const char*> folders) {
    const std::filesystem::path dir = fuzzfolder::Make(prefix);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : folders) {
        std::filesystem::copy(data / folder, dir / folder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    App_ResetState();
    App_SetCompileScripts(0);
    App_StartProfile(APP_PROFILE_TOOL);
    tv::FatalGuard_InstallQuiet();
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(root);
    WeaponType_LoadDefinitions(root);
    return root;
}

}  // namespace fuzzweapons
