// The world command's drive files: a human's channels step by step, as its
// driver would send them. A line is a run of steps: a step count, then
// CHANNEL=VALUE pairs (channels 0 to 62, the others 0); '#' starts a comment.
#pragma once

#include <string>
#include <vector>

#include "humans/human.h"

constexpr long TOOLDRIVE_MAX_RUN = 1000000;

struct ToolDriveRun {
    long steps;
    float channels[HUMAN_CHANNELS];
};

struct ToolDrive {
    int id;                          // level id of the driven human
    std::string file;
    std::vector<ToolDriveRun> runs;
};

// Reads a drive file. False with "FILE:LINE: what" (or "FILE: what" when it
// cannot be read) in *error for the first bad line.
bool ToolDrive_Load(const std::string& file, std::vector<ToolDriveRun>* runs, std::string* error);

// The channels of step `step` (0 for the first), or NULL past the file's last run.
const float* ToolDrive_ChannelsAt(const ToolDrive& drive, long step);
