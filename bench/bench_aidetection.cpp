// AI detection: 64 detectors (the brains of 64 soldiers of one side) against
// the 128 humans of the human list, the other 64 facing them 6 to 20 m away,
// each detector with a brain's idle view and periods. One iteration is four
// steps, so that every detector works once on its phase; the figure to read
// is the time of a step (a quarter of an iteration) against the 33 ms step.
// References from the same run: one detector alone, and one sight test
// (the line of sight between two humans through the world).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "ai/aidetection.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"

namespace {

std::filesystem::path benchdetect_oldDir, benchdetect_dir;
MTPFile* benchdetect_common;
CubeWorld* benchdetect_world;
int32_t benchdetect_step;
uint32_t benchdetect_offset;

constexpr int BENCHDETECT_HUMANS = 128;
constexpr int BENCHDETECT_DETECTORS = 64;
constexpr double BENCHDETECT_STEP_MS = 1000.0 / 30.0;

void BenchDetect_Start() {
    benchdetect_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_aidetect_XXXXXX";
    benchdetect_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchdetect_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchdetect_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchdetect_common = MTP_Load("common");
    FlowClock_Attach(&benchdetect_step, &benchdetect_offset);
    benchdetect_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchdetect_world);
}

void BenchDetect_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchdetect_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchdetect_common != nullptr) MTP_Free(benchdetect_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchdetect_oldDir);
    std::filesystem::remove_all(benchdetect_dir);
}

// One side's brain: its detector and view, looking along +y from its human's eye.
struct BenchDetect_Brain {
    Human* human;
    AIDetector detector;
    AIViewCones view;
};

// 128 humans of "velko_1" on a 2 m grid of 16 columns: rows 0 to 3 team 0
// facing +y, rows 4 to 7 team 1 facing them from 6 m on.
struct BenchDetect_Level {
    QTask* level = nullptr;
    std::vector<Human*> humans;
    std::vector<BenchDetect_Brain*> brains;

    explicit BenchDetect_Level(int detectors) {
        level = Level_Create(nullptr);
        for (int i = 0; i < BENCHDETECT_HUMANS; i++) {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
            const int row = i / 16;
            h->Position = Vec3d{100000.0 + 8192.0 * (i % 16), 100000.0 + 8192.0 * row + (row >= 4 ? 8192.0 : 0.0),
                                100000.0};
            h->Team = row >= 4 ? 1 : 0;
            h->Gamma = row >= 4 ? 3.1415927f : 0.0f;
            Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
            h->damage.maxDamage = 1.0e30f;
            humans.push_back(h);
        }
        for (int i = 0; i < detectors; i++) {
            auto* b = new BenchDetect_Brain{humans[size_t(i)], {}, {}};
            AIDetection_InitDetector(&b->detector, 0, AIDETECTION_FRIEND_DEAD | AIDETECTION_ENEMY_ALIVE,
                                     Human_GetDetectionBit(), 4, 8);
            Human_GetEyePosition(b->human, &b->view.eye);
            Matrix_SetIdentity(&b->view.orientation);
            b->view.alpha = b->view.gamma = 20.0 * 0.017453292;
            b->view.length = 40.0 * 4096.0;
            b->view.alpha2 = b->view.gamma2 = 90.0 * 0.017453292;
            b->view.length2 = 5.0 * 4096.0;
            b->view.secondaryEnabled = 1;
            brains.push_back(b);
        }
    }
    ~BenchDetect_Level() {
        for (BenchDetect_Brain* b : brains) {
            AIDetection_ClearDetector(&b->detector);
            delete b;
        }
        DynCubeObjRemoveData rem{benchdetect_world};
        Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
        Task_Delete(level);
    }
    void Step() {
        for (BenchDetect_Brain* b : brains) {
            AIDetection_Update(&b->detector, &b->view, &b->human->bone.model.base.obj.task, 0);
        }
        benchdetect_step++;
    }
};

// Four steps of every detector: each works once, on its phase.
void BM_DetectionFourSteps(benchmark::State& state) {
    BenchDetect_Level world(int(state.range(0)));
    // The first passes make the entries; the figure is of detectors that track their enemies.
    for (int i = 0; i < 8; i++) world.Step();
    int entries = 0;
    for (BenchDetect_Brain* b : world.brains) entries += List_Count(&b->detector.enemies);
    for (auto _ : state) {
        for (int i = 0; i < 4; i++) world.Step();
    }
    state.counters["entries"] = double(entries);
    // The share of a 33 ms step that one step of detection takes, averaged over the four phases.
    state.counters["step_share"] = benchmark::Counter(4.0 * BENCHDETECT_STEP_MS / 1000.0,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_DetectionFourSteps)->Arg(1)->Arg(BENCHDETECT_DETECTORS)->Unit(benchmark::kMicrosecond);

// Reference: one sight test from a soldier's eye to the middle of an enemy 8 m away.
void BM_SightTest(benchmark::State& state) {
    BenchDetect_Level world(1);
    Human* self = world.humans[0];
    Human* target = world.humans[64];
    AIDetectionInfo info{};
    Task_SendEvent(&target->bone.model.base.obj.task, AIDetection_GetDetectionInfo_Event, &info);
    QMaterial* result = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AIDetection_TestSight(&self->bone.model.base.obj.task, world.brains[0]->view.eye,
                                                       info.body, &target->bone.model.base.obj.task, &result));
    }
}
BENCHMARK(BM_SightTest);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchDetect_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchDetect_Stop();
    return passed ? 0 : 1;
}
