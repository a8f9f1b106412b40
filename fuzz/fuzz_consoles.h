// Shared by the console fuzz entries: every debug console's lines are kept
// (up to its capacity) from input to input; they go after each input, so
// that what an input leaves behind shows in the live counts.
#pragma once

#include <cstdint>

#include "script/debugconsole.h"

namespace fuzzconsoles {

inline void ClearLines() {
    for (int32_t id = DebugConsole_GetFirstID(); id != -1; id = DebugConsole_GetNextID(id)) {
        DebugConsole_Clear(DebugConsole_Find(id), 1);
    }
}

}  // namespace fuzzconsoles
