// tessavoor-tool netconfig IN OUT: runs a network configuration file as the
// program does at start-up, prints the result line of every line it runs and
// writes the settings back as the program does at shutdown.
#include <cstdio>

#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "tools/tool.h"

static void Tool_NetconfigLine(int lineNumber, const char*, void*) {
    std::printf("line %d %s\n", lineNumber, NetworkCommand_GetResultText());
}

int Tool_Netconfig(int argc, char** argv) {
    if (argc != 2) {
        return Tool_UsageError("netconfig");
    }
    int lines = NetworkConfig_LoadEach(argv[0], Tool_NetconfigLine, nullptr);
    if (lines < 0) {
        std::fprintf(stderr, "netconfig: cannot open %s\n", argv[0]);
        return 1;
    }
    std::printf("lines %d\n", lines);
    if (NetworkConfig_Save(argv[1]) == 0) {
        std::fprintf(stderr, "netconfig: Could not create config file %s.\n", argv[1]);
        return 1;
    }
    std::printf("wrote %s\n", argv[1]);
    std::fflush(stdout);
    return 0;
}
