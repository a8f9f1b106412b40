// HumanSoldier movement and posture: the body states in which an AI soldier
// stands, turns, walks, runs, strafes, rolls, kneels, lies, falls and fires
// or reloads while lying. Each state is an enter handler that sets the pose,
// the animation and the movement switches and installs its update; the
// updates move the body and test their transition lists, in order, against
// the step's signal word. The AI reaches these states only through the
// control channels that HumanSoldier_ReadChannels turns into signal bits.
#include <cctype>
#include <cstring>

#include "ai/humanai.h"
#include "core/core.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humansoldier.h"
#include "humans/staterecord.h"
#include "render/anim.h"
#include "sound/sounddef.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/animcontroller.h"
#include "world/gamematerial.h"

namespace {

// --- Speeds, headings and blends ----------------------------------------------------------
// World units per step (4096 a metre, 30 steps a second).
constexpr float HSMOVE_SPEED_RUN = 458.752f;       // 3.36 m/s
constexpr float HSMOVE_SPEED_STRAFE = 267.60532f;  // 1.96 m/s
constexpr float HSMOVE_SPEED_WALK = 204.8f;        // 1.5 m/s
constexpr float HSMOVE_SPEED_ROLL = 382.29333f;    // 2.8 m/s
// Headings relative to the body's facing.
constexpr float HSMOVE_HEADING_FORWARD = 0.0f;
constexpr float HSMOVE_HEADING_LEFT = 1.5707964f;
constexpr float HSMOVE_HEADING_RIGHT = -1.5707964f;
constexpr float HSMOVE_HEADING_BACK = 3.1415927f;
// Cross-fades into standing (when the brain asks for a smooth stand) and into the turn.
constexpr float HSMOVE_SMOOTH_STAND_BLEND = 0.5f;
constexpr float HSMOVE_TURN_BLEND = 0.5f;
// The lie-to-stand animation plays at this many times the base step.
constexpr int32_t HSMOVE_GET_UP_SPEED = 2;
// Channel the lying fire reads directly.
constexpr int HSMOVE_CHANNEL_FIRE = SOLDIER_CHANNEL_FIRE;
// Weapon classes whose run and walk may play full body, and their words.
constexpr int32_t HSMOVE_CLASS_RIFLE = 0;
constexpr int32_t HSMOVE_CLASS_PISTOL = 1;
constexpr int32_t HSMOVE_CLASS_SHOTGUN = 2;
constexpr int32_t HSMOVE_CLASS_KNIFE = 3;
// Weapon animation table entries the full-body test reads.
constexpr int32_t HSMOVE_ENTRY_WALK_FULL = 3;  // "civilian_walk"
constexpr int32_t HSMOVE_ENTRY_RUN_FULL = 4;   // "stand_run_fwd_full"

// The death kind each posture falls into when killed in these states.
constexpr int32_t HSMOVE_KIND_DIE_LYING = 45;
constexpr int32_t HSMOVE_KIND_DIE_KNEELING = 55;
constexpr int32_t HSMOVE_KIND_DIE_STANDING = 71;

// Poses of ePose.
constexpr int32_t HSMOVE_POSE_STAND = 0;
constexpr int32_t HSMOVE_POSE_KNEEL = 1;
constexpr int32_t HSMOVE_POSE_LIE = 2;

// --- Small helpers --------------------------------------------------------------------------

Human* HSMove_Human(QTask* task) { return &HumanSoldier_Of(task)->human; }

// Changes state; every caller returns at once, the new state's update runs in the next step.
void HSMove_Go(StateRecord* record, QTask* task, int32_t kind) { StateRecord_SetState(record, task, kind); }

// Stationary: the animation alone holds the body in place this step and the next ones.
void HSMove_Stationary(Human* h) {
    h->isDisableDeltaTranslation = 1;
    h->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
}
// Moving: the update writes the step's movement every step.
void HSMove_Moving(Human* h) { h->isDisableDeltaTranslation = 0; }

// Plays a kind on the main controller from its start. A body whose model is
// not a skinned skeleton has no controllers: its states still change, it
// just shows nothing (the human deletes itself at its next run).
void HSMove_Play(Human* h, int32_t kind, float blend = 0.0f) {
    if (h->anim.pMainAnimController == nullptr) {
        return;
    }
    HumanAnim_PlayWeaponAnim(kind, h, 0.0f, blend);
}

// Full body and its drop are the soldier's own (the weapon layer and the hit states use them too).
void HSMove_FullBody(HumanSoldier* s) { HumanSoldier_SetFullBody(s); }
void HSMove_DropFullBody(HumanSoldier* s) { HumanSoldier_DropFullBody(s); }

// The step's movement at a speed and heading; the run, strafe and walk speeds follow the brain's factor.
void HSMove_Drive(HumanSoldier* s, float speed, float heading) { Human_SetDeltaFromHeading(&s->human, speed, heading); }
void HSMove_DriveScaled(HumanSoldier* s, float speed, float heading) {
    HSMove_Drive(s, speed * s->vMoveSpeedFactor, heading);
}

// The brain asks for a smooth stand (a soldier without a brain stands at once).
bool HSMove_IsSmoothStand(Human* h) {
    const HumanAI* brain = HumanAI_FromTask(h->pHumanAI);
    return brain != nullptr && brain->isSmoothStand != 0;
}

// Case-insensitive "contains" (animation names are looked up lower-cased).
bool HSMove_Contains(const char* text, const char* word) {
    if (text == nullptr || word == nullptr || word[0] == '\0') {
        return false;
    }
    const size_t n = std::strlen(word);
    for (const char* p = text; *p != '\0'; ++p) {
        size_t i = 0;
        while (i < n && p[i] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(word[i]))) {
            ++i;
        }
        if (i == n) {
            return true;
        }
    }
    return false;
}

// The word a weapon class's animations carry; NULL for classes that never run full body.
const char* HSMove_ClassWord(int32_t weaponClass) {
    switch (weaponClass) {
        case HSMOVE_CLASS_RIFLE:
        case HSMOVE_CLASS_SHOTGUN:
            return "rifle";
        case HSMOVE_CLASS_PISTOL:
            return "pistol";
        case HSMOVE_CLASS_KNIFE:
            return "knife";
        default:
            return nullptr;
    }
}

/*
=============
HSMove_HasFullBodyAnim

Whether the held weapon's animation set for this soldier's model holds, in
the given entry, an animation made for that weapon: its name carries the
weapon class's word or the weapon's own animation name. An entry that fell
back to a generic animation (the plain action name or "stand_lowerbody")
carries neither, and the soldier keeps a separate upper-body layer.
=============
*/
bool HSMove_HasFullBodyAnim(Human* h, int32_t entry) {
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr) {
        return false;
    }
    const WeaponType* weapon = handler->active->weapon;
    const char* word = HSMove_ClassWord(weapon->weaponClass);
    if (word == nullptr) {
        return false;
    }
    // The name field is filled by the definition loader; an unterminated one is not read.
    const bool named = std::memchr(weapon->animationName, '\0', sizeof(weapon->animationName)) != nullptr;
    const AnimRecord* animation = WeaponTypeAnim_GetEntry(HumanAnim_GetWeaponAnimTable(&h->bone, handler), entry);
    if (animation == nullptr || animation->name == nullptr) {
        return false;
    }
    return HSMove_Contains(animation->name, word) ||
           (named && HSMove_Contains(animation->name, weapon->animationName));
}

/*
=============
HSMove_StandCommon

The head of every standing transition list: the ground, the harm states,
the postures and the actions. True when the state changed.
=============
*/
bool HSMove_StandCommon(StateRecord* r, QTask* task) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_STANDING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CROUCH | SOLDIER_SIGNAL_NOROOM)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND_TO_KNEEL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND_TO_LIE);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GRENADE)) {
        HSMove_Go(r, task, SOLDIERKIND_THROW);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ANIM)) {
        HSMove_Go(r, task, SOLDIERKIND_NAMED_ANIM);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CLOSE)) {
        HSMove_Go(r, task, SOLDIERKIND_CLOSE_COMBAT);
    } else {
        return false;
    }
    return true;
}

/*
=============
HSMove_MoveCommon

The head of the moving states' lists: ground, harm, kneel (CROUCH only: a
runner under a low roof keeps running until it stops) and lie. True when
the state changed.
=============
*/
bool HSMove_MoveCommon(StateRecord* r, QTask* task) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_STANDING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CROUCH)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND_TO_KNEEL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND_TO_LIE);
    } else {
        return false;
    }
    return true;
}

// --- Stand (kinds 0 and 102) and turn (1) -------------------------------------------------------

/*
=============
HSMove_StandRelaxedUpdate

Standing at ease: every command of the brain starts from here.
=============
*/
void HSMove_StandRelaxedUpdate(StateRecord* r, QTask* task) {
    if (HSMove_StandCommon(r, task)) return;
    int32_t next = -1;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_TURN)) {
        next = SOLDIERKIND_TURN;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ALARM)) {
        next = SOLDIERKIND_ALARM;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) {
        next = SOLDIERKIND_STRAFE_LEFT;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) {
        next = SOLDIERKIND_STRAFE_RIGHT;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) {
        next = SOLDIERKIND_RUN_BACKWARD;
    } else if (HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_FWD)) {
        next = SOLDIERKIND_COMBAT_RUN;
    } else if (HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_WALK | SOLDIER_SIGNAL_FWD)) {
        next = SOLDIERKIND_WALK;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) {
        next = SOLDIERKIND_RUN;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ROLLL)) {
        next = SOLDIERKIND_ROLL_LEFT;
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ROLLR)) {
        next = SOLDIERKIND_ROLL_RIGHT;
    }
    if (next >= 0) HSMove_Go(r, task, next);
}

/*
=============
HSMove_StandCombatUpdate

Standing with the weapon ready: only the combat moves; losing READY goes
back through kind 0, whose enter picks the relaxed update.
=============
*/
void HSMove_StandCombatUpdate(StateRecord* r, QTask* task) {
    if (HSMove_StandCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ALARM)) {
        HSMove_Go(r, task, SOLDIERKIND_ALARM);
    } else if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_READY)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) {
        HSMove_Go(r, task, SOLDIERKIND_COMBAT_RUN);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_LEFT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_RIGHT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) {
        HSMove_Go(r, task, SOLDIERKIND_RUN_BACKWARD);
    }
}

/*
=============
HSMove_StandEnter

Kinds 0 and 102. With READY the legs stand while the upper body holds the
weapon (the combat update); else the relaxed stand, faded in over half a
second when the brain asks for a smooth stand.
=============
*/
void HSMove_StandEnter(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, false);
    HSMove_DropFullBody(s);
    HSMove_Stationary(h);
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_READY)) {
        HSMove_Play(h, SOLDIERKIND_TENSE_LOWERBODY);
        StateRecord_SetHandler(r, HSMove_StandCombatUpdate);
    } else {
        HSMove_Play(h, SOLDIERKIND_STAND, HSMove_IsSmoothStand(h) ? HSMOVE_SMOOTH_STAND_BLEND : 0.0f);
        StateRecord_SetHandler(r, HSMove_StandRelaxedUpdate);
    }
}

// Turning on the spot; the brain turns the body through channel 0 meanwhile.
void HSMove_TurnUpdate(StateRecord* r, QTask* task) {
    if (HSMove_StandCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_READY)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    } else if (HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_WALK | SOLDIER_SIGNAL_FWD)) {
        HSMove_Go(r, task, SOLDIERKIND_WALK);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) {
        HSMove_Go(r, task, SOLDIERKIND_RUN);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_LEFT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_RIGHT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) {
        HSMove_Go(r, task, SOLDIERKIND_RUN_BACKWARD);
    } else if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_TURN)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

void HSMove_TurnEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, false);
    HSMove_Play(h, SOLDIERKIND_TURN, HSMOVE_TURN_BLEND);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_TurnUpdate);
}

// --- Running, walking, strafing ------------------------------------------------------------------

// Kind 3: one step of a panic run at full speed whatever the brain's factor, then a run or a walk.
void HSMove_PanicRunUpdate(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    HSMove_Drive(s, HSMOVE_SPEED_RUN, HSMOVE_HEADING_FORWARD);
    if (HSMove_MoveCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GRENADE)) {
        HSMove_Go(r, task, SOLDIERKIND_THROW);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_WALK)) {
        HSMove_Go(r, task, SOLDIERKIND_WALK);
    } else {
        HSMove_Go(r, task, SOLDIERKIND_RUN);
    }
}

void HSMove_PanicRunEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, true);
    HSMove_Play(h, SOLDIERKIND_PANIC_RUN);
    HSMove_Moving(h);
    StateRecord_SetHandler(r, HSMove_PanicRunUpdate);
}

// The next kind of a relaxed run (kind 5); -1 stays.
int32_t HSMove_RunNext(const StateRecord* r) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) return SOLDIERKIND_FALL;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) return SOLDIERKIND_HIT;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) return HSMOVE_KIND_DIE_STANDING;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CROUCH)) return SOLDIERKIND_STAND_TO_KNEEL;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) return SOLDIERKIND_STAND_TO_LIE;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GRENADE)) return SOLDIERKIND_THROW;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_READY)) return SOLDIERKIND_COMBAT_RUN;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_WALK)) return SOLDIERKIND_WALK;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) return SOLDIERKIND_STRAFE_LEFT;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) return SOLDIERKIND_STRAFE_RIGHT;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) return SOLDIERKIND_RUN_BACKWARD;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) return -1;
    return SOLDIERKIND_STAND;
}

// The next kind of a walk (kind 6); -1 stays.
int32_t HSMove_WalkNext(const StateRecord* r) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) return SOLDIERKIND_FALL;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) return SOLDIERKIND_HIT;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) return HSMOVE_KIND_DIE_STANDING;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CROUCH)) return SOLDIERKIND_STAND_TO_KNEEL;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) return SOLDIERKIND_STAND_TO_LIE;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GRENADE)) return SOLDIERKIND_THROW;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) return SOLDIERKIND_STRAFE_LEFT;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) return SOLDIERKIND_STRAFE_RIGHT;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) return SOLDIERKIND_RUN_BACKWARD;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_READY)) return SOLDIERKIND_COMBAT_RUN;
    if (HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_FWD | SOLDIER_SIGNAL_WALK)) return -1;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) return SOLDIERKIND_RUN;
    return SOLDIERKIND_STAND;
}

/*
=============
HSMove_RunUpdate

Kind 5. The step's movement is set before the list, so a runner whose
FWD drops stops within this same step: the stand's enter clears it again.
A full-body run lets go of the full-body flag before any change, so the
next state starts with the weapon layer free.
=============
*/
void HSMove_RunUpdate(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    HSMove_DriveScaled(s, HSMOVE_SPEED_RUN, HSMOVE_HEADING_FORWARD);
    const int32_t next = HSMove_RunNext(r);
    if (next >= 0) {
        HSMove_DropFullBody(s);
        HSMove_Go(r, task, next);
    }
}

/*
=============
HSMove_RunEnter

Kind 5. The run is played full body (kind 4) when the held weapon has a
full-body run made for it; else kind 5 plays and the weapon layer keeps the
upper body.
=============
*/
void HSMove_RunEnter(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, true);
    HSMove_DropFullBody(s);
    HSMove_Moving(h);
    if (HSMove_HasFullBodyAnim(h, HSMOVE_ENTRY_RUN_FULL)) {
        HSMove_Play(h, SOLDIERKIND_RUN_FULL);
        HSMove_FullBody(s);
    } else {
        HSMove_Play(h, SOLDIERKIND_RUN);
    }
    StateRecord_SetHandler(r, HSMove_RunUpdate);
}

// Kind 6, as the run with the walk speed and its own list.
void HSMove_WalkUpdate(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    HSMove_DriveScaled(s, HSMOVE_SPEED_WALK, HSMOVE_HEADING_FORWARD);
    const int32_t next = HSMove_WalkNext(r);
    if (next >= 0) {
        HSMove_DropFullBody(s);
        HSMove_Go(r, task, next);
    }
}

// Kind 6: the walk animation is kind 7's; full body when the weapon has a walk made for it.
void HSMove_WalkEnter(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    if (HSMove_HasFullBodyAnim(h, HSMOVE_ENTRY_WALK_FULL)) {
        HSMove_FullBody(s);
    } else {
        HSMove_DropFullBody(s);
    }
    HSMove_Play(h, SOLDIERKIND_WALK_ANIM);
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, false);
    HSMove_Moving(h);
    StateRecord_SetHandler(r, HSMove_WalkUpdate);
}

// Kind 23: running forward in the combat stance.
void HSMove_CombatRunUpdate(StateRecord* r, QTask* task) {
    HSMove_DriveScaled(HumanSoldier_Of(task), HSMOVE_SPEED_RUN, HSMOVE_HEADING_FORWARD);
    if (HSMove_MoveCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ALARM)) {
        HSMove_Go(r, task, SOLDIERKIND_ALARM);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_LEFT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_RIGHT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) {
        HSMove_Go(r, task, SOLDIERKIND_RUN_BACKWARD);
    } else if (!HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_FWD | SOLDIER_SIGNAL_READY)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

// Kind 24: strafing left; a roll left is only taken from a ready strafe.
void HSMove_StrafeLeftUpdate(StateRecord* r, QTask* task) {
    HSMove_DriveScaled(HumanSoldier_Of(task), HSMOVE_SPEED_STRAFE, HSMOVE_HEADING_LEFT);
    if (HSMove_MoveCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) {
        HSMove_Go(r, task, SOLDIERKIND_RUN_BACKWARD);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) {
        HSMove_Go(r, task, SOLDIERKIND_COMBAT_RUN);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_RIGHT);
    } else if (HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_LEFT | SOLDIER_SIGNAL_READY)) {
        if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ROLLL)) HSMove_Go(r, task, SOLDIERKIND_ROLL_LEFT);
    } else {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

// Kind 25: strafing right; a roll right is only taken from a ready strafe.
void HSMove_StrafeRightUpdate(StateRecord* r, QTask* task) {
    HSMove_DriveScaled(HumanSoldier_Of(task), HSMOVE_SPEED_STRAFE, HSMOVE_HEADING_RIGHT);
    if (HSMove_MoveCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_LEFT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) {
        HSMove_Go(r, task, SOLDIERKIND_COMBAT_RUN);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_BACK)) {
        HSMove_Go(r, task, SOLDIERKIND_RUN_BACKWARD);
    } else if (HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_RIGHT | SOLDIER_SIGNAL_READY)) {
        if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ROLLR)) HSMove_Go(r, task, SOLDIERKIND_ROLL_RIGHT);
    } else {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

// Kind 26: running backward, weapon ready.
void HSMove_RunBackUpdate(StateRecord* r, QTask* task) {
    HSMove_DriveScaled(HumanSoldier_Of(task), HSMOVE_SPEED_RUN, HSMOVE_HEADING_BACK);
    if (HSMove_MoveCommon(r, task)) return;
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LEFT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_LEFT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FWD)) {
        HSMove_Go(r, task, SOLDIERKIND_COMBAT_RUN);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RIGHT)) {
        HSMove_Go(r, task, SOLDIERKIND_STRAFE_RIGHT);
    } else if (!HumanSoldier_HasAllSignals(r, SOLDIER_SIGNAL_BACK | SOLDIER_SIGNAL_READY)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

// Kinds 23 to 26 share their enter: running pose, own animation, moving.
void HSMove_CombatMoveEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    const int32_t kind = r->nStateState;
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, true);
    HSMove_Play(h, kind);
    HSMove_Moving(h);
    switch (kind) {
        case SOLDIERKIND_COMBAT_RUN:
            StateRecord_SetHandler(r, HSMove_CombatRunUpdate);
            break;
        case SOLDIERKIND_STRAFE_LEFT:
            StateRecord_SetHandler(r, HSMove_StrafeLeftUpdate);
            break;
        case SOLDIERKIND_STRAFE_RIGHT:
            StateRecord_SetHandler(r, HSMove_StrafeRightUpdate);
            break;
        default:
            StateRecord_SetHandler(r, HSMove_RunBackUpdate);
            break;
    }
}

// --- Rolls ----------------------------------------------------------------------------------------

/*
=============
HSMove_RollUpdate

Kinds 8, 9, 30, 31. A roll is not stopped by a hit: only the ground, death
and the end of the animation count. It ends kneeling with the weapon layer
given back.
=============
*/
void HSMove_RollUpdate(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    const int32_t kind = r->nStateState;
    const bool left = kind == SOLDIERKIND_ROLL_LEFT || kind == SOLDIERKIND_KNEEL_ROLL_LEFT;
    HSMove_Drive(s, HSMOVE_SPEED_ROLL, left ? HSMOVE_HEADING_LEFT : HSMOVE_HEADING_RIGHT);
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_KNEELING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_DONE)) {
        HSMove_DropFullBody(s);
        HSMove_Go(r, task, SOLDIERKIND_KNEEL);
    }
}

void HSMove_RollEnter(StateRecord* r, QTask* task) {
    HumanSoldier* s = HumanSoldier_Of(task);
    Human* h = &s->human;
    h->ePose = HSMOVE_POSE_KNEEL;
    HSMove_FullBody(s);
    HSMove_Play(h, r->nStateState);
    HSMove_Moving(h);
    StateRecord_SetHandler(r, HSMove_RollUpdate);
}

// --- Kneeling ------------------------------------------------------------------------------------

// Kinds 19 and 20: down to the knee, or up from it.
void HSMove_KneelChangeUpdate(StateRecord* r, QTask* task) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_KNEELING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_DONE)) {
        HSMove_Go(r, task, r->nStateState == SOLDIERKIND_STAND_TO_KNEEL ? SOLDIERKIND_KNEEL : SOLDIERKIND_STAND);
    }
}

void HSMove_KneelChangeEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, false);
    HSMove_Play(h, r->nStateState);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_KneelChangeUpdate);
}

/*
=============
HSMove_KneelUpdate

Kind 27. The soldier kneels while CROUCH is held or there is no room to
stand; any movement command stands it up first (kind 20).
=============
*/
void HSMove_KneelUpdate(StateRecord* r, QTask* task) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_KNEELING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TO_LIE);
    } else if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CROUCH | SOLDIER_SIGNAL_NOROOM)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TO_STAND);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_TURN)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TURN);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_MOVE)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TO_STAND);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ROLLL)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_ROLL_LEFT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_ROLLR)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_ROLL_RIGHT);
    }
}

// Kind 27 plays the kneeling lower-body pose (kind 28); its own slot is not used.
void HSMove_KneelEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_KNEEL;
    HSMove_Play(h, SOLDIERKIND_KNEEL_LOWERBODY);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_KneelUpdate);
}

// Kind 29: turning while kneeling.
void HSMove_KneelTurnUpdate(StateRecord* r, QTask* task) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_KNEELING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TO_LIE);
    } else if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_CROUCH | SOLDIER_SIGNAL_NOROOM)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TO_STAND);
    } else if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_TURN)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_MOVE)) {
        HSMove_Go(r, task, SOLDIERKIND_KNEEL_TO_STAND);
    }
}

void HSMove_KneelTurnEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_KNEEL;
    HSMove_Play(h, SOLDIERKIND_KNEEL_TURN);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_KneelTurnUpdate);
}

// --- Lying ----------------------------------------------------------------------------------------

// Kinds 21 and 35: getting down to lie (from standing, from kneeling).
void HSMove_GetDownUpdate(StateRecord* r, QTask* task) {
    const bool fromKneel = r->nStateState == SOLDIERKIND_KNEEL_TO_LIE;
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, fromKneel ? HSMOVE_KIND_DIE_KNEELING : HSMOVE_KIND_DIE_LYING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_DONE)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE);
    }
}

// Kind 22: getting up from lying, the animation at double speed.
void HSMove_GetUpUpdate(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    if (h->anim.pMainAnimController != nullptr) {
        h->anim.pMainAnimController->step = HSMOVE_GET_UP_SPEED * AnimController_GetBaseStep();
    }
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_LYING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_DONE)) {
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

// Kinds 21 and 22: lying pose, own animation, stationary.
void HSMove_LieChangeEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    const int32_t kind = r->nStateState;
    h->ePose = HSMOVE_POSE_LIE;
    HSMove_Play(h, kind);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, kind == SOLDIERKIND_LIE_TO_STAND ? HSMove_GetUpUpdate : HSMove_GetDownUpdate);
}

// Kind 35: from kneeling down to lying (kneeling pose until it lies).
void HSMove_KneelToLieEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_KNEEL;
    HSMove_Play(h, SOLDIERKIND_KNEEL_TO_LIE);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_GetDownUpdate);
}

/*
=============
HSMove_LieUpdate

Kind 36. Lying lasts while LIE is held; fire and reload have lying states
of their own.
=============
*/
void HSMove_LieUpdate(StateRecord* r, QTask* task) {
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_LYING);
    } else if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_LIE)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE_TO_STAND);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FIRE)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE_FIRE);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_RELOAD)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE_RELOAD);
    }
}

// Kind 36: the lying animation on the main body alone; the movement switches stay as they were.
void HSMove_LieEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_LIE;
    HumanAnim_ReleaseUpperBody(h, 0.0f);
    HSMove_Play(h, SOLDIERKIND_LIE);
    StateRecord_SetHandler(r, HSMove_LieUpdate);
}

/*
=============
HSMove_LieFireUpdate

Kind 37. The trigger is pulled every step while channel 6 holds, even
after the fire animation ended (the step releases it again each time);
back to lying once the animation is done and FIRE is clear.
=============
*/
void HSMove_LieFireUpdate(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_LYING);
        return;
    }
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
        return;
    }
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE_HIT);
        return;
    }
    if (h->avChannel[HSMOVE_CHANNEL_FIRE] != 0.0f && h->pWeaponHandler != nullptr) {
        WeaponHandler_Fire(h->pWeaponHandler, 0);
    }
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_DONE) && !HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_FIRE)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE);
    }
}

void HSMove_LieFireEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    HSMove_Play(h, SOLDIERKIND_LIE_FIRE);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_LieFireUpdate);
}

// Kind 38: the reload happens when the lying reload animation ends.
void HSMove_LieReloadUpdate(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    if (!HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Go(r, task, SOLDIERKIND_FALL);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_LIE_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_LYING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_DONE)) {
        if (h->pWeaponHandler != nullptr) {
            WeaponHandler_Reload(h->pWeaponHandler);
        }
        HSMove_Go(r, task, SOLDIERKIND_LIE);
    }
}

void HSMove_LieReloadEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    HSMove_Play(h, SOLDIERKIND_LIE_RELOAD);
    HSMove_Stationary(h);
    StateRecord_SetHandler(r, HSMove_LieReloadUpdate);
}

// --- Fall ---------------------------------------------------------------------------------------------

/*
=============
HSMove_Land

The landing sound of the ground's game material, placed where the last
ground probe met the ground, under the level's free-standing sound parent.
=============
*/
void HSMove_Land(Human* h) {
    const GameMaterial* material = static_cast<const GameMaterial*>(h->groundProbe.material);
    if (material == nullptr || material->landSound[0] == '\0') {
        return;
    }
    QTask* parent = Core_GetEffectsParent();
    if (parent == nullptr) {
        return;
    }
    if (QTask* sound = SoundDef_CreateInstance(material->landSound, parent)) {
        SoundDef_SetPosition(sound, &h->groundProbe.hitPoint);
    }
}

/*
=============
HSMove_FallUpdate

Kind 39. Air drag and gravity on the fall speed every step (a horizontal
100 units a step becomes 99, a vertical 0 becomes -83.89); on landing the
speed is dropped and the soldier stands.
=============
*/
void HSMove_FallUpdate(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    Human_ApplyFallGravity(h);
    if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_HIT)) {
        HSMove_Go(r, task, SOLDIERKIND_HIT);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_KILLED)) {
        HSMove_Go(r, task, HSMOVE_KIND_DIE_STANDING);
    } else if (HumanSoldier_HasSignal(r, SOLDIER_SIGNAL_GROUND)) {
        HSMove_Land(h);
        h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
        HSMove_Go(r, task, SOLDIERKIND_STAND);
    }
}

/*
=============
HSMove_FallEnter

Kind 39: the fall carries on at the speed the body last moved at. The
movement a state wrote before it found no ground is dropped, else the step
that starts the fall would move the body twice (that movement and the same
speed again through tSpeed).
=============
*/
void HSMove_FallEnter(StateRecord* r, QTask* task) {
    Human* h = HSMove_Human(task);
    h->ePose = HSMOVE_POSE_STAND;
    Human_SetRunFlag(h, false);
    HSMove_Play(h, SOLDIERKIND_FALL);
    h->tSpeed = h->tTotalSpeed;
    h->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
    HSMove_Moving(h);
    StateRecord_SetHandler(r, HSMove_FallUpdate);
}

}  // namespace

/*
=============
HumanSoldierMove_FillStates

Puts the enter handlers of the movement and posture kinds into the
soldier's enter table (153 entries, filled once at registration).
=============
*/
void HumanSoldierMove_FillStates(StateRecordFn* enter) {
    enter[SOLDIERKIND_STAND] = HSMove_StandEnter;
    enter[SOLDIERKIND_STAND2] = HSMove_StandEnter;
    enter[SOLDIERKIND_TURN] = HSMove_TurnEnter;
    enter[SOLDIERKIND_PANIC_RUN] = HSMove_PanicRunEnter;
    enter[SOLDIERKIND_RUN] = HSMove_RunEnter;
    enter[SOLDIERKIND_WALK] = HSMove_WalkEnter;
    enter[SOLDIERKIND_ROLL_LEFT] = HSMove_RollEnter;
    enter[SOLDIERKIND_ROLL_RIGHT] = HSMove_RollEnter;
    enter[SOLDIERKIND_KNEEL_ROLL_LEFT] = HSMove_RollEnter;
    enter[SOLDIERKIND_KNEEL_ROLL_RIGHT] = HSMove_RollEnter;
    enter[SOLDIERKIND_STAND_TO_KNEEL] = HSMove_KneelChangeEnter;
    enter[SOLDIERKIND_KNEEL_TO_STAND] = HSMove_KneelChangeEnter;
    enter[SOLDIERKIND_STAND_TO_LIE] = HSMove_LieChangeEnter;
    enter[SOLDIERKIND_LIE_TO_STAND] = HSMove_LieChangeEnter;
    enter[SOLDIERKIND_COMBAT_RUN] = HSMove_CombatMoveEnter;
    enter[SOLDIERKIND_STRAFE_LEFT] = HSMove_CombatMoveEnter;
    enter[SOLDIERKIND_STRAFE_RIGHT] = HSMove_CombatMoveEnter;
    enter[SOLDIERKIND_RUN_BACKWARD] = HSMove_CombatMoveEnter;
    enter[SOLDIERKIND_KNEEL] = HSMove_KneelEnter;
    enter[SOLDIERKIND_KNEEL_TURN] = HSMove_KneelTurnEnter;
    enter[SOLDIERKIND_KNEEL_TO_LIE] = HSMove_KneelToLieEnter;
    enter[SOLDIERKIND_LIE] = HSMove_LieEnter;
    enter[SOLDIERKIND_LIE_FIRE] = HSMove_LieFireEnter;
    enter[SOLDIERKIND_LIE_RELOAD] = HSMove_LieReloadEnter;
    enter[SOLDIERKIND_FALL] = HSMove_FallEnter;
}
