// QVM images and the virtual machine.
#include <cfloat>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/resource.h"
#include "qvm_test.h"

namespace {

// Runs small assembly listings through the assembler, the image loader and the virtual machine,
// then checks the error code and the state the run leaves behind. RunAsm replaces the context held
// in ctx, so stacks, error text and positions stay readable until the next RunAsm or TearDown.
// Both stacks grow downwards: an empty one has its index equal to its capacity, and the newest
// entry is at tsp or vsp. Later tests go round the assembler with images built byte by byte, to
// reach encodings and damage a listing would not give.
class VmTest : public QvmTest {
protected:
    QVMContext* ctx = nullptr;

    void TearDown() override {
        if (ctx != nullptr) QVM_Free(ctx);
        ctx = nullptr;
        QvmTest::TearDown();
    }

    // Assembles and runs; the run's error code.
    int32_t RunAsm(const std::string& text) {
        // Only one context is held at a time, and the pointer is cleared before anything below can
        // fail, so TearDown cannot free it twice.
        if (ctx != nullptr) QVM_Free(ctx);
        ctx = nullptr;
        EXPECT_EQ(Assemble(text), 0) << text << AllErrors();
        ctx = QVM_Load("t.qvm", 0, 0);
        EXPECT_NE(ctx, nullptr);
        // A failed load gives -1 instead of running. Callers that then look at ctx need it
        // non-null, and so depend on the load having worked.
        return ctx != nullptr ? QVM_Run(ctx) : -1;
    }

    uint8_t TopTag() const { return ctx->typeStack[ctx->tsp]; }
    int32_t TopInt() const { return static_cast<int32_t>(ctx->valueStack[ctx->vsp]); }
    // The slot holds the bits of a float, so they are copied out; a numeric cast would turn the
    // bit pattern itself into a number.
    float TopReal() const {
        float f;
        std::memcpy(&f, &ctx->valueStack[ctx->vsp], sizeof(f));
        return f;
    }
    // The characters start one slot after the top one, hence the + 1. The pointer is into the
    // context's own stack, so the text is copied into a std::string.
    std::string TopString() const { return reinterpret_cast<const char*>(ctx->valueStack + ctx->vsp + 1); }
};

TEST_F(VmTest, ArithmeticKeepsOperandTypes) {
    // The edge rows fix results that plain C++ leaves undefined or that differ by type. 7 / 0
    // gives 0, INT_MIN divided by the -1 of PUSHM stays INT_MIN, and 2147483647 + 1 wraps to
    // INT_MIN. Shifting 1 left by 33 gives 2, as a shift by 1 would, and -8 >> 1 keeps the sign
    // and gives -4. One real operand makes a quotient real, while comparisons give an integer
    // whatever they compare.
    struct Case {
        const char* code;
        uint8_t tag;
        int32_t i;
        float r;
    } cases[] = {
        {"PUSH 1\nPUSH 2\nDIV", QVM_TAG_INT, 0, 0},
        {"PUSHF 1.5\nPUSH 2\nDIV", QVM_TAG_REAL, 0, 0.75f},
        {"PUSH 7\nPUSH 0\nDIV", QVM_TAG_INT, 0, 0},
        {"PUSH -2147483648\nPUSHM\nDIV", QVM_TAG_INT, INT_MIN, 0},
        {"PUSH 10\nPUSH 3\nSUB", QVM_TAG_INT, 7, 0},
        {"PUSH 2147483647\nPUSH 1\nADD", QVM_TAG_INT, INT_MIN, 0},
        {"PUSH 1\nPUSH 33\nSHL", QVM_TAG_INT, 2, 0},
        {"PUSH -8\nPUSH 1\nSHR", QVM_TAG_INT, -4, 0},
        {"PUSH 2\nPUSHF 0.5\nGT", QVM_TAG_INT, 1, 0},
        {"PUSH 0\nPUSH 5\nLOR", QVM_TAG_INT, 1, 0},
        {"PUSH 0\nPUSH 5\nLAND", QVM_TAG_INT, 0, 0},
        {"PUSH 5\nMINUS", QVM_TAG_INT, -5, 0},
        {"PUSHF 2.5\nMINUS", QVM_TAG_REAL, 0, -2.5f},
        {"PUSH 5\nINV", QVM_TAG_INT, ~5, 0},
        {"PUSH 0\nNOT", QVM_TAG_INT, 1, 0},
        {"PUSHS \"ab\"\nPUSHS \"cd\"\nADD", QVM_TAG_STRING, 0, 0},
        {"PUSHS \"ab\"\nPUSHS \"cd\"\nLT", QVM_TAG_INT, 1, 0},
        {"PUSHS \"ab\"\nPUSHS \"ab\"\nEQ", QVM_TAG_INT, 1, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(RunAsm(std::string(c.code) + "\nBRK"), 0) << c.code << ctx->errorText;
        ASSERT_EQ(TopTag(), c.tag) << c.code;
        // The tag decides which expected column counts. For string rows neither does; the joined
        // text is checked once after the loop.
        if (c.tag == QVM_TAG_INT) {
            EXPECT_EQ(TopInt(), c.i) << c.code;
        }
        if (c.tag == QVM_TAG_REAL) {
            EXPECT_FLOAT_EQ(TopReal(), c.r) << c.code;
        }
    }
    ASSERT_EQ(RunAsm("PUSHS \"ab\"\nPUSHS \"cd\"\nADD\nBRK"), 0);
    EXPECT_EQ(TopString(), "abcd");
}

// The run itself succeeds with error code 0 and the quotient is 0; the flag is the one sign that
// something went wrong. It is cleared before each run, so the second check cannot pass on the flag
// left by the first.
TEST_F(VmTest, DivisionByZeroSetsTheScriptErrorFlagWithoutFaulting) {
    Script_SetErrorFlag(0);
    ASSERT_EQ(RunAsm("PUSH 7\nPUSH 0\nDIV\nBRK"), 0);
    EXPECT_EQ(Script_GetErrorFlag(), 1);
    Script_SetErrorFlag(0);
    ASSERT_EQ(RunAsm("PUSHF 7.5\nPUSH 0\nDIV\nBRK"), 0);
    EXPECT_EQ(TopReal(), 0.0f);
    EXPECT_EQ(Script_GetErrorFlag(), 1);
}

TEST_F(VmTest, RunTimeErrorsHaveTheirTexts) {
    // Each listing stops at its faulty instruction, so most need no closing BRK. The rows also
    // tell similar failures apart: an unregistered name gives 7, a known name that is no function
    // gives 9, and a plain number where a function is expected gives 10.
    struct Case {
        const char* code;
        int32_t error;
        const char* text;
    } cases[] = {
        {"PUSHS \"a\"\nPUSH 1\nADD", 6, "Illegal operand(s) for instruction"},
        {"PUSH 1\nPUSHS \"a\"\nADD", 6, "Illegal operand(s) for instruction"},
        {"PUSHS \"a\"\nPUSHS \"b\"\nSUB", 6, "Illegal operand(s) for instruction"},
        {"PUSHF 1.5\nNOT", 6, "Illegal operand(s) for instruction"},
        {"PUSHF 1.5\nPUSH 1\nSHL", 6, "Illegal operand(s) for instruction"},
        {"PUSHI NotThere\nCALL ()", 7, "Unknown identifier: NotThere"},
        {"ADD", 1, "Stack underflow"},
        {"POP", 1, "Stack underflow"},
        {"RET", 5, "Illegal instruction"},
        {"JSR", 5, "Illegal instruction"},
        {"ILLEGAL", 5, "Illegal instruction"},
        {"PUSH 1\nCALL ()", 10, "No function on stack"},
        {"PUSHI TRUE\nCALL ()", 9, "Identifier not a function"},
        {"PUSHI TRUE\nPUSH 1\nASSIGN", 8, "Identifier not a variable"},
        {"PUSH 3\nPUSH 1\nASSIGN", 8, "Identifier not a variable"},
        {"PUSHS \"a\"\nBF x\nx: BRK", 12, "Illegal branch condition"},
        {"NOP", 5, "Illegal instruction"},  // running off the end of the code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunAsm(c.code), c.error) << c.code;
        EXPECT_STREQ(ctx->errorText, c.text) << c.code;
    }
}

TEST_F(VmTest, FailedInstructionRestoresTheStacks) {
    EXPECT_EQ(RunAsm("PUSH 1\nPUSHS \"a\"\nADD\nBRK"), 6);
    // The position is the byte offset of ADD: the two pushes before it take three bytes together.
    // Both operands are back on the type stack although ADD had failed on them, hence capacity -
    // 2.
    EXPECT_EQ(ctx->errorPosition, 3);
    EXPECT_EQ(ctx->tsp, ctx->typeCapacity - 2);
    // The context stays usable for another run.
    EXPECT_EQ(QVM_Run(ctx), 6);
}

TEST_F(VmTest, StackOverflowIsAnError) {
    std::string code;
    // The <= makes one push more than QVM_ASM_TYPE_STACK, the smallest number that must overflow.
    for (uint32_t i = 0; i <= QVM_ASM_TYPE_STACK; i++) code += "PUSH 1\n";
    EXPECT_EQ(RunAsm(code + "BRK"), QVM_ERR_OVERFLOW);
    EXPECT_STREQ(ctx->errorText, "Stack overflow");
}

// A 64-bit real beyond the float range read by compiled code (a variable, a
// native's result) is clamped to the largest float of its sign: the plain
// conversion is undefined. Infinities stay infinite.
TEST_F(VmTest, RealsBeyondTheFloatRangeAreClamped) {
    // Static storage lets the captureless lambda below read big, and keeps the addresses handed to
    // the registration valid after the test returns.
    static double big, out;
    Script_RegisterRealVariable("big", &big);
    Script_RegisterRealVariable("out", &out);
    Script_RegisterRealFunction("Big", [](ScriptValue* result, uintptr_t, ScriptCallContext*) {
        return Script_SetRealValue(result, big);
    }, 0);
    // The rows take both ways a real enters compiled code: as a variable operand and, for 1e39, as
    // the result of Big. FLT_MAX is about 3.4e38, so 1e39 is already too large. The expected
    // values pass through float unchanged, so exact comparison works.
    struct Case {
        double value;
        const char* code;
        double expected;
    } cases[] = {
        {1e300, "PUSHI out\nPUSHI big\nASSIGN\nBRK", FLT_MAX},
        {-1e300, "PUSHI out\nPUSHI big\nASSIGN\nBRK", -FLT_MAX},
        {1e39, "PUSHI out\nPUSHI Big\nCALL ()\nASSIGN\nBRK", FLT_MAX},
        {__builtin_inf(), "PUSHI out\nPUSHI big\nASSIGN\nBRK", __builtin_inf()},
        {0.5, "PUSHI out\nPUSHI big\nASSIGN\nBRK", 0.5},
    };
    for (const Case& c : cases) {
        big = c.value;
        out = 0.0;
        ASSERT_EQ(RunAsm(c.code), 0) << c.code;
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

// The value is converted to the target's type, and the converted value is what stays on the stack.
// -2.75 into an integer is cut towards zero to -2, 300 into the 8-bit variable becomes 300 - 256 =
// 44, and an integer 3 into a real leaves a real on top.
TEST_F(VmTest, AssignmentStoresByTargetType) {
    static int32_t i;
    static int8_t b;
    static double r;
    static char s[6];
    Script_RegisterIntVariable("i", &i);
    Script_RegisterBoolVariable("b", &b);
    Script_RegisterRealVariable("r", &r);
    Script_RegisterStringVariable("s", s, sizeof(s));
    ASSERT_EQ(RunAsm("PUSHI i\nPUSHF -2.75\nASSIGN\nBRK"), 0) << ctx->errorText;
    EXPECT_EQ(i, -2);
    EXPECT_EQ(TopInt(), -2);
    ASSERT_EQ(RunAsm("PUSHI b\nPUSH 300\nASSIGN\nBRK"), 0);
    EXPECT_EQ(b, 44);
    EXPECT_EQ(TopInt(), 44);
    ASSERT_EQ(RunAsm("PUSHI r\nPUSH 3\nASSIGN\nBRK"), 0);
    EXPECT_EQ(r, 3.0);
    EXPECT_EQ(TopTag(), QVM_TAG_REAL);
    // The buffer holds six bytes, so five characters and the terminator fit, and the stack shows
    // the shortened text too. Strings and numbers do not convert into each other: either mix fails
    // with QVM_ERR_SYNTAX.
    ASSERT_EQ(RunAsm("PUSHI s\nPUSHS \"abcdefgh\"\nASSIGN\nBRK"), 0);
    EXPECT_STREQ(s, "abcde");
    EXPECT_EQ(TopString(), "abcde");
    EXPECT_EQ(RunAsm("PUSHI s\nPUSH 1\nASSIGN\nBRK"), QVM_ERR_SYNTAX);
    EXPECT_EQ(RunAsm("PUSHI i\nPUSHS \"x\"\nASSIGN\nBRK"), QVM_ERR_SYNTAX);
    // Variables are read through their accessors as operands.
    i = 20;
    ASSERT_EQ(RunAsm("PUSHI i\nPUSH 2\nMUL\nBRK"), 0);
    EXPECT_EQ(TopInt(), 40);
}

TEST_F(VmTest, ShortEncodingsAreDecodedWithSign) {
    // PUSHB with byte 0xFF pushes -1; PUSHIIW reads a two-byte index.
    std::string code;
    // 301 different names are used first, so v300 gets identifier index 300, which does not fit in
    // one byte and forces the two-byte form.
    for (int k = 0; k < 301; k++) code += "PUSHI v" + std::to_string(k) + "\nPOP\n";
    static int32_t v300 = 77;
    for (int k = 0; k < 301; k++) {
        Script_RegisterIntVariable(("v" + std::to_string(k)).c_str(), &v300);
    }
    ASSERT_EQ(RunAsm(code + "PUSHI v300\nBRK"), 0) << ctx->errorText;
    std::vector<uint8_t> bytes = Code();
    // The code ends with one opcode byte, two index bytes and the BRK, so the opcode is four bytes
    // from the end.
    EXPECT_EQ(bytes[bytes.size() - 4], QVM_OP_PUSHIIW);
    EXPECT_EQ(QVM_ReadU16(&bytes[bytes.size() - 3]), 300);
    EXPECT_EQ(TopTag(), QVM_TAG_SYMBOL);
    // Pushing a variable puts its identifier index on the stack, not its value: the result is 300,
    // not the 77 stored in v300.
    EXPECT_EQ(TopInt(), 300);

    // A 64-byte header followed by three bytes of code; the words at 44 and 48 give the code's
    // start and size. The operand byte 0xFF must come out as -1, where an unsigned read would give
    // 255.
    std::vector<uint8_t> image(64, 0);
    std::memcpy(image.data(), "QIMG", 4);
    image[4] = 8;
    image[8] = 7;
    image[44] = 64;
    image[48] = 3;
    image.insert(image.end(), {QVM_OP_PUSHB, 0xFF, QVM_OP_BRK});
    QVMContext* raw = QVM_CreateContext(image.data(), image.size(), 0, 0);
    ASSERT_NE(raw, nullptr) << QVM_GetLastImageError();
    EXPECT_EQ(QVM_Run(raw), 0);
    EXPECT_EQ(static_cast<int32_t>(raw->valueStack[raw->vsp]), -1);
    // This context is not held in ctx, so TearDown would not free it.
    QVM_Free(raw);
}

// CALL (a) names the code of an argument, which runs when the native asks for it. After the call
// the main code goes on with BRA e, which jumps over the argument's code.
TEST_F(VmTest, NativesGetLazyArguments) {
    // A native that reads its argument twice runs its code twice; one that
    // never reads an argument never runs it.
    ASSERT_EQ(RunAsm("PUSHI Twice\nCALL (a)\nBRA e\na: PUSHI Count\nCALL ()\nBRA f\nf: BRK\ne: BRK"), 0)
        << ctx->errorText;
    EXPECT_EQ(calls, (std::vector<std::string>{"Count", "Count"}));
    // Twice adds its two reads. The odd sum 3 cannot be one value doubled, so the argument really
    // was evaluated afresh the second time.
    EXPECT_EQ(TopInt(), 3);
    calls.clear();
    ASSERT_EQ(RunAsm("PUSHI Count\nCALL (a)\nBRA e\na: PUSHI Trace\nCALL ()\nBRK\ne: BRK"), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"Count"}));
}

TEST_F(VmTest, ArgumentCodeCannotTakeTheCallersValues) {
    // The caller's values lie below the argument's own stack.
    EXPECT_EQ(RunAsm("PUSHS \"ab\"\nPUSH 5\nPUSHI Trace\nCALL (a)\nBRA e\na: POP\nADD\nBRK\ne: BRK"),
              QVM_ERR_UNDERFLOW);
    EXPECT_EQ(calls, (std::vector<std::string>{"Trace 0"}));
    // The caller's 2 survives both evaluations of the argument: Twice gives 3 + 3 = 6, and the ADD
    // at e makes 8.
    EXPECT_EQ(RunAsm("PUSH 2\nPUSHI Twice\nCALL (a)\nBRA e\na: PUSH 3\nBRK\ne: ADD\nBRK"), 0) << ctx->errorText;
    EXPECT_EQ(TopInt(), 8);
}

TEST_F(VmTest, NativeArgumentOfAnUnknownTypeIsFatal) {
    ASSERT_EQ(RunAsm("BRK"), 0);
    int32_t offsets[1] = {0};
    // A hand-made call with one argument, so index 0 is the one valid index; 1 and -1 lie just
    // outside on either side.
    ScriptCallContext call = {1, 1, nullptr, ctx, offsets};
    int32_t out = 0;
    EXPECT_FATAL(Script_GetNativeArg(0, &call, &out, sizeof(out), 7), "Unknown data type.");
    // Indexes outside the arguments give nothing.
    EXPECT_EQ(Script_GetNativeArg(1, &call, &out, sizeof(out), SCRIPT_TYPE_INT), 0);
    EXPECT_EQ(Script_GetNativeArg(-1, &call, &out, sizeof(out), SCRIPT_TYPE_INT), 0);
}

TEST_F(VmTest, ArgumentErrorEndsTheCall) {
    // An error inside the argument's code becomes the result of the whole run, and its text is
    // kept in the caller's context.
    EXPECT_EQ(RunAsm("PUSHI Trace\nCALL (a)\nBRA e\na: PUSHI Nope\nBRK\ne: BRK"), QVM_ERR_UNKNOWN_IDENTIFIER);
    EXPECT_STREQ(ctx->errorText, "Unknown identifier: Nope");
    EXPECT_TRUE(calls.size() == 1);  // the native ran, its argument failed
}

TEST_F(VmTest, PerInstanceSymbolIsFoundAgainAfterReRegistration) {
    static int32_t first = 5, second = 9;
    Script_RegisterTaskIntVariable("t.isRun", &first);
    // Adding 0 makes the machine read the variable; without it the top would be the identifier's
    // index.
    ASSERT_EQ(RunAsm("PUSHI t.isRun\nPUSH 0\nADD\nBRK"), 0);
    EXPECT_EQ(TopInt(), 5);
    Script_RemoveSymbol("t.isRun");
    Script_RegisterTaskIntVariable("t.isRun", &second);
    // The same loaded context is run again, with no reload. A 9 shows that it does not hold on to
    // the address of first; after the symbol is removed it fails instead of using the old
    // variable.
    ASSERT_EQ(QVM_Run(ctx), 0);
    EXPECT_EQ(TopInt(), 9);
    Script_RemoveSymbol("t.isRun");
    EXPECT_EQ(QVM_Run(ctx), QVM_ERR_UNKNOWN_IDENTIFIER);
}

TEST_F(VmTest, BreakScriptEndsTheRunWhenEnabled) {
    Script_SetBreakEnabled(1);
    // The break ends the run with code 0, so the empty call list is what shows that Trace was not
    // reached.
    ASSERT_EQ(RunAsm("PUSHI BreakScript\nCALL ()\nPOP\nPUSHI Trace\nCALL ()\nBRK"), 0);
    EXPECT_TRUE(calls.empty());
    // The request is cleared and breaking switched off before the context runs again; this time
    // BreakScript does not stop it and Trace is called once.
    Script_SetBreakRequest(0);
    Script_SetBreakEnabled(0);
    ASSERT_EQ(QVM_Run(ctx), 0);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(VmTest, BranchLimitEndsEndlessLoops) {
    QVM_SetBranchLimit(1000);
    EXPECT_EQ(RunAsm("l: BRA l"), QVM_ERR_BRANCH_LIMIT);
    // The limit outlasts the context, so it is put back to 0 for the runs that follow.
    QVM_SetBranchLimit(0);
}

// Integer variables are read where the value is used, not where the name is
// pushed: a native called in between sees and changes the current value.
TEST_F(VmTest, VariablesAreReadWhenUsed) {
    static int32_t i;
    static double r;
    Script_RegisterIntVariable("i", &i);
    Script_RegisterRealVariable("r", &r);
    Script_RegisterIntFunction("Bump", [](ScriptValue* result, uintptr_t, ScriptCallContext*) {
        i += 10;
        return Script_SetIntValue(result, i);
    }, 0);
    // In the first row i is 1 when pushed, Bump makes it 11, and the sum is 11 + 1 = 12; reading
    // at the push would give 2. In the second both operands are i, so 12 + 12 = 24. In the fourth
    // 7 - 1 is stored and popped, then i is read back as 6. The last two mix i with r = 2.5: 1 +
    // 2.5 is the real 3.5, and 2.5 < 3 is 1.
    struct Case {
        const char* code;
        int32_t start;
        uint8_t tag;
        int32_t top;     // the integer on top (int results)
        float real;      // the real on top (real results)
        int32_t stored;  // i afterwards
    } cases[] = {
        {"PUSHI i\nPUSHI Bump\nCALL ()\nPOP\nPUSH 1\nADD\nBRK", 1, QVM_TAG_INT, 12, 0, 11},
        {"PUSHI i\nPUSHI i\nPUSHI Bump\nCALL ()\nPOP\nADD\nBRK", 2, QVM_TAG_INT, 24, 0, 12},
        {"PUSHI i\nPUSHI Bump\nCALL ()\nASSIGN\nBRK", 3, QVM_TAG_INT, 13, 0, 13},
        {"PUSHI i\nPUSHI i\nPUSH 1\nSUB\nASSIGN\nPOP\nPUSHI i\nPUSH 0\nADD\nBRK", 7, QVM_TAG_INT, 6, 0, 6},
        {"PUSHI i\nPUSH 2\nDIV\nBRK", 9, QVM_TAG_INT, 4, 0, 9},
        {"PUSHI i\nPUSHI r\nADD\nBRK", 1, QVM_TAG_REAL, 0, 3.5f, 1},
        {"PUSHI r\nPUSHI i\nLT\nBRK", 3, QVM_TAG_INT, 1, 0, 3},
    };
    for (const Case& c : cases) {
        i = c.start;
        r = 2.5;
        ASSERT_EQ(RunAsm(c.code), 0) << c.code << ctx->errorText;
        // Exactly one entry may remain, so a leftover operand or symbol fails here even when the
        // top value is right.
        EXPECT_EQ(ctx->tsp, ctx->typeCapacity - 1) << c.code;
        ASSERT_EQ(TopTag(), c.tag) << c.code;
        if (c.tag == QVM_TAG_INT) {
            EXPECT_EQ(TopInt(), c.top) << c.code;
        } else {
            EXPECT_FLOAT_EQ(TopReal(), c.real) << c.code;
        }
        EXPECT_EQ(i, c.stored) << c.code;
    }
}

// A variable pushed and tested by the next instruction, and a statement's
// assignment and pop: the stacks, the branches taken and a failure's position
// are those of the two instructions one after the other.
TEST_F(VmTest, InstructionPairsLeaveTheStateOfBoth) {
    static int32_t i;
    Script_RegisterIntVariable("i", &i);
    i = 3;
    // The loop calls Trace for i = 3, 2 and 1, lowering i each time through PUSHM and ADD. At 0
    // the BF jumps to e, where BT must not jump back. Both stacks have to end empty.
    ASSERT_EQ(RunAsm("l: PUSHI i\nBF e\nPUSHI Trace\nCALL ()\nPOP\nPUSHI i\nPUSHI i\nPUSHM\nADD\nASSIGN\nPOP\nBRA l\n"
                     "e: PUSHI i\nBT l\nBRK"),
              0)
        << ctx->errorText;
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(ctx->tsp, ctx->typeCapacity);
    EXPECT_EQ(ctx->vsp, ctx->valueCapacity);

    // The branch limit ends the run on the branch, with the variable pushed.
    i = 1;
    QVM_SetBranchLimit(50);
    EXPECT_EQ(RunAsm("PUSH 7\nl: PUSHI i\nBT l\nBRK"), QVM_ERR_BRANCH_LIMIT);
    QVM_SetBranchLimit(0);
    // PUSHB 7 (2 bytes), PUSHIIB i (2 bytes), then BT.
    ASSERT_EQ(Code()[4], QVM_OP_BT);
    // The failure belongs to BT at offset 4, not to the push before it, and pc stays there too.
    // The stack still holds the 7 and, above it, the symbol i that BT had not consumed.
    EXPECT_EQ(ctx->errorPosition, 4);
    EXPECT_EQ(ctx->pc, 4);
    ASSERT_EQ(ctx->tsp, ctx->typeCapacity - 2);
    EXPECT_EQ(TopTag(), QVM_TAG_SYMBOL);
    EXPECT_EQ(ctx->typeStack[ctx->tsp + 1], QVM_TAG_INT);

    // An assignment not followed by a pop leaves its value.
    ASSERT_EQ(RunAsm("PUSHI i\nPUSH 5\nASSIGN\nPUSHI i\nPUSH 6\nASSIGN\nPOP\nBRK"), 0);
    EXPECT_EQ(i, 6);
    // The first assignment leaves its 5 and the second one's 6 is popped, so one entry remains.
    ASSERT_EQ(ctx->tsp, ctx->typeCapacity - 1);
    EXPECT_EQ(TopInt(), 5);
}

// ---------------------------------------------------------------------------
// Images

std::vector<uint8_t> MinimalImage() {
    std::vector<uint8_t> image(64, 0);
    std::memcpy(image.data(), "QIMG", 4);
    image[4] = 8;
    image[8] = 7;
    image[44] = 64;
    image[48] = 1;
    image.push_back(QVM_OP_BRK);
    return image;
}

TEST_F(VmTest, InvalidImagesAreRefused) {
    std::vector<uint8_t> good = MinimalImage();
    EXPECT_EQ(QVM_IsImage(good.data(), good.size()), 1);
    // One byte less than the header is refused, whatever the bytes hold.
    EXPECT_EQ(QVM_IsImage(good.data(), 63), 0);
    std::vector<uint8_t> kind = good;
    kind[4] = 7;
    EXPECT_EQ(QVM_IsImage(kind.data(), kind.size()), 0);
    std::vector<uint8_t> version = good;
    // 6 is refused, while 7 in the base image and 9 here are accepted.
    version[8] = 6;
    EXPECT_EQ(QVM_IsImage(version.data(), version.size()), 0);
    version[8] = 9;
    EXPECT_EQ(QVM_IsImage(version.data(), version.size()), 1);
    for (const std::vector<uint8_t>* image : {&kind}) {
        Write("bad.qvm", std::string(image->begin(), image->end()));
        EXPECT_FATAL(QVM_Load("bad.qvm", 0, 0), "Invalid QVM format in file: \"");
    }
    Write("short.qvm", std::string(good.begin(), good.begin() + 63));
    EXPECT_FATAL(QVM_Load("short.qvm", 0, 0), "Invalid QVM format in file: \"");
    // A missing file gives null, unlike a present but malformed one, which is fatal.
    EXPECT_EQ(QVM_Load("absent.qvm", 0, 0), nullptr);
}

TEST_F(VmTest, CorruptImagesAreRejectedAtLoad) {
    // Each row breaks one rule on an otherwise valid image. Branch operands are signed and
    // little-endian: F0 FF FF FF is -16 and FD FF FF FF is -3. With no strings or identifiers in
    // the image, even string index 0 is out of range.
    struct Case {
        const char* what;
        std::vector<std::pair<size_t, uint32_t>> words;  // header fields to set
        std::vector<uint8_t> code;
    } cases[] = {
        {"code past the file", {{48, 100}}, {QVM_OP_BRK}},
        {"ident table past the file", {{12, 64}, {20, 400}}, {QVM_OP_BRK}},
        {"ident table size not words", {{12, 64}, {20, 3}}, {QVM_OP_BRK}},
        {"string text past the file", {{32, 60}, {40, 100}}, {QVM_OP_BRK}},
        {"name past the file", {{60, 1000}}, {QVM_OP_BRK}},
        {"huge stack", {{52, 0x7FFFFFFF}}, {QVM_OP_BRK}},
        {"truncated push", {}, {QVM_OP_PUSH, 1, 0}},
        {"branch outside", {}, {QVM_OP_BRA, 100, 0, 0, 0}},
        {"branch backwards out", {}, {QVM_OP_BRA, 0xF0, 0xFF, 0xFF, 0xFF}},
        {"branch into operand", {}, {QVM_OP_BRA, 0xFD, 0xFF, 0xFF, 0xFF, QVM_OP_BRK}},
        {"call target outside", {}, {QVM_OP_CALL, 1, 0, 0, 0, 50, 0, 0, 0}},
        {"call negative count", {}, {QVM_OP_CALL, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"string index", {}, {QVM_OP_PUSHSIB, 0, QVM_OP_BRK}},
        {"ident index", {}, {QVM_OP_PUSHIIW, 1, 0, QVM_OP_BRK}},
        {"unterminated text", {}, {QVM_OP_PUSHS, 'a', 'b'}},
        {"block past code", {}, {QVM_OP_BLK, 9, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = MinimalImage();
        // Drops the BRK that MinimalImage appended, so the code consists of the row's bytes alone.
        image.resize(64);
        image.insert(image.end(), c.code.begin(), c.code.end());
        // One byte is enough for these short codes. It is set before the row's header words, so
        // "code past the file" can replace it with 100.
        image[48] = static_cast<uint8_t>(c.code.size());
        for (auto [offset, value] : c.words) {
            // Header words are stored lowest byte first: 400 is written as 0x90, 0x01, 0, 0.
            for (int k = 0; k < 4; k++) image[offset + k] = static_cast<uint8_t>(value >> (8 * k));
        }
        // The same bytes go through both entrances: creating a context from memory returns null,
        // while loading them from a file is fatal.
        EXPECT_EQ(QVM_CreateContext(image.data(), image.size(), 0, 0), nullptr) << c.what;
        Write("bad.qvm", std::string(image.begin(), image.end()));
        SCOPED_TRACE(c.what);
        EXPECT_FATAL(QVM_Load("bad.qvm", 0, 0), "Invalid QVM format in file");
    }
}

}  // namespace
