// The world command's drive files: parsing and the channels of a step.
#include "tools/tool_drive.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/tool_input.h"

/*
ToolDrive_Load: every line is checked; the first bad one is named with its
file and line number. A value is any number strtod reads (nan and inf
included: the human reads those channels as 0, which a drive file may test).
*/
bool ToolDrive_Load(const std::string& file, std::vector<ToolDriveRun>* runs, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        *error = file + ": cannot be read";
        return false;
    }
    runs->clear();
    std::string line;
    long number = 0;
    while (std::getline(in, line)) {
        number++;
        const std::string where = file + ":" + std::to_string(number) + ": ";
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;  // blank or comment only
        ToolDriveRun run{};
        if (!ToolInput_Number(word, 1, TOOLDRIVE_MAX_RUN, &run.steps)) {
            *error = where + "a line starts with a step count (1 to 1000000), not '" + word + "'";
            return false;
        }
        bool given[HUMAN_CHANNELS] = {};
        while (words >> word) {
            const size_t eq = word.find('=');
            long channel = -1;
            if (eq == std::string::npos || !ToolInput_Number(word.substr(0, eq), -1000000000L, 1000000000L, &channel)) {
                *error = where + "'" + word + "' is not CHANNEL=VALUE";
                return false;
            }
            if (channel < 0 || channel >= HUMAN_CHANNELS) {
                *error = where + "channel " + std::to_string(channel) + " is outside 0..62";
                return false;
            }
            const std::string text = word.substr(eq + 1);
            char* end = nullptr;
            const float value = text.empty() ? 0.0f : std::strtof(text.c_str(), &end);
            if (text.empty() || *end != '\0') {
                *error = where + "channel " + std::to_string(channel) + " has no number ('" + text + "')";
                return false;
            }
            if (given[channel]) {
                *error = where + "channel " + std::to_string(channel) + " is given twice";
                return false;
            }
            given[channel] = true;
            run.channels[channel] = value;
        }
        runs->push_back(run);
    }
    if (in.bad()) {
        *error = file + ": cannot be read";
        return false;
    }
    return true;
}

const float* ToolDrive_ChannelsAt(const ToolDrive& drive, long step) {
    for (const ToolDriveRun& run : drive.runs) {
        if (step < run.steps) return run.channels;
        step -= run.steps;
    }
    return nullptr;
}
