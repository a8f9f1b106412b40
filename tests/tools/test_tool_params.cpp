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
