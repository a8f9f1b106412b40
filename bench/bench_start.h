// Benchmark support: the engine brought up through the harness's start-up
// (tests/harness/engine_start.h) with the parts a benchmark uses, its
// failures printed on standard error, and a main that stops what was started
// once the benchmarks have run. One start-up for every benchmark: none runs a
// row of the program's lists itself.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/pc_error.h"
#include "engine_start.h"
#include "render/texture.h"

namespace tv {

// The engine without the game's registrations and the peripherals: the
// core with its devices (without a window unless started by
// BenchStart_Display), the parameter system and object layer, and the
// render, world, sound and effect types. The render types hook into the
// devices, as they do in the program: a start of the types without the
// devices, again and again in one process, would use up the device's
// callback slots, which only the devices' start empties.
constexpr unsigned BENCH_PARTS_ENGINE = ENGINE_CORE | ENGINE_DEVICES | ENGINE_OBJECT_LAYER | ENGINE_TYPES;

inline void BenchStart_Print(const char* text) { std::fprintf(stderr, "%s\n", text); }

// What the end of the run undoes, in the reverse of the order given: the
// engine's parts as they were started, and what the benchmark made while
// they were up.
inline std::vector<std::function<void()>>& BenchStart_Stops() {
    static std::vector<std::function<void()>> stops;
    return stops;
}

// Failures, warnings and messages on standard error: a benchmark has no one
// to show a box to. The failure-report part, when a start brings it up,
// puts the program's own handlers in their place.
inline void BenchStart_PrintReports() { PC_SetAllHandlers(BenchStart_Print, nullptr); }

// Called at the end of the run before what was started earlier stops:
// frees what the benchmark made while the engine was up.
inline void BenchStart_AtEnd(std::function<void()> free) { BenchStart_Stops().push_back(std::move(free)); }

// The folder the process started in, where it goes back to when a scratch
// folder it is in is removed; empty when it could not be read.
inline const std::filesystem::path benchStart_startFolder = [] {
    std::error_code error;
    return std::filesystem::current_path(error);
}();

/*
BenchStart_RemoveAtEnd: removes `folder`, a scratch game folder the
benchmark made, with all it holds at the end of the run. The removal runs
after what is started later has stopped, so a benchmark calls this when it
has made the folder, before it starts the engine parts that may still have
files open in it. When the process is in the folder then, it goes back to
the folder it started in (the root when that is gone) first. Nothing is
thrown: a folder that cannot be removed is left. An empty path does
nothing.
*/
inline void BenchStart_RemoveAtEnd(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return;
    }
    BenchStart_AtEnd([folder] {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        const std::filesystem::path inside = here.lexically_relative(std::filesystem::weakly_canonical(folder, error));
        if (!here.empty() && !inside.empty() && *inside.begin() != "..") {
            std::filesystem::current_path(benchStart_startFolder, error);
            if (error || benchStart_startFolder.empty()) {
                std::filesystem::current_path("/", error);
            }
        }
        std::filesystem::remove_all(folder, error);
    });
}

/*
BenchStart_EnterRunFolder: every benchmark program runs in a scratch folder
of its own under /tmp, so that what the engine writes into the player
folder (the network log the peripherals open, the warning log of the stop)
lands there and not in the folder the program was started from. A
benchmark that needs a game folder makes and enters one of its own. The
first call enters it, before anything it may hold is started; later calls
do nothing. The folder is removed when the process exits, after the
benchmarks' own static objects, which may go back into it, are gone.
*/
inline std::string& BenchStart_RunFolder() {
    static std::string folder;
    return folder;
}

inline void BenchStart_RemoveRunFolder() {
    std::error_code error;
    const std::filesystem::path folder = BenchStart_RunFolder();
    const std::filesystem::path here = std::filesystem::current_path(error);
    const std::filesystem::path inside = here.lexically_relative(folder);
    if (!here.empty() && !inside.empty() && *inside.begin() != "..") {
        std::filesystem::current_path(benchStart_startFolder, error);
        if (error || benchStart_startFolder.empty()) {
            std::filesystem::current_path("/", error);
        }
    }
    std::filesystem::remove_all(folder, error);
}

inline void BenchStart_EnterRunFolder() {
    static const bool entered = [] {
        std::string pattern = "/tmp/tv_bench_run_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return false;
        }
        BenchStart_RunFolder() = pattern;
        std::atexit(BenchStart_RemoveRunFolder);
        std::error_code error;
        std::filesystem::current_path(pattern, error);
        return !error;
    }();
    (void)entered;
}

// Engine_Start of the parts, stopped at the end of the run.
inline void BenchStart_Engine(unsigned parts) {
    BenchStart_PrintReports();
    Engine_Start(parts);
    BenchStart_AtEnd([parts] { Engine_Stop(parts); });
}

/*
BenchStart_DriverThreads: the software rasteriser draws on threads of its
own in the program, one a processor, and a drawing benchmark's figures (a
frame's wall time, a read-back overlapping the next draws) count on them.
The harness's window has it draw in the calling thread instead, so that the
sanitizer build's leak check finds no driver thread at exit: that build
keeps the harness's setting, every other keeps the program's threads.
LP_NUM_THREADS in the environment wins over both.
*/
inline void BenchStart_DriverThreads() {
#if !defined(__SANITIZE_ADDRESS__)
    const unsigned processors = std::thread::hardware_concurrency();
    setenv("LP_NUM_THREADS", std::to_string(processors > 0 ? processors : 1).c_str(), 0);
#endif
}

/*
BenchStart_Display: the parts with the devices on the harness's window in a
windowed mode of width x height, stopped at the end of the run. Textures
are kept uncompressed, as the drawing benchmarks measure the drawing, not
the compressor. A benchmark that queues more in a frame than the game's
render scratch block holds names the size it needs (`scratchBytes`, 0: the
game's), so that no record of its frame is dropped. True when the device
opened.
*/
inline bool BenchStart_Display(int width, int height, unsigned parts, uint32_t scratchBytes = 0) {
    BenchStart_DriverThreads();
    BenchStart_PrintReports();
    Core_SetRenderScratchSize(scratchBytes);
    const bool opened = Engine_StartDisplay(width, height, parts);
    Core_SetRenderScratchSize(0);
    BenchStart_AtEnd([parts] { Engine_StopDisplay(parts); });
    Texture_SetCompression(0);
    return opened;
}

// A profile's whole start-up, stopped at the end of the run.
inline void BenchStart_Profile(AppProfile profile) {
    Engine_StartProfile(profile);
    BenchStart_AtEnd([profile] { Engine_StopProfile(profile); });
}

// Undoes what the run started and made, last first.
inline void BenchStart_Stop() {
    std::vector<std::function<void()>>& stops = BenchStart_Stops();
    while (!stops.empty()) {
        std::function<void()> stop = std::move(stops.back());
        stops.pop_back();
        stop();
    }
}

/*
BenchStart_ErrorReporter: the reporter the command line chose (console,
JSON or CSV), told every run as before, noting whether a run ended with an
error: a benchmark whose own check failed (SkipWithError) has no figure,
and its program exits with status 1 so that `make bench` stops on it.
*/
class BenchStart_ErrorReporter : public benchmark::BenchmarkReporter {
public:
    explicit BenchStart_ErrorReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}
    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed = true;
            }
        }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }
    bool failed = false;

private:
    benchmark::BenchmarkReporter* shown_;
};

// Runs the benchmarks named on the command line; false when one of them
// reported an error.
inline bool BenchStart_RunSpecified() {
    BenchStart_ErrorReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.failed) {
        std::fprintf(stderr, "a benchmark reported an error: it has no figure\n");
    }
    return !reporter.failed;
}

// The benchmarks named on the command line, then the stop. Status 1 when a
// benchmark reported an error.
inline int BenchStart_Main(int argc, char** argv) {
    BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const bool passed = BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchStart_Stop();
    return passed ? 0 : 1;
}

}  // namespace tv

// A benchmark program's main that stops the engine after its benchmarks.
#define TV_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return tv::BenchStart_Main(argc, argv); }

// The same for benchmarks of code that keeps no engine state of its own:
// the parts it touches (the math tables and memory manager of ENGINE_MEM,
// at least) are started before the benchmarks run.
#define TV_BENCHMARK_MAIN_STARTING(parts)          \
    int main(int argc, char** argv) {              \
        tv::BenchStart_EnterRunFolder();           \
        tv::BenchStart_Engine(parts);              \
        return tv::BenchStart_Main(argc, argv);    \
    }
