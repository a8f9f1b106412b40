// Expressions: precedence, the three evaluators, side effects and order,
// assignment, parse errors and hostile input.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "script/script_lexer.h"
#include "script_test.h"

namespace {

std::vector<int> g_trace;
int g_count;

// Tag(n): records n and gives it back.
ScriptValue* NativeTag(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    int32_t n = Script_GetIntArg(0, ctx);
    g_trace.push_back(n);
    return Script_SetIntValue(result, n);
}

// Count(): counts its calls and gives the count.
ScriptValue* NativeCount(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, ++g_count);
}

// Twice(a, b, c): reads b twice and never reads c; gives b + b.
ScriptValue* NativeTwice(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    int32_t first = Script_GetIntArg(1, ctx);
    int32_t second = Script_GetIntArg(1, ctx);
    return Script_SetIntValue(result, first + second);
}

// Args(...): the argument count.
ScriptValue* NativeArgs(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, Script_GetArgCount(ctx));
}

// Name(): a string result.
ScriptValue* NativeName(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetStringValue(result, "native");
}

// Join(a, b): the two string arguments joined, read into small buffers.
char g_joined[64];
ScriptValue* NativeJoin(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    char a[8], b[32];
    Script_GetStringArg(0, ctx, a, sizeof(a));
    Script_GetStringArg(1, ctx, b, sizeof(b));
    std::snprintf(g_joined, sizeof(g_joined), "%s|%s|%d|%d", a, b, Script_GetArgLine(1, ctx), Script_HasArg(2, ctx));
    return Script_SetStringValue(result, g_joined);
}

class ExprTest : public ScriptTest {
protected:
    int32_t x = 0, y = 0, n3 = 3;
    double r = 0.0;
    char s[16] = "";

    void SetUp() override {
        ScriptTest::SetUp();
        g_trace.clear();
        g_count = 0;
        Script_RegisterIntFunction("Tag", NativeTag, 1);
        Script_RegisterIntFunction("Count", NativeCount, 0);
        Script_RegisterIntFunction("Rand", NativeCount, 0);
        Script_RegisterIntFunction("Twice", NativeTwice, 3);
        Script_RegisterIntFunction("Args", NativeArgs, -1);
        Script_RegisterStringFunction("Name", NativeName, 0);
        Script_RegisterStringFunction("Join", NativeJoin, 2);
        Script_RegisterIntVariable("x", &x);
        Script_RegisterIntVariable("y", &y);
        Script_RegisterIntVariable("three", &n3);
        Script_RegisterRealVariable("r", &r);
        Script_RegisterStringVariable("s", s, sizeof(s));
        Script_RegisterIntConstant("K", 9);
    }
};

enum Kind { INT, REAL, STR };

struct ExprCase {
    const char* text;
    Kind kind;
    int32_t i;
    double r;
    const char* s;       // expected string; NULL: the evaluator fails
    bool errorFlag;
    const char* error;   // expected message, or NULL for none
};

}  // namespace

TEST_F(ExprTest, ExpressionTable) {
    const ExprCase cases[] = {
        {"2 + 3 * 4", INT, 14},
        {"(2 + 3) * 4", INT, 20},
        {"-2 * 3", INT, -6},
        {"10 - 4 - 3", INT, 3},
        {"1 << 2 + 1", INT, 8},
        {"$ff", INT, 255},
        {"0xff", INT, 255},
        {"1e3", REAL, 0, 1000.0},
        {"1e3", INT, 1000},
        {"7 / 0", INT, 0, 0, nullptr, true, nullptr},
        {"7.0 / 0.0", REAL, 0, 0.0, nullptr, true, nullptr},
        {"(-2147483647 - 1) / -1", INT, INT_MIN, 0, nullptr, true, nullptr},
        {"2147483647 + 1", INT, INT_MIN},
        {"-7 / 2", INT, -3},
        {"10 / 4", INT, 2},
        {"10 / 4", REAL, 0, 2.5},
        {"-8 >> 1", INT, -4},
        {"1 << 33", INT, 2},
        {"~0", INT, -1},
        {"!5", INT, 0},
        {"!!7", INT, 1},
        {"1 - -1", INT, 2},
        {"6 & 3", INT, 2},
        {"6 | 3", INT, 7},
        {"6 ^ 3", INT, 5},
        {"1 < 2 == 1", INT, 1},
        {"3 >= 3 && 2 != 2", INT, 0},
        {"0 || 5", INT, 1},
        {"1, 2", INT, 2},
        {"1.9", INT, 1},
        {"-1.9", INT, -1},
        {"\"abc\"", INT, 0},
        {"1 ? 2 : 3", INT, 2},
        {"0 ? 2 : 3", INT, 3},
        {"0 ? 2 : 3 , 4", INT, 4},  // the false branch is '3 , 4'
        {"1 ? 2 : 3 , 4", INT, 2},
        {"1 ? 0 ? 5 : 6 : 7", INT, 6},
        {"x = 0 ? 1 : 2", INT, 2},
        {"0.5 ? 1 : 2", REAL, 0, 2.0},
        {"1 ? 2.5 : 3", REAL, 0, 2.5},
        {"5 & 3", REAL, 0, 0.0},
        {"~1", REAL, 0, 0.0},
        {"!0.0", REAL, 0, 1.0},
        {"3 > 2.5", REAL, 0, 1.0},
        {"2 - 0.5", REAL, 0, 1.5},
        {"K * three", INT, 27},
        {"\"ab\" + \"cd\"", STR, 0, 0, "abcd"},
        {"\"a\" \"b\"\n\"c\"", STR, 0, 0, "abc"},
        {"(\"q\")", STR, 0, 0, "q"},
        {"\"a\" \"b\" + \"c\" \"d\"", STR, 0, 0, "abcd"},
        {"\"a\", \"b\"", STR, 0, 0, "b"},
        {"Name()", STR, 0, 0, "native"},
        {"Name + \"!\"", STR, 0, 0, "native!"},
        {"\"v\" + three", STR, 0, 0, "v"},  // an integer variable's string form is empty
        {"\"x\" + 1", STR, 0, 0, "x", true, "Numeric member in string expression. Line 1."},
        {"1", STR, 0, 0, nullptr, true, "Numeric member in string expression. Line 1."},
        {"\"a\" - \"b\"", STR, 0, 0, nullptr, true, "Syntax error in string expression, line 1"},
        {"1 ? \"a\" : \"b\"", STR, 0, 0, nullptr, true, "Syntax error in string expression, line 1"},
        {"Missing + 1", INT, 1, 0, nullptr, true, "Unknown identifier 'Missing' in expression, line 1"},
        {"\n\nMissing", REAL, 0, 0.0, nullptr, true, "Unknown identifier 'Missing' in expression, line 3"},
        {"Missing", STR, 0, 0, nullptr, true, "Unknown identifier 'Missing' in expression, line 1"},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.text);
        errors.clear();
        Script_SetErrorFlag(0);
        ScriptExprNode* tree = Script_ParseExpressionText(c.text);
        ASSERT_NE(tree, nullptr) << AllErrors();
        if (c.kind == INT) {
            EXPECT_EQ(Script_EvalIntExpr(tree), c.i);
        } else if (c.kind == REAL) {
            EXPECT_DOUBLE_EQ(Script_EvalRealExpr(tree), c.r);
        } else {
            char buffer[64];
            char* result = Script_EvalStringExpr(tree, buffer, sizeof(buffer));
            if (c.s == nullptr) {
                EXPECT_EQ(result, nullptr);
                EXPECT_STREQ(buffer, " ");
            } else {
                ASSERT_NE(result, nullptr);
                EXPECT_STREQ(result, c.s);
            }
        }
        EXPECT_EQ(Script_GetErrorFlag() != 0, c.errorFlag);
        if (c.error != nullptr) {
            EXPECT_TRUE(HasError(c.error)) << AllErrors();
        } else {
            EXPECT_TRUE(errors.empty()) << AllErrors();
        }
        Script_FreeExpr(tree);
    }
}

TEST_F(ExprTest, AssignmentChainsAndTypes) {
    EXPECT_EQ(Script_EvalIntText("x = y = 5"), 5);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(Script_EvalIntText("x = 1, y = 2"), 2);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    Script_EvalIntText("r = 7 / 2.0");
    EXPECT_DOUBLE_EQ(r, 3.5);
    Script_EvalIntText("x = 2.9");
    EXPECT_EQ(x, 2);
    Script_EvalIntText("s = \"ab\" + \"cd\"");
    EXPECT_STREQ(s, "abcd");
    char buffer[32];
    EXPECT_STREQ(Script_EvalStringText("s = \"zz\"", buffer, sizeof(buffer)), "zz");
    EXPECT_STREQ(s, "zz");
    EXPECT_DOUBLE_EQ(Script_EvalRealTextValue("r = 1.25"), 1.25);
}

TEST_F(ExprTest, AssignmentErrors) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"K = 1", "Expression: Cannot assign to constant, line 1"},
        {"Count = 1", "Syntax error in assignment, line 1"},
        {"Nope = 1", "Unknown identifier 'Nope' in expression, line 1"},
        // Not fatal: a console or telnet line must not end the program.
        {"3 = x", "Internal script error. Invalid assignment, line 1"},
        {"(x) = 4", "Internal script error. Invalid assignment, line 1"},
    };
    for (const Case& c : cases) {
        errors.clear();
        ScriptExprNode* tree = Script_ParseExpressionText(c.text);
        ASSERT_NE(tree, nullptr) << c.text;
        Script_SetErrorFlag(0);
        EXPECT_EQ(Script_EvalIntExpr(tree), 0) << c.text;
        EXPECT_DOUBLE_EQ(Script_EvalRealExpr(tree), 0.0) << c.text;
        char buffer[8];
        EXPECT_EQ(Script_EvalStringExpr(tree, buffer, sizeof(buffer)), nullptr) << c.text;
        EXPECT_TRUE(Script_GetErrorFlag()) << c.text;
        EXPECT_TRUE(HasError(c.error)) << c.text << AllErrors();
        Script_FreeExpr(tree);
    }
    EXPECT_EQ(x, 0);
}

// 'a = a = ... = v', n assignments deep.
std::string AssignChain(const char* name, int n, const char* value) {
    std::string text;
    for (int i = 0; i < n; i++) {
        text += std::string(name) + " = ";
    }
    return text + value;
}

// Each assignment's right side is evaluated twice, so a deep chain doubles
// per level: forty deep must be refused, not run for ever.
TEST_F(ExprTest, DeepAssignmentChainsAreRefused) {
    struct Case {
        std::string text;
    };
    const Case cases[] = {
        {AssignChain("x", 40, "1")},
        {AssignChain("x", SCRIPT_MAX_ASSIGN_DEPTH + 1, "Count()")},
        // Nested through other operators and parentheses just the same.
        {"x = 1 + (" + AssignChain("y", 39, "2") + ")"},
        {AssignChain("r", 40, "1.5")},
        {AssignChain("s", 40, "\"a\"")},
    };
    for (const Case& c : cases) {
        for (int evaluator = 0; evaluator < 3; evaluator++) {
            errors.clear();
            g_count = 0;
            ScriptExprNode* tree = Script_ParseExpressionText(c.text.c_str());
            ASSERT_NE(tree, nullptr) << c.text << AllErrors();
            char buffer[16];
            if (evaluator == 0) {
                EXPECT_EQ(Script_EvalIntExpr(tree), 0) << c.text;
            } else if (evaluator == 1) {
                EXPECT_DOUBLE_EQ(Script_EvalRealExpr(tree), 0.0) << c.text;
            } else {
                EXPECT_EQ(Script_EvalStringExpr(tree, buffer, sizeof(buffer)), nullptr) << c.text;
            }
            ASSERT_EQ(errors.size(), 1u) << c.text << AllErrors();
            EXPECT_NE(errors[0].find("Assignments nested too deeply"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("line 1"), std::string::npos) << errors[0];
            EXPECT_EQ(g_count, 0) << c.text;  // refused before anything ran
            Script_FreeExpr(tree);
        }
    }
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The deepest chain allowed runs, its innermost side 2^16 times.
    errors.clear();
    EXPECT_EQ(Script_EvalIntText(AssignChain("x", SCRIPT_MAX_ASSIGN_DEPTH, "Count()").c_str()), 1 << 16);
    EXPECT_EQ(g_count, 1 << 16);
    EXPECT_TRUE(errors.empty()) << AllErrors();
}

TEST_F(ExprTest, SideEffectsAreCounted) {
    EXPECT_EQ(Script_EvalIntText("0 && Count()"), 0);
    EXPECT_EQ(Script_EvalIntText("1 || Count()"), 1);
    EXPECT_EQ(Script_EvalRealTextValue("0 && Count()"), 0.0);
    EXPECT_EQ(Script_EvalRealTextValue("1 || Count()"), 1.0);
    EXPECT_EQ(g_count, 0);
    EXPECT_EQ(Script_EvalIntText("1 && Count()"), 1);
    EXPECT_EQ(g_count, 1);
    // The value of an assignment is its right operand evaluated again.
    g_count = 0;
    EXPECT_EQ(Script_EvalIntText("x = Rand()"), 2);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(g_count, 2);
    // An argument read twice runs twice; one never read never runs.
    g_count = 0;
    EXPECT_EQ(Script_EvalIntText("Twice(Tag(1), Count(), Tag(3))"), 3);
    EXPECT_EQ(g_count, 2);
    EXPECT_TRUE(g_trace.empty());
    // A native named without parentheses is called with no arguments.
    EXPECT_EQ(Script_EvalIntText("Args"), 0);
    EXPECT_EQ(Script_EvalIntText("Args()"), 0);
    EXPECT_EQ(Script_EvalIntText("Args(1, 2,)"), 2);
    EXPECT_EQ(Script_EvalIntText("Args(1, (2, 3), 4 ? 5 : 6)"), 3);
}

TEST_F(ExprTest, EmptyArgumentsCountAndEvaluateEmpty) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"Args(1,,2)", 3},
        {"Args(,)", 1},
        {"Args(,1)", 2},
        {"Args(1,,)", 2},
        {"Twice(1,,3)", 0},  // the empty argument reads as 0, twice
        {"Tag(,)", 0},
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_EQ(Script_EvalIntText(c.text), c.value) << c.text;
        EXPECT_TRUE(errors.empty()) << c.text << AllErrors();
    }
    char buffer[32];
    EXPECT_STREQ(Script_EvalStringText("Join(,\"b\")", buffer, sizeof(buffer)), " |b|1|0");
    EXPECT_DOUBLE_EQ(Script_EvalRealTextValue("Args(,,)"), 2.0);
}

// Nodes the parser never makes: an unknown kind or operator code is the
// program's own fault and ends it.
TEST_F(ExprTest, IllegalNodesAreFatal) {
    ScriptExprNode node{};
    node.kind = 4;
    node.line = 1;
    EXPECT_FATAL(Script_EvalIntExpr(&node), "Script: Internal Error: Illegal expression type.");
    EXPECT_FATAL(Script_EvalRealExpr(&node), "Script: Internal Error: Illegal expression type.");
    char buffer[8];
    EXPECT_FATAL(Script_EvalStringExpr(&node, buffer, sizeof(buffer)), "Script: Internal Error: Illegal expression type.");
    ScriptExprNode one{};
    one.kind = SCRIPT_NODE_INTEGER;
    one.integer = 1;
    node.kind = SCRIPT_NODE_OPERATOR;
    node.code = 0x42;
    node.left = &one;
    node.right = &one;
    EXPECT_FATAL(Script_EvalIntExpr(&node), "Script: Internal Error: Unknown opcode: 42.");
    EXPECT_FATAL(Script_EvalRealExpr(&node), "Script: Internal Error: Unknown opcode: 42.");
    EXPECT_FATAL(Script_Precedence(0x42), "Script: Internal Error: Unknown opcode: 42.");
    EXPECT_EQ(Script_Precedence(26), 1);
    EXPECT_EQ(Script_Precedence(SCRIPT_OP_COMMA), 15);
}

TEST_F(ExprTest, EvaluationOrder) {
    Script_EvalIntText("Tag(1) + Tag(2)");  // integer: right before left
    Script_EvalRealTextValue("Tag(3) + Tag(4)");  // real "+": right first
    Script_EvalRealTextValue("Tag(5) - Tag(6)");  // real "-": left first
    Script_EvalRealTextValue("Tag(7) < Tag(8)");  // real comparison: left first
    Script_EvalIntText("Tag(9), Tag(10)");
    EXPECT_EQ(g_trace, (std::vector<int>{2, 1, 4, 3, 5, 6, 7, 8, 9, 10}));
    g_trace.clear();
    EXPECT_EQ(Script_EvalIntText("Tag(0) / Tag(0)"), 0);  // the left is not evaluated
    EXPECT_EQ(g_trace, std::vector<int>{0});
}

TEST_F(ExprTest, NativeStringArguments) {
    char buffer[64];
    // Each argument is cut to the native's buffer; argument lines count from 1.
    Script_EvalStringText("Join(\"abcdefghijk\",\n\"b\" + \"c\")", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "abcdefg|bc|2|0");
}

TEST_F(ExprTest, ParseErrorsReportLineAndText) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"1 2", "Syntax error in line 0: '1 2'."},
        {"q (1)", "Unknown identifier 'q' in expression, line 1"},  // parses as a call, fails at run time
        {"3 (1)", "Syntax error in line 0: '3 (1)'."},
        {"(1 + 2", "Expected ')' in line 0: '(1 + 2'"},
        {"(", "Unexpected end of file in line 0: '('"},
        {"* 2", "Syntax error in line 0, '* 2'. Binary operator requires lvalue."},
        {"1 + * 2", "Syntax error in line 0, '1 + * 2'. Binary operator requires lvalue."},
        {"? 1 : 2", "Syntax error in line 0: '? 1 : 2'. Expected operand."},
        {"1 ? 2", "Expected ':' in line 0: '1 ? 2'"},
        {"1 : 2", "Syntax error in line 0: '1 : 2'"},
        {"1 +", "Syntax error in line 0, '1 +'. Syntax error in expression."},
        {"Args(1;", "Syntax error in line 0: 'Args(1;'"},
        {"Args(1,", "Parse error (missing \" ?) in line 0: 'Args(1,'"},
        {"Args(1, 2", "Syntax error in line 0: 'Args(1, 2'"},
        {"a\n+ \"open", "Parse error (missing \" ?) in line 1: '+ \"open'"},
        {"2 % 3", "Syntax error in line 0: '2 % 3'. Unexpected character '%'."},
        {"#", "Syntax error in line 0: '#'. Unexpected character '#'."},
        {"a ! b", "Syntax error in line 0: 'a ! b'."},
    };
    for (const Case& c : cases) {
        errors.clear();
        ScriptExprNode* tree = Script_ParseExpressionText(c.text);
        if (tree != nullptr) {
            Script_EvalIntExpr(tree);
            Script_FreeExpr(tree);
        } else {
            EXPECT_FALSE(Script_GetErrorFlag()) << c.text;  // the text helpers clear it
        }
        EXPECT_TRUE(HasError(c.error)) << c.text << " -> " << AllErrors();
    }
}

TEST_F(ExprTest, DeepNestingIsASyntaxErrorNotACrash) {
    for (const char* open : {"(", "-", "!", "Args(", "1 ? 1 : "}) {
        std::string text;
        for (int i = 0; i < 100000; i++) {
            text += open;
            if (i % 20 == 19) {
                text += "\n";
            }
        }
        text += "1";
        errors.clear();
        EXPECT_EQ(Script_ParseExpressionText(text.c_str()), nullptr) << open;
        ASSERT_FALSE(errors.empty()) << open;
        EXPECT_NE(errors[0].find("Expression nested too deeply."), std::string::npos) << errors[0];
    }
    // A chain of assignments nests (each one's value is the next one's right side).
    {
        std::string text = "x";
        for (int i = 0; i < 100000; i++) {
            text += " = x";
            if (i % 100 == 99) {
                text += "\n";
            }
        }
        errors.clear();
        EXPECT_EQ(Script_ParseExpressionText(text.c_str()), nullptr);
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors[0].find("Expression nested too deeply."), std::string::npos) << errors[0];
    }
    // Just inside the limit parses and evaluates.
    std::string text;
    for (int i = 0; i < SCRIPT_MAX_EXPR_DEPTH - 2; i++) {
        text += "-";
    }
    text += "1";
    EXPECT_EQ(Script_EvalIntText(text.c_str()), 1);
}

// A chain of left-associative operators is no nesting, however long: a sum
// of 201 terms was refused as too deep, and the evaluators and the release
// recursed once per term. Each case is a chain of n terms.
TEST_F(ExprTest, LongOperatorChainsParseAndEvaluate) {
    struct Case {
        const char* first;
        const char* link;   // operator and operand appended n - 1 times
        int n;
        Kind kind;
        double value;       // integer or real result
        const char* text;   // string result (STR)
    } cases[] = {
        {"1", " + 1", 201, INT, 201, nullptr},
        {"1", " + 1", 60000, INT, 60000, nullptr},
        {"1", " + 1", 60000, REAL, 60000, nullptr},
        {"100000", " - 1", 60000, INT, 40001, nullptr},
        {"100000", " - 1", 60000, REAL, 40001, nullptr},
        {"1", " * 1", 60000, INT, 1, nullptr},
        {"1", " && 1", 60000, INT, 1, nullptr},
        {"0", " || 0", 60000, REAL, 0, nullptr},
        {"Count()", ", Count()", 60000, INT, 60000, nullptr},
        {"1", " / 0 + 1", 60000, INT, 1, nullptr},
        {"\"a\"", " + \"b\"", 60000, STR, 0, nullptr},
        {"\"a\"", ", \"b\"", 60000, STR, 0, "b"},
    };
    for (const Case& c : cases) {
        std::string text = c.first;
        for (int i = 1; i < c.n; i++) {
            text += c.link;
            if (i % 50 == 0) {
                text += "\n";
            }
        }
        errors.clear();
        ScriptExprNode* tree = Script_ParseExpressionText(text.c_str());
        ASSERT_NE(tree, nullptr) << c.first << c.link << " x" << c.n << AllErrors();
        if (c.kind == INT) {
            EXPECT_EQ(Script_EvalIntExpr(tree), static_cast<int32_t>(c.value)) << c.first << c.link;
        } else if (c.kind == REAL) {
            EXPECT_DOUBLE_EQ(Script_EvalRealExpr(tree), c.value) << c.first << c.link;
        } else {
            char buffer[4096];
            ASSERT_NE(Script_EvalStringExpr(tree, buffer, sizeof(buffer)), nullptr);
            if (c.text != nullptr) {
                EXPECT_STREQ(buffer, c.text);
            } else {
                // Every partial result is cut to 2047 characters; the last "+" adds one more.
                EXPECT_EQ(std::strlen(buffer), 2048u);
                EXPECT_EQ(buffer[0], 'a');
            }
        }
        Script_FreeExpr(tree);
        Script_SetErrorFlag(0);
    }
    // The console's eval of a 201-term sum.
    std::string sum = "1";
    for (int i = 1; i < 201; i++) sum += " + 1";
    double value = 0.0;
    Script_EvalRealText(sum.c_str(), &value);
    EXPECT_EQ(value, 201.0);
}

// A freed tree hands back every block it held, whatever its nodes: operators,
// parentheses, conditionals, calls with empty and nested arguments, joined
// strings, names that cached their lookup, and long chains of each.
TEST_F(ExprTest, FreeingATreeHandsBackEveryBlock) {
    std::string chain = "Args(1";
    for (int i = 0; i < 300; i++) chain += ", 0x0000002a";
    chain += ")";
    std::string sum = "1";
    for (int i = 0; i < 300; i++) sum += " + (2 ? -3 : !4)";
    const std::string texts[] = {
        "1 + 2 * (3 - 4) / ~5",
        "Count() ? Tag(1) : Args(, 2, Tag(3), Args(Args(4)))",
        "\"a\" \"b\" \"c\" + \"d\"",
        "x = y = 3",
        "(((((1)))))",
        chain,
        sum,
    };
    for (int round = 0; round < 2; round++) {  // the first round warms the symbol tables
        for (const std::string& text : texts) {
            const int before = Mem_GetLiveCount();
            ScriptExprNode* tree = Script_ParseExpressionText(text.c_str());
            ASSERT_NE(tree, nullptr) << text << AllErrors();
            Script_EvalIntExpr(tree);
            Script_FreeExpr(tree);
            Script_SetErrorFlag(0);
            if (round == 1) {
                EXPECT_EQ(Mem_GetLiveCount(), before) << text;
            }
        }
    }
}

// Trees held at the same time keep their own nodes while others are freed
// and made again: short and long names and strings, calls with no, few and
// many arguments. Once all are freed, no block is left.
TEST_F(ExprTest, TreesHeldTogetherKeepTheirNodes) {
    const std::string longName(60, 'L');
    Script_RegisterIntConstant(longName.c_str(), 7);
    auto args = [](int n) {
        std::string text = "Args(";
        for (int i = 0; i < n; i++) text += i == 0 ? "Tag(1)" : ", 2 * 3";
        return text + ")";
    };
    const std::string longText(80, 's');
    const std::string joinedTail(40, 'j');
    struct Case {
        std::string text;
        int32_t value;       // from the integer evaluator
        std::string string;  // from the string evaluator, when not empty
    };
    const std::vector<Case> cases = {
        {"1 + 2 * (3 - 4) - -5", 4, ""},
        {args(0), 0, ""},
        {args(1), 1, ""},
        {args(11), 11, ""},
        {args(12), 12, ""},
        {args(300), 300, ""},
        {longName + " * 2 + K", 23, ""},
        {"\"" + longText + "\" + \"!\"", 0, longText + "!"},
        {"\"short\" \"" + joinedTail + "\"", 0, "short" + joinedTail},
        {"K > 3 ? Args(1, 2, 3) : Args(" + longName + ")", 3, ""},
    };
    for (int round = 0; round < 2; round++) {  // the first round warms the symbol tables
        const int before = Mem_GetLiveCount();
        std::vector<ScriptExprNode*> trees;
        for (const Case& c : cases) {
            trees.push_back(Script_ParseExpressionText(c.text.c_str()));
            ASSERT_NE(trees.back(), nullptr) << c.text << AllErrors();
        }
        // Every other tree goes and comes back, in the freed nodes' places.
        for (size_t i = 0; i < trees.size(); i += 2) {
            Script_FreeExpr(trees[i]);
        }
        for (size_t i = 0; i < trees.size(); i += 2) {
            trees[i] = Script_ParseExpressionText(cases[i].text.c_str());
            ASSERT_NE(trees[i], nullptr) << cases[i].text << AllErrors();
        }
        for (size_t i = 0; i < trees.size(); i++) {
            if (cases[i].string.empty()) {
                EXPECT_EQ(Script_EvalIntExpr(trees[i]), cases[i].value) << cases[i].text << AllErrors();
            } else {
                char buffer[256];
                EXPECT_EQ(std::string(Script_EvalStringExpr(trees[i], buffer, sizeof(buffer))), cases[i].string)
                    << cases[i].text << AllErrors();
            }
        }
        for (size_t i = trees.size(); i-- > 0;) {
            Script_FreeExpr(trees[i]);
        }
        if (round == 1) {
            EXPECT_EQ(Mem_GetLiveCount(), before);
        }
    }
    Script_SetErrorFlag(0);
}

// A small tree's blocks go back with its last node; a large tree's stay for
// the next large tree (no more of them for the second one) until the script
// system shuts down.
TEST_F(ExprTest, ALargeTreesBlocksStayUntilShutdown) {
    std::string large = "1";
    for (int i = 0; i < 3000; i++) large += " + (2 - 1)";
    const int before = Mem_GetLiveCount();
    ScriptExprNode* small = Script_ParseExpressionText("1 + 2 * 3");
    ASSERT_NE(small, nullptr) << AllErrors();
    EXPECT_EQ(Script_EvalIntExpr(small), 7);
    Script_FreeExpr(small);
    EXPECT_EQ(Mem_GetLiveCount(), before);
    int kept = 0;
    for (int round = 0; round < 2; round++) {
        ScriptExprNode* tree = Script_ParseExpressionText(large.c_str());
        ASSERT_NE(tree, nullptr) << AllErrors();
        EXPECT_EQ(Script_EvalIntExpr(tree), 3001);
        Script_FreeExpr(tree);
        if (round == 0) {
            kept = Mem_GetLiveCount();
            EXPECT_GT(kept, before);
        } else {
            EXPECT_EQ(Mem_GetLiveCount(), kept);
        }
    }
    Script_FreeNodeBlocks();
    EXPECT_EQ(Mem_GetLiveCount(), before);
}

// A long run of string literals is joined once, not literal by literal.
TEST_F(ExprTest, LongRunsOfStringLiteralsJoin) {
    std::string text;
    for (int i = 0; i < 200000; i++) {
        text += (i % 16 == 15) ? "\"ab\"\n" : "\"ab\" ";
    }
    ScriptExprNode* tree = Script_ParseExpressionText((text + "+ \"!\"").c_str());
    ASSERT_NE(tree, nullptr) << AllErrors();
    ASSERT_EQ(tree->kind, SCRIPT_NODE_OPERATOR);
    ASSERT_EQ(tree->left->kind, SCRIPT_NODE_STRING);
    EXPECT_EQ(std::strlen(tree->left->text), 400000u);
    char buffer[8];
    EXPECT_STREQ(Script_EvalStringExpr(tree, buffer, sizeof(buffer)), "abababa");
    Script_FreeExpr(tree);
    errors.clear();
    EXPECT_EQ(Script_ParseExpressionText((text + "1").c_str()), nullptr);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].rfind("Syntax error in line 12500: '1'.", 0), 0u) << errors[0];
}

TEST_F(ExprTest, TooManyArguments) {
    std::string text = "Args(";
    for (int i = 0; i < 8192; i++) {
        text += i ? ",1" : "1";
        if (i % 500 == 499) {
            text += "\n";
        }
    }
    text += ")";
    errors.clear();
    EXPECT_EQ(Script_EvalIntText(text.c_str()), 0);
    ASSERT_EQ(errors.size(), 1u) << AllErrors();
    EXPECT_EQ(errors[0].rfind("Too many arguments to function in line 16: '", 0), 0u) << errors[0];
    // One fewer is accepted.
    Script_SetMaxArguments(100);
    EXPECT_EQ(Script_EvalIntText("Args(1,2,3,4,5,6,7,8,9,10)"), 10);
    std::string ninetyNine = "Args(1";
    for (int i = 1; i < 99; i++) {
        ninetyNine += ",1";
    }
    EXPECT_EQ(Script_EvalIntText((ninetyNine + ")").c_str()), 99);
    EXPECT_EQ(Script_EvalIntText((ninetyNine + ",1)").c_str()), 0);
}

TEST_F(ExprTest, TextHelpers) {
    EXPECT_EQ(Script_EvalIntText("3 * three"), 9);
    EXPECT_EQ(Script_EvalIntText("3 *"), 0);
    EXPECT_FALSE(Script_GetErrorFlag());
    EXPECT_EQ(Script_EvalIntText(""), 0);
    EXPECT_DOUBLE_EQ(Script_EvalRealTextValue("1 / 4"), 0.25);
    char buffer[8] = "keep";
    EXPECT_STREQ(Script_EvalStringText("\"unterminated", buffer, sizeof(buffer)), "keep");
    EXPECT_STREQ(Script_EvalStringText("\"long text here\"", buffer, sizeof(buffer)), "long te");
    double out = -1.0;
    errors.clear();
    Script_EvalRealText("1 +", &out);  // silent, and the value is left alone
    EXPECT_EQ(out, -1.0);
    EXPECT_TRUE(errors.empty());
    Script_EvalRealText("Missing", &out);
    EXPECT_EQ(out, 0.0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Script_GetWarningLevel(), SCRIPT_WARNINGLEVEL_NORMAL);
    Script_EvalRealText("10 / 4", &out);
    EXPECT_EQ(out, 2.5);
}

TEST_F(ExprTest, NullTreesAndTinyBuffers) {
    EXPECT_EQ(Script_EvalIntExpr(nullptr), 0);
    EXPECT_EQ(Script_EvalRealExpr(nullptr), 0.0);
    char buffer[2] = "z";
    EXPECT_EQ(Script_EvalStringExpr(nullptr, buffer, sizeof(buffer)), nullptr);
    EXPECT_STREQ(buffer, " ");
    ScriptExprNode* tree = Script_ParseExpressionText("\"abc\"");
    char one[1] = {'q'};
    EXPECT_NE(Script_EvalStringExpr(tree, one, 1), nullptr);
    EXPECT_EQ(one[0], '\0');
    Script_FreeExpr(tree);
}
