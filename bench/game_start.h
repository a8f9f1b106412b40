// The whole program started for a benchmark: the game's own entry (the
// switches, the window, App_Init with the start-up list and the Flow root
// task), headless at 640 x 480, in a fresh folder of links to the sample game
// folder, with the flow's clock in the benchmark's hands; and its shutdown at
// the end of the run (App_Shutdown, as the program's entry ends). One
// start-up for every benchmark that times the running game.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/flow.h"
#include "bench_start.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "game/game.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "render/screen.h"
#include "sound/sound.h"

namespace tv {

// The benchmark's clock, read by the flow as its time; a wait of the program
// moves it on instead of sleeping.
inline uint32_t* benchGame_clock = nullptr;
inline uint32_t BenchGame_Time() { return *benchGame_clock; }
inline void BenchGame_Sleep(uint32_t milliseconds) { *benchGame_clock += milliseconds; }

// The time at which the flow runs its next step.
inline uint32_t BenchGame_DueTime(const FlowTask* flow) { return Flow_GetDueTime(flow); }

// One frame of the program with the clock moved just past the next step, so that the step runs.
inline void BenchGame_Step() {
    *benchGame_clock = BenchGame_DueTime(Flow_GetRoot()) + 1;
    App_RunFrame();
}

// One drawn frame, as the flow's draw turn makes it (the screen's draw: the
// previous frame presented, the tree drawn, the frame flushed), whether or
// not a step is due: a frame loop with a standing clock draws only once.
inline void BenchGame_DrawFrame() {
    Task_SendEventToChildren(&Flow_GetRoot()->header, Screen_GetDrawEvent(), nullptr);
}

// The program's end, as its entry ends it: the root task and every part of
// the start-up, then the window.
inline void BenchGame_Stop() {
    App_Shutdown();
    if (App_GetWindow() != nullptr) {
        Plat_DestroyWindow(App_GetWindow());
        App_SetWindow(nullptr);
    }
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
}

/*
BenchGame_Start: starts the program with the level switch `level` ("Level1")
and `clock` as the flow's clock, then runs steps until the mission has
loaded and at least `settleSteps` steps have run (32 more at most). Call
once per process; the run's end stops the program, then removes the game
folder it ran in (TV_BENCHMARK_MAIN).
Returns whether a game is running.
*/
inline bool BenchGame_Start(const char* level, uint32_t* clock, int settleSteps = 0) {
    const std::string pattern = std::string("/tmp/tv_bench_") + level + "_XXXXXX";
    std::string folder = pattern;
    if (mkdtemp(folder.data()) == nullptr) {
        return false;
    }
    BenchStart_RemoveAtEnd(folder);
    std::filesystem::current_path(folder);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
        std::filesystem::create_symlink(entry.path(), entry.path().filename());
    }
    // The program keeps the command line by pointer while it runs.
    static std::string commandLine;
    commandLine = std::string("quiet Window WinInput ") + level;
    if (!App_StartHeadless(commandLine.c_str(), 640, 480)) {
        return false;
    }
    benchGame_clock = clock;
    *clock = 1000;
    Flow_SetTimeSource(BenchGame_Time);
    Flow_SetSleepFunction(BenchGame_Sleep);
    BenchStart_AtEnd(BenchGame_Stop);
    if (!App_Init()) {
        return false;
    }
    App_SetRunning(1);
    for (int step = 0; step < settleSteps + 32 && (Game_GetCurrent() == nullptr || step < settleSteps); step++) {
        BenchGame_Step();
    }
    return Game_GetCurrent() != nullptr;
}

}  // namespace tv
