// Test support for the options: the engine core with the options and the
// mission lists registered, one render device with the modes a test gives,
// and small helpers to write and run script text in the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "engine_start.h"
#include "game_folder.h"
#include "game/mission.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "menus/language.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "temp_dir.h"

class OptionsTest : public TempDirTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_CHANNELS | tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER |
                                       tv::ENGINE_TYPES | tv::ENGINE_GAME;
    void SetUp() override {
        TempDirTest::SetUp();
        App_SetGraphicsEnabled(0);  // no device enumeration: the tests give their own device
        App_SetCompiledScriptsOnly(0);
        // The game's registrations (the options and the mission lists among
        // them) over the rest of the engine; the weapon definitions need
        // their archive in the game folder.
        tv::ProvideWeaponsArchive(".");
        tv::Engine_Start(kParts);
        AddDevice({{640, 480, 32}, {800, 600, 32}, {1024, 768, 32}, {1024, 768, 16}});
    }
    void TearDown() override {
        tv::Engine_Stop(kParts);
        GfxOptions_ClearDevices();
        App_SetDedicated(0);
        App_SetGraphicsEnabled(1);
        TempDirTest::TearDown();
    }
    // Replaces the device list with one device of these modes.
    static void AddDevice(const std::vector<RenderDeviceMode>& modes) {
        GfxOptions_ClearDevices();
        Config_AddRenderDevice("{TEST-DEVICE}", "Test Device");
        for (const RenderDeviceMode& m : modes) {
            Config_AddDisplayMode(m.width, m.height, m.depth, "{TEST-DEVICE}");
        }
    }
    // Runs script text from a file of the test's folder as the program runs data files.
    static void RunText(const std::string& text) {
        tv::WriteWholeFile("run.qsc", text);
        ScriptProgram* program = Script_LoadSource("run.qsc");
        ASSERT_NE(program, nullptr);
        Script_Run(program);
        Script_Free(program);
    }
    // The integer value of a script expression.
    static int32_t Eval(const std::string& expression) {
        static int32_t result;
        result = 0;
        Script_RegisterIntVariable("test_result", &result);
        RunText("test_result = " + expression + ";\n");
        Script_RemoveSymbol("test_result");
        return result;
    }
    static std::string SaveText(const char* path = "config.qsc") {
        Config_Save(path);
        return tv::ReadWholeFile(path);
    }
};
