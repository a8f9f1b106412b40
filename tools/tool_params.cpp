// tessavoor-tool paramtypes: the parameter types that object files may
// declare, with their parents and argument counts; paramdict: the names
// object files use, as a fuzzing dictionary.
#include <cstdio>
#include <set>
#include <string>

#include "core/param.h"
#include "core/qtask.h"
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

namespace {

// One libFuzzer dictionary line: the text inside the object files' own
// double quotes (as Task_New and Task_DeclareParameters take names), with
// quotes, backslashes and bytes outside printable ASCII escaped.
void Tool_DictLine(const char* text) {
    std::fputs("\"\\x22", stdout);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != '\0'; c++) {
        if (*c == '"' || *c == '\\' || *c < 32 || *c >= 127) {
            std::printf("\\x%02X", *c);
        } else {
            std::fputc(*c, stdout);
        }
    }
    std::fputs("\\x22\"\n", stdout);
}

void Tool_DictType(const TaskTypeInfo* info, void* user) {
    auto* seen = static_cast<std::set<std::string>*>(user);
    if (info->name != nullptr && seen->insert(info->name).second) {
        Tool_DictLine(info->name);
    }
    const ParamList* list = ParamList_GetForType(info->id);
    for (int i = 0; list != nullptr && i < list->count; i++) {
        const char* name = list->entries[i].name;
        if (name != nullptr && seen->insert(name).second) {
            Tool_DictLine(name);
        }
    }
}

}  // namespace

/*
Tool_ParamDict: a libFuzzer dictionary of what object files name: every
registered task type, every parameter name of their lists and every
parameter type name, each once and in its double quotes.
*/
int Tool_ParamDict(int argc, char** argv) {
    std::printf("# Task types, parameter names and parameter types registered at start-up.\n");
    std::set<std::string> seen;
    TaskType_Enumerate(Tool_DictType, &seen);
    for (int type = 0; type < PARAM_MAX_TYPES; type++) {
        const ParamType* record = ParamType_GetRecord(type);
        if (record != nullptr && record->inUse && seen.insert(ParamType_GetName(type)).second) {
            Tool_DictLine(ParamType_GetName(type));
        }
    }
    return 0;
}
