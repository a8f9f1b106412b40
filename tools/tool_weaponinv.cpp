// tessavoor-tool weapons: the inventory options. They run in order on a
// handler without holder, which then prints each pool, the carried list and
// the HUD text of every category, and with --state writes its saved state.
//
//   --give ID       give the weapon with its ammunition (WeaponHandler_GiveWeapon)
//   --ammo ID,N     add N rounds to the pool of ammunition ID (negative removes)
//   --limit ID,N    set the pool's limit (-1: none)
//   --take ID       take the weapon and empty its pools
//   --refill        every weapon carried with full clips, every pool + 100
//   --clear         nothing carried, every pool 0
//   --state OUT.qsc write the handler's saved state
//
// Output, one fact per line:
//   pool AMMO_ID COUNT LIMIT
//   Weapon_ListCarriedWeapons / Carrying: WEAPON_ID / ---------Ammo: AMMO_ID
//   category N TEXT
//   state OUT.qsc
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/levelid.h"
#include "core/qtask.h"
#include "core/serialize.h"
#include "script/debugconsole.h"
#include "tools/tool.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

// The level id the handler's saved state is anchored to.
static constexpr int TOOLWEAPONS_STATE_ID = 1;

// Splits "ID,N" into the id text and a whole number; false when malformed.
static bool ToolWeapons_SplitPair(const char* text, std::string* id, int* value) {
    const char* comma = std::strrchr(text, ',');
    if (comma == nullptr || comma == text) {
        return false;
    }
    id->assign(text, size_t(comma - text));
    return Tool_ParseInt(comma + 1, -1000000000, 1000000000, value);
}

bool ToolWeapons_ParseInventoryOption(int argc, char** argv, int* index, std::vector<ToolWeaponOp>* ops,
                                      const char** statePath) {
    const char* option = argv[*index];
    bool takesValue = std::strcmp(option, "--give") == 0 || std::strcmp(option, "--ammo") == 0 ||
                      std::strcmp(option, "--limit") == 0 || std::strcmp(option, "--take") == 0 ||
                      std::strcmp(option, "--state") == 0;
    if (std::strcmp(option, "--refill") == 0 || std::strcmp(option, "--clear") == 0) {
        ops->push_back({option + 2, std::string(), 0});
        return true;
    }
    if (!takesValue) {
        return false;
    }
    if (*index + 1 >= argc) {
        std::fprintf(stderr, "weapons: %s needs a value\n", option);
        ops->push_back({"error", std::string(), 0});
        return true;
    }
    const char* value = argv[++*index];
    if (std::strcmp(option, "--state") == 0) {
        *statePath = value;
        return true;
    }
    ToolWeaponOp op = {option + 2, value, 0};
    if (std::strcmp(option, "--ammo") == 0 || std::strcmp(option, "--limit") == 0) {
        if (!ToolWeapons_SplitPair(value, &op.id, &op.value)) {
            std::fprintf(stderr, "weapons: %s takes ID,N, not '%s'\n", option, value);
            op.kind = "error";
        }
    }
    ops->push_back(op);
    return true;
}

static void ToolWeapons_ConsoleLine(const char* text, void*) { std::fputs(text, stdout); }

int ToolWeapons_RunInventory(const std::vector<ToolWeaponOp>& ops, const char* statePath) {
    for (const ToolWeaponOp& op : ops) {
        if (op.kind == "error") {
            return 1;
        }
    }
    WeaponHandler* handler = WeaponHandler_Create(nullptr, 0);
    int status = 0;
    for (const ToolWeaponOp& op : ops) {
        if (op.kind == "give" || op.kind == "take") {
            if (WeaponHandler_FindWeapon(handler, op.id.c_str()) == nullptr) {
                std::fprintf(stderr, "weapons: --%s: no weapon '%s'\n", op.kind.c_str(), op.id.c_str());
                status = 1;
                break;
            }
            if (op.kind == "give") {
                WeaponHandler_GiveWeapon(handler, op.id.c_str(), 1);
            } else {
                WeaponHandler_TakeWeapon(op.id.c_str(), handler, 1);
            }
        } else if (op.kind == "ammo" || op.kind == "limit") {
            AmmoItem* pool = op.kind == "ammo" ? WeaponHandler_AddAmmo(op.id.c_str(), handler, op.value)
                                               : WeaponHandler_SetAmmoLimit(op.id.c_str(), handler, op.value);
            if (pool == nullptr) {
                std::fprintf(stderr, "weapons: --%s: no ammunition '%s'\n", op.kind.c_str(), op.id.c_str());
                status = 1;
                break;
            }
        } else if (op.kind == "refill") {
            WeaponHandler_RefillAll(handler);
        } else if (op.kind == "clear") {
            WeaponHandler_Clear(handler);
        }
    }
    if (status == 0) {
        LIST_FOREACH(node, &handler->ammo) {
            AmmoItem* pool = reinterpret_cast<AmmoItem*>(node);
            std::printf("pool %s %d %d\n", pool->ammo != nullptr ? pool->ammo->ammoId : "?", pool->count, pool->limit);
        }
        std::fflush(stdout);
        DebugConsole_SetOutputCallback(ToolWeapons_ConsoleLine, nullptr);
        Weapon_ListCarriedWeapons(handler);
        DebugConsole_ClearOutputCallback();
        for (int32_t category = WEAPONCATEGORY_NONE; category <= WEAPONCATEGORY_BINOCULARS; category++) {
            char text[256];
            WeaponHandler_FormatCategoryText(category, handler, text, sizeof(text));
            std::printf("category %d %s\n", category, text);
        }
        if (statePath != nullptr) {
            LevelQTaskID_Define(&handler->header, TOOLWEAPONS_STATE_ID);
            if (Serialize_Serialize(statePath, &handler->header) != 1) {
                std::fprintf(stderr, "weapons: %s\n", Serialize_GetSaveError());
                status = 1;
            } else {
                std::printf("state %s\n", statePath);
            }
            LevelQTaskID_ClearDefined(&handler->header);
        }
    }
    Task_Delete(&handler->header);
    std::fflush(stdout);
    return status;
}
