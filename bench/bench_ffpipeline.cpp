// The fixed-function pipeline's cost per frame: 2,000 small draws with a
// state change before each one (cycling through eight combinations, each
// with its own program) against the same draws under one state; and how
// often a draw found its program in the cache (over every frame, the first
// one, which makes the programs, included).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_start.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace {

struct Device {
    PlatGfx* gfx = nullptr;
    PlatGfxDevice* device = nullptr;
    Device() {
        // The device layer below the engine, on the harness's window; the
        // engine itself only as far as its memory manager.
        tv::BenchStart_Engine(tv::ENGINE_MEM);
        PlatWindow* window = tv::Engine_Window();
        gfx = window != nullptr ? Plat_GfxCreate(D3D_SDK_VERSION) : nullptr;
        if (gfx == nullptr) {
            return;
        }
        GfxPresentParams params{};
        params.backBufferWidth = 256;
        params.backBufferHeight = 256;
        params.backBufferFormat = D3DFMT_X8R8G8B8;
        params.backBufferCount = 1;
        params.swapEffect = D3DSWAPEFFECT_DISCARD;
        params.deviceWindow = window;
        params.windowed = 1;
        params.enableAutoDepthStencil = 1;
        params.autoDepthStencilFormat = D3DFMT_D24S8;
        params.presentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (Plat_GfxCreateDevice(gfx, 0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &params, &device) !=
            GFX_OK) {
            device = nullptr;
        }
    }
};

Device& TheDevice() {
    static Device device;
    return device;
}

struct Vertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

// What changes before each draw: nothing, all of the eight combinations of
// stage operation, alpha test and blending, only the stage operation (a
// program change), or only blending (OpenGL state, same program).
enum Changes { NONE, ALL, PROGRAM_ONLY, BLEND_ONLY };

void SetCombination(PlatGfxDevice* device, int n, int changes) {
    static constexpr uint32_t OPS[4] = {D3DTOP_SELECTARG1, D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_BLENDFACTORALPHA};
    if (changes == ALL || changes == PROGRAM_ONLY) {
        Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLOROP, OPS[n & 3]);
    }
    if (changes == ALL) {
        Plat_GfxDeviceSetRenderState(device, D3DRS_ALPHATESTENABLE, (n >> 2) & 1);
    }
    if (changes == ALL || changes == BLEND_ONLY) {
        Plat_GfxDeviceSetRenderState(device, D3DRS_ALPHABLENDENABLE, n & 1);
    }
}

void BM_Frame2000Draws(benchmark::State& state) {
    PlatGfxDevice* device = TheDevice().device;
    if (device == nullptr) {
        state.SkipWithError("no graphics device");
        return;
    }
    const int changes = static_cast<int>(state.range(0));
    GfxTestHooks* hooks = Plat_GfxGetTestHooks();
    Plat_GfxDeviceSetRenderState(device, D3DRS_ZENABLE, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    Plat_GfxDeviceSetRenderState(device, D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    SetCombination(device, 0, ALL);
    uint32_t lookups = hooks->shaderLookups;
    uint32_t compiles = hooks->shaderCompiles;
    uint64_t draws = 0;
    // The first frame makes the programs; the timed ones find them.
    bool warm = false;
    auto frame = [&]() {
        Plat_GfxDeviceBeginScene(device);
        Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        for (int i = 0; i < 2000; i++) {
            if (changes != NONE) {
                SetCombination(device, i & 7, changes);
            }
            // A 4-pixel triangle somewhere on the frame.
            float x = static_cast<float>((i * 37) % 250);
            float y = static_cast<float>((i * 53) % 250);
            const Vertex tri[3] = {{x, y, 0.5f, 1, 0xFF808080u, 0, 0},
                                   {x + 3, y, 0.5f, 1, 0xFF808080u, 1, 0},
                                   {x, y + 3, 0.5f, 1, 0xFF808080u, 0, 1}};
            Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 1, tri, sizeof(Vertex));
        }
        Plat_GfxDeviceEndScene(device);
        Plat_GfxDevicePresent(device);
        draws += 2000;
    };
    if (!warm) {
        frame();
        warm = true;
    }
    uint32_t warmMade = hooks->shaderCompiles - compiles;
    for (auto _ : state) {
        frame();
    }
    uint32_t looked = hooks->shaderLookups - lookups;
    uint32_t made = hooks->shaderCompiles - compiles;
    state.counters["program_lookups_per_draw"] = static_cast<double>(looked) / static_cast<double>(draws);
    state.counters["cache_hit_rate"] = looked > 0 ? 1.0 - static_cast<double>(made) / looked : 1.0;
    state.counters["programs_made"] = made;
    state.counters["made_after_first_frame"] = made - warmMade;
}
BENCHMARK(BM_Frame2000Draws)->Arg(NONE)->Arg(ALL)->Arg(PROGRAM_ONLY)->Arg(BLEND_ONLY)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
