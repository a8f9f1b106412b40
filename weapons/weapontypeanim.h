// Weapon animation tables: for each weapon, two tables (first person and
// third person) mapping the 239 action names of the default name table to
// the animations of one model that fit the weapon.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct AnimRecord;
struct WeaponType;

constexpr int32_t WEAPONANIM_NAME_COUNT = 239;
constexpr int32_t WEAPONANIM_NAME_SIZE = 32;
// The table entries of the raise and lower animations of Part kinds 15, 16, 26, 27.
constexpr int32_t WEAPONANIM_INDEX_RAISE = 233;
constexpr int32_t WEAPONANIM_INDEX_LOWER = 234;
constexpr int32_t WEAPONANIM_INDEX_LIEFLAT_RAISE = 235;
constexpr int32_t WEAPONANIM_INDEX_LIEFLAT_LOWER = 236;

struct WeaponTypeAnim {
    QTask header;
    AnimRecord* entries[WEAPONANIM_NAME_COUNT];  // NULL: none found
    const uint8_t* model;                        // the skeleton hierarchy built for, NULL until built
};

extern uint16_t WeaponTypeAnim_Type;

void WeaponTypeAnim_Register();
void WeaponTypeAnim_Unregister();

// The default name of an index (NULL outside 0..238).
const char* WeaponTypeAnim_GetName(int32_t index);
// Fills the table for the model (its skeleton hierarchy); returns the last
// lookup's result, NULL when the table's parent is not a WeaponType. A class
// outside 0..9 is the fatal error "Unknown weapontype %s".
AnimRecord* WeaponTypeAnim_BuildTables(const uint8_t* model, QTask* table);
AnimRecord* WeaponTypeAnim_GetEntry(const QTask* table, int32_t index);
const uint8_t* WeaponTypeAnim_GetModel(const QTask* table);
// The entry of whichever of the weapon's tables was built for the model
// (first person first), NULL when neither was or the index is outside.
AnimRecord* WeaponType_GetModelAnim(const uint8_t* model, const WeaponType* weapon, int32_t index);
// The first index whose animation's name equals the text; 0 when none does.
int32_t WeaponType_FindAnimByName(const char* name, const QTask* table);
