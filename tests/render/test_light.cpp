// Lights: the pool of three directional records, the device lights and
// ambient state the Direct3D handlers set and a triangle they light, running
// without graphics, and the frame lists of point and spot lights with their
// codes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/app.h"
#include "engine_test.h"
#include "gfx_test.h"
#include "render/direct3d.h"
#include "render/light.h"
#include "render/rendermode.h"

namespace {

constexpr int SIZE = 32;

// The lights with the Direct3D mode's handlers over a device of its own,
// which the handlers reach as the mode's device.
class Lights : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        ASSERT_TRUE(tv::GfxTestDevice(SIZE, &gfx, &device));
        Direct3D.device = device;
        tv::Engine_Start(tv::ENGINE_DEVICES);
        Light_Init();
        int32_t mode = RenderMode_Create("device");
        RenderMode_SetMethod(mode, Light_GetAddMethod(), D3DMesh_AddLightsource);
        RenderMode_SetMethod(mode, Light_GetRemoveMethod(), D3DMesh_RemoveLightsource);
        RenderMode_Select(mode);
    }
    void TearDown() override {
        Light_FreeMethods();
        tv::Engine_Stop(tv::ENGINE_DEVICES);
        App_SetGraphicsEnabled(1);
        Direct3D.device = nullptr;
        if (device != nullptr) {
            Plat_GfxDeviceRelease(device);
        }
        if (gfx != nullptr) {
            Plat_GfxRelease(gfx);
        }
        EngineTest::TearDown();
    }
    Lightsource* Add(float x, float y, float z) {
        const float direction[3] = {x, y, z}, colour[3] = {0.25f, 0.5f, 1.0f}, third[3] = {0, 0, 0};
        return Light_Add(direction, colour, third, 1, 0);
    }
    GfxLight DeviceLight(int32_t index) {
        GfxLight light{};
        EXPECT_EQ(Plat_GfxDeviceGetLight(device, static_cast<uint32_t>(index), &light), GFX_OK);
        return light;
    }
    int32_t Enabled(int32_t index) {
        int32_t on = -1;
        EXPECT_EQ(Plat_GfxDeviceGetLightEnable(device, static_cast<uint32_t>(index), &on), GFX_OK);
        return on;
    }
    uint32_t Ambient() {
        uint32_t value = 0;
        EXPECT_EQ(Plat_GfxDeviceGetRenderState(device, D3DRS_AMBIENT, &value), GFX_OK);
        return value;
    }
    PlatGfx* gfx = nullptr;
    PlatGfxDevice* device = nullptr;
};

TEST_F(Lights, ThreeRecordsReusedAfterRemoval) {
    Lightsource* lights[3];
    for (int i = 0; i < 3; i++) {
        lights[i] = Add(0, 0, 1);
        ASSERT_NE(lights[i], nullptr);
        EXPECT_EQ(Light_GetIndex(lights[i]), i);
        EXPECT_EQ(Enabled(i), 1);
    }
    EXPECT_EQ(Add(0, 0, 1), nullptr);
    EXPECT_EQ(Enabled(3), 0);
    Light_Remove(lights[1]);
    EXPECT_EQ(Enabled(1), 0);
    Lightsource* again = Add(1, 0, 0);
    EXPECT_EQ(again, lights[1]);
    EXPECT_EQ(Enabled(1), 1);
    EXPECT_EQ(DeviceLight(1).direction[0], -1.0f);
}

// A record removed twice goes back to the free list once: the pool still
// hands out three different records, never one twice.
TEST_F(Lights, RemovingARecordTwiceFreesItOnce) {
    Lightsource* first = Add(0, 0, 1);
    ASSERT_NE(first, nullptr);
    Light_Remove(first);
    Light_Remove(first);
    Lightsource* taken[4];
    for (Lightsource*& light : taken) {
        light = Add(0, 0, 1);
    }
    EXPECT_EQ(taken[3], nullptr);
    for (int i = 0; i < 3; i++) {
        ASSERT_NE(taken[i], nullptr) << i;
        for (int j = 0; j < i; j++) {
            EXPECT_NE(taken[i], taken[j]) << i << " " << j;
        }
    }
    // A removed record's device light stays off when removed again after reuse elsewhere.
    Light_Remove(taken[0]);
    Light_Remove(taken[0]);
    EXPECT_EQ(Add(0, 0, 1), taken[0]);
    EXPECT_EQ(Add(0, 0, 1), nullptr);
}

// Each ambient channel saturates at 255 instead of carrying into the next.
TEST_F(Lights, AmbientChannelsAreHeldToAByte) {
    struct Case {
        float r, g, b;
        uint32_t packed;
    } cases[] = {
        {1.2f, 0.0f, 0.0f, 0x00FF0000u},
        {0.0f, 3.0f, 0.0f, 0x0000FF00u},
        {0.0f, 0.0f, 1.5f, 0x000000FFu},
        {1.2f, 1.2f, 1.2f, 0x00FFFFFFu},
        {-0.5f, 0.5f, 1.0f, 0x00007FFFu},
        {1.0f, 0.5f, 0.0f, 0x00FF7F00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
        const float ambient[3] = {c.r, c.g, c.b};
        Light_SetAmbient(ambient);
        EXPECT_EQ(Ambient(), c.packed);
    }
}

TEST_F(Lights, DeviceLightTravelsAgainstTheDirection) {
    Lightsource* sun = Add(0, 0, 1);
    GfxLight light = DeviceLight(Light_GetIndex(sun));
    EXPECT_EQ(light.type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.direction[0], 0.0f);
    EXPECT_EQ(light.direction[1], 0.0f);
    EXPECT_EQ(light.direction[2], -1.0f);
    EXPECT_EQ(light.diffuse.r, 0.25f);
    EXPECT_EQ(light.diffuse.b, 1.0f);
    EXPECT_EQ(light.diffuse.a, 0.0f);
    EXPECT_EQ(light.specular.r, 0.0f);
    // A change in place is sent again.
    sun->direction[0] = 1.0f;
    Light_Update(sun);
    EXPECT_EQ(DeviceLight(0).direction[0], -1.0f);

    const float ambient[3] = {1.0f, 0.5f, 0.0f};
    Light_SetAmbient(ambient);
    EXPECT_EQ(Ambient(), 0x00FF7F00u);

    LightsourceArgs other{0x50000, nullptr, 0};
    EXPECT_FATAL(D3DMesh_AddLightsource(&other), "Lightsource type not supported");
}

TEST_F(Lights, NothingWithoutGraphicsOrHandlers) {
    Lightsource* kept = Add(0, 0, 1);
    App_SetGraphicsEnabled(0);
    EXPECT_EQ(Add(0, 1, 0), nullptr);
    const float ambient[3] = {1.0f, 1.0f, 1.0f};
    Light_SetAmbient(ambient);
    EXPECT_EQ(Ambient(), 0u);
    Light_Remove(kept);
    Light_Update(kept);
    EXPECT_EQ(Enabled(0), 1);
    EXPECT_EQ(Enabled(1), 0);
    App_SetGraphicsEnabled(1);

    // A mode without the methods: the records are still taken and given back.
    RenderMode_Select(RenderMode_Create("silent"));
    Lightsource* second = Add(0, 1, 0);
    EXPECT_EQ(Light_GetIndex(second), 1);
    EXPECT_EQ(Enabled(1), 0);
    Light_Remove(second);
    EXPECT_EQ(Add(0, 1, 0), second);
}

// A light switched on through the records lights a lit triangle drawn
// through the device: a face turned towards the light takes its colour, a
// face turned away only the ambient colour; after the removal neither is lit.
TEST_F(Lights, RecordLightsADrawnTriangle) {
    struct Vertex {  // position, normal
        float x, y, z, nx, ny, nz;
    };
    GfxMaterial material{};
    material.diffuse = GfxColourValue{1, 1, 1, 1};
    material.ambient = GfxColourValue{1, 1, 1, 1};
    ASSERT_EQ(Plat_GfxDeviceSetMaterial(device, &material), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetRenderState(device, D3DRS_ZENABLE, 0), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetRenderState(device, D3DRS_LIGHTING, 1), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), GFX_OK);
    ASSERT_EQ(Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE), GFX_OK);

    const float red[3] = {1.0f, 0.0f, 0.0f}, none[3] = {0, 0, 0}, dim[3] = {0.0f, 0.0f, 0.25f};
    const float towardsViewer[3] = {0.0f, 0.0f, -1.0f};
    Lightsource* light = Light_Add(towardsViewer, red, none, 0, 0);
    ASSERT_NE(light, nullptr);
    Light_SetAmbient(dim);

    auto draw = [&](float nz) {
        const Vertex triangle[3] = {{-1, -1, 0.5f, 0, 0, nz}, {3, -1, 0.5f, 0, 0, nz}, {-1, 3, 0.5f, 0, 0, nz}};
        EXPECT_EQ(Plat_GfxDeviceBeginScene(device), GFX_OK);
        EXPECT_EQ(Plat_GfxDeviceClear(device, D3DCLEAR_TARGET, 0x00FFFFFFu, 1.0f, 0), GFX_OK);
        EXPECT_EQ(Plat_GfxDeviceSetVertexShader(device, 0x012), GFX_OK);
        EXPECT_EQ(Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), GFX_OK);
        std::vector<uint32_t> front = tv::GfxTestPresentAndRead(device, SIZE);
        EXPECT_EQ(front.size(), static_cast<size_t>(SIZE * SIZE));
        return front.empty() ? 0u : front[(SIZE / 2) * SIZE + SIZE / 2] & 0xFFFFFFu;
    };
    auto near = [](uint32_t got, uint32_t expected) {
        for (int shift : {0, 8, 16}) {
            int a = static_cast<int>((got >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
            if (a - b > 2 || b - a > 2) {
                return ::testing::AssertionFailure() << std::hex << got << " is not " << expected;
            }
        }
        return ::testing::AssertionSuccess();
    };
    // The record points at the viewer (-z): faces whose normal points there are lit.
    EXPECT_TRUE(near(draw(-1.0f), 0xFF003Fu));
    EXPECT_TRUE(near(draw(1.0f), 0x00003Fu));
    Light_Remove(light);
    EXPECT_TRUE(near(draw(-1.0f), 0x00003Fu));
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
