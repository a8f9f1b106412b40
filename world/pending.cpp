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
#include "render/d3dmesh.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/mipmaptask.h"
#include "render/pending.h"
#include "render/rigidobjrender.h"
#include "render/screen.h"
#include "script/consolewindow.h"
#include "script/debugconsoletask.h"
#include "script/script_debugger.h"
#include "script/telnet.h"
#include "sound/soundobjects.h"
#include "environment/discard.h"
#include "environment/pending.h"
#include "environment/terrain.h"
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
#include "world/lodsettings.h"
#include "world/levellogic.h"
#include "world/valuehelpers.h"
#include "world/viewportqtask.h"
#include "menus/pending.h"
#include "world/editorobj.h"
#include "world/animtask.h"
#include "world/animrigidobj.h"
#include "world/camtask.h"
#include "world/simpoint.h"




/*
TaskTypes_RegisterAll: the object system's start-up. The render-object
start-up brings up the engine core first (core, script symbols, task
system); then come the types the root task instantiates.
*/
void TaskTypes_RegisterAll() {
    // Must come first: the calls below create task types and events, and those need the engine
    // core up. Engine_Quit is accordingly the last call in TaskTypes_UnregisterAll.
    Engine_Init();
    AnimTrigger_Register();
    DebugFont_Register();
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    Screen_Register();
    ViewportQTask_Register();
    CamTask_Register();
    InputPort_Register();
    Sync_Register();
    MenuItem_Register();
    MenuItemTask_Register();
    PushButton_Register();
    // The world objects' events, then the object layer (parameter types,
    // the core registration, saved state and the serializer and enum
    // parameter types), before the remaining world types.
    FirstPerson_Init();
    CameraCube_Init();
    MTP_Init();
    // The sound types answer the filing and attachment events: they come after them.
    AttachEvents_Init();
    BspGeneration_InitEvents();
    // ModelObj comes before the types built on it, because a child's register function reads the
    // parent's type id at the moment it runs. SplineObjSegment_Register below takes
    // ModelObj_GetTypeID() as its parent.
    ModelObj_Register();
    RigidObj_RenderInit();
    Sector_Register();
    BoneDynCubeObj_RegisterExtension();
    SplineObjSegment_Register();
    ModelRes_Init();
    MeshRender_Init();
    D3DMesh_Init();
    SoundObjects_RegisterTypes();
    QTask_RegisterObjectLayer();
    // Creates the RunDelayed event and its queue. Until this call RunDelayed_Queue drops what it
    // is given, so nothing can be queued earlier in the start-up.
    RunDelayed_Init();
    ModelObj_RegisterWorldParams();
    TagItem_Register();
    MagicObjConfigContainer_Register();
    MagicObjConfig_Register();
    LevelScript_Register();
    LODSettings_Register();
    PhysicsObjType_Register();
    // Has to stay above PhysicsMagicObj_Register, which passes PhysicsObj_GetTypeID() as the
    // parent of its own type.
    PhysicsObj_Register();
    MagicObj_InitEvents();
    MagicObj_Register();
    MagicObjContainer_Register();
    PhysicsMagicObj_Register();
    // EditorRigidObj is the parent type of CutScene, so this line has to stay above
    // CutScene_Register.
    EditorRigidObj_Register();
    DiscardTerrain_Register();
    DiscardTerrainArea_Register();
    CubeModifier_Register();
    AnimTask_Register();
    CutScene_Register();
    AnimScaleTask_Register();
    AnimRigidDynCubeObj_Register();
    AnimCam_Register();
    SectorInteriorObject_Register();
    EditRigidObj_Register();
    EditorMagicObj_Register();
    AnimController_Register();
    AnimBlender_Register();
    EditBoneObj_Register();
    DiscardTask_Register();
    Terrain_Register();
    BoneMagicObj_Register();
    SimBoneDynCubeObj_Register();
    EditRigidObjAttachedToBone_Register();
    SoundObjects_RegisterEditorTypes();
    AnimSound_Register();
    Container_Register();
    Origo_Register();
    NoiseQTask_Register();
    MoveRigidObj_Register();
    SmoothQTask_Register();
    MipMapControl_Register();
    ScreenGrab_Register();
    EditCamera_Register();
    LevelTimer_Register();
    SimpointObj_Register();
    LevelInfo_Register();
    GFXCapsViewer_Register();
    BreakPoint_Register();
    RotateAttachment_Register();
    DebugConsoleTask_Init();
    DebugConsoleWindow_Init();
    ScriptDebugger_Init();
    TelnetDaemon_Init();
}

// Takes the types down in the reverse order of TaskTypes_RegisterAll, so that a child type is
// deleted while its parent still exists. A type added to the start-up list needs its unregister
// call at the mirrored place here.
void TaskTypes_UnregisterAll() {
    TelnetDaemon_Quit();
    ScriptDebugger_Quit();
    DebugConsoleWindow_Quit();
    DebugConsoleTask_Quit();
    RotateAttachment_Unregister();
    BreakPoint_Unregister();
    GFXCapsViewer_Unregister();
    LevelInfo_Unregister();
    SimpointObj_Unregister();
    LevelTimer_Unregister();
    EditCamera_Unregister();
    ScreenGrab_Unregister();
    MipMapControl_Unregister();
    SmoothQTask_Unregister();
    MoveRigidObj_Unregister();
    NoiseQTask_Unregister();
    Origo_Unregister();
    Container_Unregister();
    AnimSound_Unregister();
    SoundObjects_UnregisterEditorTypes();
    EditRigidObjAttachedToBone_Unregister();
    SimBoneDynCubeObj_Unregister();
    BoneMagicObj_Unregister();
    Terrain_Unregister();
    DiscardTask_Unregister();
    EditBoneObj_Unregister();
    AnimBlender_Unregister();
    AnimController_Unregister();
    EditorMagicObj_Unregister();
    EditRigidObj_Unregister();
    SectorInteriorObject_Unregister();
    AnimCam_Unregister();
    AnimRigidDynCubeObj_Unregister();
    AnimScaleTask_Unregister();
    CutScene_Unregister();
    AnimTask_Unregister();
    CubeModifier_Unregister();
    DiscardTerrainArea_Unregister();
    DiscardTerrain_Unregister();
    EditorRigidObj_Unregister();
    PhysicsMagicObj_Unregister();
    MagicObjContainer_Unregister();
    MagicObj_Unregister();
    // Has no partner call in the start-up list. It runs once the PhysicsMagicObj,
    // MagicObjContainer and MagicObj types have been unregistered.
    MagicObjDef_FreeAll();
    PhysicsObj_Unregister();
    PhysicsObjType_Unregister();
    LODSettings_Unregister();
    LevelScript_Unregister();
    MagicObjConfig_Unregister();
    MagicObjConfigContainer_Unregister();
    TagItem_Unregister();
    ModelObj_FreeWorldParams();
    // Gives back the task references still queued, which needs the task system, so it has to run
    // well before Engine_Quit.
    RunDelayed_Quit();
    QTask_UnregisterObjectLayer();
    SoundObjects_UnregisterTypes();
    D3DMesh_Quit();
    MeshRender_Quit();
    ModelRes_Quit();
    SplineObjSegment_Unregister();
    BoneDynCubeObj_UnregisterExtension();
    Sector_Unregister();
    RigidObj_RenderQuit();
    ModelObj_Unregister();
    BspGeneration_QuitEvents();
    AttachEvents_Quit();
    MTP_Quit();
    CameraCube_Quit();
    FirstPerson_Quit();
    PushButton_Unregister();
    MenuItemTask_Unregister();
    MenuItem_Unregister();
    Sync_Unregister();
    InputPort_Unregister();
    CamTask_Unregister();
    ViewportQTask_Unregister();
    Screen_Unregister();
    AnimTrigger_Unregister();
    Engine_Quit();
}




// The delayed-run queue is kept as the world's contract describes it (the
// level's Dynamic run delivers it), so that it works before the world's own
// modules exist.
uint16_t RunDelayed_Event = QTASK_EVENT_UNDEFINED;
// Holds QTaskRef pointers, not tasks, and owns one reference per entry. It is null before
// RunDelayed_Init and after RunDelayed_Quit, and the functions below test for that.
static PtrArray* world_runDelayed;

// Registers the event on the base QTask type, so the id is not tied to one kind of task. A second
// call without RunDelayed_Quit between would lose the first array and its references.
void RunDelayed_Init() {
    RunDelayed_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "RunDelayed");
    world_runDelayed = PtrArray_Create(32, 32, 1);
}

// Releases one reference per entry, then sets the count to 0. The array itself is kept, so the
// next round of queueing reuses it.
static void RunDelayed_ReleaseAll() {
    for (int i = 0; world_runDelayed != nullptr && i < world_runDelayed->count; i++) {
        Task_ReleaseRef(static_cast<QTaskRef*>(world_runDelayed->items[i]));
    }
    if (world_runDelayed != nullptr) {
        world_runDelayed->count = 0;
    }
}

// The references go first, since the array is the only place that records them. Clearing the
// pointer afterwards turns later queue, flush and count calls into no-ops.
void RunDelayed_Quit() {
    RunDelayed_ReleaseAll();
    PtrArray_Destroy(world_runDelayed);
    world_runDelayed = nullptr;
    TaskEvent_DeleteAndClear(&RunDelayed_Event);
}

// Stores a new reference instead of the task pointer, so the task may be deleted while it waits.
// Duplicates are not looked for: a task queued twice gets the event twice. A null task is ignored.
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
    // The count is read again on each turn, which is how tasks queued by a handler are still
    // reached. With two entries, if the first handler queues a third, the count becomes 3 and the
    // loop goes on to index 2. A handler that queues its own task again every time would therefore
    // keep this loop running.
    for (int i = 0; i < world_runDelayed->count; i++) {
        QTask* task = QTaskRef_GetTask(static_cast<QTaskRef*>(world_runDelayed->items[i]));
        // The range test keeps an id outside the event table from being sent, for instance after
        // the event has been deleted.
        if (task != nullptr && RunDelayed_Event < QTASK_MAX_EVENTS) {
            Task_SendEventNoArg(task, RunDelayed_Event);
        }
    }
    // References are released only after the whole walk. Releasing inside the loop would leave
    // spent entries in the array while handlers are still adding to it.
    RunDelayed_ReleaseAll();
}

// Counts entries, not distinct live tasks: duplicates and tasks deleted since they were queued are
// included.
int RunDelayed_GetCount() { return world_runDelayed != nullptr ? world_runDelayed->count : 0; }

// Positional, so the order must follow LODSettingsValues: ideal radius 16384, influence 1, then
// the two arrays indexed by the LODSETTINGS_ constants. With a cut-off of 10, an object of radius
// 500 reaches it at a distance of 5000.
LODSettingsValues LODSettings_Values = {4.0f * 4096.0f, 1.0f, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}};


// A CutScene's value: the 32-bit word after its header.
struct CutSceneStandIn {
    // Must stay the first member: CutScene_GetValue casts a QTask pointer straight to this struct.
    QTask task;
    int32_t value;
};
uint16_t CutScene_Type = QTASK_TYPE_UNDEFINED;
void CutScene_Register() {
    CutScene_Type = TaskType_Create(0, sizeof(CutSceneStandIn), "CutScene", EditorRigidObj_GetTypeID());
}
void CutScene_Unregister() { TaskType_DeleteAndClear(&CutScene_Type); }
// A null task gives 0, which a caller cannot tell from a stored 0. The task's type is not checked,
// so the caller must pass a CutScene.
int32_t CutScene_GetValue(QTask* cutScene) {
    return cutScene != nullptr ? reinterpret_cast<CutSceneStandIn*>(cutScene)->value : 0;
}

// A plain pointer without a task reference. Whoever sets it has to set it to null or to another
// task before the current one is deleted.
static QTask* world_effectsParent;
QTask* Core_GetEffectsParent() { return world_effectsParent; }
void Core_SetEffectsParent(QTask* task) { world_effectsParent = task; }
// The answer is 0 for each object, which leaves the drawing to the renderer's rigid mesh path.
int RigidObj_DrawModel(QTask* object) { return 0; }

uint16_t SplineObjSegment_Type = QTASK_TYPE_UNDEFINED;
// Reads the ModelObj type id when called, so ModelObj must already be registered.
void SplineObjSegment_Register() {
    SplineObjSegment_Type = TaskType_Create(0, sizeof(SplineObjSegment), "SplineObjSegment", ModelObj_GetTypeID());
}
void SplineObjSegment_Unregister() { TaskType_DeleteAndClear(&SplineObjSegment_Type); }
void SplineObj_TransformPoint(const Vec3* point, SplineObjSegment* object, Vec3* out) { *out = *point; }
// Answers "not outside, not wholly inside", the cautious result: the object is kept, and the
// caller cannot skip finer tests on the strength of it. A null fullyInside is allowed.
int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside) {
    if (fullyInside != nullptr) {
        *fullyInside = 0;
    }
    return 0;
}
