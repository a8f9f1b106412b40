// tessavoor-tool bsp, run as a separate program in a game folder with the
// sample materials and the world package's level.
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

// Builds a BSP tree from the level's object list, then checks that the output is repeatable, that
// traces through the tree give exact hits, and that bad input is refused. SetUp copies the level
// anew for each test, so a test that reads a generated tree has to generate it first. The tests
// judge the tool by its exit status, its two output streams and the files it writes.
class ToolBspTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/world", "levels/world",
                              std::filesystem::copy_options::recursive);
    }
    // Ends in a space because each caller appends the output file's name.
    static constexpr const char* kGenerate =
        "bsp levels/world/objects.qsc --package world --box 50000,50000,50000,160000,160000,160000 ";
};

// The printed counts are "nodes N", "vertices V" and "depth D", all positive.
void ToolBspTest_ExpectCounts(const std::string& out) {
    std::istringstream lines(out);
    const char* names[] = {"nodes", "vertices", "depth"};
    for (const char* name : names) {
        std::string word;
        // A missing or unreadable number leaves zero here, so a short printout fails both checks
        // below.
        long value = 0;
        lines >> word >> value;
        EXPECT_EQ(word, name) << out;
        EXPECT_GT(value, 0) << out;
    }
}

TEST_F(ToolBspTest, GeneratesTheSameFileEachTimeAndRewritesItByteForByte) {
    tv::ToolRun first = tv::RunTool(std::string(kGenerate) + "one.bsp");
    ASSERT_EQ(first.status, 0) << first.err;
    ToolBspTest_ExpectCounts(first.out);
    // Only the output name differs from the first run, and the printed counts must not depend on
    // it.
    tv::ToolRun second = tv::RunTool(std::string(kGenerate) + "two.bsp");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    std::string bytes = tv::ReadWholeFile("one.bsp");
    EXPECT_EQ(tv::ReadWholeFile("two.bsp"), bytes);
    tv::ToolRun rewrite = tv::RunTool("bsp one.bsp --write three.bsp");
    ASSERT_EQ(rewrite.status, 0) << rewrite.err;
    EXPECT_EQ(tv::ReadWholeFile("three.bsp"), bytes);
}

TEST_F(ToolBspTest, TracesHitTheBoxAndTheSlabLikeTheWorld) {
    ASSERT_EQ(tv::RunTool(std::string(kGenerate) + "world.bsp").status, 0);
    // One option may carry several segments of six numbers. The vertical ray over the box starts
    // at 120000 and meets its top at 105120, about 14880 along. The second option goes down onto
    // the slab's top at 101024, then up from 90000 to its underside at 98976, where the normal
    // points down. The last ray lies outside the 160000 limit.
    tv::ToolRun run = tv::RunTool(
        "bsp world.bsp --trace 100300,100700,120000,100300,100700,90000 "
        "--trace 93000,91000,120000,93000,91000,90000,93000,91000,90000,93000,91000,120000 "
        "--trace 300000,300000,120000,300000,300000,90000");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "hit 100300 100700 105120 0 0 1 14879.999756813049\n"
              "hit 93000 91000 101024 0 0 1 18975.999355316162\n"
              "hit 93000 91000 98976 0 0 -1 8975.9999513626099\n"
              "no hit\n");
}

TEST_F(ToolBspTest, RefusesBadArgumentsAndFiles) {
    // A copy of the sample cut short, and one whose container has another form.
    const std::string bsp = tv::ReadWholeFile("levels/world/world.bsp");
    // Guarantees that the cut below really shortens the file.
    ASSERT_GT(bsp.size(), 100u);
    tv::WriteWholeFile("short.bsp", bsp.substr(0, 100));
    std::string otherForm = bsp;
    // Overwrites four bytes in place, so the length still agrees and only the form differs.
    otherForm.replace(16, 4, "XBSP");
    tv::WriteWholeFile("other.bsp", otherForm);
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"bsp levels/world/objects.qsc --box 1,2,3 out.bsp", 2, "--box needs"},
        {"bsp world.bsp --trace 1,2,3,4,5", 2, "--trace needs"},
        {"bsp levels/world/objects.qsc --package ../world --box 0,0,0,1,1,1 out.bsp", 2, "--package needs"},
        {"bsp levels/world/objects.qsc --package world --box 0,0,0,1,1,1 out.bsp", 1, "no tree made"},
        // The reader's reason follows the refusal.
        {"bsp levels/world/objects.qsc --trace 0,0,0,1,1,1", 1, "is no BSP file: not a container file"},
        {"bsp missing.bsp --trace 0,0,0,1,1,1", 1, "is no BSP file: no such file"},
        {"bsp short.bsp --trace 0,0,0,1,1,1", 1, "is no BSP file: container longer than the file"},
        {"bsp other.bsp --trace 0,0,0,1,1,1", 1, "is no BSP file: a container of another form than BSPC"},
    };
    // Status 2 marks bad arguments, status 1 input that could not be used. No world.bsp exists in
    // this folder, so its case also shows that five trace numbers are refused before the file is
    // opened.
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
}

}  // namespace
