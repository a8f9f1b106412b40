// Human animation set-up: the bone masks and bone part table built once per
// skeleton (a 60-bone human: the 18 named bones and 42 fingers and straps
// under "head"), against the reference of what every further human of that
// skeleton costs (its four controllers and three blenders made and deleted,
// the slot only looked up).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_start.h"
#include "bone_scene.h"
#include "core/app.h"
#include "humans/humananim.h"
#include "render/modelres.h"
#include "world/animblender.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"

namespace {

struct HumanAnimBenchSkeleton {
    std::vector<uint8_t> tree;
    std::vector<char> names;
    std::vector<float> offsets;
    const uint8_t* hierarchy = nullptr;
    tv::BoneSceneModel model;

    void Add(const char* name, uint8_t children) {
        tree.push_back(children);
        char field[MODELRES_BONE_NAME] = {};
        std::memcpy(field, name, std::min(std::strlen(name), sizeof(field)));
        names.insert(names.end(), field, field + sizeof(field));
    }
    HumanAnimBenchSkeleton() {
        const char* named[] = {"center",         "lower body",      "upper body",      "upper left leg", "upper right leg",
                               "shoulders",      "lower left leg",  "lower right leg", "head",           "upper left arm",
                               "upper right arm", "left foot",       "right foot",      "lower left arm", "lower right arm",
                               "left hand",      "right hand",      "left fingers"};
        const uint8_t children[] = {2, 2, 1, 1, 1, 3, 1, 1, 42, 1, 1, 0, 0, 1, 1, 1, 0, 0};
        for (size_t i = 0; i < 18; i++) Add(named[i], children[i]);
        for (int i = 0; i < 42; i++) Add(("strap " + std::to_string(i)).c_str(), 0);
        offsets.assign(tree.size() * 3, 0.0f);
        hierarchy = ModelRes_Add(nullptr, tree.data(), names.data());
        model.Set(hierarchy, int32_t(tree.size()), offsets.data(), 4096.0f, "benchhuman");
    }
};

struct HumanAnimBench {
    CubeWorld* world;
    HumanAnimBenchSkeleton skeleton;
    HumanAnimBench() : world(nullptr) {}
};

HumanAnimBench& Bench() {
    static HumanAnimBench* bench = [] {
        App_ResetState();
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        HumanAnimBench* b = new HumanAnimBench();
        b->world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        return b;
    }();
    return *bench;
}

BoneDynCubeObj* HumanAnimBench_NewBody(CubeWorld* world, VirModel* model) {
    BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
    BoneObj_Reset(world, object);
    BoneObj_SetModel(object, model);
    return object;
}

// The once-per-skeleton work: three masks and the fourteen subtree writes of the part map.
void BM_HumanAnimBuildSlot60(benchmark::State& state) {
    HumanAnimBench& bench = Bench();
    HumanAnimatedInfo slot{};
    for (auto _ : state) {
        HumanAnim_BuildSlot(&slot, bench.skeleton.hierarchy);
        benchmark::DoNotOptimize(slot.boneParts);
    }
}

// Reference: one more human of a skeleton whose slot is built (a second
// human keeps the slot, so only the lookup and the controller tree remain).
void BM_HumanAnimInitRelease60(benchmark::State& state) {
    HumanAnimBench& bench = Bench();
    BoneDynCubeObj* keeper = HumanAnimBench_NewBody(bench.world, &bench.skeleton.model.model);
    BoneDynCubeObj* body = HumanAnimBench_NewBody(bench.world, &bench.skeleton.model.model);
    HumanAnimState keep{}, anim{};
    HumanAnim_ClearState(&keep);
    HumanAnim_ClearState(&anim);
    HumanAnim_InitBones(keeper, &keep, 1);
    for (auto _ : state) {
        HumanAnim_InitBones(body, &anim, 1);
        HumanAnim_Release(body, &anim);
    }
    HumanAnim_Release(keeper, &keep);
    for (BoneDynCubeObj* object : {keeper, body}) {
        BoneObj_SetModel(object, nullptr);
        Task_Delete(&object->model.base.obj.task);
    }
}

BENCHMARK(BM_HumanAnimBuildSlot60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HumanAnimInitRelease60)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
