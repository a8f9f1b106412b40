// tessavoor-tool makeolm and lightmaps, run as separate programs in a game
// folder with the sample materials and the building level.
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolLightmapsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/building", "levels/building",
                              std::filesystem::copy_options::recursive);
    }
    static constexpr const char* kLevel = "lightmaps levels/building/objects.qsc --package building";
};

TEST_F(ToolLightmapsTest, TheBuildingSampleLoadsTheHouseFromItsArchive) {
    tv::ToolRun run = tv::RunTool(std::string(kLevel) + " --mission levels/building");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "item 0002_0000_1.olm file 256\nitems 1\ntexels 256\nblank 0\n");
}

TEST_F(ToolLightmapsTest, WithoutLightmapsTheHouseGetsAWhiteSet) {
    tv::ToolRun run = tv::RunTool(kLevel);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "item 0002_0000_1.olm blank 256\nitems 1\ntexels 256\nblank 256\n");
}

TEST_F(ToolLightmapsTest, MadeFilesAreFoundInTheLightmapFolderAndMatchTheSample) {
    std::filesystem::create_directories("lightmaps");
    tv::ToolRun make = tv::RunTool("makeolm house 2 --gradient --package building lightmaps");
    ASSERT_EQ(make.status, 0) << make.err;
    EXPECT_EQ(make.out, "wrote 0002_0000_1.olm 1 lightmaps 1136 bytes\n");
    EXPECT_EQ(tv::ReadWholeFile("lightmaps/0002_0000_1.olm"),
              tv::ReadWholeFile("levels/building/lightmaps/0002_0000_1.olm"));
    tv::ToolRun run = tv::RunTool(kLevel);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "item 0002_0000_1.olm file 256\nitems 1\ntexels 256\nblank 0\n");
    // The count and the colour go into the name and the texels.
    make = tv::RunTool("makeolm house 2 --count 7 --colour 102030 --package building lightmaps");
    ASSERT_EQ(make.status, 0) << make.err;
    const std::string red = tv::ReadWholeFile("lightmaps/0002_0007_1.olm");
    ASSERT_EQ(red.size(), 1136u);
    EXPECT_EQ(red.substr(red.size() - 4), std::string("\x30\x20\x10\xFF", 4));
}

TEST_F(ToolLightmapsTest, BadArgumentsAreRefused) {
    struct Case {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"makeolm house 2", "usage: tessavoor-tool makeolm"},
        {"makeolm house x lightmaps --package building", "bad level id 'x'"},
        {"makeolm house 2 --colour red lightmaps --package building", "bad colour 'red'"},
        {"makeolm house 2 --count -1 lightmaps --package building", "bad count '-1'"},
        {"makeolm nothing 2 --package building lightmaps", "no model 'nothing'"},
        {"makeolm backdrop 2 --package building lightmaps", "model 'backdrop' has no lightmapped level"},
        {"makeolm house 2 --package building missing/folder", "cannot write 'missing/folder/0002_0000_1.olm'"},
        {"lightmaps", "usage: tessavoor-tool lightmaps"},
        {"lightmaps levels/building/objects.qsc --bogus", "unknown option '--bogus'"},
        {"lightmaps missing.qsc", "Couldn't load object file: missing.qsc"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

}  // namespace
