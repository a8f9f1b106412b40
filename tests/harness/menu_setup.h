// Build support: the scratch game folder and the headless display that the
// menu tests, benchmarks and fuzz entries run a menu in. One set-up for all
// of them, so that a new archive a menu loads is added in one place.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace tv {

// Makes a fresh folder /tmp/PREFIX_XXXXXX, makes it the current folder (the
// game folder), gives it the (empty) weapons archive the start-up needs, and
// points SDL at its offscreen driver and OpenAL Soft at its null device
// unless the environment names others. The folder, or an empty path when
// none could be made.
std::filesystem::path MenuSetup_EnterScratchFolder(const char* prefix);

// Copies the parts (folders under data/, e.g. "screens/game/status") of the
// sample game folder into the scratch folder, over what is there.
void MenuSetup_CopySampleData(const std::filesystem::path& folder, std::initializer_list<const char*> parts);

// The archives every menu manager loads besides its own: the mission
// sprites, the menu sounds and the twelve language archives; with
// `ownArchive` first when it is not empty.
std::vector<std::string> MenuSetup_ArchiveNames(const std::string& ownArchive);

// Writes each of those archives (the sounds' only with `withSounds`) into
// the game folder, one note member each; the folders are made as needed.
// Needs the file layer started. False when one could not be written.
bool MenuSetup_WriteArchives(const std::string& ownArchive, bool withSounds);

// Opens a window of width x height on the current video driver and, with
// `setMode`, a windowed 32-bit Direct3D mode of that size. True when it did
// all it was asked; a fatal error from the device under the fatal guard
// counts as no display (the menus then run without drawing).
bool MenuSetup_OpenDisplay(const char* title, int width, int height, bool setMode);

}  // namespace tv
