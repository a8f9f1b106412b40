// HumanAnim: controllers, blenders, the per-skeleton masks and bone parts,
// and the weapon animation lookup of human bodies.
#include "humans/humananim.h"

#include <cstring>
#include <deque>

#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/anim.h"
#include "render/modelres.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/animblender.h"
#include "world/animcontroller.h"
#include "world/animstream.h"
#include "world/boneobj.h"
#include "world/magicobj.h"

// The skeleton table. A deque keeps each slot where it is as the table grows.
static std::deque<HumanAnimatedInfo> humananim_slots;

// The body-part map of the skeleton, applied in this order, each row
// overwriting the bones of its subtree: a hand lies under its lower arm,
// which lies under the upper arm, which lies under "center".
struct HumanAnimPartRow {
    const char* bone;
    int32_t part;
};
static constexpr HumanAnimPartRow humananim_partMap[] = {
    {"center", HUMANBODYPART_UPPER_BODY},
    {"head", HUMANBODYPART_HEAD},
    {"upper left arm", HUMANBODYPART_LEFT_UPPER_ARM},
    {"lower left arm", HUMANBODYPART_LEFT_LOWER_ARM},
    {"left hand", HUMANBODYPART_LEFT_HAND},
    {"upper right arm", HUMANBODYPART_RIGHT_UPPER_ARM},
    {"lower right arm", HUMANBODYPART_RIGHT_LOWER_ARM},
    {"right hand", HUMANBODYPART_RIGHT_HAND},
    {"upper left leg", HUMANBODYPART_LEFT_UPPER_LEG},
    {"lower left leg", HUMANBODYPART_LEFT_LOWER_LEG},
    {"left foot", HUMANBODYPART_LEFT_FOOT},
    {"upper right leg", HUMANBODYPART_RIGHT_UPPER_LEG},
    {"lower right leg", HUMANBODYPART_RIGHT_LOWER_LEG},
    {"right foot", HUMANBODYPART_RIGHT_FOOT},
};

static int32_t HumanAnim_Ticks(float seconds) { return static_cast<int32_t>(seconds * HUMANANIM_TICKS_PER_SECOND); }

static AnimController* HumanAnim_AsInput(AnimBlender* blender) {
    // A blender is an input of another blender: both begin with the pose head.
    return reinterpret_cast<AnimController*>(blender);
}

/*
=============
HumanAnim_GetAnimatedInfo

The slot that holds the skeleton; else the first free slot; else a new
one. Humans of the same skeleton always share one slot, and a level may use
as many skeletons as it likes (the table only warns as it grows large).
=============
*/
int32_t HumanAnim_GetAnimatedInfo(const uint8_t* model) {
    int32_t firstFree = -1;
    const int32_t count = static_cast<int32_t>(humananim_slots.size());
    for (int32_t i = 0; i < count; i++) {
        if (model != nullptr && humananim_slots[size_t(i)].key == model) {
            return i;
        }
        if (firstFree < 0 && humananim_slots[size_t(i)].key == nullptr) {
            firstFree = i;
        }
    }
    if (firstFree >= 0) {
        return firstFree;
    }
    humananim_slots.emplace_back();
    std::memset(&humananim_slots.back(), 0, sizeof(HumanAnimatedInfo));
    const int32_t size = count + 1;
    if (size >= HUMANANIM_SLOTS_WARN && (size & (size - 1)) == 0) {
        PC_Warning("HumanAnim: %d different human skeletons in use\n", size);
    }
    return count;
}

HumanAnimatedInfo* HumanAnim_GetSlot(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(humananim_slots.size())) {
        return nullptr;
    }
    return &humananim_slots[size_t(index)];
}

int32_t HumanAnim_GetSlotCount() { return static_cast<int32_t>(humananim_slots.size()); }

// The slot that holds the skeleton, NULL when none does (a free slot never matches).
static HumanAnimatedInfo* HumanAnim_FindSlot(const uint8_t* model) {
    if (model == nullptr) {
        return nullptr;
    }
    for (HumanAnimatedInfo& slot : humananim_slots) {
        if (slot.key == model) {
            return &slot;
        }
    }
    return nullptr;
}

static void HumanAnim_MapSlotPart(HumanAnimatedInfo* slot, const uint8_t* model, const char* boneName, int32_t part) {
    uint8_t mask[HUMANANIM_MAX_BONES] = {};
    ModelRes_ExpandMask(mask, ModelRes_FindBone(model, boneName), model);
    const int32_t count = AnimController_CountBones(model);
    for (int32_t i = 0; i < count; i++) {
        if (mask[i] != 0) {
            slot->boneParts[i] = part;
        }
    }
}

void HumanAnim_MapBonePart(const uint8_t* model, const char* boneName, int32_t part) {
    HumanAnimatedInfo* slot = HumanAnim_FindSlot(model);
    if (slot != nullptr) {
        HumanAnim_MapSlotPart(slot, model, boneName, part);
    }
}

int32_t HumanAnim_GetBonePart(const uint8_t* model, int32_t bone) {
    const HumanAnimatedInfo* slot = HumanAnim_FindSlot(model);
    if (slot == nullptr || bone < 0 || bone >= HUMANANIM_MAX_BONES) {
        return 0;
    }
    return slot->boneParts[bone];
}

/*
=============
HumanAnim_BuildSlot

The work done once per skeleton: the whole-body, lower-body and upper-body
masks, then the bone part of every bone. The upper-body mask is the
complement of the lower body taken over the skeleton's bones (a negated
bone number cannot name the root); what the upper-body pair animates is
that mask less the root. The part table starts from 0 so that a reused
slot carries nothing of the skeleton it held before.
=============
*/
void HumanAnim_BuildSlot(HumanAnimatedInfo* slot, const uint8_t* model) {
    const int32_t count = AnimController_CountBones(model);
    slot->key = model;
    std::memset(slot->wholeMask, 0, sizeof(slot->wholeMask));
    std::memset(slot->lowerMask, 0, sizeof(slot->lowerMask));
    std::memset(slot->upperMask, 0, sizeof(slot->upperMask));
    std::memset(slot->boneParts, 0, sizeof(slot->boneParts));
    ModelRes_ExpandMask(slot->wholeMask, ModelRes_FindBone(model, "center"), model);
    ModelRes_ExpandMask(slot->lowerMask, ModelRes_FindBone(model, "lower body"), model);
    for (int32_t i = 0; i < count; i++) {
        slot->upperMask[i] = slot->lowerMask[i] != 0 ? 0 : 1;
    }
    std::memcpy(slot->upperAnimMask, slot->upperMask, sizeof(slot->upperAnimMask));
    const int32_t center = ModelRes_FindBone(model, "center");
    if (center >= 0 && center < HUMANANIM_MAX_BONES) {
        slot->upperAnimMask[center] = 0;
    }
    for (const HumanAnimPartRow& row : humananim_partMap) {
        HumanAnim_MapSlotPart(slot, model, row.bone, row.part);
    }
}

void HumanAnim_ClearState(HumanAnimState* anim) {
    std::memset(anim, 0, sizeof(*anim));
    anim->nMainAnimKind = -1;
    anim->nUpperAnimKind = -1;
    anim->nHeadBone = -1;
    anim->nCenterBone = -1;
    anim->nLowerBodyBone = -1;
    anim->nUpperBodyBone = -1;
    anim->nShouldersBone = -1;
}

/*
=============
HumanAnim_InitBones

After a model load: the key bones, the skeleton's slot (built by its first
user), main A and B under the main blender, and with upper body the upper
pair under their blender with the final blender over both. The upper pair
and its blender write the spine, shoulders, arms and head only: laid over
the main body, their animation holds the weapon while the legs and the
pelvis go on as the main body moves them. A body without a
skeleton gets nothing.
=============
*/
void HumanAnim_InitBones(BoneDynCubeObj* body, HumanAnimState* anim, int withUpperBody) {
    const uint8_t* model = body->boneTree;
    if (model == nullptr) {
        return;
    }
    anim->nCenterBone = ModelRes_FindBone(model, "center");
    anim->nLowerBodyBone = ModelRes_FindBone(model, "lower body");
    anim->nUpperBodyBone = ModelRes_FindBone(model, "upper body");
    anim->nShouldersBone = ModelRes_FindBone(model, "shoulders");
    anim->nHeadBone = ModelRes_FindBone(model, "head");

    const int32_t index = HumanAnim_GetAnimatedInfo(model);
    HumanAnimatedInfo* slot = HumanAnim_GetSlot(index);
    if (slot->key == nullptr) {
        HumanAnim_BuildSlot(slot, model);
    }
    slot->useCount++;

    QTask* owner = &body->model.base.obj.task;
    AnimController* mainA = AnimController_New(body, owner, model);
    AnimController* mainB = AnimController_New(body, owner, model);
    anim->apMainController[0] = mainA;
    anim->apMainController[1] = mainB;
    anim->pMainBlender = AnimBlender_Create(body, mainB, mainA);
    anim->pMainAnimController = mainB;
    AnimController_SetPlaying(mainB, 1);
    AnimBlender_SetBoneMask(slot->wholeMask, anim->pMainBlender);
    AnimBlender_SetRemoveSource(anim->pMainBlender, 1);

    anim->isUpperBodyAnim = withUpperBody != 0 ? 1 : 0;
    if (withUpperBody) {
        AnimController* upperA = AnimController_New(body, owner, model);
        AnimController* upperB = AnimController_New(body, owner, model);
        AnimController_SetBoneMask(upperA, slot->upperAnimMask);
        AnimController_SetBoneMask(upperB, slot->upperAnimMask);
        anim->apUpperController[0] = upperA;
        anim->apUpperController[1] = upperB;
        anim->pUpperBlender = AnimBlender_Create(body, upperB, upperA);
        AnimBlender_SetRemoveSource(anim->pUpperBlender, 1);
        AnimBlender_SetBoneMask(slot->upperAnimMask, anim->pUpperBlender);
        anim->pFinalBlender =
            AnimBlender_Create(body, HumanAnim_AsInput(anim->pMainBlender), HumanAnim_AsInput(anim->pUpperBlender));
        AnimBlender_SetBoneMask(slot->wholeMask, anim->pFinalBlender);
    } else {
        anim->apUpperController[0] = nullptr;
        anim->apUpperController[1] = nullptr;
        anim->pUpperBlender = nullptr;
        anim->pFinalBlender = nullptr;
    }
    anim->pUpperAnimController = nullptr;
    anim->pMainAnimController = mainA;
    anim->nMainAnimKind = -1;
    anim->nUpperAnimKind = -1;
}

/*
=============
HumanAnim_Release

The key bones mark a body that holds a slot: they are set by InitBones and
cleared here, so a second release (the delete handler after a reload) takes
nothing from the other users. Controllers go before the blenders that hold
them, the final blender last.
=============
*/
void HumanAnim_Release(BoneDynCubeObj* body, HumanAnimState* anim) {
    if (anim->nCenterBone >= 0) {
        HumanAnimatedInfo* slot = HumanAnim_FindSlot(body->boneTree);
        if (slot != nullptr && slot->useCount > 0) {
            slot->useCount--;
            if (slot->useCount == 0) {
                slot->key = nullptr;
            }
        }
    }
    AnimController** controllers[] = {&anim->apMainController[0], &anim->apMainController[1],
                                      &anim->apUpperController[0], &anim->apUpperController[1]};
    for (AnimController** c : controllers) {
        if (*c != nullptr) {
            Task_Delete(&(*c)->head.task);
            *c = nullptr;
        }
    }
    AnimBlender** blenders[] = {&anim->pMainBlender, &anim->pUpperBlender, &anim->pFinalBlender};
    for (AnimBlender** b : blenders) {
        if (*b != nullptr) {
            Task_Delete(&(*b)->head.task);
            *b = nullptr;
        }
    }
    anim->pMainAnimController = nullptr;
    anim->pUpperAnimController = nullptr;
    anim->nCenterBone = -1;
    anim->nLowerBodyBone = -1;
    anim->nHeadBone = -1;
    anim->nShouldersBone = -1;
}

/*
=============
HumanAnim_SetMainAnim

The playing controller halts and becomes the fading-out side; the other of
the pair takes the animation at normal speed (a controller that last
played backwards would otherwise keep its negative speed) and the main
blender fades to it. "Halted" is the controller's playing flag cleared.
=============
*/
void HumanAnim_SetMainAnim(AnimRecord* animation, int32_t start, HumanAnimState* anim, float seconds) {
    AnimController* active = anim->pMainAnimController;
    AnimController* idle = nullptr;
    if (active != nullptr && active == anim->apMainController[0]) {
        idle = anim->apMainController[1];
    } else if (active != nullptr && active == anim->apMainController[1]) {
        idle = anim->apMainController[0];
    }
    if (idle == nullptr || anim->pMainBlender == nullptr) {
        PC_Fatal("Human animcontroller is invalid");
    }
    AnimController_SetPlaying(active, 0);
    AnimController_SetTriggersOff(active, 1);
    AnimController_SetTriggersOff(idle, 0);
    AnimController_SetSpeed(idle, 1.0f);
    AnimController_SetAnimation(animation, idle, start);
    AnimBlender_SetBlend(HumanAnim_Ticks(seconds), idle, anim->pMainBlender, active);
    anim->pMainAnimController = idle;
    AnimController_SetPlaying(idle, 1);
}

/*
=============
HumanAnim_CrossFade

The upper pair takes turns as the main pair does; the first upper
animation starts at once on upper A while the final blender fades from the
main body to the upper result. The new upper controller fires no triggers
when it plays what the main body plays (the foot steps would sound twice).
A body without the upper pair does nothing.
=============
*/
void HumanAnim_CrossFade(int32_t start, HumanAnimState* anim, AnimRecord* animation, float seconds) {
    if (!anim->isUpperBodyAnim || anim->pUpperBlender == nullptr || anim->pFinalBlender == nullptr) {
        return;
    }
    AnimController* upperA = anim->apUpperController[0];
    AnimController* upperB = anim->apUpperController[1];
    const int32_t ticks = HumanAnim_Ticks(seconds);
    AnimController* active = anim->pUpperAnimController;
    if (active != nullptr && active == upperA) {
        AnimController_SetTriggersOff(upperA, 1);
        AnimController_SetAnimation(animation, upperB, start);
        AnimBlender_SetBlend(ticks, upperB, anim->pUpperBlender, upperA);
        anim->pUpperAnimController = upperB;
    } else if (active != nullptr && active == upperB) {
        AnimController_SetTriggersOff(upperB, 1);
        AnimController_SetAnimation(animation, upperA, start);
        AnimBlender_SetBlend(ticks, upperA, anim->pUpperBlender, upperB);
        anim->pUpperAnimController = upperA;
    } else {
        AnimController_SetAnimation(animation, upperA, start);
        AnimBlender_SetBlend(0, upperA, anim->pUpperBlender, upperB);
        anim->pUpperAnimController = upperA;
        AnimBlender_SetBlend(ticks, HumanAnim_AsInput(anim->pUpperBlender), anim->pFinalBlender,
                             HumanAnim_AsInput(anim->pMainBlender));
    }
    AnimController* now = anim->pUpperAnimController;
    const bool same = anim->pMainAnimController != nullptr && animation != nullptr &&
                      anim->pMainAnimController->animation == animation;
    AnimController_SetTriggersOff(now, same ? 1 : 0);
}

void HumanAnim_ReleaseUpperBody(HumanAnimState* anim, float seconds) {
    if (anim->pUpperAnimController == nullptr || anim->pFinalBlender == nullptr) {
        return;
    }
    AnimBlender_SetBlend(HumanAnim_Ticks(seconds), HumanAnim_AsInput(anim->pMainBlender), anim->pFinalBlender,
                         HumanAnim_AsInput(anim->pUpperBlender));
    anim->pUpperAnimController = nullptr;
}

void HumanAnim_CrossFadeByName(BoneDynCubeObj* body, HumanAnimState* anim, const char* name, int32_t start,
                               float seconds) {
    if (body->boneTree == nullptr || name == nullptr) {
        return;
    }
    AnimRecord* animation = ModelRes_FindAnim(body->boneTree, name);
    if (animation != nullptr) {
        HumanAnim_CrossFade(start, anim, animation, seconds);
    }
}

void HumanAnim_SetSpeed(HumanAnimState* anim, float factor) {
    if (anim->pMainAnimController != nullptr) {
        AnimController_SetSpeed(anim->pMainAnimController, factor);
    }
}

void HumanAnim_Step(AnimController* controller) {
    if (controller != nullptr) {
        const int64_t p = int64_t{controller->position} + controller->step;
        AnimController_SetPosition(controller, p > INT32_MAX ? INT32_MAX : p < INT32_MIN ? INT32_MIN : int32_t(p));
    }
}

bool HumanAnim_IsBlendDone(const HumanAnimState* anim) {
    for (const AnimBlender* b : {anim->pMainBlender, anim->pUpperBlender, anim->pFinalBlender}) {
        if (b != nullptr && (b->head.flags & ANIMBLENDER_ENDED) == 0) {
            return false;
        }
    }
    return true;
}

// --- Weapon animations --------------------------------------------------------------------

QTask* HumanAnim_GetWeaponAnimTable(const BoneDynCubeObj* body, WeaponHandler* handler) {
    if (handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr) {
        return nullptr;
    }
    const WeaponType* weapon = handler->active->weapon;
    QTask* first = weapon->animTables[0];
    if (first != nullptr && WeaponTypeAnim_GetModel(first) == body->boneTree) {
        return first;
    }
    return weapon->animTables[1];
}

/*
=============
HumanAnim_FindWeaponAnim

The held weapon's table entry at the kind's slot. Without a weapon, a
table, a kind table or a slot inside the weapon name table, the model's own
"stand" plays for every kind.
=============
*/
AnimRecord* HumanAnim_FindWeaponAnim(const BoneDynCubeObj* body, const HumanAnimWeaponSource& weapon, int32_t kind,
                                     int32_t* slot) {
    *slot = -1;
    QTask* table = HumanAnim_GetWeaponAnimTable(body, weapon.handler);
    if (table != nullptr && weapon.kindTable != nullptr && kind >= 0) {
        const int32_t entry = weapon.kindTable[kind];
        if (entry >= 0 && entry < WEAPONANIM_NAME_COUNT) {
            *slot = entry;
            return WeaponTypeAnim_GetEntry(table, entry);
        }
    }
    return body->boneTree != nullptr ? ModelRes_FindAnim(body->boneTree, "stand") : nullptr;
}

static bool HumanAnim_IsBackwardsSlot(int32_t slot) {
    return slot == HUMANANIM_SLOT_RAISE || slot == HUMANANIM_SLOT_LIEFLAT_RAISE;
}

// The raise animations play the lowering backwards: from (length - start) down.
static int32_t HumanAnim_BackwardsStart(const AnimRecord* animation, int32_t start) {
    return animation != nullptr ? AnimStream_GetLength(animation) - start : 0;
}

void HumanAnim_PlayWeaponAnim(int32_t kind, BoneDynCubeObj* body, HumanAnimState* anim,
                              const HumanAnimWeaponSource& weapon, int32_t start, float seconds) {
    int32_t slot = -1;
    AnimRecord* animation = HumanAnim_FindWeaponAnim(body, weapon, kind, &slot);
    if (HumanAnim_IsBackwardsSlot(slot)) {
        HumanAnim_SetMainAnim(animation, HumanAnim_BackwardsStart(animation, start), anim, seconds);
        anim->pMainAnimController->step = -AnimController_GetBaseStep();
    } else {
        HumanAnim_SetMainAnim(animation, start, anim, seconds);
    }
    anim->nMainAnimKind = kind;
}

void HumanAnim_PlayWeaponAnimAtEnd(int32_t kind, BoneDynCubeObj* body, HumanAnimState* anim,
                                   const HumanAnimWeaponSource& weapon, float seconds) {
    int32_t slot = -1;
    AnimRecord* animation = HumanAnim_FindWeaponAnim(body, weapon, kind, &slot);
    HumanAnim_SetMainAnim(animation, animation != nullptr ? AnimStream_GetLength(animation) : 0, anim, seconds);
    anim->nMainAnimKind = kind;
}

void HumanAnim_BlendWeaponAnim(int32_t kind, BoneDynCubeObj* body, HumanAnimState* anim,
                               const HumanAnimWeaponSource& weapon, int32_t start, float seconds) {
    int32_t slot = -1;
    AnimRecord* animation = HumanAnim_FindWeaponAnim(body, weapon, kind, &slot);
    const bool backwards = HumanAnim_IsBackwardsSlot(slot);
    HumanAnim_CrossFade(backwards ? HumanAnim_BackwardsStart(animation, start) : start, anim, animation, seconds);
    if (anim->pUpperAnimController != nullptr) {
        AnimController_SetSpeed(anim->pUpperAnimController, 1.0f);
        if (backwards) {
            anim->pUpperAnimController->step = -AnimController_GetBaseStep();
        }
    }
    anim->nUpperAnimKind = kind;
}

void HumanAnim_GetWeaponMagicPos(BoneDynCubeObj* body, const HumanAnimState* anim, Vec3d* position,
                                 Matrix33* orientation) {
    BoneObj_UpdateBones(body);
    AnimController* controller =
        anim->pUpperAnimController != nullptr ? anim->pUpperAnimController : anim->pMainAnimController;
    QTask* marker = nullptr;
    if (controller != nullptr && WeaponMagicObj_Type != QTASK_TYPE_UNDEFINED) {
        marker = Task_FindChild(&controller->head.task, WeaponMagicObj_Type);
    }
    if (marker != nullptr) {
        const MagicObj* magic = reinterpret_cast<const MagicObj*>(marker);
        *position = magic->rigid.model.base.obj.position;
        *orientation = magic->rigid.model.orientation;
        return;
    }
    *position = body->model.base.obj.position;
    position->z += 4096.0;
    *orientation = body->model.orientation;
}

// --- Queries ----------------------------------------------------------------------------

const char* HumanAnim_GetAnimName(const AnimController* controller) {
    return controller != nullptr ? AnimController_GetAnimationName(controller) : nullptr;
}

int32_t HumanAnim_GetAnimLength(const AnimController* controller) {
    return controller != nullptr ? AnimController_GetLength(controller) : 0;
}

float HumanAnim_GetAnimProgress(const AnimController* controller) {
    return controller != nullptr ? AnimController_GetFraction(controller) : 0.0f;
}

uint32_t HumanAnim_GetFlags(const AnimController* controller) {
    return controller != nullptr ? AnimController_GetFlags(controller) : 0;
}

bool HumanAnim_IsFinished(const AnimController* controller) {
    return (HumanAnim_GetFlags(controller) & ANIMCONTROLLER_ENDED) != 0;
}
