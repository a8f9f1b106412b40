// Sorting a viewport's deferred items: the radix sort of 17,500 float keys
// against std::stable_sort of the same items (descending key, stable).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bench_start.h"
#include "render/sortrender.h"

namespace {

// The fixed seed gives both benchmarks the same keys in the same order, so their times compare the
// two sorts on identical input. Only key is filled in, as neither benchmark reads another field.
std::vector<SortRenderItem> MakeItems() {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> depth(-50.0f, 5000.0f);
    std::vector<SortRenderItem> items(SORTRENDER_VIEWPORT_ITEMS);
    for (SortRenderItem& item : items) {
        float key = depth(random);
        // The float's bits go into key by memcpy, which avoids an aliasing cast. The comparator in
        // BM_StableSort reads them back the same way.
        std::memcpy(&item.key, &key, sizeof(key));
    }
    return items;
}

void BM_RadixSort(benchmark::State& state) {
    const std::vector<SortRenderItem> source = MakeItems();
    std::vector<SortRenderItem> items;
    for (auto _ : state) {
        // The sort works in place, so each pass starts from a fresh unsorted copy. The copy is
        // timed, but equally in both benchmarks.
        items = source;
        SortRender_RadixSort(items.data(), static_cast<int32_t>(items.size()));
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * SORTRENDER_VIEWPORT_ITEMS);
}
BENCHMARK(BM_RadixSort)->Unit(benchmark::kMicrosecond);

void BM_StableSort(benchmark::State& state) {
    const std::vector<SortRenderItem> source = MakeItems();
    std::vector<SortRenderItem> items;
    for (auto _ : state) {
        items = source;
        std::stable_sort(items.begin(), items.end(), [](const SortRenderItem& a, const SortRenderItem& b) {
            float x, y;
            std::memcpy(&x, &a.key, sizeof(x));
            std::memcpy(&y, &b.key, sizeof(y));
            // Equal keys compare false both ways, so std::stable_sort leaves them in input order.
            return x > y;
        });
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * SORTRENDER_VIEWPORT_ITEMS);
}
BENCHMARK(BM_StableSort)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN_STARTING(tv::ENGINE_MEM)
