// The program's entry point.
#include <string>

#include "core/app.h"
#include "core/core.h"

int main(int argc, char** argv) {
    // The command line as one text, as the switch scanner reads it.
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) {
            commandLine += ' ';
        }
        std::string arg = argv[i];
        if (arg.find(' ') != std::string::npos) {
            commandLine += '"' + arg + '"';
        } else {
            commandLine += arg;
        }
    }
    App_SetCommandLine(commandLine.c_str());
    if (!Core_Start()) {
        return 1;
    }
    Core_Stop();
    return 0;
}
