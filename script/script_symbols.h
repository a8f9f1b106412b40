// Script symbols, values and natives: the one global table through which
// every subsystem publishes its variables, constants and natives to scripts,
// the value record that every read produces, how a native reads its
// arguments, and the script system's error state, warning level and output
// handlers.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/list.h"

struct ScriptExprNode;

// Symbol kinds.
enum : int32_t {
    SCRIPT_SYMBOL_VARIABLE = 0,
    SCRIPT_SYMBOL_FUNCTION = 1,
    SCRIPT_SYMBOL_CONSTANT = 2,
};

// Value types.
enum : int32_t {
    SCRIPT_TYPE_NONE = 0,
    SCRIPT_TYPE_INT = 1,
    SCRIPT_TYPE_REAL = 2,
    SCRIPT_TYPE_STRING = 3,
};

enum : int32_t {
    SCRIPT_WARNINGLEVEL_NO_WARNINGS = 0,
    SCRIPT_WARNINGLEVEL_NORMAL = 1,
    SCRIPT_WARNINGLEVEL_HIGH = 2,
};

// The result of every read of a symbol and of every native call, filled in
// all three forms at once; the string is never NULL.
struct ScriptValue {
    int32_t i;
    double r;
    const char* s;
};

// What a native receives about its call. In tree mode the arguments are
// expression trees that are evaluated only when the native asks for them.
struct ScriptCallContext {
    int32_t argCount;
    int32_t fromVM;               // 0: expression tree, 1: bytecode
    ScriptExprNode** args;        // argCount trees and a NULL entry (tree mode)
    void* qvm;                    // the bytecode machine's context (VM mode)
    const int32_t* argCodes;      // code offsets of the arguments (VM mode)
};

// Native and accessor signature: fills *result (normally) and returns it.
// The value word is pointer-sized: it holds storage addresses and contexts.
using ScriptNative = ScriptValue* (*)(ScriptValue* result, uintptr_t valueWord, ScriptCallContext* ctx);

struct ScriptSymbol {
    int32_t kind;          // SCRIPT_SYMBOL_...
    int32_t valueType;     // SCRIPT_TYPE_...
    int32_t perInstance;   // 1 for variables of one task instance ("%s.isRun")
    int32_t size;          // storage bytes, or a native's argument count (-1 any)
    ScriptNative fn;       // accessor or native
    const char* name;      // points at the text held after the record
    uintptr_t value;       // storage address, constant value or native context
    ListHeader refs;       // the live references that hold this symbol
    int32_t listIndex;     // its position in the symbol list
};

// A cached lookup that survives the removal of its symbol: the removal
// clears `symbol`, and the holder looks the name up again.
struct ScriptSymbolRef {
    ListNode node;
    ScriptSymbol* symbol;
};

using ScriptOutputHandler = void (*)(const char* text, void* user);
using ScriptSymbolVisitor = void (*)(const char* name, ScriptSymbol* symbol, void* user);

// Start-up and shutdown.
void Script_Init();
void Script_Quit();
void Script_CreateSymbolTable();
void Script_FreeSymbolTable();

// Registration and lookup.
ScriptSymbol* Script_RegisterSymbol(const char* name, ScriptNative fn, uintptr_t value, int32_t size, int32_t kind,
                                    int32_t valueType, int32_t perInstance);
void Script_RemoveSymbol(const char* name);
int Script_FindSymbol(const char* name, ScriptSymbol** out);
void Script_ForEachSymbol(void* user, ScriptSymbolVisitor fn);
const char* Script_FindSymbolNameByFunction(ScriptNative fn);
const char* Script_FindSymbolNameByValue(uintptr_t value);
void Script_SetSymbolContext(const char* name, void* context);
ScriptSymbolRef* Script_AcquireSymbolRef(const char* name);
// A filter over what scripts may name: while one is set, a symbol it refuses
// is not found by the lookups of running scripts (Script_AcquireSymbolRef
// and Script_IsSymbolVisible), as if it did not exist. The engine's own
// lookups (Script_FindSymbol) are not filtered. NULL removes the filter.
using ScriptSymbolFilter = int (*)(const ScriptSymbol* symbol);
void Script_SetSymbolFilter(ScriptSymbolFilter filter);
ScriptSymbolFilter Script_GetSymbolFilter();
// 1 when no filter is set or the filter lets the symbol through.
int Script_IsSymbolVisible(const ScriptSymbol* symbol);
void Script_ReleaseSymbolRef(ScriptSymbolRef* ref);
int Script_GetSymbolCount();
int Script_GetSymbolRefCount();
int Script_GetSymbolRefMax();
// Slots of the name index (it grows when it fills).
int Script_GetSymbolIndexSize();

// Registration shorthands.
ScriptSymbol* Script_RegisterIntVariable(const char* name, int32_t* storage);
ScriptSymbol* Script_RegisterTaskIntVariable(const char* name, int32_t* storage);
ScriptSymbol* Script_RegisterShortVariable(const char* name, int16_t* storage);
ScriptSymbol* Script_RegisterBoolVariable(const char* name, int8_t* storage);
ScriptSymbol* Script_RegisterIntConstant(const char* name, int32_t value);
ScriptSymbol* Script_RegisterRealVariable(const char* name, double* storage);
ScriptSymbol* Script_RegisterStringVariable(const char* name, char* storage, int32_t size);
ScriptSymbol* Script_RegisterFunction(const char* name, ScriptNative fn, int32_t argCount);
ScriptSymbol* Script_RegisterIntFunction(const char* name, ScriptNative fn, int32_t argCount);
ScriptSymbol* Script_RegisterRealFunction(const char* name, ScriptNative fn, int32_t argCount);
ScriptSymbol* Script_RegisterStringFunction(const char* name, ScriptNative fn, int32_t argCount);

// Accessors.
ScriptValue* Script_GetIntVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetIntVariableAlt(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetTaskIntVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetShortVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetBoolVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetIntConstant(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetRealVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);
ScriptValue* Script_GetStringVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx);

// Value records.
ScriptValue* Script_SetIntValue(ScriptValue* value, int32_t i);
ScriptValue* Script_SetRealValue(ScriptValue* value, double r);
ScriptValue* Script_SetStringValue(ScriptValue* value, const char* s);
ScriptValue* Script_SetEmptyValue(ScriptValue* value);
// Real to integer by truncation toward zero; values outside the 32-bit
// range give the nearest end of it, NaN gives 0.
int32_t Script_RealToInt(double r);
// Reads a symbol through its accessor or native with no arguments.
void Script_ReadSymbol(const ScriptSymbol* symbol, ScriptValue* out);
// Stores into a variable by its value type and size: integers in 1, 2 or 4
// bytes, reals as doubles, strings cut to size - 1 characters.
void Script_WriteIntVariable(const ScriptSymbol* symbol, int32_t value);
void Script_WriteRealVariable(const ScriptSymbol* symbol, double value);
void Script_WriteStringVariable(const ScriptSymbol* symbol, const char* text);

// Native arguments.
int Script_GetArgCount(const ScriptCallContext* ctx);
int Script_HasArg(int i, const ScriptCallContext* ctx);
int32_t Script_GetIntArg(int i, ScriptCallContext* ctx);
double Script_GetRealArg(int i, ScriptCallContext* ctx);
char* Script_GetStringArg(int i, ScriptCallContext* ctx, char* buffer, int size);
int Script_GetArgLine(int i, const ScriptCallContext* ctx);
// The line of the innermost native call the expression evaluator is in
// (bytecode calls are not counted: their arguments carry no lines).
int Script_GetCallLine();

// Warning level, flags and handlers.
void Script_SetWarningLevel(int level);
int Script_GetWarningLevel();
void Script_PushWarningLevel(int level);
void Script_PopWarningLevel();
void Script_SetMaxArguments(int n);
int Script_GetMaxArguments();
void Script_SetLineBufferSize(int n);
int Script_GetLineBufferSize();
void Script_SetBreakEnabled(int flag);
int Script_GetBreakEnabled();
void Script_SetBreakRequest(int flag);
int Script_GetBreakRequest();
void Script_SetErrorFlag(int flag);
int Script_GetErrorFlag();
void Script_SetErrorHandler(ScriptOutputHandler handler, void* user);
void Script_SetWarningHandler(ScriptOutputHandler handler, void* user);
void Script_SetMessageHandler(ScriptOutputHandler handler, void* user);
void Script_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
