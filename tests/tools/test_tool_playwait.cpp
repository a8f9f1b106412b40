// tessavoor-tool play's readiness points (--wait, --wait-page, --wait-limit),
// run as a separate program on the sample game folder from the intro: keys
// sent to a page that is still fading in are lost, the same keys after a
// wait for the page reach it, a wait that never holds ends the run naming its
// condition, and bad values are refused before anything starts.
#include <cstdlib>
#include <sstream>
#include <string>

#include "sample_links.h"
#include "tool_run.h"

namespace {

class ToolPlayWaitTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::LinkSampleData(".");
    }
};

// The value a `STEP: watch EXPR = VALUE` line of the run gives, "" without one.
std::string PlayWait_Watched(const std::string& out, const std::string& step, const std::string& expression) {
    std::istringstream lines(out);
    const std::string prefix = step + ": watch " + expression + " = ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return "";
}

// The W of a `STEP: ready CONDITION after W steps` line, -1 without one.
long PlayWait_ReadyAfter(const std::string& out, const std::string& step, const std::string& condition) {
    const std::string prefix = step + ": ready " + condition + " after ";
    const size_t at = out.find(prefix);
    return at == std::string::npos ? -1 : std::strtol(out.c_str() + at + prefix.size(), nullptr, 10);
}

const char* const kPlayWaitPage = "MenuManager_GetActiveMenuScreen()";

}  // namespace

/*
From the intro (Escape held skips the logos), the main page (900) opens at
step 2 and fades in over the next steps. Down, Down and Enter at step 3
choose "Multiplayer" only when they wait for the page: sent while it fades
they are dropped and the main page stays; after the wait the multiplayer
page (917) opens, which a wait on an expression then sees.
*/
TEST_F(ToolPlayWaitTest, KeysThatWaitForThePageReachItWhereKeysDuringItsFadeAreLost) {
    const std::string common = std::string("play --hold 1:Escape --steps 60 --every 60 --watch '") + kPlayWaitPage + "'";
    const tv::ToolRun early = tv::RunTool(common + " --key 3:Down,Down,Enter");
    ASSERT_EQ(early.status, 0) << early.err;
    EXPECT_EQ(PlayWait_Watched(early.out, "60", kPlayWaitPage), "900.000000") << early.out;

    const tv::ToolRun ready = tv::RunTool(common + " --wait-page 3:900 --key 3:Down,Down,Enter --wait "
                                                   "'40:MenuManager_GetActiveMenuScreen() == 917'");
    ASSERT_EQ(ready.status, 0) << ready.err;
    // The page was still fading at step 3: the run waited for it, then its keys took effect.
    EXPECT_GT(PlayWait_ReadyAfter(ready.out, "3", "page 900"), 0) << ready.out;
    EXPECT_GE(PlayWait_ReadyAfter(ready.out, "40", "MenuManager_GetActiveMenuScreen() == 917"), 0) << ready.out;
    EXPECT_EQ(PlayWait_Watched(ready.out, "60", kPlayWaitPage), "917.000000") << ready.out;
    EXPECT_NE(ready.out.find("end 60 running\n"), std::string::npos) << ready.out;
}

/*
A condition that does not hold within the limit ends the run with status 1
and a message naming the step, the condition and what was there instead;
the run's steps end before the step that waited.
*/
TEST_F(ToolPlayWaitTest, AWaitPastItsLimitEndsTheRunNamingTheCondition) {
    struct Case {
        const char* wait;
        const char* message;
    } cases[] = {
        {"--wait-page 5:919",
         "tessavoor-tool play: not ready at step 5: page 919 did not hold within 40 steps (the menu shows page 900 "},
        {"--wait '5:MenuManager_GetActiveMenuScreen() == 919'",
         "tessavoor-tool play: not ready at step 5: MenuManager_GetActiveMenuScreen() == 919 did not hold within 40 "
         "steps (it read '0.000000')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        const tv::ToolRun run = tv::RunTool(std::string("play --hold 1:Escape --steps 10 --wait-limit 40 ") + c.wait);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("end 4 running\n"), std::string::npos) << run.out;
    }
}

TEST_F(ToolPlayWaitTest, BadWaitsAreRefusedBeforeAnythingStarts) {
    struct Case {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"--wait-page 5:x", "bad --wait-page '5:x' (STEP:ID, ID 0 to 4095, with STEP from 1)"},
        {"--wait-page 5:4096", "bad --wait-page '5:4096' (STEP:ID, ID 0 to 4095, with STEP from 1)"},
        {"--wait-page 0:900", "bad --wait-page '0:900' (STEP:ID, ID 0 to 4095, with STEP from 1)"},
        {"--wait 5:", "bad --wait '5:' (STEP:EXPR with STEP from 1)"},
        {"--wait '5: '", "bad --wait '5: ' (STEP:EXPR with STEP from 1)"},
        {"--wait 1", "bad --wait '1' (STEP:EXPR with STEP from 1)"},
        {"--wait-limit 0", "bad --wait-limit '0' (1 to 1000000)"},
        {"--steps 8 --wait 9:1", "a --wait or --wait-page step is beyond --steps 8"},
        {"--wait", "--wait needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const tv::ToolRun run = tv::RunTool(std::string("play ") + c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}
