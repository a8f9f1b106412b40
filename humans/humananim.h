// HumanAnim: how every human plays its skeletal animations. Two main-body
// controllers take turns so that a new animation always fades in over the
// one that played; an optional pair of upper-body controllers does the same
// for the upper body and is faded over the main body as a whole. The module
// finds the animation of an animation kind in the held weapon's animation
// tables and keeps, once per skeleton in use, the bone masks and the body
// part of every bone (the hit zones read the latter).
//
// The core works on a bone object and its animation block, so that any body
// with a skinned model can be animated; the Human forms forward to it.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "humans/human.h"

struct AnimBlender;
struct AnimController;
struct AnimRecord;
struct QTask;
struct BoneDynCubeObj;
struct WeaponHandler;

constexpr int32_t HUMANANIM_MAX_BONES = 256;
// Animation ticks per second: blend times in seconds become trunc(s x 4800).
constexpr float HUMANANIM_TICKS_PER_SECOND = 4800.0f;
// Weapon animation slots played backwards (the first "weaponraise" and
// "lieflat_weaponraise" of the weapon animation name table).
constexpr int32_t HUMANANIM_SLOT_RAISE = 233;
constexpr int32_t HUMANANIM_SLOT_LIEFLAT_RAISE = 235;
// The table grew past the size one level is expected to need: say so once per doubling.
constexpr int32_t HUMANANIM_SLOTS_WARN = 16;


// One skeleton's masks and bone parts, shared by every human of it. The key
// is the skeleton's hierarchy (the model resource); NULL when the slot is free.
struct HumanAnimatedInfo {
    const uint8_t* key;
    uint8_t wholeMask[HUMANANIM_MAX_BONES];  // the subtree of "center"
    uint8_t lowerMask[HUMANANIM_MAX_BONES];  // the subtree of "lower body"
    uint8_t upperMask[HUMANANIM_MAX_BONES];  // every bone outside "lower body"
    // What an upper-body animation moves: the upper-body mask without the
    // root "center", whose rotation and height (the root offset) stay with
    // the main body, so that a body kneeling or lying keeps its pelvis where
    // its legs put it while its arms hold the weapon.
    uint8_t upperAnimMask[HUMANANIM_MAX_BONES];
    int32_t boneParts[HUMANANIM_MAX_BONES];
    int32_t useCount;
};

// The animation block of a human (the Human record's).
using HumanAnimState = HumanAnimBlock;

// What the weapon animation lookup reads of a human.
struct HumanAnimWeaponSource {
    WeaponHandler* handler;    // NULL: no weapon
    const int32_t* kindTable;  // animation kind -> weapon animation slot; NULL: none
};

// --- The skeleton table ---------------------------------------------------------------
// The slot of a skeleton: the one holding it, else the first free one, else a
// new one (the table grows with the skeletons in use). A skeleton is never
// in two slots, so a release finds the slot its user took by the key.
int32_t HumanAnim_GetAnimatedInfo(const uint8_t* model);
HumanAnimatedInfo* HumanAnim_GetSlot(int32_t index);
int32_t HumanAnim_GetSlotCount();
// Writes the part into the bone part table of the model's slot for every bone
// of the named bone's subtree (a missing bone is ModelRes_FindBone's fatal).
void HumanAnim_MapBonePart(const uint8_t* model, const char* boneName, int32_t part);
// The body part of a bone of the model; 0 for a bone outside 0..255 or a model without a slot.
int32_t HumanAnim_GetBonePart(const uint8_t* model, int32_t bone);
// Fills a slot's masks and bone part table from the skeleton (the once-per-model build).
void HumanAnim_BuildSlot(HumanAnimatedInfo* slot, const uint8_t* model);

// --- Controllers ----------------------------------------------------------------------
// Sets a body up after its model was loaded: key bones, the slot, the
// controllers and blenders. A missing key bone is ModelRes_FindBone's fatal.
void HumanAnim_InitBones(BoneDynCubeObj* body, HumanAnimState* anim, int withUpperBody);
// Drops the slot (once: a body whose key bones are released holds none) and
// deletes the controllers and blenders still set.
void HumanAnim_Release(BoneDynCubeObj* body, HumanAnimState* anim);
// A block with no controllers, no slot and no kinds.
void HumanAnim_ClearState(HumanAnimState* anim);
void HumanAnim_SetMainAnim(AnimRecord* animation, int32_t start, HumanAnimState* anim, float seconds);
void HumanAnim_CrossFade(int32_t start, HumanAnimState* anim, AnimRecord* animation, float seconds);
void HumanAnim_ReleaseUpperBody(HumanAnimState* anim, float seconds);
// The upper-body animation of the body's model with that name; nothing when it has none.
void HumanAnim_CrossFadeByName(BoneDynCubeObj* body, HumanAnimState* anim, const char* name, int32_t start,
                               float seconds);
void HumanAnim_SetSpeed(HumanAnimState* anim, float factor);
// Advances a controller by its own speed.
void HumanAnim_Step(AnimController* controller);
// True when each of the three blenders has ended (a missing one counts as ended).
bool HumanAnim_IsBlendDone(const HumanAnimState* anim);

// --- Weapon animations -----------------------------------------------------------------
// The held weapon's animation table for the body's model (first table when
// built for it, else the second); NULL without handler, weapon or type.
QTask* HumanAnim_GetWeaponAnimTable(const BoneDynCubeObj* body, WeaponHandler* handler);
// The animation of a kind: the weapon table's entry at the kind's slot, or the
// model's own "stand" without weapon tables. *slot: the slot, -1 for "stand".
AnimRecord* HumanAnim_FindWeaponAnim(const BoneDynCubeObj* body, const HumanAnimWeaponSource& weapon, int32_t kind,
                                     int32_t* slot);
void HumanAnim_PlayWeaponAnim(int32_t kind, BoneDynCubeObj* body, HumanAnimState* anim,
                              const HumanAnimWeaponSource& weapon, int32_t start, float seconds);
void HumanAnim_PlayWeaponAnimAtEnd(int32_t kind, BoneDynCubeObj* body, HumanAnimState* anim,
                                   const HumanAnimWeaponSource& weapon, float seconds);
void HumanAnim_BlendWeaponAnim(int32_t kind, BoneDynCubeObj* body, HumanAnimState* anim,
                               const HumanAnimWeaponSource& weapon, int32_t start, float seconds);
// The world position and orientation of the weapon marker under the active
// upper controller (else the active main one); without one, the body's
// position raised 1 m and its orientation.
void HumanAnim_GetWeaponMagicPos(BoneDynCubeObj* body, const HumanAnimState* anim, Vec3d* position,
                                 Matrix33* orientation);

// --- Queries on a controller (NULL answers as "no animation") ---------------------------
const char* HumanAnim_GetAnimName(const AnimController* controller);
int32_t HumanAnim_GetAnimLength(const AnimController* controller);
float HumanAnim_GetAnimProgress(const AnimController* controller);
uint32_t HumanAnim_GetFlags(const AnimController* controller);
bool HumanAnim_IsFinished(const AnimController* controller);
