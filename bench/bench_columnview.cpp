// A column view sorting 1,000 rows of a server list (µs per sort), by the
// server names (natural text order) and by the pings (numbers); as the
// reference from the same run, std::stable_sort of the same 1,000 row
// indices with the same comparison. Every sort starts from the same
// shuffled order.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench_start.h"
#include "core/indexedpool.h"
#include "core/text.h"
#include "menus/columnview.h"
#include "menus/menuwindow.h"
#include "script/script_symbols.h"

namespace {

constexpr int32_t BENCHCV_ROWS = 1000;
constexpr int32_t BENCHCV_NAME = 0;
constexpr int32_t BENCHCV_PING = 1;

ColumnView* benchcv_view;
std::vector<int32_t> benchcv_shuffled;

// A deterministic mix of names and pings as a local search might list them.
ScriptValue* BenchCV_Fill(ScriptValue* r, uintptr_t, ScriptCallContext*) {
    static const char* const places[] = {"Harbour", "Quayside", "Lighthouse", "Courtyard", "Docks", "Old Town",
                                         "Fortress", "Riverbank"};
    uint32_t seed = 12345u;
    for (int32_t i = 0; i < BENCHCV_ROWS; i++) {
        seed = seed * 1103515245u + 12345u;
        char name[64];
        std::snprintf(name, sizeof(name), "%s server %u", places[(seed >> 16) % 8], (seed >> 8) % 120u);
        char ping[16];
        std::snprintf(ping, sizeof(ping), "%u", 8u + (seed >> 4) % 400u);
        const int32_t row = ColumnView_NewRow();
        ColumnView_AddItem(BENCHCV_NAME, row, 0, name);
        ColumnView_AddItem(BENCHCV_PING, row, 0, ping);
    }
    return Script_SetIntValue(r, 1);
}

void BenchCV_Start() {
    if (benchcv_view != nullptr) return;
    char pattern[] = "/tmp/tv_bench_columnview_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    tv::BenchStart_RemoveAtEnd(dir);
    // The start-up reads the weapons archive of the game folder.
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "weapons", dir / "weapons",
                          std::filesystem::copy_options::recursive);
    std::filesystem::current_path(dir);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    Script_RegisterIntFunction("BenchCV_Fill", BenchCV_Fill, 0);
    benchcv_view = ColumnView_New(nullptr, nullptr, 2, "BenchCV_Fill()");
    ColumnView_GetColumn(benchcv_view, BENCHCV_PING)->dataType = COLUMNVIEW_DATATYPE_NUMERICSTRING;
    Task_SendEventNoArg(&benchcv_view->window.task, MenuWindow_GetInitDataEvent());
    benchcv_shuffled.resize(BENCHCV_ROWS);
    for (int32_t i = 0; i < BENCHCV_ROWS; i++) benchcv_shuffled[size_t(i)] = i;
    uint32_t seed = 777u;
    for (int32_t i = BENCHCV_ROWS - 1; i > 0; i--) {
        seed = seed * 1103515245u + 12345u;
        std::swap(benchcv_shuffled[size_t(i)], benchcv_shuffled[(seed >> 8) % uint32_t(i + 1)]);
    }
}

// Puts the view's rows back into the shuffled order.
void BenchCV_Shuffle() {
    for (int32_t p = 0; p < BENCHCV_ROWS; p++) {
        *static_cast<int32_t*>(IndexedPool_Get(benchcv_view->rows, p)) = benchcv_shuffled[size_t(p)];
    }
}

const char* BenchCV_Cell(const ColumnViewColumn* column, int32_t row) {
    const ColumnViewCell* cell = static_cast<const ColumnViewCell*>(IndexedPool_Get(column->cells, row));
    return cell->text;  // plain texts: none is a language key
}

double BenchCV_Number(const char* text) {
    const double value = std::strtod(text, nullptr);
    return std::isnan(value) ? 0.0 : value;
}

void BM_ColumnViewSort(benchmark::State& state) {
    BenchCV_Start();
    const int32_t column = int32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BenchCV_Shuffle();
        state.ResumeTiming();
        ColumnView_Sort(benchcv_view, column, 1);
    }
    state.SetLabel(column == BENCHCV_NAME ? "names, natural text" : "pings, numbers");
}

// The reference: the same rows, the same comparison, std::stable_sort.
void BM_StableSortReference(benchmark::State& state) {
    BenchCV_Start();
    const int32_t columnIndex = int32_t(state.range(0));
    const ColumnViewColumn* column = ColumnView_GetColumn(benchcv_view, columnIndex);
    const bool numeric = column->dataType == COLUMNVIEW_DATATYPE_NUMERICSTRING;
    std::vector<int32_t> rows(benchcv_shuffled.size());
    for (auto _ : state) {
        state.PauseTiming();
        rows = benchcv_shuffled;
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
            const char* x = BenchCV_Cell(column, a);
            const char* y = BenchCV_Cell(column, b);
            if (numeric) return BenchCV_Number(x) < BenchCV_Number(y);
            return Text_CompareNatural(x, y, 1) < 0;
        });
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetLabel(columnIndex == BENCHCV_NAME ? "names, natural text" : "pings, numbers");
}

}  // namespace

BENCHMARK(BM_ColumnViewSort)->Arg(BENCHCV_NAME)->Arg(BENCHCV_PING)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StableSortReference)->Arg(BENCHCV_NAME)->Arg(BENCHCV_PING)->Unit(benchmark::kMicrosecond);

TV_BENCHMARK_MAIN();
