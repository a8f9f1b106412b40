// tessavoor-tool console: runs command lines from standard input in the
// "ScriptDebugger" console and writes what the console prints to standard
// output.
#include <cstdio>
#include <string>

#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_debugger.h"
#include "tools/tool.h"

static void Tool_ConsoleOutput(const char* text, void* user) {
    std::fputs(text, stdout);
}

int Tool_Console(int argc, char** argv) {
    DebugConsole_Push(ScriptDebugger_GetConsoleID());
    DebugConsole_SetOutputCallback(Tool_ConsoleOutput, nullptr);
    std::string line;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        Console_Execute(line.c_str());
        line.clear();
    }
    if (!line.empty()) {
        Console_Execute(line.c_str());
    }
    std::fflush(stdout);
    DebugConsole_ClearOutputCallback();
    DebugConsole_Pop();
    return 0;
}
