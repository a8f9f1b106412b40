// Shared by the AI benchmarks that step soldiers with bodies: a private folder
// holding the sample weapons, the "common" package (the bodies), the "world"
// package (the slab) and what the benchmark adds, the program started
// through its own start-up lists with the weapon and ammunition definitions,
// the soldiers' AI settings for the default profile (as a mission has them),
// both packages, the flow clock and a cube world; riflemen with brains; and
// mission 6's hall to put them in, stepped and freed as a level is.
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
#include "engine_start.h"
#include "game/game.h"
#include "humans/humansoldier.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "ai/graph.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "humans/humanaiconfig.h"
#include "menus/config.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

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
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    File_RegisterAlias("MISSION:", "LOCAL:");
    w.definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(w.definitions);
    WeaponType_LoadDefinitions(w.definitions);
    // Views, accuracy and hit points come from the settings at the profile's difficulty.
    Config_SetDefaults();
    HumanAIConfig_LoadSettings(w.definitions);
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
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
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

// Mission 6's navigation graph, copied into the folder for Hall.
inline void CopyMission6Graph() {
    std::filesystem::create_directories("graphs");
    std::filesystem::copy_file(std::filesystem::path(TV_SOURCE_DIR) / "data/missions/m06/graphs/graph6.dat",
                               "graphs/graph6.dat");
}

/*
Hall: mission 6's hall under `level`: six 10 m slabs from 15 to 45 m east
and 15 to 35 m north (the floor's top at z 0), a slab of its own 150 m east,
and the hall's graph (CopyMission6Graph) under the level id `graphId`.
*/
inline void Hall(QTask* level, int graphId) {
    const Vec3d floors[] = {{81920.0, 81920.0, -1024.0},  {81920.0, 122880.0, -1024.0}, {122880.0, 81920.0, -1024.0},
                            {122880.0, 122880.0, -1024.0}, {163840.0, 81920.0, -1024.0}, {163840.0, 122880.0, -1024.0},
                            {688128.0, 98304.0, -1024.0}};
    for (const Vec3d& at : floors) {
        ModelObjCreateRecord slab{};
        slab.modelName = "slab";
        slab.world = Get().world;
        slab.position = at;
        Matrix_SetIdentity(&slab.orientation);
        Matrix_SetIdentity(&slab.relativeOrientation);
        slab.attachId = -1;
        Task_Create(RigidDynCubeObj_GetTypeID(), level, &slab);
    }
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), level, nullptr));
    LevelQTaskID_Define(&graph->task, graphId);
    Graph_LoadFile("graphs/graph6.dat", graph);
}

// One step of the level, as the game runs it.
inline void Step(QTask* level) {
    Task_RunChildren(level);
    RunDelayed_Flush();
    Get().step++;
}

// The level out of the detection list and the world, then deleted with its ids.
inline void FreeLevel(QTask* level) {
    QTaskList* list = AIDetection_TaskList;
    while (list != nullptr && list->count > 0) AIDetection_RemoveTask(list->items[list->count - 1]);
    DynCubeObjRemoveData rem{Get().world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    Task_Delete(level);
    LevelQTaskID_ClearDeletedDefined();
}

}  // namespace benchaiworld
