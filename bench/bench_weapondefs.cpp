// Weapon definitions: WeaponType_GetFromID answered from its cache against
// a miss (an id without definition, asked of every definition each call),
// and loading a weapons file of 100 definitions with their fire-type slots.
// The engine comes up through the program's start-up in a private folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_start.h"
#include "app/startup.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game_folder.h"
#include "weapons/weapontype.h"

namespace {

std::filesystem::path g_oldDir;
std::filesystem::path g_dir;
QTask* g_root;

// 100 weapons: the maximum the id cache holds.
std::string HundredWeapons() {
    std::string text =
        "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Name\", \"String256\", "
        "\"Weapon Type\", \"EnumInt32\", \"Available FireModes\", \"Int32\", \"Firemode Rounds In Succession\", "
        "\"Int32\", \"Firemode Rounds In Succession1\", \"Int32\", \"Secondary Fire TaskType\", \"EnumInt32\");\n"
        "Task_DeclareParameters(\"WeaponTypeParameterContainer\", \"Parameter ID\", \"Int32\");\n";
    for (int i = 0; i < 100; i++) {
        text += "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_B" + std::to_string(i) + "\", \"Bench " +
                std::to_string(i) +
                "\", WEAPONTYPE_GUN, 2, 1, 3, TASKTYPE_FIREMODE,\n"
                "  Task_New(-1, \"WeaponTypeParameterContainer\", \"\", 1, Task_New(-1, \"FireMode\", \"\")));\n";
    }
    return text;
}

void Start() {
    g_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_benchweapons_XXXXXX";
    g_dir = mkdtemp(pattern);
    std::filesystem::current_path(g_dir);
    tv::ProvideRequiredScripts(".");
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    std::ofstream("weapons/weapon.qsc", std::ios::binary) << HundredWeapons();
}

void Stop() {
    if (g_root != nullptr) {
        Task_Delete(g_root);
    }
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(g_oldDir);
    std::filesystem::remove_all(g_dir);
}

// Loading 100 weapons, each with a fire-mode slot re-linked after the load.
// Ids are handed out once per run, so the load is measured once; its
// definitions serve the lookups below.
void BM_Load100Weapons(benchmark::State& state) {
    for (auto _ : state) {
        g_root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        WeaponType_LoadDefinitions(g_root);
    }
    state.counters["weapons"] = WeaponType_GetCreatedCount();
}
BENCHMARK(BM_Load100Weapons)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetFromIDCached(benchmark::State& state) {
    WeaponType_GetFromID(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(WeaponType_GetFromID(0));
    }
}
BENCHMARK(BM_GetFromIDCached);

// The reference: an id whose definition is gone, asked of the 99 others each call.
void BM_GetFromIDMiss(benchmark::State& state) {
    if (WeaponType* last = WeaponType_GetFromID(99)) {
        Task_Delete(&last->header);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(WeaponType_GetFromID(99));
    }
}
BENCHMARK(BM_GetFromIDMiss);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    Start();
    const bool passed = tv::BenchStart_RunSpecified();
    Stop();
    benchmark::Shutdown();
    return passed ? 0 : 1;
}
