// Humans: the local player's use of level objects. The activation by
// activation type (the answer of GetActivate), the set-up and end of
// climbing ladders and fences and of climbing along or sliding down wires
// (the movement states animate them; here the player is put on the object,
// locked to it and handed to the state), the weapon pickups offered in the
// action menu and swapped, the multiplayer activation message, and the
// noises the player's movement makes for the AI.
#include "humans/playeractivation.h"

#include <cmath>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/netgamemsgs.h"
#include "menus/actionmenu.h"
#include "net/netclock.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "objects/levelobjects.h"
#include "sound/sounddef.h"
#include "sound/sounddefsound.h"
#include "core/levelid.h"
#include "weapons/firetype.h"
#include "weapons/gunpickup.h"
#include "weapons/pickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/gamematerial.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

namespace {

constexpr float HPACT_PI = 3.14159265f;
// The pickup list holds at most this many objects (the shared registry's size).
constexpr int HPACT_PICKUP_SCAN_MAX = 256;

QTask* HPAct_Task(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
QTask* HPAct_HumanTask(Human* h) { return &h->bone.model.base.obj.task; }
HumanPlayer* HPAct_Player(Human* h) {
    return HumanPlayer_IsHumanPlayer(HPAct_HumanTask(h)) ? reinterpret_cast<HumanPlayer*>(h) : nullptr;
}
HumanView* HPAct_View(Human* h) { return reinterpret_cast<HumanView*>(h->pHumanView); }
const Vec3d& HPAct_Position(Human* h) { return h->bone.model.base.obj.position; }
Vec3 HPAct_Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }
double HPAct_Dot(const Vec3d& d, const Vec3& a) { return d.x * a.x + d.y * a.y + d.z * a.z; }
Vec3d HPAct_Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// The heading whose forward (the second column of a turn about z) is the direction's horizontal part.
float HPAct_HeadingOf(const Vec3& forward) { return std::atan2(-forward.x, forward.y); }
float HPAct_HeadingOfFrame(const Matrix33& m) { return std::atan2(m.m[3], m.m[0]); }
bool HPAct_Multiplayer() { return Game_IsMultiplayer() != 0; }
bool HPAct_IsGunPickup(const QTask* task) {
    return task != nullptr && GunPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, GunPickup_Type);
}
// Whether a task is still on the pickup list (a menu slot's object may have gone).
bool HPAct_IsListedPickup(const QTask* task) {
    const QTaskList* list = Pickup_GetList();
    for (int i = 0; list != nullptr && i < list->count; i++) {
        if (list->items[i] == task) return true;
    }
    return false;
}

// The activate key counts as newly pressed while it was up in the last step.
bool HPAct_NewlyPressed(const Human* h) { return h->avLastChannel[HPACTIVATION_CHANNEL] == 0.0f; }

void HPAct_SetState(Human* h, int32_t state) { StateRecord_SetState(&h->State, HPAct_HumanTask(h), state); }

// The activity's end: the activate key is checked again and the object in use is let go.
void HPAct_Release(Human* h) {
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetActivatedObject(h, nullptr);
}

void HPAct_ClearVelocities(HumanPlayer* p) {
    Human* h = &p->human;
    h->tSpeed = h->tImpactSpeed = h->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
    p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
}

void HPAct_DeleteActivitySounds(HumanPlayer* p) {
    Task_DeleteRef(&p->activitySound[0]);
    Task_DeleteRef(&p->activitySound[1]);
}

/*
HPAct_LockToObject: what every climb sets on its start: the activity and
the orientation are locked, the view is locked straight ahead, the body
passes through the world and forgets its ground, keeps its animation's own
movement unscaled, casts the full shadow, the camera follows the climb and
the weapon rests.
*/
void HPAct_LockToObject(HumanPlayer* p) {
    Human* h = &p->human;
    h->isLockActivate = 1;
    h->isLockOrientation = 1;
    if (HumanView* view = HPAct_View(h)) {
        HumanView_LockOrientation(view);
        view->vOffsetViewAlpha = 0.0f;
        view->vOffsetViewGamma = 0.0f;
    }
    h->isDisableCollision = 1;
    h->isShadow = 1;
    h->simpleShadow = 0;
    Human_ClearGround(h);
    h->isDisableDeltaTranslationScale = 1;
    h->eHumanCameraMode = HPACTIVATION_CAMERA_CLIMB;
    p->isLockAction = 1;
}

// The reverse of HPAct_LockToObject on a climb's end.
void HPAct_UnlockFromObject(HumanPlayer* p) {
    Human* h = &p->human;
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    h->isLockOrientation = 0;
    if (HumanView* view = HPAct_View(h)) HumanView_UnlockOrientation(view);
    h->isDisableCollision = 0;
    h->isDisableDeltaTranslationScale = 0;
    p->isLockAction = 0;
    h->isShadow = 0;
    h->simpleShadow = 1;
    h->eHumanCameraMode = HPACTIVATION_CAMERA_NORMAL;
}

// Only a world object has the place and frame a climb reads (an answer alone does not make one).
bool HPAct_IsModel(const QTask* task) { return task != nullptr && TaskType_IsA(task->type, ModelObj_GetTypeID()); }

bool HPAct_Dying(const Human* h) { return (h->State.bStateSignal & HPACTIVATION_DEATH_SIGNAL) != 0; }

// A climb starting or under way keeps its object: no other activation takes it over.
bool HPAct_Climbing(const HumanPlayer* p) {
    return p->isInitClimbLadder || p->isClimbLadder || p->isInitClimbFence || p->isClimbFence || p->isInitClimbWire ||
           p->isClimbWire || p->isInitSlideWire || p->isSlideWire;
}

// --- Wires ---

struct HPActWire {
    Vec3d start;
    Vec3 direction;
    Matrix33 frame;
    double length;
};

bool HPAct_GetWire(QTask* wire, HPActWire* out) {
    Vec3d stop{};
    if (!Wire_GetEnds(wire, &out->start, &stop)) return false;
    Wire_GetDirection(wire, &out->direction, &out->frame);
    const Vec3d d = HPAct_Sub(stop, out->start);
    out->length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return true;
}

// The player's coordinate along the wire (from its start); a slider hangs below it.
double HPAct_WireCoordinate(const HPActWire& wire, const Vec3d& position, double hang) {
    const Vec3d at{position.x, position.y, position.z + hang};
    return HPAct_Dot(HPAct_Sub(at, wire.start), wire.direction);
}

/*
HPAct_StartWire: the player is put on the wire at his own coordinate along
it, held 0.75 m inside each end (the middle of a wire shorter than 1.5 m),
hanging `hang` below it, at rest, facing along the wire (turned round on
its positive side) and locked to it.
*/
bool HPAct_StartWire(HumanPlayer* p, QTask* wire, double hang, HPActWire* out) {
    Human* h = &p->human;
    if (!HPAct_GetWire(wire, out)) return false;
    double t = HPAct_WireCoordinate(*out, HPAct_Position(h), 0.0);
    const double low = HPWIRE_END_MARGIN, high = out->length - HPWIRE_END_MARGIN;
    t = low > high ? out->length * 0.5 : std::fmin(high, std::fmax(low, t));
    const Vec3d place{out->start.x + out->direction.x * t, out->start.y + out->direction.y * t,
                      out->start.z + out->direction.z * t - hang};
    const bool positiveSide = HPAct_Dot(HPAct_Sub(HPAct_Position(h), out->start), HPAct_Column(out->frame, 0)) > 0.0;
    Human_MoveTo(h, &place);
    HPAct_ClearVelocities(p);
    Human_SetHeading(h, HPAct_HeadingOf(out->direction) + (positiveSide ? HPACT_PI : 0.0f));
    HPAct_LockToObject(p);
    return true;
}

// Whether the climber or slider lets go this step: past a held end, the activate key anew, death.
bool HPAct_WireEnds(HumanPlayer* p, double hang) {
    Human* h = &p->human;
    HPActWire wire{};
    if (!HPAct_GetWire(Human_GetActivatedObject(h), &wire)) return true;
    const double t = HPAct_WireCoordinate(wire, HPAct_Position(h), hang);
    const double low = HPWIRE_END_MARGIN, high = wire.length - HPWIRE_END_MARGIN;
    const float eps = 0.5f;  // a unit's half: the start's own placement does not end the climb
    return t < low - eps || t > high + eps || HPState_Pressed(h, HPACTIVATION_CHANNEL) || HPAct_Dying(h);
}

/*
HPAct_EndWire: the player lets go: the locks are undone, the slide's sounds
stop, the wire is no longer in use and let go, and he falls (or dies). A
slider lets go at rest, so that the slide's speed never becomes a landing.
*/
void HPAct_EndWire(HumanPlayer* p, bool slide) {
    Human* h = &p->human;
    if (slide) {
        p->isSlideWire = 0;
        HPAct_DeleteActivitySounds(p);
        HPAct_ClearVelocities(p);
        p->vSlideWireSpeed = 0.0f;
    } else {
        p->isClimbWire = 0;
    }
    HPAct_UnlockFromObject(p);
    Wire_SetInUse(Human_GetActivatedObject(h), 0);
    Human_SetActivatedObject(h, nullptr);
    HPAct_SetState(h, HPAct_Dying(h) ? HPSTATE_DEATH : HPSTATE_FALL);
}

// --- Pickups ---

// The carried weapon of the category that the menu's selected slot pairs with this pickup.
WeaponType* HPAct_SelectedSwap(WeaponHandler* handler, QTask* pickup, int32_t category) {
    ActionMenuSlot slot{};
    if (!ActionMenu_GetSlot(ActionMenu_GetSelectedSlot(), &slot) || slot.object != pickup) return nullptr;
    for (WeaponType* w = WeaponHandler_FindWeaponByCategory(handler, nullptr, category); w != nullptr;
         w = WeaponHandler_FindWeaponByCategory(handler, w, category)) {
        if (w == slot.secondWeapon) return w;
    }
    return nullptr;
}

const void* HPAct_FirstAmmo(WeaponType* weapon) {
    WeaponAmmoInfo info{};
    WeaponType_QueryAmmoInfo(weapon, &info);
    return info.slot[0].ammoType;
}

/*
HPAct_DropForSwap: the carried weapon falls where it is held, 0.3 m
higher, turned by the body's heading and up to 45 degrees either way,
keeping its rounds when the taken weapon uses other ammunition; the
handler no longer carries it.
*/
void HPAct_DropForSwap(HumanPlayer* p, WeaponType* carried, WeaponType* taken) {
    Human* h = &p->human;
    Vec3d position{};
    Matrix33 orientation{};
    Human_GetWeaponMagicPos(h, &position, &orientation);
    position.z += HPWEAPON_DROP_RAISE;
    const float heading = HPAct_HeadingOfFrame(h->bone.model.orientation);
    const float turn = (float(Random_Fraction(Game_GetLevelRandom())) * 2.0f - 1.0f) * (HPACT_PI / 4.0f);
    const int copyAmmo = taken == nullptr || HPAct_FirstAmmo(carried) != HPAct_FirstAmmo(taken) ? 1 : 0;
    GunPickup_DropWeapon(carried, HPAct_Task(p), &position, &orientation, heading + turn, copyAmmo);
    WeaponHandler_TakeWeapon(carried->weaponId, h->pWeaponHandler, 1);
}

}  // namespace

// --- Activation ---------------------------------------------------------------------------------

/*
=============
HumanPlayer_StartActivation

The activation target becomes the object in use, and its type decides:
switches and unlocked doors act on a newly pressed key and are let go at
once; a locked door is picked when it can be; cabinets, terminals, guns,
wires, ladders, fences and timed actions start on a newly pressed key (held
keys let go); bomb sites and silent kills start at once. Anything else is
dropped and let go, as is a locked door that cannot be picked (nothing
would ever end that activity).
=============
*/
void HumanPlayer_StartActivation(Human* human, int32_t type) {
    if (human == nullptr) return;
    Human* h = human;
    HumanPlayer* p = HPAct_Player(h);
    if (p != nullptr && HPAct_Climbing(p)) return;
    if (QTask* target = Human_GetActivationTarget(h)) Human_SetActivatedObject(h, target);
    h->isLockActivate = 1;
    h->nActivateTime = 0;
    QTask* object = Human_GetActivatedObject(h);
    if (p == nullptr || object == nullptr) {
        HPAct_Release(h);
        return;
    }
    const bool newly = HPAct_NewlyPressed(h);
    switch (type) {
        case ACTIVATE_TYPE_SWITCH:
            if (newly) {
                if (HPAct_Multiplayer()) {
                    HumanPlayer_SendActivate(ACTIVATE_TYPE_SWITCH, HPACTIVATION_SEND_TOGGLE);
                } else {
                    Switch_Press(object, 0);
                }
            }
            HPAct_Release(h);
            return;
        case ACTIVATE_TYPE_DOOR:
            if (Door_IsLocked(object)) {
                if (Door_CanPickLock(object)) {
                    HPAct_SetState(h, HPSTATE_PICK_LOCK);
                } else {
                    HPAct_Release(h);
                }
                return;
            }
            if (newly) {
                if (HPAct_Multiplayer()) {
                    const int32_t state = Door_GetState(object);
                    if (state == DOOR_STATE_OPEN || state == DOOR_STATE_CLOSED) {
                        HumanPlayer_SendActivate(ACTIVATE_TYPE_DOOR, HPACTIVATION_SEND_TOGGLE);
                    }
                } else {
                    Door_Toggle(object, &HPAct_Position(h));
                    HumanPlayer_MakeDoorNoise(h);
                }
            }
            HPAct_Release(h);
            return;
        case ACTIVATE_TYPE_CABINET:
        case ACTIVATE_TYPE_TERMINAL:
        case ACTIVATE_TYPE_STATIONARY_GUN:
            if (!newly) break;
            HPAct_SetState(h, type == ACTIVATE_TYPE_CABINET    ? HPSTATE_SEARCH_CABINET
                              : type == ACTIVATE_TYPE_TERMINAL ? HPSTATE_USE_COMPUTER
                                                               : HPSTATE_STATIONARY_GUN);
            return;
        case ACTIVATE_TYPE_WIRE:
            if (!newly) break;
            if (Wire_IsInclined(object)) {
                p->isInitSlideWire = 1;
            } else {
                p->isInitClimbWire = 1;
            }
            return;
        case ACTIVATE_TYPE_LADDER:
            if (!newly) break;
            if (HPAct_Multiplayer()) HumanPlayer_SendActivate(ACTIVATE_TYPE_LADDER, Ladder_GetIndex(object));
            p->isInitClimbLadder = 1;
            return;
        case ACTIVATE_TYPE_FENCE:
            if (!newly) break;
            p->isInitClimbFence = 1;
            return;
        case ACTIVATE_TYPE_TIMED_ACTION:
        case ACTIVATE_TYPE_TIMED_ACTION_SURFACE:
            if (!newly) break;
            HPAct_SetState(h, type == ACTIVATE_TYPE_TIMED_ACTION ? HPSTATE_TIMED_ACTION : HPSTATE_TIMED_ACTION_SURFACE);
            return;
        case ACTIVATE_TYPE_BOMB_SITE:
            HPAct_SetState(h, HPSTATE_C4);
            return;
        case ACTIVATE_TYPE_SILENT_KILL:
            HPAct_SetState(h, HPSTATE_SILENT_KILL);
            return;
        default:
            break;
    }
    HPAct_Release(h);
}

/*
HumanPlayer_ActivateObject: the object is asked its activation type (an
object without an answer answers none) and the activation starts with it
as the target.
*/
void HumanPlayer_ActivateObject(HumanPlayer* player, QTask* object) {
    if (player == nullptr || object == nullptr) return;
    Human* h = &player->human;
    if (Human_GetActivationTarget(h) != object) Human_SetActivationTarget(h, object);
    int32_t type = ACTIVATE_TYPE_NONE;
    if (GetActivate_Event < QTASK_MAX_EVENTS) Task_SendEvent(object, GetActivate_Event, &type);
    HumanPlayer_StartActivation(h, type);
}

/*
HumanPlayer_ActivateByLevelId: a script makes the player use a level task:
an id in 0..4095 naming a task that answers GetActivate. The key counts as
newly pressed and the view's zoom is reset.
*/
void HumanPlayer_ActivateByLevelId(HumanPlayer* player, int32_t id) {
    if (player == nullptr || id < 0 || id > HPACTIVATION_MAX_LEVEL_ID) return;
    QTask* object = LevelQTaskID_GetTask(id);
    if (object == nullptr || GetActivate_Event >= QTASK_MAX_EVENTS ||
        QTask_GetHandler(GetActivate_Event, object->type) == nullptr) {
        return;
    }
    if (HPAct_Climbing(player)) return;
    Human* h = &player->human;
    Human_SetActivationTarget(h, object);
    h->isLockActivate = 1;
    int32_t type = ACTIVATE_TYPE_NONE;
    Task_SendEvent(object, GetActivate_Event, &type);
    HumanPlayer_ResetViewZoom(player);
    h->avLastChannel[HPACTIVATION_CHANNEL] = 0.0f;
    HumanPlayer_StartActivation(h, type);
}

// --- Climbing ------------------------------------------------------------------------------------

/*
HumanPlayer_LadderRung: the rung of a height between a ladder's bottom and
top, one per 0.3 m, one higher from the water, never above the rung six
below the top nor below the first.
*/
int32_t HumanPlayer_LadderRung(double height, double bottom, double top, int32_t steps, int swimming) {
    const double low = std::fmin(bottom, top), high = std::fmax(bottom, top);
    double clamped = std::isfinite(height) ? std::fmin(high, std::fmax(low, height)) : low;
    const double rung = std::nearbyint((clamped - bottom) * HPLADDER_RUNG_FACTOR);
    int32_t n = std::isfinite(rung) && std::fabs(rung) < 1.0e6 ? int32_t(rung) : 0;
    if (swimming) n++;
    // A step count from a level file may be anything: the subtraction must not wrap.
    int32_t last = steps > HPLADDER_TOP_RUNGS ? steps - HPLADDER_TOP_RUNGS : 0;
    if (n > last) n = last;
    if (n < 0) n = 0;
    return n;
}

/*
=============
HumanPlayer_UpdateLadder

Start: from below the player is put on the rung at his height (one higher
from the water), from the top six rungs below it and 2.4 m down; facing
the ladder, at rest, locked to it and attached, climbing (45) or entering
from the top (46). End: the locks are undone, the weapon comes back, the
attachment goes, and a dying climber dies.
=============
*/
void HumanPlayer_UpdateLadder(HumanPlayer* player) {
    if (player == nullptr) return;
    HumanPlayer* p = player;
    Human* h = &p->human;
    QTask* ladder = Human_GetActivatedObject(h);
    if (p->isInitClimbLadder) {
        if (!HPAct_IsModel(ladder)) {
            p->isInitClimbLadder = 0;
            HPAct_Release(h);
            return;
        }
        HPAct_ClearVelocities(p);
        const int32_t steps = Ladder_GetStepCount(ladder);
        const ModelObj* model = reinterpret_cast<ModelObj*>(ladder);
        const float facing = HPAct_HeadingOfFrame(model->orientation) + HPACT_PI;
        Vec3d bottom{}, top{};
        Obj_GetMagicVertexWorld(&bottom, ladder, 0);
        Obj_GetMagicVertexWorld(&top, ladder, 1);
        if (!p->isLadderActivateTop) {
            const int32_t n = HumanPlayer_LadderRung(HPAct_Position(h).z, bottom.z, top.z, steps, p->isSwimming);
            const double share = steps > 0 ? double(n) / double(steps) : 0.0;
            const Vec3d place{bottom.x + (top.x - bottom.x) * share, bottom.y + (top.y - bottom.y) * share,
                              bottom.z + (top.z - bottom.z) * share};
            Human_MoveTo(h, &place);
            p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
            Human_SetHeading(h, facing);
            p->nCurrentStep = n;
        } else {
            Human_MoveTo(h, &top);
            Human_SetHeading(h, facing);
            p->nCurrentStep = steps > HPLADDER_TOP_RUNGS ? steps - HPLADDER_TOP_RUNGS : 0;
            Human_MoveRelative(h, Vec3{0.0f, 0.0f, HPLADDER_TOP_DROP}, 1.0f, 1);
        }
        HPAct_ClearVelocities(p);
        p->isInitClimbLadder = 0;
        p->isClimbLadder = 1;
        HPAct_LockToObject(p);
        p->nSteps = steps;
        Human_Attach(h, ladder, &HPAct_Position(h), &h->bone.model.orientation);
        HPAct_SetState(h, p->isLadderActivateTop ? HPSTATE_LADDER_ENTER_TOP : HPSTATE_LADDER_CLIMB);
        return;
    }
    if (p->isDeInitClimbLadder) {
        p->isDeInitClimbLadder = 0;
        p->isClimbLadder = 0;
        HPAct_UnlockFromObject(p);
        HumanPlayer_PlayWeaponAnim(p, 0, 0, 0);
        Human_Detach(h);
        Human_SetActivatedObject(h, nullptr);
        if (HPAct_Dying(h)) HPAct_SetState(h, HPSTATE_DEATH);
    }
}

/*
=============
HumanPlayer_UpdateFence

Start: the player is put on the fence's line where he stands along it,
facing across it (turned round on its positive side), at rest and locked
to it (state 49). While climbing the AI hears the fence each step. End:
the locks are undone, the fence is let go, the weapon comes back.
=============
*/
void HumanPlayer_UpdateFence(HumanPlayer* player) {
    if (player == nullptr) return;
    HumanPlayer* p = player;
    Human* h = &p->human;
    QTask* fence = Human_GetActivatedObject(h);
    if (p->isInitClimbFence) {
        if (!HPAct_IsModel(fence)) {
            p->isInitClimbFence = 0;
            HPAct_Release(h);
            return;
        }
        const ModelObj* model = reinterpret_cast<ModelObj*>(fence);
        const Vec3 xAxis = HPAct_Column(model->orientation, 0), yAxis = HPAct_Column(model->orientation, 1);
        const Vec3d& origin = model->base.obj.position;
        const Vec3d offset = HPAct_Sub(HPAct_Position(h), origin);
        const double along = HPAct_Dot(offset, xAxis);
        const bool positiveSide = HPAct_Dot(offset, yAxis) > 0.0;
        const Vec3d place{origin.x + xAxis.x * along, origin.y + xAxis.y * along, HPAct_Position(h).z};
        Human_MoveTo(h, &place);
        p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
        Human_SetHeading(h, HPAct_HeadingOf(yAxis) + (positiveSide ? HPACT_PI : 0.0f));
        HPAct_ClearVelocities(p);
        p->isInitClimbFence = 0;
        p->isClimbFence = 1;
        HPAct_LockToObject(p);
        HPAct_SetState(h, HPSTATE_FENCE_CLIMB);
        return;
    }
    if (p->isDeInitClimbFence) {
        p->isDeInitClimbFence = 0;
        p->isClimbFence = 0;
        HPAct_UnlockFromObject(p);
        Human_SetActivatedObject(h, nullptr);
        HumanPlayer_PlayWeaponAnim(p, 0, 0, 0);
        if (HPAct_Dying(h)) HPAct_SetState(h, HPSTATE_DEATH);
        return;
    }
    AIEvent event{};
    event.type = AIEVENT_FENCE;
    event.team = Human_GetTeam(h);
    event.flags = HPNOISE_FLAGS;
    event.range = HPNOISE_RANGE;
    event.position = &HPAct_Position(h);
    event.source = HPAct_Task(p);
    HumanAI_SendEventToAll(&event);
}

// HumanPlayer_UpdateWireClimb: the start puts the player on a level wire (state 50); each step may end it.
void HumanPlayer_UpdateWireClimb(HumanPlayer* player) {
    if (player == nullptr) return;
    HumanPlayer* p = player;
    Human* h = &p->human;
    if (p->isInitClimbWire) {
        p->isInitClimbWire = 0;
        HPActWire wire{};
        QTask* object = Human_GetActivatedObject(h);
        if (!HPAct_StartWire(p, object, 0.0, &wire)) {
            HPAct_Release(h);
            return;
        }
        p->isClimbWire = 1;
        Wire_SetInUse(object, 1);
        HPAct_SetState(h, HPSTATE_WIRE_CLIMB);
        return;
    }
    if (p->isClimbWire && HPAct_WireEnds(p, 0.0)) HPAct_EndWire(p, false);
}

/*
HumanPlayer_UpdateWireSlide: the start hangs the player 0.75 m below an
inclined wire, turned round when the wire rises from its start (the slide
runs down it), with the slide's sound (state 51); each step may end it.
*/
void HumanPlayer_UpdateWireSlide(HumanPlayer* player) {
    if (player == nullptr) return;
    HumanPlayer* p = player;
    Human* h = &p->human;
    if (p->isInitSlideWire) {
        p->isInitSlideWire = 0;
        HPActWire wire{};
        QTask* object = Human_GetActivatedObject(h);
        if (!HPAct_StartWire(p, object, HPWIRE_HANG, &wire)) {
            HPAct_Release(h);
            return;
        }
        Vec3 down = wire.direction;
        if (down.z > 0.0f) {
            down = Vec3{-down.x, -down.y, -down.z};
            Human_SetHeading(h, HPAct_HeadingOfFrame(h->bone.model.orientation) + HPACT_PI);
        }
        p->tSlideWireDirection = down;
        p->vSlideWireSpeed = 0.0f;
        Task_DeleteRef(&p->activitySound[1]);
        Task_DeleteRef(&p->activitySound[0]);
        QTask* parent = h->pHumanView != nullptr ? h->pHumanView : HPAct_Task(p);
        if (QTask* sound = SoundDef_CreateInstance(HPWIRE_SLIDE_SOUND, parent)) {
            SoundDef_SetPosition(sound, &HPAct_Position(h));
            p->activitySound[0] = Task_NewRef(sound);
        }
        p->isSlideWire = 1;
        Wire_SetInUse(object, 1);
        HPAct_SetState(h, HPSTATE_WIRE_SLIDE);
        return;
    }
    if (p->isSlideWire && HPAct_WireEnds(p, HPWIRE_HANG)) HPAct_EndWire(p, true);
}

/*
HumanPlayer_ResetActions: every activity ends at once (a script moved the
human): locks off, the object let go, no progress bar, no activity sound,
both machines back to their start.
*/
void HumanPlayer_ResetActions(HumanPlayer* player) {
    if (player == nullptr) return;
    HumanPlayer* p = player;
    Human* h = &p->human;
    p->isLockAction = 0;
    if (HumanView* view = HPAct_View(h)) HumanView_UnlockOrientation(view);
    h->isLockOrientation = 0;
    h->eHumanCameraMode = HPACTIVATION_CAMERA_NORMAL;
    p->isProgressBar = 0;
    h->isDisableDeltaTranslationScale = 0;
    HPAct_DeleteActivitySounds(p);
    // The climbs end too: a body left attached would be carried back onto the ladder.
    if (p->isClimbWire || p->isSlideWire) Wire_SetInUse(Human_GetActivatedObject(h), 0);
    p->isInitClimbLadder = p->isClimbLadder = p->isDeInitClimbLadder = 0;
    p->isInitClimbFence = p->isClimbFence = p->isDeInitClimbFence = 0;
    p->isInitClimbWire = p->isClimbWire = p->isInitSlideWire = p->isSlideWire = 0;
    p->isInitPeek = p->isPeek = 0;
    h->isDisableCollision = 0;
    h->isShadow = 0;
    h->simpleShadow = 1;
    Human_Detach(h);
    HPAct_Release(h);
    StateRecord_SetState(&h->State, HPAct_Task(p), HPSTATE_STAND);
    StateRecord_SetState(&p->Action, HPAct_Task(p), HUMANPLAYER_ACTION_READY);
}

// --- Pickups -----------------------------------------------------------------------------------

/*
=============
HumanPlayer_ScanActivatables

Every listed pickup is asked from the player's eye point. Weapon pickups
are weighed only while no weapon change is under way: the player's own
weapon type gives its rounds, a free category takes the weapon, and a
category already filled is offered as a swap in the action menu; a newly
pressed key on an offered swap drops the carried weapon (single player)
and takes the pickup.
=============
*/
void HumanPlayer_ScanActivatables(HumanPlayer* player) {
    if (player == nullptr || player->human.isDead) return;
    HumanPlayer* p = player;
    Human* h = &p->human;
    QTaskList* list = Pickup_GetList();
    const uint16_t pickupEvent = ObjMsg_GetPickupEvent();
    if (list == nullptr || pickupEvent >= QTASK_MAX_EVENTS) return;
    // A snapshot: a pickup that gives itself leaves the list while it is walked.
    QTask* pickups[HPACT_PICKUP_SCAN_MAX];
    const int count = list->count < HPACT_PICKUP_SCAN_MAX ? list->count : HPACT_PICKUP_SCAN_MAX;
    QTaskRef* refs[HPACT_PICKUP_SCAN_MAX];
    for (int i = 0; i < count; i++) {
        pickups[i] = list->items[i];
        refs[i] = Task_NewRef(pickups[i]);
    }
    Vec3d eye = HPAct_Position(h);
    if (const HumanView* view = HPAct_View(h)) eye = view->tPos;
    WeaponHandler* handler = h->pWeaponHandler;
    const bool changing = p->Action.nStateState == HPACTION_CHANGE || p->returnWeapon != nullptr;
    const bool newly = HPState_Pressed(h, HPACTIVATION_CHANNEL);
    for (int i = 0; i < count; i++) {
        QTask* pickup = QTaskRef_GetTask(refs[i]);
        if (pickup == nullptr) continue;
        PickupQuery query{eye, HPAct_Task(p), 0, 0};
        if (!HPAct_IsGunPickup(pickup)) {
            Task_SendEvent(pickup, pickupEvent, &query);
            continue;
        }
        if (changing || handler == nullptr) continue;
        WeaponType* weapon = WeaponType_GetFromID(GunPickup_GetWeaponID(pickup));
        if (weapon == nullptr) continue;
        WeaponType* carried = WeaponHandler_FindWeaponByCategory(handler, nullptr, weapon->category);
        WeaponType* swap = newly ? HPAct_SelectedSwap(handler, pickup, weapon->category) : nullptr;
        const bool takes = carried == nullptr || WeaponHandler_IsCarried(handler, weapon->weaponId);
        query.askOnly = takes || swap != nullptr ? 0 : 1;
        Task_SendEvent(pickup, pickupEvent, &query);
        if (swap == nullptr) {
            if (query.answer && !takes && Human_GetActivationTarget(h) == nullptr) {
                for (WeaponType* w = carried; w != nullptr;
                     w = WeaponHandler_FindWeaponByCategory(handler, w, weapon->category)) {
                    HumanPlayer_UpdateActionMenuItem(p, pickup, w);
                }
            }
            continue;
        }
        if (query.answer) {
            if (!HPAct_Multiplayer()) {
                const bool held = HumanPlayer_GetHeldWeapon(p) == swap;
                HPAct_DropForSwap(p, swap, weapon);
                if (held) p->nChangeWeaponID = weapon->id;
            }
            break;
        }
    }
    // The snapshot's references go; the pickups themselves stay.
    for (int i = 0; i < count; i++) Task_ReleaseRef(refs[i]);
}

// HumanPlayer_UpdateActionMenuItem: one offer per weapon type and carried weapon.
void HumanPlayer_UpdateActionMenuItem(HumanPlayer* player, QTask* pickup, WeaponType* carried) {
    if (player == nullptr || pickup == nullptr) return;
    const WeaponType* type = GunPickup_GetWeaponType(pickup);
    for (int32_t i = 0; i < ACTIONMENU_SLOTS; i++) {
        ActionMenuSlot slot{};
        if (!ActionMenu_GetOfferedSlot(i, &slot) || slot.object == nullptr || slot.secondWeapon != carried) continue;
        if (slot.object == pickup) return;
        if (HPAct_IsListedPickup(slot.object) && HPAct_IsGunPickup(slot.object) &&
            GunPickup_GetWeaponType(slot.object) == type) {
            return;
        }
    }
    // The player draws a pickup's entry: the offered weapon over the one it gives up.
    ActionMenu_SetAction(ActionMenu_GetCurrent(), pickup, HPAct_Task(player), 0, carried);
}

// --- Multiplayer ---------------------------------------------------------------------------------

/*
HumanPlayer_SendActivate: the local client tells the server what it does
with the object in use: 'ACTI' with the net time, the action, the object's
level task index (-1 when it has none), the client id and the value.
*/
void HumanPlayer_SendActivate(int32_t action, int32_t value) {
    HumanPlayer* p = HumanPlayer_GetLocal();
    QTask* object = p != nullptr ? Human_GetActivatedObject(&p->human) : nullptr;
    int32_t index = object != nullptr ? LevelQTaskID_Find(object) : -1;
    if (index < 0 || index > HPACTIVATION_MAX_LEVEL_ID) index = -1;
    const int32_t client = NetManager_GetLocalClientID(nullptr);
    const NetActivateMessage message{NetManager_GetNetTime(), action, index, client, value};
    uint8_t bytes[NETMSG_ACTI_BYTES];
    if (NetActivate_Write(&message, bytes, NETMSG_ACTI_BYTES) == NETMSG_ACTI_BYTES) {
        NetManager_SendMessage(bytes, NETMSG_ACTI_BYTES, client, 0, NETMESSAGE_GUARANTEED);
    }
}

// --- Noise --------------------------------------------------------------------------------------

/*
HumanPlayer_MakeStepNoise: the AI hears a step 5 m away, or as far as the
ground's footstep sound carries (its falloff end) when that is a plain
sound definition.
*/
void HumanPlayer_MakeStepNoise(int32_t running, Human* human) {
    if (human == nullptr) return;
    float range = HPNOISE_RANGE;
    if (const GameMaterial* material = static_cast<const GameMaterial*>(human->groundProbe.material)) {
        const char* name = running ? material->runSounds[0] : material->walkSounds[0];
        QTask* definition = name[0] != '\0' ? SoundDef_Find(name) : nullptr;
        if (definition != nullptr && SoundDefSound_Type != QTASK_TYPE_UNDEFINED &&
            TaskType_IsA(definition->type, SoundDefSound_Type)) {
            range = reinterpret_cast<SoundDefSound*>(definition)->falloffEnd * HPNOISE_FALLOFF_SCALE;
        }
    }
    Vec3d eye = HPAct_Position(human);
    if (const HumanView* view = HPAct_View(human)) eye = view->tPos;
    AIEvent event{};
    event.type = AIEVENT_WALK;
    event.team = Human_GetTeam(human);
    event.flags = HPNOISE_FLAGS;
    event.range = range;
    event.position = &eye;
    event.source = HPAct_HumanTask(human);
    HumanAI_SendEventToAll(&event);
}

// HumanPlayer_MakeDoorNoise: the AI hears a door used, 5 m round the player.
void HumanPlayer_MakeDoorNoise(Human* human) {
    if (human == nullptr) return;
    AIEvent event{};
    event.type = AIEVENT_DOOR;
    event.team = Human_GetTeam(human);
    event.flags = HPNOISE_FLAGS;
    event.range = HPNOISE_RANGE;
    event.position = &HPAct_Position(human);
    event.source = HPAct_HumanTask(human);
    HumanAI_SendEventToAll(&event);
}
