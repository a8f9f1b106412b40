// Shared by the fuzz entries that start the program through its own start-up
// lists: a private game folder to run in. The start-up keeps the weapons
// archive "LOCAL:weapons/weapons.res" resident and stops without it, so the
// folder holds one with no members; an entry then writes what else it needs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzfolder {

/*
Make: creates a fresh folder under /tmp named from `prefix`, makes it the
working folder (the game folder of LOCAL: paths) and writes the empty
weapons archive the start-up loads. Returns the folder.
*/
inline std::filesystem::path Make(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        __builtin_trap();  // no folder to run in: the entry cannot start
    }
    std::filesystem::path dir = pattern;
    std::filesystem::current_path(dir);
    std::filesystem::create_directories(dir / "weapons");
    // A "RESOURCE" archive with no members: its eight-byte tag, then zeroes.
    std::string archive(32, '\0');
    archive.replace(0, 8, "RESOURCE");
    std::ofstream(dir / "weapons" / "weapons.res", std::ios::binary) << archive;
    return dir;
}

}  // namespace fuzzfolder
