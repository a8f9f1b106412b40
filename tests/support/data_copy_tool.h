// Test support: runs tessavoor-tool in a private copy of the parts of the
// sample data that the world of a level needs (the weapons, the common
// package, materials, physics objects, the player, the world package, the
// recordings and the magic-object configuration) and of the level's own
// folder; the copy is removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace tv {

inline ToolRun RunToolInDataCopy(const char* levelFolder, const std::string& arguments) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_datacopy_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return ToolRun{-1, "", "mkdtemp"};
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", levelFolder,
                             "levels/world", "recordings", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    }
    std::filesystem::current_path(folder);
    ToolRun run = RunTool(arguments);
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    return run;
}

}  // namespace tv
