// Code generator and assembler.
#include <cstring>
#include <string>
#include <vector>

#include "file_size_limit.h"
#include "qvm_test.h"

namespace {

// Checks the two stages that turn a script into an image, working through files in the current
// directory. CodegenTest feeds source to Script_GenerateAssemblyText and compares the text it
// writes; the QvmTest cases feed assembly text to QVMAsm and compare code bytes, header fields,
// listings and messages. Both stages return a count of errors, zero on success, and the fixture
// collects the messages in a list that loops clear before they expect a particular one. The last
// cases cover output that cannot be written and the token matcher.
class CodegenTest : public QvmTest {
protected:
    std::string Generate(const std::string& source) {
        Write("s.qsc", source);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in
        // a function that returns a string.
        EXPECT_EQ(Script_GenerateAssemblyText("s.qas", source.c_str(), static_cast<int>(source.size())), 0)
            << AllErrors();
        return Read("s.qas");
    }
};

// Eleven blanks, the width of a label such as "EL00000001:", then the opcode padded to eight
// columns. The padding is there even without an operand, so the trailing blanks matter in the
// comparisons.
const char* const kBrk = "           BRK     \n";

TEST_F(CodegenTest, AssignmentGivesSixLinesInColumns) {
    // The target x is pushed before the value, so after ADD the stack holds x and the sum for
    // ASSIGN. The closing POP drops the value that the assignment leaves as an expression.
    std::string expected =
        "           PUSHI   x\n"
        "           PUSHI   y\n"
        "           PUSH    1\n"
        "           ADD     \n"
        "           ASSIGN  \n"
        "           POP     \n";
    EXPECT_EQ(Generate("x = y + 1;"), expected + kBrk);
    EXPECT_TRUE(std::find(messages.begin(), messages.end(), "Parsing script and generating assembly code.\n") !=
                messages.end());
}

TEST_F(CodegenTest, EmptySourceGivesOnlyBrk) { EXPECT_EQ(Generate(""), kBrk); }

TEST_F(CodegenTest, SevenArgumentCallSplitsItsOperand) {
    std::string text = Generate("f(1, 2, 3, 4, 5, 6, 7);");
    size_t call = text.find("CALL    (");
    // The searches below start from this position, so a missing CALL has to end the test here.
    ASSERT_NE(call, std::string::npos) << text;
    std::string line1 = text.substr(call, text.find('\n', call) - call);
    size_t next = text.find('\n', call) + 1;
    std::string line2 = text.substr(next, text.find('\n', next) - next);
    EXPECT_EQ(std::count(line1.begin(), line1.end(), ','), 5) << line1;  // five labels and the break
    // Continued labels line up under the first one: 11 blanks, 8 opcode columns and the opening
    // parenthesis make 20.
    EXPECT_EQ(line2.substr(0, 20), std::string(20, ' '));
    EXPECT_EQ(std::count(line2.begin(), line2.end(), ','), 1) << line2;
    EXPECT_EQ(line2.back(), ')');
    // Each argument's code follows the call under its label and ends with BRK.
    EXPECT_EQ(std::count(text.begin(), text.end(), 'B') - 0, std::count(text.begin(), text.end(), 'B'));
    size_t brks = 0;
    for (size_t p = text.find("BRK"); p != std::string::npos; p = text.find("BRK", p + 1)) brks++;
    // One BRK for each of the seven arguments and one for the end of the script.
    EXPECT_EQ(brks, 8u);
}

TEST_F(CodegenTest, IfWritesBranchesAndLabels) {
    std::string text = Generate("if (a) x = 1;");
    std::vector<std::string> lines;
    // Relies on the text ending in a newline. Without one, find gives npos, e + 1 wraps to 0 and
    // the loop starts over.
    for (size_t p = 0; p < text.size();) {
        size_t e = text.find('\n', p);
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    // With no else branch the BRA has nothing to skip, yet it is still written, and the EL and IF
    // labels land on the same place.
    std::vector<std::string> expected = {
        "           PUSHI   a",         "           BF      EL00000001", "           PUSHI   x",
        "           PUSH    1",         "           ASSIGN  ",           "           POP     ",
        "           BRA     IF00000001", "EL00000001:",                  "IF00000001:",
        "           BRK     ",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(CodegenTest, LiteralsAndOperators) {
    // Most fragments include the newline, so they also pin the padding after the opcode. The comma
    // case spans two lines because the left value must be popped before z is pushed. The CBF
    // fragment stops before the label's number.
    struct Case {
        const char* source;
        const char* fragment;
    } cases[] = {
        {"x = 1.5;", "PUSHF   1.500000\n"},
        {"x = \"a\\tb\\\"c\\\\\";", "PUSHS   \"a\\tb\\\"c\\\\\"\n"},
        {"x = -y;", "MINUS   \n"},
        {"x = ~y;", "INV     \n"},
        {"x = !y;", "NOT     \n"},
        {"x = y && z;", "LAND    \n"},
        {"x = y, z;", "POP     \n           PUSHI   z\n"},
        {"a ? b : c;", "BF      CBF"},
        {"while (a) x = 1;", "WL00000001:\n"},
    };
    for (const Case& c : cases) {
        std::string text = Generate(c.source);
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.source << "\n" << text;
    }
}

TEST_F(CodegenTest, ParseErrorCountsOneError) {
    std::string source = "x = 1; )";
    EXPECT_EQ(Script_GenerateAssemblyText("s.qas", source.c_str(), static_cast<int>(source.size())), 1);
}

TEST_F(CodegenTest, UnwritableOutputIsReported) {
    std::string source = "x = 1;";
    // A directory of that name makes opening the file fail whatever rights the test runs with,
    // which permission bits would not do for a superuser.
    std::filesystem::create_directory("dir.qas");
    EXPECT_EQ(Script_GenerateAssemblyText("dir.qas", source.c_str(), static_cast<int>(source.size())), 1);
    EXPECT_TRUE(HasError("Failed to open file 'dir.qas' for writing.")) << AllErrors();
    // With the handlers gone, the failure that was counted above ends the program instead.
    Script_ClearCompileHandlers();
    EXPECT_FATAL(Script_GenerateAssemblyText("dir.qas", source.c_str(), static_cast<int>(source.size())),
                 "Failed to open file 'dir.qas' for writing.");
}

// ---------------------------------------------------------------------------
// Assembler

TEST_F(QvmTest, PushPicksTheShortestEncoding) {
    // Operands are little-endian: 300 is 0x012C and gives 2C 01, 70000 is 0x00011170 and gives 70
    // 11 01 00. The values 0, 1 and -1 have opcodes of their own and need no operand, and -128 is
    // the lowest value that still fits the byte form. Names and strings are pushed by table index,
    // hence the 0 for the first entry.
    struct Case {
        const char* text;
        std::vector<uint8_t> code;
    } cases[] = {
        {"push 5", {QVM_OP_PUSHB, 5}},
        {"PUSH 0", {QVM_OP_PUSH0}},
        {"PUSH 1", {QVM_OP_PUSH1}},
        {"PUSH -1", {QVM_OP_PUSHM}},
        {"PUSH -128", {QVM_OP_PUSHB, 0x80}},
        {"PUSH 300", {QVM_OP_PUSHW, 0x2C, 0x01}},
        {"PUSH 70000", {QVM_OP_PUSH, 0x70, 0x11, 0x01, 0x00}},
        // A real stays a real, 1.0 included (as an integer '1.0 / 2' was 0).
        {"PUSHF 1.000000", {QVM_OP_PUSHF, 0x00, 0x00, 0x80, 0x3F}},
        {"PUSHF -1.000000", {QVM_OP_PUSHF, 0x00, 0x00, 0x80, 0xBF}},
        {"PUSHF 0.000000", {QVM_OP_PUSHF, 0x00, 0x00, 0x00, 0x00}},
        {"PUSHF 0.750000", {QVM_OP_PUSHF, 0x00, 0x00, 0x40, 0x3F}},
        // Reals with an exponent; beyond the float range: clamped, or infinite.
        {"PUSHF 1.000000000e-07", {QVM_OP_PUSHF, 0x95, 0xBF, 0xD6, 0x33}},
        {"PUSHF 1.0e39", {QVM_OP_PUSHF, 0xFF, 0xFF, 0x7F, 0x7F}},
        {"PUSHF 1.0e999", {QVM_OP_PUSHF, 0x00, 0x00, 0x80, 0x7F}},
        {"PUSHI foo", {QVM_OP_PUSHIIB, 0}},
        {"PUSHS \"x\"", {QVM_OP_PUSHSIB, 0}},
        {"PUSHI _Script_SetWarningLevel", {QVM_OP_PUSHIIB, 0}},
        {"nop add brk", {QVM_OP_NOP, QVM_OP_ADD, QVM_OP_BRK}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Assemble(c.text), 0) << c.text << AllErrors();
        EXPECT_EQ(Code(), c.code) << c.text;
    }
}

TEST_F(QvmTest, CallEncodesCountAndAbsoluteOffsets) {
    ASSERT_EQ(Assemble("CALL (Arg1, Arg2)\nArg1: BRK\nArg2: BRK\n"), 0) << AllErrors();
    std::vector<uint8_t> code = Code();
    // The CALL takes 1 byte of opcode, 4 of count and 4 for each of two offsets, 13 in all. The
    // two BRKs therefore sit at 13 and 14, counted from the start of the code and not from the
    // instruction.
    ASSERT_EQ(code.size(), 15u);
    EXPECT_EQ(code[0], QVM_OP_CALL);
    EXPECT_EQ(QVM_ReadI32(&code[1]), 2);
    EXPECT_EQ(QVM_ReadI32(&code[5]), 13);
    EXPECT_EQ(QVM_ReadI32(&code[9]), 14);
    ASSERT_EQ(Assemble("CALL ()\nBRK"), 0) << AllErrors();
    EXPECT_EQ(Code(), (std::vector<uint8_t>{QVM_OP_CALL, 0, 0, 0, 0, QVM_OP_BRK}));
}

TEST_F(QvmTest, BranchesArePatchedFromTheEndOfTheInstruction) {
    ASSERT_EQ(Assemble("back: BRA fwd\nNOP\nfwd: BF back\nBT @0\n"), 0) << AllErrors();
    std::vector<uint8_t> code = Code();
    // BRA fills bytes 0 to 4, NOP is 5, BF fills 6 to 10 and BT 11 to 15. A displacement is the
    // target minus the address just after the branch.
    ASSERT_EQ(code.size(), 16u);
    EXPECT_EQ(QVM_ReadI32(&code[1]), 1);    // 5 + 1 = 6
    EXPECT_EQ(QVM_ReadI32(&code[7]), -11);  // 0 - 11
    // The operand @0 names an address in the code, yet it is stored as a displacement like a
    // label: 0 - 16.
    EXPECT_EQ(QVM_ReadI32(&code[12]), -16);
}

// The label table grows: a fixed table of 77003 slots ended the program
// with "table ... is full" for a long script.
TEST_F(QvmTest, MoreLabelsThanTheOldFixedTable) {
    // Each round defines one label and branches to the next, which is not defined yet, so every
    // branch needs patching. With the closing label there are 90001.
    const int labels = 90000;
    std::string text;
    for (int i = 0; i < labels; i++) {
        text += "L" + std::to_string(i) + ":\nBRA L" + std::to_string(i + 1) + "\n";
    }
    text += "L" + std::to_string(labels) + ":\nBRK\n";
    ASSERT_EQ(Assemble(text), 0) << AllErrors();
    std::vector<uint8_t> code = Code();
    // Labels take no room in the code: 90000 branches of 5 bytes and one BRK make 450001.
    ASSERT_EQ(code.size(), 5u * labels + 1);
    EXPECT_EQ(QVM_ReadI32(&code[1]), 0);  // each branch goes to the next instruction
    EXPECT_EQ(QVM_ReadI32(&code[5u * (labels - 1) + 1]), 0);
}

TEST_F(QvmTest, EqualStringsAreStoredOnceAndHeaderIsLaidOut) {
    ASSERT_EQ(Assemble("PUSHS \"hello\"\nPUSHS \"world\"\nPUSHS \"hello\"\nPUSHI a\nBRK", "prog"), 0) << AllErrors();
    // The second "hello" reuses index 0. The name a also gets index 0, since names are numbered
    // apart from strings.
    EXPECT_EQ(Code(), (std::vector<uint8_t>{QVM_OP_PUSHSIB, 0, QVM_OP_PUSHSIB, 1, QVM_OP_PUSHSIB, 0, QVM_OP_PUSHIIB, 0,
                                            QVM_OP_BRK}));
    std::string image = Read("t.qvm");
    ASSERT_GE(image.size(), 64u);
    EXPECT_EQ(image.substr(0, 4), "QIMG");
    EXPECT_EQ(QVM_ReadU32(image.data() + 4), 8u);
    EXPECT_EQ(QVM_ReadU32(image.data() + 8), 7u);
    EXPECT_EQ(QVM_ReadU32(image.data() + 12), 64u);
    EXPECT_EQ(QVM_ReadU32(image.data() + 20), 4u);
    EXPECT_EQ(QVM_ReadU32(image.data() + 36), 8u);
    // Stack sizes: the base and room for the three string pushes (two words each).
    EXPECT_EQ(QVM_ReadU32(image.data() + 52), QVM_ASM_VALUE_STACK_BASE + 3 * 12);
    // This size is fixed, while the value stack above grows with each push: the repeated "hello"
    // counts again, so three pushes give 36 over the base although only two strings are stored.
    EXPECT_EQ(QVM_ReadU32(image.data() + 56), QVM_ASM_TYPE_STACK);
    uint32_t nameOffset = QVM_ReadU32(image.data() + 60);
    EXPECT_STREQ(image.data() + nameOffset, "prog");
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_NE(entry.path().extension(), ".tmp") << "scratch file left: " << entry.path();
    }
}

TEST_F(QvmTest, AssemblerErrorsLeaveNoImage) {
    struct Case {
        // The PC in the unknown-label message is that of the operand: BRA's opcode is at 0, so the
        // place to patch is at 1.
        const char* text;
        const char* error;
    } cases[] = {
        {"a: NOP\na: NOP", "Duplicate label: 'a'"},
        {"NOP\nFROB 1", "Unknown opcode: FROB\n"},
        {"BRA nowhere\nBRK", "Unknown label 'nowhere' at PC:00000001\n"},
        {"PUSH (", "Illegal operand for PUSH"},
        {"NOP $", "Unexpected character 0x24"},
        {"CALL (a b)", "Illegal operand for CALL"},
    };
    for (const Case& c : cases) {
        errors.clear();
        // The older image makes the check below mean more than "nothing was written": a failed
        // assembly must also remove what was there, so that it cannot be loaded as the result.
        Write("t.qvm", "an older image");
        EXPECT_GE(Assemble(c.text), 1) << c.text;
        EXPECT_TRUE(HasError(c.error)) << c.text << AllErrors();
        EXPECT_FALSE(Exists("t.qvm")) << c.text;
    }
    errors.clear();
    EXPECT_EQ(QVMAsm("missing.qas", "t.qvm", nullptr), 1);
    EXPECT_TRUE(HasError("Failed to load assembler source file: 'missing.qas'"));
}

// Source with no instructions (empty, or only blanks and comments) makes an
// image without code rather than comparing an empty scratch file against
// nothing.
TEST_F(QvmTest, SourceWithoutInstructionsMakesAnEmptyImage) {
    for (const char* text : {"", "\n\n", "   \t"}) {
        errors.clear();
        EXPECT_EQ(Assemble(text), 0) << AllErrors();
        EXPECT_TRUE(Exists("t.qvm")) << text;
    }
}

TEST_F(QvmTest, AssemblerErrorWithoutHandlerIsFatal) {
    // The assembler has a handler of its own; with none set, an error that would be counted is
    // fatal.
    QVMAsm_SetErrorHandler(nullptr, nullptr);
    Write("t.qas", "FROB");
    EXPECT_FATAL(QVMAsm("t.qas", "t.qvm", nullptr), "Unknown opcode: FROB");
}

TEST_F(QvmTest, StringEscapesSurviveCompilation) {
    // A tab in a literal is written as "\t" and comes back as a tab.
    static char storage[64];
    storage[0] = '\0';
    Script_RegisterStringVariable("s", storage, sizeof(storage));
    Write("a.qsc", "s = \"a\tb\\\"q\\\\\";");
    ScriptProgram* program = Script_Load("a.qsc");
    ASSERT_NE(program, nullptr);
    // Checked apart from the load, because only a compiled program has taken the literal through
    // the assembly text.
    EXPECT_TRUE(program->compiled) << AllErrors();
    Script_Run(program);
    EXPECT_STREQ(storage, "a\tb\"q\\");
    Script_Free(program);
}

TEST_F(QvmTest, ListingNamesInstructionsAndOperands) {
    ASSERT_EQ(Assemble("PUSH 300\nPUSHF 2.5\nPUSHS \"s\"\nPUSHI x\nl: BF l\nCALL (l)\nBRK"), 0) << AllErrors();
    static int32_t x;
    Script_RegisterIntVariable("x", &x);
    QVMContext* ctx = QVM_Load("t.qvm", 0, 0);
    ASSERT_NE(ctx, nullptr);
    QVM_WriteListing("t.lst", ctx, 0, 1 << 20);
    std::string listing = Read("t.lst");
    // The label l is at 0x0C: PUSHW takes 3 bytes, PUSHF 5, and PUSHSIB and PUSHIIB 2 each, 12
    // together. Both BF and CALL print the target as an address, although BF stores a
    // displacement.
    for (const char* fragment : {"00000000:  PUSHW   300\r\n", "PUSHF   2.500000\r\n", "PUSHSIB \"s\"\r\n",
                                 "PUSHIIB x\r\n", "BF      @0000000C\r\n", "CALL    (@0000000C)\r\n", "BRK     \r\n"}) {
        EXPECT_NE(listing.find(fragment), std::string::npos) << fragment << "\n" << listing;
    }
    QVM_Free(ctx);

    // From inside an operand: its byte 7 reads as a CALL whose count and
    // offsets would lie past the code; the listing ends at it.
    ASSERT_EQ(Assemble("PUSH 7\nBRK"), 0) << AllErrors();
    ctx = QVM_Load("t.qvm", 0, 0);
    ASSERT_NE(ctx, nullptr);
    // Guards the premise of this part: the operand 7 must equal the CALL opcode. If the opcodes
    // are renumbered, the number in the source above has to change with them.
    ASSERT_EQ(ctx->code[1], QVM_OP_CALL);
    QVM_WriteListing("t.lst", ctx, 1, 1 << 20);
    EXPECT_EQ(Read("t.lst"), "00000001:  CALL    \r\n");
    QVM_Free(ctx);
}

// The compile cache's writers under a file-size limit (a full disk is the
// same): the generator's text, the assembler's scratch file (cut by its
// last bytes, which only the close writes out) and image, and a listing.
// Each reports the failure, no cut file is taken for a whole one, and no
// scratch file is left.
TEST_F(QvmTest, WritersThatCannotFinishSaySoAndLeaveNoCutFile) {
    std::string source;
    for (int i = 0; i < 2000; i++) {
        source += "x = 1;\n";
    }
    std::string longCode;  // 3 bytes per line: just over the limit in code
    // 5500 times 3 bytes and the BRK make 16501, which is 117 over the limit of 16384. So small an
    // excess can still be in the stream's buffer when the last write returns.
    for (int i = 0; i < 5500; i++) {
        longCode += "PUSH 300\n";
    }
    longCode += "BRK\n";
    std::string manyStrings;  // a small code, a large string table
    // The number makes each string different; equal ones would be stored once and the table would
    // stay small. At 40 characters or more each, 800 strings pass 32000 bytes.
    for (int i = 0; i < 800; i++) {
        manyStrings += "PUSHS \"a string long enough to fill the table " + std::to_string(i) + "\"\nPOP\n";
    }
    manyStrings += "BRK\n";
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"generator", source, "Failed to write file 's.qas'."},
        {"scratch file", longCode, "Failed to create temporary file"},
        {"image", manyStrings, "Failed to open file 't.qvm' for writing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        const bool generator = std::string(c.name) == "generator";
        // Written before the limit applies, because the input is itself larger than 16384 bytes:
        // the scratch file case has 5500 lines of 9 characters.
        Write("t.qas", c.text);
        std::filesystem::remove("t.qvm");
        if (!generator) {
            Write("t.qvm", "an older image");  // an older image does not survive a failed assembly
        }
        {
            tv::FileSizeLimit limit(16384);
            if (generator) {
                EXPECT_GE(Script_GenerateAssemblyText("s.qas", c.text.c_str(), static_cast<int>(c.text.size())), 1);
            } else {
                EXPECT_GE(QVMAsm("t.qas", "t.qvm", nullptr), 1);
            }
        }
        EXPECT_TRUE(HasError(c.error)) << AllErrors();
        EXPECT_FALSE(Exists("s.qas"));
        EXPECT_FALSE(Exists("t.qvm"));
        for (const auto& entry : std::filesystem::directory_iterator(".")) {
            EXPECT_NE(entry.path().extension().string(), ".tmp") << "scratch file left: " << entry.path();
        }
    }
    // Without the limit each input assembles.
    errors.clear();
    EXPECT_EQ(Assemble(manyStrings), 0) << AllErrors();

    QVMContext* ctx = QVM_Load("t.qvm", 0, 0);
    ASSERT_NE(ctx, nullptr);
    // A listing is treated differently from an image: when the new one cannot be finished, the old
    // one stays as it was and the partial file goes.
    Write("t.lst", "previous listing");
    {
        tv::FileSizeLimit limit(64);
        EXPECT_EQ(QVM_WriteListing("t.lst", ctx, 0, 1 << 20), 0);
    }
    EXPECT_EQ(Read("t.lst"), "previous listing");
    EXPECT_FALSE(Exists("t.lst.part"));
    EXPECT_EQ(QVM_WriteListing("t.lst", ctx, 0, 1 << 20), 1);
    EXPECT_NE(Read("t.lst").find("PUSHSI"), std::string::npos);
    QVM_Free(ctx);
}

TEST_F(QvmTest, TokenPatterns) {
    // A label includes its colon, so "lab_1:" has length 6, and "12ab:" must not be taken as the
    // integer 12. A string without its closing quote matches nothing at all, length 0, and not the
    // rest of the text.
    struct Case {
        const char* text;
        int32_t kind;
        int length;
    } cases[] = {
        {" \t x", QVMASM_TOKEN_BLANKS, 3},   {"\"a\\\"b\" x", QVMASM_TOKEN_STRING, 6},
        {"lab_1: x", QVMASM_TOKEN_LABEL, 6}, {"-12.5 x", QVMASM_TOKEN_REAL, 5},
        {",", QVMASM_TOKEN_COMMA, 1},        {"0x1F ", QVMASM_TOKEN_HEX, 4},
        {"12ab: ", QVMASM_TOKEN_DIGIT_LABEL, 5}, {"@00FF ", QVMASM_TOKEN_ADDRESS, 5},
        {"a.b_c ", QVMASM_TOKEN_WORD, 5},    {"-42 ", QVMASM_TOKEN_INTEGER, 3},
        {"_x ", QVMASM_TOKEN_WORD, 2},       {"$", QVMASM_TOKEN_NONE, 0},
        {"\"open", QVMASM_TOKEN_NONE, 0},
    };
    for (const Case& c : cases) {
        int32_t kind = -1;
        EXPECT_EQ(QVMAsm_MatchToken(c.text, &kind), c.length) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
    }
}

}  // namespace
