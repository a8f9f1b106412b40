// Statements and the tree interpreter.
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/pc_error.h"
#include "script/script_lexer.h"
#include "script_test.h"

namespace {

std::vector<int> g_printed;

ScriptValue* NativePrint(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    g_printed.push_back(Script_GetIntArg(0, ctx));
    return Script_SetEmptyValue(result);
}

// A native that ends in a fatal error, as a bad argument to an engine call does.
ScriptValue* NativeInterpFail(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    PC_Fatal("Interp test: fatal inside a statement.");
    return result;
}

class InterpTest : public ScriptTest {
protected:
    int32_t a = 0, b = 0, n = 0, x = 0, i = 0;

    void SetUp() override {
        ScriptTest::SetUp();
        g_printed.clear();
        Script_RegisterFunction("Print", NativePrint, 1);
        Script_RegisterIntVariable("a", &a);
        Script_RegisterIntVariable("b", &b);
        Script_RegisterIntVariable("n", &n);
        Script_RegisterIntVariable("x", &x);
        Script_RegisterIntVariable("i", &i);
    }
};

}  // namespace

TEST_F(InterpTest, IfElseIfElsePicksTheFirstTrueBranch) {
    struct Case {
        int32_t a, b, x;
    };
    const Case cases[] = {{1, 1, 1}, {0, 1, 2}, {0, 0, 3}, {1, 0, 1}};
    for (const Case& c : cases) {
        a = c.a;
        b = c.b;
        x = 0;
        EXPECT_TRUE(Run("if (a) x = 1; else if (b) x = 2; else x = 3;")) << AllErrors();
        EXPECT_EQ(x, c.x) << c.a << c.b;
    }
    a = 0;
    b = 0;
    EXPECT_TRUE(Run("if (a) x = 1; else if (b) x = 2; else if (1) { x = 7; x = x + 1; } Print(x);"));
    EXPECT_EQ(g_printed, std::vector<int>{8});
}

TEST_F(InterpTest, WhileRunsTheBodyNTimes) {
    n = 5;
    EXPECT_TRUE(Run("while (n) { Print(n); n = n - 1; }"));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(g_printed, (std::vector<int>{5, 4, 3, 2, 1}));
    n = 3;
    EXPECT_TRUE(Run("while (n) n = n - 1;"));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(Run("while (0) Print(1);"));
    EXPECT_EQ(g_printed.size(), 5u);
}

TEST_F(InterpTest, StatementErrorTexts) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"x = 1;\ndo x = 1; while (0);", "Syntax error in line 2"},
        {"for (i = 0; i < 3; i = i + 1) x = i;", "Syntax error in line 1"},
        {"\n\nelse x = 1;", "'else' without matching 'if' in line 3"},
        {"x = 1;\n}", "Unexpected '}' in line 2"},
        {"x = 1;\ny = 2;", "Unknown identifier 'y' in expression, line 2"},
        {"{ x = 1;", "Unexpected end of file."},
        {"if", "Unexpected end of file."},
        {"if (a)", "Unexpected end of file."},
        {"x = 1 +;", "Script error: Aborting.\n"},
        {"x = 1 +;", "An error occured in script file: test.qsc"},
        {"x = 3 % 4;", "Syntax error in line 0: 'x = 3 % 4;'. Unexpected character '%'."},
        {"x = \"open;", "Parse error (missing \" ?) in line 0: 'x = \"open;'"},
        {"x = 3 = 4;", "Internal script error. Invalid assignment, line 1"},
        // A ")" too many is named where it stands (it once ended the expression
        // and left an empty statement that failed without a message).
        {"x = 1;\nx = Print(2));\nx = 3;", "Syntax error in line 2: 'x = Print(2));'. Unexpected ')'."},
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_FALSE(Run(c.text)) << c.text;
        EXPECT_TRUE(HasError(c.error)) << c.text << " -> " << AllErrors();
    }
}

TEST_F(InterpTest, StatementsStopAtTheFirstError) {
    EXPECT_FALSE(Run("Print(1);\nPrint(Unknown);\nPrint(3);"));
    EXPECT_EQ(g_printed, (std::vector<int>{1, 0}));
    g_printed.clear();
    // Division by zero sets the flag without a message; the runner stops.
    EXPECT_FALSE(Run("Print(1); x = 1 / 0; Print(3);"));
    EXPECT_EQ(g_printed, std::vector<int>{1});
    // Errors inside a loop body do not end the loop.
    n = 3;
    g_printed.clear();
    EXPECT_FALSE(Run("while (n) { n = n - 1; Print(Unknown); }"));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(g_printed.size(), 3u);
}

TEST_F(InterpTest, EdgeCasesOfTheGrammar) {
    // The brace ends 'x = 1' and the block continues past it.
    EXPECT_TRUE(Run("{ x = 1 } x = 2; }")) << AllErrors();
    EXPECT_EQ(x, 2);
    EXPECT_TRUE(Run("{ x = 1 } x = 2; } Print(x);")) << AllErrors();
    EXPECT_EQ(g_printed, std::vector<int>{2});
    // A script may end right after an if, and its last statement may omit the ';'.
    a = 1;
    EXPECT_TRUE(Run("if (a) x = 5;"));
    EXPECT_EQ(x, 5);
    EXPECT_TRUE(Run("x = 6; x = x + 1"));
    EXPECT_EQ(x, 7);
    // An empty statement fails without a message of its own.
    errors.clear();
    EXPECT_FALSE(Run("{ x = 1; };"));
    EXPECT_EQ(errors, std::vector<std::string>{"An error occured in script file: test.qsc"});
    // Comments and blank lines are nothing.
    EXPECT_TRUE(Run("// nothing\n\n   \n"));
    // else after a block.
    a = 0;
    EXPECT_TRUE(Run("if (a) { x = 1; } else { x = 9; }"));
    EXPECT_EQ(x, 9);
    // An if inside a block gives back the token after its body.
    EXPECT_TRUE(Run("{ if (a) x = 1; x = 4; }"));
    EXPECT_EQ(x, 4);
}

TEST_F(InterpTest, ExecutorRunsDoAndForTrees) {
    // The parser never makes these, but the executor and the release accept them.
    ScriptStatement* body = nullptr;
    ScriptStatement loop{};
    loop.type = SCRIPT_STATEMENT_FOR;
    List_Init(&loop.statements);
    loop.expression = Script_ParseExpressionText("i = 0");
    loop.condition = Script_ParseExpressionText("i < 3");
    loop.step = Script_ParseExpressionText("i = i + 1");
    ScriptReader reader;
    char text[SCRIPT_TOKEN_TEXT_SIZE];
    ScriptLexer lexer;
    const char* source = "Print(i);";
    Script_InitReader(&reader, source, 9, Script_ReadLine);
    Script_InitLexer(&lexer, &reader, text, sizeof(text));
    ASSERT_EQ(Script_NextToken(&lexer), 1);
    ASSERT_TRUE(Script_ParseStatement(&lexer, &body));
    loop.body = body;
    Script_ExecuteStatement(&loop);
    EXPECT_EQ(g_printed, (std::vector<int>{0, 1, 2}));
    loop.type = SCRIPT_STATEMENT_DO;
    Script_FreeExpr(loop.condition);
    loop.condition = Script_ParseExpressionText("0");
    g_printed.clear();
    Script_ExecuteStatement(&loop);
    EXPECT_EQ(g_printed, std::vector<int>{3});  // the body runs once before the test
    Script_FreeExpr(loop.expression);
    Script_FreeExpr(loop.condition);
    Script_FreeExpr(loop.step);
    Script_FreeStatement(body);
    Script_FreeLexer(&lexer);
    Script_FreeReader(&reader);
    ScriptStatement bad{};
    bad.type = 42;
    List_Init(&bad.statements);
    EXPECT_FATAL(Script_ExecuteStatement(&bad), "Unknown block type.");
    EXPECT_FATAL(Script_FreeStatement(&bad), "Unknown block type.");
}

TEST_F(InterpTest, DeepStatementNestingIsRefused) {
    for (const char* open : {"{", "if (1) ", "while (0) "}) {
        std::string text;
        for (int k = 0; k < 50000; k++) {
            text += open;
            if (k % 100 == 99) {
                text += "\n";
            }
        }
        text += "x = 1;";
        errors.clear();
        EXPECT_FALSE(Run(text)) << open;
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("statements nested too deeply"), std::string::npos) << errors[0];
    }
    std::string text;
    for (int k = 0; k < SCRIPT_MAX_STATEMENT_DEPTH - 1; k++) {
        text += "if (1) ";
    }
    EXPECT_TRUE(Run(text + "x = 11;")) << AllErrors();
    EXPECT_EQ(x, 11);
}

TEST_F(InterpTest, LoopLimitEndsEndlessLoops) {
    Script_SetLoopLimit(1000);
    EXPECT_FALSE(Run("x = 0;\n\nwhile (1) x = x + 1;"));
    EXPECT_EQ(x, 1000);
    // The message names the file and the loop's line.
    EXPECT_TRUE(HasError("Script: loop limit of 1000 passes reached in line 3 of test.qsc.")) << AllErrors();
    Script_SetLoopLimit(0);
    n = 2000;
    EXPECT_TRUE(Run("while (n) n = n - 1;"));
}

TEST_F(InterpTest, BreakStopsBetweenTopLevelStatements) {
    Script_SetBreakEnabled(1);
    EXPECT_TRUE(Run("Print(1); BreakScript(); Print(2);"));
    EXPECT_EQ(g_printed, std::vector<int>{1});
    Script_SetBreakEnabled(0);
    g_printed.clear();
    EXPECT_TRUE(Run("Print(1); BreakScript(); Print(2);"));
    EXPECT_EQ(g_printed, (std::vector<int>{1, 2}));
    Script_SetBreakRequest(0);
}

// A fatal error raised inside a statement (caught by a host that goes on)
// leaves from the middle of the interpreter: the statement's tree, the
// lexer's pushed-back tokens, the token buffer and the line reader all go
// back, and the next text runs as usual.
TEST_F(InterpTest, AFatalErrorInsideAStatementHandsBackEverythingItHeld) {
    Script_RegisterFunction("Fail", NativeInterpFail, 0);
    EXPECT_TRUE(Run("Print(0);")) << AllErrors();
    const char* const cases[] = {
        "Print(1 + Fail());",
        "a = 1;\nif (a) { while (1) Print(\"text\" \"more\" == Fail()); } else Print(2);",
        "Print(1); Print(3 * (4 + Fail()));",
        "if (0) Print(1); else if (Fail()) Print(2);\nPrint(3);",
    };
    for (const char* text : cases) {
        const int before = Mem_GetLiveCount();
        EXPECT_FATAL(Run(text), "Interp test: fatal inside a statement.");
        EXPECT_EQ(Mem_GetLiveCount(), before) << text;
    }
    g_printed.clear();
    EXPECT_TRUE(Run("a = 5; Print(a);")) << AllErrors();
    EXPECT_EQ(g_printed, std::vector<int>{5});
}
