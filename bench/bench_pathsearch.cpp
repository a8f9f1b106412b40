// The path search across the largest graph: a grid of 2000 nodes (50 x 40,
// 4 m apart, four links each) with a band of occupied nodes across the
// middle, searched from one corner to the other and between random pairs.
// The reference is a binary-heap Dijkstra over the same links and costs,
// run in the same program. The search must take nothing from the heap or
// the engine's allocator: both are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "ai/graph.h"
#include "bench_start.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "world/tagitem.h"

// Every allocation of the process goes through these: the C heap's entries
// counted, then handed to the C library's own (operator new calls malloc).
std::atomic<uint64_t> g_pathBenchHeap{0};

// The sanitizer build's heap is the sanitizer's own, which calls the C
// library's allocator before anything here is set up: there the counts stay 0.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    g_pathBenchHeap.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    g_pathBenchHeap.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    g_pathBenchHeap.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    g_pathBenchHeap.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    g_pathBenchHeap.fetch_add(1, std::memory_order_relaxed);
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;
}
}
#endif

namespace {

constexpr int kColumns = 50, kRows = 40, kNodes = kColumns * kRows;
constexpr double kStep = 16384.0;
constexpr int kGraphId = 7;

struct PathBench {
    Graph* graph = nullptr;
    std::vector<std::vector<std::pair<int, float>>> edges;  // the reference's copy of the links
    std::vector<float> occupancy;
    PathBench() {
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
        LevelQTaskID_Define(&graph->task, kGraphId);
        edges.resize(kNodes);
        occupancy.resize(kNodes);
        for (int id = 0; id < kNodes; id++) {
            Vec3d p{(id % kColumns) * kStep, (id / kColumns) * kStep, 0.0};
            GraphNodeRecord* node = Graph_CreateNode("", graph, id, &p, 0.0f, 2.0f, nullptr, 0.0f, 0);
            // A band of reserved nodes across the middle, with a gap, that routes go round.
            if (id % kColumns == kColumns / 2 && id / kColumns > 4) {
                node->occupancy = occupancy[size_t(id)] = 20480.0f * 4;
            }
        }
        for (int id = 0; id < kNodes; id++) {
            int right = id + 1, up = id + kColumns;
            for (int other : {id % kColumns + 1 < kColumns ? right : -1, up < kNodes ? up : -1}) {
                if (other < 0) continue;
                GraphLink* link = Graph_CreateLink(graph, id, other, 0);
                edges[size_t(id)].push_back({other, link->length});
                edges[size_t(other)].push_back({id, link->length});
            }
        }
    }
    // The reference: Dijkstra with a binary heap, buffers reused between searches.
    std::vector<float> cost = std::vector<float>(kNodes);
    std::vector<std::pair<float, int>> heapStore;
    float Dijkstra(int start, int goal) {
        std::fill(cost.begin(), cost.end(), INFINITY);
        heapStore.clear();
        auto later = std::greater<std::pair<float, int>>();
        cost[size_t(start)] = 0.0f;
        heapStore.push_back({0.0f, start});
        while (!heapStore.empty()) {
            std::pop_heap(heapStore.begin(), heapStore.end(), later);
            auto [c, n] = heapStore.back();
            heapStore.pop_back();
            if (n == goal) break;
            if (c > cost[size_t(n)]) continue;
            for (auto [m, length] : edges[size_t(n)]) {
                float next = c + length + occupancy[size_t(m)];
                if (next < cost[size_t(m)]) {
                    cost[size_t(m)] = next;
                    heapStore.push_back({next, m});
                    std::push_heap(heapStore.begin(), heapStore.end(), later);
                }
            }
        }
        return cost[size_t(goal)];
    }
};

PathBench& Bench() {
    static PathBench bench;
    return bench;
}

// Start and goal pairs: the far corners, then random pairs of one fixed sequence.
std::vector<std::pair<int, int>> Pairs() {
    std::vector<std::pair<int, int>> pairs{{0, kNodes - 1}};
    std::mt19937 random(2000);
    for (int i = 0; i < 63; i++) pairs.push_back({int(random() % kNodes), int(random() % kNodes)});
    return pairs;
}

void BM_AStarGrid2000(benchmark::State& state) {
    PathBench& bench = Bench();
    const auto pairs = Pairs();
    PathSearch search;
    PathSearch_Init(&search);
    size_t k = 0;
    uint64_t heapBefore = g_pathBenchHeap.load(), trackedBefore = Mem_GetAllocCount();
    for (auto _ : state) {
        auto [start, goal] = pairs[k++ % pairs.size()];
        bool found = Graph_FindPath(start, &search, kGraphId, goal, -1);
        benchmark::DoNotOptimize(found);
        Graph_ResetPathSearch(&search);
    }
    state.counters["heap_allocations"] = double(g_pathBenchHeap.load() - heapBefore);
    state.counters["engine_allocations"] = double(Mem_GetAllocCount() - trackedBefore);
    state.counters["us_per_search"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    (void)bench;
}
BENCHMARK(BM_AStarGrid2000)->Unit(benchmark::kMicrosecond);

void BM_AStarCornerToCorner(benchmark::State& state) {
    Bench();
    PathSearch search;
    PathSearch_Init(&search);
    for (auto _ : state) {
        bool found = Graph_FindPath(0, &search, kGraphId, kNodes - 1, -1);
        benchmark::DoNotOptimize(found);
        Graph_ResetPathSearch(&search);
    }
}
BENCHMARK(BM_AStarCornerToCorner)->Unit(benchmark::kMicrosecond);

void BM_DijkstraGrid2000Reference(benchmark::State& state) {
    PathBench& bench = Bench();
    const auto pairs = Pairs();
    size_t k = 0;
    for (auto _ : state) {
        auto [start, goal] = pairs[k++ % pairs.size()];
        benchmark::DoNotOptimize(bench.Dijkstra(start, goal));
    }
}
BENCHMARK(BM_DijkstraGrid2000Reference)->Unit(benchmark::kMicrosecond);

void BM_DijkstraCornerToCornerReference(benchmark::State& state) {
    PathBench& bench = Bench();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.Dijkstra(0, kNodes - 1));
    }
}
BENCHMARK(BM_DijkstraCornerToCornerReference)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
