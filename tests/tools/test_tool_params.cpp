// tessavoor-tool paramtypes, run as a separate program.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tool_run.h"

class ToolParamTest : public TempDirTest {};

TEST_F(ToolParamTest, ListsEveryTypeWithParentAndCount) {
    tv::ToolRun run = tv::RunTool("paramtypes");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    for (const char* line : {" 0 Quat32           parent -                arguments 5",
                             "10 String16         parent FixedString      arguments 1",
                             "14 QTaskNote        parent -                arguments 1 (not read)",
                             "27 Real32x9Exact    parent Real32x9         arguments 10",
                             "36 EnumString256    parent String256        arguments 1",
                             "37 AnimData         parent -                arguments 1"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
}

// paramdict: a libFuzzer dictionary of what object files name, each entry in
// the files' own double quotes and once only: registered task types, their
// parameter names and the parameter types.
TEST_F(ToolParamTest, DictionaryHoldsTypesTheirParametersAndParameterTypes) {
    tv::ToolRun run = tv::RunTool("paramdict");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    for (const char* line : {"\n\"\\x22QTask\\x22\"\n", "\n\"\\x22FlatSky\\x22\"\n", "\n\"\\x22Fog Color\\x22\"\n",
                             "\n\"\\x22Sun/Moon Size\\x22\"\n", "\n\"\\x22Quat32\\x22\"\n",
                             "\n\"\\x22Real32x9Exact\\x22\"\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find(line), out.rfind(line)) << "twice: " << line;
    }
    // Every line but the heading comment is one quoted entry.
    size_t at = out.find('\n') + 1;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(at, end - at);
        EXPECT_TRUE(line.size() >= 10 && line.compare(0, 5, "\"\\x22") == 0 &&
                    line.compare(line.size() - 5, 5, "\\x22\"") == 0)
            << line;
        at = end + 1;
    }
}
