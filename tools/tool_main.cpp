// tessavoor-tool: the engine's functions on the command line, for level
// designers, modders and tests. Each subcommand is a thin front over the
// engine; it prints what the engine prints and exits non-zero on failure.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/startup.h"
#include "core/file.h"
#include "tools/tool.h"

/*
Tool_ParseInt: a whole decimal number within its range, the whole text of an
argument; a word, a fraction or a number past the range (however many digits)
is refused rather than read as part of itself or wrapped round.
*/
bool Tool_ParseInt(const char* text, int minimum, int maximum, int* out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < minimum || value > maximum) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

static const ToolCommand* Tool_Find(const char* name) {
    for (const ToolCommand* command = Tool_Commands(); command->name != nullptr; command++) {
        if (std::strcmp(command->name, name) == 0) {
            return command;
        }
    }
    return nullptr;
}

static void Tool_Usage(FILE* out) {
    std::fprintf(out, "usage: tessavoor-tool COMMAND [ARGS...]\n\ncommands:\n");
    for (const ToolCommand* command = Tool_Commands(); command->name != nullptr; command++) {
        std::fprintf(out, "  %-10s %s\n", command->name, command->usage);
    }
}

// The commands whose runs leave warninglog.txt and Multiplayer.log (play keeps them too).
static bool Tool_KeepsLogs(const char* name) {
    for (const char* keeper : {"world", "netserve", "netquery", "browse"}) {
        if (std::strcmp(name, keeper) == 0) {
            return true;
        }
    }
    return false;
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        Tool_Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const ToolCommand* command = Tool_Find(argv[1]);
    if (command == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: unknown command '%s'\n", argv[1]);
        Tool_Usage(stderr);
        return 2;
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
        App_StartProfile(APP_PROFILE_TOOL);
    }
    int result = command->run(argc - 2, argv + 2);
    if (!ownStartup) {
        App_StopProfile(APP_PROFILE_TOOL);
    }
    return result;
}
