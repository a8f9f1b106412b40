// World traces on the sample levels, as the game asks them: World_TraceLines
// in batches of 256 over every object kind (the cube world's objects and the
// always-tested terrains), per level (rigid objects, height-field terrain,
// water over terrain, forest), straight down from above the level and
// slanted 5-50 m shots starting 1-10 m above whatever is below them; beside
// them the same slanted shots answered exhaustively (every terrain cell in a
// segment's box and every tree asked, nothing culled), the reference the
// culled answers are checked against.
// Counters: traces a second of processor time, and the share that hit.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <cmath>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/app.h"
#include "engine_start.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "tools/tool_world.h"
#include "world/worldquery.h"

namespace {

constexpr int kBatch = 256;
constexpr int kBatches = 64;
constexpr double kMetre = 4096.0;

struct Level {
    const char* name;
    const char* objects;
    const char* package;   // NULL: none
    const char* mission;   // NULL: none
    double x, y, half;     // the square the traces start over
    double top, bottom;    // straight-down traces run from top to bottom
    double ground;         // where a slanted shot starts when nothing lies below it
};

// The sample levels in data/levels, each square drawn round what it holds.
const Level kLevels[] = {
    // A slab with a box, a lamp post and a glass wall on it, at 100000 units.
    {"world", "levels/world/objects.qsc", "world", nullptr, 100000, 100000, 20 * kMetre, 100000 + 50 * kMetre,
     100000 - 50 * kMetre, 100000},
    // 400 m of height field in two maps (heights up to 90000 units).
    {"terrain", "levels/terrain/objects.qsc", nullptr, "levels/terrain", 0, 0, 200 * kMetre, 150 * kMetre,
     -25 * kMetre, 0},
    // A 60 m pond over a 200 m height field.
    {"water", "levels/water/objects.qsc", nullptr, "levels/water", 0, 0, 50 * kMetre, 100 * kMetre, -50 * kMetre,
     -4096},
    // 200 trees over 100 m (read from the mission folder), standing at 2048000 units; the forest is filed
    // round its position (z 0), so only traces reaching down there ask it.
    {"forest", "levels/forest/objects.qsc", "forest", "levels/forest", 0, 0, 50 * kMetre, 2048000 + 50 * kMetre,
     -25 * kMetre, 2048000},
};

bool g_coreUp = false;
int g_loaded = -1;
ToolWorld g_world{};

// Brings the engine up once and the level asked for (the previous one stopped).
bool LoadLevel(int index) {
    if (!g_coreUp) {
        if (chdir(TV_SOURCE_DIR "/data") != 0) {
            return false;
        }
        App_SetCommandLine("quiet");
        Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
        // The engine comes up through the program's start-up lists, as the tool's does.
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        g_coreUp = true;
    }
    if (g_loaded == index) {
        return true;
    }
    if (g_loaded >= 0) {
        ToolWorld_Stop(&g_world);
        g_loaded = -1;
    }
    const Level& level = kLevels[index];
    g_world = ToolWorld{};
    g_world.package = level.package;
    bool ok = level.mission != nullptr ? ToolWorld_StartMission(&g_world, level.mission, level.objects, "bench")
                                       : ToolWorld_Start(&g_world, level.objects);
    if (!ok) {
        return false;
    }
    g_loaded = index;
    return true;
}

struct Batches {
    std::vector<Vec3d> starts, ends;
};

// Straight down over random points of the level's square.
Batches DownTraces(const Level& level) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at(-level.half, level.half);
    Batches b;
    for (int i = 0; i < kBatch * kBatches; i++) {
        double x = level.x + at(rng), y = level.y + at(rng);
        b.starts.push_back({x, y, level.top});
        b.ends.push_back({x, y, level.bottom});
    }
    return b;
}

// 5-50 m shots in any direction from 45 degrees down to 15 degrees up,
// starting 1-10 m above what a straight-down trace finds there.
Batches SlantedTraces(const Level& level) {
    Batches down = DownTraces(level);
    std::vector<TraceResult> below(kBatch);
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> lift(1 * kMetre, 10 * kMetre), length(5 * kMetre, 50 * kMetre);
    std::uniform_real_distribution<double> heading(0.0, 2.0 * M_PI), pitch(-M_PI / 4.0, M_PI / 12.0);
    Batches b;
    for (int k = 0; k < kBatches; k++) {
        World_TraceLines(g_world.world, &down.starts[k * kBatch], &down.ends[k * kBatch], below.data(), kBatch,
                         WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        for (int i = 0; i < kBatch; i++) {
            const Vec3d& p = down.starts[k * kBatch + i];
            double z = (below[i].hit ? below[i].point.z : level.ground) + lift(rng);
            double h = heading(rng), e = pitch(rng), l = length(rng);
            b.starts.push_back({p.x, p.y, z});
            b.ends.push_back({p.x + l * std::cos(e) * std::cos(h), p.y + l * std::cos(e) * std::sin(h),
                              z + l * std::sin(e)});
        }
    }
    return b;
}

// Kept out of line, so that a profiler can count the timed traces alone
// (callgrind --toggle-collect='*RunTraces*').
__attribute__((noinline)) void RunTraces(benchmark::State& state, const Batches& b) {
    std::vector<TraceResult> results(kBatch);
    int64_t traces = 0, hits = 0;
    for (auto _ : state) {
        for (int k = 0; k < kBatches; k++) {
            World_TraceLines(g_world.world, &b.starts[k * kBatch], &b.ends[k * kBatch], results.data(), kBatch,
                             WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
            for (const TraceResult& r : results) hits += r.hit;
        }
        traces += kBatch * kBatches;
    }
    state.counters["traces_per_s"] = benchmark::Counter(double(traces), benchmark::Counter::kIsRate);
    state.counters["hit_share"] = traces > 0 ? double(hits) / double(traces) : 0.0;
}

// Arg 0: the level; 1: straight down (0), slanted (1) or slanted and exhaustive (2).
void BM_TraceLevel(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    if (!LoadLevel(index)) {
        state.SkipWithError("level did not load");
        return;
    }
    const Level& level = kLevels[index];
    const int kind = static_cast<int>(state.range(1));
    const Batches b = kind == 0 ? DownTraces(level) : SlantedTraces(level);
    const char* kinds[] = {" straight down", " slanted 5-50 m", " slanted 5-50 m, exhaustive"};
    state.SetLabel(std::string(level.name) + kinds[kind]);
    World_SetExhaustiveTraces(kind == 2);
    RunTraces(state, b);
    World_SetExhaustiveTraces(0);
}
BENCHMARK(BM_TraceLevel)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

/*
main: a level loads once per process (its object types and physics
definitions are registered for good), so each level runs in a child of its
own, with the caller's options and a filter naming that level's benchmarks.
A caller's --benchmark_filter picks among them (so that a profiler can be
pointed at one level and kind); a level none of whose runs it names is not
started.
*/
int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    std::regex wanted(".*");
    std::vector<char*> options;
    for (int i = 0; i < argc; i++) {
        if (std::strncmp(argv[i], "--benchmark_filter=", 19) == 0) {
            wanted = std::regex(argv[i] + 19);
        } else {
            options.push_back(argv[i]);
        }
    }
    int failed = 0;
    for (int index = 0; index < int(sizeof(kLevels) / sizeof(kLevels[0])); index++) {
        std::string kinds;
        for (int kind = 0; kind < 3; kind++) {
            const std::string name = "BM_TraceLevel/" + std::to_string(index) + "/" + std::to_string(kind);
            if (std::regex_search(name, wanted)) {
                kinds += (kinds.empty() ? "" : "|") + std::to_string(kind);
            }
        }
        if (kinds.empty()) {
            continue;
        }
        std::fflush(stdout);
        pid_t child = fork();
        if (child < 0) {
            return 1;
        }
        if (child == 0) {
            std::vector<char*> args(options);
            std::string filter = "--benchmark_filter=^BM_TraceLevel/" + std::to_string(index) + "/(" + kinds + ")$";
            args.push_back(filter.data());
            args.push_back(nullptr);
            int count = static_cast<int>(args.size()) - 1;
            benchmark::Initialize(&count, args.data());
            if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
                _exit(1);
            }
            const bool passed = tv::BenchStart_RunSpecified();
            benchmark::Shutdown();
            std::fflush(stdout);
            if (g_loaded >= 0) {
                ToolWorld_Stop(&g_world);
            }
            if (g_coreUp) {
                tv::Engine_StopProfile(APP_PROFILE_TOOL);
            }
            _exit(passed ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    return failed;
}
