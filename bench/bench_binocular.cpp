// The binocular screen with a full humans list: the viewer and 127 other
// humans, all in view (filed in the world, spread over a field 20 to 60 m
// ahead), so that every frame culls and places 127 of them, sight-tests
// those that can take a slot (once the nearest ten are tracked, only they)
// and draws the ten boxes. Beside it the reference: the same frame of an
// overlay below no human (mask, readout and compass, no target scan). The
// program starts through its own start-up lists in a private folder, with a
// headless 640 x 480 display.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/qtask.h"
#include "game/game.h"
#include "humans/human.h"
#include "menu_setup.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/sprite.h"
#include "render/viewport.h"
#include "weapons/binocularoverlay.h"
#include "weapons/weaponhandler.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"

namespace {

constexpr int kBinocularBenchWidth = 640;
constexpr int kBinocularBenchHeight = 480;
constexpr int kBinocularBenchOthers = HUMAN_MAX_HUMANS - 1;  // the viewer fills the list's last place

struct BinocularBench {
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    Human* viewer = nullptr;
    QTask* withViewer = nullptr;
    QTask* withoutViewer = nullptr;
    Viewport viewport{};
    bool ready = false;
};

Human* BinocularBench_Human(BinocularBench& bench, double x, double y, int32_t team) {
    Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), bench.level, nullptr));
    h->Team = team;
    const Vec3d position{x, y, -6922.24};  // the eye at the camera's height
    h->bone.model.base.obj.position = position;
    h->isInWorld = 1;
    CubeWorld_Insert(&h->bone.model.base, &position, bench.world, 4096.0f);
    return h;
}

BinocularBench& BinocularBench_Start() {
    static BinocularBench bench;
    static bool started = false;
    if (started) {
        return bench;
    }
    started = true;
    char pattern[] = "/tmp/tv_bench_binocular_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    tv::BenchStart_RemoveAtEnd(dir);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data" / "common";
    std::filesystem::create_directories(dir / "common" / "fonts");
    std::filesystem::create_directories(dir / "common" / "sprites");
    std::filesystem::copy_file(data / "fonts" / "font3.fnt", dir / "common" / "fonts" / "font3.fnt");
    std::filesystem::copy_file(data / "sprites" / "binoculars.spr", dir / "common" / "sprites" / "binoculars.spr");
    // The start-up opens the weapon archive: an empty one.
    std::filesystem::create_directories(dir / "weapons");
    std::string archive(32, '\0');
    archive.replace(0, 8, "RESOURCE");
    std::ofstream(dir / "weapons" / "weapons.res", std::ios::binary) << archive;
    std::filesystem::current_path(dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_ResetState();
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    if (!tv::MenuSetup_OpenDisplay("binoculars", kBinocularBenchWidth, kBinocularBenchHeight, true)) {
        return bench;
    }
    Sprite_Load(Precache_FindSprite(BINOCULAROVERLAY_SPRITE), "LOCAL:common/sprites/binoculars.spr");
    bench.world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    Game_SetCurrentWorld(bench.world);
    bench.level = Level_Create(nullptr);
    bench.viewer = BinocularBench_Human(bench, 0.0, 0.0, 0);
    // 127 humans on a field 20 to 60 m ahead, within 10 degrees of the view's axis, both teams.
    for (int i = 0; i < kBinocularBenchOthers; i++) {
        const double depth = 4096.0 * (20.0 + 40.0 * (i % 16) / 15.0);
        const double side = depth * 0.17 * ((i / 16) - 3.5) / 3.5;
        BinocularBench_Human(bench, depth, side, i % 2);
    }
    bench.withViewer = Task_Create(BinocularOverlay_Type, &bench.viewer->pWeaponHandler->header, nullptr);
    bench.withoutViewer = Task_Create(BinocularOverlay_Type, bench.level, nullptr);
    Viewport_Setup(&bench.viewport, 2);
    ViewportRect rect{0.0f, 0.0f, float(kBinocularBenchWidth), float(kBinocularBenchHeight)};
    Viewport_SetRect(&bench.viewport, &rect);
    bench.ready = true;
    tv::BenchStart_AtEnd([] {
        Sprite_Free(Precache_FindSprite(BINOCULAROVERLAY_SPRITE));
        Task_Delete(bench.withoutViewer);
        Task_Delete(bench.level);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(bench.world);
    });
    return bench;
}

// One frame: cleared, the weapon handler's eye (the origin, looking along
// +x), the status display, the frame's queues flushed.
void BinocularBench_Frame(BinocularBench& bench, QTask* overlay) {
    Display_SwapBuffers();
    Viewport_Submit(&bench.viewport, 1);
    WeaponParentParameters parent{};
    const float eye[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // right -y, forward +x, up +z
    for (int i = 0; i < 9; i++) parent.orientation.m[i] = eye[i];
    Task_SendEvent(overlay, WeaponPositionOverlay_Event, &parent);
    Task_SendEvent(overlay, StatusDisplay_Event, nullptr);
    Display_FlushFrame();
}

void BM_BinocularFrame128Humans(benchmark::State& state) {
    BinocularBench& bench = BinocularBench_Start();
    if (!bench.ready) {
        state.SkipWithError("no headless display");
        return;
    }
    BinocularOverlay_ResetStats();
    for (auto _ : state) {
        BinocularBench_Frame(bench, bench.withViewer);
    }
    const BinocularOverlayStats* stats = BinocularOverlay_GetStats();
    state.counters["sight_tests_per_frame"] = stats->draws > 0 ? double(stats->sightTests) / stats->draws : 0.0;
    state.counters["boxes_per_frame"] = stats->draws > 0 ? double(stats->boxesDrawn) / stats->draws : 0.0;
}
BENCHMARK(BM_BinocularFrame128Humans)->Unit(benchmark::kMicrosecond);

// Reference: the same frame of an overlay that scans no humans.
void BM_BinocularFrameNoTargets(benchmark::State& state) {
    BinocularBench& bench = BinocularBench_Start();
    if (!bench.ready) {
        state.SkipWithError("no headless display");
        return;
    }
    for (auto _ : state) {
        BinocularBench_Frame(bench, bench.withoutViewer);
    }
}
BENCHMARK(BM_BinocularFrameNoTargets)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
