// Human view: the eye of a human and its first-person model.
#include "humans/humanview.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "ai/aidetection.h"
#include "core/mathlib.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humancamera.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "sound/sounddef.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/trianglequery.h"
#include "world/viewportqtask.h"
#include "world/worldquery.h"

uint16_t HumanView_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanViewWeapon_Type = QTASK_TYPE_UNDEFINED;
static ParamList* humanview_params;
static int humanview_firstPersonBlock;

uint16_t HumanView_GetTypeID() { return HumanView_Type; }
void HumanView_SetFirstPersonBlock(int on) { humanview_firstPersonBlock = on != 0 ? 1 : 0; }
int HumanView_GetFirstPersonBlock() { return humanview_firstPersonBlock; }
const ParamList* HumanView_GetParameterList() { return humanview_params; }

static QTask* HumanView_Task(HumanView* view) { return &view->bone.model.base.obj.task; }
static HumanView* HumanView_From(QTask* task) { return reinterpret_cast<HumanView*>(task); }

// The normal fields of view, computed as the tangents they are, so that the
// "not zoomed" test compares a value with itself.
static float HumanView_NormalFov() { return std::tan(HUMANVIEW_FOV_ANGLE); }
static float HumanView_NormalObjectFov() { return std::tan(HUMANVIEW_OBJECT_FOV_ANGLE); }

// `value` moved toward `target` by `step`, never past it. A negative step
// would move away for ever; its size is used.
static float HumanView_Approach(float value, float target, float step) {
    step = std::fabs(step);
    if (value < target) {
        return value + step < target ? value + step : target;
    }
    if (value > target) {
        return value - step > target ? value - step : target;
    }
    return value;
}

static float HumanView_Clamp(float value, float limit) {
    return value < -limit ? -limit : (value > limit ? limit : value);
}

// -------------------------------------------------------------------------------
// Model choice

// A model is usable for a view when its first mesh is a skinned mesh.
static bool HumanView_IsSkinned(const VirModel* model) {
    const Mesh* mesh = model != nullptr ? VirModel_GetLevelMesh(model, 0) : nullptr;
    return mesh != nullptr && mesh->header.kind == MESH_KIND_SKINNED;
}

/*
HumanView_FindModel: the named model when it is skinned, else the fallback
model, else none. The name comes from an object file's 16-character field
and is bounded here again, since a longer one is fatal to the model table.
*/
static VirModel* HumanView_FindModel(const char* name) {
    if (name != nullptr && name[0] != '\0') {
        char bounded[MTP_NAME_SIZE];
        std::strncpy(bounded, name, sizeof(bounded) - 1);
        bounded[sizeof(bounded) - 1] = '\0';
        VirModel* model = MTP_GetVirModel(bounded);
        if (HumanView_IsSkinned(model)) {
            return model;
        }
    }
    VirModel* fallback = MTP_GetVirModel(HUMANVIEW_FALLBACK_MODEL);
    return HumanView_IsSkinned(fallback) ? fallback : nullptr;
}

// -------------------------------------------------------------------------------
// Handlers

/*
HumanView_CreateHandler: a fresh eye looking straight ahead at the normal
field of view, with the model (or the fallback) and one animation
controller that the view advances itself (its own playing flag is cleared).
*/
static void HumanView_CreateHandler(QTask* task, void* data) {
    HumanView* view = HumanView_From(task);
    BoneObj_Reset(Game_GetCurrentWorld(), &view->bone);
    VirModel* model = HumanView_FindModel(static_cast<const char*>(data));
    view->bone.model.base.obj.words[0] = HUMANVIEW_OBJECT_CLASS;
    BoneObj_SetModel(&view->bone, model);
    // The arms are a first-person model, not a world object: drawn with the
    // first-person projection and never culled against the world's view
    // by their skeleton's root, which sits below the eye, out of sight.
    view->bone.model.trailing[HUMANVIEW_WORLD_OBJECT_FLAG] = 0;

    std::memset(reinterpret_cast<uint8_t*>(view) + offsetof(HumanView, isObjectEnabled), 0,
                sizeof(HumanView) - offsetof(HumanView, isObjectEnabled));
    view->controller = AnimController_New(&view->bone, task, view->bone.boneTree);
    AnimController_SetPlaying(view->controller, 0);
    AnimController_SetSmooth(view->controller, 1);
    AnimController_SetAttachmentsUnregistered(view->controller, 1);

    view->isCropOffset = 1;
    Matrix_SetIdentity(&view->tOrientation);
    Matrix_SetIdentity(&view->overrideOrientation);
    Matrix_SetIdentity(&view->weaponOrientation);
    view->vFOV = HumanView_NormalFov();
    view->wantedFOV = view->vFOV;
    view->vObjectFOV = HumanView_NormalObjectFov();
}

// The model's weapon marker: a WeaponMagicObj below the view or its controller
// that is a model object (one that has a place to read).
static ModelObj* HumanView_FindWeaponMarker(HumanView* view) {
    if (WeaponMagicObj_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    QTask* holders[2] = {HumanView_Task(view), view->controller != nullptr ? &view->controller->head.task : nullptr};
    for (QTask* holder : holders) {
        if (holder == nullptr) {
            continue;
        }
        for (QTask* child = Task_GetFirstChild(holder); child != nullptr; child = Task_GetNextSibling(child)) {
            if (TaskType_IsA(child->type, WeaponMagicObj_Type) && TaskType_IsA(child->type, ModelObj_GetTypeID())) {
                return reinterpret_cast<ModelObj*>(child);
            }
        }
    }
    return nullptr;
}

/*
HumanView_RunHandler: the filed model runs its children; the weapon point
follows the model's weapon marker (or the view itself) and its movement is
kept. A zoom in progress moves the field of view toward its goal.
*/
static void HumanView_RunHandler(QTask* task, void* data) {
    HumanView* view = HumanView_From(task);
    if (view->isObjectRegistered) {
        TaskType_CallBaseHandler(HumanView_Type, QTASK_EVENT_RUN, task, data);
        Vec3d before = view->weaponPos;
        ModelObj* marker = HumanView_FindWeaponMarker(view);
        if (marker != nullptr) {
            view->weaponPos = marker->base.obj.position;
            view->weaponOrientation = marker->orientation;
        } else {
            view->weaponPos = view->bone.model.base.obj.position;
            view->weaponOrientation = view->bone.model.orientation;
        }
        view->weaponMove = {float(view->weaponPos.x - before.x), float(view->weaponPos.y - before.y),
                            float(view->weaponPos.z - before.z)};
    }
    if (view->isZoomMode) {
        view->vFOV = HumanView_Approach(view->vFOV, view->wantedFOV, view->zoomRate);
    }
}

// The view goes from its own world whichever is current, so that the cube
// lists never keep a freed object.
static void HumanView_DeleteHandler(QTask* task, void*) {
    HumanView* view = HumanView_From(task);
    if (DynCubeObj_IsFiled(&view->bone.model.base) && view->bone.model.world != nullptr) {
        CubeWorld_Remove(view->bone.model.world, &view->bone.model.base);
    }
    BoneObj_SetModel(&view->bone, nullptr);
    view->isObjectRegistered = 0;
    view->controller = nullptr;
}

// The camera being drawn is the game's human camera showing this human in first person.
static bool HumanView_CameraShowsFirstPerson(QTask* human) {
    FirstPersonView* camera = ViewportQTask_GetCurrentCamera();
    if (camera == nullptr || camera->owner == nullptr || HumanCamera_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(camera->owner->type, HumanCamera_Type)) {
        return false;
    }
    return HumanCamera_ShowsFirstPersonOf(camera->owner, human) != 0;
}

/*
HumanView_EnterHandler: the first-person model is drawn only for the human
the first-person camera looks through, while that human is not seen from
outside, not zoomed and nothing blocks first-person drawing.
*/
static void HumanView_EnterHandler(QTask* task, void* data) {
    HumanView* view = HumanView_From(task);
    QTask* parent = task->parent;
    if (parent == nullptr || Human_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(parent->type, Human_Type)) {
        return;
    }
    const Human* human = reinterpret_cast<const Human*>(parent);
    if (human->isThirdPerson || view->isZoomMode || humanview_firstPersonBlock || !HumanView_CameraShowsFirstPerson(parent)) {
        return;
    }
    TaskType_CallBaseHandler(HumanView_Type, QTASK_EVENT_ENTER, task, data);
    if (view->controller != nullptr) {
        Task_SendEvent(&view->controller->head.task, QTASK_EVENT_ENTER, data);
    }
}

// DynCubeObjRemove: the model leaves the world, and so does everything below it.
static void HumanView_DynCubeObjRemoveHandler(QTask* task, void* data) {
    HumanView* view = HumanView_From(task);
    if (DynCubeObj_IsFiled(&view->bone.model.base) && view->bone.model.world != nullptr) {
        CubeWorld_Remove(view->bone.model.world, &view->bone.model.base);
    }
    view->isObjectRegistered = 0;
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
}

// Files the model in `world` at its place (when it is not filed yet).
static void HumanView_File(HumanView* view, CubeWorld* world) {
    if (world == nullptr || DynCubeObj_IsFiled(&view->bone.model.base)) {
        return;
    }
    view->bone.model.world = world;
    CubeWorld_Insert(&view->bone.model.base, &view->bone.model.base.obj.position, world,
                     BoneObj_GetOuterRadius(&view->bone));
}

/*
HumanView_DynCubeObjRegisterHandler: a view whose model may be filed is
filed with its human; a view that is only an eye stays out of the world.
*/
static void HumanView_DynCubeObjRegisterHandler(QTask* task, void* data) {
    HumanView* view = HumanView_From(task);
    if (view->isObjectEnabled) {
        const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
        HumanView_File(view, record != nullptr && record->world != nullptr ? record->world : view->bone.model.world);
        view->isObjectRegistered = 1;
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

static void HumanView_NeverCollideGround(QTask*, void* data) {
    if (data != nullptr) {
        static_cast<GroundEvaluateRecord*>(data)->answer = 0;
    }
}

// The view and its human take no part in a sight test that one of them looks from or is looked at in.
static void HumanView_AIDetectionLineOfSightHandler(QTask* task, void* data) {
    AIDetectionSightQuery* query = static_cast<AIDetectionSightQuery*>(data);
    if (query == nullptr) {
        return;
    }
    QTask* human = task->parent;
    bool own = query->observer == task || query->target == task ||
               (human != nullptr && (query->observer == human || query->target == human));
    query->takesPart = own ? 0 : 1;
}

// The view is the sound listener: its eye and orientation.
static void HumanView_UpdateSoundParameterListHandler(QTask* task, void* data) {
    HumanView* view = HumanView_From(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) {
        return;
    }
    answer->position = &view->tPos;
    answer->orientation = view->tOrientation.m;
    answer->channels = nullptr;
}

static void HumanView_GetSerializeParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = humanview_params;
}


// -------------------------------------------------------------------------------
// Weapon model

static HumanViewWeapon* HumanViewWeapon_From(QTask* task) { return reinterpret_cast<HumanViewWeapon*>(task); }

static bool HumanViewWeapon_IsView(const QTask* task) {
    return task != nullptr && HumanView_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, HumanView_Type);
}

/*
HumanViewWeapon_CreateHandler: the named model (the caller has found it),
unfiled until it is first placed, turned as nothing yet; its human comes
with the first placement's caller.
*/
static void HumanViewWeapon_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(HumanViewWeapon_Type, QTASK_EVENT_CREATE, task, nullptr);
    HumanViewWeapon* weapon = HumanViewWeapon_From(task);
    CubeWorld* world = Game_GetCurrentWorld();
    if (HumanViewWeapon_IsView(task->parent)) {
        CubeWorld* own = HumanView_From(task->parent)->bone.model.world;
        world = own != nullptr ? own : world;
    }
    RigidObj_Reset(&weapon->rigid, world);
    weapon->rigid.model.world = world;
    weapon->rigid.model.base.cube = nullptr;
    weapon->source = nullptr;
    weapon->mode = 0;
    VirModel* model = data != nullptr ? MTP_GetVirModel(static_cast<const char*>(data)) : nullptr;
    if (model != nullptr) {
        weapon->rigid.model.base.obj.radius = TriangleQuery_ModelReach(model);
        RigidObj_SetModel(model, &weapon->rigid);
    }
    Matrix_SetIdentity(&weapon->rigid.model.orientation);
}

// The view that holds the model forgets it; the model leaves its world.
static void HumanViewWeapon_DeleteHandler(QTask* task, void* data) {
    HumanViewWeapon* weapon = HumanViewWeapon_From(task);
    if (HumanViewWeapon_IsView(task->parent)) {
        HumanView* view = HumanView_From(task->parent);
        if (view->weaponModel == task) {
            view->weaponModel = nullptr;
            view->weaponModelMode = 0;
        }
    }
    if (weapon->source != nullptr) {
        Task_ReleaseRef(weapon->source);
        weapon->source = nullptr;
    }
    TaskType_CallBaseHandler(HumanViewWeapon_Type, QTASK_EVENT_DELETE, task, data);
}

/*
HumanViewWeapon_EnterHandler: the model is drawn only while the camera being
drawn looks through its human's eye (a spectator watching in first person),
and nothing blocks first-person drawing.
*/
static void HumanViewWeapon_EnterHandler(QTask* task, void* data) {
    HumanViewWeapon* weapon = HumanViewWeapon_From(task);
    QTask* human = QTaskRef_GetTask(weapon->source);
    FirstPersonView* camera = ViewportQTask_GetCurrentCamera();
    if (human == nullptr || humanview_firstPersonBlock || camera == nullptr ||
        !HumanCamera_LooksThroughEyeOf(camera->owner, human)) {
        return;
    }
    TaskType_CallBaseHandler(HumanViewWeapon_Type, QTASK_EVENT_ENTER, task, data);
}

static void HumanViewWeapon_NotInSight(QTask*, void* data) {
    if (data != nullptr) {
        static_cast<AIDetectionSightQuery*>(data)->takesPart = 0;
    }
}

// The held weapon's "Fixed Model", bounded to a model name; false without one.
static bool HumanView_HeldWeaponModel(const Human* human, char (&name)[MTP_NAME_SIZE]) {
    const WeaponHandler* handler = human->pWeaponHandler;
    const WeaponItem* item = handler != nullptr ? handler->active : nullptr;
    const WeaponType* type = item != nullptr && item->carried ? item->weapon : nullptr;
    if (type == nullptr || type->fixedModel[0] == '\0' || std::strcmp(type->fixedModel, WEAPONMAGICOBJ_NONE) == 0) {
        return false;
    }
    std::strncpy(name, type->fixedModel, sizeof(name) - 1);
    name[sizeof(name) - 1] = '\0';
    return true;
}

QTask* HumanView_ShowWeaponModel(HumanView* view, Human* source, int32_t mode) {
    char name[MTP_NAME_SIZE] = {};
    if (view == nullptr || source == nullptr || HumanViewWeapon_Type == QTASK_TYPE_UNDEFINED ||
        !HumanView_HeldWeaponModel(source, name)) {
        HumanView_DropWeaponModel(view);
        return nullptr;
    }
    if (view->weaponModel != nullptr) {
        HumanViewWeapon* shown = HumanViewWeapon_From(view->weaponModel);
        const char* shownName = RigidDynCubeObj_GetModelName(view->weaponModel);
        if (QTaskRef_GetTask(shown->source) == &source->bone.model.base.obj.task && shownName != nullptr &&
            std::strcmp(shownName, name) == 0) {
            shown->mode = mode;
            view->weaponModelMode = mode;
            return view->weaponModel;
        }
        HumanView_DropWeaponModel(view);
    }
    // A weapon definition may name a model the data lacks: then nothing is shown.
    if (MTP_GetVirModel(name) == nullptr) {
        return nullptr;
    }
    QTask* task = Task_Create(HumanViewWeapon_Type, HumanView_Task(view), name);
    HumanViewWeapon* weapon = HumanViewWeapon_From(task);
    weapon->source = Task_NewRef(&source->bone.model.base.obj.task);
    weapon->mode = mode;
    view->weaponModel = task;
    view->weaponModelMode = mode;
    HumanView_PlaceWeaponModel(view);
    return task;
}

void HumanView_DropWeaponModel(HumanView* view) {
    if (view != nullptr && view->weaponModel != nullptr) {
        Task_Delete(view->weaponModel);
        view->weaponModel = nullptr;
        view->weaponModelMode = 0;
    }
}

Human* HumanView_GetWeaponModelSource(const HumanView* view) {
    if (view == nullptr || view->weaponModel == nullptr) {
        return nullptr;
    }
    QTask* task = QTaskRef_GetTask(HumanViewWeapon_From(view->weaponModel)->source);
    return task != nullptr ? reinterpret_cast<Human*>(task) : nullptr;
}

/*
HumanView_PlaceWeaponModel: the model is held at a fixed point of its
human's eye frame (that human's view, or the eye above its body when it has
none) and turned with the eye; a model whose human is gone is deleted.
*/
void HumanView_PlaceWeaponModel(HumanView* view) {
    if (view == nullptr || view->weaponModel == nullptr) {
        return;
    }
    HumanViewWeapon* weapon = HumanViewWeapon_From(view->weaponModel);
    Human* source = HumanView_GetWeaponModelSource(view);
    if (source == nullptr) {
        HumanView_DropWeaponModel(view);
        return;
    }
    const HumanView* eyeView = reinterpret_cast<const HumanView*>(source->pHumanView);
    Vec3d eye = source->bone.model.base.obj.position;
    Matrix33 frame;
    if (eyeView != nullptr) {
        eye = eyeView->tPos;
        frame = eyeView->tOrientation;
    } else {
        Human_GetEyePosition(source, &eye);
        Matrix_FromAngles(&frame, source->vAlpha, 0.0f, source->vGamma);
    }
    const float* o = frame.m;
    const float side = HUMANVIEW_WEAPON_HOLD_SIDE, ahead = HUMANVIEW_WEAPON_HOLD_AHEAD, up = HUMANVIEW_WEAPON_HOLD_UP;
    const Vec3d place = {eye.x + double(side * o[0] + ahead * o[1] + up * o[2]),
                         eye.y + double(side * o[3] + ahead * o[4] + up * o[5]),
                         eye.z + double(side * o[6] + ahead * o[7] + up * o[8])};
    ModelObj& model = weapon->rigid.model;
    model.orientation = frame;
    model.orientation.counter = frame.counter + 1;
    CubeWorld* world = model.world;
    if (world == nullptr || model.model == nullptr) {
        model.base.obj.position = place;
    } else if (DynCubeObj_IsFiled(&model.base)) {
        CubeWorld_Move(&place, &model.base, world, RigidObj_GetRadius(&weapon->rigid));
    } else {
        CubeWorld_Insert(&model.base, &place, world, RigidObj_GetRadius(&weapon->rigid));
    }
}

// Sets a handler of the weapon-model type for an event that may not exist in this program.
static void HumanViewWeapon_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(HumanViewWeapon_Type, event, handler);
    }
}

/*
HumanViewWeapon_Register: a rigid object that no query finds: traces, the
ground, materials, sight and collision tests all pass through it, it is no
camera target and it keeps its own place whatever its parent does.
*/
static void HumanViewWeapon_Register() {
    HumanViewWeapon_Type =
        TaskType_Create(0, int32_t(sizeof(HumanViewWeapon)), "HumanViewWeapon", RigidDynCubeObj_GetTypeID());
    TaskType_SetHandler(HumanViewWeapon_Type, QTASK_EVENT_CREATE, HumanViewWeapon_CreateHandler);
    TaskType_SetHandlerNoArg(HumanViewWeapon_Type, QTASK_EVENT_DELETE, HumanViewWeapon_DeleteHandler);
    TaskType_SetHandler(HumanViewWeapon_Type, QTASK_EVENT_ENTER, HumanViewWeapon_EnterHandler);
    for (uint16_t event : {uint16_t(QTASK_EVENT_GETCAMERATARGET), uint16_t(QTASK_EVENT_LINEOFSIGHT),
                           uint16_t(QTASK_EVENT_TRACELINES), uint16_t(QTASK_EVENT_GETNEXTZ),
                           uint16_t(QTASK_EVENT_GETMATERIAL), uint16_t(QTASK_EVENT_COLLISIONEVAL),
                           uint16_t(QTASK_EVENT_SETPOSITION)}) {
        TaskType_SetHandler(HumanViewWeapon_Type, event, nullptr);
    }
    HumanViewWeapon_SetHandlerIf(UpdateAttachment_Event, nullptr);
    HumanViewWeapon_SetHandlerIf(WeaponCollisionEvaluate_Event, ObjMsg_NeverCollideWeapon);
    HumanViewWeapon_SetHandlerIf(ObjectCollisionEvaluate_Event, ObjMsg_NeverCollideObject);
    HumanViewWeapon_SetHandlerIf(GetNextZEvaluate_Event, HumanView_NeverCollideGround);
    HumanViewWeapon_SetHandlerIf(AIDetection_LineOfSight_Event, HumanViewWeapon_NotInSight);
}

// -------------------------------------------------------------------------------
// Registration

static void HumanView_BuildParameterList() {
    constexpr uint8_t flags = 7;
    struct Entry {
        const char* name;
        int type;
        size_t offset;
    };
    const int b8 = ParamType_GetBool8(), r32 = ParamType_GetReal32(), r32x3 = ParamType_GetReal32x3(),
              r64x3 = ParamType_GetReal64x3(), m33 = ParamType_GetReal32x9();
    const Entry entries[HUMANVIEW_PARAM_COUNT] = {
        {"isObjectEnabled", b8, offsetof(HumanView, isObjectEnabled)},
        {"isObjectRegistered", b8, offsetof(HumanView, isObjectRegistered)},
        {"tPos", r64x3, offsetof(HumanView, tPos)},
        {"tOrientation", m33, offsetof(HumanView, tOrientation)},
        {"vViewAlpha", r32, offsetof(HumanView, vViewAlpha)},
        {"vIdealViewAlpha", r32, offsetof(HumanView, vIdealViewAlpha)},
        {"vOffsetViewAlpha", r32, offsetof(HumanView, vOffsetViewAlpha)},
        {"vViewGamma", r32, offsetof(HumanView, vViewGamma)},
        {"vIdealViewGamma", r32, offsetof(HumanView, vIdealViewGamma)},
        {"vOffsetViewGamma", r32, offsetof(HumanView, vOffsetViewGamma)},
        {"isLockOrientation", b8, offsetof(HumanView, isLockOrientation)},
        {"isCropOffset", b8, offsetof(HumanView, isCropOffset)},
        {"isOverride", b8, offsetof(HumanView, isOverride)},
        {"tOverridePos", r64x3, offsetof(HumanView, tOverridePos)},
        {"tPeekOffset", r32x3, offsetof(HumanView, tPeekOffset)},
        {"tPeekSpeed", r32x3, offsetof(HumanView, tPeekSpeed)},
        {"vShakeFactor", r32, offsetof(HumanView, vShakeFactor)},
        {"vShakeRange", r32, offsetof(HumanView, vShakeRange)},
        {"vShakeAngle", r32, offsetof(HumanView, vShakeAngle)},
        {"vShakeTime", r32, offsetof(HumanView, vShakeTime)},
        {"vImpactOffset", r32, offsetof(HumanView, vImpactOffset)},
        {"vImpactAngle", r32, offsetof(HumanView, vImpactAngle)},
        {"vObjectAlpha", r32, offsetof(HumanView, vObjectAlpha)},
        {"vIdealObjectAlpha", r32, offsetof(HumanView, vIdealObjectAlpha)},
        {"vStepAlpha", r32, offsetof(HumanView, vStepAlpha)},
        {"vObjectGamma", r32, offsetof(HumanView, vObjectGamma)},
        {"vIdealObjectGamma", r32, offsetof(HumanView, vIdealObjectGamma)},
        {"vStepGamma", r32, offsetof(HumanView, vStepGamma)},
        {"vFOV", r32, offsetof(HumanView, vFOV)},
        {"vObjectFOV", r32, offsetof(HumanView, vObjectFOV)},
        {"isZoomMode", b8, offsetof(HumanView, isZoomMode)},
        {"tTranslation", r32x3, offsetof(HumanView, tTranslation)},
        {"tDeltaTranslation", r32x3, offsetof(HumanView, tDeltaTranslation)},
        {"vRetractIdeal", r32, offsetof(HumanView, vRetractIdeal)},
        {"vRetractReal", r32, offsetof(HumanView, vRetractReal)},
    };
    humanview_params = ParamList_Create(HUMANVIEW_PARAM_COUNT);
    for (const Entry& e : entries) {
        ParamList_Add(humanview_params, e.name, e.type, int(e.offset), flags, nullptr);
    }
}

// Sets a handler for an event that may not exist in this program.
static void HumanView_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(HumanView_Type, event, handler);
    }
}

/*
HumanView_Register: the type under BoneDynCubeObj. The view is never a
camera target, never follows attachments by itself, and shots, objects
and the ground pass through it.
*/
void HumanView_Register() {
    HumanView_Type = TaskType_Create(0, int32_t(sizeof(HumanView)), "HumanView", BoneDynCubeObj_GetTypeID());
    TaskType_SetHandler(HumanView_Type, QTASK_EVENT_CREATE, HumanView_CreateHandler);
    TaskType_SetHandlerNoArg(HumanView_Type, QTASK_EVENT_RUN, HumanView_RunHandler);
    TaskType_SetHandlerNoArg(HumanView_Type, QTASK_EVENT_DELETE, HumanView_DeleteHandler);
    TaskType_SetHandler(HumanView_Type, QTASK_EVENT_ENTER, HumanView_EnterHandler);
    TaskType_SetHandler(HumanView_Type, QTASK_EVENT_GETCAMERATARGET, nullptr);
    HumanView_SetHandlerIf(UpdateAttachment_Event, nullptr);
    HumanView_SetHandlerIf(DynCubeObjRemove_Event, HumanView_DynCubeObjRemoveHandler);
    HumanView_SetHandlerIf(DynCubeObjRegister_Event, HumanView_DynCubeObjRegisterHandler);
    HumanView_SetHandlerIf(WeaponCollisionEvaluate_Event, ObjMsg_NeverCollideWeapon);
    HumanView_SetHandlerIf(ObjectCollisionEvaluate_Event, ObjMsg_NeverCollideObject);
    HumanView_SetHandlerIf(GetNextZEvaluate_Event, HumanView_NeverCollideGround);
    HumanView_SetHandlerIf(AIDetection_LineOfSight_Event, HumanView_AIDetectionLineOfSightHandler);
    HumanView_SetHandlerIf(UpdateSoundParameterList_Event, HumanView_UpdateSoundParameterListHandler);
    HumanView_BuildParameterList();
    TaskType_SetHandler(HumanView_Type, Serialize_GetSerializeParameterListEvent(),
                        HumanView_GetSerializeParameterListHandler);
    humanview_firstPersonBlock = 0;
    HumanViewWeapon_Register();
}

void HumanView_Unregister() {
    TaskType_DeleteAndClear(&HumanViewWeapon_Type);
    TaskType_DeleteAndClear(&HumanView_Type);
    if (humanview_params != nullptr) {
        ParamList_Free(humanview_params);
        humanview_params = nullptr;
    }
}

// -------------------------------------------------------------------------------
// Operations

QTask* HumanView_Create(Human* human, const char* viewModelName) {
    return Task_Create(HumanView_Type, &human->bone.model.base.obj.task, const_cast<char*>(viewModelName));
}

void Human_GetEyePosition(const Human* human, Vec3d* out) {
    static constexpr double heights[3] = {HUMANVIEW_EYE_STANDING, HUMANVIEW_EYE_CROUCHING, HUMANVIEW_EYE_LYING};
    int32_t pose = human->ePose;
    if (pose < 0 || pose > 2) {
        return;
    }
    const Vec3d& p = human->bone.model.base.obj.position;
    *out = {p.x, p.y, p.z + heights[pose]};
}

/*
HumanView_UpdateAngles: the pitch input (averaged over two steps unless
zoomed, so that the unzoomed view moves smoothly) turns the wanted pitch
by fov * input * pi; small inputs are damped, down to half at zero, so
that a slow hand can aim finely. The zoom channels scale both fields of
view; the reset channel restores them at once.
*/
void HumanView_UpdateAngles(HumanView* view, Human* human) {
    const float pitch = human->avChannel[HUMANVIEW_CHANNEL_PITCH];
    double e = pitch;
    if (view->vFOV == HumanView_NormalFov()) {
        e = (double(pitch) + double(human->avLastChannel[HUMANVIEW_CHANNEL_PITCH])) / 2.0;
    }
    if (view->isLockOrientation) {
        e = 0.0;
    }
    double l = double(view->vFOV) * e * MATH_PI;
    if (std::fabs(e) < double(HUMANVIEW_DAMP_LIMIT)) {
        l = l / (2.0 - std::fabs(e) * 16.666666666666668);
    }
    view->vIdealViewAlpha = HumanView_Clamp(float(double(view->vIdealViewAlpha) + l), HUMANVIEW_MAX_PITCH);
    view->vViewAlpha = view->vSecondViewAlpha + view->vOffsetViewAlpha + view->vIdealViewAlpha;
    view->vViewGamma = view->vOffsetViewGamma + view->vIdealViewGamma;
    if (human->avChannel[HUMANVIEW_CHANNEL_ZOOM_IN] != 0.0f) {
        view->vFOV *= HUMANVIEW_ZOOM_IN;
        view->vObjectFOV *= HUMANVIEW_ZOOM_IN;
    }
    if (human->avChannel[HUMANVIEW_CHANNEL_ZOOM_OUT] != 0.0f) {
        view->vFOV *= HUMANVIEW_ZOOM_OUT;
        view->vObjectFOV *= HUMANVIEW_ZOOM_OUT;
    }
    if (human->avChannel[HUMANVIEW_CHANNEL_ZOOM_RESET] != 0.0f) {
        view->vFOV = HumanView_NormalFov();
        view->vObjectFOV = HumanView_NormalObjectFov();
    }
    view->vViewAlpha = HumanView_Clamp(view->vViewAlpha, HUMANVIEW_MAX_PITCH);
    view->vViewGamma = HumanView_Clamp(view->vViewGamma, HUMANVIEW_MAX_HEADING);
}

// One segment traced against the view's world for the human (whom the
// objects on the way may let pass); false without a world or a hit.
static bool HumanView_Trace(HumanView* view, Human* human, const Vec3d& from, const Vec3d& to, double* distance) {
    CubeWorld* world = view->bone.model.world;
    if (world == nullptr) {
        return false;
    }
    ObjectCollisionRecord filter{1, &human->bone.model.base.obj.task};
    TraceResult result{};
    World_TraceLinesEx(world, &from, &to, &result, 1, ObjectCollisionEvaluate_Event, &filter, 0xFFFFFFFFu, 0);
    if (!result.hit) {
        return false;
    }
    *distance = result.distance;
    return true;
}

static float HumanView_Shake(RandomState* random, float amount, float factor) {
    return (2.0f * float(Random_Fraction(random)) - 1.0f) * amount * factor;
}

/*
HumanView_Place: the work of both. With `clock` set it is the step's update:
the shake draws from the level's random numbers and fades, the impact's
bob moves on, the model's retraction and turn approach their aims and its
animation advances when `advance` is set. Without it the same placement is
made from the values as they stand (the shake's jitter drawn from a copy of
the level's random numbers) and nothing of the view's state moves on.
*/
static void HumanView_Place(HumanView* view, Human* human, int advance, bool clock) {
    float alpha = human->vAlpha + view->vViewAlpha + view->vKickAlpha;
    float gamma = human->vGamma + view->vViewGamma + view->vKickGamma;
    float beta = 0.0f;
    const bool shaking = view->vShakeFactor != 0.0f;
    RandomState* levelRandom = Game_GetLevelRandom();
    RandomState copy = levelRandom != nullptr ? *levelRandom : RandomState{};
    RandomState* random = clock ? levelRandom : (levelRandom != nullptr ? &copy : nullptr);
    if (shaking) {
        alpha += HumanView_Shake(random, view->vShakeAngle, view->vShakeFactor);
        beta = HumanView_Shake(random, view->vShakeAngle, view->vShakeFactor);
        gamma += HumanView_Shake(random, view->vShakeAngle, view->vShakeFactor);
    }
    Matrix_FromAngles(&view->tOrientation, alpha, beta, gamma);
    Vec3d eye = view->tPos;
    Human_GetEyePosition(human, &eye);

    Vec3 peek = view->tPeekOffset;
    if (shaking) {
        peek.x += HumanView_Shake(random, view->vShakeRange, view->vShakeFactor);
        peek.z += HumanView_Shake(random, view->vShakeRange, view->vShakeFactor);
        if (clock) view->vShakeFactor = HumanView_Approach(view->vShakeFactor, 0.0f, view->vShakeTime);
    }

    float lift = 0.0f;
    if (view->vImpactOffset != 0.0f) {
        const float s = std::sin(view->vImpactAngle);
        peek.z += view->vImpactOffset * s;
        lift = view->vImpactOffset * HUMANVIEW_IMPACT_MODEL_SHARE * s;
        if (clock) {
            view->vImpactAngle += HUMANVIEW_IMPACT_STEP;
            if (view->vImpactAngle >= MATH_PI_F) {
                view->vImpactOffset = 0.0f;
            }
        }
    }

    if (peek.x != 0.0f || peek.y != 0.0f || peek.z != 0.0f) {
        const float* o = view->tOrientation.m;
        const Vec3d target = {eye.x + double(peek.x * o[0] + peek.y * o[1]),
                              eye.y + double(peek.x * o[3] + peek.y * o[4]), eye.z + double(peek.z)};
        double distance = 0.0;
        if (!HumanView_Trace(view, human, eye, target, &distance)) {
            eye = target;
        } else {
            const Vec3d d = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
            const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const double keep = distance - HUMANVIEW_PEEK_MARGIN;
            if (length > 0.0 && keep > 0.0) {
                eye = {eye.x + d.x * keep / length, eye.y + d.y * keep / length, eye.z + d.z * keep / length};
            }
        }
    }
    view->tPos = eye;

    const float* o = view->tOrientation.m;
    const Vec3 forward = {o[1], o[4], o[7]};
    Vec3 modelOffset = {0.0f, 0.0f, 0.0f};
    if (view->isObjectRegistered) {
        if (clock) {
            const Vec3d ahead = {eye.x + double(forward.x) * HUMANVIEW_RETRACT_REACH,
                                 eye.y + double(forward.y) * HUMANVIEW_RETRACT_REACH,
                                 eye.z + double(forward.z) * HUMANVIEW_RETRACT_REACH};
            double distance = 0.0;
            view->vRetractIdeal = HumanView_Trace(view, human, eye, ahead, &distance)
                                      ? float(distance - HUMANVIEW_RETRACT_REACH)
                                      : 0.0f;
            const float rate = view->vRetractIdeal == 0.0f ? HUMANVIEW_RETRACT_RETURN : HUMANVIEW_RETRACT_PULL;
            view->vRetractReal = HumanView_Approach(view->vRetractReal, view->vRetractIdeal, rate);
        }
        modelOffset = {view->vRetractReal * forward.x, view->vRetractReal * forward.y,
                       view->vRetractReal * forward.z + lift};
    }

    if (clock) {
        view->vObjectAlpha = HumanView_Approach(view->vObjectAlpha, view->vIdealObjectAlpha, view->vStepAlpha);
        view->vObjectGamma = HumanView_Approach(view->vObjectGamma, view->vIdealObjectGamma, view->vStepGamma);
    }

    if (view->isObjectRegistered) {
        Matrix33 turn;
        Matrix_FromAngles(&turn, view->vObjectAlpha, 0.0f, view->vObjectGamma);
        Matrix33 frame;
        Matrix_Multiply(view->tOrientation, turn, &frame);
        frame.counter = Math_NextCounter(view->tOrientation.counter, turn.counter);
        view->bone.model.orientation = frame;
        if (clock && advance && view->controller != nullptr) {
            const int64_t next = int64_t{view->controller->position} + view->controller->step;
            AnimController_SetPosition(view->controller, next > INT32_MAX ? INT32_MAX : int32_t(next));
        }
        const Vec3d place = {eye.x + double(modelOffset.x), eye.y + double(modelOffset.y),
                             eye.z + double(modelOffset.z)};
        if (view->bone.model.world != nullptr) {
            CubeWorld_Move(&place, &view->bone.model.base, view->bone.model.world, BoneObj_GetOuterRadius(&view->bone));
        } else {
            view->bone.model.base.obj.position = place;
        }
        DynCubeObj_UpdateAttachments(HumanView_Task(view), view->bone.model.magicContainer, UpdateAttachment_Event);
    }
}

/*
HumanView_Update: the eye's frame from the body's heading and the view's
angles (with shake), the eye above the body by its pose, moved by the
peek, shake and impact offsets but kept 0.05 m short of what it would
enter; then the filed first-person model in front of it, pulled back
while a wall is within 0.5 m ahead.
*/
void HumanView_Update(HumanView* view, Human* human, int advance) { HumanView_Place(view, human, advance, true); }

/*
HumanView_UpdatePlace: the step's placement for a frame between two steps;
what runs on the step's clock is put back as it was (see humanview.h).
*/
void HumanView_UpdatePlace(HumanView* view, Human* human) { HumanView_Place(view, human, 0, false); }

void HumanView_GetPosition(const HumanView* view, Vec3d* out) { *out = view->tPos; }
void HumanView_GetOrientation(const HumanView* view, Matrix33* out) { *out = view->tOrientation; }

void HumanView_ResetZoom(HumanView* view) {
    view->isZoomMode = 0;
    view->vFOV = HumanView_NormalFov();
    view->vObjectFOV = HumanView_NormalObjectFov();
}

void HumanView_SetZoom(HumanView* view, float wanted, float rate) {
    view->isZoomMode = 1;
    view->wantedFOV = wanted;
    view->zoomRate = rate;
}

/*
HumanView_Attach: the player's view shows its model: it is filed in the
world it was made in, and keeps its place relative to its ancestors.
*/
void HumanView_Attach(HumanView* view) {
    view->isObjectEnabled = 1;
    view->isObjectRegistered = 1;
    HumanView_File(view, view->bone.model.world);
    ModelObj_SetAttachment(&view->bone.model, nullptr);
}

// Refiles the model at the eye.
void HumanView_MoveObject(HumanView* view) {
    if (!view->isObjectRegistered) {
        return;
    }
    if (view->bone.model.world != nullptr) {
        CubeWorld_Move(&view->tPos, &view->bone.model.base, view->bone.model.world, BoneObj_GetOuterRadius(&view->bone));
    } else {
        view->bone.model.base.obj.position = view->tPos;
    }
    DynCubeObj_UpdateAttachments(HumanView_Task(view), view->bone.model.magicContainer, UpdateAttachment_Event);
}

void HumanView_LockOrientation(HumanView* view) { view->isLockOrientation = 1; }
void HumanView_UnlockOrientation(HumanView* view) { view->isLockOrientation = 0; }

void HumanView_ClearAngles(HumanView* view) {
    view->vViewAlpha = view->vIdealViewAlpha = view->vOffsetViewAlpha = 0.0f;
    view->vViewGamma = view->vIdealViewGamma = view->vOffsetViewGamma = 0.0f;
    view->vSecondViewAlpha = 0.0f;
    view->vKickAlpha = view->vKickGamma = 0.0f;
}

void HumanView_ResetOrientation(HumanView* view) {
    view->vObjectAlpha = view->vIdealObjectAlpha = 0.0f;
    view->vObjectGamma = view->vIdealObjectGamma = 0.0f;
    Matrix_SetIdentity(&view->tOrientation);
    view->tOrientation.counter = 0;
}

void HumanView_SetIdealObjectAngles(HumanView* view, float idealAlpha, float stepAlpha, float idealGamma,
                                    float stepGamma) {
    view->vIdealObjectAlpha = idealAlpha;
    view->vStepAlpha = stepAlpha;
    view->vIdealObjectGamma = idealGamma;
    view->vStepGamma = stepGamma;
}

void HumanView_SetObjectAngles(HumanView* view, float alpha, float gamma) {
    view->vObjectAlpha = view->vIdealObjectAlpha = alpha;
    view->vObjectGamma = view->vIdealObjectGamma = gamma;
}

/*
HumanView_AddKick: a shot throws the eye up and aside by its kick; the kick
sits on top of the view's own angles (the pitch input's ideal is left as it
is) and wears away by the shot's damping, so the eye, and the shots that
leave from it, settle back where the player aimed.
*/
void HumanView_AddKick(HumanView* view, float alpha, float gamma, float damping) {
    view->vKickAlpha += alpha;
    view->vKickGamma += gamma;
    view->vKickDamping = damping;
}

void HumanView_DampKick(HumanView* view) {
    view->vKickAlpha -= view->vKickAlpha * view->vKickDamping;
    view->vKickGamma -= view->vKickGamma * view->vKickDamping;
}
