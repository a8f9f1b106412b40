// Script loading, the compile cache, running, and source against compiled equivalence.
#include <algorithm>
#include <string>
#include <vector>

#include "qvm_test.h"

namespace {

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

const char* const kParsing = "Parsing script and generating assembly code.\n";

std::string Repeat(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; i++) all += text;
    return all;
}

TEST_F(QvmTest, CacheCompilesOnceAndRecompilesANewerSource) {
    Write("a.qsc", "Trace(1);");
    ScriptProgram* program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled);
    EXPECT_STREQ(program->path, "a.qvm");
    EXPECT_TRUE(Contains(messages, kParsing));
    EXPECT_TRUE(Exists("a.qvm"));
    EXPECT_FALSE(Exists("a.qas"));
    Script_Run(program);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 1"}));

    // Unchanged: the image is loaded without compiling.
    messages.clear();
    SetAge("a.qsc", 100);
    program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled);
    EXPECT_FALSE(Contains(messages, kParsing));
    Script_Free(program);

    // A source newer than its image is compiled again.
    Write("a.qsc", "Trace(2);");
    SetAge("a.qvm", 100);
    program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(Contains(messages, kParsing));
    calls.clear();
    Script_Run(program);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 2"}));
}

TEST_F(QvmTest, CompiledOnlyRefusesSource) {
    App_SetCompiledScriptsOnly(1);
    Write("a.qsc", "Trace(1);");
    EXPECT_EQ(Script_Load("a.qsc"), nullptr);
    EXPECT_TRUE(errors.empty());
    App_SetCompiledScriptsOnly(0);
    ScriptProgram* program = Script_Load("a.qsc");  // compiles a.qvm
    ASSERT_NE(program, nullptr);
    Script_Free(program);
    App_SetCompiledScriptsOnly(1);
    SetAge("a.qsc", 100);
    program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled);
    Script_Free(program);
    // A source newer than its image (a copied or unpacked folder keeps no
    // order of times) is neither compiled nor run: the image is the script.
    Write("a.qsc", "Trace(2);");
    SetAge("a.qvm", 100);
    messages.clear();
    calls.clear();
    program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled);
    EXPECT_FALSE(Contains(messages, kParsing));
    Script_Run(program);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 1"}));
    // Only the image: loaded by the script's name.
    std::filesystem::remove("a.qsc");
    program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    Script_Free(program);
    EXPECT_EQ(Script_Load("missing.qsc"), nullptr);
}

TEST_F(QvmTest, WithoutTheCacheSourceRunsOnTheTreeInterpreter) {
    App_SetCompileScripts(0);
    Write("a.qsc", "Trace(1);");
    ScriptProgram* program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->compiled);
    EXPECT_STREQ(program->path, "a.qsc");
    EXPECT_STREQ(Script_GetProgramName(program), "");
    EXPECT_FALSE(Exists("a.qvm"));
    Script_Run(program);
    Script_Run(program);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 1", "Trace 1"}));
}

TEST_F(QvmTest, FailingStatementStopsTheScript) {
    for (int compile : {0, 1}) {
        App_SetCompileScripts(compile);
        calls.clear();
        errors.clear();
        Write("a.qsc", "Trace(1);\nNotRegistered(2);\nTrace(3);\n");
        std::filesystem::remove("a.qvm");
        ScriptProgram* program = Script_Load("a.qsc");
        ASSERT_NE(program, nullptr);
        Script_Run(program);
        EXPECT_EQ(calls, (std::vector<std::string>{"Trace 1"})) << compile;
        if (compile) {
            EXPECT_TRUE(HasError("Error in QVM program: a.qvm\r\nUnknown identifier: NotRegistered")) << AllErrors();
        } else {
            EXPECT_TRUE(HasError("Unknown identifier 'NotRegistered'")) << AllErrors();
            EXPECT_TRUE(HasError("An error occured in script file: a.qsc")) << AllErrors();
            EXPECT_EQ(Script_GetErrorFlag(), 0);
        }
        Script_Free(program);
    }
}

TEST_F(QvmTest, BreakScriptStopsOnlyWhenEnabled) {
    for (int compile : {0, 1}) {
        App_SetCompileScripts(compile);
        for (int enabled : {0, 1}) {
            calls.clear();
            std::filesystem::remove("b.qvm");
            Write("b.qsc", "Trace(1); BreakScript(); Trace(2);");
            ScriptProgram* program = Script_Load("b.qsc");
            ASSERT_NE(program, nullptr);
            EXPECT_EQ(Script_GetBreakEnabled(), 0);  // loading clears it
            Script_SetBreakEnabled(enabled);
            Script_Run(program);
            EXPECT_EQ(calls.size(), enabled ? 1u : 2u) << "compiled=" << compile << " enabled=" << enabled;
            EXPECT_EQ(Script_GetBreakRequest(), 0);
            Script_Free(program);
            Script_SetBreakEnabled(0);
        }
    }
}

TEST_F(QvmTest, CompileFailures) {
    // A parse error: no program, the compile message.
    Write("bad.qsc", "Trace(1;");
    EXPECT_EQ(Script_Load("bad.qsc"), nullptr);
    EXPECT_TRUE(HasError("An error occured when compiling file: bad.qsc")) << AllErrors();
    EXPECT_FALSE(Exists("bad.qvm"));
    // An assembler failure (a name the assembler cannot read): the source runs.
    errors.clear();
    Write("odd.qsc", ".odd = 1; Trace(5);");
    ScriptProgram* program = Script_Load("odd.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->compiled);
    EXPECT_TRUE(HasError("An error occured when compiling file: odd.qsc")) << AllErrors();
    EXPECT_FALSE(Exists("odd.qvm"));
    Script_Free(program);
}

// A line the reader cannot split ("Token too big") between two statements:
// what follows it was never read, so no path may take the text as whole.
TEST_F(QvmTest, UnreadableLineIsAnErrorInEveryPath) {
    std::string text = "Trace(1);\n" + std::string(3000, 'z') + "\nTrace(2);\n";
    Write("long.qsc", text);
    EXPECT_NE(Script_GenerateAssemblyText("long.qas", text.c_str(), static_cast<int>(text.size())), 0);

    // With the cache: no image is made (or kept) from the part before it.
    EXPECT_EQ(Script_Load("long.qsc"), nullptr);
    EXPECT_FALSE(Exists("long.qvm"));
    EXPECT_TRUE(HasError("An error occured when compiling file: long.qsc")) << AllErrors();

    // From the text: the first statement runs, then the run fails.
    App_SetCompileScripts(0);
    errors.clear();
    ScriptProgram* program = Script_Load("long.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Script_Run(program), 0);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 1"}));
    EXPECT_TRUE(HasError("An error occured in script file: long.qsc")) << AllErrors();

    // The assembler reads its text with the same reader.
    errors.clear();
    EXPECT_NE(Assemble("PUSH 1\n" + std::string(20000, 'z') + "\nPOP\nBRK\n"), 0);
    EXPECT_FALSE(Exists("t.qvm"));
}

// A file the user wrote is never deleted or rewritten by the cache: loading
// a ".qvm" that is no image used to delete it and compile its text into its
// place; a ".qas" source was deleted as the cache's assembler text; and a
// non-image in a script's image slot was deleted by the recompile.
TEST_F(QvmTest, TheCacheNeverDestroysAUsersFile) {
    const std::string text = "Trace(7);";
    Write("own.qvm", text);
    EXPECT_FATAL(Script_Load("own.qvm"), "Invalid QVM format in file");
    EXPECT_EQ(Read("own.qvm"), text);

    Write("text.qas", text);
    ScriptProgram* program = Script_Load("text.qas");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->compiled);  // runs from its text
    EXPECT_EQ(Script_Run(program), 1);
    Script_Free(program);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 7"}));
    EXPECT_EQ(Read("text.qas"), text);

    // A source newer than a non-image under its image's name: the source runs.
    Write("slot.qvm", "my notes");
    Write("slot.qsc", text);
    SetAge("slot.qvm", 100);
    program = Script_Load("slot.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->compiled);
    Script_Free(program);
    EXPECT_EQ(Read("slot.qvm"), "my notes");
    EXPECT_TRUE(HasError("Not replacing slot.qvm")) << AllErrors();

    // Compiling a file into itself or over someone's file is refused.
    errors.clear();
    Script_CompileToFile("own.qvm", "own.qvm", nullptr);
    Script_Precompile("text.qas");
    Script_Precompile("slot.qsc");
    EXPECT_EQ(Read("own.qvm"), text);
    EXPECT_EQ(Read("text.qas"), text);
    EXPECT_EQ(Read("slot.qvm"), "my notes");
    for (const char* name : {"own.qvm", "text.qas", "slot.qsc"}) {
        EXPECT_TRUE(HasError(std::string("An error occured when compiling file: ") + name)) << AllErrors();
    }
}

TEST_F(QvmTest, CoreNativeWithUnderscoreCompiles) {
    Write("w.qsc", "_Script_SetWarningLevel(2);");
    ScriptProgram* program = Script_Load("w.qsc");
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->compiled) << AllErrors();
    Script_Run(program);
    EXPECT_EQ(Script_GetWarningLevel(), 2);
    Script_Free(program);
}

TEST_F(QvmTest, PrecompileAndDeleteCompiled) {
    Write("p.qsc", "Trace(4);");
    Script_Precompile("p.qsc");
    ASSERT_TRUE(Exists("p.qvm"));
    ScriptProgram* program = Script_Load("p.qvm");
    ASSERT_NE(program, nullptr);
    EXPECT_STREQ(Script_GetProgramName(program), "Hello, world!");
    Script_Free(program);
    Script_CompileToFile("p.qvm", "q.qvm", nullptr);  // already an image: nothing
    EXPECT_FALSE(Exists("q.qvm"));
    Script_DeleteCompiled("p.qsc");
    EXPECT_FALSE(Exists("p.qsc"));
    EXPECT_FALSE(Exists("p.qvm"));
    char name[64];
    Script_DerivedName("dir.v1/noext", ".qvm", name, sizeof(name));
    EXPECT_STREQ(name, "dir.qvm");
    Script_DerivedName("noext", ".qas", name, sizeof(name));
    EXPECT_STREQ(name, ".qas");
    EXPECT_EQ(Script_DerivedName("abcdef.qsc", ".qvm", name, 10), 0);
    EXPECT_STREQ(name, "");
}

TEST_F(QvmTest, TooLongANameIsNoScriptAndTouchesNoOtherFile) {
    // The compiled names of a long name (that the file layer still takes)
    // would be cut to another file's name: "aaa...a." for "aaa...a.qsc".
    std::string stem(SCRIPT_PATH_SIZE * 2 - 2, 'a');
    std::string prefix = stem + ".";
    Write(prefix, "not an image");
    std::string name = stem + ".qsc";
    for (int compile : {0, 1}) {
        App_SetCompileScripts(compile);
        EXPECT_EQ(Script_Load(name.c_str()), nullptr);
        EXPECT_EQ(Script_LoadSource(name.c_str()), nullptr);
        Script_Precompile(name.c_str());
        Script_DeleteCompiled(name.c_str());
        EXPECT_TRUE(Exists(prefix));
    }
}

TEST_F(QvmTest, DirectoryListingFollowsTheFlags) {
    std::filesystem::create_directories("s/sub");
    Write("s/a.qsc", "");
    Write("s/a.qvm", "");
    Write("s/b.qvm", "");
    Write("s/c.txt", "");
    auto list = [](int compiledOnly) {
        App_SetCompiledScriptsOnly(compiledOnly);
        std::vector<std::string> names;
        Script_DirList(
            "s", [](const DirEntry* entry, void* user) {
                std::string name = entry->name;
                static_cast<std::vector<std::string>*>(user)->push_back(name.substr(name.rfind('/') + 1));
                return 0;
            },
            &names);
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list(0), (std::vector<std::string>{"a.qsc", "b.qvm", "sub"}));
    EXPECT_EQ(list(1), (std::vector<std::string>{"a.qvm", "b.qvm", "sub"}));
}

// The same scripts in both modes give the same native-call trace. Excluded
// are the documented differences: compiled code evaluates both sides of
// "&&" and "||", evaluates an assignment's value once (the tree interpreter
// twice), keeps reals in 32 bits, evaluates binary operands left first, and
// goes on after a division by zero (the tree interpreter stops the script
// after that statement).
TEST_F(QvmTest, SourceAndCompiledGiveTheSameTrace) {
    static int32_t n, x;
    static char s[64];
    Script_RegisterIntVariable("n", &n);
    Script_RegisterIntVariable("x", &x);
    Script_RegisterStringVariable("s", s, sizeof(s));
    static double r;
    Script_RegisterRealVariable("r", &r);
    const std::string corpus[] = {
        "n = 3; while (n) { Trace(n); n = n - 1; }",
        "x = 5; if (x > 3) Trace(1); else if (x > 1) Trace(2); else Trace(3);",
        "x = 2; if (x > 3) Trace(1); else if (x > 1) Trace(2); else Trace(3);",
        "x = 0; if (x > 3) Trace(1); else if (x > 1) Trace(2); else Trace(3);",
        "Trace(1 + 2 * 3, (1 + 2) * 3, 10 / 3, 7 - 9, -4 << 2, 255 >> 4, 6 & 3, 6 | 3, 6 ^ 3);",
        "Trace(~0, !0, !5, 3 == 3, 3 != 3, 2 < 3, 2 > 3, 3 <= 3, 4 >= 5);",
        "x = 1 ? 10 : 20; Trace(x); x = 0 ? 10 : 20; Trace(x);",
        "Trace(Twice(Count()));",
        "Trace(Count(), Count());",
        "s = \"ab\"; s = s + \"cd\"; TraceS(s); TraceS(\"x\\ty\");",
        "{ Trace(1); { Trace(2); } } Trace(3);",
        "n = 0; while (n < 3) { n = n + 1; if (n == 2) Trace(20); else Trace(n); }",
        "Trace($ff, 0x10, 1e3, TRUE, OFF);",
        "x = 3, Trace(x);",
        "Trace(1,,3);",
        // Reals: a real stays a real whatever its value, small and huge
        // literals keep their value, and a real beyond the integer range
        // converts to the nearest end of it.
        "r = 1.0 / 2; TraceR(r, 1.0 / 2, 1.5 / 2, 3.0 * 2.0 - 1.0, 0.0 + 0.25, -1.0 * 0.5);",
        "TraceR(0.0000001 > 0, 0.0000001 < 0.000001, 1e-30 > 0, 1e30 > 1e29);",
        "TraceR(1e400 > 0, 1e400 > 1e30); Trace(1e400 > 0, 3000000000.0 > 0);",
        "x = 1e20; Trace(x); x = 2.5; Trace(x);",
        // A native reading an argument of another kind gets 0.
        "Trace(\"x\"); Trace(1);",
        // Strings: chains, and long constants beyond the machine's default stack.
        "s = \"ab\" + \"cd\" + \"ef\"; TraceS(s); TraceS(s + s);",
        "TraceS(\"" + std::string(1100, 'a') + "\"\n + \"" + std::string(1100, 'b') + "\");",
        // Limits: a sum of 60,000 terms; parentheses nested close to the limit.
        "x = 1" + Repeat(" + 1\n", 59999) + "; Trace(x);",
        "Trace(" + Repeat("1 + (", 95) + "1" + std::string(95, ')') + ");",
    };
    for (const std::string& script : corpus) {
        std::vector<std::string> traces[2];
        for (int compile : {0, 1}) {
            App_SetCompileScripts(compile);
            calls.clear();
            counter = 0;
            errors.clear();
            std::filesystem::remove("e.qvm");
            Write("e.qsc", script);
            ScriptProgram* program = Script_Load("e.qsc");
            ASSERT_NE(program, nullptr) << script.substr(0, 300) << AllErrors();
            EXPECT_EQ(program->compiled, compile) << script.substr(0, 300) << AllErrors();
            Script_Run(program);
            Script_Free(program);
            traces[compile] = calls;
        }
        EXPECT_EQ(traces[0], traces[1]) << script.substr(0, 300);
        EXPECT_FALSE(traces[0].empty()) << script.substr(0, 300);
    }
}

TEST_F(QvmTest, DocumentedDifferences) {
    static int32_t x;
    Script_RegisterIntVariable("x", &x);
    struct Case {
        const char* script;
        std::vector<std::string> source;
        std::vector<std::string> compiled;
    } cases[] = {
        {"x = 0 && Count();", {}, {"Count"}},
        {"x = 1 || Count();", {}, {"Count"}},
        {"x = Count();", {"Count", "Count"}, {"Count"}},
        {"x = 7 / 0; Trace(x);", {}, {"Trace 0"}},
        // Statements and integer contexts take the integer of each real
        // operand in the interpreter; compiled values keep their type.
        {"if (0.5) Trace(1); else Trace(0);", {"Trace 0"}, {"Trace 1"}},
        {"x = 2.7 + 2.7; Trace(x);", {"Trace 4"}, {"Trace 5"}},
        {"TraceR(1 / 2);", {"TraceR 0.5"}, {"TraceR 0"}},
        // The interpreter compares strings as integers (both 0).
        {"Trace(\"a\" == \"b\");", {"Trace 1"}, {"Trace 0"}},
        // A number where a native reads a string: an error in the
        // interpreter (the script stops), an empty string in compiled code.
        {"TraceS(5); Trace(1);", {"TraceS  "}, {"TraceS ", "Trace 1"}},
    };
    for (const Case& c : cases) {
        for (int compile : {0, 1}) {
            App_SetCompileScripts(compile);
            calls.clear();
            std::filesystem::remove("d.qvm");
            Write("d.qsc", c.script);
            ScriptProgram* program = Script_Load("d.qsc");
            ASSERT_NE(program, nullptr);
            Script_Run(program);
            Script_Free(program);
            EXPECT_EQ(calls, compile ? c.compiled : c.source) << c.script << " compiled=" << compile;
        }
    }
}

/*
The order of a binary operator's operands is where the two runners part:
the interpreter's integer evaluator takes the right operand first, compiled
code the left (it pushes the left operand's value first). "," runs in
reading order in both, so a script whose actions must run in turn lists
them with ",". The same statements run both ways.
*/
TEST_F(QvmTest, OperandOrderOfTheInterpreterAndOfCompiledCode) {
    struct Case {
        const char* script;
        std::vector<std::string> source;
        std::vector<std::string> compiled;
    } cases[] = {
        {"Trace(1) + Trace(2);", {"Trace 2", "Trace 1"}, {"Trace 1", "Trace 2"}},
        {"Trace(1) - Trace(2);", {"Trace 2", "Trace 1"}, {"Trace 1", "Trace 2"}},
        {"Trace(1) < Trace(2);", {"Trace 2", "Trace 1"}, {"Trace 1", "Trace 2"}},
        {"Trace(1) + Trace(2) + Trace(3);", {"Trace 3", "Trace 2", "Trace 1"}, {"Trace 1", "Trace 2", "Trace 3"}},
        {"Trace(1) + Trace(2) * Trace(3);", {"Trace 3", "Trace 2", "Trace 1"}, {"Trace 1", "Trace 2", "Trace 3"}},
        {"Trace(1), Trace(2), Trace(3);", {"Trace 1", "Trace 2", "Trace 3"}, {"Trace 1", "Trace 2", "Trace 3"}},
        {"Trace(1) + Trace(2), Trace(3);", {"Trace 2", "Trace 1", "Trace 3"}, {"Trace 1", "Trace 2", "Trace 3"}},
    };
    for (const Case& c : cases) {
        for (int compile : {0, 1}) {
            App_SetCompileScripts(compile);
            calls.clear();
            errors.clear();
            std::filesystem::remove("o.qvm");
            Write("o.qsc", c.script);
            ScriptProgram* program = Script_Load("o.qsc");
            ASSERT_NE(program, nullptr) << AllErrors();
            EXPECT_EQ(program->compiled, compile);
            Script_Run(program);
            Script_Free(program);
            EXPECT_EQ(calls, compile ? c.compiled : c.source) << c.script << " compiled=" << compile << AllErrors();
        }
    }
}

/*
A call to a name that nothing registered compiles (the run reports it when
it gets there), but the compiler warns, naming the call, its line and the
file, without counting an error. Registered natives, names of level
objects' own symbols (with a point, registered with their level) and names
read without a call pass in silence; with warnings switched off nothing is
said, and an image precompiled for later is not checked.
*/
TEST_F(QvmTest, CompilingACallToAnUnknownNameWarnsWithFileAndLine) {
    std::vector<std::string> warnings;
    Script_SetWarningHandler(RecordText, &warnings);
    struct Case {
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"Trace(1);\nTrac(2);\n", {"Unknown function 'Trac' in line 2 of file 'w.qsc'."}},
        {"if (Count() > 1) {\n  Trace(1);\n} else {\n  Twise(3) + Trace(Cout());\n}\n",
         {"Unknown function 'Twise' in line 4 of file 'w.qsc'.", "Unknown function 'Cout' in line 4 of file 'w.qsc'."}},
        {"Door_3.Open();\nx = y + 1;\nTrace(z);\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        warnings.clear();
        errors.clear();
        std::filesystem::remove("w.qvm");
        Write("w.qsc", c.source);
        ScriptProgram* program = Script_Load("w.qsc");
        ASSERT_NE(program, nullptr) << (errors.empty() ? "" : errors[0]);
        EXPECT_TRUE(program->compiled);
        Script_Free(program);
        EXPECT_EQ(warnings, c.expected);
        EXPECT_TRUE(errors.empty()) << errors[0];
    }

    // With warnings off the compiler is silent.
    warnings.clear();
    std::filesystem::remove("w.qvm");
    Write("w.qsc", "Trace(1);\nNope(2);\n");
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    ScriptProgram* quiet = Script_Load("w.qsc");
    Script_PopWarningLevel();
    ASSERT_NE(quiet, nullptr);
    Script_Free(quiet);
    EXPECT_TRUE(warnings.empty()) << warnings[0];

    // An image made for later is not checked: the natives it calls may be
    // registered only by the loader that runs it (a saved configuration's).
    Write("later.qsc", "Nope(2);\n");
    Script_Precompile("later.qsc");
    EXPECT_TRUE(Exists("later.qvm"));
    EXPECT_TRUE(warnings.empty()) << warnings[0];
}

}  // namespace
