// Humans: one frame of the player's status display, headless at 640 x 480,
// to be read as a share of the 33 ms frame: the screen task's draw
// (present, the status screen's StatusDisplay to the player: health bar,
// visibility meter, stance, a weapon bar of five columns, the progress bar,
// the damage flash, the held rifle's crosshair and icon box; the flush).
// Reference: the same screen's draw without the status screen; and the
// frame without the damage flash, whose red covers the whole screen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "game/pending.h"
#include "humans/humanplayer.h"
#include "menu_setup.h"
#include "menus/pending.h"
#include "render/display.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

namespace {

void StatusBench_Quiet(const char*) {}

struct StatusBench {
    bool ok = false;
    QTask* definitions = nullptr;
    MTPFile* common = nullptr;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    QTask* plain = nullptr;
    QTask* hud = nullptr;
    HumanPlayer* player = nullptr;
    int32_t step = 0;
    uint32_t offset = 0;
    StatusBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchstatus");
        if (folder.empty()) return;
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const char* part : {"weapons", "common", "material", "screens/game/status"}) {
            std::filesystem::create_directories((folder / part).parent_path());
            std::filesystem::copy(data / part, folder / part,
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        }
        App_StartProfile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(StatusBench_Quiet, nullptr);
        if (!tv::MenuSetup_OpenDisplay("bench", 640, 480, true)) return;
        definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        AmmoType_LoadDefinitions(definitions);
        WeaponType_LoadDefinitions(definitions);
        MTP_SetPathPrefix("LOCAL:common/");
        common = MTP_Load("common");
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(256);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        // The player with five weapons in hand's reach, the rifle held, a lock being picked, hurt.
        player = reinterpret_cast<HumanPlayer*>(Task_Create(HumanPlayer_GetTypeID(), level, nullptr));
        Human* h = &player->human;
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = Vec3d{100000.0, 100000.0, 100000.0};
        Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 100.0f;
        h->damage.damage = 35.0f;
        h->vVisibilityFactor = 0.7f;
        WeaponHandler* handler = h->pWeaponHandler;
        for (const char* id : {"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL", "WEAPON_ID_KNIFE", "WEAPON_ID_GRENADE",
                               "WEAPON_ID_SMOKEGRENADE"}) {
            WeaponHandler_GiveWeapon(handler, id, 1);
        }
        WeaponHandler_Activate(handler, "WEAPON_ID_RIFLE", 0);
        player->isProgressBar = 1;
        player->nHumanPlayerActivateTime = 300;
        player->nHumanPlayerActivateTimer = 120;
        player->avDamageFlash0 = 0.4f;
        plain = Screen_Create(nullptr);
        hud = Screen_Create(nullptr);
        StatusScreen_New(hud);
        ok = HumanPlayer_GetLocal() == player;
    }
};

StatusBench& StatusBench_Get() {
    static StatusBench bench;
    return bench;
}

void StatusBench_Run(benchmark::State& state, bool withHud, float flash = 0.4f) {
    StatusBench& bench = StatusBench_Get();
    if (!bench.ok) {
        state.SkipWithError("no display or no player");
        return;
    }
    bench.player->avDamageFlash0 = flash;
    QTask* screen = withHud ? bench.hud : bench.plain;
    for (auto _ : state) {
        Task_SendEventNoArg(screen, Screen_GetDrawEvent());

    }
}

void BM_FrameWithoutStatusDisplay(benchmark::State& state) { StatusBench_Run(state, false); }
BENCHMARK(BM_FrameWithoutStatusDisplay)->Unit(benchmark::kMicrosecond);

void BM_FrameWithStatusDisplay(benchmark::State& state) { StatusBench_Run(state, true); }
BENCHMARK(BM_FrameWithStatusDisplay)->Unit(benchmark::kMicrosecond);

// The same without the damage flash, whose red covers the whole screen.
void BM_FrameWithStatusDisplayNoFlash(benchmark::State& state) { StatusBench_Run(state, true, 0.0f); }
BENCHMARK(BM_FrameWithStatusDisplayNoFlash)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
