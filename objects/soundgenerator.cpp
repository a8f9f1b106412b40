// Sound generators and conditional sounds.
#include "objects/soundgenerator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/qobj.h"
#include "world/tagitem.h"

// Plays sounds for two kinds of level task, which share the helpers for instances and script
// variables. A generator is driven by scripts: while its children run it is the context of both
// natives, so a call from a child acts on that generator. A conditional sound drives itself,
// evaluating its expression and starting on the change from false to true. A sound definition
// becomes an instance task under its owner, held by a weak reference because it may end by itself.
// The old instance has to be stopped before a new one is held, or nothing here can reach it any
// more.
uint16_t SoundGenerator_Type = QTASK_TYPE_UNDEFINED;
uint16_t ConditionalSound_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Despite its name, this is also passed for the parameters of conditional sounds, so a change here
// affects both types.
constexpr uint8_t SOUNDGENERATOR_PARAM_FLAGS = 7;

ParamList* soundgenerator_params;  // empty: set up through the script functions only
// The two fields a save carries. They are kept apart from soundgenerator_params, so they are
// stored without appearing as editable parameters.
ParamList* soundgenerator_saved;
ParamList* conditionalsound_params;

// Unchecked casts, valid because QTask is the first member of both structs. Use them in handlers,
// where the type is already known; for an arbitrary task use the FromTask functions, which test
// the type.
SoundGenerator* SoundGenerator_Of(QTask* task) { return reinterpret_cast<SoundGenerator*>(task); }
ConditionalSound* ConditionalSound_Of(QTask* task) { return reinterpret_cast<ConditionalSound*>(task); }

// --- Per-instance variables ---------------------------------------------------------------

struct SoundObjectVariable {
    const char* suffix;
    // Counted from the start of the struct, which is also the address of its QTask, so the
    // register helper can add it to the task pointer.
    size_t offset;
    // Must agree with the field's width: true makes scripts access four bytes at the offset, false
    // one byte.
    bool isInt;  // an integer, else an 8-bit flag
};
constexpr SoundObjectVariable SOUNDGENERATOR_VARIABLES[] = {{"isPlaying", offsetof(SoundGenerator, isPlaying), false}};
// A new suffix must also fit the name buffers of the two helpers below, which leave 24 bytes for
// the dot, the suffix and the terminator. The longest here has 9 characters and takes 11.
constexpr SoundObjectVariable CONDITIONALSOUND_VARIABLES[] = {
    {"isRun", offsetof(ConditionalSound, isRun), false},
    {"isLastRun", offsetof(ConditionalSound, isLastRun), false},
    {"isPlaying", offsetof(ConditionalSound, isPlaying), false},
    {"nPlayTick", offsetof(ConditionalSound, nPlayTick), true},
};

// With the unique name "gen1" and the suffix "isPlaying" this gives "gen1.isPlaying". Registering
// and removing both build their names here, so the two match as long as the task's unique name is
// the same both times.
void SoundObject_VariableName(QTask* task, const char* suffix, char* out, size_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.%s", unique, suffix);
}

// Publishes pointers into the task itself, so scripts read the live fields and the symbols must be
// removed before the task's memory goes. The flag makes a second call do nothing.
template <size_t N>
void SoundObject_RegisterVariables(QTask* task, uint8_t* registered, const SoundObjectVariable (&variables)[N]) {
    if (*registered) return;
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    ScriptSymbol* existing = nullptr;
    char* base = reinterpret_cast<char*>(task);
    for (const SoundObjectVariable& v : variables) {
        SoundObject_VariableName(task, v.suffix, name, sizeof(name));
        // A name that is already published keeps its present symbol; the remaining variables are
        // still registered.
        if (Script_FindSymbol(name, &existing)) continue;
        if (v.isInt) {
            Script_RegisterIntVariable(name, reinterpret_cast<int32_t*>(base + v.offset));
        } else {
            Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(base + v.offset));
        }
    }
    *registered = 1;
}

// Undoes the registration by rebuilding each name and looking it up first, so a name that is
// already gone is passed over. Clearing the flag lets the variables be published again later.
template <size_t N>
void SoundObject_RemoveVariables(QTask* task, uint8_t* registered, const SoundObjectVariable (&variables)[N]) {
    if (!*registered) return;
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    ScriptSymbol* existing = nullptr;
    for (const SoundObjectVariable& v : variables) {
        SoundObject_VariableName(task, v.suffix, name, sizeof(name));
        if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    }
    *registered = 0;
}

// Deletes the instance task a reference holds (when it still lives) and drops the reference.
void SoundObject_StopInstance(QTaskRef** instance) {
    // The task has to be looked up before the reference is dropped, since the reference is the
    // only way to it. An instance that ended by itself gives NULL here, and just the reference is
    // released.
    if (QTask* task = QTaskRef_GetTask(*instance)) Task_Delete(task);
    if (*instance != nullptr) Task_DeleteRef(instance);
    *instance = nullptr;
}

// Keeps a weak reference to `task` (which may be NULL) in `*instance`.
void SoundObject_Hold(QTaskRef** instance, QTask* task) {
    // Releases the old reference but leaves its task alive. A caller that wants the old sound to
    // end calls SoundObject_StopInstance first.
    if (*instance != nullptr) Task_DeleteRef(instance);
    *instance = task != nullptr ? Task_NewRef(task) : nullptr;
}

// The low eight bits of a level expression's value taken as an integer (0 when it is no finite number).
uint8_t SoundObject_LowByte(double value) {
    // Converting a double outside the int64_t range is undefined in C++, and 9.0e18 lies just
    // below the limit of about 9.22e18. Within range the fraction is cut and the low byte kept:
    // 0.9 gives 0, 257.5 gives 1, -1 gives 255, and 256 gives 0 and so counts as false.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return 0;
    return uint8_t(int64_t(value) & 0xFF);
}

// --- SoundGenerator ------------------------------------------------------------------------

void SoundGenerator_Stop(SoundGenerator* g) {
    // Also clears "isPlaying", so the sound does not come back when the world object returns.
    // SoundGenerator_OnCubeRemove calls the helper directly to avoid just that.
    SoundObject_StopInstance(&g->instance);
    g->isPlaying = 0;
}

// A new instance of "zSound" under the generator; "isPlaying" tells whether one was made.
void SoundGenerator_Start(SoundGenerator* g) {
    // Does not stop a running instance: callers either stop it first or have checked that the
    // reference leads to no task. The terminator is forced because the name may come from a saved
    // state.
    g->zSound[SOUNDGENERATOR_NAME_SIZE - 1] = '\0';
    QTask* instance = g->zSound[0] != '\0' ? SoundDef_CreateInstance(g->zSound, &g->task) : nullptr;
    SoundObject_Hold(&g->instance, instance);
    g->isPlaying = instance != nullptr ? 1 : 0;
}

// The generator a native acts on: the context while a generator's children run.
SoundGenerator* SoundGenerator_Context(uintptr_t context) {
    return SoundGenerator_FromTask(reinterpret_cast<QTask*>(context));
}

// Replaces the current sound by the named one. Without an argument, or outside a generator,
// nothing changes; an empty name just stops the sound.
ScriptValue* SoundGenerator_PlayNative(ScriptValue* result, uintptr_t context, ScriptCallContext* call) {
    SoundGenerator* g = SoundGenerator_Context(context);
    if (g != nullptr && Script_GetArgCount(call) >= 1) {
        char name[SOUNDGENERATOR_NAME_SIZE * 4];
        // Preset so that the buffer is a valid empty string even if fetching the argument writes
        // nothing.
        name[0] = '\0';
        Script_GetStringArg(0, call, name, int(sizeof(name)));
        // The argument buffer holds four times the field's size, so a long name arrives here and
        // is cut to 31 characters, leaving room for the terminator.
        const size_t length = std::min(std::strlen(name), sizeof(g->zSound) - 1);
        std::memcpy(g->zSound, name, length);
        g->zSound[length] = '\0';
        SoundGenerator_Stop(g);
        if (g->zSound[0] != '\0') SoundGenerator_Start(g);
    }
    return Script_SetEmptyValue(result);
}

ScriptValue* SoundGenerator_StopNative(ScriptValue* result, uintptr_t context, ScriptCallContext*) {
    if (SoundGenerator* g = SoundGenerator_Context(context)) SoundGenerator_Stop(g);
    return Script_SetEmptyValue(result);
}

void SoundGenerator_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(SoundGenerator_Type, QTASK_EVENT_CREATE, task, data);
    SoundGenerator* g = SoundGenerator_Of(task);
    std::memset(g->zSound, 0, sizeof(g->zSound));
    g->isPlaying = 0;
    g->isSymbolRegistered = 0;
    g->instance = nullptr;
}

// The context of a native while this generator's children run: generators
// placed under one another hand it back to the outer one afterwards.
void SoundGenerator_SetContext(void* context) {
    // Both natives get the same context, which is why SoundGenerator_GetContext can read it back
    // from the play native alone.
    Script_SetSymbolContext(SOUNDGENERATOR_PLAY_NATIVE, context);
    Script_SetSymbolContext(SOUNDGENERATOR_STOP_NATIVE, context);
}

// The context is kept in the symbol's value. NULL, when the native is not registered, stands for
// no generator.
void* SoundGenerator_GetContext() {
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol(SOUNDGENERATOR_PLAY_NATIVE, &symbol) || symbol == nullptr) return nullptr;
    return reinterpret_cast<void*>(symbol->value);
}

void SoundGenerator_OnRun(QTask* task, void*) {
    // With generator B placed under A, A's run sets A, B's run sets B and then puts A back, so the
    // children of A that run after B still act on A. Without the restore they would control B's
    // sound.
    void* outer = SoundGenerator_GetContext();
    SoundGenerator_SetContext(task);
    Task_RunChildren(task);
    SoundGenerator_SetContext(outer);
}

// A parameter update ends the current sound; it stays silent until a script plays one again.
void SoundGenerator_OnUpdate(QTask* task, void*) { SoundGenerator_Stop(SoundGenerator_Of(task)); }

void SoundGenerator_OnUpdateAttachment(QTask* task, void* data) {
    for (QTask* child = Task_GetFirstChild(task); child != nullptr;) {
        // Fetched before the event is sent, because a handler may delete the child and its sibling
        // link with it.
        QTask* next = Task_GetNextSibling(child);
        Task_SendEvent(child, UpdateAttachment_Event, data);
        child = next;
    }
}

// The world object returns: the sound that played before goes on.
void SoundGenerator_OnCubeRegister(QTask* task, void*) {
    SoundGenerator* g = SoundGenerator_Of(task);
    // "isPlaying" still set with no live instance is the state SoundGenerator_OnCubeRemove leaves
    // behind. The check of the reference keeps a sound that still plays from being started twice.
    // If no instance can be made, "isPlaying" falls to 0.
    if (g->isPlaying && g->zSound[0] != '\0' && QTaskRef_GetTask(g->instance) == nullptr) SoundGenerator_Start(g);
}

// Its world object leaves: the instance goes, "isPlaying" stays for the return.
void SoundGenerator_OnCubeRemove(QTask* task, void*) { SoundObject_StopInstance(&SoundGenerator_Of(task)->instance); }

void SoundGenerator_OnDelete(QTask* task, void* data) {
    SoundGenerator* g = SoundGenerator_Of(task);
    // Drops just the weak reference; the instance task is not deleted by this handler.
    SoundObject_Hold(&g->instance, nullptr);
    // Comes before the base handler, as the name is built from the task and the symbol points into
    // it.
    SoundObject_RemoveVariables(task, &g->isSymbolRegistered, SOUNDGENERATOR_VARIABLES);
    TaskType_CallBaseHandler(SoundGenerator_Type, QTASK_EVENT_DELETE, task, data);
}

void SoundGenerator_OnRegisterSymbols(QTask* task, void*) {
    SoundObject_RegisterVariables(task, &SoundGenerator_Of(task)->isSymbolRegistered, SOUNDGENERATOR_VARIABLES);
}

void SoundGenerator_OnRemoveSymbols(QTask* task, void*) {
    SoundObject_RemoveVariables(task, &SoundGenerator_Of(task)->isSymbolRegistered, SOUNDGENERATOR_VARIABLES);
}

// A sound whose instance is gone is saved as not playing.
void SoundGenerator_OnSerialize(QTask* task, void* data) {
    SoundGenerator* g = SoundGenerator_Of(task);
    const uint8_t playing = g->isPlaying;
    // The field is changed just for the length of the base handler and put back afterwards, so
    // saving does not alter the running game. A generator whose instance has left with its world
    // object is written as 0 but keeps 1 in memory.
    if (QTaskRef_GetTask(g->instance) == nullptr) g->isPlaying = 0;
    TaskType_CallBaseHandler(SoundGenerator_Type, Serialize_GetSerializeEvent(), task, data);
    g->isPlaying = playing;
}

// A state read over a playing generator replaces its sound rather than doubling it.
void SoundGenerator_OnDeSerialize(QTask* task, void* data) {
    SoundGenerator* g = SoundGenerator_Of(task);
    // Must come before the read: a saved "isPlaying" of 0 skips SoundGenerator_Start, and the old
    // instance would play on beside a state that says it is silent.
    SoundObject_StopInstance(&g->instance);
    TaskType_CallBaseHandler(SoundGenerator_Type, Serialize_GetDeSerializeEvent(), task, data);
    g->zSound[SOUNDGENERATOR_NAME_SIZE - 1] = '\0';
    if (g->isPlaying) SoundGenerator_Start(g);
}

void SoundGenerator_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = soundgenerator_params;
}
void SoundGenerator_GetSavedListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = soundgenerator_saved; }

// --- ConditionalSound ----------------------------------------------------------------------

void ConditionalSound_Stop(ConditionalSound* c) { SoundObject_StopInstance(&c->instance); }

// Stops the previous instance, then takes one of two paths: a simple sound plays a sample through
// the handle and makes no task, any other makes an instance of the definition under this task.
void ConditionalSound_Start(ConditionalSound* c) {
    ConditionalSound_Stop(c);
    c->soundDef[SOUNDGENERATOR_NAME_SIZE - 1] = '\0';
    if (c->isSimple) {
        SoundHandle_Open(c->soundDef, &c->handle, SOUND_ONESHOT);
        SoundHandle_Play(&c->handle);  // nothing while sound is off
        c->isPlayedOnce = 1;
        // Set without asking the handle; the next ConditionalSound_OnRun replaces it with what the
        // handle reports.
        c->isPlaying = 1;
        return;
    }
    QTask* instance = SoundDef_CreateInstance(c->soundDef, &c->task);
    // Leaving before "isPlayedOnce" is set keeps a one-shot sound from being used up by a failed
    // start.
    if (instance == nullptr) return;  // a later rising edge tries again
    SoundObject_Hold(&c->instance, instance);
    // Either the instance is told to follow the microphone or it gets the "Position" parameter;
    // for a relative sound the position is not used.
    if (c->isRelative) {
        uint8_t relative = 1;
        Task_SendEvent(instance, SetSoundRelativeToMicrophone_Event, &relative);
    } else {
        SoundDef_SetPosition(instance, &c->position);
    }
    c->isPlayedOnce = 1;
    c->isPlaying = 1;
}

// Both condition flags start at 0, so a condition that already holds on the first run counts as a
// rising edge and starts the sound.
void ConditionalSound_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ConditionalSound_Type, QTASK_EVENT_CREATE, task, data);
    ConditionalSound* c = ConditionalSound_Of(task);
    LevelExpression_Init(&c->condition);
    std::memset(c->soundDef, 0, sizeof(c->soundDef));
    c->position = Vec3d{0.0, 0.0, 0.0};
    c->isSimple = c->isOneShot = c->isRelative = 0;
    c->isRun = c->isLastRun = c->isPlaying = c->isPlayedOnce = 0;
    c->isSymbolRegistered = 0;
    c->nPlayTick = -1;
    std::memset(&c->handle, 0, sizeof(c->handle));
    c->instance = nullptr;
}

/*
ConditionalSound_OnRun: the condition's value of this tick and the last;
whether the sound still plays (a playing simple sample is refreshed); a
one-shot sound that has played does nothing more; the rising edge starts
the sound, a false condition stops it; then the children run.
*/
void ConditionalSound_OnRun(QTask* task, void*) {
    ConditionalSound* c = ConditionalSound_Of(task);
    // Without a usable condition both flags keep their values, which after creation are 0, so no
    // sound starts.
    if (c->condition.source != nullptr && c->condition.source[0] != '\0' && LevelExpression_IsValid(&c->condition)) {
        // Must precede the new evaluation, or the two flags would be equal and no edge could be
        // seen.
        c->isLastRun = c->isRun;
        c->isRun = SoundObject_LowByte(LevelExpression_Evaluate(&c->condition, task));
    }
    if (c->isSimple) {
        c->isPlaying = SoundHandle_IsPlaying(&c->handle) ? 1 : 0;
        if (c->isPlaying) SoundHandle_Play(&c->handle);
    } else if (c->instance != nullptr) {
        // The instance may have ended by itself: the reference is still held but leads to no task,
        // and "isPlaying" becomes 0. The sound does not repeat while the condition stays true.
        c->isPlaying = QTaskRef_GetTask(c->instance) != nullptr ? 1 : 0;
    }
    // Leaves before the stop branch and the children's run. A one-shot sound that has started is
    // therefore not cut off when the condition falls, and its children run no more.
    if (c->isOneShot && c->isPlayedOnce) return;
    // For condition values 0, 1, 1, 0 over four runs, the second starts the sound, the third does
    // nothing and the fourth stops it. A change from 1 to 2 is no edge, since both count as true.
    if (c->isRun && !c->isLastRun) {
        ConditionalSound_Start(c);
    } else if (!c->isRun) {
        // Ends an instance of a definition; a simple sample has none, and its handle is left as it
        // is.
        ConditionalSound_Stop(c);
    }
    Task_RunChildren(task);
}

// ConditionalSound_OnRun evaluates the compiled form, so a changed "Condition" text takes effect
// through this handler.
void ConditionalSound_OnUpdate(QTask* task, void*) {
    ConditionalSound* c = ConditionalSound_Of(task);
    LevelExpression_Compile(&c->condition, task);
}

void ConditionalSound_OnCubeRemove(QTask* task, void*) {
    ConditionalSound* c = ConditionalSound_Of(task);
    ConditionalSound_Stop(c);
    // With both flags at 0, a condition that still holds when the task runs again is a new rising
    // edge and starts the sound afresh, unless it is a one-shot that has played.
    c->isRun = c->isLastRun = 0;
}

// Everything that hangs on the task goes before the base handler: the instance, the symbols that
// point into its fields and the compiled condition.
void ConditionalSound_OnDelete(QTask* task, void* data) {
    ConditionalSound* c = ConditionalSound_Of(task);
    ConditionalSound_Stop(c);
    SoundObject_RemoveVariables(task, &c->isSymbolRegistered, CONDITIONALSOUND_VARIABLES);
    LevelExpression_Free(&c->condition);
    TaskType_CallBaseHandler(ConditionalSound_Type, QTASK_EVENT_DELETE, task, data);
}

void ConditionalSound_OnRegisterSymbols(QTask* task, void*) {
    SoundObject_RegisterVariables(task, &ConditionalSound_Of(task)->isSymbolRegistered, CONDITIONALSOUND_VARIABLES);
}

void ConditionalSound_OnRemoveSymbols(QTask* task, void*) {
    SoundObject_RemoveVariables(task, &ConditionalSound_Of(task)->isSymbolRegistered, CONDITIONALSOUND_VARIABLES);
}

void ConditionalSound_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = conditionalsound_params;
}

}  // namespace

SoundGenerator* SoundGenerator_FromTask(QTask* task) {
    // The type id is tested before TaskType_IsA so that no task can match while the type is not
    // registered.
    if (task == nullptr || SoundGenerator_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, SoundGenerator_Type)) {
        return nullptr;
    }
    return SoundGenerator_Of(task);
}

ConditionalSound* ConditionalSound_FromTask(QTask* task) {
    if (task == nullptr || ConditionalSound_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, ConditionalSound_Type)) {
        return nullptr;
    }
    return ConditionalSound_Of(task);
}

// Gives NULL once the sound has ended by itself, even though "isPlaying" may still be 1: that
// field tells that an instance was started, not that it still lives.
QTask* SoundGenerator_GetInstance(QTask* task) {
    SoundGenerator* g = SoundGenerator_FromTask(task);
    return g != nullptr ? QTaskRef_GetTask(g->instance) : nullptr;
}

QTask* ConditionalSound_GetInstance(QTask* task) {
    ConditionalSound* c = ConditionalSound_FromTask(task);
    return c != nullptr ? QTaskRef_GetTask(c->instance) : nullptr;
}

// Creates the type, its handlers, the saved list and the two natives. SoundGenerator_Unregister
// has to undo each of these, so extend the two together.
void SoundGenerator_Register() {
    SoundGenerator_Type = TaskType_Create(0, int32_t(sizeof(SoundGenerator)), "SoundGenerator", QTask_GetTypeID());
    const uint16_t t = SoundGenerator_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SoundGenerator_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, SoundGenerator_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, SoundGenerator_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SoundGenerator_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SoundGenerator_GetParameterListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), SoundGenerator_GetSavedListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), SoundGenerator_OnSerialize);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), SoundGenerator_OnDeSerialize);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), SoundGenerator_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), SoundGenerator_OnRemoveSymbols);
    // These three event ids come from other modules. An id that is not below QTASK_MAX_EVENTS gets
    // no handler, so those events must be set up before this function runs.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, UpdateAttachment_Event, SoundGenerator_OnUpdateAttachment);
    }
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, DynCubeObjRegister_Event, SoundGenerator_OnCubeRegister);
    }
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, DynCubeObjRemove_Event, SoundGenerator_OnCubeRemove);
    }
    TaskType_SetAllowSaveAll(t);
    soundgenerator_params = ParamList_Create(1);
    soundgenerator_saved = ParamList_Create(2);
    const uint8_t f = SOUNDGENERATOR_PARAM_FLAGS;
    ParamList_Add(soundgenerator_saved, "zSound", ParamType_GetString32(), int(offsetof(SoundGenerator, zSound)), f,
                  nullptr);
    ParamList_Add(soundgenerator_saved, "isPlaying", ParamType_GetBool8(), int(offsetof(SoundGenerator, isPlaying)), f,
                  nullptr);
    Script_RegisterFunction(SOUNDGENERATOR_PLAY_NATIVE, SoundGenerator_PlayNative, -1);
    Script_RegisterFunction(SOUNDGENERATOR_STOP_NATIVE, SoundGenerator_StopNative, -1);
}

// Removes the natives first, so no script can reach a generator while its lists and type are taken
// down. The list pointers are cleared because the list handlers hand them out as they are.
void SoundGenerator_Unregister() {
    Script_RemoveSymbol(SOUNDGENERATOR_PLAY_NATIVE);
    Script_RemoveSymbol(SOUNDGENERATOR_STOP_NATIVE);
    ParamList_Free(soundgenerator_params);
    soundgenerator_params = nullptr;
    ParamList_Free(soundgenerator_saved);
    soundgenerator_saved = nullptr;
    TaskType_DeleteAndClear(&SoundGenerator_Type);
}

// Unlike the generator this type needs no handler for the return of its world object:
// ConditionalSound_OnCubeRemove resets the flags, and the next run starts the sound again.
void ConditionalSound_Register() {
    ConditionalSound_Type = TaskType_Create(0, int32_t(sizeof(ConditionalSound)), "ConditionalSound", QTask_GetTypeID());
    const uint16_t t = ConditionalSound_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ConditionalSound_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, ConditionalSound_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, ConditionalSound_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), ConditionalSound_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ConditionalSound_GetParameterListHandler);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), ConditionalSound_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), ConditionalSound_OnRemoveSymbols);
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, DynCubeObjRemove_Event, ConditionalSound_OnCubeRemove);
    }
    TaskType_SetAllowSaveAll(t);
    const uint8_t f = SOUNDGENERATOR_PARAM_FLAGS;
    // Made with 6, the number of entries added below; keep the two in step when adding a
    // parameter.
    ParamList* list = ParamList_Create(6);
    // Points at the source text inside the expression, so an edit lands where
    // ConditionalSound_OnUpdate compiles it.
    ParamList_Add(list, "Condition", ParamType_GetVarString(), int(offsetof(ConditionalSound, condition.source)), f,
                  nullptr);
    ParamList_Add(list, "SoundDef", ParamType_GetString32(), int(offsetof(ConditionalSound, soundDef)), f, nullptr);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(ConditionalSound, position)), f, nullptr);
    ParamList_Add(list, "Simple", ParamType_GetBool8(), int(offsetof(ConditionalSound, isSimple)), f, nullptr);
    ParamList_Add(list, "OneShot", ParamType_GetBool8(), int(offsetof(ConditionalSound, isOneShot)), f, nullptr);
    ParamList_Add(list, "Relative to microphone", ParamType_GetBool8(), int(offsetof(ConditionalSound, isRelative)), f,
                  nullptr);
    conditionalsound_params = list;
}

void ConditionalSound_Unregister() {
    ParamList_Free(conditionalsound_params);
    conditionalsound_params = nullptr;
    TaskType_DeleteAndClear(&ConditionalSound_Type);
}
