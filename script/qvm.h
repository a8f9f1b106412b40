// QVM image and virtual machine: compiled scripts run on a stack machine
// with typed values. An image ("QIMG", kind 8) holds the bytecode, a table
// of identifier names and a table of string constants; a context made from
// it has its own value and type stacks and caches the symbols it resolves.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "core/byteorder.h"

struct ScriptSymbol;
struct ScriptSymbolRef;
struct ScriptCallContext;
struct FileHandle;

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

// Opcodes.
enum : uint8_t {
    QVM_OP_BRK = 0, QVM_OP_NOP, QVM_OP_RET, QVM_OP_BRA, QVM_OP_BF, QVM_OP_BT, QVM_OP_JSR, QVM_OP_CALL,
    QVM_OP_PUSH, QVM_OP_PUSHB, QVM_OP_PUSHW, QVM_OP_PUSHF, QVM_OP_PUSHA, QVM_OP_PUSHS, QVM_OP_PUSHSI,
    QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, QVM_OP_PUSHI, QVM_OP_PUSHII, QVM_OP_PUSHIIB, QVM_OP_PUSHIIW,
    QVM_OP_PUSH0, QVM_OP_PUSH1, QVM_OP_PUSHM, QVM_OP_POP,
    QVM_OP_ADD, QVM_OP_SUB, QVM_OP_MUL, QVM_OP_DIV, QVM_OP_SHL, QVM_OP_SHR, QVM_OP_AND, QVM_OP_OR,
    QVM_OP_XOR, QVM_OP_LAND, QVM_OP_LOR, QVM_OP_EQ, QVM_OP_NE, QVM_OP_LT, QVM_OP_LE, QVM_OP_GT, QVM_OP_GE,
    QVM_OP_ASSIGN, QVM_OP_PLUS, QVM_OP_MINUS, QVM_OP_INV, QVM_OP_NOT, QVM_OP_BLK,
    QVM_OP_ILLEGAL = 48,
};
constexpr int QVM_OPCODE_ROWS = 49;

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

using QVMExecuteFn = void (*)(QVMContext* ctx);
struct QVMAsmState;
using QVMAssembleFn = int (*)(QVMAsmState* state, int opcode);
using QVMListFn = void (*)(FileHandle* out, QVMContext* ctx, int32_t pc);

// One row of the instruction table; slots 4 and 5 stay empty.
struct QVMOpcode {
    QVMExecuteFn execute;
    const char* mnemonic;
    QVMAssembleFn assemble;
    QVMListFn list;
    void* reserved[2];
};

// The instruction table, indexed by opcode.
QVMOpcode* QVM_GetOpcodeTable();
// Byte length of the instruction at code[pc] (0 when it does not fit in size bytes).
int32_t QVM_InstructionSize(const uint8_t* code, int32_t size, int32_t pc);

void QVM_InitOpcodeTable();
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

// Little-endian field access.
inline uint32_t QVM_ReadU32(const void* p) { return Byte_ReadU32LE(p); }
inline int32_t QVM_ReadI32(const void* p) { return static_cast<int32_t>(QVM_ReadU32(p)); }
inline uint16_t QVM_ReadU16(const void* p) { return Byte_ReadU16LE(p); }
