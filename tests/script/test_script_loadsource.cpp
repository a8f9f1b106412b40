// Loading engine-written files for the source interpreter: reals keep their
// 64 bits, whatever the compile flags, where the bytecode machine's 32-bit
// real would round them.
#include "qvm_test.h"
#include "script/script_interp.h"

namespace {

double g_real = 0.0;
ScriptValue* KeepReal(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    g_real = Script_GetRealArg(0, ctx);
    return Script_SetEmptyValue(result);
}

}  // namespace

TEST_F(QvmTest, SourceLoadingKeepsDoublePrecision) {
    Script_RegisterIntFunction("KeepReal", KeepReal, 1);
    App_SetCompiledScriptsOnly(1);
    Write("objects.qsc", "KeepReal(4096000.123456789);");
    ScriptProgram* program = Script_LoadSource("objects.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->compiled);
    Script_Run(program);
    Script_Free(program);
    EXPECT_EQ(g_real, 4096000.123456789);
    EXPECT_FALSE(Exists("objects.qvm"));

    // The compiled path rounds the same real to a 32-bit float.
    App_SetCompiledScriptsOnly(0);
    program = Script_Load("objects.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled);
    Script_Run(program);
    Script_Free(program);
    EXPECT_EQ(g_real, static_cast<double>(4096000.123456789f));

    // Only an image left: the image runs.
    std::filesystem::remove("objects.qsc");
    program = Script_LoadSource("objects.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled);
    Script_Free(program);
    EXPECT_EQ(Script_LoadSource("missing.qsc"), nullptr);
}

// Data files run under a loop bound of their own (an endless loop in an
// object file hung the loader); a script loaded otherwise keeps the bound
// set globally, and the global bound is put back after the run.
TEST_F(QvmTest, DataFilesRunUnderTheLoopLimit) {
    Write("endless.qsc", "Trace(1);\nwhile (1) 0;\nTrace(2);");
    ScriptProgram* program = Script_LoadSource("endless.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Script_Run(program), 0);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 1"}));
    EXPECT_TRUE(HasError("Script: loop limit of " + std::to_string(SCRIPT_DATA_LOOP_LIMIT) +
                         " passes reached in line 2 of endless.qsc."))
        << AllErrors();
    EXPECT_EQ(Script_GetLoopLimit(), 0);
    EXPECT_EQ(QVM_GetBranchLimit(), 0);

    // A tighter bound set by the host holds for data files too.
    errors.clear();
    Script_SetLoopLimit(1000);
    program = Script_LoadSource("endless.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Script_Run(program), 0);
    Script_Free(program);
    EXPECT_TRUE(HasError("Script: loop limit of 1000 passes reached in line 2 of endless.qsc.")) << AllErrors();
    EXPECT_EQ(Script_GetLoopLimit(), 1000);
    Script_SetLoopLimit(0);

    // Its image, when only the image is left, runs under the same bound.
    errors.clear();
    Script_CompileToFile("endless.qsc", "endless.qvm", nullptr);
    std::filesystem::remove("endless.qsc");
    program = Script_LoadSource("endless.qsc");
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->compiled);
    EXPECT_EQ(Script_Run(program), 0);
    Script_Free(program);
    EXPECT_TRUE(HasError("Branch limit reached")) << AllErrors();
}
