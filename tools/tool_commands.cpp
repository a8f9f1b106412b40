// The table of tessavoor-tool subcommands.
#include <cstdio>

#include "tools/tool.h"

static int Tool_Version(int argc, char** argv) {
    std::printf("tessavoor-tool 0.1\n");
    return 0;
}

static const ToolCommand tool_commands[] = {
    {"version", "prints the tool's version", Tool_Version},
    {nullptr, nullptr, nullptr},
};

const ToolCommand* Tool_Commands() { return tool_commands; }
