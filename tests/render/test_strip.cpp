// 2D strips through the render modes: pixels of every blend flag, the
// stencil flag and vertex alpha; clipping at the window edges; batching by
// texture and flags; the OffscreenBuffer mode's rectangles and refusals;
// the vertices the primitives build.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "engine_test.h"
#include "render/draw2d.h"
#include "render/dyngeom.h"
#include "render/offscreen.h"
#include "render/qvertex.h"
#include "render/sortrender.h"
#include "core/mem.h"
#include <cstring>
#include "render/sprite.h"
#include "render/strip.h"
#include "render/textobj.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "texture_test.h"

namespace {

constexpr int W = 64;
constexpr int H = 64;

// The Direct3D mode at 64 x 64 with the strip methods, dynamic geometry and
// a full-screen viewport with two queues.
class Strips : public DisplayTest {
protected:
    // The base fixture comes first and the device must exist before the viewport is set up. The
    // viewport is made current here, but joins a frame list only in BeginFrame.
    void SetUp() override {
        DisplayTest::SetUp();
        Texture_SetCompression(0);
        SetDirect3DMode(W, H);
        ASSERT_NE(Direct3D.device, nullptr);
        Viewport_Setup(&viewport, 2);
        SetViewportRect(0, 0, W, H);
    }
    void TearDown() override {
        // A test or a derived fixture may have left another mode selected. The frame list is
        // emptied before the viewport it may point to is freed, and the sprites go while the base
        // fixture is still up.
        RenderMode_Select(Direct3D_GetModeIndex());
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        for (Sprite& s : sprites) {
            Sprite_Free(&s);
        }
        DisplayTest::TearDown();
    }
    // The rectangle is in window pixels. Submitting with 0 makes it current without adding the
    // viewport to the frame's list, which BeginFrame does with 1.
    void SetViewportRect(float x, float y, float w, float h) {
        ViewportRect rect{x, y, w, h};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
    }
    // Starts a frame cleared to the colour; the viewport joins its list.
    void BeginFrame(int red, int green, int blue) {
        Display_SetClearColour(red, green, blue);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
    }
    // Ends the frame and reads it back as 0xRRGGBB, top row first.
    std::vector<uint32_t> EndFrame() {
        // Queued strips are drawn in the flush, so tests that count draw calls reset the counter
        // just before EndFrame. The snapshot is taken after presenting.
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(W * H * 3);
        Display_Snapshot(bgr.data());
        std::vector<uint32_t> out(W * H);
        for (int i = 0; i < W * H; i++) {
            // The snapshot has three bytes a pixel, blue first: bytes 0, 0, 255 become 0xFF0000.
            out[i] = (uint32_t(bgr[3 * i + 2]) << 16) | (uint32_t(bgr[3 * i + 1]) << 8) | bgr[3 * i];
        }
        return out;
    }
    // A sprite of one 2 x 2 A8R8G8B8 texture of one colour.
    Sprite* MakeSprite(uint32_t argb) {
        sprites.emplace_back();
        Sprite* s = &sprites.back();
        *s = Sprite{};
        Sprite_Setup(s, 1, 3, 0, 0, 2, 2, 2, 0, nullptr, 1);
        const uint32_t pixels[4] = {argb, argb, argb, argb};
        Sprite_CreateTexture(s, 0, 8, 2, 2, TEXFMT_A8R8G8B8, 0, 0, pixels);
        Sprite_SetFrame(s, 0, 0, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
        return s;
    }
    Viewport viewport{};
    // A deque, since adding a sprite at its end leaves earlier ones where they are. In a vector,
    // the pointer from a first MakeSprite could dangle after the second.
    std::deque<Sprite> sprites;
};

uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[y * W + x]; }

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Blending rounds, so each channel may be off by 2. The trace adds the name of the sample to a
// failure.
void ExpectNear(uint32_t got, int r, int g, int b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(Channel(got, 16), r, 2);
    EXPECT_NEAR(Channel(got, 8), g, 2);
    EXPECT_NEAR(Channel(got, 0), b, 2);
}

TEST_F(Strips, BlendFlagsAndVertexAlpha) {
    // Over (64, 128, 192), each rectangle 8 pixels wide in its own column.
    struct Case {
        const char* name;
        uint32_t flags;
        float colour[3];  // 0..128
        float alpha;
        int r, g, b;
    };
    // Colours run to 128 as full strength, and the destination is (64, 128, 192). With alpha 0.5,
    // red is 255 * 0.5 + 64 * 0.5 = 159 and green 128 * 0.5 = 64. Adding half red gives 64 + 127 =
    // 191, and green stops at 255. Darkening scales by one minus the source: 64 * 0.5 = 32, 128 *
    // 0 = 0, 192 * 1 = 192. Multiplying scales by the source: 32, 128, 0. With 0x8 and 0x10 both
    // set, 0x8 decides.
    const Case cases[] = {
        {"flags 0 are opaque whatever the alpha", 0, {128, 0, 0}, 0.25f, 255, 0, 0},
        {"0x80000 uses the vertex alpha", 0x80000, {128, 0, 0}, 0.5f, 159, 64, 96},
        {"0x8 adds", 0x8, {64, 64, 0}, 1.0f, 191, 255, 192},
        {"0x10 darkens", 0x10, {64, 128, 0}, 1.0f, 32, 0, 192},
        {"0x80000000 multiplies", 0x80000000u, {64, 128, 0}, 1.0f, 32, 128, 0},
        {"0x8 | 0x10 adds", 0x18, {64, 64, 0}, 1.0f, 191, 255, 192},
        {"0x4 halves the alpha", 0x4, {128, 0, 0}, 1.0f, 159, 64, 96},
    };
    BeginFrame(64, 128, 192);
    int column = 0;
    for (const Case& c : cases) {
        // Queue -1 draws at once instead of waiting for the flush. The window has room for eight
        // of these columns, so a table of more than eight cases would run off its right side.
        Draw2D_RectAlpha(column * 8.0f, 0.0f, 8.0f, 16.0f, c.colour[0], c.colour[1], c.colour[2], c.alpha, c.flags, -1);
        column++;
    }
    std::vector<uint32_t> pixels = EndFrame();
    column = 0;
    for (const Case& c : cases) {
        // Sampled near the middle of each rectangle, so the result doesn't depend on which
        // neighbour owns a shared edge.
        ExpectNear(At(pixels, column * 8 + 4, 8), c.r, c.g, c.b, c.name);
        column++;
    }
    ExpectNear(At(pixels, 4, 20), 64, 128, 192, "below the rectangles");
}

// The flag under test is 0x100000. The test sets the device states by hand between draws, so both
// rectangles use queue -1; a queued one would be drawn only later, under whatever states were set
// by then.
TEST_F(Strips, StencilFlagDrawsOnlyAboveZero) {
    BeginFrame(0, 0, 0);
    // Stencil 1 everywhere, then 0 written under a black right half.
    Plat_GfxDeviceClear(Direct3D.device, D3DCLEAR_STENCIL, 0, 1.0f, 1);
    Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_STENCILENABLE, 1);
    Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_STENCILREF, 0);
    Draw2D_Rect(W / 2, 0, W / 2, H, 0, 0, 0, 0, -1);
    // From here on drawing must not alter the stencil, or the green rectangle would change the
    // values it is tested against.
    Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Draw2D_Rect(0, 0, W, H, 0, 128, 0, 0x100000, -1);
    Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_STENCILENABLE, 0);
    std::vector<uint32_t> pixels = EndFrame();
    ExpectNear(At(pixels, 10, 10), 0, 255, 0, "stencil 1");
    ExpectNear(At(pixels, 50, 10), 0, 0, 0, "stencil 0");
}

// Coordinates are those of the window, not relative to the viewport: a rectangle from 0 to 32
// under a viewport starting at 16 lights pixels 16 to 31.
TEST_F(Strips, RectangleCrossingTheLeftEdgeDrawsItsInsidePart) {
    SetViewportRect(16, 0, 48, H);
    BeginFrame(0, 0, 0);
    Draw2D_Rect(0, 8, 32, 8, 128, 128, 128, 0, -1);
    // Wholly left of the window: nothing.
    Draw2D_Rect(0, 24, 15, 8, 128, 128, 128, 0, -1);
    std::vector<uint32_t> pixels = EndFrame();
    ExpectNear(At(pixels, 15, 12), 0, 0, 0, "left of the edge");
    ExpectNear(At(pixels, 16, 12), 255, 255, 255, "on the edge");
    ExpectNear(At(pixels, 31, 12), 255, 255, 255, "inside");
    ExpectNear(At(pixels, 32, 12), 0, 0, 0, "right of the rectangle");
    ExpectNear(At(pixels, 10, 28), 0, 0, 0, "dropped rectangle");
}

// Records of the Direct3D register handler, caught before they are drawn.
std::vector<Direct3DStripRecord> g_records;
// The vertices are copied apart from the records, because the pointer in a copied record may no
// longer be valid once the draw call has returned.
std::vector<std::vector<Direct3DStripVertex>> g_vertices;

int CatchRecord(void* argument) {
    // A null argument marks the end of a run of primitives and carries no record.
    if (argument != nullptr) {
        const Direct3DStripRecord* r = static_cast<const Direct3DStripRecord*>(argument);
        g_records.push_back(*r);
        g_vertices.emplace_back(r->vertices, r->vertices + r->count);
    }
    return 0;
}

// Runs the real Direct3D register handler but puts CatchRecord in place of drawing, so the tests
// see the clipped vertices themselves. The window spans x 16 to 64 and y 0 to 64. The record lists
// are globals and outlive a test, so SetUp empties them.
class StripClipping : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(tv::ENGINE_DEVICES);
        int32_t mode = RenderMode_Create("catch");
        RenderMode_SetMethod(mode, QVertex_GetRegisterStripMethod(), Direct3DStrip_Register);
        RenderMode_SetMethod(mode, QVertex_GetDrawStripMethod(), CatchRecord);
        RenderMode_Select(mode);
        Viewport_Setup(&viewport, 1);
        ViewportRect rect{16, 0, 48, 64};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        g_records.clear();
        g_vertices.clear();
    }
    void TearDown() override {
        Viewport_Free(&viewport);
        tv::Engine_Stop(tv::ENGINE_DEVICES);
        EngineTest::TearDown();
    }
    // The strip only points into v, which lives until this function returns. That is enough,
    // because queue -1 hands the records to CatchRecord during the registration.
    void Register(std::vector<QVertex> v, int32_t kind = QVERTEX_STRIP_QUADS) {
        QVertexStrip strip{kind, 0, -1, static_cast<int32_t>(v.size()), v.data()};
        QVertex_RegisterStrip(&strip);
    }
    // Every vertex drawn lies in the window (pixel centres: its edges sit half a pixel in).
    static void ExpectInsideTheWindow(const char* what) {
        for (const auto& v : g_vertices) {
            for (const Direct3DStripVertex& p : v) {
                EXPECT_GE(p.x, 15.5f) << what;
                EXPECT_LE(p.x, 64.5f) << what;
                EXPECT_GE(p.y, -0.5f) << what;
                EXPECT_LE(p.y, 64.5f) << what;
            }
        }
    }
    Viewport viewport{};
};

// A white, opaque vertex at depth 1.
QVertex V(float x, float y, float u = 0, float v = 0) { return QVertex{x, y, 1, u, v, 1, 1, 1, 1}; }

TEST_F(StripClipping, RightEdgeIsOnePixelOut) {
    // The window's right is 64: 65 is inside, 65.001 is not.
    Register({V(20, 10), V(65, 20)});
    ASSERT_EQ(g_records.size(), 1u);
    // Two vertices stand for a whole rectangle, and one that needs no clipping stays that way.
    // Once cut, it arrives as separate triangles of three vertices, as checked below.
    EXPECT_EQ(g_records[0].count, 2);
    EXPECT_FLOAT_EQ(g_vertices[0][1].x, 64.5f);
    g_records.clear();
    g_vertices.clear();
    Register({V(20, 10), V(65.001f, 20)});
    ASSERT_FALSE(g_records.empty());
    for (const auto& v : g_vertices) {
        ASSERT_EQ(v.size(), 3u);
        for (const Direct3DStripVertex& p : v) {
            EXPECT_LE(p.x, 64.5f);
        }
    }
}

TEST_F(StripClipping, CrossingRectangleInterpolatesCoordinates) {
    Register({V(0, 0, 0, 0), V(32, 8, 1, 1)});
    ASSERT_FALSE(g_records.empty());
    bool sawEdge = false;
    for (const auto& v : g_vertices) {
        ASSERT_EQ(v.size(), 3u);
        for (const Direct3DStripVertex& p : v) {
            EXPECT_GE(p.x, 15.5f);
            // The exact comparison works because a cut vertex is put on the edge itself, and 16 -
            // 0.5 has an exact float value. The edge lies 16 of 32 pixels along the rectangle, so
            // u is 0.5 there.
            if (p.x == 15.5f) {
                sawEdge = true;
                EXPECT_NEAR(p.u, 0.5f, 1e-5f);
            }
        }
    }
    // Without this the loop could pass having met no vertex on the edge.
    EXPECT_TRUE(sawEdge);
    g_records.clear();
    Register({V(0, 0), V(15, 8)});
    EXPECT_TRUE(g_records.empty());
    // A line crossing the edge is cut there; one outside is dropped.
    Register({V(0, 4), V(32, 4)}, QVERTEX_STRIP_LINE);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].kind, QVERTEX_STRIP_LINE);
    EXPECT_FLOAT_EQ(g_vertices[0][0].x, 15.5f);
    Register({V(0, 4), V(10, 4)}, QVERTEX_STRIP_LINE);
    // The count is still 1: the line that stays left of the window added no record.
    EXPECT_EQ(g_records.size(), 1u);
}

// Line strips segment by segment: a segment wholly beyond one edge of the
// window (x 16 to 65, y 0 to 65) draws nothing, whichever edge and however
// far; one whose ends lie beyond different edges draws the part that crosses
// the window, and nothing when no part does.
TEST_F(StripClipping, LineSegmentsBeyondAnEdgeDrawNothingAndCrossingOnesTheirInsidePart) {
    struct Case {
        const char* what;
        std::vector<QVertex> line;
        size_t records;
    };
    // Each visible segment makes one record. The line from (40, -30) to (100, 10) reaches x 65 at
    // y -13.3, still above the window, so it draws nothing. In the last case the first segment is
    // inside, the second is cut at the bottom and the third is beyond it, which leaves two
    // records.
    const Case cases[] = {
        {"beyond the left edge", {V(0, 10), V(15, 50)}, 0},
        {"beyond the top edge", {V(20, -5), V(60, -1)}, 0},
        {"beyond the right edge", {V(70, 10), V(200, 50)}, 0},
        {"beyond the bottom edge", {V(20, 70), V(60, 900)}, 0},
        {"beyond the bottom-right corner", {V(70, 70), V(300, 300)}, 0},
        {"from beyond the left to beyond the bottom, through the window", {V(0, 32), V(40, 80)}, 1},
        {"from beyond the left and bottom to beyond the bottom", {V(0, 70), V(40, 80)}, 0},
        {"from beyond the top to beyond the right, past the corner", {V(40, -30), V(100, 10)}, 0},
        {"inside, then down across the bottom, then beyond it",
         {V(20, 4), V(32, 4), V(32, 100), V(100, 100)},
         2},
    };
    for (const Case& c : cases) {
        g_records.clear();
        g_vertices.clear();
        Register(c.line, QVERTEX_STRIP_LINE);
        EXPECT_EQ(g_records.size(), c.records) << c.what;
        ExpectInsideTheWindow(c.what);
    }
    // The crossing segment starts on the left edge at y 32 + 16 * 48 / 40.
    g_records.clear();
    g_vertices.clear();
    Register({V(0, 32), V(40, 80)}, QVERTEX_STRIP_LINE);
    ASSERT_EQ(g_vertices.size(), 1u);
    EXPECT_FLOAT_EQ(g_vertices[0][0].x, 15.5f);
    EXPECT_NEAR(g_vertices[0][0].y, 51.2f - 0.5f, 1e-4f);
    // Cut at both ends (the left edge 0.4 of the way along, the bottom
    // edge, y 65, 0.6875 of the way), the coordinates follow the cuts.
    g_records.clear();
    g_vertices.clear();
    // Here u rises from 0 to 1 while v falls from 1 to 0, so each cut gives a different pair: 0.4
    // and 0.6 at the left edge, 0.6875 and 0.3125 at the bottom.
    Register({V(0, 32, 0, 1), V(40, 80, 1, 0)}, QVERTEX_STRIP_LINE);
    ASSERT_EQ(g_vertices.size(), 1u);
    EXPECT_NEAR(g_vertices[0][0].u, 0.4f, 1e-5f);
    EXPECT_NEAR(g_vertices[0][0].v, 0.6f, 1e-5f);
    // At 0.6875 of the way x is 40 * 0.6875 = 27.5; half a pixel comes off after the cut.
    EXPECT_NEAR(g_vertices[0][1].x, 27.5f - 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(g_vertices[0][1].y, 64.5f);
    EXPECT_NEAR(g_vertices[0][1].u, 0.6875f, 1e-5f);
    EXPECT_NEAR(g_vertices[0][1].v, 0.3125f, 1e-5f);
}

// Whole strips of many vertices, lines and triangles alike: one wholly
// beyond an edge draws nothing, also when some of its vertices lie beyond a
// second edge too; one that crosses the window draws only inside it.
TEST_F(StripClipping, LongStripsBeyondAnEdgeDrawNothingAndCrossingOnesDrawInside) {
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<QVertex> strip;
        bool draws;
    };
    // The polyline around the window has no vertex inside, yet both segments cross: the first
    // meets the left edge at y 15.2, the second the right edge at y 7.5. The last triangle also
    // has every vertex outside and still covers the window.
    const Case cases[] = {
        {"polyline beyond the left edge", QVERTEX_STRIP_LINE, {V(0, 10), V(15, 30), V(-40, 60), V(10, -20)}, false},
        {"polyline beyond the right edge, some of it above and below the window",
         QVERTEX_STRIP_LINE,
         {V(70, 10), V(90, -20), V(200, 90), V(80, 30)},
         false},
        {"polyline beyond the bottom edge, one vertex also beyond the left",
         QVERTEX_STRIP_LINE,
         {V(0, 70), V(30, 80), V(60, 90)},
         false},
        {"polyline around the window, cutting two corners", QVERTEX_STRIP_LINE, {V(0, 32), V(40, -10), V(100, 32)}, true},
        {"rectangle beyond the bottom edge", QVERTEX_STRIP_QUADS, {V(20, 70), V(60, 90)}, false},
        {"rectangle beyond the right edge", QVERTEX_STRIP_QUADS, {V(70, 0), V(90, 30)}, false},
        {"rectangle beyond the left edge, reaching above and below", QVERTEX_STRIP_QUADS, {V(0, -10), V(10, 90)}, false},
        {"triangle strip beyond the top edge",
         QVERTEX_STRIP_QUADS,
         {V(20, -10), V(40, -20), V(60, -5), V(30, -1)},
         false},
        {"triangle strip beyond the top edge, one vertex also beyond the left",
         QVERTEX_STRIP_QUADS,
         {V(0, -10), V(40, -20), V(60, -5)},
         false},
        {"triangle from beyond the left, top and right covering the window",
         QVERTEX_STRIP_QUADS,
         {V(0, -10), V(100, -10), V(40, 200)},
         true},
    };
    for (const Case& c : cases) {
        g_records.clear();
        g_vertices.clear();
        Register(c.strip, c.kind);
        // Only whether something is drawn is compared, since the number of triangles depends on
        // how the clipper splits the shape.
        EXPECT_EQ(!g_records.empty(), c.draws) << c.what;
        ExpectInsideTheWindow(c.what);
    }
}

// A line strip, here an ellipse crossing every edge of the window (some
// segments wholly beyond one edge, some crossing, some inside), draws
// exactly what its segments draw one by one, in order, whatever its length.
TEST_F(StripClipping, LineStripDrawsWhatItsSegmentsDraw) {
    // Both the segment and the vertex count pass 64 within this list: 63 segments have 64
    // vertices, and 64 segments have 65.
    for (int segments : {3, 40, 62, 63, 64, 65, 100}) {
        SCOPED_TRACE(segments);
        std::vector<QVertex> ellipse;
        for (int i = 0; i <= segments; i++) {
            // The remainder brings the last point back to exactly the first, closing the ellipse.
            // It reaches from x 10 to 70 and from y -8 to 72, beyond all four edges of the window.
            float angle = 6.2831855f * static_cast<float>(i % segments) / static_cast<float>(segments) + 0.3f;
            ellipse.push_back(V(40.0f + 30.0f * std::cos(angle), 32.0f + 40.0f * std::sin(angle), 0.01f * i,
                                0.02f * i));
        }
        g_records.clear();
        g_vertices.clear();
        Register(ellipse, QVERTEX_STRIP_LINE);
        // Kept as a copy, because the next registrations fill the same global list.
        std::vector<std::vector<Direct3DStripVertex>> whole = g_vertices;
        g_records.clear();
        g_vertices.clear();
        for (size_t i = 0; i + 1 < ellipse.size(); i++) {
            Register({ellipse[i], ellipse[i + 1]}, QVERTEX_STRIP_LINE);
        }
        ASSERT_FALSE(whole.empty());
        // Checked before the element loop, which uses one index for both lists.
        ASSERT_EQ(whole.size(), g_vertices.size());
        for (size_t i = 0; i < whole.size(); i++) {
            ASSERT_EQ(whole[i].size(), 2u);
            ASSERT_EQ(g_vertices[i].size(), 2u);
            for (size_t k = 0; k < 2; k++) {
                // The comparison is exact on purpose: cutting a segment has to give the same
                // floats whether it comes alone or in the middle of a long strip.
                EXPECT_EQ(whole[i][k].x, g_vertices[i][k].x) << i;
                EXPECT_EQ(whole[i][k].y, g_vertices[i][k].y) << i;
                EXPECT_EQ(whole[i][k].u, g_vertices[i][k].u) << i;
                EXPECT_EQ(whole[i][k].v, g_vertices[i][k].v) << i;
                EXPECT_EQ(whole[i][k].colour, g_vertices[i][k].colour) << i;
            }
        }
        ExpectInsideTheWindow("ellipse");
    }
}

// Depth-tested strips enter the open sorted list keyed by their depth;
// text never does.
TEST_F(StripClipping, DepthTestedStripsAreSorted) {
    SortRenderList* list = SortRender_CreateList(8);
    SortRender_Open(list);
    std::vector<QVertex> v = {QVertex{20, 10, 7.5f, 0, 0, 1, 1, 1, 1}, QVertex{30, 20, 7.5f, 1, 1, 1, 1, 1, 1}};
    QVertexStrip sorted{QVERTEX_STRIP_QUADS, STRIP_DEPTH_WRITE, -1, 2, v.data()};
    QVertex_RegisterStrip(&sorted);
    EXPECT_TRUE(g_records.empty());
    ASSERT_EQ(list->count, 1);
    float key;
    // The key holds the bits of the float depth, so they are copied into a float rather than
    // converted as a number.
    std::memcpy(&key, &list->items[0].key, sizeof(key));
    EXPECT_EQ(key, 7.5f);
    QVertexStrip text{QVERTEX_STRIP_QUADS, STRIP_DEPTH_TEST | STRIP_TEXT, -1, 2, v.data()};
    QVertex_RegisterStrip(&text);
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(g_records.size(), 1u);
    SortRender_Submit(list);
    Mem_Free(list);
}

// Sprites go to queue 0 and are drawn in EndFrame. Neighbours with the same texture and flags
// share one draw call; the order of the queue is kept, so a, b, a takes three draws and the two a
// sprites are not joined.
TEST_F(Strips, BatchesShareTextureAndFlags) {
    Sprite* a = MakeSprite(0xFFFF0000u);
    Sprite* b = MakeSprite(0xFF00FF00u);
    struct Case {
        const char* name;
        std::vector<Sprite*> order;
        uint32_t draws;
    };
    const Case cases[] = {
        {"same texture and flags", {a, a}, 1},
        {"another texture between", {a, b, a}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginFrame(0, 0, 0);
        float x = 0;
        for (Sprite* s : c.order) {
            Draw2D_Sprite(s, 0, x, 0, 128, 128, 128, 0, 0);
            x += 10;
        }
        // Reset after queueing, so that only the draws made while flushing are counted.
        Plat_GfxGetTestHooks()->drawCalls = 0;
        std::vector<uint32_t> pixels = EndFrame();
        EXPECT_EQ(Plat_GfxGetTestHooks()->drawCalls, c.draws);
        ExpectNear(At(pixels, 4, 4), 255, 0, 0, "first sprite");
    }
}

TEST_F(Strips, SpritesOfOneTextureFillWholeBuffers) {
    // 4 vertices a sprite, 16384 to a buffer: ceil(4N / 16384) draws, with
    // the buffer starting empty or full (a full one starts again at 0). The
    // frame's scratch memory holds about 4300 queued sprites.
    Sprite* a = MakeSprite(0xFFFF0000u);
    // 4096 sprites make exactly 16384 vertices and one draw. One more sprite needs a second draw,
    // and that frame starts with the buffer the first one filled.
    for (int n : {4096, 4097, 1}) {
        SCOPED_TRACE(n);
        BeginFrame(0, 0, 0);
        for (int i = 0; i < n; i++) {
            // The remainders keep every 8 x 8 sprite inside the 64 x 64 window, at most up to x 63
            // and y 57. A clipped sprite would become triangles and no longer take four vertices.
            Draw2D_Sprite(a, 0, static_cast<float>(i % 56), static_cast<float>(i % 50), 128, 128, 128, 0, 0);
        }
        Plat_GfxGetTestHooks()->drawCalls = 0;
        EndFrame();
        // Adding 16383 before the integer division rounds up: 4097 sprites give 16388 vertices,
        // and 32771 / 16384 is 2.
        EXPECT_EQ(Plat_GfxGetTestHooks()->drawCalls, static_cast<uint32_t>((4 * n + 16383) / 16384));
    }
}

// The sprite covers x 8 to 15, with the texels meeting at x 12. The samples at 9 and 14 stay clear
// of that seam, and 17 is past the right side.
TEST_F(Strips, TexturedSpriteShowsItsTexels) {
    // Left texel column red, right column blue, drawn 4 times magnified.
    sprites.emplace_back();
    Sprite* s = &sprites.back();
    *s = Sprite{};
    Sprite_Setup(s, 1, 3, 0, 0, 2, 2, 2, 0, nullptr, 1);
    const uint32_t pixels[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu};
    Sprite_CreateTexture(s, 0, 8, 2, 2, TEXFMT_A8R8G8B8, 0, 0, pixels);
    Sprite_SetFrame(s, 0, 0, 8, 8, 0, 0, 8, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    BeginFrame(0, 0, 0);
    Draw2D_Sprite(s, 0, 8, 8, 128, 128, 128, 0, -1);
    std::vector<uint32_t> frame = EndFrame();
    ExpectNear(At(frame, 9, 12), 255, 0, 0, "left texel");
    ExpectNear(At(frame, 14, 12), 0, 0, 255, "right texel");
    ExpectNear(At(frame, 17, 12), 0, 0, 0, "outside");
}

// The OffscreenBuffer mode draws into a memory image.
class OffscreenStrips : public Strips {
protected:
    // The base fixture sets up the Direct3D mode first; this then switches to the memory image,
    // makes it the target and fits the viewport to its 32 x 32 pixels.
    void SetUp() override {
        Strips::SetUp();
        OffscreenBuffer_AllocImage(&image, 32, 32);
        RenderMode_Select(OffscreenBuffer_GetMode());
        OffscreenBuffer_SetTarget(&image);
        SetViewportRect(0, 0, 32, 32);
    }
    void TearDown() override {
        OffscreenBuffer_FreeImage(&image);
        Strips::TearDown();
    }
    // The alpha byte is masked off, so the tests compare colour only. The row length 32 is the
    // image width given in SetUp.
    uint32_t Pixel(int x, int y) const { return image.pixels[y * 32 + x] & 0xFFFFFF; }
    OffscreenImage image{};
};

// Everything uses queue -1, so the image can be read straight after each call. The far side is
// exclusive: a rectangle at 4 that is 8 wide fills 4 to 11.
TEST_F(OffscreenStrips, TwoVertexStripsAreRectangles) {
    Draw2D_Rect(4, 4, 8, 8, 128, 0, 0, 0, -1);
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    EXPECT_EQ(Pixel(11, 11), 0xFF0000u);
    EXPECT_EQ(Pixel(12, 12), 0u);
    // A line is drawn as the rectangle between its ends.
    const float green[3] = {0, 128, 0};
    Draw2D_Line(20, 20, 1, 24, 22, 1, green, green, 1.0f, 1.0f, 0, -1);
    EXPECT_EQ(Pixel(20, 20), 0x00FF00u);
    // A sprite copies its texels one to one.
    Sprite* s = MakeSprite(0xFF0000FFu);
    Draw2D_Sprite(s, 0, 16, 2, 128, 128, 128, 0, -1);
    EXPECT_EQ(Pixel(16, 2), 0x0000FFu);
    EXPECT_EQ(Pixel(17, 3), 0x0000FFu);
    // The frame is 8 x 8, but this mode ignores the magnification: only the 2 x 2 texels at 16 and
    // 17 are written.
    EXPECT_EQ(Pixel(18, 2), 0u);
}

TEST_F(OffscreenStrips, RefusesLongStripsAndOtherFormats) {
    const float white[3] = {128, 128, 128};
    // A line wider than 1 is built as a strip of four vertices, and this mode takes only two. The
    // line of width 1 in the test above is accepted.
    EXPECT_FATAL(Draw2D_Line(0, 0, 1, 10, 10, 1, white, white, 1.0f, 2.0f, 0, -1), "Strip length not supported.");
    sprites.emplace_back();
    Sprite* s = &sprites.back();
    *s = Sprite{};
    Sprite_Setup(s, 1, 4, 0, 0, 2, 2, 2, 0, nullptr, 1);
    const uint16_t pixels[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Creating the texture in this format succeeds; it is refused only when the sprite is drawn.
    Sprite_CreateTexture(s, 0, 4, 2, 2, TEXFMT_A4R4G4B4, 0, 0, pixels);
    Sprite_SetFrame(s, 0, 0, 2, 2, 0, 0, 2, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_FATAL(Draw2D_Sprite(s, 0, 0, 0, 128, 128, 128, 0, -1),
                 "OffscreenBufferSprite_RenderSprite() : Texture type not supported.");
}

int g_drawStripCalls;
int g_drawStripEnds;

// The conditional picks one of the two counters and the increment applies to that one: strips on
// one side, the null calls that end them on the other.
int CountDrawStrip(void* argument) {
    (argument != nullptr ? g_drawStripCalls : g_drawStripEnds)++;
    return 0;
}

// Overwrites the stack below the caller, where finished calls kept their locals.
__attribute__((noinline)) void ScribbleStack() {
    // Volatile keeps the compiler from dropping writes that are never read, and noinline gives the
    // array its own stack frame below the caller's instead of a place inside it.
    volatile uint8_t junk[65536];
    for (size_t i = 0; i < sizeof(junk); i++) {
        junk[i] = 0xFF;
    }
}

// An immediate strip is the last immediate primitive, which the camera
// filters end with a null call: its record must outlive the registration.
TEST_F(OffscreenStrips, TheLastImmediateStripOutlivesItsRegistration) {
    RenderMode_SetMethod(OffscreenBuffer_GetMode(), QVertex_GetDrawStripMethod(), CountDrawStrip);
    // The mode is left and selected again after its draw method was replaced. The counters are
    // cleared only after that, so calls made by the switch don't count.
    RenderMode_Select(Direct3D_GetModeIndex());
    RenderMode_Select(OffscreenBuffer_GetMode());
    g_drawStripCalls = g_drawStripEnds = 0;
    Draw2D_Rect(4, 4, 8, 8, 128, 0, 0, 0, -1);
    // Must come between the registration and the null call. A record left in a finished call's
    // stack frame would by now be all 0xFF bytes.
    ScribbleStack();
    // The null primitive ends the last immediate one, so the strip's draw method gets one null
    // call after its one real call.
    RenderMode_RunPrimitive(nullptr);
    EXPECT_EQ(g_drawStripCalls, 1);
    EXPECT_EQ(g_drawStripEnds, 1);
    // The mode is shared by the whole program, so the real draw method has to go back or later
    // tests would count strips instead of drawing them.
    RenderMode_SetMethod(OffscreenBuffer_GetMode(), QVertex_GetDrawStripMethod(), OffscreenStrip_Draw);
}

// ---------------------------------------------------------------------------------------------
// The vertices the primitives build

std::vector<QVertexStrip> g_strips;
std::vector<std::vector<QVertex>> g_stripVertices;

// Takes the place of the register method, so it sees strips as the primitives build them, before
// any clipping. The vertices are copied because the strip only points at them.
int RecordStrip(void* argument) {
    const QVertexStrip* strip = static_cast<const QVertexStrip*>(argument);
    g_strips.push_back(*strip);
    g_stripVertices.emplace_back(strip->vertices, strip->vertices + strip->count);
    return 0;
}

// No viewport is set up here: strips are recorded at registration and go no further. The lists are
// globals and are emptied for each test.
class Primitives : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        tv::Engine_Start(tv::ENGINE_DEVICES);
        int32_t mode = RenderMode_Create("record");
        RenderMode_SetMethod(mode, QVertex_GetRegisterStripMethod(), RecordStrip);
        RenderMode_Select(mode);
        g_strips.clear();
        g_stripVertices.clear();
    }
    void TearDown() override {
        tv::Engine_Stop(tv::ENGINE_DEVICES);
        EngineTest::TearDown();
    }
};

// A width of 1 gives a two-vertex line moved by half a pixel, so 10 becomes 9.5. Anything wider,
// even 1.01, gives a four-vertex strip without that shift.
TEST_F(Primitives, LinesByWidth) {
    const float red[3] = {128, 0, 0};
    const float blue[3] = {0, 0, 64};
    Draw2D_Line(10, 20, 1, 30, 20, 2, red, blue, 0.5f, 1.0f, 7, 3);
    ASSERT_EQ(g_strips.size(), 1u);
    EXPECT_EQ(g_strips[0].kind, QVERTEX_STRIP_LINE);
    EXPECT_EQ(g_strips[0].flags, 7u);
    EXPECT_EQ(g_strips[0].queue, 3);
    EXPECT_FLOAT_EQ(g_stripVertices[0][0].x, 9.5f);
    EXPECT_FLOAT_EQ(g_stripVertices[0][1].y, 19.5f);
    EXPECT_FLOAT_EQ(g_stripVertices[0][1].blue, 0.5f);
    EXPECT_FLOAT_EQ(g_stripVertices[0][1].depth, 2.0f);

    Draw2D_Line(10, 20, 1, 30, 20, 1, red, red, 1.0f, 1.01f, 0, -1);
    ASSERT_EQ(g_strips.size(), 2u);
    EXPECT_EQ(g_strips[1].kind, QVERTEX_STRIP_QUADS);
    ASSERT_EQ(g_strips[1].count, 4);
    // Half the width, 1.01 / 2 = 0.505, is added on each side and also beyond both ends, so the
    // strip runs from 9.495 to 30.505.
    EXPECT_NEAR(g_stripVertices[1][0].x, 10 - 0.505f, 1e-4f);
    EXPECT_NEAR(g_stripVertices[1][0].y, 20 + 0.505f, 1e-4f);
    EXPECT_NEAR(g_stripVertices[1][3].x, 30 + 0.505f, 1e-4f);
    EXPECT_NEAR(g_stripVertices[1][3].y, 20 - 0.505f, 1e-4f);

    // From a point to itself: a square of side w around it.
    Draw2D_Line(5, 5, 1, 5, 5, 1, red, red, 1.0f, 4.0f, 0, -1);
    ASSERT_EQ(g_strips.size(), 3u);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const QVertex& v : g_stripVertices[2]) {
        minX = std::fmin(minX, v.x), maxX = std::fmax(maxX, v.x);
        minY = std::fmin(minY, v.y), maxY = std::fmax(maxY, v.y);
    }
    EXPECT_FLOAT_EQ(minX, 3.0f);
    EXPECT_FLOAT_EQ(maxX, 7.0f);
    EXPECT_FLOAT_EQ(minY, 3.0f);
    EXPECT_FLOAT_EQ(maxY, 7.0f);

    // A polyline of one point draws nothing; of three, two segments.
    const float points[6] = {0, 0, 10, 0, 10, 10};
    Draw2D_PolyLine(1, points, 0, 0, 1, red, 1, 1, 0, 1, 1, 0, -1);
    EXPECT_EQ(g_strips.size(), 3u);
    Draw2D_PolyLine(3, points, 100, 50, 1, red, 1, 1, 0, 2, 1, 0, -1);
    ASSERT_EQ(g_strips.size(), 5u);
    // The last point (10, 10) is scaled first and then moved: 100 + 2 * 10 = 120 and 50 + 1 * 10 =
    // 60, less the half pixel of a thin line.
    EXPECT_FLOAT_EQ(g_stripVertices[4][1].x, 120 - 0.5f);
    EXPECT_FLOAT_EQ(g_stripVertices[4][1].y, 60 - 0.5f);
}

TEST_F(Primitives, ArcPoints) {
    // The -7 values mark floats that were not written. One point writes nothing. Two points
    // include both ends of the arc, (10, 0) and (0, 10), and leave the fifth float alone.
    float points[6] = {-7, -7, -7, -7, -7, -7};
    Draw2D_ArcPoints(1, points, 0, 1, 10);
    EXPECT_EQ(points[0], -7.0f);
    Draw2D_ArcPoints(2, points, 0, 3.14159265f / 2, 10);
    EXPECT_NEAR(points[0], 10, 1e-5f);
    EXPECT_NEAR(points[1], 0, 1e-5f);
    EXPECT_NEAR(points[2], 0, 1e-5f);
    EXPECT_NEAR(points[3], 10, 1e-5f);
    EXPECT_EQ(points[4], -7.0f);
}

TEST_F(Primitives, RectanglesAndGradients) {
    // Two vertices hold opposite corners, the second at 1 + 3 = 4 and 2 + 4 = 6. Colours are
    // divided by 128, so 32 becomes 0.25, while alpha passes through unchanged.
    Draw2D_RectAlphaDepth(1, 2, 3, 4, 128, 64, 32, 0.5f, 9, 0x80000, 1);
    ASSERT_EQ(g_strips.size(), 1u);
    const QVertex& a = g_stripVertices[0][0];
    const QVertex& b = g_stripVertices[0][1];
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(b.x, 4.0f);
    EXPECT_EQ(b.y, 6.0f);
    EXPECT_EQ(b.u, 1.0f);
    EXPECT_EQ(a.red, 1.0f);
    EXPECT_EQ(a.green, 0.5f);
    EXPECT_EQ(a.blue, 0.25f);
    EXPECT_EQ(a.alpha, 0.5f);
    EXPECT_EQ(a.depth, 9.0f);
    // A plain rectangle has to clear the current texture, or it would be drawn with the one a
    // sprite set before it.
    EXPECT_EQ(QVertex_CurrentTexture, nullptr);
    const float colours[4][3] = {{128, 0, 0}, {0, 128, 0}, {0, 0, 128}, {128, 128, 128}};
    const float alphas[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The four corners go left to right along the top and then along the bottom, the order a
    // triangle strip needs. Colours and alphas use the same index, so corner 2 is the blue one at
    // the bottom left.
    Draw2D_GradientRect(0, 0, 10, 20, colours, alphas, 1, 0, -1);
    ASSERT_EQ(g_strips.size(), 2u);
    ASSERT_EQ(g_strips[1].count, 4);
    EXPECT_EQ(g_stripVertices[1][1].x, 10.0f);
    EXPECT_EQ(g_stripVertices[1][2].y, 20.0f);
    EXPECT_EQ(g_stripVertices[1][2].blue, 1.0f);
    EXPECT_EQ(g_stripVertices[1][3].alpha, 0.4f);
}

}  // namespace
