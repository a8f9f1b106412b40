// The task-type registration list: one table of rows, each a step's name,
// its registration and its undoing, walked forwards at start-up and
// backwards at shutdown. The order matters: a type's parent exists before
// the type, parameter types before the lists that use them, and the
// saved-state events before the types that answer them.
#include "app/tasktypes.h"

#include "app/startup.h"

#include <iterator>

#include "ai/humanai.h"
#include "core/inputport.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "core/steplist.h"
#include "environment/dirlight.h"
#include "environment/bsptree.h"
#include "environment/discard.h"
#include "environment/heightmap.h"
#include "environment/lightmap.h"
#include "environment/flatsky.h"
#include "environment/flatwater.h"
#include "environment/forest.h"
#include "environment/globallight.h"
#include "environment/hazinglayers.h"
#include "environment/oleloader.h"
#include "environment/skytask.h"
#include "environment/terrain.h"
#include "environment/terrainlightmap.h"
#include "environment/water.h"
#include "environment/wind.h"
#include "game/cutscene.h"
#include "menus/backgroundfx.h"
#include "menus/cursor.h"
#include "menus/menuitem.h"
#include "menus/menumanager.h"
#include "menus/menuscreen.h"
#include "menus/menuwindow.h"
#include "objects/levelobjects.h"
#include "render/lensflare.h"
#include "render/mipmaptask.h"
#include "render/particle2d.h"
#include "render/renderobjects.h"
#include "script/consolewindow.h"
#include "script/debugconsoletask.h"
#include "script/objectfile_load.h"
#include "script/script_debugger.h"
#include "script/script_symbols.h"
#include "script/serialize_load.h"
#include "script/telnet.h"
#include "sound/soundedit.h"
#include "sound/soundmanager.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "world/animrigidobj.h"
#include "world/animsound.h"
#include "world/animtask.h"
#include "world/bonemagicobj.h"
#include "world/camtask.h"
#include "world/editboneobj.h"
#include "world/editorobj.h"
#include "world/editormagicobj.h"
#include "world/editrigidobj.h"
#include "world/idregistry.h"
#include "world/levellogic.h"
#include "world/lodsettings.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objectsystem.h"
#include "world/physicsmagicobj.h"
#include "world/physicsobj.h"
#include "world/physicsobjtype.h"
#include "core/rundelayed.h"
#include "world/screengrab.h"
#include "world/simpoint.h"
#include "world/splineobj.h"
#include "world/splinepath.h"
#include "world/splinepathguide.h"
#include "world/tagitem.h"
#include "world/valuehelpers.h"
#include "world/worldorigin.h"

static TaskTypesTrace tasktypes_trace;

/*
ObjectSystem_Init: the render objects (and with them the engine core), then
the object system's events, animation triggers and LZ codec.
*/
void ObjectSystem_Init() {
    RenderObjects_Init();
    if (StepList_Wanted(STEP_PART_TYPES)) {
        ObjectSystem_CreateEvents();
    }
}

void ObjectSystem_Quit() {
    if (StepList_Wanted(STEP_PART_TYPES)) {
        ObjectSystem_DeleteEvents();
    }
    RenderObjects_Quit();
}

void TaskTypes_SetTrace(TaskTypesTrace trace) { tasktypes_trace = trace; }

// The id registry: 1024 records, growing by 256.
// The core task types with the object-file natives that load them.
static void TaskTypes_RegisterCore() {
    QTask_RegisterCore();
    ObjectFile_RegisterNatives();
}

static void TaskTypes_UnregisterCore() {
    ObjectFile_RemoveNatives();
    QTask_UnregisterCore();
}

// The saved-state events with the state files' native.
static void TaskTypes_InitSerialize() {
    Serialize_Init();
    Serialize_RegisterNatives();
}

static void TaskTypes_QuitSerialize() {
    Serialize_RemoveNatives();
    Serialize_Quit();
}

static void TaskTypes_InitIdRegistry() { IdRegistry_Init(IDREGISTRY_GROW_STEP, IDREGISTRY_INITIAL_RECORDS); }

namespace {

#define TASKTYPES_STEP(name, run, undo) StepListRow{name, run, undo}
// A row of the parameter system: parameter types, the core types and the
// object-file natives, the id registry, the saved-state events and types,
// which tests of object files and saved state bring up alone.
#define TASKTYPES_PARAMS(name, run, undo) StepListRow{name, run, undo, STEP_PART_PARAMS}
// A type module's pair Name_Register / Name_Unregister, traced as the type's name.
#define TASKTYPES_TYPE(name) StepListRow{#name, name##_Register, name##_Unregister}

/*
tasktypes_steps: the start-up order in eight groups. 1: the object system
(engine core and render objects, Deactivate, Activate, GetState, animation
triggers, LZ codec). 2: types the root task and the menus need. 3 and 4:
the parameter system, the core types, the id registry, the saved-state
events and the serializer and enumeration parameter types. 5: the model
objects' saved state. 6: the world and editor types. 7: delayed runs.
8: the remaining editor, sound and console types.
*/
constexpr StepListRow tasktypes_steps[] = {
    // 1
    StepListRow{"ObjectSystem_Init", ObjectSystem_Init, ObjectSystem_Quit, STEP_PARTS_ALL},
    // 2
    TASKTYPES_STEP("Particle2DDynCubeObjTask", Particle2D_Register, Particle2D_Unregister),
    TASKTYPES_TYPE(CamTask),
    TASKTYPES_TYPE(InputPort),
    TASKTYPES_TYPE(Sync),
    TASKTYPES_TYPE(MenuItem),
    TASKTYPES_TYPE(MenuItemTask),
    TASKTYPES_TYPE(PushButton),
    TASKTYPES_TYPE(SimBoneDynCubeObj),
    // 3
    TASKTYPES_PARAMS("Param_Init", Param_Init, Param_Quit),
    TASKTYPES_PARAMS("QTask_RegisterCore", TaskTypes_RegisterCore, TaskTypes_UnregisterCore),
    TASKTYPES_PARAMS("IdRegistry_Init", TaskTypes_InitIdRegistry, IdRegistry_Free),
    TASKTYPES_PARAMS("Serialize_Init", TaskTypes_InitSerialize, TaskTypes_QuitSerialize),
    // 4
    TASKTYPES_PARAMS("SerializeList", SerializeList_Register, SerializeList_Unregister),
    TASKTYPES_PARAMS("SerializeArray", SerializeArray_Register, SerializeArray_Unregister),
    TASKTYPES_PARAMS("SerializeStruct", SerializeStruct_Register, SerializeStruct_Unregister),
    TASKTYPES_PARAMS("SerializeQTaskRef", SerializeQTaskRef_Register, SerializeQTaskRef_Unregister),
    TASKTYPES_PARAMS("EnumParam_RegisterTypes", EnumParam_RegisterTypes, EnumParam_UnregisterTypes),
    // 5
    TASKTYPES_STEP("ModelObj_RegisterWorldParams", ModelObj_RegisterWorldParams, ModelObj_FreeWorldParams),
    // 6
    TASKTYPES_TYPE(MagicObjConfigContainer),
    TASKTYPES_TYPE(MagicObjConfig),
    TASKTYPES_TYPE(LevelScript),
    TASKTYPES_TYPE(SkyTask),
    TASKTYPES_TYPE(PhysicsObjType),
    TASKTYPES_TYPE(PhysicsObj),
    TASKTYPES_TYPE(PhysicsMagicObj),
    TASKTYPES_TYPE(EditorRigidObj),
    TASKTYPES_TYPE(DiscardTerrain),
    TASKTYPES_TYPE(DiscardTerrainArea),
    TASKTYPES_TYPE(CubeModifier),
    TASKTYPES_TYPE(AnimTask),
    TASKTYPES_TYPE(BspTreeEdit),
    TASKTYPES_TYPE(TagItem),
    TASKTYPES_TYPE(SplineObj),
    TASKTYPES_TYPE(EditRigidObj),
    TASKTYPES_TYPE(EditBoneObj),
    TASKTYPES_TYPE(DiscardTask),
    TASKTYPES_TYPE(TextureModifier),
    TASKTYPES_TYPE(Terrain),
    TASKTYPES_TYPE(Water),
    TASKTYPES_TYPE(EditHazinglayer),
    TASKTYPES_TYPE(LODSettings),
    TASKTYPES_TYPE(EditRigidObjAttachedToBone),
    TASKTYPES_TYPE(CutScene),
    TASKTYPES_TYPE(AnimScaleTask),
    TASKTYPES_TYPE(AnimRigidDynCubeObj),
    TASKTYPES_TYPE(Graph),
    TASKTYPES_TYPE(GraphNode),
    TASKTYPES_TYPE(AnimCam),
    TASKTYPES_TYPE(AreaActivate),
    TASKTYPES_TYPE(Vehicle),
    TASKTYPES_TYPE(GlobalLight),
    TASKTYPES_TYPE(Dirlight),
    TASKTYPES_TYPE(LightmapInfo),
    TASKTYPES_TYPE(Lensflare),
    TASKTYPES_TYPE(Container),
    TASKTYPES_TYPE(Origo),
    TASKTYPES_TYPE(NoiseQTask),
    TASKTYPES_TYPE(MoveRigidObj),
    TASKTYPES_TYPE(SmoothQTask),
    TASKTYPES_TYPE(MipMapControl),
    TASKTYPES_TYPE(ScreenGrab),
    TASKTYPES_TYPE(FlatSky),
    TASKTYPES_TYPE(FlatSkyKeyframe),
    TASKTYPES_TYPE(FlatWater),
    TASKTYPES_TYPE(Forest),
    // 7
    StepListRow{"RunDelayed", RunDelayed_Init, RunDelayed_Quit, STEP_PART_OBJECT_LAYER},
    // 8
    TASKTYPES_TYPE(Wind),
    TASKTYPES_TYPE(SoundSysEdit),
    TASKTYPES_TYPE(SoundDefGroupEdit),
    TASKTYPES_TYPE(SoundDefGraphEdit),
    TASKTYPES_TYPE(SoundDefSoundEdit),
    TASKTYPES_TYPE(SoundDefTriggerOnceEdit),
    TASKTYPES_TYPE(SoundManager),
    TASKTYPES_TYPE(EditCamera),
    TASKTYPES_TYPE(LevelTimer),
    TASKTYPES_TYPE(EditorMagicObj),
    TASKTYPES_TYPE(AnimSound),
    TASKTYPES_TYPE(TerrainLightMap),
    TASKTYPES_TYPE(SimpointObj),
    TASKTYPES_STEP("SplinePathDynCubeObj", SplinePathDynCubeObj_Register, SplinePathDynCubeObj_Unregister),
    TASKTYPES_STEP("SplinePathGuideQTask", SplinePathGuideQTask_Register, SplinePathGuideQTask_Unregister),
    TASKTYPES_TYPE(HeightMap),
    TASKTYPES_TYPE(LevelInfo),
    TASKTYPES_TYPE(GFXCapsViewer),
    TASKTYPES_TYPE(OLELoader),
    TASKTYPES_STEP("DebugConsoleTask", DebugConsoleTask_Init, DebugConsoleTask_Quit),
    TASKTYPES_STEP("DebugConsoleWindow", DebugConsoleWindow_Init, DebugConsoleWindow_Quit),
    TASKTYPES_TYPE(BreakPoint),
    TASKTYPES_TYPE(RotateAttachment),
    TASKTYPES_STEP("ScriptDebugger", ScriptDebugger_Init, ScriptDebugger_Quit),
    TASKTYPES_STEP("TelnetDaemon", TelnetDaemon_Init, TelnetDaemon_Quit),
};

#undef TASKTYPES_STEP
#undef TASKTYPES_TYPE
#undef TASKTYPES_PARAMS

}  // namespace

void TaskTypes_RegisterAll() { StepList_Run(tasktypes_steps, std::size(tasktypes_steps), tasktypes_trace); }

void TaskTypes_UnregisterAll() { StepList_Undo(tasktypes_steps, std::size(tasktypes_steps), tasktypes_trace); }
