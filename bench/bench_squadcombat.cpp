// Soldiers in combat: one simulation step of eight squads of eight riflemen
// (64 soldiers with brains, each handing what it perceives to its squad and
// the rest to the shared default handler, as the sample missions' soldiers
// do) while eight enemies stand in plain sight 20 to 30 m away: detection,
// target choice, aiming, bursts of fire with their traces, the squads'
// states. Items are soldiers, so the time per item is the AI's cost per
// soldier per step. Reference from the same run: the same 64 with the
// enemies out of sight 150 m away (idle, looking around); the difference is
// what combat adds. The counter shots_per_step is the rifle rounds the 64
// fired per timed step (more than 0 shows the fight was timed, not only its
// wind-up). The program starts through its own start-up lists in a private
// folder holding the sample weapons, the "common" package (the bodies), the
// "world" package (the slab) and mission 6's navigation graph.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_start.h"
#include "ai/aisquad.h"
#include "ai/humanai.h"
#include "bench_aiworld.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "weapons/weaponhandler.h"

namespace {

constexpr int BENCHSQUADCOMBAT_SQUADS = 8;
constexpr int BENCHSQUADCOMBAT_MEMBERS = 8;
constexpr int BENCHSQUADCOMBAT_SOLDIERS = BENCHSQUADCOMBAT_SQUADS * BENCHSQUADCOMBAT_MEMBERS;
constexpr int BENCHSQUADCOMBAT_ENEMIES = 8;
constexpr int BENCHSQUADCOMBAT_GRAPH_ID = 6;
constexpr int BENCHSQUADCOMBAT_FIRST_SQUAD_ID = 100;
constexpr int BENCHSQUADCOMBAT_FIRST_BRAIN_ID = 1000;
// Steps run before timing: enough for every soldier to see, turn, aim and
// start its first burst (detection takes up to a few seconds at 30 steps).
constexpr int BENCHSQUADCOMBAT_WINDUP_STEPS = 300;
constexpr double BENCHSQUADCOMBAT_METRE = 4096.0;
// The soldiers' heading: toward the hall's east end.
constexpr float BENCHSQUADCOMBAT_FACING = -1.5707963f;

// A soldier's brain as mission 6's: perceptions to the squad, the rest to
// the shared default handler.
constexpr const char* BENCHSQUADCOMBAT_MEMBER_SCRIPT =
    "if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {\n"
    "    AIFunction_SetEventPriority(AIEVENT_DEAD);\n"
    "    AIFunction_SetEventPriority(AIEVENT_TAKINGDAMAGE);\n"
    "    AIFunction_SetEventPriority(AIEVENT_GRENADELAND);\n"
    "    AIFunction_SetEventPriority(AIEVENT_ENEMYDETECTION);\n"
    "    AIFunction_SetEventPriority(AIEVENT_GUNSHOT);\n"
    "    AIFunction_SetEventPriority(AIEVENT_SEENSOMETHING);\n"
    "    AIFunction_SetEventPriority(AIEVENT_SQUADCOMBATIDLE);\n"
    "    AIFunction_SetEventPriority(AIEVENT_IDLE);\n"
    "} else if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT\n"
    "           || AIFunction_GetCurrentEventType() == AIEVENT_SEENSOMETHING) {\n"
    "    AIFunction_PassEventOnToSquad();\n"
    "} else if (AIFunction_GetCurrentEventType() == AIEVENT_ENEMYDETECTION\n"
    "           || AIFunction_GetCurrentEventType() == AIEVENT_TAKINGDAMAGE) {\n"
    "    AIFunction_PassEventOnToSquad();\n"
    "    AIFunction_DefaultHandler();\n"
    "} else {\n"
    "    AIFunction_DefaultHandler();\n"
    "}\n";

void BenchSquadCombat_Start() {
    benchaiworld::Start("tv_bench_squadcombat");
    benchaiworld::CopyMission6Graph();
    for (int i = 0; i < BENCHSQUADCOMBAT_SOLDIERS; i++) {
        std::ofstream("AI/" + std::to_string(BENCHSQUADCOMBAT_FIRST_BRAIN_ID + i) + ".qsc")
            << BENCHSQUADCOMBAT_MEMBER_SCRIPT;
    }
}

// The 64 of the level being stepped.
std::vector<HumanSoldier*> g_squadCombatSoldiers;

/*
BenchSquadCombat_Level: the hall's floor of six 10 m slabs and a far slab
150 m east, mission 6's graph, the 64 riflemen of team 1 on the graph's 30
floor nodes in eight squads, facing west, and 8 invincible enemies of team 0
(without scripts): in a row across the hall's west end, 20 to 30 m from the
squads and in their view, when `inSight`; else on the far slab.
*/
QTask* BenchSquadCombat_Level(bool inSight) {
    QTask* level = Level_Create(nullptr);
    benchaiworld::Hall(level, BENCHSQUADCOMBAT_GRAPH_ID);
    for (int s = 0; s < BENCHSQUADCOMBAT_SQUADS; s++) {
        QTask* squad = Task_Create(AISquad_Type, level, nullptr);
        LevelQTaskID_Define(squad, BENCHSQUADCOMBAT_FIRST_SQUAD_ID + s);
        for (int m = 0; m < BENCHSQUADCOMBAT_MEMBERS; m++) {
            const int i = s * BENCHSQUADCOMBAT_MEMBERS + m;
            const int node = i % 30;
            // Each soldier 1 m off its node so that the ones sharing a node stand apart.
            HumanSoldier* soldier = benchaiworld::Soldier(
                squad,
                Vec3d{65536.0 + 16384.0 * (node % 6) + 4096.0 * (i / 30), 65536.0 + 16384.0 * (node / 6), 0.0},
                BENCHSQUADCOMBAT_FACING, HUMAN_TEAM_BAD, BENCHSQUADCOMBAT_FIRST_BRAIN_ID + i, BENCHSQUADCOMBAT_GRAPH_ID);
            HumanAI_SetCurrentNode(HumanAI_FromTask(soldier->human.pHumanAI), node);
            // Two magazines' worth beside the one in the rifle, as mission 6's riflemen carry.
            WeaponHandler_AddAmmo("AMMO_ID_556X45", soldier->human.pWeaponHandler, 60);
            g_squadCombatSoldiers.push_back(soldier);
        }
        Task_SendEvent(squad, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEvent(squad, QTask_GetUpdateInternalDataAfterLoadEvent(), nullptr);
    }
    for (int i = 0; i < BENCHSQUADCOMBAT_ENEMIES; i++) {
        const Vec3d at = inSight ? Vec3d{44.0 * BENCHSQUADCOMBAT_METRE, 65536.0 + 8192.0 * i, 0.0}
                                 : Vec3d{688128.0 + 4096.0 * i, 98304.0, 0.0};
        HumanSoldier* enemy = benchaiworld::Soldier(level, at, 0.0f, HUMAN_TEAM_GOOD, -1, -1);
        enemy->human.damage.maxDamage = 1.0e30f;  // the fight goes on while it is timed
    }
    return level;
}

void BenchSquadCombat_FreeLevel(QTask* level) {
    benchaiworld::FreeLevel(level);
    g_squadCombatSoldiers.clear();
}

// The rounds the 64 have fired so far (their shot counts).
int64_t BenchSquadCombat_Shots() {
    int64_t shots = 0;
    for (const HumanSoldier* soldier : g_squadCombatSoldiers) shots += soldier->human.nShots;
    return shots;
}

void BenchSquadCombat_Run(benchmark::State& state, bool inSight) {
    QTask* level = BenchSquadCombat_Level(inSight);
    for (int i = 0; i < BENCHSQUADCOMBAT_WINDUP_STEPS; i++) benchaiworld::Step(level);
    const int64_t shots = BenchSquadCombat_Shots();
    for (auto _ : state) benchaiworld::Step(level);
    const double steps = double(state.iterations());
    state.counters["shots_per_step"] = steps > 0.0 ? double(BenchSquadCombat_Shots() - shots) / steps : 0.0;
    state.SetItemsProcessed(state.iterations() * BENCHSQUADCOMBAT_SOLDIERS);
    state.SetLabel(inSight ? "64 soldiers in combat" : "64 soldiers idle");
    BenchSquadCombat_FreeLevel(level);
}

void BM_SquadsInCombatStep(benchmark::State& state) { BenchSquadCombat_Run(state, true); }
BENCHMARK(BM_SquadsInCombatStep)->Unit(benchmark::kMicrosecond);

// Reference: the same 64 with their enemies out of sight.
void BM_SquadsIdleStep(benchmark::State& state) { BenchSquadCombat_Run(state, false); }
BENCHMARK(BM_SquadsIdleStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    BenchSquadCombat_Start();
    const bool passed = tv::BenchStart_RunSpecified();
    benchaiworld::Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
