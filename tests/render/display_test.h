// Test support for the display tests: the devices of the start-up (render
// modes, display, textures, fonts, ...) brought up in a temporary game
// folder, drawing into the harness's window; each test sets its mode.
#pragma once

#include <cstdint>
#include <vector>

#include "core/app.h"
#include "gfx_test.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "script/debugconsole.h"
#include "engine_start.h"
#include "temp_dir.h"

class DisplayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_NE(tv::Engine_Window(), nullptr);
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
        App_SetWindow(tv::Engine_Window());
        App_SetFullscreen(0);
        renderInfo = DebugConsole_Alloc("RenderInfo", 100);
        // The devices: render modes, display (no mode set), palettes,
        // textures, fonts, vertex queue, transform contexts, timer, sorting
        // and dynamic geometry.
        tv::Engine_Start(tv::ENGINE_DEVICES);
        started = true;
        tv::InstallCaptureHandlers();
    }
    void TearDown() override {
        if (started) {
            // A device left behind by a fatal error during a mode set too.
            Display_UnsetMode(nullptr);
            RenderMode_CallMethod(Direct3D_GetModeIndex(), Display_Methods.unsetMode, nullptr);
            tv::Engine_Stop(tv::ENGINE_DEVICES);
            started = false;
        }
        *Plat_GfxGetTestHooks() = GfxTestHooks{};
        App_SetWindow(nullptr);
        TempDirTest::TearDown();
    }
    static DisplayMode Mode(int width, int height, int bits, int32_t renderMode) {
        DisplayMode mode{};
        mode.width = width;
        mode.height = height;
        mode.flagWord = 1;
        mode.bits = bits;
        mode.flagA = 1;
        mode.flagB = 1;
        mode.renderMode = renderMode;
        return mode;
    }
    // Sets a windowed mode of the Direct3D render mode.
    void SetDirect3DMode(int width, int height) {
        DisplayMode mode = Mode(width, height, 32, Direct3D_GetModeIndex());
        Display_SetMode(&mode);
    }
    // Ends the frame, presents it and reads it back as 0xRRGGBB, top row first.
    static std::vector<uint32_t> PresentAndSnapshot(int width, int height) {
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
        Display_Snapshot(bgr.data());
        std::vector<uint32_t> out(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < out.size(); i++) {
            out[i] = (uint32_t(bgr[3 * i + 2]) << 16) | (uint32_t(bgr[3 * i + 1]) << 8) | bgr[3 * i];
        }
        return out;
    }
    int32_t renderInfo = 0;
    bool started = false;
};
