// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


// Holds one shared camera record, one light record and the world root pointer, and runs the
// start-up table forwards and its shut-down in reverse. The getters for the camera and lights hand
// out pointers to these statics, so a write by one caller is seen by the next. The visibility
// tests answer 0 without looking at their arguments, so they cull nothing. The starting camera
// sits at the origin with an identity matrix; its tangents 1.0 and 0.75 give half angles of 45 and
// about 36.9 degrees, a 4:3 view.
static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }

// Static storage zeroes this before use: black ambient and a null sun until a caller writes
// through the pointer.
static SceneLights render_sceneLights;
SceneLights* Scene_GetLights() { return &render_sceneLights; }
int MeshRender_ExcludeObject(const Vec3* centre, float radius, void* viewData) { return 0; }

#include "core/qtask_core.h"

static QTask* world_root;
// The fallback is looked up on each call and not stored, so the result follows the current level
// while no root is set.
QTask* World_GetRoot() { return world_root != nullptr ? world_root : Level_GetCurrent(); }
// Keeps the bare pointer and takes no reference, so the root must be reset before its task is
// freed; null brings the level fallback back.
void World_SetRoot(QTask* root) { world_root = root; }

#include <iterator>

#include "core/core.h"
#include "environment/bsptree.h"
#include "environment/occlusion.h"
#include "environment/pending.h"
#include "render/d3dmesh.h"
#include "render/debugfont.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/rigidobjrender.h"
#include "render/screen.h"
#include "sound/soundobjects.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/bonemagicobj.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "world/viewportqtask.h"
#include "render/envmap.h"
#include "render/polylist.h"
#include "render/shadow.h"
#include "render/shadowvolume.h"
#include "world/splinesegment.h"

namespace {

// One render-object registration and its undoing (NULL: nothing to undo).
struct RenderObjectsStep {
    // Called without a null test, so every table entry needs one.
    void (*init)();
    void (*quit)();
};

/*
render_objectSteps: the engine core, the render-object types in their
order (the world's root layer and cubes, the models and their objects,
the bone, magic-object and spline types, sectors), the sound object types,
the screen and viewport, and the built-in debug font.
*/
constexpr RenderObjectsStep render_objectSteps[] = {
    {Engine_Init, Engine_Quit},
    {FirstPerson_Init, FirstPerson_Quit},
    {OcclusionDraw_Init, OcclusionDraw_Quit},
    {CameraCube_Init, CameraCube_Quit},
    {Hazinglayers_Register, Hazinglayers_Unregister},
    {BspTree_Register, BspTree_Unregister},
    {MTP_Init, MTP_Quit},
    {MagicObj_InitEvents, MagicObjDef_FreeAll},
    {AttachEvents_Init, AttachEvents_Quit},
    {ModelRes_Init, ModelRes_Quit},
    {ShadowVolume_Register, ShadowVolume_Unregister},
    {ModelObj_Register, ModelObj_Unregister},
    {Envmap_Init, Envmap_Quit},
    {RigidObj_RenderInit, RigidObj_RenderQuit},
    {BoneDynCubeObj_RegisterExtension, BoneDynCubeObj_UnregisterExtension},
    {MagicObj_Register, MagicObj_Unregister},
    {BoneMagicObj_Register, BoneMagicObj_Unregister},
    {AnimController_Register, AnimController_Unregister},
    {AnimBlender_Register, AnimBlender_Unregister},
    {PolyListDynCubeObj_Register, PolyListDynCubeObj_Unregister},
    {SplineObjSegment_Register, SplineObjSegment_Unregister},
    {Shadow_Register, Shadow_Unregister},
    {MeshRender_Init, MeshRender_Quit},
    {Sector_Register, Sector_Unregister},
    {SectorInteriorObject_Register, SectorInteriorObject_Unregister},
    {MagicObjContainer_Register, MagicObjContainer_Unregister},
    {D3DMesh_Init, D3DMesh_Quit},
    {SoundObjects_RegisterTypes, SoundObjects_UnregisterTypes},
    {Screen_Register, Screen_Unregister},
    {ViewportQTask_Register, ViewportQTask_Unregister},
    {DebugFont_Register, nullptr},  // a static resource: it goes with the resources
};

}  // namespace

// Table order matters: a type built on another's type id needs that id to exist already.
void RenderObjects_Init() {
    for (const RenderObjectsStep& step : render_objectSteps) {
        step.init();
    }
}

void RenderObjects_Quit() {
    // The test reads i before the decrement, so the unsigned index stops cleanly after 0: with 31
    // entries the body sees 30 down to 0, and Engine_Quit runs last.
    for (size_t i = std::size(render_objectSteps); i-- > 0;) {
        if (render_objectSteps[i].quit != nullptr) {
            render_objectSteps[i].quit();
        }
    }
}

int RigidObj_DrawModel(QTask* object) { return 0; }

int32_t BoneObj_Exclude(BoneDynCubeObj* object, int32_t* fullyInside) {
    // Callers that only want the return value may pass null. Clearing the flag pairs with the 0
    // below: neither outside nor wholly inside, so no caller is told it can skip finer clipping.
    if (fullyInside != nullptr) {
        *fullyInside = 0;
    }
    return 0;
}
