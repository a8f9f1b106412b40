// Grenade: a thrown hand grenade, a rigid body with a fuse counted in
// steps. It bounces under gravity ("grenade_bnc_1"), warns the AI, and when
// the fuse runs out goes off as its physics type says: a blast, a flash
// (weapons/flashbang.h) or a smoke cloud that lingers 36 seconds. A shot or
// a blast that reaches it sets it off. In a network game the server runs
// every grenade and sends 'UPGR' updates every 150 ms; clients glide their
// copies along splines. GrenadeParameters are the throw and blast values
// of a ProjectileLauncher whose projectile type is Grenade.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/aievent.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/physicsobj.h"
#include "world/spline.h"

struct QTaskList;
struct WeaponType;

// Explosion kinds of the physics type's grenade extension.
constexpr int32_t GRENADE_EXPLOSIONTYPE_NORMAL = 0;
constexpr int32_t GRENADE_EXPLOSIONTYPE_FLASHBANG = 1;
constexpr int32_t GRENADE_EXPLOSIONTYPE_SMOKE = 2;
// The grenade list holds at most this many; network ids run 0..254.
constexpr int32_t GRENADE_LIST_CAPACITY = 255;
constexpr int32_t GRENADE_NET_IDS = 255;
// Which shared object-message registry is the live-explosives list (128).
constexpr int GRENADE_LIVE_EXPLOSIVES_REGISTRY = 5;
// Gravity (9.8 m/s^2 in world units a step squared) and the damping factors.
constexpr float GRENADE_GRAVITY = 44.600887f;
constexpr float GRENADE_LINEAR_DAMPING = 1.0f;
constexpr float GRENADE_ANGULAR_DAMPING = 0.92f;
// Network updates: every 150 ms, and at once after a bounce 150 ms after the last.
constexpr int32_t GRENADE_UPDATE_MS = 150;
constexpr int32_t GRENADE_SPLINE_START_MS = 100;
// Smoke: SmokeArea every 30 steps to objects within 3 m, emission off at 900, gone at 1080.
constexpr int32_t GRENADE_SMOKE_AREA_STEPS = 30;
constexpr float GRENADE_SMOKE_AREA_RADIUS = 12288.0f;
constexpr int32_t GRENADE_SMOKE_STOP_STEPS = 900;
constexpr int32_t GRENADE_SMOKE_END_STEPS = 1080;
// AI events of a flying and a landing grenade.
constexpr float GRENADE_LAND_RANGE = 20480.0f;  // 5 m
// A contact more than this many steps after the bounce sound clears the flag.
constexpr int32_t GRENADE_BOUNCE_QUIET_STEPS = 10;

// 'UPGR' grenade update: 56 bytes, little-endian.
constexpr uint32_t GRENADE_UPDATE_CODE = 0x55504752u;
constexpr size_t GRENADE_UPDATE_SIZE = 56;
constexpr size_t GRENADE_UPDATE_AT_TIME = 4;
constexpr size_t GRENADE_UPDATE_AT_POSITION = 8;
constexpr size_t GRENADE_UPDATE_AT_VELOCITY = 32;
constexpr size_t GRENADE_UPDATE_AT_NETID = 44;
constexpr size_t GRENADE_UPDATE_AT_FUSE = 46;
constexpr size_t GRENADE_UPDATE_AT_CONTACTS = 48;
// Values an update may carry: a coordinate within 244 km of the origin, a
// speed of at most 1000 m/s (world units a second) along each axis.
constexpr double GRENADE_MAX_COORDINATE = 1.0e9;
constexpr double GRENADE_MAX_SPEED = 4096000.0;

// The 8-byte extension the grenade adds to its physics object type.
struct GrenadePhysicsExtension {
    float value;            // read and kept, not used by the grenade
    int32_t explosionType;  // GRENADE_EXPLOSIONTYPE_*
};

// The decoded fields of one 'UPGR' message.
struct GrenadeUpdate {
    int32_t netTime;        // of sending
    double position[3];     // world units
    float velocity[3];      // world units a second
    uint8_t netId;
    uint16_t fuse;
    uint8_t contacts;
};

struct GrenadeParameters {
    QTask header;
    int32_t explosionType;  // "Explosion Type"
    float idealAngle;       // "Throw Ideal Angle (degrees)"
    float gamma;            // "Throw Gamma Exponent"
    float damageFactor;     // "Explosion Damage Factor"
    float radius;           // "Explosion Radius (meters)"
    float falloff;          // "Explosion Falloff (meters)"
};

struct Grenade {
    PhysicsObj physics;
    int32_t fuse;               // steps left; 0 goes off this step
    int32_t smokeSteps;         // steps since a smoke grenade began smoking
    int32_t bounceStep;         // game step of the last bounce sound
    uint8_t bounceFlag;         // set while in contact after a bounce sound
    uint8_t exploded;           // a smoke grenade that has gone off
    uint8_t updateReceived;     // a client copy that got its first update
    uint8_t netId;
    QTaskRef* thrower;
    QTaskRef* smoke;
    WeaponType* weapon;
    Spline spline;              // client interpolation
    int32_t nextUpdateTime;     // ms
    int32_t lastUpdateNetTime;  // -1 before the first update
    int32_t lastContactTime;    // ms
    int32_t netContacts;        // contact count last received
    Vec3 velocity;              // initial velocity, world units a step
};

extern uint16_t Grenade_Type;
extern uint16_t GrenadeParameters_Type;
extern uint16_t SmokeArea_Event;            // HumanSmokeAreaData (humans/humannatives.h)
extern uint16_t GetGrenadeHeldTime_Event;

void Grenade_Register();
void Grenade_Unregister();

// A grenade under parent; NULL when a list is full (the throw is refused)
// or the type is not registered. Velocity in world units a step.
QTask* Grenade_Create(QTask* parent, uint8_t netId, QTask* thrower, const Vec3d* position,
                      const Matrix33* orientation, const Vec3* velocity, WeaponType* weapon, int32_t fuse);
// Whether both the grenade list and the live-explosives list have room.
bool Grenade_HasRoom();
// The counter, then advanced: 0, 1, ..., 254, 0.
uint8_t Grenade_NextNetID();
void Grenade_ResetNetID();
// The throw strength for an aim pitch (radians, [0, 2pi) as Matrix_ToAngles
// gives it): 0 straight down, 1 at or above the ideal angle.
float Grenade_ThrowStrength(float pitch, float idealDegrees, float gamma);
QTaskList* Grenade_GetList();
// The constant list "GRENADE_EXPLOSIONTYPE_.*" (NULL outside registration).
struct ParamEnumeration;
ParamEnumeration* Grenade_GetExplosionTypeList();
QTask* Grenade_FindByNetID(uint8_t netId);
// The explosion kind of a grenade's physics type (normal without an extension).
int32_t Grenade_GetExplosionType(const Grenade* grenade);

// What the grenades did (for tests and the tool).
struct GrenadeStats {
    int32_t bounces;        // "grenade_bnc_1" asked for
    int32_t blasts;         // normal explosions
    int32_t flashes;        // flashbang hand-offs
    int32_t smokes;         // smoke clouds started ("explo_smoke")
    int32_t smokeAreas;     // SmokeArea rounds sent
    int32_t updatesSent;    // 'UPGR' messages built on a server
    int32_t refused;        // throws refused by a full list
    char lastSound[32];
    Vec3d lastBlast;        // the last normal blast: where, its full damage, radius and falloff (world units)
    float lastDamage;
    float lastRadius;
    float lastFalloff;
};
const GrenadeStats* Grenade_GetStats();
void Grenade_ResetStats();

// The grenade type's handlers of the physics-type extension: its size (8)
// and its parse of the two values after the rest values (a real value, the
// explosion type 0 to 2; anything else is a script error and stays normal).
void Grenade_PhysicsTypeSize(QTask* task, void* data);
void Grenade_ParsePhysicsType(QTask* task, void* data);

// 'UPGR': write 56 bytes; read them back (0 for a wrong size or code, or
// values that are not finite).
void GrenadeUpdate_Write(const GrenadeUpdate* update, uint8_t out[GRENADE_UPDATE_SIZE]);
int GrenadeUpdate_Read(const uint8_t* data, size_t size, GrenadeUpdate* out);
// A client applies a received 'UPGR' message; unknown ids are logged and dropped.
void Grenade_ReceiveUpdate(const uint8_t* data, size_t size);
