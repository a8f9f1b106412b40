// One frame of the open debug console on 640 x 480 with the debug font:
// the window tree writing 60 rows of text into the grid, the background,
// 60 text objects and the cursor, drawn after the frame's viewports.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_start.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "platform/gfx.h"
#include "render/debugfont.h"
#include "render/display.h"
#include "render/dyngeom.h"
#include "render/font.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/textinput.h"

namespace {

struct Console {
    // The engine with the console's window and task types, and text input.
    bool ok = tv::BenchStart_Display(640, 480, tv::BENCH_PARTS_ENGINE | tv::ENGINE_PERIPHERALS);
    QTask* task = nullptr;
    Console() {
        if (!ok) {
            return;
        }
        int32_t channel = DebugConsole_Alloc("Bench", 100);
        DebugConsole_Push(channel);
        // More lines than rows, each as wide as the screen.
        std::string line;
        for (int i = 0; i < 79; i++) {
            line += static_cast<char>('!' + i % 90);
        }
        for (int i = 0; i < 70; i++) {
            DebugConsole_Printf("%s\n", line.c_str());
        }
        QTask* holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        tv::BenchStart_AtEnd([holder] { Task_Delete(holder); });
        task = DebugConsoleTask_Load(holder);
        DebugConsoleTask_Open(channel, 1);
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
        ok = reinterpret_cast<DebugConsoleTask*>(task)->rows == 60;
    }
};

Console& TheConsole() {
    static Console console;
    return console;
}

void BM_ConsoleFrame640x480(benchmark::State& state) {
    Console& console = TheConsole();
    if (!console.ok) {
        state.SkipWithError("no display or no console grid");
        return;
    }
    uint32_t draws = 0;
    for (auto _ : state) {
        Display_SwapBuffers();
        Plat_GfxGetTestHooks()->drawCalls = 0;
        Display_FlushFrame();
        draws = Plat_GfxGetTestHooks()->drawCalls;
    }
    state.counters["draws"] = draws;
    state.counters["fraction_of_33ms_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 0.033, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConsoleFrame640x480)->Unit(benchmark::kMicrosecond);

// The same frame with the console hidden: what the frame costs without it.
void BM_HiddenConsoleFrame640x480(benchmark::State& state) {
    Console& console = TheConsole();
    if (!console.ok) {
        state.SkipWithError("no display or no console grid");
        return;
    }
    DebugConsoleTask_SetVisible(0);
    DebugConsoleTask_SetActive(0);
    for (auto _ : state) {
        Display_SwapBuffers();
        Display_FlushFrame();
    }
    DebugConsoleTask_SetVisible(1);
    DebugConsoleTask_SetActive(1);
}
BENCHMARK(BM_HiddenConsoleFrame640x480)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
