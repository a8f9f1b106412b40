// Test support: the program's own start-up in this process, headless (SDL's
// offscreen driver, sound mixed into memory), in a private game folder of
// links to every entry of the sample data, on a clock of the test's own;
// the flow's steps; and the shutdown, which removes the folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "app/flow.h"
#include "app/startup.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "game/game.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "sound/sound.h"
#include "sample_links.h"

namespace tv {

inline uint32_t g_programSessionClock;
inline std::filesystem::path* g_programSessionDir;
inline std::filesystem::path* g_programSessionOldDir;

inline uint32_t ProgramSession_Time() { return g_programSessionClock; }
inline void ProgramSession_Sleep(uint32_t milliseconds) { g_programSessionClock += milliseconds; }

// The due time of the flow's next step, as its scheduler computes it.
inline uint32_t ProgramSession_DueTime(const FlowTask* flow) { return Flow_GetDueTime(flow); }

// One simulation step of the flow and the frames up to it: true when the
// flow stepped.
inline bool ProgramSession_Step() {
    if (Flow_GetRoot() == nullptr) {
        return false;
    }
    const int32_t before = Flow_GetRoot()->stepCount;
    for (int frame = 0; frame < 16 && Flow_GetRoot() != nullptr && Flow_GetRoot()->stepCount == before; frame++) {
        g_programSessionClock = ProgramSession_DueTime(Flow_GetRoot()) + 1;
        App_RunFrame();
    }
    return Flow_GetRoot() != nullptr && Flow_GetRoot()->stepCount != before;
}

inline void ProgramSession_Steps(int count) {
    for (int i = 0; i < count; i++) {
        ProgramSession_Step();
    }
}

/*
The start-up as the program's entry does it, with the command line given
(a Level switch loads that mission with the first flow event), in a new
folder under /tmp named from the prefix. The folders listed are made in the
game folder first (a savegames folder of its own, say). Returns once the
game exists or three steps have passed.
*/
inline void ProgramSession_Start(const char* commandLine, const char* prefix,
                                 std::initializer_list<const char*> folders = {}) {
    g_programSessionOldDir = new std::filesystem::path(std::filesystem::current_path());
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    g_programSessionDir = new std::filesystem::path(pattern);
    std::filesystem::current_path(*g_programSessionDir);
    tv::LinkSampleData(".");
    for (const char* folder : folders) {
        std::filesystem::create_directories(folder);
    }
    ASSERT_TRUE(App_StartHeadless(commandLine, 640, 480));
    g_programSessionClock = 1000;
    Flow_SetTimeSource(ProgramSession_Time);
    Flow_SetSleepFunction(ProgramSession_Sleep);
    ASSERT_EQ(App_Init(), 1);
    App_SetRunning(1);
    // The first flow event (the game) is carried out at the end of the first step.
    for (int step = 0; step < 3 && Game_GetCurrent() == nullptr; step++) {
        ProgramSession_Step();
    }
}

inline void ProgramSession_Stop() {
    App_SetRunning(0);
    App_Shutdown();
    // The window App_StartHeadless opened goes with the program, as at its end.
    if (App_GetWindow() != nullptr) {
        Plat_DestroyWindow(App_GetWindow());
        App_SetWindow(nullptr);
    }
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    std::error_code error;
    if (g_programSessionOldDir != nullptr) {
        std::filesystem::current_path(*g_programSessionOldDir, error);
    }
    if (g_programSessionDir != nullptr) {
        std::filesystem::remove_all(*g_programSessionDir, error);
    }
    delete g_programSessionDir;
    delete g_programSessionOldDir;
    g_programSessionDir = nullptr;
    g_programSessionOldDir = nullptr;
}

}  // namespace tv
