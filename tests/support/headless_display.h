// Benchmark support (header only, no test framework): the engine's memory,
// render modes and display opened once, headless on the offscreen window
// driver, in a windowed Direct3D mode of the given size.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/window.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"

namespace tv {

inline void PrintReport(const char* text) { std::fprintf(stderr, "%s\n", text); }

// `extra` runs after the display's methods exist and before the mode is set
// (the texture methods, for one). True when the device opened.
inline bool OpenHeadlessDisplay(int width, int height, void (*extra)()) {
    PC_SetAllHandlers(PrintReport, nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Mem_Init();
    App_ResetState();
    App_SetFullscreen(0);
    if (!Plat_InitVideo()) {
        return false;
    }
    PlatWindow* window = Plat_CreateWindow("bench", 0, 0, width, height, 0, nullptr);
    if (window == nullptr) {
        return false;
    }
    App_SetWindow(window);
    RenderMode_Reset();
    RenderScratch_Init(RENDERSCRATCH_SIZE);
    Display_Init();
    if (extra != nullptr) {
        extra();
    }
    PC_SetAllHandlers(PrintReport, nullptr);
    DisplayMode mode{width, height, 1, 32, 0, 1, 1, Direct3D_GetModeIndex(), {}, {}, 0};
    Display_SetMode(&mode);
    return Direct3D.device != nullptr;
}

}  // namespace tv
