// tessavoor-tool maketile and tileterrain: a generated terrain loads through
// an OLELoader, answers the side of its plane, and its tile directories are
// written back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_test.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Runs each test in its own temporary directory, because the tool is given bare names such as gen
// and the tests read gen.bit by a relative path.
class TileToolTest : public ::testing::Test {
protected:
    std::filesystem::path oldDir;
    std::filesystem::path dir;
    void SetUp() override {
        oldDir = std::filesystem::current_path();
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/tv_tiletool_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
        // The target path is relative, so this has to come after the change of directory, while
        // the source is found through TV_SOURCE_DIR.
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    }
    void TearDown() override {
        // Step out before deleting, or the process would be left in a directory that no longer
        // exists.
        std::filesystem::current_path(oldDir);
        std::filesystem::remove_all(dir);
    }
};

TEST_F(TileToolTest, GeneratedTerrainLoadsAndWritesItsTilesBack) {
    for (const char* slope : {"", " --slope 0.5,0"}) {
        tv::ToolRun made = tv::RunTool(std::string("maketile gen --depth 6") + slope);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_NE(made.out.find("nodes 14\nleaves 2\n"), std::string::npos) << made.out;
        // Taken before the second tool run, which writes gen.bit again; the last check of the loop
        // compares against this copy.
        const std::string bitBefore = tv::ReadWholeFile("gen.bit");
        EXPECT_EQ(bitBefore.size(), 3072u) << "an empty directory";
        tv::ToolRun run = tv::RunTool("tileterrain gen --material 5000,-7000,1000 --material 5000,-7000,-1000 "
                                      "--material -90000,30000,20 --write-tiles");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("nodes 14\nleaves 2\nlightmap 0 64\n"), std::string::npos) << run.out;
        // The answers belong to the level plane: 1 for the points at z 1000 and 20, 0 for the one
        // at z -1000. The sloped pass checks the counts and the write-back.
        if (slope[0] == '\0') {
            EXPECT_NE(run.out.find("material 5000 -7000 1000 1\n"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("material 5000 -7000 -1000 0\n"), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("material -90000 30000 20 1\n"), std::string::npos) << run.out;
        }
        EXPECT_NE(run.out.find("written gen.bit\nwritten gen.hmp\n"), std::string::npos) << run.out;
        EXPECT_EQ(tv::ReadWholeFile("gen.bit"), bitBefore) << "written back as read";
    }
    tv::ToolRun missing = tv::RunTool("tileterrain nothere");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.err.find("not loaded"), std::string::npos) << missing.err;
}

}  // namespace
