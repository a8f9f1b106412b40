// 2D particle systems in the Direct3D mode: 25 systems of 256 particles
// each (the type's whole pool), every frame one tick of each system (motion,
// spin, life, the box and the re-filing in the cube world) and, in the
// second benchmark, the drawing of all 6,400 particles as sprite quads
// through the sorted list, flushed to the device.
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/palette.h"
#include "render/particle2d.h"
#include "render/qvertex.h"
#include "render/sortrender.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

// Times frames of a fixed particle scene, once with the ticks alone and once with the drawing
// added. Both benchmarks go through RunFrames and share the Scene that TheScene builds on first
// use, so the particles' age and motion carry over from one to the other. Scene sets up the
// display, world and sprite before the systems, which are handed the last two.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSystems = PARTICLE2D_POOL;
constexpr int kParticles = 256;

struct Scene {
    // Set on the constructor's last line, so an early return for a missing display or a system
    // that could not be created leaves it false and RunFrames skips the benchmark.
    bool ok = false;
    Viewport viewport{};
    TransContext camera{};
    SortRenderList* list = nullptr;
    CubeWorld* world = nullptr;
    Sprite sprite{};
    Particle2DSystem* systems[kSystems] = {};
    Scene() {
        if (!tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE, 4 * 1024 * 1024)) {
            return;
        }
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Matrix33 identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        Vec3d origin{0, 0, 0};
        TransContext_Setup(&camera, &identity, &origin, 1.0f);
        TransContext_SetActive(&camera);
        Sprite_Setup(&sprite, 1, 3, 0, 0, 8, 8, 8, 0, nullptr, 1);
        uint32_t pixels[64];
        for (uint32_t& p : pixels) {
            p = 0xFFFFC080u;
        }
        Sprite_CreateTexture(&sprite, 0, 32, 8, 8, TEXFMT_A8R8G8B8, 0, 0, pixels);
        Sprite_SetFrame(&sprite, 0, 0, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        list = SortRender_CreateList(SORTRENDER_VIEWPORT_ITEMS);
        // Each system a cloud of 16 x 16 particles in its own part of the
        // view, 10,000 to 35,000 units ahead; none dies during the run.
        const Vec3 gravity{0, 0, 0};
        const float colour[3] = {100, 100, 100};
        for (int s = 0; s < kSystems; s++) {
            systems[s] = Particle2D_Create(nullptr, world, &sprite, &gravity, colour, 100, 100, 100000,
                                           PARTICLE2D_FLAG_LIFE_ALPHA, 1, 0, 0, kParticles, nullptr);
            if (systems[s] == nullptr) {
                return;
            }
            for (int i = 0; i < kParticles; i++) {
                const Vec3 still{0, 0, 0};
                // Integer division and remainder lay out both grids: s gives one of five columns
                // and a row, i a place in the 16 x 16 cloud. For s = 7 and i = 18 this makes x = 0
                // + 300, y = -3000 + 150 and z = 17,000.
                const Vec3d at{(s % 5 - 2) * 4000.0 + (i % 16) * 150.0, (s / 5 - 2) * 3000.0 + (i / 16) * 150.0,
                               10000.0 + 1000.0 * s};
                Particle2D_AddParticle(&still, systems[s], &at, 1.0f, 0.01f, 0, 1, 0, 1.0e9f);
            }
        }
        ok = true;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void RunFrames(benchmark::State& state, bool draw) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    int32_t quads = 0;
    for (auto _ : state) {
        if (draw) {
            Display_SwapBuffers();
            Viewport_Submit(&scene.viewport, 1);
            TransContext_SetActive(&scene.camera);
            SortRender_Open(scene.list);
        }
        // The tick runs in both modes, so the gap between the two benchmarks is the cost of the
        // drawing steps and the buffer swap.
        for (Particle2DSystem* system : scene.systems) {
            Particle2D_Run(&system->base.obj.task, nullptr);
        }
        if (draw) {
            // Cleared each frame, so the counter shows the last frame's quads and not a sum over
            // the run; without drawing it stays 0.
            quads = 0;
            for (Particle2DSystem* system : scene.systems) {
                Particle2D_Enter(&system->base.obj.task, nullptr);
                quads += Particle2D_GetModule()->drawnQuads;
            }
            // The systems' quads wait in the sorted list, so this has to follow the last Enter and
            // come before the flush.
            SortRender_Submit(scene.list);
            Display_FlushFrame();
        }
    }
    state.counters["particles"] = kSystems * kParticles;
    state.counters["quads"] = quads;
}

void BM_Particles25x256Update(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_Particles25x256Update)->Unit(benchmark::kMicrosecond);

void BM_Particles25x256UpdateAndDraw(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_Particles25x256UpdateAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
