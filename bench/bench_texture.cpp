// Texture downloads: a 1024 x 1024 32-bit texture converted, reduced into
// its 11 levels with the alpha-weighted filter and handed to the device,
// against the same pixels given to the device once with the driver's own
// mipmap generation; and the PNG decode of the same image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/gfx.h"
#include "platform/image.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"

namespace {

constexpr uint32_t kSide = 1024;

// The display opened once, and the 1024 x 1024 pixels: bands of three
// alphas so that the reduction weighs them.
struct Display {
    bool ok = tv::BenchStart_Display(64, 64, tv::ENGINE_CORE);
    std::vector<uint32_t> pixels;
    Display() {
        pixels.resize(static_cast<size_t>(kSide) * kSide);
        for (uint32_t y = 0; y < kSide; y++) {
            for (uint32_t x = 0; x < kSide; x++) {
                uint32_t alpha = ((x / 64 + y / 64) % 3) * 127;
                pixels[static_cast<size_t>(y) * kSide + x] =
                    (alpha << 24) | ((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
            }
        }
    }
};

Display& TheDisplay() {
    static Display display;
    return display;
}

// Texture_Create with the full chain, as a loaded .tex file does.
void BM_DownloadWithMipChain(benchmark::State& state) {
    if (!TheDisplay().ok) {
        state.SkipWithError("no display");
        return;
    }
    Texture_SetCompression(0);
    for (auto _ : state) {
        Texture texture{};
        Texture_Create(&texture, nullptr, 4 * kSide, kSide, kSide, TEXFMT_A8R8G8B8, 0, TEXFLAG_MIPMAP,
                       TheDisplay().pixels.data());
        benchmark::DoNotOptimize(texture.deviceTexture);
        Texture_DeAlloc(&texture);
    }
}
BENCHMARK(BM_DownloadWithMipChain)->Unit(benchmark::kMillisecond);

// The same pixels as level 0, the rest from the driver's mipmap generation.
void BM_DownloadWithDriverMipmaps(benchmark::State& state) {
    if (!TheDisplay().ok) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        PlatGfxTexture* texture = nullptr;
        Plat_GfxDeviceCreateTexture(Direct3D.device, kSide, kSide, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
        Plat_GfxTextureLoadLevel(texture, 0, TheDisplay().pixels.data(), 4 * kSide, kSide, kSide);
        Plat_GfxTextureGenerateMipSubLevels(texture);
        benchmark::DoNotOptimize(texture);
        Plat_GfxTextureRelease(texture);
    }
}
BENCHMARK(BM_DownloadWithDriverMipmaps)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
    const std::vector<uint32_t>& pixels = TheDisplay().pixels;
    size_t size = 0;
    uint8_t* png = Plat_PngEncode(pixels.data(), kSide, kSide, &size);
    if (png == nullptr) {
        state.SkipWithError("no PNG");
        return;
    }
    for (auto _ : state) {
        PlatImageInfo info;
        char error[160];
        uint32_t* decoded = Plat_PngDecode(png, size, &info, error, sizeof(error));
        benchmark::DoNotOptimize(decoded);
        Plat_ImageFree(decoded);
    }
    state.counters["png_bytes"] = static_cast<double>(size);
    Plat_ImageFreeBytes(png);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
