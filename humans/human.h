// Humans: the Human task type, the skinned world object of every body in a
// level (the player's, the soldiers', the network players'). The record
// carries placement, mission statistics, the control channels, the damage
// block with its 17 body parts, the state block of the derived types, pose,
// weapon, view, movement, shadow and sound fields. This header also names
// the entry points of the animation module, the model and sound services and
// the view that the record and its handlers use.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "humans/staterecord.h"
#include "world/boneobj.h"

struct AnimBlender;
struct AnimController;
struct ParamList;
struct QTaskList;
struct Shadow;
struct VirModel;
struct WeaponHandler;
struct WeaponType;

// --- Teams, counts and limits ---------------------------------------------------------
constexpr int32_t HUMAN_TEAM_NONE = -1;
constexpr int32_t HUMAN_TEAM_GOOD = 0;
constexpr int32_t HUMAN_TEAM_BAD = 1;
constexpr int HUMAN_CHANNELS = 63;
constexpr int HUMAN_MAX_HUMANS = 128;          // the humans list and the reference table
constexpr int HUMAN_POSITION_HISTORY = 30;     // lag-compensation slots, one per step
constexpr int HUMAN_NAME_SIZE = 16;
constexpr float HUMAN_DEFAULT_STEP_HEIGHT = 819.2f;   // 0.2 m
constexpr double HUMAN_FAR_DISTANCE = 1073741824.0;   // 2^30: nothing below or above
constexpr float HUMAN_SHADOW_SIZE = 40960.0f;
constexpr float HUMAN_SHADOW_HEIGHT = 1843.2f;

// bStateSignal bits the body code uses.
constexpr int32_t HUMAN_SIGNAL_ON_GROUND = 0x2;
constexpr int32_t HUMAN_SIGNAL_WALL = 0x4;
constexpr int32_t HUMAN_SIGNAL_ROOF = 0x8;
constexpr int32_t HUMAN_SIGNAL_DEAD = 0x20000;
constexpr int32_t HUMAN_SIGNAL_LADDER = 0x40000;

// Animation triggers of human animations.
constexpr int32_t HUMANANIM_TRIGGER_OPENDRAWER = 0;
constexpr int32_t HUMANANIM_TRIGGER_CLOSEDRAWER = 1;
constexpr int32_t HUMANANIM_TRIGGER_DROPWEAPON = 2;
constexpr int32_t HUMANANIM_TRIGGER_THROWGRENADE = 3;
constexpr int32_t HUMANANIM_TRIGGER_TIMEGRENADE = 4;
constexpr int32_t HUMANANIM_TRIGGER_EMPTYBARREL = 5;
constexpr int32_t HUMANANIM_TRIGGER_LOADBARREL = 6;
constexpr int32_t HUMANANIM_TRIGGER_STOPANIMATION = 8;
constexpr int32_t HUMANANIM_TRIGGER_THROWGRENADE_CREATE = 9;
constexpr int32_t HUMANANIM_TRIGGER_THROWGRENADE_ACTIVATE = 10;
constexpr int32_t HUMANANIM_TRIGGER_THROWGRENADE_RELEASE = 11;
constexpr int32_t HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE = 12;
constexpr int32_t HUMANANIM_TRIGGER_DEADBODY_SOUND = 13;
constexpr int32_t HUMANANIM_TRIGGER_FEETSOUND = 1010;

// --- Body parts and the damage block ---------------------------------------------------
enum HumanBodyPart : int32_t {
    HUMANBODYPART_RIGHT_FOOT = 0,
    HUMANBODYPART_RIGHT_LOWER_LEG = 1,
    HUMANBODYPART_RIGHT_UPPER_LEG = 2,
    HUMANBODYPART_RIGHT_HAND = 3,
    HUMANBODYPART_RIGHT_LOWER_ARM = 4,
    HUMANBODYPART_RIGHT_UPPER_ARM = 5,
    HUMANBODYPART_LEFT_FOOT = 6,
    HUMANBODYPART_LEFT_LOWER_LEG = 7,
    HUMANBODYPART_LEFT_UPPER_LEG = 8,
    HUMANBODYPART_LEFT_HAND = 9,
    HUMANBODYPART_LEFT_LOWER_ARM = 10,
    HUMANBODYPART_LEFT_UPPER_ARM = 11,
    HUMANBODYPART_UPPER_BODY = 12,
    HUMANBODYPART_CHEST = 13,
    HUMANBODYPART_BACK = 14,
    HUMANBODYPART_GROIN = 15,
    HUMANBODYPART_HEAD = 16,
    HUMANBODYPART_COUNT = 17,
};

// One row of a hit table: the part's damage multiplier and fourteen
// hit-reaction words that only the derived types read.
constexpr int HUMAN_HIT_REACTION_WORDS = 14;
struct HumanHitRow {
    float multiplier;
    int32_t reactions[HUMAN_HIT_REACTION_WORDS];
};
// A hit table: one row per body part, in part order.
struct HumanHitTable {
    HumanHitRow rows[HUMANBODYPART_COUNT];
};

struct HumanBodyPartDamage {
    float damage;
    float multiplier;
};

// The damage block; the network and vehicle code keep blocks of the same layout.
struct HumanDamage {
    float damage;                 // "Damage": total taken
    float maxDamage;              // vMaxDamage: death when damage reaches it
    const HumanHitTable* hitTable;
    HumanBodyPartDamage parts[HUMANBODYPART_COUNT];  // atBodyPartDamage
    int32_t lastHitBodyPart;      // eLastHitBodyPart, -1 before the first damage
    QTaskRef* bloodPuff;          // emitter references, released (not deleted) with the human
    QTaskRef* bloodDroplets;
};

// --- Animation block ---------------------------------------------------------------------
struct HumanAnimBlock {
    AnimController* pMainAnimController;
    AnimController* pUpperAnimController;   // NULL while no separate upper-body animation plays
    AnimController* apMainController[2];    // A, B
    AnimController* apUpperController[2];   // A, B; NULL without upper body
    AnimBlender* pMainBlender;
    AnimBlender* pUpperBlender;
    AnimBlender* pFinalBlender;
    int32_t isUpperBodyAnim;
    int32_t nMainAnimKind;                  // -1 none
    int32_t nUpperAnimKind;                 // -1 none
    int32_t nHeadBone;
    int32_t nCenterBone;
    int32_t nLowerBodyBone;
    int32_t nUpperBodyBone;
    int32_t nShouldersBone;
};

// The trace result of the last ground probe.
struct HumanGroundProbe {
    Vec3d hitPoint;
    Vec3 tGroundNormal;
    float distance;
    const void* material;       // the ground's game material (NULL: none)
    QTask* object;              // the ground object
    int32_t hit;
    int32_t triangle;
};

// --- The record ---------------------------------------------------------------------------
struct Human {
    BoneDynCubeObj bone;

    // Placement (object-file parameters)
    Vec3d Position;
    float Gamma;
    int32_t Team;
    char Model[HUMAN_NAME_SIZE];
    char ViewModel[HUMAN_NAME_SIZE];
    char* Weapon;               // owned, NULL or text

    // Mission statistics
    int32_t eGameDifficulty;
    int32_t iMissionID;
    int32_t nSpotted, nShots, nKills, nHits, nGameLoads, nTime, nTimesAlarmTriggered, nHealth;

    // Control channels
    float avLastChannel[HUMAN_CHANNELS];
    float avChannel[HUMAN_CHANNELS];
    uint8_t isLockChannel;

    // Damage
    HumanDamage damage;
    uint8_t isDead;
    uint8_t isInWorld;
    Matrix33 tDeadOrientation;

    // State block
    StateRecord State;

    // Pose, weapon and view
    const int32_t* pAnimKindTable;
    uint8_t isDeathAnimationDone;
    int32_t nDeadSettleTicks;
    int32_t ePose;              // 0 standing, 1 crouching, 2 lying
    WeaponHandler* pWeaponHandler;
    uint8_t isWeaponReady, isWeaponFire, isWeaponAlternateFire, isWeaponFired;
    float vWeaponHitProbability;
    QTask* pHumanView;
    int32_t eHumanCameraMode;
    uint8_t isThirdPerson;
    float vAlpha, vIdealAlpha, vBeta, vIdealBeta, vGamma, vIdealGamma;
    uint8_t isLockOrientation;
    HumanAnimBlock anim;

    // Movement
    Vec3 tDeltaTranslation;
    uint8_t isDisableDeltaTranslation, isDisableDeltaTranslationScale;
    float vAnimTimeScale;
    uint8_t isRotateUpperBody;
    Quat tUpperBodyOrientation;
    Vec3 tSlidingSpeed;
    Vec3 slidingTargetSpeed;
    Vec3 stepMovement;
    Vec3 tSpeed, tImpactSpeed, tTotalSpeed;
    Vec3 lastDisplacement;
    Vec3d previousPosition;
    Vec3 totalSpeedChange;
    uint8_t isDisableCollision, isGroundCollision, isObjectCollision, isRoofCollision, isHumanCollision;
    HumanGroundProbe groundProbe;
    double vDistanceToGround;
    float lastTurnAngle;
    float vGroundAngle;
    float vGroundAngleFactor;
    float wallProbeExtraHeight;
    float groundProbeStartOffset;
    double vDistanceToRoof;
    QTaskRef* ptGroundQTaskRef;
    QTask* attachObject;
    Vec3d tAttachPos;
    Matrix33 tAttachOrientation;

    // Activation, drawing and shadow
    QTaskRef* activationTarget;
    QTaskRef* activatedObject;
    uint8_t isLockActivate, isCheckActivateButton;
    int32_t nActivateTime;
    int32_t nLastDrawTick;
    uint8_t isDelete;
    Shadow* shadow;
    Vec3d tShadowPos;
    int32_t castLengthHold;
    int32_t simpleShadow;       // 1 at creation
    int32_t isShadow;
    int32_t shadowOverride;     // while set no blood pool is placed
    int32_t isShadowPosValid;
    float castLength;
    float vShadowDistance;
    Vec3 tShadowNormal;

    // Brain, sounds and flags
    QTask* pHumanAI;
    QTaskRef* hitSound;
    int32_t nNextHitTick;
    int32_t nNextGunShotMissTick;
    int32_t nFeetSoundSequence;
    uint8_t isSymbolsCreated;
    int32_t flashLightCounter;
    float vVisibilityFactor;
    float stepHeight;
    float vLightLevel;
    uint8_t mapFlag;            // read by the map computer and the player code, 1 at creation
    uint8_t isRunning;          // running or walking foot steps
    uint8_t isBodySettled;
    uint8_t isBloodPoolPlaced;
    uint8_t poseRoomMask;       // 15 at creation
    Vec3 deadBodyPush;
    // The dead body's contact bones ("lower body" then the limbs), looked up
    // on first use for the model and skeleton they were found in; a reload
    // clears the model so they are looked up again.
    const VirModel* deadBonesModel;
    const uint8_t* deadBonesTree;
    int32_t deadBones[12];
    Vec3 killDirection;
    Vec3 smoothGroundNormal;
    Vec3 flashLightColour;
    int32_t isMovedByScript;
    int32_t nClimbLadderSoundSequence;
    float wadingDepth;
    int32_t waterBody;          // -1 when none
    int32_t timeStamp;          // ms since the timer base
    Vec3d atPositionHistory[HUMAN_POSITION_HISTORY];

    // Standing on a moving object
    Vec3d tGroundRelativePos, tGroundPrevPos, tGroundOriginalPos;
    Vec3 tGroundSpeed;
    Matrix33 tGroundInverseOriginalOrientation, tGroundRelativeOrientation;
    uint8_t isProtectedFromFallDamage, isUpdatePlatformPos, isPlatformMoving, isGroundRigidObj;

    // Last
    uint8_t isInSmoke;
    QTaskRef* coughSound;
    void* sector;

    // What a brain reads and writes of its body: the flags word (bit 24 holds
    // the head toward the target), the turn-to-target value (non-zero turns
    // the brain's view toward its target) and the animation ticks per step the
    // brain sets from its animation speed.
    uint32_t nAIFlags;
    float vTurnToTarget;
    int32_t nAnimTicksPerStep;
};

// The HumanUpdate event's data: a pointer to the HUMAN_CHANNELS values of this step.
struct HumanUpdateData {
    const float* channels;
};
// HumanKilledByYou and HumanHitByYou data: the victim first.
struct HumanVictimData {
    QTask* victim;
};
// HumanCloseCombatDamage data.
struct HumanCloseCombatData {
    float damage;
    QTask* attacker;
};

// --- Registration, type and events ---------------------------------------------------
// The type (with HumanShadow) and its removal.
extern uint16_t Human_Type;
void Human_Register();
void Human_Unregister();
extern uint16_t HumanShadow_Type;
uint16_t Human_GetTypeID();
uint16_t HumanShadow_GetTypeID();
// The fields a brain reads and writes of its body.
uint32_t Human_GetAIFlags(const Human* human);
float Human_GetTurnToTarget(const Human* human);
void Human_SetAnimationTicks(Human* human, int32_t ticks);
uint16_t Human_GetUpdateEvent();
uint16_t Human_GetEvaluateGunShotEvent();
uint16_t Human_GetCloseCombatDamageEvent();
uint16_t Human_GetKilledByYouEvent();
uint16_t Human_GetHitByYouEvent();
uint16_t Human_GetUpdateAfterCarryoverEvent();
uint16_t Human_GetWeaponFireEvent();     // made on first use
uint16_t Human_GetWeaponReloadEvent();   // made on first use
// What a pickup that gives itself sends the human: {ammo id, amount, forced,
// answer} and {clip, ammo 0, weapon id, ammo 1, forced, answer}. Not the
// shared object message "Pickup", which the player asks each listed object.
uint16_t Human_GetAmmoPickupEvent();
uint16_t Human_GetGunPickupEvent();
ParamList* Human_GetParameterList();
ParamList* Human_GetStateParameterList();
ParamList* Human_GetSerializeParameterList();
QTaskList* Human_GetList();
uint32_t Human_GetDetectionBit();
// True when the task's type is Human or derived from it.
bool Human_IsHuman(const QTask* task);
// The human in slot `index` (0..127) of the reference table; NULL when free.
Human* Human_GetFromTable(int index);

// --- Accessors --------------------------------------------------------------------------
Vec3d* Human_GetPosition(Human* human);
Matrix33* Human_GetOrientation(Human* human);
int32_t Human_GetTeam(const Human* human);
bool Human_IsDead(const Human* human);
bool Human_IsInWorld(const Human* human);
QTask* Human_GetAI(const Human* human);
void Human_SetAI(Human* human, QTask* brain);
bool Human_HasAI(const QTask* task);
void Human_SetDelete(Human* human);
void Human_SetDisableCollision(Human* human, bool on);
void Human_SetRotateUpperBody(Human* human, bool on);
int32_t Human_GetCameraMode(const Human* human);
void Human_SetCameraMode(Human* human, int32_t mode);
void Human_SetFlashLightCounter(Human* human, int32_t steps);
void Human_SetRunFlag(Human* human, bool running);
void Human_SetLagShotTime(int32_t ms);
int32_t Human_GetLagShotTime();
void Human_StampTime(Human* human);
QTask* Human_GetGroundObject(const Human* human);
bool Human_IsOnMovingRigidObj(const Human* human);
// The world position a lag-compensated trace uses for `ms` (network time of the
// shot) at step counter `step`: the history slot, or the current position.
Vec3d Human_LagPosition(const Human* human, int32_t nowMs, int32_t shotMs, int32_t step);
// Steps back for a shot `elapsedMs` old: elapsed x 30 / 1000, within 0..29; 0 for times ahead.
int32_t Human_LagStepsBack(int32_t elapsedMs);

// --- Damage, death ------------------------------------------------------------------
void HumanHit_Reset(HumanDamage* block);
void Human_AddBodyPartDamage(Human* human, int32_t part, float amount);
void Human_Die(Human* human);
bool Human_IsInOwnSpawnArea(Human* human);
void Human_PlayHitSound(Human* human, const char* const* names, int32_t count);
void Human_DropWeapon(WeaponType* weaponType, QTask* owner);
void Human_ResetDeadState(Human* human);
// Handlers of ExplosionHit and DeathZoneHitTestEvent.
void Human_ExplosionHitHandler(QTask* task, void* data);
void Human_DeathZoneHitHandler(QTask* task, void* data);
// The clip count a dropped weapon gets at a difficulty: trunc(count x factor), at least 1.
int32_t Human_DropClipCount(int32_t count, int32_t difficulty);

// Handlers shared with the derived types.
void Human_AfterCarryoverHandler(QTask* task, void* data);

// Segments traced through the world's objects with one task left out: a body
// that `leftOut` names lets them pass, every other body stops them. For traces
// that start at or in a body of their own (a camera around the human it
// follows); `leftOut` null leaves nothing out.
struct CubeWorld;
struct TraceResult;
void Human_TraceLinesLeavingOut(CubeWorld* world, const Vec3d* starts, const Vec3d* ends, TraceResult* results,
                                int count, QTask* leftOut);

// --- Animation module -------------------------------------------------------------------
struct HumanAnimatedInfo;
void HumanAnim_InitBones(Human* human, int32_t withUpperBody);
void HumanAnim_Release(Human* human);
void HumanAnim_SetMainAnim(void* animation, float startPosition, Human* human, float seconds);
void HumanAnim_PlayWeaponAnim(int32_t kind, Human* human, float startPosition, float seconds);
void HumanAnim_PlayWeaponAnimAtEnd(int32_t kind, Human* human, float seconds);
void HumanAnim_CrossFade(float startPosition, Human* human, void* animation, float seconds);
void HumanAnim_BlendWeaponAnim(int32_t kind, Human* human, float startPosition, float seconds);
void HumanAnim_CrossFadeByName(Human* human, const char* name, float startPosition, float seconds);
void HumanAnim_ReleaseUpperBody(Human* human, float seconds);
void HumanAnim_SetSpeed(Human* human, float factor);
HumanAnimatedInfo* HumanAnim_GetAnimatedInfo(VirModel* model);
void HumanAnim_MapBonePart(VirModel* model, const char* boneName, int32_t part);
int32_t HumanAnim_GetBonePart(VirModel* model, int32_t bone);
bool HumanAnim_IsBlendDone(Human* human);
void HumanAnim_Step(Human* human);
void* Human_GetWeaponAnimTable(Human* human);
void Human_GetWeaponMagicPos(Human* human, Vec3d* position, Matrix33* orientation);

// --- Natives, pickups, models and body sounds -------------------------------------------
void Human_ReloadModel(Human* human);
void Human_SetModelAndTeam(Human* human, const char* modelName, int32_t team);
QTask* Human_PlaySoundAt(const char* soundName, Human* human, const Vec3d* position);
void Human_PlayLadderSound(Human* human);
void Human_PlaySwimSound(Human* human);
void Human_PlaySoundVariant(Human* human, const char* baseName, int32_t count);
void Human_UpdateCough(Human* human);
void Human_TriggerAnimTriggerHandler(QTask* task, void* data);
void Human_SmokeAreaHandler(QTask* task, void* data);
void Human_AmmoPickupHandler(QTask* task, void* data);
void Human_GunPickupHandler(QTask* task, void* data);
// Binds the natives (Human_AddWeapon, Human_AddAmmo, Human_AddAmmoForWeapon,
// Human_PopPosition, Human_GetCutSceneDeltaTime) and their context.
void Human_RegisterNatives();
void Human_RemoveNatives();
void Human_SetNativeContext(WeaponHandler* handler);

// --- View -------------------------------------------------------------------------------
QTask* HumanView_Create(Human* human, const char* viewModelName);
uint16_t HumanView_GetTypeID();
