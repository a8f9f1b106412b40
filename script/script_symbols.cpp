// Script symbols, values and natives.
#include "script/script_symbols.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/hash.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/ptrarray.h"
#include "script/qvm.h"
#include "script/qvm_asm.h"
#include "script/script_codegen.h"
#include "script/script_expr.h"
#include "script/script_paramargs.h"

// The name index starts with this many slots; it is rebuilt (and grown
// when more than half full) before probing could run out of empty slots.
constexpr uint32_t SCRIPT_SYMBOL_SLOTS = 4999;
// Number of reference records handed to the pool as its block size.
constexpr int SCRIPT_REF_BLOCK = 1024;
// Deepest nesting of Script_PushWarningLevel; one push more is fatal.
constexpr int SCRIPT_WARNING_STACK = 256;
// Includes the terminator, so a handler receives at most 1023 characters of a message.
constexpr int SCRIPT_MESSAGE_SIZE = 1024;

// One destination for formatted text. A null handler means the text is dropped without being
// formatted.
struct ScriptOutput {
    ScriptOutputHandler handler;
    void* user;
};

// Keys are the name pointers inside the symbol records, so an entry has to leave the index before
// its record is freed.
static HashTable* script_index;
static uint32_t script_indexSlots;
static int script_indexTouched;  // upper bound of slots that are not empty
// Holds every registered symbol without gaps. Each record's listIndex equals its position here,
// and removal relies on that to avoid a search.
static PtrArray* script_symbols;
static BlockPool script_refPool;
static ListHeader script_orphanRefs;  // live references whose symbol was removed
// References acquired and not yet released, including those that wait on the orphan list.
static int script_refCount;
static int script_refMax;
// Gates the functions that touch the table. While it is false, lookups find nothing, releases do
// nothing and registration is fatal.
static bool script_tableReady;
static ScriptSymbolFilter script_symbolFilter;

static int script_errorFlag;
static int script_breakRequest;
static int script_breakEnabled;
static int script_warningLevel = SCRIPT_WARNINGLEVEL_NORMAL;
static int script_warningStack[SCRIPT_WARNING_STACK];
static int script_warningDepth;
static int script_maxArguments = 8192;
static int script_lineBufferSize = 2048;
static ScriptOutput script_errorOut;
static ScriptOutput script_warningOut;
static ScriptOutput script_messageOut;

// ---------------------------------------------------------------------------
// The symbol table

void Script_CreateSymbolTable() {
    // The table state is overwritten here without freeing what it held, so an earlier table must
    // already have been freed, or given up on purpose as Script_Init does.
    script_symbolFilter = nullptr;
    script_indexSlots = SCRIPT_SYMBOL_SLOTS;
    script_index = HashTable_Create(script_indexSlots, Hash_String, HashTable_CompareString, nullptr, 0);
    script_indexTouched = 0;
    script_symbols = PtrArray_Create(SCRIPT_SYMBOL_SLOTS, SCRIPT_SYMBOL_SLOTS, 0);
    Pool_Init(&script_refPool, alignof(ScriptSymbolRef), sizeof(ScriptSymbolRef), 0, SCRIPT_REF_BLOCK);
    Pool_SetName(&script_refPool, "ScriptSymbolRef");
    List_Init(&script_orphanRefs);
    script_refCount = 0;
    script_refMax = 0;
    // Set last, once the index, list and pool all exist.
    script_tableReady = true;
}

// Tears the table down in dependency order: symbols first, then the containers that held them,
// then the reference pool. The expression node blocks are freed even when there is no table.
// References still held by callers become invalid once the pool is released.
void Script_FreeSymbolTable() {
    Script_FreeNodeBlocks();
    if (!script_tableReady) {
        return;
    }
    // Taking the name from the end of the list normally means no other record has to move.
    // Script_RemoveSymbol lowers the count by one each time, which ends the loop.
    while (script_symbols->count > 0) {
        ScriptSymbol* symbol = static_cast<ScriptSymbol*>(script_symbols->items[script_symbols->count - 1]);
        Script_RemoveSymbol(symbol->name);
    }
    HashTable_Destroy(script_index);
    script_index = nullptr;
    PtrArray_Destroy(script_symbols);
    script_symbols = nullptr;
    Pool_Release(&script_refPool);
    List_Init(&script_orphanRefs);
    // The peak in script_refMax is not reset here, so it can still be read after shutdown; the
    // next Script_CreateSymbolTable clears it.
    script_refCount = 0;
    script_tableReady = false;
}

/*
Script_RebuildIndex: the probing index never reclaims the slots of removed
names, and a lookup of an absent name in a table without an empty slot would
probe forever. Per-instance variables come and go with every task, so the
index is rebuilt from the symbol list before its empty slots run low, and
doubled when the symbols fill more than half of it: the count of symbols is
bounded only by memory.
*/
static void Script_RebuildIndex() {
    uint32_t slots = script_indexSlots;
    // Leaves room for one more symbol at no more than half full. With 4999 slots and 3749 live
    // symbols, 7500 exceeds 4999, so the size becomes 9999 and the loop stops. With only 100 live
    // symbols the size stays at 4999 and the rebuild merely sheds the used-up slots.
    while (static_cast<uint32_t>(script_symbols->count) * 2 + 2 > slots) {
        slots = slots * 2 + 1;
    }
    HashTable_Destroy(script_index);
    script_indexSlots = slots;
    script_index = HashTable_Create(slots, Hash_String, HashTable_CompareString, nullptr, 0);
    // The list is the source of truth here: records and their name text stay where they are, so
    // symbol pointers and references held elsewhere remain valid across a rebuild.
    for (int i = 0; i < script_symbols->count; i++) {
        ScriptSymbol* symbol = static_cast<ScriptSymbol*>(script_symbols->items[i]);
        HashTable_Insert(script_index, symbol->name, symbol);
    }
    // Only live symbols occupy slots in the fresh index, so the bound drops back to the exact
    // count.
    script_indexTouched = script_symbols->count;
}

/*
Script_RegisterSymbol: builds the record with its name text behind it and
files it in the index and the list. There is no duplicate test: lookups find
whichever entry of a name the probe reaches first.
*/
ScriptSymbol* Script_RegisterSymbol(const char* name, ScriptNative fn, uintptr_t value, int32_t size, int32_t kind,
                                    int32_t valueType, int32_t perInstance) {
    if (!script_tableReady) {
        // Defends against a module registering before the script system started.
        PC_Fatal("Script_RegisterSymbol(): symbol table not initialised: '%s'", name ? name : "");
    }
    if (name == nullptr) {
        name = "";
    }
    // Rebuilds before the insertion would take the touched slots past three quarters. With 4999
    // slots the limit is 14997, so the test first holds at 3749 touched slots, since 3750 * 4 is
    // 15000. The check comes before the new record is made, so the rebuild cannot file it a second
    // time.
    if (static_cast<uint32_t>(script_indexTouched + 1) * 4 > script_indexSlots * 3) {
        Script_RebuildIndex();
    }
    size_t length = std::strlen(name);
    // Record and name share one allocation: the text starts right after the struct, and the extra
    // byte is its terminator. The caller's name buffer may therefore be reused, and one Mem_Free
    // releases both.
    ScriptSymbol* symbol = static_cast<ScriptSymbol*>(Mem_Alloc(alignof(ScriptSymbol), sizeof(ScriptSymbol) + length + 1));
    std::memset(symbol, 0, sizeof(ScriptSymbol) + length + 1);
    char* text = reinterpret_cast<char*>(symbol + 1);
    std::memcpy(text, name, length + 1);
    symbol->kind = kind;
    symbol->valueType = valueType;
    symbol->perInstance = perInstance;
    symbol->size = size;
    symbol->fn = fn;
    symbol->name = text;
    symbol->value = value;
    List_Init(&symbol->refs);
    HashTable_Insert(script_index, symbol->name, symbol);
    script_indexTouched++;
    PtrArray_Add(script_symbols, symbol);
    // Must follow the add, because the position is derived from the new count.
    symbol->listIndex = script_symbols->count - 1;
    return symbol;
}

// Removes the symbol that a lookup of the name finds; an unknown or null name is fatal. The name
// may be the record's own text, as it is when Script_FreeSymbolTable calls this, so the record is
// freed last and the name is not used afterwards. script_indexTouched is left alone because the
// slot does not become empty again.
void Script_RemoveSymbol(const char* name) {
    ScriptSymbol* symbol = nullptr;
    if (name == nullptr || !Script_FindSymbol(name, &symbol)) {
        PC_Fatal("Undefined symbol: '%s'", name ? name : "");
    }
    HashTable_RemoveKey(script_index, name);
    // The last symbol moves into the gap; the record knows its position, so
    // the list is not searched (removing n of n symbols stays linear).
    int last = script_symbols->count - 1;
    // For a list A, B, C, removing A puts C at position 0, sets its listIndex to 0 and cuts the
    // count to 2. When the symbol is itself the last one, it is written over itself and only the
    // count changes.
    ScriptSymbol* moved = static_cast<ScriptSymbol*>(script_symbols->items[last]);
    script_symbols->items[symbol->listIndex] = moved;
    moved->listIndex = symbol->listIndex;
    script_symbols->count = last;
    // Only this symbol's references are cleared; they stay live until released.
    LIST_FOREACH(node, &symbol->refs) {
        // The cast works because node is the first member of ScriptSymbolRef; it has to stay
        // there.
        reinterpret_cast<ScriptSymbolRef*>(node)->symbol = nullptr;
    }
    // The list header lives inside the record about to be freed. Moving the nodes to the orphan
    // list keeps their links valid, so that Script_ReleaseSymbolRef can still unlink them later.
    List_AppendList(&symbol->refs, &script_orphanRefs);
    Mem_Free(symbol);
}

// Returns 1 when the name is known. A miss in the table stores null in *out, but without a table
// or with a null name *out is left untouched, so callers initialise it themselves.
int Script_FindSymbol(const char* name, ScriptSymbol** out) {
    if (!script_tableReady || name == nullptr) {
        return 0;
    }
    ScriptSymbol* symbol = static_cast<ScriptSymbol*>(HashTable_Lookup(script_index, name));
    if (out != nullptr) {
        *out = symbol;
    }
    return symbol != nullptr;
}

// Visits in list order, which removals can shuffle. The visitor should not remove symbols: the
// last record would move into the gap and the loop would step past it. Symbols added by the
// visitor land at the end and are visited too, since the count is read again each round.
void Script_ForEachSymbol(void* user, ScriptSymbolVisitor fn) {
    if (!script_tableReady) {
        return;
    }
    for (int i = 0; i < script_symbols->count; i++) {
        ScriptSymbol* symbol = static_cast<ScriptSymbol*>(script_symbols->items[i]);
        fn(symbol->name, symbol, user);
    }
}

// Linear search that gives the first match in list order. Accessors are shared, so passing
// Script_GetIntVariable yields merely the first plain int variable. The returned text belongs to
// the symbol and dies with it.
const char* Script_FindSymbolNameByFunction(ScriptNative fn) {
    for (int i = 0; script_tableReady && i < script_symbols->count; i++) {
        ScriptSymbol* symbol = static_cast<ScriptSymbol*>(script_symbols->items[i]);
        if (symbol->fn == fn) {
            return symbol->name;
        }
    }
    return nullptr;
}

// Compares raw value words whatever the kind of symbol, so addresses, constants and native
// contexts all compete. Right after Script_Init the value 1 gives "TRUE", the first constant
// registered with it.
const char* Script_FindSymbolNameByValue(uintptr_t value) {
    for (int i = 0; script_tableReady && i < script_symbols->count; i++) {
        ScriptSymbol* symbol = static_cast<ScriptSymbol*>(script_symbols->items[i]);
        if (symbol->value == value) {
            return symbol->name;
        }
    }
    return nullptr;
}

// Replaces the value word, which Script_ReadSymbol passes to the native as its second argument. On
// a variable this would redirect its storage address, so it is meant for symbols whose native
// treats the word as a context.
void Script_SetSymbolContext(const char* name, void* context) {
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol(name, &symbol)) {
        PC_Fatal("Script_SetSymbolContext(): Symbol not found: %s", name ? name : "");
    }
    symbol->value = reinterpret_cast<uintptr_t>(context);
}

void Script_SetSymbolFilter(ScriptSymbolFilter filter) { script_symbolFilter = filter; }
ScriptSymbolFilter Script_GetSymbolFilter() { return script_symbolFilter; }

// A null symbol is never visible, whether or not a filter is set.
int Script_IsSymbolVisible(const ScriptSymbol* symbol) {
    return symbol != nullptr && (script_symbolFilter == nullptr || script_symbolFilter(symbol));
}

// Null, empty, unknown and filtered names all give null, so the caller cannot tell them apart. The
// filter is consulted only at this moment: setting another one later does not clear references
// already held. Each reference obtained must be given back through Script_ReleaseSymbolRef.
ScriptSymbolRef* Script_AcquireSymbolRef(const char* name) {
    ScriptSymbol* symbol = nullptr;
    if (name == nullptr || name[0] == '\0' || !Script_FindSymbol(name, &symbol) || !Script_IsSymbolVisible(symbol)) {
        return nullptr;
    }
    ScriptSymbolRef* ref = static_cast<ScriptSymbolRef*>(Pool_Alloc(&script_refPool));
    ref->symbol = symbol;
    // Linking the reference to its symbol is what lets Script_RemoveSymbol find it and clear its
    // pointer.
    List_AddTail(&ref->node, &symbol->refs);
    script_refCount++;
    if (script_refCount > script_refMax) {
        script_refMax = script_refCount;
    }
    return ref;
}

// Works the same for a reference on its symbol's list or on the orphan list, since unlinking needs
// only the node. After the table is freed this does nothing, because the pool that owned the
// record is gone and the count is already zero.
void Script_ReleaseSymbolRef(ScriptSymbolRef* ref) {
    if (ref == nullptr || !script_tableReady) {
        return;
    }
    List_Remove(&ref->node);
    ref->symbol = nullptr;
    Pool_Free(&script_refPool, ref);
    script_refCount--;
}

int Script_GetSymbolCount() { return script_tableReady ? script_symbols->count : 0; }
int Script_GetSymbolRefCount() { return script_refCount; }
int Script_GetSymbolRefMax() { return script_refMax; }
int Script_GetSymbolIndexSize() { return static_cast<int>(script_indexSlots); }

// ---------------------------------------------------------------------------
// Registration shorthands

static uintptr_t Script_Address(const void* storage) { return reinterpret_cast<uintptr_t>(storage); }

// The symbol keeps only the address, so the storage must outlive it. This holds for the other
// variable shorthands too.
ScriptSymbol* Script_RegisterIntVariable(const char* name, int32_t* storage) {
    return Script_RegisterSymbol(name, Script_GetIntVariable, Script_Address(storage), 4, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_INT, 0);
}

// Differs from a plain int variable in its accessor and in the perInstance mark of 1.
ScriptSymbol* Script_RegisterTaskIntVariable(const char* name, int32_t* storage) {
    return Script_RegisterSymbol(name, Script_GetTaskIntVariable, Script_Address(storage), 4, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_INT, 1);
}

// The size of 2 is what makes Script_WriteIntVariable store two bytes; it has to match the storage
// type.
ScriptSymbol* Script_RegisterShortVariable(const char* name, int16_t* storage) {
    return Script_RegisterSymbol(name, Script_GetShortVariable, Script_Address(storage), 2, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_INT, 0);
}

ScriptSymbol* Script_RegisterBoolVariable(const char* name, int8_t* storage) {
    return Script_RegisterSymbol(name, Script_GetBoolVariable, Script_Address(storage), 1, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_INT, 0);
}

ScriptSymbol* Script_RegisterIntConstant(const char* name, int32_t value) {
    // The value word holds the constant itself, sign-extended to the word.
    return Script_RegisterSymbol(name, Script_GetIntConstant, static_cast<uintptr_t>(static_cast<intptr_t>(value)), 4,
                                 SCRIPT_SYMBOL_CONSTANT, SCRIPT_TYPE_INT, 0);
}

ScriptSymbol* Script_RegisterRealVariable(const char* name, double* storage) {
    return Script_RegisterSymbol(name, Script_GetRealVariable, Script_Address(storage), 8, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_REAL, 0);
}

// The size counts the whole buffer including the terminator, and Script_WriteStringVariable cuts
// text to fit it.
ScriptSymbol* Script_RegisterStringVariable(const char* name, char* storage, int32_t size) {
    return Script_RegisterSymbol(name, Script_GetStringVariable, Script_Address(storage), size, SCRIPT_SYMBOL_VARIABLE,
                                 SCRIPT_TYPE_STRING, 0);
}

// For functions the size field carries the argument count, and the value word starts at 0 until
// Script_SetSymbolContext gives the native a context.
ScriptSymbol* Script_RegisterFunction(const char* name, ScriptNative fn, int32_t argCount) {
    return Script_RegisterSymbol(name, fn, 0, argCount, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_NONE, 0);
}

ScriptSymbol* Script_RegisterIntFunction(const char* name, ScriptNative fn, int32_t argCount) {
    return Script_RegisterSymbol(name, fn, 0, argCount, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT, 0);
}

ScriptSymbol* Script_RegisterRealFunction(const char* name, ScriptNative fn, int32_t argCount) {
    return Script_RegisterSymbol(name, fn, 0, argCount, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_REAL, 0);
}

ScriptSymbol* Script_RegisterStringFunction(const char* name, ScriptNative fn, int32_t argCount) {
    return Script_RegisterSymbol(name, fn, 0, argCount, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_STRING, 0);
}

// ---------------------------------------------------------------------------
// Values and accessors

/*
Script_RealToInt: truncation toward zero. A real beyond the 32-bit range
(whose plain conversion is undefined) gives the nearest integer, INT32_MAX
or INT32_MIN, so that '3000000000.0 > 0' holds in the tree interpreter as
it does in compiled code; NaN gives 0.
*/
int32_t Script_RealToInt(double r) { return Param_RealToInt(r); }

// The string form stays empty: numbers are not turned into text here. The conversion to double is
// exact for every 32-bit integer.
ScriptValue* Script_SetIntValue(ScriptValue* value, int32_t i) {
    value->i = i;
    value->r = static_cast<double>(i);
    value->s = "";
    return value;
}

// The integer form is derived from the real: 2.9 gives 2 and -2.9 gives -2.
ScriptValue* Script_SetRealValue(ScriptValue* value, double r) {
    value->r = r;
    value->i = Script_RealToInt(r);
    value->s = "";
    return value;
}

// Text is not parsed, so "12" still has 0 in both numeric forms. The pointer is stored without a
// copy, so the text must live as long as the value is used.
ScriptValue* Script_SetStringValue(ScriptValue* value, const char* s) {
    value->i = 0;
    value->r = 0.0;
    value->s = s != nullptr ? s : "";
    return value;
}

ScriptValue* Script_SetEmptyValue(ScriptValue* value) { return Script_SetIntValue(value, 0); }

// The value word is the storage address. Copying the bytes avoids any demand on the alignment of
// that address.
ScriptValue* Script_GetIntVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    int32_t i;
    std::memcpy(&i, reinterpret_cast<const void*>(value), sizeof(i));
    return Script_SetIntValue(result, i);
}

ScriptValue* Script_GetIntVariableAlt(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_GetIntVariable(result, value, ctx);
}

// Reads exactly like Script_GetIntVariable; what marks the variable as per instance is the
// symbol's perInstance field, not this accessor.
ScriptValue* Script_GetTaskIntVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_GetIntVariable(result, value, ctx);
}

ScriptValue* Script_GetShortVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    int16_t i;
    std::memcpy(&i, reinterpret_cast<const void*>(value), sizeof(i));
    return Script_SetIntValue(result, i);
}

// The byte is passed on with its sign and is not reduced to 0 or 1: a stored 5 reads as 5, and
// 0xFF reads as -1.
ScriptValue* Script_GetBoolVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    int8_t i;
    std::memcpy(&i, reinterpret_cast<const void*>(value), sizeof(i));
    return Script_SetIntValue(result, i);
}

// Takes the low 32 bits back out of the word that Script_RegisterIntConstant sign-extended: -1 was
// stored with all bits set, and its low half 0xFFFFFFFF becomes -1 again.
ScriptValue* Script_GetIntConstant(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, static_cast<int32_t>(static_cast<uint32_t>(value)));
}

ScriptValue* Script_GetRealVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    double r;
    std::memcpy(&r, reinterpret_cast<const void*>(value), sizeof(r));
    return Script_SetRealValue(result, r);
}

// The result points straight at the variable's storage, so a later write to the variable shows
// through it. Copy the text to keep the old content.
ScriptValue* Script_GetStringVariable(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetStringValue(result, reinterpret_cast<const char*>(value));
}

// The empty argument list for Script_ReadSymbol: no trees, just the closing NULL entry that
// ScriptCallContext promises.
static ScriptExprNode* script_noArgs[1] = {nullptr};

void Script_ReadSymbol(const ScriptSymbol* symbol, ScriptValue* out) {
    // Tree mode with zero arguments, so a native that asks for one anyway gets the result of
    // evaluating a NULL tree.
    ScriptCallContext ctx = {0, 0, script_noArgs, nullptr, nullptr};
    // Filled before the call so that a symbol without a function, or a native that returns without
    // writing, reads as 0, 0.0 and "".
    Script_SetEmptyValue(out);
    // A native may return the record it was given, a different one, or null. A different record is
    // copied into *out; after null, *out keeps whatever the native left in it.
    ScriptValue* value = symbol->fn != nullptr ? symbol->fn(out, symbol->value, &ctx) : out;
    if (value != nullptr && value != out) {
        *out = *value;
    }
    if (out->s == nullptr) {
        out->s = "";
    }
}

// Valid only for variables, because the value word is used as an address and for a constant it is
// the number itself. Narrow storage keeps the low bits: 300 written to one byte becomes 44, and
// 40000 written to two bytes becomes -25536. Any size other than 1 or 2 writes four bytes.
void Script_WriteIntVariable(const ScriptSymbol* symbol, int32_t value) {
    void* storage = reinterpret_cast<void*>(symbol->value);
    if (symbol->size == 1) {
        int8_t v = static_cast<int8_t>(value);
        std::memcpy(storage, &v, 1);
    } else if (symbol->size == 2) {
        int16_t v = static_cast<int16_t>(value);
        std::memcpy(storage, &v, 2);
    } else {
        std::memcpy(storage, &value, 4);
    }
}

// Writes a full double without looking at the symbol's size, so the symbol must be a real
// variable.
void Script_WriteRealVariable(const ScriptSymbol* symbol, double value) {
    std::memcpy(reinterpret_cast<void*>(symbol->value), &value, sizeof(value));
}

// The text must not be null. With a size of 8, "abcdefghij" is stored as "abcdefg" plus the
// terminator.
void Script_WriteStringVariable(const ScriptSymbol* symbol, const char* text) {
    char* storage = reinterpret_cast<char*>(symbol->value);
    if (symbol->size <= 0) {
        return;  // no room, not even for the terminator
    }
    size_t room = static_cast<size_t>(symbol->size - 1);
    size_t length = std::strlen(text);
    if (length > room) {
        length = room;
    }
    // The text may come from this same buffer, as Script_GetStringVariable hands out its address,
    // so the copy has to tolerate overlap.
    std::memmove(storage, text, length);
    storage[length] = '\0';
}

// ---------------------------------------------------------------------------
// Native arguments

int Script_GetArgCount(const ScriptCallContext* ctx) { return ctx->argCount; }

int Script_HasArg(int i, const ScriptCallContext* ctx) { return i >= 0 && i < ctx->argCount; }

// The tree of argument i, NULL when there is none (a native that reads past
// its arguments gets the empty value of a NULL tree).
static ScriptExprNode* Script_ArgTree(int i, const ScriptCallContext* ctx) {
    if (i < 0 || i >= ctx->argCount || ctx->args == nullptr) {
        return nullptr;
    }
    return ctx->args[i];
}

// Natives use this without knowing how they were called: bytecode arguments are fetched through
// Script_GetNativeArg, tree arguments are evaluated on the spot. In tree mode every call evaluates
// the expression again, so a native should read an argument once and keep the result. A failed
// bytecode fetch gives 0.
int32_t Script_GetIntArg(int i, ScriptCallContext* ctx) {
    if (ctx->fromVM) {
        int32_t value = 0;
        if (!Script_GetNativeArg(i, ctx, &value, sizeof(value), SCRIPT_TYPE_INT)) {
            return 0;
        }
        return value;
    }
    return Script_EvalIntExpr(Script_ArgTree(i, ctx));
}

// Bytecode reals arrive as 32-bit floats and are widened, so 0.1 comes back as about 0.100000001,
// while tree mode returns the evaluator's double directly.
double Script_GetRealArg(int i, ScriptCallContext* ctx) {
    if (ctx->fromVM) {
        float value = 0.0f;
        if (!Script_GetNativeArg(i, ctx, &value, sizeof(value), SCRIPT_TYPE_REAL)) {
            return 0.0;
        }
        return static_cast<double>(value);
    }
    return Script_EvalRealExpr(Script_ArgTree(i, ctx));
}

// In bytecode mode the buffer is emptied first, so a failed fetch returns an empty string instead
// of old content; the fetch result itself is not checked. In tree mode the pointer comes from the
// evaluator, so callers should use the return value and not assume it is their buffer.
char* Script_GetStringArg(int i, ScriptCallContext* ctx, char* buffer, int size) {
    if (ctx->fromVM) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        Script_GetNativeArg(i, ctx, buffer, size, SCRIPT_TYPE_STRING);
        return buffer;
    }
    return Script_EvalStringExpr(Script_ArgTree(i, ctx), buffer, size);
}

// 0 means that no line is known: a bytecode call, or an argument that does not exist.
int Script_GetArgLine(int i, const ScriptCallContext* ctx) {
    if (ctx->fromVM) {
        return 0;
    }
    ScriptExprNode* tree = Script_ArgTree(i, ctx);
    return tree != nullptr ? tree->line : 0;
}

// ---------------------------------------------------------------------------
// Warning level, flags and handlers

void Script_SetWarningLevel(int level) { script_warningLevel = level; }
int Script_GetWarningLevel() { return script_warningLevel; }

// Saves the current level and switches to the new one. Each push needs a matching
// Script_PopWarningLevel, on early exits as well, or the old level stays buried.
void Script_PushWarningLevel(int level) {
    if (script_warningDepth >= SCRIPT_WARNING_STACK) {
        PC_Fatal("Script: Stack overflow.");
    }
    script_warningStack[script_warningDepth++] = script_warningLevel;
    script_warningLevel = level;
}

void Script_PopWarningLevel() {
    if (script_warningDepth <= 0) {
        PC_Fatal("Script: Stack underflow.");
    }
    script_warningLevel = script_warningStack[--script_warningDepth];
}

// Zero and negative limits become 1.
void Script_SetMaxArguments(int n) { script_maxArguments = n > 0 ? n : 1; }
int Script_GetMaxArguments() { return script_maxArguments; }

void Script_SetLineBufferSize(int n) {
    // Defends against a buffer too small to hold one character and the terminator.
    script_lineBufferSize = n < 4 ? 4 : n;
}
int Script_GetLineBufferSize() { return script_lineBufferSize; }

void Script_SetBreakEnabled(int flag) { script_breakEnabled = flag; }
int Script_GetBreakEnabled() { return script_breakEnabled; }
// Only records the request; code that runs scripts has to poll it through Script_GetBreakRequest.
void Script_SetBreakRequest(int flag) { script_breakRequest = flag; }
int Script_GetBreakRequest() { return script_breakRequest; }
void Script_SetErrorFlag(int flag) { script_errorFlag = flag; }
int Script_GetErrorFlag() { return script_errorFlag; }

// Each setter sets the handler of its kind for the script front end, the
// code generator and the assembler at once.
void Script_SetErrorHandler(ScriptOutputHandler handler, void* user) {
    script_errorOut = {handler, user};
    Script_SetCompileErrorHandler(handler, user);
    QVMAsm_SetErrorHandler(handler, user);
}
void Script_SetWarningHandler(ScriptOutputHandler handler, void* user) {
    script_warningOut = {handler, user};
    Script_SetCompileWarningHandler(handler, user);
    QVMAsm_SetWarningHandler(handler, user);
}
void Script_SetMessageHandler(ScriptOutputHandler handler, void* user) {
    script_messageOut = {handler, user};
    Script_SetCompileMessageHandler(handler, user);
    QVMAsm_SetMessageHandler(handler, user);
}

// The text lives on this function's stack, so a handler that wants to keep it must copy it. Longer
// messages are cut to the buffer and still terminated.
static void Script_Output(const ScriptOutput& out, const char* format, va_list args) {
    if (out.handler == nullptr) {
        return;
    }
    char text[SCRIPT_MESSAGE_SIZE];
    std::vsnprintf(text, sizeof(text), format, args);
    out.handler(text, out.user);
}

// The flag is raised before the level is tested, so an error silenced by
// SCRIPT_WARNINGLEVEL_NO_WARNINGS can still be detected with Script_GetErrorFlag. The flag stays
// set until Script_SetErrorFlag or Script_Init clears it.
void Script_Error(const char* format, ...) {
    script_errorFlag = 1;
    if (script_warningLevel == SCRIPT_WARNINGLEVEL_NO_WARNINGS) {
        return;
    }
    va_list args;
    va_start(args, format);
    Script_Output(script_errorOut, format, args);
    va_end(args);
}

// Leaves the error flag alone and makes no test of the warning level itself.
void Script_Warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Script_Output(script_warningOut, format, args);
    va_end(args);
}

void Script_Message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Script_Output(script_messageOut, format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

static ScriptValue* Script_NativeSetWarningLevel(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    // The level from the script is stored as given, with no range check.
    Script_SetWarningLevel(Script_GetIntArg(0, ctx));
    return Script_SetEmptyValue(result);
}

// Returns to its caller normally after raising the request, so the native itself does not cut the
// script short.
static ScriptValue* Script_NativeBreakScript(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    script_breakRequest = 1;
    return Script_SetEmptyValue(result);
}

// Resets the script state to its defaults and registers the built-in names. Handlers are cleared
// here, so they have to be installed after this call, and symbols registered earlier are lost with
// the old table.
void Script_Init() {
    script_errorOut = {};
    script_warningOut = {};
    script_messageOut = {};
    // A table left by a start-up without its shutdown is dropped, not freed:
    // the memory manager may have freed it already.
    script_tableReady = false;
    Script_DropNodeBlocks();
    // Has to come before the registrations below, which are fatal without a table.
    Script_CreateSymbolTable();
    script_warningLevel = SCRIPT_WARNINGLEVEL_NORMAL;
    script_errorFlag = 0;
    script_breakRequest = 0;
    script_breakEnabled = 0;
    Script_RegisterIntConstant("TRUE", 1);
    Script_RegisterIntConstant("ON", 1);
    Script_RegisterIntConstant("FALSE", 0);
    Script_RegisterIntConstant("OFF", 0);
    Script_RegisterIntConstant("SCRIPT_WARNINGLEVEL_NO_WARNINGS", SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    Script_RegisterIntConstant("SCRIPT_WARNINGLEVEL_NORMAL", SCRIPT_WARNINGLEVEL_NORMAL);
    Script_RegisterIntConstant("SCRIPT_WARNINGLEVEL_HIGH", SCRIPT_WARNINGLEVEL_HIGH);
    Script_RegisterFunction("_Script_SetWarningLevel", Script_NativeSetWarningLevel, 1);
    Script_RegisterFunction("BreakScript", Script_NativeBreakScript, 0);
    script_lineBufferSize = 2048;
    script_maxArguments = 8192;
    // Forgets pushes left without their pop, so the next push starts at the bottom of the stack.
    script_warningDepth = 0;
    Script_ClearCompileHandlers();
    QVMAsm_InitSlots();
    // Parameter types read task fields from script calls.
    Script_LendParamArgs();
}

// Frees the symbol table and node blocks only; handlers, flags and the warning level keep their
// values until the next Script_Init.
void Script_Quit() { Script_FreeSymbolTable(); }
