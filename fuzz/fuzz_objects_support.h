// Shared set-up of the object-file and state-record fuzz entries: the engine
// core with the object layer and the level types whose parameters files
// carry (lights, sky, water), or the program's whole start-up as the tool
// brings it up (every registered type), plus a test type holding a field of
// each common parameter type; a fatal error throws back into the entry,
// which then undoes the input's tasks and files (the interpreter and the
// loader free what the error cut off as it unwinds).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "core/serialize.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "core/list.h"
#include "environment/dirlight.h"
#include "environment/flatsky.h"
#include "environment/globallight.h"
#include "environment/water.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "fuzz_gamefolder.h"
#include "fuzz_blocks.h"
#include "fuzz_live.h"

namespace fuzzobj {

// What a fatal error throws under the guard.
using Fatal = tv::FatalCaught;

// The engine parts the entries run on.
constexpr unsigned kEngineParts = (tv::ENGINE_CORE & ~tv::ENGINE_WARNING_LOG) | tv::ENGINE_OBJECT_LAYER;
inline void ScriptQuiet(const char*, void*) {}

struct Elem {
    ListNode node;
    int32_t value;
    char* text;
};

// A field of every kind the files carry.
struct FuzzObj {
    QTask header;
    double position[3];
    char* name;
    int32_t count;
    uint8_t flag;
    char small[16];
    char path[256];
    float matrix[10];
    float quat[5];
    float envelope[11];
    double objectPos[3];
    uint8_t bytes[7];
    ListHeader list;
    QTaskRef* ref;
    float pair[2];
    float orientation[10];
    float scale;
};

struct State {
    uint16_t type = QTASK_TYPE_UNDEFINED;
    ParamList* list = nullptr;
    ParamList* saved = nullptr;
    ParamList* elemList = nullptr;
    ParamList* pairList = nullptr;
    SerializeListType* elemType = nullptr;
};

inline State& GetState() {
    static State state;
    return state;
}

// Set by an entry before its first input: the engine comes up through the
// program's own start-up lists under the tool's profile, so that every
// registered type's parameters are reachable.
inline bool& FullStartup() {
    static bool full = false;
    return full;
}

inline void GetList(QTask*, void* data) { *static_cast<ParamList**>(data) = GetState().list; }
inline void GetSaved(QTask*, void* data) { *static_cast<ParamList**>(data) = GetState().saved; }
inline void ObjCreate(QTask* task, void*) { List_Init(&reinterpret_cast<FuzzObj*>(task)->list); }
inline void ElemFree(SerializeListType*, void* element) {
    Elem* e = static_cast<Elem*>(element);
    if (e->text != nullptr) {
        Mem_Free(e->text);
    }
    Mem_Free(e);
}
inline void ObjDelete(QTask* task, void*) {
    FuzzObj* obj = reinterpret_cast<FuzzObj*>(task);
    if (obj->name != nullptr) {
        Mem_Free(obj->name);
    }
    SerializeList_FreeElements(GetState().elemType, &obj->list);
    if (obj->ref != nullptr) {
        Task_ReleaseRef(obj->ref);
    }
}

inline void Start() {
    State& s = GetState();
    fuzzblocks::Watch();  // before anything draws a block: every block the watch frees is one it drew
    App_ResetState();
    App_SetCompileScripts(0);
    if (FullStartup()) {
        static bool inFolder = false;
        if (!inFolder) {
            fuzzfolder::Make("tv_fuzz_objects");
            inFolder = true;
        }
        App_StartProfile(APP_PROFILE_TOOL);
        tv::FatalGuard_InstallQuiet();  // the start-up installed the program's own handlers
    } else {
        tv::Engine_Start(kEngineParts);
    }
    fuzzlive::Epoch()++;
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
    Script_SetLoopLimit(20000);

    s.type = TaskType_Create(0, sizeof(FuzzObj), "FuzzObj", QTask_GetTypeID());
    s.list = ParamList_Create(12);
    ParamList_Add(s.list, "Position", ParamType_GetReal64x3(), offsetof(FuzzObj, position), 7, nullptr);
    ParamList_Add(s.list, "Name", ParamType_GetVarString(), offsetof(FuzzObj, name), 7, nullptr);
    ParamList_Add(s.list, "Count", ParamType_GetInt32(), offsetof(FuzzObj, count), 7, nullptr);
    ParamList_Add(s.list, "Flag", ParamType_GetBool8(), offsetof(FuzzObj, flag), 7, nullptr);
    ParamList_Add(s.list, "Small", ParamType_GetString16(), offsetof(FuzzObj, small), 7, nullptr);
    ParamList_Add(s.list, "Path", ParamType_GetScriptFile(), offsetof(FuzzObj, path), 7, nullptr);
    ParamList_Add(s.list, "Matrix", ParamType_GetReal32x9Exact(), offsetof(FuzzObj, matrix), 7, nullptr);
    ParamList_Add(s.list, "Quat", ParamType_GetQuat32(), offsetof(FuzzObj, quat), 7, nullptr);
    ParamList_Add(s.list, "Envelope", ParamType_GetGraphEnvelope(), offsetof(FuzzObj, envelope), 7, nullptr);
    ParamList_Add(s.list, "Where", ParamType_GetObjectPos(), offsetof(FuzzObj, objectPos), 7, nullptr);
    ParamList_Add(s.list, "Orientation", ParamType_GetReal32x9(), offsetof(FuzzObj, orientation), 7, nullptr);
    ParamList_Add(s.list, "Scale", ParamType_GetReal32(), offsetof(FuzzObj, scale), 7, nullptr);
    TaskType_SetHandler(s.type, Param_GetParameterListEvent(), GetList);
    TaskType_SetHandler(s.type, QTASK_EVENT_CREATE, ObjCreate);
    TaskType_SetHandlerNoArg(s.type, QTASK_EVENT_DELETE, ObjDelete);
    TaskType_SetAllowSaveAll(s.type);

    s.elemList = ParamList_Create(2);
    ParamList_Add(s.elemList, "Value", ParamType_GetInt32(), offsetof(Elem, value), 0, nullptr);
    ParamList_Add(s.elemList, "Text", ParamType_GetVarString(), offsetof(Elem, text), 0, nullptr);
    s.elemType = SerializeList_CreateType("FuzzElems", s.elemList, sizeof(Elem), nullptr, ElemFree, nullptr);
    s.pairList = ParamList_Create(2);
    ParamList_Add(s.pairList, "A", ParamType_GetReal32(), 0, 0, nullptr);
    ParamList_Add(s.pairList, "B", ParamType_GetReal32(), sizeof(float), 0, nullptr);
    s.saved = ParamList_Create(8);
    ParamList_Add(s.saved, "Count", ParamType_GetInt32(), offsetof(FuzzObj, count), 0, nullptr);
    ParamList_AddSerializeArray(s.saved, "Bytes", offsetof(FuzzObj, bytes), 0, 7, 1);
    ParamList_AddSerializeStruct(s.saved, "Pair", offsetof(FuzzObj, pair), 0, s.pairList);
    ParamList_Add(s.saved, "List", SerializeList_GetType(), offsetof(FuzzObj, list), 0, s.elemType);
    ParamList_Add(s.saved, "Ref", SerializeQTaskRef_GetType(), offsetof(FuzzObj, ref), 0, nullptr);
    ParamList_Add(s.saved, "Name", ParamType_GetVarString(), offsetof(FuzzObj, name), 0, nullptr);
    TaskType_SetHandler(s.type, Serialize_GetSerializeParameterListEvent(), GetSaved);
    if (!FullStartup()) {
        // The time-of-day lights, the flat sky and water bodies, whose parameters level files carry.
        GlobalLight_Register();
        Dirlight_Register();
        FlatSky_Register();
        FlatSkyKeyframe_Register();
        Water_Register();
    }
}

inline void Stop() {
    State& s = GetState();
    QTask_ResetWalkStack();
    TaskType_Delete(s.type);
    if (FullStartup()) {
        App_StopProfile(APP_PROFILE_TOOL);
        tv::FatalGuard_InstallQuiet();
    } else {
        Water_Unregister();
        FlatSkyKeyframe_Unregister();
        FlatSky_Unregister();
        Dirlight_Unregister();
        GlobalLight_Unregister();
        tv::Engine_Stop(kEngineParts);
    }
    s = State{};
}

// Starts the engine once, and again after a fatal error left state behind.
inline void Begin(bool restart) {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (started && restart) {
        Stop();
        started = false;
    }
    if (!started) {
        Start();
        started = true;
    }
    fuzzblocks::BeginInput();
}

// Deletes the named RAM: files that exist: an input's files go with it, so
// that the heap holds after an input what it held before.
inline void DeleteRamFiles(std::initializer_list<const char*> files) {
    for (const char* name : files) {
        if (File_Exists(name)) {
            File_Delete(name);
        }
    }
}

// After a fatal error: deletes the input's level task, its task ids and the
// named RAM: files. The interpreter and the loader hand back what the error
// cut off as it unwinds, so the input's blocks are checked like any other
// input's. True when the engine can go on as it is, false when it must
// start again. `rows`, when given, frees what the entry's own tables hold
// for the input (after its tasks went).
inline bool Recover(QTask* level, std::initializer_list<const char*> files, void (*rows)() = nullptr) {
    try {
        QTask_ResetWalkStack();
        if (level != nullptr) {
            Task_Delete(level);
        }
        if (rows != nullptr) {
            rows();
        }
        LevelQTaskID_ClearAllDefined();
        DeleteRamFiles(files);
    } catch (const Fatal&) {
        return false;
    }
    // A symbol filter the error left set would restrict the next input's scripts.
    return Script_GetSymbolFilter() == nullptr;
}

// The bytes of a RAM: file ("" when there is none).
inline std::string ReadRamFile(const char* name) {
    size_t size = 0;
    void* data = File_Exists(name) ? File_Load(name, &size) : nullptr;
    if (data == nullptr) {
        return std::string();
    }
    std::string text(static_cast<const char*>(data), size);
    File_Free(data);
    return text;
}

// A RAM: file opened for writing keeps the bytes it held: the old file goes first.
inline void WriteRamFile(const char* name, const uint8_t* data, size_t size) {
    if (File_Exists(name)) {
        File_Delete(name);
    }
    FileHandle* file = File_Open("w", name);
    if (file != nullptr) {
        if (size > 0) {
            File_Write(file, data, size);
        }
        File_Close(file);
    }
}

}  // namespace fuzzobj
