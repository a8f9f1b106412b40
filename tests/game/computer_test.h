// Test support for the map computer suites: the program's start-up with the
// Level4 switch (mission 4's yard) once per suite, the flow's steps, and
// opening the computer on a page under the player.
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
#include "game/gamestate.h"
#include "menus/gamescreen.h"
#include "render/sprite.h"
#include "menus/menuitem.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "sound/sound.h"
#include "world/viewportqtask.h"
#include "program_session.h"

// One simulation step of the flow and the frames up to it.
inline void ComputerTest_Step() {
    ASSERT_NE(Flow_GetRoot(), nullptr);
    tv::ProgramSession_Step();
}

/*
The program's start-up headless in a game folder of links to every entry
of the sample data (with a savegames folder of its own), with the Level4
switch: the first flow event loads mission 4. Shared by the suite: one
level load for all its cases. A suite on another mission starts the
program with its own switch.
*/
class ComputerLevelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartMission("quiet Window WinInput Level4"); }
    static void StartMission(const char* commandLine) {
        tv::ProgramSession_Start(commandLine, "tv_computer", {"savegames/missions"});
        ASSERT_NE(Game_GetCurrentGame(), nullptr);
        ComputerTest_Step();
    }
    static void TearDownTestSuite() {
        Computer_Close();
        tv::ProgramSession_Stop();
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
    // The pointer off the tabs: after the holder's first step no tab is active.
    static void ClearTabs() {
        RunMenu();
        MenuItemTask* holder = ComputerMenu_GetItems();
        ASSERT_NE(holder, nullptr);
        for (QTask* child = Task_GetFirstChild(&holder->task); child != nullptr; child = Task_GetNextSibling(child)) {
            if (TaskType_IsA(child->type, MenuItem_GetTypeID())) {
                reinterpret_cast<MenuItem*>(child)->item.active = 0;
                reinterpret_cast<MenuItem*>(child)->item.pending = 0;
            }
        }
    }
    // A left click with the pointer in the middle of the screen: the button
    // is down for one step of the menu (the drag starts with a click at the
    // pointer) and up for the next.
    static void ClickMiddle() {
        float w = 0.0f;
        float h = 0.0f;
        Computer_GetScreenSize(&w, &h);
        ComputerMenu_SetCursor(0.5f * w, 0.5f * h);
        Mouse_Get()->buttonMask = 1;
        RunMenu();
        Mouse_Get()->buttonMask = 0;
        RunMenu();
    }
    static ViewportQTask* Viewport() {
        return reinterpret_cast<ViewportQTask*>(GameScreen_GetViewport(Game_GetCurrentGame()->gameScreen));
    }
};


