// Human collision probes: the wall probe of a walking human in a room (one
// batch of 28 segments through the world's trace, worked into the corrected
// target) against its 28 segments traced one call each, and the bare batch.
// Reference: the 28 single traces. The room is the "world" sample package's
// 10 m slab, four 3 m walls and eight 1 m boxes scaled to crates and pillars.
// The program starts through its own start-up lists in a private folder
// holding the sample weapons, the "common" package (the human's model) and
// the "world" package.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanprobe.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

std::filesystem::path benchprobe_oldDir, benchprobe_dir;
MTPFile* benchprobe_common;
MTPFile* benchprobe_package;
CubeWorld* benchprobe_world;
QTask* benchprobe_level;
Human* benchprobe_human;
int32_t benchprobe_step;
uint32_t benchprobe_offset;

// A rigid object of a sample model at a position, scaled, filed in the world.
void BenchProbe_Place(const char* model, Vec3d position, Vec3 scale) {
    auto* object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, benchprobe_level, nullptr));
    RigidObj_Reset(object, benchprobe_world);
    object->model.base.obj.position = position;
    RigidObj_SetModel(MTP_GetVirModel(model), object);
    object->model.scale = scale;
    DynCubeObjRegisterData record{0, benchprobe_world, 0};
    Task_SendEvent(&object->model.base.obj.task, DynCubeObjRegister_Event, &record);
}

void BenchProbe_Start() {
    benchprobe_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_humanprobe_XXXXXX";
    benchprobe_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "levels/world"}) {
        std::filesystem::create_directories(benchprobe_dir / folder);
        std::filesystem::copy(data / folder, benchprobe_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchprobe_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchprobe_common = MTP_Load("common");
    MTP_SetPathPrefix("LOCAL:levels/world/");
    benchprobe_package = MTP_Load("world");
    FlowClock_Attach(&benchprobe_step, &benchprobe_offset);
    benchprobe_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchprobe_world);
    benchprobe_level = Level_Create(nullptr);
    // The room: the slab's top at z 0, walls 5 m out, crates and pillars inside.
    const double c = 100000.0;
    BenchProbe_Place("slab", Vec3d{c, c, -1024.0}, Vec3{1, 1, 1});
    BenchProbe_Place("wall", Vec3d{c, c + 20480.0, 6144.0}, Vec3{1, 1, 1});
    BenchProbe_Place("wall", Vec3d{c, c - 20480.0, 6144.0}, Vec3{1, 1, 1});
    for (int i = 0; i < 8; i++) {
        const double a = 6.2831853 * i / 8.0;
        BenchProbe_Place("box", Vec3d{c + 9000.0 * std::cos(a), c + 9000.0 * std::sin(a), 2048.0},
                         Vec3{1.0f + 0.25f * float(i % 3), 1.0f, i % 2 ? 3.0f : 1.0f});
    }
    auto* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), benchprobe_level, nullptr));
    std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
    h->Position = Vec3d{c + 5000.0, c + 5000.0, 0.0};
    Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    h->groundProbeStartOffset = 1228.8f;
    benchprobe_human = h;
}

void BenchProbe_Stop() {
    DynCubeObjRemoveData rem{benchprobe_world};
    Task_SendEventToChildren(benchprobe_level, DynCubeObjRemove_Event, &rem);
    Task_Delete(benchprobe_level);
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchprobe_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchprobe_package != nullptr) MTP_Free(benchprobe_package);
    if (benchprobe_common != nullptr) MTP_Free(benchprobe_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchprobe_oldDir);
    std::filesystem::remove_all(benchprobe_dir);
}

// A running step towards the nearest crate: 0.22 m (890.7 units) along x and y.
const Vec3 benchprobe_move{629.8f, 629.8f, 0.0f};

void BM_WallProbeBatched(benchmark::State& state) {
    Human* h = benchprobe_human;
    const Vec3d from = *Human_GetPosition(h);
    for (auto _ : state) {
        Vec3d target{from.x + benchprobe_move.x, from.y + benchprobe_move.y, from.z};
        Vec3d displacement{};
        int32_t flags = 0;
        Human_ProbeCollision(h, &from, &target, &displacement, &flags);
        benchmark::DoNotOptimize(displacement);
    }
    state.SetItemsProcessed(state.iterations() * HUMANPROBE_WALL_SEGMENTS);
}
BENCHMARK(BM_WallProbeBatched);

// The same 28 segments, each through its own trace call (the reference).
void BM_WallProbeSingleTraces(benchmark::State& state) {
    Human* h = benchprobe_human;
    const Vec3d from = *Human_GetPosition(h);
    Vec3d starts[HUMANPROBE_WALL_SEGMENTS], ends[HUMANPROBE_WALL_SEGMENTS], body[HUMANPROBE_WALL_SEGMENTS];
    const int count = HumanProbe_BuildWallSegments(h, &from, benchprobe_move, starts, ends, body);
    ObjectCollisionRecord record{1, &h->bone.model.base.obj.task};
    for (auto _ : state) {
        TraceResult results[HUMANPROBE_WALL_SEGMENTS];
        for (int i = 0; i < count; i++) {
            World_TraceLinesEx(benchprobe_world, &starts[i], &ends[i], &results[i], 1,
                               ObjMsg_GetObjectCollisionEvaluateEvent(), &record, HumanProbe_WallMask(), 0);
        }
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WallProbeSingleTraces);

// The bare batch: the same 28 segments in one trace call, nothing worked out of them.
void BM_WallProbeOneBatch(benchmark::State& state) {
    Human* h = benchprobe_human;
    const Vec3d from = *Human_GetPosition(h);
    Vec3d starts[HUMANPROBE_WALL_SEGMENTS], ends[HUMANPROBE_WALL_SEGMENTS], body[HUMANPROBE_WALL_SEGMENTS];
    const int count = HumanProbe_BuildWallSegments(h, &from, benchprobe_move, starts, ends, body);
    ObjectCollisionRecord record{1, &h->bone.model.base.obj.task};
    for (auto _ : state) {
        TraceResult results[HUMANPROBE_WALL_SEGMENTS];
        World_TraceLinesEx(benchprobe_world, starts, ends, results, count, ObjMsg_GetObjectCollisionEvaluateEvent(),
                           &record, HumanProbe_WallMask(), 0);
        benchmark::DoNotOptimize(results);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WallProbeOneBatch);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchProbe_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchProbe_Stop();
    return passed ? 0 : 1;
}
