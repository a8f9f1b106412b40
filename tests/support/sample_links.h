// Test support: links to every entry of the sample game folder (data/) in a
// folder of a test's own, leaving out the player's files that a run made in
// data/ itself may have left there (options, network settings, saves, logs),
// so that a run in the linked folder writes its own files and never appends
// through a link to a file in the sample.
#pragma once

#include <filesystem>
#include <string>

namespace tv {

inline bool SampleLinks_IsPlayerFile(const std::string& name) {
    for (const char* file : {"config.qvm", "networkconfig.cfg", "savegames", "warninglog.txt", "Multiplayer.log",
                             "MultiMonitor.log"}) {
        if (name == file) return true;
    }
    return false;
}

inline void LinkSampleData(const std::filesystem::path& folder) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (!SampleLinks_IsPlayerFile(name)) std::filesystem::create_symlink(entry.path(), folder / name);
    }
}

}  // namespace tv
