// Test support: the program's own start-up in this process, headless (SDL's
// offscreen driver, sound mixed into memory), in a temporary game folder of
// links to every entry of the sample data, with a level switch such as
// "Level1" on the command line: the first flow event loads that mission.
// The flow runs on a clock of the test's own, so that each call of
// LevelSession_Step makes exactly one simulation step.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "game/game.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "sound/sound.h"

namespace tv {

struct LevelSession {
    std::filesystem::path dir;
    std::filesystem::path oldDir;
    std::string commandLine;  // the program keeps a pointer to it while it runs
};

inline uint32_t& LevelSession_Clock() {
    static uint32_t clock = 1000;
    return clock;
}
inline uint32_t LevelSession_Time() { return LevelSession_Clock(); }
inline void LevelSession_Sleep(uint32_t milliseconds) { LevelSession_Clock() += milliseconds; }

// One simulation step of the flow and the frame after it (at most 16 frames).
inline void LevelSession_Step() {
    FlowTask* flow = Flow_GetRoot();
    if (flow == nullptr) return;
    const int32_t before = flow->stepCount;
    for (int frame = 0; frame < 16 && Flow_GetRoot() != nullptr && Flow_GetRoot()->stepCount == before; frame++) {
        FlowTask* f = Flow_GetRoot();
        const int frequency = f->frequency > 0 ? f->frequency : 1;
        const double offset = (1000.0 / frequency) * f->stepCount;
        LevelSession_Clock() = f->startTime + f->timeOffset + static_cast<uint32_t>(static_cast<int64_t>(offset)) + 1;
        App_RunFrame();
    }
}

// Makes the current folder a game folder: a link to every entry of the sample data.
inline void LevelSession_LinkSampleData() {
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
        std::filesystem::create_symlink(entry.path(), entry.path().filename());
    }
}

// Starts the program with "quiet Window WinInput " + switches; false when the
// window or the start-up failed. Steps until the game exists (at most 3 steps).
inline bool LevelSession_Start(LevelSession* session, const std::string& switches, const char* prefix) {
    session->oldDir = std::filesystem::current_path();
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    session->dir = pattern;
    std::filesystem::current_path(session->dir);
    LevelSession_LinkSampleData();
    App_ResetState();
    session->commandLine = "quiet Window WinInput " + switches;
    App_SetCommandLine(session->commandLine.c_str());
    App_SetDedicated(0);
    CommandLine_ScanDedicatedSwitch();
    Plat_SetMessageBoxQuiet(1);
    Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
    App_SetInstance(nullptr);
    App_SetFileSystemConfig("filesys.cfg");
    App_SetTitle("Tessavoor");
    App_SetActive(1);
    CommandLine_ScanStartSwitches();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    PlatWindow* window =
        Plat_InitVideo() ? Plat_CreateWindow("Tessavoor", 0, 0, 640, 480, 0, App_WindowProc) : nullptr;
    if (window == nullptr) return false;
    App_SetWindow(window);
    LevelSession_Clock() = 1000;
    Flow_SetTimeSource(LevelSession_Time);
    Flow_SetSleepFunction(LevelSession_Sleep);
    if (App_Init() != 1) return false;
    App_SetRunning(1);
    for (int step = 0; step < 3 && Game_GetCurrent() == nullptr; step++) LevelSession_Step();
    return Game_GetCurrent() != nullptr;
}

// Shuts the program down and removes the game folder.
inline void LevelSession_Stop(LevelSession* session) {
    App_SetRunning(0);
    App_Shutdown();
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    std::error_code error;
    std::filesystem::current_path(session->oldDir, error);
    std::filesystem::remove_all(session->dir, error);
}

}  // namespace tv
