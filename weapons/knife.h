// Knife: the melee fire type (knives, and blows with other weapons). A blow
// sweeps a fan of short traces in front of the user; the first thing one of
// them meets takes it: a sound for the surface or body and a WeaponHit with
// the knife's damage. It uses no ammunition.
#pragma once

#include <cstdint>

struct QTask;
struct WeaponFireRequest;

// The reach of a blow: 3 m.
constexpr double KNIFE_REACH = 12288.0;
constexpr int KNIFE_ANIM_NAMES = 3;
constexpr int KNIFE_NAME_SIZE = 32;

struct Knife;

extern uint16_t Knife_Type;

void Knife_Register();
void Knife_Unregister();
// One trace of a blow, turned `angle` radians about the vertical from the
// fire record's orientation; whether something was hit.
bool Knife_Trace(WeaponFireRequest* record, Knife* knife, float angle);
