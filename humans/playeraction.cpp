// Humans: the player's weapon-handling machine (Action). See playeraction.h.
#include "humans/playeraction.h"

#include <cstring>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "menus/actionmenu.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/playeractivation.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "sound/sounddef.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/animstream.h"

namespace {

// A first-person animation that the held weapon has no animation for lasts
// this long (0.5 s), so that the machine still moves on.
constexpr int32_t HPACTION_STANDIN_ANIM_TICKS = 2400;
constexpr int32_t HPACTION_TICKS_PER_SECOND = 4800;
// The firing animation starts at a random time of 0 to 0.175 s.
constexpr float HPACTION_FIRE_START_SPREAD = 0.175f;
// Upper-body cross-fades.
constexpr float HPACTION_FADE = 0.2f;
constexpr float HPACTION_BUSY_FADE = 0.4f;
// AIEVENT_HANDLEWEAPON and its flags.
constexpr int32_t HPACTION_AIEVENT_HANDLEWEAPON = 44;
constexpr int32_t HPACTION_NOISE_FLAGS = 0x442;

// The clock of the first-person animation of one player, and the
// machine's scratch flags: the throw's hold sound started, a change's
// activation request sent.
struct HPActionAnimClock {
    // The player this entry belongs to, matched by address only. Null marks a free entry.
    const HumanPlayer* owner;
    // The animation kind last started. It is -1 until the first HumanPlayer_PlayWeaponAnim, and a
    // negative kind counts as already ended and is not advanced.
    int32_t kind;
    // Kept between 0 and length, and counted upwards even when the visible animation runs
    // backwards, so one end test serves both directions.
    int32_t position;   // ticks
    int32_t length;     // ticks
    // Zero freezes the clock, which is how a held grenade stays at its hold point. The fraction is
    // dropped each time the speed is added to the position.
    float speed;        // ticks a step
    uint8_t holdSound;
    // Lets HPAction_ChangeUpdate, which runs again each step while it waits for the handler to
    // switch, ask for the new weapon only once per change.
    uint8_t activateSent;
};
constexpr int HPACTION_CLOCKS = 8;
// Shared by all players. Entries are handed out on first use by HPAction_Clock, so the code below
// asks for a player's entry each time rather than storing it in the player.
HPActionAnimClock hpaction_clocks[HPACTION_CLOCKS];
// The entry to give away next when the table is full. It moves round the table, so successive
// takeovers hit different entries.
int hpaction_nextClock = 0;

// What the map computer was last opened for: 1 plain, 2 objectives, 3 map, 4 log, and 0 before the
// first opening. One value serves all players.
int32_t hpaction_computerMode = 0;

// Indexed by state number, so the order must stay that of the HPACTION_ states and of
// hpaction_enterTable.
const char* const hpaction_names[HPACTION_COUNT] = {"busy",   "ready",    "fire",     "idle",     "released", "reload",
                                                    "change", "peek",     "computer", "dry fire", "throw"};

// The cast holds only for a task that is a HumanPlayer, with the task at the very start of the
// player. HPAction_Task goes the other way.
HumanPlayer* HPAction_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* HPAction_Task(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
HumanView* HPAction_View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }
WeaponHandler* HPAction_Handler(HumanPlayer* p) { return p->human.pWeaponHandler; }
bool HPAction_Held(const HumanPlayer* p, int32_t channel) { return HPState_Held(&p->human, channel); }
bool HPAction_Pressed(const HumanPlayer* p, int32_t channel) { return HPState_Pressed(&p->human, channel); }

// The clock of a player: its own, else a free or the next one taken over.
HPActionAnimClock* HPAction_Clock(const HumanPlayer* p) {
    // The whole table is searched for the player's own entry before a free one is taken. Joining
    // the two loops could give a player a second entry when a free one comes before its own.
    for (HPActionAnimClock& c : hpaction_clocks) {
        if (c.owner == p) return &c;
    }
    for (HPActionAnimClock& c : hpaction_clocks) {
        if (c.owner == nullptr) {
            c = HPActionAnimClock{p, -1, 0, 0, HPACTION_ANIM_SPEED, 0, 0};
            return &c;
        }
    }
    // All entries have other owners here, so the one at the cursor changes hands. Its former owner
    // gets a fresh entry on its next call, with kind -1, and its animation then reads as ended.
    HPActionAnimClock& c = hpaction_clocks[hpaction_nextClock];
    hpaction_nextClock = (hpaction_nextClock + 1) % HPACTION_CLOCKS;
    c = HPActionAnimClock{p, -1, 0, 0, HPACTION_ANIM_SPEED, 0, 0};
    return &c;
}

// Plays a sound under the human view (the body when there is none).
void HPAction_PlaySound(HumanPlayer* p, const char* name) {
    QTask* parent = p->human.pHumanView != nullptr ? p->human.pHumanView : HPAction_Task(p);
    SoundDef_CreateInstance(name, parent);
    HumanPlayerActionStats* stats = HumanPlayer_GetActionStats();
    stats->sounds++;
    std::snprintf(stats->lastSound, sizeof(stats->lastSound), "%s", name);
}

// The held weapon item's slot info.
bool HPAction_SlotInfo(HumanPlayer* p, int32_t slot, WeaponFireTypeInfo* info) {
    // On failure the info is left untouched. Callers pass a zeroed one and mostly ignore the
    // result, so a missing weapon reads as no ammo type, an empty clip and an empty pool.
    WeaponHandler* handler = HPAction_Handler(p);
    if (handler == nullptr || handler->active == nullptr || handler->active->weapon == nullptr) return false;
    WeaponHandler_GetFireTypeInfo(handler, handler->active, slot, info);
    return true;
}

// Whether a slot of the held weapon fires: its parameter object is of a fire type.
bool HPAction_SlotFires(HumanPlayer* p, int32_t slot) {
    const WeaponType* weapon = HumanPlayer_GetHeldWeapon(p);
    if (weapon == nullptr) return false;
    QTask* object = WeaponType_GetSlotObject(weapon, slot);
    // A slot whose object is a plain WeaponTypeParameters does not fire; an object of another type
    // does. While the parameter type is unregistered the two cannot be told apart and the answer
    // is no.
    return object != nullptr && WeaponTypeParameters_Type != QTASK_TYPE_UNDEFINED && object->type != WeaponTypeParameters_Type;
}

// At most 16 characters are compared. WEAPON_ID_RPG18 has 15, so its terminator is compared too
// and the match is exact; WEAPON_ID_C4BOMB fills all 16, so anything after them is not looked at.
bool HPAction_IsWeapon(const WeaponType* weapon, const char* id) {
    return weapon != nullptr && std::strncmp(weapon->weaponId, id, 16) == 0;
}

// The fire channel of the current fire type.
int32_t HPAction_FireChannel(const HumanPlayer* p) {
    return p->nFireType == 1 ? HPCHANNEL_ALTERNATE_FIRE : HPCHANNEL_FIRE;
}

// The bit is looked for both in this machine's signals and in the movement machine's, so a death
// noted in either one ends a reload loop or a peek.
bool HPAction_Died(const StateRecord* record, const HumanPlayer* p) {
    return ((record->bStateSignal | p->human.State.bStateSignal) & HPASIGNAL_DIED) != 0;
}

// The slot's release pending and the firing state idle.
void HPAction_ReleaseSlot(WeaponHandler* handler, int32_t slot) {
    if (handler == nullptr) return;
    WeaponHandler_SetReleasePending(handler, slot);
    handler->firingState = WEAPONSTATE_IDLE;
}

void HPAction_Reload(HumanPlayer* p) {
    if (WeaponHandler* handler = HPAction_Handler(p)) WeaponHandler_Reload(handler);
    HumanPlayer_MakeWeaponNoise(p, HPACTION_WEAPON_NOISE_RANGE);
}

void HPAction_SetState(StateRecord* record, QTask* task, int32_t state) { StateRecord_SetState(record, task, state); }

// --- State handlers -----------------------------------------------------------------------------
void HPAction_ReadyUpdate(StateRecord* record, QTask* task);
void HPAction_FireUpdate(StateRecord* record, QTask* task);
void HPAction_ReleasedUpdate(StateRecord* record, QTask* task);
void HPAction_DryFireUpdate(StateRecord* record, QTask* task);
void HPAction_ReloadStartUpdate(StateRecord* record, QTask* task);
void HPAction_ReloadLoopUpdate(StateRecord* record, QTask* task);
void HPAction_ReloadEndUpdate(StateRecord* record, QTask* task);
void HPAction_ChangeUpdate(StateRecord* record, QTask* task);
void HPAction_PeekUpdate(StateRecord* record, QTask* task);
void HPAction_ComputerUpdate(StateRecord* record, QTask* task);
void HPAction_ThrowUpdate(StateRecord* record, QTask* task);
void HPAction_IdleUpdate(StateRecord*, QTask*) {}

// Busy: an activity holds the player; the weapon is down.
void HPAction_BusyEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    // Current and requested value are cleared together so that they agree while the weapon is
    // down. HumanPlayer_ActionBusyUpdate then waits for isLockAction to clear.
    p->eCurrentUpperBody = HPUPPER_NONE;
    p->eRequestedUpperBody = HPUPPER_NONE;
    HumanAnim_ReleaseUpperBody(&p->human, HPACTION_BUSY_FADE);
    StateRecord_SetHandler(record, HumanPlayer_ActionBusyUpdate);
}

// The ready state's entry: weapon stance on the body and in first person.
void HPAction_ReadyEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    HumanPlayer_SetUpperBody(p, HPUPPER_READY);
    StateRecord_SetHandler(record, HPAction_ReadyUpdate);
}

/*
HPAction_ReadyUpdate: the hub. Follows the upper body the movement states
ask for, gives up the weapon to an activity, throws away spent single-use
weapons, handles the viewer keys, peeking and the map computer, and turns
the fire, reload, change, activate and drop keys into their states.
*/
void HPAction_ReadyUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    Human* h = &p->human;
    WeaponHandler* handler = HPAction_Handler(p);
    if (p->eCurrentUpperBody != p->eRequestedUpperBody) {
        // Between the two walk values only the value and the changed flag are written.
        // HumanPlayer_SetUpperBody would start the animation again from its beginning at each such
        // switch.
        const bool walkPair = (p->eCurrentUpperBody == HPUPPER_WALK_A || p->eCurrentUpperBody == HPUPPER_WALK_B) &&
                              (p->eRequestedUpperBody == HPUPPER_WALK_A || p->eRequestedUpperBody == HPUPPER_WALK_B);
        if (walkPair) {
            p->eCurrentUpperBody = p->eRequestedUpperBody;
            p->weaponValues[HPWEAPON_UPPERBODY_CHANGED] = 1;
        } else {
            HumanPlayer_SetUpperBody(p, p->eRequestedUpperBody);
        }
    }
    HumanPlayer_SetPrecisionType(p, p->ePrecisionType);
    // Tested before any key is read, so an activity that locks the player wins over a held
    // trigger. The zoom is dropped first because the weapon goes down.
    if (p->isLockAction) {
        HumanPlayer_ResetViewZoom(p);
        HPAction_SetState(record, task, HPACTION_BUSY);
        return;
    }
    WeaponType* held = HumanPlayer_GetHeldWeapon(p);
    if (held != nullptr && (held->weaponClass == WEAPONTYPE_PROXIMITYMINE || HPAction_IsWeapon(held, "WEAPON_ID_RPG18"))) {
        WeaponFireTypeInfo info{};
        HPAction_SlotInfo(p, 0, &info);
        const bool rpg = HPAction_IsWeapon(held, "WEAPON_ID_RPG18");
        // A mine is spent when its pool is empty, whatever its clip says. The RPG18 must have an
        // empty clip as well: with pool 0 and clip 1 it still has its shot and is kept.
        const bool spent = info.pool == 0 && (!rpg || info.clip == 0);
        if (spent || (handler != nullptr && handler->firingState == WEAPONSTATE_GRENADE_EXPIRED)) HumanPlayer_CycleWeapon(p, 1);
    }
    HumanPlayer_ToggleBinoculars(p, 0);
    const bool onGround = (h->State.bStateSignal & HPSIGNAL_ON_GROUND) != 0;
    // Peeking needs the movement machine's ground signal as well as the key. It is tested ahead of
    // the returnWeapon check below, so it stays possible while returnWeapon is set; the zoom is
    // then left as it is.
    if (HPAction_Held(p, HPACHANNEL_PEEK) && onGround) {
        if (p->returnWeapon == nullptr) HumanPlayer_ResetViewZoom(p);
        HPAction_SetState(record, task, HPACTION_PEEK);
        return;
    }
    // HumanPlayer_OpenComputer switches the state itself, so nothing more may be done with the
    // ready state in this step.
    if (HumanPlayer_WantsComputer(p) && onGround) {
        HumanPlayer_OpenComputer(p);
        return;
    }
    // While returnWeapon is set, the fire, reload, change, activate and drop keys are all passed
    // over here.
    if (p->returnWeapon == nullptr) {
        // Asked for again, because the calls above deal with changing weapons and the earlier
        // pointer need not be the weapon in hand any more.
        held = HumanPlayer_GetHeldWeapon(p);
        // For the C4 bomb the activate key becomes a trigger pull by writing the fire channel.
        // This must come before the fire channel is read below. The request flag is cleared at the
        // end of a pass that changes no state.
        if (HPAction_IsWeapon(held, "WEAPON_ID_C4BOMB") && p->weaponValues[HPWEAPON_C4_ACTIVATE] != 0 &&
            h->avChannel[HPCHANNEL_ACTIVATE] > 0.0f) {
            h->avChannel[HPCHANNEL_FIRE] = 1.0f;
        }
        const bool fire = HPAction_Held(p, HPCHANNEL_FIRE);
        const bool alternate = HPAction_Held(p, HPCHANNEL_ALTERNATE_FIRE);
        if (held != nullptr && handler != nullptr && (fire || alternate)) {
            // With both triggers held the alternate one wins. The choice is stored because the
            // fire state, the animation lookup and the release all go by nFireType.
            p->nFireType = alternate ? 1 : 0;
            WeaponFireTypeInfo info{};
            HPAction_SlotInfo(p, p->nFireType, &info);
            // An empty clip with 30 rounds in the pool leads to a reload, and with an empty pool
            // to a dry fire unless ammo is unlimited. A slot without an ammo type skips this test,
            // and so does a shot still in the sent state.
            if (info.ammo != nullptr && info.clip == 0 && handler->firingState != WEAPONSTATE_SENT) {
                const bool dry = info.pool == 0 && !p->isUnlimitedAmmo;
                HPAction_SetState(record, task, dry ? HPACTION_DRY_FIRE : HPACTION_RELOAD);
                return;
            }
            if (HPAction_SlotFires(p, p->nFireType)) {
                if (held->weaponClass == WEAPONTYPE_GRENADE) {
                    // A throw needs an idle handler. The alternate trigger alone starts one only
                    // while no grenade is armed; the main trigger starts one either way.
                    if (handler->busy == 0 && (fire || handler->grenadeArmed == 0)) {
                        HPAction_SetState(record, task, HPACTION_THROW);
                        return;
                    }
                } else if (held->category != WEAPONCATEGORY_BINOCULARS && held->category != WEAPONCATEGORY_THERMOCHEMICAL) {
                    HPAction_SetState(record, task, HPACTION_FIRE);
                    return;
                }
            }
        }
        // The reload key concerns slot 0 only. With a clip size of 30, a clip of 30 is left alone,
        // and a clip of 12 is reloaded only if the pool holds something or ammo is unlimited.
        if (held != nullptr && handler != nullptr && (record->bStateSignal & HPASIGNAL_RELOAD) != 0) {
            WeaponFireTypeInfo info{};
            HPAction_SlotInfo(p, 0, &info);
            if (info.ammo != nullptr && info.clip < info.clipSize && (info.pool > 0 || p->isUnlimitedAmmo)) {
                HPAction_SetState(record, task, HPACTION_RELOAD);
                return;
            }
        }
        if (p->nChangeWeaponID != -1 && WeaponType_GetFromID(p->nChangeWeaponID) == nullptr) {
            p->nChangeWeaponID = -1;  // an id naming no weapon is ignored
        }
        // The id stays set through the change, since HPAction_ChangeUpdate looks the new weapon up
        // by it each step.
        if (p->nChangeWeaponID != -1 && handler != nullptr) {
            HumanPlayer_ResetViewZoom(p);
            HPAction_SetState(record, task, HPACTION_CHANGE);
            return;
        }
        QTask* target = Human_GetActivationTarget(h);
        if (target != nullptr && HPAction_Held(p, HPCHANNEL_ACTIVATE) && ActionMenu_IsSelected(target, 0)) {
            HumanPlayer_ResetViewZoom(p);
            HumanPlayer_ActivateObject(p, target);
        }
        if (HPAction_Pressed(p, HPACHANNEL_DROP)) HumanPlayer_StartDrop(p);
        p->weaponValues[HPWEAPON_C4_ACTIVATE] = 0;
    }
}

// Fire: the trigger is held; the shot itself is made by the player's update.
void HPAction_FireEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    // Makes sure that even a very short pull gives one shot: the first update ignores that the key
    // may already be up. That update is run below in the same step, so the shot request is not
    // delayed.
    p->isFirstFire = 1;
    p->nPerfectShotTimer = 0;
    StateRecord_SetHandler(record, HPAction_FireUpdate);
    HPAction_FireUpdate(record, task);
}

// The recoil and the firing animation of a shot with a kick.
void HPAction_Kick(HumanPlayer* p) {
    WeaponHandler* handler = HPAction_Handler(p);
    HumanPlayer_ApplyRecoil(p);
    // Cleared so that each kick is played once, though HPAction_FireUpdate looks at the flag every
    // step.
    handler->kickActive = 0;
    RandomState* random = Game_GetLevelRandom();
    // A fraction of 0.5 gives 0.5 * 0.175 * 4800 = 420 ticks. Each kick draws one number from the
    // level's generator, so an added or dropped call shifts the numbers that later users of it
    // get.
    const float start = float(Random_Fraction(random)) * HPACTION_FIRE_START_SPREAD * float(HPACTION_TICKS_PER_SECOND);
    HumanPlayer_SetUpperBodyAt(p, HPUPPER_FIRE, start);
}

// Runs each step while the trigger is down. It leaves on a lock, a lost weapon, a released key or
// an empty weapon; otherwise it plays the kicks of shots made and raises isFire for the player's
// update to act on.
void HPAction_FireUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    WeaponHandler* handler = HPAction_Handler(p);
    if (p->isLockAction) {
        HPAction_SetState(record, task, HPACTION_BUSY);
        return;
    }
    if (handler == nullptr || HumanPlayer_GetHeldWeapon(p) == nullptr) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    // The state is kept while a shot is in the sent state, even with the key up, because the
    // released state would set the firing state to idle before the outcome is seen.
    if (!HPAction_Held(p, HPAction_FireChannel(p)) && !p->isFirstFire && handler->firingState != WEAPONSTATE_SENT) {
        p->isFire = 0;
        // The last shot's kick is played before leaving, since the released state does not look at
        // kickActive.
        if (handler->kickActive) HPAction_Kick(p);
        HPAction_SetState(record, task, HPACTION_RELEASED);
        return;
    }
    if (handler->firingState == WEAPONSTATE_FIRED && handler->kickActive) {
        HPAction_Kick(p);
    } else if (handler->firingState == WEAPONSTATE_NO_AMMO) {
        // Cleared before the shot request at the end of this function, so a weapon that has just
        // reported itself empty does not ask for another shot. A laser designator is the exception
        // there.
        p->isFirstFire = 0;
        if (!p->isUnlimitedAmmo) {
            HPAction_ReleaseSlot(handler, p->nFireType);
            if (record->bStateSignal & HPASIGNAL_ANIM_ENDED) {
                HPAction_SetState(record, task, HPACTION_DRY_FIRE);
                return;
            }
        } else {
            HPAction_Reload(p);
        }
    }
    const WeaponType* held = HumanPlayer_GetHeldWeapon(p);
    // A held trigger raises isFire only on the first pass, while isFirstFire is still 1. A laser
    // designator raises it on each pass for as long as the trigger is held.
    if (HPAction_SlotFires(p, p->nFireType) &&
        (p->isFirstFire || (held != nullptr && held->category == WEAPONCATEGORY_LASERDESIGNATOR))) {
        p->isFire = 1;
    }
    p->isFirstFire = 0;
}

// Released: the firing animation plays out.
void HPAction_ReleasedEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    HPAction_ReleaseSlot(HPAction_Handler(p), p->nFireType);
    StateRecord_SetHandler(record, HPAction_ReleasedUpdate);
}

// The animation's end is tested before the triggers. A trigger held at that moment goes through
// the ready state, with its checks for an empty clip or a grenade, while one pulled earlier goes
// straight back to fire.
void HPAction_ReleasedUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    if (record->bStateSignal & HPASIGNAL_ANIM_ENDED) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    const bool fire = HPAction_Held(p, HPCHANNEL_FIRE);
    const bool alternate = HPAction_Held(p, HPCHANNEL_ALTERNATE_FIRE);
    if (fire || alternate) {
        p->nFireType = alternate ? 1 : 0;
        HPAction_SetState(record, task, HPACTION_FIRE);
    }
}

// Dry fire: the click of an empty weapon, once per pull.
void HPAction_DryFireEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    HumanPlayer_SetUpperBody(p, HPUPPER_READY);
    // Played on entry only. The update then waits for the key to come up, otherwise the ready
    // state would see the trigger still held and click again.
    HPAction_PlaySound(p, "guns_dry_1");
    StateRecord_SetHandler(record, HPAction_DryFireUpdate);
}

void HPAction_DryFireUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    if (p->isLockAction) {
        HPAction_SetState(record, task, HPACTION_BUSY);
    } else if (!HPAction_Held(p, HPAction_FireChannel(p))) {
        HPAction_SetState(record, task, HPACTION_READY);
    }
}

// Reload: the start animation, then one reload or rounds one by one.
void HPAction_ReloadEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    // Must come before the animation is set, as HPAction_FindAnim picks by the fire type. The
    // reload steps below also read slot 0 only.
    p->nFireType = 0;
    HumanPlayer_SetUpperBody(p, HPUPPER_RELOAD_START);
    StateRecord_SetHandler(record, HPAction_ReloadStartUpdate);
}

// One round in: the loop again or the end, by the fire key and the clip.
void HPAction_ReloadNextRound(StateRecord* record, HumanPlayer* p) {
    WeaponFireTypeInfo info{};
    HPAction_SlotInfo(p, 0, &info);
    // The clip and pool are read before this round is added. With a clip size of 8 and 7 rounds
    // in, this round fills it, so the end animation is chosen; with 5 in and 4 in the pool the
    // loop goes on. A pool of 1 means this is the last round.
    if ((record->bStateSignal & HPASIGNAL_FIRE) != 0 || info.clip >= info.clipSize - 1 ||
        (info.pool <= 1 && !p->isUnlimitedAmmo)) {
        HumanPlayer_SetUpperBody(p, HPUPPER_RELOAD_END);
        StateRecord_SetHandler(record, HPAction_ReloadEndUpdate);
    } else {
        HumanPlayer_SetUpperBody(p, HPUPPER_RELOAD_LOOP);
        StateRecord_SetHandler(record, HPAction_ReloadLoopUpdate);
    }
    // Done on both paths, so a round goes in even when the fire key has just cut the reload short.
    HPAction_Reload(p);
}

// Does nothing until the start animation ends. A weapon change asked for meanwhile is then served
// before any round goes in.
void HPAction_ReloadStartUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    if ((record->bStateSignal & HPASIGNAL_ANIM_ENDED) == 0) return;
    if (HumanPlayer_GetHeldWeapon(p) == nullptr) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    if (p->nChangeWeaponID != -1) {
        HumanPlayer_ResetViewZoom(p);
        HPAction_SetState(record, task, HPACTION_CHANGE);
        return;
    }
    const WeaponType* held = HumanPlayer_GetHeldWeapon(p);
    // Either sign is enough: the weapon has a first-person hold animation for reloading, or its
    // first slot is marked for single rounds. Otherwise one call reloads the weapon and the state
    // ends.
    const bool roundByRound = HumanPlayer_HasWeaponAnim(p, WEAPONANIM_1ST_RELOAD_HOLD) || held->slots[0].reloadIndividually;
    if (!roundByRound) {
        HPAction_Reload(p);
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    HPAction_ReloadNextRound(record, p);
}

// A death ends the loop without another round, and a weapon change breaks it off without waiting
// for the animation. Only then is the animation's end awaited for the next round. Rounds already
// loaded stay in.
void HPAction_ReloadLoopUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    if (HPAction_Died(record, p)) {
        HumanPlayer_SetUpperBody(p, HPUPPER_RELOAD_END);
        StateRecord_SetHandler(record, HPAction_ReloadEndUpdate);
        return;
    }
    if (p->nChangeWeaponID != -1) {
        HPAction_SetState(record, task, HPACTION_CHANGE);
        return;
    }
    if ((record->bStateSignal & HPASIGNAL_ANIM_ENDED) == 0) return;
    if (HumanPlayer_GetHeldWeapon(p) == nullptr) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    HPAction_ReloadNextRound(record, p);
}

// A weapon change asked for here waits until the ready state sees it. The perfect-shot timer is
// held at zero for the whole end animation.
void HPAction_ReloadEndUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    p->nPerfectShotTimer = 0;
    if (record->bStateSignal & HPASIGNAL_ANIM_ENDED) HPAction_SetState(record, task, HPACTION_READY);
}

// Change: put the old weapon away (with a drop or a pickup), draw the new one.
void HPAction_ChangeEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    // Drawn even when no weapon is held, so a change takes one number from the level's generator
    // in either case. A word of 6 gives (6 & 3) + 1 = 3 and the sound changeweapon_03.
    const uint32_t word = Random_Next(Game_GetLevelRandom());
    if (HumanPlayer_GetHeldWeapon(p) != nullptr) {
        char name[20];
        std::snprintf(name, sizeof(name), "changeweapon_0%u", (word & 3u) + 1u);
        HPAction_PlaySound(p, name);
        HumanPlayer_SetUpperBody(p, HPUPPER_PUT_AWAY);
    }
    p->human.isWeaponReady = 0;
    // The start of the status chain that HPAction_ChangeUpdate walks through. A status left over
    // from elsewhere would skip the wait for the put-away animation.
    p->eWeaponStatus = HPWEAPONSTATUS_NONE;
    HumanPlayer_MakeWeaponNoise(p, HPACTION_WEAPON_NOISE_RANGE);
    StateRecord_SetHandler(record, HPAction_ChangeUpdate);
}

// Walks eWeaponStatus from none through putting away and to draw to activated or confirmed, then
// back to none. The tests are separate ifs, not else branches, so when the handler switches at
// once the whole chain runs in a single step.
void HPAction_ChangeUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    WeaponHandler* handler = HPAction_Handler(p);
    HPActionAnimClock* scratch = HPAction_Clock(p);
    const bool held = HumanPlayer_GetHeldWeapon(p) != nullptr;
    const WeaponType* next = WeaponType_GetFromID(p->nChangeWeaponID);
    if (handler == nullptr || (next == nullptr && p->eWeaponStatus == HPWEAPONSTATUS_NONE)) {
        // Nothing to draw: the change is over.
        if (held && (record->bStateSignal & HPASIGNAL_ANIM_ENDED) == 0) return;
        p->nChangeWeaponID = -1;
        p->human.isWeaponReady = 1;
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    if (p->eWeaponStatus == HPWEAPONSTATUS_NONE) {
        // With empty hands no put-away animation was started, so there is nothing to wait for.
        if (held && (record->bStateSignal & HPASIGNAL_ANIM_ENDED) == 0) return;
        p->eWeaponStatus = HPWEAPONSTATUS_PUTTING_AWAY;
        // The old weapon is dropped only after its put-away animation and before the new one is
        // activated, while it is still the one in hand.
        if (p->weaponValues[HPWEAPON_DROP]) {
            HumanPlayer_DropWeapon(p);
            p->weaponValues[HPWEAPON_DROP] = 0;
        }
        p->eWeaponStatus = HPWEAPONSTATUS_TO_DRAW;
        scratch->activateSent = 0;
    }
    if (p->eWeaponStatus == HPWEAPONSTATUS_TO_DRAW) {
        if (next == nullptr) {
            p->nChangeWeaponID = -1;
            p->eWeaponStatus = HPWEAPONSTATUS_NONE;
            HPAction_SetState(record, task, HPACTION_READY);
            return;
        }
        // The request is sent once, and later steps only compare. The test below looks at the
        // weapon type that is really active, so the draw does not start before the switch has
        // happened.
        if (!scratch->activateSent) {
            WeaponHandler_Activate(handler, next->weaponId, 0);
            scratch->activateSent = 1;
        }
        // The single-player handler switches at once; a network answer comes later.
        if (handler->active != nullptr && handler->active->weapon == next) {
            p->eWeaponStatus = Game_GetMode() == 1 ? HPWEAPONSTATUS_SERVER_CONFIRMED : HPWEAPONSTATUS_ACTIVATED;
        }
    }
    if (p->eWeaponStatus == HPWEAPONSTATUS_SERVER_CONFIRMED || p->eWeaponStatus == HPWEAPONSTATUS_ACTIVATED) {
        // After a confirmed network switch the handler's wanted item is brought into line with the
        // active one.
        if (p->eWeaponStatus == HPWEAPONSTATUS_SERVER_CONFIRMED && handler->active != nullptr) handler->wanted = handler->active;
        p->eWeaponStatus = HPWEAPONSTATUS_NONE;
        // Must be cleared before the ready state is reached again, or it would start the same
        // change anew.
        p->nChangeWeaponID = -1;
        scratch->activateSent = 0;
        // Set after the switch, so the draw animation is looked up for the weapon now in hand.
        HumanPlayer_SetUpperBody(p, HPUPPER_DRAW);
        HumanPlayer_SetPrecisionType(p, p->ePrecisionType);
        // Only the handler changes; the state number stays at change, so HumanPlayer_IsWeaponBusy
        // holds until the draw animation has ended.
        StateRecord_SetHandler(record, HumanPlayer_ActionDrawUpdate);
    }
}

// While peeking the first-person weapon swings 35 degrees aside and 20
// down, out of the eye's way, in ten and a half steps; it comes back as fast.
constexpr float HPACTION_PEEK_OBJECT_GAMMA = -0.6108652f;
constexpr float HPACTION_PEEK_OBJECT_ALPHA = -0.34906584f;
constexpr float HPACTION_PEEK_OBJECT_GAMMA_RATE = 0.05817764f;
constexpr float HPACTION_PEEK_OBJECT_ALPHA_RATE = 0.03324437f;

// Peek: the view leans out; the movement machine does the leaning.
void HPAction_PeekEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    Human* h = &p->human;
    // This lock, the orientation lock and the swing of the first-person model are all undone in
    // HPAction_PeekUpdate. A new way out of this state must undo them too.
    h->isLockActivate = 1;
    StateRecord_SetState(&h->State, task, HPSTATE_PEEK);
    if (HumanView* view = HPAction_View(p)) {
        HumanView_SetIdealObjectAngles(view, HPACTION_PEEK_OBJECT_ALPHA, HPACTION_PEEK_OBJECT_ALPHA_RATE,
                                       HPACTION_PEEK_OBJECT_GAMMA, HPACTION_PEEK_OBJECT_GAMMA_RATE);
    }
    h->isLockOrientation = 1;
    StateRecord_SetHandler(record, HPAction_PeekUpdate);
}

// Ends on a released key or a death. It does not look at isLockAction, so an activity's lock is
// noticed only after the return to ready.
void HPAction_PeekUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    Human* h = &p->human;
    if (HPAction_Held(p, HPACHANNEL_PEEK) && !HPAction_Died(record, p)) return;
    h->isCheckActivateButton = 1;
    h->isLockOrientation = 0;
    h->isLockActivate = 0;
    if (HumanView* view = HPAction_View(p)) {
        // The eye offset goes to zero at once, while the weapon model swings back to its place
        // step by step at the rates it went out with.
        view->tPeekOffset = Vec3{0.0f, 0.0f, 0.0f};
        HumanView_SetIdealObjectAngles(view, 0.0f, HPACTION_PEEK_OBJECT_ALPHA_RATE, 0.0f,
                                       HPACTION_PEEK_OBJECT_GAMMA_RATE);
    }
    // The movement machine was put into its peek state on entry, so it needs the state that fits
    // the pose: 1 kneels, 2 lies, and other values stand.
    const int32_t pose = h->ePose == 1 ? HPSTATE_KNEEL : h->ePose == 2 ? HPSTATE_LIE : HPSTATE_STAND;
    StateRecord_SetState(&h->State, task, pose);
    HPAction_SetState(record, task, HPACTION_READY);
}

// Computer: the map computer is in hand while the movement machine is in 53.
void HPAction_ComputerEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    StateRecord_SetState(&p->human.State, task, HPSTATE_MAP_COMPUTER);
    p->human.isWeaponReady = 0;
    StateRecord_SetHandler(record, HPAction_ComputerUpdate);
}

// The movement machine decides when the computer is put away. This state only watches for it to
// leave the map-computer state and then makes the weapon ready again.
void HPAction_ComputerUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    if (p->human.State.nStateState != HPSTATE_MAP_COMPUTER) {
        p->human.isWeaponReady = 1;
        HPAction_SetState(record, task, HPACTION_READY);
    }
}

// Throw: the pin is pulled on the eighth step; holding fire at the hold point cooks the grenade.
void HPAction_ThrowEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    // A lying player cannot throw. The refusal comes before any counter or animation is touched,
    // so the ready state resumes as it was.
    if (p->human.ePose == 2) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    p->nGrenadeHeldTime = 0;
    p->nGrenadeTickTime = 0;
    HPAction_Clock(p)->holdSound = 0;
    p->nFireType = 0;
    HumanPlayer_SetUpperBody(p, HPUPPER_THROW);
    StateRecord_SetHandler(record, HPAction_ThrowUpdate);
}

// The first-person clock takes ticks a step, while the body's controller takes a factor.
// HPACTION_ANIM_SPEED therefore becomes 1 for the body, and 0 stops both.
void HPAction_SetThrowSpeed(HumanPlayer* p, float speed) {
    HumanPlayer_SetWeaponAnimSpeed(p, speed);
    if (AnimController* upper = p->human.anim.pUpperAnimController) {
        AnimController_SetSpeed(upper, speed / HPACTION_ANIM_SPEED);
    }
}

// Four things happen in order each step: the pin at its fixed step, the hold point, the switch to
// another weapon when the grenade went off or none is left, and the plain end with more grenades
// in hand.
void HPAction_ThrowUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    WeaponHandler* handler = HPAction_Handler(p);
    if (handler == nullptr) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    p->nGrenadeTickTime++;
    // The counter goes up by one a step, so the equality holds once per throw. Fire type 1 is
    // fired and its slot released at once, leaving slot 0 for the throw itself.
    if (p->nGrenadeTickTime == HPACTION_PIN_STEP) {
        WeaponHandler_Fire(handler, 1);
        HPAction_ReleaseSlot(handler, 1);
        p->nFireType = 0;
    }
    if (record->bStateSignal & HPASIGNAL_HOLD_POINT) {
        HPActionAnimClock* scratch = HPAction_Clock(p);
        if (scratch->holdSound == 0) {
            HPAction_PlaySound(p, "grenade_handle");
            scratch->holdSound = 1;
        }
        // While fire is held the clock stands still, so the animation's end cannot arrive. Letting
        // go restores the speed and removes the hold bit, which would otherwise bring this block
        // back on the next step.
        if (HPAction_Held(p, HPCHANNEL_FIRE)) {
            HPAction_SetThrowSpeed(p, 0.0f);
            p->nGrenadeHeldTime++;
        } else {
            HPAction_PlaySound(p, "grenade_throw");
            HPAction_SetThrowSpeed(p, HPACTION_ANIM_SPEED);
            record->bStateSignal &= ~HPASIGNAL_HOLD_POINT;
        }
    }
    WeaponFireTypeInfo info{};
    HPAction_SlotInfo(p, 0, &info);
    const bool wentOff = handler->firingState == WEAPONSTATE_GRENADE_EXPIRED;
    const bool noneLeft = HumanPlayer_GetHeldWeapon(p) == nullptr || (info.clip == 0 && info.pool == 0);
    // With none left, the switch waits until the animation has passed the throw. A grenade that
    // went off does not wait and breaks the hold as well.
    if ((HumanPlayer_GetWeaponAnimPosition(p) > HPACTION_THROW_DONE_TICKS && noneLeft) || wentOff) {
        record->bStateSignal &= ~HPASIGNAL_HOLD_POINT;
        HumanPlayer_CycleWeapon(p, 1);
        // HumanPlayer_CycleWeapon leaves its choice in nChangeWeaponID. It is taken out and
        // activated directly, since there is no weapon to put away; left in place, it would start
        // a full change from the ready state.
        const int32_t next = p->nChangeWeaponID;
        p->nChangeWeaponID = -1;
        if (const WeaponType* weapon = WeaponType_GetFromID(next)) WeaponHandler_Activate(handler, weapon->weaponId, 0);
        // Starting the draw also gives the clock a new speed, so the zero of a broken hold does
        // not carry over and the draw can end.
        HumanPlayer_SetUpperBody(p, HPUPPER_DRAW);
        StateRecord_SetHandler(record, HumanPlayer_ActionDrawUpdate);
        return;
    }
    if (record->bStateSignal & HPASIGNAL_ANIM_ENDED) {
        HPAction_ReleaseSlot(handler, 0);
        HPAction_SetState(record, task, HPACTION_READY);
    }
}

void HPAction_IdleEnter(StateRecord* record, QTask*) { StateRecord_SetHandler(record, HPAction_IdleUpdate); }

// Indexed by state number, in the same order as hpaction_names. The throw entry and the others
// must move together with the HPACTION_ values.
const StateRecordFn hpaction_enterTable[HPACTION_COUNT] = {
    HPAction_BusyEnter,     HPAction_ReadyEnter,    HPAction_FireEnter,     HPAction_IdleEnter,
    HPAction_ReleasedEnter, HPAction_ReloadEnter,   HPAction_ChangeEnter,   HPAction_PeekEnter,
    HPAction_ComputerEnter, HPAction_DryFireEnter,  HPAction_ThrowEnter,
};

}  // namespace

// --- Machine ------------------------------------------------------------------------------

/*
HumanPlayer_ActionSignals: the signal bits of the Action machine, rebuilt
each step from the channels (the kept bits stay as others set them); the
first-person animation clock advances here, once a step.
*/
void HumanPlayer_ActionSignals(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    Human* h = &p->human;
    // Done before the signals are built, so the ended bit already counts this step's movement and
    // the state handlers see it without delay.
    HumanPlayer_AdvanceWeaponAnim(p);
    // Everything outside the kept mask starts at zero, so a key let go loses its bit without being
    // cleared. Bits that must last over steps have to lie inside the mask.
    int32_t s = int32_t(uint32_t(record->bStateSignal) & HPASIGNAL_KEPT_MASK);
    if (HumanPlayer_IsWeaponAnimEnded(p)) s |= HPASIGNAL_ANIM_ENDED;
    const struct {
        int32_t channel;
        int32_t bit;
    } held[] = {{HPCHANNEL_LEFT, HPASIGNAL_LEFT},       {HPCHANNEL_RIGHT, HPASIGNAL_RIGHT},
                {HPCHANNEL_FORWARDS, HPASIGNAL_FORWARDS}, {HPCHANNEL_BACKWARDS, HPASIGNAL_BACKWARDS},
                {HPCHANNEL_FIRE, HPASIGNAL_FIRE},         {HPCHANNEL_RELOAD, HPASIGNAL_RELOAD},
                {HPCHANNEL_ACTIVATE, HPASIGNAL_ACTIVATE}, {HPCHANNEL_CROUCH, HPASIGNAL_CROUCH},
                {HPCHANNEL_JUMP, HPASIGNAL_JUMP},         {HPACHANNEL_PEEK, HPASIGNAL_PEEK},
                {HPCHANNEL_MODIFY_WALK_RUN, HPASIGNAL_MODIFY_WALK_RUN},
                {HPCHANNEL_NEXT_WEAPON, HPASIGNAL_NEXT_WEAPON}};
    for (const auto& k : held) {
        if (HPState_Held(h, k.channel)) s |= k.bit;
    }
    if (HPState_Held(h, HPCHANNEL_ALTERNATE_FIRE)) {
        const WeaponType* weapon = HumanPlayer_GetHeldWeapon(p);
        if (weapon != nullptr && weapon->category == WEAPONCATEGORY_LASERDESIGNATOR) {
            // For a laser designator the channel itself is zeroed, not just the signal, because
            // the ready and fire states read the channel directly.
            h->avChannel[HPCHANNEL_ALTERNATE_FIRE] = 0.0f;
        } else {
            s |= HPASIGNAL_ALTERNATE_FIRE;
            p->nPerfectShotTimer = 0;
        }
    }
    if (HPState_Pressed(h, HPCHANNEL_LOWER_STANCE)) s |= HPASIGNAL_LOWER_STANCE;
    if (HPState_Pressed(h, HPCHANNEL_RAISE_STANCE)) s |= HPASIGNAL_RAISE_STANCE;
    if (HPState_Pressed(h, HPCHANNEL_TOGGLE_STAND_LIE)) {
        // One key gives two different bits depending on whether the player is lying.
        s |= h->ePose == 2 ? HPASIGNAL_LIE_TOGGLE_LYING : HPASIGNAL_LIE_TOGGLE;
    }
    record->bStateSignal = s;
}

const StateRecordFn* HumanPlayer_GetActionEnterTable() { return hpaction_enterTable; }

// Waits for the lock to clear, then goes back to ready. Of the keys, only activation works
// meanwhile, and only for a swimming player whose target is selected in the action menu.
void HumanPlayer_ActionBusyUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    Human* h = &p->human;
    if (!p->isLockAction) {
        HPAction_SetState(record, task, HPACTION_READY);
        return;
    }
    if (p->isSwimming) {
        QTask* target = Human_GetActivationTarget(h);
        if (target != nullptr && HPState_Held(h, HPCHANNEL_ACTIVATE) && ActionMenu_IsSelected(target, 0)) {
            HumanPlayer_ResetViewZoom(p);
            HumanPlayer_ActivateObject(p, target);
        }
    }
}

// The drawing of a weapon: at the draw animation's end the weapon is ready.
void HumanPlayer_ActionDrawUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAction_Player(task);
    // Used as a second handler by both the change and the throw state. Their entries are not run
    // again; only the ended animation leads out.
    if (record->bStateSignal & HPASIGNAL_ANIM_ENDED) {
        p->human.isWeaponReady = 1;
        HPAction_SetState(record, task, HPACTION_READY);
    }
}

const char* HumanPlayer_GetActionName(int32_t state) {
    return state >= 0 && state < HPACTION_COUNT ? hpaction_names[state] : "?";
}

// Anything but ready counts, including a peek, the map computer and the idle state.
bool HumanPlayer_IsWeaponBusy(const HumanPlayer* player) { return player->Action.nStateState != HPACTION_READY; }

// --- Animations ---------------------------------------------------------------------------

namespace {

// The third-person kind and the body's animation kinds (standing, lying) of an upper-body value.
struct HPUpperBodyRow {
    int32_t firstPerson;
    int32_t thirdStanding;   // -1: the weapon's stance, no check
    int32_t thirdLying;
    // Used for every pose but lying, so crouching shares it, and blended on the upper body alone.
    int32_t bodyStanding;
    int32_t bodyLying;
    int32_t backwards;       // the first-person animation plays from its end
};
// Indexed by the upper-body value, so the rows must keep the order of the HPUPPER_ values. Putting
// away and drawing share one first-person animation, which the draw plays backwards.
constexpr HPUpperBodyRow hpaction_upperRows[] = {
    {-1, -1, -1, -1, -1, 0},                                                              // 0 none
    {WEAPONANIM_1ST_STAND, -1, -1, 0, 75, 0},                                             // 1 ready
    {WEAPONANIM_1ST_MOVE, -1, -1, 0, 75, 0},                                              // 2 running
    {WEAPONANIM_1ST_MOVE, -1, -1, 0, 75, 0},                                              // 3
    {WEAPONANIM_1ST_STAND, -1, -1, 0, 75, 0},                                             // 4 walking
    {WEAPONANIM_1ST_STAND, -1, -1, 0, 75, 0},                                             // 5
    {WEAPONANIM_1ST_FIRE, -1, -1, 83, 76, 0},                                             // 6 firing
    {WEAPONANIM_1ST_FIRE, -1, -1, 83, 76, 0},                                             // 7 throw
    {WEAPONANIM_1ST_RELOAD_START, WEAPONANIM_3RD_RELOAD_START, WEAPONANIM_3RD_LIEFLAT_RELOAD_START, 84, 77, 0},
    {WEAPONANIM_1ST_RELOAD_HOLD, WEAPONANIM_3RD_RELOAD_HOLD, WEAPONANIM_3RD_LIEFLAT_RELOAD_HOLD, 85, 78, 0},
    {WEAPONANIM_1ST_RELOAD_END, WEAPONANIM_3RD_RELOAD_END, WEAPONANIM_3RD_LIEFLAT_RELOAD_END, 86, 79, 0},
    {WEAPONANIM_1ST_ACTIVATE, WEAPONANIM_3RD_LOWER, WEAPONANIM_3RD_LIEFLAT_LOWER, 88, 91, 0},   // 11 put away
    {WEAPONANIM_1ST_ACTIVATE, WEAPONANIM_3RD_RAISE, WEAPONANIM_3RD_LIEFLAT_RAISE, 87, 90, 1},   // 12 draw
};

// The held weapon's animation of a kind for a model (NULL when none).
AnimRecord* HPAction_FindAnim(HumanPlayer* p, const uint8_t* model, int32_t kind, float* speed) {
    WeaponType* weapon = HumanPlayer_GetHeldWeapon(p);
    if (weapon == nullptr || model == nullptr) return nullptr;
    WeaponAnimRequest request{};
    request.model = model;
    request.kind = kind;
    request.slot = p->nFireType;
    if (WeaponHandler* handler = HPAction_Handler(p)) request.handler = &handler->header;
    WeaponType_GetAnim(weapon, &request);
    // Written only once a lookup was made. Without a weapon or a model the caller's speed stays as
    // it was.
    if (speed != nullptr) *speed = request.speed;
    return request.result;
}

}  // namespace

bool HumanPlayer_HasWeaponAnim(HumanPlayer* player, int32_t kind) {
    const uint8_t* model = player->human.bone.boneTree;
    // Kinds below the first third-person one belong to the view's model. Without a view the body's
    // model is asked instead.
    if (kind < WEAPONANIM_3RD_STAND) {
        if (HumanView* view = HPAction_View(player)) model = view->bone.boneTree;
    }
    return HPAction_FindAnim(player, model, kind, nullptr) != nullptr;
}

// Starts the clock whether or not there is a view or an animation. The states wait for the clock's
// end, so a weapon with no animation must still be given a length.
void HumanPlayer_PlayWeaponAnim(HumanPlayer* player, int32_t kind, int32_t frame, int backwards) {
    HPActionAnimClock* clock = HPAction_Clock(player);
    HumanView* view = HPAction_View(player);
    float speed = 1.0f;
    AnimRecord* animation = view != nullptr ? HPAction_FindAnim(player, view->bone.boneTree, kind, &speed) : nullptr;
    int32_t length = 0;
    if (animation != nullptr) {
        length = AnimStream_GetLength(animation);
    } else {
        const WeaponType* weapon = HumanPlayer_GetHeldWeapon(player);
        const bool timed = kind == WEAPONANIM_1ST_ACTIVATE || kind == WEAPONANIM_1ST_DEACTIVATE;
        length = timed && weapon != nullptr && weapon->activateTime > 0.0f
                     ? int32_t(weapon->activateTime * float(HPACTION_TICKS_PER_SECOND))
                     : HPACTION_STANDIN_ANIM_TICKS;
        speed = 1.0f;
    }
    // Written as a negated test so that a speed that is not a number is replaced too, along with
    // zero and negative ones.
    if (!(speed > 0.0f)) speed = 1.0f;
    clock->kind = kind;
    clock->length = length;
    // A start past the end is cut to the length, which makes the animation count as ended at once.
    clock->position = frame < 0 ? 0 : frame > length ? length : frame;
    clock->speed = HPACTION_ANIM_SPEED * speed;
    if (view != nullptr && view->controller != nullptr && animation != nullptr) {
        // For a length of 3000 and a clock position of 600, a backwards animation starts the
        // controller at 2400 and steps down, while the clock counts from 600 up to 3000. Both
        // finish together.
        AnimController_SetAnimation(animation, view->controller, backwards ? length - clock->position : clock->position);
        view->controller->step = int32_t(backwards ? -clock->speed : clock->speed);
    } else if (view != nullptr && view->controller != nullptr &&
               (kind == WEAPONANIM_1ST_ACTIVATE || kind == WEAPONANIM_1ST_STAND)) {
        // A weapon without first-person animations is drawn with no arms: the
        // last weapon's animation, and the model it holds, must not stay.
        AnimController_RemoveAnimation(view->controller);
    }
}

int32_t HumanPlayer_GetWeaponAnimPosition(HumanPlayer* player) { return HPAction_Clock(player)->position; }

// A player whose clock never started counts as ended, so a state waiting for the end is not stuck.
bool HumanPlayer_IsWeaponAnimEnded(HumanPlayer* player) {
    const HPActionAnimClock* clock = HPAction_Clock(player);
    return clock->kind < 0 || clock->position >= clock->length;
}

void HumanPlayer_SetWeaponAnimSpeed(HumanPlayer* player, float speed) {
    HPActionAnimClock* clock = HPAction_Clock(player);
    clock->speed = speed;
    HumanView* view = HPAction_View(player);
    // The controller is touched only if it has an animation; the clock takes the new speed in any
    // case.
    if (view != nullptr && view->controller != nullptr && view->controller->animation != nullptr) {
        view->controller->step = int32_t(speed);
    }
}

void HumanPlayer_AdvanceWeaponAnim(HumanPlayer* player) {
    HPActionAnimClock* clock = HPAction_Clock(player);
    if (clock->kind < 0) return;
    // Added in 64 bits so the sum cannot overflow before it is limited. Once the length is reached
    // the position stays there, and the ended state holds until the next animation starts.
    const int64_t next = int64_t{clock->position} + int64_t(clock->speed);
    clock->position = next > clock->length ? clock->length : next < 0 ? 0 : int32_t(next);
}

void HumanPlayer_SetUpperBody(HumanPlayer* player, int32_t value) { HumanPlayer_SetUpperBodyAt(player, value, 0.0f); }

/*
HumanPlayer_SetUpperBodyAt: the animations of an upper-body value from a
start time (ticks): the first-person kind, and on the body the weapon's
animation (standing and crouching on the upper body with a cross-fade,
lying on the main body); a weapon without the asked animation releases
the upper body.
*/
void HumanPlayer_SetUpperBodyAt(HumanPlayer* player, int32_t value, float start) {
    Human* h = &player->human;
    player->eCurrentUpperBody = value;
    player->weaponValues[HPWEAPON_UPPERBODY_CHANGED] = 1;
    // Zero and values outside the table play nothing and let the upper body go. The current value
    // has been stored by then, so the ready state does not see a difference again on the next
    // step.
    if (value < 0 || value >= int32_t(sizeof(hpaction_upperRows) / sizeof(hpaction_upperRows[0])) || value == 0) {
        HumanAnim_ReleaseUpperBody(h, HPACTION_BUSY_FADE);
        return;
    }
    const HPUpperBodyRow& row = hpaction_upperRows[value];
    const bool lying = h->ePose == 2;
    // The first-person side is started before the body is looked at, so the clock runs even when
    // the body has no bone tree or lacks the animation.
    HumanPlayer_PlayWeaponAnim(player, row.firstPerson, int32_t(start), row.backwards);
    int32_t third = lying ? row.thirdLying : row.thirdStanding;
    // For the alternate trigger the body's firing animation is looked up first. A weapon without
    // one releases the upper body, while the first-person animation goes on.
    if (value == HPUPPER_FIRE && player->nFireType == 1) third = WEAPONANIM_3RD_FIRE;
    if (h->bone.boneTree == nullptr) return;
    if (third >= 0 && HPAction_FindAnim(player, h->bone.boneTree, third, nullptr) == nullptr) {
        HumanAnim_ReleaseUpperBody(h, HPACTION_FADE);
        return;
    }
    if (lying) {
        // Let go without a fade, because a lying player's weapon animation runs on the main body
        // and an upper body still blending would cover it.
        HumanAnim_ReleaseUpperBody(h, 0.0f);
        HumanAnim_PlayWeaponAnim(row.bodyLying, h, start, HPACTION_FADE);
    } else {
        HumanAnim_BlendWeaponAnim(row.bodyStanding, h, start, HPACTION_FADE);
    }
}

// --- Noise and the map computer -------------------------------------------------------------

void HumanPlayer_MakeWeaponNoise(HumanPlayer* player, float range) {
    AIEvent event{};
    event.type = HPACTION_AIEVENT_HANDLEWEAPON;
    event.team = Human_GetTeam(&player->human);
    event.flags = HPACTION_NOISE_FLAGS;
    event.range = range;
    // Points into the player, and the event itself is a local, so neither is copied here; the
    // event is valid only during the call below.
    event.position = &player->human.bone.model.base.obj.position;
    event.source = HPAction_Task(player);
    HumanAI_SendEventToAll(&event);
}

// The log key counts only outside mode 1; the other three count in every mode.
bool HumanPlayer_WantsComputer(HumanPlayer* player) {
    const Human* h = &player->human;
    const bool single = Game_GetMode() != 1;
    return HPState_Pressed(h, HPACHANNEL_COMPUTER) || HPState_Pressed(h, HPACHANNEL_COMPUTER_MAP) ||
           HPState_Pressed(h, HPACHANNEL_COMPUTER_OBJECTIVES) || (single && HPState_Pressed(h, HPACHANNEL_COMPUTER_LOG));
}

// If several keys are down, the log comes first, then the objectives, then the map. The mode is
// stored before the state changes, so it is already set when the computer state is entered.
void HumanPlayer_OpenComputer(HumanPlayer* player) {
    const Human* h = &player->human;
    const bool single = Game_GetMode() != 1;
    if (single && HPState_Held(h, HPACHANNEL_COMPUTER_LOG)) {
        hpaction_computerMode = 4;
    } else if (HPState_Held(h, HPACHANNEL_COMPUTER_OBJECTIVES)) {
        hpaction_computerMode = 2;
    } else if (HPState_Held(h, HPACHANNEL_COMPUTER_MAP)) {
        hpaction_computerMode = 3;
    } else {
        hpaction_computerMode = 1;
    }
    HumanPlayer_ResetViewZoom(player);
    StateRecord_SetState(&player->Action, HPAction_Task(player), HPACTION_COMPUTER);
}

// Keeps its value after the computer is closed, so it tells how it was last opened, not whether it
// is open.
int32_t HumanPlayer_GetComputerOpenMode() { return hpaction_computerMode; }

// One block for all players, zeroed at the start. The caller gets the block itself and may write
// to it, as HPAction_PlaySound does.
HumanPlayerActionStats* HumanPlayer_GetActionStats() {
    static HumanPlayerActionStats stats;
    return &stats;
}
