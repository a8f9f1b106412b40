// The devices brought up, taken down and brought up again in one process:
// the second start finds the render modes, the display's methods and the
// drawing as the first start left them, nothing claimed twice or left stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/pc_error.h"
#include "engine_start.h"
#include "engine_test.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/texture.h"

namespace {

constexpr int kSize = 32;
constexpr unsigned kParts = tv::ENGINE_CORE | tv::ENGINE_DEVICES;

// What a start leaves: the claimed method names by id, the display's ids,
// the render modes, and a frame cleared to a colour read back.
struct StartState {
    std::array<std::string, RENDERMODE_MAX_METHODS> methods;
    std::vector<int32_t> displayIds;
    int32_t direct3dMode = -1;
    int32_t current = -1;
    bool device = false;
    std::vector<uint8_t> frame;
};

std::vector<int32_t> DisplayIds() {
    const DisplayMethods& m = Display_Methods;
    return {m.open,  m.close,     m.setMode,    m.unsetMode, m.restore, m.vsync,   m.swapBuffers,
            m.clear, m.enumerate, m.getGfxCaps, m.clipWindow, m.blit,   m.snapshot};
}

StartState Observe() {
    StartState state;
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; id++) {
        const char* name = RenderMode_GetMethodName(id);
        state.methods[static_cast<size_t>(id)] = name != nullptr ? name : "";
    }
    state.displayIds = DisplayIds();
    state.direct3dMode = Direct3D_GetModeIndex();
    state.current = RenderMode_GetCurrent();
    state.device = Direct3D.device != nullptr;
    Display_SetClearColour(40, 90, 160);
    Display_Clear();
    Display_FlushFrame();
    Display_Present();
    state.frame.resize(static_cast<size_t>(kSize) * kSize * 3);
    Display_Snapshot(state.frame.data());
    return state;
}

class EngineRestart : public ::testing::Test {
protected:
    void SetUp() override {
        App_ResetState();
        tv::InstallCaptureHandlers();
    }
    void TearDown() override { PC_ClearHandlers(); }
};

TEST_F(EngineRestart, DevicesStartAgainAsTheFirstStartLeftThem) {
    ASSERT_TRUE(tv::Engine_StartDisplay(kSize, kSize, kParts));
    StartState first = Observe();
    tv::Engine_StopDisplay(kParts);

    // Stopped: nothing of the display or the render modes stays claimed.
    EXPECT_EQ(Display_IsInitialised(), 0);
    EXPECT_EQ(Display_IsModeSet(), 0);
    EXPECT_EQ(RenderMode_GetCurrent(), -1);
    for (int32_t id : DisplayIds()) {
        EXPECT_EQ(id, -1);
    }
    for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; id++) {
        EXPECT_EQ(RenderMode_GetMethodName(id), nullptr) << "method " << id << " still claimed";
    }

    ASSERT_TRUE(tv::Engine_StartDisplay(kSize, kSize, kParts));
    StartState second = Observe();
    tv::Engine_StopDisplay(kParts);

    EXPECT_TRUE(first.device);
    EXPECT_EQ(second.methods, first.methods);
    EXPECT_EQ(second.displayIds, first.displayIds);
    EXPECT_EQ(second.direct3dMode, first.direct3dMode);
    EXPECT_EQ(second.current, first.current);
    EXPECT_EQ(second.device, first.device);
    ASSERT_EQ(second.frame.size(), first.frame.size());
    EXPECT_EQ(second.frame, first.frame);
    // The frame is the clear colour (blue, green, red in the snapshot).
    EXPECT_EQ(first.frame[0], 160);
    EXPECT_EQ(first.frame[1], 90);
    EXPECT_EQ(first.frame[2], 40);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
}

// The engine's types with the devices but no display mode (as the world's tests start them):
// the render modules claim their methods and device callbacks in tables
// the devices' start resets, so starting again claims the same, not more.
TEST_F(EngineRestart, TypesStartAgainClaimingTheSameMethodsAndCallbacks) {
    constexpr unsigned kTypes = tv::ENGINE_CORE | tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    std::array<std::string, RENDERMODE_MAX_METHODS> first{};
    for (int start = 0; start < 3; start++) {
        tv::Engine_Start(kTypes);
        std::array<std::string, RENDERMODE_MAX_METHODS> claimed{};
        for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; id++) {
            const char* name = RenderMode_GetMethodName(id);
            claimed[static_cast<size_t>(id)] = name != nullptr ? name : "";
        }
        tv::Engine_Stop(kTypes);
        if (start == 0) {
            first = claimed;
            EXPECT_NE(std::count(first.begin(), first.end(), std::string("DrawForest")), 0);
        } else {
            EXPECT_EQ(claimed, first) << "start " << start;
        }
        for (int32_t id = 0; id < RENDERMODE_MAX_METHODS; id++) {
            EXPECT_EQ(RenderMode_GetMethodName(id), nullptr) << "method " << id << " still claimed after stop " << start;
        }
    }
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
}

}  // namespace
