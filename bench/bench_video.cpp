// The video player, headless, with the engine brought up by the program's
// start-up under the tool's profile and a 640x480 display:
//   BM_VideoDecodeUpload  the video layer on the sample clip: each iteration
//                         moves the player's clock on by one frame interval,
//                         waits until that frame is decoded and converted
//                         (on the player's thread) and loads it into a
//                         texture; the time per iteration is the time per
//                         frame, and "ratio" is it over "interval_ms" (the
//                         clip's frame interval): below 1 it keeps up.
//   BM_VideoStepsDropped  a 30 Hz step loop in real time, each step polling
//                         the player and drawing the screen with the frame,
//                         over 60 s of video (the clip in TESSAVOOR_VIDEO_CLIP,
//                         for instance a 60 s clip made by
//                         scripts/make_sample_video.py --seconds 60, or else
//                         the sample clip played again until 60 s are up);
//                         "dropped" counts the steps whose whole slot went by
//                         while an earlier step ran.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/qtask.h"
#include "game/video.h"
#include "platform/gfx.h"
#include "platform/video.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/screen.h"

namespace {

constexpr double kVideoBenchInterval = 1000.0 / 30.0;  // ms, the sample clip's frames
constexpr int kVideoBenchStepsPerSecond = 30;
constexpr int kVideoBenchSeconds = 60;

std::atomic<uint32_t> videobench_now{0};
uint32_t VideoBench_Clock() { return videobench_now.load(); }

QTask* videobench_screen = nullptr;

std::string ReadVideoBenchClip(const std::string& path) {
    std::string bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return bytes;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) {
        bytes.append(buffer, n);
    }
    std::fclose(in);
    return bytes;
}
std::string videobench_clip;

bool VideoBench_Start() {
    static bool started = false, ok = false;
    if (started) {
        return ok;
    }
    started = true;
    char pattern[] = "/tmp/tv_bench_video_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return false;
    }
    const std::filesystem::path folder = pattern;
    tv::BenchStart_RemoveAtEnd(folder);
    std::filesystem::create_directories(folder / "weapons");
    std::filesystem::create_directories(folder / "material");
    std::filesystem::current_path(folder);
    // The program's start-up wants the weapons' archive; an empty one does.
    if (!std::filesystem::exists("weapons/weapons.res")) {
        FILE* out = std::fopen("weapons/weapons.res", "wb");
        const char header[32] = "RESOURCE";
        std::fwrite(header, 1, sizeof(header), out);
        std::fclose(out);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    // The window and its windowed mode as the program's headless start makes them.
    App_SetFullscreen(0);
    PlatWindow* window = App_CreateHeadlessWindow("bench", 640, 480, nullptr);
    if (window == nullptr) {
        return false;
    }
    App_SetWindow(window);
    App_SetWindowedMode(640, 480);
    if (Direct3D.device == nullptr) {
        return false;
    }
    videobench_screen = Screen_Create(nullptr);
    const char* clip = std::getenv("TESSAVOOR_VIDEO_CLIP");
    videobench_clip = clip != nullptr ? std::filesystem::absolute(clip).string()
                                      : std::string(TV_SOURCE_DIR) + "/data/screens/intro/sample.avi";
    ok = true;
    return ok;
}

void BM_VideoDecodeUpload(benchmark::State& state) {
    if (!VideoBench_Start()) {
        state.SkipWithError("no headless display");
        return;
    }
    static std::string clip;
    clip = ReadVideoBenchClip(std::string(TV_SOURCE_DIR) + "/data/screens/intro/sample.avi");
    PlatVideoMemory memory{reinterpret_cast<const uint8_t*>(clip.data()), clip.size(), 0};
    PlatGfxTexture* texture = nullptr;
    if (Plat_GfxDeviceCreateTexture(Direct3D.device, 160, 120, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture) !=
        GFX_OK) {
        state.SkipWithError("no texture");
        return;
    }
    Plat_VideoSetClock(VideoBench_Clock);
    PlatVideo* video = nullptr;
    long frame = 0;
    auto restart = [&]() {
        Plat_VideoDestroy(video);
        video = Plat_VideoCreate();
        frame = 0;
        videobench_now.store(0);
        Plat_VideoOpen(video, Plat_VideoMemoryReader(&memory), nullptr, 0);
        Plat_VideoRun(video);
    };
    restart();
    int64_t frames = 0;
    for (auto _ : state) {
        frame++;
        videobench_now.store(static_cast<uint32_t>(frame * kVideoBenchInterval + 0.5));
        PlatVideoFrame out;
        auto waitStart = std::chrono::steady_clock::now();
        while (!Plat_VideoTakeFrame(video, &out)) {
            // A clip may leave an interval without a frame: the clock moves on.
            if (std::chrono::steady_clock::now() - waitStart > std::chrono::milliseconds(500)) {
                frame++;
                videobench_now.store(static_cast<uint32_t>(frame * kVideoBenchInterval + 0.5));
                waitStart = std::chrono::steady_clock::now();
            }
            if (Plat_VideoGetEvent(video) == PLAT_VIDEO_EVENT_COMPLETE) {
                // The clip ended: start it again outside the timing.
                state.PauseTiming();
                restart();
                state.ResumeTiming();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        Plat_GfxTextureLoadLevel(texture, 0, out.pixels, uint32_t(out.pitch), uint32_t(out.width),
                                 uint32_t(out.height));
        frames++;
    }
    Plat_VideoDestroy(video);
    Plat_GfxTextureRelease(texture);
    Plat_VideoSetClock(nullptr);
    // Time per frame over the frame interval (shown in seconds by the library's
    // rate counters, but a plain ratio): below 1 the player keeps up.
    state.counters["ratio"] = benchmark::Counter(double(frames) * kVideoBenchInterval / 1000.0,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["interval_ms"] = kVideoBenchInterval;
}
BENCHMARK(BM_VideoDecodeUpload)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_VideoStepsDropped(benchmark::State& state) {
    if (!VideoBench_Start()) {
        state.SkipWithError("no headless display");
        return;
    }
    Plat_VideoSetClock(nullptr);
    using Clock = std::chrono::steady_clock;
    int64_t steps = 0, dropped = 0, plays = 0;
    for (auto _ : state) {
        if (!Video_Play(videobench_clip.c_str())) {
            state.SkipWithError("the clip does not play");
            return;
        }
        plays++;
        const Clock::time_point start = Clock::now();
        const auto interval = std::chrono::microseconds(1000000 / kVideoBenchStepsPerSecond);
        int64_t expected = 0;
        while (expected < int64_t(kVideoBenchSeconds) * kVideoBenchStepsPerSecond) {
            std::this_thread::sleep_until(start + interval * expected);
            const int64_t slot = (Clock::now() - start) / interval;
            if (slot > expected) {
                dropped += slot - expected;
                expected = slot;
            }
            if (!Video_Update()) {
                Video_Play(videobench_clip.c_str());
                plays++;
            }
            Task_SendEventNoArg(videobench_screen, Screen_GetDrawEvent());
            steps++;
            expected++;
        }
        Video_Stop();
    }
    state.counters["steps"] = double(steps);
    state.counters["dropped"] = double(dropped);
    state.counters["plays"] = double(plays);
}
BENCHMARK(BM_VideoStepsDropped)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

TV_BENCHMARK_MAIN();
