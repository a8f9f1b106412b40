// Shared object messages: the named events through which objects of every
// kind notify, activate, hit and damage each other, the shared handlers
// many types bind to them, the registries level objects find each other
// by, and the geometric helpers those types share (explosion damage with
// occlusion, magic vertices, a ground trace, frames from directions, random
// directions in a cone, view-cone target picking), plus the precache lists
// of textures and sprites that level objects request by name.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct QTask;
struct QTaskList;
struct Texture;
struct Sprite;

// Names in the precache lists hold at most this many characters.
constexpr int PRECACHE_NAME_SIZE = 24;
constexpr int OBJMSG_REGISTRIES = 6;
// The occlusion traces step this far past each hit (0.01 m) and start this
// far above the centre and the point (0.1 m).
constexpr double EXPLOSION_STEP = 40.96;
constexpr double EXPLOSION_LIFT = 409.6;
// Obj_TraceGroundZ looks this far down, then up (400 m).
constexpr double OBJ_GROUND_RANGE = 1638400.0;

// WeaponCollisionEvaluate: 1 = the object takes part in the weapon's collision.
struct WeaponCollisionRecord {
    int32_t answer;
    QTask* excluded[3];
    float hitProbability;  // the shot's chance to hit what may be missed (humans)
};
// ObjectCollisionEvaluate: answer byte first (0 = no collision).
struct ObjectCollisionRecord {
    uint8_t answer;
    QTask* asking;
};
// GetNextZEvaluate: 1 = counts as ground for the asking task.
struct GroundEvaluateRecord {
    int32_t answer;
    QTask* asking;
};

// Notify: a body (a human, a car) near the notify list's members.
struct NotifyRecord {
    QTask* notifier;
    Vec3d position;  // 1 m above the body's position
    float radius;    // the body's bounding radius
};

struct ExplosionRecord {
    const Vec3d* centre;
    float damage;
    float innerRadius;   // world units
    float falloff;       // world units
    int32_t kind;        // 1: quadratic, else linear
    WeaponCollisionRecord exclusion;
};

struct ViewConeObserver {
    Vec3d position;
    Matrix33 orientation;  // forward: second column
    int32_t flags;         // cleared on each accepted candidate
    float bestAngle;       // radians
    double range;          // world units
    int32_t best;          // the accepted candidate's id
};

// The shared messages, in their creation order.
extern uint16_t Notify_Event, Pickup_Event, EvaluateActivate_Event, GetActivate_Event, Activate_Event,
    Deactivate_Event, ActivateDisplay_Event, WeaponCollisionEvaluate_Event, ObjectCollisionEvaluate_Event,
    WeaponHit_Event, ObjectHit_Event, ExplosionHit_Event, ElectricDamage_Event, GetNextZEvaluate_Event;

void ObjectMessages_Init();
void ObjectMessages_Quit();
uint16_t ObjMsg_GetNotifyEvent();
uint16_t ObjMsg_GetPickupEvent();
uint16_t ObjMsg_GetEvaluateActivateEvent();
uint16_t ObjMsg_GetGetActivateEvent();
uint16_t ObjMsg_GetActivateEvent();
uint16_t ObjMsg_GetDeactivateEvent();
uint16_t ObjMsg_GetActivateDisplayEvent();
uint16_t ObjMsg_GetWeaponCollisionEvaluateEvent();
uint16_t ObjMsg_GetObjectCollisionEvaluateEvent();
uint16_t ObjMsg_GetWeaponHitEvent();
uint16_t ObjMsg_GetObjectHitEvent();
uint16_t ObjMsg_GetExplosionHitEvent();
uint16_t ObjMsg_GetElectricDamageEvent();
uint16_t ObjMsg_GetGetNextZEvaluateEvent();
// Registry i (0 to 5; capacities 512, 64, 256, 512, 16, 128); NULL outside
// Init and Quit or for another index.
QTaskList* ObjMsg_GetRegistry(int index);

// Shared handlers.
void ObjMsg_CollideUnlessListed(QTask* task, void* record);
void ObjMsg_NeverCollideWeapon(QTask* task, void* record);
void ObjMsg_NeverCollideObject(QTask* task, void* record);
void ObjMsg_GroundUnlessSelf(QTask* task, void* record);
void ObjMsg_GroundUnlessSelfNoArg(QTask* task, void* record);

// The type whose objects explosions do not occlude, and the class flag of
// the objects that block explosions (both none at start).
void Explosion_SetOcclusionExemptType(uint16_t type);
void Explosion_SetBlockingClassFlag(uint32_t flag);
float Explosion_DamageAtPoint(const ExplosionRecord* explosion, const Vec3d* point, QTask* target, float targetRadius);

int Obj_GetMagicVertexWorld(Vec3d* out, QTask* object, int32_t index);
int Obj_GetMagicVertexLocal(int32_t index, Vec3* out, QTask* object);
// The object's orientation into `frame`; magic vertex 8 in world space into `out`.
int Obj_GetMagicVertex8World(Vec3d* out, Matrix33* frame, QTask* object);
void Obj_TraceGroundZ(QTask* object, Vec3d* point);

void Matrix_FromDirection(const Vec3& direction, Matrix33* out);
void Vec_RandomInCone(const Vec3& direction, Vec3* out, float halfAngle);
int ViewCone_ConsiderTarget(const Vec3d* candidate, ViewConeObserver* observer, int32_t id);
float Vec2_AngleFromX(float x, float y);
float Vec2_AngleFromY(float x, float y);

// Precache lists: the stored name (an equal name is stored once); NULL for a
// name of PRECACHE_NAME_SIZE characters or more.
const char* Precache_AddTexture(const char* name);
const char* Precache_AddSprite(const char* name);
void Precache_LoadTextures();
void Precache_LoadSprites();
void Precache_FreeTextures();
void Precache_FreeSprites();
int Precache_GetTextureCount();
int Precache_GetSpriteCount();
// The texture record stored with a name (NULL when the name is not listed).
Texture* Precache_FindTexture(const char* name);
Sprite* Precache_FindSprite(const char* name);
