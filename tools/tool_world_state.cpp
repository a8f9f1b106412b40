// The task states of a level's tree written as a save game writes them: the
// state command's output and the world command's --state FILE.
#include <cstdio>

#include "core/serialize.h"
#include "tools/tool_world.h"

bool ToolWorld_WriteState(QTask* level, const char* file) {
    if (!Serialize_Serialize(file, level)) {
        std::fprintf(stderr, "%s\n", Serialize_GetSaveError());
        return false;
    }
    return true;
}
