// Humans: the player's weapon choice and aim. See playerweapon.h.
#include "humans/playerweapon.h"

#include <cmath>
#include <cstring>

#include "core/mathlib.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/humanremote.h"
#include "net/replication.h"
#include "weapons/firetype.h"
#include "humans/human.h"
#include "humans/humanplayer_update.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/humanplayer.h"
#include "weapons/zoomoverlay.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "weapons/gunpickup.h"
#include "weapons/zoom.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/animtrigger.h"

namespace {

// The slot keys' categories, channels 26 to 34 (33 chooses nothing).
constexpr int32_t hpweapon_slotCategories[HPACHANNEL_SLOT_LAST - HPACHANNEL_SLOT_FIRST + 1] = {
    WEAPONCATEGORY_KNIFE,         WEAPONCATEGORY_SIDEARM, WEAPONCATEGORY_PRIMARY,
    WEAPONCATEGORY_GRENADE,       WEAPONCATEGORY_C4,      WEAPONCATEGORY_PROXIMITYMINE,
    WEAPONCATEGORY_LASERDESIGNATOR, -1,                   WEAPONCATEGORY_MEDIPACK,
};
// The grenade key's circle.
constexpr int32_t hpweapon_grenadeCircle[3] = {WEAPONCATEGORY_GRENADE, WEAPONCATEGORY_FLASHBANG,
                                               WEAPONCATEGORY_SMOKEGRENADE};
constexpr float HPWEAPON_DEG_TO_RAD = 0.017453292f;
// Scope sway: 60 steps before it starts, full after 300, one breath every 120 steps.
constexpr int32_t HPWEAPON_SWAY_DELAY = 60;
constexpr int32_t HPWEAPON_SWAY_FULL = 300;
constexpr int32_t HPWEAPON_SWAY_PERIOD = 120;

HumanPlayer* HPWeapon_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* HPWeapon_Task(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
HumanView* HPWeapon_View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }

// Whether a weapon type is carried and usable by the player.
bool HPWeapon_Usable(HumanPlayer* p, const WeaponType* weapon) {
    WeaponHandler* handler = p->human.pWeaponHandler;
    return handler != nullptr && weapon != nullptr && WeaponHandler_CanUseWeapon(weapon->weaponId, handler) != 0;
}

// The weapon type an id names; NULL for -1, for ids outside the weapon
// cache and for ids without a definition.
WeaponType* HPWeapon_TypeOf(int32_t id) {
    if (id < 0 || id >= WEAPONTYPE_MAX_WEAPONS) return nullptr;
    return WeaponType_GetFromID(id);
}

// A channel's value as a weapon id: rounded, -1 for none; a value that no
// id can be (not finite or beyond the cache) names no weapon.
int32_t HPWeapon_ChannelId(float value) {
    if (!std::isfinite(value) || value < -1.5f || value > float(WEAPONTYPE_MAX_WEAPONS)) return WEAPONTYPE_MAX_WEAPONS;
    return int32_t(std::lround(value));
}

// The cycle list index of an id: the last matching entry, -1 when absent.
int32_t HPWeapon_LastCycleIndex(int32_t id) {
    int32_t found = -1;
    for (int32_t i = 0; i < HumanPlayer_GetWeaponCycleCount(); i++) {
        if (HumanPlayer_GetWeaponCycle(i) == id) found = i;
    }
    return found;
}

// The first carried weapon of a category after `after` (the first of the category when none follows).
WeaponType* HPWeapon_FindInCategory(WeaponHandler* handler, WeaponType* held, int32_t category) {
    if (held != nullptr && held->category == category) {
        if (WeaponType* next = WeaponHandler_FindWeaponByCategory(handler, held, category)) return next;
    }
    return WeaponHandler_FindWeaponByCategory(handler, nullptr, category);
}

}  // namespace

WeaponType* HumanPlayer_GetHeldWeapon(HumanPlayer* player) {
    WeaponHandler* handler = player->human.pWeaponHandler;
    return handler != nullptr ? WeaponHandler_GetActiveWeaponType(handler) : nullptr;
}

// --- Weapon choice ---------------------------------------------------------------------

/*
HumanPlayer_RequestWeaponByCategory: the newly pressed slot key (the later
channel winning) names a category; the grenade key turns through grenade,
flash and smoke grenade from the held one. Within a category the search
starts after the held weapon, so the key cycles through the carried ones.
The chosen id goes into the requested-weapon channel.
*/
void HumanPlayer_RequestWeaponByCategory(HumanPlayer* player) {
    Human* h = &player->human;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr) return;
    int32_t category = -1;
    for (int32_t channel = HPACHANNEL_SLOT_FIRST; channel <= HPACHANNEL_SLOT_LAST; channel++) {
        const int32_t c = hpweapon_slotCategories[channel - HPACHANNEL_SLOT_FIRST];
        if (c >= 0 && HPState_Pressed(h, channel)) category = c;
    }
    if (category < 0) return;
    WeaponType* held = HumanPlayer_GetHeldWeapon(player);
    WeaponType* found = nullptr;
    if (category == WEAPONCATEGORY_GRENADE) {
        int32_t start = 0;
        for (int32_t i = 0; i < 3; i++) {
            if (held != nullptr && held->category == hpweapon_grenadeCircle[i]) start = (i + 1) % 3;
        }
        for (int32_t i = 0; i < 3 && found == nullptr; i++) {
            found = HPWeapon_FindInCategory(handler, held, hpweapon_grenadeCircle[(start + i) % 3]);
        }
    } else {
        found = HPWeapon_FindInCategory(handler, held, category);
    }
    if (found != nullptr) h->avChannel[HPACHANNEL_WEAPON_REQUEST] = float(found->id);
}

/*
HumanPlayer_CycleWeapon: the requested weapon when it is usable; else the
next and previous keys (or a forced step) move along the weapon cycle list
from the held weapon to the next usable entry, or bring back the weapon
held before the binoculars. A request naming no weapon selects nothing;
an empty list keeps the request.
*/
void HumanPlayer_CycleWeapon(HumanPlayer* player, int force) {
    Human* h = &player->human;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr) return;
    const WeaponType* held = HumanPlayer_GetHeldWeapon(player);
    const int32_t cur = held != nullptr ? held->id : -1;
    int32_t req = HPWeapon_ChannelId(h->avChannel[HPACHANNEL_WEAPON_REQUEST]);
    int32_t selected = req;
    const int32_t count = HumanPlayer_GetWeaponCycleCount();
    bool decided = false;
    if (req != -1) {
        const WeaponType* wanted = HPWeapon_TypeOf(req);
        if (wanted == nullptr) {
            decided = true;  // names no weapon: nothing is selected
        } else if (HPWeapon_Usable(player, wanted)) {
            const int32_t index = HPWeapon_LastCycleIndex(req);
            if (index >= 0) player->nWeaponCycle = index;
            decided = true;
        } else {
            req = -1;
            selected = -1;
        }
    }
    if (!decided) {
        const bool next = HPState_Pressed(h, HPCHANNEL_NEXT_WEAPON);
        const bool previous = HPState_Pressed(h, HPCHANNEL_PREVIOUS_WEAPON);
        // A weapon held while the cycle position is unknown (a start or a load
        // with a weapon in hand) only places the position; it is not cycled away.
        if (player->nWeaponCycle == -1 && held != nullptr && !force && !next && !previous) {
            const int32_t index = HPWeapon_LastCycleIndex(cur);
            player->nWeaponCycle = index >= 0 ? index : count;
        }
        int32_t step = (player->nWeaponCycle == -1 || force || next) ? 1 : 0;
        if (previous) step -= 1;
        if (step != 0) {
            if (player->returnWeapon != nullptr) {
                selected = player->returnWeapon->id;
                player->returnWeapon = nullptr;
            } else if (count > 0) {
                if (held != nullptr) {
                    int32_t index = count;
                    for (int32_t i = 0; i < count; i++) {
                        if (HumanPlayer_GetWeaponCycle(i) == cur) {
                            index = i;
                            break;
                        }
                    }
                    player->nWeaponCycle = index;
                }
                for (int32_t i = 0; i < count; i++) {
                    player->nWeaponCycle += step;
                    if (player->nWeaponCycle >= count) player->nWeaponCycle = 0;
                    if (player->nWeaponCycle < 0) player->nWeaponCycle = count - 1;
                    const WeaponType* entry = HPWeapon_TypeOf(HumanPlayer_GetWeaponCycle(player->nWeaponCycle));
                    if (entry != nullptr && HPWeapon_Usable(player, entry)) {
                        selected = entry->id;
                        break;
                    }
                }
            }
        }
    }
    if (selected != cur && HPWeapon_TypeOf(selected) != nullptr) {
        player->nChangeWeaponID = selected;
        player->returnWeapon = nullptr;
        WeaponHandler_SetZoom(handler, 0);
    }
}

/*
HumanPlayer_ToggleBinoculars: the binocular and thermal-viewer keys put
the viewer in hand away (bringing back the weapon held before) or take one
out, which zooms at once.
*/
void HumanPlayer_ToggleBinoculars(HumanPlayer* player, int drawAtOnce) {
    Human* h = &player->human;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr) return;
    const bool binocularKey = HPState_Pressed(h, HPACHANNEL_BINOCULARS);
    const bool thermalKey = HPState_Pressed(h, HPACHANNEL_THERMAL);
    if (!binocularKey && !thermalKey) return;
    WeaponType* binoculars = WeaponType_GetFromIDText("WEAPON_ID_BINOCULARS");
    WeaponType* thermal = WeaponType_GetFromIDText("WEAPON_ID_THERMICAL");
    if (binoculars == nullptr || thermal == nullptr || !HPWeapon_Usable(player, binoculars)) return;
    WeaponType* held = HumanPlayer_GetHeldWeapon(player);
    if ((held == binoculars && binocularKey) || (held == thermal && thermalKey)) {
        if (WeaponType* back = player->returnWeapon) {
            if (drawAtOnce) {
                WeaponHandler_Activate(handler, back->weaponId, 0);
            } else {
                player->nChangeWeaponID = back->id;
            }
        }
        player->returnWeapon = nullptr;
        HumanPlayer_LeaveZoom(player);
    } else {
        WeaponType* viewer = binocularKey ? binoculars : thermal;
        if (viewer == thermal) {
            if (!HPWeapon_Usable(player, thermal)) return;
            InfraredViewFlag = 1;
        }
        WeaponHandler_Activate(handler, viewer->weaponId, 0);
        HumanPlayer_SetUpperBody(player, HPUPPER_DRAW);
        if (held != binoculars && held != thermal) player->returnWeapon = held;
        WeaponHandler_Fire(handler, 0);
        WeaponHandler_SetReleasePending(handler, 0);
        handler->firingState = WEAPONSTATE_IDLE;
    }
    HumanPlayer_SetPrecisionType(player, player->ePrecisionType);
}

/*
HumanPlayer_StartDrop: the drop key leaves a weapon that may be dropped in
single player: it is remembered, and the change draws another primary
weapon when one is carried (the next of the cycle list otherwise).
*/
void HumanPlayer_StartDrop(HumanPlayer* player) {
    WeaponHandler* handler = player->human.pWeaponHandler;
    WeaponType* held = HumanPlayer_GetHeldWeapon(player);
    if (handler == nullptr || held == nullptr || !held->droppableInSinglePlayer ||
        !WeaponHandler_IsCarried(handler, held->weaponId)) {
        return;
    }
    player->weaponValues[HPWEAPON_DROP_WEAPON] = held->id;
    player->weaponValues[HPWEAPON_DROP] = 1;
    // Another primary weapon than the one dropped.
    WeaponType* primary = WeaponHandler_FindWeaponByCategory(handler, nullptr, WEAPONCATEGORY_PRIMARY);
    if (primary == held) primary = WeaponHandler_FindWeaponByCategory(handler, held, WEAPONCATEGORY_PRIMARY);
    if (primary != nullptr) player->nChangeWeaponID = primary->id;
    HumanPlayer_CycleWeapon(player, primary == nullptr ? 1 : 0);
}

/*
HumanPlayer_DropWeapon: the remembered weapon falls from where it is held,
0.3 m higher, turned by the body's heading and up to 45 degrees either
way, with its rounds; the handler no longer carries it.
*/
void HumanPlayer_DropWeapon(HumanPlayer* player) {
    Human* h = &player->human;
    WeaponHandler* handler = h->pWeaponHandler;
    WeaponType* weapon = HPWeapon_TypeOf(player->weaponValues[HPWEAPON_DROP_WEAPON]);
    player->weaponValues[HPWEAPON_DROP_WEAPON] = -1;
    if (handler == nullptr || weapon == nullptr) return;
    if (Game_GetMode() == 1) {
        NetManager_RequestDrop(weapon->id);
        return;
    }
    Vec3d position{};
    Matrix33 orientation{};
    Human_GetWeaponMagicPos(h, &position, &orientation);
    position.z += HPWEAPON_DROP_RAISE;
    const Matrix33& body = h->bone.model.orientation;
    const float heading = std::atan2(body.m[3], body.m[0]);
    const float turn = (float(Random_Fraction(Game_GetLevelRandom())) * 2.0f - 1.0f) * (MATH_PI_F / 4.0f);
    GunPickup_DropWeapon(weapon, HPWeapon_Task(player), &position, &orientation, heading + turn, 1);
    WeaponHandler_TakeWeapon(weapon->weaponId, handler, 1);
}

// --- Aim -------------------------------------------------------------------------------

/*
HumanPlayer_ApplyRecoil: a shot's kick widens the spread by 0.4 of its two
kick angles and sets the spread's damping to the shot's crosshair damping;
the eye is kicked by the two angles (degrees) and damped by the shot's
kick damping.
*/
void HumanPlayer_ApplyRecoil(HumanPlayer* player) {
    WeaponHandler* handler = player->human.pWeaponHandler;
    if (handler == nullptr) return;
    float alpha = 0.0f, gamma = 0.0f;
    WeaponHandler_GetKick(handler, &alpha, &gamma);
    player->vCrossHairDamping = handler->crosshairDamping;
    player->vActualWeaponPrecision += (alpha + gamma) * HPWEAPON_RECOIL_SHARE;
    if (HumanView* view = HPWeapon_View(player)) {
        HumanView_AddKick(view, alpha * HPWEAPON_DEG_TO_RAD, gamma * HPWEAPON_DEG_TO_RAD, handler->kickDamping);
    }
}

// Whether a slot of the held weapon is a Zoom.
bool HumanPlayer_SlotIsZoom(HumanPlayer* player, int32_t slot) {
    const WeaponType* weapon = HumanPlayer_GetHeldWeapon(player);
    QTask* object = weapon != nullptr ? WeaponType_GetSlotObject(weapon, slot) : nullptr;
    return object != nullptr && Zoom_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, Zoom_Type);
}

/*
HumanPlayer_UpdateScopeSway: the counter of zoomed steps rises by one a
step while a Zoom of the held weapon is in use (held at 300 once past 60)
and falls by two out of zoom; the breathing phase runs once the counter is
past 60. The view's second pitch carries the sway (0 out of zoom).
*/
void HumanPlayer_UpdateScopeSway(HumanPlayer* player) {
    WeaponHandler* handler = player->human.pWeaponHandler;
    const bool zoomed = handler != nullptr && handler->zoomState != 0 &&
                        (HumanPlayer_SlotIsZoom(player, 0) || HumanPlayer_SlotIsZoom(player, 1));
    if (zoomed) {
        player->scopeSwayRamp++;
        if (player->scopeSwayRamp > HPWEAPON_SWAY_DELAY) {
            if (player->scopeSwayRamp > HPWEAPON_SWAY_FULL) player->scopeSwayRamp = HPWEAPON_SWAY_FULL;
            player->scopeSwayPhase++;
        }
    } else {
        player->scopeSwayPhase = 0;
        player->scopeSwayRamp = player->scopeSwayRamp > 2 ? player->scopeSwayRamp - 2 : 0;
    }
    // The view's sway pitch: the held zoom's breath offset for the pose, faded in.
    HumanView* view = HPWeapon_View(player);
    if (view == nullptr) return;
    const Zoom* zoom = zoomed ? Zoom_OfWeapon(HumanPlayer_GetHeldWeapon(player)) : nullptr;
    view->vSecondViewAlpha =
        zoom != nullptr ? HumanPlayer_GetScopeSwayPitch(player, Zoom_GetBreathOffset(zoom, player->human.ePose)) : 0.0f;
}

float HumanPlayer_GetScopeSwayPitch(const HumanPlayer* player, float breathOffsetDegrees) {
    if (player->scopeSwayRamp <= HPWEAPON_SWAY_DELAY) return 0.0f;
    const float phase = float(player->scopeSwayPhase % HPWEAPON_SWAY_PERIOD) / float(HPWEAPON_SWAY_PERIOD);
    const float share = float(player->scopeSwayRamp - HPWEAPON_SWAY_DELAY) / float(HPWEAPON_SWAY_FULL - HPWEAPON_SWAY_DELAY);
    return std::cos(2.0f * MATH_PI_F * phase) * breathOffsetDegrees * HPWEAPON_DEG_TO_RAD * share;
}

/*
HumanPlayer_LeaveZoom: a zoomed weapon whose second fire type is a Zoom
leaves its zoom; in multiplayer (but for the binoculars) through the
trigger, so that the server hears it.
*/
void HumanPlayer_LeaveZoom(HumanPlayer* player) {
    WeaponHandler* handler = player->human.pWeaponHandler;
    if (handler == nullptr || handler->zoomState == 0 || !HumanPlayer_SlotIsZoom(player, 1)) return;
    const WeaponType* held = HumanPlayer_GetHeldWeapon(player);
    const bool binoculars = held != nullptr && std::strcmp(held->weaponId, "WEAPON_ID_BINOCULARS") == 0;
    if (Game_GetMode() == 1 && !binoculars) {
        handler->busy = 0;
        WeaponHandler_Fire(handler, 1);
        WeaponHandler_SetReleasePending(handler, 1);
        handler->firingState = WEAPONSTATE_IDLE;
    } else {
        WeaponHandler_SetZoom(handler, 0);
    }
}

void HumanPlayer_CheckLeaveZoom(HumanPlayer* player) {
    if (!HumanPlayer_CanUseWeapon(player)) HumanPlayer_LeaveZoom(player);
}

void HumanPlayer_ResetViewZoom(HumanPlayer* player) {
    if (HumanView* view = HPWeapon_View(player)) HumanView_ResetZoom(view);
}

// --- Handlers --------------------------------------------------------------------------

// Weapon_GetPrecision: the spread in degrees and the view's zoom tangent.
void HumanPlayer_GetPrecisionHandler(QTask* task, void* data) {
    WeaponPrecisionRequest* q = static_cast<WeaponPrecisionRequest*>(data);
    if (q == nullptr) return;
    HumanPlayer* p = HPWeapon_Player(task);
    q->precision = p->vActualWeaponPrecision + p->vActualModifiedPrecision;
    if (const HumanView* view = HPWeapon_View(p)) q->divisor = view->vFOV;
}

/*
HumanPlayer_GetParentParametersHandler: shots leave the eye along the
view; while the player moved, fired or turned within the last 2 s a shot
asking for spread is turned by a random angle up to the spread, about a
random direction around the line of sight.
*/
void HumanPlayer_GetParentParametersHandler(QTask* task, void* data) {
    WeaponParentParameters* q = static_cast<WeaponParentParameters*>(data);
    if (q == nullptr) return;
    HumanPlayer* p = HPWeapon_Player(task);
    Vec3d eye{};
    Human_GetFirePoint(&p->human, &eye, &q->orientation);
    q->position[0] = eye.x;
    q->position[1] = eye.y;
    q->position[2] = eye.z;
    if (q->spread && p->nPerfectShotTimer < HPWEAPON_PERFECT_SHOT_STEPS) {
        RandomState* random = Game_GetLevelRandom();
        const float spread = p->vActualWeaponPrecision + p->vActualModifiedPrecision;
        const float angle = spread * HPWEAPON_DEG_TO_RAD * float(Random_Fraction(random));
        const float around = float(Random_Fraction(random)) * 2.0f * MATH_PI_F;
        Matrix33 deviation{};
        Matrix_FromAngles(&deviation, angle, around, 0.0f);
        Matrix33 turned{};
        Matrix_Multiply(q->orientation, deviation, &turned);
        turned.counter = q->orientation.counter + 1;
        q->orientation = turned;
    }
}

/*
HumanPlayer_TriggerAnimTriggerHandler: the player's body opens and closes
drawers and stops at the throw's hold point; the first-person weapon model
throws the grenade and stops at the hold point. A remote human's stop
trigger plays its swimming or ladder sound. Any other trigger on the
player's body is fatal: the animation data is wrong.
*/
void HumanPlayer_TriggerAnimTriggerHandler(QTask*, void* data) {
    const AnimTriggerFireRecord* record = static_cast<const AnimTriggerFireRecord*>(data);
    if (record == nullptr || record->object == nullptr) return;
    QTask* object = record->object;
    const int32_t key = record->key;
    if (HumanPlayer_IsHumanPlayer(object)) {
        HumanPlayer* p = HPWeapon_Player(object);
        if (HumanRemote_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, HumanRemote_Type)) {
            if (key == HUMANANIM_TRIGGER_STOPANIMATION) {
                if (p->isSwimming) {
                    Human_PlaySwimSound(&p->human);
                } else {
                    Human_PlayLadderSound(&p->human);
                }
            }
            return;
        }
        switch (key) {
            case HUMANANIM_TRIGGER_OPENDRAWER:
                p->human.State.bStateSignal |= HPSIGNAL_TRIGGER_OPENDRAWER;
                break;
            case HUMANANIM_TRIGGER_CLOSEDRAWER:
                p->human.State.bStateSignal |= HPSIGNAL_TRIGGER_CLOSEDRAWER;
                break;
            case HUMANANIM_TRIGGER_THROWGRENADE:
                break;
            case HUMANANIM_TRIGGER_STOPANIMATION:
                p->human.State.bStateSignal |= HPSIGNAL_TRIGGER_STOP;
                break;
            default:
                PC_Fatal("Unknown animtrigger for humanplayer: %d", key);
        }
        return;
    }
    QTask* parent = object->parent;
    if (parent == nullptr || !HumanPlayer_IsHumanPlayer(parent)) return;
    HumanPlayer* p = HPWeapon_Player(parent);
    if (key == HUMANANIM_TRIGGER_THROWGRENADE) {
        p->isFire = 1;
    } else if (key == HUMANANIM_TRIGGER_STOPANIMATION) {
        p->Action.bStateSignal |= HPASIGNAL_HOLD_POINT;
    }
}

// GunPickup: the Human's pickup.
void HumanPlayer_GunPickupHandler(QTask* task, void* data) { Human_GunPickupHandler(task, data); }

void PlayerWeapon_InstallHandlers(uint16_t type) {
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } rows[] = {
        {WeaponGetPrecision_Event, HumanPlayer_GetPrecisionHandler},
        {WeaponGetParentParameters_Event, HumanPlayer_GetParentParametersHandler},
        {TriggerAnimTrigger_Event, HumanPlayer_TriggerAnimTriggerHandler},
        {Human_GetGunPickupEvent(), HumanPlayer_GunPickupHandler},
    };
    for (const auto& row : rows) {
        if (row.event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, row.event, row.handler);
    }
}

// HumanPlayer_IsZoomRefused: no rule refuses the zoom.
bool HumanPlayer_IsZoomRefused(HumanPlayer*) { return false; }

// HumanPlayer_HoldsMissileWeapon: no weapon fires missiles until the missile type is built.
bool HumanPlayer_HoldsMissileWeapon(HumanPlayer*) { return false; }
