// The lines of an output channel as one text, each ended by a line feed.
#pragma once

#include <cstdint>
#include <string>

#include "script/debugconsole.h"

inline std::string ChannelText(int32_t id) {
    std::string out;
    DebugConsole_Push(id);
    DebugConsole* console = DebugConsole_GetCurrent();
    for (int i = 0; console != nullptr && i < DebugConsole_GetLineCount(); i++) {
        char line[256];
        DebugConsole_GetLineText(DebugConsole_GetLine(console, i, 0), line, sizeof(line));
        out += line;
        out += '\n';
    }
    DebugConsole_Pop();
    return out;
}
