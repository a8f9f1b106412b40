// The forest renderer on a 10,000-tree forest of the sample tree (1 km
// square, view cut-off 500 m) at 640 x 480, seen from 2 m above its middle
// looking out level: a whole frame with the forest's view-volume walk
// handing the visible trees to DrawForest (levels, transform, wind, sorted
// leaves, batches and the device's draws), against the same frame with
// every tree handed over. Counters: trees drawn, and the culled frame's
// time as a fraction of the every-tree frame's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "bench_start.h"
#include "environment/forest.h"
#include "environment/forestrender.h"
#include "environment/wind.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/light.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "core/param.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTrees = 10000;
constexpr float kArea = 1000.0f;  // metres

struct ForestScene {
    bool ok = false;
    Forest forest;
    TransContext view{};
    Viewport viewport{};
    SortRenderList* sorted = nullptr;
    double everyTreeMs = 0.0;

    ForestScene() {
        std::memset(static_cast<void*>(&forest), 0, sizeof(forest));
        if (chdir(TV_SOURCE_DIR "/data") != 0 || !tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE)) {
            return;
        }
        QTask* wind = Task_Create(Wind_GetTypeID(), nullptr, nullptr);
        Task_SendEvent(wind, Param_GetUpdateInternalDataEvent(), nullptr);
        MTP_SetPathPrefix("LOCAL:levels/forest/");
        MTPFile* package = MTP_Load("forest");
        tv::BenchStart_AtEnd([wind, package] {
            if (package != nullptr) MTP_Free(package);
            Task_Delete(wind);
        });
        VirModel* model = package != nullptr ? MTP_GetVirModel("tree0") : nullptr;
        if (model == nullptr) {
            return;
        }
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        sorted = SortRender_CreateList(SORTRENDER_VIEWPORT_ITEMS);
        // 2 m up at the middle, looking along +y, 90 degrees across.
        Matrix33 look{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
        const Vec3d eye{0, 0, 8192};
        TransContext_Setup(&view, &look, &eye, 1.0f);
        TransContext_SetActive(&view);
        // The forest as its parameters would leave it, trees planted at random.
        forest.tree.model.model = model;
        Matrix_SetIdentity(&forest.tree.model.orientation);
        forest.tree.model.scale = {1, 1, 1};
        forest.areaSize = kArea;
        forest.viewCutoff = 500.0f;
        forest.viewCutoffUnits = 500.0f * 4096.0f;
        forest.modelRadius = VirModel_GetRadius(model);
        forest.modelHeight = 36864.0f;
        forest.windLods = 1;
        forest.levelId = 1;
        forest.treeCount = kTrees;
        Forest_AllocTrees(&forest, kTrees);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> across(-kArea * 2000.0f, kArea * 2000.0f);
        for (int i = 0; i < kTrees; i++) {
            forest.trees[i].position = {across(rng), across(rng), 0.0f};
        }
        Forest_BuildKdTree(&forest);
        ok = true;
    }
};

ForestScene& TheForestScene() {
    static ForestScene scene;
    return scene;
}

// One frame: the trees through `draw`, the sorted leaves, then a read-back
// so that the frame's time includes llvmpipe's drawing.
template <typename Draw>
void ForestBench_Frame(ForestScene& scene, std::vector<uint8_t>& pixels, Draw draw) {
    Display_SwapBuffers();
    Display_Clear();
    Viewport_Submit(&scene.viewport, 1);
    TransContext_SetActive(&scene.view);
    SortRender_Open(scene.sorted);
    draw();
    SortRender_Submit(scene.sorted);
    Display_FlushFrame();
    Display_Snapshot(pixels.data());
    benchmark::DoNotOptimize(pixels.data());
}

// Every tree handed to DrawForest between one begin and one end command.
void ForestBench_DrawEvery(ForestScene& scene) {
    Forest& f = scene.forest;
    ForestCommand command{&f.tree, &scene.view, f.treeCount, f.levelId, f.windLods, FOREST_COMMAND_BEGIN,
                          FOREST_MODE_NORMAL, 0};
    ForestRender_Draw(&command);
    command.command = FOREST_COMMAND_TREE;
    for (int32_t i = 0; i < f.treeCount; i++) {
        Forest_PoseTreeObject(&f, &f.trees[i]);
        command.light = f.trees[i].light;
        ForestRender_Draw(&command);
    }
    command.command = FOREST_COMMAND_END;
    ForestRender_Draw(&command);
}

// Frames of `draw` while the state runs: the mean milliseconds of a frame
// and the trees drawn per frame.
template <typename Draw>
double ForestBench_Run(benchmark::State& state, ForestScene& scene, Draw draw) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    ForestRender_ClearStats();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ForestBench_Frame(scene, pixels, draw);
        frames++;
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["trees_drawn"] = frames > 0 ? double(ForestRender_GetStats()->trees) / double(frames) : 0.0;
    return frames > 0 ? spent.count() / double(frames) : 0.0;
}

void BM_ForestEveryTree(benchmark::State& state) {
    ForestScene& scene = TheForestScene();
    if (!scene.ok) {
        state.SkipWithError("no display or no sample forest model");
        return;
    }
    scene.everyTreeMs = ForestBench_Run(state, scene, [&] { ForestBench_DrawEvery(scene); });
}
BENCHMARK(BM_ForestEveryTree)->Unit(benchmark::kMillisecond);

void BM_ForestCulledFrame(benchmark::State& state) {
    ForestScene& scene = TheForestScene();
    if (!scene.ok) {
        state.SkipWithError("no display or no sample forest model");
        return;
    }
    const double ms =
        ForestBench_Run(state, scene, [&] { Forest_Draw(&scene.forest, &scene.view, FOREST_MODE_NORMAL); });
    state.counters["trees_handed"] = Forest_GetLastDrawCount();
    if (scene.everyTreeMs > 0.0) {
        state.counters["time_vs_every_tree"] = ms / scene.everyTreeMs;
    }
}
BENCHMARK(BM_ForestCulledFrame)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
