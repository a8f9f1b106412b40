// AI scripts: one step's script runs of 64 soldiers' brains, each run
// answering a queued gunshot as mission 5's soldiers do: it reads the
// event's code, distance and direction, its script values and a random
// value, sets a view and a configuration value and queues its actions (the
// action natives of the movement and reaction groups where they are
// registered); the queued actions are installed and then cleared again.
// Read as a share of the 33 ms step. Reference: the same 64 runs of a
// script that does nothing. The program starts through its own start-up
// lists in a private folder holding mission 5's navigation graph.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_start.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aimoveactions.h"
#include "ai/aireactionactions.h"
#include "ai/actionstack.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game_folder.h"
#include "game/game.h"
#include "humans/humansoldier.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHAISCRIPT_COUNT = 64;
constexpr int BENCHAISCRIPT_GRAPH_ID = 5;
constexpr int BENCHAISCRIPT_FIRST_ID = 2000;
constexpr double BENCHAISCRIPT_STEPS_PER_SECOND = 30.0;

// What a soldier's script does with a gunshot.
constexpr const char* BENCHAISCRIPT_DECIDING =
    "if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT) {\n"
    "    AIFunction_SetScriptRealValue(0, AIFunction_GetEventDistance());\n"
    "    AIFunction_SetScriptIntegerValue(1, AIFunction_IsEventBehind() + AIFunction_GetScriptIntegerValue(1));\n"
    "    AIFunction_SetViewAlpha(20 + AIFunction_GetRandomValue(10));\n"
    "    AIFunction_SetAccuracyMedRange(25);\n"
    "    AIFunction_UseCombatView();\n"
    "    AIAction_MoveToEvent(1, AIACTIONFLAG_NONE);\n"
    "    AIAction_LookAround(AILOOKAROUND_PATTERN_180_CLOCKWISE, AIACTIONFLAG_NONE);\n"
    "}\n";

std::filesystem::path benchaiscript_oldDir, benchaiscript_dir;
CubeWorld* benchaiscript_world;

void BenchAIScript_Start() {
    benchaiscript_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_aiscript_XXXXXX";
    benchaiscript_dir = mkdtemp(pattern);
    std::filesystem::create_directories(benchaiscript_dir / "graphs");
    std::filesystem::create_directories(benchaiscript_dir / "AI");
    std::filesystem::copy_file(std::filesystem::path(TV_SOURCE_DIR) / "data/missions/m05/graphs/graph5.dat",
                               benchaiscript_dir / "graphs/graph5.dat");
    std::filesystem::current_path(benchaiscript_dir);
    tv::ProvideWeaponsArchive(".");
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    File_RegisterAlias("MISSION:", "LOCAL:");
    benchaiscript_world = CubeWorld_Create(64);
    Game_SetCurrentWorld(benchaiscript_world);
}

void BenchAIScript_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchaiscript_world);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchaiscript_oldDir);
    std::filesystem::remove_all(benchaiscript_dir);
}

// The level: the graph and 64 soldiers on its nodes, each brain with the script.
QTask* BenchAIScript_Level(const char* script, std::vector<HumanAI*>* brains) {
    QTask* level = Level_Create(nullptr);
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), level, nullptr));
    LevelQTaskID_Define(&graph->task, BENCHAISCRIPT_GRAPH_ID);
    Graph_LoadFile("graphs/graph5.dat", graph);
    for (int i = 0; i < BENCHAISCRIPT_COUNT; i++) {
        const int id = BENCHAISCRIPT_FIRST_ID + i;
        std::ofstream("AI/" + std::to_string(id) + ".qsc") << script;
        QTask* task = Task_Create(HumanSoldier_GetTypeID(), level, nullptr);
        Human* h = reinterpret_cast<Human*>(task);
        h->Position = Vec3d{65536.0 + 16384.0 * (i % 6), 65536.0 + 16384.0 * ((i / 6) % 5), 0.0};
        h->bone.model.base.obj.position = h->Position;
        h->Team = 1;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->isInWorld = 1;
        QTask* brain = Task_Create(HumanAI_GetTypeID(), task, nullptr);
        LevelQTaskID_Define(brain, id);
        HumanAI* ai = HumanAI_FromTask(brain);
        ai->graphID = BENCHAISCRIPT_GRAPH_ID;
        Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
        ai->FirstUpdate = 1;
        ai->tEyePosition = Vec3d{h->Position.x, h->Position.y, 6758.4};
        Matrix_SetIdentity(&ai->tEyeOrientation);
        HumanAI_SetCurrentNode(ai, i % 30);
        HumanAI_SetEventPriority(ai, AIEVENT_GUNSHOT);
        brains->push_back(ai);
    }
    return level;
}

void BenchAIScript_FreeLevel(QTask* level) {
    for (int i = 0; i < BENCHAISCRIPT_COUNT; i++) LevelQTaskID_ClearDefinedFlag(BENCHAISCRIPT_FIRST_ID + i);
    LevelQTaskID_ClearDefinedFlag(BENCHAISCRIPT_GRAPH_ID);
    Task_Delete(level);
}

// One step: each brain hears the shot, runs its script for it, and its actions go again.
void BenchAIScript_Step(const std::vector<HumanAI*>& brains) {
    static const Vec3d shot{106496.0, 81920.0, 4096.0};
    for (HumanAI* ai : brains) {
        AIEvent e{};
        e.type = AIEVENT_GUNSHOT;
        e.position = &shot;
        if (HumanAIQueuedEvent* entry = HumanAI_QueueEvent(ai, &e)) {
            List_AddTail(&entry->link, &ai->events.queues[AIEVENT_GUNSHOT]);
        }
        HumanAI_RunEventScript(ai, AIEVENT_GUNSHOT, 0);
        HumanAI_DropEvents(ai, AIEVENT_GUNSHOT);
        HumanAI_ClearAllActions(ai);
    }
}

void BenchAIScript_Run(benchmark::State& state, const char* script) {
    std::vector<HumanAI*> brains;
    QTask* level = BenchAIScript_Level(script, &brains);
    for (auto _ : state) BenchAIScript_Step(brains);
    state.SetItemsProcessed(state.iterations() * BENCHAISCRIPT_COUNT);
    // The share of the 33 ms step that the 64 runs take, in per cent.
    state.counters["step_share_pct"] =
        benchmark::Counter(1.0 / (BENCHAISCRIPT_STEPS_PER_SECOND * 100.0),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BenchAIScript_FreeLevel(level);
}

// 64 script runs that read the event, set values and queue actions.
void BM_AIScriptGunshotRuns(benchmark::State& state) { BenchAIScript_Run(state, BENCHAISCRIPT_DECIDING); }
BENCHMARK(BM_AIScriptGunshotRuns)->Unit(benchmark::kMicrosecond);

// Reference: the same 64 runs of a script without natives.
void BM_AIScriptEmptyRuns(benchmark::State& state) { BenchAIScript_Run(state, "0;\n"); }
BENCHMARK(BM_AIScriptEmptyRuns)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    BenchAIScript_Start();
    const bool passed = tv::BenchStart_RunSpecified();
    BenchAIScript_Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
