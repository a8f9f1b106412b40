// Animation triggers: the row table, DefineAnimTrigger and firing.
#include "world/animtrigger.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

uint16_t TriggerAnimTrigger_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetAnimTriggerParameterSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t ParseAnimTriggerParameters_Event = QTASK_EVENT_UNDEFINED;

static AnimTriggerRow animtrigger_rows[ANIMTRIGGER_MAX];
static int animtrigger_count;

uint16_t AnimTrigger_GetTriggerEvent() { return TriggerAnimTrigger_Event; }
uint16_t AnimTrigger_GetSizeEvent() { return GetAnimTriggerParameterSize_Event; }
uint16_t AnimTrigger_GetParseEvent() { return ParseAnimTriggerParameters_Event; }

// The handler of `event` for a type that may not exist (scripts give any number).
static bool AnimTrigger_TypeHandles(uint16_t type, uint16_t event) {
    return TaskType_IsDefined(type) && event < QTASK_MAX_EVENTS && QTask_GetHandler(event, type) != nullptr;
}

/*
DefineAnimTrigger: key, task type, then the type's parameters. A type that
answers the size event gets a block of that size, parsed from argument 2 on.
The table is fixed: a 257th row is fatal, like the engine's other full tables.
The row is built apart and stored once every argument is read: an argument
may itself be a DefineAnimTrigger, which takes the next row first.
*/
static ScriptValue* AnimTrigger_DefineNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    result->i = 1;
    result->r = 1.0;
    result->s = "";
    if (animtrigger_count >= ANIMTRIGGER_MAX) {
        PC_Fatal("Too many animation triggers (%d).", ANIMTRIGGER_MAX);
    }
    int argc = Script_GetArgCount(ctx);
    if (argc < 2) {
        Script_Error("DefineAnimTrigger: %d arguments, at least 2 needed\n", argc);
        return result;
    }
    AnimTriggerRow row{};
    row.key = Script_GetIntArg(0, ctx);
    row.taskType = static_cast<uint16_t>(Script_GetIntArg(1, ctx));
    if (AnimTrigger_TypeHandles(row.taskType, GetAnimTriggerParameterSize_Event)) {
        int32_t size = 0;
        TaskType_CallHandler(GetAnimTriggerParameterSize_Event, row.taskType, &size);
        if (size > 0 && size <= ANIMTRIGGER_MAX_BLOCK) {
            row.parameters = Mem_Alloc(4, static_cast<size_t>(size));
            std::memset(row.parameters, 0, static_cast<size_t>(size));
            if (AnimTrigger_TypeHandles(row.taskType, ParseAnimTriggerParameters_Event)) {
                AnimTriggerParseRecord parse{row.parameters, ctx, 2};
                try {
                    TaskType_CallHandler(ParseAnimTriggerParameters_Event, row.taskType, &parse);
                } catch (...) {
                    Mem_Free(row.parameters);  // a fatal error in an argument, raised as an exception
                    throw;
                }
            }
        } else if (size != 0) {
            Script_Error("DefineAnimTrigger: key %d: parameter size %d\n", row.key, size);
        }
    }
    // The arguments may have filled the table meanwhile.
    if (animtrigger_count >= ANIMTRIGGER_MAX) {
        Mem_Free(row.parameters);
        PC_Fatal("Too many animation triggers (%d).", ANIMTRIGGER_MAX);
    }
    animtrigger_rows[animtrigger_count++] = row;
    return result;
}

void AnimTrigger_Register() {
    uint16_t root = QTask_GetTypeID();
    TriggerAnimTrigger_Event = TaskEvent_Create(root, "TriggerAnimTrigger");
    GetAnimTriggerParameterSize_Event = TaskEvent_Create(root, "GetAnimTriggerParameterSize");
    ParseAnimTriggerParameters_Event = TaskEvent_Create(root, "ParseAnimTriggerParameters");
    Script_RegisterFunction("DefineAnimTrigger", AnimTrigger_DefineNative, -1);
}

// The blocks go and the events with them. The rows go too: they name types
// of the start-up that is ending, and a later start-up defines its own.
void AnimTrigger_Unregister() {
    for (int i = 0; i < animtrigger_count; i++) {
        Mem_Free(animtrigger_rows[i].parameters);
        animtrigger_rows[i].parameters = nullptr;
    }
    animtrigger_count = 0;
    Script_RemoveSymbol("DefineAnimTrigger");
    TaskEvent_DeleteAndClear(&ParseAnimTriggerParameters_Event);
    TaskEvent_DeleteAndClear(&GetAnimTriggerParameterSize_Event);
    TaskEvent_DeleteAndClear(&TriggerAnimTrigger_Event);
}

void AnimTrigger_ParseConfigFile(const char* path) {
    ScriptProgram* program = Script_Load(path);
    if (program == nullptr) {
        PC_Fatal("AnimTrigger_ParseConfigFile(): Couldn't load script: %s", path);
    }
    Script_Run(program);
    Script_Free(program);
}

void AnimTrigger_ParseConfigFiles(const char* directory) { Script_DirList(directory, AnimTrigger_ParseConfigFile); }

// A row whose type does not answer the trigger event fires nothing.
void AnimTrigger_Fire(int32_t key, QTask* object, const Vec3d* point) {
    for (int i = 0; i < animtrigger_count; i++) {
        AnimTriggerRow& row = animtrigger_rows[i];
        if (row.key != key) {
            continue;
        }
        if (AnimTrigger_TypeHandles(row.taskType, TriggerAnimTrigger_Event)) {
            AnimTriggerFireRecord record{object, row.parameters, key, point};
            TaskType_CallHandler(TriggerAnimTrigger_Event, row.taskType, &record);
        }
        return;
    }
}

int AnimTrigger_GetCount() { return animtrigger_count; }

const AnimTriggerRow* AnimTrigger_GetRow(int index) {
    return index >= 0 && index < animtrigger_count ? &animtrigger_rows[index] : nullptr;
}
