// Test support: runs tessavoor-tool as a separate program in the current
// folder and collects its exit status and output.
#pragma once

#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_folder.h"
#include "temp_dir.h"
#include "sample_links.h"

namespace tv {

struct ToolRun {
    int status;  // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// The arguments are passed to the shell as written (quote them as needed).
// The tool starts the program's start-up, which keeps the weapons' archive
// resident: a test's own folder is given an empty one when it has none.
inline ToolRun RunTool(const std::string& arguments) {
    ProvideWeaponsArchive(".");
    std::string command = std::string(TV_TOOL_PATH) + " " + arguments + " > tool.out 2> tool.err";
    int status = std::system(command.c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile("tool.out"), ReadWholeFile("tool.err")};
    std::filesystem::remove("tool.out");
    std::filesystem::remove("tool.err");
    return run;
}

// A fresh folder /tmp/PREFIX_XXXXXX holding a link to every entry of the
// sample game folder (data/), for a tool run over the sample data that writes
// its own files beside them; an empty path when none could be made.
inline std::filesystem::path MakeLinkedSampleFolder(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    const std::filesystem::path dir = pattern;
    tv::LinkSampleData(dir);
    return dir;
}

}  // namespace tv
