// 2D drawing through the strips in the Direct3D mode: 10,000 glyphs a frame
// through text objects against 10,000 untextured rectangles, and the draw
// calls of 1,000 sprites of one texture against 1,000 alternating between
// two textures. Strips are queued on a viewport and drawn at the frame's
// flush; the frame's scratch memory is raised to 2 MB so that none is dropped.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench_start.h"
#include "render/debugfont.h"
#include "render/display.h"
#include "render/draw2d.h"
#include "render/dyngeom.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

// Each benchmark hands a drawing callback to one shared frame loop, which swaps the buffers,
// submits the viewport, lets the callback draw and then flushes, counting the draw calls made by
// the flush. The scene with its font, text lines and sprites is built once, on first use, and
// shared by the benchmarks. The sprite runs turn the count into sprites per draw call.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Scene {
    // Runs before the constructor body, so the display is up before a viewport, font or texture is
    // made, and a failure leaves the rest zeroed.
    bool ok = tv::BenchStart_Display(kWidth, kHeight, tv::ENGINE_CORE, 2 * 1024 * 1024);
    Viewport viewport{};
    Sprite font{};
    Sprite sprites[2]{};
    TextObj* lines[100] = {};
    Scene() {
        if (!ok) {
            return;
        }
        tv::BenchStart_AtEnd([this] {
            for (TextObj* line : lines) {
                TextObj_Free(line);
            }
            Sprite_Free(&font);
            Sprite_Free(&sprites[0]);
            Sprite_Free(&sprites[1]);
        });
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Sprite_LoadFont(&font, DebugFont_Data, DEBUGFONT_SIZE, DEBUGFONT_NAME);
        // 100 rows of 100 glyphs.
        std::string text;
        for (int i = 0; i < 100; i++) {
            text += static_cast<char>('A' + i % 26);
        }
        for (int row = 0; row < 100; row++) {
            lines[row] = TextObj_Create(&font, 0, static_cast<float>(row * 4), text.c_str());
        }
        for (int i = 0; i < 2; i++) {
            Sprite_Setup(&sprites[i], 1, 3, 0, 0, 8, 8, 8, 0, nullptr, 1);
            uint32_t pixels[64];
            for (uint32_t& p : pixels) {
                // Opaque red for the first sprite and opaque blue for the second, each in a
                // texture of its own, so alternating sprites means alternating textures.
                p = i == 0 ? 0xFFFF0000u : 0xFF0000FFu;
            }
            Sprite_CreateTexture(&sprites[i], 0, 32, 8, 8, TEXFMT_A8R8G8B8, 0, 0, pixels);
            Sprite_SetFrame(&sprites[i], 0, 0, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        }
    }
};

Scene& TheScene() {
    // Built at the first call, so setup falls outside the timed loop.
    static Scene scene;
    return scene;
}

template <typename Draw>
void RunFrames(benchmark::State& state, Draw draw) {
    Scene& scene = TheScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    uint32_t draws = 0;
    for (auto _ : state) {
        Display_SwapBuffers();
        Viewport_Submit(&scene.viewport, 1);
        draw(scene);
        // Reset after the drawing callback, so only calls made by the flush count; the value kept
        // is the last frame's.
        Plat_GfxGetTestHooks()->drawCalls = 0;
        Display_FlushFrame();
        draws = Plat_GfxGetTestHooks()->drawCalls;
    }
    state.counters["draws"] = draws;
}

void BM_Glyphs10000(benchmark::State& state) {
    RunFrames(state, [](Scene& scene) {
        for (TextObj* line : scene.lines) {
            TextObj_Draw(line);
        }
    });
}
BENCHMARK(BM_Glyphs10000)->Unit(benchmark::kMicrosecond);

void BM_Rects10000(benchmark::State& state) {
    RunFrames(state, [](Scene&) {
        for (int i = 0; i < 10000; i++) {
            // 100 columns 6 apart and 100 rows 4 apart: i = 1234 lands at 204, 48, and the last at
            // 594, 396.
            Draw2D_Rect(static_cast<float>(i % 100) * 6, static_cast<float>(i / 100) * 4, 5, 7, 128, 128, 128, 0, 0);
        }
    });
}
BENCHMARK(BM_Rects10000)->Unit(benchmark::kMicrosecond);

// The counter "sprites_per_draw" is the figure; the time shows the cost of the flushes.
void SpritesOf(benchmark::State& state, int textures) {
    RunFrames(state, [textures](Scene& scene) {
        for (int i = 0; i < 1000; i++) {
            // With one texture the index is always 0; with two, even i takes sprite 0 and odd i
            // sprite 1.
            Draw2D_Sprite(&scene.sprites[i % textures], 0, static_cast<float>(i % 80) * 8,
                          static_cast<float>(i / 80) * 8, 128, 128, 128, 0, 0);
        }
    });
    // Must follow RunFrames, which sets "draws"; a count of zero gives 0 instead of a division by
    // zero.
    state.counters["sprites_per_draw"] = state.counters["draws"] > 0 ? 1000.0 / state.counters["draws"] : 0.0;
}

void BM_Sprites1000OneTexture(benchmark::State& state) { SpritesOf(state, 1); }
BENCHMARK(BM_Sprites1000OneTexture)->Unit(benchmark::kMicrosecond);

void BM_Sprites1000TwoTextures(benchmark::State& state) { SpritesOf(state, 2); }
BENCHMARK(BM_Sprites1000TwoTextures)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
