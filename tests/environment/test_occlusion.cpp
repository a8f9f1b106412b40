// Occlusion coverage: the mask tables, filling and testing rectangles, and
// cubes hidden behind the faces of nearer cubes.
#include "../world/cubeworld_test.h"
#include "environment/occlusion.h"
#include "render/renderobjects.h"
#include "world/cameracube.h"

namespace {

// Grid scales for the camera below: x 32 / 1.2 per unit of X / Z, y 24 / (0.75 x 1.2).
constexpr double OCCLUSIONTEST_SX = 32.0 / 1.2, OCCLUSIONTEST_SY = 24.0 / (0.75 * 1.2);

// A camera-space point at depth 1 that projects into the middle of grid cell (column, row).
Vec3 OcclusionTest_Cell(double column, double row) {
    return Vec3{float((column + 0.5 - 32.0) / OCCLUSIONTEST_SX), float((row + 0.5 - 24.0) / OCCLUSIONTEST_SY), 1.0f};
}

int OcclusionTest_Count() {
    int n = 0;
    for (int r = 0; r < OCCLUSION_ROWS; r++) {
        for (int c = 0; c < OCCLUSION_COLUMNS; c++) n += Occlusion_IsSet(c, r);
    }
    return n;
}

}  // namespace

class OcclusionTest : public WorldTest {
protected:
    // The render modules (occlusion drawing, camera cubes) come with the
    // engine's types, which come with the devices.
    OcclusionTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        WorldTest::SetUp();
        RenderCameraState* camera = Render_GetCamera();
        saved = *camera;
        for (int i = 0; i < 9; i++) camera->matrix.m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
        camera->zoomX = 1.0f;
        camera->zoomY = 0.75f;
        Occlusion_BeginFrame();
    }
    void TearDown() override {
        *Render_GetCamera() = saved;
        WorldTest::TearDown();
    }
    // Projects four corners to the cells and fills their quad.
    void Fill(const int cells[4][2]) {
        for (int k = 0; k < 4; k++) Occlusion_ProjectCorner(k, OcclusionTest_Cell(cells[k][0], cells[k][1]));
        Occlusion_FillQuad(0, 1, 2, 3);
    }
    RenderCameraState saved{};
};

TEST_F(OcclusionTest, MasksFollowThePermutationTables) {
    const uint8_t first[8][6] = {{0, 1, 2, 3, 4, 5}, {3, 2, 0, 1, 4, 5}, {1, 0, 3, 2, 4, 5}, {2, 3, 1, 0, 4, 5},
                                 {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5}, {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
    const uint8_t second[8][6] = {{0, 1, 2, 3, 4, 5}, {2, 3, 1, 0, 4, 5}, {1, 0, 3, 2, 4, 5}, {3, 2, 0, 1, 4, 5},
                                  {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5}, {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
    for (int o = 0; o < 8; o++) {
        for (uint32_t mask = 0; mask < 64; mask++) {
            uint8_t a = 0, b = 0;
            for (int k = 0; k < 6; k++) {
                if (mask & (1u << k)) a |= uint8_t(1u << first[o][k]), b |= uint8_t(1u << second[o][k]);
            }
            EXPECT_EQ(Occlusion_FirstMask(o, mask), a) << o << " " << mask;
            EXPECT_EQ(Occlusion_SecondMask(o, mask), b) << o << " " << mask;
        }
    }
    // Octants 1 and 3 are where the two tables differ.
    EXPECT_EQ(Occlusion_FirstMask(1, 1), 1u << 3);
    EXPECT_EQ(Occlusion_SecondMask(1, 1), 1u << 2);
    struct {
        uint32_t faces;
        uint8_t corners;
    } corners[] = {{1u << 0, 0x55}, {1u << 1, 0xAA}, {1u << 2, 0x33}, {1u << 3, 0xCC},
                   {1u << 4, 0x0F}, {1u << 5, 0xF0}, {0x3F, 0xFF},     {0, 0}};
    for (const auto& c : corners) EXPECT_EQ(Occlusion_FaceCorners(c.faces), c.corners) << c.faces;
}

TEST_F(OcclusionTest, QuadSetsItsInnerRectangleAndASliverNothing) {
    const int sliver[4][2] = {{10, 5}, {20, 30}, {20, 10}, {30, 40}};
    Fill(sliver);
    EXPECT_EQ(OcclusionTest_Count(), 0);
    // A quad at a slant: columns 10, 12, 28, 30 and rows 8, 9, 20, 22 give [12, 28) x [9, 20).
    const int slanted[4][2] = {{10, 9}, {28, 8}, {12, 22}, {30, 20}};
    Fill(slanted);
    EXPECT_EQ(OcclusionTest_Count(), 16 * 11);
    EXPECT_EQ(Occlusion_IsSet(12, 9), 1);
    EXPECT_EQ(Occlusion_IsSet(27, 19), 1);
    EXPECT_EQ(Occlusion_IsSet(28, 9), 0);
    EXPECT_EQ(Occlusion_IsSet(12, 20), 0);
    EXPECT_EQ(Occlusion_IsRectVisible(12, 28, 9, 20), 0);
    EXPECT_EQ(Occlusion_IsRectVisible(12, 29, 9, 20), 1);
    EXPECT_EQ(Occlusion_IsRectVisible(20, 20, 0, 48), 0);  // empty: hidden
    // Across the word boundary and clamped to the grid.
    const int wide[4][2] = {{-10, -5}, {70, -5}, {-10, 2}, {70, 2}};
    Fill(wide);
    for (int c = 0; c < OCCLUSION_COLUMNS; c++) EXPECT_EQ(Occlusion_IsSet(c, 1), 1) << c;
    Occlusion_BeginFrame();
    EXPECT_EQ(OcclusionTest_Count(), 0);
}

TEST_F(OcclusionTest, OffGridCentreIsTestedByItsRectangle) {
    // Depth 10000 at level 20: the rectangle reaches about 3.3 columns each side;
    // the centre lies left of the grid.
    const float z = 10000.0f;
    Vec3 centre{float((-1.5 - 32.0) / OCCLUSIONTEST_SX * z), 0.0f, z};
    EXPECT_EQ(Occlusion_TestCube(20, 0, 0, centre), 1);
    const int all[4][2] = {{-10, -10}, {100, -10}, {-10, 100}, {100, 100}};
    Fill(all);
    EXPECT_EQ(Occlusion_TestCube(20, 0, 0, centre), 0);
    // Too near to test: seen whatever is set.
    EXPECT_EQ(Occlusion_TestCube(20, 0, 0, Vec3{0.0f, 0.0f, 3.0f}), 1);
}

TEST_F(OcclusionTest, CubeBehindANearCubesFaceIsHidden) {
    // Level 12: half size 2^18. The near cube's -z face faces the camera.
    Vec3 near{0.0f, 0.0f, 1.0e6f}, far{0.0f, 0.0f, 4.0e6f}, aside{3.0e6f, 0.0f, 4.0e6f};
    EXPECT_EQ(Occlusion_TestCube(12, 0, 1u << 4, near), 1);
    EXPECT_EQ(Occlusion_IsSet(32, 24), 1);
    EXPECT_GT(OcclusionTest_Count(), 100);
    EXPECT_EQ(Occlusion_TestCube(12, 0, 0, far), 0);
    EXPECT_EQ(Occlusion_TestCube(12, 0, 0, aside), 1);
    // Above depth 10 the bottom face does not count: nothing more is set.
    Occlusion_BeginFrame();
    EXPECT_EQ(Occlusion_TestCube(9, 0, 1u << 4, Vec3{0.0f, 0.0f, 1.0e8f}), 1);
    EXPECT_EQ(OcclusionTest_Count(), 0);
}

TEST_F(OcclusionTest, TheWorldDrawClearsTheCoverage) {
    const int all[4][2] = {{-10, -10}, {100, -10}, {-10, 100}, {100, 100}};
    Fill(all);
    ASSERT_EQ(OcclusionTest_Count(), OCCLUSION_COLUMNS * OCCLUSION_ROWS);
    Viewport_DrawWorld(world, 0, nullptr);
    EXPECT_EQ(OcclusionTest_Count(), 0);
}
