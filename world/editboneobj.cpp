// EditBoneObj: the placed, animated bone object of the level editor.
#include "world/editboneobj.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "humans/humannatives.h"
#include "render/mesh.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/shadowvolume.h"
#include "script/script_expr.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/cubeworld.h"
#include "world/tagitem.h"

// Plays a text list of animation names on a skinned model and keeps the placed position and
// orientation in step with the filed object. Parameters are written straight into the object's
// fields, and the update handlers then rebuild the model and its controllers from them. Run
// watches the active controller, moves the list cursor on when an animation ends, and starts the
// next name. With a transition time two controllers take turns under a blender; without one a
// single controller does all the work. Register sets up the type, its handlers and the parameter
// list, which Unregister releases.
uint16_t EditBoneObj_Type = QTASK_TYPE_UNDEFINED;
static ParamList* editboneobj_params;

// The blink timer's private generator (shift, xor and add).
static uint32_t editboneobj_random[3];

uint16_t EditBoneObj_GetTypeID() { return EditBoneObj_Type; }

// One state is shared by all the objects, so every draw moves the sequence on for the others too.
// The remainder gives 0 to 149.
static int32_t EditBoneObj_Draw() {
    uint32_t& a = editboneobj_random[0];
    uint32_t& b = editboneobj_random[1];
    uint32_t& c = editboneobj_random[2];
    c ^= a >> 7;
    b ^= c;
    a += b;
    return static_cast<int32_t>(a % EDITBONEOBJ_BLINK_PERIOD);
}

// The terminating zero is not a separator, so loops over the list have to test for it themselves.
static bool EditBoneObj_IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n'; }

// The handlers cast a task pointer back to EditBoneObj, so the task must stay at the very start of
// the object.
static QTask* EditBoneObj_Task(EditBoneObj* object) { return &object->bone.model.base.obj.task; }
static DynCubeObj* EditBoneObj_Filed(EditBoneObj* object) { return &object->bone.model.base; }

// Adds a half and truncates, so 80.5 gives 81. This rounds to nearest for values of zero and
// above, which the parameter ranges give.
static int32_t EditBoneObj_Round(float value) { return static_cast<int32_t>(value + 0.5f); }

void EditBoneObj_PlayAnimation(EditBoneObj* object, const char* name) {
    if (object->bone.boneTree == nullptr || object->active == nullptr) {
        return;
    }
    AnimRecord* animation = ModelRes_FindAnim(object->bone.boneTree, name);
    // An unknown name leaves the controller as it was, with its earlier animation.
    if (animation == nullptr) {
        return;
    }
    AnimController_SetTriggersOff(object->active, 1);
    AnimController_SetAnimation(animation, object->active, 0);
    // The time factor scales the playing speed: with a base step of 160, a factor of 0.5 gives a
    // step of 80.
    object->active->step =
        EditBoneObj_Round(object->timeFactor * static_cast<float>(AnimController_GetBaseStep()));
}

/*
EditBoneObj_StartNextAnimation: with a blender the two controllers swap
roles, so the one that played the last animation fades out while the
other starts the name at the cursor.
*/
void EditBoneObj_StartNextAnimation(EditBoneObj* object) {
    if (object->listCursor == nullptr) {
        return;
    }
    // After the swap, active and previous are the same controller and current is the one to fade
    // from. On the first start, current is the first controller and previous the second, so the
    // first takes the first name; the next call gives the second name to the second controller.
    // Without a blender all three pointers name one controller and no swap is needed.
    if (object->blender != nullptr) {
        AnimController* wasCurrent = object->current;
        object->current = object->previous;
        object->previous = wasCurrent;
        object->active = wasCurrent;
        // The transition time is scaled by 4800, so 0.5 seconds passes 2400 to the blender.
        AnimBlender_SetBlend(EditBoneObj_Round(object->transitionTime * 4800.0f), object->active, object->blender,
                             object->current);
    }
    char name[EDITBONEOBJ_MAX_ANIMATION_NAME + 1];
    int n = 0;
    // Copies up to the next separator and leaves the cursor on the name, because Run moves it on
    // only when the animation has ended. A name is cut at 255 characters, which leaves room for
    // the closing zero.
    while (n < EDITBONEOBJ_MAX_ANIMATION_NAME && object->listCursor[n] != '\0' &&
           !EditBoneObj_IsSeparator(object->listCursor[n])) {
        name[n] = object->listCursor[n];
        n++;
    }
    name[n] = '\0';
    EditBoneObj_PlayAnimation(object, name);
}

static void EditBoneObj_DeleteControllers(EditBoneObj* object) {
    // Without a blender both pointers hold the same controller, which must be deleted once. The
    // active pointer is an alias of one of the two, so it is cleared but not deleted.
    if (object->previous != nullptr && object->previous != object->current) {
        Task_Delete(&object->previous->head.task);
    }
    if (object->current != nullptr) {
        Task_Delete(&object->current->head.task);
    }
    if (object->blender != nullptr) {
        Task_Delete(&object->blender->head.task);
    }
    object->previous = object->current = object->active = nullptr;
    object->blender = nullptr;
}

// The controllers of the model's skeleton (steps 4 and 5 of an update).
static void EditBoneObj_MakeControllers(EditBoneObj* object) {
    // Without a model and skeleton no controller is made and the pointers stay NULL, which Run and
    // PlayAnimation both test for.
    if (object->bone.model.model != nullptr && object->bone.boneTree != nullptr) {
        QTask* task = EditBoneObj_Task(object);
        AnimController* first = AnimController_New(&object->bone, task, object->bone.boneTree);
        AnimController_SetSmooth(first, object->smooth);
        object->active = object->current = first;
        object->listCursor = object->animationList;
        // A transition time of zero means a hard cut, so the second controller and the blender are
        // left out.
        if (object->transitionTime > 0.0f) {
            AnimController* second = AnimController_New(&object->bone, task, object->bone.boneTree);
            AnimController_SetSmooth(second, object->smooth);
            object->active = second;
            object->blender = AnimBlender_Create(&object->bone, second, first);
        }
    }
    // The first start swaps current and previous, so previous must already hold the second
    // controller when there is a blender.
    object->previous = object->active;
    EditBoneObj_StartNextAnimation(object);
}

// A model is used only when one of its levels is a skinned mesh.
static VirModel* EditBoneObj_FindSkinnedModel(char* name) {
    // This gets the caller's own buffer and comes before the lookup, which uses the name as it
    // stands afterwards.
    Human_PickModelVariant(name);
    VirModel* model = MTP_GetVirModel(name);
    if (model == nullptr) {
        return nullptr;
    }
    // The loop is held by both the model's count and the size of the level table, and empty levels
    // are skipped. One skinned level is enough to accept the model.
    for (int i = 0; i < model->levelCount && i < MTP_MAX_LEVELS; i++) {
        const MTPModel* level = model->levels[i];
        if (level != nullptr && level->mesh != nullptr && level->mesh->header.kind == MESH_KIND_SKINNED) {
            return model;
        }
    }
    return nullptr;
}

static void EditBoneObj_UpdateInternalData(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    object->bone.model.orientation = object->placedOrientation;
    // The old controllers were built on the old skeleton, so they go before the model is changed.
    EditBoneObj_DeleteControllers(object);
    object->modelName[EDITBONEOBJ_NAME_SIZE - 1] = '\0';
    BoneObj_SetModel(&object->bone, EditBoneObj_FindSkinnedModel(object->modelName));
    // The cursor points into the list's text, so it is dropped before the rebuild. MakeControllers
    // sets it again only when there is a skeleton to play on.
    object->listCursor = nullptr;
    EditBoneObj_MakeControllers(object);
    if (object->bone.model.world != nullptr) {
        // Position goes through the cube world, because a changed place or radius can put the
        // object in another cube. The model is set first so that the radius asked for here is the
        // new one.
        CubeWorld_Move(&object->placedPosition, EditBoneObj_Filed(object), object->bone.model.world,
                       BoneObj_GetOuterRadius(&object->bone));
    }
    // Attachments are told last, when the model, orientation and place are all settled.
    DynCubeObj_UpdateAttachments(task, object->bone.model.magicContainer, UpdateAttachment_Event);
    ModelObj_SetAttachment(&object->bone.model, nullptr);
}

static void EditBoneObj_DeSerializeDone(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    if (object->bone.boneTree == nullptr) {
        return;
    }
    // Controllers take smoothing and the choice of a blender when they are made, so loaded values
    // need new ones. Playing starts again at the first name.
    EditBoneObj_DeleteControllers(object);
    EditBoneObj_MakeControllers(object);
    object->listCursor = object->animationList;
}

static void EditBoneObj_UpdateInternalDataAfterLoad(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    // With no expression, or one that does not parse, the weapon model name set directly is kept.
    // Otherwise the result replaces it, held to 15 characters and a closing zero.
    if (object->weaponExpression == nullptr || object->weaponExpression[0] == '\0') {
        return;
    }
    ScriptExprNode* tree = Script_ParseExpressionText(object->weaponExpression);
    if (tree != nullptr) {
        Script_EvalStringExpr(tree, object->weaponModel, EDITBONEOBJ_NAME_SIZE);
        object->weaponModel[EDITBONEOBJ_NAME_SIZE - 1] = '\0';
        Script_FreeExpr(tree);
    }
}

// Past the current name and the separators after it; at the end of the
// list, back to its start when the list loops, else no name.
static void EditBoneObj_AdvanceCursor(EditBoneObj* object) {
    // With "walk, run" the cursor goes from the w past the name, then past the comma and space to
    // the r. The next call reaches the end of the text and gives NULL, or the w again when
    // looping. Separators at the end of the list do not count as another name.
    const char* at = object->listCursor;
    if (at == nullptr) {
        return;
    }
    while (*at != '\0' && !EditBoneObj_IsSeparator(*at)) at++;
    while (*at != '\0' && EditBoneObj_IsSeparator(*at)) at++;
    object->listCursor = *at != '\0' ? at : nullptr;
    if (object->listCursor == nullptr && object->loopList) {
        object->listCursor = object->animationList;
    }
}

static void EditBoneObj_Run(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    // Children run before the checks below, so what they change in this step is already seen
    // there.
    Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
    // A NULL cursor means the list is finished, and nothing more is started after the last
    // animation.
    if (object->active != nullptr && (AnimController_GetFlags(object->active) & ANIMCONTROLLER_ENDED) &&
        object->listCursor != nullptr) {
        EditBoneObj_AdvanceCursor(object);
        EditBoneObj_StartNextAnimation(object);
    }
    if (object->blinking) {
        object->blinkCountdown--;
        static constexpr float weights[3] = {1.0f, 0.6f, 0.2f};
        // Counts -1, -2 and -3 index weights 0, 1 and 2, so a blink starts at full weight and
        // fades over three steps. At -4 the weight is cleared and a new wait is drawn. A draw of 0
        // therefore blinks on the very next step, and a draw of 100 on the 101st.
        if (object->blinkCountdown < 0 && object->blinkCountdown >= -3) {
            BoneObj_SetBlink(&object->bone, weights[-object->blinkCountdown - 1]);
        } else if (object->blinkCountdown < -3) {
            BoneObj_SetBlink(&object->bone, 0.0f);
            object->blinkCountdown = EditBoneObj_Draw();
        }
    }
}

static void EditBoneObj_Create(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    CubeWorld* world = Game_GetCurrentWorld();
    BoneObj_Reset(world, &object->bone);
    object->placedPosition = {0.0, 0.0, 0.0};
    Matrix_SetIdentity(&object->placedOrientation);
    std::memset(object->modelName, 0, sizeof(object->modelName));
    std::memset(object->weaponModel, 0, sizeof(object->weaponModel));
    // Later updates test these pointers before deleting, so they must start as NULL. The same
    // holds for the two texts below.
    object->current = object->previous = object->active = nullptr;
    object->blender = nullptr;
    object->blinking = 1;
    object->loopList = 0;
    object->smooth = 1;
    object->blinkCountdown = EditBoneObj_Draw();
    object->transitionTime = 0.0f;
    object->animationList = nullptr;
    object->listCursor = nullptr;
    object->timeFactor = 1.0f;
    object->weaponExpression = nullptr;
    if (world != nullptr) {
        // The object is filed at the origin for now, and the first parameter update moves it to
        // its placed position. An object made with no current world is not filed.
        CubeWorld_Insert(EditBoneObj_Filed(object), &object->placedPosition, world,
                         BoneObj_GetOuterRadius(&object->bone));
    }
    ModelObj_SetAttachment(&object->bone.model, nullptr);
}

static void EditBoneObj_FreeText(char** text) {
    if (*text != nullptr) {
        Mem_Free(*text);
        *text = nullptr;
    }
}

// The object's own world, not the current one: it may live in another.
static void EditBoneObj_Delete(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    BoneObj_SetModel(&object->bone, nullptr);
    if (object->bone.model.world != nullptr) {
        // The cube's list is linked through the objects themselves, so this one must be taken out
        // before its memory goes.
        CubeWorld_Remove(object->bone.model.world, EditBoneObj_Filed(object));
    }
    // The cursor points into the animation list, so it is cleared before that text is freed.
    object->listCursor = nullptr;
    EditBoneObj_FreeText(&object->animationList);
    EditBoneObj_FreeText(&object->weaponExpression);
}

// GetShadowInfoEvent: sections bound to bones follow this object's skeleton.
static void EditBoneObj_ShadowInfo(QTask* task, void* data) {
    BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(task);
    ShadowVolume_AnswerInfo(static_cast<ShadowInfo*>(data), &object->model.base.obj.position, object->model.world,
                            BoneObj_GetOuterRadius(object), task);
}

static void EditBoneObj_UpdateAttachment(QTask* task, void*) {
    EditBoneObj* object = reinterpret_cast<EditBoneObj*>(task);
    ModelObj_UpdateFromParent(&object->bone.model);
    // The place taken from the parent is copied back to the parameter fields. Otherwise the next
    // parameter update, which works from those fields, would throw the object back to its old
    // place.
    object->placedOrientation = object->bone.model.orientation;
    object->placedPosition = object->bone.model.base.obj.position;
    DynCubeObj_UpdateAttachments(task, object->bone.model.magicContainer, UpdateAttachment_Event);
}

// Hands out the shared list itself, which stays owned by the type.
static void EditBoneObj_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = editboneobj_params; }

void EditBoneObj_Register() {
    // The fixed seeds make the sequence of blink waits the same from each registration on.
    editboneobj_random[0] = 0xc9964ef1u;
    editboneobj_random[1] = 0xe4657756u;
    editboneobj_random[2] = 0xa54750cdu;
    // The type derives from BoneDynCubeObj_Type, so that type has to be registered earlier.
    EditBoneObj_Type = TaskType_Create(0, sizeof(EditBoneObj), "EditBoneObj", BoneDynCubeObj_Type);
    TaskType_SetHandler(EditBoneObj_Type, QTASK_EVENT_CREATE, EditBoneObj_Create);
    TaskType_SetHandlerNoArg(EditBoneObj_Type, QTASK_EVENT_RUN, EditBoneObj_Run);
    TaskType_SetHandlerNoArg(EditBoneObj_Type, QTASK_EVENT_DELETE, EditBoneObj_Delete);
    TaskType_SetHandler(EditBoneObj_Type, Param_GetUpdateInternalDataEvent(), EditBoneObj_UpdateInternalData);
    TaskType_SetHandlerNoArg(EditBoneObj_Type, QTask_GetUpdateInternalDataAfterLoadEvent(),
                             EditBoneObj_UpdateInternalDataAfterLoad);
    TaskType_SetHandler(EditBoneObj_Type, Param_GetParameterListEvent(), EditBoneObj_GetParameterList);
    TaskType_SetHandler(EditBoneObj_Type, Serialize_GetDeSerializeDoneEvent(), EditBoneObj_DeSerializeDone);
    TaskType_SetHandlerNoArg(EditBoneObj_Type, UpdateAttachment_Event, EditBoneObj_UpdateAttachment);
    TaskType_SetHandler(EditBoneObj_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    // The handler is set only when the event's id is within the valid range.
    if (GetShadowInfo_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(EditBoneObj_Type, GetShadowInfo_Event, EditBoneObj_ShadowInfo);
    }
    // The size matches the eleven parameters added below, so a new one changes both. The offsets
    // name fields inside the object, and what is derived from them changes only when the update
    // handlers run.
    ParamList* list = ParamList_Create(11);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), offsetof(EditBoneObj, placedPosition), 7, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), offsetof(EditBoneObj, placedOrientation), 7, nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), offsetof(EditBoneObj, modelName), 7, nullptr);
    ParamList_Add(list, "WeaponModel", ParamType_GetString16(), offsetof(EditBoneObj, weaponModel), 7, nullptr);
    ParamList_Add(list, "Blinking", ParamType_GetBool8(), offsetof(EditBoneObj, blinking), 7, nullptr);
    ParamList_Add(list, "Loop animation list", ParamType_GetBool8(), offsetof(EditBoneObj, loopList), 7, nullptr);
    ParamList_Add(list, "Use spline interpolation", ParamType_GetBool8(), offsetof(EditBoneObj, smooth), 7, nullptr);
    ParamList_AddRanged(list, offsetof(EditBoneObj, transitionTime), ParamType_GetReal32(), "Transition time", 7, 0.0,
                        1.0);
    ParamList_Add(list, "Animation list", ParamType_GetVarString(), offsetof(EditBoneObj, animationList), 7, nullptr);
    ParamList_AddRanged(list, offsetof(EditBoneObj, timeFactor), ParamType_GetReal32(), "Time factor", 7, 0.1, 2.0);
    ParamList_Add(list, "WeaponModel Expression", ParamType_GetVarString(), offsetof(EditBoneObj, weaponExpression), 7,
                  nullptr);
    editboneobj_params = list;
}

void EditBoneObj_Unregister() {
    // The type goes first, since its handler gives out the list that is freed next.
    TaskType_DeleteAndClear(&EditBoneObj_Type);
    if (editboneobj_params != nullptr) {
        ParamList_Free(editboneobj_params);
        editboneobj_params = nullptr;
    }
}
