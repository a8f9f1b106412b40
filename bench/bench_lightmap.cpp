// Lightmap texel samples, as a trace's hit on a lightmapped triangle takes
// them: one set of one 128 x 128 lightmap made from ".olm" bytes, sampled at
// 1024 scattered coordinates, without a device (a dedicated server) and with
// the headless Direct3D device (a drawing client). Reported as samples a
// second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench_start.h"
#include "core/byteorder.h"
#include "environment/lightmap.h"

namespace {

constexpr int kSide = 128;
constexpr int kCoordinates = 1024;

// An ".olm" image of one kSide x kSide lightmap with a colour per texel.
std::vector<uint8_t> OlmImage() {
    std::vector<uint8_t> b(LIGHTMAP_HEADER_SIZE + LIGHTMAP_ENTRY_SIZE + 4 * size_t(kSide) * kSide, 0);
    Byte_WriteF32LE(b.data() + LIGHTMAP_AT_VERSION, LIGHTMAP_FILE_VERSION);
    Byte_WriteF32LE(b.data() + LIGHTMAP_AT_MESH_VERSION, LIGHTMAP_BLANK_MESH_VERSION);
    Byte_WriteU32LE(b.data() + LIGHTMAP_AT_COUNT, 1);
    uint8_t* entry = b.data() + LIGHTMAP_HEADER_SIZE;
    Byte_WriteU16LE(entry + LIGHTMAP_ENTRY_AT_WIDTH, kSide);
    Byte_WriteU16LE(entry + LIGHTMAP_ENTRY_AT_HEIGHT, kSide);
    uint8_t* texels = entry + LIGHTMAP_ENTRY_SIZE;
    for (int i = 0; i < kSide * kSide; i++) {
        Byte_WriteU32LE(texels + 4 * i, 0xFF000000u | uint32_t(i * 2654435761u >> 8));
    }
    return b;
}

// A set and the view the traces read, made once per case.
struct Sampled {
    bool ok = false;
    LightmapBlock* block = nullptr;
    LightmapSet view{};
    std::vector<float> uv;
    explicit Sampled(bool device) {
        if (device) {
            // The memory manager is up from the case without a device.
            if (!tv::BenchStart_Display(64, 64, tv::ENGINE_CORE & ~tv::ENGINE_MEM)) {
                return;
            }
        } else {
            // A dedicated server's textures: no render mode runs, none is made.
            tv::BenchStart_Engine(tv::ENGINE_MEM);
        }
        const std::vector<uint8_t> image = OlmImage();
        block = Lightmap_MakeSet(image.data(), image.size(), 1, nullptr);
        tv::BenchStart_AtEnd([this] { Lightmap_Free(block); });
        view.count = block->header.count;
        view.textures = block->textures;
        view.images = block->images;
        std::mt19937 random(46);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 2 * kCoordinates; i++) {
            uv.push_back(unit(random));
        }
        // The case is what it says: textures on the device only with one, and a
        // sample that reads a texel (the one at the centre is not black).
        ok = (block->textures[0]->deviceTexture != nullptr) == device &&
             Lightmap_SampleTexel(&view, 0, 0.5f, 0.5f) != 0;
    }
};

void Sample(benchmark::State& state, Sampled& s) {
    if (!s.ok) {
        state.SkipWithError("the set could not be made as the case needs");
        return;
    }
    size_t i = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        sum += Lightmap_SampleTexel(&s.view, 0, s.uv[2 * i], s.uv[2 * i + 1]);
        i = (i + 1) % kCoordinates;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Without graphics first: the display opened by the next case stays open.
void BM_LightmapSampleTexel_NoDevice(benchmark::State& state) {
    static Sampled s(false);
    Sample(state, s);
}
BENCHMARK(BM_LightmapSampleTexel_NoDevice);

void BM_LightmapSampleTexel_Device(benchmark::State& state) {
    static Sampled s(true);
    Sample(state, s);
}
BENCHMARK(BM_LightmapSampleTexel_Device);

}  // namespace

TV_BENCHMARK_MAIN();
