// Humans: the HumanSoldier task type, the body of every AI-driven human of a
// level (guards, soldiers, civilians). The record extends the Human record
// with the weapon layer's handler, the walk and repeat switches, the hit and
// death bookkeeping, the seen-dead bits and the aim angles. Its brain (the
// HumanAI child) sends it 63 control channels each step; the soldier turns
// them into a signal word and runs a table-driven body machine of 153
// kinds over it, then the weapon layer. This header declares everything the
// soldier's files share: the record, the signal bits and kinds, the
// per-file state fillers, the weapon layer, the aim bone callbacks, the hit
// handlers and the services the AI and the configuration call.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "humans/staterecord.h"

struct BoneDynCubeObj;
struct BoneRecord;
struct HumanSoldier;
struct HumanAI;

// --- Counts -------------------------------------------------------------------------------
constexpr int SOLDIER_KIND_COUNT = 153;        // kinds 0..152: body states and animation kinds
constexpr int SOLDIER_AI_TYPE_COUNT = 6;        // hit-table blocks, one per AI type
constexpr int SOLDIER_SQUAD_COUNT = 64;         // squads with a seen-dead bit

// --- Signal bits (bStateSignal) -----------------------------------------------------------
constexpr uint32_t SOLDIER_SIGNAL_DONE = 0x1u;          // main animation finished
constexpr uint32_t SOLDIER_SIGNAL_GROUND = 0x2u;        // on ground (carried)
constexpr uint32_t SOLDIER_SIGNAL_WALL = 0x4u;          // touching a wall (carried)
constexpr uint32_t SOLDIER_SIGNAL_NOROOM = 0x8u;        // less than 1.8 m headroom (carried)
constexpr uint32_t SOLDIER_SIGNAL_UPDONE = 0x10u;       // upper-body animation finished
constexpr uint32_t SOLDIER_SIGNAL_LEFT = 0x20u;         // channel 2
constexpr uint32_t SOLDIER_SIGNAL_RIGHT = 0x40u;        // channel 3
constexpr uint32_t SOLDIER_SIGNAL_FWD = 0x80u;          // channel 4
constexpr uint32_t SOLDIER_SIGNAL_BACK = 0x100u;        // channel 5
constexpr uint32_t SOLDIER_SIGNAL_FIRE = 0x200u;        // channel 6
constexpr uint32_t SOLDIER_SIGNAL_CH7 = 0x400u;         // channel 7, not tested
constexpr uint32_t SOLDIER_SIGNAL_RELOAD = 0x800u;      // channel 8
constexpr uint32_t SOLDIER_SIGNAL_CH9 = 0x1000u;        // channel 9, not tested
constexpr uint32_t SOLDIER_SIGNAL_CROUCH = 0x2000u;     // channel 24
constexpr uint32_t SOLDIER_SIGNAL_HIT = 0x10000u;       // a hit reaction is wanted (carried, cleared each update)
constexpr uint32_t SOLDIER_SIGNAL_KILLED = 0x20000u;    // killed (carried)
constexpr uint32_t SOLDIER_SIGNAL_WALK = 0x40000u;      // isWalkMode
constexpr uint32_t SOLDIER_SIGNAL_ALARM = 0x80000u;     // channel 35
constexpr uint32_t SOLDIER_SIGNAL_LIE = 0x100000u;      // channel 25
constexpr uint32_t SOLDIER_SIGNAL_ANIM = 0x200000u;     // channel 26
constexpr uint32_t SOLDIER_SIGNAL_ACTIVATE = 0x400000u; // channel 27
constexpr uint32_t SOLDIER_SIGNAL_READY = 0x800000u;    // channel 29
constexpr uint32_t SOLDIER_SIGNAL_AIM = 0x1000000u;     // channel 30
constexpr uint32_t SOLDIER_SIGNAL_GRENADE = 0x2000000u; // channel 32
constexpr uint32_t SOLDIER_SIGNAL_CLOSE = 0x4000000u;   // channel 33
constexpr uint32_t SOLDIER_SIGNAL_THROWN = 0x8000000u;  // grenade release moment (carried)
constexpr uint32_t SOLDIER_SIGNAL_MELEE = 0x10000000u;  // close-combat hit moment (carried)
constexpr uint32_t SOLDIER_SIGNAL_TURN = 0x20000000u;   // channel 34
constexpr uint32_t SOLDIER_SIGNAL_ROLLL = 0x40000000u;  // channel 36
constexpr uint32_t SOLDIER_SIGNAL_ROLLR = 0x80000000u;  // channel 37
constexpr uint32_t SOLDIER_SIGNAL_MOVE = 0x1E0u;        // LEFT, RIGHT, FWD or BACK
// The bits kept from one step to the next: 1, 2, 3, 14, 15, 16, 17, 27, 28.
constexpr uint32_t SOLDIER_SIGNAL_CARRIED = 0x1803C00Eu;

// The signal word as an int32 (the state record keeps it signed).
constexpr int32_t SoldierSignal_Bits(uint32_t bits) { return static_cast<int32_t>(bits); }

// --- Control channels read by the soldier -------------------------------------------------
constexpr int SOLDIER_CHANNEL_TURN_RATE = 0;
constexpr int SOLDIER_CHANNEL_LEFT = 2;
constexpr int SOLDIER_CHANNEL_RIGHT = 3;
constexpr int SOLDIER_CHANNEL_FWD = 4;
constexpr int SOLDIER_CHANNEL_BACK = 5;
constexpr int SOLDIER_CHANNEL_FIRE = 6;
constexpr int SOLDIER_CHANNEL_7 = 7;
constexpr int SOLDIER_CHANNEL_RELOAD = 8;
constexpr int SOLDIER_CHANNEL_9 = 9;
constexpr int SOLDIER_CHANNEL_WALK_TOGGLE = 23;
constexpr int SOLDIER_CHANNEL_CROUCH = 24;
constexpr int SOLDIER_CHANNEL_LIE = 25;
constexpr int SOLDIER_CHANNEL_ANIM = 26;
constexpr int SOLDIER_CHANNEL_ACTIVATE = 27;
constexpr int SOLDIER_CHANNEL_READY = 29;
constexpr int SOLDIER_CHANNEL_AIM = 30;
constexpr int SOLDIER_CHANNEL_WEAPON = 31;
constexpr int SOLDIER_CHANNEL_GRENADE = 32;
constexpr int SOLDIER_CHANNEL_CLOSE = 33;
constexpr int SOLDIER_CHANNEL_TURN = 34;
constexpr int SOLDIER_CHANNEL_ALARM = 35;
constexpr int SOLDIER_CHANNEL_ROLLL = 36;
constexpr int SOLDIER_CHANNEL_ROLLR = 37;

// --- Kinds (SoldierKind) that have names in the code ---------------------------------------
enum SoldierKind : int32_t {
    SOLDIERKIND_STAND = 0,
    SOLDIERKIND_TURN = 1,
    SOLDIERKIND_STAND_LOWERBODY = 2,
    SOLDIERKIND_PANIC_RUN = 3,
    SOLDIERKIND_RUN_FULL = 4,
    SOLDIERKIND_RUN = 5,
    SOLDIERKIND_WALK = 6,
    SOLDIERKIND_WALK_ANIM = 7,
    SOLDIERKIND_ROLL_LEFT = 8,
    SOLDIERKIND_ROLL_RIGHT = 9,
    SOLDIERKIND_FIRE = 10,
    SOLDIERKIND_RELOAD = 11,
    SOLDIERKIND_THROW = 12,
    SOLDIERKIND_LOW_THROW = 13,
    SOLDIERKIND_CLOSE_COMBAT = 14,
    SOLDIERKIND_AIM = 15,
    SOLDIERKIND_WEAPON_RAISE = 16,
    SOLDIERKIND_STAND_TO_KNEEL = 19,
    SOLDIERKIND_KNEEL_TO_STAND = 20,
    SOLDIERKIND_STAND_TO_LIE = 21,
    SOLDIERKIND_LIE_TO_STAND = 22,
    SOLDIERKIND_COMBAT_RUN = 23,
    SOLDIERKIND_STRAFE_LEFT = 24,
    SOLDIERKIND_STRAFE_RIGHT = 25,
    SOLDIERKIND_RUN_BACKWARD = 26,
    SOLDIERKIND_KNEEL = 27,
    SOLDIERKIND_KNEEL_LOWERBODY = 28,
    SOLDIERKIND_KNEEL_TURN = 29,
    SOLDIERKIND_KNEEL_ROLL_LEFT = 30,
    SOLDIERKIND_KNEEL_ROLL_RIGHT = 31,
    SOLDIERKIND_KNEEL_FIRE = 32,
    SOLDIERKIND_KNEEL_RELOAD = 33,
    SOLDIERKIND_KNEEL_FIRE2 = 34,
    SOLDIERKIND_KNEEL_TO_LIE = 35,
    SOLDIERKIND_LIE = 36,
    SOLDIERKIND_LIE_FIRE = 37,
    SOLDIERKIND_LIE_RELOAD = 38,
    SOLDIERKIND_FALL = 39,
    SOLDIERKIND_SILENT_KILL_VICTIM = 40,
    SOLDIERKIND_HIT = 41,
    SOLDIERKIND_LIE_HIT = 42,
    SOLDIERKIND_DIE_LYING_FIRST = 43,
    SOLDIERKIND_DIE_LYING_LAST = 48,
    SOLDIERKIND_DIE_KNEELING_FIRST = 49,
    SOLDIERKIND_DIE_KNEELING_LAST = 63,
    SOLDIERKIND_DIE_STANDING_FIRST = 64,
    SOLDIERKIND_DIE_STANDING_LAST = 83,
    SOLDIERKIND_NAMED_ANIM = 84,
    SOLDIERKIND_STATIONARY_GUN = 85,
    SOLDIERKIND_ACTIVATION = 86,
    SOLDIERKIND_ALARM = 100,
    SOLDIERKIND_DEAD = 101,
    SOLDIERKIND_STAND2 = 102,
    SOLDIERKIND_TENSE_LOWERBODY = 103,
    SOLDIERKIND_IDLE_FIRST = 104,
    SOLDIERKIND_IDLE_LAST = 114,
};

// Dying stages (eDyingStage).
constexpr int32_t SOLDIER_DYING_ALIVE = 0;
constexpr int32_t SOLDIER_DYING_ANIMATING = 1;
constexpr int32_t SOLDIER_DYING_DEAD = 2;

// Death causes (eDeathCause).
constexpr int32_t SOLDIER_DEATH_EXPLOSION = 0;
constexpr int32_t SOLDIER_DEATH_SHOTGUN = 1;
constexpr int32_t SOLDIER_DEATH_RIFLE = 2;
constexpr int32_t SOLDIER_DEATH_PISTOL = 3;
constexpr int32_t SOLDIER_DEATH_OTHER = 4;

// nBodyAnimFlags bit 0: a full-body animation plays and the upper body has no layer.
constexpr uint32_t SOLDIER_BODYANIM_FULL = 0x1u;

// Eye offsets by posture (local frame: right, forward, up; world units).
constexpr float SOLDIER_EYE_KNEEL_X = -409.6f, SOLDIER_EYE_KNEEL_Y = 0.0f, SOLDIER_EYE_KNEEL_Z = 4915.2f;
constexpr float SOLDIER_EYE_LIE_X = 0.0f, SOLDIER_EYE_LIE_Y = 8192.0f, SOLDIER_EYE_LIE_Z = 1228.8f;
constexpr float SOLDIER_EYE_STAND_X = 0.0f, SOLDIER_EYE_STAND_Y = 0.0f, SOLDIER_EYE_STAND_Z = 6758.4f;

// Creation values of the soldier's fields.
constexpr float SOLDIER_HEAVY_HIT_THRESHOLD = 0.33f;
constexpr float SOLDIER_GROUND_PROBE_START = 4096.0f;   // 1 m
// Visibility by pose: standing, crouching, lying.
constexpr float SOLDIER_VISIBILITY_STAND = 1.0f;
constexpr float SOLDIER_VISIBILITY_CROUCH = 0.8f;
constexpr float SOLDIER_VISIBILITY_LIE = 0.6f;

// --- The record ---------------------------------------------------------------------------
// A weapon-layer handler: run once a step after the body state's update.
using SoldierWeaponLayerFn = void (*)(HumanSoldier* soldier);

struct HumanSoldier {
    Human human;

    SoldierWeaponLayerFn pWeaponLayerHandler;  // HumanSoldier_WeaponIdle at creation
    uint32_t nBodyAnimFlags;                   // SOLDIER_BODYANIM_FULL
    int32_t boneHeirachy;                      // "Bone Heirachy", 1; published, not read
    int32_t standAnimation;                    // "Stand Animation", -1; published, not read
    uint8_t isWalkMode;                        // 1: walk instead of run (signal bit 18)
    uint8_t isRepeatAnimation;                 // the named animation of kind 84 starts again
    float vHeavyHitThreshold;                  // 0.33
    float vHitDamageSinceLoad;                 // reset when a saved state is read
    float vMoveSpeedFactor;                    // 1.0 after every delayed run
    int32_t nActivateTargetID;                 // level id from channel 27
    int32_t nLieHitSteps;                      // steps spent in the lying hit state
    uint8_t isHeavyHitUsed;
    uint8_t isSeenDeadByCamera;
    uint8_t isGrenadeReleased;
    uint8_t isCloseCombatDamageDone;           // the close-combat state used the hit moment
    uint32_t abSeenDeadBySquadBitField0;       // squads 0..31
    uint32_t abSeenDeadBySquadBitField1;       // squads 32..63
    int32_t eDeathCause;
    float vDeathHitAmount;
    int32_t eDyingStage;                       // SOLDIER_DYING_*
    float vAimYaw, vAimPitch;                  // radians, written by the lower-body callback
    int32_t nSoldierStatus;                    // 0; 1 or 2 while in a special state, when the soldier says no voice
};

// --- Accessors the soldier's files share ------------------------------------------------
// A state or layer handler's task is the soldier itself (the machines run only on soldiers).
inline HumanSoldier* HumanSoldier_Of(QTask* task) { return reinterpret_cast<HumanSoldier*>(task); }
inline QTask* HumanSoldier_TaskOf(HumanSoldier* soldier) { return &soldier->human.bone.model.base.obj.task; }
inline Vec3d& HumanSoldier_PositionOf(HumanSoldier* soldier) { return soldier->human.bone.model.base.obj.position; }
// The signal word of this step (kept signed in the record) and its tests: any of the bits, all of them.
inline uint32_t HumanSoldier_Signals(const StateRecord* record) { return static_cast<uint32_t>(record->bStateSignal); }
inline uint32_t HumanSoldier_Signals(const HumanSoldier* soldier) { return HumanSoldier_Signals(&soldier->human.State); }
inline bool HumanSoldier_HasSignal(const StateRecord* record, uint32_t bits) {
    return (HumanSoldier_Signals(record) & bits) != 0;
}
inline bool HumanSoldier_HasSignal(const HumanSoldier* soldier, uint32_t bits) {
    return HumanSoldier_HasSignal(&soldier->human.State, bits);
}
inline bool HumanSoldier_HasAllSignals(const StateRecord* record, uint32_t bits) {
    return (HumanSoldier_Signals(record) & bits) == bits;
}
// The soldier's brain (NULL without one).
HumanAI* HumanSoldier_BrainOf(HumanSoldier* soldier);

// --- Registration, type, tables (humansoldier.cpp, humansoldierkinds.cpp) -------------------
extern uint16_t HumanSoldier_Type;
void HumanSoldier_Register();
void HumanSoldier_Unregister();
uint16_t HumanSoldier_GetTypeID();
// True when the task is a HumanSoldier (or derived).
bool HumanSoldier_IsSoldier(const QTask* task);
// The soldier a task is, or NULL.
HumanSoldier* HumanSoldier_FromTask(QTask* task);
uint16_t HumanSoldier_GetUpdateEvent();   // HumanUpdate

// Fill the kind-to-slot table and the enter table (called by the registration).
void HumanSoldier_InitStateAnims();
void HumanSoldier_InitStateTable();
// The kind-to-slot table (153 entries) and one entry of it (no bounds check: 0..152).
const int32_t* HumanSoldier_GetKindSlotTable();
int32_t HumanSoldier_GetKindSlot(int32_t kind);
// The enter table (153 entries, null for animation kinds) and the leave table (153 nulls).
const StateRecordFn* HumanSoldier_GetEnterTable();
const StateRecordFn* HumanSoldier_GetLeaveTable();
// The fire detector of the soldier's state record: pressed, released, pressed, released.
const StateSequence* HumanSoldier_GetSequenceTable();

// The per-file fillers of the enter table: each sets the enter handlers of its kinds.
void HumanSoldierMove_FillStates(StateRecordFn* enter);    // movement and posture
void HumanSoldierWeapon_FillStates(StateRecordFn* enter);  // throw, close combat, actions, alarm
void HumanSoldierHit_FillStates(StateRecordFn* enter);     // hit reactions, deaths, dead

// --- The step (humansoldier.cpp) ---------------------------------------------------------
// The body's step: state machine, walk toggle, weapon layer, orientation,
// animation, movement, view, trigger release, notifications.
void HumanSoldier_Update(HumanSoldier* soldier);
// The signal function of the soldier's state record: rebuilds bStateSignal from the channels.
void HumanSoldier_ReadChannels(StateRecord* record, QTask* task);
// Files the soldier in the sector it stands in.
void HumanSoldier_FindSector(HumanSoldier* soldier);
// Changes the body state (StateRecord_SetState on the soldier's machine).
void HumanSoldier_SetState(HumanSoldier* soldier, int32_t kind);
// Clears nBodyAnimFlags bit 0 and releases the upper-body layer when the bit was set.
void HumanSoldier_DropFullBody(HumanSoldier* soldier);
// Sets nBodyAnimFlags bit 0 and releases the upper-body layer.
void HumanSoldier_SetFullBody(HumanSoldier* soldier);

// Handlers of the type (humansoldier.cpp).
void HumanSoldier_CreateHandler(QTask* task, void* data);
void HumanSoldier_RunHandler(QTask* task, void* data);
void HumanSoldier_RunDelayedHandler(QTask* task, void* data);
void HumanSoldier_DeleteHandler(QTask* task, void* data);
void HumanSoldier_GetParameterListHandler(QTask* task, void* data);
void HumanSoldier_UpdateInternalDataHandler(QTask* task, void* data);
void HumanSoldier_UpdateInternalDataAfterLoadHandler(QTask* task, void* data);
void HumanSoldier_GetSerializeParameterListHandler(QTask* task, void* data);
void HumanSoldier_DeSerializeHandler(QTask* task, void* data);
void HumanSoldier_HumanUpdateHandler(QTask* task, void* data);

// --- Services for the AI and the other modules (humansoldier.cpp) ----------------------------
// The eye by the current kind: kneeling (20, 27, 32..35) (-409.6, 0, 4915.2),
// lying (22, 36..38) (0, 8192, 1228.8), else (0, 0, 6758.4) units; the world
// point is the position plus the offset turned by the orientation. Either out may be NULL.
void HumanSoldier_GetEyeOffset(HumanSoldier* soldier, Vec3d* world, Vec3* local);
// Seen-dead bits: squads 0..31 in the first word, 32..63 in the second; 64 and more: false, nothing set.
// The name of the weapon layer's state: "idle", "raise", "ready", "aim",
// "fire", "reload", "stagger", "none" (no handler) or "other".
const char* HumanSoldier_GetWeaponLayerName(const HumanSoldier* soldier);
bool HumanSoldier_IsSeenDeadBySquad(const HumanSoldier* soldier, int32_t squad);
void HumanSoldier_SetSeenDeadBySquad(HumanSoldier* soldier, int32_t squad);
// True when the soldier's activated object is a stationary gun.
bool HumanSoldier_IsUsingStationaryGun(const HumanSoldier* soldier);
// The game's list of dead bodies (soldiers are added as they die and leave it
// when deleted); shared with the AI and the security cameras. NULL before registration.
QTaskList* HumanSoldier_GetDeadBodies();

// --- Weapon layer, aiming and actions (humansoldierweapon.cpp) -----------------------------
void HumanSoldier_WeaponIdle(HumanSoldier* soldier);
void HumanSoldier_WeaponRaise(HumanSoldier* soldier);
void HumanSoldier_WeaponReady(HumanSoldier* soldier);
void HumanSoldier_WeaponAim(HumanSoldier* soldier);
void HumanSoldier_WeaponFire(HumanSoldier* soldier);
void HumanSoldier_WeaponReload(HumanSoldier* soldier);
void HumanSoldier_WeaponStagger(HumanSoldier* soldier);
// The four aim bone callbacks and their installation on the head, shoulders,
// upper-body and lower-body bones (when the soldier has a model).
void HumanSoldier_AimLowerBody(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_AimUpperBody(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_AimShoulders(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_TurnHead(BoneDynCubeObj* object, BoneRecord* parent, BoneRecord* bone);
void HumanSoldier_InstallBoneCallbacks(HumanSoldier* soldier);
// Activates the object whose level id is nActivateTargetID (channel 27).
void HumanSoldier_ActivateObject(HumanSoldier* soldier);
// Leaves the stationary gun the soldier uses.
void HumanSoldier_ReleaseStationaryGun(HumanSoldier* soldier);
void HumanSoldier_TriggerAnimTriggerHandler(QTask* task, void* data);
void HumanSoldier_GetParentParametersHandler(QTask* task, void* data);

// --- Hits, reactions and death (humansoldierhit.cpp) ----------------------------------------
// One block of 17 rows (multiplier and 14 kinds) per AI type; zero when its config item is missing.
extern HumanHitTable SoldierHitTable[SOLDIER_AI_TYPE_COUNT];
// The block of an AI type (0..5), NULL outside.
const HumanHitTable* HumanSoldier_GetHitTable(int32_t aiType);
void HumanSoldier_WeaponHitHandler(QTask* task, void* data);
void HumanSoldier_ExplosionHitHandler(QTask* task, void* data);
void HumanSoldier_CloseCombatDamageHandler(QTask* task, void* data);
void HumanSoldier_FlashBangHandler(QTask* task, void* data);
void HumanSoldier_GetShadowInfoHandler(QTask* task, void* data);
void HumanSoldier_EvaluateActivateHandler(QTask* task, void* data);
void HumanSoldier_GetActivateHandler(QTask* task, void* data);
void HumanSoldier_ActivateHandler(QTask* task, void* data);
void HumanSoldier_DrawActionItemHandler(QTask* task, void* data);
void HumanSoldier_PrepareWeaponsForDeath(HumanSoldier* soldier);
bool HumanSoldier_IsBlastFromFront(const Vec3* push, HumanSoldier* soldier);
