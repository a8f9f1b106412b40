// tessavoor-tool compile and run, run as a separate program.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

using tv::RunTool;

class ToolScriptTest : public TempDirTest {};

TEST_F(ToolScriptTest, CompileWritesAssemblyAndImage) {
    tv::WriteWholeFile("a.qsc", "x = 1;\n");
    tv::ToolRun run = RunTool("compile a.qsc");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Wrote a.qas and a.qvm"), std::string::npos) << run.out;
    EXPECT_EQ(tv::ReadWholeFile("a.qas").substr(0, 20), "           PUSHI   x");
    EXPECT_EQ(tv::ReadWholeFile("a.qvm").substr(0, 4), "QIMG");

    tv::WriteWholeFile("bad.qsc", "x = (1;\n");
    run = RunTool("compile bad.qsc");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("An error occured when compiling file: bad.qsc"), std::string::npos) << run.err;
    EXPECT_NE(RunTool("compile missing.qsc").status, 0);
}

TEST_F(ToolScriptTest, RunInBothModesAndFromAnImage) {
    tv::WriteWholeFile("ok.qsc", "_Script_SetWarningLevel(1); BreakScript();\n");
    tv::WriteWholeFile("fail.qsc", "_Script_SetWarningLevel(1);\nNoSuchNative(1);\n");
    // A line the reader cannot split ends what can be read of the text.
    tv::WriteWholeFile("long.qsc", "_Script_SetWarningLevel(1);\n" + std::string(3000, 'z') + "\nBreakScript();\n");
    struct Case {
        const char* arguments;
        int status;
        const char* err;
    } cases[] = {
        {"run ok.qsc --source", 0, ""},
        {"run ok.qsc", 0, ""},
        {"run ok.qvm", 0, ""},
        {"run ok.qsc --compiled", 0, ""},
        {"run fail.qsc --source", 1, "An error occured in script file: fail.qsc"},
        {"run fail.qsc --compiled", 1, "Error in QVM program: fail.qvm\r\nUnknown identifier: NoSuchNative"},
        {"run missing.qsc", 1, "cannot load script: missing.qsc"},
        {"run long.qsc --source", 1, "An error occured in script file: long.qsc"},
        {"run long.qsc", 1, "An error occured when compiling file: long.qsc"},
        {"run", 2, "usage"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists("ok.qas"));
}

}  // namespace
