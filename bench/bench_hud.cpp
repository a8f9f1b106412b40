// Menus: one frame of the multiplayer HUD, headless at 1024 x 768: the
// status screen's draw with 24 status messages typing under its message
// screen and both text scrollers full (ten lines each, five shown), and the
// flush. Reference: the same screen without the status
// screen. The counter allocs_per_frame must stay 0: the HUD formats into the
// text objects it made at creation. The 24 messages come from
// StatusMessage_New; where the status messages are not built yet it makes
// none, and the figure is the HUD's without them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "bench_start.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "menu_setup.h"
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
#include "render/display.h"
#include "render/screen.h"

namespace {

void HudBench_Quiet(const char*) {}

struct HudBench {
    bool ok = false;
    QTask* plain = nullptr;
    QTask* hud = nullptr;
    QTask* messages = nullptr;
    int made = 0;
    int typing = 0;  // boxes open and part typed when the frames are drawn
    HudBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchhud");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        tv::MenuSetup_CopySampleData(folder, {"weapons", "common", "material", "screens/game/status", "language"});
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(HudBench_Quiet, nullptr);
        if (!tv::MenuSetup_OpenDisplay("hud", 1024, 768, true)) return;
        Game_LoadFonts(nullptr);
        Game_SetMode(1);
        plain = Screen_Create(nullptr);
        hud = Screen_Create(nullptr);
        // The scrollers come with a multiplayer HUD; the typed message boxes
        // with single-player messages (in multiplayer a message goes to the
        // status lines): the HUD is made in multiplayer, the messages after.
        QTask* status = StatusScreen_New(hud);
        Game_SetMode(0);
        messages = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        tv::BenchStart_AtEnd([this] {
            Task_Delete(messages);
            Task_Delete(hud);
            Task_Delete(plain);
            Game_UnloadFonts();
        });
        for (int i = 0; i < 24; i++) {
            char text[64];
            std::snprintf(text, sizeof(text), "Message %d: the convoy leaves the depot at dawn", i + 1);
            if (StatusMessage_New(messages, text, "STATUSSCREEN:note.spr", nullptr, 0) != nullptr) made++;
        }
        for (int i = 0; i < 10; i++) {
            char text[96];
            std::snprintf(text, sizeof(text), "Player %d: cover the east gate, I am going round the back", i + 1);
            StatusScreen_AddChatLine(text, i % 8);
            StatusScreen_AddStatusMessage(text, 5);
        }
        // Steps until every box is open and typing.
        for (int i = 0; i < 30 && status != nullptr; i++) {
            Task_RunChildren(messages);
            Task_SendEventNoArg(status, QTASK_EVENT_RUN);
        }
        if (QTask* screen = StatusMessageScreen_GetCurrent()) {
            for (int i = 0; i < 24; i++) {
                const StatusMessageSlot* slot = StatusMessageScreen_GetSlot(screen, i);
                if (slot != nullptr && slot->used && slot->typed > 0 && slot->typed < slot->length) typing++;
            }
        }
        ok = status != nullptr && StatusScreen_GetChatScroller() != nullptr && StatusScreen_GetStatusScroller() != nullptr;
    }
};

HudBench& HudBench_Get() {
    static HudBench bench;
    return bench;
}

void HudBench_Run(benchmark::State& state, bool withHud) {
    HudBench& bench = HudBench_Get();
    if (!bench.ok) {
        state.SkipWithError("no display or no HUD");
        return;
    }
    QTask* screen = withHud ? bench.hud : bench.plain;
    Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    const uint64_t before = Mem_GetAllocCount();
    for (auto _ : state) {
        Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    }
    state.counters["allocs_per_frame"] =
        double(Mem_GetAllocCount() - before) / double(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["messages"] = bench.made;
    state.counters["typing"] = bench.typing;
}

void BM_FrameWithoutHud(benchmark::State& state) { HudBench_Run(state, false); }
BENCHMARK(BM_FrameWithoutHud)->Unit(benchmark::kMicrosecond);

void BM_HudFrameTypingMessagesFullScrollers(benchmark::State& state) { HudBench_Run(state, true); }
BENCHMARK(BM_HudFrameTypingMessagesFullScrollers)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
