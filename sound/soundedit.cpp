// The sound editor types and the writing of sound scripts.
#include "sound/soundedit.h"

#include <cstddef>
#include <cstdio>

#include "core/core.h"
#include "core/file.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "script/debugconsole.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefgroup.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"

// Derives editor variants of the runtime sound types, describes their editable fields to the level
// editor, and writes a system's definitions back to its script. Each Register function creates a
// type on top of its runtime base, binds handlers, fills a parameter list, and last enters the id
// in the table from SoundSys_GetTypes, which the base types must have been registered for. Edits
// write into the task by field offset, and the update event then recomputes the definition or, on
// the system, starts the save. The lists and the meter type live in one shared record; each
// Unregister function restores the base id before it frees anything.
uint16_t SoundSysEdit_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundDefSoundEdit_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundDefTriggerOnceEdit_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundDefGraphEdit_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundDefGroupEdit_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundSysEditPlaySound_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr uint8_t SOUNDEDIT_PARAM_FLAGS = 7;

// One list per editor type, owned from Register to Unregister and null outside that time. Keeping
// them in one record lets a handler name its list by member pointer.
struct SoundEditLists {
    ParamList* system;
    ParamList* sound;
    ParamList* triggerOnce;
    ParamList* graph;
    ParamList* group;
    // -1 stands for "not created"; 0 counts as a valid id, so tests must use >= 0.
    int meterType;
};

SoundEditLists soundedit = {nullptr, nullptr, nullptr, nullptr, nullptr, -1};

// Takes the address of the pointer so that it can null it. A repeated Unregister then frees
// nothing twice, and a later list request gets null instead of a freed list.
void SoundEdit_FreeList(ParamList** list) {
    if (*list != nullptr) {
        ParamList_Free(*list);
        *list = nullptr;
    }
}

// A handler receives only the task and the data, so the list is chosen by the template argument
// instead. The member is read when the event arrives, which is why a handler may be bound before
// its list exists. The asker gets a borrowed pointer and must not free it.
template <ParamList* SoundEditLists::*List>
void SoundEdit_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = soundedit.*List;
}

// Sounds are heard in a game, and in the editor only while it plays; definitions never.
template <typename T, void (*Base)(QTask*, void*)>
void SoundEdit_MicrophoneTrigger(QTask* task, void* data) {
    MicrophoneTriggerData* trigger = static_cast<MicrophoneTriggerData*>(data);
    const EditorState* editor = EditorState_Get();
    // With the editor inactive the flag is 1 whatever playing holds; with it active, playing 0
    // gives 0 and any other value gives 1. The flag is stored before the definition test, so a
    // definition's trigger carries it too although Base is not called.
    trigger->flag = (editor->active == 0 || editor->playing != 0) ? 1 : 0;
    if (trigger->flag == 1 && reinterpret_cast<T*>(task)->isDefinition == 0) {
        Base(task, data);
    }
}

// Shared by the three definition types that have a place in the world. The data must point to a
// whole SoundCameraTarget, since every field of it is written.
void SoundEdit_AnswerCameraTarget(void* data, const Vec3d& position, float radius) {
    SoundCameraTarget* target = static_cast<SoundCameraTarget*>(data);
    target->position = position;
    target->zero[0] = target->zero[1] = target->zero[2] = 0.0f;
    // The identity rotation: the target is never turned, whatever the definition's own task holds.
    target->orientation = Matrix33{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    target->radius = radius;
}

// --- SoundDefSoundEdit -----------------------------------------------------------------

SoundDefSound* AsSound(QTask* task) { return reinterpret_cast<SoundDefSound*>(task); }

void SoundDefSoundEdit_UpdateInternalData(QTask* task, void*) {
    SoundDefSound* sound = AsSound(task);
    // A begin of exactly 0 means it was not set, and becomes 2% of the end: an end of 100 gives 2,
    // and the listed extremes 1 and 10000 give 0.02 and 200, both inside the range listed for the
    // begin. This comes before SoundDefSound_Update so that the update works with the filled-in
    // value.
    if (sound->falloffBegin == 0.0f) {
        sound->falloffBegin = sound->falloffEnd * 0.02f;
    }
    SoundDefSound_Update(sound);
    // The sample name may have been edited, so the handle looks it up again while keeping its key.
    // Play nodes are matched by sample and key together: after a change of sample the next play
    // takes a new node, and the old node of a continuous sound ends once nothing refreshes it.
    SoundHandle_SetSample(&sound->handle, sound->sampleName);
}

// Answers with position, while the parameter list edits definitionPosition; the two are separate
// fields.
void SoundDefSoundEdit_GetCameraTarget(QTask* task, void* data) {
    SoundEdit_AnswerCameraTarget(data, AsSound(task)->position, AsSound(task)->radius);
}

// --- SoundDefTriggerOnceEdit -------------------------------------------------------------

SoundDefTriggerOnce* AsTrigger(QTask* task) { return reinterpret_cast<SoundDefTriggerOnce*>(task); }

// Unlike the plain sound, no falloff begin is filled in here: a 0 goes to
// SoundDefTriggerOnce_Update as it is.
void SoundDefTriggerOnceEdit_UpdateInternalData(QTask* task, void*) {
    SoundDefTriggerOnce_Update(AsTrigger(task));
    SoundHandle_SetSample(&AsTrigger(task)->handle, AsTrigger(task)->sampleName);
}

// The camera needs the world position; the "Position" entry of the list edits the separate
// position field.
void SoundDefTriggerOnceEdit_GetCameraTarget(QTask* task, void* data) {
    SoundEdit_AnswerCameraTarget(data, AsTrigger(task)->worldPosition, AsTrigger(task)->radius);
}

// --- SoundDefGraphEdit -------------------------------------------------------------------

SoundDefGraph* AsGraph(QTask* task) { return reinterpret_cast<SoundDefGraph*>(task); }

void SoundDefGraphEdit_UpdateInternalData(QTask* task, void*) {
    // The runtime update is called directly because this handler takes the place of the base
    // type's own for the event. The handle is set afterwards from the name as it then stands.
    SoundDefGraph_Update(AsGraph(task));
    SoundHandle_SetSample(&AsGraph(task)->handle, AsGraph(task)->sampleName);
}

void SoundDefGraphEdit_GetCameraTarget(QTask* task, void* data) {
    SoundEdit_AnswerCameraTarget(data, AsGraph(task)->worldPosition, AsGraph(task)->radius);
}

// --- SoundSysEdit --------------------------------------------------------------------------

void SoundSysEdit_Create(QTask* task, void* data) {
    // The base handler sets up the SoundSysDef part first. The button field lies behind that part,
    // so it has to be cleared here or the first update could start a save.
    TaskType_CallBaseHandler(SoundSysEdit_Type, QTASK_EVENT_CREATE, task, data);
    reinterpret_cast<SoundSysEdit*>(task)->saveSoundDef = 0;
}

// "Save SoundDef" pressed: the system's definitions go back to its script.
void SoundSysEdit_UpdateInternalData(QTask* task, void*) {
    // The same event also arrives when the button was not pressed, so the field decides. The
    // result of the save can be dropped because SoundSysEdit_Save reports its own failures.
    if (reinterpret_cast<SoundSysEdit*>(task)->saveSoundDef != 0) {
        SoundSysEdit_Save(task);
    }
}

// The entries every sample-playing definition lists first.
void SoundEdit_AddNames(ParamList* list, size_t name, size_t sample, size_t position, size_t volume) {
    // An offset is a bare number, so the compiler cannot check it: it must come from the struct
    // the type was created with, and the field there must fit the parameter type, for example a
    // float for Real32.
    ParamList_Add(list, "SoundDef", ParamType_GetString32(), int(name), SOUNDEDIT_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Sound", ParamType_GetString32(), int(sample), SOUNDEDIT_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(position), SOUNDEDIT_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Volume", ParamType_GetReal32(), int(volume), SOUNDEDIT_PARAM_FLAGS, nullptr);
}

void SoundEdit_AddFalloff(ParamList* list, size_t begin, size_t end) {
    // ParamList_AddRanged takes the offset before the name, the reverse of ParamList_Add. The
    // begin's range starts above 0 because the plain sound's update reads 0 as "not set".
    ParamList_AddRanged(list, int(begin), ParamType_GetReal32(), "Falloff Begin", SOUNDEDIT_PARAM_FLAGS, 0.01, 1000.0);
    ParamList_AddRanged(list, int(end), ParamType_GetReal32(), "Falloff End", SOUNDEDIT_PARAM_FLAGS, 1.0, 10000.0);
}

// The field at the offset must be a 32-bit integer.
void SoundEdit_AddInt(ParamList* list, const char* name, size_t offset) {
    ParamList_Add(list, name, ParamType_GetInt32(), int(offset), SOUNDEDIT_PARAM_FLAGS, nullptr);
}

// The handlers each definition editor type binds.
void SoundEdit_BindDefinition(uint16_t type, QTaskHandler microphone, QTaskHandler update, QTaskHandler camera,
                              QTaskHandler list) {
    // The parameter events are fetched through functions, so the parameter module must have
    // created them before any definition type is bound.
    TaskType_SetHandler(type, MicrophoneTrigger_Event, microphone);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), update);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, camera);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), list);
    TaskType_SetAllowSaveSkip(type);
}

}  // namespace

void SoundSys_WriteScript(QTask* system, std::string* text) {
    // One record goes to all children in turn, with its second field starting at 0 for each
    // script. It holds only a pointer to the text, so the caller keeps ownership of the string.
    SoundSaveData save{text, 0};
    Task_SendEventToChildren(system, SaveSounds_Event, &save);
}

/*
SoundSysEdit_Save: the text is built whole first and grows as it needs;
the file is replaced only when everything was written, and a script that
cannot be written is reported instead of passed over. A system whose
script failed to load is refused (reported, the file left as it was).
*/
bool SoundSysEdit_Save(QTask* system) {
    const char* path = reinterpret_cast<SoundSysDef*>(system)->path;
    // What survived a failed load is not the script: writing it would lose
    // every definition after the error. The file stays as it is.
    if (reinterpret_cast<SoundSysDef*>(system)->loadFailed != 0) {
        int32_t channel = DebugConsole_GetDefaultID();
        // Pop is called only after a successful Push, which keeps the console's channel stack
        // balanced. Without a console the message is lost, but the caller still gets false.
        if (DebugConsole_Exists(channel) && DebugConsole_Push(channel)) {
            DebugConsole_Printf("SoundSysEdit: '%s' is not saved: its script reported errors when it was loaded\n",
                                path);
            DebugConsole_Pop();
        }
        return false;
    }
    std::string text;
    SoundSys_WriteScript(system, &text);
    FileHandle* file = File_OpenReplacement(path);
    bool written = false;
    if (file != nullptr) {
        // An empty text counts as complete without a call to File_Write, so a system with no
        // definitions gives an empty script and not an error.
        bool complete = text.empty() || File_Write(file, text.data(), text.size()) != 0;
        // The close is also called after a failed write, with 0, so that the handle is given back
        // and the unfinished text does not replace the script. Only a result of 1 counts as
        // written.
        written = File_CloseReplacement(file, path, complete ? 1 : 0) == 1;
    }
    // Covers all three failures: no replacement file opened, a write that failed, and a close that
    // did not put the file in place.
    if (!written) {
        int32_t channel = DebugConsole_GetDefaultID();
        if (DebugConsole_Exists(channel) && DebugConsole_Push(channel)) {
            DebugConsole_Printf("SoundSysEdit: could not write '%s'\n", path);
            DebugConsole_Pop();
        }
    }
    return written;
}

void SoundSysEdit_Register() {
    // The size is that of SoundSysEdit, which adds the button field. SoundSysDef must stay its
    // first member, because tasks of this type are also cast to SoundSysDef.
    SoundSysEdit_Type = TaskType_Create(0, sizeof(SoundSysEdit), "SoundSysEdit", SoundSysDef_Type);
    TaskType_SetHandler(SoundSysEdit_Type, QTASK_EVENT_CREATE, SoundSysEdit_Create);
    TaskType_SetHandler(SoundSysEdit_Type, Param_GetUpdateInternalDataEvent(), SoundSysEdit_UpdateInternalData);
    TaskType_SetHandler(SoundSysEdit_Type, Param_GetParameterListEvent(),
                        SoundEdit_GetParameterList<&SoundEditLists::system>);
    TaskType_SetAllowSaveNone(SoundSysEdit_Type);
    soundedit.system = ParamList_Create(1);
    ParamList_Add(soundedit.system, "Save SoundDef", ParamType_GetPushButton(), int(offsetof(SoundSysEdit, saveSoundDef)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    soundedit.meterType = ParamType_Create(ParamType_GetReal32(), "Meter");
    SoundSysEditPlaySound_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "SoundSysEdit-PlaySound");
    // Entered last, so that no system is created with this type before its handlers and list are
    // ready.
    SoundSys_GetTypes()->system = SoundSysEdit_Type;
}

void SoundSysEdit_Unregister() {
    // From here on new systems get the runtime type again; doing this first keeps the table from
    // naming a deleted type.
    SoundSys_GetTypes()->system = SoundSysDef_Type;
    TaskEvent_DeleteAndClear(&SoundSysEditPlaySound_Event);
    if (soundedit.meterType >= 0) {
        ParamType_Delete(soundedit.meterType);
        soundedit.meterType = -1;
    }
    SoundEdit_FreeList(&soundedit.system);
    TaskType_DeleteAndClear(&SoundSysEdit_Type);
}

void SoundDefGroupEdit_Register() {
    SoundDefGroupEdit_Type = TaskType_Create(0, sizeof(SoundDefGroup), "SoundDefGroupEdit", SoundDefGroup_Type);
    uint16_t type = SoundDefGroupEdit_Type;
    // A group has no sample to look up and no camera target to give, so both events are bound to a
    // handler that does nothing. No microphone handler is bound either, so the test of the editor
    // state is not applied to groups here.
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), SoundEdit_GetParameterList<&SoundEditLists::group>);
    TaskType_SetAllowSaveSkip(type);
    soundedit.group = ParamList_Create(1);
    ParamList_Add(soundedit.group, "SoundDef", ParamType_GetString32(), int(offsetof(SoundDefGroup, name)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    SoundSys_GetTypes()->group = type;
}

void SoundDefGroupEdit_Unregister() {
    SoundSys_GetTypes()->group = SoundDefGroup_Type;
    SoundEdit_FreeList(&soundedit.group);
    TaskType_DeleteAndClear(&SoundDefGroupEdit_Type);
}

void SoundDefGraphEdit_Register() {
    SoundDefGraphEdit_Type = TaskType_Create(0, sizeof(SoundDefGraph), "SoundDefGraphEdit", SoundDefGraph_Type);
    SoundEdit_BindDefinition(SoundDefGraphEdit_Type,
                             SoundEdit_MicrophoneTrigger<SoundDefGraph, SoundDefGraph_MicrophoneTrigger>,
                             SoundDefGraphEdit_UpdateInternalData, SoundDefGraphEdit_GetCameraTarget,
                             SoundEdit_GetParameterList<&SoundEditLists::graph>);
    // The size equals the entries added below: 4 names and levels, 2 falloffs, 4 channels and 2
    // envelopes make 12. Keep it in step when an entry is added.
    ParamList* list = soundedit.graph = ParamList_Create(12);
    SoundEdit_AddNames(list, offsetof(SoundDefGraph, name), offsetof(SoundDefGraph, sampleName),
                       offsetof(SoundDefGraph, position), offsetof(SoundDefGraph, volumeA));
    SoundEdit_AddFalloff(list, offsetof(SoundDefGraph, falloffBegin), offsetof(SoundDefGraph, falloffEnd));
    SoundEdit_AddInt(list, "VolumeChannel", offsetof(SoundDefGraph, volumeChannel));
    SoundEdit_AddInt(list, "PitchChannel", offsetof(SoundDefGraph, pitchChannel));
    SoundEdit_AddInt(list, "SoundChannel", offsetof(SoundDefGraph, soundChannel));
    SoundEdit_AddInt(list, "PitchOffsetChannel", offsetof(SoundDefGraph, pitchOffsetChannel));
    ParamList_Add(list, "Volume Envelope", ParamType_GetGraphEnvelope(), int(offsetof(SoundDefGraph, volumeEnvelope)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Pitch Envelope", ParamType_GetPitchGraph(), int(offsetof(SoundDefGraph, pitchEnvelope)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    SoundSys_GetTypes()->graph = SoundDefGraphEdit_Type;
}

void SoundDefGraphEdit_Unregister() {
    SoundSys_GetTypes()->graph = SoundDefGraph_Type;
    SoundEdit_FreeList(&soundedit.graph);
    TaskType_DeleteAndClear(&SoundDefGraphEdit_Type);
}

void SoundDefSoundEdit_Register() {
    SoundDefSoundEdit_Type = TaskType_Create(0, sizeof(SoundDefSound), "SoundDefSoundEdit", SoundDefSound_Type);
    SoundEdit_BindDefinition(SoundDefSoundEdit_Type,
                             SoundEdit_MicrophoneTrigger<SoundDefSound, SoundDefSound_MicrophoneTrigger>,
                             SoundDefSoundEdit_UpdateInternalData, SoundDefSoundEdit_GetCameraTarget,
                             SoundEdit_GetParameterList<&SoundEditLists::sound>);
    // 11 entries: 4 from SoundEdit_AddNames, 2 falloffs, 3 channels, the play length and the loop
    // switch.
    ParamList* list = soundedit.sound = ParamList_Create(11);
    SoundEdit_AddNames(list, offsetof(SoundDefSound, name), offsetof(SoundDefSound, sampleName),
                       offsetof(SoundDefSound, definitionPosition), offsetof(SoundDefSound, volumeA));
    SoundEdit_AddFalloff(list, offsetof(SoundDefSound, falloffBegin), offsetof(SoundDefSound, falloffEnd));
    SoundEdit_AddInt(list, "VolumeChannel", offsetof(SoundDefSound, volumeChannel));
    SoundEdit_AddInt(list, "PitchChannel", offsetof(SoundDefSound, pitchChannel));
    SoundEdit_AddInt(list, "SoundChannel", offsetof(SoundDefSound, soundChannel));
    ParamList_Add(list, "MinPlayLength", ParamType_GetReal32(), int(offsetof(SoundDefSound, minPlayLength)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Looped", ParamType_GetBool8(), int(offsetof(SoundDefSound, looped)), SOUNDEDIT_PARAM_FLAGS,
                  nullptr);
    SoundSys_GetTypes()->sound = SoundDefSoundEdit_Type;
}

void SoundDefSoundEdit_Unregister() {
    SoundSys_GetTypes()->sound = SoundDefSound_Type;
    SoundEdit_FreeList(&soundedit.sound);
    TaskType_DeleteAndClear(&SoundDefSoundEdit_Type);
}

void SoundDefTriggerOnceEdit_Register() {
    // The type adds no fields, so the size is the runtime struct's and the runtime functions can
    // work on the task directly.
    SoundDefTriggerOnceEdit_Type =
        TaskType_Create(0, sizeof(SoundDefTriggerOnce), "SoundDefTriggerOnceEdit", SoundDefTriggerOnce_Type);
    SoundEdit_BindDefinition(SoundDefTriggerOnceEdit_Type,
                             SoundEdit_MicrophoneTrigger<SoundDefTriggerOnce, SoundDefTriggerOnce_MicrophoneTrigger>,
                             SoundDefTriggerOnceEdit_UpdateInternalData, SoundDefTriggerOnceEdit_GetCameraTarget,
                             SoundEdit_GetParameterList<&SoundEditLists::triggerOnce>);
    // 13 entries: 4 from SoundEdit_AddNames, 2 falloffs, the play length, 4 channels and 2
    // switches.
    ParamList* list = soundedit.triggerOnce = ParamList_Create(13);
    SoundEdit_AddNames(list, offsetof(SoundDefTriggerOnce, name), offsetof(SoundDefTriggerOnce, sampleName),
                       offsetof(SoundDefTriggerOnce, position), offsetof(SoundDefTriggerOnce, volumeA));
    SoundEdit_AddFalloff(list, offsetof(SoundDefTriggerOnce, falloffBegin), offsetof(SoundDefTriggerOnce, falloffEnd));
    ParamList_Add(list, "MinPlayLength", ParamType_GetReal32(), int(offsetof(SoundDefTriggerOnce, minPlayLength)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    SoundEdit_AddInt(list, "TriggerChannel", offsetof(SoundDefTriggerOnce, triggerChannel));
    SoundEdit_AddInt(list, "VolumeChannel", offsetof(SoundDefTriggerOnce, volumeChannel));
    SoundEdit_AddInt(list, "PitchChannel", offsetof(SoundDefTriggerOnce, pitchChannel));
    SoundEdit_AddInt(list, "SoundChannel", offsetof(SoundDefTriggerOnce, soundChannel));
    ParamList_Add(list, "Looped", ParamType_GetBool8(), int(offsetof(SoundDefTriggerOnce, looped)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Reversed", ParamType_GetBool8(), int(offsetof(SoundDefTriggerOnce, reversed)),
                  SOUNDEDIT_PARAM_FLAGS, nullptr);
    SoundSys_GetTypes()->triggerOnce = SoundDefTriggerOnceEdit_Type;
}

void SoundDefTriggerOnceEdit_Unregister() {
    SoundSys_GetTypes()->triggerOnce = SoundDefTriggerOnce_Type;
    // The list goes before the type; FreeList nulls the pointer, so a list request in between
    // would be answered with null.
    SoundEdit_FreeList(&soundedit.triggerOnce);
    TaskType_DeleteAndClear(&SoundDefTriggerOnceEdit_Type);
}
