// QVM image and virtual machine: compiled scripts run on a stack machine
// with typed values. An image ("QIMG", kind 8) holds the bytecode, a table
// of identifier names and a table of string constants; a context made from
// it has its own value and type stacks and caches the symbols it resolves.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byteorder.h"

struct ScriptSymbol;
struct ScriptSymbolRef;
struct ScriptCallContext;

constexpr uint32_t QVM_IMAGE_KIND = 8;
constexpr uint32_t QVM_IMAGE_VERSION = 7;
constexpr size_t QVM_HEADER_SIZE = 64;
constexpr int32_t QVM_DEFAULT_VALUE_STACK = 2048;  // bytes
constexpr int32_t QVM_DEFAULT_TYPE_STACK = 256;    // entries
// Images asking for more stack than this are refused at load.
constexpr uint32_t QVM_MAX_VALUE_STACK = 1u << 22;
constexpr uint32_t QVM_MAX_TYPE_STACK = 1u << 20;
// Natives whose argument code calls natives nest; deeper than this is a
// stack overflow, so that a crafted image cannot recurse without end.
constexpr int32_t QVM_MAX_ARG_DEPTH = 256;
constexpr int32_t QVM_ERROR_TEXT_SIZE = 512;
// The stacks the assembler asks for in the images it writes. The machine's
// defaults (2048 bytes, 256 entries) do not hold two string constants of
// 1100 characters at once, nor the values of a call nested as deeply as the
// parser allows; each image gets this base and room for every string
// constant it pushes on top.
constexpr uint32_t QVM_ASM_VALUE_STACK_BASE = 16384;  // bytes
constexpr uint32_t QVM_ASM_TYPE_STACK = 1024;         // entries

// What follows an opcode byte in the code.
enum QVMOperandLayout : uint8_t {
    QVM_OPERAND_NONE,      // the opcode alone
    QVM_OPERAND_INT8,      // a signed integer of 1, 2 or 4 bytes
    QVM_OPERAND_INT16,
    QVM_OPERAND_INT32,
    QVM_OPERAND_REAL32,    // a 32-bit real
    QVM_OPERAND_ADDRESS32, // a 32-bit address value
    QVM_OPERAND_BRANCH32,  // a displacement from the next instruction
    QVM_OPERAND_STRING8,   // an index into the string table, 1, 2 or 4 bytes
    QVM_OPERAND_STRING16,
    QVM_OPERAND_STRING32,
    QVM_OPERAND_IDENT8,    // an index into the identifier table, 1, 2 or 4 bytes
    QVM_OPERAND_IDENT16,
    QVM_OPERAND_IDENT32,
    QVM_OPERAND_TEXT,      // characters up to and with a NUL
    QVM_OPERAND_ARGS,      // a count n, then n code offsets (the arguments' code)
    QVM_OPERAND_BLOCK,     // a length n, then n bytes that are skipped
};

/*
QVM_OPCODES: every opcode, one row each, in opcode order: mnemonic, operand
layout, values popped and pushed, and the functions that run, assemble and
list it. The opcode numbers, the mnemonic and layout table, the machine's
dispatch, the image checker, the assembler and the listing are all made
from these rows; each file expands only the columns it defines.
*/
#define QVM_OPCODES(X)                                                                                          \
    X(BRK, NONE, 0, 0, QVM_OpBrk, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                                 \
    X(NOP, NONE, 0, 0, QVM_OpNop, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                                 \
    X(RET, NONE, 0, 0, QVM_OpIllegal, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(BRA, BRANCH32, 0, 0, QVM_OpBra, QVMAsm_AssembleBranch, QVMAsm_ListBranch)                              \
    X(BF, BRANCH32, 1, 0, QVM_OpBf, QVMAsm_AssembleBranch, QVMAsm_ListBranch)                                \
    X(BT, BRANCH32, 1, 0, QVM_OpBt, QVMAsm_AssembleBranch, QVMAsm_ListBranch)                                \
    X(JSR, NONE, 0, 0, QVM_OpIllegal, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(CALL, ARGS, 1, 1, QVM_OpCall, QVMAsm_AssembleCall, QVMAsm_ListCall)                                    \
    X(PUSH, INT32, 0, 1, QVM_OpPush, QVMAsm_AssemblePush, QVMAsm_ListInt)                                    \
    X(PUSHB, INT8, 0, 1, QVM_OpPushB, QVMAsm_AssemblePush, QVMAsm_ListInt)                                   \
    X(PUSHW, INT16, 0, 1, QVM_OpPushW, QVMAsm_AssemblePush, QVMAsm_ListInt)                                  \
    X(PUSHF, REAL32, 0, 1, QVM_OpPushF, QVMAsm_AssemblePush, QVMAsm_ListReal)                                \
    X(PUSHA, ADDRESS32, 0, 1, QVM_OpPushA, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                        \
    X(PUSHS, TEXT, 0, 1, QVM_OpPushS, QVMAsm_AssemblePush, QVMAsm_ListPushString)                            \
    X(PUSHSI, STRING32, 0, 1, QVM_OpPushSI, QVMAsm_AssemblePush, QVMAsm_ListString)                          \
    X(PUSHSIB, STRING8, 0, 1, QVM_OpPushSIB, QVMAsm_AssemblePush, QVMAsm_ListString)                         \
    X(PUSHSIW, STRING16, 0, 1, QVM_OpPushSIW, QVMAsm_AssemblePush, QVMAsm_ListString)                        \
    X(PUSHI, TEXT, 0, 1, QVM_OpPushI, QVMAsm_AssemblePush, QVMAsm_ListPushString)                            \
    X(PUSHII, IDENT32, 0, 1, QVM_OpPushII, QVMAsm_AssemblePush, QVMAsm_ListIdentifier)                       \
    X(PUSHIIB, IDENT8, 0, 1, QVM_OpPushIIB, QVMAsm_AssemblePush, QVMAsm_ListIdentifier)                      \
    X(PUSHIIW, IDENT16, 0, 1, QVM_OpPushIIW, QVMAsm_AssemblePush, QVMAsm_ListIdentifier)                     \
    X(PUSH0, NONE, 0, 1, QVM_OpPush0, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(PUSH1, NONE, 0, 1, QVM_OpPush1, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(PUSHM, NONE, 0, 1, QVM_OpPushM, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(POP, NONE, 1, 0, QVM_OpPop, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                                 \
    X(ADD, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(SUB, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(MUL, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(DIV, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(SHL, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(SHR, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(AND, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(OR, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(XOR, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(LAND, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(LOR, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(EQ, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(NE, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(LT, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(LE, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(GT, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(GE, NONE, 2, 1, QVM_OpBinary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(ASSIGN, NONE, 2, 1, QVM_OpAssign, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                           \
    X(PLUS, NONE, 1, 1, QVM_OpUnary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                              \
    X(MINUS, NONE, 1, 1, QVM_OpUnary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                             \
    X(INV, NONE, 1, 1, QVM_OpUnary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(NOT, NONE, 1, 1, QVM_OpUnary, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                               \
    X(BLK, BLOCK, 0, 0, QVM_OpBlk, QVMAsm_AssembleSimple, QVMAsm_ListNothing)                                \
    X(ILLEGAL, NONE, 0, 0, QVM_OpIllegal, QVMAsm_AssembleSimple, QVMAsm_ListNothing)

// Opcodes.
enum : uint8_t {
#define QVM_OPCODE_ENUM(name, layout, pops, pushes, execute, assemble, list) QVM_OP_##name,
    QVM_OPCODES(QVM_OPCODE_ENUM)
#undef QVM_OPCODE_ENUM
};
#define QVM_OPCODE_COUNT(name, layout, pops, pushes, execute, assemble, list) +1
constexpr int QVM_OPCODE_ROWS = 0 QVM_OPCODES(QVM_OPCODE_COUNT);
#undef QVM_OPCODE_COUNT
static_assert(QVM_OP_ILLEGAL == 48 && QVM_OPCODE_ROWS == 49, "opcode numbers are part of the image format");

// The facts of one opcode that need no function.
struct QVMOpcodeInfo {
    const char* mnemonic;
    QVMOperandLayout layout;
    int8_t pops;    // values taken from the stack
    int8_t pushes;  // values left on it
};

inline constexpr QVMOpcodeInfo QVM_OPCODE_INFO[QVM_OPCODE_ROWS] = {
#define QVM_OPCODE_INFO_ROW(name, layout, pops, pushes, execute, assemble, list) \
    {#name, QVM_OPERAND_##layout, pops, pushes},
    QVM_OPCODES(QVM_OPCODE_INFO_ROW)
#undef QVM_OPCODE_INFO_ROW
};

// The operand layout of an opcode byte; bytes past the last opcode have none.
inline QVMOperandLayout QVM_OperandLayout(uint8_t op) {
    return op < QVM_OPCODE_ROWS ? QVM_OPCODE_INFO[op].layout : QVM_OPERAND_NONE;
}

// Value tags on the type stack.
enum : uint8_t {
    QVM_TAG_INT = 1,
    QVM_TAG_REAL = 2,
    QVM_TAG_STRING = 3,
    QVM_TAG_NAME = 4,
    QVM_TAG_ADDRESS = 5,
    QVM_TAG_SYMBOL = 6,   // one word: the index of an identifier of the image
    QVM_TAG_BLOCK = 7,
};

// Error codes.
enum : int32_t {
    QVM_ERR_NONE = 0,
    QVM_ERR_UNDERFLOW = 1,
    QVM_ERR_OVERFLOW = 2,
    QVM_ERR_INTERNAL = 3,
    QVM_ERR_ILLEGAL_INSTRUCTION = 5,
    QVM_ERR_ILLEGAL_OPERAND = 6,
    QVM_ERR_UNKNOWN_IDENTIFIER = 7,
    QVM_ERR_NOT_VARIABLE = 8,
    QVM_ERR_NOT_FUNCTION = 9,
    QVM_ERR_NO_FUNCTION = 10,
    QVM_ERR_SYNTAX = 11,
    QVM_ERR_BRANCH_OPERAND = 12,
    QVM_ERR_BRANCH_LIMIT = 13,
    QVM_ERR_INDEX = 15,
};

struct QVMContext {
    const uint8_t* code;      // a copy of the image's code followed by one ILLEGAL byte
    int32_t codeSize;
    int32_t valueCapacity;    // words
    int32_t typeCapacity;     // entries
    int32_t errorPosition;
    int32_t pc;
    int32_t vsp;              // value-stack index in words; grows down from the capacity
    int32_t tsp;              // type-stack index
    int32_t error;
    uint32_t* valueStack;
    uint8_t* typeStack;
    int32_t stop;             // set by BRK
    int32_t halt;             // the execution loop ends after this instruction
    int32_t stringCount;
    int32_t stringTextSize;
    const char** strings;     // decoded string table (pointers into the image)
    int32_t identCount;
    int32_t identTextSize;
    const char** identifiers; // decoded identifier table
    ScriptSymbol** resolved;  // plain cache, one per identifier
    ScriptSymbolRef** refs;   // reference cache for per-instance symbols
    int32_t** intAddress;     // per identifier: the storage of a plain 32-bit integer
                              // variable, set when it is resolved (else NULL)
    char unknownName[QVM_ERROR_TEXT_SIZE];
    char errorText[QVM_ERROR_TEXT_SIZE];
    const void* image;
    size_t imageSize;
    const char* programName;  // NULL when the image has none
    int32_t argDepth;         // nesting of argument evaluations
    int32_t valueFloor;       // the stack bottoms of the code running now: an
    int32_t typeFloor;        // argument's code cannot take the caller's values
    int32_t running;          // a run is in progress (re-entry guard)
    int64_t branches;         // taken branches of the current run
};

// Byte length of the instruction at code[pc] (0 when it does not fit in size bytes).
int32_t QVM_InstructionSize(const uint8_t* code, int32_t size, int32_t pc);

int QVM_IsImage(const void* data, size_t size);
// Checks every offset, size, table entry, instruction, branch target and
// index of an image; 1 when it is sound, else 0 with the reason in `why`.
int QVM_ValidateImage(const void* data, size_t size, char* why, size_t whySize);
QVMContext* QVM_Load(const char* name, int32_t valueStackSize, int32_t typeStackSize);
// NULL when the image is not sound (QVM_GetLastImageError tells why).
QVMContext* QVM_CreateContext(const void* image, size_t size, int32_t valueStackSize, int32_t typeStackSize);
const char* QVM_GetLastImageError();
int32_t QVM_Run(QVMContext* ctx);
void QVM_Execute(QVMContext* ctx);
void QVM_Free(QVMContext* ctx);
const char* QVM_ErrorText(int32_t code);

// Bounds the taken branches of one run (0: no bound); beyond it the run ends
// with error 13, so that a host running untrusted images cannot hang.
void QVM_SetBranchLimit(int64_t branches);
int64_t QVM_GetBranchLimit();

int Script_GetNativeArg(int i, ScriptCallContext* ctx, void* out, int size, int32_t valueType);

// A 64-bit real as the machine's 32-bit real. A finite value beyond the
// float range has no float (the plain conversion is undefined): it is
// clamped to the largest float of its sign; infinities and NaN stay what
// they are.
inline float QVM_RealToFloat(double r) {
    if (r > static_cast<double>(FLT_MAX)) {
        return r == __builtin_inf() ? __builtin_inff() : FLT_MAX;
    }
    if (r < -static_cast<double>(FLT_MAX)) {
        return r == -__builtin_inf() ? -__builtin_inff() : -FLT_MAX;
    }
    return static_cast<float>(r);
}

// Little-endian field access (one load on a little-endian host: the machine
// reads its operands with these).
inline uint32_t QVM_ReadU32(const void* p) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
#else
    return Byte_ReadU32LE(p);
#endif
}
inline int32_t QVM_ReadI32(const void* p) { return static_cast<int32_t>(QVM_ReadU32(p)); }
inline uint16_t QVM_ReadU16(const void* p) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint16_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
#else
    return Byte_ReadU16LE(p);
#endif
}

// The operand of a complete instruction at `at` whose layout is an integer or
// a table index, by the operand's width (8- and 16-bit integers sign-extended).
inline uint32_t QVM_ReadOperand(const uint8_t* at, QVMOperandLayout layout) {
    switch (layout) {
        case QVM_OPERAND_STRING8: case QVM_OPERAND_IDENT8: return at[1];
        case QVM_OPERAND_STRING16: case QVM_OPERAND_IDENT16: return QVM_ReadU16(at + 1);
        case QVM_OPERAND_INT8: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(at[1])));
        case QVM_OPERAND_INT16:
            return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(QVM_ReadU16(at + 1))));
        default: return QVM_ReadU32(at + 1);
    }
}
