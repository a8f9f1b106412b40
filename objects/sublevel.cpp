// Sub-levels (see sublevel.h).
#include "objects/sublevel.h"

#include <cstddef>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/filedevice.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "script/objectfile_load.h"
#include "world/magicobj.h"

uint16_t SubLevel_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* sublevel_params;

void SubLevel_OnCreate(QTask* task, void*) {
    SubLevel* s = SubLevel_FromTask(task);
    s->fileName[0] = '\0';
    s->loadPending = 0;
}

void SubLevel_OnRun(QTask* task, void*) { Task_RunChildren(task); }

void SubLevel_OnMagicObjEnter(QTask* task, void* data) { Task_SendEventToChildren(task, MagicObjEnter_Event, data); }

void SubLevel_OnGetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = sublevel_params; }

/*
SubLevel_ResolvedName: the file a name reaches, in one spelling: its alias
resolved, the device named (the default one when the name has none), and
the rest as the local device looks it up: either separator, repeated ones
and "." components passed over, and the case ignored. Names that reach the
same file ("LOCAL:fan/f.qsc", "fan/f.qsc", "./fan//F.qsc") compare equal.
*/
std::string SubLevel_ResolvedName(const char* name) {
    char resolved[FILE_NAME_MAX];
    File_ResolvePath(resolved, sizeof(resolved), name, 0, 0);
    int device = 0;
    const char* rest = resolved;
    if (File_GetDevice(resolved, &device)) {
        rest = std::strchr(resolved, ':') + 1;
    } else {
        device = File_GetDefaultDevice();
    }
    std::string out = std::to_string(device) + ":";
    const char* c = rest;
    while (*c != '\0') {
        while (*c == '/' || *c == '\\') {
            c++;
        }
        const char* end = c;
        while (*end != '\0' && *end != '/' && *end != '\\') {
            end++;
        }
        const bool dot = end - c == 1 && *c == '.';
        if (end > c && !dot) {
            if (out.back() != ':') {
                out += '/';
            }
            for (const char* p = c; p < end; p++) {
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            }
        }
        c = end;
    }
    return out;
}

/*
SubLevel_Refuses: a file that would run a script from outside the game's
own folders, or that one of the enclosing sub-levels is already running
(a sub-level naming itself, directly or through others, under any
spelling of its name), is refused with a warning; so is nesting deeper
than SUBLEVEL_MAX_NESTING.
*/
bool SubLevel_Refuses(SubLevel* s) {
    static const char* const devices[] = {"LOCAL:", "MISSION:"};
    if (!File_IsConfinedPath(s->fileName, devices, 2)) {
        PC_Warning("SubLevel: file \"%s\" refused (not a file under LOCAL: or MISSION:)", s->fileName);
        return true;
    }
    const std::string own = SubLevel_ResolvedName(s->fileName);
    int depth = 0;
    for (QTask* a = Task_FindAncestor(&s->task, SubLevel_Type); a != nullptr; a = Task_FindAncestor(a, SubLevel_Type)) {
        if (SubLevel_ResolvedName(SubLevel_FromTask(a)->fileName) == own) {
            PC_Warning("SubLevel: file \"%s\" refused (it is already being loaded by an enclosing sub-level)",
                       s->fileName);
            return true;
        }
        if (++depth >= SUBLEVEL_MAX_NESTING) {
            PC_Warning("SubLevel: file \"%s\" refused (sub-levels nest more than %d deep)", s->fileName,
                       SUBLEVEL_MAX_NESTING);
            return true;
        }
    }
    return false;
}

/*
SubLevel_OnUpdate: from an object file the run waits for the end of that
file's load, because running another object file clears the declarations
the rest of the outer file is read with; applied any other way (the editor,
a script) the file runs at once.
*/
void SubLevel_OnUpdate(QTask* task, void* data) {
    SubLevel* s = SubLevel_FromTask(task);
    s->fileName[sizeof(s->fileName) - 1] = '\0';
    const bool fromFile = data != nullptr && *static_cast<int32_t*>(data) != 0;
    if (fromFile) {
        Task_DeleteChildren(task);
        s->loadPending = 1;
        return;
    }
    SubLevel_Load(task);
}

void SubLevel_OnAfterLoad(QTask* task, void*) {
    SubLevel* s = SubLevel_FromTask(task);
    if (s->loadPending) {
        SubLevel_Load(task);
    }
}

}  // namespace

uint16_t SubLevel_GetTypeID() { return SubLevel_Type; }

SubLevel* SubLevel_FromTask(QTask* task) {
    if (task == nullptr || SubLevel_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SubLevel_Type)) {
        return nullptr;
    }
    return reinterpret_cast<SubLevel*>(task);
}

/*
SubLevel_Load: the old subtree goes first, so a file that is gone or
refused leaves the sub-level empty. A file that exists is run as an object
file with the sub-level as the parent of its tasks; the loader puts the
Task_New context back afterwards.
*/
void SubLevel_Load(QTask* task) {
    SubLevel* s = SubLevel_FromTask(task);
    if (s == nullptr) {
        return;
    }
    s->loadPending = 0;
    Task_DeleteChildren(task);
    if (s->fileName[0] == '\0' || SubLevel_Refuses(s) || !File_Exists(s->fileName)) {
        return;
    }
    Task_LoadObjectFile(s->fileName, task, 0);
}

void SubLevel_Register() {
    SubLevel_Type = TaskType_Create(0, int32_t(sizeof(SubLevel)), "SubLevel", QTask_GetTypeID());
    TaskType_SetHandler(SubLevel_Type, QTASK_EVENT_CREATE, SubLevel_OnCreate);
    TaskType_SetHandler(SubLevel_Type, QTASK_EVENT_RUN, SubLevel_OnRun);
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(SubLevel_Type, MagicObjEnter_Event, SubLevel_OnMagicObjEnter);
    }
    TaskType_SetHandler(SubLevel_Type, Param_GetParameterListEvent(), SubLevel_OnGetParameterList);
    TaskType_SetHandler(SubLevel_Type, Param_GetUpdateInternalDataEvent(), SubLevel_OnUpdate);
    TaskType_SetHandler(SubLevel_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), SubLevel_OnAfterLoad);
    TaskType_SetHandler(SubLevel_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    sublevel_params = ParamList_Create(1);
    ParamList_Add(sublevel_params, "Sublevel filename", ParamType_GetString256(), int(offsetof(SubLevel, fileName)), 7,
                  nullptr);
}

void SubLevel_Unregister() {
    ParamList_Free(sublevel_params);
    sublevel_params = nullptr;
    TaskType_DeleteAndClear(&SubLevel_Type);
}
