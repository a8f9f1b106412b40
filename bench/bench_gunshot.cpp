// The shot trace: one emitter's step with its 15 pending shots, each
// crossing 10 thin surfaces (the most impacts a shot records), traced with
// WeaponHit, the impact event and the effects option on. The figure to
// read is the time of one step's trace against the 33 ms step. Reference
// from the same run: one segment query of the same world.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "bench_start.h"
#include "app/startup.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "weapons/gunshot.h"
#include "weapons/weaponhandler.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

constexpr int BENCHGUNSHOT_SURFACES = 10;
// Start changes this slot of the material table and Stop puts the saved record back, so the edit
// lasts for one run only.
constexpr int BENCHGUNSHOT_MATERIAL = 63;
// A thin sheet: ten of them take a little of a bullet of power 1.
constexpr float BENCHGUNSHOT_SHEET = 0.05f;

// A sheet y = const across the world.
struct BenchGunShotSheet {
    // Must stay the first member: the code casts between QTask* and BenchGunShotSheet*, which
    // works only while the header sits at offset 0.
    QTask header;
    double y;
};

std::filesystem::path benchgunshot_oldDir, benchgunshot_dir;
CubeWorld* benchgunshot_world;
QTask* benchgunshot_level;
WeaponHandler* benchgunshot_handler;
GunShot* benchgunshot_emitter;
uint16_t benchgunshot_sheetType = QTASK_TYPE_UNDEFINED;
GameMaterial benchgunshot_saved;
int benchgunshot_hits;

// Answers a batch of segments for one sheet. Each sheet gets the same query in turn and overwrites
// a result only when its own crossing is nearer, so the order of the sheets in the list does not
// matter.
void BenchGunShot_Trace(QTask* task, void* data) {
    const double y = reinterpret_cast<BenchGunShotSheet*>(task)->y;
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        // Only crossings towards +y count. A start on the sheet counts and an end on it does not,
        // so two segments joined there hit it once. Passing the test also means e.y > s.y, so the
        // division below cannot be by zero.
        if (!(s.y <= y && e.y > y)) {
            continue;
        }
        // For a segment from y = 0 to 409600, the sheet at 4096 gives t = 0.01 and a distance of
        // 4096.
        const double t = (y - s.y) / (e.y - s.y);
        const double len = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        TraceResult& r = q->results[i];
        if (r.hit && r.distance <= t * len) {
            continue;
        }
        r.hit = 1;
        r.object = task;
        r.point = Vec3d{s.x + (e.x - s.x) * t, y, s.z + (e.z - s.z) * t};
        r.distance = t * len;
        // Points back along -y, against the only direction of travel the test accepts.
        r.normal = Vec3{0.0f, -1.0f, 0.0f};
        r.backMaterial = &GameMaterial_Get(BENCHGUNSHOT_MATERIAL)->q;
        r.frontMaterial = nullptr;
    }
}

void BenchGunShot_Hit(QTask*, void*) { benchgunshot_hits++; }

void BenchGunShot_Start() {
    benchgunshot_oldDir = std::filesystem::current_path();
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/tv_bench_gunshot_XXXXXX";
    benchgunshot_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchgunshot_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchgunshot_dir);
    // The last argument 0 keeps a value already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchgunshot_world = CubeWorld_Create(256);
    benchgunshot_world->alwaysTested = QTaskList_New(BENCHGUNSHOT_SURFACES);
    Game_SetCurrentWorld(benchgunshot_world);
    // The size given is that of the whole struct, so that each created task has room for y after
    // its header.
    benchgunshot_sheetType = TaskType_Create(0, sizeof(BenchGunShotSheet), "BenchGunShotSheet", QTask_GetTypeID());
    TaskType_SetHandler(benchgunshot_sheetType, QTASK_EVENT_TRACELINES, BenchGunShot_Trace);
    TaskType_SetHandler(benchgunshot_sheetType, WeaponHit_Event, BenchGunShot_Hit);
    for (int i = 0; i < BENCHGUNSHOT_SURFACES; i++) {
        QTask* sheet = Task_Create(benchgunshot_sheetType, nullptr, nullptr);
        // The sheets stand at y = 4096, 8192 and so on up to 40960, all ahead of the shots' start
        // at y = 0.
        reinterpret_cast<BenchGunShotSheet*>(sheet)->y = double(i + 1) * 4096.0;
        QTaskList_Add(benchgunshot_world->alwaysTested, sheet);
    }
    // The copy has to be taken before the fields below are changed, or Stop would restore the
    // changed values.
    benchgunshot_saved = *GameMaterial_Get(BENCHGUNSHOT_MATERIAL);
    GameMaterial* m = GameMaterial_Get(BENCHGUNSHOT_MATERIAL);
    m->penetration = BENCHGUNSHOT_SHEET;
    m->effect1Type = 0;
    GunShot_SetImpactEffects(1);
    benchgunshot_level = Level_Create(nullptr);
    QTask* holder = Task_Create(QTask_GetTypeID(), benchgunshot_level, nullptr);
    benchgunshot_handler = WeaponHandler_Create(holder, 0);
    benchgunshot_emitter = reinterpret_cast<GunShot*>(QTaskRef_GetTask(benchgunshot_handler->shotEmitter));
}

void BenchGunShot_Stop() {
    Task_Delete(benchgunshot_level);
    *GameMaterial_Get(BENCHGUNSHOT_MATERIAL) = benchgunshot_saved;
    // The sheets were created without a parent, so deleting the level does not reach them.
    for (int i = 0; i < benchgunshot_world->alwaysTested->count; i++) {
        Task_Delete(benchgunshot_world->alwaysTested->items[i]);
    }
    QTaskList_Delete(benchgunshot_world->alwaysTested);
    // Cleared so that the world holds no pointer to the deleted list when it is freed.
    benchgunshot_world->alwaysTested = nullptr;
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchgunshot_world);
    TaskType_DeleteAndClear(&benchgunshot_sheetType);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    // Leaves the private folder before it is removed.
    std::filesystem::current_path(benchgunshot_oldDir);
    std::filesystem::remove_all(benchgunshot_dir);
}

// 15 shots a step, 10 impacts each.
void BM_GunShotStep(benchmark::State& state) {
    BenchGunShot_Start();
    const Vec3d start{0.0, 0.0, 0.0};
    const Vec3 direction{0.0f, 1.0f, 0.0f};
    benchgunshot_hits = 0;
    for (auto _ : state) {
        // The refill is inside the timed loop, so the figure includes the 15 GunShot_AddShot
        // calls.
        for (int i = 0; i < GUNSHOT_MAX_PENDING; i++) {
            GunShot_AddShot(benchgunshot_emitter, &start, &direction, 100.0f, 30.0f, 1.0f, nullptr, nullptr);
        }
        Task_SendEventNoArg(&benchgunshot_emitter->header, QTASK_EVENT_RUN);
    }
    // With all 15 shots crossing all ten sheets this reads 150; a lower figure means some impacts
    // were not recorded.
    state.counters["impacts/step"] = double(benchgunshot_hits) / double(state.iterations());
    BenchGunShot_Stop();
}
BENCHMARK(BM_GunShotStep)->Unit(benchmark::kMicrosecond);

// Reference: one segment query through the same ten sheets.
void BM_GunShotOneSegment(benchmark::State& state) {
    BenchGunShot_Start();
    const Vec3d start{0.0, 0.0, 0.0};
    const Vec3d end{0.0, 100.0 * 4096.0, 0.0};
    for (auto _ : state) {
        // Zeroed for each query: a hit left at distance 4096 would make every sheet skip its
        // crossing, and the work measured would shrink.
        TraceResult r{};
        World_TraceLines(benchgunshot_world, &start, &end, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(r.hit);
    }
    BenchGunShot_Stop();
}
BENCHMARK(BM_GunShotOneSegment)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
