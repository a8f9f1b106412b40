// Humans: the player's actions at objects (states 38 to 44 and 108). The
// timed actions share one entry pattern (the pose kept, the body placed and
// turned at the object, the locks, the progress bar, the action's sound and
// the server told), one per-step update (grace steps, Activate, damage and
// death, the timer) and one end; each action adds its own placement, time,
// completion and abort. The C4 state works against a bomb site's record and
// the silent kill against the guard it kills; the stationary gun has no timer.
#include "core/param.h"
#include "humans/playerobjects.h"

#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humannatives.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playeractivation.h"
#include "humans/playerstates.h"
#include "menus/actionmenu.h"
#include "net/netbomb.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "objects/levelobjects.h"
#include "render/modelres.h"
#include "weapons/c4bombarea.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/animstream.h"
#include "world/cubeworld.h"
#include "world/editrigidobj.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

constexpr float PLAYEROBJ_PI = 3.1415927f;
// An upper-body animation blends back to the main one over 0.4 s.
constexpr float PLAYEROBJ_UPPER_RELEASE = 0.4f;
// The cabinet's closing animation fades in over 0.2 s.
constexpr float PLAYEROBJ_SEARCH_END_FADE = 0.2f;
// A door counts as open for the lock's sound beyond this share of its swing.
constexpr float PLAYEROBJ_DOOR_OPEN_SHARE = 0.6f;
// Upper-body value of a weapon in hand after a cancelled C4 action.
constexpr int32_t PLAYEROBJ_UPPER_READY = 1;
// The weapon categories drawn after the C4 is gone, in order of preference.
constexpr int32_t PLAYEROBJ_DRAW_CATEGORIES[] = {WEAPONCATEGORY_PRIMARY, WEAPONCATEGORY_SIDEARM, WEAPONCATEGORY_KNIFE};
// The first-person animation of the weapon going down (played backwards: up).
constexpr int32_t PLAYEROBJ_WEAPON_ANIM_DOWN = 2;
constexpr const char* PLAYEROBJ_C4_WEAPON = "WEAPON_ID_C4BOMB";
constexpr const char* PLAYEROBJ_KILL_ANIM = "tba_silent_kill_velko";
// Sounds of the actions.
constexpr const char* PLAYEROBJ_SOUND_PICK_END = "pickloop_end";
constexpr const char* PLAYEROBJ_SOUND_SEARCH = "tba_searchcab";
constexpr const char* PLAYEROBJ_SOUND_TYPE_END = "typecomp_end";
constexpr const char* PLAYEROBJ_SOUND_PLACE_C4 = "tba_placec4";
constexpr const char* PLAYEROBJ_SOUND_DEFUSE_C4 = "tba_c4defuse";

// --- Small helpers --------------------------------------------------------------------------

HumanPlayer* PlayerObj_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* PlayerObj_Task(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
HumanView* PlayerObj_View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }
Vec3d& PlayerObj_Position(Human* h) { return h->bone.model.base.obj.position; }
bool PlayerObj_IsNetworkGame() { return Game_GetMode() == 1; }

bool PlayerObj_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}

// Column c of an orientation (0 x side, 1 y forward, 2 z up).
Vec3 PlayerObj_Column(const Matrix33& m, int c) { return Vec3{m.m[c], m.m[3 + c], m.m[6 + c]}; }

// The heading of a frame: the angle about z that faces a body along its y axis.
float PlayerObj_Heading(const Matrix33& m) { return Vec2_AngleFromY(m.m[1], m.m[4]); }

// The orientation of a placed object; the identity for what has no model frame.
Matrix33 PlayerObj_Frame(QTask* object) {
    if (PlayerObj_IsA(object, ModelObj_GetTypeID())) {
        return reinterpret_cast<ModelObj*>(object)->orientation;
    }
    Matrix33 m;
    Matrix_SetIdentity(&m);
    m.counter = 0;
    return m;
}

// A copy of a name field of a level object that always ends inside its buffer.
void PlayerObj_CopyName(char* out, size_t size, const char* field, size_t fieldSize) {
    size_t n = 0;
    while (n + 1 < size && n < fieldSize && field[n] != '\0') {
        out[n] = field[n];
        n++;
    }
    out[n] = '\0';
}

// The multiplayer activation message; nothing in single player.
void PlayerObj_Send(int32_t action, int32_t value) {
    if (PlayerObj_IsNetworkGame()) {
        HumanPlayer_SendActivate(action, value);
    }
}

// A one-shot sound of the player (under its view).
void PlayerObj_PlayOnce(HumanPlayer* p, const char* name) {
    Human_PlaySoundAt(name, &p->human, nullptr);
}

// The action's sound, kept as the second activity sound (a name the mission
// does not define plays nothing).
void PlayerObj_StartActionSound(HumanPlayer* p, const char* name) {
    Task_DeleteRef(&p->activitySound[1]);
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    if (QTask* sound = Human_PlaySoundAt(name, &p->human, nullptr)) {
        p->activitySound[1] = Task_NewRef(sound);
    }
}

void PlayerObj_DeleteActivitySounds(HumanPlayer* p) {
    Task_DeleteRef(&p->activitySound[0]);
    Task_DeleteRef(&p->activitySound[1]);
}

// The body stops where it was placed: the steered velocity is gone.
void PlayerObj_StopSteering(HumanPlayer* p) { p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f}; }

/*
=============
PlayerObj_PlaceFacing

Puts the body at a point, drops it to the ground and turns it to a
heading; with `releaseGround` the ground object is let go (the action's
object may be what the body stands on).
=============
*/
void PlayerObj_PlaceFacing(HumanPlayer* p, const Vec3d& at, float heading, bool releaseGround) {
    Human* h = &p->human;
    Human_MoveTo(h, &at);
    Human_DropToGround(h);
    if (releaseGround) {
        Human_ClearGroundIfAny(h);
    }
    Human_SetHeading(h, heading);
    PlayerObj_StopSteering(p);
}

/*
=============
PlayerObj_PlaceAtVertex

The body stands `distance` along the object's y axis from its magic
vertex, facing the object. For a door the frame is first turned about z
when the player stands behind the door's plane, so that he is placed on
his own side of it.
=============
*/
void PlayerObj_PlaceAtVertex(HumanPlayer* p, QTask* object, int32_t vertex, double distance, bool ownSide,
                             bool releaseGround) {
    Vec3d v{};
    Obj_GetMagicVertexWorld(&v, object, vertex);
    Matrix33 frame = PlayerObj_Frame(object);
    const Vec3d& at = PlayerObj_Position(&p->human);
    Vec3 y = PlayerObj_Column(frame, 1);
    if (ownSide) {
        const double side = (at.x - v.x) * y.x + (at.y - v.y) * y.y + (at.z - v.z) * y.z;
        if (side < 0.0) {
            Matrix33 turned;
            Matrix_RotateZ(frame, &turned, PLAYEROBJ_PI);
            frame = turned;
            y = PlayerObj_Column(frame, 1);
        }
    }
    const Vec3d to{v.x + distance * y.x, v.y + distance * y.y, v.z + distance * y.z};
    PlayerObj_PlaceFacing(p, to, PlayerObj_Heading(frame) + PLAYEROBJ_PI, releaseGround);
}

// --- The shared pieces of an action ----------------------------------------------------------

// Keeps the pose held before the action (byte 0 of the state context) and stands the body up.
void PlayerObj_SavePose(HumanPlayer* p) {
    p->tStateContext[HPOBJ_CONTEXT_SAVED_POSE] = uint8_t(p->human.ePose);
    p->human.ePose = 0;
}

// The upper body gives up its animation over 0.4 s; the precision is that of standing still.
void PlayerObj_ReleaseUpperBody(HumanPlayer* p) {
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    HumanAnim_ReleaseUpperBody(&p->human, PLAYEROBJ_UPPER_RELEASE);
}

// The main animation moves on by one step at once (the action's first frame is already past).
void PlayerObj_AdvanceMainAnim(HumanPlayer* p) {
    if (AnimController* c = p->human.anim.pMainAnimController) {
        AnimController_SetPosition(c, AnimController_GetPosition(c) + c->step);
    }
}

// An animation kind of the action, started at once without cross-fade, one step in.
void PlayerObj_PlayActionKind(HumanPlayer* p, int32_t kind) {
    HumanAnim_PlayWeaponAnim(kind, &p->human, 0.0f, 0.0f);
    PlayerObj_AdvanceMainAnim(p);
}

/*
=============
PlayerObj_Lock

The locks and fields of a running action: the timer starts at 0 towards
`time`, the progress bar shows, the view looks straight ahead and neither
the body nor the view can turn. The weapon machine and the camera mode
are the caller's (the C4 state keeps the weapon working).
=============
*/
void PlayerObj_Lock(HumanPlayer* p, int32_t time) {
    Human* h = &p->human;
    p->nHumanPlayerActivateTime = time;
    p->nHumanPlayerActivateTimer = 0;
    p->isProgressBar = 1;
    h->isDisableDeltaTranslationScale = 1;
    if (HumanView* view = PlayerObj_View(p)) {
        HumanView_ClearAngles(view);
        HumanView_LockOrientation(view);
    }
    h->isLockOrientation = 1;
}

// The saved pose's state: kneeling, lying or standing.
int32_t PlayerObj_SavedPoseState(const HumanPlayer* p) {
    switch (p->tStateContext[HPOBJ_CONTEXT_SAVED_POSE]) {
        case 1:
            return HPSTATE_KNEEL;
        case 2:
            return HPSTATE_LIE;
        default:
            return HPSTATE_STAND;
    }
}

/*
=============
PlayerObj_Unlock

The end of an action, completed or cancelled: the locks go, the object in
use is let go, the camera and the progress bar are back to normal and both
activity sounds stop. `writeLockAction` and `normalCamera` are false where
the C4 state leaves the weapon machine and the camera as they are.
=============
*/
void PlayerObj_Unlock(HumanPlayer* p, bool writeLockAction, bool normalCamera) {
    Human* h = &p->human;
    if (writeLockAction) {
        p->isLockAction = 0;
    }
    if (HumanView* view = PlayerObj_View(p)) {
        HumanView_UnlockOrientation(view);
    }
    h->isLockOrientation = 0;
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetActivatedObject(h, nullptr);
    if (normalCamera) {
        h->eHumanCameraMode = 1;
    }
    p->isProgressBar = 0;
    h->isDisableDeltaTranslationScale = 0;
    PlayerObj_DeleteActivitySounds(p);
}

// After the end: the hit reaction when damaged this step, else the pose held before.
void PlayerObj_Leave(StateRecord* record, QTask* task, HumanPlayer* p) {
    if (record->bStateSignal & HPSIGNAL_DAMAGED) {
        StateRecord_SetState(record, task, HPSTATE_HIT);
        return;
    }
    StateRecord_SetState(record, task, PlayerObj_SavedPoseState(p));
}

// An action whose object is gone or of another kind ends before it starts, in the pose held now.
void PlayerObj_Abandon(StateRecord* record, QTask* task, HumanPlayer* p) {
    PlayerObj_SavePose(p);
    PlayerObj_Unlock(p, true, true);
    StateRecord_SetState(record, task, PlayerObj_SavedPoseState(p));
}

// The steering to rest and the menu's display state of every step of an action.
void PlayerObj_StepCommon(HumanPlayer* p, float steer) {
    HumanPlayer_SteerVelocity(p, 0.0f, steer, 0.0f, steer);
    ActionMenu_SetDisplayState(HPOBJ_MENU_DISPLAY_STATE);
}

// The timer counts up to the action's time.
void PlayerObj_CountTimer(HumanPlayer* p) {
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) {
        p->nHumanPlayerActivateTimer++;
    } else {
        p->nHumanPlayerActivateTimer = p->nHumanPlayerActivateTime;
    }
}

// The grace steps count down; after them Activate let go cancels.
bool PlayerObj_GraceThenActivate(HumanPlayer* p) {
    if (p->nTBATimeout > 0) {
        p->nTBATimeout--;
        return false;
    }
    return !HPState_Held(&p->human, HPCHANNEL_ACTIVATE);
}

// --- The timed actions at objects (38, 39, 40, 42, 44) -------------------------------------------

// What differs between the timed actions once they run.
struct PlayerObjAction {
    int32_t state;
    uint16_t* type;                          // the object's type
    void (*step)(StateRecord*, HumanPlayer*, QTask*);  // extra work each step (NULL none)
    void (*complete)(HumanPlayer*, QTask*);
    void (*abort)(HumanPlayer*, QTask*);     // NULL none
};

// --- 38: picking a door's lock ---

// The door is open beyond 0.6 of its swing or closed: the lock's sound and the server's start message go.
bool PlayerObj_DoorAnnounces(QTask* object) {
    const Door* door = reinterpret_cast<const Door*>(object);
    return (door->isOpen && door->vRealPos > PLAYEROBJ_DOOR_OPEN_SHARE) || Door_GetState(object) == DOOR_STATE_CLOSED;
}

void PlayerObj_PickLockComplete(HumanPlayer* p, QTask* object) {
    if (PlayerObj_IsNetworkGame()) {
        const int32_t state = Door_GetState(object);
        if (state == DOOR_STATE_OPEN || state == DOOR_STATE_CLOSED) {
            HumanPlayer_SendActivate(HPOBJ_SEND_DOOR, 1);
        }
    } else {
        reinterpret_cast<Door*>(object)->isPicked = 1;
        Door_Toggle(object, &PlayerObj_Position(&p->human));
    }
    HumanPlayer_MakeDoorNoise(&p->human);
    PlayerObj_PlayOnce(p, PLAYEROBJ_SOUND_PICK_END);
}

// --- 39: searching a cabinet ---

// The length in steps of the animation a kind plays with the held weapon.
int32_t PlayerObj_KindLengthSteps(HumanPlayer* p, int32_t kind) {
    Human* h = &p->human;
    HumanAnimWeaponSource weapon{h->pWeaponHandler, h->pAnimKindTable};
    int32_t slot = -1;
    const AnimRecord* animation = HumanAnim_FindWeaponAnim(&h->bone, weapon, kind, &slot);
    return animation != nullptr ? AnimStream_GetLength(animation) / HPOBJ_TICKS_PER_STEP : 0;
}

/*
=============
PlayerObj_SearchStep

The search animation runs once, then its hold; when fewer steps are left
than the closing animation lasts, that one fades in so that it ends with
the search. The drawers open and close only on their animation triggers,
each of which is used once.
=============
*/
void PlayerObj_SearchStep(StateRecord* record, HumanPlayer* p, QTask* object) {
    Cabinet* cabinet = reinterpret_cast<Cabinet*>(object);
    if (p->nCabinetAnim == 0 && (record->bStateSignal & HPSIGNAL_ANIM_ENDED)) {
        HumanAnim_PlayWeaponAnim(HPOBJ_KIND_SEARCH_HOLD, &p->human, 0.0f, 0.0f);
        p->nCabinetAnim = 1;
    }
    if (p->nCabinetAnim != 2 &&
        p->nHumanPlayerActivateTime - p->nHumanPlayerActivateTimer < PlayerObj_KindLengthSteps(p, HPOBJ_KIND_SEARCH_END)) {
        HumanAnim_PlayWeaponAnim(HPOBJ_KIND_SEARCH_END, &p->human, 0.0f, PLAYEROBJ_SEARCH_END_FADE);
        p->nCabinetAnim = 2;
    }
    if (record->bStateSignal & HPSIGNAL_TRIGGER_OPENDRAWER) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_OPENDRAWER;
        cabinet->isOpenDrawer = 1;
        cabinet->isCloseDrawer = 0;
        cabinet->isChanged = 1;
    }
    if (record->bStateSignal & HPSIGNAL_TRIGGER_CLOSEDRAWER) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_CLOSEDRAWER;
        cabinet->isOpenDrawer = 0;
        cabinet->isCloseDrawer = 1;
        cabinet->isChanged = 1;
    }
}

void PlayerObj_SearchComplete(HumanPlayer*, QTask* object) { reinterpret_cast<Cabinet*>(object)->isSearched = 1; }

void PlayerObj_SearchAbort(HumanPlayer* p, QTask* object) {
    Cabinet* cabinet = reinterpret_cast<Cabinet*>(object);
    cabinet->isAborted = 1;
    cabinet->isChanged = 1;
    Task_DeleteRef(&p->activitySound[1]);
}

// --- 40: typing on a terminal ---

void PlayerObj_TerminalComplete(HumanPlayer* p, QTask* object) {
    if (PlayerObj_IsNetworkGame()) {
        HumanPlayer_SendActivate(HPOBJ_SEND_TERMINAL, 1);
    } else {
        Terminal_SetHacked(object, 0);
    }
    PlayerObj_PlayOnce(p, PLAYEROBJ_SOUND_TYPE_END);
}

// --- 42, 44: timed actions ---

void PlayerObj_TimedComplete(HumanPlayer*, QTask* object) {
    if (PlayerObj_IsNetworkGame()) {
        HumanPlayer_SendActivate(HPOBJ_SEND_TIMED, 1);
    } else {
        GenericTBA_SetFinished(object, 0);
    }
}

const PlayerObjAction playerobj_actions[] = {
    {HPSTATE_PICK_LOCK, &Door_Type, nullptr, PlayerObj_PickLockComplete, nullptr},
    {HPSTATE_SEARCH_CABINET, &Cabinet_Type, PlayerObj_SearchStep, PlayerObj_SearchComplete, PlayerObj_SearchAbort},
    {HPSTATE_USE_COMPUTER, &Terminal_Type, nullptr, PlayerObj_TerminalComplete, nullptr},
    {HPSTATE_TIMED_ACTION, &GenericTBA_Type, nullptr, PlayerObj_TimedComplete, nullptr},
    {HPSTATE_TIMED_ACTION_SURFACE, &GenericTBA_Type, nullptr, PlayerObj_TimedComplete, nullptr},
};

const PlayerObjAction* PlayerObj_FindAction(int32_t state) {
    for (const PlayerObjAction& a : playerobj_actions) {
        if (a.state == state) {
            return &a;
        }
    }
    return nullptr;
}

// The object in use when it is of the action's type, else NULL.
QTask* PlayerObj_ActionObject(HumanPlayer* p, const PlayerObjAction* action) {
    QTask* object = Human_GetActivatedObject(&p->human);
    return action != nullptr && PlayerObj_IsA(object, *action->type) ? object : nullptr;
}

/*
=============
PlayerObj_TimedUpdate

Each step of a timed action: steer to rest, the action's own work, the
grace steps then Activate, the timer, damage and death. Complete, the
action's completion; cancelled, the server hears of it and the action's
abort runs. Either way the action ends.
=============
*/
void PlayerObj_TimedUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    const PlayerObjAction* action = PlayerObj_FindAction(record->nStateState);
    QTask* object = PlayerObj_ActionObject(p, action);
    if (object == nullptr) {
        // The object went away during the action (a script deleted it).
        PlayerObj_Send(0, 0);
        PlayerObj_Unlock(p, true, true);
        PlayerObj_Leave(record, task, p);
        return;
    }
    PlayerObj_StepCommon(p, HPOBJ_STEER_REST);
    if (action->step != nullptr) {
        action->step(record, p, object);
    }
    bool cancelled = PlayerObj_GraceThenActivate(p);
    PlayerObj_CountTimer(p);
    if (record->bStateSignal & (HPSIGNAL_DIED | HPSIGNAL_DAMAGED)) {
        cancelled = true;
    }
    if (!cancelled && p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) {
        return;
    }
    if (cancelled) {
        PlayerObj_Send(0, 0);
        if (action->abort != nullptr) {
            action->abort(p, object);
        }
    } else {
        action->complete(p, object);
    }
    PlayerObj_Unlock(p, true, true);
    PlayerObj_Leave(record, task, p);
}

/*
=============
PlayerObj_BeginAction

The first steps every timed action at an object shares: the pose is kept
and the body stands, the upper body lets go and the precision is that of
standing still.
=============
*/
void PlayerObj_BeginAction(HumanPlayer* p) {
    PlayerObj_SavePose(p);
    PlayerObj_ReleaseUpperBody(p);
    HumanPlayer_SetPrecisionType(p, 0);
}

/*
=============
PlayerObj_StartAction

The last steps every timed action at an object shares: the locks and the
timer, the sound, the server told (when `announce`), the grace steps.
=============
*/
void PlayerObj_StartAction(StateRecord* record, HumanPlayer* p, int32_t time, const char* sound, int32_t sendAction,
                           bool announce) {
    p->isLockAction = 1;
    p->human.eHumanCameraMode = 3;
    PlayerObj_Lock(p, time);
    PlayerObj_StartActionSound(p, sound);
    if (announce) {
        PlayerObj_Send(sendAction, 0);
    }
    p->nTBATimeout = HPOBJ_GRACE_STEPS;
    StateRecord_SetHandler(record, PlayerObj_TimedUpdate);
}

// 38: the lock is picked from the player's own side of the door, at its handle.
void PlayerObj_PickLockEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    QTask* object = PlayerObj_ActionObject(p, PlayerObj_FindAction(HPSTATE_PICK_LOCK));
    if (object == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    const Door* door = reinterpret_cast<const Door*>(object);
    PlayerObj_BeginAction(p);
    PlayerObj_PlayActionKind(p, HPOBJ_KIND_PICK_LOCK);
    PlayerObj_PlaceAtVertex(p, object, 0, HPOBJ_STAND_OFF, true, false);
    char sound[LEVELOBJ_SOUND_NAME_SIZE];
    PlayerObj_CopyName(sound, sizeof(sound), door->activateSound, sizeof(door->activateSound));
    const bool announces = PlayerObj_DoorAnnounces(object);
    PlayerObj_StartAction(record, p, PlayerObjects_SecondsToSteps(door->vActivateTime, true), announces ? sound : nullptr,
                          HPOBJ_SEND_DOOR, announces);
}

// 39: the search starts with its first animation and the cabinet's sound.
void PlayerObj_SearchEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    QTask* object = PlayerObj_ActionObject(p, PlayerObj_FindAction(HPSTATE_SEARCH_CABINET));
    if (object == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    const Cabinet* cabinet = reinterpret_cast<const Cabinet*>(object);
    PlayerObj_BeginAction(p);
    PlayerObj_PlayActionKind(p, HPOBJ_KIND_SEARCH);
    p->nCabinetAnim = 0;
    PlayerObj_PlaceAtVertex(p, object, 0, HPOBJ_STAND_OFF, false, false);
    PlayerObj_StartAction(record, p, PlayerObjects_SecondsToSteps(cabinet->searchTime, false), PLAYEROBJ_SOUND_SEARCH,
                          0, false);
}

// 40: typing stands at the keyboard (magic vertex 1).
void PlayerObj_TerminalEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    QTask* object = PlayerObj_ActionObject(p, PlayerObj_FindAction(HPSTATE_USE_COMPUTER));
    if (object == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    const Terminal* terminal = reinterpret_cast<const Terminal*>(object);
    PlayerObj_BeginAction(p);
    PlayerObj_PlayActionKind(p, HPOBJ_KIND_TERMINAL);
    PlayerObj_PlaceAtVertex(p, object, 1, HPOBJ_TERMINAL_STAND_OFF, false, true);
    char sound[LEVELOBJ_SOUND_NAME_SIZE];
    PlayerObj_CopyName(sound, sizeof(sound), terminal->activateSound, sizeof(terminal->activateSound));
    PlayerObj_StartAction(record, p, PlayerObjects_SecondsToSteps(terminal->hackTime, false), sound,
                          HPOBJ_SEND_TERMINAL, true);
}

/*
=============
PlayerObj_PlayTimedAnim

A timed action's object names its animation: found in the player's model
and started as the main animation; the current animation kind is the state
whose kind plays that name with the held weapon.
=============
*/
void PlayerObj_PlayTimedAnim(HumanPlayer* p, const GenericTBA* tba) {
    Human* h = &p->human;
    char name[LEVELOBJ_SOUND_NAME_SIZE];
    PlayerObj_CopyName(name, sizeof(name), tba->activateAnim, sizeof(tba->activateAnim));
    AnimRecord* animation = h->bone.boneTree != nullptr ? ModelRes_FindAnim(h->bone.boneTree, name) : nullptr;
    HumanAnim_SetMainAnim(animation, 0.0f, h, 0.0f);
    h->anim.nMainAnimKind = HumanPlayer_GetAnimKind(p, name);
    PlayerObj_AdvanceMainAnim(p);
}

// 42: a timed action stands at the object's magic vertex 1.
void PlayerObj_TimedEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    QTask* object = PlayerObj_ActionObject(p, PlayerObj_FindAction(HPSTATE_TIMED_ACTION));
    if (object == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    const GenericTBA* tba = reinterpret_cast<const GenericTBA*>(object);
    PlayerObj_BeginAction(p);
    PlayerObj_PlayTimedAnim(p, tba);
    PlayerObj_PlaceAtVertex(p, object, 1, HPOBJ_STAND_OFF, false, true);
    char sound[LEVELOBJ_SOUND_NAME_SIZE];
    PlayerObj_CopyName(sound, sizeof(sound), tba->activateSound, sizeof(tba->activateSound));
    PlayerObj_StartAction(record, p, PlayerObjects_SecondsToSteps(tba->activateTime, false), sound, HPOBJ_SEND_TIMED,
                          true);
}

/*
=============
PlayerObj_PlaceAtSurface

A timed action against a surface: the eye looks at the object's magic
vertex 1; where the sight line meets an object first, that point and its
normal are the placement, else the vertex and the way from the eye. The
object's linked level task, when it is a placed model, is moved to the
placement and turned to it; the body stands 0.5 m from the placement
back towards the eye, facing the surface.
=============
*/
void PlayerObj_PlaceAtSurface(HumanPlayer* p, const GenericTBA* tba, QTask* object) {
    Human* h = &p->human;
    Vec3d vertex{};
    Obj_GetMagicVertexWorld(&vertex, object, 1);
    Vec3d eye = PlayerObj_Position(h);
    if (const HumanView* view = PlayerObj_View(p)) {
        eye = view->tPos;
    }
    Vec3d point = vertex;
    Vec3 direction{float(vertex.x - eye.x), float(vertex.y - eye.y), float(vertex.z - eye.z)};
    CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
    const uint16_t event = ObjMsg_GetObjectCollisionEvaluateEvent();
    if (world != nullptr && event < QTASK_MAX_EVENTS) {
        TraceResult hit{};
        ObjectCollisionRecord asking{0, PlayerObj_Task(p)};
        World_TraceLines(world, &eye, &vertex, &hit, 1, event, &asking, 0xFFFFFFFFu);
        if (hit.hit && hit.object != nullptr) {
            point = hit.point;
            direction = hit.normal;
        }
    }
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0.0f) {
        direction = Vec3{direction.x / length, direction.y / length, direction.z / length};
    }
    const float heading = std::atan2(direction.y, direction.x) + PLAYEROBJ_PI * 0.5f;
    QTask* linked = tba->linkedLevelId >= 0 ? LevelQTaskID_GetTask(tba->linkedLevelId) : nullptr;
    if (PlayerObj_IsA(linked, EditRigidObj_Type)) {
        EditRigidObj* placed = reinterpret_cast<EditRigidObj*>(linked);
        Matrix33 turned;
        Matrix_FromAngles(&turned, PLAYEROBJ_PI * 0.5f, 0.0f, heading);
        turned.counter = 0;
        placed->placedPosition = point;
        placed->placedOrientation = turned;
        placed->rigid.model.orientation = turned;
        EditRigidObj_Update(placed);
    }
    Vec3d back{eye.x - point.x, eye.y - point.y, eye.z - point.z};
    const double backLength = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
    Vec3d at = point;
    if (backLength > 0.0) {
        const double s = HPOBJ_SURFACE_STAND_OFF / backLength;
        at = Vec3d{point.x + back.x * s, point.y + back.y * s, point.z + back.z * s};
    }
    PlayerObj_PlaceFacing(p, at, heading, true);
}

// 44: a timed action against a surface.
void PlayerObj_SurfaceEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    QTask* object = PlayerObj_ActionObject(p, PlayerObj_FindAction(HPSTATE_TIMED_ACTION_SURFACE));
    if (object == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    const GenericTBA* tba = reinterpret_cast<const GenericTBA*>(object);
    PlayerObj_BeginAction(p);
    PlayerObj_PlayTimedAnim(p, tba);
    PlayerObj_PlaceAtSurface(p, tba, object);
    char sound[LEVELOBJ_SOUND_NAME_SIZE];
    PlayerObj_CopyName(sound, sizeof(sound), tba->activateSound, sizeof(tba->activateSound));
    PlayerObj_StartAction(record, p, PlayerObjects_SecondsToSteps(tba->activateTime, false), sound, HPOBJ_SEND_TIMED,
                          true);
}

// --- 43: C4 at a bomb site ----------------------------------------------------------------------

bool PlayerObj_IsDefusing(const HumanPlayer* p) { return p->tStateContext[HPOBJ_CONTEXT_DEFUSING] != 0; }

/*
=============
PlayerObj_SendPlacement

The completed action's record to the server: the site's level id and the
local client; defused, the defuse flag; planted, the bomb's placement from
the site's: 0.3 m along the placement's y axis, its frame turned about z,
its model name and its four figures.
=============
*/
void PlayerObj_SendPlacement(const C4BombArea* site, bool defusing) {
    BombPlacement record{};
    record.netStep = Game_GetStepCount();
    record.clientId = NetManager_GetLocalClientID(nullptr);
    record.siteLevelId = LevelQTaskID_Find(const_cast<QTask*>(&site->task));
    if (defusing) {
        record.defuse = 1;
    } else {
        const BombPlacement& from = site->placement;
        PlayerObj_CopyName(record.model, sizeof(record.model), from.model, sizeof(from.model));
        const Vec3 y = PlayerObj_Column(from.orientation, 1);
        record.position = Vec3d{from.position.x + HPOBJ_C4_BOMB_OFF * y.x, from.position.y + HPOBJ_C4_BOMB_OFF * y.y,
                                from.position.z + HPOBJ_C4_BOMB_OFF * y.z};
        Matrix_RotateZ(from.orientation, &record.orientation, PLAYEROBJ_PI);
        record.orientation.counter = 0;
        record.armTime = from.armTime;
        record.explodeTime = from.explodeTime;
        record.explosionRadius = from.explosionRadius;
        record.falloffRadius = from.falloffRadius;
    }
    uint8_t bytes[BOMBPLACEMENT_BYTES];
    BombPlacement_Write(&record, bytes);
    NetBomb_Send(bytes, BOMBPLACEMENT_BYTES);
}

/*
=============
PlayerObj_TakeC4

The charge is spent: the C4 goes with its ammunition, the first carried
weapon of category 3, else 2, else 1 is drawn and raised as on leaving
the water.
=============
*/
void PlayerObj_TakeC4(HumanPlayer* p) {
    WeaponHandler* handler = p->human.pWeaponHandler;
    if (handler == nullptr) {
        return;
    }
    WeaponHandler_TakeWeapon(PLAYEROBJ_C4_WEAPON, handler, 1);
    for (int32_t category : PLAYEROBJ_DRAW_CATEGORIES) {
        if (WeaponType* weapon = WeaponHandler_FindWeaponByCategory(handler, nullptr, category)) {
            WeaponHandler_Activate(handler, weapon->weaponId, 0);
            break;
        }
    }
    HumanPlayer_SetUpperBody(p, HPUPPER_DRAW);
    HumanPlayer_PlayWeaponAnim(p, PLAYEROBJ_WEAPON_ANIM_DOWN, 0, 1);
    StateRecord_SetHandler(&p->Action, HumanPlayer_ActionDrawUpdate);
}

// The end of a C4 action: the weapon machine keeps working and is ready again.
void PlayerObj_C4End(StateRecord* record, QTask* task, HumanPlayer* p, bool defusing) {
    PlayerObj_Unlock(p, false, defusing);
    if (record->bStateSignal & HPSIGNAL_DAMAGED) {
        StateRecord_SetState(record, task, HPSTATE_HIT);
        return;
    }
    StateRecord_SetState(&p->Action, task, HPACTION_READY);
    StateRecord_SetState(record, task, PlayerObj_SavedPoseState(p));
}

/*
=============
PlayerObj_C4Update

Placing goes on while Activate or Fire is held (no grace); defusing has
the grace steps, then needs Activate. Damage and death cancel both.
=============
*/
void PlayerObj_C4Update(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    Human* h = &p->human;
    C4BombArea* site = C4BombArea_FromTask(Human_GetActivatedObject(h));
    const bool defusing = PlayerObj_IsDefusing(p);
    if (site == nullptr) {
        PlayerObj_Send(0, 0);
        PlayerObj_C4End(record, task, p, defusing);
        return;
    }
    PlayerObj_StepCommon(p, HPOBJ_STEER_REST);
    bool cancelled = false;
    if (defusing) {
        cancelled = PlayerObj_GraceThenActivate(p);
    } else {
        cancelled = !HPState_Held(h, HPCHANNEL_ACTIVATE) && !HPState_Held(h, HPCHANNEL_FIRE);
    }
    PlayerObj_CountTimer(p);
    if (record->bStateSignal & (HPSIGNAL_DIED | HPSIGNAL_DAMAGED)) {
        cancelled = true;
    }
    if (!cancelled && p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) {
        return;
    }
    PlayerObj_Send(0, 0);
    if (cancelled) {
        if (defusing) {
            PlayerObj_Send(HPOBJ_SEND_C4, 1);
        } else {
            site->inUse = 0;
        }
        p->eRequestedUpperBody = PLAYEROBJ_UPPER_READY;
    } else if (PlayerObj_IsNetworkGame()) {
        PlayerObj_SendPlacement(site, defusing);
        if (defusing) {
            HumanPlayer_SendActivate(0, 0);
        } else {
            HumanPlayer_SendActivate(HPOBJ_SEND_C4, 1);
        }
        PlayerObj_TakeC4(p);
    }
    PlayerObj_C4End(record, task, p, defusing);
}

/*
=============
PlayerObj_C4Enter

Defusing when the site's bomb is there and has neither exploded nor been
disarmed, otherwise placing. The site is in use; placing keeps the weapon
and its animation (the charge is fired), defusing plays its own. Where
the site found a surface, the body stands before the placement.
=============
*/
void PlayerObj_C4Enter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    Human* h = &p->human;
    C4BombArea* site = C4BombArea_FromTask(Human_GetActivatedObject(h));
    PlayerObj_SavePose(p);
    if (site == nullptr) {
        p->tStateContext[HPOBJ_CONTEXT_DEFUSING] = 0;
        PlayerObj_C4End(record, task, p, false);
        return;
    }
    const bool defusing = C4BombArea_IsBombLive(site);
    p->tStateContext[HPOBJ_CONTEXT_DEFUSING] = defusing ? 1 : 0;
    if (defusing) {
        PlayerObj_ReleaseUpperBody(p);
    }
    HumanPlayer_SetPrecisionType(p, 0);
    if (defusing) {
        PlayerObj_PlayActionKind(p, HPOBJ_KIND_DEFUSE);
    }
    site->inUse = 1;
    if (site->usePlacement) {
        const Matrix33& frame = site->placement.orientation;
        const Vec3 y = PlayerObj_Column(frame, 1);
        const double d = defusing ? -HPOBJ_STAND_OFF : HPOBJ_STAND_OFF;
        const Vec3d& from = site->placement.position;
        const Vec3d at{from.x + d * y.x, from.y + d * y.y, from.z + d * y.z};
        PlayerObj_PlaceFacing(p, at, PlayerObj_Heading(frame) + (defusing ? 0.0f : PLAYEROBJ_PI), true);
    }
    PlayerObj_StopSteering(p);
    if (defusing) {
        h->eHumanCameraMode = 3;
    }
    PlayerObj_Lock(p, defusing ? HPOBJ_C4_DEFUSE_STEPS : HPOBJ_C4_PLACE_STEPS);
    PlayerObj_StartActionSound(p, defusing ? PLAYEROBJ_SOUND_DEFUSE_C4 : PLAYEROBJ_SOUND_PLACE_C4);
    PlayerObj_Send(HPOBJ_SEND_C4, 0);
    p->nTBATimeout = HPOBJ_GRACE_STEPS;
    StateRecord_SetHandler(record, PlayerObj_C4Update);
}

// --- 108: the silent kill -----------------------------------------------------------------------

/*
=============
PlayerObj_SilentKillUpdate

No cancelling: the kill lasts the player's kill animation. A model
without that animation has nothing to wait for and ends at once.
=============
*/
void PlayerObj_SilentKillUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    PlayerObj_StepCommon(p, HPOBJ_STEER_STOP);
    PlayerObj_CountTimer(p);
    const AnimController* c = p->human.anim.pMainAnimController;
    const bool playing = c != nullptr && c->animation != nullptr;
    if (playing && !(record->bStateSignal & HPSIGNAL_ANIM_ENDED)) {
        return;
    }
    PlayerObj_Unlock(p, true, true);
    PlayerObj_Leave(record, task, p);
}

/*
=============
PlayerObj_SilentKillEnter

The guard in use is put into his silent-kill state, turned to the
player's heading and moved to the player's place; the player counts him
as his kill. The player plays the kill animation, whose length is the
action's time.
=============
*/
void PlayerObj_SilentKillEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    Human* h = &p->human;
    QTask* victimTask = Human_GetActivatedObject(h);
    if (victimTask == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    PlayerObj_BeginAction(p);
    AnimRecord* animation = h->bone.boneTree != nullptr ? ModelRes_FindAnim(h->bone.boneTree, PLAYEROBJ_KILL_ANIM) : nullptr;
    HumanAnim_SetMainAnim(animation, 0.0f, h, 0.0f);
    const int32_t length = animation != nullptr ? AnimStream_GetLength(animation) : 0;
    p->isLockAction = 1;
    h->eHumanCameraMode = 3;
    PlayerObj_Lock(p, length / HPOBJ_TICKS_PER_STEP);
    if (HumanSoldier* victim = HumanSoldier_FromTask(victimTask)) {
        HumanSoldier_SetState(victim, SOLDIERKIND_SILENT_KILL_VICTIM);
        Human_SetHeading(&victim->human, h->vGamma);
        Human_MoveTo(&victim->human, &PlayerObj_Position(h));
        HumanVictimData killed{victimTask};
        Task_SendEvent(task, Human_GetKilledByYouEvent(), &killed);
    }
    HumanPlayer_SteerVelocity(p, 0.0f, HPOBJ_STEER_STOP, 0.0f, HPOBJ_STEER_STOP);
    StateRecord_SetHandler(record, PlayerObj_SilentKillUpdate);
}

// --- 41: the stationary gun ------------------------------------------------------------------------

/*
=============
PlayerObj_GunUpdate

Manning a gun: Activate newly pressed or death leaves it; a map-computer
key steps back from it at once and opens the computer (which comes back
here). Leaving steps back 1 m as the step's movement and lets go of the
gun, the object and the attachment.
=============
*/
void PlayerObj_GunUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    Human* h = &p->human;
    PlayerObj_StepCommon(p, HPOBJ_STEER_REST);
    const bool leaving = (record->bStateSignal & HPSIGNAL_DIED) != 0 || HPState_Pressed(h, HPCHANNEL_ACTIVATE) ||
                         Human_GetActivatedObject(h) == nullptr;
    const bool computer = !leaving && HumanPlayer_WantsComputer(p);
    if (!leaving && !computer) {
        return;
    }
    Human_MoveRelative(h, Vec3{0.0f, -HPOBJ_GUN_STEP_BACK, 0.0f}, 1.0f, leaving ? 0 : 1);
    Human_ClearGroundIfAny(h);
    if (computer) {
        HumanPlayer_OpenComputer(p);
        return;
    }
    h->isWeaponReady = 1;
    p->isLockAction = 0;
    if (HumanView* view = PlayerObj_View(p)) {
        HumanView_UnlockOrientation(view);
    }
    h->isLockOrientation = 0;
    if (QTask* gun = Human_GetActivatedObject(h)) {
        StationaryGun_Release(gun);
    }
    h->isLockActivate = 0;
    h->isCheckActivateButton = 1;
    Human_SetActivatedObject(h, nullptr);
    Human_Detach(h);
    h->isDisableDeltaTranslationScale = 0;
    StateRecord_SetState(record, task, PlayerObj_SavedPoseState(p));
}

/*
=============
PlayerObj_GunEnter

The body stands behind and below the gun's magic vertex 0, facing along
the gun, holds it (attached to it) and the weapon in hand is put away.
=============
*/
void PlayerObj_GunEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerObj_Player(task);
    Human* h = &p->human;
    QTask* gun = Human_GetActivatedObject(h);
    if (gun == nullptr) {
        PlayerObj_Abandon(record, task, p);
        return;
    }
    // Coming back from the map computer the body still holds the gun.
    if (record->nStatePreviousState != HPSTATE_MAP_COMPUTER) {
        PlayerObj_SavePose(p);
    } else {
        h->ePose = 0;
    }
    Vec3d v{};
    Obj_GetMagicVertexWorld(&v, gun, 0);
    const Matrix33 frame = PlayerObj_Frame(gun);
    const Vec3 offset = Matrix_Transform(frame, Vec3{0.0f, HPOBJ_GUN_OFFSET_Y, HPOBJ_GUN_OFFSET_Z});
    const Vec3d at{v.x + offset.x, v.y + offset.y, v.z + offset.z};
    Human_MoveTo(h, &at);
    Human_SetHeading(h, PlayerObj_Heading(frame));
    PlayerObj_StopSteering(p);
    PlayerObj_ReleaseUpperBody(p);
    HumanPlayer_SetPrecisionType(p, 0);
    p->isLockAction = 1;
    HumanAnim_PlayWeaponAnim(HPOBJ_KIND_STATIONARY_GUN, h, 0.0f, 0.0f);
    if (HumanView* view = PlayerObj_View(p)) {
        HumanView_ClearAngles(view);
        HumanView_LockOrientation(view);
    }
    h->isLockOrientation = 1;
    Human_Attach(h, gun, &PlayerObj_Position(h), &h->bone.model.orientation);
    h->isDisableDeltaTranslationScale = 1;
    h->isWeaponReady = 0;
    StateRecord_SetHandler(record, PlayerObj_GunUpdate);
}

}  // namespace

/*
=============
PlayerObjects_SecondsToSteps

A level's seconds become steps at 30 a second. What is not a positive
finite figure is no time at all; a figure too large for the counters is
held at an hour.
=============
*/
int32_t PlayerObjects_SecondsToSteps(float seconds, bool rounded) {
    if (!std::isfinite(seconds) || !(seconds > 0.0f)) {
        return 0;
    }
    const int32_t steps = rounded ? Param_SecondsToStepsRounded(seconds) : Param_SecondsToSteps(seconds);
    return steps >= HPOBJ_MAX_ACTION_STEPS ? HPOBJ_MAX_ACTION_STEPS : steps;
}

bool PlayerObjects_IsObjectState(int32_t state) {
    return (state >= HPSTATE_PICK_LOCK && state <= HPSTATE_TIMED_ACTION_SURFACE) || state == HPSTATE_SILENT_KILL;
}

void PlayerObjects_InstallStates(StateRecordFn* enter, StateRecordFn* leave) {
    (void)leave;
    enter[HPSTATE_PICK_LOCK] = PlayerObj_PickLockEnter;
    enter[HPSTATE_SEARCH_CABINET] = PlayerObj_SearchEnter;
    enter[HPSTATE_USE_COMPUTER] = PlayerObj_TerminalEnter;
    enter[HPSTATE_STATIONARY_GUN] = PlayerObj_GunEnter;
    enter[HPSTATE_TIMED_ACTION] = PlayerObj_TimedEnter;
    enter[HPSTATE_C4] = PlayerObj_C4Enter;
    enter[HPSTATE_TIMED_ACTION_SURFACE] = PlayerObj_SurfaceEnter;
    enter[HPSTATE_SILENT_KILL] = PlayerObj_SilentKillEnter;
}
