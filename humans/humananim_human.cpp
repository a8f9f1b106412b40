// HumanAnim on the Human record: the forms the human types call, over the
// module's core (the body, its animation block, its weapon and kind table).
#include "humans/human.h"
#include "humans/humananim.h"
#include "render/anim.h"
#include "render/mesh.h"
#include "world/animcontroller.h"
#include "world/modelobj.h"

// Adapts the animation core to callers that hold a Human or a VirModel. Each Human form picks out
// the parts its core overload needs, such as the bone object, the animation block or the weapon
// source, and forwards to the overload of the same name, so playback state stays in the human's
// own block. The weapon source is rebuilt from the human's current pointers on every call. The
// VirModel forms first reduce the model to its skeleton key, which selects the slot shared by all
// users of that skeleton.
static HumanAnimWeaponSource HumanAnim_WeaponOf(const Human* human) {
    return HumanAnimWeaponSource{human->pWeaponHandler, human->pAnimKindTable};
}

// Start positions are whole animation ticks.
static int32_t HumanAnim_Position(float position) { return static_cast<int32_t>(position); }

// The skeleton a model's slot is keyed by (its first level's), NULL without one.
static const uint8_t* HumanAnim_ModelKey(VirModel* model) {
    Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    return mesh != nullptr ? mesh->slots.skeleton : nullptr;
}

void HumanAnim_InitBones(Human* human, int32_t withUpperBody) { HumanAnim_InitBones(&human->bone, &human->anim, withUpperBody); }
void HumanAnim_Release(Human* human) { HumanAnim_Release(&human->bone, &human->anim); }

void HumanAnim_SetMainAnim(void* animation, float startPosition, Human* human, float seconds) {
    HumanAnim_SetMainAnim(static_cast<AnimRecord*>(animation), HumanAnim_Position(startPosition), &human->anim, seconds);
}

void HumanAnim_PlayWeaponAnim(int32_t kind, Human* human, float startPosition, float seconds) {
    HumanAnim_PlayWeaponAnim(kind, &human->bone, &human->anim, HumanAnim_WeaponOf(human), HumanAnim_Position(startPosition),
                             seconds);
}

void HumanAnim_PlayWeaponAnimAtEnd(int32_t kind, Human* human, float seconds) {
    HumanAnim_PlayWeaponAnimAtEnd(kind, &human->bone, &human->anim, HumanAnim_WeaponOf(human), seconds);
}

void HumanAnim_CrossFade(float startPosition, Human* human, void* animation, float seconds) {
    HumanAnim_CrossFade(HumanAnim_Position(startPosition), &human->anim, static_cast<AnimRecord*>(animation), seconds);
}

void HumanAnim_BlendWeaponAnim(int32_t kind, Human* human, float startPosition, float seconds) {
    HumanAnim_BlendWeaponAnim(kind, &human->bone, &human->anim, HumanAnim_WeaponOf(human), HumanAnim_Position(startPosition),
                              seconds);
}

void HumanAnim_CrossFadeByName(Human* human, const char* name, float startPosition, float seconds) {
    HumanAnim_CrossFadeByName(&human->bone, &human->anim, name, HumanAnim_Position(startPosition), seconds);
}

void HumanAnim_ReleaseUpperBody(Human* human, float seconds) { HumanAnim_ReleaseUpperBody(&human->anim, seconds); }
void HumanAnim_SetSpeed(Human* human, float factor) { HumanAnim_SetSpeed(&human->anim, factor); }

HumanAnimatedInfo* HumanAnim_GetAnimatedInfo(VirModel* model) {
    const uint8_t* key = HumanAnim_ModelKey(model);
    // A NULL key marks a free slot, so it must not reach the lookup. For a skeleton not yet in the
    // table the lookup picks a free or new slot, so this is not a plain read.
    return key != nullptr ? HumanAnim_GetSlot(HumanAnim_GetAnimatedInfo(key)) : nullptr;
}

void HumanAnim_MapBonePart(VirModel* model, const char* boneName, int32_t part) {
    HumanAnim_MapBonePart(HumanAnim_ModelKey(model), boneName, part);
}

int32_t HumanAnim_GetBonePart(VirModel* model, int32_t bone) { return HumanAnim_GetBonePart(HumanAnim_ModelKey(model), bone); }

bool HumanAnim_IsBlendDone(Human* human) { return HumanAnim_IsBlendDone(&human->anim); }
// Advances the main-body controller alone; the upper-body pair is not stepped here.
void HumanAnim_Step(Human* human) { HumanAnim_Step(human->anim.pMainAnimController); }

// The void pointer is a QTask, or NULL without handler, weapon or type, so callers must test it
// before casting back.
void* Human_GetWeaponAnimTable(Human* human) { return HumanAnim_GetWeaponAnimTable(&human->bone, human->pWeaponHandler); }

void Human_GetWeaponMagicPos(Human* human, Vec3d* position, Matrix33* orientation) {
    HumanAnim_GetWeaponMagicPos(&human->bone, &human->anim, position, orientation);
}
