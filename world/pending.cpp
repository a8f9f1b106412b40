// Neutral stand-ins for the world services, until the world subsystem is built.
#include "world/pending.h"
#include "render/debugfont.h"
#include "world/magicobj.h"
#include "world/physicsobj.h"
#include "world/editormagicobj.h"
#include "world/editrigidobj.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/physicsmagicobj.h"


#include "core/ptrarray.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/core.h"
#include "core/lz.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/param.h"
#include "render/frustum.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/mipmaptask.h"
#include "render/pending.h"
#include "render/screen.h"
#include "script/script_debugger.h"
#include "script/telnet.h"
#include "sound/soundobjects.h"
#include "environment/pending.h"
#include "world/boneobj.h"
#include "world/bonemagicobj.h"
#include "world/modelobj.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/animsound.h"
#include "world/animtrigger.h"
#include "world/editboneobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"

uint16_t ScreenGrab_Type = QTASK_TYPE_UNDEFINED;
int32_t ScreenGrab_SequenceFlag;
int32_t ScreenGrab_SingleFlag;


uint16_t ModelLODSettingsContainer_Type = QTASK_TYPE_UNDEFINED;

/*
TaskTypes_RegisterAll: the object system's start-up. The render-object
start-up brings up the engine core first (core, script symbols, task
system); then come the types the root task instantiates.
*/
void TaskTypes_RegisterAll() {
    Engine_Init();
    AnimTrigger_Register();
    DebugFont_Register();
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    Screen_Register();
    ScreenGrab_Type = TaskType_Create(0, sizeof(QTask), "ScreenGrab", QTask_GetTypeID());
    InputPort_Register();
    // The world objects' events, then the object layer (parameter types,
    // the core registration, saved state and the serializer and enum
    // parameter types), before the remaining world types.
    FirstPerson_Init();
    CameraCube_Init();
    MTP_Init();
    // The sound types answer the filing and attachment events: they come after them.
    AttachEvents_Init();
    BspGeneration_InitEvents();
    ModelObj_Register();
    RigidDynCubeObj_Register();
    BoneDynCubeObj_RegisterExtension();
    ModelRes_Init();
    MeshRender_Init();
    SoundObjects_RegisterTypes();
    QTask_RegisterObjectLayer();
    RunDelayed_Init();
    ModelObj_RegisterWorldParams();
    TagItem_Register();
    MagicObjConfigContainer_Register();
    MagicObjConfig_Register();
    ModelLODSettingsContainer_Type = TaskType_Create(0, sizeof(QTask), "ModelLODSettingsContainer", QTask_GetTypeID());
    MagicObjLayer_Register();
    SectorInteriorObject_Register();
    EditRigidObj_Register();
    EditorMagicObj_Register();
    AnimController_Register();
    AnimBlender_Register();
    EditBoneObj_Register();
    BoneMagicObj_Register();
    SimBoneDynCubeObj_Register();
    EditRigidObjAttachedToBone_Register();
    SoundObjects_RegisterEditorTypes();
    AnimSound_Register();
    MipMapControl_Register();
    ScriptDebugger_Init();
    TelnetDaemon_Init();
}

void TaskTypes_UnregisterAll() {
    TelnetDaemon_Quit();
    ScriptDebugger_Quit();
    MipMapControl_Unregister();
    AnimSound_Unregister();
    SoundObjects_UnregisterEditorTypes();
    EditRigidObjAttachedToBone_Unregister();
    SimBoneDynCubeObj_Unregister();
    BoneMagicObj_Unregister();
    EditBoneObj_Unregister();
    AnimBlender_Unregister();
    AnimController_Unregister();
    EditorMagicObj_Unregister();
    EditRigidObj_Unregister();
    SectorInteriorObject_Unregister();
    MagicObjLayer_Unregister();
    TaskType_DeleteAndClear(&ModelLODSettingsContainer_Type);
    MagicObjConfig_Unregister();
    MagicObjConfigContainer_Unregister();
    TagItem_Unregister();
    ModelObj_FreeWorldParams();
    RunDelayed_Quit();
    QTask_UnregisterObjectLayer();
    SoundObjects_UnregisterTypes();
    MeshRender_Quit();
    ModelRes_Quit();
    BoneDynCubeObj_UnregisterExtension();
    RigidDynCubeObj_Unregister();
    ModelObj_Unregister();
    BspGeneration_QuitEvents();
    AttachEvents_Quit();
    MTP_Quit();
    CameraCube_Quit();
    FirstPerson_Quit();
    InputPort_Unregister();
    TaskType_Delete(ScreenGrab_Type);
    ScreenGrab_Type = QTASK_TYPE_UNDEFINED;
    Screen_Unregister();
    AnimTrigger_Unregister();
    Engine_Quit();
}



const double* Origo_PositionAddress;
int32_t Origo_WorldOffset[3];

// The delayed-run queue is kept as the world's contract describes it (the
// level's Dynamic run delivers it), so that it works before the world's own
// modules exist.
uint16_t RunDelayed_Event = QTASK_EVENT_UNDEFINED;
static PtrArray* world_runDelayed;

void RunDelayed_Init() {
    RunDelayed_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "RunDelayed");
    world_runDelayed = PtrArray_Create(32, 32, 1);
}

static void RunDelayed_ReleaseAll() {
    for (int i = 0; world_runDelayed != nullptr && i < world_runDelayed->count; i++) {
        Task_ReleaseRef(static_cast<QTaskRef*>(world_runDelayed->items[i]));
    }
    if (world_runDelayed != nullptr) {
        world_runDelayed->count = 0;
    }
}

void RunDelayed_Quit() {
    RunDelayed_ReleaseAll();
    PtrArray_Destroy(world_runDelayed);
    world_runDelayed = nullptr;
    TaskEvent_DeleteAndClear(&RunDelayed_Event);
}

void RunDelayed_Queue(QTask* task) {
    if (world_runDelayed != nullptr && task != nullptr) {
        PtrArray_Add(world_runDelayed, Task_NewRef(task));
    }
}

/*
RunDelayed_Flush: in queue order, tasks queued during the flush included;
a task deleted since it was queued is passed over.
*/
void RunDelayed_Flush() {
    if (world_runDelayed == nullptr) {
        return;
    }
    for (int i = 0; i < world_runDelayed->count; i++) {
        QTask* task = QTaskRef_GetTask(static_cast<QTaskRef*>(world_runDelayed->items[i]));
        if (task != nullptr && RunDelayed_Event < QTASK_MAX_EVENTS) {
            Task_SendEventNoArg(task, RunDelayed_Event);
        }
    }
    RunDelayed_ReleaseAll();
}

int RunDelayed_GetCount() { return world_runDelayed != nullptr ? world_runDelayed->count : 0; }

LODSettingsValues LODSettings_Values = {4.0f * 4096.0f, 1.0f, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}};

