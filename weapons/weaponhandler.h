// The weapon handler: one per holder (a human or a stationary gun), a child
// task that holds the holder's inventory of weapons and ammunition, knows
// which weapon is held, turns trigger, reload, zoom and switch requests into
// weapon messages (weapons/weaponnet.h) and the weapon events the fire types
// carry out, runs bursts step by step, plays weapon sounds and draws the
// held weapon's HUD.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct WeaponType;
struct AmmoType;
struct SerializeListType;
struct HumanPlayer;

constexpr int32_t WEAPONHANDLER_SOUND_QUEUE = 10;       // queued weapon sounds at most
constexpr int32_t WEAPONHANDLER_SOUND_NAME = 32;        // a queued name is shorter than this
constexpr int32_t WEAPONHANDLER_STEPS_SATURATE = 255;   // steps since a pull travel in one byte

// Firing states.
enum WeaponFiringState : int32_t {
    WEAPONSTATE_IDLE = 0,
    WEAPONSTATE_FIRED = 1,
    WEAPONSTATE_BURST_DONE = 2,
    WEAPONSTATE_BUSY = 3,
    WEAPONSTATE_NO_AMMO = 4,
    WEAPONSTATE_SENT = 5,
    WEAPONSTATE_GRENADE_EXPIRED = 6,
};

// One weapon definition's item in a handler (saved as "WeaponItem").
struct WeaponItem {
    ListNode node;
    int32_t clip[2];          // "FireTypeAmmoCount0/1"
    int32_t weaponTypeId;     // "WeaponTypeID"
    int32_t fireMode;         // "FireMode" (0..2)
    uint8_t carried;          // "isActive"
    uint8_t laserDotOn;       // "isLaserDotOn"
    WeaponType* weapon;       // restored from the id after a load
};

// One ammunition definition's pool in a handler (saved as "AmmoItem").
struct AmmoItem {
    ListNode node;
    int32_t count;            // "AmmoCount"
    int32_t limit;            // "AmmoLimit", -1 unlimited
    int32_t ammoTypeId;       // "AmmoTypeID"
    AmmoType* ammo;           // restored from the id after a load
};

// The per-slot trigger state.
struct FireTypeState {
    int32_t requestOutstanding;
    int32_t pullStarted;
    int32_t releasePending;
    int32_t pullStep;         // game step of the trigger pull, -1 initially
    int32_t lastShotStep;     // -1 initially
    int32_t shownClip;        // copied for the HUD
    int32_t roundsThisPull;
};

struct WeaponSoundQueueEntry {
    char name[WEAPONHANDLER_SOUND_NAME];
    float stopTime;           // seconds; 0 plays the sound to its end
    QTaskRef* sound;          // NULL until started
};

struct WeaponHandler {
    QTask header;
    WeaponItem* wanted;
    WeaponItem* active;
    int32_t activeIndex;              // "iActiveWeapon"
    int32_t activeSlot;
    int32_t firingState;
    int32_t unlimitedAmmo;
    int32_t burst;
    int32_t roundsFired;
    int32_t busy;
    float kickDamping;
    float crosshairDamping;
    float alphaKick;
    float gammaKick;
    int32_t team;
    QTaskRef* user;
    float accuracy;
    FireTypeState slots[2];
    int32_t zoomState;
    QTask* overlay;
    QTaskRef* sounds[2];
    ListHeader weapons;               // "WeaponTypeList"
    ListHeader ammo;                  // "AmmoTypeList"
    QTaskRef* shotEmitter;
    QTaskRef* laserDot;
    int32_t infrared;
    WeaponSoundQueueEntry queue[WEAPONHANDLER_SOUND_QUEUE];
    int32_t queueCount;
    int32_t grenadeArmed;
    int32_t grenadeCountdown;
    int32_t autoFireCounter;
    int32_t levelId;
    int32_t kickActive;
    int32_t remoteFireEnable;
    int32_t slotContinue[2];
    // The network time of the last shot fired (the fire message's), which
    // its trace judges the targets' places by on the server; -1 none.
    int32_t lastFireNetTime;
    // What the AI marks on the held weapon before it fires: the fire bits
    // (0 and 1) and the target distance in metres (plus 5).
    uint32_t heldFireFlags;
    float heldTargetDistance;
};

// The holder's answer to Weapon_GetParentParameters.
struct WeaponParentParameters {
    double position[3];       // world units
    Matrix33 orientation;
    int32_t spread;           // 1: turn the orientation by the holder's spread
};

// The record a fire type's Weapon_Fire handler gets.
struct WeaponFireRequest {
    WeaponHandler* handler;
    QTask* holder;
    QTask* user;
    double position[3];
    Matrix33 orientation;
    int32_t movement[3];
    int32_t stepsSincePull;
    uint8_t netId;
    QTask* object;
    WeaponType* weapon;
    int32_t roundsBefore;
    // outputs
    int32_t roundsUsed;
    int32_t busySteps;
    float kickDamping;
    float crosshairDamping;
    float alphaKick;
    float gammaKick;
};

// The record a fire type's Weapon_Release handler gets.
struct WeaponReleaseRequest {
    WeaponHandler* handler;
    QTask* holder;
    QTask* user;
    double position[3];
    Matrix33 orientation;
    int32_t movement[3];
    int32_t stepsHeld;
    QTask* object;
    WeaponType* weapon;
    int32_t roundsThisPull;
    // outputs
    int32_t roundsUsed;
    int32_t busySteps;
    int32_t extra[2];
};

struct WeaponSwitchRequest {
    WeaponHandler* handler;
    QTask* holder;
    WeaponType* newWeapon;
    WeaponType* oldWeapon;
};

struct WeaponZoomRequest {
    WeaponHandler* handler;
    QTask* holder;
    QTask* object;
    int32_t direction;
};

struct WeaponReloadRequest {
    WeaponHandler* handler;
    QTask* user;
};

// WeaponHandler_GetFireTypeInfo's answer.
struct WeaponFireTypeInfo {
    AmmoType* ammo;
    int32_t clip;
    int32_t pool;
    int32_t bulletsPerRound;
    int32_t clipSize;
};

extern uint16_t WeaponHandler_Type;
// The weapon events: fire types and the handler answer them.
extern uint16_t WeaponFire_Event;
extern uint16_t WeaponRelease_Event;
extern uint16_t WeaponReload_Event;
extern uint16_t WeaponZoom_Event;
extern uint16_t WeaponActivate_Event;
extern uint16_t WeaponDeActivate_Event;
extern uint16_t WeaponGetParentParameters_Event;
extern uint16_t WeaponCreateProjectile_Event;
extern uint16_t WeaponPositionOverlay_Event;

void WeaponHandler_Register();
void WeaponHandler_Unregister();

// Creates a handler under holder with the holder's level id.
WeaponHandler* WeaponHandler_Create(QTask* holder, int32_t levelId);

// --- Requests -----------------------------------------------------------------------
void WeaponHandler_Fire(WeaponHandler* handler, int32_t slot);
void WeaponHandler_Release(WeaponHandler* handler);
void WeaponHandler_Reload(WeaponHandler* handler);
void WeaponHandler_Zoom(WeaponHandler* handler, int32_t direction);
void WeaponHandler_Activate(WeaponHandler* handler, const char* weaponId, int32_t forced);
void WeaponHandler_SetReleasePending(WeaponHandler* handler, int32_t slot);

// --- The single-player event handlers (also the bodies of received messages) ---
void Weapon_SingleFireHandler(QTask* task, void* message);
void Weapon_SingleReleaseHandler(QTask* task, void* message);
void Weapon_SingleReloadHandler(QTask* task, void* message);
void Weapon_SingleZoomHandler(QTask* task, void* message);
void Weapon_SingleActivateHandler(QTask* task, void* message);
void Weapon_DeActivateHandler(QTask* task, void* data);
// The held weapon leaves the hand for `next` (NULL: nothing follows): its
// fire types, then the handler, hear Weapon_DeActivate.
void WeaponHandler_PutAway(WeaponHandler* handler, WeaponType* next);
// The holder when it is the local player, else NULL.
HumanPlayer* WeaponHandler_LocalPlayerHolder(WeaponHandler* handler);

// --- Sounds ---------------------------------------------------------------------------
void WeaponHandler_PlayWeaponSound(const char* name, int32_t slot, WeaponHandler* handler);
void WeaponHandler_StopWeaponSound(WeaponHandler* handler, int32_t slot);
// 1 when queued; a name of 32 characters or more, or an eleventh entry, is dropped.
int WeaponHandler_QueueSound(const char* name, WeaponHandler* handler, float stopTime);
void WeaponHandler_UpdateSoundQueue(WeaponHandler* handler);
void WeaponHandler_ClearSoundQueue(WeaponHandler* handler);
void WeaponHandler_DeleteObjects(WeaponHandler* handler);
// The laser dot for this frame: placed on what the held weapon's laser meets, or hidden.
void WeaponHandler_UpdateLaserDot(WeaponHandler* handler);

// --- Queries and setters --------------------------------------------------------------
QTask* WeaponHandler_GetHolder(WeaponHandler* handler);
QTask* WeaponHandler_GetUser(WeaponHandler* handler);
void WeaponHandler_SetUser(WeaponHandler* handler, QTask* user);
void WeaponHandler_SetZoom(WeaponHandler* handler, int32_t state);
WeaponType* WeaponHandler_GetActiveWeaponType(WeaponHandler* handler);
WeaponItem* WeaponHandler_FindWeapon(WeaponHandler* handler, const char* weaponId);
AmmoItem* WeaponHandler_FindAmmo(WeaponHandler* handler, const char* ammoId);
AmmoItem* WeaponHandler_FindAmmoByType(WeaponHandler* handler, const AmmoType* ammo);
int WeaponHandler_IsCarried(WeaponHandler* handler, const char* weaponId);
void WeaponHandler_GetFireTypeInfo(WeaponHandler* handler, WeaponItem* item, int32_t slot, WeaponFireTypeInfo* out);
int32_t WeaponHandler_GetRoundsInSuccession(const WeaponItem* item);
void WeaponHandler_SetKick(WeaponHandler* handler, float damping, float crosshair, float alpha, float gamma);
void WeaponHandler_GetKick(WeaponHandler* handler, float* alpha, float* gamma);
// Steps since a pull as the fire message carries them: 0..255, saturated.
uint8_t WeaponHandler_StepsSince(int32_t now, int32_t then);

// The saved-state list types (for tests and the tool).
SerializeListType* WeaponHandler_GetWeaponListType();
SerializeListType* WeaponHandler_GetAmmoListType();

// The AI's mark on the held weapon before it fires: the fire bits are added,
// the distance (metres) replaces the last one.
void WeaponHandler_MarkHeldWeapon(WeaponHandler* handler, uint32_t flagBits, float distanceMetres);
