// HumanSoldier's weapon layer, aiming and actions. While the body states
// move the legs and set the posture, a second small machine (one handler
// per soldier, run after the body state's update) plays the upper-body
// weapon animations over the body's and fires and reloads the weapon
// through the weapon handler. Four bone callbacks turn the lower body, the
// upper body, the shoulders and the head toward the brain's target. This
// file also holds the body states that are actions rather than movement:
// the grenade throw (12), close combat (14), a named animation (84), the
// stationary gun (85), the activation animation (86) and the alarm (100),
// the activation of an object through channel 27, the animation triggers
// and the firing position the weapon handler asks for.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/mathlib.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/levelid.h"
#include "core/random.h"
#include "core/timer.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanquery.h"
#include "humans/humansoldier.h"
#include "humans/humansoldierweapon.h"
#include "humans/humanview.h"
#include "objects/levelobjects.h"
#include "render/modelres.h"
#include "sound/sounddef.h"
#include "weapons/grenade.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/animtrigger.h"
#include "world/boneobj.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"

namespace {

// The upper-body kinds the weapon layer plays.
constexpr int32_t SWEAPON_KIND_STAND = 0;
constexpr int32_t SWEAPON_KIND_FIRE = 10;
constexpr int32_t SWEAPON_KIND_RELOAD = 11;
constexpr int32_t SWEAPON_KIND_AIM = 15;
constexpr int32_t SWEAPON_KIND_RAISE = 16;
constexpr int32_t SWEAPON_KIND_READY = 102;
// The death a killed soldier falls into from an action state.
constexpr int32_t SWEAPON_KIND_DIE_STANDING = 71;

// The raise sounds, one picked at random each time the weapon comes up.
constexpr const char* SWEAPON_RAISE_SOUNDS[SOLDIERWEAPON_RAISE_SOUND_COUNT] = {
    "changeweapon_01", "changeweapon_02", "changeweapon_03", "changeweapon_04"};

// The grenade finder in use (the brain's, unless a test put its own in place).
SoldierGrenadeThrowFinder sweapon_throwFinder = nullptr;
int32_t sweapon_releasedGuns = 0;

void SWeapon_ClearSignal(HumanSoldier* soldier, uint32_t bits) {
    soldier->human.State.bStateSignal = SoldierSignal_Bits(HumanSoldier_Signals(soldier) & ~bits);
}
bool SWeapon_UpperActive(const HumanSoldier* soldier) { return soldier->human.anim.pUpperAnimController != nullptr; }

// The end of the main and the upper-body animation, as this step's signal word has them.
bool SWeapon_MainDone(const HumanSoldier* soldier) { return HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_DONE); }
bool SWeapon_UpperDone(const HumanSoldier* soldier) { return HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_UPDONE); }

// The weapon layer rests while a full-body animation plays, while dying and
// while lying (the lying states fire and reload by themselves).
bool SWeapon_Blocked(const HumanSoldier* soldier) {
    return (soldier->nBodyAnimFlags & SOLDIER_BODYANIM_FULL) != 0 || soldier->eDyingStage != SOLDIER_DYING_ALIVE ||
           soldier->human.ePose == 2;
}

void SWeapon_Blend(HumanSoldier* soldier, int32_t kind) { HumanAnim_BlendWeaponAnim(kind, &soldier->human, 0.0f, 0.0f); }
void SWeapon_Release(HumanSoldier* soldier, float seconds = 0.0f) {
    HumanAnim_ReleaseUpperBody(&soldier->human, seconds);
}
void SWeapon_Play(HumanSoldier* soldier, int32_t kind, float seconds = 0.0f) {
    HumanAnim_PlayWeaponAnim(kind, &soldier->human, 0.0f, seconds);
}
void SWeapon_Stationary(HumanSoldier* soldier) {
    soldier->human.isDisableDeltaTranslation = 1;
    soldier->human.tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
}
void SWeapon_Moving(HumanSoldier* soldier) { soldier->human.isDisableDeltaTranslation = 0; }
void SWeapon_To(HumanSoldier* soldier, SoldierWeaponLayerFn handler) { soldier->pWeaponLayerHandler = handler; }

// Trigger off: the burst ends at once and the first fire type counts as released.
void SWeapon_TriggerOff(WeaponHandler* handler) {
    if (handler == nullptr) return;
    WeaponHandler_SetReleasePending(handler, 0);
    handler->firingState = WEAPONSTATE_IDLE;
}

// One of the four raise sounds on the soldier, picked with the world's random generator.
void SWeapon_RaiseSound(HumanSoldier* soldier) {
    RandomState* random = Game_GetLevelRandom();
    const uint32_t pick = random != nullptr ? Random_Range(random, SOLDIERWEAPON_RAISE_SOUND_COUNT) : 0u;
    SoundDef_CreateInstance(SWEAPON_RAISE_SOUNDS[pick % SOLDIERWEAPON_RAISE_SOUND_COUNT], HumanSoldier_TaskOf(soldier));
}

// The next step of the layer after a raise, a stagger or a reload: the wish
// the signals hold, in the order each handler tests them.
struct SWeaponWish {
    uint32_t bit;
    int32_t kind;
    SoldierWeaponLayerFn next;
};

// Blends the first wish whose bit is set and moves to its handler; false when none is set.
bool SWeapon_Follow(HumanSoldier* soldier, const SWeaponWish* wishes, int count) {
    for (int i = 0; i < count; i++) {
        if (HumanSoldier_HasSignal(soldier, wishes[i].bit)) {
            SWeapon_Blend(soldier, wishes[i].kind);
            SWeapon_To(soldier, wishes[i].next);
            return true;
        }
    }
    return false;
}

}  // namespace

// --- The weapon layer --------------------------------------------------------------------

/*
=============
HumanSoldier_WeaponIdle

The layer at rest. Once the blends have settled (and not at a stationary
gun) a hit staggers, a reload starts, and a ready or aim wish raises the
weapon with a raise sound; the main animation then runs at a speed that
fits the raise into the step's half-length. Otherwise the upper body
stands with the body.
=============
*/
void HumanSoldier_WeaponIdle(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    if (SWeapon_Blocked(soldier)) {
        SWeapon_Release(soldier);
        return;
    }
    if (h->State.nStateState == SOLDIERKIND_STATIONARY_GUN || !HumanAnim_IsBlendDone(h)) {
        return;
    }
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) {
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponStagger);
    } else if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_RELOAD)) {
        SWeapon_Blend(soldier, SWEAPON_KIND_RELOAD);
        SWeapon_To(soldier, HumanSoldier_WeaponReload);
    } else if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_AIM)) {
        SWeapon_RaiseSound(soldier);
        SWeapon_Blend(soldier, SWEAPON_KIND_RAISE);
        SWeapon_To(soldier, HumanSoldier_WeaponRaise);
        if (SWeapon_UpperActive(soldier)) {
            const float seconds = float(HumanAnim_GetAnimLength(h->anim.pUpperAnimController)) / HUMANANIM_TICKS_PER_SECOND;
            HumanAnim_SetSpeed(h, 2.0f * seconds);
        }
    } else if (!SWeapon_UpperActive(soldier)) {
        const HumanAI* brain = HumanSoldier_BrainOf(soldier);
        HumanAnim_BlendWeaponAnim(SWEAPON_KIND_STAND, h, 0.0f, brain != nullptr && brain->isSmoothStand ? 1.0f : 0.0f);
    }
}

// HumanSoldier_WeaponRaise: the raise plays out, then the weapon goes where the signals want it.
void HumanSoldier_WeaponRaise(HumanSoldier* soldier) {
    if (SWeapon_Blocked(soldier)) {
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
        return;
    }
    if (!SWeapon_UpperDone(soldier)) return;
    static constexpr SWeaponWish wishes[] = {{SOLDIER_SIGNAL_RELOAD, SWEAPON_KIND_RELOAD, HumanSoldier_WeaponReload},
                                             {SOLDIER_SIGNAL_FIRE, SWEAPON_KIND_FIRE, HumanSoldier_WeaponFire},
                                             {SOLDIER_SIGNAL_AIM, SWEAPON_KIND_AIM, HumanSoldier_WeaponAim},
                                             {SOLDIER_SIGNAL_READY, SWEAPON_KIND_READY, HumanSoldier_WeaponReady}};
    if (!SWeapon_Follow(soldier, wishes, 4)) {
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);  // the raise stays on the upper body until the idle blends
    }
}

// HumanSoldier_WeaponReady: the weapon held in the combat stance, looped until a wish changes it.
void HumanSoldier_WeaponReady(HumanSoldier* soldier) {
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED) || !SWeapon_UpperActive(soldier) ||
        !HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_READY) || SWeapon_Blocked(soldier)) {
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
        return;
    }
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) {
        SWeapon_To(soldier, HumanSoldier_WeaponStagger);
        return;
    }
    static constexpr SWeaponWish wishes[] = {{SOLDIER_SIGNAL_FIRE, SWEAPON_KIND_FIRE, HumanSoldier_WeaponFire},
                                             {SOLDIER_SIGNAL_AIM, SWEAPON_KIND_AIM, HumanSoldier_WeaponAim},
                                             {SOLDIER_SIGNAL_RELOAD, SWEAPON_KIND_RELOAD, HumanSoldier_WeaponReload}};
    if (!SWeapon_Follow(soldier, wishes, 3) && SWeapon_UpperDone(soldier)) {
        SWeapon_Blend(soldier, SWEAPON_KIND_READY);
    }
}

// HumanSoldier_WeaponAim: the aim pose; lowering the weapon sounds like a raise and fades over a second.
void HumanSoldier_WeaponAim(HumanSoldier* soldier) {
    if (!SWeapon_UpperActive(soldier) || HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED) ||
        !HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_AIM) || SWeapon_Blocked(soldier)) {
        SWeapon_RaiseSound(soldier);
        SWeapon_Release(soldier, 1.0f);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
        return;
    }
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) {
        SWeapon_To(soldier, HumanSoldier_WeaponStagger);
        return;
    }
    static constexpr SWeaponWish wishes[] = {{SOLDIER_SIGNAL_FIRE, SWEAPON_KIND_FIRE, HumanSoldier_WeaponFire},
                                             {SOLDIER_SIGNAL_RELOAD, SWEAPON_KIND_RELOAD, HumanSoldier_WeaponReload}};
    SWeapon_Follow(soldier, wishes, 2);
}

/*
=============
HumanSoldier_WeaponFire

Holds the trigger every step while FIRE is set; the fire animation loops.
Anything that ends the burst first takes the trigger off, so a released
channel 6 stops the gun in the same step. Afterwards the layer prefers
aim, then reload, then ready, then idle.
=============
*/
void HumanSoldier_WeaponFire(HumanSoldier* soldier) {
    WeaponHandler* handler = soldier->human.pWeaponHandler;
    WeaponItem* item = handler != nullptr ? handler->active : nullptr;
    if (!SWeapon_UpperActive(soldier) || handler == nullptr || item == nullptr || item->weapon == nullptr ||
        SWeapon_Blocked(soldier)) {
        SWeapon_TriggerOff(handler);
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
        return;
    }
    WeaponFireTypeInfo info{};
    WeaponHandler_GetFireTypeInfo(handler, item, 0, &info);
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED)) {
        SWeapon_TriggerOff(handler);
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
        return;
    }
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) {
        SWeapon_TriggerOff(handler);
        SWeapon_To(soldier, HumanSoldier_WeaponStagger);
        return;
    }
    if (SWeapon_UpperDone(soldier)) {
        SWeapon_Blend(soldier, SWEAPON_KIND_FIRE);
    }
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_FIRE)) {
        WeaponHandler_Fire(handler, 0);
        return;
    }
    SWeapon_TriggerOff(handler);
    static constexpr SWeaponWish wishes[] = {{SOLDIER_SIGNAL_AIM, SWEAPON_KIND_AIM, HumanSoldier_WeaponAim},
                                             {SOLDIER_SIGNAL_RELOAD, SWEAPON_KIND_RELOAD, HumanSoldier_WeaponReload},
                                             {SOLDIER_SIGNAL_READY, SWEAPON_KIND_READY, HumanSoldier_WeaponReady}};
    if (!SWeapon_Follow(soldier, wishes, 3)) {
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
    }
}

// HumanSoldier_WeaponReload: the clip is refilled when the reload animation ends (or a hit cuts it short).
void HumanSoldier_WeaponReload(HumanSoldier* soldier) {
    WeaponHandler* handler = soldier->human.pWeaponHandler;
    if (!SWeapon_UpperActive(soldier) || HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED) || SWeapon_Blocked(soldier)) {
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
        return;
    }
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) {
        if (handler != nullptr) WeaponHandler_Reload(handler);
        SWeapon_To(soldier, HumanSoldier_WeaponStagger);
        return;
    }
    if (!SWeapon_UpperDone(soldier)) return;
    if (handler != nullptr) WeaponHandler_Reload(handler);
    static constexpr SWeaponWish wishes[] = {{SOLDIER_SIGNAL_FIRE, SWEAPON_KIND_FIRE, HumanSoldier_WeaponFire},
                                             {SOLDIER_SIGNAL_AIM, SWEAPON_KIND_AIM, HumanSoldier_WeaponAim},
                                             {SOLDIER_SIGNAL_READY, SWEAPON_KIND_READY, HumanSoldier_WeaponReady}};
    if (!SWeapon_Follow(soldier, wishes, 3)) {
        SWeapon_Release(soldier);
        SWeapon_To(soldier, HumanSoldier_WeaponIdle);
    }
}

/*
=============
HumanSoldier_WeaponStagger

Waits while a hit reaction plays (an upper-body controller, alive, no
full-body animation, the main animation not done), then goes back to
firing, aiming or reloading as the signals want; otherwise idle.
=============
*/
void HumanSoldier_WeaponStagger(HumanSoldier* soldier) {
    const bool full = (soldier->nBodyAnimFlags & SOLDIER_BODYANIM_FULL) != 0;
    if (SWeapon_UpperActive(soldier) && soldier->eDyingStage == SOLDIER_DYING_ALIVE && !full &&
        !SWeapon_MainDone(soldier)) {
        return;
    }
    static constexpr SWeaponWish wishes[] = {{SOLDIER_SIGNAL_FIRE, SWEAPON_KIND_FIRE, HumanSoldier_WeaponFire},
                                             {SOLDIER_SIGNAL_AIM, SWEAPON_KIND_AIM, HumanSoldier_WeaponAim},
                                             {SOLDIER_SIGNAL_RELOAD, SWEAPON_KIND_RELOAD, HumanSoldier_WeaponReload}};
    if (!full && SWeapon_Follow(soldier, wishes, 3)) return;
    SWeapon_Release(soldier);
    SWeapon_To(soldier, HumanSoldier_WeaponIdle);
}

// --- Aiming bones ------------------------------------------------------------------------
namespace {

// q := q r (the new rotation on the right), one more change on q's counter per
// rotation multiplied in; past 1000 changes q is normalised and counts again from 0.
void SWeapon_MultiplyRight(Quat* q, const Quat& r, int32_t changes) {
    const Quat p = *q;
    q->x = p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y;
    q->y = p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x;
    q->z = p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w;
    q->w = p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z;
    q->counter = p.counter + changes;
    if (q->counter > SOLDIERWEAPON_QUAT_RENORMALISE) {
        const float l = std::sqrt(q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w);
        if (l > 0.0f) {
            q->x /= l;
            q->y /= l;
            q->z /= l;
            q->w /= l;
        }
        q->counter = 0;
    }
}

Quat SWeapon_AboutVertical(float angle) {
    Quat r{};
    Quat_SetRotationZ(&r, angle);
    return r;
}
Quat SWeapon_AboutSide(float angle) {
    Quat r{};
    Quat_SetRotationX(&r, angle);
    return r;
}

// The soldier a posed bone object is, unless it is dead.
HumanSoldier* SWeapon_LiveSoldier(BoneDynCubeObj* object) {
    HumanSoldier* soldier = reinterpret_cast<HumanSoldier*>(object);
    return soldier->human.isDead ? nullptr : soldier;
}

// The upper body and shoulders turn by the yaw and a share of the pitch, as one product.
void SWeapon_TurnSpine(BoneDynCubeObj* object, BoneRecord* bone, float belowShare, float aboveShare) {
    HumanSoldier* soldier = SWeapon_LiveSoldier(object);
    if (soldier == nullptr || bone == nullptr) return;
    const float pitch = soldier->vAimPitch;
    Quat r{};
    const Quat yaw = SWeapon_AboutVertical(soldier->vAimYaw);
    const Quat side = SWeapon_AboutSide(pitch * (pitch < 0.0f ? belowShare : aboveShare));
    r = yaw;
    SWeapon_MultiplyRight(&r, side, 0);
    SWeapon_MultiplyRight(&bone->orientation, r, 3);
}

}  // namespace

/*
=============
SoldierWeapon_AimAngles

The aim angles toward a target given in the soldier's frame (right,
forward, up): the pitch from the forward and up parts (negative below), the
yaw from the right and forward parts (negative to the right), clamped to 60
degrees either side.
=============
*/
void SoldierWeapon_AimAngles(const Vec3& local, float* yaw, float* pitch) {
    const double f = local.y;
    const double vertical = std::sqrt(f * f + double(local.z) * local.z);
    const double horizontal = std::sqrt(double(local.x) * local.x + f * f);
    float p = vertical > 0.0 ? float(std::acos(std::fmin(1.0, std::fmax(-1.0, f / vertical)))) : 0.0f;
    if (local.z < 0.0f) p = -p;
    float y = horizontal > 0.0 ? float(std::acos(std::fmin(1.0, std::fmax(-1.0, f / horizontal)))) : 0.0f;
    if (local.x > 0.0f) y = -y;
    if (y > SOLDIERWEAPON_AIM_YAW_LIMIT) y = SOLDIERWEAPON_AIM_YAW_LIMIT;
    if (y < -SOLDIERWEAPON_AIM_YAW_LIMIT) y = -SOLDIERWEAPON_AIM_YAW_LIMIT;
    *yaw = y;
    *pitch = p;
}

/*
=============
HumanSoldier_AimLowerBody

Computes the aim angles each time the bones are posed: the brain's target,
less the soldier's position and the bone's rest offset, in the soldier's
frame; a target at the origin (none), behind the soldier or nearer than
1 m gives straight ahead, so that a target square to the side still turns
the body as far as it goes. Under an upper-body animation the controller's animated
root rotation comes first; then the yaw and a share of the pitch.
=============
*/
void HumanSoldier_AimLowerBody(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) {
    HumanSoldier* soldier = SWeapon_LiveSoldier(object);
    if (soldier == nullptr || bone == nullptr) return;
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr || (soldier->nBodyAnimFlags & SOLDIER_BODYANIM_FULL) != 0) return;
    Vec3d target{};
    HumanAI_GetTargetPosition(brain, &target);
    Vec3 rest{0.0f, 0.0f, 0.0f};
    // The bone's own rest offset, when the record is one of the object's bones.
    const uintptr_t at = reinterpret_cast<uintptr_t>(bone);
    const uintptr_t first = reinterpret_cast<uintptr_t>(object->bones);
    if (object->bones != nullptr && object->boneOffsets != nullptr && object->boneCount > 0 && at >= first &&
        at < first + sizeof(BoneRecord) * size_t(object->boneCount)) {
        rest = object->boneOffsets[(at - first) / sizeof(BoneRecord)];
    }
    const Vec3d& p = HumanSoldier_PositionOf(soldier);
    const double d[3] = {target.x - p.x - rest.x, target.y - p.y - rest.y, target.z - p.z - rest.z};
    const float* m = soldier->human.bone.model.orientation.m;
    Vec3 local{float(m[0] * d[0] + m[3] * d[1] + m[6] * d[2]), float(m[1] * d[0] + m[4] * d[1] + m[7] * d[2]),
               float(m[2] * d[0] + m[5] * d[1] + m[8] * d[2])};
    // No target (the origin), one behind the soldier or one nearer than 1 m: straight ahead.
    const bool none = target.x == 0.0 && target.y == 0.0 && target.z == 0.0;
    const double distance = std::sqrt(double(local.x) * local.x + double(local.y) * local.y + double(local.z) * local.z);
    if (none || !(local.y >= 0.0f) || !(distance >= SOLDIERWEAPON_AIM_MIN_DISTANCE)) {
        local = Vec3{0.0f, SOLDIERWEAPON_AIM_MIN_DISTANCE, 0.0f};
    }
    SoldierWeapon_AimAngles(local, &soldier->vAimYaw, &soldier->vAimPitch);
    const AnimController* upper = soldier->human.anim.pUpperAnimController;
    if (upper != nullptr && upper->head.bones != nullptr) {
        SWeapon_MultiplyRight(&bone->orientation, upper->head.bones[0].orientation, 1);
    }
    const float pitch = soldier->vAimPitch;
    SWeapon_MultiplyRight(&bone->orientation, SWeapon_AboutVertical(soldier->vAimYaw), 1);
    SWeapon_MultiplyRight(&bone->orientation, SWeapon_AboutSide(pitch * (pitch < 0.0f ? 0.5f : 0.32352942f)), 1);
}

void HumanSoldier_AimUpperBody(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) {
    SWeapon_TurnSpine(object, bone, 0.31111112f, 0.33529413f);
}

void HumanSoldier_AimShoulders(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) {
    SWeapon_TurnSpine(object, bone, 0.17777778f, 0.24705882f);
}

// HumanSoldier_TurnHead: the head looks where the brain turns it.
void HumanSoldier_TurnHead(BoneDynCubeObj* object, BoneRecord*, BoneRecord* bone) {
    HumanSoldier* soldier = SWeapon_LiveSoldier(object);
    if (soldier == nullptr || bone == nullptr) return;
    const HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr) return;
    SWeapon_MultiplyRight(&bone->orientation, SWeapon_AboutVertical(brain->vHeadAngle), 1);
}

// HumanSoldier_InstallBoneCallbacks: the four aim callbacks on the key bones of a soldier with a model.
void HumanSoldier_InstallBoneCallbacks(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    if (h->bone.model.model == nullptr) return;
    const struct {
        int32_t bone;
        BoneCallback callback;
    } rows[4] = {{h->anim.nLowerBodyBone, HumanSoldier_AimLowerBody},
                 {h->anim.nUpperBodyBone, HumanSoldier_AimUpperBody},
                 {h->anim.nShouldersBone, HumanSoldier_AimShoulders},
                 {h->anim.nHeadBone, HumanSoldier_TurnHead}};
    for (const auto& row : rows) {
        if (row.bone >= 0) BoneObj_SetBoneCallback(row.bone, &h->bone, row.callback);
    }
}

/*
=============
HumanSoldier_GetParentParametersHandler

Where the soldier's weapon fires from: the eye the brain stored this step,
looking at the brain's aim target. When no frame can be built (the target
on the eye, or straight above or below it) the brain's stored firing
orientation is used. A soldier without a brain fires as any human does.
=============
*/
void HumanSoldier_GetParentParametersHandler(QTask* task, void* data) {
    WeaponParentParameters* answer = static_cast<WeaponParentParameters*>(data);
    if (answer == nullptr) return;
    HumanSoldier* soldier = HumanSoldier_Of(task);
    const HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr) {
        Human_GetParentParametersHandler(task, data);
        return;
    }
    const Vec3d& eye = brain->tEyePosition;
    answer->position[0] = eye.x;
    answer->position[1] = eye.y;
    answer->position[2] = eye.z;
    SoldierWeapon_FiringFrame(&eye, &brain->tAimTarget, &brain->tAimOrientation, &answer->orientation);
}

/*
=============
SoldierWeapon_FiringFrame

The frame from `from` toward `to`: columns side, forward and up, with the
fallback's change counter; the fallback itself when the direction is zero
or vertical (no side axis).
=============
*/
void SoldierWeapon_FiringFrame(const Vec3d* from, const Vec3d* to, const Matrix33* fallback, Matrix33* out) {
    double f[3] = {to->x - from->x, to->y - from->y, to->z - from->z};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // side = forward x (0, 0, 1)
    double s[3] = {f[1], -f[0], 0.0};
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1]);
    if (!(fl > 0.0) || !(sl > 0.0) || !std::isfinite(fl)) {
        *out = *fallback;
        return;
    }
    for (double& v : f) v /= fl;
    for (double& v : s) v /= sl;
    double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    if (ul > 0.0) {
        for (double& v : u) v /= ul;
    }
    for (int row = 0; row < 3; row++) {
        out->m[row * 3 + 0] = float(s[row]);
        out->m[row * 3 + 1] = float(f[row]);
        out->m[row * 3 + 2] = float(u[row]);
    }
    out->counter = fallback->counter;
}

// --- Animation triggers ------------------------------------------------------------------

/*
HumanSoldier_TriggerAnimTriggerHandler: the release moment of a throw and
the hit moment of a close-combat swing become signal bits that the throw
and close-combat states consume. No other trigger is meant for a soldier.
*/
void HumanSoldier_TriggerAnimTriggerHandler(QTask*, void* data) {
    const AnimTriggerFireRecord* record = static_cast<const AnimTriggerFireRecord*>(data);
    if (record == nullptr || record->object == nullptr || !HumanSoldier_IsSoldier(record->object)) {
        return;
    }
    HumanSoldier* soldier = HumanSoldier_Of(record->object);
    switch (record->key) {
        case HUMANANIM_TRIGGER_THROWGRENADE_RELEASE:
            soldier->human.State.bStateSignal = SoldierSignal_Bits(HumanSoldier_Signals(soldier) | SOLDIER_SIGNAL_THROWN);
            break;
        case HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE:
            soldier->human.State.bStateSignal = SoldierSignal_Bits(HumanSoldier_Signals(soldier) | SOLDIER_SIGNAL_MELEE);
            break;
        default:
            PC_Fatal("Unknown animtrigger for humansoldier: %d", record->key);
    }
}

// --- Activation ------------------------------------------------------------------------------

/*
=============
HumanSoldier_ActivateObject

Channel 27 names an object by level id: the soldier takes it as its
activated object and asks what it is. A plain activation marks it used, a
toggle flips it and plays the activation animation, a stationary gun is
manned. The object always gets Activate once.
=============
*/
void HumanSoldier_ActivateObject(HumanSoldier* soldier) {
    const int32_t id = soldier->nActivateTargetID;
    if (id < 0 || id >= LEVELQTASKID_COUNT) return;
    QTask* object = LevelQTaskID_GetTask(id);
    if (object == nullptr) return;
    Human* h = &soldier->human;
    Human_SetActivatedObject(h, object);
    int32_t answer = 0;
    if (GetActivate_Event < QTASK_MAX_EVENTS) {
        Task_SendEvent(object, GetActivate_Event, &answer);
    }
    switch (answer) {
        case SOLDIERWEAPON_ACTIVATE_PLAIN:
            ActivatedObject_MarkUsed(object, int32_t(Timer_GetTime()));
            break;
        case SOLDIERWEAPON_ACTIVATE_TOGGLE:
            ActivatedObject_Toggle(object);
            HumanSoldier_SetState(soldier, SOLDIERKIND_ACTIVATION);
            break;
        case SOLDIERWEAPON_ACTIVATE_STATIONARY_GUN:
            HumanSoldier_SetState(soldier, SOLDIERKIND_STATIONARY_GUN);
            break;
        default:
            break;
    }
    // Through the reference: the object may have gone while it answered.
    if (QTask* used = Human_GetActivatedObject(h); used != nullptr && Activate_Event < QTASK_MAX_EVENTS) {
        HumanActivateUse use{HumanSoldier_TaskOf(soldier), HumanSoldier_PositionOf(soldier), h->avChannel, h->avLastChannel, 0};
        Task_SendEvent(used, Activate_Event, &use);
    }
    h->nActivateTime++;
}

/*
HumanSoldier_ReleaseStationaryGun: the soldier lets go of the gun it mans:
view and body turn freely again, the gun is told, the activation switches
return to their resting values and the body is no longer carried by it.
*/
void HumanSoldier_ReleaseStationaryGun(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    if (HumanView* view = reinterpret_cast<HumanView*>(h->pHumanView)) {
        HumanView_UnlockOrientation(view);
    }
    h->isLockOrientation = 0;
    if (QTask* gun = Human_GetActivatedObject(h)) {
        StationaryGun_Release(gun);
    }
    sweapon_releasedGuns++;
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetActivatedObject(h, nullptr);
    Human_Detach(h);
}

int32_t SoldierWeapon_GetReleasedGunCount() { return sweapon_releasedGuns; }

// --- Grenade throw (kind 12) ------------------------------------------------------------------
namespace {

// The model name a weapon's grenades are made with (its "ProjectileModel" tag), "" when none.
const char* SWeapon_ProjectileModel(WeaponType* weapon) {
    if (weapon == nullptr) return "";
    TagItem* item = TagItem_Find(&weapon->header, "ProjectileModel");
    if (item == nullptr) return "";
    if (item->task.type == TagItemString256_Type) return reinterpret_cast<TagItemString256*>(item)->value;
    if (item->task.type == TagItemString16_Type) return reinterpret_cast<TagItemString16*>(item)->value;
    return "";
}

// The explosion kind of a physics type's grenade extension (an ordinary blast without one).
int32_t SWeapon_ExplosionType(const PhysicsObjType* type) {
    if (type == nullptr || type->parameters == nullptr || type->taskType != Grenade_Type) {
        return GRENADE_EXPLOSIONTYPE_NORMAL;
    }
    return static_cast<const GrenadePhysicsExtension*>(type->parameters)->explosionType;
}

// Where the grenade leaves the hand: the model's "right hand" bone, or the eye when the model has none.
void SWeapon_HandPosition(HumanSoldier* soldier, Vec3d* out) {
    BoneDynCubeObj* body = &soldier->human.bone;
    const int32_t bone = body->boneTree != nullptr ? ModelRes_FindBone(body->boneTree, SOLDIERWEAPON_HAND_BONE) : -1;
    if (bone >= 0 && bone < body->boneCount) {
        BoneObj_GetBoneWorldPos(bone, body, out);
        return;
    }
    HumanSoldier_GetEyeOffset(soldier, out, nullptr);
}

void SWeapon_ThrowUpdate(StateRecord*, QTask* task);

void SWeapon_ThrowEnter(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    soldier->isGrenadeReleased = 0;
    HumanSoldier_SetFullBody(soldier);
    int32_t kind = SOLDIERKIND_THROW;
    if (HumanAI* brain = HumanSoldier_BrainOf(soldier)) {
        Vec3d target{};
        HumanAI_GetTargetPosition(brain, &target);
        const Vec3d& p = HumanSoldier_PositionOf(soldier);
        const double dx = target.x - p.x, dy = target.y - p.y, dz = target.z - p.z;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < SOLDIERWEAPON_LOW_THROW_DISTANCE) kind = SOLDIERKIND_LOW_THROW;
    }
    SWeapon_Play(soldier, kind);
    SWeapon_Stationary(soldier);
    StateRecord_SetHandler(record, SWeapon_ThrowUpdate);
}

/*
SWeapon_ReleaseGrenade: the grenade leaves the hand at the throw's release moment
when the brain finds a way to its target: a grenade of the brain's grenade
weapon with a fuse of the flight plus half a second, a shout, and an
ordinary grenade warns every human around the landing point.
*/
void SWeapon_ReleaseGrenade(HumanSoldier* soldier) {
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr) return;
    Vec3d hand{};
    SWeapon_HandPosition(soldier, &hand);
    Matrix33 orientation{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
    Vec3 velocity{0.0f, 0.0f, 0.0f};
    int32_t flightSteps = 0;
    const SoldierGrenadeThrowFinder find = sweapon_throwFinder != nullptr ? sweapon_throwFinder : HumanAI_FindGrenadeThrow;
    if (!find(&hand, &orientation, &velocity, brain, &flightSteps)) return;
    WeaponType* weapon = WeaponType_GetFromID(brain->nGrenadeWeaponID);
    if (weapon == nullptr) return;  // a brain without grenades has nothing to throw
    const PhysicsObjType* type = PhysicsObjType_Find(SWeapon_ProjectileModel(weapon));
    Grenade_Create(Level_GetCurrent(), 0, HumanSoldier_TaskOf(soldier), &hand, &orientation, &velocity, weapon,
                   flightSteps + SOLDIERWEAPON_FUSE_EXTRA_STEPS);
    HumanAI_PlayVoice(SOLDIERWEAPON_THROW_VOICE, brain, 1);
    soldier->isGrenadeReleased = 1;
    if (SWeapon_ExplosionType(type) == GRENADE_EXPLOSIONTYPE_NORMAL) {
        AIEvent event{};
        event.type = AIEVENT_GRENADESHOUT;
        event.team = soldier->human.Team;
        event.flags = SOLDIERWEAPON_SHOUT_FLAGS;
        event.range = SOLDIERWEAPON_SHOUT_RANGE;
        event.position = &brain->tThrowPosition;
        event.source = HumanSoldier_TaskOf(soldier);
        HumanAI_SendEventToAll(&event);
    }
}

// The rule head of the standing action states: off the ground the soldier
// falls, a wanted hit reaction plays, killed he dies standing; -1 when none applies.
int32_t SWeapon_StandingRule(const HumanSoldier* soldier) {
    if (!HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_GROUND)) return SOLDIERKIND_FALL;
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) return SOLDIERKIND_HIT;
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED)) return SWEAPON_KIND_DIE_STANDING;
    return -1;
}

void SWeapon_ThrowUpdate(StateRecord*, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    // Here the later rule wins: killed over a hit reaction over a fall.
    int32_t wanted = -1;
    if (!HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_GROUND)) wanted = SOLDIERKIND_FALL;
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_HIT)) wanted = SOLDIERKIND_HIT;
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED)) wanted = SWEAPON_KIND_DIE_STANDING;
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_THROWN) && !soldier->isGrenadeReleased) {
        SWeapon_ClearSignal(soldier, SOLDIER_SIGNAL_THROWN);
        SWeapon_ReleaseGrenade(soldier);
    }
    if (SWeapon_MainDone(soldier)) {
        HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
    } else if (wanted >= 0) {
        HumanSoldier_SetState(soldier, wanted);
    }
}

// --- Close combat (kind 14) ------------------------------------------------------------------
void SWeapon_CloseCombatUpdate(StateRecord*, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    if (const int32_t rule = SWeapon_StandingRule(soldier); rule >= 0) return HumanSoldier_SetState(soldier, rule);
    if (HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_MELEE) && !soldier->isCloseCombatDamageDone) {
        SWeapon_ClearSignal(soldier, SOLDIER_SIGNAL_MELEE);
        soldier->isCloseCombatDamageDone = 1;
    }
    if (SWeapon_MainDone(soldier)) HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
}

void SWeapon_CloseCombatEnter(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    soldier->isCloseCombatDamageDone = 0;
    SWeapon_Play(soldier, SOLDIERKIND_CLOSE_COMBAT);
    SWeapon_Stationary(soldier);
    StateRecord_SetHandler(record, SWeapon_CloseCombatUpdate);
}

// --- Named animation (kind 84) -----------------------------------------------------------------
void SWeapon_NamedAnimUpdate(StateRecord*, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    if (const int32_t rule = SWeapon_StandingRule(soldier); rule >= 0) return HumanSoldier_SetState(soldier, rule);
    const bool done = SWeapon_MainDone(soldier);
    if (!done && !HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_MOVE | SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_AIM)) return;
    Human* h = &soldier->human;
    h->isRotateUpperBody = 1;
    HumanSoldier_DropFullBody(soldier);
    const Vec3d here = HumanSoldier_PositionOf(soldier);
    Human_MoveTo(h, &here);
    HumanSoldier_SetState(soldier, done && soldier->isRepeatAnimation ? SOLDIERKIND_NAMED_ANIM : SOLDIERKIND_STAND);
}

void SWeapon_NamedAnimEnter(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    AnimRecord* animation = SoldierWeapon_FindNamedAnim(soldier);
    if (animation == nullptr) {
        HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
        return;
    }
    Human* h = &soldier->human;
    HumanAnim_SetMainAnim(animation, 0.0f, h, SOLDIERWEAPON_NAMED_ANIM_BLEND);
    h->isRotateUpperBody = 0;
    HumanSoldier_SetFullBody(soldier);
    SWeapon_Stationary(soldier);
    StateRecord_SetHandler(record, SWeapon_NamedAnimUpdate);
}

// --- Stationary gun (kind 85) ------------------------------------------------------------------
void SWeapon_GunUpdate(StateRecord*, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    if (!HumanSoldier_HasSignal(soldier, SOLDIER_SIGNAL_KILLED | SOLDIER_SIGNAL_ANIM)) return;
    HumanSoldier_ReleaseStationaryGun(soldier);
    Human* h = &soldier->human;
    if (AnimController* main = h->anim.pMainAnimController) {
        main->head.flags &= ~uint32_t(ANIMCONTROLLER_NOROOTMOTION);
    }
    h->isDisableDeltaTranslation = 0;
    HumanSoldier_DropFullBody(soldier);
    HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
}

/*
SWeapon_GunEnter: the soldier takes its place at the gun it activated:
kneeling when the graph node it stands on says so, else standing, behind
and below the gun's magic vertex 0 by the posture's offset, facing the
gun's heading, attached to the gun. A soldier without a gun to man
stands again.
*/
void SWeapon_GunEnter(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    QTask* gun = Human_GetActivatedObject(h);
    Vec3d vertex{};
    if (gun == nullptr || !Obj_GetMagicVertexWorld(&vertex, gun, 0)) {
        HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
        return;
    }
    const bool kneel = SoldierWeapon_KneelsAtGun(soldier);
    const Matrix33 frame = reinterpret_cast<ModelObj*>(gun)->orientation;
    const double back = kneel ? SOLDIERWEAPON_GUN_KNEEL_BACK : SOLDIERWEAPON_GUN_STAND_BACK;
    const double down = kneel ? SOLDIERWEAPON_GUN_KNEEL_DOWN : SOLDIERWEAPON_GUN_STAND_DOWN;
    const Vec3d place{vertex.x + back * frame.m[1] + down * frame.m[2], vertex.y + back * frame.m[4] + down * frame.m[5],
                      vertex.z + back * frame.m[7] + down * frame.m[8]};
    Human_MoveTo(h, &place);
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Matrix_ToAngles(frame, &alpha, &beta, &gamma);
    Human_SetHeading(h, gamma);
    if (kneel) {
        h->ePose = 1;
        SWeapon_Play(soldier, SOLDIERKIND_KNEEL_LOWERBODY);
        SWeapon_Blend(soldier, SOLDIERKIND_STATIONARY_GUN);
        soldier->pWeaponLayerHandler = HumanSoldier_WeaponIdle;
    } else {
        HumanSoldier_SetFullBody(soldier);
        SWeapon_Play(soldier, SOLDIERKIND_STATIONARY_GUN);
    }
    if (HumanView* view = reinterpret_cast<HumanView*>(h->pHumanView)) {
        HumanView_SetObjectAngles(view, 0.0f, 0.0f);
    }
    h->isLockOrientation = 1;
    Human_Attach(h, gun, &place, &h->bone.model.orientation);
    SWeapon_Stationary(soldier);
    StateRecord_SetHandler(record, SWeapon_GunUpdate);
}

// --- Activation animation (86) and alarm (100) ---------------------------------------------------
void SWeapon_ActivationUpdate(StateRecord*, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    if (SWeapon_MainDone(soldier)) HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
}

void SWeapon_ActivationEnter(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    SWeapon_Play(soldier, SOLDIERKIND_ACTIVATION);
    SWeapon_Moving(soldier);
    StateRecord_SetHandler(record, SWeapon_ActivationUpdate);
}

void SWeapon_AlarmUpdate(StateRecord*, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    if (!SWeapon_MainDone(soldier)) return;
    HumanSoldier_DropFullBody(soldier);
    HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
}

void SWeapon_AlarmEnter(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    SWeapon_Play(soldier, SOLDIERKIND_ALARM);
    HumanSoldier_SetFullBody(soldier);
    SWeapon_Moving(soldier);
    StateRecord_SetHandler(record, SWeapon_AlarmUpdate);
}

}  // namespace

// HumanSoldierWeapon_FillStates: the enter handlers of the action states.
void HumanSoldierWeapon_FillStates(StateRecordFn* enter) {
    enter[SOLDIERKIND_THROW] = SWeapon_ThrowEnter;
    enter[SOLDIERKIND_CLOSE_COMBAT] = SWeapon_CloseCombatEnter;
    enter[SOLDIERKIND_NAMED_ANIM] = SWeapon_NamedAnimEnter;
    enter[SOLDIERKIND_STATIONARY_GUN] = SWeapon_GunEnter;
    enter[SOLDIERKIND_ACTIVATION] = SWeapon_ActivationEnter;
    enter[SOLDIERKIND_ALARM] = SWeapon_AlarmEnter;
}

/*
=============
SoldierWeapon_FindNamedAnim

The animation of the brain's play-animation name for the held weapon: the
name with "_" and the weapon's animation name, else with "_" and its class
word, else the name alone. None without a brain, a held weapon whose
animations are made for this model, or a model animation of those names.
=============
*/
AnimRecord* SoldierWeapon_FindNamedAnim(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    WeaponHandler* handler = h->pWeaponHandler;
    if (brain == nullptr || handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr ||
        HumanAnim_GetWeaponAnimTable(&h->bone, handler) == nullptr || h->bone.boneTree == nullptr) {
        return nullptr;
    }
    const WeaponType* weapon = handler->active->weapon;
    char base[sizeof(brain->szAnimationName) + 1];
    std::snprintf(base, sizeof(base), "%.*s", int(sizeof(brain->szAnimationName)), brain->szAnimationName);
    if (base[0] == '\0') return nullptr;
    char typeName[sizeof(weapon->animationName)];
    std::snprintf(typeName, sizeof(typeName), "%.*s", int(sizeof(typeName) - 1), weapon->animationName);
    const int32_t cls = weapon->weaponClass;
    const char* classWord = cls >= 0 && cls <= 2 ? WeaponType_GetClassWord(cls) : "";
    char names[3][sizeof(base) + sizeof(typeName) + 1];
    std::snprintf(names[0], sizeof(names[0]), "%s_%s", base, typeName);
    std::snprintf(names[1], sizeof(names[1]), "%s_%s", base, classWord != nullptr ? classWord : "");
    std::snprintf(names[2], sizeof(names[2]), "%s", base);
    for (const char* name : names) {
        if (AnimRecord* animation = ModelRes_FindAnim(h->bone.boneTree, name)) return animation;
    }
    return nullptr;
}

// SoldierWeapon_KneelsAtGun: whether the graph node the brain stands on asks to kneel at a gun.
bool SoldierWeapon_KneelsAtGun(HumanSoldier* soldier) {
    HumanAI* brain = HumanSoldier_BrainOf(soldier);
    if (brain == nullptr) return false;
    const GraphNodeRecord* node = HumanAI_GetGraphNode(brain, brain->nCurrentNodeIndex);
    const uint32_t kneel = NodeCriteria_Find(SOLDIERWEAPON_KNEEL_CRITERIA);
    return node != nullptr && kneel != 0 && (uint32_t(node->criteria) & kneel) != 0;
}

void SoldierWeapon_SetGrenadeThrowFinder(SoldierGrenadeThrowFinder finder) { sweapon_throwFinder = finder; }
