// Explosions: every blast in the game (grenades, bombs, mines, level
// objects, vehicles, missiles and the sparks of bullet impacts) goes through
// this module. A request makes an Explosion0 controller that detonates when
// its delay has run out: fireballs, a smoke cloud, flying fragments, the
// blast sound, and ExplosionHit to every object that takes blast damage.
// At creation it leaves a scorch decal, splashes water and tells the AI.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/objmessages.h"

struct QTask;
struct TraceResult;

constexpr int EXPLOSION_POOL = 32;
constexpr int FIREBALL_POOL = 96;
constexpr int FRAGMENT_POOL = 160;
constexpr int EXPLOSIONSMOKE_POOL = 64;
constexpr int EXPLOSION_SOUND_NAME_SIZE = 16;   // 15 characters and the end
constexpr int EXPLOSION_MODEL_NAME_SIZE = 16;
// The owner type id of a blast without an owner.
constexpr uint16_t EXPLOSION_NO_OWNER_TYPE = 512;
// The AI event whose blasts may be under water.
constexpr int32_t EXPLOSION_AIEVENT = 20;
// The water test looks for water this far below the centre (0.5 m).
constexpr double EXPLOSION_WATER_DEPTH = 2048.0;
// The fixed word of every ExplosionHit.
constexpr int32_t EXPLOSION_HIT_CONSTANT = 90;
// Fireball and smoke figures (steps).
constexpr int32_t FIREBALL_LIFE = 30;
constexpr int32_t EXPLOSIONSMOKE_MIN_LIFE = 60;
constexpr const char* FIREBALL_MODEL = "1006_01_1";
constexpr const char* EXPLOSION_WATER_SOUND = "explo_water";
constexpr const char* EXPLOSION_SCORCH_TEXTURE = "burn1.tex";

// One blast request: what Explosion_Create takes, in its order.
struct ExplosionRequest {
    Vec3d centre;                 // world units
    int32_t detonations;          // blasts; every caller asks for 1
    int32_t delay;                // steps before the first; the range of the random delay between further ones
    float damage;                 // full damage inside the radius; 0 sends none
    float radius;                 // world units of full damage
    float falloff;                // world units beyond the radius over which damage falls to 0
    float scorchSize;
    int32_t fragments;
    int32_t fireballs;            // none in water
    const TraceResult* surface;   // the surface under the blast, or NULL
    const char* fragmentModel;    // NULL: none
    const char* sound;            // sound definition name (15 characters); NULL or empty: none
    int32_t aiEvent;              // AIEVENT_ code sent at creation, -1 none; 20 also tests for water
    int32_t aiFlags;
    float aiRange;                // world units
    Vec3 fragmentDirection;       // normalised when stored (zero stays zero)
    float spreadAngle;            // half-angle of the fragment cone, radians
    float minSpeed, maxSpeed;     // fragment speed, world units a step
    int32_t extraWord;            // passed on in ExplosionHitInfo
    QTask* owner;                 // the task responsible (the thrower, the vehicle), or NULL
    int32_t falloffKind;          // 1: squared, else linear
};

// ExplosionHit data. It begins with the record Explosion_DamageAtPoint reads
// (centre, damage, radius, falloff, falloff kind), so every receiver can
// take it as that record.
struct ExplosionHitInfo {
    ExplosionRecord record;
    QTask* firstFireball;         // only meaningful when the blast has fireballs
    QTask* owner;                 // NULL when none or gone
    uint16_t ownerType;           // 512 when none
    int32_t constant;             // 90
    int32_t extraWord;
    int32_t ownerTeam;            // the owner's team when it is a human, else -1
};

extern uint16_t Explosion0_Type;
extern uint16_t FireBall_Type;
extern uint16_t Fragment_Type;
extern uint16_t ExplosionSmoke_Type;

// The four types; precaches "burn1.tex", "smoke2.spr" and "fireball.spr".
void Explosion_Register();
void Explosion_Unregister();
void ExplosionSmoke_DeleteType();
void Fragment_DeleteType();
void FireBall_DeleteType();
void Explosion0_DeleteType();

// The blast as asked; the Explosion0 task (NULL when none could be made).
QTask* Explosion_Create(const ExplosionRequest* request);
// The usual blast: a random fragment direction, a half-sphere of spread and
// fragment speeds 272 to 1360, then Explosion_Create. The request's
// direction, spread and speeds are not read.
QTask* Explosion_Spawn(const ExplosionRequest* request);
// Deletes every explosion task after a saved state has been loaded.
void Explosion_DeleteOnLoad();

// What a blast made when it detonated (for tests and the tool).
struct ExplosionStats {
    int32_t detonations;
    int32_t fireballs;
    int32_t smokes;
    int32_t fragments;
    int32_t hitsSent;
    int32_t lastSmokeLife;
    int32_t aiEvents;
    int32_t lastAiEvent;
    char lastSound[EXPLOSION_SOUND_NAME_SIZE];  // of the last blast made
};
const ExplosionStats* Explosion_GetStats();
// The lingering smoke's strength with `left` of `total` steps to go.
float ExplosionSmoke_Strength(int32_t total, int32_t left);
void Explosion_ResetStats();
