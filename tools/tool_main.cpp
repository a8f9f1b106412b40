// tessavoor-tool: the engine's functions on the command line, for level
// designers, modders and tests. Each subcommand is a thin front over the
// engine; it prints what the engine prints and exits non-zero on failure.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "core/file.h"
#include "tools/tool.h"

// The commands whose runs leave warninglog.txt and Multiplayer.log (play keeps them too).
static bool Tool_KeepsLogs(const char* name) {
    for (const char* keeper : {"world", "netserve", "netquery", "browse"}) {
        if (std::strcmp(name, keeper) == 0) {
            return true;
        }
    }
    return false;
}


/*
Tool_ProfileOf: the start-up profile a command runs under. The game's
registrations read the game folder (the weapons' archive is kept resident
from the start: without it the start-up stops), so only the commands that
run the game bring them up; a command that may use them when they are there
(compile, which names calls to natives nothing registered) takes them in a
game folder only, recognised by that archive.
*/
static AppProfile Tool_ProfileOf(const ToolCommand* command) {
    switch (command->needs) {
        case TOOL_NEEDS_GAME:
            return APP_PROFILE_TOOL;
        case TOOL_NEEDS_ENGINE:
            return APP_PROFILE_TOOL_ENGINE;
        case TOOL_NEEDS_DISPLAY:
            return APP_PROFILE_TOOL_DISPLAY;
        case TOOL_NEEDS_FILES:
            return APP_PROFILE_TOOL_FILES;
        case TOOL_NEEDS_FILES_OR_GAME: {
            std::error_code error;
            return std::filesystem::is_regular_file("weapons/weapons.res", error) ? APP_PROFILE_TOOL
                                                                                  : APP_PROFILE_TOOL_FILES;
        }
    }
    return APP_PROFILE_TOOL;
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        const char* only = argc >= 3 ? argv[2] : nullptr;
        if (only != nullptr && Tool_Find(only) == nullptr) {
            std::fprintf(stderr, "tessavoor-tool: unknown command '%s'\n", only);
            return 2;
        }
        Tool_Usage(argc < 2 ? stderr : stdout, only);
        return argc < 2 ? 2 : 0;
    }
    const ToolCommand* command = Tool_Find(argv[1]);
    if (command == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: unknown command '%s'\n", argv[1]);
        Tool_Usage(stderr, nullptr);
        return 2;
    }
    // The arguments against the command's options, before anything starts.
    if (command->options != nullptr) {
        if (int status = Tool_CheckOptions(command, argc - 2, argv + 2); status != 0) {
            return status;
        }
    }
    // The engine comes up through the program's own start-up lists; play
    // brings it up itself, as the program does, after its switches are known.
    bool ownStartup = std::strcmp(command->name, "play") == 0;
    if (!ownStartup) {
        // Only the commands that run a level or a network peer keep the
        // logs (in the game folder, the tool's player folder); the others
        // write nothing they were not asked to, their warnings go to
        // standard error alone. Set before the start-up, which logs too.
        File_SetPlayerLogs(Tool_KeepsLogs(command->name) ? 1 : 0);
    }
    const AppProfile profile = Tool_ProfileOf(command);
    Tool_SetGameRegistered(ownStartup || profile == APP_PROFILE_TOOL);
    if (!ownStartup) {
        App_StartProfile(profile);
    }
    int result = command->run(argc - 2, argv + 2);
    if (!ownStartup) {
        App_StopProfile(profile);
    }
    return result;
}
