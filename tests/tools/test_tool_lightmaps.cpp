// tessavoor-tool makeolm and lightmaps, run as separate programs in a game
// folder with the sample materials and the building level.
#include <filesystem>
#include <cstdint>
#include <string>

#include "tool_run.h"

namespace {

// Every test starts in its own temporary folder holding just the material file and the building
// level, so the tool finds a top-level lightmaps folder only in a test that makes one.
class ToolLightmapsTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        // The copy has to be recursive: the level's own .olm file sits in a lightmaps subfolder,
        // which a plain directory copy would leave behind.
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/building", "levels/building",
                              std::filesystem::copy_options::recursive);
    }
    // The mission option is left out here on purpose. A test appends it to get the level's own
    // lightmaps; without it the result depends on what the working folder holds.
    static constexpr const char* kLevel = "lightmaps levels/building/objects.qsc --package building";
};

TEST_F(ToolLightmapsTest, TheBuildingSampleLoadsTheHouseFromItsArchive) {
    tv::ToolRun run = tv::RunTool(std::string(kLevel) + " --mission levels/building");
    ASSERT_EQ(run.status, 0) << run.err;
    // The texels and blank lines both count texels, not items: one item of 256 texels gives blank
    // 0 when read from a file and blank 256 when filled in white.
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
    // The comparison covers the whole file, date words included, so it holds only while makeolm
    // writes the same date on every run.
    EXPECT_EQ(tv::ReadWholeFile("lightmaps/0002_0000_1.olm"),
              tv::ReadWholeFile("levels/building/lightmaps/0002_0000_1.olm"));
    // This is the command that gave a blank set in the test above; the file just made in the
    // lightmaps folder is the only difference.
    tv::ToolRun run = tv::RunTool(kLevel);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "item 0002_0000_1.olm file 256\nitems 1\ntexels 256\nblank 0\n");
    // The count and the colour go into the name and the texels.
    make = tv::RunTool("makeolm house 2 --count 7 --colour 102030 --package building lightmaps");
    ASSERT_EQ(make.status, 0) << make.err;
    const std::string red = tv::ReadWholeFile("lightmaps/0002_0007_1.olm");
    ASSERT_EQ(red.size(), 1136u);
    // The last texel is stored blue first: colour 102030 is red 10, green 20, blue 30, and comes
    // out as 30 20 10 followed by FF.
    EXPECT_EQ(red.substr(red.size() - 4), std::string("\x30\x20\x10\xFF", 4));
}

// The output folder is made when missing, and the file carries a real date: month 1 to 12,
// day 1 to 31 (the mesh's date words are zero: a copy of them dated the file month 0, day 0).
TEST_F(ToolLightmapsTest, MakeOlmCreatesItsFolderAndDatesTheFileProperly) {
    tv::ToolRun make = tv::RunTool("makeolm house 2 --package building new/lightmaps");
    ASSERT_EQ(make.status, 0) << make.err;
    const std::string file = tv::ReadWholeFile("new/lightmaps/0002_0000_1.olm");
    // Guards the reads below: word(i) starts at byte 8 + 4 * i and does no bounds check of its
    // own.
    ASSERT_GE(file.size(), size_t(8 + 7 * 4));
    // Builds a little-endian 32-bit value byte by byte, so neither the host's byte order nor
    // alignment matters; word(1) takes bytes 12 to 15.
    auto word = [&](size_t i) {
        const unsigned char* at = reinterpret_cast<const unsigned char*>(file.data()) + 8 + 4 * i;
        return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
    };
    EXPECT_GE(word(0), 2000) << "year";
    EXPECT_GE(word(1), 1) << "month";
    EXPECT_LE(word(1), 12) << "month";
    EXPECT_GE(word(2), 1) << "day";
    EXPECT_LE(word(2), 31) << "day";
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
        {"makeolm house 2 --package building blocker/folder", "cannot create folder 'blocker/folder'"},
        {"lightmaps", "usage: tessavoor-tool lightmaps"},
        {"lightmaps levels/building/objects.qsc --bogus", "unknown option '--bogus'"},
        {"lightmaps missing.qsc", "Couldn't load object file: missing.qsc"},
    };
    // A plain file named blocker makes creating blocker/folder fail, so it must exist before the
    // loop reaches that case.
    tv::WriteWholeFile("blocker", "a file where a folder would go");
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

}  // namespace
