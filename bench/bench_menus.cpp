// The main menu's cost at 60 steps a second: one step (keys, pointer, the
// item list refreshed and the screen with its 30 windows run) and one frame
// (the screen's frame, 30 tiled frames and the background effect drawn and
// flushed) of a 640 x 480 menu, headless. The step's share is of the
// 16.7 ms between two menu steps; the tracked memory blocks must be the same
// before and after 1000 steps.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "menus/cursor.h"
#include "menu_setup.h"
#include "menus/menumanager.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/screen.h"

namespace {

void Quiet(const char*) {}

struct MainMenu {
    bool ok = false;
    QTask* root = nullptr;
    MenuManager* manager = nullptr;
    MainMenu() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchmenus");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) {
            return;
        }
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        PC_SetAllHandlers(Quiet, nullptr);
        // The menu takes its own display: only the window is opened here.
        if (!tv::MenuSetup_WriteArchives("LOCAL:menusystem/bench.res", false) || !tv::MenuSetup_OpenDisplay("bench", 640, 480, false)) {
            return;
        }
        // The main screen: 30 windows, six columns of five lined-up selectable frames in a box each.
        std::string script =
            "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
            "\"Default menuscreen expression\", \"VarString\");\n"
            "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", "
            "\"Int32\", \"Frame y1\", \"Int32\");\n"
            "Task_DeclareParameters(\"MenuFrame\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", \"Int32\", "
            "\"Height\", \"Int32\", \"LineUpMode\", \"Int32\", \"Is Selectable\", \"bool8\");\n"
            "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/bench.res\", \"900\",\n"
            "  Task_New(900, \"MenuScreen\", \"\", 20, 20, 620, 460, Task_New(-1, \"BackgroundFX\", \"\")";
        for (int column = 0; column < 5; column++) {
            script += ",\n    Task_New(-1, \"MenuFrame\", \"\", " + std::to_string(30 + column * 118) +
                      ", 60, 110, 380, LINEUPMODE_VERT_CENTRE, 0";
            for (int row = 0; row < 5; row++) {
                script += ", Task_New(-1, \"MenuFrame\", \"\", 0, 0, 100, 40, 0, 1)";
            }
            script += ")";
        }
        script += "));\n";
        FILE* out = std::fopen("menusystem/main.qsc", "wb");
        std::fwrite(script.data(), 1, script.size(), out);
        std::fclose(out);
        root = Screen_Create(nullptr);
        manager = MenuManager_Load(root, "LOCAL:menusystem/main.qsc", 1, 1, 0);
        for (int i = 0; i < 60 && manager->action != MENUACTION_INTERACTIVE; i++) {
            Task_SendEventNoArg(root, QTASK_EVENT_RUN);
            Task_SendEventNoArg(root, Screen_GetDrawEvent());
        }
        ok = manager->action == MENUACTION_INTERACTIVE && manager->itemCount == 25;
    }
};

MainMenu& TheMenu() {
    static MainMenu menu;
    return menu;
}

// One step: the pointer moves every step, so the mouse test of every item runs.
void BM_MenuStep30Windows(benchmark::State& state) {
    MainMenu& menu = TheMenu();
    if (!menu.ok) {
        state.SkipWithError("no display or the menu did not come up");
        return;
    }
    int x = 0;
    for (auto _ : state) {
        Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, (240 << 16) | (100 + (x++ & 255)));
        Task_SendEventNoArg(&menu.manager->task, QTASK_EVENT_RUN);
    }
    state.counters["step_share_pct"] = benchmark::Counter(double(state.iterations()) * 0.0167 / 100.0,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MenuStep30Windows)->Unit(benchmark::kMicrosecond);

// One frame: the screen task's draw (present, the menu's draw, the flush).
void BM_MenuFrame30Windows(benchmark::State& state) {
    MainMenu& menu = TheMenu();
    if (!menu.ok) {
        state.SkipWithError("no display or the menu did not come up");
        return;
    }
    for (auto _ : state) {
        Task_SendEventNoArg(menu.root, Screen_GetDrawEvent());
    }
    state.counters["frame_share_pct"] = benchmark::Counter(double(state.iterations()) * 0.0167 / 100.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MenuFrame30Windows)->Unit(benchmark::kMicrosecond);

// The reference: a frame of the same display with nothing on it.
void BM_EmptyFrame(benchmark::State& state) {
    MainMenu& menu = TheMenu();
    if (!menu.ok) {
        state.SkipWithError("no display or the menu did not come up");
        return;
    }
    QTask* empty = Screen_Create(nullptr);
    for (auto _ : state) {
        Task_SendEventNoArg(empty, Screen_GetDrawEvent());
    }
    Task_Delete(empty);
    state.counters["frame_share_pct"] = benchmark::Counter(double(state.iterations()) * 0.0167 / 100.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// 1000 steps with keys, pointer moves and a frame each: the tracked blocks do not grow.
void BM_Menu1000StepsBlocksUnchanged(benchmark::State& state) {
    MainMenu& menu = TheMenu();
    if (!menu.ok) {
        state.SkipWithError("no display or the menu did not come up");
        return;
    }
    int grew = 0;
    int before = 0, after = 0;
    for (auto _ : state) {
        before = Mem_GetLiveCount();
        for (int i = 0; i < 1000; i++) {
            if (i % 7 == 0) {
                Keyboard_PushChar(i % 14 == 0 ? KEYCHAR_DOWN : KEYCHAR_UP);
            }
            Cursor_OnMouseMessage(nullptr, WM_MOUSEMOVE, 0, ((100 + i % 300) << 16) | (50 + i % 500));
            Task_SendEventNoArg(menu.root, QTASK_EVENT_RUN);
            Task_SendEventNoArg(menu.root, Screen_GetDrawEvent());
        }
        after = Mem_GetLiveCount();
        grew += after != before;
    }
    state.counters["blocks_before"] = before;
    state.counters["blocks_after"] = after;
    if (grew != 0) {
        state.SkipWithError("the tracked blocks changed over 1000 steps");
    }
}
BENCHMARK(BM_Menu1000StepsBlocksUnchanged)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

TV_BENCHMARK_MAIN();
