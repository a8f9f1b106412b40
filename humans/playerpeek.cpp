// Humans: peeking (52), the map computer (53), the multiplayer wait (56)
// and free flight (57). The Action machine puts the player into peeking and
// the map computer and takes him out of peeking; the map computer closes
// itself. The wait is the multiplayer start state and follows a death there;
// the multiplayer code puts the player into free flight.
#include "humans/playerpeek.h"

#include <cmath>

#include "core/inputport.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/computer.h"
#include "net/netmanager.h"
#include "net/localmode.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanplayerinput.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "menus/config.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

namespace {

// Cross-fade of these states' animations, seconds; the upper body lets go over 0.4 s.
constexpr float HPPEEK_FADE = 0.2f;
constexpr float HPPEEK_UPPER_RELEASE = 0.4f;
// The upper-body request of the map computer held standing or kneeling.
constexpr int32_t HPPEEK_UPPER_COMPUTER = 4;
// Death or damage ends the map computer.
constexpr int32_t HPPEEK_HARM = HPSIGNAL_DAMAGED | HPSIGNAL_DIED;
// Activate, Crouch and Jump held speed free flight up.
constexpr int32_t HPPEEK_FAST = HPSIGNAL_ACTIVATE | HPSIGNAL_CROUCH | HPSIGNAL_JUMP;
// The input port's newly-pressed word A bit of AlternateFire (Fire's is HPINPUT_A_FIRE).
constexpr uint32_t HPPEEK_A_ALTERNATE_FIRE = 0x100000u;

HumanPlayer* PlayerPeek_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
HumanView* PlayerPeek_View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }

// The free state of the body's pose: kneeling, lying or standing.
int32_t PlayerPeek_PoseState(const Human* h) {
    return h->ePose == 1 ? HPSTATE_KNEEL : h->ePose == 2 ? HPSTATE_LIE : HPSTATE_STAND;
}

float PlayerPeek_Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// The peek time in steps; a configuration without one leans at once rather than dividing by 0.
float PlayerPeek_Time() {
    const int32_t steps = HumanPlayer_GetSettings()->peekTime;
    return steps > 0 ? float(steps) : 1.0f;
}

// The active profile's invert-mouse option.
bool PlayerPeek_MouseInverted() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    return profile != nullptr && profile->mouseNotInverted == 0;
}

// --- Peek (52) ------------------------------------------------------------------------------------

/*
=============
PlayerPeek_PeekUpdate

The body stays; the turn channel leans the eye sideways within the peek
length, and kneeling or lying the pitch channel raises it, from its start
up to the peek length upwards (forward on the mouse raises it, whatever
the invert option). Neither body nor view turns meanwhile. The binoculars
or the thermal viewer may be taken out.
=============
*/
void PlayerPeek_PeekUpdate(StateRecord*, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    HumanPlayer_SteerVelocity(p, 0.0f, HPSTEER_RUN, 0.0f, HPSTEER_RUN);
    HumanPlayer_ToggleBinoculars(p, 1);
    const HumanPlayerSettings* settings = HumanPlayer_GetSettings();
    HumanView* view = PlayerPeek_View(p);
    const float turn = h->avChannel[HPCHANNEL_TURN];
    const float pitch = h->avChannel[HPCHANNEL_PITCH];
    if (view != nullptr && turn != 0.0f) {
        const float side = settings->peekLengthSideways;
        view->tPeekSpeed.x = side / PlayerPeek_Time();
        view->tPeekOffset.x = PlayerPeek_Clamp(view->tPeekOffset.x + turn * HPPEEK_CHANNEL_SCALE, -side, side);
    }
    if (view != nullptr && (h->ePose == 1 || h->ePose == 2) && pitch != 0.0f) {
        const float up = settings->peekLengthUp;
        const float sign = PlayerPeek_MouseInverted() ? 1.0f : -1.0f;
        view->tPeekSpeed.z = up / PlayerPeek_Time();
        view->tPeekOffset.z = PlayerPeek_Clamp(view->tPeekOffset.z + pitch * HPPEEK_CHANNEL_SCALE * sign, 0.0f, up);
    }
    h->avChannel[HPCHANNEL_TURN] = 0.0f;
    h->avChannel[HPCHANNEL_PITCH] = 0.0f;
}

void PlayerPeek_PeekEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    const int32_t kind = h->ePose == 1 ? HPSTATE_KNEEL : h->ePose == 2 ? HPSTATE_LIE : HPSTATE_PEEK;
    HumanAnim_PlayWeaponAnim(kind, h, 0.0f, HPPEEK_FADE);
    HumanPlayer_SetPrecisionType(p, 0);
    StateRecord_SetHandler(record, PlayerPeek_PeekUpdate);
}

// --- The map computer (53) ------------------------------------------------------------------------

bool PlayerPeek_AnyHeld(const Human* h, int32_t first, int32_t last) {
    for (int32_t c = first; c <= last; c++) {
        if (HPState_Held(h, c)) {
            return true;
        }
    }
    return false;
}

// What ends the map computer's wait: a map-computer key, a viewer or weapon
// key, the quit request, harm, or the computer gone from under the player.
bool PlayerPeek_ComputerAsked(const StateRecord* record, HumanPlayer* p) {
    const Human* h = &p->human;
    return HumanPlayer_WantsComputer(p) || HPState_Held(h, HPACHANNEL_BINOCULARS) ||
           HPState_Held(h, HPACHANNEL_THERMAL) || PlayerPeek_AnyHeld(h, HPACHANNEL_SLOT_FIRST, HPACHANNEL_SLOT_LAST) ||
           HPState_Held(h, HPCHANNEL_NEXT_WEAPON) || HPState_Held(h, HPCHANNEL_PREVIOUS_WEAPON) ||
           p->isQuitComputer != 0 || (record->bStateSignal & HPPEEK_HARM) != 0 ||
           (Computer_Type != QTASK_TYPE_UNDEFINED && Computer_GetOpen() == nullptr);
}

// A page key on the page it shows closes the computer; another page is
// shown instead. The map key goes back to the map only while the level
// allows the map; without it the computer stays on its page, except the
// objectives, which it closes. True when the computer stays open.
bool PlayerPeek_PageKeys(HumanPlayer* p, QTask* computer) {
    const Human* h = &p->human;
    const int32_t page = Computer_GetPage(computer);
    auto show = [&](int32_t wanted) {
        if (page == wanted) {
            return false;
        }
        Computer_SetPage(computer, wanted);
        return true;
    };
    if (HPState_Pressed(h, HPPEEK_CHANNEL_MAP)) {
        if (page == COMPUTER_PAGE_MAP) {
            return false;
        }
        if (HumanPlayerInput_GetMapComputerOn() != 0) {
            return show(COMPUTER_PAGE_MAP);
        }
        return page != COMPUTER_PAGE_OBJECTIVES;
    }
    if (HPState_Pressed(h, HPPEEK_CHANNEL_LOG)) {
        return show(COMPUTER_PAGE_LOG);
    }
    if (HPState_Pressed(h, HPPEEK_CHANNEL_HEADQUARTERS)) {
        return show(COMPUTER_PAGE_HEADQUARTERS);
    }
    if (HPState_Pressed(h, HPPEEK_CHANNEL_OBJECTIVES)) {
        return show(COMPUTER_PAGE_OBJECTIVES);
    }
    return false;
}

bool PlayerPeek_IsViewer(const WeaponType* weapon, int32_t category) {
    return weapon != nullptr && weapon->category == category;
}

/*
=============
PlayerPeek_CloseComputer

The orientation is free again; a save noted while the computer was open
is carried out (and is the newest in single player); the computer goes;
a viewer that was in hand when it opened is put down by one pull of its
trigger, out of zoom; a viewer key held takes that viewer out; the
map view lets go of the eye.
=============
*/
void PlayerPeek_CloseComputer(HumanPlayer* p) {
    Human* h = &p->human;
    p->isQuitComputer = 0;
    if (HumanView* view = PlayerPeek_View(p)) {
        view->isLockOrientation = 0;
    }
    h->isLockOrientation = 0;
    if (p->savePending != 0) {
        HumanPlayer_RequestSave(p, p->savePending - 1);
        p->savePending = 0;
    }
    Computer_CloseOpen();
    h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    WeaponHandler* handler = h->pWeaponHandler;
    if (p->returnWeapon != nullptr && handler != nullptr) {
        WeaponHandler_SetZoom(handler, 0);
        WeaponHandler_Fire(handler, 0);
        WeaponHandler_SetReleasePending(handler, 0);
        handler->firingState = 0;
    }
    const WeaponType* held = HumanPlayer_GetHeldWeapon(p);
    if ((HPState_Held(h, HPACHANNEL_BINOCULARS) && !PlayerPeek_IsViewer(held, WEAPONCATEGORY_BINOCULARS)) ||
        (HPState_Held(h, HPACHANNEL_THERMAL) && !PlayerPeek_IsViewer(held, WEAPONCATEGORY_THERMOCHEMICAL))) {
        HumanPlayer_ToggleBinoculars(p, 0);
    }
    Game_SetMapViewHumanView(nullptr);
}

// The stationary gun in use, or NULL.
QTask* PlayerPeek_StationaryGun(const Human* h) {
    QTask* used = QTaskRef_GetTask(h->activatedObject);
    if (used == nullptr || StationaryGun_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(used->type, StationaryGun_Type)) {
        return nullptr;
    }
    return used;
}

void PlayerPeek_ComputerUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    HumanPlayer_SteerVelocity(p, 0.0f, HPSTEER_RUN, 0.0f, HPSTEER_RUN);
    if (!PlayerPeek_ComputerAsked(record, p)) {
        return;
    }
    h->avChannel[HPCHANNEL_NEXT_WEAPON] = 0.0f;
    h->avChannel[HPCHANNEL_PREVIOUS_WEAPON] = 0.0f;
    QTask* computer = Computer_GetOpen();
    if (computer != nullptr && HumanPlayer_WantsComputer(p) && PlayerPeek_PageKeys(p, computer)) {
        return;
    }
    PlayerPeek_CloseComputer(p);
    if (record->bStateSignal & HPSIGNAL_DIED) {
        StateRecord_SetState(record, task, HPSTATE_DEATH);
    } else if (record->nStatePreviousState == HPSTATE_STATIONARY_GUN) {
        if (QTask* gun = PlayerPeek_StationaryGun(h)) {
            StationaryGun_SetUser(gun, task);
        }
        StateRecord_SetState(record, task, HPSTATE_STATIONARY_GUN);
    } else {
        StateRecord_SetState(record, task, PlayerPeek_PoseState(h));
    }
}

/*
=============
PlayerPeek_ComputerEnter

A gun in use loses its user; the map view holds the eye; the body holds
the computer in its pose; body and view stop turning; the computer opens
under the human on the page the player asked for.
=============
*/
void PlayerPeek_ComputerEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    if (QTask* gun = PlayerPeek_StationaryGun(h)) {
        StationaryGun_ClearUser(gun);
    }
    Game_SetMapViewHumanView(h->pHumanView);
    int32_t kind = HPSTATE_STAND;
    if (h->ePose == 1) {
        kind = HPSTATE_KNEEL;
        p->eRequestedUpperBody = HPPEEK_UPPER_COMPUTER;
    } else if (h->ePose == 2) {
        kind = HPSTATE_LIE;
    } else {
        p->eRequestedUpperBody = HPPEEK_UPPER_COMPUTER;
    }
    HumanAnim_PlayWeaponAnim(kind, h, 0.0f, HPPEEK_FADE);
    HumanPlayer_SetPrecisionType(p, 0);
    if (HumanView* view = PlayerPeek_View(p)) {
        view->isLockOrientation = 1;
    }
    h->isLockOrientation = 1;
    if (Computer_Type != QTASK_TYPE_UNDEFINED) {
        Task_Create(Computer_Type, task, nullptr);
    }
    StateRecord_SetHandler(record, PlayerPeek_ComputerUpdate);
}

// --- Waiting in multiplayer (56) ----------------------------------------------------------------

/*
=============
PlayerPeek_WaitUpdate

Dead, Fire spectates once the client has been dead for more than 2 s and
its connection is idle (the time dead starts again); after the round's
end Fire goes back to choosing a team. Waiting to spawn, AlternateFire or
a spawn wait run out spectates.
=============
*/
void PlayerPeek_WaitUpdate(StateRecord*, QTask*) {
    const InputPortState* port = InputPort_GetState(0);
    const uint32_t pressed = port != nullptr ? port->newFlags : 0u;
    const int32_t mode = NetManager_GetLocalMode();
    if (pressed & HPINPUT_A_FIRE) {
        if (mode == NETMANAGER_MODE_DEAD && NetManager_GetTimeDead() > HPPEEK_SPECTATE_AFTER &&
            NetManager_IsConnectionIdle()) {
            NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
            NetManager_SetTimeDead(0);
        } else if (mode == NETMANAGER_MODE_RESELECT && NetManager_IsConnectionIdle()) {
            NetManager_SetLocalMode(NETMANAGER_MODE_SELECTTEAM);
        }
    }
    if (NetManager_GetLocalMode() == NETMANAGER_MODE_SPAWN &&
        ((pressed & HPPEEK_A_ALTERNATE_FIRE) != 0 || NetManager_GetSpawnWait() <= 0)) {
        NetManager_SetLocalMode(NETMANAGER_MODE_SPECTATE);
    }
}

void PlayerPeek_WaitEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    h->ePose = 0;
    HumanAnim_PlayWeaponAnim(HPSTATE_MP_WAIT, h, 0.0f, HPPEEK_FADE);
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    if (h->anim.isUpperBodyAnim) {
        HumanAnim_ReleaseUpperBody(h, HPPEEK_UPPER_RELEASE);
    }
    HumanPlayer_SetPrecisionType(p, 0);
    StateRecord_SetHandler(record, PlayerPeek_WaitUpdate);
}

// --- Free flight in multiplayer (57) --------------------------------------------------------------

/*
=============
PlayerPeek_FlyUpdate

The movement keys sum the view's forward and right axes (so the flight
goes up and down with the view's pitch); the body is moved straight along
the normalised sum, 0.4 m a step or ten times that with Activate, Crouch
or Jump held. No gravity, no collision.
=============
*/
void PlayerPeek_FlyUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    const HumanView* view = PlayerPeek_View(p);
    const Matrix33& o = view != nullptr ? view->tOrientation : *Human_GetOrientation(h);
    const Vec3 forward{o.m[1], o.m[4], o.m[7]};
    const Vec3 right{o.m[0], o.m[3], o.m[6]};
    const int32_t signal = record->bStateSignal;
    Vec3 sum{0.0f, 0.0f, 0.0f};
    auto add = [&](const Vec3& axis, float sign) {
        sum = Vec3{sum.x + sign * axis.x, sum.y + sign * axis.y, sum.z + sign * axis.z};
    };
    if (signal & HPSIGNAL_FORWARDS) add(forward, 1.0f);
    if (signal & HPSIGNAL_BACKWARDS) add(forward, -1.0f);
    if (signal & HPSIGNAL_RIGHT) add(right, 1.0f);
    if (signal & HPSIGNAL_LEFT) add(right, -1.0f);
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
    if (!(length > 0.0f)) {
        return;
    }
    const double distance = (signal & HPPEEK_FAST) != 0 ? HPPEEK_FLY_FAST_SPEED : HPPEEK_FLY_SPEED;
    const Vec3d& at = *Human_GetPosition(h);
    const Vec3d to{at.x + distance * sum.x / length, at.y + distance * sum.y / length, at.z + distance * sum.z / length};
    if (h->bone.model.world != nullptr) {
        CubeWorld_Move(&to, &h->bone.model.base, h->bone.model.world, h->bone.boundingRadius);
    } else {
        *Human_GetPosition(h) = to;
    }
}

void PlayerPeek_FlyEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerPeek_Player(task);
    Human* h = &p->human;
    h->ePose = 0;
    HumanAnim_PlayWeaponAnim(HPSTATE_MP_FLY, h, 0.0f, HPPEEK_FADE);
    HumanPlayer_SetPrecisionType(p, 0);
    h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
    record->bStateSignal &= ~HPSIGNAL_ON_GROUND;
    Human_ClearGroundIfAny(h);
    h->isGroundRigidObj = 0;
    h->groundProbe.object = nullptr;
    StateRecord_SetHandler(record, PlayerPeek_FlyUpdate);
}

}  // namespace

void PlayerPeek_InstallStates(StateRecordFn* enter, StateRecordFn*) {
    enter[HPSTATE_PEEK] = PlayerPeek_PeekEnter;
    enter[HPSTATE_MAP_COMPUTER] = PlayerPeek_ComputerEnter;
    enter[HPSTATE_MP_WAIT] = PlayerPeek_WaitEnter;
    enter[HPSTATE_MP_FLY] = PlayerPeek_FlyEnter;
}
