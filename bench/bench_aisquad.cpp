// AI squads: one simulation step of ten squads of eight riflemen each (the
// squads' own work, then their members' bodies and brains, which the squads
// run), beside 8 enemies out of sight, to be read as a share of the 33 ms
// step. Reference: the same 80 soldiers standing straight under the level
// without squads; the difference is what the squads add. The counter
// allocs_per_step is the engine allocations a step makes (0 wanted). A
// second pair measures the formation refresh of the ten squads' members
// (every member given its wedge place) and the voice choice of the 80
// members (each member's variant and the sound name of a voice and sample),
// each counting its allocations. The
// program starts through its own start-up lists in a private folder holding
// the sample weapons, the "common" package (the bodies), the "world"
// package (the slab) and mission 6's navigation graph; the soldiers have the
// AI settings of the default profile.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench_start.h"
#include "ai/aisquad.h"
#include "ai/aisquadstates.h"
#include "ai/aivoice.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "bench_aiworld.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

namespace {

constexpr int BENCHAISQUAD_SQUADS = 10;
constexpr int BENCHAISQUAD_MEMBERS = 8;
constexpr int BENCHAISQUAD_ENEMIES = 8;
constexpr int BENCHAISQUAD_GRAPH_ID = 6;
constexpr int BENCHAISQUAD_FIRST_SQUAD_ID = 100;
constexpr int BENCHAISQUAD_FIRST_BRAIN_ID = 1000;
constexpr double BENCHAISQUAD_STEPS_PER_SECOND = 30.0;

// Each member hands its squad what it perceives (as mission 6's soldiers do).
constexpr const char* BENCHAISQUAD_MEMBER_SCRIPT =
    "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n"
    "    AIFunction_SetEventPriority(AIEVENT_ENEMYDETECTION);\n"
    "    AIFunction_SetEventPriority(AIEVENT_GUNSHOT);\n"
    "    AIFunction_SetEventPriority(AIEVENT_IDLE);\n"
    "} else if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT) {\n"
    "    AIFunction_PassEventOnToSquad();\n"
    "} else {\n"
    "    AIFunction_DefaultHandler();\n"
    "}\n";

void BenchAISquad_Start() {
    benchaiworld::Start("tv_bench_aisquad");
    benchaiworld::CopyMission6Graph();
    for (int i = 0; i < BENCHAISQUAD_SQUADS * BENCHAISQUAD_MEMBERS; i++) {
        std::ofstream("AI/" + std::to_string(BENCHAISQUAD_FIRST_BRAIN_ID + i) + ".qsc") << BENCHAISQUAD_MEMBER_SCRIPT;
    }
}

// A rifleman on the floor at z 0 with a brain on the graph's node.
void BenchAISquad_Soldier(QTask* parent, double x, double y, float gamma, int32_t team, int brainId, int node) {
    HumanSoldier* s = benchaiworld::Soldier(parent, Vec3d{x, y, 0.0}, gamma, team, brainId, BENCHAISQUAD_GRAPH_ID);
    HumanAI_SetCurrentNode(HumanAI_FromTask(s->human.pHumanAI), node);
}

// The hall's floor (six slabs), mission 6's graph, the 80 riflemen of team 1
// on the graph's 30 floor nodes (ten squads of eight, or straight under the
// level) and 8 enemies of team 0 on a slab 150 m east.
QTask* BenchAISquad_Level(bool squads, std::vector<QTask*>* squadTasks) {
    QTask* level = Level_Create(nullptr);
    benchaiworld::Hall(level, BENCHAISQUAD_GRAPH_ID);
    for (int s = 0; s < BENCHAISQUAD_SQUADS; s++) {
        QTask* parent = level;
        if (squads) {
            parent = Task_Create(AISquad_Type, level, nullptr);
            LevelQTaskID_Define(parent, BENCHAISQUAD_FIRST_SQUAD_ID + s);
            squadTasks->push_back(parent);
        }
        for (int m = 0; m < BENCHAISQUAD_MEMBERS; m++) {
            const int i = s * BENCHAISQUAD_MEMBERS + m;
            const int node = i % 30;
            // Each soldier 1 m off its node so that the ones sharing a node stand apart.
            BenchAISquad_Soldier(parent, 65536.0 + 16384.0 * (node % 6) + 4096.0 * (i / 30),
                                 65536.0 + 16384.0 * (node / 6), 0.7f * float(i), HUMAN_TEAM_BAD,
                                 BENCHAISQUAD_FIRST_BRAIN_ID + i, node);
        }
        if (squads) {
            Task_SendEvent(parent, Param_GetUpdateInternalDataEvent(), nullptr);
            Task_SendEvent(parent, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
        }
    }
    for (int i = 0; i < BENCHAISQUAD_ENEMIES; i++) {
        BenchAISquad_Soldier(level, 688128.0 + 4096.0 * i, 98304.0, 3.1415927f, 0, -1, 0);
    }
    return level;
}

void BenchAISquad_FreeLevel(QTask* level) { benchaiworld::FreeLevel(level); }

void BenchAISquad_Step(QTask* level) { benchaiworld::Step(level); }

void BenchAISquad_Counters(benchmark::State& state, uint64_t allocs) {
    const double steps = double(state.iterations());
    state.counters["allocs_per_step"] = steps > 0.0 ? double(Mem_GetAllocCount() - allocs) / steps : 0.0;
    state.SetItemsProcessed(state.iterations() * BENCHAISQUAD_SQUADS * BENCHAISQUAD_MEMBERS);
    // The share of the 33 ms step that one step of the 80 takes, in per cent.
    state.counters["step_share_pct"] =
        benchmark::Counter(1.0 / (BENCHAISQUAD_STEPS_PER_SECOND * 100.0),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BenchAISquad_Run(benchmark::State& state, bool squads) {
    std::vector<QTask*> squadTasks;
    QTask* level = BenchAISquad_Level(squads, &squadTasks);
    for (int i = 0; i < 30; i++) BenchAISquad_Step(level);  // first updates, settling
    const uint64_t allocs = Mem_GetAllocCount();
    for (auto _ : state) BenchAISquad_Step(level);
    BenchAISquad_Counters(state, allocs);
    BenchAISquad_FreeLevel(level);
}

// Ten squads of eight with their members, one step.
void BM_AISquadsStep(benchmark::State& state) { BenchAISquad_Run(state, true); }
BENCHMARK(BM_AISquadsStep)->Unit(benchmark::kMicrosecond);

// Reference: the same 80 soldiers without squads.
void BM_SoldiersWithoutSquadsStep(benchmark::State& state) { BenchAISquad_Run(state, false); }
BENCHMARK(BM_SoldiersWithoutSquadsStep)->Unit(benchmark::kMicrosecond);

// The formation refresh of the ten squads: every member of team 0 given its
// wedge place (the members already keeping one are passed over).
void BM_AISquadFormationRefresh(benchmark::State& state) {
    std::vector<QTask*> squadTasks;
    QTask* level = BenchAISquad_Level(true, &squadTasks);
    for (int i = 0; i < 30; i++) BenchAISquad_Step(level);
    const AISquadStateHost* host = AISquadStates_SquadHost();
    for (QTask* squad : squadTasks) AISquadStates_SetFormation(host, squad, 0, AISQUAD_FORMATION_WEDGE);
    const uint64_t allocs = Mem_GetAllocCount();
    for (auto _ : state) {
        for (QTask* squad : squadTasks) AISquadStates_SetFormation(host, squad, 0, AISQUAD_FORMATION_WEDGE);
    }
    BenchAISquad_Counters(state, allocs);
    BenchAISquad_FreeLevel(level);
}
BENCHMARK(BM_AISquadFormationRefresh)->Unit(benchmark::kMicrosecond);

// The voice choice of the 80 members: each one's variant and the sound name
// of one of the 19 voices and one of its 4 samples.
void BM_AIVoiceChoice(benchmark::State& state) {
    std::vector<QTask*> squadTasks;
    QTask* level = BenchAISquad_Level(true, &squadTasks);
    std::vector<HumanAI*> members;
    for (QTask* task : squadTasks) {
        AISquad* squad = AISquad_FromTask(task);
        for (int m = 0; m < AISquad_TeamSize(squad, 0); m++) members.push_back(AISquad_GetMember(squad, 0, m));
    }
    char name[64];
    int32_t turn = 0, found = 0;
    const uint64_t allocs = Mem_GetAllocCount();
    for (auto _ : state) {
        for (size_t i = 0; i < members.size(); i++) {
            const int32_t voice = int32_t((i + size_t(turn)) % 19);
            found += AIVoice_SoundName(voice, turn % 4, AIVoice_Variant(members[i]), name, int(sizeof(name))) ? 1 : 0;
        }
        benchmark::DoNotOptimize(name);
        turn++;
    }
    benchmark::DoNotOptimize(found);
    BenchAISquad_Counters(state, allocs);
    BenchAISquad_FreeLevel(level);
}
BENCHMARK(BM_AIVoiceChoice)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    BenchAISquad_Start();
    const bool passed = tv::BenchStart_RunSpecified();
    benchaiworld::Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
