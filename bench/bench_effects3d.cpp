// The start-up and shutdown of the engine without the game (the render
// objects with the task types the same parts bring), and a headless frame
// in the Direct3D mode with a sprite particle field of 1,000 particles
// drawn around the camera, alone and under the HandiCam filter, against the
// same frame bare. A frame is a list of parts drawn in order; the effect
// frames report their time as a ratio to the bare frame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "render/camerafilter.h"
#include "render/display.h"
#include "render/font.h"
#include "render/particlesystem.h"
#include "render/qspriteex.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/qobj.h"
#include "world/viewportqtask.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFieldParticles = 1000;

// The start-up and shutdown of the engine without the game: the engine
// core with its devices and peripherals, the render modules and the render,
// world, sound and effect object types, and the task types, whose rows
// belong to the same parts.
void BM_RenderObjectsInitAndQuit(benchmark::State& state) {
    for (auto _ : state) {
        App_ResetState();
        tv::Engine_Start(tv::ENGINE_ALL & ~tv::ENGINE_GAME);
        tv::Engine_Stop(tv::ENGINE_ALL & ~tv::ENGINE_GAME);
    }
}
BENCHMARK(BM_RenderObjectsInitAndQuit)->Unit(benchmark::kMillisecond);

// One part of a frame, drawn after the viewport is submitted.
using FramePart = void (*)();

struct FieldScene {
    bool ok = false;
    Viewport viewport{};
    TransContext camera{};
    QSpriteEx sprite{};
    SpriteParticleSystemDynCubeObj* field = nullptr;
    ParticleSystemOwner owner{};
    HandiCamFilter* filter = nullptr;
    double bareSeconds = 0.0;  // the mean bare frame, once measured
    FieldScene() {
        // The sample game folder holds the filter's time-code font and symbol.
        std::filesystem::current_path(std::string(TV_SOURCE_DIR) + "/data");
        if (!tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE, 4 * 1024 * 1024)) {
            return;
        }
        Viewport_Setup(&viewport, VIEWPORTQTASK_QUEUES);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d origin{100, 200, 300};
        TransContext_Setup(&camera, &identity, &origin, 1.0f);
        TransContext_SetActive(&camera);
        // A soft 8 x 8 dot, drawn additively.
        Sprite_Setup(&sprite.sprite, 1, 3, 0, 0, 8, 8, 8, 0, nullptr, 1);
        uint32_t pixels[64];
        for (uint32_t& p : pixels) {
            p = 0xFFC0C0C0u;
        }
        Sprite_CreateTexture(&sprite.sprite, 0, 32, 8, 8, TEXFMT_A8R8G8B8, 0, 0, pixels);
        Sprite_SetFrame(&sprite.sprite, 0, 0, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        for (QVertex& c : sprite.corners) {
            c.alpha = c.depth = 1.0f;
        }
        sprite.colourSets = 1;
        QSpriteEx_SetFlags(&sprite, 0x1000008);
        // Cells of 2048 over a grid of radius 4: particles fade out at 4096.
        field = SpriteParticleSystem_Create(kFieldParticles, 2048, 4, &owner, &sprite, nullptr, 40.0f);
        HandiCamFilter_SetTimeCodeFont("LOCAL:common/fonts/font3.fnt", 117, 20);
        HandiCamFilter_SetSymbol("LOCAL:common/sprites/battery.spr", 4, 2);
        filter = HandiCamFilter_Create(nullptr, 1, 1, 1, 614.4f);
        tv::BenchStart_AtEnd([this] {
            Task_Delete(&filter->task);
            Task_Delete(&field->system.base.obj.task);
            Sprite_Free(&sprite.sprite);
        });
        ok = true;
    }
};

FieldScene& TheFieldScene() {
    static FieldScene scene;
    return scene;
}

void DrawField() {
    FieldScene& scene = TheFieldScene();
    ParticleSystem_Enter(&scene.field->system.base.obj.task, nullptr);
}

void DrawHandiCam() {
    FieldScene& scene = TheFieldScene();
    Task_SendEvent(&scene.filter->task, QTASK_EVENT_RUN, nullptr);
    Task_SendEvent(&scene.filter->task, Screen_GetDrawEvent(), nullptr);
}

void RunFrame(benchmark::State& state, const std::vector<FramePart>& parts) {
    FieldScene& scene = TheFieldScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Display_SwapBuffers();
        Viewport_Submit(&scene.viewport, 1);
        TransContext_SetActive(&scene.camera);
        for (FramePart part : parts) {
            part();
        }
        Display_FlushFrame();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    const double mean = state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : 0.0;
    if (parts.empty()) {
        scene.bareSeconds = mean;
    } else if (mean > 0.0 && scene.bareSeconds > 0.0) {
        state.counters["ratio_to_bare"] = mean / scene.bareSeconds;
    }
}

void BM_FrameBare(benchmark::State& state) { RunFrame(state, {}); }
BENCHMARK(BM_FrameBare)->Unit(benchmark::kMillisecond);

void BM_FrameSpriteField1000(benchmark::State& state) {
    RunFrame(state, {DrawField});
    state.counters["particles"] = kFieldParticles;
}
BENCHMARK(BM_FrameSpriteField1000)->Unit(benchmark::kMillisecond);

void BM_FrameSpriteField1000HandiCam(benchmark::State& state) {
    RunFrame(state, {DrawField, DrawHandiCam});
    state.counters["particles"] = kFieldParticles;
}
BENCHMARK(BM_FrameSpriteField1000HandiCam)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
