// Transform contexts: camera set-up and CPU projection, the device's
// viewport, projection and view matrices per depth layer, the near plane,
// render-target projections and contexts queued on a viewport.
#include <gtest/gtest.h>

#include <cmath>

#include "core/pc_error.h"
#include "display_test.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace {

// Camera axes as the columns of the orientation: right = -z, down = +y,
// forward = +x, so that a rotation left untransposed shows at once.
constexpr Matrix33 kTurned{{0, 0, 1, 0, 1, 0, -1, 0, 0}, 7};
// Right is +x, down is +y and forward is +z here. The trailing 0 is the orientation's change
// counter, where kTurned carries 7.
constexpr Matrix33 kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};

// Each test calls Open first, because TransContext_Setup takes no size and works from the current
// viewport. The tests then fill a context, make it active and read the result back from the
// device, so they check what the device received as well as the context's own fields.
class TransContexts : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
    }
    void TearDown() override {
        // Open submits the viewport and most tests never flush, so the frame list still holds it
        // here. The list is emptied before the viewport is released.
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        DisplayTest::TearDown();
    }
    // A display mode and a current viewport covering all of it.
    void Open(int width, int height) {
        SetDirect3DMode(width, height);
        ASSERT_NE(Direct3D.device, nullptr);
        // RenderMode_Call goes to the current mode, so the near-plane test depends on the Direct3D
        // mode being selected here.
        ASSERT_EQ(RenderMode_GetCurrent(), Direct3D_GetModeIndex());
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, static_cast<float>(width), static_cast<float>(height)};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 1);
    }
    GfxMatrix DeviceTransform(uint32_t state) {
        GfxMatrix matrix{};
        // A function that returns a value can't use the ASSERT macros. A failed read is recorded
        // and the zeroed matrix goes back to the caller.
        EXPECT_EQ(Plat_GfxDeviceGetTransform(Direct3D.device, state, &matrix), GFX_OK);
        return matrix;
    }
    GfxViewport DeviceViewport() {
        GfxViewport out{};
        EXPECT_EQ(Plat_GfxDeviceGetViewport(Direct3D.device, &out), GFX_OK);
        return out;
    }
    // Expects the standard projection of a layer with near n and far f.
    void ExpectProjection(const GfxMatrix& p, const TransContext& context, float n, float f) {
        // With row vectors a depth z becomes (z * q - q * n) / z. That is 0 at z = n and 1 at z =
        // f, which is why the last row holds -q * n.
        float q = f / (f - n);
        EXPECT_FLOAT_EQ(p.m[0][0], 1.0f / context.horizontalTangent);
        // Camera y grows downwards while clip-space y grows upwards, hence the minus sign.
        EXPECT_FLOAT_EQ(p.m[1][1], -1.0f / context.verticalTangent);
        EXPECT_FLOAT_EQ(p.m[2][2], q);
        EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
        EXPECT_FLOAT_EQ(p.m[3][2], -q * n);
        for (auto [row, column] : {std::pair{0, 1}, {0, 2}, {1, 0}, {2, 0}, {2, 1}, {3, 3}, {3, 0}}) {
            EXPECT_EQ(p.m[row][column], 0.0f) << row << "," << column;
        }
    }
    // A member rather than a local of Open, since submitting links it into the frame and TearDown
    // still has to reach it.
    Viewport viewport{};
};

TEST_F(TransContexts, FourByThreeScalesAndProjection) {
    Open(640, 480);
    TransContext context{};
    Vec3d camera{100, 0, 0};
    TransContext_Setup(&context, &kTurned, &camera, 1.0f);
    // The tangent is 480 / 640 = 0.75. Half the width over a horizontal tangent of 1 gives scaleX
    // = 320, and half the height over 0.75 gives scaleY = 240 / 0.75 = 320, so both axes scale
    // alike.
    EXPECT_FLOAT_EQ(context.verticalTangent, 0.75f);
    EXPECT_FLOAT_EQ(context.scaleX, 320.0f);
    EXPECT_FLOAT_EQ(context.scaleY, 320.0f);
    EXPECT_FLOAT_EQ(context.centreX, 320.0f);
    EXPECT_FLOAT_EQ(context.centreY, 240.0f);
    EXPECT_EQ(context.layer, 1);
    EXPECT_EQ(context.drawWorld, 1);
    // Copied from the orientation, whose counter is 7 in kTurned.
    EXPECT_EQ(context.changeCounter, 7u);

    struct Case {
        Vec3d relative;  // world offset from the camera
        int projected;
        float x, y, depth;
    };
    // For the second case kTurned gives right 0, down 500 and forward 1000, so x = 320 and y = 240
    // + 320 * 500 / 1000 = 400. A depth of zero or less gives no projection.
    const Case cases[] = {
        {{1000, 0, -1000}, 1, 640, 240, 1000},   // c = (1, 0, 1) x 1000: the right edge
        {{1000, 500, 0}, 1, 320, 400, 1000},     // half a unit down
        {{0, 0, -1000}, 0, 0, 0, 0},             // on the camera plane
        {{-10, 0, 0}, 0, 0, 0, -10},             // behind the camera
    };
    for (const Case& c : cases) {
        // The camera stands at x = 100, so a projection that forgot to subtract its position would
        // report a depth of 1100 instead of 1000 in the first case.
        Vec3d point{camera.x + c.relative.x, camera.y + c.relative.y, camera.z + c.relative.z};
        // The start values differ from every expected result, so a depth of 0 can only come from
        // the call, and an untouched x still reads -1.
        float x = -1, y = -1, depth = -99;
        ASSERT_EQ(TransContext_Project(&point, &context, &x, &y, &depth), c.projected) << c.relative.x;
        EXPECT_FLOAT_EQ(depth, c.depth);
        if (c.projected) {
            EXPECT_FLOAT_EQ(x, c.x);
            EXPECT_FLOAT_EQ(y, c.y);
        } else {
            EXPECT_EQ(x, -1.0f);  // only the depth is written
        }
    }
    Vec3d nan{std::nan(""), 0, 0};
    float x, y, depth;
    // With kTurned the world x offset becomes the depth, so the depth itself is NaN. Every ordered
    // comparison with NaN is false, so a plain "depth <= 0" rejection would let this point
    // through.
    EXPECT_EQ(TransContext_Project(&nan, &context, &x, &y, &depth), 0);
}

TEST_F(TransContexts, SixteenByTenKeepsCirclesRound) {
    Open(640, 400);
    TransContext context{};
    Vec3d camera{0, 0, 0};
    TransContext_Setup(&context, &kIdentity, &camera, 1.0f);
    EXPECT_FLOAT_EQ(context.scaleX, 320.0f);
    EXPECT_LT(context.scaleY, context.scaleX);
    // On a 4:3 screen a 640x400 pixel is 1.2 times as high as it is wide. The vertical scale
    // shrinks to match: 320 * 1600 / 1920 = 266.67.
    EXPECT_FLOAT_EQ(context.scaleY, 320.0f * (400.0f * 4) / (640.0f * 3));
}

TEST_F(TransContexts, ActiveWorldLayerSetsDeviceMatrices) {
    Open(640, 480);
    TransContext context{};
    Vec3d camera{0, 0, 0};
    TransContext_Setup(&context, &kTurned, &camera, 1.0f);
    uint32_t changes = TransContext_GetChangeCount();
    // Cleared first, so that the valid flag checked below must have been set by
    // TransContext_SetActive.
    TransContext_ClearValid();
    TransContext_SetActive(&context);
    EXPECT_EQ(TransContext_GetChangeCount(), changes + 1);
    EXPECT_EQ(TransContext_IsValid(), 1);
    const TransContext& active = *TransContext_GetActive();
    EXPECT_FLOAT_EQ(active.horizontalTangent, 1.0f);
    ExpectProjection(DeviceTransform(D3DTS_PROJECTION), active, 0.4096f, 409600.03125f);
    GfxViewport device = DeviceViewport();
    EXPECT_EQ(device.width, 640u);
    EXPECT_EQ(device.height, 480u);
    // Layer 0 ends at depth 0.05, so starting the world at 0.06 keeps the two ranges apart and
    // layer 0 in front whatever the distances.
    EXPECT_FLOAT_EQ(device.minZ, 0.06f);
    EXPECT_FLOAT_EQ(device.maxZ, 1.0f);
    // The view carries the rotation only: row-vector v * view == R v.
    GfxMatrix view = DeviceTransform(D3DTS_VIEW);
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            // The device matrix has the same row and column order as the orientation: m[0][2] is 1
            // and m[2][0] is -1. A transposed copy would swap the two signs.
            EXPECT_EQ(view.m[row][column], kTurned.m[row * 3 + column]) << row << "," << column;
        }
        EXPECT_EQ(view.m[3][row], 0.0f);
        EXPECT_EQ(view.m[row][3], 0.0f);
    }
    EXPECT_EQ(view.m[3][3], 1.0f);
}

// A viewport of no width (or height) gives finite device matrices and scales.
TEST_F(TransContexts, AnEmptyViewportKeepsTheMatricesFinite) {
    Open(640, 480);
    for (ViewportRect rect : {ViewportRect{10, 10, 0, 100}, ViewportRect{10, 10, 100, 0}, ViewportRect{0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << rect.width << "x" << rect.height);
        // Set before TransContext_Setup, which reads the current viewport's size.
        Viewport_SetRect(&viewport, &rect);
        TransContext context{};
        Vec3d camera{0, 0, 0};
        TransContext_Setup(&context, &kTurned, &camera, 1.0f);
        TransContext_SetActive(&context);
        const TransContext& active = *TransContext_GetActive();
        // The projection holds 1 / horizontalTangent, so the tangent must be above zero as well as
        // finite.
        EXPECT_TRUE(std::isfinite(active.horizontalTangent) && active.horizontalTangent > 0.0f);
        EXPECT_TRUE(std::isfinite(active.scaleX));
        const GfxMatrix projection = DeviceTransform(D3DTS_PROJECTION);
        for (int row = 0; row < 4; row++) {
            for (int column = 0; column < 4; column++) {
                EXPECT_TRUE(std::isfinite(projection.m[row][column])) << row << "," << column;
            }
        }
    }
}

TEST_F(TransContexts, NearPlaneRebuildsTheActiveProjection) {
    Open(640, 480);
    TransContext context{};
    Vec3d camera{0, 0, 0};
    TransContext_SetActive(TransContext_Setup(&context, &kIdentity, &camera, 1.0f));
    // The record carries the near distance in and the depth format out. Starting depth16 at -1
    // shows that the method wrote it.
    TransContextNearPlane record{204.8f, -1};
    RenderMode_Call(TransContext_GetNearPlaneMethod(), &record);
    EXPECT_FLOAT_EQ(TransContext_GetNearDistance(), 204.8f);
    // The plane is a thousandth of the near distance: 204.8 becomes 0.2048.
    EXPECT_FLOAT_EQ(TransContext_GetLayer(1)->nearPlane, 0.2048f);
    EXPECT_EQ(record.depth16, Direct3D_Is16BitDepth());
    // No second TransContext_SetActive is made, so the near-plane method itself must have sent the
    // new projection to the device.
    ExpectProjection(DeviceTransform(D3DTS_PROJECTION), *TransContext_GetActive(), 0.2048f, 409600.03125f);
    // A new start-up begins from the default near distance again.
    tv::Engine_Stop(tv::ENGINE_DEVICES);
    // The near plane belongs to the layer, not to a context, so it outlives the context set up
    // above. Starting the devices again also leaves them running for TearDown.
    tv::Engine_Start(tv::ENGINE_DEVICES);
    EXPECT_FLOAT_EQ(TransContext_GetLayer(1)->nearPlane, 0.4096f);
}

TEST_F(TransContexts, LayersByDepthRange) {
    Open(640, 480);
    TransContext context{};
    Vec3d camera{0, 0, 0};
    TransContext_Setup(&context, &kIdentity, &camera, 1.0f);
    struct Case {
        int32_t layer;
        float minZ, maxZ, n, f;
    };
    // Layer 0 gives q = 6.144 / (6.144 - 0.2048), about 1.034. Layer 2 has a depth range of no
    // width, so everything in it lands at the farthest depth.
    const Case cases[] = {
        {0, 0.0f, 0.05f, 0.2048f, 6.144f},
        {1, 0.06f, 1.0f, 0.4096f, 409600.03125f},
        // Layer 2 borrows the world layer's planes: a finite projection.
        {2, 1.0f, 1.0f, 0.4096f, 409600.03125f},
    };
    for (const Case& c : cases) {
        // Setup chose layer 1. The layer is read again at each activation, so one context can
        // serve all the cases.
        context.layer = c.layer;
        TransContext_SetActive(&context);
        GfxMatrix projection = DeviceTransform(D3DTS_PROJECTION);
        ExpectProjection(projection, *TransContext_GetActive(), c.n, c.f);
        EXPECT_TRUE(std::isfinite(projection.m[2][2])) << c.layer;
        EXPECT_FLOAT_EQ(DeviceViewport().minZ, c.minZ) << c.layer;
        EXPECT_FLOAT_EQ(DeviceViewport().maxZ, c.maxZ) << c.layer;
    }
    // Layer 3 keeps the matrix its maker gave it.
    context.layer = 3;
    // Sixteen different values, so a recomputed, swapped or transposed element would show.
    for (int i = 0; i < 16; i++) {
        context.projection[i / 4][i % 4] = static_cast<float>(i + 1);
    }
    TransContext_SetActive(&context);
    GfxMatrix kept = DeviceTransform(D3DTS_PROJECTION);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(kept.m[i / 4][i % 4], static_cast<float>(i + 1));
    }
    EXPECT_FLOAT_EQ(DeviceViewport().minZ, 0.0f);
    // Layers run from 0 to 3, so 4 is the first one refused.
    context.layer = 4;
    EXPECT_FATAL(TransContext_SetActive(&context), "Invalid layer");
}

TEST_F(TransContexts, RenderTargetProjection) {
    Open(640, 480);
    TransContext context{};
    Vec3d camera{0, 0, 0};
    TransContext_Setup(&context, &kIdentity, &camera, 1.0f);
    context.layer = 3;
    TransContext_SetActiveForTarget(&context, 128, 64, 0.5f);
    GfxMatrix p = DeviceTransform(D3DTS_PROJECTION);
    float n = 0.32768f, f = 4096000.0f, q = f / (f - n);
    EXPECT_FLOAT_EQ(p.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(p.m[1][1], -2.0f);
    // Clip space is 2 units wide over 128 pixels, so 1/128 is half a pixel to the left. In y, 1/64
    // is half a pixel up on a target 64 pixels high, and the -1 moves the centre down by half the
    // height. Sitting in the row multiplied by depth, both offsets stay constant after the
    // division by w.
    EXPECT_FLOAT_EQ(p.m[2][0], -1.0f / 128);
    EXPECT_FLOAT_EQ(p.m[2][1], 1.0f / 64 - 1.0f);
    EXPECT_FLOAT_EQ(p.m[2][2], q);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -q * n);
    // The device viewport takes the target's size, not the 640x480 of the display.
    EXPECT_EQ(DeviceViewport().width, 128u);
    EXPECT_EQ(DeviceViewport().height, 64u);
}

TEST_F(TransContexts, QueuedContextsApplyWhenTheQueueRuns) {
    Open(640, 480);
    TransContext first{}, second{};
    Vec3d camera{0, 0, 0};
    TransContext_Setup(&first, &kIdentity, &camera, 1.0f);
    TransContext_Setup(&second, &kIdentity, &camera, 1.0f);
    // Marks the two contexts, which are otherwise set up alike, so that the active one can be told
    // apart after the flush.
    first.userWord = 1;
    second.userWord = 2;
    uint32_t changes = TransContext_GetChangeCount();
    TransContext_Queue(&first);
    TransContext_Queue(&second);
    EXPECT_EQ(TransContext_GetChangeCount(), changes);  // nothing before the flush
    Viewport_FlushAll();
    // The later one, nearer the head, ran first: the earlier one stays active.
    EXPECT_EQ(TransContext_GetChangeCount(), changes + 2);
    EXPECT_EQ(TransContext_GetActive()->userWord, 1);
    EXPECT_EQ(TransContext_IsValid(), 0);  // cleared at the end of the flush
}

}  // namespace
