// StationaryGun: a mounted machine gun that a human mans (see stationarygun.h).
#include "weapons/stationarygun.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "environment/sector.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humansoldierweapon.h"
#include "humans/humanview.h"
#include "menus/statusscreen.h"
#include "render/mtp.h"
#include "sound/sounddef.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"

// Runs a mounted gun as a task in the world. A human taken as user steers it through his input
// channels, and each step turns those into limited angles, trigger calls on the gun's own weapon
// handler, kick and precision. The drawn angles then place the mount, the visible gun part and the
// user's camera, and the handler asks back through an event where its shots leave. Parameters
// reach the gun through the update-internal-data handler, which has to run before the weapon and
// the gun part exist. Filing in the world, manning and unmanning are separate states, held in
// inWorld, user and inUse.
uint16_t StationaryGun_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t STATIONARYGUN_PARAM_FLAGS = 7;
constexpr float STATIONARYGUN_PI = 3.14159265f;
constexpr float STATIONARYGUN_TWO_PI = 6.2831855f;
constexpr float STATIONARYGUN_DEG = 0.017453292f;
// Start value of lastStep, so the first Run of a new gun is not taken for a repeat within the same
// step.
constexpr int32_t STATIONARYGUN_NEVER = INT32_MIN;
// One list for the whole type, built in StationaryGun_Register and freed in
// StationaryGun_Unregister; SGun_GetParameterList hands out this pointer itself, not a copy.
ParamList* stationarygun_params;

// A bare cast without a type check, meant for handlers that the type system calls with a gun. Code
// that gets a task from elsewhere goes through StationaryGun_FromTask.
StationaryGun* SGun_Of(QTask* task) { return reinterpret_cast<StationaryGun*>(task); }
QTask* SGun_Task(StationaryGun* gun) { return &gun->rigid.model.base.obj.task; }
// Null means either that there is no user or that the user is not a human; StationaryGun_Update
// looks at the reference again to tell the two apart.
Human* SGun_UserHuman(StationaryGun* gun) {
    QTask* user = QTaskRef_GetTask(gun->user);
    return user != nullptr && Human_IsHuman(user) ? reinterpret_cast<Human*>(user) : nullptr;
}
bool SGun_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The matrix is stored row by row, so column 1 is m[1], m[4], m[7]. In this code column 1 of an
// orientation is forward and column 2 is up.
Vec3 SGun_Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

// The user is a player's human (its eye aims the shots), else an AI or plain body.
bool SGun_UserIsPlayer(const Human* h) {
    // The player type's id is compared with the table size first, because an id outside the table
    // must not reach TaskType_IsA.
    return h != nullptr && HumanPlayer_GetTypeID() < QTASK_MAX_TYPES &&
           TaskType_IsA(h->bone.model.base.obj.task.type, HumanPlayer_GetTypeID());
}
bool SGun_UserIsAI(const Human* h) { return h != nullptr && h->pHumanAI != nullptr; }

HumanView* SGun_ViewOf(Human* h) {
    return h != nullptr && h->pHumanView != nullptr ? reinterpret_cast<HumanView*>(h->pHumanView) : nullptr;
}

// The user's fire input of the last step was held: letting go of the gun lets go of the trigger.
bool SGun_UserHeldFire(const Human* h) { return h != nullptr && h->avLastChannel[STATIONARYGUN_CHANNEL_FIRE] != 0.0f; }

void SGun_ReleaseTrigger(StationaryGun* gun) {
    if (gun->handler != nullptr) WeaponHandler_SetReleasePending(gun->handler, 0);
}

// The gun holds one counted reference to its user. Setting the same human again returns early, so
// the count does not change; otherwise the old reference is released before the new one is taken.
void SGun_SetUserRef(StationaryGun* gun, QTask* user) {
    if (QTaskRef_GetTask(gun->user) == user) return;
    if (gun->user != nullptr) Task_ReleaseRef(gun->user);
    gun->user = user != nullptr ? Task_NewRef(user) : nullptr;
}

// A limit in radians as a number that compares sanely (a broken value limits nothing).
float SGun_Limit(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Joining and leaving the world: the usable-object list, the cube world and the room.
void SGun_Enter(StationaryGun* gun) {
    // The flag makes a second call do nothing, so the gun is listed and filed once however often
    // it is registered.
    if (gun->inWorld) return;
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, SGun_Task(gun));
    ModelObj& m = gun->rigid.model;
    if (m.world != nullptr) {
        // A position with a NaN or infinite part cannot be assigned to a cube, so such a gun is
        // filed at the origin instead.
        const Vec3d at = SGun_Finite(gun->position) ? gun->position : Vec3d{0.0, 0.0, 0.0};
        CubeWorld_Insert(&m.base, &at, m.world, RigidObj_GetRadius(&gun->rigid));
        Sector_RegisterObject(SGun_Task(gun), nullptr, m.world, &m.base.obj.position);
    }
    // Set even when there is no world, because the gun is then still in the usable-object list and
    // SGun_Leave has to take it out.
    gun->inWorld = 1;
}

void SGun_Leave(StationaryGun* gun) {
    if (!gun->inWorld) return;
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, SGun_Task(gun));
    ModelObj& m = gun->rigid.model;
    Sector_RemoveObject(SGun_Task(gun));
    // The gun may have entered without a world and so never have been filed; both conditions are
    // checked before the cube world is asked to remove it.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    gun->inWorld = 0;
}

void SGun_DeleteWeaponObject(StationaryGun* gun) {
    if (gun->weaponObject != nullptr) {
        Task_Delete(gun->weaponObject);
        // Cleared at once, since SGun_PlaceModels and SGun_OnGetWeaponObject use the pointer
        // whenever it is not null.
        gun->weaponObject = nullptr;
    }
}

/*
SGun_CreateWeaponObject: the visible gun part, made from the weapon's
"Fixed Model (Used by GunPickup)"; a weapon without one, or a model that is
not loaded, gives no part.
*/
void SGun_CreateWeaponObject(StationaryGun* gun) {
    // The old part goes first, so repeated parameter updates do not pile up parts, and a weapon
    // that gives no model leaves the gun without one.
    SGun_DeleteWeaponObject(gun);
    WeaponType* weapon = WeaponType_GetFromIDText(gun->weaponId);
    if (weapon == nullptr) return;
    // Forces an end to the name in its last byte, so the lookup cannot read past the array.
    weapon->fixedModel[sizeof(weapon->fixedModel) - 1] = '\0';
    if (weapon->fixedModel[0] == '\0' || MTP_GetVirModel(weapon->fixedModel) == nullptr) return;
    ModelObjCreateRecord record{};
    record.modelName = weapon->fixedModel;
    record.world = gun->rigid.model.world;
    // Pivot and aim are taken as they stand, so SGun_PlaceModels has to have run before this.
    record.position = gun->pivot;
    record.orientation = gun->aim;
    record.attachId = -1;
    Matrix_SetIdentity(&record.relativeOrientation);
    if (record.world == nullptr) return;  // a part is filed in the mount's world or not made
    // The part is made as a child of the gun, which is why SGun_OnDelete only drops the pointer.
    gun->weaponObject = Task_Create(RigidDynCubeObj_Type, SGun_Task(gun), &record);
}

/*
SGun_GiveWeapon: the weapon of "Weapon ID" goes to the handler. "Ammo" -1
makes its rounds unlimited; otherwise the handler holds exactly "Ammo"
rounds of the weapon's ammunition (its pool limited to it) and loads them.
*/
void SGun_GiveWeapon(StationaryGun* gun) {
    WeaponHandler* handler = gun->handler;
    if (handler == nullptr) return;
    gun->weaponId[sizeof(gun->weaponId) - 1] = '\0';
    WeaponType* weapon = WeaponType_GetFromIDText(gun->weaponId);
    if (weapon == nullptr) {
        // An unknown weapon ID empties the handler, so a weapon from an earlier parameter update
        // does not stay on the gun.
        WeaponHandler_Clear(handler);
        return;
    }
    WeaponHandler_GiveWeapon(handler, gun->weaponId, 1);
    if (gun->ammo == -1) {
        handler->unlimitedAmmo = 1;
        return;
    }
    handler->unlimitedAmmo = 0;
    AmmoType* ammo = WeaponType_GetFireTypeAmmoType(weapon, 0);
    if (ammo == nullptr) return;
    // The limited case starts over: the weapon given above is cleared and given again with 0 as
    // last argument, and the pool is set up on that state. A weapon without an ammunition type has
    // returned already and keeps the first gift.
    WeaponHandler_Clear(handler);
    WeaponHandler_GiveWeapon(handler, gun->weaponId, 0);
    const int32_t rounds = gun->ammo < 0 ? 0 : gun->ammo;
    if (AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, ammo)) {
        // The limit is set before rounds are added, and the count already there is brought into
        // the range 0 to rounds. With "Ammo" 100, a count of 250 becomes 100 and a count of -3
        // becomes 0.
        pool->limit = rounds;
        pool->count = pool->count < 0 ? 0 : pool->count > rounds ? rounds : pool->count;
        WeaponHandler_AddAmmo(ammo->ammoId, handler, rounds);
    }
    WeaponHandler_Reload(handler);
}

// Clears the wanted angles, the drawn angles and the kick together; clearing only some would let
// the next update draw a leftover offset. Precision and the count of rounds seen are kept.
void SGun_ResetAim(StationaryGun* gun) {
    gun->elevation = gun->azimuth = 0.0f;
    gun->drawnElevation = gun->drawnAzimuth = 0.0f;
    gun->limitFlags = 0;
    gun->kickHorizontal = gun->kickVertical = 0.0f;
    gun->kickRecovery = 0.0f;
}

/*
SGun_PlaceModels: the mount turns with the drawn azimuth about its up axis;
the pivot is its magic vertex 0 (its position without a model); the aim
adds the drawn elevation; the gun part goes to the pivot. A user's camera
sits 0.5 m behind and 0.2 m above the pivot, looking along the aim.
*/
void SGun_PlaceModels(StationaryGun* gun) {
    ModelObj& m = gun->rigid.model;
    Matrix33 turn, lift, turned, aim;
    Matrix_SetRotationZ(&turn, gun->drawnAzimuth);
    // The order of the products matters: the azimuth turns about the mount's own up axis, and the
    // elevation then tilts about the sideways axis already turned by it. Swapping them would roll
    // the barrel when it is both turned and raised.
    Matrix_Multiply(gun->mountOrientation, turn, &turned);
    Matrix_SetRotationX(&lift, gun->drawnElevation);
    Matrix_Multiply(turned, lift, &aim);
    // The counter is saved first because assigning the new matrix overwrites it; the next value is
    // then derived from the old one, so the sequence goes on across the replacement.
    const int32_t counter = m.orientation.counter;
    m.orientation = turned;
    m.orientation.counter = Math_NextCounter(counter, 0);
    aim.counter = Math_NextCounter(gun->aim.counter, 0);
    gun->aim = aim;
    Vec3d pivot{};
    // Looked up after the mount has its new orientation, since the vertex turns with the mount.
    // Without a model, a vertex or a finite result the mount's position serves as pivot.
    gun->pivot = (m.model != nullptr && Obj_GetMagicVertexWorld(&pivot, SGun_Task(gun), 0) && SGun_Finite(pivot))
                     ? pivot
                     : m.base.obj.position;
    if (gun->weaponObject != nullptr) {
        // The part is moved by event with the full aim, elevation included, while the mount itself
        // only takes the azimuth.
        SetPositionRecord record{gun->pivot, gun->aim};
        Task_SendEvent(gun->weaponObject, QTASK_EVENT_SETPOSITION, &record);
    }
    if (HumanView* view = SGun_ViewOf(SGun_UserHuman(gun))) {
        const Vec3 forward = SGun_Column(gun->aim, 1), up = SGun_Column(gun->aim, 2);
        // Written again on each placement, so the camera follows the gun. With an identity aim,
        // forward is (0, 1, 0) and up is (0, 0, 1), which puts the eye at the pivot plus (0,
        // -CAMERA_BACK, CAMERA_UP). The override stays on until StationaryGun_Release clears it.
        view->isOverride = 1;
        view->tOverridePos = Vec3d{gun->pivot.x - forward.x * STATIONARYGUN_CAMERA_BACK + up.x * STATIONARYGUN_CAMERA_UP,
                                   gun->pivot.y - forward.y * STATIONARYGUN_CAMERA_BACK + up.y * STATIONARYGUN_CAMERA_UP,
                                   gun->pivot.z - forward.z * STATIONARYGUN_CAMERA_BACK + up.z * STATIONARYGUN_CAMERA_UP};
        view->overrideOrientation = gun->aim;
    }
}

void SGun_PlaceMount(StationaryGun* gun) {
    ModelObj& m = gun->rigid.model;
    // A position that is not finite is ignored and the mount stays where it was.
    if (!SGun_Finite(gun->position)) return;
    if (gun->inWorld && m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        // A filed gun has to move through the cube world and be registered again with its room, or
        // both would keep it at the old place. An unfiled one just stores the position.
        CubeWorld_Move(&gun->position, &m.base, m.world, RigidObj_GetRadius(&gun->rigid));
        Sector_ReRegisterObject(SGun_Task(gun), m.world, &m.base.obj.position);
    } else {
        m.base.obj.position = gun->position;
    }
}

// --- Handlers ------------------------------------------------------------------------------

void SGun_OnCreate(QTask* task, void*) {
    StationaryGun* gun = SGun_Of(task);
    // Comes first because it sets up the model object and its world, which SGun_Enter reads
    // further down.
    RigidObj_Reset(&gun->rigid, Game_GetCurrentWorld());
    gun->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&gun->placedOrientation);
    std::memset(gun->holderModel, 0, sizeof(gun->holderModel));
    std::snprintf(gun->weaponId, sizeof(gun->weaponId), "%s", STATIONARYGUN_DEFAULT_WEAPON);
    gun->maxUp = 25.0f;
    // The lower limit is a signed angle, negative below level, and is compared directly with the
    // elevation; the sideways limit is one positive number used for both sides.
    gun->maxDown = -25.0f;
    gun->maxSideways = 90.0f;
    gun->ammo = -1;
    gun->weaponObject = nullptr;
    Matrix_SetIdentity(&gun->mountOrientation);
    Matrix_SetIdentity(&gun->aim);
    gun->pivot = gun->position;
    gun->user = nullptr;
    gun->inUse = 0;
    SGun_ResetAim(gun);
    gun->precision = gun->targetPrecision = 0.0f;
    gun->lastStep = STATIONARYGUN_NEVER;
    gun->roundsSeen = 0;
    // Must be cleared before SGun_Enter, which returns without filing the gun when the flag is
    // set.
    gun->inWorld = 0;
    SGun_Enter(gun);
    // Looked up before the handler is made, because the handler is created with this id.
    gun->levelId = LevelQTaskID_Find(task);
    gun->handler = WeaponHandler_Create(task, gun->levelId);
    if (gun->handler != nullptr) {
        gun->handler->accuracy = STATIONARYGUN_HANDLER_ACCURACY;
        WeaponHandler_SetUser(gun->handler, nullptr);
        // Team -1 marks a gun without a user; StationaryGun_SetUser replaces it with the human's
        // team and StationaryGun_Release puts it back.
        gun->handler->team = -1;
    }
}

void SGun_OnDelete(QTask* task, void* data) {
    StationaryGun* gun = SGun_Of(task);
    // Leaving comes before the model is taken away and the base handler runs, while the world and
    // the filing are still intact.
    SGun_Leave(gun);
    SGun_SetUserRef(gun, nullptr);
    gun->weaponObject = nullptr;  // a child: deleted with the task
    if (gun->rigid.model.model != nullptr) ModelObj_SetModel(nullptr, &gun->rigid.model, 0);
    TaskType_CallBaseHandler(StationaryGun_Type, QTASK_EVENT_DELETE, task, data);
}

void SGun_OnRun(QTask* task, void*) {
    StationaryGun* gun = SGun_Of(task);
    // A second Run in one step does nothing; where nothing counts the steps
    // (the count stays 0) every Run is a step.
    const int32_t step = Game_GetStepCount();
    if (step != 0 && gun->lastStep == step) return;
    gun->lastStep = step;
    // The gun is updated before its children run, so they see this step's angles and placement.
    StationaryGun_Update(gun);
    Task_RunChildren(task);
}

void SGun_OnUpdateInternalData(QTask* task, void*) {
    StationaryGun* gun = SGun_Of(task);
    ModelObj& m = gun->rigid.model;
    gun->holderModel[sizeof(gun->holderModel) - 1] = '\0';
    // An empty or unknown name gives a null model, and the gun then works without a visible mount,
    // with its position as pivot.
    VirModel* model = gun->holderModel[0] != '\0' ? MTP_GetVirModel(gun->holderModel) : nullptr;
    if (model != m.model) ModelObj_SetModel(model, &m, 0);
    gun->mountOrientation = gun->placedOrientation;
    // A limit that is not finite becomes 0, which pins the barrel at level in that direction.
    // Comparisons with NaN are false, so without this the clamps in StationaryGun_Update would
    // never act.
    gun->maxUp = SGun_Limit(gun->maxUp, 0.0f);
    gun->maxDown = SGun_Limit(gun->maxDown, 0.0f);
    gun->maxSideways = SGun_Limit(gun->maxSideways, 0.0f);
    // Values below -1 are folded into -1, the mark for unlimited rounds.
    if (gun->ammo < -1) gun->ammo = -1;
    SGun_PlaceMount(gun);
    SGun_ResetAim(gun);
    SGun_GiveWeapon(gun);
    // Placed twice on purpose: this call works out the pivot and aim that the new gun part is
    // created with, and the call after the creation sends the part its position like on any other
    // step.
    SGun_PlaceModels(gun);
    SGun_CreateWeaponObject(gun);
    SGun_PlaceModels(gun);
}

void SGun_OnUpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(StationaryGun_Type, UpdateAttachment_Event, task, data);
    StationaryGun* gun = SGun_Of(task);
    // The base handler has moved the object, so the stored position is brought in line with it.
    // Otherwise the next parameter update would put the mount back at its old place.
    gun->position = gun->rigid.model.base.obj.position;
    SGun_PlaceModels(gun);
}

void SGun_OnAfterLoad(QTask* task, void*) {
    StationaryGun* gun = SGun_Of(task);
    ModelObj& m = gun->rigid.model;
    // The room is looked up again from the position the gun has after loading.
    if (gun->inWorld && m.world != nullptr) Sector_ReRegisterObject(task, m.world, &m.base.obj.position);
}

/*
SGun_OnEvaluateActivate: a free gun offers itself to a human who stands
behind or beside it: his position relative to the pivot has no positive
part along the gun's forward axis (which follows the drawn azimuth).
*/
void SGun_OnEvaluateActivate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    StationaryGun* gun = SGun_Of(task);
    if (q == nullptr || gun->inUse) return;
    // A query without a human is judged by its eye position instead.
    const Vec3d at = q->human != nullptr && Human_IsHuman(q->human)
                         ? *Human_GetPosition(reinterpret_cast<Human*>(q->human))
                         : q->eyePosition;
    const Vec3 forward = SGun_Column(gun->rigid.model.orientation, 1);
    // The dot product gives the distance ahead of the pivot. With forward (0, 1, 0), an offset of
    // (1, -2, 0) gives -2 and is accepted, (1, 0, 0) gives 0 and is accepted, and (0, 3, 0) gives
    // 3 and is refused.
    const double along = (at.x - gun->pivot.x) * forward.x + (at.y - gun->pivot.y) * forward.y +
                         (at.z - gun->pivot.z) * forward.z;
    // Written as a negation so that a NaN is refused as well.
    if (!(along <= 0.0)) return;
    ViewConeObserver observer{};
    observer.position = q->eyePosition;
    observer.orientation = q->eyeOrientation;
    observer.bestAngle = q->coneHorizontal;
    observer.range = double(q->range) * 4096.0;
    // The answer is written only if the pivot passes the cone and range test; otherwise whatever
    // another object has put there stays.
    if (ViewCone_ConsiderTarget(&gun->pivot, &observer, 0)) q->answer = task;
}

void SGun_OnGetActivate(QTask*, void* data) {
    if (data != nullptr) *static_cast<int32_t*>(data) = STATIONARYGUN_ACTIVATE_KIND;
}

// Activate: the asking human becomes the user (a record without a human only marks it in use).
void SGun_OnActivate(QTask* task, void* data) {
    StationaryGun* gun = SGun_Of(task);
    const HumanActivateUse* use = static_cast<const HumanActivateUse*>(data);
    if (use != nullptr && use->human != nullptr && Human_IsHuman(use->human)) {
        StationaryGun_SetUser(task, use->human);
    }
    // Set here as well as in StationaryGun_SetUser, because a record without a human skips that
    // call and the gun must still stop offering itself.
    gun->inUse = 1;
}

void SGun_OnLineOfSight(QTask* task, void* data) {
    AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data);
    if (q == nullptr) return;
    QTask* user = QTaskRef_GetTask(SGun_Of(task)->user);
    for (QTask* end : {q->observer, q->observerAgain, q->target}) {
        // The gun stands right in front of its gunner, so it is left out of sight tests that start
        // or end at either of them. The null check matters on a free gun, where an empty end would
        // otherwise equal the empty user.
        if (end != nullptr && (end == task || end == user)) {
            q->takesPart = 0;
            return;
        }
    }
    q->takesPart = 1;
}

/*
SGun_OnGetParentParameters: where the handler's shots leave. A player's
shots leave 2 m ahead of his (overridden) eye, turned by a random cone
whose half-angle is the current precision; others' leave 1 m ahead of the
pivot along the brain's aim. With no user there is no answer.
*/
void SGun_OnGetParentParameters(QTask* task, void* data) {
    WeaponParentParameters* out = static_cast<WeaponParentParameters*>(data);
    StationaryGun* gun = SGun_Of(task);
    Human* h = SGun_UserHuman(gun);
    // The request is left untouched when nobody mans the gun, so the caller's values stay as they
    // were.
    if (out == nullptr || h == nullptr) return;
    if (SGun_UserIsPlayer(h)) {
        HumanView* view = SGun_ViewOf(h);
        Vec3d eye = h->bone.model.base.obj.position;
        // Without a view the player's body position and the gun's aim stand in for the eye.
        Matrix33 frame = gun->aim;
        if (view != nullptr) {
            eye = view->isOverride ? view->tOverridePos : view->tPos;
            frame = view->isOverride ? view->overrideOrientation : view->tOrientation;
        }
        const Vec3 forward = SGun_Column(frame, 1);
        out->position[0] = eye.x + forward.x * STATIONARYGUN_MUZZLE_PLAYER;
        out->position[1] = eye.y + forward.y * STATIONARYGUN_MUZZLE_PLAYER;
        out->position[2] = eye.z + forward.z * STATIONARYGUN_MUZZLE_PLAYER;
        RandomState* random = Game_GetLevelRandom();
        // Two separate statements fix the order of the draws from the level's random state, which
        // a single expression would not. Without a random state both are 0 and the shot goes
        // straight along the eye.
        const float f1 = random != nullptr ? float(Random_Fraction(random)) : 0.0f;
        const float f2 = random != nullptr ? float(Random_Fraction(random)) : 0.0f;
        Matrix33 cone;
        // The first angle is the tilt off the axis and the second a share of a full turn. With
        // precision 2, f1 = 0.5 and f2 = 0.25 they are 1 degree and 90 degrees.
        Matrix_FromAngles(&cone, f1 * gun->precision * STATIONARYGUN_DEG, f2 * STATIONARYGUN_TWO_PI, 0.0f);
        Matrix_Multiply(frame, cone, &out->orientation);
        out->orientation.counter = frame.counter;
        return;
    }
    const Vec3 forward = SGun_Column(gun->aim, 1);
    const Vec3d muzzle{gun->pivot.x + forward.x * STATIONARYGUN_MUZZLE_OTHER,
                       gun->pivot.y + forward.y * STATIONARYGUN_MUZZLE_OTHER,
                       gun->pivot.z + forward.z * STATIONARYGUN_MUZZLE_OTHER};
    out->position[0] = muzzle.x;
    out->position[1] = muzzle.y;
    out->position[2] = muzzle.z;
    const HumanAI* brain = reinterpret_cast<const HumanAI*>(h->pHumanAI);
    if (brain != nullptr) {
        // The brain's target is aimed at from the muzzle point, not from the pivot, and the gun's
        // precision is not applied here. A human without a brain shoots along the barrel.
        SoldierWeapon_FiringFrame(&muzzle, &brain->tAimTarget, &gun->aim, &out->orientation);
    } else {
        out->orientation = gun->aim;
    }
}

void SGun_OnSoundParameters(QTask* task, void* data) {
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    StationaryGun* gun = SGun_Of(task);
    // Position and orientation are pointers into the gun itself, so the answer follows its
    // movement and is valid only while the gun exists.
    answer->position = &gun->rigid.model.base.obj.position;
    answer->orientation = gun->rigid.model.orientation.m;
    answer->channels = nullptr;
}

void SGun_OnStatusDisplay(QTask* task, void* data) {
    StationaryGun* gun = SGun_Of(task);
    // The event id is checked because the status display may not have been registered; the
    // handler, not the gun, does the drawing.
    if (gun->handler != nullptr && StatusDisplay_Event < QTASK_MAX_EVENTS) {
        Task_SendEvent(&gun->handler->header, StatusDisplay_Event, data);
    }
}

void SGun_OnGetPrecision(QTask* task, void* data) {
    if (WeaponPrecisionRequest* r = static_cast<WeaponPrecisionRequest*>(data)) r->precision = SGun_Of(task)->precision;
}

void SGun_OnGetWeaponObject(QTask* task, void* data) {
    if (HumanWeaponObjectQuery* q = static_cast<HumanWeaponObjectQuery*>(data)) q->answer = SGun_Of(task)->weaponObject;
}

void SGun_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = stationarygun_params; }

void SGun_DynRemove(QTask* task, void*) { SGun_Leave(SGun_Of(task)); }
void SGun_DynRegister(QTask* task, void* data) {
    // The gun enters before its children get the event. User, weapon and angles are not touched by
    // leaving and entering again.
    SGun_Enter(SGun_Of(task));
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

}  // namespace

StationaryGun* StationaryGun_FromTask(QTask* task) {
    // Null, an unregistered gun type and a task of another type all give null, which the public
    // functions taking a task treat as nothing to do.
    if (task == nullptr || StationaryGun_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, StationaryGun_Type)) {
        return nullptr;
    }
    return SGun_Of(task);
}

QTask* StationaryGun_GetUser(StationaryGun* gun) { return gun != nullptr ? QTaskRef_GetTask(gun->user) : nullptr; }

/*
StationaryGun_Update: one step of the gun.
 - the precision relaxes toward the weapon's standing precision by 40 % of
   the gap; the kick decays by its recovery factor;
 - a user turns it (channel 1 up, channel 0 sideways, in half-turns) inside
   its limits, which set the limit flags anew each step;
 - fire held fires fire type 0 and counts a shot; fire let go releases the
   trigger; an empty clip with rounds to load (or unlimited rounds) reloads;
 - a shot's kick widens the precision and moves a player's drawn angles;
 - unmanned, the barrel droops to 90 % of the lowest elevation, 5 degrees a step.
*/
void StationaryGun_Update(StationaryGun* gun) {
    WeaponHandler* handler = gun->handler;
    Human* h = SGun_UserHuman(gun);
    // A referenced task that is not a human is dropped here, so the rest of the step runs as for
    // an unmanned gun.
    if (QTaskRef_GetTask(gun->user) != nullptr && h == nullptr) SGun_SetUserRef(gun, nullptr);
    WeaponType* weapon = handler != nullptr ? WeaponHandler_GetActiveWeaponType(handler) : nullptr;
    if (weapon != nullptr) gun->targetPrecision = weapon->precision[0];
    // Without a weapon the last target stays. At a rate of 0.4, a precision of 2 moving toward 1
    // becomes 1.6, then 1.36.
    gun->precision += (gun->targetPrecision - gun->precision) * STATIONARYGUN_PRECISION_RATE;
    // A recovery of 0.25 turns a kick of 8 into 6. Before the first shot the recovery is 0 and
    // there is no kick to shrink.
    gun->kickHorizontal *= 1.0f - gun->kickRecovery;
    gun->kickVertical *= 1.0f - gun->kickRecovery;
    gun->limitFlags = 0;
    if (h != nullptr) {
        const float pitch = h->avChannel[STATIONARYGUN_CHANNEL_PITCH];
        const float turn = h->avChannel[STATIONARYGUN_CHANNEL_TURN];
        // A channel value of 1 is half a turn, so 0.01 raises the barrel by 1.8 degrees. Values
        // that are not finite are skipped, because a NaN added once would stay in the angle for
        // good.
        if (std::isfinite(pitch)) gun->elevation += pitch * STATIONARYGUN_PI;
        if (std::isfinite(turn)) gun->azimuth -= turn * STATIONARYGUN_PI;
        const float up = gun->maxUp * STATIONARYGUN_DEG, down = gun->maxDown * STATIONARYGUN_DEG;
        const float side = gun->maxSideways * STATIONARYGUN_DEG;
        if (gun->elevation > up) {
            gun->elevation = up;
            gun->limitFlags |= STATIONARYGUN_LIMIT_ELEVATION;
        } else if (gun->elevation < down) {
            gun->elevation = down;
            gun->limitFlags |= STATIONARYGUN_LIMIT_ELEVATION;
        }
        // Whole turns are taken off before the sideways limit is applied: 370 degrees becomes 10.
        // The sign is kept, so left and right stay apart.
        gun->azimuth = std::fmod(gun->azimuth, STATIONARYGUN_TWO_PI);
        if (gun->azimuth > side) {
            gun->azimuth = side;
            gun->limitFlags |= STATIONARYGUN_LIMIT_AZIMUTH;
        } else if (gun->azimuth < -side) {
            gun->azimuth = -side;
            gun->limitFlags |= STATIONARYGUN_LIMIT_AZIMUTH;
        }
        const float fire = h->avChannel[STATIONARYGUN_CHANNEL_FIRE];
        if (handler != nullptr) {
            // The trigger is let go only on the step where the input changes from held to zero,
            // not on each idle step.
            if (fire == 0.0f && h->avLastChannel[STATIONARYGUN_CHANNEL_FIRE] != 0.0f) {
                SGun_ReleaseTrigger(gun);
            } else if (fire != 0.0f) {
                // Counts steps with fire held, whether or not a round leaves the gun.
                h->nShots++;
                if (handler->firingState == WEAPONSTATE_NO_AMMO && handler->active != nullptr) {
                    WeaponFireTypeInfo info;
                    WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
                    // The reload is tried only if there is something to load; the fire call below
                    // follows in the same step either way.
                    if (handler->unlimitedAmmo || info.pool > 0) WeaponHandler_Reload(handler);
                }
                WeaponHandler_Fire(handler, 0);
            }
        }
    }
    // A round fired since the last look: this step's or the handler's burst going on by itself.
    const bool fired = handler != nullptr && handler->roundsFired > gun->roundsSeen;
    // Taken over after the comparison, also when the handler's count has gone down. If it drops
    // from 40 to 0, the next round makes 1 > 0 and is noticed.
    if (handler != nullptr) gun->roundsSeen = handler->roundsFired;
    // Unmanned, the drawn elevation goes on from where it hangs (set to the wanted 0 each
    // step it could never sink past the first 5 degrees).
    if (h != nullptr) gun->drawnElevation = gun->elevation;
    gun->drawnAzimuth = gun->azimuth;
    // The kick is added to the drawn angles only, after the limits, so it may push the barrel past
    // them and fades without changing where the user aims. An AI's gun is drawn without it.
    if (h != nullptr && !SGun_UserIsAI(h)) {
        gun->drawnElevation += gun->kickVertical;
        gun->drawnAzimuth += gun->kickHorizontal;
    }
    // Comes after the drawing angles are set, so a new kick shows from the next step, already
    // reduced once by its recovery. Several rounds in one step count as one kick.
    if (fired) {
        const float vertical = handler->alphaKick, horizontal = handler->gammaKick;
        gun->precision += (horizontal + vertical) * STATIONARYGUN_PRECISION_RATE;
        gun->kickHorizontal += horizontal * STATIONARYGUN_DEG;
        gun->kickVertical += vertical * STATIONARYGUN_DEG;
        gun->kickRecovery = handler->kickDamping;
    }
    if (h == nullptr) {
        // With a lowest elevation of -25 degrees the barrel rests at -22.5. From level it goes -5,
        // -10, -15, -20, -22.5; fmax and fmin stop the last step at the rest angle, from above or
        // below.
        const float rest = STATIONARYGUN_DROOP_SHARE * gun->maxDown * STATIONARYGUN_DEG;
        if (gun->drawnElevation > rest) {
            gun->drawnElevation = std::fmax(gun->drawnElevation - STATIONARYGUN_DROOP_STEP, rest);
        } else if (gun->drawnElevation < rest) {
            gun->drawnElevation = std::fmin(gun->drawnElevation + STATIONARYGUN_DROOP_STEP, rest);
        }
        // The wanted angles are cleared so the next user starts level and straight ahead; the
        // drawn azimuth follows on the next step.
        gun->elevation = gun->azimuth = 0.0f;
    }
    SGun_PlaceModels(gun);
    // Called after the placement, so a request for the parent parameters raised from here is
    // answered with this step's pivot and aim.
    if (handler != nullptr) WeaponHandler_Release(handler);
}

void StationaryGun_SetUser(QTask* task, QTask* human) {
    StationaryGun* gun = StationaryGun_FromTask(task);
    if (gun == nullptr || human == nullptr || !Human_IsHuman(human)) return;
    // There is no check of inUse: a second human simply replaces the first, and the handler's user
    // and team change with him.
    SGun_SetUserRef(gun, human);
    if (gun->handler != nullptr) {
        WeaponHandler_SetUser(gun->handler, human);
        gun->handler->team = reinterpret_cast<Human*>(human)->Team;
    }
    gun->inUse = 1;
}

void StationaryGun_Release(QTask* task) {
    StationaryGun* gun = StationaryGun_FromTask(task);
    if (gun == nullptr) return;
    Human* h = SGun_UserHuman(gun);
    // The view and the held trigger are read through the user, so both steps have to come before
    // the reference is dropped.
    if (HumanView* view = SGun_ViewOf(h)) view->isOverride = 0;
    const bool held = SGun_UserHeldFire(h);
    SGun_SetUserRef(gun, nullptr);
    gun->inUse = 0;
    if (gun->handler != nullptr) {
        WeaponHandler_SetUser(gun->handler, nullptr);
        gun->handler->team = -1;
        if (held) SGun_ReleaseTrigger(gun);
    }
}

// Drops only the reference and a held trigger. Unlike StationaryGun_Release it leaves inUse, the
// camera override and the handler's user and team as they are.
void StationaryGun_ClearUser(QTask* task) {
    StationaryGun* gun = StationaryGun_FromTask(task);
    if (gun == nullptr) return;
    const bool held = SGun_UserHeldFire(SGun_UserHuman(gun));
    SGun_SetUserRef(gun, nullptr);
    if (held) SGun_ReleaseTrigger(gun);
}

// Serialize: the gun's saved state is its weapon handler's (rounds, belt, firing state),
// then whatever the placed model writes.
void SGun_OnSerialize(QTask* task, void* data) {
    StationaryGun* gun = SGun_Of(task);
    SerializeWriter* writer = static_cast<SerializeWriter*>(data);
    if (writer != nullptr && gun != nullptr && gun->handler != nullptr) {
        // The handler's state is written before the base handler's data; reading has to follow the
        // same order.
        Serialize_WriteTaskState(writer, &gun->handler->header, task);
    }
    TaskType_CallBaseHandler(StationaryGun_Type, Serialize_GetSerializeEvent(), task, data);
}

void StationaryGun_Register() {
    // The parent types must be registered before this runs; if the sector interior type is not
    // there, the gun derives from the plain rigid object.
    const uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                               : RigidDynCubeObj_Type;
    StationaryGun_Type = TaskType_Create(0, int32_t(sizeof(StationaryGun)), "StationaryGun", parent);
    const uint16_t t = StationaryGun_Type;
    TaskType_SetAllowSaveNoChildren(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, SGun_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, SGun_OnRun);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, SGun_OnDelete);
    // The gun ignores position events; it is moved through its "Position" parameter or an
    // attachment update.
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), SGun_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), SGun_OnUpdateInternalData);
    TaskType_SetHandlerNoArg(t, QTask_GetUpdateInternalDataAfterLoadEvent(), SGun_OnAfterLoad);
    TaskType_SetHandlerNoArg(t, UpdateAttachment_Event, SGun_OnUpdateAttachment);
    TaskType_SetHandler(t, DynCubeObjRemove_Event, SGun_DynRemove);
    TaskType_SetHandler(t, DynCubeObjRegister_Event, SGun_DynRegister);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), SGun_OnSerialize);
    // These events belong to other modules. A row whose id is still outside the event table is
    // skipped, so those modules have to register first for the gun to answer them.
    struct {
        uint16_t event;
        QTaskHandler handler;
    } const optional[] = {
        {EvaluateActivate_Event, SGun_OnEvaluateActivate},
        {GetActivate_Event, SGun_OnGetActivate},
        {Activate_Event, SGun_OnActivate},
        {AIDetection_LineOfSight_Event, SGun_OnLineOfSight},
        {WeaponGetParentParameters_Event, SGun_OnGetParentParameters},
        {UpdateSoundParameterList_Event, SGun_OnSoundParameters},
        {StatusDisplay_Event, SGun_OnStatusDisplay},
        {WeaponGetPrecision_Event, SGun_OnGetPrecision},
        {GetWeaponObject_Event, SGun_OnGetWeaponObject},
    };
    for (const auto& row : optional) {
        if (row.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, row.event, row.handler);
    }
    const uint8_t f = STATIONARYGUN_PARAM_FLAGS;
    ParamList* list = ParamList_Create(8);
    // Each entry ties a parameter name to a field by its offset, so a field's type must keep
    // matching the parameter type given here.
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(StationaryGun, position)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(StationaryGun, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "Holder model", ParamType_GetString32(), int(offsetof(StationaryGun, holderModel)), f, nullptr);
    ParamList_Add(list, "Weapon ID", ParamType_GetString32(), int(offsetof(StationaryGun, weaponId)), f, nullptr);
    // The limits are kept in degrees in the fields; StationaryGun_Update converts them to radians
    // when it applies them.
    ParamList_Add(list, "Max up angle", ParamType_GetDegrees(), int(offsetof(StationaryGun, maxUp)), f, nullptr);
    ParamList_Add(list, "Max down angle", ParamType_GetDegrees(), int(offsetof(StationaryGun, maxDown)), f, nullptr);
    ParamList_Add(list, "Max sideways angle", ParamType_GetDegrees(), int(offsetof(StationaryGun, maxSideways)), f,
                  nullptr);
    ParamList_AddRanged(list, int(offsetof(StationaryGun, ammo)), ParamType_GetInt32(), "Ammo", f, -1.0, 100000.0);
    stationarygun_params = list;
}

void StationaryGun_Unregister() {
    ParamList_Free(stationarygun_params);
    // Cleared after the free, so SGun_GetParameterList cannot hand out the freed list.
    stationarygun_params = nullptr;
    TaskType_DeleteAndClear(&StationaryGun_Type);
}
