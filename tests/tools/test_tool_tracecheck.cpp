// Traces over the sample levels as the game makes them against the
// exhaustive answer (every terrain cell and every tree in a segment's box,
// nothing culled): tessavoor-tool world --check-traces, run as a separate
// program in a game folder with the sample materials and levels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolTraceCheckTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        for (const char* level : {"world", "terrain", "water", "forest"}) {
            std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/" + level, std::string("levels/") + level,
                                  std::filesystem::copy_options::recursive);
        }
    }
};

// Random segments over each level (half straight down, half 5-50 m shots in
// any direction): every answer the same, and enough of them hits that the
// culled cells and skipped trees are the ones that mattered.
TEST_F(ToolTraceCheckTest, CulledTracesAnswerAsTheExhaustiveOnesOnEverySampleLevel) {
    struct Case {
        const char* level;
        const char* setup;
        const char* box;  // N,SEED,X0,Y0,X1,Y1,Z0,Z1
        int minimumHits;
    } cases[] = {
        // The slab, box, lamp post and glass wall around 100000 units.
        {"world", "--package world", "3000,3,20000,20000,180000,180000,90000,120000", 100},
        // 400 m of height field in two maps: most shots start above it and many end below.
        {"terrain", "--mission levels/terrain", "3000,1,-819200,-819200,819200,819200,-100000,600000", 1000},
        // Shots skimming the same height field (heights up to 90000 units), where the row walk
        // jumps the blocks of rows the segment runs above and tests the cells it comes near.
        {"terrain", "--mission levels/terrain", "3000,5,-819200,-819200,819200,819200,0,120000", 1000},
        // The pond over its height field.
        {"water", "--mission levels/water", "3000,2,-409600,-409600,409600,409600,-100000,300000", 1000},
        // Shots starting under the pond's surface (z -4096, 30 m square), up through it or down to the ground.
        {"water", "--mission levels/water", "3000,6,-60000,-60000,60000,60000,-40000,-4100", 1000},
        // The trees stand at 2048000; the straight-down traces reach the forest's filed sphere.
        {"forest", "--package forest --mission levels/forest",
         "3000,4,-204800,-204800,204800,204800,-100000,2090000", 10},
        // Shots among the trees, which test a tree's box before posing it.
        {"forest", "--package forest --mission levels/forest",
         "3000,9,-204800,-204800,204800,204800,2040000,2090000", 100},
        // Shots from the trunks' height (the lowest 4 m) and from the crowns' (3 m to 9 m).
        {"forest", "--package forest --mission levels/forest",
         "3000,22,-204800,-204800,204800,204800,2048000,2064384", 100},
        {"forest", "--package forest --mission levels/forest",
         "3000,23,-204800,-204800,204800,204800,2060288,2084864", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        tv::ToolRun run = tv::RunTool(std::string("world levels/") + c.level + "/objects.qsc " + c.setup +
                                      " --check-traces " + c.box);
        ASSERT_EQ(run.status, 0) << run.err;
        const size_t at = run.out.find("check-traces 3000 hits ");
        ASSERT_NE(at, std::string::npos) << run.out;
        int hits = -1, differ = -1;
        ASSERT_EQ(std::sscanf(run.out.c_str() + at, "check-traces 3000 hits %d differ %d", &hits, &differ), 2);
        EXPECT_EQ(differ, 0) << run.out;
        EXPECT_GE(hits, c.minimumHits);
        EXPECT_EQ(run.out.find("\ndiffer "), std::string::npos) << run.out;
    }
}

// A malformed box is refused with the form it wants.
TEST_F(ToolTraceCheckTest, ABadBoxIsRefused) {
    for (const char* box : {"10,1,0,0,1,1,0", "0,1,0,0,1,1,0,1", "10,1,5,0,1,1,0,1", "10,1,0,0,1,1,2,1"}) {
        tv::ToolRun run = tv::RunTool(std::string("world levels/world/objects.qsc --check-traces ") + box);
        EXPECT_EQ(run.status, 2) << box;
        EXPECT_NE(run.err.find("--check-traces needs N,SEED,X0,Y0,X1,Y1,Z0,Z1"), std::string::npos) << run.err;
    }
}

}  // namespace
