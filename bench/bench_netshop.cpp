// The shop: filling its list and nine categories from 100 weapon types and
// 20 ammunition types (120 items, the list's capacity), beside the plain walk
// over the same 120 definitions that any fill must make. The engine comes up
// through the program's start-up in a private folder.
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
#include "net/netshop.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"

namespace {

std::filesystem::path g_oldDir;
std::filesystem::path g_dir;
QTask* g_root;
QTask* g_shop;

// 100 weapons spread over the eight weapon rows of the shop, nine slots each.
std::string Weapons() {
    std::string text =
        "Task_DeclareParameters(\"WeaponType\", \"Weapon ID\", \"String32\", \"Weapon Name\", \"String256\", "
        "\"Weapon Type\", \"EnumInt32\", \"Weapon Category\", \"EnumInt32\", \"Netshop price\", \"Int32\", "
        "\"Bad Guys can buy\", \"bool8\", \"Good Guys can buy\", \"bool8\", \"Netshop category\", \"Int32\", "
        "\"Netshop slot position\", \"Int32\");\n";
    for (int i = 0; i < 100; i++) {
        // The values must follow the order declared above. Weapon 99 costs 300 + 2475 = 2775 and
        // gets category 1 + 99 % 8 = 4 and slot 1 + 12 % 9 = 4. The 8 x 9 places run out after 72
        // weapons, so weapon 72 has category 1, slot 1 again, like weapon 0.
        text += "Task_New(-1, \"WeaponType\", \"\", \"WEAPON_ID_S" + std::to_string(i) + "\", \"Shop " +
                std::to_string(i) + "\", WEAPONTYPE_GUN, WEAPONCATEGORY_PRIMARY, " + std::to_string(300 + 25 * i) +
                ", TRUE, TRUE, " + std::to_string(1 + i % 8) + ", " + std::to_string(1 + (i / 8) % 9) + ");\n";
    }
    return text;
}

std::string Ammunition() {
    std::string text =
        "Task_DeclareParameters(\"AmmoType\", \"Ammo ID\", \"String32\", \"Shop price\", \"Int32\", "
        "\"Shop amount\", \"Int32\", \"Shop Name Resource\", \"String32\");\n";
    for (int i = 0; i < 20; i++) {
        text += "Task_New(-1, \"AmmoType\", \"\", \"AMMO_ID_S" + std::to_string(i) + "\", " +
                std::to_string(20 + i) + ", 30, \"AMMO_S" + std::to_string(i) + "\");\n";
    }
    return text;
}

void Start() {
    g_oldDir = std::filesystem::current_path();
    // mkdtemp overwrites the X's in place, so the pattern is a writable array and not a string
    // literal.
    char pattern[] = "/tmp/tv_benchnetshop_XXXXXX";
    g_dir = mkdtemp(pattern);
    std::filesystem::current_path(g_dir);
    tv::ProvideRequiredScripts(".");
    // Set before the engine comes up, so that OpenAL Soft uses its null output; the 0 leaves a
    // value already in the environment alone.
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    std::filesystem::create_directories("weapons");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // written out before the loaders below read them.
    std::ofstream("weapons/weapon.qsc", std::ios::binary) << Weapons();
    std::ofstream("weapons/ammo.qsc", std::ios::binary) << Ammunition();
    g_root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(g_root);
    WeaponType_LoadDefinitions(g_root);
    g_shop = Task_Create(Netshop_Type, g_root, nullptr);
}

void Stop() {
    // The tasks go while the engine is still up, and the private folder is left before it is
    // removed.
    Task_Delete(g_root);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(g_oldDir);
    std::filesystem::remove_all(g_dir);
}

void BM_FillShop120Types(benchmark::State& state) {
    for (auto _ : state) {
        Netshop_Fill(1);
    }
    state.counters["items"] = Netshop_Get() != nullptr ? Netshop_Get()->itemCount : 0;
}
BENCHMARK(BM_FillShop120Types)->Unit(benchmark::kMicrosecond);

// The reference: only the walk over the same definitions.
void CountOne(QTask*, void* user) { ++*static_cast<int*>(user); }
void BM_WalkTheSame120Types(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter below shows one walk's total and not the sum over all
        // iterations.
        count = 0;
        WeaponType_EnumTypes(CountOne, &count);
        AmmoType_EnumTypes(CountOne, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["types"] = count;
}
BENCHMARK(BM_WalkTheSame120Types)->Unit(benchmark::kMicrosecond);

}  // namespace

// The program has its own main because Start must come before the first benchmark and Stop after
// the last, even when a benchmark fails. Start notes the current folder, so the run folder is
// entered before it and is where Stop goes back to.
int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    Stop();
    return passed ? 0 : 1;
}
