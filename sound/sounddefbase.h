// The common base of the definition types that play samples (SoundDefSound,
// SoundDefTriggerOnce, SoundDefGraph): membership of the sound-instance list
// while the owner is filed in the world, the distance scale, and the pieces
// the definition types share: reading a channel array, reading a native's
// arguments, the script lines they write and the handlers that differ only
// by the fields they touch.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/sound.h"
#include "sound/sounddef.h"
#include "sound/soundinst.h"

struct ScriptCallContext;
struct SoundSysMicrophone;

constexpr int SOUNDDEF_NAME_SIZE = 32;  // names and sample names: 31 characters and the terminator
constexpr double SOUNDDEF_UNITS_PER_METRE = 4096.0;

struct SoundDefBase {
    QTask header;
    int32_t registered;   // 1 while the task is in the sound-instance list (or was made so)
    float distanceScale;  // multiplies the falloff distances
    const char* text;     // not used by the sound types
    int32_t word;         // not used by the sound types
};

extern uint16_t SoundDefBase_Type;
void SoundDefBase_Register();
void SoundDefBase_Unregister();

// Joins the sound-instance list; a full list refuses with a line on the log.
void SoundDefBase_Join(QTask* task);
void SoundDefBase_Leave(QTask* task);

// MicrophoneTrigger data: the microphone always sends flag 1, which makes
// definitions ignore it.
struct MicrophoneTriggerData {
    SoundSysMicrophone* microphone;
    uint8_t flag;
};
extern uint16_t MicrophoneTrigger_Event;
// The microphone's position (world units).
const Vec3d* SoundSysMicrophone_GetPosition(const SoundSysMicrophone* microphone);

// SaveSounds data: the text written so far and the nesting depth.
struct SoundSaveData {
    std::string* text;
    int32_t depth;
};

// --- Channel arrays -------------------------------------------------------------------
// The float at `index` of an answer's channel array; false for -1, a missing
// array or an index beyond the array's count.
bool SoundChannels_GetFloat(const uintptr_t* channels, int32_t index, float* out);
// The text pointer at `index`, or NULL.
const char* SoundChannels_GetText(const uintptr_t* channels, int32_t index);

// --- Definition natives ---------------------------------------------------------------
// A script error naming the native, the count, the line and the file when the call
// does not have `count` arguments.
bool SoundDef_CheckArgCount(QTask* context, ScriptCallContext* call, const char* native, int count);
// The path of the sound script a native runs in (that of the system above the context).
const char* SoundDef_ScriptOf(QTask* context);
// Reads a name argument into a SOUNDDEF_NAME_SIZE field, cut with a warning when longer.
void SoundDef_ReadName(ScriptCallContext* call, int index, const char* native, char* out);
// Reads the argument as a real in single precision; a value that is not
// finite in single precision reads as 0.
float SoundDef_ReadReal(ScriptCallContext* call, int index);
// Three reals from `first` on, a position or offset (world units); one that
// is not finite reads as 0.
Vec3d SoundDef_ReadPosition(ScriptCallContext* call, int first);

// --- Script lines ---------------------------------------------------------------------
// Two spaces per nesting level, then printf-style text.
void SoundSave_Begin(SoundSaveData* save, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SoundSave_Append(SoundSaveData* save, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The end of a definition line: ");" at depth 0, else ")" for the last child
// of its group and ")," otherwise, each line ending in CR LF.
void SoundSave_End(SoundSaveData* save, QTask* task);
inline const char* SoundSave_Flag(uint8_t flag) { return flag != 0 ? "TRUE" : "FALSE"; }
// A name as a script string: in double quotes, with a double quote, a
// backslash, tab, CR and LF escaped so that the script reads the same name
// back (a plain name is written as it is, between the quotes).
constexpr int SOUNDSAVE_QUOTED_SIZE = SOUNDDEF_NAME_SIZE * 2 + 8;
const char* SoundSave_Quote(char (&out)[SOUNDSAVE_QUOTED_SIZE], const char* name);

// --- Shared parts of the definition types -------------------------------------------------
inline float SoundDef_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline double SoundDef_Length(const Vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// One more step of playing time: the seconds are the step count divided by
// the steps per second, so that N seconds are exactly N x steps per second
// steps (adding 1/30 in single precision falls short: 60 additions give
// 1.9999994).
void SoundDef_AdvanceElapsed(int32_t* steps, float* elapsed);
// A sample length in seconds as whole steps (truncated); a length too long
// for a 32-bit step count saturates instead of overflowing the conversion.
int32_t SoundDef_LengthInSteps(float seconds);
// Whether the script form of a real ("%8.08f") reads back as 0: a Falloff
// Begin that small is taken as 0 at load, so that saving and loading again
// defines the same sound.
bool SoundDef_WrittenAsZero(float value);
// Reopens a handle on another sample with a fresh key, keeping its parameters.
void SoundDef_ReopenHandle(SoundHandle* handle, const char* sampleName);
// Copies a sample name from a sound channel when it is set and differs; true when it changed.
bool SoundDef_TakeSoundChannel(const uintptr_t* channels, int32_t index, char* sampleName);
// world = orientation x offset (row i times the offset gives component i), plus the position.
void SoundDef_WorldPosition(const SoundParameterAnswer& answer, const Vec3d& offset, Vec3d* world);
// Sends UpdateSoundParameterList to the task's parent and returns the answer.
SoundParameterAnswer SoundDef_AskOwner(QTask* task);
bool SoundDef_ParentIsGroup(QTask* task);

// The refresh of a definition's sound by the microphone: definitions ignore
// a set flag, 3D sounds beyond radius x 4096 from the microphone are not
// refreshed; otherwise the looped bit is set as asked and the handle plays.
template <typename T>
void SoundDef_Refresh(T* def, const MicrophoneTriggerData* trigger, const Vec3d& position, bool looped) {
    if (trigger == nullptr || (def->isDefinition != 0 && trigger->flag != 0)) {
        return;
    }
    if ((def->handle.flags & SOUND_3D) != 0 && trigger->microphone != nullptr) {
        const Vec3d* listener = SoundSysMicrophone_GetPosition(trigger->microphone);
        Vec3d d{listener->x - position.x, listener->y - position.y, listener->z - position.z};
        if (SoundDef_Length(d) > double(def->radius) * SOUNDDEF_UNITS_PER_METRE) {
            return;
        }
    }
    def->handle.flags = looped ? (def->handle.flags | int32_t(SOUND_LOOPED)) : (def->handle.flags & ~int32_t(SOUND_LOOPED));
    SoundHandle_Play(&def->handle);
}

// The handlers the three sample-playing types share, over their own fields.
template <typename T>
void SoundDef_FindHandler(QTask* task, void* data) {
    SoundFindRequest* request = static_cast<SoundFindRequest*>(data);
    if (request->result == nullptr && std::strcmp(reinterpret_cast<T*>(task)->name, request->name) == 0) {
        request->result = task;
    }
}

template <typename T>
void SoundDef_RequestHandler(QTask* task, void* data) {
    T* def = reinterpret_cast<T*>(task);
    if (def->name[0] != '\0') {
        *static_cast<const char**>(data) = def->name;
    }
}

template <typename T>
void SoundDef_SetVolumeHandler(QTask* task, void* data) {
    T* def = reinterpret_cast<T*>(task);
    const SoundVolumeFactors* factors = static_cast<const SoundVolumeFactors*>(data);
    if (factors->a >= 0.0f) {
        def->volumeA = factors->a;
    }
    if (factors->b >= 0.0f) {
        def->volumeB = factors->b;
    }
}

template <typename T>
void SoundDef_SetPitchHandler(QTask* task, void* data) {
    reinterpret_cast<T*>(task)->pitchFactor = *static_cast<const float*>(data);
}

template <typename T>
void SoundDef_RelativeHandler(QTask* task, void* data) {
    T* def = reinterpret_cast<T*>(task);
    if (*static_cast<const uint8_t*>(data) != 0) {
        def->handle.flags &= ~int32_t(SOUND_3D);
    } else {
        def->handle.flags |= int32_t(SOUND_3D);
    }
}

template <typename T>
void SoundDef_LengthHandler(QTask* task, void* data) {
    int32_t* steps = static_cast<int32_t*>(data);
    int32_t length = SoundDef_LengthInSteps(Sound_GetSampleLength(SoundHandle_GetSample(&reinterpret_cast<T*>(task)->handle)));
    if (length > *steps) {
        *steps = length;
    }
}

// The radius (metres), plus the length of the offset when the parent is a group.
template <typename T>
void SoundDef_RadiusHandler(QTask* task, void* data, const Vec3d& offset) {
    T* def = reinterpret_cast<T*>(task);
    float* asked = static_cast<float*>(data);
    float radius = def->radius;
    if (SoundDef_ParentIsGroup(task)) {
        radius += float(SoundDef_Length(offset));
    }
    if (radius > *asked) {
        *asked = radius;
    }
}

// Binds the shared handlers of a sample-playing type.
template <typename T>
void SoundDef_SetSharedHandlers(uint16_t type) {
    TaskType_SetHandler(type, FindSoundDef_Event, SoundDef_FindHandler<T>);
    TaskType_SetHandler(type, RequestSoundDef_Event, SoundDef_RequestHandler<T>);
    TaskType_SetHandler(type, SetSoundVolume_Event, SoundDef_SetVolumeHandler<T>);
    TaskType_SetHandler(type, SetSoundRelativeToMicrophone_Event, SoundDef_RelativeHandler<T>);
    TaskType_SetHandler(type, GetSoundLength_Event, SoundDef_LengthHandler<T>);
}

// The base handlers the derived types call.
void SoundDefBase_Create(QTask* task, void* data);
