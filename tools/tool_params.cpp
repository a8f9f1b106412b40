// tessavoor-tool paramtypes: the parameter types that object files may
// declare, with their parents and argument counts.
#include <cstdio>

#include "core/param.h"
#include "tools/tool.h"

int Tool_ParamTypes(int argc, char** argv) {
    for (int type = 0; type < PARAM_MAX_TYPES; type++) {
        const ParamType* record = ParamType_GetRecord(type);
        if (record == nullptr || !record->inUse) {
            continue;
        }
        int parent = ParamType_GetParent(type);
        bool readable = ParamType_GetHandler(type, Param_GetReadEvent()) != nullptr;
        std::printf("%2d %-16s parent %-16s arguments %d%s\n", type, ParamType_GetName(type),
                    parent >= 0 ? ParamType_GetName(parent) : "-", Param_GetCount(type), readable ? "" : " (not read)");
    }
    return 0;
}
