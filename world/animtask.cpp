// Keyframe animation tasks: the AnimTask and AnimScaleTask types, their
// channel events, the list of all keyframe tasks and the AnimData
// parameter type.
#include "world/animtask.h"

#include <cfloat>
#include <cstdarg>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/script_symbols.h"
#include "world/rigidobj.h"

// Plays keyframe lists for two task types that share one step routine and differ in how many ticks
// a run advances. The run handlers pick the next tick and AnimTask_SetTick steps to it or replays
// from the start; AnimTask_Step then changes the channels and sends them to the target. The wait
// counter and list cursor live in the channel array itself, so zeroing, saving or restoring that
// array also moves the playback position. The keyframe size, save and restore handlers pass their
// event on to the target, so a chain of tasks writes one state block. AnimTask_Register must run
// before AnimScaleTask_Register, which uses its events, parameter type and parent type.
uint16_t AnimTask_Type = QTASK_TYPE_UNDEFINED;
uint16_t AnimScaleTask_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The event ids are undefined until AnimTask_Register creates them and again after
// AnimTask_Unregister, so handlers may be attached only between the two.
uint16_t anim_updateEvent = QTASK_EVENT_UNDEFINED;
uint16_t anim_redrawEvent = QTASK_EVENT_UNDEFINED;
uint16_t anim_describeEvent = QTASK_EVENT_UNDEFINED;
uint16_t anim_sizeEvent = QTASK_EVENT_UNDEFINED;
uint16_t anim_saveEvent = QTASK_EVENT_UNDEFINED;
uint16_t anim_restoreEvent = QTASK_EVENT_UNDEFINED;
uint16_t anim_readEvent = QTASK_EVENT_UNDEFINED;
// Holds -1 while the type is not registered; AnimData_Unregister tests for this and
// AnimTask_BuildParams needs the real id.
int anim_dataType = -1;
// Holds tasks of both types, because AnimScaleTask_Create goes through AnimTask_Create.
QTaskList* anim_list;
ParamList* anim_params;
ParamList* animscale_params;
// Serves both task types through AnimTask_GetSavedList, but belongs to AnimTask_Register and
// AnimTask_Unregister.
ParamList* anim_saved;

// The cast holds only while `base` stays the first member of AnimTask and the task header stays at
// its start.
AnimTask* AsAnim(QTask* task) { return reinterpret_cast<AnimTask*>(task); }

// Every walk over a stored entry list takes its bound from here, so a count of -5 reads as 0 and
// one of 20000 as 16384, and no index leaves `entries`.
int32_t Anim_Count(const AnimKeyframes* keys) {
    int32_t n = keys->count;
    return n < 0 ? 0 : (n > ANIMTASK_MAX_ENTRIES ? ANIMTASK_MAX_ENTRIES : n);
}

// The integer a wait entry holds (the value converted toward zero).
float Anim_WaitValue(float value) { return float(Script_RealToInt(double(value))); }

// --- The AnimData parameter type -------------------------------------------------------

void AnimData_Print(void* value, void* context) {
    auto* ctx = static_cast<ParamPrintContext*>(context);
    if (ctx->output == nullptr || ctx->room <= 0) {
        return;
    }
    const AnimKeyframes* keys = static_cast<const AnimKeyframes*>(value);
    int32_t count = Anim_Count(keys);
    size_t room = size_t(ctx->room);
    // A list holding one wait of 5 ticks prints as "1, 32, 5.0000", the same order of values that
    // AnimData_Read takes.
    size_t used = size_t(std::snprintf(ctx->output, room, "%d", count));
    // snprintf returns the length the full text would have had, so `used` can pass `room` after a
    // cut. Testing before each entry keeps `room - used` from wrapping around as an unsigned
    // number.
    for (int32_t i = 0; i < count && used + 1 < room; i++) {
        double v = double(keys->entries[i].value);
        char special[32] = "";
        if (!std::isfinite(v)) {
            Param_FormatReal(special, sizeof(special), v);
        }
        int n = special[0] != '\0'
                    ? std::snprintf(ctx->output + used, room - used, ", %d, %s", int(keys->entries[i].channel), special)
                    : std::snprintf(ctx->output + used, room - used, ", %d, %.4f", int(keys->entries[i].channel), v);
        if (n < 0) {
            break;
        }
        used += size_t(n);
    }
}

// The next argument as a 32-bit real, kept within the float range.
float AnimData_ReadFloat(ParamCursor* c) {
    double v = Script_GetRealArg(c->index++, c->args);
    // Converting a finite double beyond the float range is undefined in C++, so it is clamped
    // first. Infinities and NaN pass through unchanged, and for waits the range test in
    // AnimData_Read rejects them.
    if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX)) {
        return v > 0.0 ? FLT_MAX : -FLT_MAX;
    }
    return float(v);
}

// The format attribute lets the compiler check the arguments against the format string; a reason
// longer than 159 characters is cut.
__attribute__((format(printf, 2, 3))) void AnimData_Error(const ParamCursor* c, const char* format, ...) {
    char reason[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(reason, sizeof(reason), format, args);
    va_end(args);
    Script_Error("AnimData: %s in line %d of file '%s'; the keyframe list is left as it was", reason, c->line,
                 c->fileName != nullptr ? c->fileName : "");
}

/*
AnimData_Read: the count, then count pairs of channel and value. The list
is read aside and taken only when it is whole: a count outside 0..16384, a
channel outside 0..33, a wait that is negative or not a number (or too
large for the float counter to count down), or too few values are reported
with the file and line, and the list stays as it was. The cursor then
passes the values the count announced, as far as they are there.
*/
void AnimData_Read(void* value, void* context) {
    auto* c = static_cast<ParamCursor*>(context);
    int32_t available = c->args != nullptr ? Script_GetArgCount(c->args) : 0;
    if (c->index < 0 || c->index >= available) {
        AnimData_Error(c, "no count");
        return;
    }
    int32_t count = Script_GetIntArg(c->index++, c->args);
    if (count < 0 || count > ANIMTASK_MAX_ENTRIES) {
        // The cursor stays just past the count here, since a count out of range does not tell how
        // many values follow.
        AnimData_Error(c, "count %d outside 0..%d", count, ANIMTASK_MAX_ENTRIES);
        return;
    }
    // The sum is formed in 64 bits. With the count 3 at argument 5, the index is now 6 and the end
    // is 12, one past the last value.
    int64_t end = int64_t(c->index) + 2 * int64_t(count);
    if (end > available) {
        AnimData_Error(c, "%d entries announced, %d values given", count, available - c->index);
        c->index = available;
        return;
    }
    // One spare entry keeps the request above zero bytes when the count is 0.
    AnimEntry* entries = static_cast<AnimEntry*>(Mem_Alloc(alignof(AnimEntry), sizeof(AnimEntry) * size_t(count + 1)));
    bool good = true;
    for (int32_t i = 0; i < count && good; i++) {
        int32_t channel = Script_GetIntArg(c->index++, c->args);
        float v = AnimData_ReadFloat(c);
        if (channel < 0 || channel >= ANIMTASK_CHANNELS) {
            AnimData_Error(c, "entry %d: channel %d outside 0..%d", i, channel, ANIMTASK_CHANNELS - 1);
            // The entry is still written to the scratch list below, where the narrowed channel
            // does no harm: the loop ends and the list is not copied.
            good = false;
        } else if (channel == ANIMTASK_WAIT && !(v >= 0.0f && v <= float(ANIMTASK_MAX_WAIT))) {
            AnimData_Error(c, "entry %d: wait %.4f outside 0..%d", i, double(v), ANIMTASK_MAX_WAIT);
            good = false;
        }
        entries[i].channel = int8_t(channel);
        // Waits are stored whole because AnimTask_Step looks for a counter of exactly 0: 2.5 would
        // count down to 0.5 and then -0.5 without meeting it.
        entries[i].value = channel == ANIMTASK_WAIT ? Anim_WaitValue(v) : v;
    }
    if (good) {
        AnimKeyframes* keys = static_cast<AnimKeyframes*>(value);
        // Only the count and the entries change. Older entries stay in memory past the new count,
        // and the channels keep their values until AnimTask_UpdateInternalData zeroes them.
        keys->count = count;
        std::memcpy(keys->entries, entries, sizeof(AnimEntry) * size_t(count));
    }
    // A rejected list is skipped as a whole too, so whatever reads the next parameter starts at
    // the right argument.
    c->index = int32_t(end);
    Mem_Free(entries);
}

/*
AnimData_Count: the arguments the value takes, 2 x count + 1, with the
count read from the first of them when the caller hands over its argument
cursor as the value (1 without one).
*/
void AnimData_Count(void* value, void* context) {
    int32_t n = 0;
    const auto* c = static_cast<const ParamCursor*>(value);
    // The count is read without moving the cursor, so AnimData_Read can still take it afterwards.
    // The clamp below limits the answer to 32769 arguments.
    if (c != nullptr && c->args != nullptr && c->index >= 0 && c->index < Script_GetArgCount(c->args)) {
        n = Script_GetIntArg(c->index, c->args);
        n = n < 0 ? 0 : (n > ANIMTASK_MAX_ENTRIES ? ANIMTASK_MAX_ENTRIES : n);
    }
    *static_cast<int32_t*>(context) = 2 * n + 1;
}

void AnimData_Size(void*, void* context) { *static_cast<int32_t*>(context) = int32_t(sizeof(AnimKeyframes)); }
// For both copy handlers `context` points at a pointer to the other buffer, which must have room
// for a whole AnimKeyframes: channels and all 16384 entries are copied, whatever the count.
void AnimData_Get(void* value, void* context) {
    std::memcpy(*static_cast<void**>(context), value, sizeof(AnimKeyframes));
}
void AnimData_Set(void* value, void* context) {
    std::memcpy(value, *static_cast<const void**>(context), sizeof(AnimKeyframes));
    AnimKeyframes* keys = static_cast<AnimKeyframes*>(value);
    // The copied count may come from anywhere, so it is brought into range before the record is
    // used.
    keys->count = Anim_Count(keys);
}

}  // namespace

// Has to run before AnimTask_BuildParams, which puts the type id into the parameter lists.
void AnimData_Register() {
    anim_dataType = ParamType_Create(-1, "AnimData");
    ParamType_SetHandler(anim_dataType, Param_GetPrintEvent(), AnimData_Print);
    ParamType_SetHandler(anim_dataType, Param_GetReadEvent(), AnimData_Read);
    ParamType_SetHandler(anim_dataType, Param_GetCountEvent(), AnimData_Count);
    ParamType_SetHandler(anim_dataType, Param_GetSizeEvent(), AnimData_Size);
    ParamType_SetHandler(anim_dataType, Param_GetGetEvent(), AnimData_Get);
    ParamType_SetHandler(anim_dataType, Param_GetSetEvent(), AnimData_Set);
}

void AnimData_Unregister() {
    if (anim_dataType >= 0) {
        ParamType_Delete(anim_dataType);
        // Resetting the id makes a second call do nothing.
        anim_dataType = -1;
    }
}

namespace {

// --- Handlers ------------------------------------------------------------------------------

void AnimTask_SetDefaults(AnimTask* task) {
    Matrix_SetIdentity(&task->orientation);
    AnimKeyframes_Reset(&task->keys);
    task->run = 1;
    LevelExpression_Init(&task->runExpression);
    // Any negative id means no target; AnimTask_GetTarget then returns NULL.
    task->target = -1;
    // From -1 the first advance leads to tick 0, which AnimTask_SetTick handles as a replay from
    // zeroed channels, so tick 0 itself is applied and sent.
    task->tick = -1;
}

void AnimTask_Create(QTask* task, void*) {
    AnimTask_SetDefaults(AsAnim(task));
    QTaskList_Add(anim_list, task);
}

// The shared creation must come first, as it sets up the AnimTask part and lists the task. A scale
// of 1.0 gives about ten ticks per run.
void AnimScaleTask_Create(QTask* task, void* data) {
    AnimTask_Create(task, data);
    AnimScaleTask* scale = reinterpret_cast<AnimScaleTask*>(task);
    scale->scale = 1.0f;
    scale->accumulator = 0.0f;
}

// The task leaves the list here so that AnimTask_SyncAll never meets a deleted one, and the run
// expression gives up what it holds.
void AnimTask_Delete(QTask* task, void*) {
    AnimTask* anim = AsAnim(task);
    EditorRigidObj_RemoveSymbols(task);
    LevelExpression_Free(&anim->runExpression);
    QTaskList_RemoveIfPresent(anim_list, task);
}

// The `symbolsBound` flag pairs this with AnimTask_RemoveSymbols: repeated events neither publish
// a name twice nor remove one that is not there. The last argument matches the size of the field,
// 1 byte for `run` and 4 for `tick`.
void AnimTask_RegisterSymbols(QTask* task, void*) {
    AnimTask* anim = AsAnim(task);
    if (anim->symbolsBound) {
        return;
    }
    EditorRigidObj_PublishInt(task, ".isRun", &anim->run, 1);
    EditorRigidObj_PublishInt(task, ".nTick", &anim->tick, 4);
    anim->symbolsBound = 1;
}

void AnimTask_RemoveSymbols(QTask* task, void*) {
    AnimTask* anim = AsAnim(task);
    if (!anim->symbolsBound) {
        return;
    }
    EditorRigidObj_RemoveInt(task, ".isRun");
    EditorRigidObj_RemoveInt(task, ".nTick");
    anim->symbolsBound = 0;
}

// The run flag from the run expression, when it holds one.
void AnimTask_EvaluateRun(AnimTask* anim) {
    // Without a valid expression `run` keeps its last value, such as the one from "Initial run".
    // The result is cut toward zero, so 0.9 stops the animation and 1 runs it.
    if (LevelExpression_IsValid(&anim->runExpression)) {
        anim->run = uint8_t(Script_RealToInt(LevelExpression_Evaluate(&anim->runExpression, &anim->base.task)));
    }
}

// The tick `ahead` ticks on, kept within the 32-bit range.
int32_t AnimTask_TickAhead(const AnimTask* anim, int64_t ahead) {
    // Adding in 64 bits avoids signed overflow. At INT32_MAX the result equals the current tick,
    // and AnimTask_SetTick then does nothing.
    int64_t next = int64_t(anim->tick) + ahead;
    return next > INT32_MAX ? INT32_MAX : int32_t(next);
}

// Children run before the task's own tick, and the run expression is evaluated before the flag is
// tested, so a change of its result takes effect in the same step.
void AnimTask_Run(QTask* task, void*) {
    AnimTask* anim = AsAnim(task);
    EditorRigidObj_RunChildren(task);
    AnimTask_EvaluateRun(anim);
    if (anim->run) {
        AnimTask_SetTick(anim, AnimTask_TickAhead(anim, 1));
    }
}

/*
AnimScaleTask_Run: as many ticks as whole tenths have accumulated, the rest
carried over. An accumulator that is no longer a finite number starts again
from 0, and one step runs at most ANIMSCALETASK_MAX_TICKS ticks, so that a
wild scale cannot stall the frame.
*/
void AnimScaleTask_Run(QTask* task, void*) {
    AnimScaleTask* scale = reinterpret_cast<AnimScaleTask*>(task);
    AnimTask* anim = &scale->anim;
    EditorRigidObj_RunChildren(task);
    AnimTask_EvaluateRun(anim);
    if (!anim->run) {
        return;
    }
    // With a scale of 0.25 the first run yields 2 ticks and carries about 0.05 over. A negative
    // scale lowers the sum and yields no ticks.
    scale->accumulator += scale->scale;
    if (!std::isfinite(scale->accumulator)) {
        scale->accumulator = 0.0f;
    }
    int32_t count = 0;
    // The count limit also ends the loop when the accumulator is so large that subtracting 0.1 no
    // longer changes it. What is left at the limit stays for the next run.
    while (scale->accumulator >= 0.1f && count < ANIMSCALETASK_MAX_TICKS) {
        scale->accumulator -= 0.1f;
        count++;
    }
    // With no whole tenth the tick stays as it is. Above tick 0 that does nothing; at tick 0
    // AnimTask_SetTick applies tick 0 again from zeroed channels.
    AnimTask_SetTick(anim, AnimTask_TickAhead(anim, count));
}

// Brings playback back to the start after the parameters change. The zeroed channels put the
// cursor on entry 0, and the single step applies tick 0 and sends it to the target. The new run
// expression is compiled here but first evaluated in the next run.
void AnimTask_UpdateInternalData(QTask* task, void* data) {
    AnimTask* anim = AsAnim(task);
    EditorRigidObj_UpdateChildren(task, data);
    std::memset(anim->keys.channels, 0, sizeof(anim->keys.channels));
    anim->keys.count = Anim_Count(&anim->keys);
    anim->tick = 0;
    AnimTask_Step(anim);
    LevelExpression_Compile(&anim->runExpression, task);
}

void AnimTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = anim_params; }
void AnimScaleTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = animscale_params; }
void AnimTask_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = anim_saved; }

// The target when its type answers the event.
QTask* AnimTask_TargetFor(AnimTask* anim, uint16_t event) {
    // Returns NULL both for a missing target and for one without a handler, so callers need only
    // one test before sending.
    QTask* target = AnimTask_GetTarget(anim);
    return target != nullptr && QTask_GetHandler(event, target->type) != nullptr ? target : nullptr;
}

void AnimTask_GetKeyframeSize(QTask* task, void* data) {
    auto* record = static_cast<AnimKeyframeSize*>(data);
    // Starting from 0 makes the result right when no target answers. A target that is itself an
    // AnimTask clears the size as well, which is harmless because this task adds its own part only
    // after the target has filled the record.
    record->size = 0;
    if (QTask* target = AnimTask_TargetFor(AsAnim(task), anim_sizeEvent)) {
        Task_SendEvent(target, anim_sizeEvent, record);
    }
    record->size += int32_t(sizeof(AnimTaskKeyframe));
}

// Writes this task's part first and the target's directly behind it; AnimTask_RestoreKeyframe and
// AnimTask_GetKeyframeSize rely on the same layout. Neither the tick nor the entry count is
// stored, and only the first 12 entries are.
void AnimTask_SaveKeyframe(QTask* task, void* data) {
    AnimTask* anim = AsAnim(task);
    auto* record = static_cast<AnimSaveKeyframe*>(data);
    AnimTaskKeyframe own;
    std::memcpy(own.channels, anim->keys.channels, sizeof(own.channels));
    std::memcpy(own.entries, anim->keys.entries, sizeof(own.entries));
    // The state is built in a local and copied as bytes, so the destination needs no particular
    // alignment.
    std::memcpy(record->destination, &own, sizeof(own));
    // The advance is made on a copy, so the caller's record still points at the start of the
    // state.
    AnimSaveKeyframe next = *record;
    next.destination += sizeof(own);
    if (QTask* target = AnimTask_TargetFor(anim, anim_saveEvent)) {
        Task_SendEvent(target, anim_saveEvent, &next);
    }
}

// Puts the channels back directly, with the wait and cursor among them, and takes the tick from
// the record. Nothing is stepped and no update event is sent: the target restores itself from the
// bytes that follow.
void AnimTask_RestoreKeyframe(QTask* task, void* data) {
    AnimTask* anim = AsAnim(task);
    auto* record = static_cast<AnimRestoreKeyframe*>(data);
    AnimTaskKeyframe own;
    std::memcpy(&own, record->source, sizeof(own));
    std::memcpy(anim->keys.channels, own.channels, sizeof(own.channels));
    std::memcpy(anim->keys.entries, own.entries, sizeof(own.entries));
    anim->tick = record->tick;
    AnimRestoreKeyframe next{record->source + sizeof(own), record->tick};
    if (QTask* target = AnimTask_TargetFor(anim, anim_restoreEvent)) {
        Task_SendEvent(target, anim_restoreEvent, &next);
    }
}

// The offsets are those of AnimTask and also fit AnimScaleTask, whose first member is an AnimTask.
// The buttons carry no save flag, and the scale and its accumulator are not in the list.
ParamList* AnimTask_BuildParams(bool buttons) {
    ParamList* list = ParamList_Create(8);
    const uint8_t save = PARAM_FLAG_SAVE;
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(AnimTask, position)), save, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(AnimTask, orientation)), save, nullptr);
    ParamList_Add(list, "TargetID", ParamType_GetInt32(), int(offsetof(AnimTask, target)), save, nullptr);
    ParamList_Add(list, "Run", ParamType_GetVarString(), int(offsetof(AnimTask, runExpression.source)), save,
                  nullptr);
    ParamList_Add(list, "Initial run", ParamType_GetBool8(), int(offsetof(AnimTask, run)), save, nullptr);
    if (buttons) {
        ParamList_Add(list, "Copy current target position", ParamType_GetPushButton(),
                      int(offsetof(AnimTask, copyPosition)), 0, nullptr);
        ParamList_Add(list, "Copy current target orientation", ParamType_GetPushButton(),
                      int(offsetof(AnimTask, copyOrientation)), 0, nullptr);
    }
    ParamList_Add(list, "AnimData", anim_dataType, int(offsetof(AnimTask, keys)), save, nullptr);
    return list;
}

// Attaches what both types share; create, run and the parameter list differ and are set by each
// registration. The keyframe events must already exist.
void AnimTask_SetHandlers(uint16_t type) {
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, AnimTask_Delete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), AnimTask_UpdateInternalData);
    TaskType_SetHandlerNoArg(type, QTask_GetRegisterLevelScriptSymbolsEvent(), AnimTask_RegisterSymbols);
    TaskType_SetHandlerNoArg(type, QTask_GetRemoveLevelScriptSymbolsEvent(), AnimTask_RemoveSymbols);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), AnimTask_GetSavedList);
    TaskType_SetHandler(type, anim_sizeEvent, AnimTask_GetKeyframeSize);
    TaskType_SetHandler(type, anim_saveEvent, AnimTask_SaveKeyframe);
    TaskType_SetHandler(type, anim_restoreEvent, AnimTask_RestoreKeyframe);
    TaskType_SetAllowSaveAll(type);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

void AnimTask_Register() {
    anim_updateEvent = TaskEvent_Create(QTask_GetTypeID(), "UpdateAnimData");
    anim_redrawEvent = TaskEvent_Create(QTask_GetTypeID(), "RedrawAnimData");
    anim_describeEvent = TaskEvent_Create(QTask_GetTypeID(), "GetChannelDescription");
    anim_sizeEvent = TaskEvent_Create(QTask_GetTypeID(), "GetKeyframeSize");
    anim_saveEvent = TaskEvent_Create(QTask_GetTypeID(), "SaveKeyframe");
    anim_restoreEvent = TaskEvent_Create(QTask_GetTypeID(), "RestoreKeyframe");
    anim_readEvent = TaskEvent_Create(QTask_GetTypeID(), "ReadChannels");
    // The handler is attached only when that type has a valid id, so it must be registered earlier
    // to receive it.
    if (RigidDynCubeObj_Type < QTASK_MAX_TYPES) {
        TaskType_SetHandler(RigidDynCubeObj_Type, anim_redrawEvent, QTask_Nothing);
    }
    // The order matters from here: the data type must exist before the parameter list that names
    // it, and the task list before any task can be created.
    AnimData_Register();
    anim_list = QTaskList_New(ANIMTASK_LIST_CAPACITY);
    AnimTask_Type = TaskType_Create(0, int32_t(sizeof(AnimTask)), "AnimTask", EditorRigidObj_GetTypeID());
    TaskType_SetHandler(AnimTask_Type, QTASK_EVENT_CREATE, AnimTask_Create);
    TaskType_SetHandlerNoArg(AnimTask_Type, QTASK_EVENT_RUN, AnimTask_Run);
    TaskType_SetHandler(AnimTask_Type, Param_GetParameterListEvent(), AnimTask_GetParameterList);
    AnimTask_SetHandlers(AnimTask_Type);
    anim_params = AnimTask_BuildParams(true);
    anim_saved = ParamList_Create(2);
    ParamList_Add(anim_saved, "nTick", ParamType_GetInt32(), int(offsetof(AnimTask, tick)), PARAM_FLAG_SAVE, nullptr);
    // All 34 channels are saved, so the wait and the cursor come back with the tick and playback
    // can go on from the middle of the list.
    ParamList_AddSerializeArray(anim_saved, "avChannel", int(offsetof(AnimTask, keys.channels)), PARAM_FLAG_SAVE,
                                ANIMTASK_CHANNELS, int(sizeof(float)));
}

void AnimTask_Unregister() {
    // The parameter lists go before the AnimData type they refer to, and the events go last, after
    // the task type whose handlers use them.
    ParamList_Free(anim_saved);
    ParamList_Free(anim_params);
    anim_saved = anim_params = nullptr;
    TaskType_DeleteAndClear(&AnimTask_Type);
    QTaskList_Delete(anim_list);
    anim_list = nullptr;
    AnimData_Unregister();
    for (uint16_t* event : {&anim_readEvent, &anim_restoreEvent, &anim_saveEvent, &anim_sizeEvent,
                            &anim_describeEvent, &anim_redrawEvent, &anim_updateEvent}) {
        TaskEvent_DeleteAndClear(event);
    }
}

// AnimTask_Type serves as the parent type, so it must already be registered.
void AnimScaleTask_Register() {
    AnimScaleTask_Type = TaskType_Create(0, int32_t(sizeof(AnimScaleTask)), "AnimScaleTask", AnimTask_Type);
    TaskType_SetHandler(AnimScaleTask_Type, QTASK_EVENT_CREATE, AnimScaleTask_Create);
    TaskType_SetHandlerNoArg(AnimScaleTask_Type, QTASK_EVENT_RUN, AnimScaleTask_Run);
    TaskType_SetHandler(AnimScaleTask_Type, Param_GetParameterListEvent(), AnimScaleTask_GetParameterList);
    AnimTask_SetHandlers(AnimScaleTask_Type);
    animscale_params = AnimTask_BuildParams(false);
}

// Belongs before AnimTask_Unregister, which deletes the parent type and the saved list this type
// also hands out.
void AnimScaleTask_Unregister() {
    ParamList_Free(animscale_params);
    animscale_params = nullptr;
    TaskType_DeleteAndClear(&AnimScaleTask_Type);
}

uint16_t AnimTask_GetTypeID() { return AnimTask_Type; }
uint16_t AnimScaleTask_GetTypeID() { return AnimScaleTask_Type; }
int AnimTask_GetAnimDataParamType() { return anim_dataType; }
uint16_t AnimTask_GetUpdateAnimDataEvent() { return anim_updateEvent; }
uint16_t AnimTask_GetRedrawAnimDataEvent() { return anim_redrawEvent; }
uint16_t AnimTask_GetChannelDescriptionEvent() { return anim_describeEvent; }
uint16_t AnimTask_GetKeyframeSizeEvent() { return anim_sizeEvent; }
uint16_t AnimTask_GetSaveKeyframeEvent() { return anim_saveEvent; }
uint16_t AnimTask_GetRestoreKeyframeEvent() { return anim_restoreEvent; }
uint16_t AnimTask_GetReadChannelsEvent() { return anim_readEvent; }

// ---------------------------------------------------------------------------
// Operations

void AnimKeyframes_Reset(AnimKeyframes* keys) {
    std::memset(keys->channels, 0, sizeof(keys->channels));
    keys->count = 1;
    // A wait of 0 ends in the step that reads it, so the fresh list passes its only entry at once
    // and then stays idle. Entries behind the first are not cleared.
    keys->entries[0] = {int8_t(ANIMTASK_WAIT), 0.0f};
}

/*
AnimTask_Step: counts the wait down and applies the entries that are due.
A wait entry keeps the cursor on itself until its countdown ends; the
following entries are then applied in that same tick. The cursor and the
wait counter are floats that saved states and keyframes may set: a cursor
outside the list or a wait below 0 stops the list, and an entry of
channel 33 that jumps back cannot loop within one tick (at most as many
entries as the list holds are applied per tick).
*/
void AnimTask_Step(AnimTask* task) {
    float* c = task->keys.channels;
    const int32_t count = Anim_Count(&task->keys);
    int32_t cursor = Script_RealToInt(double(c[ANIMTASK_CURSOR]));
    if (cursor >= 0 && cursor < count) {
        // The negated comparison catches NaN as well as negative counters, neither of which would
        // ever count down to 0.
        if (!(c[ANIMTASK_WAIT] >= 0.0f)) {
            c[ANIMTASK_WAIT] = 0.0f;
        }
        if (c[ANIMTASK_WAIT] != 0.0f) {
            c[ANIMTASK_WAIT] -= 1.0f;
            if (c[ANIMTASK_WAIT] == 0.0f) {
                // Only now does the cursor leave the wait entry. With the entries (32, 2) and (0,
                // 5), tick 0 loads the wait, tick 1 leaves 1, and tick 2 reaches 0 and sets
                // channel 0 to 5.
                c[ANIMTASK_CURSOR] += 1.0f;
            }
        }
        for (int32_t applied = 0; c[ANIMTASK_WAIT] == 0.0f && applied < count; applied++) {
            // The cursor is read afresh each time, because an entry for channel 33 may just have
            // moved it.
            int32_t i = Script_RealToInt(double(c[ANIMTASK_CURSOR]));
            if (i < 0 || i >= count) {
                break;
            }
            const AnimEntry& entry = task->keys.entries[i];
            int channel = entry.channel;
            // An entry with an unknown channel changes nothing, but the cursor still moves past it
            // below.
            if (channel >= 0 && channel < ANIMTASK_CHANNELS) {
                c[channel] = channel == ANIMTASK_WAIT ? Anim_WaitValue(entry.value) : entry.value;
                if (!(c[ANIMTASK_WAIT] >= 0.0f)) {
                    c[ANIMTASK_WAIT] = 0.0f;
                }
            }
            if (c[ANIMTASK_WAIT] == 0.0f) {
                // This also follows a jump, so an entry (33, 4) continues at index 5 and (33, -1)
                // at index 0.
                c[ANIMTASK_CURSOR] += 1.0f;
            }
        }
    }
    // The update goes out on every step, even when the list has ended or nothing was due. It
    // carries a pointer to the live channels, not a copy.
    if (QTask* target = AnimTask_TargetFor(task, anim_updateEvent)) {
        AnimUpdateData update{task->tick, c};
        Task_SendEvent(target, anim_updateEvent, &update);
    }
}

/*
AnimTask_SetTick: forward, each tick is counted and then applied, so that
the target hears the tick it receives the channels of. Backward (or to 0),
the list is replayed from zeroed channels, ticks 0 to n.
*/
void AnimTask_SetTick(AnimTask* task, int32_t n) {
    // From tick 5, a call with 8 applies 6, 7 and 8, a call with 5 does nothing, and a call with 3
    // replays 0 to 3. Zero is excluded so that it restarts even when the tick is already 0.
    if (n != 0 && n >= task->tick) {
        while (task->tick < n) {
            task->tick++;
            AnimTask_Step(task);
        }
        return;
    }
    // Clearing the wait and the cursor along with the values is what restarts the list. The cost
    // of going back therefore grows with the target tick.
    std::memset(task->keys.channels, 0, sizeof(task->keys.channels));
    // For a negative n the loop does not run: the channels stay zeroed, the tick becomes 0 and the
    // target hears nothing.
    for (int32_t t = 0; t <= n; t++) {
        task->tick = t;
        AnimTask_Step(task);
    }
    task->tick = n < 0 ? 0 : n;
}

// Reaches tasks of both types, whether or not their run flag is set.
void AnimTask_SyncAll(int32_t tick, AnimTask* except) {
    if (anim_list == nullptr) {
        return;
    }
    for (int i = 0; i < anim_list->count; i++) {
        AnimTask* anim = AsAnim(anim_list->items[i]);
        if (anim != except) {
            AnimTask_SetTick(anim, tick);
        }
    }
}

QTaskList* AnimTask_GetList() { return anim_list; }

QTask* AnimTask_GetTarget(AnimTask* task) {
    // The id comes from a parameter and can hold any number, so it is checked against the id range
    // before the lookup.
    if (task->target < 0 || task->target >= LEVELQTASKID_COUNT) {
        return nullptr;
    }
    return LevelQTaskID_GetTask(task->target);
}

bool AnimTask_TargetHasKeyframes(AnimTask* task) { return AnimTask_TargetFor(task, anim_sizeEvent) != nullptr; }

// Adds waits in list order and does not follow jumps through channel 33. An n beyond the list
// gives the total. The sum is 64-bit because 16384 waits of up to 2^24 ticks exceed the 32-bit
// range.
int32_t AnimTask_SumWaits(const AnimTask* task, int32_t n) {
    int32_t count = Anim_Count(&task->keys);
    int64_t sum = 0;
    for (int32_t i = 0; i < n && i < count; i++) {
        if (task->keys.entries[i].channel == ANIMTASK_WAIT) {
            sum += Script_RealToInt(double(task->keys.entries[i].value));
        }
    }
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : int32_t(sum));
}

int32_t AnimTask_FindEntryAtTick(const AnimTask* task, int32_t tick) {
    if (tick < 0) {
        return 0;
    }
    int32_t count = Anim_Count(&task->keys);
    int32_t found = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < count; i++) {
        // `sum` is the tick at which entry i is reached, and on a tie the later entry wins. For a
        // set, a wait of 10 and another set, tick 9 gives index 1 and tick 10 gives index 2.
        if (sum <= tick) {
            found = i;
        }
        if (task->keys.entries[i].channel == ANIMTASK_WAIT) {
            sum += Script_RealToInt(double(task->keys.entries[i].value));
        }
    }
    return found;
}

namespace {

// The type test comes before the cast because an id may name any kind of task, and only an
// AnimScaleTask has the fields behind `anim`.
AnimScaleTask* AnimScaleTask_Find(int32_t id) {
    if (id < 0 || id >= LEVELQTASKID_COUNT || AnimScaleTask_Type >= QTASK_MAX_TYPES) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(id);
    if (task == nullptr || !TaskType_IsA(task->type, AnimScaleTask_Type)) {
        return nullptr;
    }
    return reinterpret_cast<AnimScaleTask*>(task);
}

}  // namespace

float AnimScaleTask_GetScale(int32_t id) {
    AnimScaleTask* task = AnimScaleTask_Find(id);
    return task != nullptr ? task->scale : 0.0f;
}

void AnimScaleTask_SetScale(int32_t id, float value) {
    if (AnimScaleTask* task = AnimScaleTask_Find(id)) {
        // The value is stored unchecked and counts from the next run; the carried remainder is
        // kept. A scale that is not finite makes AnimScaleTask_Run reset the accumulator and
        // advance no ticks.
        task->scale = value;
    }
}
