// Debug lines and the strip methods: the strips the lines register (cut at
// the near distance, projected, flagged by their alphas), and the method
// ids and handlers the strip module installs.
#include <gtest/gtest.h>

#include <vector>

#include "display_test.h"
#include "engine_test.h"
#include "render/draw3d.h"
#include "render/offscreen.h"
#include "render/strip.h"
#include "render/sprite.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/transcontext.h"

namespace {

// Keeps its own copy of the vertices, since strip.vertices points at the caller's memory, which
// may be gone once the draw call returns. The two flags are taken at registration, as the current
// texture and palette can change afterwards.
struct Registered {
    QVertexStrip strip;
    std::vector<QVertex> vertices;
    bool textureNull;
    bool paletteNull;
};
std::vector<Registered> g_strips;

int RecordStrip(void* argument) {
    const QVertexStrip* strip = static_cast<const QVertexStrip*>(argument);
    g_strips.push_back({*strip, std::vector<QVertex>(strip->vertices, strip->vertices + strip->count),
                        QVertex_CurrentTexture == nullptr, QVertex_CurrentPalette == nullptr});
    return 1;
}

// A mode that records every registered strip, and a camera at the origin
// looking along +z (right +x, down +y) that puts the view axis at (320, 240).
class DebugLines : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(tv::ENGINE_DEVICES);
        int32_t mode = RenderMode_Create("record");
        // The engine has to be started before this, because the id of the register method is asked
        // for on the next line.
        RenderMode_SetMethod(mode, QVertex_GetRegisterStripMethod(), RecordStrip);
        RenderMode_Select(mode);
        TransContext context{};
        // Elements 0, 4 and 8 are the diagonal, so the camera does not turn anything. With the
        // scale of 100, a point lands at x = 320 + 100 * X / Z and y = 240 + 100 * Y / Z.
        context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
        context.scaleX = context.scaleY = 100.0f;
        context.centreX = 320.0f;
        context.centreY = 240.0f;
        TransContext_SetActive(&context);
        g_strips.clear();
    }
    void TearDown() override {
        tv::Engine_Stop(tv::ENGINE_DEVICES);
        EngineTest::TearDown();
    }
    // Leaves a texture and palette behind, as a sprite would.
    void DirtyCurrent() {
        // Both pointers lead to a plain int and serve only to be non-null. They may be compared
        // but must not be read through.
        QVertex_CurrentTexture = reinterpret_cast<Texture*>(&dummy);
        QVertex_CurrentPalette = reinterpret_cast<Palette*>(&dummy);
    }
    int dummy = 0;
    const float red[3] = {1.0f, 0.0f, 0.0f};
    const float blue[3] = {0.0f, 0.0f, 1.0f};
};

TEST_F(DebugLines, AlphasChooseTheFlagsAndNothingIsDrawnInvisible) {
    const Vec3d a{0, 0, 1000};
    const Vec3d b{100, 50, 2000};
    struct Case {
        float alphaA, alphaB;
        size_t strips;
        uint32_t flags;
    };
    // Only two full alphas give the first flag value; one lower alpha at either end gives the
    // second. An end at 0 is still drawn if the other is visible, and the line is dropped only
    // when both are 0.
    const Case cases[] = {
        {1.0f, 1.0f, 1, 0x40060000},
        {1.0f, 0.5f, 1, 0xC0000},
        {0.0f, 1.0f, 1, 0xC0000},
        {0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        g_strips.clear();
        // Makes the null checks below mean something: without it the texture and palette could be
        // null already.
        DirtyCurrent();
        Draw3D_Line(&a, red, &b, blue, c.alphaA, c.alphaB);
        ASSERT_EQ(g_strips.size(), c.strips) << c.alphaA << ", " << c.alphaB;
        if (c.strips == 0) {
            // The dropped line left g_strips empty, so there is no first entry to look at.
            continue;
        }
        const Registered& r = g_strips[0];
        EXPECT_EQ(r.strip.flags, c.flags);
        EXPECT_EQ(r.strip.kind, QVERTEX_STRIP_LINE);
        EXPECT_EQ(r.strip.queue, 0);
        EXPECT_EQ(r.strip.count, 2);
        // These two tell the state when the strip was registered. The two after them tell the
        // state once the call is over, when the old values must not have been put back.
        EXPECT_TRUE(r.textureNull);
        EXPECT_TRUE(r.paletteNull);
        EXPECT_EQ(QVertex_CurrentTexture, nullptr);
        EXPECT_EQ(QVertex_CurrentPalette, nullptr);
        EXPECT_EQ(r.vertices[0].alpha, c.alphaA);
        EXPECT_EQ(r.vertices[1].alpha, c.alphaB);
    }
}

TEST_F(DebugLines, EndsAreProjectedWithTheirOwnColours) {
    const Vec3d a{0, 0, 1000};
    const Vec3d b{100, 50, 2000};
    Draw3D_Line2(&a, red, &b, blue, 1.0f, 1.0f);
    ASSERT_EQ(g_strips.size(), 1u);
    const Registered& r = g_strips[0];
    // The visible difference from Draw3D_Line, which registers its strip in queue 0.
    EXPECT_EQ(r.strip.queue, -1);
    const QVertex& v0 = r.vertices[0];
    const QVertex& v1 = r.vertices[1];
    EXPECT_FLOAT_EQ(v0.x, 320.0f);
    EXPECT_FLOAT_EQ(v0.y, 240.0f);
    EXPECT_FLOAT_EQ(v0.depth, 1000.0f);
    // The end (100, 50, 2000) gives 320 + 100 * 100 / 2000 = 325, and 240 + 100 * 50 / 2000 =
    // 242.5 for y.
    EXPECT_FLOAT_EQ(v1.x, 325.0f);
    EXPECT_FLOAT_EQ(v1.y, 242.5f);
    EXPECT_FLOAT_EQ(v1.depth, 2000.0f);
    EXPECT_EQ(v0.u, 0.0f);
    EXPECT_EQ(v1.v, 0.0f);
    // Colours stay on the 0..1 scale.
    EXPECT_EQ(v0.red, 1.0f);
    EXPECT_EQ(v0.blue, 0.0f);
    EXPECT_EQ(v1.red, 0.0f);
    EXPECT_EQ(v1.blue, 1.0f);
}

TEST_F(DebugLines, LinesAreCutAtTheNearDistance) {
    struct Case {
        double depthA, depthB;
        bool drawn;
    };
    // An end exactly at 409.6 does not count as visible, so a line is drawn only if at least one
    // end lies beyond that depth.
    const Case cases[] = {
        {409.6, 409.6, false},
        {100.0, 409.6, false},
        {-50.0, 300.0, false},
        {100.0, 900.0, true},  // A moves to the cut
        {900.0, 100.0, true},  // B does
    };
    for (const Case& c : cases) {
        g_strips.clear();
        const Vec3d a{0, 200, c.depthA};
        const Vec3d b{0, 200, c.depthB};
        Draw3D_Line(&a, red, &b, blue, 1.0f, 1.0f);
        ASSERT_EQ(g_strips.size(), c.drawn ? 1u : 0u) << c.depthA << " to " << c.depthB;
        if (!c.drawn) {
            continue;
        }
        const QVertex* v = g_strips[0].vertices.data();
        // The nearer end is the one that moves. The vertices keep their order, so the cut one is
        // at index 0 when A is nearer and at 1 when B is.
        int cut = c.depthA < c.depthB ? 0 : 1;
        EXPECT_NEAR(v[cut].depth, 409.6f, 1e-3f);
        // Both ends have y = 200, so the projected value depends only on the depth of the cut: 240
        // + 20000 / 409.6 is about 288.83.
        EXPECT_NEAR(v[cut].y, 240.0f + 100.0f * 200.0f / 409.6f, 1e-2f);
        EXPECT_FLOAT_EQ(v[1 - cut].depth, 900.0f);
    }

    // A slanted crossing is cut exactly where its depth passes 409.6.
    g_strips.clear();
    // This end has depth 0, which could not be projected at all without the cut.
    const Vec3d a{-1000, 0, 0};
    const Vec3d b{1000, 0, 1000};
    Draw3D_Line(&a, red, &b, blue, 1.0f, 1.0f);
    ASSERT_EQ(g_strips.size(), 1u);
    EXPECT_NEAR(g_strips[0].vertices[0].depth, 409.6f, 1e-3f);
    // The cut lies 0.4096 of the way along, so x is -1000 + 2000 * 0.4096 = -180.8 before
    // projection and about 275.86 on the screen.
    EXPECT_NEAR(g_strips[0].vertices[0].x, 320.0f + 100.0f * (-180.8f / 409.6f), 1e-2f);
}

TEST_F(DebugLines, ScreenSegmentsTakeOneColourAndAlpha) {
    // The first two numbers are screen positions and pass through unprojected; the third is handed
    // on as the depth.
    const float a[3] = {10.0f, 20.0f, 5.0f};
    const float b[3] = {30.0f, 40.0f, 6.0f};
    for (float alpha : {1.0f, 0.25f, 0.0f}) {
        g_strips.clear();
        DirtyCurrent();
        Draw2D_Segment(a, b, red, alpha);
        // Alpha 0 still registers a strip, unlike Draw3D_Line, so a caller who wants to save the
        // work has to test the alpha itself.
        ASSERT_EQ(g_strips.size(), 1u) << alpha;  // no test of the alpha here
        const Registered& r = g_strips[0];
        EXPECT_EQ(r.strip.flags, alpha == 1.0f ? 0x40060000u : 0xC0000u);
        EXPECT_EQ(r.strip.queue, 0);
        EXPECT_TRUE(r.textureNull);
        EXPECT_EQ(r.vertices[0].x, 10.0f);
        EXPECT_EQ(r.vertices[0].depth, 5.0f);
        EXPECT_EQ(r.vertices[1].y, 40.0f);
        EXPECT_EQ(r.vertices[1].depth, 6.0f);
        EXPECT_EQ(r.vertices[1].red, 1.0f);
        EXPECT_EQ(r.vertices[1].alpha, alpha);
    }
}

TEST_F(DebugLines, NoModeOrHandlerDrawsNothing) {
    const float a[3] = {10.0f, 20.0f, 5.0f};
    // Two different gaps are tried: first no mode is selected, then one is selected that has no
    // handler for the register method. Both calls must return quietly.
    RenderMode_Deselect();
    Draw2D_Segment(a, a, red, 1.0f);
    int32_t bare = RenderMode_Create("bare");
    RenderMode_Select(bare);
    Draw2D_Segment(a, a, red, 1.0f);
    EXPECT_TRUE(g_strips.empty());
}

// The strip module on an open display: both methods claimed in order and
// handled in both modes, three state entries, ids released at the end.
class StripMethods : public DisplayTest {};

TEST_F(StripMethods, InitInstallsBothModesAndQuitReleasesTheIds) {
    // The vertex queue's own start and release, with the start-up's undone
    // first and made again at the end for the fixture's stop.
    QVertex_Quit();
    int32_t direct3d = Direct3D_GetModeIndex();
    // Read before QVertex_Init, because the new stage entry is expected to take this very number
    // as its index.
    int32_t before = Direct3D_StageSwitch->count;
    QVertex_Init();
    int32_t registerId = QVertex_GetRegisterStripMethod();
    int32_t drawId = QVertex_GetDrawStripMethod();
    EXPECT_STREQ(RenderMode_GetMethodName(registerId), "QVertex:RegisterStrip");
    EXPECT_STREQ(RenderMode_GetMethodName(drawId), "QVertex:DrawStrip");
    // The ids are handed out one after the other, so this holds only while the register method is
    // claimed first and no other claim comes between.
    EXPECT_EQ(drawId, registerId + 1);
    EXPECT_EQ(RenderMode_GetHandler(direct3d, registerId), &Direct3DStrip_Register);
    EXPECT_EQ(RenderMode_GetHandler(direct3d, drawId), &Direct3DStrip_Draw);
    EXPECT_EQ(RenderMode_GetHandler(OffscreenBuffer_GetMode(), registerId), &OffscreenStrip_Register);
    EXPECT_EQ(RenderMode_GetHandler(OffscreenBuffer_GetMode(), drawId), &OffscreenStrip_Draw);
    EXPECT_EQ(Direct3D_StageSwitch->count, before + 1);
    EXPECT_EQ(QVertex_StageStatesEntry, before);
    // For these two only a valid index is required, so their place in the tables is left open.
    EXPECT_GE(QVertex_BlendStatesEntry, 0);
    EXPECT_GE(QVertex_RenderStatesEntry, 0);
    EXPECT_EQ(QVertex_CurrentTexture, nullptr);
    QVertex_Quit();
    // The ids were kept in locals because the getter answers -1 after the quit. A null name shows
    // that the id itself was given back.
    EXPECT_EQ(RenderMode_GetMethodName(registerId), nullptr);
    EXPECT_EQ(RenderMode_GetMethodName(drawId), nullptr);
    EXPECT_EQ(QVertex_GetRegisterStripMethod(), -1);
    QVertex_Init();
}

}  // namespace
