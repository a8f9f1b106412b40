// Model packages: loading the sample "common" package from the game folder,
// loading a package of 200 meshes, and the memory of the 600 virtual-model
// slots with per-bone lists made only for skinned models.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../tests/render/model_files.h"
#include "bench_start.h"
#include "core/pc_error.h"
#include "render/mtp.h"
#include "render/rendermode.h"

namespace {

void Start() {
    static bool started = false;
    if (!started) {
        // The engine with its model packages.
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        started = true;
    }
}

// The sample package, from files (the game folder is data/ of the repository).
void BM_LoadCommonPackage(benchmark::State& state) {
    Start();
    std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(data);
    MTP_SetPathPrefix("LOCAL:common/");
    for (auto _ : state) {
        MTPFile* package = MTP_Load("common");
        benchmark::DoNotOptimize(package);
        MTP_Free(package);
    }
    std::filesystem::current_path(old);
}
BENCHMARK(BM_LoadCommonPackage)->Unit(benchmark::kMillisecond);

// 200 meshes of a 24-vertex cube each, registered in memory: the time per mesh.
void BM_LoadPackageOf200Meshes(benchmark::State& state) {
    Start();
    static tv::PackageFiles files;
    static bool made = false;
    constexpr int kMeshes = 200;
    if (!made) {
        tv::MeshLayout cube;
        cube.vertices = 24;
        cube.faces.clear();
        for (uint32_t side = 0; side < 6; side++) {
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) cube.faces.push_back(4 * side + k);
        }
        cube.groups = {{0, 12, 0, 24}};
        tv::PackageLayout layout;
        for (int i = 0; i < kMeshes; i++) {
            std::string name = "mesh" + std::to_string(i);
            files.Mesh(name, tv::MeshImage(cube));
            layout.meshes.push_back(name);
            layout.models.push_back("m" + std::to_string(i));
            layout.inst.push_back({i, 0});
        }
        layout.gtt = {0};
        files.Add("RAM:", "big", tv::PackageImage(layout));
        made = true;
    }
    MTP_SetPathPrefix("RAM:");
    for (auto _ : state) {
        MTPFile* package = MTP_Load("big");
        benchmark::DoNotOptimize(package);
        MTP_Free(package);
    }
    state.SetItemsProcessed(state.iterations() * kMeshes);
}
BENCHMARK(BM_LoadPackageOf200Meshes)->Unit(benchmark::kMillisecond);

// The slot table's memory with the sample package bound (lists made only for
// its one skinned model, sized to its bones), against fixed lists of 1000
// vertices on each of the 50 bones of every slot.
constexpr double kFixedListVertices = 1000;
void BM_VirModelMemory(benchmark::State& state) {
    Start();
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(TV_SOURCE_DIR) / "data");
    MTP_SetPathPrefix("LOCAL:common/");
    MTPFile* package = MTP_Load("common");
    for (const char* name : {"box0", "quad0", "skin0", "missing"}) {
        MTP_GetVirModel(name);
    }
    double lists = 0;
    for (auto _ : state) {
        lists = 0;
        for (int32_t i = 0; i < MTP_MAX_VIRMODELS; i++) {
            const VirModel& slot = MTP_GetVirModels()[i];
            if (slot.boneLists != nullptr) {
                lists += sizeof(VirModelBoneList) * MTP_MAX_BONE_LISTS;
                for (int32_t b = 0; b < MTP_MAX_BONE_LISTS; b++) {
                    lists += sizeof(int32_t) * static_cast<double>(slot.boneLists[b].count);
                }
            }
        }
        benchmark::DoNotOptimize(lists);
    }
    double table = static_cast<double>(sizeof(VirModel)) * MTP_MAX_VIRMODELS;
    state.counters["slots_bytes"] = table + lists;
    state.counters["fixed_lists_bytes"] = table + static_cast<double>(MTP_MAX_VIRMODELS) * MTP_MAX_BONE_LISTS *
                                                      (kFixedListVertices + 1) * 4.0;
    MTP_Free(package);
    std::filesystem::current_path(old);
}
BENCHMARK(BM_VirModelMemory)->Iterations(1);

}  // namespace

TV_BENCHMARK_MAIN();
