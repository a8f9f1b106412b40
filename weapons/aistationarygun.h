// Automatic gun emplacements. An AIStationaryGunHolder is a mount placed in a
// level with a view cone that detects enemies by the AI's detection while a
// level expression switches it on. Its gun, an AIStationaryGun (a magic
// object on the mount), turns toward the first enemy in sight at limited
// speeds, fires when it points at it, keeps aiming at the last direction for
// three seconds after losing it, spins its barrel while firing and plays a
// rotation sound while turning. Cars with mounted guns answer the same
// parameter request as the holder. The gun's weapon handler has unlimited
// rounds.
//
// Also the questions an AI soldier manning a StationaryGun asks of it: its
// eye and its weapon handler.
#pragma once

#include <cstdint>

#include "ai/aidetection.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "world/magicobj.h"
#include "world/rigidobj.h"

struct QTask;
#include "core/qtask.h"
struct WeaponHandler;

// The gun turns toward its target; it fires within 5 degrees of it in both
// angles and plays its rotation sound while more than 2 degrees remain.
constexpr float AISTATIONARYGUN_ON_TARGET = 0.08726647f;
constexpr float AISTATIONARYGUN_SOUND_MARGIN = 0.034906585f;
// A lost target is still aimed at for 90 steps (3 s).
constexpr int32_t AISTATIONARYGUN_HOLD_STEPS = 90;
// A turn limit of 358.2 degrees or more limits nothing; the 2 pi of the
// wrapping rule as the single-precision value.
constexpr float AISTATIONARYGUN_UNLIMITED = 6.2517694f;
constexpr float AISTATIONARYGUN_TWO_PI = 6.2831855f;
// Degrees to radians, and per second to per step.
constexpr float AISTATIONARYGUN_DEG = 0.017453292f;
constexpr float AISTATIONARYGUN_PER_STEP = 0.033333335f;
// The barrel's muzzle vertex.
constexpr int32_t AISTATIONARYGUN_MUZZLE_VERTEX = 2;
constexpr const char* AISTATIONARYGUN_DEFAULT_WEAPON = "WEAPON_ID_M2HB";
constexpr const char* AISTATIONARYGUN_DEFAULT_BARREL = "700_02_1";
// The name under which a holder's own gun is defined when its model carries none.
constexpr const char* AISTATIONARYGUN_DEFINITION = "aistationarygun";

// The gun parameter block: the holder's parameters from "Barrel model" on,
// in the units of their names. A car answers the same block.
struct AIStationaryGunParams {
    char barrelModel[32];        // "Barrel model"
    char rotationSound[32];      // "Rotationsound"
    float minAlpha;              // "Min Alpha (deg)"
    float maxAlpha;              // "Max Alpha (deg)"
    float maxGamma;              // "Max Gamma (deg)"
    int32_t ammo;                // "Ammo" (stored; the gun never runs dry)
    float alphaSpeed;            // "Alpha speed (deg/sec)"
    float gammaSpeed;            // "Gamma speed (deg/sec)"
    float betaSpeed;             // "Beta speed (deg/sec)"
    float accuracy;              // "Accuracy (0..1)"
    char weaponId[32];           // "WeaponID"
};

// AIStationaryGunGetGunParams data: the owner writes its block.
struct AIStationaryGunParamsQuery {
    AIStationaryGunParams* answer;
};

struct AIStationaryGunHolder {
    RigidDynCubeObj rigid;       // a SectorInteriorObject
    Vec3d position;              // "Position"
    Matrix33 placedOrientation;  // "Orientation"
    char holderModel[32];        // "Holder model"
    float viewAlpha;             // "Viewcone Alpha" (degrees)
    float viewGamma;             // "Viewcone Gamma" (degrees)
    float viewLength;            // "Viewcone Length" (metres)
    LevelExpression onExpression;    // "On expression"
    LevelExpression teamExpression;  // "Team expression"
    AIStationaryGunParams gun;
    int32_t isOn;
    int32_t team;
    AIDetector* detector;        // its own block (the detector is large)
    AIViewCones view;
    QTaskRef* gunRef;            // its AIStationaryGun
    int32_t inWorld;
};

struct AIStationaryGun {
    MagicObj magic;
    AIStationaryGunParams* params;   // the owner's block; NULL without a holder
    float minAlpha, maxAlpha, maxGamma;         // radians
    float alphaSpeed, gammaSpeed, betaSpeed;    // radians a step
    Vec3d mountPosition;
    Matrix33 mountOrientation;
    Vec3d pivot;
    Matrix33 aim;
    float elevation, azimuth;    // radians
    float wantedElevation, wantedAzimuth;  // this step's
    QTask* barrel;               // the turning part, NULL without "Barrel model"
    QTaskRef* rotationSound;
    WeaponHandler* handler;
    float spin;                  // the barrel's spin angle
    int32_t holdSteps;
    float heldElevation, heldAzimuth;
    uint8_t hadTarget;
    uint8_t firedLast;
    uint8_t onTarget;            // this step's
    uint8_t turning;             // this step: more than 2 degrees remain (the rotation sound plays)
};

extern uint16_t AIStationaryGunGetGunParams_Event;
extern uint16_t AIStationaryGun_Type;
extern uint16_t AIStationaryGunHolder_Type;
void AIStationaryGun_Register();
void AIStationaryGunHolder_Register();
void AIStationaryGunHolder_Unregister();
// The emplacements of the level (the map computer marks them); NULL before registration.
struct QTaskList;
QTaskList* AIStationaryGunHolder_GetList();
// The shutdown steps that act on the gun's event and type one at a time.
void AIStationaryGunGetGunParams_DeleteEvent();
void AIStationaryGun_DeleteType();

AIStationaryGunHolder* AIStationaryGunHolder_FromTask(QTask* task);
AIStationaryGun* AIStationaryGun_FromTask(QTask* task);
// The holder's gun, NULL when it has none.
AIStationaryGun* AIStationaryGunHolder_GetGun(AIStationaryGunHolder* holder);
// Makes a holder's gun on it (as its model's magic object would be).
AIStationaryGun* AIStationaryGun_Create(QTask* owner, const Vec3d* position, const Matrix33* orientation);
// The barrel's muzzle, or the pivot without a barrel (cars with mounted guns).
void AIStationaryGun_GetBarrelPosition(AIStationaryGun* gun, Vec3d* out);
// One step of the gun (its Run handler's work before the children).
void AIStationaryGun_Update(AIStationaryGun* gun);
// One step of the holder's detection (its Run handler's work before the children).
void AIStationaryGunHolder_Detect(AIStationaryGunHolder* holder);

// A soldier manning a StationaryGun: the gun's pivot and aim as his eye
// (1 when written), and the gun's weapon handler (NULL when he mans none).
int AIStationaryGun_GetEye(QTask* human, Vec3d* position, Matrix33* orientation);
WeaponHandler* AIStationaryGun_GetWeaponHandler(QTask* human);
