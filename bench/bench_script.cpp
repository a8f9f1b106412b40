// The tree interpreter: evaluation of a parsed expression over registered
// variables, and a counting loop of statements.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/mem.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "engine_start.h"

namespace {

int32_t g_a = 3, g_b = 4, g_c = 5, g_n = 0;

struct Engine {
    Engine() {
        tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT);
        Script_RegisterIntVariable("a", &g_a);
        Script_RegisterIntVariable("b", &g_b);
        Script_RegisterIntVariable("c", &g_c);
        Script_RegisterIntVariable("n", &g_n);
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// 'a + b * c' parsed once and evaluated 10^6 times; the identifiers' symbol
// references are cached in the tree after the first evaluation.
void BM_EvalParsedExpression(benchmark::State& state) {
    TheEngine();
    ScriptExprNode* tree = Script_ParseExpressionText("a + b * c");
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000000; i++) {
            sum += Script_EvalIntExpr(tree);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 1000000);
    state.counters["ns_per_eval"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000000,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Script_FreeExpr(tree);
}
BENCHMARK(BM_EvalParsedExpression)->Unit(benchmark::kMillisecond);

// 'n = 1000000; while (n) n = n - 1;' run from source: 10^6 loop iterations.
void BM_TreeInterpreterLoop(benchmark::State& state) {
    TheEngine();
    const char* text = "n = 1000000; while (n) n = n - 1;";
    for (auto _ : state) {
        Script_InterpretText(text, static_cast<int>(std::strlen(text)), "bench.qsc");
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_TreeInterpreterLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
