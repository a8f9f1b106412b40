// Sound systems, sound events, definition lookup and instancing.
#include "sound/sounddef.h"

#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/core.h"
#include "core/file.h"
#include "core/pc_error.h"
#include "script/debugconsole.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "sound/sound.h"
#include "sound/soundres.h"
#include "sound/sounddefsound.h"

uint16_t SoundSysController_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundSysDefParent_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundSysDef_Type = QTASK_TYPE_UNDEFINED;

uint16_t SaveSounds_Event = QTASK_EVENT_UNDEFINED;
uint16_t UpdateSoundParameterList_Event = QTASK_EVENT_UNDEFINED;
uint16_t FindSoundDef_Event = QTASK_EVENT_UNDEFINED;
uint16_t RequestSoundDef_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetSoundPosition_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetSoundSector_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetSoundVolume_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetSoundPitch_Event = QTASK_EVENT_UNDEFINED;
uint16_t SetSoundRelativeToMicrophone_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetSoundRadius_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetSoundLength_Event = QTASK_EVENT_UNDEFINED;

namespace {

struct SoundSysState {
    QTaskList* systems;
    QTaskList* instances;
    SoundSysTypes types;
    SoundDefineFn define[SOUND_DEFINE_KINDS];
};

SoundSysState soundsys = {nullptr, nullptr, {}, {}};

const char* const soundsys_nativeNames[SOUND_DEFINE_KINDS] = {"DefineGroup", "DefineSound", "DefineGraph",
                                                              "DefineTriggerOnce"};

struct SoundSysEventName {
    uint16_t* event;
    const char* name;
};

const SoundSysEventName soundsys_events[] = {
    {&SaveSounds_Event, "SaveSounds"},
    {&UpdateSoundParameterList_Event, "UpdateSoundParameterList"},
    {&FindSoundDef_Event, "FindSoundDef"},
    {&RequestSoundDef_Event, "RequestSoundDef"},
    {&SetSoundPosition_Event, "SetSoundPosition"},
    {&SetSoundSector_Event, "SetSoundSector"},
    {&SetSoundVolume_Event, "SetSoundVolume"},
    {&SetSoundPitch_Event, "SetSoundPitch"},
    {&SetSoundRelativeToMicrophone_Event, "SetSoundRelativeToMicrophone"},
    {&GetSoundRadius_Event, "GetSoundRadius"},
    {&GetSoundLength_Event, "GetSoundLength"},
};

// Copies text into a fixed field, always terminated.
void SoundSys_CopyText(char* out, int size, const char* text) {
    std::snprintf(out, size_t(size), "%s", text != nullptr ? text : "");
}

// The controller: the per-step release of sounds that were not refreshed.
void SoundSysController_Run(QTask*, void*) { Sound_UpdateAll(); }

void SoundSysDefParent_Create(QTask* task, void* data) {
    SoundSys_CopyText(reinterpret_cast<SoundSysDefParent*>(task)->folder, SOUNDSYS_PATH_SIZE,
                      static_cast<const char*>(data));
}

/*
SoundSysDef_Create: joins the system list, points the four natives at this
system and runs its script, which creates the definitions as children. A
script that cannot be loaded leaves the system empty.
*/
void SoundSysDef_Create(QTask* task, void* data) {
    SoundSysDef* system = reinterpret_cast<SoundSysDef*>(task);
    SoundSys_CopyText(system->path, SOUNDSYS_PATH_SIZE, static_cast<const char*>(data));
    system->loadFailed = 0;
    QTaskList_Add(soundsys.systems, task);
    for (const char* name : soundsys_nativeNames) {
        Script_SetSymbolContext(name, task);
    }
    if (system->path[0] == '\0') {
        return;
    }
    ScriptProgram* program = Script_Load(system->path);
    if (program == nullptr) {
        // No script is an empty system; a script that exists but does not
        // load is a failed one.
        system->loadFailed = File_Exists(system->path) ? 1 : 0;
        return;
    }
    int ran = Script_Run(program);
    system->loadFailed = (ran == 0 || Script_GetErrorFlag() != 0) ? 1 : 0;
    Script_Free(program);
}

// Leaves the system list; a native still pointing here is pointed nowhere,
// so a later script call cannot create under a deleted system.
void SoundSysDef_Delete(QTask* task, void*) {
    QTaskList_RemoveIfPresent(soundsys.systems, task);
    for (const char* name : soundsys_nativeNames) {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(name, &symbol) && symbol != nullptr && symbol->value == uintptr_t(task)) {
            symbol->value = 0;
        }
    }
}

void SoundSysDef_FindSoundDef(QTask* task, void* data) { Task_SendEventToChildren(task, FindSoundDef_Event, data); }

/*
SoundSys_Native: the shared body of the four natives. The symbol's context
is the system or group the definition goes under; the definition type
installed for the native reads the arguments. A dedicated server, a native
with no context or no installed type creates nothing.
*/
ScriptValue* SoundSys_Native(ScriptValue* result, uintptr_t context, ScriptCallContext* call, SoundDefineKind kind) {
    int32_t value = 0;
    if (!App_IsDedicated() && context != 0 && soundsys.define[kind] != nullptr) {
        value = soundsys.define[kind](reinterpret_cast<QTask*>(context), call);
    }
    return Script_SetIntValue(result, value);
}

ScriptValue* SoundSys_DefineGroup(ScriptValue* r, uintptr_t c, ScriptCallContext* call) {
    return SoundSys_Native(r, c, call, SOUND_DEFINE_GROUP);
}
ScriptValue* SoundSys_DefineSound(ScriptValue* r, uintptr_t c, ScriptCallContext* call) {
    return SoundSys_Native(r, c, call, SOUND_DEFINE_SOUND);
}
ScriptValue* SoundSys_DefineGraph(ScriptValue* r, uintptr_t c, ScriptCallContext* call) {
    return SoundSys_Native(r, c, call, SOUND_DEFINE_GRAPH);
}
ScriptValue* SoundSys_DefineTriggerOnce(ScriptValue* r, uintptr_t c, ScriptCallContext* call) {
    return SoundSys_Native(r, c, call, SOUND_DEFINE_TRIGGER_ONCE);
}

const ScriptNative soundsys_natives[SOUND_DEFINE_KINDS] = {SoundSys_DefineGroup, SoundSys_DefineSound,
                                                           SoundSys_DefineGraph, SoundSys_DefineTriggerOnce};

}  // namespace

void SoundSys_LogLine(const char* text) {
    int32_t channel = SoundInfo_GetLogChannel();
    if (channel != 0 && DebugConsole_Exists(channel) && DebugConsole_Push(channel)) {
        DebugConsole_Printf("%s\n", text);
        DebugConsole_Pop();
    }
    PC_DebugPrintf("%s\n", text);
}

void SoundSys_SetDefineHandler(SoundDefineKind kind, SoundDefineFn fn) {
    if (kind >= 0 && kind < SOUND_DEFINE_KINDS) {
        soundsys.define[kind] = fn;
    }
}

const char* SoundSys_GetNativeName(SoundDefineKind kind) {
    return (kind >= 0 && kind < SOUND_DEFINE_KINDS) ? soundsys_nativeNames[kind] : "";
}

SoundSysTypes* SoundSys_GetTypes() { return &soundsys.types; }
QTaskList* SoundSys_GetSystemList() { return soundsys.systems; }
QTaskList* SoundSys_GetInstanceList() { return soundsys.instances; }

/*
SoundSys_Register: the three container types, the eleven events, both task
lists, the four natives and the play-node pool (which also sets the
sound-off flag when the driver did not start); keys start at 1.
*/
void SoundSys_Register() {
    uint16_t root = QTask_GetTypeID();
    SoundSysController_Type = TaskType_Create(0, sizeof(QTask), "SoundSysController", root);
    TaskType_SetHandlerNoArg(SoundSysController_Type, QTASK_EVENT_RUN, SoundSysController_Run);
    SoundSysDefParent_Type = TaskType_Create(0, sizeof(SoundSysDefParent), "SoundSysDefParent", root);
    TaskType_SetHandler(SoundSysDefParent_Type, QTASK_EVENT_CREATE, SoundSysDefParent_Create);
    SoundSysDef_Type = TaskType_Create(0, sizeof(SoundSysDef), "SoundSysDef", root);
    for (const SoundSysEventName& entry : soundsys_events) {
        *entry.event = TaskEvent_Create(root, entry.name);
    }
    TaskType_SetHandler(SoundSysDef_Type, QTASK_EVENT_CREATE, SoundSysDef_Create);
    TaskType_SetHandlerNoArg(SoundSysDef_Type, QTASK_EVENT_DELETE, SoundSysDef_Delete);
    TaskType_SetHandler(SoundSysDef_Type, FindSoundDef_Event, SoundSysDef_FindSoundDef);
    soundsys.systems = QTaskList_New(SOUNDSYS_MAX_SYSTEMS);
    soundsys.instances = QTaskList_New(SOUNDSYS_MAX_INSTANCES);
    soundsys.types = SoundSysTypes{SoundSysDef_Type, QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED,
                                   QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};
    for (int i = 0; i < SOUND_DEFINE_KINDS; i++) {
        Script_RegisterFunction(soundsys_nativeNames[i], soundsys_natives[i], -1);
    }
    Sound_CreatePlayNodes();
    Sound_ResetKeys();
}

void SoundSys_Unregister() {
    SoundSyn_FreeAll();
    if (soundsys.systems != nullptr) {
        QTaskList_Delete(soundsys.systems);
        soundsys.systems = nullptr;
    }
    if (soundsys.instances != nullptr) {
        QTaskList_Delete(soundsys.instances);
        soundsys.instances = nullptr;
    }
    Sound_FreePlayNodes();
    for (const SoundSysEventName& entry : soundsys_events) {
        TaskEvent_DeleteAndClear(entry.event);
    }
    TaskType_DeleteAndClear(&SoundSysDef_Type);
    TaskType_DeleteAndClear(&SoundSysDefParent_Type);
    TaskType_DeleteAndClear(&SoundSysController_Type);
    soundsys.types = SoundSysTypes{};
    for (int i = 0; i < SOUND_DEFINE_KINDS; i++) {
        Script_RemoveSymbol(soundsys_nativeNames[i]);
    }
}

void SoundSys_ScriptPath(const char* folder, char* out, int size) {
    if (folder == nullptr) {
        folder = "";
    }
    size_t length = std::strlen(folder);
    bool slash = length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\');
    std::snprintf(out, size_t(size), slash ? "%ssounds.qsc" : "%s/sounds.qsc", folder);
}

QTask* SoundSys_Create(QTask* parent, const char* folder) {
    QTask* container = Task_Create(SoundSysDefParent_Type, parent, const_cast<char*>(folder != nullptr ? folder : ""));
    char path[SOUNDSYS_PATH_SIZE];
    SoundSys_ScriptPath(folder, path, SOUNDSYS_PATH_SIZE);
    Task_Create(soundsys.types.system, container, path);
    return container;
}

/*
SoundDef_Find: asks every system in creation order; the first definition
found stays, so a name in the common sounds hides the same name in the
location's and the mission's.
*/
QTask* SoundDef_Find(const char* name) {
    if (name == nullptr || name[0] == '\0' || soundsys.systems == nullptr || soundsys.systems->count == 0) {
        return nullptr;
    }
    SoundFindRequest request{name, nullptr};
    for (int i = 0; i < soundsys.systems->count; i++) {
        Task_SendEvent(soundsys.systems->items[i], FindSoundDef_Event, &request);
    }
    return request.result;
}

/*
SoundDef_CreateInstance: a task of the definition's type under `parent`, and
under it one instance per direct child of the definition. A full instance
list refuses the instance with a warning: every caller goes on without sound.
*/
QTask* SoundDef_CreateInstance(const char* name, QTask* parent) {
    if (Sound_IsSoundOff()) {
        return nullptr;
    }
    QTask* definition = SoundDef_Find(name);
    if (definition == nullptr) {
        return nullptr;
    }
    // Room for the instance, or for each child of a group.
    int needed = 0;
    for (QTask* child = Task_GetFirstChild(definition); child != nullptr; child = Task_GetNextSibling(child)) {
        needed++;
    }
    if (soundsys.instances->count + (needed > 0 ? needed : 1) > soundsys.instances->capacity) {
        char line[96];
        std::snprintf(line, sizeof(line), "SoundDef_CreateInstance(): too many sounds, \"%.32s\" not played", name);
        SoundSys_LogLine(line);
        return nullptr;
    }
    SoundDefCreateData data{definition, 0};
    QTask* instance = Task_Create(definition->type, parent, &data);
    for (QTask* child = Task_GetFirstChild(definition); child != nullptr; child = Task_GetNextSibling(child)) {
        SoundDefCreateData childData{child, 0};
        Task_Create(child->type, instance, &childData);
    }
    return instance;
}

/*
SoundDef_PlayOnce: the definition's sample once, without a task. Groups,
graphs and trigger-once definitions are not played; the definition's own
volume, falloff and channels are not applied.
*/
void SoundDef_PlayOnce(const char* name, const SoundParams* params, uint32_t flags) {
    if (Sound_IsSoundOff()) {
        return;
    }
    QTask* definition = SoundDef_Find(name);
    if (definition == nullptr) {
        return;
    }
    uint16_t type = definition->type;
    const SoundSysTypes& types = soundsys.types;
    if ((types.group != QTASK_TYPE_UNDEFINED && type == types.group) ||
        (types.graph != QTASK_TYPE_UNDEFINED && type == types.graph) ||
        (types.triggerOnce != QTASK_TYPE_UNDEFINED && type == types.triggerOnce)) {
        return;
    }
    const char* sample = SoundDefSound_GetSampleName(definition);
    if (sample == nullptr) {
        return;
    }
    Sound_PlaySample(params, flags, sample);
}

void SoundDef_SetPosition(QTask* instance, const Vec3d* position) {
    Task_SendEvent(instance, SetSoundPosition_Event, const_cast<Vec3d*>(position));
}

void SoundDef_SetSector(QTask* instance, QTask* sector) { Task_SendEvent(instance, SetSoundSector_Event, &sector); }

void SoundDef_SetVolume(QTask* instance, float a, float b) {
    SoundVolumeFactors factors{a, b};
    Task_SendEvent(instance, SetSoundVolume_Event, &factors);
}

int32_t SoundDef_GetLength(QTask* instance) {
    int32_t steps = 0;
    Task_SendEvent(instance, GetSoundLength_Event, &steps);
    return steps;
}
