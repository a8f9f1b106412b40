// Humans: the Human task type. Registration with its events, handlers,
// parameter lists and script symbols; creation, the per-step run, deletion
// and placement; the humans list and the reference table; statistics;
// lag-compensated traces; damage by body part, death, the weapon a dying
// soldier drops, explosion and death-zone damage and the throttled hit sound.
#include "humans/human.h"
#include "weapons/grenade.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai/humanai.h"
#include "ai/aidetection.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "core/flowclock.h"
#include "game/computermap.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "menus/statusscreen.h"
#include "net/netclock.h"
#include "net/replication.h"
#include "net/spawnarea.h"
#include "humans/humancamera.h"
#include "humans/humanquery.h"
#include "humans/humanplayer.h"
#include "menus/config.h"
#include "objects/levelobjects.h"
#include "render/shadow.h"
#include "render/shadowvolume.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/firetype.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/animtrigger.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "game/netmission.h"

uint16_t Human_Type = QTASK_TYPE_UNDEFINED;

uint16_t HumanShadow_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t HUMAN_PARAM_FLAGS = 7;
constexpr uint32_t HUMAN_CLASS_FLAG = 1;
constexpr int HUMAN_STATE_FIELDS = 6;
constexpr int HUMAN_SAVED_EXTRA = 82;
constexpr float HUMAN_DEATHZONE_SPEED = 50.0f;
constexpr float HUMAN_DEATHZONE_DAMAGE = 10000.0f;
constexpr int32_t HUMAN_HIT_SOUND_STEPS = 30;

// --- Module state ---------------------------------------------------------------------
uint16_t human_updateEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_evaluateGunShotEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_closeCombatEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_killedByYouEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_hitByYouEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_afterCarryoverEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_weaponFireEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_weaponReloadEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_ammoPickupEvent = QTASK_EVENT_UNDEFINED;
uint16_t human_gunPickupEvent = QTASK_EVENT_UNDEFINED;
QTaskList* human_list;
uint32_t human_detectionBit;
int32_t human_lagShotTime = -1;
ParamList* human_params;
ParamList* human_stateParams;
ParamList* human_savedParams;

struct HumanTriggerConstant {
    const char* name;
    int32_t value;
};
const HumanTriggerConstant human_triggerConstants[] = {
    {"HUMANANIM_TRIGGER_OPENDRAWER", HUMANANIM_TRIGGER_OPENDRAWER},
    {"HUMANANIM_TRIGGER_CLOSEDRAWER", HUMANANIM_TRIGGER_CLOSEDRAWER},
    {"HUMANANIM_TRIGGER_DROPWEAPON", HUMANANIM_TRIGGER_DROPWEAPON},
    {"HUMANANIM_TRIGGER_THROWGRENADE", HUMANANIM_TRIGGER_THROWGRENADE},
    {"HUMANANIM_TRIGGER_TIMEGRENADE", HUMANANIM_TRIGGER_TIMEGRENADE},
    {"HUMANANIM_TRIGGER_EMPTYBARREL", HUMANANIM_TRIGGER_EMPTYBARREL},
    {"HUMANANIM_TRIGGER_LOADBARREL", HUMANANIM_TRIGGER_LOADBARREL},
    {"HUMANANIM_TRIGGER_STOPANIMATION", HUMANANIM_TRIGGER_STOPANIMATION},
    {"HUMANANIM_TRIGGER_THROWGRENADE_CREATE", HUMANANIM_TRIGGER_THROWGRENADE_CREATE},
    {"HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE", HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE},
    {"HUMANANIM_TRIGGER_THROWGRENADE_RELEASE", HUMANANIM_TRIGGER_THROWGRENADE_RELEASE},
    {"HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE", HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE},
    {"HUMANANIM_TRIGGER_DEADBODY_SOUND", HUMANANIM_TRIGGER_DEADBODY_SOUND},
    {"HUMANANIM_TRIGGER_FEETSOUND", HUMANANIM_TRIGGER_FEETSOUND},
};

Human* AsHuman(QTask* task) { return reinterpret_cast<Human*>(task); }
QTask* TaskOf(Human* human) { return &human->bone.model.base.obj.task; }
Vec3d& PositionOf(Human* human) { return human->bone.model.base.obj.position; }
DynCubeObj* FiledOf(Human* human) { return &human->bone.model.base; }
bool Human_IsNetworkGame() { return Game_GetMode() == 1; }

// The radius a human is filed with: the centre offset's length plus the bounding radius.
float Human_FilingRadius(Human* human) {
    const Vec3& c = human->bone.rootOffset;
    return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + human->bone.boundingRadius;
}

// Moves the human in its cube world to a position (nothing without a world).
void Human_FileAt(Human* human, const Vec3d& position) {
    CubeWorld* world = human->bone.model.world;
    if (world == nullptr) {
        PositionOf(human) = position;
        return;
    }
    if (DynCubeObj_IsFiled(FiledOf(human))) {
        CubeWorld_Move(&position, FiledOf(human), world, Human_FilingRadius(human));
    } else {
        CubeWorld_Insert(FiledOf(human), &position, world, Human_FilingRadius(human));
    }
}

void Human_ReleaseRef(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

// --- Initial values ------------------------------------------------------------------------
/*
Human_SetInitialFields: every field of the record after the bone object
takes its creation value; the network game starts a human dead and out of
the world until it spawns.
*/
void Human_SetInitialFields(Human* h) {
    std::memset(reinterpret_cast<uint8_t*>(h) + sizeof(BoneDynCubeObj), 0, sizeof(Human) - sizeof(BoneDynCubeObj));
    h->Team = HUMAN_TEAM_NONE;
    std::snprintf(h->ViewModel, sizeof(h->ViewModel), "%s", "005_01_1");
    h->eGameDifficulty = Config_GetActiveDifficulty();
    h->iMissionID = Game_GetMissionID();
    h->damage.lastHitBodyPart = -1;
    Matrix_SetIdentity(&h->tDeadOrientation);
    h->isDead = Human_IsNetworkGame() ? 1 : 0;
    h->isInWorld = Human_IsNetworkGame() ? 0 : 1;
    h->isWeaponReady = 1;
    h->vWeaponHitProbability = 1.0f;
    h->eHumanCameraMode = 1;
    h->vAnimTimeScale = 1.0f;
    h->isRotateUpperBody = 1;
    h->tUpperBodyOrientation = Quat{0.0f, 0.0f, 0.0f, 1.0f, 0};
    h->isGroundCollision = 1;
    h->vDistanceToGround = HUMAN_FAR_DISTANCE;
    h->vDistanceToRoof = HUMAN_FAR_DISTANCE;
    Matrix_SetIdentity(&h->tAttachOrientation);
    h->nLastDrawTick = -1;
    h->simpleShadow = 1;
    h->nNextHitTick = -1;
    h->nNextGunShotMissTick = -1;
    h->vVisibilityFactor = 1.0f;
    h->stepHeight = HUMAN_DEFAULT_STEP_HEIGHT;
    h->vLightLevel = 1.0f;
    h->mapFlag = 1;
    h->poseRoomMask = 15;
    h->smoothGroundNormal = Vec3{0.0f, 0.0f, 1.0f};
    h->waterBody = -1;
    Matrix_SetIdentity(&h->tGroundInverseOriginalOrientation);
    Matrix_SetIdentity(&h->tGroundRelativeOrientation);
    h->anim.nMainAnimKind = -1;
    h->anim.nUpperAnimKind = -1;
    h->anim.nHeadBone = h->anim.nCenterBone = h->anim.nLowerBodyBone = -1;
    h->anim.nUpperBodyBone = h->anim.nShouldersBone = -1;
}

// --- Handlers ------------------------------------------------------------------------------
/*
Human_ApplyAmmoLimits: the player configuration's ammunition limits reach
every new human's pools: a listed ammunition type gets its limit, and a
pool already over it (or below nothing) is brought within 0 .. limit.
*/
static void Human_ApplyAmmoLimits(WeaponHandler* handler) {
    for (int32_t i = 0; i < HumanPlayer_GetAmmoLimitCount(); i++) {
        const int32_t ammoId = HumanPlayer_GetAmmoLimitAmmo(i);
        const int32_t limit = HumanPlayer_GetAmmoLimit(i);
        LIST_FOREACH(node, &handler->ammo) {
            AmmoItem* pool = reinterpret_cast<AmmoItem*>(node);
            if (pool->ammoTypeId != ammoId) continue;
            pool->limit = limit;
            if (limit != -1) pool->count = pool->count > limit ? limit : pool->count < 0 ? 0 : pool->count;
            break;
        }
    }
}

/*
Human_CreateHandler: the bone object is reset, the human joins the humans
list, the detection list, the object-message targets and the reference
table; the fields take their initial values; the weapon handler child,
bound to the human as its user, and the simple shadow are made. A network game's level file cannot make humans
that play: those delete themselves at their first run.
*/
void Human_CreateHandler(QTask* task, void* data) {
    Human* h = AsHuman(task);
    BoneObj_Reset(Game_GetCurrentWorld(), &h->bone);
    h->bone.model.base.obj.words[0] = 9;  // world-object class: a human
    h->bone.model.base.obj.words[1] = 2;  // model draw mode: skinned
    QTaskList_AddUnique(human_list, task);
    if (AIDetection_TaskList != nullptr) {
        QTaskList_AddUnique(AIDetection_TaskList, task);
    }
    if (QTaskList* targets = ObjMsg_GetRegistry(0)) {
        QTaskList_AddUnique(targets, task);
    }
    HumanCamera_AddHuman(h);
    Human_SetInitialFields(h);
    if (Human_IsNetworkGame() && data == nullptr) {
        h->isDelete = 1;
    }
    const int levelId = LevelQTaskID_Find(task);
    h->pWeaponHandler = WeaponHandler_Create(task, levelId);
    // The human uses its own weapons: its messages name its player, its shots and
    // their events name it as the source, its rounds count for its accuracy.
    if (h->pWeaponHandler != nullptr) {
        WeaponHandler_SetUser(h->pWeaponHandler, task);
        Human_ApplyAmmoLimits(h->pWeaponHandler);
    }
    h->shadow = Shadow_Create(&h->tShadowPos, task, &h->simpleShadow, &h->isShadowPosValid, &h->vShadowDistance,
                              &h->tShadowNormal.x, HUMAN_SHADOW_SIZE, HUMAN_SHADOW_HEIGHT,
                              Precache_FindTexture("shadow1.tex"));
}

/*
Human_RunHandler: the position history of the network game, the fading
flash light, deletion of a human marked or without model, the time in the
world, the blood pool of a settled body, then the bone object's run.
*/
void Human_RunHandler(QTask* task, void* data) {
    Human* h = AsHuman(task);
    if (Human_IsNetworkGame()) {
        h->atPositionHistory[Flow_GetStepCount() % HUMAN_POSITION_HISTORY] = PositionOf(h);
    }
    if (h->flashLightCounter != 0) {
        h->flashLightCounter--;
        h->flashLightColour.x *= 0.8f;
        h->flashLightColour.y *= 0.8f;
        h->flashLightColour.z *= 0.8f;
    } else {
        h->flashLightColour = Vec3{0.0f, 0.0f, 0.0f};
    }
    if (h->bone.model.model == nullptr) {
        h->isDelete = 1;
    }
    if (h->isDelete) {
        Task_Delete(task);
        return;
    }
    if (h->isInWorld) {
        h->nTime++;
    }
    if (h->isDead && h->isBodySettled && !h->isBloodPoolPlaced) {
        const PlayerProfile* profile = Config_GetActivePlayerProfile();
        const bool blood = profile != nullptr && profile->blood != 0;
        if (blood && h->shadow != nullptr && h->shadowOverride == 0) {
            h->isShadow = 1;
            Shadow_SetTexture(Precache_FindTexture("bloodpool.tex"), h->shadow);
            Shadow_SetGrey(h->shadow, h->vLightLevel);
            const float full = HUMAN_SHADOW_SIZE;
            h->shadow->size = 0.0f;
            Shadow_SetGrowth(h->shadow, full, full / 150.0f);
        }
        h->isBloodPoolPlaced = 1;
    }
    h->castLengthHold = 0;
    Human_UpdateCough(h);
    TaskType_CallBaseHandler(Human_Type, QTASK_EVENT_RUN, task, data);
}

/*
Human_DeleteHandler: the children (the controllers among them) are gone;
the animation slot, the model, the lists, the table slot and the references
are given back, and a human with a level id removes its script symbols.
*/
void Human_DeleteHandler(QTask* task, void* data) {
    Human* h = AsHuman(task);
    if (h->coughSound != nullptr) {
        Task_DeleteRef(&h->coughSound);
    }
    h->anim.pMainAnimController = h->anim.pUpperAnimController = nullptr;
    h->anim.apMainController[0] = h->anim.apMainController[1] = nullptr;
    h->anim.apUpperController[0] = h->anim.apUpperController[1] = nullptr;
    h->anim.pMainBlender = h->anim.pUpperBlender = h->anim.pFinalBlender = nullptr;
    h->anim.nHeadBone = h->anim.nCenterBone = h->anim.nLowerBodyBone = -1;
    h->anim.nUpperBodyBone = h->anim.nShouldersBone = -1;
    HumanAnim_Release(h);
    BoneObj_SetModel(&h->bone, nullptr);
    if (QTaskList* targets = ObjMsg_GetRegistry(0)) {
        QTaskList_RemoveIfPresent(targets, task);
    }
    QTaskList_RemoveIfPresent(human_list, task);
    if (AIDetection_TaskList != nullptr) {
        QTaskList_RemoveIfPresent(AIDetection_TaskList, task);
    }
    HumanCamera_RemoveHuman(h);
    if (h->Weapon != nullptr) {
        Mem_Free(h->Weapon);
        h->Weapon = nullptr;
    }
    for (QTaskRef** ref : {&h->ptGroundQTaskRef, &h->activationTarget, &h->activatedObject, &h->hitSound,
                           &h->damage.bloodPuff, &h->damage.bloodDroplets}) {
        Human_ReleaseRef(ref);
    }
    if (LevelQTaskID_Find(task) >= 0) {
        Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    }
    TaskType_CallBaseHandler(Human_Type, QTASK_EVENT_DELETE, task, data);
}

/*
Human_UpdateInternalDataHandler: after the parameters were set the model is
reloaded, a fresh view is made, the heading and place are taken from Gamma
and Position and the history holds the placed position.
*/
void Human_UpdateInternalDataHandler(QTask* task, void*) {
    Human* h = AsHuman(task);
    Human_ReloadModel(h);
    if (h->pHumanView != nullptr) {
        Task_Delete(h->pHumanView);
        h->pHumanView = nullptr;
    }
    h->pHumanView = HumanView_Create(h, h->ViewModel);
    h->vGamma = h->vIdealGamma = h->Gamma;
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    Matrix_RotateZ(identity, &h->bone.model.orientation, h->Gamma);
    h->bone.model.orientation.counter = 0;
    Human_FileAt(h, h->Position);
    h->bone.model.attach.word0 = -1;
    h->bone.model.attach.word1 = 0;
    Task_SendEventUp(task, Attach_Event, &h->bone.model.attach);
    ModelObj_StoreRelativeTransform(&h->bone.model);
    for (Vec3d& slot : h->atPositionHistory) {
        slot = h->Position;
    }
    h->castLengthHold = 0;
}

void Human_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = human_params; }
void Human_GetSavedListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = human_savedParams; }

void Human_DynRegisterHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(Human_Type, DynCubeObjRegister_Event, task, data);
    AsHuman(task)->isInWorld = 1;
    QTaskList_AddUnique(human_list, task);
}

void Human_DynRemoveHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(Human_Type, DynCubeObjRemove_Event, task, data);
    AsHuman(task)->isInWorld = 0;
    QTaskList_RemoveIfPresent(human_list, task);
}

// Answers byte 0: no collision.
void Human_AnswerNoCollision(QTask*, void* data) {
    if (data != nullptr) {
        *static_cast<uint8_t*>(data) = 0;
    }
}

// The events that stop at a human.
void Human_Ignore(QTask*, void*) {}

/*
Human_TraceLinesHandler: a network shot traced on the server is judged
against where the human stood when it was fired (Human_LagPosition); other
traces see the human where it is.
*/
void Human_TraceLinesHandler(QTask* task, void* data) {
    Human* h = AsHuman(task);
    if (!Human_IsNetworkGame() || !NetManager_IsServer() || human_lagShotTime <= 0) {
        BoneObj_TraceLines(task, data);
        return;
    }
    const Vec3d current = PositionOf(h);
    const Vec3d past = Human_LagPosition(h, NetManager_GetNetTime(), human_lagShotTime, Flow_GetStepCount());
    Human_FileAt(h, past);
    BoneObj_TraceLines(task, data);
    Human_FileAt(h, current);
}

void Human_KilledByYouHandler(QTask* task, void* data) {
    const HumanVictimData* victim = static_cast<const HumanVictimData*>(data);
    if (victim == nullptr || victim->victim == nullptr || !Human_IsHuman(victim->victim)) {
        return;
    }
    if (AsHuman(victim->victim)->Team != AsHuman(task)->Team) {
        AsHuman(task)->nKills++;
    }
}

void Human_HitByYouHandler(QTask* task, void* data) {
    const HumanVictimData* victim = static_cast<const HumanVictimData*>(data);
    if (victim == nullptr || victim->victim == nullptr) {
        return;
    }
    if (!Human_IsHuman(victim->victim) || AsHuman(victim->victim)->Team != AsHuman(task)->Team) {
        AsHuman(task)->nHits++;
    }
}

// A body takes no part in a sight test that it looks from or is looked at in.
void Human_AIDetectionLineOfSightHandler(QTask* task, void* data) {
    AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data);
    if (q != nullptr) {
        q->takesPart = (q->observer == task || q->target == task) ? 0 : 1;
    }
}

void Human_ComputerMapFollowHandler(QTask* task, void* data) {
    if (data != nullptr) {
        *static_cast<int32_t*>(data) = AsHuman(task)->Team == 1 ? 1 : 0;
    }
}

void Human_SoundParametersHandler(QTask* task, void* data) {
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer != nullptr) {
        answer->position = &PositionOf(AsHuman(task));
        answer->orientation = AsHuman(task)->bone.model.orientation.m;
        answer->channels = nullptr;
    }
}

// --- Script symbols ----------------------------------------------------------------------
void Human_SymbolName(QTask* task, const char* field, char* out, size_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.%s", unique, field);
}

void Human_RegisterSymbolsHandler(QTask* task, void*) {
    Human* h = AsHuman(task);
    if (h->isSymbolsCreated || LevelQTaskID_Find(task) < 0) {
        return;
    }
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    Human_SymbolName(task, "isDead", name, sizeof(name));
    Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(&h->isDead));
    Human_SymbolName(task, "eTeam", name, sizeof(name));
    Script_RegisterTaskIntVariable(name, &h->Team);
    Human_SymbolName(task, "nSpotted", name, sizeof(name));
    Script_RegisterTaskIntVariable(name, &h->nSpotted);
    h->isSymbolsCreated = 1;
}

void Human_RemoveSymbolsHandler(QTask* task, void*) {
    Human* h = AsHuman(task);
    if (!h->isSymbolsCreated) {
        return;
    }
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    for (const char* field : {"isDead", "eTeam", "nSpotted"}) {
        Human_SymbolName(task, field, name, sizeof(name));
        Script_RemoveSymbol(name);
    }
    h->isSymbolsCreated = 0;
}

// --- Parameter lists -------------------------------------------------------------------------
#define HUMAN_FIELD(field) int(offsetof(Human, field))

void Human_BuildObjectFileList() {
    human_params = ParamList_Create(5);
    ParamList_Add(human_params, "Position", ParamType_GetObjectPos(), HUMAN_FIELD(Position), HUMAN_PARAM_FLAGS,
                  nullptr);
    ParamList_Add(human_params, "Gamma", ParamType_GetAngle(), HUMAN_FIELD(Gamma), HUMAN_PARAM_FLAGS, nullptr);
    ParamList_Add(human_params, "Model", ParamType_GetString16(), HUMAN_FIELD(Model), HUMAN_PARAM_FLAGS, nullptr);
    ParamList_Add(human_params, "Team", ParamType_GetInt32(), HUMAN_FIELD(Team), HUMAN_PARAM_FLAGS, nullptr);
    ParamList_Add(human_params, "Weapon", ParamType_GetVarString(), HUMAN_FIELD(Weapon), HUMAN_PARAM_FLAGS, nullptr);
}

void Human_BuildStateList() {
    human_stateParams = ParamList_Create(HUMAN_STATE_FIELDS);
    StateRecord_AddSavedFields(human_stateParams, HUMAN_PARAM_FLAGS);
}

/*
Human_BuildSavedList: the bone object's saved fields, then the human's in
the saved order. The body-part table and the limit are not saved: the
derived types fill them at creation.
*/
void Human_BuildSavedList() {
    ParamList* inherited = Serialize_GetParameterList(BoneDynCubeObj_GetTypeID());
    ParamList* l = inherited != nullptr ? ParamList_CopyExtend(inherited, HUMAN_SAVED_EXTRA)
                                        : ParamList_Create(HUMAN_SAVED_EXTRA);
    human_savedParams = l;
    const uint8_t f = HUMAN_PARAM_FLAGS;
    const int b8 = ParamType_GetBool8(), i32 = ParamType_GetInt32(), r32 = ParamType_GetReal32();
    const int r32x3 = ParamType_GetReal32x3(), r64 = ParamType_GetReal64(), r64x3 = ParamType_GetReal64x3();
    const int r32x9 = ParamType_GetReal32x9();
    ParamList_AddSerializeArray(l, "avLastChannel", HUMAN_FIELD(avLastChannel), f, HUMAN_CHANNELS, 4);
    ParamList_AddSerializeArray(l, "avChannel", HUMAN_FIELD(avChannel), f, HUMAN_CHANNELS, 4);
    ParamList_Add(l, "Damage", r32, HUMAN_FIELD(damage.damage), f, nullptr);
    struct Named {
        const char* name;
        int offset;
    };
    const Named bools[] = {
        {"isLockChannel", HUMAN_FIELD(isLockChannel)},
        {"isDeathAnimationDone", HUMAN_FIELD(isDeathAnimationDone)},
        {"isWeaponReady", HUMAN_FIELD(isWeaponReady)},
        {"isWeaponFire", HUMAN_FIELD(isWeaponFire)},
        {"isWeaponAlternateFire", HUMAN_FIELD(isWeaponAlternateFire)},
        {"isWeaponFired", HUMAN_FIELD(isWeaponFired)},
        {"isThirdPerson", HUMAN_FIELD(isThirdPerson)},
        {"isLockOrientation", HUMAN_FIELD(isLockOrientation)},
        {"isDisableDeltaTranslation", HUMAN_FIELD(isDisableDeltaTranslation)},
        {"isDisableDeltaTranslationScale", HUMAN_FIELD(isDisableDeltaTranslationScale)},
        {"isRotateUpperBody", HUMAN_FIELD(isRotateUpperBody)},
        {"isDisableCollision", HUMAN_FIELD(isDisableCollision)},
        {"isGroundCollision", HUMAN_FIELD(isGroundCollision)},
        {"isObjectCollision", HUMAN_FIELD(isObjectCollision)},
        {"isRoofCollision", HUMAN_FIELD(isRoofCollision)},
        {"isHumanCollision", HUMAN_FIELD(isHumanCollision)},
        {"isLockActivate", HUMAN_FIELD(isLockActivate)},
        {"isCheckActivateButton", HUMAN_FIELD(isCheckActivateButton)},
        {"isDelete", HUMAN_FIELD(isDelete)},
    };
    for (const Named& n : bools) ParamList_Add(l, n.name, b8, n.offset, f, nullptr);
    // isShadow and isShadowPosValid are int32 words; they are saved as words.
    ParamList_Add(l, "isShadow", i32, HUMAN_FIELD(isShadow), f, nullptr);
    ParamList_Add(l, "isShadowPosValid", i32, HUMAN_FIELD(isShadowPosValid), f, nullptr);
    ParamList_Add(l, "isSymbolsCreated", b8, HUMAN_FIELD(isSymbolsCreated), f, nullptr);
    ParamList_Add(l, "isDead", b8, HUMAN_FIELD(isDead), f, nullptr);
    const Named ints[] = {
        {"ePose", HUMAN_FIELD(ePose)},
        {"eHumanCameraMode", HUMAN_FIELD(eHumanCameraMode)},
        {"nActivateTime", HUMAN_FIELD(nActivateTime)},
        {"nLastDrawTick", HUMAN_FIELD(nLastDrawTick)},
        {"nNextHitTick", HUMAN_FIELD(nNextHitTick)},
        {"nNextGunShotMissTick", HUMAN_FIELD(nNextGunShotMissTick)},
        {"nFeetSoundSequence", HUMAN_FIELD(nFeetSoundSequence)},
    };
    for (const Named& n : ints) ParamList_Add(l, n.name, i32, n.offset, f, nullptr);
    const Named reals[] = {
        {"vWeaponHitProbability", HUMAN_FIELD(vWeaponHitProbability)},
        {"vAlpha", HUMAN_FIELD(vAlpha)},
        {"vIdealAlpha", HUMAN_FIELD(vIdealAlpha)},
        {"vBeta", HUMAN_FIELD(vBeta)},
        {"vIdealBeta", HUMAN_FIELD(vIdealBeta)},
        {"vGamma", HUMAN_FIELD(vGamma)},
        {"vIdealGamma", HUMAN_FIELD(vIdealGamma)},
        {"vAnimTimeScale", HUMAN_FIELD(vAnimTimeScale)},
        {"vGroundAngle", HUMAN_FIELD(vGroundAngle)},
        {"vGroundAngleFactor", HUMAN_FIELD(vGroundAngleFactor)},
        {"vShadowDistance", HUMAN_FIELD(vShadowDistance)},
        {"vVisibilityFactor", HUMAN_FIELD(vVisibilityFactor)},
    };
    for (const Named& n : reals) ParamList_Add(l, n.name, r32, n.offset, f, nullptr);
    const Named vectors[] = {
        {"tDeltaTranslation", HUMAN_FIELD(tDeltaTranslation)},
        {"tSpeed", HUMAN_FIELD(tSpeed)},
        {"tImpactSpeed", HUMAN_FIELD(tImpactSpeed)},
        {"tTotalSpeed", HUMAN_FIELD(tTotalSpeed)},
        {"tShadowNormal", HUMAN_FIELD(tShadowNormal)},
    };
    for (const Named& n : vectors) ParamList_Add(l, n.name, r32x3, n.offset, f, nullptr);
    ParamList_Add(l, "tUpperBodyOrientation", ParamType_GetQuat32(), HUMAN_FIELD(tUpperBodyOrientation), f, nullptr);
    ParamList_Add(l, "vDistanceToGround", r64, HUMAN_FIELD(vDistanceToGround), f, nullptr);
    ParamList_Add(l, "vDistanceToRoof", r64, HUMAN_FIELD(vDistanceToRoof), f, nullptr);
    ParamList_Add(l, "tAttachPos", r64x3, HUMAN_FIELD(tAttachPos), f, nullptr);
    ParamList_Add(l, "tShadowPos", r64x3, HUMAN_FIELD(tShadowPos), f, nullptr);
    ParamList_Add(l, "tAttachOrientation", r32x9, HUMAN_FIELD(tAttachOrientation), f, nullptr);
    const Named stats[] = {
        {"eGameDifficulty", HUMAN_FIELD(eGameDifficulty)},
        {"iMissionID", HUMAN_FIELD(iMissionID)},
        {"nSpotted", HUMAN_FIELD(nSpotted)},
        {"nShots", HUMAN_FIELD(nShots)},
        {"nKills", HUMAN_FIELD(nKills)},
        {"nHits", HUMAN_FIELD(nHits)},
        {"nGameLoads", HUMAN_FIELD(nGameLoads)},
        {"nTime", HUMAN_FIELD(nTime)},
        {"nTimesAlarmTriggered", HUMAN_FIELD(nTimesAlarmTriggered)},
        {"nHealth", HUMAN_FIELD(nHealth)},
        {"nClimbLadderSoundSequence", HUMAN_FIELD(nClimbLadderSoundSequence)},
    };
    for (const Named& n : stats) ParamList_Add(l, n.name, i32, n.offset, f, nullptr);
    ParamList_AddSerializeStruct(l, "State", HUMAN_FIELD(State), f, human_stateParams);
    ParamList_Add(l, "ptGroundQTaskRef", SerializeQTaskRef_GetType(), HUMAN_FIELD(ptGroundQTaskRef), f, nullptr);
    ParamList_Add(l, "tGroundRelativePos", r64x3, HUMAN_FIELD(tGroundRelativePos), f, nullptr);
    ParamList_Add(l, "tGroundPrevPos", r64x3, HUMAN_FIELD(tGroundPrevPos), f, nullptr);
    ParamList_Add(l, "tGroundOriginalPos", r64x3, HUMAN_FIELD(tGroundOriginalPos), f, nullptr);
    ParamList_Add(l, "tGroundSpeed", r32x3, HUMAN_FIELD(tGroundSpeed), f, nullptr);
    ParamList_AddSerializeArray(l, "tGroundInverseOriginalOrientation",
                                HUMAN_FIELD(tGroundInverseOriginalOrientation), f, int(sizeof(Matrix33)), 1);
    ParamList_AddSerializeArray(l, "tGroundRelativeOrientation", HUMAN_FIELD(tGroundRelativeOrientation), f,
                                int(sizeof(Matrix33)), 1);
    ParamList_Add(l, "isUpdatePlatformPos", b8, HUMAN_FIELD(isUpdatePlatformPos), f, nullptr);
    ParamList_Add(l, "isPlatformMoving", b8, HUMAN_FIELD(isPlatformMoving), f, nullptr);
    ParamList_Add(l, "isGroundRigidObj", b8, HUMAN_FIELD(isGroundRigidObj), f, nullptr);
    ParamList_Add(l, "isProtectedFromFallDamage", b8, HUMAN_FIELD(isProtectedFromFallDamage), f, nullptr);
    ParamList_Add(l, "tGroundNormal", r32x3, HUMAN_FIELD(groundProbe.tGroundNormal), f, nullptr);
    ParamList_Add(l, "tSlidingSpeed", r32x3, HUMAN_FIELD(tSlidingSpeed), f, nullptr);
    ParamList_Add(l, "tDeadOrientation", r32x9, HUMAN_FIELD(tDeadOrientation), f, nullptr);
}

#undef HUMAN_FIELD

void Human_SetOptionalHandler(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(Human_Type, event, handler);
    }
}

}  // namespace

/*
Human_TraceLinesLeavingOut: the segments carry the ground-evaluate tag with
the left-out task as the asker; a human answers it "not for yourself", so
the trace passes out of that body and stops at any other (objects without
an answer to the tag take part as always).
*/
void Human_TraceLinesLeavingOut(CubeWorld* world, const Vec3d* starts, const Vec3d* ends, TraceResult* results,
                                int count, QTask* leftOut) {
    if (world == nullptr) {
        return;
    }
    if (leftOut == nullptr) {
        World_TraceLines(world, starts, ends, results, count, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        return;
    }
    GroundEvaluateRecord record{1, leftOut};
    World_TraceLines(world, starts, ends, results, count, ObjMsg_GetGetNextZEvaluateEvent(), &record, 0xFFFFFFFFu);
}

// --- Registration ------------------------------------------------------------------------------
/*
Human_Register: the type under BoneDynCubeObj with its class flag, the six
events, the humans list, the handlers, the lists, the natives, the area
criteria, the script constants, the precached textures, the detection
class, and the HumanShadow type.
*/
void Human_Register() {
    TaskType_ReserveFlag(HUMAN_CLASS_FLAG);
    Human_Type = TaskType_Create(0, int32_t(sizeof(Human)), "Human", BoneDynCubeObj_GetTypeID());
    const uint16_t type = Human_Type;
    TaskType_SetFlags(type, HUMAN_CLASS_FLAG);
    const uint16_t root = QTask_GetTypeID();
    human_updateEvent = TaskEvent_Create(root, "HumanUpdate");
    human_evaluateGunShotEvent = TaskEvent_Create(root, "HumanEvaluateGunShot");
    human_closeCombatEvent = TaskEvent_Create(root, "HumanCloseCombatDamage");
    human_killedByYouEvent = TaskEvent_Create(root, "HumanKilledByYou");
    human_hitByYouEvent = TaskEvent_Create(root, "HumanHitByYou");
    human_afterCarryoverEvent = TaskEvent_CreateNoArg(root, "HumanUpdateAfterCarryover");
    human_ammoPickupEvent = TaskEvent_Create(root, "AmmoPickup");
    human_gunPickupEvent = TaskEvent_Create(root, "GunPickup");
    human_list = QTaskList_New(HUMAN_MAX_HUMANS);

    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Human_CreateHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, Human_RunHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Human_DeleteHandler);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, Human_TraceLinesHandler);
    TaskType_SetHandler(type, QTASK_EVENT_COLLISIONEVAL, Human_AnswerNoCollision);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Human_GetParameterListHandler);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Human_UpdateInternalDataHandler);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), Human_GetSavedListHandler);
    Human_SetOptionalHandler(ObjMsg_GetObjectCollisionEvaluateEvent(), Human_AnswerNoCollision);
    Human_SetOptionalHandler(ObjMsg_GetExplosionHitEvent(), Human_ExplosionHitHandler);
    Human_SetOptionalHandler(DeathZoneHitTestEvent_Event, Human_DeathZoneHitHandler);
    Human_SetOptionalHandler(ObjMsg_GetGetNextZEvaluateEvent(), ObjMsg_GroundUnlessSelf);
    Human_SetOptionalHandler(AIDetection_LineOfSight_Event, Human_AIDetectionLineOfSightHandler);
    Human_SetOptionalHandler(StatusDisplay_Event, Human_Ignore);
    Human_SetOptionalHandler(UpdateSoundParameterList_Event, Human_SoundParametersHandler);
    Human_SetOptionalHandler(ComputerMapFollowQTask_Event, Human_ComputerMapFollowHandler);
    Human_SetOptionalHandler(TriggerAnimTrigger_Event, Human_TriggerAnimTriggerHandler);
    Human_SetOptionalHandler(SmokeArea_Event, Human_SmokeAreaHandler);
    TaskType_SetHandler(type, human_ammoPickupEvent, Human_AmmoPickupHandler);
    TaskType_SetHandler(type, human_gunPickupEvent, Human_GunPickupHandler);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), Human_RegisterSymbolsHandler);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), Human_RemoveSymbolsHandler);
    TaskType_SetHandler(type, DynCubeObjRegister_Event, Human_DynRegisterHandler);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, Human_DynRemoveHandler);
    TaskType_SetHandlerNoArg(type, human_afterCarryoverEvent, Human_AfterCarryoverHandler);
    TaskType_SetHandler(type, human_killedByYouEvent, Human_KilledByYouHandler);
    TaskType_SetHandler(type, human_hitByYouEvent, Human_HitByYouHandler);
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(type, UpdateAttachment_Event, Human_Ignore);
    }
    Human_SetQueryHandlers(type);
    TaskType_SetAllowSaveAll(type);

    Human_BuildObjectFileList();
    Human_RegisterNatives();
    Human_RegisterCriteria();
    Script_RegisterIntConstant("HUMAN_TEAM_GOOD", HUMAN_TEAM_GOOD);
    Script_RegisterIntConstant("HUMAN_TEAM_BAD", HUMAN_TEAM_BAD);
    human_lagShotTime = -1;
    Precache_AddTexture("shadow1.tex");
    Precache_AddTexture("bloodpool.tex");
    human_detectionBit = AIDetection_RegisterType(type);
    Script_RegisterIntConstant("TASKTYPE_HUMAN", type);
    for (const HumanTriggerConstant& c : human_triggerConstants) {
        Script_RegisterIntConstant(c.name, c.value);
    }
    Human_BuildStateList();
    Human_BuildSavedList();
    HumanShadow_Type = TaskType_Create(0, int32_t(sizeof(ShadowVolume)), "HumanShadow", ShadowVolume_GetTypeID());
    TaskType_SetHandler(HumanShadow_Type, QTASK_EVENT_CREATE, HumanShadow_CreateHandler);
    Script_RegisterIntConstant("TASKTYPE_HUMANSHADOW", HumanShadow_Type);
}

void Human_Unregister() {
    if (human_list != nullptr) {
        QTaskList_Delete(human_list);
        human_list = nullptr;
    }
    for (ParamList** list : {&human_savedParams, &human_stateParams, &human_params}) {
        if (*list != nullptr) ParamList_Free(*list);
        *list = nullptr;
    }
    for (uint16_t* event : {&human_gunPickupEvent, &human_ammoPickupEvent, &human_weaponReloadEvent,
                            &human_weaponFireEvent, &human_afterCarryoverEvent,
                            &human_hitByYouEvent, &human_killedByYouEvent, &human_closeCombatEvent,
                            &human_evaluateGunShotEvent, &human_updateEvent}) {
        if (*event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(event);
    }
    TaskType_DeleteAndClear(&Human_Type);
    Human_RemoveCriteria();
    Human_RemoveNatives();
    for (const HumanTriggerConstant& c : human_triggerConstants) {
        Script_RemoveSymbol(c.name);
    }
    Script_RemoveSymbol("TASKTYPE_HUMAN");
    Script_RemoveSymbol("HUMAN_TEAM_GOOD");
    Script_RemoveSymbol("HUMAN_TEAM_BAD");
    Script_RemoveSymbol("TASKTYPE_HUMANSHADOW");
    AIDetection_ReleaseType(human_detectionBit);
    human_detectionBit = 0;
    TaskType_ReleaseFlag(HUMAN_CLASS_FLAG);
    TaskType_DeleteAndClear(&HumanShadow_Type);
}

// --- Accessors ---------------------------------------------------------------------------------
uint16_t Human_GetTypeID() { return Human_Type; }
uint16_t Human_GetAmmoPickupEvent() { return human_ammoPickupEvent; }
uint16_t Human_GetGunPickupEvent() { return human_gunPickupEvent; }
uint16_t HumanShadow_GetTypeID() { return HumanShadow_Type; }
uint16_t Human_GetUpdateEvent() { return human_updateEvent; }
uint16_t Human_GetEvaluateGunShotEvent() { return human_evaluateGunShotEvent; }
uint16_t Human_GetCloseCombatDamageEvent() { return human_closeCombatEvent; }
uint16_t Human_GetKilledByYouEvent() { return human_killedByYouEvent; }
uint16_t Human_GetHitByYouEvent() { return human_hitByYouEvent; }
uint16_t Human_GetUpdateAfterCarryoverEvent() { return human_afterCarryoverEvent; }
uint16_t Human_GetWeaponFireEvent() {
    if (human_weaponFireEvent == QTASK_EVENT_UNDEFINED) {
        human_weaponFireEvent = TaskEvent_Create(QTask_GetTypeID(), "HumanWeaponFire");
    }
    return human_weaponFireEvent;
}
uint16_t Human_GetWeaponReloadEvent() {
    if (human_weaponReloadEvent == QTASK_EVENT_UNDEFINED) {
        human_weaponReloadEvent = TaskEvent_Create(QTask_GetTypeID(), "HumanWeaponReload");
    }
    return human_weaponReloadEvent;
}
ParamList* Human_GetParameterList() { return human_params; }
ParamList* Human_GetStateParameterList() { return human_stateParams; }
ParamList* Human_GetSerializeParameterList() { return human_savedParams; }
QTaskList* Human_GetList() { return human_list; }
uint32_t Human_GetDetectionBit() { return human_detectionBit; }

bool Human_IsHuman(const QTask* task) {
    return task != nullptr && Human_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Human_Type);
}

// The table is the human camera's list of humans it may follow.
Human* Human_GetFromTable(int index) { return HumanCamera_GetListedHuman(index); }

Vec3d* Human_GetPosition(Human* human) { return &PositionOf(human); }
Matrix33* Human_GetOrientation(Human* human) { return &human->bone.model.orientation; }
int32_t Human_GetTeam(const Human* human) { return human->Team; }
bool Human_IsDead(const Human* human) { return human->isDead != 0; }
bool Human_IsInWorld(const Human* human) { return human->isInWorld != 0; }
QTask* Human_GetAI(const Human* human) { return human->pHumanAI; }
void Human_SetAI(Human* human, QTask* brain) { human->pHumanAI = brain; }
bool Human_HasAI(const QTask* task) {
    return Human_IsHuman(task) && reinterpret_cast<const Human*>(task)->pHumanAI != nullptr;
}
void Human_SetDelete(Human* human) { human->isDelete = 1; }
void Human_SetDisableCollision(Human* human, bool on) { human->isDisableCollision = on ? 1 : 0; }
void Human_SetRotateUpperBody(Human* human, bool on) { human->isRotateUpperBody = on ? 1 : 0; }
int32_t Human_GetCameraMode(const Human* human) { return human->eHumanCameraMode; }
void Human_SetCameraMode(Human* human, int32_t mode) { human->eHumanCameraMode = mode; }
void Human_SetFlashLightCounter(Human* human, int32_t steps) { human->flashLightCounter = steps; }
void Human_SetRunFlag(Human* human, bool running) { human->isRunning = running ? 1 : 0; }
void Human_SetLagShotTime(int32_t ms) { human_lagShotTime = ms; }
int32_t Human_GetLagShotTime() { return human_lagShotTime; }
void Human_StampTime(Human* human) { human->timeStamp = int32_t(Flow_GetTime()); }
QTask* Human_GetGroundObject(const Human* human) { return QTaskRef_GetTask(human->ptGroundQTaskRef); }
bool Human_IsOnMovingRigidObj(const Human* human) { return human->isGroundRigidObj && human->isPlatformMoving; }

// --- Lag compensation ----------------------------------------------------------------------------
/*
Human_LagStepsBack: a step lasts 1000/30 ms, so a shot elapsed ms old lies
elapsed x 30 / 1000 steps back; the history holds 29 steps before the
current one.
*/
int32_t Human_LagStepsBack(int32_t elapsedMs) {
    if (elapsedMs <= 0) {
        return 0;
    }
    const int64_t steps = int64_t(elapsedMs) * HUMAN_POSITION_HISTORY / 1000;
    return steps > HUMAN_POSITION_HISTORY - 1 ? HUMAN_POSITION_HISTORY - 1 : int32_t(steps);
}

/*
Human_LagPosition: the history slot of the shot's step (every slot, 0
included, is a step like any other); a shot time ahead of now sees the
current position.
*/
Vec3d Human_LagPosition(const Human* human, int32_t nowMs, int32_t shotMs, int32_t step) {
    const int32_t elapsed = nowMs - shotMs;
    if (elapsed < 0) {
        return human->bone.model.base.obj.position;
    }
    int32_t slot = (step % HUMAN_POSITION_HISTORY + HUMAN_POSITION_HISTORY) % HUMAN_POSITION_HISTORY -
                   Human_LagStepsBack(elapsed);
    if (slot < 0) {
        slot += HUMAN_POSITION_HISTORY;
    }
    return human->atPositionHistory[slot];
}

// --- Damage -----------------------------------------------------------------------------------------
void HumanHit_Reset(HumanDamage* block) {
    block->damage = 0.0f;
    for (int p = 0; p < HUMANBODYPART_COUNT; p++) {
        block->parts[p].damage = 0.0f;
        block->parts[p].multiplier = block->hitTable != nullptr ? block->hitTable->rows[p].multiplier : 1.0f;
    }
}

// A part outside 0..16 names no body part: nothing happens.
void Human_AddBodyPartDamage(Human* human, int32_t part, float amount) {
    if (part < 0 || part >= HUMANBODYPART_COUNT) {
        return;
    }
    human->damage.lastHitBodyPart = part;
    const float x = amount * human->damage.parts[part].multiplier;
    human->damage.parts[part].damage += x;
    human->damage.damage += x;
}

/*
Human_Die: the death test after damage. On a network host the held weapon
(not a knife or binoculars) and a carried bomb of the attacking team are
dropped for the client; an object held ready in hand goes; the human is dead.
*/
void Human_Die(Human* human) {
    const float d = human->damage.damage, limit = human->damage.maxDamage;
    if (std::isnan(d) || std::isnan(limit) || d < limit || human->isDead) {
        return;
    }
    WeaponHandler* handler = human->pWeaponHandler;
    if (Human_IsNetworkGame() && NetManager_IsServer() && handler != nullptr) {
        handler->firingState = 0;
        handler->roundsFired = 0;
        handler->autoFireCounter = 0;
        const WeaponType* held = WeaponHandler_GetActiveWeaponType(handler);
        if (held != nullptr && held->category != WEAPONCATEGORY_KNIFE && held->category != WEAPONCATEGORY_BINOCULARS &&
            handler->active != nullptr) {
            NetManager_DropWeapon(NetManager_GetClientIdByHuman(TaskOf(human)), handler->active->weaponTypeId);
        }
        const bool holdsBomb = held != nullptr && held->weaponClass == WEAPONTYPE_C4BOMB;
        const int32_t attackers = NetworkMission_GetAttackingTeam();
        if (!holdsBomb && attackers >= 0 && human->Team == attackers &&
            WeaponHandler_IsCarried(handler, "WEAPON_ID_C4BOMB")) {
            if (WeaponItem* bomb = WeaponHandler_FindWeapon(handler, "WEAPON_ID_C4BOMB")) {
                NetManager_DropWeapon(NetManager_GetClientIdByHuman(TaskOf(human)), bomb->weaponTypeId);
            }
        }
    }
    if (handler != nullptr) {
        WeaponHandler_DeleteObjects(handler);
    }
    human->isDead = 1;
    human->State.bStateSignal |= HUMAN_SIGNAL_DEAD;
}

/*
Human_ExplosionHitHandler: a chest hit of the explosion's damage at the
human's position; a blast that does no damage there does nothing more. An
explosion death leaves the dead bit of the state signal as it was, so the
derived types play no shot death.
*/
void Human_ExplosionHitHandler(QTask* task, void* data) {
    Human* h = AsHuman(task);
    const ExplosionRecord* explosion = static_cast<const ExplosionRecord*>(data);
    if (!h->isInWorld || explosion == nullptr) {
        return;
    }
    h->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    const Vec3& c = h->bone.rootOffset;
    const float sampleRadius = (std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + h->bone.boundingRadius) / 3.0f;
    float d = Explosion_DamageAtPoint(explosion, &PositionOf(h), task, sampleRadius);
    if (d == 0.0f) {
        // Out of reach or behind cover: no damage, and no death test, which a human whose
        // limit is 0 (no hit table) would fail at once.
        return;
    }
    d *= h->damage.parts[HUMANBODYPART_CHEST].multiplier;
    h->damage.parts[HUMANBODYPART_CHEST].damage += d;
    h->damage.damage += d;
    const int32_t signal = h->State.bStateSignal;
    Human_Die(h);
    h->State.bStateSignal = signal;
}

/*
Human_DeathZoneHitHandler: a zone that reaches the human's centre, whose
own surfaces do not stand between, kills with 10000 on the chest when it
moves at 50 units a step or more.
*/
void Human_DeathZoneHitHandler(QTask* task, void* data) {
    Human* h = AsHuman(task);
    const DeathZoneHitTest* q = static_cast<const DeathZoneHitTest*>(data);
    if (!h->isInWorld || q == nullptr || q->zone == nullptr) {
        return;
    }
    const DeathZone* zone = q->zone;
    const float extent = std::fmax(zone->extents.x, std::fmax(zone->extents.y, zone->extents.z));
    const float radius = extent * (zone->modelScale > 0.0f ? zone->modelScale : 1.0f);
    Vec3d centre;
    BoneObj_GetCentreWorld(&h->bone, &centre);
    const double dx = zone->position.x - centre.x, dy = zone->position.y - centre.y, dz = zone->position.z - centre.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius) {
        return;
    }
    if (QTaskHandler trace = QTask_GetHandler(QTASK_EVENT_TRACELINES, zone->task.type)) {
        TraceResult result{};
        result.point = zone->position;
        SegmentQuery seg{};
        seg.starts = &centre;
        seg.ends = &zone->position;
        seg.count = 1;
        seg.tag = WORLDQUERY_NO_TAG;
        seg.signature = 0x44434241u;  // 'DCBA'
        seg.results = &result;
        trace(const_cast<QTask*>(&zone->task), &seg);
        if (result.hit != 0 && result.reserved0 == 0) {
            return;
        }
    }
    const float speed = std::sqrt(q->speed.x * q->speed.x + q->speed.y * q->speed.y + q->speed.z * q->speed.z);
    const float amount = speed >= HUMAN_DEATHZONE_SPEED ? HUMAN_DEATHZONE_DAMAGE : 0.0f;
    h->damage.lastHitBodyPart = HUMANBODYPART_CHEST;
    if (h->pHumanAI != nullptr && HumanAI_IsInvulnerable(h->pHumanAI)) {
        return;
    }
    h->damage.parts[HUMANBODYPART_CHEST].damage += amount;
    h->damage.damage += amount;
    Human_Die(h);
}

// Inside a multiplayer spawn area of the human's own team (none outside a network game).
bool Human_IsInOwnSpawnArea(Human* human) {
    return human != nullptr && human->Team >= 0 && SpawnArea_IsInside(human->Team, &human->Position) != 0;
}

/*
Human_PlayHitSound: one of the names at random, then silence for 30 to 59
steps; the local player's sound follows its view.
*/
void Human_PlayHitSound(Human* human, const char* const* names, int32_t count) {
    const int32_t step = Flow_GetStepCount();
    if (step < human->nNextHitTick || names == nullptr || count <= 0) {
        return;
    }
    if (human->hitSound != nullptr) {
        Task_DeleteRef(&human->hitSound);
    }
    RandomState* random = Game_GetLevelRandom();
    const uint32_t first = random != nullptr ? Random_Next(random) : 0;
    const uint32_t second = random != nullptr ? Random_Next(random) : 0;
    const float f = float(first & 0xFFFFu) / 65536.0f;
    human->nNextHitTick = step + HUMAN_HIT_SOUND_STEPS + int32_t(f * float(HUMAN_HIT_SOUND_STEPS));
    const char* name = names[second % uint32_t(count)];
    QTask* parent = TaskOf(human);
    if (human->pHumanView != nullptr && HumanPlayer_Type != QTASK_TYPE_UNDEFINED &&
        TaskType_IsA(parent->type, HumanPlayer_Type)) {
        parent = human->pHumanView;
    }
    if (QTask* sound = SoundDef_CreateInstance(name, parent)) {
        human->hitSound = Task_NewRef(sound);
    }
}

/*
Human_DropClipCount: the difficulty's share of the weapon's first count
(1.0, 0.9, 0.8; 0 for an unknown difficulty), truncated, at least 1.
*/
int32_t Human_DropClipCount(int32_t count, int32_t difficulty) {
    const float factor = difficulty == 0 ? 1.0f : difficulty == 1 ? 0.9f : difficulty == 2 ? 0.8f : 0.0f;
    const int32_t n = int32_t(float(count) * factor);
    return n < 1 ? 1 : n;
}

/*
Human_DropWeapon: a pickup of a dying human's weapon where its weapon magic
object is, falling gently, with the difficulty's share of the clip.
*/
void Human_DropWeapon(WeaponType* weaponType, QTask* owner) {
    if (weaponType == nullptr || owner == nullptr) {
        return;
    }
    QTask* parent = owner->parent;
    if (!Human_IsHuman(parent)) {
        return;
    }
    Human* human = AsHuman(parent);
    const int32_t difficulty = Config_GetActiveDifficulty();
    const float factor = difficulty == 0 ? 1.0f : difficulty == 1 ? 0.9f : difficulty == 2 ? 0.8f : 0.0f;
    int32_t counts[WEAPONTYPE_SLOT_COUNT] = {};
    WeaponType_GetScaledAmmoInfo(weaponType, factor, counts);
    GunPickupRequest request{};
    request.weaponType = weaponType;
    Human_GetWeaponMagicPos(human, &request.position, &request.orientation);
    const Matrix33& o = human->bone.model.orientation;
    request.yaw = std::atan2(o.m[3], o.m[0]);
    request.falling = 1;
    request.gentle = 1;
    request.clip = counts[0];
    request.ammo[0] = weaponType->category == WEAPONCATEGORY_GRENADE ? 1 : 0;
    request.ammo[1] = 1;
    GunPickup_Create(&request);
}

void Human_ResetDeadState(Human* human) {
    human->isDead = 0;
    human->isBodySettled = 1;
    human->isBloodPoolPlaced = 0;
    human->simpleShadow = 1;
    human->isShadow = 0;
    human->shadowOverride = 0;
    human->castLengthHold = 0;
}

/*
Human_AfterCarryoverHandler: the Weapon text equips the human's weapon
handler through the natives bound to it for the evaluation; a text with
errors reports them and keeps what its good calls gave. The text is one
expression: calls written as statements ("a(); b()") end it at the first
";", and the rest, never evaluated, is reported rather than dropped unseen.
*/
void Human_AfterCarryoverHandler(QTask* task, void*) {
    Human* h = AsHuman(task);
    if (h->Weapon == nullptr || h->Weapon[0] == '\0' || h->pWeaponHandler == nullptr) {
        return;
    }
    if (Script_ExpressionTextHasRest(h->Weapon)) {
        Script_Warning("Weapon text of human %d ignored after its first expression (join calls with '+'): \"%s\"",
                       LevelQTaskID_FindDefined(task), h->Weapon);
    }
    Human_SetNativeContext(h->pWeaponHandler);
    Script_EvalIntText(h->Weapon);
    Human_SetNativeContext(nullptr);
}

// The flags word, the turn-to-target value and the animation ticks a brain uses.
uint32_t Human_GetAIFlags(const Human* human) { return human->nAIFlags; }
float Human_GetTurnToTarget(const Human* human) { return human->vTurnToTarget; }
void Human_SetAnimationTicks(Human* human, int32_t ticks) { human->nAnimTicksPerStep = ticks; }
