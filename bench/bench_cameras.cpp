// Security cameras and noisy areas.
//
// BM_CameraLensesFourSteps: 64 cameras, each 2 m up with its detector,
// watching a row of 64 intruders 6 m ahead of it; one iteration is four
// steps of the level, so that every lens makes its one detection pass (a
// lens looks every 4 steps). The figure to read is the time of a step (a
// quarter of an iteration). Reference from the same run: the same level
// with its 64 intruders and no cameras (the humans' own steps).
//
// BM_NoiseLevelQuery: AmbientArea_GetNoiseLevel over 200 noisy areas
// (the list's capacity) for a point inside none of them, so that every
// area's box is tested (ns per query). Reference: the same query over one
// area.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "objects/ambientarea.h"
#include "objects/scamera.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

namespace {

std::filesystem::path benchcam_oldDir, benchcam_dir;
MTPFile* benchcam_common;
CubeWorld* benchcam_world;
int32_t benchcam_step;
uint32_t benchcam_offset;

constexpr int BENCHCAM_CAMERAS = 64;
constexpr int BENCHCAM_AREAS = 200;
constexpr double BENCHCAM_M = 4096.0;
constexpr double BENCHCAM_BASE = 100000.0;

void BenchCam_Start() {
    benchcam_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_cameras_XXXXXX";
    benchcam_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "physicsobj"}) {
        std::filesystem::copy(data / folder, benchcam_dir / folder, std::filesystem::copy_options::recursive);
    }
    for (const char* file : {"magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::copy(data / file, benchcam_dir / file);
    }
    std::filesystem::current_path(benchcam_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchcam_common = MTP_Load("common");
    FlowClock_Attach(&benchcam_step, &benchcam_offset);
    benchcam_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchcam_world);
}

void BenchCam_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchcam_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchcam_common != nullptr) MTP_Free(benchcam_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchcam_oldDir);
    std::filesystem::remove_all(benchcam_dir);
}

void BenchCam_SetText(char** field, const char* text) {
    ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), field, &text);
}

// 64 intruders (team 0) 2 m apart along x, and before each, 6 m back along
// -y, a camera 2 m up looking at it (+y), sweeping 45 degrees either way.
struct BenchCam_Level {
    QTask* level = nullptr;
    std::vector<SCamera*> cameras;

    explicit BenchCam_Level(bool withCameras) {
        level = Level_Create(nullptr);
        for (int i = 0; i < BENCHCAM_CAMERAS; i++) {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
            h->Position = Vec3d{BENCHCAM_BASE + 2.0 * BENCHCAM_M * i, BENCHCAM_BASE + 6.0 * BENCHCAM_M, BENCHCAM_BASE};
            h->Team = 0;
            Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
            h->damage.maxDamage = 1.0e30f;
        }
        if (!withCameras) return;
        for (int i = 0; i < BENCHCAM_CAMERAS; i++) {
            SCamera* c = SCamera_FromTask(Task_Create(SCamera_Type, level, nullptr));
            c->holderPosition = Vec3d{BENCHCAM_BASE + 2.0 * BENCHCAM_M * i, BENCHCAM_BASE, BENCHCAM_BASE + 2.0 * BENCHCAM_M};
            BenchCam_SetText(&c->onExpression.source, "1");
            Task_SendEvent(&c->rigid.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
            cameras.push_back(c);
        }
    }
    ~BenchCam_Level() {
        DynCubeObjRemoveData rem{benchcam_world};
        Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
        Task_Delete(level);
    }
    void Step() {
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchcam_step++;
    }
};

void BM_CameraLensesFourSteps(benchmark::State& state) {
    BenchCam_Level world(state.range(0) != 0);
    // The first passes take the targets; the figure is of lenses that hold them.
    for (int i = 0; i < 8; i++) world.Step();
    int holding = 0;
    for (SCamera* c : world.cameras) holding += c->lens != nullptr && c->lens->target != nullptr ? 1 : 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; i++) world.Step();
    }
    state.counters["cameras"] = double(world.cameras.size());
    state.counters["holding"] = double(holding);
}
BENCHMARK(BM_CameraLensesFourSteps)->ArgName("cameras")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// `count` noisy areas of 4 x 4 x 3 m (falloff 5 m) 40 m apart along x.
void BM_NoiseLevelQuery(benchmark::State& state) {
    QTask* level = Level_Create(nullptr);
    const int count = int(state.range(0));
    for (int i = 0; i < count; i++) {
        QTask* task = Task_Create(AmbientArea_Type, level, nullptr);
        const Vec3d at{BENCHCAM_BASE + 40.0 * BENCHCAM_M * i, BENCHCAM_BASE, BENCHCAM_BASE};
        const double size[3] = {2.0, 2.0, 1.5};
        AmbientArea_Setup(task, &at, "", nullptr, size, 5.0);
        AmbientArea_FromTask(task)->noiseLevel = 0.5f;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    const Vec3d point{BENCHCAM_BASE + 20.0 * BENCHCAM_M, BENCHCAM_BASE + 20.0 * BENCHCAM_M, BENCHCAM_BASE};
    for (auto _ : state) benchmark::DoNotOptimize(AmbientArea_GetNoiseLevel(&point));
    state.counters["listed"] = AmbientArea_GetNoisyList() != nullptr ? double(AmbientArea_GetNoisyList()->count) : 0.0;
    Task_Delete(level);
}
BENCHMARK(BM_NoiseLevelQuery)->ArgName("areas")->Arg(1)->Arg(BENCHCAM_AREAS);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchCam_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchCam_Stop();
    return passed ? 0 : 1;
}
