// Death zones: one zone carried by a moving object asks every human of the
// human list each step whether it reaches them. The figure to read is "a
// death zone asking 64 humans per step (µs)" (Arg 64); references from the
// same run: the same zone with one human listed, and a zone whose carrier
// stands still (it asks nobody).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "objects/props.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

std::filesystem::path benchzone_oldDir, benchzone_dir;
MTPFile* benchzone_common;
CubeWorld* benchzone_world;
int32_t benchzone_step;
uint32_t benchzone_offset;

void BenchZone_Start() {
    benchzone_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_deathzone_XXXXXX";
    benchzone_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchzone_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchzone_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchzone_common = MTP_Load("common");
    FlowClock_Attach(&benchzone_step, &benchzone_offset);
    benchzone_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchzone_world);
}

void BenchZone_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchzone_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchzone_common != nullptr) MTP_Free(benchzone_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchzone_oldDir);
    std::filesystem::remove_all(benchzone_dir);
}

// `count` humans of "velko_1" on a 2 m grid of 8 columns, and a zone of a
// 2 m box 10 m beside the grid (every human is asked, none is reached).
struct BenchZone_Level {
    QTask* level = nullptr;
    DeathZone* zone = nullptr;
    explicit BenchZone_Level(int count) {
        level = Level_Create(nullptr);
        for (int i = 0; i < count; i++) {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
            h->Position = Vec3d{100000.0 + 8192.0 * (i % 8), 100000.0 + 8192.0 * (i / 8), 100000.0};
            Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
            h->damage.maxDamage = 1.0e30f;
        }
        zone = reinterpret_cast<DeathZone*>(Task_Create(DeathZone_Type, level, nullptr));
        zone->position = Vec3d{100000.0 - 40960.0, 100000.0, 100000.0};
        zone->extents = Vec3{4096.0f, 4096.0f, 4096.0f};
        zone->modelScale = 1.0f;
    }
    ~BenchZone_Level() { Task_Delete(level); }
};

void BM_DeathZoneAsking(benchmark::State& state) {
    BenchZone_Level world(int(state.range(0)));
    int64_t asked = 0;
    for (auto _ : state) {
        world.zone->movement = Vec3{3000.0f, 0.0f, 0.0f};  // its carrier moved 0.73 m this step
        asked += DeathZone_Ask(world.zone);
    }
    state.counters["asked per step"] = double(asked) / double(state.iterations());
    state.SetLabel(state.range(0) == 64 ? "a death zone asking 64 humans per step (us)"
                                        : "reference: one human listed");
}
BENCHMARK(BM_DeathZoneAsking)->Arg(64)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DeathZoneStanding(benchmark::State& state) {
    BenchZone_Level world(64);
    for (auto _ : state) {
        world.zone->movement = Vec3{0.0f, 0.0f, 0.0f};
        benchmark::DoNotOptimize(DeathZone_Ask(world.zone));
    }
    state.SetLabel("reference: a standing carrier asks nobody");
}
BENCHMARK(BM_DeathZoneStanding)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchZone_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchZone_Stop();
    return passed ? 0 : 1;
}
