// The render-object layer's start-up and shutdown as tables of rows, each a
// step's name, its registration and its undoing, walked forwards at start-up
// and backwards at shutdown.
#include "app/diagnostics.h"
#include "app/startup.h"
#include "render/renderobjects.h"
#include <iterator>

#include "core/core.h"
#include "core/steplist.h"
#include "core/qtask.h"
#include "environment/bsptree.h"
#include "environment/envrender.h"
#include "environment/hemicube.h"
#include "environment/hazinglayers.h"
#include "environment/occlusion.h"
#include "environment/rain.h"
#include "environment/sector.h"
#include "environment/terrainrender.h"
#include "environment/waterrender.h"
#include "menus/hints.h"
#include "render/camerafilter.h"
#include "render/d3dmesh.h"
#include "render/debugfont.h"
#include "render/envmap.h"
#include "render/flash.h"
#include "render/freecamera.h"
#include "render/lightobj.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/particlesystem.h"
#include "render/polylist.h"
#include "render/rigidobjrender.h"
#include "render/screen.h"
#include "render/shadow.h"
#include "render/shadowvolume.h"
#include "render/sprite3d.h"
#include "script/script_symbols.h"
#include "script/telnet.h"
#include "sound/microphone.h"
#include "sound/sounddef.h"
#include "sound/sounddefbase.h"
#include "sound/sounddefgraph.h"
#include "sound/sounddefgroup.h"
#include "sound/sounddefsound.h"
#include "sound/sounddeftrigger.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/bonemagicobj.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/splinesegment.h"
#include "world/tagitem.h"
#include "world/viewportqtask.h"

static RenderObjectsTrace renderobjects_trace;

void RenderObjects_SetTrace(RenderObjectsTrace trace) { renderobjects_trace = trace; }

// The virtual model slot the sky draws through, reserved at start-up (the
// package module frees its slots itself).
static void RenderObjects_ReserveSky() { MTP_NewVirModel("Sky"); }

// A running telnet server stops with the render objects.
static void RenderObjects_StopTelnet() {
    if (Telnet_IsRunning()) {
        Telnet_Stop();
    }
}

namespace {

#define RENDEROBJECTS_STEP(name, init, quit) StepListRow{name, init, quit}
// A module's pair Name_Register / Name_Unregister, traced as the register function.
#define RENDEROBJECTS_TYPE(name) StepListRow{#name "_Register", name##_Register, name##_Unregister}

/*
renderobjects_typeSteps: the render modules and object types in their
order: the world's root layer, occlusion, camera cubes, haze, the BSP
tree, model packages, the light objects and the sky slot, 3D sprites,
magic-object and attachment events, the model cache, the shadow volumes,
model objects, the environment-map events, rigid, bone, magic-object,
animation, polygon-list and spline types, simple shadows, the mesh
renderer, sectors, containers, rain, the environment renderer's device
callbacks, lightmaps, the Direct3D meshes, water, terrain and the
environment renderer's last set-up.
*/
constexpr StepListRow renderobjects_typeSteps[] = {
    StepListRow{"FirstPerson_Init", FirstPerson_Init, FirstPerson_Quit, STEP_PART_OBJECT_LAYER},
    RENDEROBJECTS_STEP("OcclusionDraw_Init", OcclusionDraw_Init, OcclusionDraw_Quit),
    RENDEROBJECTS_STEP("CameraCube_Init", CameraCube_Init, CameraCube_Quit),
    RENDEROBJECTS_TYPE(Hazinglayers),
    RENDEROBJECTS_TYPE(BspTree),
    RENDEROBJECTS_STEP("MTP_Init", MTP_Init, MTP_Quit),
    RENDEROBJECTS_STEP("LightObj_Register", LightObj_Register, LightObj_Unregister),
    RENDEROBJECTS_STEP("MTP_NewVirModel Sky", RenderObjects_ReserveSky, nullptr),
    RENDEROBJECTS_TYPE(Sprite3D),
    RENDEROBJECTS_STEP("MagicObj_InitEvents", MagicObj_InitEvents, MagicObjDef_FreeAll),
    RENDEROBJECTS_STEP("Attach", AttachEvents_Init, AttachEvents_Quit),
    RENDEROBJECTS_STEP("ModelRes_Init", ModelRes_Init, ModelRes_Quit),
    RENDEROBJECTS_TYPE(ShadowVolume),
    RENDEROBJECTS_TYPE(ModelObj),
    RENDEROBJECTS_STEP("DrawEnvmap", Envmap_Init, Envmap_Quit),
    RENDEROBJECTS_STEP("RigidObj_RenderInit", RigidObj_RenderInit, RigidObj_RenderQuit),
    RENDEROBJECTS_STEP("BoneDynCubeObj_Register", BoneDynCubeObj_RegisterExtension,
                       BoneDynCubeObj_UnregisterExtension),
    RENDEROBJECTS_TYPE(MagicObj),
    RENDEROBJECTS_TYPE(BoneMagicObj),
    RENDEROBJECTS_TYPE(AnimController),
    RENDEROBJECTS_TYPE(AnimBlender),
    RENDEROBJECTS_TYPE(PolyListDynCubeObj),
    RENDEROBJECTS_TYPE(SplineObjSegment),
    RENDEROBJECTS_TYPE(Shadow),
    RENDEROBJECTS_STEP("MeshRender_Init", MeshRender_Init, MeshRender_Quit),
    RENDEROBJECTS_STEP("Sector_Register", Sector_Register, Sector_Unregister),
    RENDEROBJECTS_TYPE(MagicObjContainer),
    RENDEROBJECTS_TYPE(Rain),
    RENDEROBJECTS_STEP("EnvironmentRender_AddCallbacks", EnvironmentRender_AddCallbacks,
                       EnvironmentRender_RemoveCallbacks),
    RENDEROBJECTS_STEP("LightmapDraw_Init", LightmapDraw_Init, LightmapDraw_Quit),
    RENDEROBJECTS_STEP("D3DMesh_Init", D3DMesh_Init, D3DMesh_Quit),
    RENDEROBJECTS_STEP("WaterRender_Init", WaterRender_Init, WaterRender_Quit),
    RENDEROBJECTS_STEP("TerrainRender_Init", TerrainRender_Init, TerrainRender_Quit),
    RENDEROBJECTS_STEP("EnvironmentRender_Setup", EnvironmentRender_Setup, EnvironmentRender_Shutdown),
};

void RenderObjects_UnregisterTypes() {
    StepList_Undo(renderobjects_typeSteps, std::size(renderobjects_typeSteps), renderobjects_trace);
}

/*
renderobjects_steps: the engine core; at shutdown, after the types, the
telnet server stops and the frame counter is reset; the types; the sound
object types; the screen, viewport and free camera; the built-in debug
font (a static resource that goes with the resources); the screen fades,
the particle fields, flashes and last the camera filters.
*/
constexpr StepListRow renderobjects_steps[] = {
    StepListRow{"Core_Init", Core_Init, Core_Quit, STEP_PARTS_ALL},
    StepListRow{"Script_Init", Script_Init, Script_FreeSymbolTable, STEP_PART_SCRIPT},
    StepListRow{"Diag_InstallScriptHandlers", Diag_InstallScriptHandlers, nullptr, STEP_PART_REPORTS},
    StepListRow{"QTask_Init", QTask_Init, QTask_Quit, STEP_PART_TASKS},
    RENDEROBJECTS_STEP("Screen_ResetFrameCount", nullptr, Screen_ResetFrameCount),
    RENDEROBJECTS_STEP("TelnetServer_Stop", nullptr, RenderObjects_StopTelnet),
    StepListRow{"RenderObjects_RegisterTypes", RenderObjects_RegisterTypes, RenderObjects_UnregisterTypes,
                STEP_PARTS_ALL},
    RENDEROBJECTS_TYPE(SoundSys),
    RENDEROBJECTS_TYPE(SoundDefBase),
    RENDEROBJECTS_TYPE(SoundSysMicrophone),
    RENDEROBJECTS_TYPE(SoundDefGroup),
    RENDEROBJECTS_TYPE(SoundDefSound),
    RENDEROBJECTS_TYPE(SoundDefGraph),
    RENDEROBJECTS_TYPE(SoundDefTriggerOnce),
    RENDEROBJECTS_TYPE(Screen),
    RENDEROBJECTS_TYPE(ViewportQTask),
    RENDEROBJECTS_TYPE(FreeCamera),
    RENDEROBJECTS_STEP("DebugFont_Register", DebugFont_Register, nullptr),
    RENDEROBJECTS_TYPE(FadeOut),
    RENDEROBJECTS_TYPE(ParticleSystem),
    RENDEROBJECTS_STEP("SpriteParticleSystemDynCubeObj", SpriteParticleSystem_Register,
                       SpriteParticleSystem_Unregister),
    RENDEROBJECTS_TYPE(FlashTask),
    RENDEROBJECTS_TYPE(CameraFilter),
};

#undef RENDEROBJECTS_STEP
#undef RENDEROBJECTS_TYPE

}  // namespace

void RenderObjects_RegisterTypes() {
    StepList_Run(renderobjects_typeSteps, std::size(renderobjects_typeSteps), renderobjects_trace);
}

void RenderObjects_Init() { StepList_Run(renderobjects_steps, std::size(renderobjects_steps), renderobjects_trace); }

void RenderObjects_Quit() { StepList_Undo(renderobjects_steps, std::size(renderobjects_steps), renderobjects_trace); }
