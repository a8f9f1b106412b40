// Test support: the scripts that the root task requires in the game folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tv {

// The smallest script image: no identifiers, no strings, one BRK.
inline std::string EmptyScriptImage() {
    std::string image(64, '\0');
    image.replace(0, 4, "QIMG");
    image[4] = 8;    // kind
    image[8] = 7;    // version
    image[12] = 64;  // identifier table
    image[16] = 64;  // identifier text
    image[28] = 64;  // string table
    image[32] = 64;  // string text
    image[44] = 64;  // code
    image[48] = 1;   // code size
    image.push_back('\0');  // BRK
    return image;
}

// An archive of the "RESOURCE" form with no members.
inline std::string EmptyResourceArchive() {
    std::string image(32, '\0');
    image.replace(0, 8, "RESOURCE");
    return image;
}

// Gives the folder "weapons/weapons.res", which the weapon definitions keep
// resident from start-up (fatal when missing), as an empty archive unless
// the folder has one.
inline void ProvideWeaponsArchive(const std::filesystem::path& folder) {
    std::filesystem::path dir = folder / "weapons";
    std::filesystem::create_directories(dir);
    if (std::filesystem::exists(dir / "weapons.res")) {
        return;
    }
    std::filesystem::path temp = dir / ("weapons.res." + std::to_string(getpid()));
    {
        std::ofstream out(temp, std::ios::binary);
        out << EmptyResourceArchive();
    }
    std::filesystem::rename(temp, dir / "weapons.res");
}

// Gives the folder "material/material.qvm" (the game materials, required by
// the root task) as an image, so that neither the compile cache nor the
// compiled-only flag needs a source. Written under a private name and
// renamed, so that test processes sharing a folder never read a partial file.
inline void ProvideRequiredScripts(const std::filesystem::path& folder) {
    std::filesystem::path dir = folder / "material";
    std::filesystem::create_directories(dir);
    std::filesystem::path temp = dir / ("material.qvm." + std::to_string(getpid()));
    {
        std::ofstream out(temp, std::ios::binary);
        out << EmptyScriptImage();
    }
    std::filesystem::rename(temp, dir / "material.qvm");
    ProvideWeaponsArchive(folder);
}

}  // namespace tv
