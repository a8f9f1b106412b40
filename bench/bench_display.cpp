// The display's per-frame costs: presenting a 640 by 480 frame (against a
// bare swap without the blit, and a frame kept offscreen, each waiting with
// glFinish), and reserving 4 vertices of a dynamic ring (against one plain
// buffer update of the same 112 bytes).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "headless_display.h"

namespace {

// The display opened once at 640 by 480 on the offscreen driver.
struct Display {
    bool ok = tv::OpenHeadlessDisplay(640, 480, nullptr);
};

Display& TheDisplay() {
    static Display display;
    return display;
}

void BM_Present640x480(benchmark::State& state) {
    if (!TheDisplay().ok) {
        state.SkipWithError("no display");
        return;
    }
    // Each present waits for the driver (glFinish): a swap alone lets the software driver draw nothing.
    // Arg 1: the bare swap of the reference; arg 2: a frame kept offscreen (as with a gamma ramp),
    // blitted to the window at each present. The first present remakes the frame the asked way.
    Plat_GfxGetTestHooks()->skipBlit = state.range(0) == 1 ? 1 : 0;
    Plat_GfxGetTestHooks()->offscreenFrame = state.range(0) == 2 ? 1 : 0;
    Plat_GfxGetTestHooks()->finishPresents = 1;
    Display_Clear();
    Display_Present();
    for (auto _ : state) {
        Display_Clear();
        Display_Present();
    }
    Plat_GfxGetTestHooks()->skipBlit = 0;
    Plat_GfxGetTestHooks()->offscreenFrame = 0;
    Plat_GfxGetTestHooks()->finishPresents = 0;
    Display_Clear();
    Display_Present();
    static const char* const labels[] = {"present and glFinish", "bare swap and glFinish",
                                         "offscreen frame: present and glFinish"};
    state.SetLabel(labels[state.range(0)]);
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

BENCHMARK_MAIN();
