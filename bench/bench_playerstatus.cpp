// Humans: one frame of the player's status display, headless at 640 x 480,
// to be read as a share of the 33 ms frame: the screen task's draw
// (present, the status screen's StatusDisplay to the player: health bar,
// visibility meter, stance, a weapon bar of five columns, the progress bar,
// the damage flash, the held rifle's crosshair and icon box; the flush).
// Reference: the same screen's draw without the status screen; and the
// frame without the damage flash, whose red covers the whole screen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "app/startup.h"
#include "bench_start.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "humans/humanplayer.h"
#include "menu_setup.h"
#include "menus/statusscreen.h"
#include "player_world.h"
#include "render/display.h"
#include "render/screen.h"

namespace {

void StatusBench_Quiet(const char*) {}

struct StatusBench {
    bool ok = false;
    tv::BenchPlayerWorld fixture;
    QTask* plain = nullptr;
    QTask* hud = nullptr;
    HumanPlayer* player = nullptr;
    StatusBench() {
        const std::filesystem::path folder =
            tv::BenchPlayerWorld_EnterFolder("tv_benchstatus", {"weapons", "common", "material", "screens/game/status"});
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(StatusBench_Quiet, nullptr);
        if (!tv::MenuSetup_OpenDisplay("bench", 640, 480, true)) return;
        // The player with five weapons in hand's reach, the rifle held, a lock being picked, hurt.
        if (!fixture.Build(Vec3d{100000.0, 100000.0, 100000.0}, {"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL", "WEAPON_ID_KNIFE",
                                                                  "WEAPON_ID_GRENADE", "WEAPON_ID_SMOKEGRENADE"})) {
            return;
        }
        player = fixture.player;
        Human* h = &player->human;
        h->damage.damage = 35.0f;
        h->vVisibilityFactor = 0.7f;
        player->isProgressBar = 1;
        player->nHumanPlayerActivateTime = 300;
        player->nHumanPlayerActivateTimer = 120;
        player->avDamageFlash0 = 0.4f;
        plain = Screen_Create(nullptr);
        hud = Screen_Create(nullptr);
        StatusScreen_New(hud);
        tv::BenchStart_AtEnd([this] {
            Task_Delete(hud);
            Task_Delete(plain);
            fixture.Free();
        });
        ok = true;
    }
};

StatusBench& StatusBench_Get() {
    static StatusBench bench;
    return bench;
}

void StatusBench_Run(benchmark::State& state, bool withHud, float flash = 0.4f) {
    StatusBench& bench = StatusBench_Get();
    if (!bench.ok) {
        state.SkipWithError("no display or no player");
        return;
    }
    bench.player->avDamageFlash0 = flash;
    QTask* screen = withHud ? bench.hud : bench.plain;
    for (auto _ : state) {
        Task_SendEventNoArg(screen, Screen_GetDrawEvent());

    }
}

void BM_FrameWithoutStatusDisplay(benchmark::State& state) { StatusBench_Run(state, false); }
BENCHMARK(BM_FrameWithoutStatusDisplay)->Unit(benchmark::kMicrosecond);

void BM_FrameWithStatusDisplay(benchmark::State& state) { StatusBench_Run(state, true); }
BENCHMARK(BM_FrameWithStatusDisplay)->Unit(benchmark::kMicrosecond);

// The same without the damage flash, whose red covers the whole screen.
void BM_FrameWithStatusDisplayNoFlash(benchmark::State& state) { StatusBench_Run(state, true, 0.0f); }
BENCHMARK(BM_FrameWithStatusDisplayNoFlash)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
