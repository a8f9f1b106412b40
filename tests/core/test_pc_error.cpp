// Fatal errors, warnings, messages, assertions and the warning log.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/app.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/window.h"
#include "engine_test.h"
#include "file_size_limit.h"
#include "temp_dir.h"

namespace {

// The warning log is written to the current folder, which is the game folder.
using WarningLogTest = TempDirTest;
using tv::ReadWholeFile;

}  // namespace

TEST_F(EngineTest, ReportsCarryTheirHeadings) {
    PC_Warning("low ammo %d", 3);
    PC_Message("hello %s", "there");
    PC_DebugPrintf("debug %d", 1);
    EXPECT_FATAL(PC_FatalError("broken %s", "thing"), "broken thing");
    ASSERT_EQ(reports().warnings.size(), 1u);
    EXPECT_EQ(reports().warnings[0], "Warning:\n\nlow ammo 3");
    EXPECT_EQ(reports().messages[0], "Message:\n\nhello there");
    EXPECT_EQ(reports().debug[0], "debug 1");
    EXPECT_EQ(reports().fatals[0], "Fatal error:\n\nbroken thing");
    EXPECT_STREQ(PC_GetMessageBuffer(), "Fatal error:\n\nbroken thing");
}

TEST_F(EngineTest, DebugPrintNeedsTheFlag) {
    PC_SetDebugEnabled(0);
    PC_DebugPrintf("hidden");
    EXPECT_TRUE(reports().debug.empty());
}

TEST_F(EngineTest, WithoutHandlersFatalErrorReturns) {
    PC_ClearHandlers();
    PC_FatalError("nobody listens %d", 1);  // returns: the caller would end the process
    PC_Warning("nor here");
    EXPECT_EQ(PC_GetAfterFatalHandler(), nullptr);
    EXPECT_TRUE(reports().fatals.empty());
    EXPECT_TRUE(reports().warnings.empty());
}

TEST_F(EngineTest, LongReportsAreCutToTheBuffer) {
    std::string longText(5000, 'x');
    PC_Warning("%s", longText.c_str());
    ASSERT_EQ(reports().warnings.size(), 1u);
    EXPECT_EQ(reports().warnings[0].size(), PC_MESSAGE_BUFFER - 1);
    EXPECT_EQ(reports().warnings[0].rfind("Warning:\n\nxxx", 0), 0u);
}

TEST_F(EngineTest, AssertionTexts) {
    PC_AssertSetup("core/thing.cpp", "count > 0", 42, 0, 1);
    PC_AssertFail(nullptr);
    PC_AssertSetup("core/thing.cpp", "count > 0", 42, 0, 1);
    PC_AssertFail("count is %d", -1);
    ASSERT_EQ(reports().fatals.size(), 2u);
    EXPECT_EQ(reports().fatals[0], "Assertion failed:\n\nExpression 'count > 0' (core/thing.cpp/42).\n");
    EXPECT_EQ(reports().fatals[1], "Assertion failed:\n\nExpression 'count > 0' (core/thing.cpp/42).\n\ncount is -1");
    // Without continue the after-fatal handler takes over; do-not-show hides the text.
    PC_AssertSetup("f.cpp", "x", 1, 1, 0);
    bool caught = false;
    try {
        PC_AssertFail("gone");
    } catch (const tv::FatalCaught&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    EXPECT_EQ(reports().fatals.size(), 2u);
}

TEST_F(EngineTest, QuietSilencesWarningsAndMessages) {
    App_SetCommandLine("Window quiet");
    PC_ResetMessageHandlers();
    EXPECT_TRUE(PC_IsQuiet());
    PC_Warning("should vanish");
    PC_Message("should vanish too");
    EXPECT_EQ(PC_GetAfterFatalHandler(), PC_ExitAfterFatal);
    tv::InstallCaptureHandlers();
    EXPECT_TRUE(reports().warnings.empty());
    EXPECT_TRUE(reports().messages.empty());
}

TEST_F(EngineTest, QuietFatalErrorIsStillShownAndEndsWithExitCodeOne) {
    // The standard handlers end the process: they run in a child whose
    // standard error (where the box text always goes) comes back through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        App_SetCommandLine("quiet");
        PC_ResetMessageHandlers();
        Plat_SetMessageBoxQuiet(PC_IsQuiet());  // as the core start-up does: no modal box
        PC_Warning("hidden warning");
        PC_Message("hidden message");
        PC_Fatal("broken %d", 7);
        _exit(99);  // not reached: the after-fatal handler ends the process
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("Fatal error:\n\nbroken 7"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
}

TEST_F(EngineTest, SetAllHandlersUsesOneTextHandler) {
    static std::string seen;
    seen.clear();
    PC_SetAllHandlers([](const char* text) { seen += text; seen += "|"; }, nullptr);
    PC_SetDebugEnabled(1);
    PC_Warning("w");
    PC_Message("m");
    PC_DebugPrintf("d");
    PC_FatalError("f");
    EXPECT_EQ(seen, "Warning:\n\nw|Message:\n\nm|d|Fatal error:\n\nf|");
}

TEST_F(WarningLogTest, DistinctTextsWrittenOnceInOrder) {
    WarningLog_Add("x", 1);
    WarningLog_Add("x", 1);
    WarningLog_Printf("y %d", 2);
    WarningLog_Add("z", 0);
    EXPECT_EQ(reports().warnings.size(), 2u);  // the repeat is not shown again, z not at all
    EXPECT_EQ(WarningLog_Count(), 3);
    WarningLog_Write();
    EXPECT_EQ(ReadWholeFile("warninglog.txt"), "x\r\ny 2\r\nz\r\n");
}

TEST_F(WarningLogTest, RepeatFlagShowsRepeats) {
    WarningLog_SetRepeat(1);
    WarningLog_Add("again", 1);
    WarningLog_Add("again", 1);
    WarningLog_SetRepeat(0);
    EXPECT_EQ(reports().warnings.size(), 2u);
    EXPECT_EQ(WarningLog_Count(), 1);
    WarningLog_Write();
}

TEST_F(WarningLogTest, EmptyLogStillWritesTheFile) {
    WarningLog_Write();
    ASSERT_TRUE(std::filesystem::exists("warninglog.txt"));
    EXPECT_EQ(ReadWholeFile("warninglog.txt"), "");
    // After the write the log is gone: texts are only shown.
    WarningLog_Add("late", 1);
    EXPECT_EQ(reports().warnings.size(), 1u);
}

TEST_F(WarningLogTest, TextsAreFreedWhenTheFileCannotBeOpened) {
    std::filesystem::create_directory("warninglog.txt");  // a folder cannot be opened as the log
    const int live = Mem_GetLiveCount();
    WarningLog_Add("one", 0);
    WarningLog_Add("two", 0);
    EXPECT_GE(Mem_GetLiveCount(), live + 2);  // the two copies (and the array's first storage)
    WarningLog_Write();
    EXPECT_EQ(WarningLog_Count(), 0);
    EXPECT_TRUE(std::filesystem::is_directory("warninglog.txt"));
    // The two texts went, and with them the table and the array of the log.
    EXPECT_LT(Mem_GetLiveCount(), live);
}

// A log that does not reach its file (it cannot be opened, or a size limit
// cuts it) is reported on the debug channel, the only one left at shutdown.
TEST_F(WarningLogTest, ALogThatCannotBeWrittenIsReportedOnTheDebugChannel) {
    PC_SetDebugEnabled(1);
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder in the way" : "a size limit");
        std::filesystem::remove("warninglog.txt");
        if (folder) {
            std::filesystem::create_directory("warninglog.txt");
        }
        reports().debug.clear();
        WarningLog_Init();
        WarningLog_Add(std::string(20000, 'w').c_str(), 0);
        {
            tv::FileSizeLimit limit(4096);
            WarningLog_Write();
        }
        ASSERT_EQ(reports().debug.size(), 1u);
        EXPECT_EQ(reports().debug[0], "Failed to write warninglog.txt\n");
        std::filesystem::remove("warninglog.txt");
    }
}
