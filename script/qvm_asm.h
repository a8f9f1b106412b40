// Assembler: QVM assembler text (".qas") to a QVM image file, and the
// instruction listing of loaded code.
#pragma once

#include <cstdint>

#include "script/script_symbols.h"

struct QVMContext;

// Token kinds of the assembler text.
enum : int32_t {
    QVMASM_TOKEN_NONE = 0,
    QVMASM_TOKEN_BLANKS = 1,
    QVMASM_TOKEN_STRING = 2,
    QVMASM_TOKEN_HEX = 3,
    QVMASM_TOKEN_INTEGER = 4,
    QVMASM_TOKEN_REAL = 5,
    QVMASM_TOKEN_COMMA = 6,
    QVMASM_TOKEN_LPAREN = 7,
    QVMASM_TOKEN_RPAREN = 8,
    QVMASM_TOKEN_WORD = 9,
    QVMASM_TOKEN_LABEL = 10,
    QVMASM_TOKEN_DIGIT_LABEL = 11,
    QVMASM_TOKEN_ADDRESS = 12,
};

constexpr int QVMASM_NAME_MAX = 127;
constexpr int QVMASM_STRING_MAX = 2047;

// Returns the number of errors reported (0: the image was written).
int QVMAsm(const char* sourcePath, const char* outputPath, const char* programName);
void QVMAsm_SetErrorHandler(ScriptOutputHandler handler, void* user);
void QVMAsm_SetWarningHandler(ScriptOutputHandler handler, void* user);
void QVMAsm_SetMessageHandler(ScriptOutputHandler handler, void* user);
void QVMAsm_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVMAsm_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVMAsm_InitSlots();
// Writes an instruction listing of [first, end); 1 when all of it reached the
// file, 0 when it could not be written (the previous file is then kept).
int QVM_WriteListing(const char* path, QVMContext* ctx, int32_t first, int32_t end);

// Cuts one token from text (the kinds above, first-match patterns in their
// order, then the longest of word and decimal integer); its length, or 0
// when nothing matches.
int QVMAsm_MatchToken(const char* text, int32_t* outKind);
