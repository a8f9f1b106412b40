// The program's entry point: the command line as one text, as the switch
// scanner reads it (arguments with blanks are quoted).
#include <string>

#include "core/app.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) {
            commandLine += ' ';
        }
        std::string arg = argv[i];
        if (arg.find(' ') != std::string::npos || arg.find('\t') != std::string::npos) {
            commandLine += '"' + arg + '"';
        } else {
            commandLine += arg;
        }
    }
    return App_Main(commandLine.c_str());
}
