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
#include "engine_start.h"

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
        tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES | tv::ENGINE_CONSOLES |
                         tv::ENGINE_SCRIPT);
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

// The same script compiled and run by the QVM, and run by the tree interpreter.
void BM_Qvm(benchmark::State& state, const char* name, const char* text) {
    TheEngine();
    ScriptProgram* program = Compile(name, text);
    for (auto _ : state) {
        Script_Run(program);
    }
    Report(state, 1000000);
    Script_Free(program);
}

void BM_TreeInterpreter(benchmark::State& state, const char* name, const char* text) {
    TheEngine();
    for (auto _ : state) {
        Script_InterpretText(text, static_cast<int>(std::strlen(text)), name);
    }
    Report(state, 1000000);
}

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

void BM_Lua54(benchmark::State& state, const char* chunk) {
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

const char* const kLuaLoop =
    "local t = os.clock() n = 1000000 while n ~= 0 do n = n - 1 end print(string.format(\"%.9f\", os.clock() - t))";
const char* const kLuaCalls =
    "local c = 0 function Tick() c = c + 1 end local t = os.clock() n = 1000000 while n ~= 0 do Tick() n = n - 1 "
    "end print(string.format(\"%.9f\", os.clock() - t))";

BENCHMARK_CAPTURE(BM_Qvm, Loop, "loop.qsc", kLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TreeInterpreter, Loop, "loop.qsc", kLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua54, Loop, kLuaLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Qvm, NativeCalls, "calls.qsc", kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TreeInterpreter, NativeCalls, "calls.qsc", kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua54, FunctionCalls, kLuaCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
