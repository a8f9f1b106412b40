// Humans: the player's pickup scan with 200 weapons lying about, to be read
// as a share of the 33 ms step. The player stands carrying a rifle (held)
// and a pistol; 200 shotguns and marksman rifles lie on a 20 x 10 grid 1 m
// apart around him, so that every step each is asked from his eye point, the
// few within reach answer and are offered in the action menu as swaps for
// the rifle (none is taken). The action menu stands under the level as the
// HUD holds it in the game. A benchmark iteration is one scan and the
// menu's update. References: the same 200 weapons 50 m away (each asked,
// none in reach), and the scan and update with no pickup listed.
// The program starts through its own start-up lists in a private folder
// holding the sample weapons and "common".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "humans/humanplayer.h"
#include "humans/playeractivation.h"
#include "menus/actionmenu.h"
#include "player_world.h"
#include "weapons/gunpickup.h"
#include "weapons/pickup.h"
#include "weapons/weapontype.h"

namespace {

constexpr int BENCHSCAN_COLUMNS = 20;
constexpr int BENCHSCAN_ROWS = 10;
constexpr double BENCHSCAN_SPACING = 4096.0;  // 1 m

struct BenchScan {
    std::filesystem::path oldDir, dir;
    tv::BenchPlayerWorld fixture;
    HumanPlayer* player = nullptr;
    std::vector<QTask*> pickups;
    bool ok = false;

    BenchScan() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_pickupscan", {"weapons", "common", "material"});
        if (dir.empty()) return;
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        ok = fixture.Build(Vec3d{0.0, 0.0, 0.0}, {"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL"});
        player = fixture.player;
        // The action menu the scan offers to, which the game's HUD holds; it goes with the level.
        ok = ok && ActionMenuScreen_New(fixture.level) != nullptr && ActionMenu_GetCurrent() != nullptr;
    }
    ~BenchScan() {
        fixture.Free();
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // The grid of lying weapons round the player (or `away` further off), or none.
    bool Lay(bool any, double away = 0.0) {
        for (QTask* p : pickups) Task_Delete(p);
        pickups.clear();
        if (!any) return Pickup_GetList() == nullptr || Pickup_GetList()->count == 0;
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        for (int i = 0; i < BENCHSCAN_COLUMNS * BENCHSCAN_ROWS; i++) {
            GunPickupRequest r{};
            r.weaponType = WeaponType_GetFromIDText(i % 2 == 0 ? "WEAPON_ID_SHOTGUN" : "WEAPON_ID_SNIPERRIFLE");
            r.position = Vec3d{BENCHSCAN_SPACING * (i % BENCHSCAN_COLUMNS - BENCHSCAN_COLUMNS / 2) + 1024.0 + away,
                               BENCHSCAN_SPACING * (i / BENCHSCAN_COLUMNS - BENCHSCAN_ROWS / 2) + 1024.0, 400.0};
            r.orientation = identity;
            r.clip = 5;
            if (QTask* p = GunPickup_Create(&r)) pickups.push_back(p);
        }
        return Pickup_GetList() != nullptr && Pickup_GetList()->count == BENCHSCAN_COLUMNS * BENCHSCAN_ROWS;
    }
};

BenchScan& BenchScan_Get() {
    static BenchScan bench;
    return bench;
}

void BenchScan_Run(benchmark::State& state, bool any, double away = 0.0) {
    BenchScan& bench = BenchScan_Get();
    if (!bench.ok || !bench.Lay(any, away)) {
        state.SkipWithError("no player or the pickups are not listed");
        return;
    }
    for (auto _ : state) {
        HumanPlayer_ScanActivatables(bench.player);
        ActionMenu_Update();
        bench.fixture.step++;
    }
    // Nothing may be taken: every weapon lies on after the scans, and those in reach are offered
    // (the menu takes up a scan's offers at its update; one already on it is not offered again,
    // so two more scans show them).
    bool offered = false;
    for (int k = 0; k < 2; k++) {
        HumanPlayer_ScanActivatables(bench.player);
        ActionMenu_Update();
        ActionMenuSlot slot{};
        offered |= ActionMenu_GetSlot(0, &slot) && slot.object != nullptr;
    }
    if (any && (Pickup_GetList()->count != BENCHSCAN_COLUMNS * BENCHSCAN_ROWS || offered != (away == 0.0))) {
        state.SkipWithError("the scan took a weapon, or offered none in reach or one out of it");
    }
    state.SetItemsProcessed(state.iterations() * (any ? BENCHSCAN_COLUMNS * BENCHSCAN_ROWS : 0));
}

void BM_PickupScan200(benchmark::State& state) { BenchScan_Run(state, true); }
void BM_PickupScan200FarReference(benchmark::State& state) { BenchScan_Run(state, true, 50.0 * BENCHSCAN_SPACING); }
void BM_PickupScanNoneReference(benchmark::State& state) { BenchScan_Run(state, false); }

}  // namespace

BENCHMARK(BM_PickupScan200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickupScan200FarReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickupScanNoneReference)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN();
