// Menus: the multiplayer scoreboard, radar and network statistics with 32
// players, headless at 1024 x 768. Cases, each one whole screen frame (the
// draw and the flush):
// - the HUD of a living player in play with the scores key held and the
//   statistics overlay on (scoreboard of 32 rows, radar with the team-mates,
//   overlay with both datagram rings full);
// - the same HUD with the key up and the overlay off (no scoreboard; the
//   radar stays);
// - reference: a screen that draws ten plain text lines in the same font.
// allocs_per_frame counts the engine's allocations a frame makes (0 wanted:
// the cells are written into the text objects made with the status screen).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "bench_start.h"
#include "core/flowclock.h"
#include "core/inputport.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/timer.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/humanplayer.h"
#include "menu_setup.h"
#include "menus/scoreboard.h"
#include "menus/statusscreen.h"
#include "net/humanremote.h"
#include "net/localmode.h"
#include "net/netmanager.h"
#include "net/network.h"
#include "net/networkclient.h"
#include "net_players.h"
#include "render/font.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "world/cubeworld.h"

namespace {

void ScoreBench_Quiet(const char*) {}

constexpr int32_t SCOREBENCH_PLAYERS = 32;
constexpr uint32_t SCOREBENCH_SCORES_BIT = 0x10000;

// The reference: ten text lines in fontmp, drawn by a task under a screen.
uint16_t scorebench_linesType = QTASK_TYPE_UNDEFINED;
TextObj* scorebench_lines[10];

void ScoreBench_DrawLines(QTask*, void*) {
    for (TextObj* line : scorebench_lines) {
        if (line != nullptr) TextObj_Draw(line);
    }
}

struct ScoreBench {
    bool ok = false;
    QTask* hudScreen = nullptr;
    QTask* linesScreen = nullptr;
    QTask* status = nullptr;
    QTask* manager = nullptr;
    QTask* level = nullptr;
    CubeWorld* world = nullptr;
    MTPFile* common = nullptr;
    int32_t step = 0;
    uint32_t offset = 0;
    ScoreBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchscore");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        tv::MenuSetup_CopySampleData(folder, {"weapons", "common", "material", "screens/game/status", "language"});
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(ScoreBench_Quiet, nullptr);
        if (!tv::MenuSetup_OpenDisplay("scoreboard", 1024, 768, true)) return;
        Game_LoadFonts(nullptr);
        MTP_SetPathPrefix("LOCAL:common/");
        common = MTP_Load("common");
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(64);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        Game_SetMode(1);
        hudScreen = Screen_Create(nullptr);
        status = StatusScreen_New(hudScreen);
        manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
        NetManager_SetLocalClientID(1);
        // The local player and 31 others, half on each team, each with a human
        // spread over 600 m so that some sit on the radar's rim.
        for (int32_t id = 1; id <= SCOREBENCH_PLAYERS; id++) {
            NetworkClient* c = tv::NetPlayers_Make(manager, id, id & 1, id == 1);
            if (c == nullptr) return;
            c->stats.frags = (id * 7) % 11;
            c->stats.deaths = id % 5;
            c->stats.objectives = id % 3;
            c->stats.rttLatest = 20 + id;
            c->isDead = 0;
            QTask* human = nullptr;
            if (id == 1) {
                human = Task_Create(HumanPlayer_GetTypeID(), level, nullptr);
                HumanPlayer* player = reinterpret_cast<HumanPlayer*>(human);
                std::snprintf(player->human.Model, sizeof(player->human.Model), "velko_1");
                Task_SendEvent(human, Param_GetUpdateInternalDataEvent(), nullptr);
                player->human.isDead = 0;
            } else {
                const Vec3d at{80000.0 * id, 40000.0 * (id % 4), 0.0};
                human = HumanRemote_New(level, &at, 0.0f, "velko_1", c->team, &c->id);
                if (HumanRemote* remote = HumanRemote_FromTask(human)) remote->isInPlay = 1;
            }
            NetManager_SetClientHuman(id, human);
        }
        // Both datagram rings full and inside the window.
        Network_ZeroStatistics();
        NetworkStatistics* stats = Network_GetStatistics();
        for (int i = 0; i < NETWORK_RING_SIZE; i++) {
            stats->sendRing[i] = NetworkRingEntry{Timer_GetTime(), 200 + 7 * i, i % 17 == 0 ? 2 : 0, 0};
            stats->receiveRing[i] = NetworkRingEntry{Timer_GetTime(), 1100 - 3 * i, 0, 0};
        }
        NetManager_SetLocalMode(NETMANAGER_MODE_PLAY);
        // The reference screen.
        scorebench_linesType = TaskType_Create(0, sizeof(QTask), "BenchTenLines", QTask_GetTypeID());
        TaskType_SetHandler(scorebench_linesType, Screen_GetDrawEvent(), ScoreBench_DrawLines);
        linesScreen = Screen_Create(nullptr);
        Task_Create(scorebench_linesType, linesScreen, nullptr);
        Sprite* font = Font_Get("LOCAL:common/fonts/fontmp.fnt");
        for (int i = 0; i < 10; i++) {
            char text[64];
            std::snprintf(text, sizeof(text), "p%d  [%d]   %d/%d   %d/0.0%%", i + 1, i + 1, i, i % 3, 20 + i);
            scorebench_lines[i] = font != nullptr ? TextObj_Create(font, 200.0f, 40.0f + 20.0f * float(i), text) : nullptr;
        }
        tv::BenchStart_AtEnd([this] {
            for (TextObj*& line : scorebench_lines) {
                if (line != nullptr) TextObj_Free(line);
                line = nullptr;
            }
            Task_Delete(linesScreen);
            Task_Delete(manager);
            Task_Delete(hudScreen);
            Task_Delete(level);
            Game_SetCurrentWorld(nullptr);
            CubeWorld_Free(world);
            FlowClock_Attach(nullptr, nullptr);
            if (common != nullptr) MTP_Free(common);
            Font_ReleaseByName("LOCAL:common/fonts/fontmp.fnt");
            Game_UnloadFonts();
        });
        const StatusScreen* r = StatusScreen_GetRecord(status);
        ok = r != nullptr && r->scoreboard.count == SCOREBENCH_PLAYERS && font != nullptr;
    }
};

ScoreBench& ScoreBench_Get() {
    static ScoreBench bench;
    return bench;
}

void ScoreBench_Run(benchmark::State& state, QTask* screen, bool scores) {
    ScoreBench& bench = ScoreBench_Get();
    if (!bench.ok) {
        state.SkipWithError("no display or no HUD");
        return;
    }
    InputPortState* port = InputPort_GetState(0);
    if (port != nullptr) port->bits = scores ? SCOREBENCH_SCORES_BIT : 0u;
    StatusScreen_SetNetStats(scores ? 1 : 0);
    Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    const uint64_t before = Mem_GetAllocCount();
    for (auto _ : state) Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    state.counters["allocs_per_frame"] =
        double(Mem_GetAllocCount() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
    const StatusScreen* r = StatusScreen_GetRecord(bench.status);
    state.counters["rows"] = r->scoreboard.rowCount[0] + r->scoreboard.rowCount[1];
    state.counters["markers"] = r->scoreboard.markerCount;
}

void BM_HudScoreboardRadarStats32(benchmark::State& state) {
    ScoreBench_Run(state, ScoreBench_Get().hudScreen, true);
}
BENCHMARK(BM_HudScoreboardRadarStats32)->Unit(benchmark::kMicrosecond);

void BM_HudRadarOnly32(benchmark::State& state) { ScoreBench_Run(state, ScoreBench_Get().hudScreen, false); }
BENCHMARK(BM_HudRadarOnly32)->Unit(benchmark::kMicrosecond);

// The three drawing calls alone, without the frame around them (their strips
// go to the render mode as a frame's would).
void BM_ScoreboardRadarStatsCalls32(benchmark::State& state) {
    ScoreBench& bench = ScoreBench_Get();
    if (!bench.ok) {
        state.SkipWithError("no display or no HUD");
        return;
    }
    StatusScreen_SetNetStats(1);
    const uint64_t before = Mem_GetAllocCount();
    for (auto _ : state) {
        StatusScreen_DrawScoreboard(bench.status);
        StatusScreen_DrawRadar(bench.status);
        StatusScreen_DrawNetStats();
    }
    state.counters["allocs_per_frame"] =
        double(Mem_GetAllocCount() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_ScoreboardRadarStatsCalls32)->Unit(benchmark::kMicrosecond);

void BM_TenTextLinesCalls(benchmark::State& state) {
    if (!ScoreBench_Get().ok) {
        state.SkipWithError("no display or no HUD");
        return;
    }
    for (auto _ : state) ScoreBench_DrawLines(nullptr, nullptr);
}
BENCHMARK(BM_TenTextLinesCalls)->Unit(benchmark::kMicrosecond);

void BM_TenTextLines(benchmark::State& state) { ScoreBench_Run(state, ScoreBench_Get().linesScreen, false); }
BENCHMARK(BM_TenTextLines)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
