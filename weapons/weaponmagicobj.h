// Weapon parts on models: the five magic-object types that show weapon
// things on human models, pickups and editor bone objects: the weapon in the
// hand, the primary weapon on the back, a grenade's pin, the rocket of a
// launcher and the C4 backpack. The first two choose their model when they
// are made; the other three decide at every draw whether they are drawn.
// Also the one place that finds the weapon in a holder's hands and its
// magic vertices (2: the muzzle, 3: where cases leave), which muzzle
// flashes, tracers and cases start from.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct QTask;

extern uint16_t WeaponMagicObj_Type;
extern uint16_t PrimaryMagicObj_Type;
extern uint16_t GrenadePin_Type;
extern uint16_t RPGRocket_Type;
extern uint16_t BombBackpack_Type;
// GetWeaponObject: a weapon holder's weapon magic object (made with WeaponMagicObj);
// data: the holder's query record (HumanWeaponObjectQuery for humans).
extern uint16_t GetWeaponObject_Event;

// The model name the parts use when there is nothing to show.
constexpr const char* WEAPONMAGICOBJ_NONE = "none";
// The hand model of the C4 bomb: the backpack hides while it is held.
constexpr const char* WEAPONMAGICOBJ_BOMB_IN_HAND = "113_01_1";
// The weapon whose carrying shows the backpack.
constexpr const char* WEAPONMAGICOBJ_C4_ID = "WEAPON_ID_C4BOMB";
// Magic vertices of a weapon model.
constexpr int32_t WEAPONMAGICOBJ_VERTEX_MUZZLE = 2;
constexpr int32_t WEAPONMAGICOBJ_VERTEX_CASE = 3;

// The five types, GetWeaponObject, their script constants and magic-object type choices.
void WeaponMagicObj_Register();
void WeaponMagicObj_DeleteType();
void PrimaryMagicObj_DeleteType();
void GrenadePin_DeleteType();
void RPGRocket_DeleteType();
void BombBackpack_DeleteType();

// The owner of a part: the first ancestor, a magic-object container stepped
// over to the object that owns it (NULL at the top).
QTask* WeaponMagicObj_GetOwner(QTask* part);
// The model a hand part gets under `parent` (the task it will be made under):
// the held weapon's fixed model, an editor bone object's model, or "none".
const char* WeaponMagicObj_ChooseHandModel(QTask* parent);
// The model a back part gets under `parent`: the fixed model of the carried
// primary (category 3) weapon, or "none".
const char* WeaponMagicObj_ChooseBackModel(QTask* parent);
// Whether a hand or back part has a model to show (not "none").
bool WeaponMagicObj_HasModel(QTask* part);
// Whether a pin, rocket or backpack part is drawn now.
bool GrenadePin_IsShown(QTask* part);
bool RPGRocket_IsShown(QTask* part);
bool BombBackpack_IsShown(QTask* part);

// The weapon object in the hands of the holder above `from` (sent upwards
// from `from`: a weapon handler, a flash, the human itself), the index-th
// of the hands (the parity of the rounds fired for two-handed pairs);
// NULL when there is none.
QTask* WeaponMagicObj_FindHeld(QTask* from, int32_t index);
// Magic vertex `vertex` of that weapon object in world space, and its
// orientation when `orientation` is not NULL; 0 (out untouched) without one.
int WeaponMagicObj_GetHeldVertex(QTask* from, int32_t index, int32_t vertex, Vec3d* out, Matrix33* orientation);
