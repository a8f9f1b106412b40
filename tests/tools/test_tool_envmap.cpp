// The sample envmap scene drawn by tessavoor-tool draw: a cube map of the
// sample models saved as six bitmaps, each showing its box.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/image.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Draws scenes that place models and capture their surroundings, then reads the saved cube faces
// back through the platform's own bitmap decoder. SetUp links the game's common and levels folders
// into the temporary folder, so model paths in the scenes resolve there while output stays out of
// the source tree. The second test feeds faulty calls through the same links and expects each to
// be reported with its reason.
class ToolEnvmapDraw : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        for (const char* folder : {"common", "levels"}) {
            std::filesystem::create_directory_symlink(std::string(TV_SOURCE_DIR) + "/data/" + folder, folder);
        }
    }
};

TEST_F(ToolEnvmapDraw, SampleSceneSavesSixFacesThatShowTheirBoxes) {
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/scenes/envmap.qsc", "envmap.qsc");
    tv::ToolRun run = tv::RunTool("draw envmap.qsc out.tga --size 128x128");
    ASSERT_EQ(run.status, 0) << run.err;
    for (int face = 0; face < 6; face++) {
        SCOPED_TRACE(face);
        std::string file = tv::ReadWholeFile("env_" + std::to_string(face) + ".bmp");
        // A 54-byte header and 64 * 64 * 3 bytes make 12342. Rows of 192 bytes are already a
        // multiple of four, so they carry no padding. The faces are 64 pixels wide although the
        // scene is drawn at 128.
        ASSERT_EQ(file.size(), 54u + 64 * 64 * 3);
        PlatImageInfo info{};
        char error[64];
        // The decoded buffer is the test's to release, with Plat_ImageFree once the last pixel has
        // been read.
        uint32_t* pixels =
            Plat_BmpDecode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &info, error, sizeof(error));
        ASSERT_NE(pixels, nullptr) << error;
        ASSERT_EQ(info.width, 64u);
        ASSERT_EQ(info.height, 64u);
        // The box 20000 units along the face's axis fills the middle; the
        // corners show the cleared background.
        EXPECT_NE(pixels[32 * 64 + 32] & 0xFFFFFFu, 0u);
        // Two pixels in from the corner. The mask drops the top byte, so only the colour is
        // compared.
        EXPECT_EQ(pixels[2 * 64 + 2] & 0xFFFFFFu, 0u);
        std::set<uint32_t> colours(pixels, pixels + 64 * 64);
        EXPECT_GE(colours.size(), 2u);
        Plat_ImageFree(pixels);
    }
    // The faces are numbered 0 to 5, so a seventh file would mean one capture too many.
    EXPECT_FALSE(std::filesystem::exists("env_6.bmp"));
}

TEST_F(ToolEnvmapDraw, BadCallsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"WorldObj_Place(0, \"nothing\", 0, 0, 0, 0, 0, 0, 1, 1, 1);\n", "WorldObj_Place in line 3: no such model"},
        {"WorldObj_Place(64, \"box0\", 0, 0, 0, 0, 0, 0, 1, 1, 1);\n", "object number out of range"},
        {"Envmap_Set(2, 8, 0, 0, 0);\n", "Envmap_Set in line 3: type 2 is neither"},
        {"Envmap_Set(1, 8);\n", "Envmap_Set takes 5 arguments, not 2, in line 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tv::WriteWholeFile("bad.qsc", std::string("MTP_Load(\"common\");\nMTP_Load(\"models\", \"LOCAL:levels/models/\");\n") +
                                          c.text);
        tv::ToolRun run = tv::RunTool("draw bad.qsc out.tga --size 16x16");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
