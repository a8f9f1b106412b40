// Props that a model carries as magic objects: a turning radar dish, a
// plane's gear-bay hatch, a death zone on a moving object, a part that
// explodes into a damaged model and a loose physical part. Each type is
// named by a magic-object definition (DefineMagicObj) or a MagicObjConfig;
// the dish, the hatch and the exploding part read a parameter block.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/magicobj.h"
#include "world/physicsmagicobj.h"

// --- RadarDish ----------------------------------------------------------------------
struct RadarDishParameters {
    char sound[32];          // sound definition looped while it turns
    float speed;             // degrees per second
    float acceleration;      // degrees per second per second
};
struct RadarDish {
    MagicObj magic;
    const RadarDishParameters* block;
    float targetSpeed;       // degrees per second
    float speed;
    float angle;             // degrees, 0 to below 360
    Matrix33 rest;           // the orientation the turn is applied to
    QTaskRef* sound;
    uintptr_t* soundChannels;  // {1, speed ratio as a float's bits}
};

// --- Hatch --------------------------------------------------------------------------
struct HatchParameters {
    float maxAngle;          // degrees
};
struct Hatch {
    MagicObj magic;
    const HatchParameters* block;
    float angle;             // radians; 0 is open
};
// The hatch eases towards its target by this share per step.
constexpr float HATCH_KEEP = 0.97f;
constexpr float HATCH_TAKE = 0.029999971f;
// Reported open or closed within this many radians of the pose.
constexpr float HATCH_STATE_TOLERANCE = 0.1f;

// --- DeathZone ----------------------------------------------------------------------
// A zone kills the humans it reaches while its carrier moves. The humans
// read its world position, the extents of its model's box and the model's
// scale (1.0 without a model).
struct DeathZone {
    union {
        QTask task;
        MagicObj magic;
    };
    Vec3d position;
    Vec3 extents;
    float modelScale;
    Vec3 movement;           // world units since the last step
};
// DeathZoneHitTestEvent data: the zone and the carrier's motion, in world
// units per step (a train's speed along x, a vehicle's velocity, or the
// zone's own movement).
struct DeathZoneHitTest {
    DeathZone* zone;
    Vec3 speed;
};
// One step of a zone's question (without the multiplayer test): how many
// humans were asked.
int32_t DeathZone_Ask(DeathZone* zone);

// --- ExplodeMagicObj ----------------------------------------------------------------
struct ExplodeMagicObjParameters {
    char damagedModel[16];
    float maxDamage;
    float radius;            // metres
    float falloff;           // metres
    float damage;
    float delay;             // kept; not used
    int32_t fragments;
    int32_t fireballs;
    char sound[16];
};
struct ExplodeMagicObj {
    MagicObj magic;
    const ExplodeMagicObjParameters* block;
    float damage;            // taken so far
    float maxDamage;
    float explosionDamage;
    uint8_t exploded;
};

// --- GenericPhysicsMagicObj ---------------------------------------------------------
struct GenericPhysicsMagicObj {
    PhysicsMagicObj base;
};
// A shot pushes with this many times the part's mass, a blast with the other.
constexpr float PROP_SHOT_PUSH = 100.0f;
constexpr float PROP_BLAST_PUSH = 200.0f;

// --- Module -------------------------------------------------------------------------
extern uint16_t RadarDish_Type;
extern uint16_t Hatch_Type;
extern uint16_t DeathZone_Type;
extern uint16_t DeathZoneHitTestEvent_Event;
extern uint16_t ExplodeMagicObj_Type;
extern uint16_t GenericPhysicsMagicObj_Type;

void RadarDish_Register();
void Hatch_Register();
void DeathZone_Register();
void ExplodeMagicObj_Register();
void GenericPhysicsMagicObj_Register();
void Hatch_DeleteType();
void ExplodeMagicObj_DeleteType();
void GenericPhysicsMagicObj_DeleteType();
void RadarDish_DeleteType();
void DeathZone_DeleteType();
void DeathZoneHitTestEvent_DeleteEvent();
