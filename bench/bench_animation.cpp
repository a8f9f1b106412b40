// Animation controllers: one simulation step of 100 bone objects of 60 bones
// (a chain), each played by a smooth controller through a looping stride of
// five keys per bone: the controller's Run (a move through the stream) and
// the pose update that interpolates every bone. Reported per step; the step
// is 33 ms at 30 steps a second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "bench_start.h"
#include "bone_scene.h"
#include "render/anim.h"
#include "world/animstream.h"
#include "world/cubeworld.h"

namespace {

constexpr int kBones = 60;
constexpr int kObjects = 100;
constexpr int32_t kLength = 4800;

void U32(std::vector<uint8_t>* b, uint32_t v) {
    for (int k = 0; k < 4; k++) b->push_back(uint8_t(v >> (8 * k)));
}
void F32(std::vector<uint8_t>* b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(b, v);
}
void Header(std::vector<uint8_t>* b, uint8_t kind, uint8_t index, uint16_t words, int32_t time) {
    b->push_back(kind);
    b->push_back(index);
    b->push_back(uint8_t(words));
    b->push_back(uint8_t(words >> 8));
    U32(b, uint32_t(time));
}

struct Scene {
    uint8_t tree[kBones];
    float offsets[3 * kBones];
    tv::BoneSceneModel model;
    std::vector<uint8_t> header, events;
    AnimRecord record{};
    std::vector<BoneDynCubeObj*> objects;
    std::vector<AnimController*> controllers;

    Scene() {
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        for (int i = 0; i < kBones; i++) {
            tree[i] = i + 1 < kBones ? 1 : 0;
            offsets[3 * i] = 0.0f, offsets[3 * i + 1] = 0.0f, offsets[3 * i + 2] = i == 0 ? 4096.0f : 100.0f;
        }
        const uint8_t* hierarchy = ModelRes_Add(nullptr, tree, nullptr);
        BuildStream();
        header.assign(96, 0);
        int32_t loop = 1, length = kLength, bones = kBones;
        std::memcpy(header.data() + ANIMSTREAM_HEADER_LOOP, &loop, 4);
        std::memcpy(header.data() + ANIMSTREAM_HEADER_LENGTH, &length, 4);
        std::memcpy(header.data() + ANIMSTREAM_HEADER_BONES, &bones, 4);
        std::memcpy(header.data() + 52, "stride", 7);
        record.header = header.data();
        record.headerSize = uint32_t(header.size());
        record.events = events.data();
        record.eventsSize = uint32_t(events.size());
        record.hierarchy = hierarchy;
        record.name = "stride";
        model.Set(tree, kBones, offsets, 8000.0f, "chain");
        CubeWorld* world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        for (int i = 0; i < kObjects; i++) {
            BoneDynCubeObj* object = nullptr;
            AnimController* c = tv::BoneScene_NewPlayer(world, &model.model, {double(i) * 10000.0, 0.0, 0.0}, &object);
            AnimController_SetSmooth(c, 1);
            AnimController_SetAnimation(&record, c, (i * 97) % kLength);
            objects.push_back(object);
            controllers.push_back(c);
        }
    }
    // Root keys and five keys per bone (0, 1200, ... 4800), each linked to the next.
    void BuildStream() {
        std::map<int, size_t> last;
        auto link = [&](int owner) {
            auto it = last.find(owner);
            if (it != last.end()) {
                uint32_t word = uint32_t(events.size() / 4);
                std::memcpy(events.data() + it->second + 8, &word, 4);
            }
            last[owner] = events.size();
        };
        for (int k = 0; k <= 4; k++) {
            int32_t time = k * 1200;
            link(-1);
            Header(&events, ANIMEVENT_ROOT, 0, 6, time);
            U32(&events, 0);
            for (float f : {0.0f, 0.0f, 4096.0f + 100.0f * float(k % 2)}) F32(&events, f);
            for (int b = 0; b < kBones; b++) {
                link(b);
                Header(&events, ANIMEVENT_ROTATION, uint8_t(b), 18, time);
                U32(&events, 0);
                float h = (k % 2 ? 0.2f : -0.2f) * float(1 + b % 3) / 2.0f;
                for (int copy = 0; copy < 3; copy++) {
                    for (float f : {std::sin(h), 0.0f, 0.0f, std::cos(h)}) F32(&events, f);
                    U32(&events, 0);
                }
            }
        }
        Header(&events, ANIMEVENT_END, 0, 2, 0);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_SmoothControllersStep(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        for (int i = 0; i < kObjects; i++) {
            Task_SendEventNoArg(&scene.controllers[size_t(i)]->head.task, QTASK_EVENT_RUN);
            BoneObj_UpdateBones(scene.objects[size_t(i)]);
        }
    }
}
BENCHMARK(BM_SmoothControllersStep)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
