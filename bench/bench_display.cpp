// The display's per-frame costs: presenting a 640 by 480 frame (against a
// plain OpenGL clear and swap, and a frame kept offscreen, each waiting with
// glFinish), and reserving 4 vertices of a dynamic ring (against one plain
// buffer update of the same 112 bytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench_start.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"

namespace {

// The display opened once at 640 by 480 on the harness's window.
struct Display {
    bool ok = tv::BenchStart_Display(640, 480, tv::ENGINE_CORE);
};

Display& TheDisplay() {
    static Display display;
    return display;
}

// The reference: the window's framebuffer cleared (colour, depth and
// stencil, as the display clears its frame), swapped and waited for with
// plain OpenGL calls, the device left out.
struct PlainGL {
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
    void (*bindFramebuffer)(unsigned, unsigned) = nullptr;
    void (*finish)() = nullptr;
    bool Load() {
        clearColor = reinterpret_cast<decltype(clearColor)>(Plat_GetGLProcAddress("glClearColor"));
        clear = reinterpret_cast<decltype(clear)>(Plat_GetGLProcAddress("glClear"));
        bindFramebuffer = reinterpret_cast<decltype(bindFramebuffer)>(Plat_GetGLProcAddress("glBindFramebuffer"));
        finish = reinterpret_cast<decltype(finish)>(Plat_GetGLProcAddress("glFinish"));
        return clearColor != nullptr && clear != nullptr && bindFramebuffer != nullptr && finish != nullptr;
    }
    void Frame(PlatWindow* window) {
        clearColor(0.0f, 0.0f, 0.0f, 1.0f);
        clear(0x00004000u | 0x00000100u | 0x00000400u);  // colour, depth and stencil bits
        Plat_SwapWindow(window);
        finish();
    }
};

void BM_Present640x480(benchmark::State& state) {
    if (!TheDisplay().ok) {
        state.SkipWithError("no display");
        return;
    }
    // Each frame waits for the driver (glFinish): a swap alone lets the software driver draw nothing.
    // Arg 0: the display's clear and present; arg 1: the plain reference; arg 2: a frame kept
    // offscreen (as with multisampling or a gamma ramp), copied to the window at each present.
    // The first present remakes the frame the asked way.
    static const char* const labels[] = {"present and glFinish", "plain clear, swap and glFinish",
                                         "offscreen frame: present and glFinish"};
    state.SetLabel(labels[state.range(0)]);
    if (state.range(0) == 1) {
        PlainGL plain;
        if (!plain.Load()) {
            state.SkipWithError("no OpenGL entry points");
            return;
        }
        plain.bindFramebuffer(0x8D40u, 0);  // the window's framebuffer
        plain.Frame(App_GetWindow());
        for (auto _ : state) {
            plain.Frame(App_GetWindow());
        }
        return;
    }
    Plat_GfxGetTestHooks()->offscreenFrame = state.range(0) == 2 ? 1 : 0;
    Plat_GfxGetTestHooks()->finishPresents = 1;
    Display_Clear();
    Display_Present();
    const uint32_t before = Plat_GfxGetTestHooks()->presentCopies;
    for (auto _ : state) {
        Display_Clear();
        Display_Present();
    }
    // Full-frame copies per present, the first (which remakes the frame) left out.
    state.counters["copies"] = benchmark::Counter(
        static_cast<double>(Plat_GfxGetTestHooks()->presentCopies - before) / static_cast<double>(state.iterations()));
    Plat_GfxGetTestHooks()->offscreenFrame = 0;
    Plat_GfxGetTestHooks()->finishPresents = 0;
    Display_Clear();
    Display_Present();
}
BENCHMARK(BM_Present640x480)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RingReservations(benchmark::State& state) {
    if (!TheDisplay().ok) {
        state.SkipWithError("no display");
        return;
    }
    DynamicVB* ring = &Direct3D_DynamicVBs[2];
    uint8_t vertices[4 * 28] = {};
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            void* data = nullptr;
            int32_t first = 0;
            Direct3D_LockDynamicBuffer(ring, 4, &data, &first);
            if (data != nullptr) {
                __builtin_memcpy(data, vertices, sizeof(vertices));
                Plat_GfxVertexBufferUnlock(ring->buffer);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RingReservations)->Unit(benchmark::kMillisecond);

void BM_PlainBufferUpdates(benchmark::State& state) {
    if (!TheDisplay().ok) {
        state.SkipWithError("no display");
        return;
    }
    DynamicVB* ring = &Direct3D_DynamicVBs[2];
    uint8_t vertices[4 * 28] = {};
    for (auto _ : state) {
        for (int i = 0; i < 10000; i++) {
            uint32_t offset = static_cast<uint32_t>((i * 4) % (ring->capacity - 4)) * 28;
            Plat_GfxVertexBufferUpdate(ring->buffer, offset, sizeof(vertices), vertices);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlainBufferUpdates)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
