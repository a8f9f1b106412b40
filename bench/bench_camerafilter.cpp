// Camera filters in the Direct3D mode at 640 x 480: a presented frame of a
// bare scene (a full-view rectangle over the cleared frame) against the same
// frame with the HandiCam filter over it (120 scan-line pairs, the corner
// marks, the time code in the sample font and the blinking symbol). The
// filtered benchmark reports its time as a ratio to the bare frame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench_start.h"
#include "render/camerafilter.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/font.h"
#include "render/screen.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Scene {
    bool ok = false;
    Viewport viewport{};
    TransContext camera{};
    HandiCamFilter* filter = nullptr;
    double bareSeconds = 0.0;  // the mean bare frame, once measured
    Scene() {
        // The sample game folder holds the time-code font and the symbol.
        std::filesystem::current_path(std::string(TV_SOURCE_DIR) + "/data");
        if (!tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE)) {
            return;
        }
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d origin{0, 0, 0};
        TransContext_Setup(&camera, &identity, &origin, 1.0f);
        TransContext_SetActive(&camera);
        HandiCamFilter_SetTimeCodeFont("LOCAL:common/fonts/font3.fnt", 117, 20);
        HandiCamFilter_SetSymbol("LOCAL:common/sprites/battery.spr", 4, 2);
        filter = HandiCamFilter_Create(nullptr, 1, 1, 1, 614.4f);
        tv::BenchStart_AtEnd([this] { Task_Delete(&filter->task); });
        ok = filter->font != nullptr && filter->symbol.frames != nullptr;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void DrawFrame(Scene& scene, bool filtered) {
    Display_SwapBuffers();
    Display_Clear();
    Viewport_Submit(&scene.viewport, 1);
    Draw2D_Rect(0, 0, kWidth, kHeight, 60, 80, 100, 0, 0);
    if (filtered) {
        Task_SendEvent(&scene.filter->task, QTASK_EVENT_RUN, nullptr);
        Task_SendEvent(&scene.filter->task, Screen_GetDrawEvent(), nullptr);
    }
    Display_FlushFrame();
    Display_Present();
}

double RunFrames(benchmark::State& state, bool filtered) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display or sample data");
        return 0.0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        DrawFrame(scene, filtered);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : 0.0;
}

void BM_BareFrame(benchmark::State& state) {
    const double mean = RunFrames(state, false);
    if (mean > 0.0) {
        TheScene().bareSeconds = mean;
    }
}
BENCHMARK(BM_BareFrame)->Unit(benchmark::kMillisecond);

void BM_HandiCamFrame(benchmark::State& state) {
    const double mean = RunFrames(state, true);
    const double bare = TheScene().bareSeconds;
    if (mean > 0.0 && bare > 0.0) {
        state.counters["ratio_to_bare"] = mean / bare;
    }
}
BENCHMARK(BM_HandiCamFrame)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
