// Compiled scripts: the counting loop of the tree-interpreter benchmark
// compiled and run by the QVM, next to the tree interpreter and to Lua 5.4
// (Debian's lua5.4, run as a subprocess that times its own loop) on the
// equivalent loop; and a call-heavy script (a native called 10^6 times).
// The Instructions entries count the processor instructions of one loop
// pass with callgrind: the tool's run --bench and lua5.4 each run the script
// for 10^6 passes and for none, and the difference is divided by 10^6.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "bench_start.h"
#include "game_folder.h"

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
        tv::BenchStart_Engine(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES | tv::ENGINE_CONSOLES |
                              tv::ENGINE_SCRIPT);
        Script_RegisterIntVariable("n", &g_n);
        Script_RegisterFunction("Tick", Tick, 0);
        App_SetCompileScripts(1);
        App_SetCompiledScriptsOnly(0);
    }
    // The scratch folder goes with the program: its scripts, images and the
    // counted runs' files.
    ~Engine() {
        std::error_code ignored;
        if (chdir("/") == 0) {
            std::filesystem::remove_all(folder, ignored);
        }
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

// ---------------------------------------------------------------------------
// Instructions per loop pass (callgrind)

// The total of instructions callgrind counted running a command (-1 when it
// could not run it).
int64_t CallgrindInstructions(const std::string& command) {
    const char* out = "callgrind.count";
    std::remove(out);
    std::string line = "valgrind --tool=callgrind --callgrind-out-file=" + std::string(out) + " " + command +
                       " > /dev/null 2>&1";
    int status = std::system(line.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    FILE* file = std::fopen(out, "r");
    if (file == nullptr) {
        return -1;
    }
    int64_t total = -1;
    char text[512];
    while (std::fgets(text, sizeof(text), file) != nullptr) {
        long long value = 0;
        if (std::sscanf(text, "summary: %lld", &value) == 1 || std::sscanf(text, "totals: %lld", &value) == 1) {
            total = value;
        }
    }
    std::fclose(file);
    return total;
}

// The tool beside this program.
std::string ToolPath() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) {
        return "";
    }
    self[n] = '\0';
    std::string path(self);
    return path.substr(0, path.rfind('/') + 1) + "tessavoor-tool";
}

void WriteText(const char* name, const std::string& text) {
    FILE* file = std::fopen(name, "w");
    if (file != nullptr) {
        std::fputs(text.c_str(), file);
        std::fclose(file);
    }
}

// `passes` stands for the loop count in the script texts below.
std::string WithPasses(const char* text, const char* passes) {
    const char* at = std::strstr(text, "1000000");
    return std::string(text, at) + passes + (at + 7);
}

// Instructions of one pass: the command run on the script with 10^6 passes
// and with none.
void CountPasses(benchmark::State& state, const std::string& run, const std::string& full, const std::string& empty) {
    int64_t many = 0, none = 0;
    for (auto _ : state) {
        many = CallgrindInstructions(run + " " + full);
        none = CallgrindInstructions(run + " " + empty);
    }
    if (many < 0 || none < 0) {
        state.SkipWithError("valgrind, lua5.4 or the tool could not run (scripts/install-deps.sh installs them)");
        return;
    }
    state.counters["instructions_per_pass"] = static_cast<double>(many - none) / 1e6;
}

void BM_QvmInstructions(benchmark::State& state, const char* name, const char* text) {
    TheEngine();
    std::string tool = ToolPath();
    std::string full = std::string(name) + ".qsc";
    std::string empty = std::string(name) + "0.qsc";
    // The tool's start-up keeps the weapons' archive resident: this folder
    // gets an empty one, as the tool tests' folders do.
    tv::ProvideWeaponsArchive(".");
    WriteText(full.c_str(), text);
    WriteText(empty.c_str(), WithPasses(text, "0"));
    // Compiled first, so that the counted runs load the images.
    for (const std::string& script : {full, empty}) {
        std::string compile = tool + " compile " + script + " > /dev/null 2>&1";
        if (std::system(compile.c_str()) != 0) {
            state.SkipWithError("the tool could not compile the script");
            return;
        }
    }
    CountPasses(state, tool + " run", std::string(name) + ".qvm --bench", std::string(name) + "0.qvm --bench");
}

const char* const kLuaLoopPlain = "n = 1000000 while n ~= 0 do n = n - 1 end\n";
const char* const kLuaCallsPlain = "local c = 0 function Tick() c = c + 1 end n = 1000000 while n ~= 0 do Tick() n = n - 1 end\n";

void BM_Lua54Instructions(benchmark::State& state, const char* name, const char* text) {
    TheEngine();
    std::string full = std::string(name) + ".lua";
    std::string empty = std::string(name) + "0.lua";
    WriteText(full.c_str(), text);
    WriteText(empty.c_str(), WithPasses(text, "0"));
    CountPasses(state, "lua5.4", full, empty);
}

BENCHMARK_CAPTURE(BM_Qvm, Loop, "loop.qsc", kLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TreeInterpreter, Loop, "loop.qsc", kLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua54, Loop, kLuaLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_Qvm, NativeCalls, "calls.qsc", kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TreeInterpreter, NativeCalls, "calls.qsc", kCalls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lua54, FunctionCalls, kLuaCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_CAPTURE(BM_QvmInstructions, Loop, "count_loop", kLoop)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Lua54Instructions, Loop, "lua_loop", kLuaLoopPlain)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_QvmInstructions, NativeCalls, "count_calls", kCalls)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Lua54Instructions, FunctionCalls, "lua_calls", kLuaCallsPlain)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

TV_BENCHMARK_MAIN();
