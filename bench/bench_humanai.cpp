// AI: one simulation step of 64 AI soldiers whose brains decide: each has
// its AI script and the navigation graph, turns its head, chooses its view,
// runs its events and actions and looks through its detector at the others
// and at 8 soldiers of the other team, and hands its control record to its
// body, to be read as a share of the 33 ms step. The counter
// allocs_per_step is the engine allocations a step makes (0 wanted).
// Reference: the same 64 soldiers with brains that only hand over a
// driver's zero channels. The program starts through its own start-up
// lists in a private folder holding the sample weapons, the "common"
// package (the bodies) and the "world" package (the slab).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_start.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aidetection.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "humans/humansoldier.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "bench_aiworld.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

namespace {

constexpr int BENCHHUMANAI_COUNT = 64;
constexpr int BENCHHUMANAI_ENEMIES = 8;
constexpr int BENCHHUMANAI_GRAPH_ID = 900;
constexpr int BENCHHUMANAI_FIRST_BRAIN_ID = 1000;
constexpr double BENCHHUMANAI_FLOOR_TOP = 101024.0;
constexpr double BENCHHUMANAI_STEPS_PER_SECOND = 30.0;

void BenchHumanAI_Start() {
    benchaiworld::Start("tv_bench_humanai");
    // Every brain's AI script: it marks its run (the script natives are not there yet).
    for (int i = 0; i < BENCHHUMANAI_COUNT; i++) {
        std::ofstream("AI/" + std::to_string(BENCHHUMANAI_FIRST_BRAIN_ID + i) + ".qsc") << "HumanAI_nEvent = " << i
                                                                                         << ";\n";
    }
}

// A soldier on the slab with a rifle and a brain (a level id when it decides).
HumanSoldier* BenchHumanAI_Soldier(QTask* parent, double x, double y, float gamma, int32_t team, int brainId) {
    return benchaiworld::Soldier(parent, Vec3d{x, y, BENCHHUMANAI_FLOOR_TOP}, gamma, team, brainId,
                                 BENCHHUMANAI_GRAPH_ID);
}

// The slab, a graph of a node every 2 m over it, 64 deciding soldiers of team 1
// on a 1.2 m grid facing about, and 8 of team 0 along one edge.
QTask* BenchHumanAI_Level(bool deciding, std::vector<HumanSoldier*>* soldiers) {
    QTask* level = Level_Create(nullptr);
    ModelObjCreateRecord slab{};
    slab.modelName = "slab";
    slab.world = benchaiworld::Get().world;
    slab.position = Vec3d{100000.0, 100000.0, 100000.0};
    Matrix_SetIdentity(&slab.orientation);
    Matrix_SetIdentity(&slab.relativeOrientation);
    slab.attachId = -1;
    Task_Create(RigidDynCubeObj_GetTypeID(), level, &slab);
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), level, nullptr));
    LevelQTaskID_Define(&graph->task, BENCHHUMANAI_GRAPH_ID);
    for (int i = 0; i < 25; i++) {
        Vec3d p{84000.0 + 8192.0 * (i % 5), 84000.0 + 8192.0 * (i / 5), BENCHHUMANAI_FLOOR_TOP};
        Graph_CreateNode("", graph, i, &p, 0.0f, 1.0f, nullptr, 0.0f, 0);
    }
    for (int i = 0; i < BENCHHUMANAI_COUNT; i++) {
        const int brainId = deciding ? BENCHHUMANAI_FIRST_BRAIN_ID + i : -1;
        soldiers->push_back(BenchHumanAI_Soldier(level, 82000.0 + 4915.2 * (i % 8), 82000.0 + 4915.2 * (i / 8),
                                                 0.7f * float(i), HUMAN_TEAM_BAD, brainId));
    }
    for (int i = 0; i < BENCHHUMANAI_ENEMIES; i++) {
        BenchHumanAI_Soldier(level, 82000.0 + 4915.2 * i, 121000.0, 3.1415927f, 0, -1);
    }
    return level;
}

void BenchHumanAI_FreeLevel(QTask* level) {
    QTaskList* list = AIDetection_TaskList;
    while (list != nullptr && list->count > 0) AIDetection_RemoveTask(list->items[list->count - 1]);
    DynCubeObjRemoveData rem{benchaiworld::Get().world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    for (int i = 0; i < BENCHHUMANAI_COUNT; i++) LevelQTaskID_ClearDefinedFlag(BENCHHUMANAI_FIRST_BRAIN_ID + i);
    LevelQTaskID_ClearDefinedFlag(BENCHHUMANAI_GRAPH_ID);
    Task_Delete(level);
}

// One step; a brain that does not decide hands over zero channels.
void BenchHumanAI_Step(QTask* level, const std::vector<HumanSoldier*>& soldiers, bool deciding) {
    if (!deciding) {
        static const float idle[HUMANAI_CHANNELS] = {};
        for (HumanSoldier* s : soldiers) HumanAI_SetChannels(HumanAI_FromTask(s->human.pHumanAI), idle);
    }
    Task_RunChildren(level);
    RunDelayed_Flush();
    benchaiworld::Get().step++;
}

void BenchHumanAI_Run(benchmark::State& state, bool deciding) {
    std::vector<HumanSoldier*> soldiers;
    QTask* level = BenchHumanAI_Level(deciding, &soldiers);
    for (int i = 0; i < 30; i++) BenchHumanAI_Step(level, soldiers, deciding);  // first updates, settling
    const uint64_t allocs = Mem_GetAllocCount();
    for (auto _ : state) BenchHumanAI_Step(level, soldiers, deciding);
    const double steps = double(state.iterations());
    state.counters["allocs_per_step"] = steps > 0.0 ? double(Mem_GetAllocCount() - allocs) / steps : 0.0;
    state.SetItemsProcessed(state.iterations() * BENCHHUMANAI_COUNT);
    // The share of the 33 ms step one step of the 64 takes, in per cent.
    state.counters["step_share_pct"] =
        benchmark::Counter(1.0 / (BENCHHUMANAI_STEPS_PER_SECOND * 100.0),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BenchHumanAI_FreeLevel(level);
}

// 64 deciding brains with their soldiers.
void BM_HumanAIStep(benchmark::State& state) { BenchHumanAI_Run(state, true); }
BENCHMARK(BM_HumanAIStep)->Unit(benchmark::kMicrosecond);

// Reference: the same soldiers, their brains handing over a driver's zeros.
void BM_DrivenSoldiersStep(benchmark::State& state) { BenchHumanAI_Run(state, false); }
BENCHMARK(BM_DrivenSoldiersStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    BenchHumanAI_Start();
    const bool passed = tv::BenchStart_RunSpecified();
    benchaiworld::Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
