// The tree interpreter: evaluation of a parsed expression over registered
// variables, and a counting loop of statements.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_interp.h"
#include "script/script_symbols.h"
#include "bench_start.h"

namespace {

int32_t g_a = 3, g_b = 4, g_c = 5, g_n = 0;

struct Engine {
    Engine() {
        tv::BenchStart_Engine(tv::ENGINE_MEM | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT);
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

// A sum of 60,000 terms ('a + b + a + ...', a line break every 50 terms):
// the chain is parsed, then evaluated as an integer and as a real, and freed.
std::string LongSum() {
    std::string text = "a";
    for (int i = 1; i < 60000; i++) {
        text += i % 2 != 0 ? " + b" : " + a";
        if (i % 50 == 0) {
            text += "\n";
        }
    }
    return text;
}

void BM_ParseLongSum(benchmark::State& state) {
    TheEngine();
    std::string text = LongSum();
    for (auto _ : state) {
        ScriptExprNode* tree = Script_ParseExpressionText(text.c_str());
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        Script_FreeExpr(tree);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 60000);
}
BENCHMARK(BM_ParseLongSum)->Unit(benchmark::kMillisecond);

void BM_EvalLongSum(benchmark::State& state) {
    TheEngine();
    std::string text = LongSum();
    ScriptExprNode* tree = Script_ParseExpressionText(text.c_str());
    int64_t sum = 0;
    for (auto _ : state) {
        sum += Script_EvalIntExpr(tree);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 60000);
    Script_FreeExpr(tree);
}
BENCHMARK(BM_EvalLongSum)->Unit(benchmark::kMillisecond);

void BM_EvalLongSumAsReal(benchmark::State& state) {
    TheEngine();
    std::string text = LongSum();
    ScriptExprNode* tree = Script_ParseExpressionText(text.c_str());
    double sum = 0;
    for (auto _ : state) {
        sum += Script_EvalRealExpr(tree);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * 60000);
    Script_FreeExpr(tree);
}
BENCHMARK(BM_EvalLongSumAsReal)->Unit(benchmark::kMillisecond);

// 20,000 per-instance variables with three references each (60,000 held),
// registered, then all removed: the removal part is what is timed.
void BM_RemoveSymbolsWithReferences(benchmark::State& state) {
    TheEngine();
    std::vector<int32_t> storage(20000);
    std::vector<ScriptSymbolRef*> refs;
    char name[32];
    for (auto _ : state) {
        state.PauseTiming();
        refs.clear();
        for (int i = 0; i < 20000; i++) {
            std::snprintf(name, sizeof(name), "Bench%d.isRun", i);
            Script_RegisterTaskIntVariable(name, &storage[static_cast<size_t>(i)]);
            for (int k = 0; k < 3; k++) refs.push_back(Script_AcquireSymbolRef(name));
        }
        state.ResumeTiming();
        for (int i = 0; i < 20000; i++) {
            std::snprintf(name, sizeof(name), "Bench%d.isRun", i);
            Script_RemoveSymbol(name);
        }
        state.PauseTiming();
        for (ScriptSymbolRef* ref : refs) Script_ReleaseSymbolRef(ref);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RemoveSymbolsWithReferences)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
