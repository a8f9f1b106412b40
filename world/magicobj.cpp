// Magic objects: the definition table, DefineMagicObj and the MagicObj type.
#include "world/magicobj.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/script_symbols.h"
#include "world/worldquery.h"

uint16_t UpdateMagicObj_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetParseMagicObjParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetMagicObjParameterSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t MagicObjEnter_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetMagicObjParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t CreateMagicObj_Event = QTASK_EVENT_UNDEFINED;
uint16_t MagicObj_Type = QTASK_TYPE_UNDEFINED;

static MagicObjDef magicobj_defs[MAGICOBJDEF_MAX];
static int magicobj_defCount;

// A parameter block is the size its type reports; a size past this is refused.
static constexpr int32_t MAGICOBJ_MAX_BLOCK = 1 << 20;

[[noreturn]] static void MagicObjDef_Full() {
    PC_Fatal("Too many magic object definitions (%d).", MAGICOBJDEF_MAX);
}

static void MagicObjDef_CopyName(char* field, const char* text) {
    std::strncpy(field, text != nullptr ? text : "", MAGICOBJ_NAME_SIZE - 1);
    field[MAGICOBJ_NAME_SIZE - 1] = '\0';
}

/*
DefineMagicObj: name, model, task type, then the type's parameters, on the
row at the row count. A type that reports a parameter size gets a block of
that size and parses it from argument 3 on.
*/
static ScriptValue* MagicObj_DefineNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    result->i = 1;
    result->r = 1.0;
    result->s = "";
    if (magicobj_defCount >= MAGICOBJDEF_MAX) {
        MagicObjDef_Full();
    }
    int argc = Script_GetArgCount(ctx);
    if (argc < 3) {
        Script_Error("DefineMagicObj: %d arguments, at least 3 needed\n", argc);
        return result;
    }
    MagicObjDef& row = magicobj_defs[magicobj_defCount];
    row = MagicObjDef{};
    Script_GetStringArg(0, ctx, row.name, MAGICOBJ_NAME_SIZE);
    row.name[MAGICOBJ_NAME_SIZE - 1] = '\0';
    Script_GetStringArg(1, ctx, row.modelName, MAGICOBJ_NAME_SIZE);
    row.modelName[MAGICOBJ_NAME_SIZE - 1] = '\0';
    row.taskType = static_cast<uint16_t>(Script_GetIntArg(2, ctx));
    if (TaskType_IsDefined(row.taskType) && GetMagicObjParameterSize_Event < QTASK_MAX_EVENTS &&
        QTask_GetHandler(GetMagicObjParameterSize_Event, row.taskType) != nullptr) {
        int32_t size = 0;
        TaskType_CallHandler(GetMagicObjParameterSize_Event, row.taskType, &size);
        if (size > 0 && size <= MAGICOBJ_MAX_BLOCK) {
            row.parameters = Mem_Alloc(4, static_cast<size_t>(size));
            std::memset(row.parameters, 0, static_cast<size_t>(size));
            if (GetParseMagicObjParameters_Event < QTASK_MAX_EVENTS &&
                QTask_GetHandler(GetParseMagicObjParameters_Event, row.taskType) != nullptr) {
                MagicObjParseRecord parse{row.parameters, ctx, 3};
                TaskType_CallHandler(GetParseMagicObjParameters_Event, row.taskType, &parse);
            }
        } else if (size != 0) {
            Script_Error("DefineMagicObj: %s: parameter size %d\n", row.name, size);
        }
    }
    magicobj_defCount++;
    return result;
}

void MagicObj_InitEvents() {
    uint16_t root = QTask_GetTypeID();
    UpdateMagicObj_Event = TaskEvent_Create(root, "UpdateMagicObj");
    GetParseMagicObjParameters_Event = TaskEvent_Create(root, "GetParseMagicObjParameters");
    GetMagicObjParameterSize_Event = TaskEvent_Create(root, "GetMagicObjParameterSize");
    MagicObjEnter_Event = TaskEvent_Create(root, "MagicObjEnter");
    SetMagicObjParameters_Event = TaskEvent_Create(root, "SetMagicObjParameters");
    Script_RegisterFunction("DefineMagicObj", MagicObj_DefineNative, -1);
}

// Exact, case-sensitive; the earliest row wins.
MagicObjDef* MagicObjDef_Find(const char* name) {
    for (int i = 0; i < magicobj_defCount; i++) {
        if (magicobj_defs[i].name[0] != '\0' && std::strcmp(magicobj_defs[i].name, name) == 0) {
            return &magicobj_defs[i];
        }
    }
    return nullptr;
}

MagicObjDef* MagicObjDef_Alloc() {
    for (int i = 0; i < magicobj_defCount; i++) {
        if (magicobj_defs[i].name[0] == '\0') {
            return &magicobj_defs[i];
        }
    }
    if (magicobj_defCount >= MAGICOBJDEF_MAX) {
        MagicObjDef_Full();
    }
    MagicObjDef* row = &magicobj_defs[magicobj_defCount++];
    *row = MagicObjDef{};
    return row;
}

void MagicObjDef_Free(MagicObjDef* row) {
    if (row == nullptr) {
        return;
    }
    Mem_Free(row->parameters);
    row->parameters = nullptr;
    row->name[0] = '\0';
}

MagicObjDef* MagicObjDef_Set(const char* name, const char* model, uint16_t taskType, void* block) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    char key[MAGICOBJ_NAME_SIZE];
    MagicObjDef_CopyName(key, name);
    MagicObjDef_Free(MagicObjDef_Find(key));
    MagicObjDef* row = MagicObjDef_Alloc();
    MagicObjDef_CopyName(row->name, key);
    MagicObjDef_CopyName(row->modelName, model);
    row->taskType = taskType;
    row->parameters = block;
    return row;
}

void MagicObjDef_FreeAll() {
    TaskEvent_DeleteAndClear(&SetMagicObjParameters_Event);
    TaskEvent_DeleteAndClear(&MagicObjEnter_Event);
    TaskEvent_DeleteAndClear(&GetMagicObjParameterSize_Event);
    TaskEvent_DeleteAndClear(&GetParseMagicObjParameters_Event);
    TaskEvent_DeleteAndClear(&UpdateMagicObj_Event);
    MagicObjDef_FreeRows();
}

void MagicObjDef_FreeRows() {
    for (int i = 0; i < magicobj_defCount; i++) {
        MagicObjDef_Free(&magicobj_defs[i]);
    }
    magicobj_defCount = 0;
}

int MagicObjDef_GetCount() { return magicobj_defCount; }

MagicObjDef* MagicObjDef_Get(int index) {
    return index >= 0 && index < magicobj_defCount ? &magicobj_defs[index] : nullptr;
}

// ---------------------------------------------------------------------------
// The MagicObj type

static void MagicObj_Run(QTask* task, void*) { Task_RunChildren(task); }

// Never collides with itself or with the object that carries it.
static void MagicObj_CollisionEval(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    const MagicObj* object = reinterpret_cast<const MagicObj*>(task);
    query->collides = query->asking != task && query->asking != object->owner ? 1 : 0;
}

static void MagicObj_Nothing(QTask*, void*) {}

void MagicObj_Register() {
    MagicObj_Type = TaskType_Create(0, sizeof(MagicObj), "MagicObj", RigidDynCubeObj_Type);
    CreateMagicObj_Event = TaskEvent_Create(QTask_GetTypeID(), "CreateMagicObj");
    TaskType_SetHandlerNoArg(MagicObj_Type, QTASK_EVENT_RUN, MagicObj_Run);
    // Drawn by its carrier through MagicObjEnter, never as a visited object.
    TaskType_SetHandler(MagicObj_Type, QTASK_EVENT_ENTER, MagicObj_Nothing);
    TaskType_SetHandler(MagicObj_Type, QTASK_EVENT_COLLISIONEVAL, MagicObj_CollisionEval);
    if (SetMagicObjParameters_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(MagicObj_Type, SetMagicObjParameters_Event, MagicObj_Nothing);
    }
    Script_RegisterIntConstant("TASKTYPE_MAGICOBJ", MagicObj_Type);
}

void MagicObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_MAGICOBJ");
    TaskEvent_DeleteAndClear(&CreateMagicObj_Event);
    TaskType_DeleteAndClear(&MagicObj_Type);
}
