// tessavoor-tool makefont: the built-in debug font rebuilt from its glyph
// source matches the bytes compiled into the program; bad metrics are
// refused with their line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/debugfont.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Both tests run makefont inside a temporary directory and judge it by exit status and exact
// printed text. The first goes on to compare the written font byte for byte with DebugFont_Data,
// the second feeds one bad metrics file after another against the same glyph page.
class ToolFont : public TempDirTest {};

TEST_F(ToolFont, DebugFontIsRebuiltFromItsGlyphSource) {
    std::string src = std::string(TV_SOURCE_DIR) + "/data/common/src/";
    tv::ToolRun run = tv::RunTool("makefont " + src + "debugfont.tga " + src + "debugfont.txt debug.fnt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "font 89 128 64 20604\n");
    std::string bytes = tv::ReadWholeFile("debug.fnt");
    // The sizes must agree before memcmp, which would otherwise read past the end of a shorter
    // file.
    ASSERT_EQ(bytes.size(), DEBUGFONT_SIZE);
    EXPECT_EQ(std::memcmp(bytes.data(), DebugFont_Data, DEBUGFONT_SIZE), 0);
}

TEST_F(ToolFont, BadMetricsNameTheirLine) {
    std::string src = std::string(TV_SOURCE_DIR) + "/data/common/src/debugfont.tga";
    struct Case {
        const char* name;
        const char* metrics;
        const char* error;
    };
    // The first glyph starts at 120 and is 9 wide, so it would end at 129 on a 128-wide page. The
    // last case has no line to blame, so its message names the file alone.
    const Case cases[] = {
        {"glyph outside the page", "font fixed 8 8 8\nglyph 65 120 0 9 8 0 0 8\n", "m.txt:2: bad metrics line\n"},
        {"code twice", "font fixed 8 8 8\nglyph 65 0 0 8 8 0 0 8\nglyph 65 8 0 8 8 0 0 8\n",
         "m.txt:3: bad metrics line\n"},
        {"unknown kind", "font wide 8 8 8\n", "m.txt:1: bad metrics line\n"},
        {"no glyphs", "# nothing\nfont fixed 8 8 8\n", "m.txt: needs one font line and at least one glyph\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tv::WriteWholeFile("m.txt", c.metrics);
        tv::ToolRun run = tv::RunTool("makefont " + src + " m.txt out.fnt");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.error);
    }
}

}  // namespace
