// Shared by the AI benchmarks that step soldiers with bodies: a private folder
// holding the sample weapons, the "common" package (the bodies), the "world"
// package (the slab) and what the benchmark adds, the program started
// through its own start-up lists with the weapon and ammunition definitions,
// both packages, the flow clock and a cube world; and riflemen with brains.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "game/game.h"
#include "humans/humansoldier.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

namespace benchaiworld {

struct World {
    std::filesystem::path oldDir, dir;
    MTPFile* common = nullptr;
    MTPFile* worldPackage = nullptr;
    CubeWorld* world = nullptr;
    QTask* definitions = nullptr;
    int32_t step = 0;
    uint32_t offset = 0;
};

inline World& Get() {
    static World world;
    return world;
}

// The folder (named from `prefix`), made the working folder, and the program in it.
inline void Start(const char* prefix) {
    World& w = Get();
    w.oldDir = std::filesystem::current_path();
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    w.dir = mkdtemp(pattern.data());
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "levels/world"}) {
        std::filesystem::create_directories((w.dir / folder).parent_path());
        std::filesystem::copy(data / folder, w.dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::create_directories(w.dir / "AI");
    std::filesystem::current_path(w.dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_StartProfile(APP_PROFILE_TOOL);
    File_RegisterAlias("MISSION:", "LOCAL:");
    w.definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(w.definitions);
    WeaponType_LoadDefinitions(w.definitions);
    MTP_SetPathPrefix("LOCAL:common/");
    w.common = MTP_Load("common");
    MTP_SetPathPrefix("LOCAL:levels/world/");
    w.worldPackage = MTP_Load("world");
    FlowClock_Attach(&w.step, &w.offset);
    w.world = CubeWorld_Create(256);
    Game_SetCurrentWorld(w.world);
}

inline void Stop() {
    World& w = Get();
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(w.world);
    FlowClock_Attach(nullptr, nullptr);
    if (w.worldPackage != nullptr) MTP_Free(w.worldPackage);
    if (w.common != nullptr) MTP_Free(w.common);
    Task_Delete(w.definitions);
    App_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(w.oldDir);
    std::filesystem::remove_all(w.dir);
}

// A rifleman at a point with a brain on a graph (a level id, and so its AI
// script "AI/<id>.qsc", when brainId is 0 or more), in the detection list.
inline HumanSoldier* Soldier(QTask* parent, const Vec3d& at, float gamma, int32_t team, int brainId, int graphId) {
    QTask* task = Task_Create(HumanSoldier_GetTypeID(), parent, nullptr);
    Human* h = reinterpret_cast<Human*>(task);
    std::snprintf(h->Model, sizeof(h->Model), "%s", "rsg_1");
    h->Position = at;
    h->Gamma = gamma;
    h->Team = team;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    h->damage.maxDamage = 1.0e30f;
    h->isInWorld = 1;
    QTask* brain = Task_Create(HumanAI_GetTypeID(), task, nullptr);
    if (brainId >= 0) LevelQTaskID_Define(brain, brainId);
    HumanAI_FromTask(brain)->graphID = graphId;
    Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEvent(brain, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
    WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
    WeaponHandler_Activate(h->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
    AIDetection_AddTask(task);
    return reinterpret_cast<HumanSoldier*>(task);
}

}  // namespace benchaiworld
