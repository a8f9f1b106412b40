// Test support for the wind, haze and rain suites: the world layer, the
// object layer, the devices (no display mode set) and the engine's types
// started, a level-sized world that is the game's current one.
#pragma once

#include "app/startup.h"
#include "../world/cubeworld_test.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "world/editorobj.h"

class WeatherTest : public WorldTest {
protected:
    WeatherTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        WorldTest::SetUp();
        Game_SetCurrentWorld(world);
    }
    void TearDown() override {
        Game_SetCurrentWorld(nullptr);
        WorldTest::TearDown();
    }
    static void Update(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
};
