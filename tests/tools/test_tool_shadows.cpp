// The draw command's shadow scene (data/scenes/shadows.qsc) drawn from the
// sample game folder, against the same scene with the sun's shadow switch
// off: the cube's shadow darkens the slab by the strength, nothing else
// changes (the ground shadow and the fountain are drawn alike in both).
// A shadow volume written by hand in the file layout casts its shadow on a
// sunlit floor where the sun's rays through it meet the floor, and nowhere
// else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../render/model_files.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

constexpr int kSize = 128;

class ToolShadowScene : public TempDirTest {
protected:
    std::string lit, shadowed;

    // Draws a scene file (run from the sample game folder) and returns the image.
    std::string Draw(const std::string& scene, const std::string& name) {
        const std::string out = (dir / (name + ".tga")).string();
        const std::string command = "cd " + std::string(TV_SOURCE_DIR) + "/data && " + TV_TOOL_PATH + " draw " + scene +
                                    " " + out + " --size 128x128 > " + (dir / "err").string() + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << tv::ReadWholeFile("err");
        std::string image = tv::ReadWholeFile(name + ".tga");
        EXPECT_EQ(image.size(), 18u + kSize * kSize * 3);
        return image;
    }
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        const std::string source = std::string(TV_SOURCE_DIR) + "/data/scenes/shadows.qsc";
        shadowed = Draw("scenes/shadows.qsc", "shadowed");
        // The same scene with the sun's own shadow switch off.
        std::ifstream in(source);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string on = "Dirlight_Activate(0.6, -0.8, 0, 0.5, 1);";
        const size_t at = text.find(on);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, on.size(), "Dirlight_Activate(0.6, -0.8, 0, 0.5, 0);");
        const std::filesystem::path unlit = dir / "noshadow.qsc";
        std::ofstream(unlit) << text;
        lit = Draw(unlit.string(), "lit");
    }
    static int Channel(const std::string& image, int x, int y, int c) {
        return static_cast<uint8_t>(image[18 + (static_cast<size_t>(y) * kSize + x) * 3 + c]);
    }
};

TEST_F(ToolShadowScene, ShadowHalvesTheSlabAndLeavesTheRestAlone) {
    ASSERT_EQ(lit.size(), shadowed.size());
    int darkened = 0, leftOfCube = 0;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            bool same = true;
            for (int c = 0; c < 3; c++) {
                same = same && Channel(lit, x, y, c) == Channel(shadowed, x, y, c);
            }
            if (same) {
                continue;
            }
            // A shadowed pixel is the lit one multiplied by 0.5 (colour 64 of 128).
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(Channel(shadowed, x, y, c), Channel(lit, x, y, c) / 2, 1) << x << "," << y;
            }
            darkened++;
            leftOfCube += x < kSize / 2 ? 1 : 0;
        }
    }
    // The sun stands on the right: the shadow lies on the slab, left of the cube.
    EXPECT_GT(darkened, 50);
    EXPECT_GT(leftOfCube, darkened / 2);
    // The slab in the shadow and in the sun between it and the ground shadow, and the sky.
    const int shadowX = 30, shadowY = 120, sunX = 80, sunY = 120;
    EXPECT_NEAR(Channel(shadowed, shadowX, shadowY, 1), Channel(lit, shadowX, shadowY, 1) / 2, 1);
    EXPECT_EQ(Channel(shadowed, sunX, sunY, 1), Channel(lit, sunX, sunY, 1));
    EXPECT_GT(Channel(shadowed, sunX, sunY, 1), 40);
    EXPECT_EQ(Channel(shadowed, 2, 2, 0), 64);  // the clear colour's blue
}

// ---------------------------------------------------------------------------
// A volume written by hand

// The 1 m cube's volume in the file layout, made here without makemesh:
// vertex i is the corner at -2048 or +2048 by its bits (x 1, y 2, z 4); the
// twelve edges; each side's two faces clockwise seen from outside, with the
// side's outward normal and the mask of the edges each face uses.
std::string HandVolume() {
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 8; i++) {
        corners.push_back({i & 1 ? 2048.0f : -2048.0f, i & 2 ? 2048.0f : -2048.0f, i & 4 ? 2048.0f : -2048.0f});
    }
    const std::vector<std::array<uint32_t, 2>> edges = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                                        {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const struct Side {
        std::array<float, 3> normal;
        std::array<uint32_t, 3> first, second;
    } sides[] = {{{0, 0, -1}, {0, 1, 2}, {1, 3, 2}}, {{0, 0, 1}, {4, 6, 5}, {5, 6, 7}},
                 {{0, -1, 0}, {0, 4, 1}, {1, 4, 5}}, {{0, 1, 0}, {2, 3, 6}, {3, 7, 6}},
                 {{-1, 0, 0}, {0, 2, 4}, {2, 6, 4}}, {{1, 0, 0}, {1, 5, 3}, {3, 5, 7}}};
    std::vector<std::array<uint32_t, 4>> faces;
    std::vector<std::array<float, 3>> normals;
    for (const Side& side : sides) {
        for (const auto& f : {side.first, side.second}) {
            uint32_t mask = 0;
            for (size_t j = 0; j < edges.size(); j++) {
                auto uses = [&f](uint32_t v) { return f[0] == v || f[1] == v || f[2] == v; };
                mask |= uses(edges[j][0]) && uses(edges[j][1]) ? 1u << j : 0u;
            }
            faces.push_back({f[0], f[1], f[2], mask});
            normals.push_back(side.normal);
        }
    }
    return tv::ShadowImage({{0, 0, 0, 12, 8}}, faces, 8, 12, edges, normals, corners);
}

class ToolHandVolume : public TempDirTest {
protected:
    std::string image;

    // Packs the volume as package "hand" (a package of one shadow volume and
    // no textures) and draws the scene from the sample game folder: the
    // sample slab laid flat 8000 units below the camera, lit by a sun that
    // stands up, right and behind the camera, and the volume of a cube
    // floating at (0, 1500, 12000), cast 20000 units away from the sun.
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        tv::WriteWholeFile("hv.mef", HandVolume());
        tv::WriteWholeFile("hand.desc", "shadow hv\n");
        for (const char* command : {"makemtp hand.desc hand/hand.mtp",
                                    "pack --format ires hand/models/hand.res LOCAL:models/hv.mef=hv.mef",
                                    "pack --format ires hand/textures/hand.res LOCAL:hand.desc=hand.desc"}) {
            std::filesystem::create_directories("hand/models");
            std::filesystem::create_directories("hand/textures");
            tv::ToolRun run = tv::RunTool(command);
            ASSERT_EQ(run.status, 0) << command << ": " << run.err;
        }
        const std::string scene =
            "Display_SetClearColour(0, 0, 64);\n"
            "TransContext_Setup(0, 0, 0, 1.0);\n"
            "TransContext_SetActive();\n"
            "MTP_Load(\"sample\", \"LOCAL:levels/sample/\");\n"
            "MTP_Load(\"hand\", \"LOCAL:" + (dir / "hand").string() + "/\");\n"
            "InitModels();\n"
            "D3DMesh_SetInfrared(0);\n"
            "Light_Add(0.48, -0.8, -0.36, 1, 1, 1);\n"
            "Light_SetAmbient(0.2, 0.2, 0.2);\n"
            "ModelObj_Draw(\"slab0\", 0, 8000, 20000, 90, 0, 0, 1, 1, 1);\n"
            "Light_Remove(0);\n"
            "Dirlight_Activate(0.48, -0.8, -0.36, 0.5, 1);\n"
            "ShadowVolume_Draw(\"hv\", 0, 1500, 12000, 0, 0, 0, 20000);\n"
            "World_RunDrawSlots();\n";
        tv::WriteWholeFile("hand.qsc", scene);
        const std::string command = "cd " + std::string(TV_SOURCE_DIR) + "/data && " + TV_TOOL_PATH + " draw " +
                                    (dir / "hand.qsc").string() + " " + (dir / "out.tga").string() +
                                    " --size 128x128 > " + (dir / "err").string() + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile("err");
        image = tv::ReadWholeFile("out.tga");
        ASSERT_EQ(image.size(), 18u + kSize * kSize * 3);
    }
    // The pixel of a world point (camera at the origin looking along +z,
    // right +x, down +y; 90 degrees across, 4:3 pixels on a square display).
    int Green(double x, double y, double z) const {
        const int px = static_cast<int>(64.0 + 64.0 * x / z), py = static_cast<int>(64.0 + 64.0 * 4.0 / 3.0 * y / z);
        return static_cast<uint8_t>(image[18 + (static_cast<size_t>(py) * kSize + px) * 3 + 1]);
    }
};

TEST_F(ToolHandVolume, TheSunlitFloorIsShadowedWhereTheVolumeMeetsIt) {
    // The sun's rays through the cube's centre meet the floor (y = 8000) at
    // (-3900, 8000, 14925); the cube's shadow spans x -7177..-623 and z
    // 11955..17895 there. The floor right of it and behind it is in the sun.
    const int shadow = Green(-3900, 8000, 14925);
    const int right = Green(3900, 8000, 14925);
    const int behind = Green(-3900, 8000, 24000);
    EXPECT_GT(right, 60) << "the floor is lit";
    EXPECT_EQ(behind, right) << "the floor behind the shadow is lit";
    EXPECT_NEAR(shadow, right / 2, 1) << "the shadow halves the light (strength 0.5)";
    // The sky above the horizon keeps the clear colour.
    EXPECT_EQ(static_cast<uint8_t>(image[18 + (2 * kSize + 2) * 3]), 64);
}

}  // namespace
