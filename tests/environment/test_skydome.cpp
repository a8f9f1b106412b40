// The sky dome: its vertices, triangles and colour rule, the sun turn, and
// the pixels of a drawn dome, also across a lost and restored device.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "../render/display_test.h"
#include "core/mathlib.h"
#include "environment/skydome.h"

namespace {

constexpr float RED[3] = {1.0f, 0.0f, 0.0f};
constexpr float GREEN[3] = {0.0f, 1.0f, 0.0f};
constexpr float BLUE[3] = {0.0f, 0.0f, 1.0f};
constexpr float GREY[3] = {0.5f, 0.5f, 0.5f};

uint32_t SkyChannel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// A dome without a device: geometry and colours only.
class SkyDomeGeometry : public ::testing::Test {
protected:
    SkyDome* dome = nullptr;
    std::vector<SkyDomeVertex> vertices = std::vector<SkyDomeVertex>(SKYDOME_VERTICES);
    void SetUp() override {
        dome = SkyDome_Create();
        ASSERT_NE(dome, nullptr);
    }
    void TearDown() override { SkyDome_Delete(dome); }
    void Build() { SkyDome_BuildVertices(dome, vertices.data()); }
};

TEST_F(SkyDomeGeometry, StartsWithAnEighthOfPiAndNoBuffersWithoutADevice) {
    EXPECT_FLOAT_EQ(dome->angle, MATH_PI_F / 8.0f);
    EXPECT_EQ(dome->vertexBuffer, nullptr);
    EXPECT_EQ(dome->indexBuffer, nullptr);
    EXPECT_EQ(SKYDOME_VERTICES, 322);      // with the floor's centre
    EXPECT_EQ(SKYDOME_TRIANGLES, 640);     // with the floor's 20
    EXPECT_EQ(SKYDOME_INDICES, 1920);
}

TEST_F(SkyDomeGeometry, VerticesLieOnRingsEverySixDegreesWithASkirtBelowTheHorizon) {
    Build();
    EXPECT_FLOAT_EQ(vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(vertices[0].y, 0.0f);
    EXPECT_FLOAT_EQ(vertices[0].z, 8000.0f);
    for (int ring = 0; ring < SKYDOME_RINGS; ring++) {
        const double elevation = (84.0 - 6.0 * ring) * MATH_PI / 180.0;
        for (int i = 0; i < SKYDOME_RING_VERTICES; i++) {
            const SkyDomeVertex& v = vertices[1 + ring * SKYDOME_RING_VERTICES + i];
            const double azimuth = i * MATH_PI / 10.0;
            EXPECT_NEAR(v.x, std::cos(azimuth) * std::cos(elevation) * 8000.0, 0.05) << ring << "/" << i;
            EXPECT_NEAR(v.y, std::sin(azimuth) * std::cos(elevation) * 8000.0, 0.05) << ring << "/" << i;
            EXPECT_NEAR(v.z, std::sin(elevation) * 8000.0, 0.05) << ring << "/" << i;
        }
    }
    for (int i = 0; i < SKYDOME_RING_VERTICES; i++) {
        const SkyDomeVertex& horizon = vertices[1 + 14 * SKYDOME_RING_VERTICES + i];
        const SkyDomeVertex& skirt = vertices[1 + 15 * SKYDOME_RING_VERTICES + i];
        EXPECT_EQ(horizon.z, 0.0f);
        EXPECT_EQ(skirt.x, horizon.x);
        EXPECT_EQ(skirt.y, horizon.y);
        EXPECT_EQ(skirt.z, -4000.0f);
        EXPECT_EQ(skirt.colour, horizon.colour);
    }
    // The floor's centre straight below, at the skirt's depth.
    const SkyDomeVertex& floor = vertices[SKYDOME_VERTICES - 1];
    EXPECT_EQ(floor.x, 0.0f);
    EXPECT_EQ(floor.y, 0.0f);
    EXPECT_EQ(floor.z, -4000.0f);
}

TEST_F(SkyDomeGeometry, IndicesFormTheCapFifteenStripsAndTheFloor) {
    std::vector<uint16_t> indices(SKYDOME_INDICES);
    SkyDome_BuildIndices(indices.data());
    // The cap: (0, 20, 1), (0, 1, 2), ..., (0, 19, 20).
    EXPECT_EQ((std::vector<uint16_t>(indices.begin(), indices.begin() + 6)), (std::vector<uint16_t>{0, 20, 1, 0, 1, 2}));
    EXPECT_EQ((std::vector<uint16_t>(indices.begin() + 57, indices.begin() + 60)), (std::vector<uint16_t>{0, 19, 20}));
    // The first strip (o = 21), i = 0 with j = 19, then i = 1.
    EXPECT_EQ((std::vector<uint16_t>(indices.begin() + 60, indices.begin() + 72)),
              (std::vector<uint16_t>{1, 20, 21, 20, 40, 21, 2, 1, 22, 1, 21, 22}));
    // The last strip joins the horizon ring to the skirt.
    EXPECT_EQ((std::vector<uint16_t>(indices.end() - 66, indices.end() - 60)),
              (std::vector<uint16_t>{300, 299, 320, 299, 319, 320}));
    // The floor: (321, next, previous) over the skirt 301 .. 320.
    EXPECT_EQ((std::vector<uint16_t>(indices.end() - 60, indices.end() - 54)),
              (std::vector<uint16_t>{321, 302, 301, 321, 303, 302}));
    EXPECT_EQ((std::vector<uint16_t>(indices.end() - 3, indices.end())), (std::vector<uint16_t>{321, 301, 320}));
    // Every index in range, every vertex used, and the dome closed: every edge shared by two triangles.
    std::set<uint16_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.size(), size_t(SKYDOME_VERTICES));
    EXPECT_EQ(*used.rbegin(), SKYDOME_VERTICES - 1);
    std::multiset<std::pair<uint16_t, uint16_t>> edges;
    for (int t = 0; t < SKYDOME_TRIANGLES; t++) {
        for (int k = 0; k < 3; k++) {
            uint16_t a = indices[3 * t + k], b = indices[3 * t + (k + 1) % 3];
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    }
    for (const auto& e : edges) {
        EXPECT_EQ(edges.count(e), 2u) << e.first << "-" << e.second;
    }
}

TEST_F(SkyDomeGeometry, ColoursFollowTheUpperAndLowerRules) {
    SkyDome_SetColours(dome, BLUE, RED, GREEN, GREY, BLUE);   // c5, zenith, c2, c3, c4
    const float a = dome->angle;
    struct Case {
        float elevation, f;
        uint32_t expected;
    } cases[] = {
        {a, 0.0f, 0x00FF00},                          // at the dome angle, away side: c2
        {a, 1.0f, 0x7F7F7F},                          // at the dome angle, near side: c3
        {a / 2.0f, 0.0f, 0x0000FF},                   // at half the angle: c4 (= c5 here)
        {0.0f, 0.5f, 0x0000FF},                       // the horizon: c4/c5
        {MATH_PI_F / 2.0f, 0.0f, 0xFF0000},           // the top of the upper blend: the zenith colour
        {(MATH_PI_F / 2.0f + a) / 2.0f, 0.0f, 0x7F7F00},  // half way between zenith and c2
        {a * 0.75f, 0.0f, 0x007F7F},                  // half way between c2 and c4
    };
    for (const Case& c : cases) {
        const uint32_t got = SkyDome_RingColour(dome, c.elevation, c.f);
        for (int shift : {16, 8, 0}) {
            EXPECT_NEAR(int(SkyChannel(got, shift)), int(SkyChannel(c.expected, shift)), 1)
                << "e=" << c.elevation << " f=" << c.f << std::hex << " got " << got;
        }
    }
    Build();
    EXPECT_EQ(vertices[0].colour, 0xFF0000u);   // the zenith vertex
    // The horizon ring, i = 0 (f = 1) and i = 10 (f = 0): c5 and c4.
    EXPECT_EQ(vertices[1 + 14 * SKYDOME_RING_VERTICES].colour, 0x0000FFu);
    EXPECT_EQ(vertices[1 + 14 * SKYDOME_RING_VERTICES + 10].colour, 0x0000FFu);
}

TEST_F(SkyDomeGeometry, AtAQuarterTurnTheWholeDomeUsesTheLowerRule) {
    SkyDome_SetColours(dome, BLUE, RED, GREEN, GREEN, BLUE);
    SkyDome_SetAngle(dome, MATH_PI_F / 2.0f);
    Build();
    for (int v = 1; v < SKYDOME_VERTICES; v++) {
        // No ring takes the zenith colour: red stays 0.
        EXPECT_EQ(SkyChannel(vertices[v].colour, 16), 0u) << v;
    }
    // 84 degrees: d = 84/45 - 1, green and blue mixed; 42 degrees and below: c4.
    EXPECT_EQ(vertices[1 + 7 * SKYDOME_RING_VERTICES].colour, 0x0000FFu);
    EXPECT_GT(SkyChannel(vertices[1].colour, 8), 200u);
}

TEST_F(SkyDomeGeometry, ChannelsAreClampedAndTheSideFactorRunsAroundTheRing) {
    const float bright[3] = {2.0f, -1.0f, 0.5f};
    SkyDome_SetColours(dome, bright, bright, bright, bright, bright);
    Build();
    for (const SkyDomeVertex& v : vertices) {
        EXPECT_EQ(v.colour, 0xFF007Fu);
    }
    // c3 toward azimuth 0, c2 toward azimuth pi, a mix between.
    SkyDome_SetColours(dome, GREEN, GREEN, RED, BLUE, GREEN);
    Build();
    const SkyDomeVertex* ring = &vertices[1 + 11 * SKYDOME_RING_VERTICES];   // 18 degrees, above pi/8
    EXPECT_GT(SkyChannel(ring[0].colour, 0), SkyChannel(ring[0].colour, 16));
    EXPECT_GT(SkyChannel(ring[10].colour, 16), SkyChannel(ring[10].colour, 0));
    EXPECT_EQ(ring[5].colour, ring[15].colour);
}

TEST(SkyDomeSun, TheTurnFollowsTheSunAndIsZeroWithoutOne) {
    EXPECT_EQ(SkyDome_TurnAngle(nullptr), 0.0f);
    const Vec3 north{0.0f, 1.0f, 0.3f};
    const Vec3 east{1.0f, 0.0f, 0.0f};
    EXPECT_NEAR(SkyDome_TurnAngle(&north), MATH_PI_F / 2.0f, 1e-6);
    EXPECT_NEAR(SkyDome_TurnAngle(&east), MATH_PI_F, 1e-6);
    SkyDome_SetSunDirection(&east);
    EXPECT_EQ(SkyDome_GetSunDirection(), &east);
    SkyDome_SetSunDirection(nullptr);
    EXPECT_EQ(SkyDome_GetSunDirection(), nullptr);
}

// A drawn dome, looked at from below straight up at the zenith (a quarter
// turn of view), probed pixel by pixel.
constexpr int SKY_SIZE = 32;

class SkyDomeDraw : public DisplayTest {
protected:
    SkyDome* dome = nullptr;
    void SetUp() override {
        DisplayTest::SetUp();
        SetDirect3DMode(SKY_SIZE, SKY_SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        dome = SkyDome_Create();
        ASSERT_NE(dome->vertexBuffer, nullptr);
        ASSERT_NE(dome->indexBuffer, nullptr);
    }
    void TearDown() override {
        SkyDome_Delete(dome);
        DisplayTest::TearDown();
    }
    // The camera at the dome's centre looking straight up (right +x, down +y
    // on the screen, a right angle of view), set on the device as the
    // renderer's contexts set it: rotation-only view, y flipped by the projection.
    std::vector<uint32_t> Frame(bool down = false) {
        Display_SetClearColour(0, 0, 0);
        Display_SwapBuffers();
        Display_Clear();
        GfxViewport viewport{0, 0, SKY_SIZE, SKY_SIZE, 0.0f, 1.0f};
        Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
        GfxMatrix view{};
        for (int i = 0; i < 4; i++) view.m[i][i] = 1.0f;
        if (down) view.m[1][1] = view.m[2][2] = -1.0f;   // half a turn about x: straight down
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_VIEW, &view);
        const float nearPlane = 0.4096f, farPlane = 1000.0f, q = farPlane / (farPlane - nearPlane);
        GfxMatrix projection{};
        projection.m[0][0] = 1.0f;
        projection.m[1][1] = -1.0f;
        projection.m[2][2] = q;
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -q * nearPlane;
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_PROJECTION, &projection);
        SkyDome_Draw(dome);
        return PresentAndSnapshot(SKY_SIZE, SKY_SIZE);
    }
    static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* where) {
        for (int shift : {16, 8, 0}) {
            EXPECT_NEAR(int(SkyChannel(got, shift)), int(SkyChannel(want, shift)), tolerance)
                << where << std::hex << " got " << got << " want " << want;
        }
    }
};

TEST_F(SkyDomeDraw, SixEqualColoursGiveAUniformSky) {
    const float colour[3] = {0.25f, 0.5f, 0.75f};
    SkyDome_SetColours(dome, colour, colour, colour, colour, colour);
    const std::vector<uint32_t> pixels = Frame();
    for (size_t i = 0; i < pixels.size(); i++) {
        ExpectNear(pixels[i], 0x3F7FBF, 3, "pixel");
    }
}

// Straight down (as through a hole in the ground) the view meets the skirt and the floor
// in the horizon's colours, never the frame's black clear colour.
TEST_F(SkyDomeDraw, LookingStraightDownShowsTheLowerSky) {
    const float lower[3] = {0.25f, 0.5f, 0.75f};
    SkyDome_SetColours(dome, lower, RED, GREEN, GREEN, lower);
    const std::vector<uint32_t> pixels = Frame(true);
    for (size_t i = 0; i < pixels.size(); i++) {
        ExpectNear(pixels[i], 0x3F7FBF, 3, "pixel");
    }
}

TEST_F(SkyDomeDraw, AtAQuarterTurnTheLowerRuleHoldsAwayFromTheZenith) {
    SkyDome_SetColours(dome, GREEN, RED, GREEN, GREEN, GREEN);
    std::vector<uint32_t> pixels = Frame();
    // The corner looks 35 degrees up: under the default angle the zenith red is mixed in.
    EXPECT_GT(SkyChannel(pixels[0], 16), 0x20u);
    SkyDome_SetAngle(dome, MATH_PI_F / 2.0f);
    SkyDome_SetColours(dome, GREEN, RED, GREEN, GREEN, GREEN);
    pixels = Frame();
    ExpectNear(pixels[0], 0x00FF00, 3, "corner");
    ExpectNear(pixels[SKY_SIZE - 1], 0x00FF00, 3, "corner");
    // Only the cap around the zenith vertex blends toward red.
    EXPECT_GT(SkyChannel(pixels[SKY_SIZE / 2 * SKY_SIZE + SKY_SIZE / 2], 16), 0x80u);
}

TEST_F(SkyDomeDraw, ALostAndRestoredDeviceGivesTheSameImage) {
    SkyDome_SetColours(dome, BLUE, RED, GREEN, GREY, BLUE);
    const std::vector<uint32_t> before = Frame();
    ASSERT_NE(before[0], 0u);   // the dome was drawn
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 1);
    EXPECT_EQ(dome->vertexBuffer, nullptr);
    EXPECT_EQ(dome->indexBuffer, nullptr);
    SkyDome_Draw(dome);   // nothing to draw with, and no fault
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 0);
    ASSERT_NE(dome->vertexBuffer, nullptr);
    ASSERT_NE(dome->indexBuffer, nullptr);
    const std::vector<uint32_t> after = Frame();
    EXPECT_EQ(before, after);
}

TEST_F(SkyDomeDraw, EveryLiveDomeIsRestoredAndDeletingOneKeepsTheOther) {
    SkyDome* second = SkyDome_Create();
    ASSERT_NE(second->vertexBuffer, nullptr);
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 1);
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 0);
    EXPECT_NE(dome->vertexBuffer, nullptr);
    EXPECT_NE(second->vertexBuffer, nullptr);
    SkyDome_Delete(second);
    const float colour[3] = {1.0f, 1.0f, 1.0f};
    SkyDome_SetColours(dome, colour, colour, colour, colour, colour);
    EXPECT_EQ(Frame()[0], 0xFFFFFFu);
}

// A level's sky makes the first dome and its end deletes the last: level
// after level, the domes' device callbacks never run the device layer's
// pool out, and a dome made after many such levels is still restored with
// a lost device.
TEST_F(SkyDomeDraw, DomesMadeAndDeletedLevelAfterLevelKeepTheirDeviceCallbacks) {
    for (int level = 0; level < 40; level++) {
        SkyDome_Delete(dome);
        dome = nullptr;
        try {
            dome = SkyDome_Create();
        } catch (const tv::FatalCaught& fatal) {
            FAIL() << "level " << level << ": " << fatal.text;
        }
    }
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 1);
    EXPECT_EQ(dome->vertexBuffer, nullptr);
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 0);
    EXPECT_NE(dome->vertexBuffer, nullptr);
    EXPECT_NE(dome->indexBuffer, nullptr);
}

}  // namespace
