// HumanSoldier's weapon layer, aiming and actions: the figures of the
// throw, the stationary gun, the aim and the activation, and the few
// helpers of humans/humansoldierweapon.cpp that tests and tools reach
// beyond the shared declarations of humans/humansoldier.h.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct AnimRecord;
struct HumanAI;
struct HumanSoldier;

// The four raise sounds ("changeweapon_01" .. "changeweapon_04").
constexpr uint32_t SOLDIERWEAPON_RAISE_SOUND_COUNT = 4;

// Aiming: targets behind the soldier or nearer than 1 m give straight ahead;
// the yaw turns at most 60 degrees either side.
constexpr float SOLDIERWEAPON_AIM_MIN_DISTANCE = 4096.0f;
constexpr float SOLDIERWEAPON_AIM_YAW_LIMIT = 1.0471976f;
// A bone's rotation is normalised again once its change counter passes this.
constexpr int32_t SOLDIERWEAPON_QUAT_RENORMALISE = 1000;

// Grenade throw: targets nearer than 5 m get the low throw; the fuse is the
// flight plus half a second; the shout warns humans within 10 m of the landing point.
constexpr double SOLDIERWEAPON_LOW_THROW_DISTANCE = 20480.0;
constexpr int32_t SOLDIERWEAPON_FUSE_EXTRA_STEPS = 15;
constexpr int32_t SOLDIERWEAPON_SHOUT_FLAGS = 1314;
constexpr float SOLDIERWEAPON_SHOUT_RANGE = 40960.0f;
constexpr const char* SOLDIERWEAPON_THROW_VOICE = "GV_75_01";
constexpr const char* SOLDIERWEAPON_HAND_BONE = "right hand";

// A named animation fades in over half a second.
constexpr float SOLDIERWEAPON_NAMED_ANIM_BLEND = 0.5f;

// Answers to GetActivate the soldier acts on.
constexpr int32_t SOLDIERWEAPON_ACTIVATE_PLAIN = 1;
constexpr int32_t SOLDIERWEAPON_ACTIVATE_TOGGLE = 2;
constexpr int32_t SOLDIERWEAPON_ACTIVATE_STATIONARY_GUN = 5;

// The place at a stationary gun, along the gun's forward and up axes from
// its magic vertex 0: kneeling 0.9 m back and 0.95 m down, standing 0.05 m
// back and 1.55 m down.
constexpr double SOLDIERWEAPON_GUN_KNEEL_BACK = -3686.4;
constexpr double SOLDIERWEAPON_GUN_KNEEL_DOWN = -3891.2;
constexpr double SOLDIERWEAPON_GUN_STAND_BACK = -204.8;
constexpr double SOLDIERWEAPON_GUN_STAND_DOWN = -6348.8;
// The graph-node criterion that has a soldier kneel at a gun (a bit the AI registers).
constexpr const char* SOLDIERWEAPON_KNEEL_CRITERIA = "NODECRITERIA_KNEEL";

// The aim angles toward a point in the soldier's frame (right, forward, up).
void SoldierWeapon_AimAngles(const Vec3& local, float* yaw, float* pitch);
// The firing frame from one point toward another (columns side, forward, up),
// or the fallback when the direction is zero or vertical.
void SoldierWeapon_FiringFrame(const Vec3d* from, const Vec3d* to, const Matrix33* fallback, Matrix33* out);
// The animation kind 84 plays for the brain's animation name; NULL when none.
AnimRecord* SoldierWeapon_FindNamedAnim(HumanSoldier* soldier);
// Whether the brain's current graph node asks the soldier to kneel at a gun.
bool SoldierWeapon_KneelsAtGun(HumanSoldier* soldier);
// Stationary guns let go of since start-up (tests, tools).
int32_t SoldierWeapon_GetReleasedGunCount();

// The search for a grenade throw the throw state asks (the brain's
// HumanAI_FindGrenadeThrow unless another is put in place; NULL restores it).
using SoldierGrenadeThrowFinder = int (*)(const Vec3d* start, Matrix33* orientation, Vec3* velocity, HumanAI* brain,
                                          int32_t* flightSteps);
void SoldierWeapon_SetGrenadeThrowFinder(SoldierGrenadeThrowFinder finder);
