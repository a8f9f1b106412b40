// Sub-levels: a level part of 1,000 trigger boxes in an object file of its
// own, applied twice (the editor's apply after a change: the first subtree
// is deleted and the file runs again), in ms.
//
// - BM_SubLevelApplyTwice1000: both applies of one SubLevel naming the file.
// - BM_ObjectFileLoadTwice1000Reference: the same file loaded twice straight
//   under the level with Task_LoadObjectFile, deleting the first copy between
//   (what the sub-level does, without it).
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/pending.h"
#include "objects/sublevel.h"
#include "player_world.h"
#include "script/objectfile_load.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHSUB_OBJECTS = 1000;
constexpr double BENCHSUB_METRE = 4096.0;
constexpr int BENCHSUB_WORLD_NODES = 3500;

struct BenchSub {
    std::filesystem::path oldDir, dir;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;
    BenchSub() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_sublevel", {"weapons", "common", "material"});
        if (dir.empty()) return;
        App_StartProfile(APP_PROFILE_TOOL);
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(BENCHSUB_WORLD_NODES);
        Game_SetCurrentWorld(world);
        // 1,000 boxes of 2 m on a 40 x 25 grid 3 m apart, each asking for humans.
        std::ofstream out("part.qsc", std::ios::binary);
        out << "Task_DeclareParameters(\"AreaActivate\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
               "\"Dimensions\", \"Real32x3\", \"Criteria\", \"VarString\");\n";
        for (int i = 0; i < BENCHSUB_OBJECTS; i++) {
            char line[256];
            std::snprintf(line, sizeof(line),
                          "Task_New(-1, \"AreaActivate\", \"\", %.1f, %.1f, 4096, 0, 0, 0, 8192, 8192, 8192, "
                          "\"CRITERIA_HUMAN\");\n",
                          3.0 * BENCHSUB_METRE * (i % 40), 3.0 * BENCHSUB_METRE * (i / 40));
            out << line;
        }
        out.close();
        level = Level_Create(nullptr);
        ok = level != nullptr;
    }
    ~BenchSub() {
        if (level != nullptr) Task_Delete(level);
        LevelQTaskID_ClearAllDefined();
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        FlowClock_Attach(nullptr, nullptr);
        App_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

BenchSub& BenchSub_Get() {
    static BenchSub bench;
    return bench;
}

int BenchSub_Children(QTask* task) {
    int n = 0;
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) n++;
    return n;
}

void BM_SubLevelApplyTwice1000(benchmark::State& state) {
    BenchSub& bench = BenchSub_Get();
    if (!bench.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    QTask* sub = Task_Create(SubLevel_GetTypeID(), bench.level, nullptr);
    std::snprintf(SubLevel_FromTask(sub)->fileName, SUBLEVEL_FILENAME_SIZE, "%s", "part.qsc");
    for (auto _ : state) {
        Task_SendEvent(sub, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEvent(sub, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    if (BenchSub_Children(sub) != BENCHSUB_OBJECTS) state.SkipWithError("the sub-level did not hold one copy");
    Task_Delete(sub);
    state.SetItemsProcessed(state.iterations() * 2 * BENCHSUB_OBJECTS);
}

void BM_ObjectFileLoadTwice1000Reference(benchmark::State& state) {
    BenchSub& bench = BenchSub_Get();
    if (!bench.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    QTask* holder = Task_Create(QTask_GetTypeID(), bench.level, nullptr);
    for (auto _ : state) {
        Task_DeleteChildren(holder);
        Task_LoadObjectFile("part.qsc", holder, 0);
        Task_DeleteChildren(holder);
        Task_LoadObjectFile("part.qsc", holder, 0);
    }
    if (BenchSub_Children(holder) != BENCHSUB_OBJECTS) state.SkipWithError("the file did not load");
    Task_Delete(holder);
    state.SetItemsProcessed(state.iterations() * 2 * BENCHSUB_OBJECTS);
}

}  // namespace

BENCHMARK(BM_SubLevelApplyTwice1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectFileLoadTwice1000Reference)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
