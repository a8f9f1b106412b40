// Sound definitions at work on the loopback output: the microphone's
// per-step fan-out over a full instance list (1,024 instances), and the
// engine allocations of a whole step of refreshed instances (owner run,
// microphone, release of unrefreshed sounds), which should be none.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "bench_start.h"
#include "platform/audio.h"
#include "sound/microphone.h"
#include "sound/sound.h"
#include "sound/sounddef.h"
#include "sound/sounddefsound.h"
#include "sound/soundinst.h"
#include "sound/soundobjects.h"
#include "sound/soundres.h"
#include "world/tagitem.h"

namespace {

// The engine with the sound object types (and their editors'), and the
// peripherals: the sound layer mixing into memory.
constexpr unsigned kParts = tv::BENCH_PARTS_ENGINE | tv::ENGINE_PERIPHERALS;
// About 33.3 ms, printed by main after the results as the yardstick for the step times.
constexpr double kStepMs = 1000.0 / 30.0;

void Quiet(const char*) {}
void AfterFatal(const char*, va_list) {
    std::fprintf(stderr, "fatal error in the benchmark\n");
    std::abort();
}
int NoSuppression() { return 0; }

// Static storage keeps the registered bytes alive from StartScene through Engine_Stop, and the
// next StartScene fills the same string again.
std::string& ToneImage() {
    static std::string image;
    return image;
}

// The instances are children of the owner, so handing the run on to the children is how Step
// reaches them.
void OwnerRun(QTask* task, void*) { Task_RunChildren(task); }

// The engine with every sound type, a looped sound definition "loop" of a
// two-second tone, an owner with the full instance list of it spread
// within reach of a microphone at the origin.
struct Scene {
    // Parent of the sound system, the owner and the microphone. StopScene names only this task
    // when it tears the scene down.
    QTask* level;
    QTask* owner;
    QTask* microphone;
    // Registered anew by each StartScene and deleted by StopScene, so it is valid only between the
    // two.
    uint16_t ownerType;
    // The microphone is created with the addresses of this vector and the matrix below, so the
    // Scene has to stay in place until StopScene has run.
    Vec3d listener{0, 0, 0};
    Matrix33 orientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
};

void StartScene(Scene* scene) {
    App_ResetState();
    PC_SetAllHandlers(Quiet, AfterFatal);
    tv::Engine_Start(kParts);
    if (!Sound_IsStarted()) {
        std::fprintf(stderr, "the sound layer did not start on the loopback output\n");
        std::abort();
    }
    Sound_SetSuppressionSource(NoSuppression);

    const uint32_t rate = 22050;
    const uint32_t count = rate * 2;
    std::string& bytes = ToneImage();
    // assign drops the tone left by an earlier StartScene. Appending to it instead would put
    // samples after the old data and no longer match the header's count.
    bytes.assign(SOUND_KZSF_HEADER, '\0');
    SoundKzsf_WriteHeader(reinterpret_cast<uint8_t*>(bytes.data()), SoundKzsfHeader{1, 16, 1, rate, count});
    for (uint32_t i = 0; i < count; i++) {
        int16_t v = int16_t(4000.0 * std::sin(2.0 * M_PI * 330.0 * i / rate));
        bytes.push_back(char(v & 0xFF));
        bytes.push_back(char((v >> 8) & 0xFF));
    }
    Resource_AddStatic("LOCAL:bench/tone.wav", bytes.data(), bytes.size());
    Sound_OpenSample("LOCAL:bench/tone.wav", bytes.size(), 1);

    scene->level = Level_Create(nullptr);
    // The definition goes under the first child of what SoundSys_Create returns, not under the
    // returned task itself.
    QTask* system = Task_GetFirstChild(SoundSys_Create(scene->level, "LOCAL:bench_none/"));
    // The braces zero the whole record, so any field not set below is zero.
    SoundDefSound record{};
    std::snprintf(record.name, sizeof(record.name), "loop");
    std::snprintf(record.sampleName, sizeof(record.sampleName), "tone");
    record.volumeA = 0.02f;
    record.volumeB = record.pitchFactor = 1.0f;
    record.falloffBegin = 1.0f;
    record.falloffEnd = 100.0f;
    record.radius = 100.0f;
    record.volumeChannel = record.pitchChannel = record.soundChannel = -1;
    record.minPlayLength = -1.0f;
    record.looped = 1;
    SoundDefCreateData data{&record.base.header, 1};
    Task_Create(SoundSys_GetTypes()->sound, system, &data);

    // The owner adds no data of its own, hence the plain QTask size and parent type. Its one
    // difference is the run handler set next.
    scene->ownerType = TaskType_Create(0, sizeof(QTask), "BenchOwner", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(scene->ownerType, QTASK_EVENT_RUN, OwnerRun);
    scene->owner = Task_Create(scene->ownerType, scene->level, nullptr);
    for (int i = 0; i < SOUNDSYS_MAX_INSTANCES; i++) {
        QTask* instance = SoundDef_CreateInstance("loop", scene->owner);
        // A grid of 32 columns, 2,048 units apart: instance 33 sits at (2048, 2048). The last of
        // 1,024 is at (63488, 63488), about 89,800 units from the microphone.
        Vec3d at{double(i % 32) * 2048.0, double(i / 32) * 2048.0, 0.0};
        SoundDef_SetPosition(instance, &at);
    }
    scene->microphone =
        SoundSysMicrophone_Create(scene->level, nullptr, &scene->listener, &scene->orientation, nullptr);
}

// The level goes first, because the owner below it is of ownerType and must be gone before that
// type is deleted. The engine stops last, as the calls before it still need it.
void StopScene(Scene* scene) {
    Task_Delete(scene->level);
    TaskType_Delete(scene->ownerType);
    Sound_SetSuppressionSource(nullptr);
    tv::Engine_Stop(kParts);
}

// The order is that of a simulation step: the owner's run refreshes the instances, the microphone
// then goes over the list, and Sound_UpdateAll acts on the outcome.
void Step(Scene* scene) {
    Task_SendEventNoArg(scene->owner, QTASK_EVENT_RUN);
    Task_SendEventNoArg(scene->microphone, QTASK_EVENT_RUN);
    Sound_UpdateAll();
}

void BM_MicrophoneFanOut1024(benchmark::State& state) {
    Scene scene;
    StartScene(&scene);
    // One full step before timing lets the instances be listed and their sounds start, so the loop
    // measures the steady state.
    Step(&scene);
    int listed = SoundSys_GetInstanceList()->count;
    for (auto _ : state) {
        // Only the microphone runs here. It works on the list left by the single Step above, so
        // the owner's run and Sound_UpdateAll stay out of the time.
        Task_SendEventNoArg(scene.microphone, QTASK_EVENT_RUN);
    }
    int nodes = 0;
    // Read after the loop and shown beside the instance count, this tells how few or many of the
    // listed instances hold a play node.
    for (SoundPlayNode* node = Sound_GetPlayingNodes(); node != nullptr; node = node->next) nodes++;
    state.counters["instances"] = listed;
    state.counters["voiced_nodes"] = nodes;
    StopScene(&scene);
}
BENCHMARK(BM_MicrophoneFanOut1024)->Unit(benchmark::kMillisecond);

void BM_SoundStep1024(benchmark::State& state) {
    Scene scene;
    StartScene(&scene);
    Step(&scene);
    for (auto _ : state) {
        Step(&scene);
    }
    state.counters["instances"] = SoundSys_GetInstanceList()->count;
    StopScene(&scene);
}
BENCHMARK(BM_SoundStep1024)->Unit(benchmark::kMillisecond);

size_t g_heapCalls;
void* CountingAlloc(size_t size) {
    g_heapCalls++;
    return std::malloc(size);
}

void BM_RefreshedInstanceAllocations(benchmark::State& state) {
    Scene scene;
    StartScene(&scene);
    // Allocations made once, when sounds first start, fall into this step and so outside the
    // count.
    Step(&scene);
    size_t calls = 0;
    for (auto _ : state) {
        g_heapCalls = 0;
        Mem_SetHeap(CountingAlloc, std::free);
        // Thirty steps are one second of simulation. The count restarts in each pass, so the
        // counter shows the last pass's 30 steps.
        for (int i = 0; i < 30; i++) Step(&scene);
        Mem_SetHeap(nullptr, nullptr);
        calls = g_heapCalls;
    }
    state.counters["engine_allocations_per_30_steps"] = double(calls);
    StopScene(&scene);
}
// A fixed five passes, or 150 counted steps, because the result is a count and gains nothing from
// the library's search for a stable time.
BENCHMARK(BM_RefreshedInstanceAllocations)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    benchmark::Initialize(&argc, argv);
    // Kept until after Shutdown so that a failed run still ends tidily and returns exit code 1.
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    std::printf("(a step lasts %.1f ms)\n", kStepMs);
    return passed ? 0 : 1;
}
