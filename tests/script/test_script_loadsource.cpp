// Loading engine-written files for the source interpreter: reals keep their
// 64 bits, whatever the compile flags, where the bytecode machine's 32-bit
// real would round them.
#include "qvm_test.h"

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
