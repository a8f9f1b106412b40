// StationaryGun: a heavy machine gun on a fixed mount placed in a level. A
// human standing behind it takes it over; while he uses it the gun turns
// and elevates with his turn inputs inside the mount's limits, fires while
// he holds fire, kicks with every shot and moves his camera behind the gun.
// The gun owns a weapon handler that holds its weapon and rounds and does
// the firing; the gun answers the handler's Weapon_GetParentParameters with
// its muzzle and an aim spread by its current precision.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

struct QTask;
#include "core/qtask.h"
struct WeaponHandler;

// Steps of the droop and the relaxing of the precision.
constexpr float STATIONARYGUN_DROOP_STEP = 0.08726647f;   // 5 degrees a step
constexpr float STATIONARYGUN_DROOP_SHARE = 0.9f;         // of the lowest elevation
constexpr float STATIONARYGUN_PRECISION_RATE = 0.4f;      // of the gap a step, and of a shot's kick
// The user's camera: 0.5 m behind and 0.2 m above the pivot along the aim.
constexpr double STATIONARYGUN_CAMERA_BACK = 2048.0;
constexpr double STATIONARYGUN_CAMERA_UP = 819.2;
// Where shots leave: 2 m ahead of a player's eye, 1 m ahead of the pivot for others.
constexpr double STATIONARYGUN_MUZZLE_PLAYER = 8192.0;
constexpr double STATIONARYGUN_MUZZLE_OTHER = 4096.0;
// The handler's accuracy and the answer to GetActivate.
constexpr float STATIONARYGUN_HANDLER_ACCURACY = 0.3f;
constexpr int32_t STATIONARYGUN_ACTIVATE_KIND = 5;
// Limit flags.
constexpr int32_t STATIONARYGUN_LIMIT_ELEVATION = 1;
constexpr int32_t STATIONARYGUN_LIMIT_AZIMUTH = 2;
// The user's input channels: turn sideways, turn up and down (half-turns this step), fire.
constexpr int STATIONARYGUN_CHANNEL_TURN = 0;
constexpr int STATIONARYGUN_CHANNEL_PITCH = 1;
constexpr int STATIONARYGUN_CHANNEL_FIRE = 6;
constexpr const char* STATIONARYGUN_DEFAULT_WEAPON = "WEAPON_ID_M2HB";

struct StationaryGun {
    RigidDynCubeObj rigid;          // the mount (a SectorInteriorObject)
    Vec3d position;                 // "Position"
    Matrix33 placedOrientation;     // "Orientation"
    char holderModel[32];           // "Holder model"
    char weaponId[32];              // "Weapon ID"
    float maxUp;                    // "Max up angle" (degrees)
    float maxDown;                  // "Max down angle" (degrees)
    float maxSideways;              // "Max sideways angle" (degrees)
    int32_t ammo;                   // "Ammo", -1 unlimited

    WeaponHandler* handler;
    QTask* weaponObject;            // the visible gun part, NULL without a model
    Matrix33 mountOrientation;      // "Orientation" kept unrotated
    Vec3d pivot;                    // the mount's magic vertex 0 in the world
    Matrix33 aim;                   // the gun part's orientation
    QTaskRef* user;
    uint8_t inUse;
    float elevation, azimuth;       // wanted angles (radians)
    float drawnElevation, drawnAzimuth;
    int32_t limitFlags;
    float precision;                // degrees
    float targetPrecision;          // degrees
    float kickHorizontal, kickVertical;  // radians
    float kickRecovery;             // share of the kick lost a step
    int32_t lastStep;
    int32_t roundsSeen;             // the handler's rounds fired at the last look
    int32_t levelId;                // -1 none
    int32_t inWorld;
};

extern uint16_t StationaryGun_Type;
void StationaryGun_Register();
void StationaryGun_Unregister();

// The gun a task is, NULL for any other task.
StationaryGun* StationaryGun_FromTask(QTask* task);
// The human using it, NULL when free.
QTask* StationaryGun_GetUser(StationaryGun* gun);
// One step of aiming, firing and placing (the Run handler's work without
// the once-a-step guard and the children).
void StationaryGun_Update(StationaryGun* gun);

// The human's leave state, a soldier's release and a restored player's
// state let the user off: his view override goes, the gun is free, its
// handler's team is -1 and a held trigger is let go.
void StationaryGun_Release(QTask* gun);
// The map computer opened at the gun takes the player off it (his view
// override stays) and SetUser puts him back when it closes.
void StationaryGun_ClearUser(QTask* gun);
void StationaryGun_SetUser(QTask* gun, QTask* human);
