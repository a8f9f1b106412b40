// The decal ring: a redraw of an object carrying 200 decals (the triangle
// list rebuilt from the ring, then queued), beside the reference, the same
// object drawn again with nothing changed. The program starts through its
// own start-up lists in a private folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/qtask.h"
#include "weapons/bullethole.h"
#include "world/magicobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

struct BulletHoleBench {
    RigidDynCubeObj* wall = nullptr;
    BulletHole* hole = nullptr;
};

BulletHoleBench& BulletHoleBench_Start() {
    static BulletHoleBench bench;
    static bool started = false;
    if (started) {
        return bench;
    }
    started = true;
    char pattern[] = "/tmp/tv_bench_bullethole_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    tv::BenchStart_RemoveAtEnd(dir);
    std::filesystem::current_path(dir);
    std::filesystem::create_directories(dir / "weapons");
    std::string archive(32, '\0');
    archive.replace(0, 8, "RESOURCE");
    std::ofstream(dir / "weapons" / "weapons.res", std::ios::binary) << archive;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    bench.wall = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_GetTypeID(), nullptr, nullptr));
    RigidObj_Reset(bench.wall, nullptr);
    Matrix_SetIdentity(&bench.wall->model.orientation);
    // 200 decals 0.1 m apart on the plane x = 0 (no world: every decal is kept).
    for (int i = 0; i < BULLETHOLE_DECALS; i++) {
        TraceResult r{};
        r.object = &bench.wall->model.base.obj.task;
        r.point = {0.0, (i % 20) * 409.6, (i / 20) * 409.6};
        r.normal = {1, 0, 0};
        r.light = 2.0f;
        BulletHoleRequest request{&r, 0, nullptr, 100.0f};
        bench.hole = BulletHole_Add(&bench.wall->model.base.obj.task, &request, &bench.wall->model.base.obj.position,
                                    &bench.wall->model.orientation);
    }
    return bench;
}

void BulletHoleBench_Enter(BulletHoleBench& bench) {
    MagicObjEnterMessage enter{nullptr, &bench.wall->model.base.obj.position, &bench.wall->model.orientation, 1};
    Task_SendEvent(&bench.hole->task, MagicObjEnter_Event, &enter);
}

// A redraw after the ring changed: 400 triangles rebuilt and the list queued.
void BM_BulletHoleRedraw200(benchmark::State& state) {
    BulletHoleBench& bench = BulletHoleBench_Start();
    for (auto _ : state) {
        bench.hole->dirty = 1;
        BulletHoleBench_Enter(bench);
        benchmark::DoNotOptimize(bench.hole->triangles);
    }
    state.counters["triangles"] = bench.hole->triangles;
}
BENCHMARK(BM_BulletHoleRedraw200);

// Reference: the same draw with nothing changed (no rebuild).
void BM_BulletHoleDrawUnchanged(benchmark::State& state) {
    BulletHoleBench& bench = BulletHoleBench_Start();
    for (auto _ : state) {
        BulletHoleBench_Enter(bench);
        benchmark::DoNotOptimize(bench.hole->triangles);
    }
}
BENCHMARK(BM_BulletHoleDrawUnchanged);

}  // namespace

TV_BENCHMARK_MAIN();
