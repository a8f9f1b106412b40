// Neutral stand-ins for the world services, until the world subsystem is built.
#include "world/pending.h"

const char* SoundDefSound_GetSampleName(QTask* task) { return nullptr; }
const char* RigidDynCubeObj_GetModelName(QTask* task) { return nullptr; }

#include "core/qtask.h"
#include "core/core.h"
#include "core/lz.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/param.h"
#include "core/pending_core.h"
#include "render/pending.h"
#include "script/script_debugger.h"
#include "script/telnet.h"
#include "sound/pending.h"

uint16_t GetEffectParametersSize_Event = QTASK_EVENT_UNDEFINED;
uint16_t ParseEffectParameters_Event = QTASK_EVENT_UNDEFINED;
uint16_t CreateEffect_Event = QTASK_EVENT_UNDEFINED;


uint16_t MagicObjConfigContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t ModelLODSettingsContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t ParsePhysicsObjType_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetPhysicsObjTypeSize_Event = QTASK_EVENT_UNDEFINED;
static const char* world_magicObjConfigName;

/*
TaskTypes_RegisterAll: the object system's start-up. The render-object
start-up brings up the engine core first (core, script symbols, task
system); then come the types the root task instantiates.
*/
void TaskTypes_RegisterAll() {
    Engine_Init();
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    Screen_Register();
    SoundSys_Register();
    InputPort_Register();
    // Parameter types, the task system's core registration and the enum
    // parameter types, before the remaining world types.
    Param_Init();
    QTask_RegisterCore();
    EnumParam_RegisterTypes();
    MagicObjConfigContainer_Type = TaskType_Create(0, sizeof(QTask), "MagicObjConfigContainer", QTask_GetTypeID());
    ModelLODSettingsContainer_Type = TaskType_Create(0, sizeof(QTask), "ModelLODSettingsContainer", QTask_GetTypeID());
    ParsePhysicsObjType_Event = TaskEvent_Create(QTask_GetTypeID(), "ParsePhysicsObjType");
    GetPhysicsObjTypeSize_Event = TaskEvent_Create(QTask_GetTypeID(), "GetPhysicsObjTypeSize");
    ScriptDebugger_Init();
    TelnetDaemon_Init();
}

void TaskTypes_UnregisterAll() {
    TelnetDaemon_Quit();
    ScriptDebugger_Quit();
    TaskEvent_Delete(GetPhysicsObjTypeSize_Event);
    GetPhysicsObjTypeSize_Event = QTASK_EVENT_UNDEFINED;
    TaskEvent_Delete(ParsePhysicsObjType_Event);
    ParsePhysicsObjType_Event = QTASK_EVENT_UNDEFINED;
    TaskType_Delete(ModelLODSettingsContainer_Type);
    ModelLODSettingsContainer_Type = QTASK_TYPE_UNDEFINED;
    TaskType_Delete(MagicObjConfigContainer_Type);
    MagicObjConfigContainer_Type = QTASK_TYPE_UNDEFINED;
    EnumParam_UnregisterTypes();
    QTask_UnregisterCore();
    Param_Quit();
    InputPort_Unregister();
    SoundSys_Unregister();
    Screen_Unregister();
    Engine_Quit();
}

void GameMaterial_FreeAll() {}
void GameMaterial_PointWorldSlots() {}
void ObjectMessages_Quit() {}
void PhysicsObjType_DeleteAll() {}
void AnimTrigger_ParseConfigFile(const char* path) {}
void PhysicsObjType_ParseConfigFile(const char* path) {}
void MagicObj_SetConfigFileName(const char* name) { world_magicObjConfigName = name; }
const char* MagicObj_GetConfigFileName() { return world_magicObjConfigName; }
void CubeWorld_ClearQueryCounters() {}

void GameMaterial_Init() {
    GetEffectParametersSize_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "GetEffectParametersSize");
    ParseEffectParameters_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "ParseEffectParameters");
    CreateEffect_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "CreateEffect");
}

void ObjectMessages_Init() {}

const double* Origo_PositionAddress;
int32_t Origo_WorldOffset[3];
