// Object files: loading and saving a level of 10,000 objects (declarations
// matched per statement, values read through the parameter types, the
// writer's line buffers and re-flow), with time and peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/objectfile_load.h"
#include "script/script_symbols.h"
#include "bench_start.h"

namespace {

// Must be a multiple of 100, since the file is written in whole groups of 100: 10,050 would still
// write 10,000 objects but be reported as 10,050.
constexpr int kObjects = 10000;

// The task header must stay first, because ObjDelete gets a QTask pointer and casts it back to
// BenchObj. Start registers the type with this struct's size and describes the other fields by
// their offsets.
struct BenchObj {
    QTask header;
    double position[3];
    char* name;
    int32_t count;
    uint8_t flag;
    float angles[10];
};

ParamList* g_list;

void GetList(QTask*, void* data) { *static_cast<ParamList**>(data) = g_list; }
void ObjDelete(QTask* task, void*) {
    BenchObj* obj = reinterpret_cast<BenchObj*>(task);
    if (obj->name != nullptr) {
        Mem_Free(obj->name);
    }
}

// The high-water mark of the whole process, in KiB on Linux. It does not fall when memory is
// freed, so a later benchmark includes the peak of those before it.
long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string g_dir;
long g_baselineKiB;

// Runs at exit. It steps out of the folder before removing it, and the error_code overloads keep a
// file system failure from throwing out of an exit handler, which would end in std::terminate.
void RemoveDir() {
    std::error_code error;
    std::filesystem::current_path("/tmp", error);
    std::filesystem::remove_all(g_dir, error);
}

void Start() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // Taken before the engine comes up and the file text is built, so both count in the growth
    // that is reported.
    g_baselineKiB = PeakKiB();
    char pattern[] = "/tmp/tv_bench_objects_XXXXXX";
    g_dir = mkdtemp(pattern);
    std::atexit(RemoveDir);
    std::filesystem::current_path(g_dir);
    App_ResetState();
    App_SetCompileScripts(0);
    tv::BenchStart_Engine((tv::ENGINE_CORE & ~tv::ENGINE_WARNING_LOG) | tv::ENGINE_OBJECT_LAYER);
    uint16_t type = TaskType_Create(0, sizeof(BenchObj), "BenchObj", QTask_GetTypeID());
    // The five entries match the names and order of the declaration text below, and the list must
    // be filled before an object file is loaded.
    g_list = ParamList_Create(5);
    ParamList_Add(g_list, "Position", ParamType_GetObjectPos(), offsetof(BenchObj, position), 7, nullptr);
    ParamList_Add(g_list, "Name", ParamType_GetVarString(), offsetof(BenchObj, name), 7, nullptr);
    ParamList_Add(g_list, "Count", ParamType_GetInt32(), offsetof(BenchObj, count), 7, nullptr);
    ParamList_Add(g_list, "Flag", ParamType_GetBool8(), offsetof(BenchObj, flag), 7, nullptr);
    ParamList_Add(g_list, "Angles", ParamType_GetReal32x9Exact(), offsetof(BenchObj, angles), 7, nullptr);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), GetList);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, ObjDelete);
    TaskType_SetAllowSaveAll(type);

    // 100 Static containers of 100 objects each; ids for the first 4000.
    std::string text =
        "Task_DeclareParameters(\"BenchObj\", \"Position\", \"ObjectPos\", \"Name\", \"VarString\", \"Count\", "
        "\"Int32\", \"Flag\", \"bool8\", \"Angles\", \"Real32x9Exact\");\n";
    char line[512];
    for (int group = 0; group < kObjects / 100; group++) {
        text += "Task_New(-1, \"Static\", \"\"";
        for (int i = 0; i < 100; i++) {
            // Object 250 is number 50 of group 2 and gets id 251 and position (250.25, 750.5,
            // -1750.125). Ids run from 1 to 4000; from n = 4000 on they are -1.
            int n = group * 100 + i;
            std::snprintf(line, sizeof(line),
                          ",\n  Task_New(%d, \"BenchObj\", \"\", %d.25, %d.5, -%d.125, \"object %d\", %d, TRUE, "
                          "1, 0, 0, 0, 1, 0, 0, 0, 1, 0)",
                          n < 4000 ? n + 1 : -1, n, n * 3, n * 7, n, n);
            text += line;
        }
        text += ");\n";
    }
    FILE* file = std::fopen("objects.qsc", "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void BM_LoadObjectFile(benchmark::State& state) {
    Start();
    long before = g_baselineKiB;
    int blocks = 0;
    for (auto _ : state) {
        QTask* level = Level_Create(nullptr);
        // The file defines ids 1 to 4000 on every pass, so those of the previous level are cleared
        // first. This and the level's creation are inside the timing; its deletion is not.
        LevelQTaskID_ClearAllDefined();
        if (Task_LoadObjectFile("objects.qsc", level, 0) == nullptr) {
            state.SkipWithError("object file did not load");
            return;
        }
        blocks = Mem_GetLiveCount();
        state.PauseTiming();
        Task_Delete(level);
        state.ResumeTiming();
    }
    state.counters["objects"] = kObjects;
    state.counters["live_blocks_loaded"] = blocks;
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakKiB() - before);
    std::printf("Load of %d objects: %d live blocks with the tree loaded; peak RSS %ld KiB (+%ld KiB since start-up)\n", kObjects,
                blocks, PeakKiB(), PeakKiB() - before);
}
BENCHMARK(BM_LoadObjectFile)->Unit(benchmark::kMillisecond);

void BM_SaveObjectFile(benchmark::State& state) {
    Start();
    // The tree is loaded once, outside the loop, so only the writer is timed, saving to the same
    // file name on each pass.
    QTask* level = Level_Create(nullptr);
    LevelQTaskID_ClearAllDefined();
    Task_LoadObjectFile("objects.qsc", level, 0);
    long before = g_baselineKiB;
    for (auto _ : state) {
        if (!Task_SaveObjectFile("saved.qsc", level, 0, 0)) {
            state.SkipWithError(Task_GetSaveObjectFileError());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size("saved.qsc"));
    // The baseline dates from before the load, so this growth covers building the tree as well as
    // saving it.
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(PeakKiB() - before);
    std::printf("Save of %d objects: %ju bytes; peak RSS %ld KiB (+%ld KiB since start-up)\n", kObjects,
                static_cast<uintmax_t>(std::filesystem::file_size("saved.qsc")), PeakKiB(), PeakKiB() - before);
    Task_Delete(level);
}
BENCHMARK(BM_SaveObjectFile)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
