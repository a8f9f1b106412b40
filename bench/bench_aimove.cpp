// AI movement: one step of the actions of 64 AI soldiers that patrol a
// navigation graph (a node every 2 m over 40 x 40 m, each node linked to its
// four neighbours), each between two nodes far apart, so that every step
// follows routes entry by entry, reserves and releases nodes and now and
// then searches a new route. The bodies are stepped by the benchmark itself
// (0.14 m a step toward the next route entry when the AI asks to go
// forward), so that the figure is the AI's movement alone. Counters:
// step_share_pct, the share of the 33 ms step; searches_per_step, the route
// searches made per step. Reference: the same 64 soldiers standing with an
// empty action stack (the same per-step bookkeeping, no actions).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "ai/aimove.h"
#include "ai/aigraph.h"
#include "ai/aimoveactions.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aisquad.h"
#include "ai/actionstack.h"
#include "app/startup.h"
#include "core/file.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/patrolpath.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHAIMOVE_COUNT = 64;
constexpr int BENCHAIMOVE_SIDE = 20;                 // nodes along each side
constexpr double BENCHAIMOVE_SPACING = 8192.0;       // 2 m
constexpr double BENCHAIMOVE_STRIDE = 573.44;        // 0.14 m a step: a walk of 4.2 m/s
constexpr int BENCHAIMOVE_GRAPH_ID = 910;
constexpr int BENCHAIMOVE_FIRST_PATH_ID = 1100;
constexpr double BENCHAIMOVE_STEPS_PER_SECOND = 30.0;

std::filesystem::path benchaimove_oldDir, benchaimove_dir;
CubeWorld* benchaimove_world;
int32_t benchaimove_step;
uint32_t benchaimove_offset;

void BenchAIMove_Start() {
    benchaimove_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_aimove_XXXXXX";
    benchaimove_dir = mkdtemp(pattern);
    // The start-up loads the weapons' definitions.
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::copy(data / "weapons", benchaimove_dir / "weapons", std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchaimove_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    FlowClock_Attach(&benchaimove_step, &benchaimove_offset);
    benchaimove_world = CubeWorld_Create(64);
    Game_SetCurrentWorld(benchaimove_world);
}

void BenchAIMove_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchaimove_world);
    FlowClock_Attach(nullptr, nullptr);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchaimove_oldDir);
    std::filesystem::remove_all(benchaimove_dir);
}

Vec3d BenchAIMove_NodeAt(int i) {
    return Vec3d{BENCHAIMOVE_SPACING * (i % BENCHAIMOVE_SIDE), BENCHAIMOVE_SPACING * (i / BENCHAIMOVE_SIDE), 0.0};
}

struct BenchAIMoveLevel {
    QTask* level;
    std::vector<HumanAI*> brains;
    std::vector<int> ids;
};

// A patrol path of two WALKTOs between far nodes.
void BenchAIMove_Path(QTask* parent, int id, int from, int to, std::vector<int>* ids) {
    PatrolPath* path = reinterpret_cast<PatrolPath*>(Task_Create(PatrolPath_Type, parent, nullptr));
    LevelQTaskID_Define(&path->base.obj.task, id);
    ids->push_back(id);
    for (int node : {to, from}) {
        PatrolPathCommand* c =
            reinterpret_cast<PatrolPathCommand*>(Task_Create(PatrolPathCommand_Type, &path->base.obj.task, nullptr));
        c->command = PATROLPATHCOMMAND_WALKTO;
        c->parameter = node;
        Task_SendEvent(&c->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    Task_SendEvent(&path->base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEventNoArg(&path->base.obj.task, QTask_GetUpdateInternalDataAfterLoadEvent());
}

BenchAIMoveLevel BenchAIMove_Level(bool patrolling) {
    BenchAIMoveLevel out{Level_Create(nullptr), {}, {}};
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(AIGraph_GetTypeID(), out.level, nullptr));
    LevelQTaskID_Define(&graph->task, BENCHAIMOVE_GRAPH_ID);
    out.ids.push_back(BENCHAIMOVE_GRAPH_ID);
    const int nodes = BENCHAIMOVE_SIDE * BENCHAIMOVE_SIDE;
    for (int i = 0; i < nodes; i++) {
        Vec3d p = BenchAIMove_NodeAt(i);
        Graph_CreateNode("", graph, i, &p, 0.0f, 1.0f, nullptr, 0.0f, 0);
    }
    for (int i = 0; i < nodes; i++) {
        if (i % BENCHAIMOVE_SIDE + 1 < BENCHAIMOVE_SIDE) Graph_CreateLink(graph, i, i + 1, 0);
        if (i + BENCHAIMOVE_SIDE < nodes) Graph_CreateLink(graph, i, i + BENCHAIMOVE_SIDE, 0);
    }
    for (int i = 0; i < BENCHAIMOVE_COUNT; i++) {
        const int from = (i * 37) % nodes;
        const int to = nodes - 1 - from;
        QTask* squad = Task_Create(AISquad_Type, out.level, nullptr);
        QTask* task = Task_Create(HumanSoldier_GetTypeID(), squad, nullptr);
        Human* h = reinterpret_cast<Human*>(task);
        h->Team = 1;
        *Human_GetPosition(h) = BenchAIMove_NodeAt(from);
        Matrix_SetIdentity(Human_GetOrientation(h));
        QTask* brain = Task_Create(HumanAI_GetTypeID(), task, nullptr);
        HumanAI* ai = HumanAI_FromTask(brain);
        ai->graphID = BENCHAIMOVE_GRAPH_ID;
        Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEvent(brain, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
        out.brains.push_back(ai);
        if (!patrolling) continue;
        BenchAIMove_Path(out.level, BENCHAIMOVE_FIRST_PATH_ID + i, from, to, &out.ids);
        AIActionEntry* entry = HumanAI_AllocAction(ai);
        AIActionRecord* record = HumanAI_TakeActionRecord(ai);
        std::memset(record->args, 0, sizeof(record->args));
        const AIPatrolArgs args{BENCHAIMOVE_FIRST_PATH_ID + i, 0, 0};
        std::memcpy(record->args, &args, sizeof(args));
        entry->start = AIAction_PatrolStart;
        entry->record = record;
        entry->eventPriority = -1;
        HumanAI_OfferAction(ai, entry);
    }
    return out;
}

void BenchAIMove_Free(BenchAIMoveLevel* level) {
    Task_Delete(level->level);
    for (int id : level->ids) LevelQTaskID_ClearDefinedFlag(id);
}

// The first route entry of an AI, NULL none.
const HumanAINodeReservation* BenchAIMove_Next(HumanAI* ai) {
    if (List_IsEmpty(&ai->reservations)) return nullptr;
    return reinterpret_cast<const HumanAINodeReservation*>(List_Head(&ai->reservations));
}

// One step: each body turns to its AI's next route entry (the body's own
// turning is not run here), every AI's top action runs, and each body asked
// to go forward steps toward the entry.
void BenchAIMove_Step(const BenchAIMoveLevel& level) {
    for (HumanAI* ai : level.brains) {
        Human* h = HumanAI_GetHuman(ai);
        Vec3d& p = *Human_GetPosition(h);
        if (const HumanAINodeReservation* e = BenchAIMove_Next(ai)) {
            const double dx = e->position.x - p.x, dy = e->position.y - p.y, l = std::sqrt(dx * dx + dy * dy);
            if (l > 0.0) {
                Matrix33& m = *Human_GetOrientation(h);
                m.m[0] = float(dy / l);
                m.m[3] = float(-dx / l);
                m.m[1] = float(dx / l);
                m.m[4] = float(dy / l);
            }
        }
        std::memset(ai->avChannel, 0, sizeof(ai->avChannel));
        HumanAI_UpdateActions(ai);
        const HumanAINodeReservation* e = BenchAIMove_Next(ai);
        if (ai->avChannel[4] <= 0.0f || e == nullptr) continue;
        const double dx = e->position.x - p.x, dy = e->position.y - p.y, l = std::sqrt(dx * dx + dy * dy);
        if (l <= 0.0) continue;
        const double k = l > BENCHAIMOVE_STRIDE ? BENCHAIMOVE_STRIDE / l : 1.0;
        p.x += dx * k;
        p.y += dy * k;
    }
    benchaimove_step++;
}

void BenchAIMove_Run(benchmark::State& state, bool patrolling) {
    BenchAIMoveLevel level = BenchAIMove_Level(patrolling);
    // The bodies face their first entries before the measured steps.
    for (int i = 0; i < 30; i++) BenchAIMove_Step(level);
    const int64_t searches = HumanAI_GetRouteSearchCount();
    for (auto _ : state) BenchAIMove_Step(level);
    const double steps = double(state.iterations());
    state.counters["searches_per_step"] =
        steps > 0.0 ? double(HumanAI_GetRouteSearchCount() - searches) / steps : 0.0;
    state.SetItemsProcessed(state.iterations() * BENCHAIMOVE_COUNT);
    state.counters["step_share_pct"] =
        benchmark::Counter(1.0 / (BENCHAIMOVE_STEPS_PER_SECOND * 100.0),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BenchAIMove_Free(&level);
}

// 64 patrolling AIs following their routes.
void BM_AIMovePatrolStep(benchmark::State& state) { BenchAIMove_Run(state, true); }
BENCHMARK(BM_AIMovePatrolStep)->Unit(benchmark::kMicrosecond);

// Reference: the same 64 AIs standing idle.
void BM_AIMoveIdleStep(benchmark::State& state) { BenchAIMove_Run(state, false); }
BENCHMARK(BM_AIMoveIdleStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    BenchAIMove_Start();
    const bool passed = tv::BenchStart_RunSpecified();
    BenchAIMove_Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
