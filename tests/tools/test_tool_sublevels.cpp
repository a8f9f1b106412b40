// Trees of sub-level files brought up by tessavoor-tool world: a tree as wide
// as it is deep loads whole as long as it nests no deeper than the sub-level
// limit, the level one deeper is refused with the nesting warning, and a file
// that names itself under any spelling of its name is refused once per
// spelling, without bringing the program down.
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

const char* const kSubLevelDeclare = "Task_DeclareParameters(\"SubLevel\", \"Sublevel filename\", \"String256\");\n";

std::string SubLevelLine(const std::string& file) { return "Task_New(-1, \"SubLevel\", \"part\", \"" + file + "\");\n"; }

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
    return n;
}

class ToolSubLevelTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    }

    // A level whose file names WIDTH sub-levels of tree/d1.qsc; each file
    // tree/dK.qsc holds one marker task and, above the last depth, WIDTH
    // sub-levels of the next file. A whole tree holds one marker per file run.
    static void WriteTree(int width, int depth) {
        std::string level = kSubLevelDeclare;
        for (int i = 0; i < width; i++) level += SubLevelLine("tree/d1.qsc");
        tv::WriteWholeFile("level/objects.qsc", level);
        for (int k = 1; k <= depth; k++) {
            std::string file = std::string(kSubLevelDeclare) + "Task_New(-1, \"Idle\", \"marker\");\n";
            if (k < depth) {
                // The devices' spelling alternates: both reach the same folder.
                const std::string next = (k % 2 != 0 ? "LOCAL:tree/d" : "tree/d") + std::to_string(k + 1) + ".qsc";
                for (int i = 0; i < width; i++) file += SubLevelLine(next);
            }
            tv::WriteWholeFile("tree/d" + std::to_string(k) + ".qsc", file);
        }
    }
};

TEST_F(ToolSubLevelTest, TreesLoadWholeUpToTheNestingLimitAndTheLevelBeyondIsRefused) {
    struct Case {
        int width;
        int depth;
        int markers;  // files run: one marker each
        int refused;  // sub-levels refused as nested too deep
    };
    const Case cases[] = {
        {2, 6, 2 + 4 + 8 + 16 + 32 + 64, 0},
        {3, 4, 3 + 9 + 27 + 81, 0},
        {1, 8, 8, 0},
        // The ninth sub-level is one too many: the eight around it load.
        {1, 9, 8, 1},
        {2, 9, 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " depth " + std::to_string(c.depth));
        WriteTree(c.width, c.depth);
        tv::ToolRun run = tv::RunTool("world level/objects.qsc --track Idle");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(CountOf(run.out, "\ntrack 0 Idle "), size_t(c.markers)) << run.out;
        EXPECT_EQ(CountOf(run.err, "sub-levels nest more than 8 deep"), size_t(c.refused)) << run.err;
        EXPECT_EQ(CountOf(run.err, "refused"), size_t(c.refused)) << run.err;
    }
}

TEST_F(ToolSubLevelTest, AFileNamingItselfUnderEverySpellingIsRefusedOncePerSpelling) {
    const std::vector<std::string> spellings = {"LOCAL:fan/f.qsc", "fan/f.qsc", "./fan/f.qsc", "fan//f.qsc",
                                                "LOCAL:FAN/./F.QSC"};
    std::string file = std::string(kSubLevelDeclare) + "Task_New(-1, \"Idle\", \"marker\");\n";
    for (const std::string& name : spellings) file += SubLevelLine(name);
    tv::WriteWholeFile("fan/f.qsc", file);
    tv::WriteWholeFile("level/objects.qsc", std::string(kSubLevelDeclare) + SubLevelLine("fan/f.qsc"));

    tv::ToolRun run = tv::RunTool("world level/objects.qsc --track Idle");
    ASSERT_EQ(run.status, 0) << run.err;
    // The file ran once, under the level's sub-level.
    EXPECT_EQ(CountOf(run.out, "\ntrack 0 Idle "), 1u) << run.out;
    EXPECT_EQ(CountOf(run.err, "already being loaded by an enclosing sub-level"), spellings.size()) << run.err;
    for (const std::string& name : spellings) {
        EXPECT_EQ(CountOf(run.err, "SubLevel: file \"" + name + "\" refused"), 1u) << name << ": " << run.err;
    }
}

}  // namespace
