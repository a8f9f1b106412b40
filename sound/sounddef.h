// Sound systems and sound definitions: each sound folder's "sounds.qsc" is run
// into a sound system whose children are named definitions; game code asks
// for a definition by name and gets an instance task under its owner that
// plays the definition for as long as it lives. This module holds the
// containers, the registry of systems, the sound events, the definition
// lookup, instancing and one-shot play, and the four script natives that the
// definition types answer.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/sound.h"
#include "sound/soundinst.h"

struct ScriptCallContext;

constexpr int SOUNDSYS_MAX_SYSTEMS = 8;
constexpr int SOUNDSYS_MAX_INSTANCES = 1024;
constexpr int SOUNDSYS_PATH_SIZE = 260;

// The container of one folder's sound system.
struct SoundSysDefParent {
    QTask header;
    char folder[SOUNDSYS_PATH_SIZE];
};

// One sound system: its definitions are its children.
struct SoundSysDef {
    QTask header;
    char path[SOUNDSYS_PATH_SIZE];
    // Its script reported an error while it was loaded or run: the system
    // holds only what came before the error, so it is never written back.
    int32_t loadFailed;
};

// Creation data of a definition type: the definition copied from and 1 for a
// definition made by a script, 0 for an instance.
struct SoundDefCreateData {
    QTask* definition;
    int32_t isDefinition;
};

// UpdateSoundParameterList answer: all null on entry; the owner fills those it
// has. A channel array holds its count in the first word, then one word per
// channel (a float, or a text pointer for a sound channel).
struct SoundParameterAnswer {
    Vec3d* position;
    float* orientation;  // Matrix33 rows, 9 floats
    uintptr_t* channels;
};

// FindSoundDef data: the first definition whose name equals `name` sets `result`.
struct SoundFindRequest {
    const char* name;
    QTask* result;
};

// SetSoundVolume data: a negative factor leaves that factor unchanged.
struct SoundVolumeFactors {
    float a;
    float b;
};

// The type ids with which systems and definitions are created; the editor
// variants replace them when they are registered.
struct SoundSysTypes {
    uint16_t system;
    uint16_t sound;
    uint16_t group;
    uint16_t triggerOnce;
    uint16_t graph;
};

// The four script natives; each definition type installs the body of its own.
enum SoundDefineKind : int {
    SOUND_DEFINE_GROUP = 0,
    SOUND_DEFINE_SOUND = 1,
    SOUND_DEFINE_GRAPH = 2,
    SOUND_DEFINE_TRIGGER_ONCE = 3,
    SOUND_DEFINE_KINDS = 4,
};
// Creates a definition under `context` from the call's arguments; returns the native's value.
using SoundDefineFn = int32_t (*)(QTask* context, ScriptCallContext* call);
void SoundSys_SetDefineHandler(SoundDefineKind kind, SoundDefineFn fn);
const char* SoundSys_GetNativeName(SoundDefineKind kind);

extern uint16_t SoundSysController_Type;
extern uint16_t SoundSysDefParent_Type;
extern uint16_t SoundSysDef_Type;

extern uint16_t SaveSounds_Event;
extern uint16_t UpdateSoundParameterList_Event;
extern uint16_t FindSoundDef_Event;
extern uint16_t RequestSoundDef_Event;
extern uint16_t SetSoundPosition_Event;
extern uint16_t SetSoundSector_Event;
extern uint16_t SetSoundVolume_Event;
extern uint16_t SetSoundPitch_Event;
extern uint16_t SetSoundRelativeToMicrophone_Event;
extern uint16_t GetSoundRadius_Event;
extern uint16_t GetSoundLength_Event;

// One line on the "SoundInfo Log" console (and the debug output).
void SoundSys_LogLine(const char* text);

void SoundSys_Register();
void SoundSys_Unregister();
SoundSysTypes* SoundSys_GetTypes();
QTaskList* SoundSys_GetSystemList();
QTaskList* SoundSys_GetInstanceList();

// The container of `folder`'s system under `parent`, with the system inside it.
QTask* SoundSys_Create(QTask* parent, const char* folder);
// The script path of a folder: "%ssounds.qsc" after a slash, else "%s/sounds.qsc".
void SoundSys_ScriptPath(const char* folder, char* out, int size);

QTask* SoundDef_Find(const char* name);
QTask* SoundDef_CreateInstance(const char* name, QTask* parent);
void SoundDef_PlayOnce(const char* name, const SoundParams* params, uint32_t flags);

void SoundDef_SetPosition(QTask* instance, const Vec3d* position);
// The room a sound is in (a Sector task; NULL outside every room).
void SoundDef_SetSector(QTask* instance, QTask* sector);
void SoundDef_SetVolume(QTask* instance, float a, float b);
int32_t SoundDef_GetLength(QTask* instance);
