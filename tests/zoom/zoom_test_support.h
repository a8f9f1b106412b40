// Test support for the zoom suites: the humans' start-up (sample weapons,
// common package, test surfaces) plus a 640 x 480 offscreen display with the
// precached sprites loaded, and helpers that make zoom parameter objects,
// send the weapon events a handler would send, and read drawn frames back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/mem.h"
#include "humans/humanview.h"
#include "menu_setup.h"
#include "menus/statusscreen.h"
#include "render/display.h"
#include "render/viewport.h"
#include "weapons/firetype.h"
#include "weapons/sniperoverlay.h"
#include "weapons/zoom.h"
#include "weapons/zoomoverlay.h"
#include "world/objmessages.h"

namespace ztest {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

inline bool& DisplayReady() {
    static bool ready = false;
    return ready;
}

// The humans' environment with the display opened and the sprites loaded.
class ZoomEnvironment : public htest::HumanEnvironment {
public:
    void SetUp() override {
        htest::HumanEnvironment::SetUp();
        DisplayReady() = tv::MenuSetup_OpenDisplay("zoom", kWidth, kHeight, true);
        if (DisplayReady()) Precache_LoadSprites();
    }
    void TearDown() override {
        Precache_FreeSprites();
        if (DisplayReady()) Display_UnsetMode(nullptr);
        htest::HumanEnvironment::TearDown();
    }
};

// A parameter object of a fire or overlay type under `parent`, its internal data updated.
inline QTask* MakeParameters(QTask* parent, uint16_t type) {
    QTaskRef* ref = WeaponType_CreateParameters(parent, type);
    QTask* task = QTaskRef_GetTask(ref);
    if (ref != nullptr) Task_ReleaseRef(ref);
    if (task != nullptr) Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return task;
}

// The trigger of a zoom slot, as the handler sends it.
inline void Fire(QTask* zoom, WeaponHandler* handler, QTask* user) {
    WeaponFireRequest request{};
    request.handler = handler;
    request.holder = user;
    request.user = user;
    request.object = zoom;
    request.busySteps = 7;
    Task_SendEvent(zoom, WeaponFire_Event, &request);
}

inline void Step(QTask* zoom, WeaponHandler* handler, QTask* user, int in) {
    WeaponZoomRequest request{handler, user, zoom, in};
    Task_SendEvent(zoom, WeaponZoom_Event, &request);
}

// Full field of view in degrees of a view tangent.
inline double FullDegrees(float tangent) { return 2.0 * std::atan(double(tangent)) * 180.0 / 3.14159265358979; }

// Sets a level expression's text (owned by the expression, as a loaded parameter's is).
inline void SetExpression(LevelExpression* expression, const char* text) {
    if (expression->source != nullptr) Mem_Free(expression->source);
    expression->source = nullptr;
    if (text != nullptr && text[0] != '\0') {
        size_t length = std::strlen(text);
        expression->source = static_cast<char*>(Mem_Alloc(1, length + 1));
        std::memcpy(expression->source, text, length + 1);
    }
}

// One frame: cleared to the grey (r, g, b) of 0..255, `draw` run inside a full-screen viewport, read back (BGR).
struct Frame {
    std::vector<uint8_t> bgr;
    int r(int x, int y) const { return bgr[3 * (size_t(y) * kWidth + x) + 2]; }
    int g(int x, int y) const { return bgr[3 * (size_t(y) * kWidth + x) + 1]; }
    int b(int x, int y) const { return bgr[3 * (size_t(y) * kWidth + x) + 0]; }
    bool Black(int x, int y) const { return r(x, y) < 40 && g(x, y) < 40 && b(x, y) < 40; }
    bool Clear(int x, int y, int grey) const {
        return std::abs(r(x, y) - grey) <= 6 && std::abs(g(x, y) - grey) <= 6 && std::abs(b(x, y) - grey) <= 6;
    }
    // Whether any pixel of the box around (x, y) is black.
    bool BlackNear(int x, int y, int radius) const {
        for (int dy = -radius; dy <= radius; dy++) {
            for (int dx = -radius; dx <= radius; dx++) {
                int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < kWidth && py < kHeight && Black(px, py)) return true;
            }
        }
        return false;
    }
};

template <typename Draw>
Frame DrawFrame(int grey, Draw draw) {
    Frame frame;
    frame.bgr.assign(size_t(kWidth) * kHeight * 3, 0);
    int red = 0, green = 0, blue = 0;
    Display_GetClearColour(&red, &green, &blue);
    Display_SetClearColour(grey, grey, grey);
    Display_SwapBuffers();
    Display_SetClearColour(red, green, blue);
    Viewport viewport{};
    Viewport_Setup(&viewport, 2);
    ViewportRect rect{0.0f, 0.0f, float(kWidth), float(kHeight)};
    Viewport_SetRect(&viewport, &rect);
    Viewport_Submit(&viewport, 1);
    draw();
    Display_Present();
    Display_Snapshot(frame.bgr.data());
    Viewport_Free(&viewport);
    return frame;
}

}  // namespace ztest
