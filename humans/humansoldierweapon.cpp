// Humans: the soldier's weapon layer (idle, raise, ready, aim, fire,
// reload, stagger), the aim bone callbacks, the firing position and
// direction, and the action states (grenade throw, close combat, named
// animation, stationary gun, activation, alarm).
#include "humans/humansoldier.h"

// HumanSoldierWeapon_FillStates: the enter handlers of the action kinds.
void HumanSoldierWeapon_FillStates(StateRecordFn*) {}

// The weapon layer's handlers: each runs once a step after the body's update.
void HumanSoldier_WeaponIdle(HumanSoldier*) {}
void HumanSoldier_WeaponRaise(HumanSoldier*) {}
void HumanSoldier_WeaponReady(HumanSoldier*) {}
void HumanSoldier_WeaponAim(HumanSoldier*) {}
void HumanSoldier_WeaponFire(HumanSoldier*) {}
void HumanSoldier_WeaponReload(HumanSoldier*) {}
void HumanSoldier_WeaponStagger(HumanSoldier*) {}

// The aim bone callbacks and their installation.
void HumanSoldier_AimLowerBody(BoneDynCubeObj*, BoneRecord*, BoneRecord*) {}
void HumanSoldier_AimUpperBody(BoneDynCubeObj*, BoneRecord*, BoneRecord*) {}
void HumanSoldier_AimShoulders(BoneDynCubeObj*, BoneRecord*, BoneRecord*) {}
void HumanSoldier_TurnHead(BoneDynCubeObj*, BoneRecord*, BoneRecord*) {}
void HumanSoldier_InstallBoneCallbacks(HumanSoldier*) {}

// Activation through channel 27, leaving a stationary gun.
void HumanSoldier_ActivateObject(HumanSoldier*) {}
void HumanSoldier_ReleaseStationaryGun(HumanSoldier*) {}

// Animation triggers and the weapon handler's question for the firing position.
void HumanSoldier_TriggerAnimTriggerHandler(QTask*, void*) {}
void HumanSoldier_GetParentParametersHandler(QTask*, void*) {}
