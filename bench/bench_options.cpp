// Language lookups and the options file: a text found in its language
// (beside one resource-name lookup, the step it is made of), and writing and
// reading back 16 profiles with 50 mission scores each (beside writing the
// same bytes with plain stdio).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_start.h"
#include "core/app.h"
#include "core/mem.h"
#include "core/resource.h"
#include "game/mission.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menu_setup.h"
#include "menus/language.h"
#include "script/script_symbols.h"

namespace {

constexpr int kLookups = 1000000;

void Start() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // A game folder of its own (the start-up opens its empty weapon archive).
    const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_bench_options");
    tv::BenchStart_RemoveAtEnd(folder);
    if (folder.empty()) {
        std::abort();
    }
    App_ResetState();
    App_SetGraphicsEnabled(0);
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    Config_AddRenderDevice("{BENCH-DEVICE}", "Bench device");
    Config_AddDisplayMode(1024, 768, 32, "{BENCH-DEVICE}");
    Config_Load("config.qsc");
    static const char text[] = "Schwer";
    Resource_AddStatic("LOCAL:GERMAN/Hard", text, sizeof(text));
    Config_GetActivePlayerProfile()->language = LANGUAGE_GERMAN;
}

// 10^6 lookups of a text of the profile's language: "GLOBAL:" misses, the language's name hits.
void BM_LanguageGetTextHit(benchmark::State& state) {
    Start();
    uint64_t allocations = 0;
    for (auto _ : state) {
        uint64_t before = Mem_GetAllocCount();
        const char* text = nullptr;
        for (int i = 0; i < kLookups; i++) {
            text = Language_GetText("Hard");
            benchmark::DoNotOptimize(text);
        }
        allocations += Mem_GetAllocCount() - before;
        if (std::strcmp(text, "Schwer") != 0) {
            state.SkipWithError("the text was not found");
        }
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLookups,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_LanguageGetTextHit)->Unit(benchmark::kMillisecond);

// The reference: 10^6 single lookups of the resource name the hit is found under.
void BM_ResourceFindReference(benchmark::State& state) {
    Start();
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kLookups; i++) {
            ResourceNode* node;
            found += Resource_Find("LOCAL:GERMAN/Hard", &node);
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLookups,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResourceFindReference)->Unit(benchmark::kMillisecond);

// 16 profiles, each with 50 stored mission scores.
void FillProfiles() {
    Config_Load("config.qsc");
    for (int p = 1; p < CONFIG_MAX_PROFILES; p++) {
        Config_CreateNewPlayerProfile(("Player " + std::to_string(p)).c_str(), p % 3);
    }
    float targets[15] = {600, 2, -1, 50, 40, 300, 1, -1, 70, 60, 150, 0, -1, 90, 80};
    for (int p = 0; p < CONFIG_MAX_PROFILES; p++) {
        Config_SetActiveProfile(p);
        for (int m = 1; m <= 50; m++) {
            MissionScoreRecord record{};
            record.missionID = m;
            record.difficulty = p % 3;
            record.time = 30 * (600 + m);
            record.shotsFired = 100 + m;
            record.hits = 50 + m;
            record.health = 75;
            Config_StoreMissionScore(&record, targets);
        }
    }
    Config_SetActiveProfile(0);
}

// Config_Save (text and image) and Config_Load of the file.
void BM_ConfigSaveLoad16x50(benchmark::State& state) {
    Start();
    FillProfiles();
    for (auto _ : state) {
        Config_Save("bench.qsc");
        Config_Load("bench.qsc");
        if (Config_GetProfileCount() != CONFIG_MAX_PROFILES) {
            state.SkipWithError("the profiles did not read back");
        }
    }
}
BENCHMARK(BM_ConfigSaveLoad16x50)->Unit(benchmark::kMillisecond);

// The reference: the same bytes written with stdio and read back whole.
void BM_StdioWriteReadReference(benchmark::State& state) {
    Start();
    FillProfiles();
    Config_WriteFile("reference.qsc");
    FILE* in = std::fopen("reference.qsc", "rb");
    std::string bytes;
    char buffer[4096];
    size_t n;
    while (in != nullptr && (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
        bytes.append(buffer, n);
    }
    if (in != nullptr) {
        std::fclose(in);
    }
    for (auto _ : state) {
        FILE* out = std::fopen("copy.qsc", "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        FILE* back = std::fopen("copy.qsc", "rb");
        size_t total = 0;
        while ((n = std::fread(buffer, 1, sizeof(buffer), back)) > 0) {
            total += n;
        }
        std::fclose(back);
        benchmark::DoNotOptimize(total);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StdioWriteReadReference)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
