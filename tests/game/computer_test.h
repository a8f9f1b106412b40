// Test support for the map computer suites: the program's start-up with the
// Level4 switch once per suite in a private game folder of links to the
// sample data (mission 4's yard), the flow's steps, and opening the computer
// on a page under the player.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "game/computer.h"
#include "game/computermap.h"
#include "game/game.h"
#include "game/pending.h"
#include "menus/pending.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "sound/sound.h"
#include "world/viewportqtask.h"

inline uint32_t g_computerClock;
inline uint32_t ComputerTest_Time() { return g_computerClock; }
inline void ComputerTest_Sleep(uint32_t milliseconds) { g_computerClock += milliseconds; }

// One simulation step of the flow and the frames up to it.
inline void ComputerTest_Step() {
    FlowTask* flow = Flow_GetRoot();
    ASSERT_NE(flow, nullptr);
    const int32_t before = flow->stepCount;
    for (int frame = 0; frame < 16 && Flow_GetRoot() != nullptr && Flow_GetRoot()->stepCount == before; frame++) {
        FlowTask* f = Flow_GetRoot();
        const int frequency = f->frequency > 0 ? f->frequency : 1;
        const double offset = (1000.0 / frequency) * f->stepCount;
        g_computerClock = f->startTime + f->timeOffset + static_cast<uint32_t>(static_cast<int64_t>(offset)) + 1;
        App_RunFrame();
    }
}

/*
The program's start-up headless in a game folder of links to every entry
of the sample data, with the Level4 switch: the first flow event loads
mission 4. Shared by the suite: one level load for all its cases.
*/
class ComputerLevelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        oldDir_ = new std::filesystem::path(std::filesystem::current_path());
        char pattern[] = "/tmp/tv_computer_XXXXXX";
        dir_ = new std::filesystem::path(mkdtemp(pattern));
        std::filesystem::current_path(*dir_);
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
        App_ResetState();
        App_SetCommandLine("quiet Window WinInput Level4");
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
        PlatWindow* window = Plat_InitVideo() ? Plat_CreateWindow("Tessavoor", 0, 0, 640, 480, 0, App_WindowProc)
                                              : nullptr;
        ASSERT_NE(window, nullptr);
        App_SetWindow(window);
        g_computerClock = 1000;
        Flow_SetTimeSource(ComputerTest_Time);
        Flow_SetSleepFunction(ComputerTest_Sleep);
        ASSERT_EQ(App_Init(), 1);
        App_SetRunning(1);
        for (int step = 0; step < 3 && Game_GetCurrent() == nullptr; step++) {
            ComputerTest_Step();
        }
        ASSERT_NE(Game_GetCurrentGame(), nullptr);
        ComputerTest_Step();
    }
    static void TearDownTestSuite() {
        Computer_Close();
        App_SetRunning(0);
        App_Shutdown();
        Flow_SetTimeSource(nullptr);
        Flow_SetSleepFunction(nullptr);
        std::error_code error;
        std::filesystem::current_path(*oldDir_, error);
        std::filesystem::remove_all(*dir_, error);
        delete dir_;
        delete oldDir_;
    }
    void SetUp() override {
        Computer_SetMapOn(1);
        Game_SetMode(GAME_GAMEMODE_SINGLEPLAYER);
        ComputerMap_ResetZoom();
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        std::memset(Keyboard_Get()->previous, 0, sizeof(Keyboard_Get()->previous));
        Mouse_Get()->buttonMask = 0;
    }
    void TearDown() override {
        Computer_Close();
        Computer_SetMapOn(1);
        Game_SetMode(GAME_GAMEMODE_SINGLEPLAYER);
    }
    static QTask* Player() { return LevelQTaskID_GetTask(0); }
    static QTask* Open(int32_t page) {
        Computer_SetStartPage(page);
        return Computer_New(Player());
    }
    static void RunMenu() {
        ComputerMenu* menu = ComputerMenu_GetCurrent();
        ASSERT_NE(menu, nullptr);
        Task_SendEventNoArg(&menu->task, QTASK_EVENT_RUN);
    }
    static ViewportQTask* Viewport() {
        return reinterpret_cast<ViewportQTask*>(GameScreen_GetViewport(Game_GetCurrentGame()->gameScreen));
    }
    static inline std::filesystem::path* dir_ = nullptr;
    static inline std::filesystem::path* oldDir_ = nullptr;
};


