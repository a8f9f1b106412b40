// Build support: the menu programs' scratch game folder and display (see menu_setup.h).
#include "menu_setup.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/app.h"
#include "core/resarchive.h"
#include "fatal_guard.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"

namespace tv {

namespace {

const char* const menuSetup_languages[] = {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};
const char* const menuSetup_languageFiles[] = {"menusystem.res", "missions.res"};
constexpr const char* menuSetup_soundArchive = "LOCAL:menusystem/sound/sounds.res";

}  // namespace

std::filesystem::path MenuSetup_EnterScratchFolder(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    std::error_code error;
    std::filesystem::current_path(pattern, error);
    if (error) {
        return {};
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The weapon definitions keep "weapons/weapons.res" resident from
    // start-up (fatal when missing): an archive without members.
    std::filesystem::create_directories("weapons", error);
    std::string empty(32, '\0');
    empty.replace(0, 8, "RESOURCE");
    std::ofstream("weapons/weapons.res", std::ios::binary) << empty;
    return pattern;
}

void MenuSetup_CopySampleData(const std::filesystem::path& folder, std::initializer_list<const char*> parts) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* part : parts) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
}

std::vector<std::string> MenuSetup_ArchiveNames(const std::string& ownArchive) {
    std::vector<std::string> names;
    if (!ownArchive.empty()) {
        names.push_back(ownArchive);
    }
    names.push_back("LOCAL:menusystem/missionsprites.res");
    names.push_back(menuSetup_soundArchive);
    for (const char* language : menuSetup_languages) {
        for (const char* file : menuSetup_languageFiles) {
            names.push_back(std::string("LOCAL:language/") + language + "/" + file);
        }
    }
    return names;
}

/*
MenuSetup_WriteArchives: one note per archive, under the folder the
archive's name gives (a manager looks its members up by resource name, never
by content). The sounds' archive is left out unless asked for: a menu
without it plays nothing, which most tests want.
*/
bool MenuSetup_WriteArchives(const std::string& ownArchive, bool withSounds) {
    static const char note[] = "menu fixture";
    for (const std::string& name : MenuSetup_ArchiveNames(ownArchive)) {
        if (name == menuSetup_soundArchive && !withSounds) {
            continue;
        }
        std::string local = name.rfind("LOCAL:", 0) == 0 ? name.substr(6) : std::string();
        if (!local.empty()) {
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(local).parent_path(), error);
        }
        std::string member = name.substr(0, name.size() - 4) + "/note.txt";
        ResArchiveEntry entry{member.c_str(), note, sizeof(note) - 1, nullptr};
        if (ResArchive_WriteResource(name.c_str(), &entry, 1) != 1) {
            return false;
        }
    }
    return true;
}

/*
MenuSetup_OpenDisplay: a fixture of a later suite in the same process opens
its own window; the one an earlier fixture opened here, still the program's
window, is closed first rather than dropped.
*/
bool MenuSetup_OpenDisplay(const char* title, int width, int height, bool setMode) {
    static PlatWindow* opened = nullptr;
    if (opened != nullptr && App_GetWindow() == opened) {
        App_SetWindow(nullptr);
        Plat_DestroyWindow(opened);
    }
    opened = nullptr;
    PlatWindow* window = Plat_InitVideo() ? Plat_CreateWindow(title, 0, 0, width, height, 0, nullptr) : nullptr;
    if (window == nullptr) {
        return false;
    }
    opened = window;
    App_SetWindow(window);
    App_SetFullscreen(0);
    if (!setMode) {
        return true;
    }
    DisplayMode mode{width, height, 1, 32, 0, 1, 1, Direct3D_GetModeIndex(), {}, {}, 0};
    try {
        Display_SetMode(&mode);
    } catch (const FatalCaught&) {
        return false;
    }
    return Display_IsModeSet() != 0;
}

}  // namespace tv
