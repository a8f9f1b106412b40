// Test support for the world tool's runs of the player's pose recordings:
// the sample player level, its models and the player configuration copied
// into the test folder, the recording played, and the watch lines read
// back as the states the player passed through.
#pragma once

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace htest {

// One watch line of the player: the step, where the body is and its state.
struct PoseWatch {
    long step;
    double x, y, z;
    int state;
};

struct PoseRun {
    tv::ToolRun run;
    std::vector<PoseWatch> lines;
    // The states in the order they came, each once per stay.
    std::vector<int> visits;
};

// Plays recordings/NAME_Human0_Mission0.bin on levels/player for `steps` steps, watching the player.
inline PoseRun PlayPoseRecording(const std::string& name, int steps) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::create_directories("levels/player");
    std::filesystem::create_directories("recordings");
    std::filesystem::create_directories("humanplayer");
    std::filesystem::copy(data / "levels/player/objects.qsc", "levels/player/objects.qsc", over);
    std::filesystem::copy(data / "levels/world", "levels/world", over);
    const std::string recording = "recordings/" + name + "_Human0_Mission0.bin";
    std::filesystem::copy(data / recording, recording, over);
    std::filesystem::copy(data / "humanplayer/humanplayer.qsc", "humanplayer/humanplayer.qsc", over);
    PoseRun result;
    result.run = tv::RunTool("world levels/player/objects.qsc --common --package world --playback recordings/" + name +
                             " --steps " + std::to_string(steps) + " --watch 0");
    for (const char* folder : {"levels/player", "levels/world", "recordings", "humanplayer"}) {
        std::filesystem::remove_all(folder);
    }
    std::istringstream lines(result.run.out);
    std::string line;
    while (std::getline(lines, line)) {
        PoseWatch w{};
        if (std::sscanf(line.c_str(), "watch %ld 0 position %lf %lf %lf heading %*f state %d", &w.step, &w.x, &w.y, &w.z,
                        &w.state) != 5) {
            continue;
        }
        if (result.visits.empty() || result.visits.back() != w.state) result.visits.push_back(w.state);
        result.lines.push_back(w);
    }
    return result;
}

}  // namespace htest
