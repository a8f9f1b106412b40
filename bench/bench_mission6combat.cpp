// Mission 6 in the running program: one simulation step of the whole level
// (every object, the six soldiers with their brains and squads, the player)
// while the player stands on his slab east of the hall, behind the gate
// squad's backs and out of every soldier's sight (the soldiers idle), and
// the same step once the player stands in the hall's doorway, where the hall
// squad fights him (detection, aiming, bursts of fire with their traces) and
// the gate squad runs to raise the alarm and man its gun. The combat step's counter vs_idle is its ratio to
// the idle one from the same run; soldiers_firing is how many of the six
// fired during the timed steps. The player is made too strong to die so that
// the fight goes on while it is timed. A frame whose turn is a draw (the
// flow draws after at most ten steps) runs outside the timing: the figures
// are steps only. The program starts through the game's own entry, headless.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/flow.h"
#include "core/levelid.h"
#include "game_start.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_debugger.h"

namespace {

constexpr int BENCHM6_FIRST_SOLDIER = 30;
constexpr int BENCHM6_SOLDIERS = 6;
// Steps from the player's arrival in the doorway to the timing: enough for
// both squads to see him, turn, aim and fire their first bursts.
constexpr int BENCHM6_WINDUP_STEPS = 300;

uint32_t g_m6Clock;
double g_m6IdleSeconds = 0.0;

bool BenchM6_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) return ok;
    started = true;
    ok = tv::BenchGame_Start("Level6", &g_m6Clock, 30) && HumanPlayer_GetLocal() != nullptr;
    if (ok) reinterpret_cast<Human*>(HumanPlayer_GetLocal())->damage.maxDamage = 1.0e30f;
    return ok;
}

// A line of the program's script console, as a designer types it.
void BenchM6_Console(const std::string& line) {
    if (!DebugConsole_Push(ScriptDebugger_GetConsoleID())) return;
    Console_Execute(line.c_str());
    DebugConsole_Pop();
}

// One step of the program; a frame that would draw instead runs untimed
// first. Adds the step's own time to `seconds`.
void BenchM6_Step(benchmark::State& state, double* seconds) {
    if (Flow_GetRoot()->stepsSinceDraw > FLOW_MAX_STEPS_BETWEEN_DRAWS) {
        state.PauseTiming();
        tv::BenchGame_Step();
        state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    tv::BenchGame_Step();
    *seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BenchM6_Shots(int32_t* shots) {
    for (int i = 0; i < BENCHM6_SOLDIERS; i++) {
        const Human* h = reinterpret_cast<const Human*>(LevelQTaskID_GetTask(BENCHM6_FIRST_SOLDIER + i));
        shots[i] = h != nullptr ? h->nShots : 0;
    }
}

void BenchM6_Run(benchmark::State& state, bool combat) {
    if (!BenchM6_Start()) {
        state.SkipWithError("the program did not load mission 6");
        return;
    }
    if (combat) {
        // The doorway of the glass wall, in the hall squad's sight.
        BenchM6_Console("eval Human_PopPosition(0, 26.0, 24.0, 0.0)");
        for (int i = 0; i < BENCHM6_WINDUP_STEPS; i++) tv::BenchGame_Step();
    }
    int32_t before[BENCHM6_SOLDIERS], after[BENCHM6_SOLDIERS];
    BenchM6_Shots(before);
    double seconds = 0.0;
    for (auto _ : state) BenchM6_Step(state, &seconds);
    const double perStep = state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
    BenchM6_Shots(after);
    int firing = 0;
    for (int i = 0; i < BENCHM6_SOLDIERS; i++) firing += after[i] > before[i] ? 1 : 0;
    state.counters["soldiers_firing"] = firing;
    if (!combat) {
        g_m6IdleSeconds = perStep;
    } else if (g_m6IdleSeconds > 0.0) {
        state.counters["vs_idle"] = perStep / g_m6IdleSeconds;
    }
    state.SetLabel(combat ? "the fight at the doorway" : "soldiers idle");
}

void BM_Mission6IdleStep(benchmark::State& state) { BenchM6_Run(state, false); }
BENCHMARK(BM_Mission6IdleStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Mission6CombatStep(benchmark::State& state) { BenchM6_Run(state, true); }
BENCHMARK(BM_Mission6CombatStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

TV_BENCHMARK_MAIN();
