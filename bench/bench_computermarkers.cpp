// Map computer: the markers of 128 humans on the map page, headless at
// 640 x 480: for each, the drawing record filled as a human's handler fills
// it (1 m above its centre, size 3686.4, the diamond, friend or foe colour)
// and the turned, pulsing sprite quad drawn; the frame presented.
// Reference: the same frame with the 128 records filled but no shape drawn,
// and the frame with 128 box outlines (the vehicles' marker).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "app/startup.h"
#include "bench_start.h"
#include "core/pc_error.h"
#include "game/computerobject.h"
#include "menu_setup.h"
#include "render/display.h"
#include "world/objmessages.h"

namespace {

void MarkerBench_Quiet(const char*) {}

constexpr int MARKERBENCH_HUMANS = 128;

struct MarkerBench {
    bool ok = false;
    ComputerObjectDrawInfo info{};
    MarkerBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchmarkers");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        std::filesystem::create_directories(folder / "common");
        std::filesystem::copy(data / "common" / "sprites", folder / "common" / "sprites",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(MarkerBench_Quiet, nullptr);
        if (!tv::MenuSetup_OpenDisplay("bench", 640, 480, true)) return;
        Precache_LoadSprites();
        // The map camera 225 m above the yard, looking down at zoom level 0.
        Matrix33 down{};
        const float m[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
        for (int i = 0; i < 9; ++i) down.m[i] = m[i];
        ComputerObject_StartRecord(&info, Vec3d{0.0, 0.0, 921600.0}, down, 1.0f);
        ok = true;
    }
    // Fills the record for human i of a 16 x 8 grid 20 m apart; draws its shape when asked.
    void Human(int i, int32_t shape, bool draw) {
        info.objectPosition = Vec3d{(i % 16 - 8) * 81920.0, (i / 16 - 4) * 81920.0, 4096.0 + 7000.0};
        const float heading = 0.05f * static_cast<float>(i);
        const float c = std::cos(heading);
        const float s = std::sin(heading);
        const float o[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        for (int k = 0; k < 9; ++k) info.objectOrientation.m[k] = o[k];
        info.objectSize = 3686.4f;
        info.shape = shape;
        info.colour = (i % 3 == 0) ? 4 : 3;
        if (draw) ComputerObject_DrawShape(&info);
    }
};

MarkerBench& Bench() {
    static MarkerBench bench;
    return bench;
}

void MarkerBench_Run(benchmark::State& state, int32_t shape, bool draw) {
    MarkerBench& b = Bench();
    if (!b.ok) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < MARKERBENCH_HUMANS; ++i) b.Human(i, shape, draw);
        Display_Present();
    }
}

void BM_Markers128Humans(benchmark::State& state) { MarkerBench_Run(state, MARKER_DIAMOND, true); }
void BM_Markers128RecordsOnly(benchmark::State& state) { MarkerBench_Run(state, MARKER_DIAMOND, false); }
void BM_Markers128Boxes(benchmark::State& state) { MarkerBench_Run(state, MARKER_BOX, true); }

BENCHMARK(BM_Markers128Humans)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Markers128RecordsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Markers128Boxes)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
