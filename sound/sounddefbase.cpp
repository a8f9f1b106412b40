// The base of the sample-playing definition types and what they share.
#include "sound/sounddefbase.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/pc_error.h"
#include "core/text.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "sound/sounddefgroup.h"
#include "world/qobj.h"

// Holds what the sample-playing sound types have in common, as free functions working on a task or
// on plain data. The world's register and remove events move a task in and out of the
// sound-instance list, with `registered` guarding against a second join or leave. During an update
// a type calls SoundDef_AskOwner, picks values from the answer with the channel readers and passes
// the same answer to SoundDef_WorldPosition. A saved line is built by SoundSave_Begin, then
// SoundSave_Append as often as needed, then SoundSave_End. SoundDefBase_Type has to be created
// before a derived type names it as its parent.
uint16_t SoundDefBase_Type = QTASK_TYPE_UNDEFINED;

namespace {

const char soundbase_emptyText[] = "";

void SoundDefBase_Register(QTask* task, void*) {
    SoundDefBase* base = reinterpret_cast<SoundDefBase*>(task);
    // The mark is set even when the list was full and refused the task, so another try comes only
    // after a remove event has cleared it.
    if (base->registered == 0) {
        SoundDefBase_Join(task);
        base->registered = 1;
    }
}

void SoundDefBase_Remove(QTask* task, void*) {
    SoundDefBase* base = reinterpret_cast<SoundDefBase*>(task);
    if (base->registered == 1) {
        SoundDefBase_Leave(task);
        base->registered = 0;
    }
}

}  // namespace

// The script file a definition's native runs in: the path of the system above the context.
const char* SoundDef_ScriptOf(QTask* context) {
    // The search starts at the context itself, so a system passed directly is found too. With no
    // system on the way up the result is an empty string, not null, which lets callers print it
    // with %s.
    for (QTask* task = context; task != nullptr; task = task->parent) {
        if (SoundSysDef_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, SoundSysDef_Type)) {
            return reinterpret_cast<SoundSysDef*>(task)->path;
        }
    }
    return "";
}

void SoundDefBase_Create(QTask* task, void*) {
    SoundDefBase* base = reinterpret_cast<SoundDefBase*>(task);
    // Set without joining: a derived type's create handler decides whether the task goes on the
    // list. Until a remove event clears the mark, a register event does nothing.
    base->registered = 1;
    base->distanceScale = 1.0f;
    base->text = soundbase_emptyText;
    base->word = 0;
}

void SoundDefBase_Register() {
    SoundDefBase_Type = TaskType_Create(0, sizeof(SoundDefBase), "SoundDefBase", QTask_GetTypeID());
    TaskType_SetHandler(SoundDefBase_Type, QTASK_EVENT_CREATE, SoundDefBase_Create);
    // An event id outside the table gets no handler, so the ids must be assigned before this runs
    // for the list to follow the world's events. The handler passed is the overload taking a task
    // and data, not this function.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(SoundDefBase_Type, DynCubeObjRegister_Event, SoundDefBase_Register);
    }
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(SoundDefBase_Type, DynCubeObjRemove_Event, SoundDefBase_Remove);
    }
}

void SoundDefBase_Unregister() { TaskType_DeleteAndClear(&SoundDefBase_Type); }

void SoundDefBase_Join(QTask* task) {
    QTaskList* list = SoundSys_GetInstanceList();
    if (list == nullptr) {
        return;
    }
    if (list->count >= list->capacity) {
        SoundSys_LogLine("SoundDefBase: too many sounds, one is not heard");
        return;
    }
    QTaskList_Add(list, task);
}

void SoundDefBase_Leave(QTask* task) {
    QTaskList* list = SoundSys_GetInstanceList();
    if (list != nullptr) {
        // Tolerates a task that is not on the list, such as one refused because the list was full.
        QTaskList_RemoveIfPresent(list, task);
    }
}

bool SoundChannels_GetFloat(const uintptr_t* channels, int32_t index, float* out) {
    // Slot 0 holds the count and the values start at slot 1. With a count of 3, indices 0 to 2
    // read slots 1 to 3 and index 3 is refused. The negative test comes first because -1 cast to
    // unsigned would be a huge number.
    if (channels == nullptr || index < 0 || uintptr_t(index) >= channels[0]) {
        return false;
    }
    // The slot carries the float's bit pattern, not a number to convert: 0x3F800000 must come out
    // as 1.0, so the low 32 bits are copied as they are.
    uint32_t bits = uint32_t(channels[1 + index]);
    std::memcpy(out, &bits, sizeof(*out));
    return true;
}

const char* SoundChannels_GetText(const uintptr_t* channels, int32_t index) {
    if (channels == nullptr || index < 0 || uintptr_t(index) >= channels[0]) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(channels[1 + index]);
}

// Reports the error itself and returns false; the caller then only has to leave before reading
// arguments.
bool SoundDef_CheckArgCount(QTask* context, ScriptCallContext* call, const char* native, int count) {
    int given = Script_GetArgCount(call);
    if (given == count) {
        return true;
    }
    // A compiled script carries no lines: then the file alone is named.
    int line = Script_GetArgLine(0, call);
    if (line > 0) {
        Script_Error("%s(): %d arguments instead of %d in line %d of file '%s'", native, given, count, line,
                     SoundDef_ScriptOf(context));
    } else {
        Script_Error("%s(): %d arguments instead of %d in file '%s'", native, given, count,
                     SoundDef_ScriptOf(context));
    }
    return false;
}

void SoundDef_ReadName(ScriptCallContext* call, int index, const char* native, char* out) {
    char text[SOUNDSYS_PATH_SIZE];
    // Keeps the buffer a valid string even if the read writes nothing. It is larger than a name
    // field so that an overlong name can be noticed and quoted in the warning.
    text[0] = '\0';
    Script_GetStringArg(index, call, text, sizeof(text));
    if (std::strlen(text) >= size_t(SOUNDDEF_NAME_SIZE)) {
        Script_Warning("%s(): \"%s\" is longer than %d characters and is cut (line %d)", native, text,
                       SOUNDDEF_NAME_SIZE - 1, Script_GetArgLine(index, call));
    }
    // The 31 in the format is SOUNDDEF_NAME_SIZE - 1 and has to change with it.
    std::snprintf(out, SOUNDDEF_NAME_SIZE, "%.31s", text);
}

void SoundDef_AdvanceElapsed(int32_t* steps, float* elapsed) {
    (*steps)++;
    *elapsed = float(double(*steps) / double(Sound_GetFrequency()));
}

int32_t SoundDef_LengthInSteps(float seconds) {
    double steps = double(seconds) * double(Sound_GetFrequency());
    // Written as a negated comparison so that NaN, which fails every ordered comparison, enters
    // this branch too. In range the fraction is dropped: 0.99 seconds at 30 steps per second is
    // 29.7, giving 29.
    if (!(steps < 2147483647.0)) {
        return steps > 0.0 ? 2147483647 : 0;  // NaN (never produced) counts as no length
    }
    return steps > -2147483648.0 ? int32_t(steps) : 0;
}

bool SoundDef_WrittenAsZero(float value) {
    char text[64];
    // Goes through the same format the save uses, so the decision matches the written text:
    // 0.000000004 prints as 0.00000000 and counts as zero, while 0.00000001 does not.
    std::snprintf(text, sizeof(text), "%8.08f", double(value));
    return std::strtod(text, nullptr) == 0.0;
}

float SoundDef_ReadReal(ScriptCallContext* call, int index) {
    float value = float(Script_GetRealArg(index, call));
    // A value beyond single precision (or not a number) could not be written back to the script.
    return std::isfinite(value) ? value : 0.0f;
}

Vec3d SoundDef_ReadPosition(ScriptCallContext* call, int first) {
    double v[3];
    for (int i = 0; i < 3; i++) {
        v[i] = Script_GetRealArg(first + i, call);
        v[i] = std::isfinite(v[i]) ? v[i] : 0.0;
    }
    return Vec3d{v[0], v[1], v[2]};
}

namespace {

void SoundSave_VAppend(SoundSaveData* save, const char* format, va_list args) {
    char line[2048];
    va_list copy;
    // The first vsnprintf uses up `args`, so the second pass for a long line needs its own copy.
    va_copy(copy, args);
    int length = std::vsnprintf(line, sizeof(line), format, args);
    if (length >= 0 && size_t(length) < sizeof(line)) {
        save->text->append(line, size_t(length));
    } else if (length > 0) {
        // A line longer than the scratch buffer is formatted into the text directly.
        size_t at = save->text->size();
        // One extra character makes room for the terminator vsnprintf writes; the second resize
        // drops it again. A line of 3000 characters grows the text by 3001 and ends at 3000.
        save->text->resize(at + size_t(length) + 1);
        std::vsnprintf(&(*save->text)[at], size_t(length) + 1, format, copy);
        save->text->resize(at + size_t(length));
    }
    va_end(copy);
}

}  // namespace

void SoundSave_Begin(SoundSaveData* save, const char* format, ...) {
    save->text->append(size_t(save->depth > 0 ? save->depth : 0) * 2, ' ');
    va_list args;
    va_start(args, format);
    SoundSave_VAppend(save, format, args);
    va_end(args);
}

void SoundSave_Append(SoundSaveData* save, const char* format, ...) {
    va_list args;
    va_start(args, format);
    SoundSave_VAppend(save, format, args);
    va_end(args);
}

// Returns the caller's own buffer, so two names quoted within one printf call need two buffers.
const char* SoundSave_Quote(char (&out)[SOUNDSAVE_QUOTED_SIZE], const char* name) {
    Text_QuoteString(out, 1, SOUNDSAVE_QUOTED_SIZE, name, SOUNDSAVE_QUOTED_SIZE);
    return out;
}

void SoundSave_End(SoundSaveData* save, QTask* task) {
    if (save->depth == 0) {
        // Depth 0 is tested first because siblings do not matter there. Inside a group the last
        // child gets neither comma nor line break.
        save->text->append(");\r\n");
    } else if (Task_GetNextSibling(task) == nullptr) {
        save->text->append(")");
    } else {
        save->text->append("),\r\n");
    }
}

void SoundDef_ReopenHandle(SoundHandle* handle, const char* sampleName) {
    // Copied out before the open and put back after it, so the old values hold whatever the open
    // does to them.
    SoundParams params = handle->params;
    SoundHandle_Open(sampleName, handle, handle->flags);
    handle->params = params;
}

bool SoundDef_TakeSoundChannel(const uintptr_t* channels, int32_t index, char* sampleName) {
    const char* text = SoundChannels_GetText(channels, index);
    // Only the first 31 characters are compared because the stored name is cut there. A longer
    // channel name would otherwise look changed at each update and reopen the sample again and
    // again.
    if (text == nullptr || std::strncmp(text, sampleName, SOUNDDEF_NAME_SIZE - 1) == 0) {
        return false;
    }
    std::snprintf(sampleName, SOUNDDEF_NAME_SIZE, "%.31s", text);
    return true;
}

void SoundDef_WorldPosition(const SoundParameterAnswer& answer, const Vec3d& offset, Vec3d* world) {
    *world = offset;
    // Nine floats, row by row; without them the offset stays unrotated. Rows 0 -1 0, 1 0 0, 0 0 1
    // turn offset (1, 0, 0) into (0, 1, 0). `world` must not be the same object as `offset`, since
    // x is overwritten before y and z are computed from it.
    if (answer.orientation != nullptr) {
        const float* m = answer.orientation;
        world->x = m[0] * offset.x + m[1] * offset.y + m[2] * offset.z;
        world->y = m[3] * offset.x + m[4] * offset.y + m[5] * offset.z;
        world->z = m[6] * offset.x + m[7] * offset.y + m[8] * offset.z;
    }
    if (answer.position != nullptr) {
        world->x += answer.position->x;
        world->y += answer.position->y;
        world->z += answer.position->z;
    }
}

SoundParameterAnswer SoundDef_AskOwner(QTask* task) {
    // Starts as all nulls, so a task without a parent, or a parent that fills in nothing, yields
    // an answer whose fields callers must test before use.
    SoundParameterAnswer answer{nullptr, nullptr, nullptr};
    if (task->parent != nullptr) {
        Task_SendEvent(task->parent, UpdateSoundParameterList_Event, &answer);
    }
    return answer;
}

bool SoundDef_ParentIsGroup(QTask* task) {
    return task->parent != nullptr && SoundDefGroup_Type != QTASK_TYPE_UNDEFINED &&
           TaskType_IsA(task->parent->type, SoundDefGroup_Type);
}
