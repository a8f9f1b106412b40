// Billboard particles: the quad's corners and colours at the active view,
// and the batching of consecutive billboards of one texture on a device.
#include <gtest/gtest.h>

#include <cstring>

#include "../render/display_test.h"
#include "environment/billboard.h"
#include "render/dyngeom.h"
#include "render/texture.h"
#include "render/transcontext.h"

namespace {

// The camera looks along +y: right is +x, down is -z.
void SetView() {
    const float rotation[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::memcpy(TransContext_GetActive()->rotation, rotation, sizeof(rotation));
}

BillboardRecord Record(Texture* sprite, float width, float height, float top, float bottom) {
    BillboardRecord r{};
    r.centre[0] = 0.0f;
    r.centre[1] = 2.0f;
    r.centre[2] = 0.0f;
    r.width = width;
    r.height = height;
    r.sprite = sprite;
    r.colour[0] = 1.0f;
    r.colour[1] = 0.5f;
    r.colour[2] = 0.25f;
    r.topAlpha = top;
    r.bottomAlpha = bottom;
    return r;
}

TEST(Billboard, ColoursAreClampedAndTruncated) {
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    } cases[] = {
        {1, 1, 1, 2.0f, 0xFFFFFFFFu},   // alpha above 1 is clamped
        {1, 0.5f, 0.25f, 0.5f, 0x7FFF7F3Fu},
        {0, 0, 0, 0, 0x00000000u},
        {0.999f, 0, 0, 1, 0xFFFE0000u},  // truncated, not rounded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Billboard_PackColour(c.r, c.g, c.b, c.a), c.packed);
    }
}

TEST(Billboard, QuadStandsOnItsCentreAndRisesUpTheScreen) {
    SetView();
    BillboardVertex v[4];
    const BillboardRecord r = Record(nullptr, 1000.0f, 3000.0f, 2.0f, 0.5f);
    Billboard_ComputeQuad(&r, v);
    // Half width 1 m (1.0 render units at scale 0.001) sideways, 3.0 up.
    const float expected[4][3] = {{-1, 2, 0}, {1, 2, 0}, {-1, 2, 3}, {1, 2, 3}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(v[k].x, expected[k][0], 1e-5);
        EXPECT_NEAR(v[k].y, expected[k][1], 1e-5);
        EXPECT_NEAR(v[k].z, expected[k][2], 1e-5);
        EXPECT_EQ(v[k].u, uv[k][0]);
        EXPECT_EQ(v[k].v, uv[k][1]);
    }
    // The top takes the top alpha (2.0 is drawn as 255), the base the bottom one.
    EXPECT_EQ(v[2].colour >> 24, 255u);
    EXPECT_EQ(v[3].colour >> 24, 255u);
    EXPECT_EQ(v[0].colour >> 24, 127u);
    EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0xFF7F3Fu);
}

TEST(Billboard, HeightZeroGivesADegenerateQuad) {
    SetView();
    BillboardVertex v[4];
    const BillboardRecord r = Record(nullptr, 1000.0f, 0.0f, 1.0f, 1.0f);
    Billboard_ComputeQuad(&r, v);
    // Both triangles (0, 2, 1) and (1, 2, 3) have no area.
    EXPECT_EQ(v[2].x, v[0].x);
    EXPECT_EQ(v[2].z, v[0].z);
    EXPECT_EQ(v[3].x, v[1].x);
    EXPECT_EQ(v[3].z, v[1].z);
}

class BillboardDevice : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        SetDirect3DMode(64, 64);
        ASSERT_NE(Direct3D.device, nullptr);
        Billboard_Init();
        SetView();
    }
    void TearDown() override {
        Billboard_Quit();
        DisplayTest::TearDown();
    }
};

TEST_F(BillboardDevice, RunsOfOneTextureShareABatch) {
    Texture a{}, b{};
    struct Case {
        const char* what;
        std::vector<Texture*> sprites;
        int batches;
    } cases[] = {
        {"A A B A", {&a, &a, &b, &a}, 3},
        {"A A A", {&a, &a, &a}, 1},
        {"A B A B", {&a, &b, &a, &b}, 4},
        {"none", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Billboard_ResetBatchCount();
        const uint32_t draws = Plat_GfxGetTestHooks()->drawCalls;
        for (Texture* sprite : c.sprites) {
            BillboardRecord r = Record(sprite, 100.0f, 200.0f, 1.0f, 1.0f);
            Billboard_Draw(&r);
        }
        Billboard_Draw(nullptr);
        EXPECT_EQ(Billboard_GetBatchCount(), c.batches);
        EXPECT_EQ(Plat_GfxGetTestHooks()->drawCalls, draws + uint32_t(c.batches));
    }
}

}  // namespace
