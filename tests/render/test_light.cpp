// Lights: the pool of three directional records, the Direct3D handlers'
// device lights and ambient state, running without graphics, and the frame
// lists of point and spot lights with their codes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/app.h"
#include "engine_test.h"
#include "render/light.h"
#include "render/rendermode.h"

namespace {

class Lights : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RenderMode_Reset();
        Light_Init();
        int32_t mode = RenderMode_Create("device");
        RenderMode_SetMethod(mode, Light_GetAddMethod(), D3DMesh_AddLightsource);
        RenderMode_SetMethod(mode, Light_GetRemoveMethod(), D3DMesh_RemoveLightsource);
        RenderMode_Select(mode);
    }
    void TearDown() override {
        Light_FreeMethods();
        RenderMode_Reset();
        App_SetGraphicsEnabled(1);
        EngineTest::TearDown();
    }
    Lightsource* Add(float x, float y, float z) {
        const float direction[3] = {x, y, z}, colour[3] = {0.25f, 0.5f, 1.0f}, third[3] = {0, 0, 0};
        return Light_Add(direction, colour, third, 1, 0);
    }
};

TEST_F(Lights, ThreeRecordsReusedAfterRemoval) {
    Lightsource* lights[3];
    for (int i = 0; i < 3; i++) {
        lights[i] = Add(0, 0, 1);
        ASSERT_NE(lights[i], nullptr);
        EXPECT_EQ(Light_GetIndex(lights[i]), i);
    }
    EXPECT_EQ(Add(0, 0, 1), nullptr);
    Light_Remove(lights[1]);
    EXPECT_EQ(Light_GetDeviceLight(1)->enabled, 0);
    Lightsource* again = Add(1, 0, 0);
    EXPECT_EQ(again, lights[1]);
    EXPECT_EQ(Light_GetDeviceLight(1)->enabled, 1);
}

TEST_F(Lights, DeviceLightTravelsAgainstTheDirection) {
    Lightsource* sun = Add(0, 0, 1);
    const DeviceLight* device = Light_GetDeviceLight(Light_GetIndex(sun));
    EXPECT_EQ(device->type, 3u);
    EXPECT_EQ(device->direction[0], 0.0f);
    EXPECT_EQ(device->direction[1], 0.0f);
    EXPECT_EQ(device->direction[2], -1.0f);
    EXPECT_EQ(device->diffuse[2], 1.0f);
    EXPECT_EQ(device->diffuse[3], 0.0f);
    // A change in place is sent again.
    sun->direction[0] = 1.0f;
    Light_Update(sun);
    EXPECT_EQ(device->direction[0], -1.0f);

    const float ambient[3] = {1.0f, 0.5f, 0.0f};
    Light_SetAmbient(ambient);
    EXPECT_EQ(Light_GetDeviceAmbient(), 0x00FF7F00u);

    LightsourceArgs other{0x50000, nullptr, 0};
    EXPECT_FATAL(D3DMesh_AddLightsource(&other), "Lightsource type not supported");
}

TEST_F(Lights, NothingWithoutGraphicsOrHandlers) {
    Lightsource* kept = Add(0, 0, 1);
    App_SetGraphicsEnabled(0);
    EXPECT_EQ(Add(0, 1, 0), nullptr);
    const float ambient[3] = {1.0f, 1.0f, 1.0f};
    Light_SetAmbient(ambient);
    EXPECT_EQ(Light_GetDeviceAmbient(), 0u);
    Light_Remove(kept);
    EXPECT_EQ(Light_GetDeviceLight(0)->enabled, 1);
    App_SetGraphicsEnabled(1);

    // A mode without the methods: the records are still taken and given back.
    RenderMode_Select(RenderMode_Create("silent"));
    Lightsource* second = Add(0, 1, 0);
    EXPECT_EQ(Light_GetIndex(second), 1);
    EXPECT_EQ(Light_GetDeviceLight(1)->enabled, 0);
    Light_Remove(second);
    EXPECT_EQ(Add(0, 1, 0), second);
}

TEST_F(Lights, FrameListsAndCodes) {
    const double at[3] = {1, 2, 3};
    const float colour[3] = {1, 1, 1}, down[3] = {0, 0, -1};
    Light_ResetFrame();
    Light_AddPoint(at, colour, 100.0f);
    Light_AddSpot(at, colour, 50.0f, down, 1.0f);
    int32_t count = 0;
    const int32_t* codes = Light_TakeEntries(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(codes[0], 0x10000);
    EXPECT_EQ(codes[1], 0x20000);
    EXPECT_FLOAT_EQ(Light_GetSpot(0)->cosHalfAngle, std::cos(0.5f));
    Light_PopEntry();
    Light_PopEntry();

    // Eleven point lights: the eleventh is not listed but counts in the depth.
    Light_ResetFrame();
    for (int i = 0; i < 10; i++) {
        Light_AddPoint(at, colour, 1.0f);
    }
    EXPECT_EQ(Light_GetPointCount(), 10);
    Light_AddPoint(at, colour, 1.0f);
    EXPECT_EQ(Light_GetActiveCount(), 10);
    EXPECT_EQ(Light_GetDepth(), 11);
    for (int i = 0; i < 11; i++) {
        Light_PopEntry();
    }
    EXPECT_EQ(Light_GetActiveCount(), 0);

    // 24 nested lights (spots after a new frame's points): 23 listed, all withdrawn to 0.
    Light_ResetFrame();
    for (int i = 0; i < 24; i++) {
        if (i % 2 == 0) {
            Light_AddPoint(at, colour, 1.0f);
        } else {
            Light_AddSpot(at, colour, 1.0f, down, 0.5f);
        }
    }
    EXPECT_EQ(Light_GetActiveCount(), 20);  // ten of each kind fill their slots first
    for (int i = 0; i < 24; i++) {
        Light_PopEntry();
    }
    EXPECT_EQ(Light_GetDepth(), 0);
    EXPECT_EQ(Light_GetActiveCount(), 0);
}

TEST_F(Lights, NestingBeyondTheStack) {
    const double at[3] = {0, 0, 0};
    const float colour[3] = {1, 1, 1}, down[3] = {0, 0, -1};
    // Points and spots each have ten slots: a fresh frame per group of entries
    // keeps slots free, so only the stack's 23 codes limit the listing.
    for (int i = 0; i < 24; i++) {
        if (i % 10 == 0) {
            Light_ResetFrame();
        }
        Light_AddSpot(at, colour, 1.0f, down, 0.5f);
    }
    EXPECT_EQ(Light_GetActiveCount(), 23);
    EXPECT_EQ(Light_GetDepth(), 24);
    for (int i = 0; i < 24; i++) {
        Light_PopEntry();
    }
    EXPECT_EQ(Light_GetDepth(), 0);
    EXPECT_EQ(Light_GetActiveCount(), 0);
}

TEST_F(Lights, TakenEntriesStayUntilTheFrameEnds) {
    const double at[3] = {0, 0, 0};
    const float colour[3] = {1, 1, 1};
    Light_ResetFrame();
    for (int i = 0; i < 3; i++) {
        Light_AddPoint(at, colour, 1.0f);
    }
    int32_t first = 0, second = 0;
    const int32_t* a = Light_TakeEntries(&first);
    const int32_t* b = Light_TakeEntries(&second);
    ASSERT_EQ(first, 3);
    ASSERT_EQ(second, 3);
    EXPECT_EQ(b, a + 3);
    EXPECT_EQ(std::vector<int32_t>(a, a + 6), (std::vector<int32_t>{0x10000, 0x10001, 0x10002, 0x10000, 0x10001, 0x10002}));
    // The frame's 2300 codes are used after 766 more takes of three: then a draw gets none.
    for (int i = 0; i < 764; i++) {
        Light_TakeEntries(&first);
    }
    EXPECT_EQ(first, 3);
    Light_TakeEntries(&first);
    EXPECT_EQ(first, 0);
    Light_ResetFrame();
    Light_TakeEntries(&first);
    EXPECT_EQ(first, 3);
}

}  // namespace
