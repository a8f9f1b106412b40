// Weapon inventory: giving, taking, loading and counting the weapons and
// ammunition of a weapon handler. Weapons are named by their "Weapon ID"
// text and ammunition by its "Ammo ID" text, matched byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Declares free functions that change or query the weapon list and ammunition of the WeaponHandler
// passed to them; they hold no state of their own here. The three other structs are only forward
// declared, so a caller that reads their fields needs the headers that define them. Watch the
// argument order: functions that take an id text put it before the handler, except
// WeaponHandler_GiveWeapon, which takes the handler first.
struct WeaponHandler;
struct WeaponItem;
struct AmmoItem;
struct WeaponType;

int WeaponHandler_GiveWeapon(WeaponHandler* handler, const char* weaponId, int32_t giveAmmo);
void WeaponHandler_GiveAmmoForWeapon(const char* weaponId, WeaponHandler* handler, int32_t amount0, int32_t amount1);
WeaponItem* WeaponHandler_SetWeaponAmmo(const char* weaponId, int32_t count, WeaponHandler* handler, int32_t amount0,
                                        int32_t amount1);
void WeaponHandler_TakeWeapon(const char* weaponId, WeaponHandler* handler, int32_t emptyPools);
void WeaponHandler_TakeAllWeapons(WeaponHandler* handler);
AmmoItem* WeaponHandler_AddAmmo(const char* ammoId, WeaponHandler* handler, int32_t amount);
AmmoItem* WeaponHandler_SetAmmoLimit(const char* ammoId, WeaponHandler* handler, int32_t limit);
void WeaponHandler_UseAmmo(WeaponHandler* handler, int32_t slot, int32_t count);
int WeaponHandler_CanUseWeapon(const char* weaponId, WeaponHandler* handler);
int WeaponHandler_IsWeaponFull(WeaponHandler* handler, WeaponType* weapon, int32_t flag, int32_t slotSelector);
WeaponType* WeaponHandler_FindWeaponByCategory(WeaponHandler* handler, WeaponType* after, int32_t category);
WeaponItem* WeaponHandler_FindItemByCategory(WeaponHandler* handler, int32_t category);
int32_t WeaponHandler_GetItemIndex(WeaponHandler* handler, const WeaponItem* item);
// The index is the weapon number that fire and release messages carry. WeaponNet_Receive first
// holds it against WeaponHandler_GetItemCount, so with 5 items it asks for 0 to 4, and it still
// tests the result for null.
WeaponItem* WeaponHandler_GetItemAt(WeaponHandler* handler, int32_t index);
int32_t WeaponHandler_GetItemCount(WeaponHandler* handler);
void WeaponHandler_FormatCategoryText(int32_t category, WeaponHandler* handler, char* text, size_t size);
float WeaponHandler_GetSpeedModifier(WeaponHandler* handler);
void WeaponHandler_RefillAll(WeaponHandler* handler);
void WeaponHandler_Clear(WeaponHandler* handler);
void Weapon_ListCarriedWeapons(WeaponHandler* handler);
