// Compiled scripts: the counting loop of the tree-interpreter benchmark
// compiled and run by the QVM, next to the tree interpreter and to Lua 5.4
// (Debian's lua5.4, run as a subprocess that times its own loop) on the
// equivalent loop; and a call-heavy script (a native called 10^6 times).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/resource.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/qvm.h"
#include "script/script_interp.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

namespace {

int32_t g_n = 0;
int64_t g_ticks = 0;

ScriptValue* Tick(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    g_ticks++;
    return Script_SetEmptyValue(result);
}

const char* const kLoop = "n = 1000000; while (n) n = n - 1;";
const char* const kCalls = "n = 1000000; while (n) { Tick(); n = n - 1; }";

struct Engine {
    Engine() {
        char pattern[] = "/tmp/tv_bench_qvm_XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) {
            std::abort();
        }
        folder = pattern;
        Mem_Init();
        File_Init();
        Resource_Init();
        DebugConsole_Init();
        Console_ClearCommandLists();
        Script_Init();
        Script_RegisterIntVariable("n", &g_n);
        Script_RegisterFunction("Tick", Tick, 0);
        App_SetCompileScripts(1);
        App_SetCompiledScriptsOnly(0);
    }
    std::string folder;
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// Compiles a script text through the compile cache; the loaded image.
ScriptProgram* Compile(const char* name, const char* text) {
    FileHandle* out = File_Open("w", name);
    File_Write(out, text, std::strlen(text));
    File_Close(out);
    ScriptProgram* program = Script_Load(name);
    if (program == nullptr || !program->compiled) {
        std::fprintf(stderr, "bench_qvm: %s did not compile\n", name);
        std::abort();
    }
    return program;
}

void Report(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

void BM_QvmLoop(benchmark::State& state) {
    TheEngine();
    ScriptProgram* program = Compile("loop.qsc", kLoop);
    for (auto _ : state) {
        Script_Run(program);
    }
    benchmark::DoNotOptimize(g_n);
    Report(state, 1000000);
    Script_Free(program);
}
BENCHMARK(BM_QvmLoop)->Unit(benchmark::kMillisecond);

void BM_TreeInterpreterLoop(benchmark::State& state) {
    TheEngine();
    for (auto _ : state) {
        Script_InterpretText(kLoop, static_cast<int>(std::strlen(kLoop)), "loop.qsc");
    }
    benchmark::DoNotOptimize(g_n);
    Report(state, 1000000);
}
BENCHMARK(BM_TreeInterpreterLoop)->Unit(benchmark::kMillisecond);

// Runs a Lua chunk that times its own loop with os.clock and prints the
// seconds; the benchmark takes that as the iteration's time, so the start-up
// of the interpreter process is not counted.
double LuaSeconds(const char* chunk) {
    std::string command = std::string("lua5.4 -e '") + chunk + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1.0;
    }
    double seconds = -1.0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) {
        seconds = -1.0;
    }
    pclose(pipe);
    return seconds;
}

void BM_Lua54Loop(benchmark::State& state) {
    const char* chunk =
        "local t = os.clock() n = 1000000 while n ~= 0 do n = n - 1 end print(string.format(\"%.9f\", os.clock() - t))";
    for (auto _ : state) {
        double seconds = LuaSeconds(chunk);
        if (seconds < 0) {
            state.SkipWithError("lua5.4 is not installed (scripts/install-deps.sh installs it)");
            return;
        }
        state.SetIterationTime(seconds);
    }
    Report(state, 1000000);
}
BENCHMARK(BM_Lua54Loop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QvmNativeCalls(benchmark::State& state) {
    TheEngine();
    ScriptProgram* program = Compile("calls.qsc", kCalls);
    for (auto _ : state) {
        Script_Run(program);
    }
    benchmark::DoNotOptimize(g_ticks);
    Report(state, 1000000);
    Script_Free(program);
}
BENCHMARK(BM_QvmNativeCalls)->Unit(benchmark::kMillisecond);

void BM_TreeInterpreterNativeCalls(benchmark::State& state) {
    TheEngine();
    for (auto _ : state) {
        Script_InterpretText(kCalls, static_cast<int>(std::strlen(kCalls)), "calls.qsc");
    }
    benchmark::DoNotOptimize(g_ticks);
    Report(state, 1000000);
}
BENCHMARK(BM_TreeInterpreterNativeCalls)->Unit(benchmark::kMillisecond);

void BM_Lua54FunctionCalls(benchmark::State& state) {
    const char* chunk =
        "local c = 0 function Tick() c = c + 1 end local t = os.clock() n = 1000000 while n ~= 0 do Tick() n = n - 1 "
        "end print(string.format(\"%.9f\", os.clock() - t))";
    for (auto _ : state) {
        double seconds = LuaSeconds(chunk);
        if (seconds < 0) {
            state.SkipWithError("lua5.4 is not installed (scripts/install-deps.sh installs it)");
            return;
        }
        state.SetIterationTime(seconds);
    }
    Report(state, 1000000);
}
BENCHMARK(BM_Lua54FunctionCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
