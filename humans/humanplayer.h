// Humans: the HumanPlayer task type, the body of the local player. The record
// extends the Human record with the weapon-handling machine (Action), the
// fields the player's movement and action states use, the visibility and
// save fields, and the network and weapon-handling scratch values. The
// module keeps the one local player, the player settings that the player
// configuration fills, the two hit tables, and the weapon cycle and
// ammunition limit lists that scripts define. This header also declares the
// player configuration types (HumanPlayerConfig, HumanPlayerConfigItem), the
// model check of the level start, and the entry points of the per-step
// update and the state tables that the type's handlers call.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "humans/staterecord.h"

struct BoneDynCubeObj;
struct BoneRecord;
struct WeaponType;

// --- Counts and limits -----------------------------------------------------------------
constexpr int HUMANPLAYER_STATE_COUNT = 109;         // movement states and animation kinds
constexpr int HUMANPLAYER_ACTION_STATE_COUNT = 11;   // weapon-handling states
constexpr int HUMANPLAYER_LIST_MAX = 64;             // weapon cycle ids, ammunition limit pairs
constexpr int HUMANPLAYER_STATE_CONTEXT_SIZE = 104;  // tStateContext
constexpr int HUMANPLAYER_WEAPON_VALUES = 11;        // drop, pickup, C4 values and the fall latch
constexpr int HUMANPLAYER_POSE_STATISTICS = 6;       // network pose counters
constexpr int HUMANPLAYER_AMMO_ID_SIZE = 32;
constexpr int HUMANPLAYER_CONSOLE_LINES = 100;

// Movement states the type itself names (the full numbering lives with the state table).
constexpr int32_t HUMANPLAYER_STATE_STAND = 0;
constexpr int32_t HUMANPLAYER_STATE_KNEEL = 23;
constexpr int32_t HUMANPLAYER_STATE_MP_WAIT = 56;
constexpr int32_t HUMANPLAYER_STATE_LIE = 75;
// The weapon-ready state of the Action machine.
constexpr int32_t HUMANPLAYER_ACTION_READY = 1;

// Visibility parameter defaults and ranges.
constexpr float HUMANPLAYER_VISIBILITY_GAMMA = 0.5f;
constexpr float HUMANPLAYER_VISIBILITY_MINIMUM = 0.01f;
constexpr float HUMANPLAYER_VISIBILITY_MAXIMUM = 1.0f;

// Difficulty shares of the configured maximum damage in single player.
constexpr float HUMANPLAYER_DAMAGE_SHARE_MEDIUM = 0.7f;   // difficulty 1
constexpr float HUMANPLAYER_DAMAGE_SHARE_HARD = 0.4f;     // difficulty 2

// km/h to world units per step: 4096 units a metre, 30 steps a second.
constexpr double HUMANPLAYER_KMH_TO_UNITS = 4096000.0 / 108000.0;

// --- The record ---------------------------------------------------------------------
struct HumanPlayerNetSend {
    int32_t lastSendTime;        // -1 none
    float lastAlpha, lastBeta;   // last sent view angles
    float alphaRate, betaRate;   // and their rates
};

struct HumanPlayer {
    Human human;

    StateRecord Action;                      // the weapon-handling machine
    uint8_t isLockAction;
    uint8_t isWalk;
    int32_t nWeaponCycle;
    int32_t nChangeWeaponID;
    int32_t nWeaponCategory;
    int32_t unnamedCleared;
    int32_t nFireType;
    int32_t ePrecisionType;
    float vIdealModifiedPrecision;
    float vActualModifiedPrecision;
    float vIdealWeaponPrecision;
    float vActualWeaponPrecision;
    int32_t eCurrentUpperBody;
    int32_t eRequestedUpperBody;
    int32_t nHumanPlayerActivateTime;
    int32_t nHumanPlayerActivateTimer;
    uint8_t isProgressBar;
    int32_t nHumanPlayerHealTimer;
    int32_t nCabinetAnim;
    uint8_t isInitClimbLadder, isClimbLadder, isDeInitClimbLadder, isLadderActivateTop;
    int32_t nSteps, nCurrentStep, nStepChange;
    uint8_t isInitClimbFence, isClimbFence, isDeInitClimbFence;
    uint8_t isInitClimbWire, isClimbWire;
    int32_t nWireTimeFrame, nClimbWireSoundSequence;
    uint8_t isInitSlideWire, isSlideWire;
    Vec3 tSlideWireDirection;
    float vSlideWireSpeed;
    uint8_t isInitPeek, isPeek;
    float avDamageFlash0, avDamageFlash1, avDamageFlash2, avDamageFlash3;
    float vFlashBangFlash;
    int32_t nElectricDamageTimeOut;
    uint8_t isDisplayPlayer;
    uint8_t isPlayerActivateLocked;
    int32_t nSavesUsed;
    uint8_t isSwimming, isUnderWater;
    uint8_t isWeaponsCarryOver;
    uint8_t isQuitComputer;
    int32_t eWeaponStatus;
    int32_t nGrenadeTickTime, nGrenadeHeldTime;
    float vMovementSpeedScale;
    uint8_t tStateContext[HUMANPLAYER_STATE_CONTEXT_SIZE];
    int32_t nSpeedHack;
    int32_t nPerfectShotTimer;
    uint8_t isPrintPlayerPosition, isInvisible, isInvincible, isUnlimitedAmmo;
    uint8_t isFire, isFirstFire;
    int32_t nJumpWaitTimer;
    float vCrossHairDamping;
    int32_t nTBATimeout;
    float breathLevel;                       // 0..1
    QTaskRef* breathingSound;
    QTaskRef* breathStopSound;
    float visibilityGamma;                   // "Visibility Gamma"
    float visibilityMinimum;                 // "Visibility Minimum"
    float visibilityMaximum;                 // "Visibility Maximum"
    uint8_t resetVisibility;                 // "Reset Visibility Parameters"
    int32_t savePending;                     // slot + 1, 0 none
    int32_t loadRequest;
    int32_t saveRequest;
    int32_t newestSaveSlot;                  // 0 in multiplayer
    QTaskRef* activitySound[2];
    HumanPlayerNetSend netSend;
    Vec3 steeredVelocity;                    // world axes, units per step
    WeaponType* returnWeapon;                // NULL none
    QTaskRef* killer;                        // NULL none
    QTaskRef* equipmentSound;
    int32_t weaponValues[HUMANPLAYER_WEAPON_VALUES];
    int32_t poseStatistics[HUMANPLAYER_POSE_STATISTICS];
    int32_t scopeSwayPhase, scopeSwayRamp;
    LevelExpression DisableSpottedIncrease;  // its source is the VarString parameter
    int32_t unnamedLast;
    int32_t lastUpdateTime;                  // game time (ms) of the last update
    uint8_t isScoresLatch;                   // the scores key was down
    uint8_t isFiledInWorld;                  // filed in the cube world by the create handler
    QTaskRef* crawlSound;                    // the crawl's loop while it plays; NULL none
    uint8_t isFrozen;                        // the multiplayer views leave the body where it is
};

// --- Settings, hit tables and script lists -------------------------------------------
// What the player configuration sets; all zero until a configuration item applied.
struct HumanPlayerSettings {
    float movementSpeedScale;
    float forwardJumpSpeed;         // units per step
    float upwardJumpSpeed;          // units per step
    float inAirControlSpeed;        // units per step
    float peekLengthSideways;       // units
    float peekLengthUp;             // units
    int32_t peekTime;               // steps
    float maxDamage;
    float electricFenceDamageScale;
    float throwingBaseVelocity;     // km/h, converted where used
};

struct HumanPlayerAmmoLimit {
    int32_t ammoId;
    int32_t limit;
};

// --- Registration, type, events -----------------------------------------------------
extern uint16_t HumanPlayer_Type;
void HumanPlayer_Register();
void HumanPlayer_Unregister();
uint16_t HumanPlayer_GetTypeID();
bool HumanPlayer_IsHumanPlayer(const QTask* task);
uint16_t HumanPlayer_GetSmokeDamageEvent();       // made on first use
uint16_t HumanPlayer_GetDrawComputerObjectEvent(); // made on first use
uint32_t HumanPlayer_GetCriteriaBit();             // CRITERIA_HUMANPLAYER, 0 unregistered
ParamList* HumanPlayer_GetParameterList();
ParamList* HumanPlayer_GetSerializeParameterList();
int32_t HumanPlayer_GetConsole();
int32_t HumanPlayer_GetLogConsole();

// --- Module data --------------------------------------------------------------------
HumanPlayer* HumanPlayer_GetLocal();
HumanPlayerSettings* HumanPlayer_GetSettings();
float HumanPlayer_GetSpeedScale();
const HumanHitTable* HumanPlayer_GetSinglePlayerHitTable();
const HumanHitTable* HumanPlayer_GetMultiplayerHitTable();
// Restores both hit tables and the settings to their values before any configuration.
void HumanPlayer_ResetSettings();
int32_t HumanPlayer_GetWeaponCycleCount();
int32_t HumanPlayer_GetWeaponCycle(int32_t index);         // -1 outside the list
int32_t HumanPlayer_GetAmmoLimitCount();
int32_t HumanPlayer_GetAmmoLimitAmmo(int32_t index);       // -1 outside the list
int32_t HumanPlayer_GetAmmoLimit(int32_t index);           // -1 outside the list
const int32_t* HumanPlayer_GetAnimKindTable();

// --- Accessors and setters ------------------------------------------------------------
bool HumanPlayer_IsInPlay();
bool HumanPlayer_IsInPlayOutsideSpawn();
bool HumanPlayer_IsDead();
// The frozen flag: while set, the spectator and spawn views move the camera
// but not the player's body (0 at creation).
bool HumanPlayer_IsFrozen(const HumanPlayer* player);
void HumanPlayer_SetFrozen(HumanPlayer* player, int frozen);
void HumanPlayer_NoteSave(HumanPlayer* player, int32_t slot);
void HumanPlayer_RequestSave(HumanPlayer* player, int32_t slot);
void HumanPlayer_RequestLoad(HumanPlayer* player, int32_t slot);
void HumanPlayer_SetNewestSaveSlot(HumanPlayer* player, int32_t slot);
bool HumanPlayer_GetNewestSaveSlot(const HumanPlayer* player, int32_t* slot);
void HumanPlayer_QuitComputer(HumanPlayer* player);
void HumanPlayer_LockAction(HumanPlayer* player);
void HumanPlayer_UnlockAction(HumanPlayer* player);
void HumanPlayer_ShowProgressBar(HumanPlayer* player);
void HumanPlayer_HideProgressBar(HumanPlayer* player);
void HumanPlayer_SetRequestedUpperBody(HumanPlayer* player, int32_t kind);
// The share of the configured maximum damage a single-player body takes at
// the active profile's difficulty (1 without a profile).
float HumanPlayer_DifficultyShare();
// The reset button restores the visibility defaults; a maximum below the minimum is raised to it.
void HumanPlayer_UpdateVisibilityParameters(HumanPlayer* player);
// The player's activation of an object (HumanPlayer_Activate's work).
void HumanPlayer_ActivateObject(HumanPlayer* player, QTask* object);
// The player's health in percent: 100 - round(damage / maximum x 100), within 0..100.
int32_t HumanPlayer_ComputeHealth(float damage, float maxDamage);
// The primary weapon of the player in level slot 0, else the knife; NULL when neither exists.
WeaponType* HumanPlayer_GetPrimaryWeapon();
// The area criterion CRITERIA_HUMANPLAYER.
int HumanPlayer_CriteriaTest(QTask* area, void* record);

// --- Handlers of this type ----------------------------------------------------------
void HumanPlayer_CreateHandler(QTask* task, void* data);
void HumanPlayer_DeleteHandler(QTask* task, void* data);
void HumanPlayer_EnterHandler(QTask* task, void* data);
void HumanPlayer_GetParameterListHandler(QTask* task, void* data);
void HumanPlayer_UpdateInternalDataHandler(QTask* task, void* data);
void HumanPlayer_UpdateInternalDataAfterLoadHandler(QTask* task, void* data);
void HumanPlayer_DynCubeObjRemoveHandler(QTask* task, void* data);
void HumanPlayer_GetSerializeParameterListHandler(QTask* task, void* data);
void HumanPlayer_DeSerializeHandler(QTask* task, void* data);
void HumanPlayer_SerializeHandler(QTask* task, void* data);
// The smoke-area message's handler is the player's damage module's (humans/playerdamage.h).

// The smoke-area message's data.
struct HumanPlayerSmokeDamage {
    Vec3d centre;
    float amount;
    float radius;       // world units
};

// --- Per-step update (state machines and the step's order) ------------------------------
// Handler of HumanUpdate: data points to a pointer to the 63 channel values.
void HumanPlayer_HumanUpdateHandler(QTask* task, void* data);
void HumanPlayer_Update(HumanPlayer* player);
void HumanPlayer_RunHandler(QTask* task, void* data);
void HumanPlayer_RunDelayedHandler(QTask* task, void* data);
void HumanPlayer_SteerVelocity(HumanPlayer* player, float forwardTarget, float forwardStep, float sideTarget,
                               float sideStep);
// Spine bending callbacks on the model's three spine bones.
// Rotates a bone's quaternion about its pitch axis by `angle`, normalised again every thousand updates.
void HumanPlayer_BendBone(BoneRecord* bone, float angle);
void HumanPlayer_BendSpineLow(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
void HumanPlayer_BendSpineMid(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
void HumanPlayer_BendSpineHigh(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
// The first movement state whose animation kind is that of `name` in the held
// weapon's animation table; 2 when there is none.
int32_t HumanPlayer_GetAnimKind(HumanPlayer* player, const char* name);

// --- State tables -----------------------------------------------------------------
// Builds the enter, leave and animation-kind tables of the movement machine (once, at registration).
void HumanPlayer_InitStateTable();
const StateRecordFn* HumanPlayer_GetEnterTable();
const StateRecordFn* HumanPlayer_GetLeaveTable();
// The signal function of the movement machine.
void HumanPlayer_StateSignals(StateRecord* record, QTask* human);
// The weapon-handling machine: its signal function and its enter table of 11 states.
void HumanPlayer_ActionSignals(StateRecord* record, QTask* human);
const StateRecordFn* HumanPlayer_GetActionEnterTable();

// --- Player configuration -------------------------------------------------------------
struct HumanPlayerConfig {
    QTask task;
    uint8_t saveAll;             // "Save all settings": no effect
};

struct HumanPlayerConfigItem {
    QTask task;
    float movementSpeedScale;
    float forwardJumpSpeed, upwardJumpSpeed, inAirControlSpeed;   // km/h
    float peekLengthSideways, peekLengthUp;                        // m
    float peekTime;                                                // s
    float maxDamageScale, electricFenceDamageScale;
    float singlePlayerMultipliers[HUMANBODYPART_COUNT];
    float multiplayerMultipliers[HUMANBODYPART_COUNT];
    float throwingBaseVelocity;                                    // km/h
    char* weaponCycleScript;     // script text, owned; NULL none
    char* ammoLimitScript;
};

extern uint16_t HumanPlayerConfig_Type;
void HumanPlayerConfig_Register();
void HumanPlayerConfig_Unregister();
uint16_t HumanPlayerConfig_GetTypeID();
uint16_t HumanPlayerConfigItem_GetTypeID();
// Creates the container under `parent`, remembers it and loads the player
// configuration file into it; returns the container.
QTask* HumanPlayerConfig_Load(QTask* parent);
QTask* HumanPlayerConfig_GetCurrent();
// Fills the settings and the hit tables' multipliers from an item.
void HumanPlayer_ApplyConfig(const HumanPlayerConfigItem* item);
// Seconds to whole steps (30 a second, truncated); 0 for what is no step count.
int32_t HumanPlayer_SecondsToSteps(float seconds);
// Builds every weapon's first- and third-person animation tables from the
// player models ("000_01_1" first person, "velko_1" the body); a missing
// player model is fatal, a missing first-person model skips its tables.
void HumanPlayer_CheckModels();
// The same for two named models.
void HumanPlayer_CheckModelsFor(const char* firstPersonModel, const char* playerModel);
