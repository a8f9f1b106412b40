// A player alone in an empty world, for the benchmarks of what the player
// does by himself: a scratch game folder with copies of the sample data's
// parts he needs, the ammunition and weapon definitions, the common package,
// a cube world with its level, and the local player ("velko_1") at a given
// place carrying the given weapons, the first one in hand. The engine itself
// comes up through the program's start-up profile, which the benchmark starts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "game/game.h"
#include "humans/humanplayer.h"
#include "menu_setup.h"
#include "menus/actionmenu.h"
#include "menus/statusscreen.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

namespace tv {

// Makes a fresh game folder /tmp/PREFIX_XXXXXX the current folder, with copies
// of the named parts of the sample data ("weapons", "screens/game/status").
// The folder, or an empty path when it could not be made.
inline std::filesystem::path BenchPlayerWorld_EnterFolder(const char* prefix, std::initializer_list<const char*> parts) {
    const std::filesystem::path folder = MenuSetup_EnterScratchFolder(prefix);
    if (folder.empty()) {
        return folder;
    }
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* part : parts) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
    return folder;
}

struct BenchPlayerWorld {
    QTask* definitions = nullptr;
    MTPFile* common = nullptr;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    HumanPlayer* player = nullptr;
    int32_t step = 0;  // the flow's step counter as the world reads it; the benchmark moves it on
    uint32_t offset = 0;

    // Loads the definitions and the package, makes the world, the level and the
    // player. True when the player stands there as the local player.
    bool Build(const Vec3d& at, std::initializer_list<const char*> weapons) {
        definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(definitions);
        WeaponType_LoadDefinitions(definitions);
        MTP_SetPathPrefix("LOCAL:common/");
        common = MTP_Load("common");
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(256);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        player = reinterpret_cast<HumanPlayer*>(Task_Create(HumanPlayer_GetTypeID(), level, nullptr));
        Human* h = &player->human;
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = at;
        Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 100.0f;
        WeaponHandler* handler = h->pWeaponHandler;
        if (handler == nullptr) {
            return false;
        }
        for (const char* weapon : weapons) {
            WeaponHandler_GiveWeapon(handler, weapon, 1);
        }
        if (weapons.size() > 0) {
            WeaponHandler_Activate(handler, *weapons.begin(), 0);
        }
        return HumanPlayer_GetLocal() == player;
    }

    // Frees what Build made, the level (and the player with it) first.
    void Free() {
        if (level != nullptr) Task_Delete(level);
        level = nullptr;
        player = nullptr;
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        world = nullptr;
        FlowClock_Attach(nullptr, nullptr);
        if (common != nullptr) MTP_Free(common);
        common = nullptr;
        if (definitions != nullptr) Task_Delete(definitions);
        definitions = nullptr;
    }
};

}  // namespace tv
