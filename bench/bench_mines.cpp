// Placed mines: one game step of a minefield of 64 proximity mines among 32
// humans. Each human tells every member of the notify list where it is
// (Human_NotifyObjects, as its own step does), then every mine runs. The
// mines lie 2 m apart on an 8 by 8 grid on the floor and the humans stand
// on a 4 by 8 grid 4 m apart over the same ground, so that some of them are
// inside a mine's 1.5 m and some are not; the mines' arming time does not
// run out, so none arms and the field stays the same from step to step.
// Reference: the same 32 humans notifying an empty notify list, run beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "weapons/ammotype.h"
#include "weapons/bomb.h"
#include "weapons/explosive.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHMINES_MINES = 64;
constexpr int BENCHMINES_HUMANS = 32;
constexpr double BENCHMINES_METRE = 4096.0;
// An arming time that does not run out while the benchmark runs.
constexpr int32_t BENCHMINES_ARMING_STEPS = 2000000000;

std::filesystem::path benchmines_oldDir, benchmines_dir;
CubeWorld* benchmines_world;
QTask* benchmines_definitions;

void BenchMines_Start() {
    benchmines_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_mines_XXXXXX";
    benchmines_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::copy(data / "weapons", benchmines_dir / "weapons", std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchmines_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchmines_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(benchmines_definitions);
    WeaponType_LoadDefinitions(benchmines_definitions);
    Game_SetMode(0);
    benchmines_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchmines_world);
}

void BenchMines_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchmines_world);
    Task_Delete(benchmines_definitions);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchmines_oldDir);
    std::filesystem::remove_all(benchmines_dir);
}

struct BenchMinesField {
    QTask* level = nullptr;
    std::vector<Human*> humans;
    std::vector<QTask*> mines;

    explicit BenchMinesField(int mineCount) {
        level = Level_Create(nullptr);
        for (int i = 0; i < BENCHMINES_HUMANS; i++) {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            h->bone.model.base.obj.position =
                Vec3d{4.0 * BENCHMINES_METRE * (i % 4), 4.0 * BENCHMINES_METRE * (i / 4) + 0.5 * BENCHMINES_METRE, 0.0};
            humans.push_back(h);
        }
        // Stuck to the floor: turned a quarter about x, the surface normal (y axis) up.
        Matrix33 onFloor{};
        Matrix_SetIdentity(&onFloor);
        onFloor.m[4] = 0.0f;
        onFloor.m[5] = -1.0f;
        onFloor.m[7] = 1.0f;
        onFloor.m[8] = 0.0f;
        for (int i = 0; i < mineCount; i++) {
            const Vec3d at{2.0 * BENCHMINES_METRE * (i % 8), 2.0 * BENCHMINES_METRE * (i / 8), 0.0};
            QTask* mine = Mine_Create(level, &at, &onFloor, nullptr, BENCHMINES_ARMING_STEPS, 0.5f, 1.5f, 3.0f, 0);
            if (mine != nullptr) mines.push_back(mine);
        }
    }
    ~BenchMinesField() {
        Explosive_DeleteAll();
        Task_Delete(level);
    }
    // One step: every human notifies, then every mine runs. The mines a human was in the zone of.
    int Step() {
        for (Human* h : humans) Human_NotifyObjects(h);
        int occupied = 0;
        for (QTask* m : mines) {
            occupied += (Mine_FromTask(m)->bFlags & MINE_FLAG_OCCUPIED) != 0 ? 1 : 0;
            Task_SendEventNoArg(m, QTASK_EVENT_RUN);
        }
        return occupied;
    }
};

void BM_SixtyFourMinesNotifiedByThirtyTwoHumans(benchmark::State& state) {
    BenchMines_Start();
    int occupied = 0;
    {
        BenchMinesField field(BENCHMINES_MINES);
        for (auto _ : state) occupied = field.Step();
        state.counters["mines"] = double(field.mines.size());
    }
    BenchMines_Stop();
    state.counters["mines_with_a_human_near"] = occupied;
}
BENCHMARK(BM_SixtyFourMinesNotifiedByThirtyTwoHumans)->Unit(benchmark::kMicrosecond);

// Reference: the same humans' notification with no mine laid.
void BM_ThirtyTwoHumansNotifyingNoMine(benchmark::State& state) {
    BenchMines_Start();
    {
        BenchMinesField field(0);
        for (auto _ : state) field.Step();
    }
    BenchMines_Stop();
}
BENCHMARK(BM_ThirtyTwoHumansNotifyingNoMine)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
