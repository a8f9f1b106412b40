// A scope frame against the same frame without overlay, headless at
// 640 x 480: the screen task's draw (present, a stand-in scene of 192
// coloured rectangles, the flush), with and without the base sniper scope
// over it (the mirrored mask, the 48-chord ring, the reticle, the range
// readout traced with no world, the 64-tick compass tape with its letters).
// The ratio of the two is the overlay's cost.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "menu_setup.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/screen.h"
#include "weapons/sniperoverlay.h"
#include "world/objmessages.h"

namespace {

void ScopeBench_Quiet(const char*) {}

// The stand-in scene: a 16 x 12 grid of 40-pixel rectangles in changing colours.
void ScopeBench_DrawScene(QTask*, void*) {
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 16; x++) {
            Draw2D_Rect(float(x * 40), float(y * 40), 40.0f, 40.0f, float(x * 8), float(y * 10), 64.0f, 0, -1);
        }
    }
}

struct ScopeBench {
    bool ok = false;
    uint16_t sceneType = QTASK_TYPE_UNDEFINED;
    QTask* plain = nullptr;
    QTask* scoped = nullptr;
    ScopeBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchscope");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        std::filesystem::create_directories(folder / "common");
        for (const char* part : {"common/sprites", "common/fonts"}) {
            std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
        }
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(ScopeBench_Quiet, nullptr);
        if (!tv::MenuSetup_OpenDisplay("bench", 640, 480, true)) return;
        Precache_LoadSprites();
        sceneType = TaskType_Create(0, sizeof(QTask), "ScopeBenchScene", QTask_GetTypeID());
        TaskType_SetHandlerNoArg(sceneType, Screen_GetDrawEvent(), ScopeBench_DrawScene);
        plain = Screen_Create(nullptr);
        Task_Create(sceneType, plain, nullptr);
        scoped = Screen_Create(nullptr);
        Task_Create(sceneType, scoped, nullptr);
        Task_Create(SniperOverlay_Type, scoped, nullptr);
        tv::BenchStart_AtEnd([this] {
            Task_Delete(scoped);
            Task_Delete(plain);
            Precache_FreeSprites();
        });
        ok = true;
    }
};

ScopeBench& ScopeBench_Get() {
    static ScopeBench bench;
    return bench;
}

void ScopeBench_Run(benchmark::State& state, bool withScope) {
    ScopeBench& bench = ScopeBench_Get();
    if (!bench.ok) {
        state.SkipWithError("no display");
        return;
    }
    QTask* screen = withScope ? bench.scoped : bench.plain;
    for (auto _ : state) {
        Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    }
}

void BM_FrameWithoutOverlay(benchmark::State& state) { ScopeBench_Run(state, false); }
BENCHMARK(BM_FrameWithoutOverlay)->Unit(benchmark::kMicrosecond);

void BM_FrameWithScope(benchmark::State& state) { ScopeBench_Run(state, true); }
BENCHMARK(BM_FrameWithScope)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
