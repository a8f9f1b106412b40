// The sound layer on the loopback output: allocations of play requests,
// the per-step update over a full node pool, mixing 32 voices and decoding a
// minute of MP3, each as audio seconds per second of processor time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "platform/audio.h"
#include "sound/sound.h"
#include "sound/soundinst.h"
#include "sound/soundres.h"

namespace {

void Quiet(const char*) {}
// Aborting rather than returning stops a run whose engine has failed, so it can't go on to report
// times.
void AfterFatal(const char* format, va_list) {
    std::fprintf(stderr, "fatal error in the benchmark\n");
    std::abort();
}

// Owns the sample bytes that AddTone registers by pointer. They have to outlive the engine's use
// of them, so StopSound clears the list last.
std::vector<std::string>& Images() {
    static std::vector<std::string> images;
    return images;
}

// A sample file of a tone, registered as an archive member would be.
void AddTone(const char* key, int channels, uint32_t seconds) {
    const uint32_t rate = 22050;
    // Counted in frames, not single values: a 2 s tone has 44,100 frames, the 60 s one 1,323,000.
    uint32_t count = rate * seconds;
    std::string bytes(SOUND_KZSF_HEADER, '\0');
    SoundKzsf_WriteHeader(reinterpret_cast<uint8_t*>(bytes.data()),
                          SoundKzsfHeader{1, 16, int16_t(channels), rate, count});
    // Two bytes per value and channel, reserved at once so that the loop below doesn't regrow the
    // string. The 60 s mono tone takes 2,646,000 bytes after its header.
    bytes.reserve(bytes.size() + size_t(count) * size_t(channels) * 2);
    for (uint32_t i = 0; i < count; i++) {
        int16_t v = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
        for (int c = 0; c < channels; c++) {
            // Low byte first, then high, with the same value for each channel of a frame. A peak
            // of 8000 (0x1F40) is stored as 0x40, 0x1F.
            bytes.push_back(char(v & 0xFF));
            bytes.push_back(char((v >> 8) & 0xFF));
        }
    }
    // Registered pointers lead into these strings, so the vector must not reallocate while samples
    // are in use. Room for 16 is ample for the three tones StartSound adds.
    Images().reserve(16);
    Images().push_back(std::move(bytes));
    std::string name = std::string("LOCAL:bench/") + key + ".wav";
    Resource_AddStatic(name.c_str(), Images().back().data(), Images().back().size());
    Sound_OpenSample(name.c_str(), Images().back().size(), 1);
}

// The memory manager, files, resources and the peripherals: the sound layer
// mixing into memory.
constexpr unsigned kParts = tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES | tv::ENGINE_PERIPHERALS;

// The order matters: the handlers are in place before the engine starts, so a fatal error during
// start-up reaches AfterFatal, and the tones come last because they need the resource and sound
// parts running.
void StartSound() {
    App_ResetState();
    PC_SetAllHandlers(Quiet, AfterFatal);
    tv::Engine_Start(kParts);
    // Without this check the benchmarks would time a sound layer that does nothing and report good
    // figures.
    if (!Sound_IsStarted()) {
        std::fprintf(stderr, "the sound layer did not start on the loopback output\n");
        std::abort();
    }
    Sound_CreatePlayNodes();
    AddTone("mono", 1, 2);
    AddTone("stereo", 2, 2);
    AddTone("long", 1, 60);
}

// Undoes StartSound from the top down: play nodes, engine, then the sample bytes, which nothing
// may still point to by then.
void StopSound() {
    Sound_FreePlayNodes();
    tv::Engine_Stop(kParts);
    Images().clear();
}

size_t g_heapCalls;
// Allocates with malloc, so std::free, passed beside it to Mem_SetHeap, is the matching release.
void* CountingAlloc(size_t size) {
    g_heapCalls++;
    return std::malloc(size);
}

// 32 looped handles, half positioned mono, half stereo.
std::vector<SoundHandle> OpenHandles() {
    std::vector<SoundHandle> handles(SOUND_VOICES);
    for (int i = 0; i < SOUND_VOICES; i++) {
        bool positional = i % 2 == 0;
        // Even indices take the mono tone with SOUND_3D, odd ones the stereo tone without it, so
        // both kinds of voice are in the mix. The names are the bare keys given to AddTone, not
        // the full resource paths.
        SoundHandle_Open(positional ? "mono" : "stereo", &handles[size_t(i)], int32_t(SOUND_LOOPED | (positional ? SOUND_3D : 0u)));
        handles[size_t(i)].params.position = Vec3d{double(i) * 1024.0, 4096.0, 0.0};
        handles[size_t(i)].params.maxDistance = 100.0;
        handles[size_t(i)].params.volume = 0.05f;
    }
    // Returning the vector moves or elides it, so the handles stay at the addresses that
    // SoundHandle_Open was given.
    return handles;
}

void BM_SoundHandlePlayAllocations(benchmark::State& state) {
    StartSound();
    std::vector<SoundHandle> handles = OpenHandles();
    for (SoundHandle& h : handles) SoundHandle_Play(&h);  // the voices start here
    size_t calls = 0;
    for (auto _ : state) {
        // Reset in every pass, so the reported figure belongs to the last pass alone and doesn't
        // grow with the number of iterations.
        g_heapCalls = 0;
        // The counting heap is in place only around the plays, which keeps the allocations of
        // StartSound, OpenHandles and StopSound out of the count.
        Mem_SetHeap(CountingAlloc, std::free);
        for (int i = 0; i < 10000; i++) {
            // Goes round the handles in turn. With 32 of them, 10,000 plays give the first 16
            // handles 313 plays each and the others 312.
            SoundHandle_Play(&handles[size_t(i) % handles.size()]);
        }
        Mem_SetHeap(nullptr, nullptr);
        calls = g_heapCalls;
    }
    state.counters["engine_allocations_per_10000_plays"] = double(calls);
    StopSound();
}
BENCHMARK(BM_SoundHandlePlayAllocations)->Unit(benchmark::kMillisecond);

void BM_SoundUpdateAll32Nodes(benchmark::State& state) {
    StartSound();
    // One-shots of a long sample stay playing (nothing is mixed): 32 nodes every update.
    for (int i = 0; i < SOUND_VOICES; i++) {
        SoundParams params;
        SoundParams_Init(&params);
        params.maxDistance = 50.0;
        params.position = Vec3d{double(i) * 512.0, 4096.0, 0.0};
        Sound_PlaySample(&params, SOUND_3D, "long");
    }
    // Counted before timing and reported as a counter, so a reader can see whether the pool really
    // was full when the update was measured.
    int nodes = 0;
    for (SoundPlayNode* node = Sound_GetPlayingNodes(); node != nullptr; node = node->next) nodes++;
    for (auto _ : state) {
        Sound_UpdateAll();
    }
    state.counters["nodes"] = nodes;
    StopSound();
}
BENCHMARK(BM_SoundUpdateAll32Nodes)->Unit(benchmark::kMicrosecond);

int CountActiveVoices() {
    int n = 0;
    for (SoundSample* voice = Sound_GetActiveVoices(); voice != nullptr; voice = voice->next) n++;
    return n;
}

void BM_SoundMix32Voices(benchmark::State& state) {
    StartSound();
    std::vector<SoundHandle> handles = OpenHandles();
    // Two interleaved values per frame, so 1,470 stereo frames need 2,940 entries. The buffer must
    // grow with the frame count passed to Sound_Render.
    std::vector<int16_t> out(1470 * 2);
    int64_t frames = 0;
    int voices = 0;
    for (auto _ : state) {
        // Each pass is a whole step: play requests, update, then mixing. The time therefore covers
        // all three, not Sound_Render alone.
        for (SoundHandle& h : handles) SoundHandle_Play(&h);
        Sound_UpdateAll();
        Sound_Render(out.data(), 1470);
        frames += 1470;
        voices = CountActiveVoices();
    }
    state.counters["voices"] = voices;
    // Audio seconds mixed per second of this thread's processor time.
    state.counters["x_real_time"] = benchmark::Counter(double(frames) / PLAT_AUDIO_RATE, benchmark::Counter::kIsRate);
    StopSound();
}
BENCHMARK(BM_SoundMix32Voices)->Unit(benchmark::kMicrosecond);

// A minute of MP3: the sample music (4 s) fifteen times over.
std::string MinuteOfMp3() {
    std::string source = __FILE__;
    // Cuts the source path at its last "/bench/", so "/src/bench/bench_sound.cpp" gives "/src". If
    // that text is absent, rfind returns npos, the whole path is kept, and the open below fails.
    std::string root = source.substr(0, source.rfind("/bench/"));
    std::ifstream in(root + "/data/common/sounds/game_music.mp3", std::ios::binary);
    std::stringstream bytes;
    // A file that can't be opened adds nothing here, so the function returns an empty string,
    // which BM_SoundDecodeMp3Minute tests for.
    bytes << in.rdbuf();
    std::string one = bytes.str();
    std::string minute;
    // MP3 data is a run of frames, so copies laid end to end still read as one stream: 15 times 4
    // s makes 60 s.
    for (int i = 0; i < 15; i++) minute += one;
    return minute;
}

void BM_SoundDecodeMp3Minute(benchmark::State& state) {
    std::string mp3 = MinuteOfMp3();
    if (mp3.empty()) {
        state.SkipWithError("data/common/sounds/game_music.mp3 not found");
        return;
    }
    double decodedSeconds = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        int16_t* pcm = nullptr;
        size_t frames = 0;
        int rate = 0;
        int channels = 0;
        if (!Plat_Mp3Decode(mp3.data(), mp3.size(), &pcm, &frames, &rate, &channels)) {
            state.SkipWithError("decode failed");
            // SkipWithError doesn't leave the loop by itself, so the return is needed to keep the
            // failed decode's values from being used.
            return;
        }
        // Frames divided by frames per second: 2,646,000 frames at 44,100 Hz are 60 s.
        decodedSeconds = double(frames) / rate;
        // Each successful decode hands over a buffer that is released here, within the pass, so
        // memory doesn't pile up. The release is part of the measured time.
        Plat_AudioFree(pcm);
        runs++;
    }
    state.counters["audio_seconds"] = decodedSeconds;
    // Audio seconds decoded per second of this thread's processor time.
    state.counters["x_real_time"] = benchmark::Counter(decodedSeconds * double(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundDecodeMp3Minute)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
