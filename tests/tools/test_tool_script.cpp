// tessavoor-tool compile and run, run as a separate program.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "script/qvm.h"
#include "tool_run.h"
#include "game_folder.h"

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

    // A script named like its own compiled files is left as it is.
    tv::WriteWholeFile("user.qvm", "x = 1;\n");
    run = RunTool("compile user.qvm");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("would be overwritten"), std::string::npos) << run.err;
    run = RunTool("run user.qvm");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Invalid QVM format in file"), std::string::npos) << run.err;
    EXPECT_EQ(tv::ReadWholeFile("user.qvm"), "x = 1;\n");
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

// --bench registers what the script machine's benchmark registers (the
// integer variable n and the native Tick), so that its two scripts run
// through the tool compiled and on the tree interpreter; without it they
// name unknown identifiers.
TEST_F(ToolScriptTest, BenchRegistersTheBenchmarkSymbols) {
    tv::WriteWholeFile("loop.qsc", "n = 1000; while (n) n = n - 1;\n");
    tv::WriteWholeFile("calls.qsc", "n = 1000; while (n) { Tick(); n = n - 1; }\n");
    // Ends the run with an error unless the loop left n at 0.
    tv::WriteWholeFile("check.qsc", "n = 3; while (n) { Tick(); n = n - 1; } if (n) NotZero();\n");
    tv::WriteWholeFile("nonzero.qsc", "n = 3; while (n > 1) { Tick(); n = n - 1; } if (n) NotZero();\n");
    struct Case {
        const char* arguments;
        int status;
        const char* err;
    } cases[] = {
        {"run loop.qsc --bench", 0, ""},
        {"run loop.qsc --bench --compiled", 0, ""},
        {"run loop.qsc --source --bench", 0, ""},
        {"run calls.qsc --compiled --bench", 0, ""},
        {"run calls.qsc --bench --source", 0, ""},
        {"run check.qsc --bench --compiled", 0, ""},
        {"run check.qsc --bench --source", 0, ""},
        {"run nonzero.qsc --bench --compiled", 1, "Unknown identifier: NotZero"},
        {"run nonzero.qsc --bench --source", 1, "An error occured in script file: nonzero.qsc"},
        {"run calls.qsc --compiled", 1, "Unknown identifier: n"},
        {"run calls.qsc --source", 1, "An error occured in script file: calls.qsc"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

// An object file with an endless loop: the loader ends it at the data-file
// loop bound with the file and line (it used to hang the tool).
TEST_F(ToolScriptTest, EndlessLoopInAnObjectFileEnds) {
    tv::WriteWholeFile("loop.qsc", "\nwhile (1) 0;\n");
    tv::ToolRun run = RunTool("objects loop.qsc out.qsc");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("loop limit of 10000000 passes reached in line 2 of loop.qsc"), std::string::npos)
        << run.err;
}

// Compiles of different scripts in one folder at once: the assembler's
// scratch files had one fixed name, so parallel compiles overwrote each
// other's and ended with "QVMAsm bin file size does not match".
TEST_F(ToolScriptTest, ParallelCompilesInOneFolder) {
    const int compiles = 24;
    std::string script;
    for (int i = 0; i < 3000; i++) {
        script += "x = " + std::to_string(i) + " + 1;\n";
    }
    std::string command;
    for (int i = 0; i < compiles; i++) {
        std::string name = "p" + std::to_string(i);
        tv::WriteWholeFile(name + ".qsc", script + "y = " + std::to_string(i) + ";\n");
        tv::ProvideWeaponsArchive(".");  // the start-up keeps it resident
        command += "(" + std::string(TV_TOOL_PATH) + " compile " + name + ".qsc > " + name + ".out 2>&1; echo $? > " +
                   name + ".status) & ";
    }
    // The shell returns when every compile has ended.
    ASSERT_EQ(std::system((command + "wait").c_str()), 0);
    for (int i = 0; i < compiles; i++) {
        std::string name = "p" + std::to_string(i);
        EXPECT_EQ(tv::ReadWholeFile(name + ".status"), "0\n") << tv::ReadWholeFile(name + ".out");
        std::string image = tv::ReadWholeFile(name + ".qvm");
        char why[128] = "";
        EXPECT_TRUE(QVM_ValidateImage(image.data(), image.size(), why, sizeof(why))) << name << ": " << why;
    }
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "scratch file left: " << entry.path();
    }
}

}  // namespace
