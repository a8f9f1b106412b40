// Humans: the HumanSoldier task type: registration, handlers, the per-step
// order (brain -> HumanUpdate -> body machine -> weapon layer -> movement),
// the channel-to-signal map, load and deserialize, the eye, the seen-dead
// bits and the list of dead bodies.
#include "humans/humansoldier.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "ai/humanai.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "core/serialize.h"
#include "game/gamestate.h"
#include "menus/actionmenu.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/human.h"
#include "render/shadow.h"
#include "render/shadowvolume.h"
#include "script/script_symbols.h"
#include "weapons/flashbang.h"
#include "weapons/gunshot.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/animcontroller.h"
#include "world/animtrigger.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

uint16_t HumanSoldier_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int SOLDIER_OBJECT_EXTRA = 2;  // "Bone Heirachy", "Stand Animation"
constexpr int SOLDIER_SAVED_EXTRA = 4;   // main kind, two seen-dead words, seen by camera
constexpr uint8_t SOLDIER_PARAM_FLAGS = 7;
// The turn rate channel is held within +-1 (half a turn a step).
constexpr float SOLDIER_MAX_TURN_RATE = 1.0f;
// The greatest level id channel 27 may name.
constexpr float SOLDIER_MAX_LEVEL_ID = 4095.0f;

ParamList* soldier_params;
ParamList* soldier_savedParams;
QTaskList* soldier_deadBodies;

HumanView* Soldier_ViewOf(HumanSoldier* soldier) { return reinterpret_cast<HumanView*>(soldier->human.pHumanView); }

// A channel counts as set when it is not 0 (-0.0 is 0).
bool SoldierChannel_IsSet(const Human* h, int channel) { return h->avChannel[channel] != 0.0f; }

// The bits of the channels that only set a bit when set.
struct SoldierChannelBit {
    int channel;
    uint32_t bit;
};
constexpr SoldierChannelBit soldier_channelBits[] = {
    {SOLDIER_CHANNEL_LEFT, SOLDIER_SIGNAL_LEFT},       {SOLDIER_CHANNEL_RIGHT, SOLDIER_SIGNAL_RIGHT},
    {SOLDIER_CHANNEL_FWD, SOLDIER_SIGNAL_FWD},         {SOLDIER_CHANNEL_BACK, SOLDIER_SIGNAL_BACK},
    {SOLDIER_CHANNEL_FIRE, SOLDIER_SIGNAL_FIRE},       {SOLDIER_CHANNEL_7, SOLDIER_SIGNAL_CH7},
    {SOLDIER_CHANNEL_RELOAD, SOLDIER_SIGNAL_RELOAD},   {SOLDIER_CHANNEL_9, SOLDIER_SIGNAL_CH9},
    {SOLDIER_CHANNEL_CROUCH, SOLDIER_SIGNAL_CROUCH},   {SOLDIER_CHANNEL_LIE, SOLDIER_SIGNAL_LIE},
    {SOLDIER_CHANNEL_ANIM, SOLDIER_SIGNAL_ANIM},       {SOLDIER_CHANNEL_READY, SOLDIER_SIGNAL_READY},
    {SOLDIER_CHANNEL_AIM, SOLDIER_SIGNAL_AIM},         {SOLDIER_CHANNEL_GRENADE, SOLDIER_SIGNAL_GRENADE},
    {SOLDIER_CHANNEL_CLOSE, SOLDIER_SIGNAL_CLOSE},     {SOLDIER_CHANNEL_TURN, SOLDIER_SIGNAL_TURN},
    {SOLDIER_CHANNEL_ALARM, SOLDIER_SIGNAL_ALARM},     {SOLDIER_CHANNEL_ROLLL, SOLDIER_SIGNAL_ROLLL},
    {SOLDIER_CHANNEL_ROLLR, SOLDIER_SIGNAL_ROLLR},
};

// The level id a channel-27 value names: its integer part, when it is a finite number in 0..4095.
bool SoldierChannel_LevelId(float value, int32_t* id) {
    if (!std::isfinite(value) || value < 0.0f || value >= SOLDIER_MAX_LEVEL_ID + 1.0f) return false;
    *id = static_cast<int32_t>(value);
    return true;
}

// The weapon a channel-31 value names: a finite whole part within the weapon ids, else NULL.
WeaponType* SoldierChannel_Weapon(float value) {
    if (!std::isfinite(value) || value < 0.0f || value >= float(WEAPONTYPE_MAX_WEAPONS)) return nullptr;
    return WeaponType_GetFromID(static_cast<int32_t>(value));
}

/*
SoldierChannel_DrawWeapon: channel 31 draws the weapon it names, unless
that weapon is already in hand or on its way.
*/
void SoldierChannel_DrawWeapon(HumanSoldier* soldier, WeaponType* weapon) {
    WeaponHandler* handler = soldier->human.pWeaponHandler;
    if (handler == nullptr || weapon == nullptr) return;
    const WeaponItem* wanted = handler->wanted != nullptr ? handler->wanted : handler->active;
    if (wanted != nullptr && wanted->weapon == weapon) return;
    WeaponHandler_Activate(handler, weapon->weaponId, 0);
}

// The bits of a flag of every animation controller the soldier has.
void SoldierAnim_SetNoRootMotion(Human* h, int on, bool mainOnly) {
    if (mainOnly) {
        if (h->anim.pMainAnimController != nullptr) AnimController_SetNoRootMotion(h->anim.pMainAnimController, on);
        return;
    }
    for (AnimController* c : {h->anim.apMainController[0], h->anim.apMainController[1], h->anim.apUpperController[0],
                              h->anim.apUpperController[1]}) {
        if (c != nullptr) AnimController_SetNoRootMotion(c, on);
    }
}

// Builds the object-file list: Human's, then "Bone Heirachy" and "Stand Animation".
void SoldierLists_Build() {
    const ParamList* inherited = Human_GetParameterList();
    ParamList* l = inherited != nullptr ? ParamList_CopyExtend(inherited, SOLDIER_OBJECT_EXTRA)
                                        : ParamList_Create(SOLDIER_OBJECT_EXTRA);
    const int i32 = ParamType_GetInt32();
    ParamList_Add(l, "Bone Heirachy", i32, int(offsetof(HumanSoldier, boneHeirachy)), SOLDIER_PARAM_FLAGS, nullptr);
    ParamList_Add(l, "Stand Animation", i32, int(offsetof(HumanSoldier, standAnimation)), SOLDIER_PARAM_FLAGS,
                  nullptr);
    soldier_params = l;

    const ParamList* saved = Human_GetSerializeParameterList();
    ParamList* s = saved != nullptr ? ParamList_CopyExtend(saved, SOLDIER_SAVED_EXTRA)
                                    : ParamList_Create(SOLDIER_SAVED_EXTRA);
    ParamList_Add(s, "iStateLastUsedToSetMainAnimation", i32,
                  int(offsetof(HumanSoldier, human) + offsetof(Human, anim) + offsetof(HumanAnimBlock, nMainAnimKind)),
                  SOLDIER_PARAM_FLAGS, nullptr);
    ParamList_Add(s, "abSeenDeadBySquadBitField0", i32, int(offsetof(HumanSoldier, abSeenDeadBySquadBitField0)),
                  SOLDIER_PARAM_FLAGS, nullptr);
    ParamList_Add(s, "abSeenDeadBySquadBitField1", i32, int(offsetof(HumanSoldier, abSeenDeadBySquadBitField1)),
                  SOLDIER_PARAM_FLAGS, nullptr);
    ParamList_Add(s, "isSeenDeadByCamera", ParamType_GetBool8(), int(offsetof(HumanSoldier, isSeenDeadByCamera)),
                  SOLDIER_PARAM_FLAGS, nullptr);
    soldier_savedParams = s;
}

// The soldier's own fields at their creation values (everything else 0).
void Soldier_SetInitialFields(HumanSoldier* soldier) {
    soldier->pWeaponLayerHandler = HumanSoldier_WeaponIdle;
    soldier->nBodyAnimFlags = 0;
    soldier->boneHeirachy = 1;
    soldier->standAnimation = -1;
    soldier->isWalkMode = 1;
    soldier->isRepeatAnimation = 0;
    soldier->vHeavyHitThreshold = SOLDIER_HEAVY_HIT_THRESHOLD;
    soldier->vHitDamageSinceLoad = 0.0f;
    soldier->vMoveSpeedFactor = 0.0f;
    soldier->eDyingStage = SOLDIER_DYING_ALIVE;
}

// The soldier's state record: its signal function, tables, start kind 0 and the fire detector.
void Soldier_InitState(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    StateRecord_Init(&h->State, HumanSoldier_ReadChannels, HumanSoldier_GetEnterTable(), HumanSoldier_GetLeaveTable(),
                     SOLDIER_KIND_COUNT, SOLDIERKIND_STAND, HumanSoldier_GetSequenceTable(), 1);
    h->pAnimKindTable = HumanSoldier_GetKindSlotTable();
}

}  // namespace

// HumanSoldier_BrainOf: the brain child the soldier keeps (NULL without one).
HumanAI* HumanSoldier_BrainOf(HumanSoldier* soldier) {
    return soldier->human.pHumanAI != nullptr ? HumanAI_FromTask(soldier->human.pHumanAI) : nullptr;
}

// --- Type ------------------------------------------------------------------------------------
uint16_t HumanSoldier_GetTypeID() { return HumanSoldier_Type; }

bool HumanSoldier_IsSoldier(const QTask* task) {
    return task != nullptr && HumanSoldier_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, HumanSoldier_Type);
}

HumanSoldier* HumanSoldier_FromTask(QTask* task) { return HumanSoldier_IsSoldier(task) ? HumanSoldier_Of(task) : nullptr; }

uint16_t HumanSoldier_GetUpdateEvent() { return Human_GetUpdateEvent(); }

QTaskList* HumanSoldier_GetDeadBodies() { return soldier_deadBodies; }

void HumanSoldier_SetState(HumanSoldier* soldier, int32_t kind) {
    StateRecord_SetState(&soldier->human.State, HumanSoldier_TaskOf(soldier), kind);
}

void HumanSoldier_DropFullBody(HumanSoldier* soldier) {
    if ((soldier->nBodyAnimFlags & SOLDIER_BODYANIM_FULL) != 0) {
        soldier->nBodyAnimFlags &= ~SOLDIER_BODYANIM_FULL;
        HumanAnim_ReleaseUpperBody(&soldier->human, 0.0f);
    }
}

void HumanSoldier_SetFullBody(HumanSoldier* soldier) {
    soldier->nBodyAnimFlags |= SOLDIER_BODYANIM_FULL;
    HumanAnim_ReleaseUpperBody(&soldier->human, 0.0f);
}

// --- Handlers ---------------------------------------------------------------------------------
/*
HumanSoldier_CreateHandler: the Human's creation, then the soldier filed in
the cube world, its state record (the first step enters kind 0), the probe
offsets, its fields at their creation values, unlimited ammunition for its
weapon handler and the idle weapon layer.
*/
void HumanSoldier_CreateHandler(QTask* task, void* data) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    std::memset(reinterpret_cast<uint8_t*>(soldier) + sizeof(Human), 0, sizeof(HumanSoldier) - sizeof(Human));
    TaskType_CallBaseHandler(HumanSoldier_Type, QTASK_EVENT_CREATE, task, data);
    Human* h = &soldier->human;
    h->tUpperBodyOrientation = Quat{0.0f, 0.0f, 0.0f, 1.0f, 0};
    if (h->bone.model.world != nullptr && !DynCubeObj_IsFiled(&h->bone.model.base)) {
        const Vec3d zero{0.0, 0.0, 0.0};
        const Vec3& c = h->bone.rootOffset;
        const float radius = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius;
        CubeWorld_Insert(&h->bone.model.base, &zero, h->bone.model.world, radius);
    }
    Soldier_InitState(soldier);
    h->wallProbeExtraHeight = 0.0f;
    h->groundProbeStartOffset = SOLDIER_GROUND_PROBE_START;
    h->isObjectCollision = 0;
    Soldier_SetInitialFields(soldier);
    if (h->pWeaponHandler != nullptr) h->pWeaponHandler->unlimitedAmmo = 1;
}

// HumanSoldier_RunHandler: the body's step comes after every other task's run.
void HumanSoldier_RunHandler(QTask* task, void*) { RunDelayed_Queue(task); }

/*
HumanSoldier_RunDelayedHandler: the main animation back at the base step,
visibility by pose, the speed factor back at 1, the sector, then the
Human's run (which runs the brain, whose HumanUpdate moves the body).
*/
void HumanSoldier_RunDelayedHandler(QTask* task, void* data) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    HumanAnim_SetSpeed(h, 1.0f);
    const float pose = h->ePose == 1 ? SOLDIER_VISIBILITY_CROUCH
                       : h->ePose == 2 ? SOLDIER_VISIBILITY_LIE
                                       : SOLDIER_VISIBILITY_STAND;
    h->vVisibilityFactor = 1.0f * pose;
    soldier->vMoveSpeedFactor = 1.0f;
    HumanSoldier_FindSector(soldier);
    TaskType_CallBaseHandler(HumanSoldier_Type, QTASK_EVENT_RUN, task, data);
}

// HumanSoldier_DeleteHandler: out of the cube world and the dead bodies, then the Human's deletion.
void HumanSoldier_DeleteHandler(QTask* task, void* data) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    if (h->bone.model.world != nullptr && DynCubeObj_IsFiled(&h->bone.model.base)) {
        CubeWorld_Remove(h->bone.model.world, &h->bone.model.base);
    }
    if (soldier_deadBodies != nullptr) QTaskList_RemoveIfPresent(soldier_deadBodies, task);
    TaskType_CallBaseHandler(HumanSoldier_Type, QTASK_EVENT_DELETE, task, data);
}

void HumanSoldier_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = soldier_params; }

void HumanSoldier_GetSerializeParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = soldier_savedParams;
}

// HumanSoldier_UpdateInternalDataHandler: the Human's work, then the aim callbacks on a model's bones.
void HumanSoldier_UpdateInternalDataHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(HumanSoldier_Type, Param_GetUpdateInternalDataEvent(), task, data);
    HumanSoldier* soldier = HumanSoldier_Of(task);
    if (soldier->human.bone.model.model != nullptr) HumanSoldier_InstallBoneCallbacks(soldier);
}

/*
HumanSoldier_UpdateInternalDataAfterLoadHandler: a soldier with a brain
takes the hit table of its AI type, a damage limit of 1 and fresh damage;
a living soldier of team 1 leaves the list of dead bodies outside the
network modes 21 and 22.
*/
void HumanSoldier_UpdateInternalDataAfterLoadHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(HumanSoldier_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), task, data);
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    if (HumanAI* brain = HumanAI_FromTask(h->pHumanAI)) {
        HumanDamage& d = h->damage;
        d.maxDamage = 1.0f;
        d.hitTable = HumanSoldier_GetHitTable(brain->eAIType);
        d.damage = 0.0f;
        for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
            d.parts[p].damage = 0.0f;
            d.parts[p].multiplier = d.hitTable != nullptr ? d.hitTable->rows[p].multiplier : 1.0f;
        }
        d.lastHitBodyPart = -1;
    }
    const int32_t mode = Game_GetMode();
    if (h->Team == HUMAN_TEAM_BAD && !h->isDead && mode != 21 && mode != 22 && soldier_deadBodies != nullptr) {
        QTaskList_RemoveIfPresent(soldier_deadBodies, task);
    }
}

/*
HumanSoldier_DeSerializeHandler: after a saved state was read: a manned
stationary gun is left, the heading is rebuilt from vGamma, the weapon
stops firing and loses its objects, the weapon layer and the hit count
restart, pending shots are dropped; a dead soldier lies dead again (kind
101 at the end of its death animation), a living one stands again.
*/
void HumanSoldier_DeSerializeHandler(QTask* task, void* data) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    if (HumanSoldier_IsUsingStationaryGun(soldier)) HumanSoldier_ReleaseStationaryGun(soldier);
    Matrix_SetIdentity(&h->bone.model.orientation);
    h->vGamma = 0.0f;
    TaskType_CallBaseHandler(HumanSoldier_Type, Serialize_GetDeSerializeEvent(), task, data);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    Matrix_RotateZ(identity, &h->bone.model.orientation, h->vGamma);
    h->bone.model.orientation.counter = 0;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler != nullptr) {
        if (handler->firingState != 0) {
            handler->firingState = 0;
            handler->slots[0].releasePending = 0;
            handler->slots[1].releasePending = 0;
        }
        WeaponHandler_DeleteObjects(handler);
    }
    soldier->nBodyAnimFlags = 0;
    soldier->vHitDamageSinceLoad = 0.0f;
    soldier->pWeaponLayerHandler = HumanSoldier_WeaponIdle;
    if (handler != nullptr) {
        if (QTask* shot = QTaskRef_GetTask(handler->shotEmitter)) GunShot_ClearShots(reinterpret_cast<GunShot*>(shot));
    }
    HumanAI* brain = HumanAI_FromTask(h->pHumanAI);
    if (h->isDead) {
        h->isBloodPoolPlaced = 1;
        if (h->shadow != nullptr) {
            Shadow_SetTexture(Precache_FindTexture("bloodpool.tex"), h->shadow);
            Shadow_SetGrey(h->shadow, h->vLightLevel);
        }
        h->isLockOrientation = 1;
        h->isRotateUpperBody = 0;
        h->isDisableDeltaTranslation = 0;
        h->deadBodyPush = Vec3{0.0f, 0.0f, 0.0f};
        h->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
        h->slidingTargetSpeed = Vec3{0.0f, 0.0f, 0.0f};
        SoldierAnim_SetNoRootMotion(h, 1, true);
        soldier->eDyingStage = SOLDIER_DYING_DEAD;
        if (brain != nullptr) brain->isDead = 1;
        h->isBodySettled = 1;
        HumanSoldier_SetState(soldier, SOLDIERKIND_DEAD);
        return;
    }
    h->isBloodPoolPlaced = 0;
    if (h->shadow != nullptr) Shadow_SetTexture(Precache_FindTexture("shadow1.tex"), h->shadow);
    if (h->bone.model.model != nullptr) {
        BoneObj_FreeBoneData(&h->bone);
        BoneObj_AllocBoneData(&h->bone);
    }
    HumanAnim_PlayWeaponAnim(SOLDIERKIND_STAND, h, 0.0f, 0.0f);
    h->isLockOrientation = 0;
    h->isDisableDeltaTranslation = 0;
    h->deadBodyPush = Vec3{0.0f, 0.0f, 0.0f};
    h->isBodySettled = 0;
    h->isRotateUpperBody = 1;
    soldier->eDyingStage = SOLDIER_DYING_ALIVE;
    if (brain != nullptr) brain->isDead = 0;
    SoldierAnim_SetNoRootMotion(h, 0, false);
    if (AnimController* main = h->anim.pMainAnimController) {
        const int64_t p = int64_t{main->position} + main->step;
        AnimController_SetPosition(main, p > INT32_MAX ? INT32_MAX : int32_t(p));
    }
    HumanSoldier_SetState(soldier, SOLDIERKIND_STAND);
}

/*
HumanSoldier_HumanUpdateHandler: the brain's channels of this step (a
value that is not a finite number reads 0, the turn rate is held within
half a turn a step), unless the channels are locked; then the body's step.
*/
void HumanSoldier_HumanUpdateHandler(QTask* task, void* data) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    const HumanUpdateData* update = static_cast<const HumanUpdateData*>(data);
    const float* channels = update != nullptr ? update->channels : nullptr;
    if (!h->isLockChannel) {
        std::memcpy(h->avLastChannel, h->avChannel, sizeof(h->avChannel));
        for (int i = 0; i < HUMAN_CHANNELS; i++) {
            const float v = channels != nullptr ? channels[i] : 0.0f;
            h->avChannel[i] = std::isfinite(v) ? v : 0.0f;
        }
        // The turn rate turns by rate x pi x the view's field a step: beyond
        // half a turn a step a huge rate would overflow the heading.
        float& turn = h->avChannel[SOLDIER_CHANNEL_TURN_RATE];
        turn = turn > SOLDIER_MAX_TURN_RATE ? SOLDIER_MAX_TURN_RATE : turn < -SOLDIER_MAX_TURN_RATE ? -SOLDIER_MAX_TURN_RATE : turn;
    }
    HumanSoldier_Update(soldier);
}

// --- The step --------------------------------------------------------------------------------
/*
HumanSoldier_Update: the body machine, the walk toggle, the weapon layer,
the one-update hit signal, orientation and view angles, movement, the
view, the trigger released, the objects around told. The main animation
advances with the bone object's run, which runs its controllers at their
step; advancing it here as well would play it twice as fast.
*/
void HumanSoldier_Update(HumanSoldier* soldier) {
    Human* h = &soldier->human;
    QTask* task = HumanSoldier_TaskOf(soldier);
    StateRecord_Step(&h->State, task);
    if (SoldierChannel_IsSet(h, SOLDIER_CHANNEL_WALK_TOGGLE)) soldier->isWalkMode = soldier->isWalkMode ? 0 : 1;
    if (soldier->pWeaponLayerHandler != nullptr) soldier->pWeaponLayerHandler(soldier);
    h->State.bStateSignal &= ~SoldierSignal_Bits(SOLDIER_SIGNAL_HIT);
    Human_UpdateOrientation(h);
    if (HumanView* view = Soldier_ViewOf(soldier)) HumanView_UpdateAngles(view, h);
    if (h->attachObject != nullptr) {
        Human_MoveAttached(h);
    } else {
        Human_UpdateMovement(h);
    }
    if (HumanView* view = Soldier_ViewOf(soldier)) HumanView_Update(view, h, 1);
    if (h->pWeaponHandler != nullptr) WeaponHandler_Release(h->pWeaponHandler);
    Human_NotifyObjects(h);
}

// An animation played out. A kind whose animation the model lacks leaves its
// controller without one: that counts as played out, so that a state or layer
// waiting for the end does not wait for ever.
static bool Soldier_AnimDone(const AnimController* controller) {
    return HumanAnim_IsFinished(controller) || (controller != nullptr && controller->animation == nullptr);
}

/*
HumanSoldier_ReadChannels: the signal word of this step: the carried bits
of the last one, a bit per set channel, the animation-finished bits, the
walk mode; channel 27 (a level id) activates that object once and is
consumed, except at a stationary gun; channel 31 draws the weapon it
names. Values outside their range (not finite, no such id) do nothing.
*/
void HumanSoldier_ReadChannels(StateRecord* record, QTask* task) {
    HumanSoldier* soldier = HumanSoldier_Of(task);
    Human* h = &soldier->human;
    uint32_t bits = static_cast<uint32_t>(record->bStateSignal) & SOLDIER_SIGNAL_CARRIED;
    for (const SoldierChannelBit& c : soldier_channelBits) {
        if (SoldierChannel_IsSet(h, c.channel)) bits |= c.bit;
    }
    if (Soldier_AnimDone(h->anim.pMainAnimController)) bits |= SOLDIER_SIGNAL_DONE;
    if (h->anim.pUpperAnimController != nullptr && Soldier_AnimDone(h->anim.pUpperAnimController)) {
        bits |= SOLDIER_SIGNAL_UPDONE;
    }
    if (soldier->isWalkMode) bits |= SOLDIER_SIGNAL_WALK;
    if (SoldierChannel_IsSet(h, SOLDIER_CHANNEL_ACTIVATE)) {
        int32_t id = 0;
        if (SoldierChannel_LevelId(h->avChannel[SOLDIER_CHANNEL_ACTIVATE], &id)) {
            bits |= SOLDIER_SIGNAL_ACTIVATE;
            if (record->nStateState != SOLDIERKIND_STATIONARY_GUN) {
                soldier->nActivateTargetID = id;
                HumanSoldier_ActivateObject(soldier);
                h->avChannel[SOLDIER_CHANNEL_ACTIVATE] = 0.0f;
            }
        } else {
            h->avChannel[SOLDIER_CHANNEL_ACTIVATE] = 0.0f;
        }
    }
    if (SoldierChannel_IsSet(h, SOLDIER_CHANNEL_WEAPON) && h->pWeaponHandler != nullptr) {
        SoldierChannel_DrawWeapon(soldier, SoldierChannel_Weapon(h->avChannel[SOLDIER_CHANNEL_WEAPON]));
    }
    record->bStateSignal = SoldierSignal_Bits(bits);
}

// HumanSoldier_FindSector: the room or building the soldier stands in (NULL outdoors).
void HumanSoldier_FindSector(HumanSoldier* soldier) {
    CubeWorld* world = soldier->human.bone.model.world;
    if (world == nullptr || GetSector_Event >= QTASK_MAX_EVENTS) return;
    CameraSectorRecord record{};
    record.cameraPosition = &HumanSoldier_PositionOf(soldier);
    CubeWorld_EventAtPoint(world, GetSector_Event, &record, &HumanSoldier_PositionOf(soldier), 0xFFFFFFFFu);
    soldier->human.sector = record.sector;
}

// --- Services ------------------------------------------------------------------------------------
void HumanSoldier_GetEyeOffset(HumanSoldier* soldier, Vec3d* world, Vec3* local) {
    const int32_t kind = soldier->human.State.nStateState;
    Vec3 offset{SOLDIER_EYE_STAND_X, SOLDIER_EYE_STAND_Y, SOLDIER_EYE_STAND_Z};
    if (kind == SOLDIERKIND_KNEEL_TO_STAND || kind == SOLDIERKIND_KNEEL ||
        (kind >= SOLDIERKIND_KNEEL_FIRE && kind <= SOLDIERKIND_KNEEL_TO_LIE)) {
        offset = Vec3{SOLDIER_EYE_KNEEL_X, SOLDIER_EYE_KNEEL_Y, SOLDIER_EYE_KNEEL_Z};
    } else if (kind == SOLDIERKIND_LIE_TO_STAND || (kind >= SOLDIERKIND_LIE && kind <= SOLDIERKIND_LIE_RELOAD)) {
        offset = Vec3{SOLDIER_EYE_LIE_X, SOLDIER_EYE_LIE_Y, SOLDIER_EYE_LIE_Z};
    }
    if (local != nullptr) *local = offset;
    if (world != nullptr) {
        const float* m = soldier->human.bone.model.orientation.m;
        const float x = m[0] * offset.x + m[1] * offset.y + m[2] * offset.z;
        const float y = m[3] * offset.x + m[4] * offset.y + m[5] * offset.z;
        const float z = m[6] * offset.x + m[7] * offset.y + m[8] * offset.z;
        const Vec3d& p = HumanSoldier_PositionOf(soldier);
        *world = Vec3d{p.x + double(x), p.y + double(y), p.z + double(z)};
    }
}

const char* HumanSoldier_GetWeaponLayerName(const HumanSoldier* soldier) {
    const struct {
        SoldierWeaponLayerFn handler;
        const char* name;
    } layers[] = {{HumanSoldier_WeaponIdle, "idle"},     {HumanSoldier_WeaponRaise, "raise"},
                  {HumanSoldier_WeaponReady, "ready"},   {HumanSoldier_WeaponAim, "aim"},
                  {HumanSoldier_WeaponFire, "fire"},     {HumanSoldier_WeaponReload, "reload"},
                  {HumanSoldier_WeaponStagger, "stagger"}};
    if (soldier->pWeaponLayerHandler == nullptr) return "none";
    for (const auto& l : layers) {
        if (soldier->pWeaponLayerHandler == l.handler) return l.name;
    }
    return "other";
}

bool HumanSoldier_IsSeenDeadBySquad(const HumanSoldier* soldier, int32_t squad) {
    if (squad < 0 || squad >= SOLDIER_SQUAD_COUNT) return false;
    const uint32_t word = squad < 32 ? soldier->abSeenDeadBySquadBitField0 : soldier->abSeenDeadBySquadBitField1;
    return (word & (1u << (squad % 32))) != 0;
}

void HumanSoldier_SetSeenDeadBySquad(HumanSoldier* soldier, int32_t squad) {
    if (squad < 0 || squad >= SOLDIER_SQUAD_COUNT) return;
    uint32_t& word = squad < 32 ? soldier->abSeenDeadBySquadBitField0 : soldier->abSeenDeadBySquadBitField1;
    word |= 1u << (squad % 32);
}

bool HumanSoldier_IsUsingStationaryGun(const HumanSoldier* soldier) {
    const QTask* used = QTaskRef_GetTask(soldier->human.activatedObject);
    return used != nullptr && StationaryGun_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(used->type, StationaryGun_Type);
}

// --- Registration ----------------------------------------------------------------------------------
/*
HumanSoldier_Register: the kind tables, the type under Human with its
handlers, the HumanUpdate event (made when missing), the script constant,
the object-file and saved-state lists and the list of dead bodies.
*/
void HumanSoldier_Register() {
    HumanSoldier_InitStateAnims();
    HumanSoldier_InitStateTable();
    HumanSoldier_Type = TaskType_Create(0, int32_t(sizeof(HumanSoldier)), "HumanSoldier", Human_GetTypeID());
    const uint16_t type = HumanSoldier_Type;
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, HumanSoldier_CreateHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, HumanSoldier_RunHandler);
    TaskType_SetHandlerNoArg(type, RunDelayed_Event, HumanSoldier_RunDelayedHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, HumanSoldier_DeleteHandler);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, nullptr);
    TaskType_SetHandler(type, QTASK_EVENT_GETMATERIAL, nullptr);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), HumanSoldier_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), HumanSoldier_UpdateInternalDataHandler);
    TaskType_SetHandlerNoArg(type, QTask_GetUpdateInternalDataAfterLoadEvent(),
                             HumanSoldier_UpdateInternalDataAfterLoadHandler);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(),
                        HumanSoldier_GetSerializeParameterListHandler);
    TaskType_SetHandler(type, Serialize_GetDeSerializeEvent(), HumanSoldier_DeSerializeHandler);
    TaskType_SetHandler(type, Human_GetUpdateEvent(), HumanSoldier_HumanUpdateHandler);
    if (GetShadowInfo_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, GetShadowInfo_Event, HumanSoldier_GetShadowInfoHandler);
    }
    TaskType_SetHandler(type, ObjMsg_GetWeaponHitEvent(), HumanSoldier_WeaponHitHandler);
    TaskType_SetHandler(type, ObjMsg_GetExplosionHitEvent(), HumanSoldier_ExplosionHitHandler);
    TaskType_SetHandler(type, Human_GetCloseCombatDamageEvent(), HumanSoldier_CloseCombatDamageHandler);
    if (FlashBang_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, FlashBang_Event, HumanSoldier_FlashBangHandler);
    if (TriggerAnimTrigger_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, TriggerAnimTrigger_Event, HumanSoldier_TriggerAnimTriggerHandler);
    }
    if (WeaponGetParentParameters_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, WeaponGetParentParameters_Event, HumanSoldier_GetParentParametersHandler);
    }
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } activation[] = {{EvaluateActivate_Event, HumanSoldier_EvaluateActivateHandler},
                      {GetActivate_Event, HumanSoldier_GetActivateHandler},
                      {Activate_Event, HumanSoldier_ActivateHandler},
                      {DrawActionItem_Event, HumanSoldier_DrawActionItemHandler}};
    for (const auto& a : activation) {
        if (a.event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, a.event, a.handler);
    }
    Script_RegisterIntConstant("TASKTYPE_HUMANSOLDIER", type);
    SoldierLists_Build();
    soldier_deadBodies = QTaskList_New(HUMAN_MAX_HUMANS);
}

void HumanSoldier_Unregister() {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol("TASKTYPE_HUMANSOLDIER", &symbol)) Script_RemoveSymbol("TASKTYPE_HUMANSOLDIER");
    for (ParamList** list : {&soldier_params, &soldier_savedParams}) {
        if (*list != nullptr) ParamList_Free(*list);
        *list = nullptr;
    }
    if (soldier_deadBodies != nullptr) QTaskList_Delete(soldier_deadBodies);
    soldier_deadBodies = nullptr;
    TaskType_DeleteAndClear(&HumanSoldier_Type);
}
