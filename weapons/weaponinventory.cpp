// Weapon inventory operations on a handler's items: a weapon is carried
// when its item's "isActive" is set; a pool holds "AmmoCount" rounds and
// takes at most "AmmoLimit" (-1: no limit).
#include "weapons/weaponinventory.h"

#include <cstdio>
#include <cstring>

#include "game/gamestate.h"
#include "menus/language.h"
#include "script/debugconsole.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"

// Clamps a pool to 0..limit unless the limit is -1.
static void WeaponInventory_Clamp(AmmoItem* pool) {
    // An unlimited pool is left exactly as it stands, so a count that has gone below 0 stays there
    // until the next addition.
    if (pool->limit == -1) {
        return;
    }
    if (pool->count > pool->limit) {
        pool->count = pool->limit;
    }
    // Tested after the upper bound so that 0 wins: with a limit of -5, a count of 3 first becomes
    // -5 and then 0.
    if (pool->count < 0) {
        pool->count = 0;
    }
}

/*
WeaponInventory_AddClamped: an addition never leaves a pool below 0, also
one without a limit (-1); only a pool with a limit is held at its limit.
Taking more rounds than a pool holds empties it.
*/
static void WeaponInventory_AddClamped(AmmoItem* pool, int32_t amount) {
    // Callers hand over the result of a pool lookup unchecked, so an unknown ammunition id or a
    // slot without a pool has to end here quietly.
    if (pool == nullptr) {
        return;
    }
    // Summed in 64 bits, since adding to a count near INT32_MAX would overflow before the bounds
    // below could act.
    int64_t sum = int64_t(pool->count) + amount;
    // With 90 rounds, a limit of 100 and an amount of 30, the sum 120 is cut to 100. A count
    // already above its limit is also brought down, even when the amount is 0.
    if (pool->limit != -1 && sum > pool->limit) {
        sum = pool->limit;
    }
    if (sum < 0) {
        sum = 0;
    }
    pool->count = sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

// Goes from the item's weapon to the slot's ammunition type and from there to the handler's pool.
// The result can be null, so callers test it or pass it to WeaponInventory_AddClamped, which does.
static AmmoItem* WeaponInventory_SlotPool(WeaponHandler* handler, WeaponItem* item, int32_t slot) {
    return WeaponHandler_FindAmmoByType(handler, WeaponType_GetFireTypeAmmoType(item->weapon, slot));
}

// The position counts every item of the list, carried or not, so giving or taking weapons doesn't
// shift it. Gives -1 for an item that isn't in the list.
int32_t WeaponHandler_GetItemIndex(WeaponHandler* handler, const WeaponItem* item) {
    int32_t i = 0;
    LIST_FOREACH(node, &handler->weapons) {
        // The cast relies on node being the first member of WeaponItem; moving that member would
        // break this and the other list walks here.
        if (reinterpret_cast<const WeaponItem*>(node) == item) {
            return i;
        }
        i++;
    }
    return -1;
}

// The inverse of WeaponHandler_GetItemIndex. The -1 that stands for no item gives null, as does an
// index past the end.
WeaponItem* WeaponHandler_GetItemAt(WeaponHandler* handler, int32_t index) {
    if (index < 0) {
        return nullptr;
    }
    int32_t i = 0;
    LIST_FOREACH(node, &handler->weapons) {
        if (i++ == index) {
            return reinterpret_cast<WeaponItem*>(node);
        }
    }
    return nullptr;
}

int32_t WeaponHandler_GetItemCount(WeaponHandler* handler) { return List_Count(&handler->weapons); }

/*
WeaponHandler_GiveAmmoForWeapon: empty clips first (a slot that fires from
its pool has no clip to fill), then what is left goes to the pools.
*/
void WeaponHandler_GiveAmmoForWeapon(const char* weaponId, WeaponHandler* handler, int32_t amount0, int32_t amount1) {
    WeaponItem* item = WeaponHandler_FindWeapon(handler, weaponId);
    if (item == nullptr || item->weapon == nullptr) {
        return;
    }
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(item->weapon, &info);
    int32_t amounts[2] = {amount0, amount1};
    for (int32_t slot = 0; slot < 2; slot++) {
        int32_t amount = amounts[slot];
        // Only a completely empty clip is loaded. With a clip size of 30 and 100 rounds given, an
        // empty clip takes 30 and 70 go on to the pool; a clip that still holds 5 stays at 5 and
        // all 100 go to the pool.
        if (item->clip[slot] == 0 && !item->weapon->slots[slot].forceReload) {
            int32_t size = info.slot[slot].clipSize;
            int32_t load = size < amount ? size : amount;
            // A negative amount or clip size must not leave a negative clip.
            if (load < 0) {
                load = 0;
            }
            item->clip[slot] = load;
            amount -= load;
            if (amount < 0) {
                amount = 0;
            }
        }
        // Only a positive rest is passed on, so this function can't take rounds away. Rounds left
        // over for a slot without an ammunition type are dropped.
        if (info.slot[slot].ammoType != nullptr && amount > 0) {
            WeaponInventory_AddClamped(WeaponHandler_FindAmmoByType(handler, info.slot[slot].ammoType), amount);
        }
    }
}

// Returns 1 only when the weapon is newly carried. For a weapon already carried it returns 0 and
// changes neither clips nor pools, so a caller that wants to add rounds then has to do so
// separately.
int WeaponHandler_GiveWeapon(WeaponHandler* handler, const char* weaponId, int32_t giveAmmo) {
    WeaponItem* item = WeaponHandler_FindWeapon(handler, weaponId);
    if (item == nullptr || item->weapon == nullptr) {
        return 0;
    }
    bool wasCarried = item->carried != 0;
    item->carried = 1;
    if (wasCarried) {
        return 0;
    }
    WeaponType* weapon = item->weapon;
    // Resets what the item held before. A forceReload slot starts at 1 and is passed over by the
    // clip loading in WeaponHandler_GiveAmmoForWeapon; other slots start at 0, which is what lets
    // that function load them.
    item->clip[0] = weapon->slots[0].forceReload ? 1 : 0;
    item->clip[1] = weapon->slots[1].forceReload ? 1 : 0;
    if (giveAmmo) {
        int32_t amounts[2];
        if (Game_GetMode() == 1) {
            WeaponAmmoInfo info;
            WeaponType_QueryAmmoInfo(weapon, &info);
            for (int32_t slot = 0; slot < 2; slot++) {
                AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, info.slot[slot].ammoType);
                // In this mode the amount covers a full pool plus a full clip: a limit of 90 and a
                // clip of 30 give 120, of which 30 load the clip and 90 fill the pool. Without an
                // ammunition type there is no pool to fill, so the 10000 serves only to load the
                // clip.
                amounts[slot] = info.slot[slot].ammoType != nullptr
                                    ? (pool != nullptr ? pool->limit : 0) + info.slot[slot].clipSize
                                    : 10000;
            }
        } else {
            WeaponType_GetScaledAmmoInfo(weapon, 1.0f, amounts);
        }
        WeaponHandler_GiveAmmoForWeapon(weaponId, handler, amounts[0], amounts[1]);
    }
    // A new weapon never replaces the one in hand; the rest runs only for a holder with nothing
    // held.
    if (handler->active != nullptr) {
        return 1;
    }
    // Weapons of these two categories are carried but not put in hand automatically.
    if (weapon->category == WEAPONCATEGORY_BINOCULARS || weapon->category == WEAPONCATEGORY_THERMOCHEMICAL) {
        return 1;
    }
    // The three fields change together: the pointers serve the running game, while the index is
    // the part that is saved, so it has to name the same item.
    handler->active = item;
    handler->wanted = item;
    handler->activeIndex = WeaponHandler_GetItemIndex(handler, item);
    return 1;
}

WeaponItem* WeaponHandler_SetWeaponAmmo(const char* weaponId, int32_t count, WeaponHandler* handler, int32_t amount0,
                                        int32_t amount1) {
    WeaponItem* item = WeaponHandler_FindWeapon(handler, weaponId);
    if (item == nullptr || item->weapon == nullptr) {
        return nullptr;
    }
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(item->weapon, &info);
    // Rounds above the clip size are dropped, not moved to the pool: a count of 50 with a clip
    // size of 30 loads 30. The pools change only by the two amounts, which may be negative to take
    // rounds out.
    item->clip[0] = count < info.slot[0].clipSize ? count : info.slot[0].clipSize;
    item->clip[1] = 1;
    WeaponInventory_AddClamped(WeaponInventory_SlotPool(handler, item, 0), amount0);
    WeaponInventory_AddClamped(WeaponInventory_SlotPool(handler, item, 1), amount1);
    return item;
}

// Clears the item but keeps it in the list, so the indices of other items stay valid. The
// handler's active, wanted and activeIndex are not touched, even when the weapon taken is the held
// one.
void WeaponHandler_TakeWeapon(const char* weaponId, WeaponHandler* handler, int32_t emptyPools) {
    WeaponType* weapon = WeaponType_GetFromIDText(weaponId);
    if (weapon == nullptr) {
        return;
    }
    WeaponItem* item = nullptr;
    // The match is by weapon definition and ignores whether the item is carried, so the pools can
    // be emptied through a weapon the holder doesn't have.
    LIST_FOREACH(node, &handler->weapons) {
        if (reinterpret_cast<WeaponItem*>(node)->weapon == weapon) {
            item = reinterpret_cast<WeaponItem*>(node);
            break;
        }
    }
    if (item == nullptr) {
        return;
    }
    item->carried = 0;
    item->clip[0] = 0;
    item->clip[1] = 0;
    if (emptyPools) {
        // Pools belong to an ammunition type, not to a weapon, so this also takes the rounds of
        // other weapons that use the same type.
        for (int32_t slot = 0; slot < 2; slot++) {
            AmmoItem* pool = WeaponInventory_SlotPool(handler, item, slot);
            if (pool != nullptr) {
                pool->count = 0;
            }
        }
    }
}

// Uncarried items go through WeaponHandler_TakeWeapon as well, which empties their pools too. A
// pool that no weapon in the list uses keeps its rounds.
void WeaponHandler_TakeAllWeapons(WeaponHandler* handler) {
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (item->weapon != nullptr) {
            WeaponHandler_TakeWeapon(item->weapon->weaponId, handler, 1);
        }
    }
}

AmmoItem* WeaponHandler_AddAmmo(const char* ammoId, WeaponHandler* handler, int32_t amount) {
    AmmoItem* pool = WeaponHandler_FindAmmo(handler, ammoId);
    WeaponInventory_AddClamped(pool, amount);
    return pool;
}

AmmoItem* WeaponHandler_SetAmmoLimit(const char* ammoId, WeaponHandler* handler, int32_t limit) {
    AmmoItem* pool = WeaponHandler_FindAmmo(handler, ammoId);
    if (pool != nullptr) {
        pool->limit = limit;
        // A lowered limit takes effect at once: 80 rounds under a new limit of 50 become 50.
        WeaponInventory_Clamp(pool);
    }
    return pool;
}

// Rounds a slot of the held weapon took from its pool; may go below 0.
void WeaponHandler_UseAmmo(WeaponHandler* handler, int32_t slot, int32_t count) {
    if (handler->active == nullptr || handler->active->weapon == nullptr || slot < 0 || slot > 1) {
        return;
    }
    AmmoItem* pool = WeaponInventory_SlotPool(handler, handler->active, slot);
    if (pool != nullptr) {
        // Not clamped, so the shortfall is kept and set against the next addition: 2 rounds less 5
        // leaves -3, and adding 10 then gives 7.
        pool->count -= count;
    }
}

int WeaponHandler_CanUseWeapon(const char* weaponId, WeaponHandler* handler) {
    WeaponItem* item = WeaponHandler_FindWeapon(handler, weaponId);
    if (item == nullptr || !item->carried || item->weapon == nullptr) {
        return 0;
    }
    if (item->weapon->selectableWhenEmpty) {
        return 1;
    }
    WeaponAmmoInfo info;
    WeaponType_QueryAmmoInfo(item->weapon, &info);
    for (int32_t slot = 0; slot < 2; slot++) {
        // A slot without a fire type object can't fire, so its clip and pool must not make the
        // weapon count as usable.
        if (info.slot[slot].object == nullptr) {
            continue;
        }
        AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, info.slot[slot].ammoType);
        // One usable slot is enough. A slot that spends no rounds per shot needs no ammunition;
        // otherwise an empty clip with 12 rounds in the pool still passes, because the weapon can
        // be reloaded.
        if (info.slot[slot].roundsPerShot == 0 || item->clip[slot] != 0 || (pool != nullptr && pool->count != 0)) {
            return 1;
        }
    }
    return 0;
}

// When several carried weapons share a category, the first in list order is returned.
WeaponItem* WeaponHandler_FindItemByCategory(WeaponHandler* handler, int32_t category) {
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (item->carried && item->weapon != nullptr && item->weapon->category == category) {
            return item;
        }
    }
    return nullptr;
}

// Passing each result back as after steps through a category's carried weapons; null starts at the
// front. The search doesn't wrap round, and it also ends in null when after isn't in the list.
WeaponType* WeaponHandler_FindWeaponByCategory(WeaponHandler* handler, WeaponType* after, int32_t category) {
    bool passed = after == nullptr;
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (!passed) {
            passed = item->weapon == after;
            // Skips the after item itself as well, or the same weapon would be returned again and
            // again.
            continue;
        }
        if (item->carried && item->weapon != nullptr && item->weapon->category == category) {
            return item->weapon;
        }
    }
    return nullptr;
}

// A pool is full at its limit; a limit of -1 always counts as full, a negative count never.
static bool WeaponInventory_PoolFull(const WeaponFireTypeInfo* info, WeaponHandler* handler) {
    AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, info->ammo);
    // The sign has to be tested first: with a limit of -1, a count of -1 would otherwise pass the
    // comparison below.
    if (pool == nullptr || pool->count < 0) {
        return false;
    }
    return pool->count >= pool->limit;
}

int WeaponHandler_IsWeaponFull(WeaponHandler* handler, WeaponType* weapon, int32_t flag, int32_t slotSelector) {
    if (weapon == nullptr) {
        return 0;
    }
    int32_t category = weapon->category;
    // The question is put to whatever weapon of the same category is carried, which need not be
    // the weapon passed in.
    WeaponItem* carried = WeaponHandler_FindItemByCategory(handler, category);
    if (carried == nullptr) {
        return 0;
    }
    WeaponFireTypeInfo info[2];
    WeaponHandler_GetFireTypeInfo(handler, carried, 0, &info[0]);
    WeaponHandler_GetFireTypeInfo(handler, carried, 1, &info[1]);
    bool armOrPrimary = category == WEAPONCATEGORY_SIDEARM || category == WEAPONCATEGORY_PRIMARY;
    // With the flag set, fullness is about ammunition pools; without it, these categories count as
    // full only when the very same weapon is already carried.
    if (armOrPrimary && flag) {
        if (info[0].ammo == nullptr) {
            return 0;
        }
        // With ammunition in the first slot only, slotSelector has no say.
        if (info[1].ammo == nullptr) {
            return WeaponInventory_PoolFull(&info[0], handler) ? 1 : 0;
        }
        if (slotSelector == 0) {
            return WeaponInventory_PoolFull(&info[0], handler) ? 1 : 0;
        }
        if (slotSelector == 1) {
            return WeaponInventory_PoolFull(&info[1], handler) ? 1 : 0;
        }
        // Any selector other than 0 or 1 asks for both pools to be full.
        return WeaponInventory_PoolFull(&info[0], handler) && WeaponInventory_PoolFull(&info[1], handler) ? 1 : 0;
    }
    if (armOrPrimary || category == WEAPONCATEGORY_BINOCULARS) {
        return carried->weapon->id == weapon->id ? 1 : 0;
    }
    if (category >= WEAPONCATEGORY_GRENADE && category <= WEAPONCATEGORY_MEDIPACK) {
        AmmoItem* pool = WeaponHandler_FindAmmoByType(handler, info[0].ammo);
        // Unlike WeaponInventory_PoolFull, this needs at least one round: an unlimited pool with 0
        // rounds would pass 0 >= -1, yet must not count as full.
        return info[0].ammo != nullptr && pool != nullptr && pool->count > 0 && pool->count >= pool->limit ? 1 : 0;
    }
    return 0;
}

/*
WeaponHandler_FormatCategoryText: the HUD line of a category's carried
weapon: its name and, by category, its clip and pools.
*/
void WeaponHandler_FormatCategoryText(int32_t category, WeaponHandler* handler, char* text, size_t size) {
    if (text == nullptr || size == 0) {
        return;
    }
    WeaponItem* item = WeaponHandler_FindItemByCategory(handler, category);
    if (item == nullptr) {
        std::snprintf(text, size, " - ");
        return;
    }
    char key[300];
    std::snprintf(key, sizeof(key), "weapons/strings/%s", item->weapon->weaponName);
    const char* name = Language_GetText(key);
    WeaponFireTypeInfo info0, info1;
    WeaponHandler_GetFireTypeInfo(handler, item, 0, &info0);
    WeaponHandler_GetFireTypeInfo(handler, item, 1, &info1);
    int32_t c0 = info0.clip, p0 = info0.pool, p1 = info1.pool;
    switch (category) {
        case 0: std::snprintf(text, size, "?NO CATEGORY"); return;
        case 1:
        case 12: std::snprintf(text, size, "%s", name); return;
        case 2:
        case 3:
            if (info0.ammo == nullptr) {
                std::snprintf(text, size, "?NO AMMO TYPE");
            } else if (info1.ammo != nullptr) {
                // Reads as name, clip/pool of the first slot, then the second slot's pool, for
                // example "name (30/90) (3)". The second slot's clip isn't shown.
                std::snprintf(text, size, "%s (%d/%d) (%d)", name, c0, p0, p1);
            } else {
                std::snprintf(text, size, "%s (%d/%d)", name, c0, p0);
            }
            return;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            if (info0.ammo == nullptr) {
                std::snprintf(text, size, "?NO AMMO TYPE");
            } else if (p0 > 0) {
                // These categories show the pool alone, without the clip.
                std::snprintf(text, size, "%s (%d)", name, p0);
            } else if (category == 8) {
                // Category 8 keeps its name on the line when it runs out, while the others fall
                // back to the text used when nothing is carried.
                std::snprintf(text, size, "%s -", name);
            } else {
                std::snprintf(text, size, " - ");
            }
            return;
        default: std::snprintf(text, size, "?UNKNOWN CATEGORY"); return;
    }
}

float WeaponHandler_GetSpeedModifier(WeaponHandler* handler) {
    if (handler == nullptr) {
        return 0.0f;
    }
    float sum = 0.0f;
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (item->carried && item->weapon != nullptr) {
            // The held weapon counts in full and each other carried one by half: modifiers of -0.1
            // held and -0.2 carried give -0.1 - 0.1 = -0.2. The result is a sum, so it is 0 with
            // nothing carried.
            float factor = item == handler->active ? 1.0f : 0.5f;
            sum += item->weapon->movementSpeedModifier * factor;
        }
    }
    return sum;
}

void WeaponHandler_RefillAll(WeaponHandler* handler) {
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (item->weapon == nullptr) {
            continue;
        }
        WeaponAmmoInfo info;
        WeaponType_QueryAmmoInfo(item->weapon, &info);
        item->carried = 1;
        item->clip[0] = info.slot[0].clipSize;
        item->clip[1] = info.slot[1].clipSize;
    }
    LIST_FOREACH(node, &handler->ammo) {
        AmmoItem* pool = reinterpret_cast<AmmoItem*>(node);
        // The limit isn't applied here: 90 rounds under a limit of 100 become 190, and stay so
        // until a later clamped addition or a new limit cuts them back.
        int64_t sum = int64_t(pool->count) + 100;
        pool->count = sum > INT32_MAX ? INT32_MAX : int32_t(sum);
    }
}

void WeaponHandler_Clear(WeaponHandler* handler) {
    // With nothing held, no sight may stay up: a zoomed holder emptied (on
    // death, at a gun's mount) leaves zoom and its overlay goes.
    WeaponHandler_PutAway(handler, nullptr);
    WeaponHandler_SetZoom(handler, 0);
    // Cleared only after WeaponHandler_PutAway, which has to find the held weapon to tell its fire
    // types that it leaves the hand.
    handler->active = nullptr;
    handler->wanted = nullptr;
    // Nothing held: a save made now loads with nothing in hand (the index
    // names no item), not with the first item of the list.
    handler->activeIndex = -1;
    // Items and pool limits stay; only the carried marks, clips and counts are reset, so the
    // handler can be filled again by giving weapons.
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        item->carried = 0;
        item->clip[0] = 0;
        item->clip[1] = 0;
    }
    LIST_FOREACH(node, &handler->ammo) {
        reinterpret_cast<AmmoItem*>(node)->count = 0;
    }
}

void Weapon_ListCarriedWeapons(WeaponHandler* handler) {
    DebugConsole_Printf("Weapon_ListCarriedWeapons\n");
    LIST_FOREACH(node, &handler->weapons) {
        WeaponItem* item = reinterpret_cast<WeaponItem*>(node);
        if (!item->carried || item->weapon == nullptr) {
            continue;
        }
        DebugConsole_Printf("Carrying: %s\n", item->weapon->weaponId);
        // Names the ammunition type per slot without its count; a weapon whose two slots share a
        // type lists it twice.
        for (int32_t slot = 0; slot < 2; slot++) {
            AmmoType* ammo = WeaponType_GetFireTypeAmmoType(item->weapon, slot);
            if (ammo != nullptr) {
                DebugConsole_Printf("---------Ammo: %s\n", ammo->ammoId);
            }
        }
    }
}
