// Smoke emitters: a placed helper that owns one 2D particle system and
// feeds it at a rate set by its generate factor (particles a second, which
// a level expression may drive through "<name>.vGenerateFactor"). It may
// carry its particles along when it moves with what it is attached to, and
// may hurt the humans near it once a second (fire). Grenades and the AI
// make them at run time through Smoke_Create.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/editorobj.h"

struct Particle2DSystem;

constexpr int SMOKE_SPRITE_COUNT = 4;

struct Smoke {
    EditorRigidObj base;
    uint8_t symbolsRegistered;     // "<name>.vGenerateFactor" is published
    uint8_t doDamage;              // "Do Damage"
    float damagePerSecond;         // "Damage Per Sec"
    float damageRadius;            // "Damage Radius (m)"
    int32_t damageCountdown;       // steps to the next damage round
    Vec3d position;                // "Position"
    Vec3d livePosition;            // where particles start (follows the attachment)
    Vec3d lastPosition;            // the live position of the previous step
    Vec3 direction;                // +z turned by alpha about x, then by gamma about z
    float alpha;                   // "Alpha"
    float gamma;                   // "Gamma"
    float particleSize;            // "Particle Size" (m)
    float gravity;                 // "Gravity factor"
    float minVelocity;             // "Minimum Velocity" (m/s)
    float maxVelocity;             // "Maximum Velocity" (m/s)
    float spread;                  // "Maximum Random Angle"
    float radius;                  // "Radius" (m) of the start disc
    double vGenerateFactor;        // "Initial generate factor value": particles a second
    float accumulator;             // grows by the factor each step; 30 emits one
    LevelExpression generateFactor;  // "Generate factor"
    Vec3 attachOffset;             // the live position in the attachment frame
    QTaskRef* system;              // the particle system (a child)
    int32_t particleCount;         // "Number of Particles"
    float lifeTime;                // "Life Time" (s)
    float fadeTime;                // "Fade Time" (s), divided by the intensity
    float colour[3];               // "Colour"; x 63 for the particle system
    int32_t fadeMode;              // "Fade Mode" 0..2
    float sizeDelta;               // "Particle Size Delta" (m/s)
    int32_t sprite;                // "Sprite index" 0..3
    float maxRotation;             // "Maximum Rotation Speed" (rad/s)
    float minRotation;             // "Minimum Rotation Speed" (rad/s)
    float intensity;               // "Intensity" 0..1
    float lastIntensity;           // the intensity of the last application
    float viewCutoff;              // "View cutoff" (m)
    uint8_t moveParticles;         // "Move Particles"
    uint8_t moved;                 // has run since its parameters were last applied
    // The attachment frame the ancestors answered (NULL: the world).
    const Vec3d* framePosition;
    const Matrix33* frameOrientation;
    char symbolPrefix[QTASK_UNIQUE_NAME_SIZE];  // the name the variable was published under
};

// The values Smoke_Create sets (angles in radians, lengths in metres,
// speeds in metres a second, times in seconds).
struct SmokeEmitterSettings {
    float alpha, gamma;
    int32_t particleCount;
    float radius;
    float spread;
    float minVelocity, maxVelocity;
    float colour[3];
    float lifeTime, fadeTime;
    int32_t fadeMode;
    int32_t sprite;
    float particleSize, sizeDelta;
    float minRotation, maxRotation;
    float intensity;
    double generateFactor;
};

extern uint16_t Smoke_Type;

void Smoke_Register();
void Smoke_Unregister();
// The smoke of a task, or NULL when it is none.
Smoke* Smoke_FromTask(QTask* task);
// The particle system of a smoke (NULL when it has none).
Particle2DSystem* Smoke_GetSystem(Smoke* smoke);

// A smoke under the parent at a position with the settings, applied at once;
// NULL when the type is not registered or an argument is missing.
QTask* Smoke_Create(QTask* parent, const Vec3d* position, const SmokeEmitterSettings* settings);
// Setters: the live position, the generate factor and the intensity (to thin
// out a cloud; the next application of the parameters keeps the particle system).
void Smoke_SetLivePosition(QTask* smoke, const Vec3d* position);
void Smoke_SetGenerateFactor(QTask* smoke, float factor);
void Smoke_SetIntensity(QTask* smoke, float intensity);

// The grenade's smoke cloud: the values its owner gives it.
struct SmokeSettings {
    float emission[2];   // the two emission values; 0 stops the cloud growing
    float life;
    float growth;
    float spread;
    float rise;
    float drift;
    Vec3 colour;
    float startSize;
    float endSize;
    int32_t flags;
    int32_t sprite;
    float alpha;
    float fade;
    float wind[2];
    float density;
    int32_t layers;
    float radius;        // world units
    float damage;        // a step, to a human inside
};
// A cloud emitter for a grenade: a Smoke whose settings follow from the record.
QTask* Smoke_Create(QTask* parent, const Vec3d* centre, const SmokeSettings* settings);
// Moves the cloud's source (its owner follows a moving grenade).
void Smoke_SetPosition(QTask* smoke, const Vec3d* centre);
// Stops new particles: the cloud thins out from now on.
void Smoke_StopEmission(QTask* smoke);
