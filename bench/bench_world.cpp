// The cube world over 10,000 objects: a 256-segment trace batch against a
// brute-force scan of every object, a frame's walk and sixteen passes (with
// the allocations it makes), and moves that stay in their cube against
// moves that re-file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "render/renderobjects.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/eventqueue.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

constexpr int kObjects = 10000;
constexpr int kSegments = 256;
int64_t g_asked;
int64_t g_boxHits;
int64_t g_heapAllocs;

void* CountingAlloc(size_t size) {
    g_heapAllocs++;
    return std::malloc(size);
}

// Each object tests the batch's segments against its sphere's box.
void AnswerTrace(QTask* task, void* data) {
    g_asked++;
    const DynCubeObj* o = reinterpret_cast<DynCubeObj*>(task);
    const SegmentQuery* q = static_cast<SegmentQuery*>(data);
    const Vec3d& p = o->obj.position;
    double r = o->obj.radius;
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        if (std::min(s.x, e.x) <= p.x + r && std::max(s.x, e.x) >= p.x - r && std::min(s.y, e.y) <= p.y + r &&
            std::max(s.y, e.y) >= p.y - r && std::min(s.z, e.z) <= p.z + r && std::max(s.z, e.z) >= p.z - r) {
            g_boxHits++;
        }
    }
}
void AnswerEnter(QTask*, void*) {}

struct WorldBench {
    CubeWorld* world = nullptr;
    uint16_t type = QTASK_TYPE_UNDEFINED;
    std::vector<DynCubeObj*> objects;
    std::vector<Vec3d> starts, ends;

    WorldBench() {
        App_ResetState();
        tv::Engine_Start(tv::BENCH_PARTS_ENGINE);
        type = TaskType_Create(0, sizeof(DynCubeObj), "BenchObj", DynCubeObj_Type);
        TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, AnswerTrace);
        TaskType_SetHandler(type, QTASK_EVENT_ENTER, AnswerEnter);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        // A 2 km square of objects of 0.5 to 3 m, on ground 100 m thick.
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> xy(-4.0e6, 4.0e6), z(0.0, 4.0e5);
        std::uniform_real_distribution<float> radius(2048.0f, 12288.0f);
        for (int i = 0; i < kObjects; i++) {
            DynCubeObj* o = reinterpret_cast<DynCubeObj*>(Task_Create(type, nullptr, nullptr));
            Vec3d p{xy(rng), xy(rng), z(rng)};
            CubeWorld_Insert(o, &p, world, radius(rng));
            objects.push_back(o);
        }
        // One batch as a burst is asked: shots of up to 300 m from within 10 m of one point.
        std::uniform_real_distribution<double> len(-1.2e6, 1.2e6), jitter(-4.0e4, 4.0e4);
        Vec3d from{xy(rng), xy(rng), z(rng)};
        for (int i = 0; i < kSegments; i++) {
            Vec3d s{from.x + jitter(rng), from.y + jitter(rng), from.z + jitter(rng)};
            starts.push_back(s);
            ends.push_back({s.x + len(rng), s.y + len(rng), s.z + len(rng) * 0.1});
        }
    }
    ~WorldBench() {
        for (DynCubeObj* o : objects) {
            CubeWorld_Remove(world, o);
            Task_Delete(&o->obj.task);
        }
        CubeWorld_Free(world);
        tv::Engine_Stop(tv::BENCH_PARTS_ENGINE);
    }
};

void BM_TraceLines256(benchmark::State& state) {
    WorldBench b;
    std::vector<TraceResult> results(kSegments);
    g_asked = 0;
    for (auto _ : state) {
        World_TraceLines(b.world, b.starts.data(), b.ends.data(), results.data(), kSegments, WORLDQUERY_NO_TAG,
                         nullptr, WORLDQUERY_MASK_OBJECTS);
    }
    state.counters["objects_asked_per_batch"] = static_cast<double>(g_asked) / state.iterations();
}
BENCHMARK(BM_TraceLines256)->Unit(benchmark::kMicrosecond);

// The same question without the tree: every object against every segment's box.
void BM_TraceBruteForce256(benchmark::State& state) {
    WorldBench b;
    SegmentQuery q{b.starts.data(), b.ends.data(), kSegments, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0,
                   WORLDQUERY_SIGNATURE, nullptr};
    int64_t meeting = 0;
    for (auto _ : state) {
        meeting = 0;
        for (DynCubeObj* o : b.objects) {
            int64_t before = g_boxHits;
            AnswerTrace(&o->obj.task, &q);
            meeting += g_boxHits != before;
        }
    }
    // The objects whose box meets a segment's box: what the tree must not miss.
    state.counters["objects_meeting_a_segment"] = static_cast<double>(meeting);
}
BENCHMARK(BM_TraceBruteForce256)->Unit(benchmark::kMicrosecond);

// One frame: the visible-cube walk and the sixteen passes, from above the ground looking across it.
void BM_FrameWalkAndPasses(benchmark::State& state) {
    WorldBench b;
    RenderCameraState* camera = Render_GetCamera();
    camera->position = {0.0, -5.0e6, 2.0e5};
    Matrix33 look{{1, 0, 0, 0, 0, -1, 0, 1, 0}, 0};  // right x, down -z, forward y
    camera->matrix = look;
    camera->zoomX = 1.0f;
    camera->zoomY = 0.75f;
    camera->worldDrawing = 1;
    Viewport_DrawWorld(b.world, 1, nullptr);
    g_heapAllocs = 0;
    Mem_SetHeap(CountingAlloc, std::free);
    for (auto _ : state) {
        Viewport_DrawWorld(b.world, 1, nullptr);
    }
    Mem_SetHeap(nullptr, nullptr);
    state.counters["objects_queued"] = CameraCube_GetQueuedCount();
    state.counters["heap_allocations_per_frame"] = static_cast<double>(g_heapAllocs) / state.iterations();
}
BENCHMARK(BM_FrameWalkAndPasses)->Unit(benchmark::kMicrosecond);

// 10,000 moves per step: a few units inside the cube, or across cubes.
void Moves(benchmark::State& state, double step) {
    WorldBench b;
    double sign = 1.0;
    for (auto _ : state) {
        for (DynCubeObj* o : b.objects) {
            Vec3d p = o->obj.position;
            p.x += step * sign;
            CubeWorld_Move(&p, o, b.world, o->obj.radius);
        }
        sign = -sign;
    }
    state.counters["nodes_used"] = CubeWorld_NodesUsed(b.world);
}
void BM_Move10000InCube(benchmark::State& state) { Moves(state, 3.0); }
void BM_Move10000Refile(benchmark::State& state) { Moves(state, 70000.0); }
BENCHMARK(BM_Move10000InCube)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Move10000Refile)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
