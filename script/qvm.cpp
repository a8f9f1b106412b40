// QVM execution: the instructions, the dispatch loop that runs them, and the
// arguments natives read by running their code.
#include "script/qvm.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "script/script_symbols.h"

// Largest joined string, NUL included, that QVM_OpBinary builds in a local array. A longer one is
// built in a block from Mem_Alloc, so this bounds C stack use and not string length.
constexpr size_t QVM_CONCAT_SIZE = 4096;

// One limit for every context, while the count it is compared with is kept per context in
// ctx->branches. 0 means that branches are neither limited nor counted.
static int64_t qvm_branchLimit;

// A negative limit is stored as 0, so the tests for a limit only need to ask whether it is above
// 0.
void QVM_SetBranchLimit(int64_t branches) { qvm_branchLimit = branches > 0 ? branches : 0; }
int64_t QVM_GetBranchLimit() { return qvm_branchLimit; }

// ---------------------------------------------------------------------------
// Failures and the stacks

// The state before an instruction, restored when it fails.
struct QVMSave {
    // Position of the opcode byte, not of its operands; it becomes errorPosition when the
    // instruction fails.
    int32_t pc;
    // Index of the top word. Both stacks grow towards index 0, so a smaller index means a fuller
    // stack.
    int32_t vsp;
    int32_t tsp;
};

// Three separate loads: the fields were just stored one by one, and one wide
// load across them (which the compiler would otherwise merge them into)
// cannot take its bytes from those stores and stalls every instruction.
static inline QVMSave QVM_Save(const QVMContext* ctx) {
    return {__atomic_load_n(&ctx->pc, __ATOMIC_RELAXED), __atomic_load_n(&ctx->vsp, __ATOMIC_RELAXED),
            __atomic_load_n(&ctx->tsp, __ATOMIC_RELAXED)};
}

// Makes a failed instruction look as if it had not started: position and both stack indexes go
// back to the saved state, and halt ends the dispatch loop. Only the indexes are put back. Words
// that were overwritten after the save keep their new contents, so nothing may be pushed over
// operands that a later failure should leave intact.
static void QVM_Fail(QVMContext* ctx, const QVMSave& save, int32_t code) {
    ctx->error = code;
    ctx->errorPosition = save.pc;
    ctx->pc = save.pc;
    ctx->vsp = save.vsp;
    ctx->tsp = save.tsp;
    ctx->halt = 1;
}

// The index moves down before the write, so index 0 is the last usable slot and an index of 0
// means full. Both stacks are tested before either changes: a false result leaves them as they
// were and in step with each other.
static inline bool QVM_PushWord(QVMContext* ctx, uint32_t word, uint8_t tag) {
    if (ctx->vsp <= 0 || ctx->tsp <= 0) {
        return false;
    }
    ctx->valueStack[--ctx->vsp] = word;
    ctx->typeStack[--ctx->tsp] = tag;
    return true;
}

static inline bool QVM_PushInt(QVMContext* ctx, int32_t value) {
    return QVM_PushWord(ctx, static_cast<uint32_t>(value), QVM_TAG_INT);
}

static inline bool QVM_PushReal(QVMContext* ctx, float value) {
    uint32_t word;
    // Moves the bit pattern, not the number: 1.0f is stored as 0x3F800000. QVM_Peek reads it back
    // in the same way.
    std::memcpy(&word, &value, sizeof(word));
    return QVM_PushWord(ctx, word, QVM_TAG_REAL);
}

// A text as a string (or name) value: its characters with their NUL, padded
// to whole words, and on top a word holding that number of words.
static bool QVM_PushText(QVMContext* ctx, const char* text, size_t length, uint8_t tag) {
    // One byte for the NUL and three to round up. "abc" gives (3+1+3)/4 = 1 word, "abcd" gives 8/4
    // = 2, and an empty text still takes 1.
    size_t words = (length + 1 + 3) / 4;
    // The extra word is the count that goes on top. Nothing has been written yet when this
    // refuses, so the caller can fail cleanly from its saved state.
    if (ctx->tsp <= 0 || static_cast<size_t>(ctx->vsp) < words + 1) {
        return false;
    }
    int32_t base = ctx->vsp - static_cast<int32_t>(words);
    char* chars = reinterpret_cast<char*>(ctx->valueStack + base);
    // memmove, because the text may itself lie in the value stack and overlap the place being
    // written.
    std::memmove(chars, text, length);
    // Clears the remaining 1 to 4 bytes of the last word. This supplies the NUL, and it leaves no
    // stale bytes in the padding.
    std::memset(chars + length, 0, words * 4 - length);
    ctx->vsp = base - 1;
    // The count must be the top word: QVM_ValueWords reads it there to find the size, and readers
    // of the text start one word further on.
    ctx->valueStack[ctx->vsp] = static_cast<uint32_t>(words);
    ctx->typeStack[--ctx->tsp] = tag;
    return true;
}

// One value on the stack as an operand.
enum QVMKind { QVM_KIND_OTHER, QVM_KIND_INT, QVM_KIND_REAL, QVM_KIND_STRING };
// A decoded view of one stack value, filled by QVM_Peek. The tag tells what lies on the stack and
// the kind tells what it reads as: a symbol naming an integer variable has tag QVM_TAG_SYMBOL and
// kind QVM_KIND_INT. Nothing here is owned. The string pointer may lead into the value stack or to
// a symbol's text, so it must be used or copied before that memory is written again.
struct QVMOperand {
    uint8_t tag;
    QVMKind kind;
    int32_t words;      // value-stack words the value occupies
    int32_t i;
    float r;
    const char* s;
    ScriptSymbol* symbol;  // tag 4 and 6: the symbol, NULL when unknown
};

// Words of the value whose tag is at type index t and whose top word is at value index v.
static inline int32_t QVM_ValueWords(const QVMContext* ctx, int32_t t, int32_t v) {
    uint8_t tag = ctx->typeStack[t];
    if (tag == QVM_TAG_STRING || tag == QVM_TAG_NAME || tag == QVM_TAG_BLOCK) {
        // The count word plus the words it counts: "abcd" occupies 2 words of text and 1 of count,
        // so 3. The type stack holds one tag for the value whatever its size.
        return 1 + static_cast<int32_t>(ctx->valueStack[v]);
    }
    return 1;
}

static ScriptSymbol* QVM_ResolveIndex(QVMContext* ctx, uint32_t index);

// The symbol a tag-4 or tag-6 value names, NULL when it is not registered.
static ScriptSymbol* QVM_SymbolOf(QVMContext* ctx, uint8_t tag, int32_t v) {
    // A symbol value is one word holding an identifier index. A name value carries its own
    // characters and is looked up by them.
    if (tag == QVM_TAG_SYMBOL) {
        uint32_t index = ctx->valueStack[v];
        // Plainly cached symbols (all but per-instance ones) need no call.
        if (index < static_cast<uint32_t>(ctx->identCount) && ctx->resolved[index] != nullptr) {
            return ctx->resolved[index];
        }
        return QVM_ResolveIndex(ctx, index);
    }
    // Nothing is cached for a name value, so it is looked up again on each read. The characters
    // start one word after the count.
    ScriptSymbol* symbol = nullptr;
    Script_FindSymbol(reinterpret_cast<const char*>(ctx->valueStack + v + 1), &symbol);
    return Script_IsSymbolVisible(symbol) ? symbol : nullptr;
}

// Reads the value at depth `depth` (0 the top) without removing it. False
// when the stack holds fewer values.
static bool QVM_Peek(QVMContext* ctx, int depth, QVMOperand* out) {
    // The walk uses copies of the indexes, so peeking leaves the stacks alone and a caller can
    // read several operands before it drops one.
    int32_t t = ctx->tsp;
    int32_t v = ctx->vsp;
    for (int d = 0; d < depth; d++) {
        // The floors are one past the oldest value that the running code may see. In an argument's
        // code they are the caller's tops, so a short stack is reported here instead of reading
        // the caller's values.
        if (t >= ctx->typeFloor || v >= ctx->valueFloor) {
            return false;
        }
        // Values differ in size, so a deeper one can only be found by stepping over those above
        // it. Over a string "abc" and then an integer, the value index moves by 2 and the type
        // index by 1 to reach the integer.
        v += QVM_ValueWords(ctx, t, v);
        t++;
    }
    if (t >= ctx->typeFloor || v >= ctx->valueFloor) {
        return false;
    }
    uint8_t tag = ctx->typeStack[t];
    out->tag = tag;
    out->words = QVM_ValueWords(ctx, t, v);
    if (out->words > ctx->valueFloor - v) {
        return false;  // defends against a count word that does not fit the stack
    }
    // These defaults are what addresses, blocks, functions and unknown symbols come back with. The
    // peek still succeeds for them, so callers have to test the kind, or the tag and symbol,
    // before they use a value.
    out->kind = QVM_KIND_OTHER;
    out->symbol = nullptr;
    out->i = 0;
    out->r = 0.0f;
    out->s = "";
    switch (tag) {
        case QVM_TAG_INT:
            out->kind = QVM_KIND_INT;
            out->i = static_cast<int32_t>(ctx->valueStack[v]);
            break;
        case QVM_TAG_REAL:
            out->kind = QVM_KIND_REAL;
            std::memcpy(&out->r, &ctx->valueStack[v], sizeof(float));
            break;
        case QVM_TAG_STRING:
            out->kind = QVM_KIND_STRING;
            out->s = reinterpret_cast<const char*>(ctx->valueStack + v + 1);
            break;
        case QVM_TAG_NAME:
        case QVM_TAG_SYMBOL: {
            // The symbol is looked up when the value is read, not only when it was pushed, so an
            // operand shows what the variable holds at the time of use.
            ScriptSymbol* symbol = QVM_SymbolOf(ctx, tag, v);
            out->symbol = symbol;
            // Not an error at this point: QVM_OpCall needs function symbols, and QVM_OpCall and
            // QVM_OpAssign both report an unknown symbol themselves from the tag and the NULL
            // symbol.
            if (symbol == nullptr ||
                (symbol->kind != SCRIPT_SYMBOL_VARIABLE && symbol->kind != SCRIPT_SYMBOL_CONSTANT)) {
                break;
            }
            // The standard accessors of integer and real variables and of
            // integer constants read their storage directly; this is what
            // calling them would give.
            if (symbol->fn == Script_GetIntVariable && symbol->size == 4) {
                std::memcpy(&out->i, reinterpret_cast<const void*>(symbol->value), sizeof(int32_t));
                out->kind = QVM_KIND_INT;
                break;
            }
            if (symbol->fn == Script_GetRealVariable) {
                // Real variables are stored as doubles while the stack holds floats, so each read
                // narrows the number.
                double r;
                std::memcpy(&r, reinterpret_cast<const void*>(symbol->value), sizeof(double));
                out->r = QVM_RealToFloat(r);
                out->kind = QVM_KIND_REAL;
                break;
            }
            if (symbol->fn == Script_GetIntConstant) {
                // For a constant the value field holds the number itself, where for a variable it
                // holds the address of the storage.
                out->i = static_cast<int32_t>(static_cast<uint32_t>(symbol->value));
                out->kind = QVM_KIND_INT;
                break;
            }
            // Symbols with any other accessor are read through Script_ReadSymbol, and the declared
            // value type picks the field to take. A type that is none of these three leaves the
            // kind as QVM_KIND_OTHER.
            ScriptValue value;
            if (symbol->valueType == SCRIPT_TYPE_INT) {
                Script_ReadSymbol(symbol, &value);
                out->kind = QVM_KIND_INT;
                out->i = value.i;
            } else if (symbol->valueType == SCRIPT_TYPE_REAL) {
                Script_ReadSymbol(symbol, &value);
                out->kind = QVM_KIND_REAL;
                out->r = QVM_RealToFloat(value.r);
            } else if (symbol->valueType == SCRIPT_TYPE_STRING) {
                Script_ReadSymbol(symbol, &value);
                out->kind = QVM_KIND_STRING;
                out->s = value.s;
            }
            break;
        }
        default:
            break;
    }
    return true;
}

// Only the indexes move. The dropped words stay in memory until the next push overwrites them.
// Since depth is counted from the current top, all operands must be peeked before the first one is
// dropped.
static inline void QVM_Drop(QVMContext* ctx, const QVMOperand& operand) {
    ctx->vsp += operand.words;
    ctx->tsp++;
}

static inline bool QVM_IsNumber(const QVMOperand& operand) {
    return operand.kind == QVM_KIND_INT || operand.kind == QVM_KIND_REAL;
}

static inline float QVM_AsReal(const QVMOperand& operand) {
    // An integer beyond 24 bits may lose its low bits here: 16777217 becomes 16777216.0f.
    return operand.kind == QVM_KIND_REAL ? operand.r : static_cast<float>(operand.i);
}

static inline int32_t QVM_FloatToInt(float r) { return Script_RealToInt(static_cast<double>(r)); }

// ---------------------------------------------------------------------------
// Identifier resolution

static ScriptSymbol* QVM_ResolveIndex(QVMContext* ctx, uint32_t index) {
    // The unsigned comparison also refuses an index that would be negative as a signed number.
    if (index >= static_cast<uint32_t>(ctx->identCount)) {
        return nullptr;
    }
    if (ctx->resolved[index] != nullptr) {
        return ctx->resolved[index];
    }
    // Only per-instance symbols have a reference. While its symbol is set, the reference answers
    // without a look-up by name.
    ScriptSymbolRef* ref = ctx->refs[index];
    if (ref != nullptr) {
        if (ref->symbol != nullptr) {
            return ref->symbol;
        }
        // The symbol was removed. The old reference is given back before the look-up below, which
        // may find a new registration of the same name and take a new reference.
        Script_ReleaseSymbolRef(ref);
        ctx->refs[index] = nullptr;
    }
    const char* name = ctx->identifiers[index];
    ScriptSymbol* symbol = nullptr;
    // A failed look-up is not remembered, so an identifier that is registered later is found on
    // the next try.
    if (!Script_FindSymbol(name, &symbol) || !Script_IsSymbolVisible(symbol)) {
        return nullptr;
    }
    if (symbol->perInstance) {
        // Per-instance symbols may be removed and registered again while
        // the context lives: a reference notices the removal.
        ctx->refs[index] = Script_AcquireSymbolRef(name);
        return symbol;
    }
    // From here on the symbol is returned without a look-up, and the inline paths of QVM_Execute
    // trust any entry that is not NULL. Per-instance symbols return before this line, which keeps
    // them off those paths.
    ctx->resolved[index] = symbol;
    // Linked once: a plain 32-bit integer variable is read and written at
    // its address from now on, as its standard accessor would.
    if (symbol->kind == SCRIPT_SYMBOL_VARIABLE && symbol->fn == Script_GetIntVariable && symbol->size == 4) {
        ctx->intAddress[index] = reinterpret_cast<int32_t*>(symbol->value);
    }
    return symbol;
}

static void QVM_SetUnknown(QVMContext* ctx, const char* name) {
    // The name is copied because it may lie in the value stack. A name too long for the buffer is
    // cut, and the result still ends with a NUL.
    std::snprintf(ctx->unknownName, sizeof(ctx->unknownName), "%s", name);
}

// ---------------------------------------------------------------------------
// Fast paths: an integer, or an integer variable cached plainly, read
// without building an operand. They give what the general path gives.

// The storage of the plain 32-bit integer variable a symbol value names, or NULL.
static inline int32_t* QVM_FastIntAddress(const QVMContext* ctx, uint32_t index) {
    // An address is present only after QVM_ResolveIndex has linked the identifier, so NULL covers
    // unresolved, per-instance, narrower and non-integer symbols alike.
    return index < static_cast<uint32_t>(ctx->identCount) ? ctx->intAddress[index] : nullptr;
}

// The integer at type index t and value index v (one word), when it is one.
static inline bool QVM_FastInt(const QVMContext* ctx, int32_t t, int32_t v, int32_t* out) {
    if (t >= ctx->typeFloor || v >= ctx->valueFloor) {
        // False only means that the fast path does not apply. The caller then takes the general
        // path, which tells underflow from an operand of another kind.
        return false;
    }
    uint8_t tag = ctx->typeStack[t];
    if (tag == QVM_TAG_INT) {
        *out = static_cast<int32_t>(ctx->valueStack[v]);
        return true;
    }
    if (tag == QVM_TAG_SYMBOL) {
        // Both accepted tags belong to one-word values, which lets callers step over them by
        // adding 1 to each index without asking for the size.
        int32_t* address = QVM_FastIntAddress(ctx, ctx->valueStack[v]);
        if (address != nullptr) {
            *out = *address;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Instructions

static void QVM_OpIllegal(QVMContext* ctx) { QVM_Fail(ctx, QVM_Save(ctx), QVM_ERR_ILLEGAL_INSTRUCTION); }

// Ends the run without an error. The position stays on the BRK itself, and what the code left on
// the stack stays there for Script_GetNativeArg to collect.
static void QVM_OpBrk(QVMContext* ctx) {
    ctx->stop = 1;
    ctx->halt = 1;
}

static void QVM_OpNop(QVMContext* ctx) { ctx->pc += 1; }

static inline void QVM_TakeBranch(QVMContext* ctx, const QVMSave& save, int32_t next, int32_t displacement) {
    // Only branches that are taken count, and only while a limit is set. With a limit of 3, three
    // taken branches pass and the fourth fails.
    if (qvm_branchLimit > 0 && ++ctx->branches > qvm_branchLimit) {
        QVM_Fail(ctx, save, QVM_ERR_BRANCH_LIMIT);
        return;
    }
    // Targets were checked against the code when the image was loaded.
    ctx->pc = static_cast<int32_t>(static_cast<uint32_t>(next) + static_cast<uint32_t>(displacement));
}

static void QVM_OpBra(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // The instruction is the opcode and a 4-byte displacement, which counts from the instruction
    // after it: a BRA at 100 with displacement -30 goes to 75.
    QVM_TakeBranch(ctx, save, ctx->pc + 5, QVM_ReadI32(ctx->code + ctx->pc + 1));
}

static void QVM_OpBranchIf(QVMContext* ctx, bool whenTrue) {
    QVMSave save = QVM_Save(ctx);
    int32_t fast;
    // The condition is removed first, but the saved state still has it. If QVM_TakeBranch then
    // meets the limit, the stack comes back with the condition on it.
    if (QVM_FastInt(ctx, save.tsp, save.vsp, &fast)) {
        ctx->vsp = save.vsp + 1;
        ctx->tsp = save.tsp + 1;
        if ((fast != 0) == whenTrue) {
            QVM_TakeBranch(ctx, save, save.pc + 5, QVM_ReadI32(ctx->code + save.pc + 1));
        } else {
            ctx->pc = save.pc + 5;
        }
        return;
    }
    QVMOperand operand;
    if (!QVM_Peek(ctx, 0, &operand)) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    // Strings, functions and addresses are not conditions; there is no rule that treats a
    // non-empty string as true.
    if (!QVM_IsNumber(operand)) {
        QVM_Fail(ctx, save, QVM_ERR_BRANCH_OPERAND);
        return;
    }
    QVM_Drop(ctx, operand);
    // Both 0.0 and -0.0 count as false, and NaN counts as true because it compares unequal to 0.
    bool nonZero = operand.kind == QVM_KIND_REAL ? operand.r != 0.0f : operand.i != 0;
    if (nonZero == whenTrue) {
        QVM_TakeBranch(ctx, save, save.pc + 5, QVM_ReadI32(ctx->code + save.pc + 1));
    } else {
        ctx->pc = save.pc + 5;
    }
}

static void QVM_OpBf(QVMContext* ctx) { QVM_OpBranchIf(ctx, false); }
static void QVM_OpBt(QVMContext* ctx) { QVM_OpBranchIf(ctx, true); }

// The declared type of the function decides what is pushed, not what the native happened to fill
// in. Any type other than string or real is pushed as an integer, so each call leaves exactly one
// value, and a NULL string becomes an empty one.
static bool QVM_PushSymbolResult(QVMContext* ctx, const ScriptSymbol* symbol, const ScriptValue& result) {
    if (symbol->valueType == SCRIPT_TYPE_STRING) {
        const char* s = result.s != nullptr ? result.s : "";
        return QVM_PushText(ctx, s, std::strlen(s), QVM_TAG_STRING);
    }
    if (symbol->valueType == SCRIPT_TYPE_REAL) {
        return QVM_PushReal(ctx, QVM_RealToFloat(result.r));
    }
    return QVM_PushInt(ctx, result.i);
}

static void QVM_OpCall(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // The opcode is followed by a 4-byte argument count and then one 4-byte code position per
    // argument. With 2 arguments the next instruction is at pc + 5 + 8 = pc + 13.
    int32_t count = QVM_ReadI32(ctx->code + save.pc + 1);
    QVMOperand operand;
    if (!QVM_Peek(ctx, 0, &operand)) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    // The function is the top value. Its arguments are not on the stack: they are still code,
    // which runs only when the native asks for them.
    if (operand.tag != QVM_TAG_SYMBOL && operand.tag != QVM_TAG_NAME) {
        QVM_Fail(ctx, save, QVM_ERR_NO_FUNCTION);
        return;
    }
    ScriptSymbol* symbol = operand.symbol;
    if (symbol == nullptr) {
        if (operand.tag == QVM_TAG_SYMBOL) {
            // The operand records only that the symbol is missing, so the name for the message is
            // fetched again from the stack word or the inline characters.
            uint32_t index = ctx->valueStack[ctx->vsp];
            QVM_SetUnknown(ctx, index < static_cast<uint32_t>(ctx->identCount) ? ctx->identifiers[index] : "");
        } else {
            QVM_SetUnknown(ctx, reinterpret_cast<const char*>(ctx->valueStack + ctx->vsp + 1));
        }
        QVM_Fail(ctx, save, QVM_ERR_UNKNOWN_IDENTIFIER);
        return;
    }
    if (symbol->kind != SCRIPT_SYMBOL_FUNCTION) {
        QVM_Fail(ctx, save, QVM_ERR_NOT_FUNCTION);
        return;
    }
    // The function value is removed and the position moved past the argument table before the
    // native runs. Script_GetNativeArg saves and restores this state around each argument, so it
    // has to be the state in which the call should continue.
    QVM_Drop(ctx, operand);
    ctx->pc = save.pc + 5 + 4 * count;
    // Hands the native this context and the address of the argument table inside the code;
    // Script_GetNativeArg needs both.
    ScriptCallContext call = {count, 1, nullptr, ctx,
                              reinterpret_cast<const int32_t*>(ctx->code + save.pc + 5)};
    ScriptValue result;
    Script_SetEmptyValue(&result);
    // A symbol without a function pointer gives the empty value instead of failing.
    ScriptValue* value = symbol->fn != nullptr ? symbol->fn(&result, symbol->value, &call) : &result;
    // A native may return a pointer to a value of its own, which is copied here. If it returns
    // NULL, whatever it wrote into the local result is used.
    if (value != nullptr && value != &result) {
        result = *value;
    }
    if (ctx->error != QVM_ERR_NONE) {
        ctx->halt = 1;  // an argument failed: its error stands
        return;
    }
    // If the native read an argument, that argument's BRK left stop and halt set. Unless both are
    // set anew here, the caller's code would end after the call.
    ctx->stop = 0;
    ctx->halt = Script_GetBreakRequest() && Script_GetBreakEnabled();
    if (!QVM_PushSymbolResult(ctx, symbol, result)) {
        // The stack goes back to its state before the call, but whatever the native did stays
        // done.
        QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
    }
}

// Common ending of the instructions that push a result. The position moves on only when the push
// succeeded, and the size is the full length of the instruction with its operands. The save has to
// be taken before the operands were dropped.
static void QVM_PushOrFail(QVMContext* ctx, const QVMSave& save, bool pushed, int32_t size) {
    if (!pushed) {
        QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
        return;
    }
    ctx->pc = save.pc + size;
}

static void QVM_OpPush(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, QVM_ReadI32(ctx->code + ctx->pc + 1)), 5);
}

static void QVM_OpPushB(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // The byte is sign-extended: 0xFF pushes -1, and the range is -128 to 127.
    QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, static_cast<int8_t>(ctx->code[ctx->pc + 1])), 2);
}

static void QVM_OpPushW(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // Sign-extended from 16 bits, so 0xFFFE pushes -2.
    QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, static_cast<int16_t>(QVM_ReadU16(ctx->code + ctx->pc + 1))), 3);
}

static void QVM_OpPushF(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // The code already holds the float's bits, so the word is pushed as it is. Passing it through
    // an integer conversion would change the number.
    uint32_t word = QVM_ReadU32(ctx->code + ctx->pc + 1);
    QVM_PushOrFail(ctx, save, QVM_PushWord(ctx, word, QVM_TAG_REAL), 5);
}

static void QVM_OpPushA(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // QVM_Peek gives an address the kind QVM_KIND_OTHER, so it can be popped but not used in
    // arithmetic, as a condition or as a value to assign.
    QVM_PushOrFail(ctx, save, QVM_PushWord(ctx, QVM_ReadU32(ctx->code + ctx->pc + 1), QVM_TAG_ADDRESS), 5);
}

// PUSHS and PUSHI: the text follows the opcode (checked at load to end inside the code).
static void QVM_OpPushInlineText(QVMContext* ctx, uint8_t tag) {
    QVMSave save = QVM_Save(ctx);
    const char* text = reinterpret_cast<const char*>(ctx->code + ctx->pc + 1);
    size_t length = std::strlen(text);
    // The opcode and the NUL add 2 to the length: with "abc" the instruction is 5 bytes long.
    QVM_PushOrFail(ctx, save, QVM_PushText(ctx, text, length, tag), static_cast<int32_t>(length) + 2);
}

static void QVM_OpPushS(QVMContext* ctx) { QVM_OpPushInlineText(ctx, QVM_TAG_STRING); }
// The name is not looked up here. Unlike PUSHII, an unknown name fails only when a later
// instruction uses it.
static void QVM_OpPushI(QVMContext* ctx) { QVM_OpPushInlineText(ctx, QVM_TAG_NAME); }

static void QVM_PushStringIndex(QVMContext* ctx, uint32_t index, int32_t size) {
    QVMSave save = QVM_Save(ctx);
    // The index is tested on each push, before the string table is read.
    if (index >= static_cast<uint32_t>(ctx->stringCount)) {
        QVM_Fail(ctx, save, QVM_ERR_INDEX);
        return;
    }
    const char* text = ctx->strings[index];
    QVM_PushOrFail(ctx, save, QVM_PushText(ctx, text, std::strlen(text), QVM_TAG_STRING), size);
}

static void QVM_OpPushSI(QVMContext* ctx) { QVM_PushStringIndex(ctx, QVM_ReadU32(ctx->code + ctx->pc + 1), 5); }
// The one-byte and two-byte indexes are unsigned, unlike the numbers of PUSHB and PUSHW: byte 200
// means string 200, not -56.
static void QVM_OpPushSIB(QVMContext* ctx) { QVM_PushStringIndex(ctx, ctx->code[ctx->pc + 1], 2); }
static void QVM_OpPushSIW(QVMContext* ctx) { QVM_PushStringIndex(ctx, QVM_ReadU16(ctx->code + ctx->pc + 1), 3); }

static inline __attribute__((always_inline)) void QVM_PushIdentIndex(QVMContext* ctx, uint32_t index, int32_t size) {
    QVMSave save = QVM_Save(ctx);
    if (index >= static_cast<uint32_t>(ctx->identCount)) {
        QVM_Fail(ctx, save, QVM_ERR_INDEX);
        return;
    }
    // The first push resolves the identifier, so an unknown one fails at the push and not where
    // the value is used. A per-instance symbol has no entry in the resolved table and goes through
    // QVM_ResolveIndex on each push.
    if (ctx->resolved[index] == nullptr && QVM_ResolveIndex(ctx, index) == nullptr) {
        QVM_SetUnknown(ctx, ctx->identifiers[index]);
        QVM_Fail(ctx, save, QVM_ERR_UNKNOWN_IDENTIFIER);
        return;
    }
    // Only the index goes on the stack. This lets the same push serve as an operand, as the target
    // of ASSIGN and as the function of CALL.
    QVM_PushOrFail(ctx, save, QVM_PushWord(ctx, index, QVM_TAG_SYMBOL), size);
}

static void QVM_OpPushII(QVMContext* ctx) { QVM_PushIdentIndex(ctx, QVM_ReadU32(ctx->code + ctx->pc + 1), 5); }
static void QVM_OpPushIIB(QVMContext* ctx) { QVM_PushIdentIndex(ctx, ctx->code[ctx->pc + 1], 2); }
static void QVM_OpPushIIW(QVMContext* ctx) { QVM_PushIdentIndex(ctx, QVM_ReadU16(ctx->code + ctx->pc + 1), 3); }

static void QVM_OpPush0(QVMContext* ctx) { QVMSave save = QVM_Save(ctx); QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, 0), 1); }
static void QVM_OpPush1(QVMContext* ctx) { QVMSave save = QVM_Save(ctx); QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, 1), 1); }
static void QVM_OpPushM(QVMContext* ctx) { QVMSave save = QVM_Save(ctx); QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, -1), 1); }

// Removes a value without decoding it, so a symbol's variable is not read and values that cannot
// be operands can be dropped too.
static void QVM_OpPop(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    if (ctx->tsp >= ctx->typeFloor || ctx->vsp >= ctx->valueFloor) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    uint8_t tag = ctx->typeStack[ctx->tsp];
    // A tag outside this range means that the type stack itself is damaged, so it goes to PC_Fatal
    // and is not reported as a script error.
    if (tag < QVM_TAG_INT || tag > QVM_TAG_BLOCK) {
        PC_Fatal("Unknown data type.");
    }
    int32_t words = QVM_ValueWords(ctx, ctx->tsp, ctx->vsp);
    // A count word larger than what lies above the floor would carry the index past the values of
    // this code.
    if (words > ctx->valueFloor - ctx->vsp) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    ctx->vsp += words;
    ctx->tsp++;
    ctx->pc += 1;
}

// Division by 0 and the one quotient that does not fit are defined (0 and
// INT_MIN) and set the script error flag, as the tree interpreter does,
// instead of trapping.
static inline int32_t QVM_IntDivide(int32_t l, int32_t r) {
    if (r == 0) {
        Script_SetErrorFlag(1);
        return 0;
    }
    if (l == INT32_MIN && r == -1) {
        Script_SetErrorFlag(1);
        return INT32_MIN;
    }
    // The quotient is cut towards zero: -7 / 2 gives -3.
    return l / r;
}

// Integer results of the binary operations; false for an operation that
// integers do not have.
static bool QVM_IntBinary(int op, int32_t l, int32_t r, int32_t* out) {
    // Addition, subtraction and multiplication work on unsigned copies because signed overflow is
    // undefined in C++. The results wrap: 2147483647 + 1 gives -2147483648.
    uint32_t ul = static_cast<uint32_t>(l);
    uint32_t ur = static_cast<uint32_t>(r);
    switch (op) {
        case QVM_OP_ADD: *out = static_cast<int32_t>(ul + ur); return true;
        case QVM_OP_SUB: *out = static_cast<int32_t>(ul - ur); return true;
        case QVM_OP_MUL: *out = static_cast<int32_t>(ul * ur); return true;
        case QVM_OP_DIV: *out = QVM_IntDivide(l, r); return true;
        // Only the low 5 bits of the count are used, since shifting by 32 or more is undefined: a
        // count of 33 shifts by 1, and -1 shifts by 31.
        case QVM_OP_SHL: *out = static_cast<int32_t>(ul << (ur & 31)); return true;
        // Shifts the signed value, so the sign is kept: -8 >> 1 gives -4.
        case QVM_OP_SHR: *out = l >> (ur & 31); return true;
        case QVM_OP_AND: *out = l & r; return true;
        case QVM_OP_OR: *out = l | r; return true;
        case QVM_OP_XOR: *out = l ^ r; return true;
        // Both operands have been evaluated by the time this runs, so there is no short circuit
        // here; the result is 0 or 1.
        case QVM_OP_LAND: *out = (l != 0 && r != 0); return true;
        case QVM_OP_LOR: *out = (l != 0 || r != 0); return true;
        case QVM_OP_EQ: *out = l == r; return true;
        case QVM_OP_NE: *out = l != r; return true;
        case QVM_OP_LT: *out = l < r; return true;
        case QVM_OP_LE: *out = l <= r; return true;
        case QVM_OP_GT: *out = l > r; return true;
        case QVM_OP_GE: *out = l >= r; return true;
        default: return false;
    }
}

static void QVM_OpBinary(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    // One function serves all the binary opcodes, so it reads its own opcode byte again to learn
    // which operation to do.
    int op = ctx->code[ctx->pc];
    int32_t fastRight, fastLeft;
    // The right operand was pushed last and is on top. Both values take one word each, so the left
    // one is exactly one index further on.
    if (QVM_FastInt(ctx, save.tsp, save.vsp, &fastRight) &&
        QVM_FastInt(ctx, save.tsp + 1, save.vsp + 1, &fastLeft)) {
        int32_t result = 0;
        QVM_IntBinary(op, fastLeft, fastRight, &result);
        // Two values of one word each give way to one: no room is needed.
        ctx->vsp = save.vsp + 1;
        ctx->tsp = save.tsp + 1;
        // The result goes into the slot that the left operand had.
        ctx->valueStack[ctx->vsp] = static_cast<uint32_t>(result);
        ctx->typeStack[ctx->tsp] = QVM_TAG_INT;
        ctx->pc = save.pc + 1;
        return;
    }
    QVMOperand right, left;
    if (!QVM_Peek(ctx, 0, &right) || !QVM_Peek(ctx, 1, &left)) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    if (QVM_IsNumber(left) && QVM_IsNumber(right)) {
        QVM_Drop(ctx, right);
        QVM_Drop(ctx, left);
        bool pushed;
        // One real operand is enough to make the whole operation real: 1 / 2.0 gives 0.5, where 1
        // / 2 gives 0.
        if (left.kind == QVM_KIND_REAL || right.kind == QVM_KIND_REAL) {
            float l = QVM_AsReal(left);
            float r = QVM_AsReal(right);
            switch (op) {
                case QVM_OP_ADD: pushed = QVM_PushReal(ctx, l + r); break;
                case QVM_OP_SUB: pushed = QVM_PushReal(ctx, l - r); break;
                case QVM_OP_MUL: pushed = QVM_PushReal(ctx, l * r); break;
                case QVM_OP_DIV:
                    // As with integers, dividing by zero gives 0 and sets the script error flag,
                    // where plain float division would give an infinity or NaN. The run goes on.
                    if (r == 0.0f) {
                        Script_SetErrorFlag(1);
                        pushed = QVM_PushReal(ctx, 0.0f);
                    } else {
                        pushed = QVM_PushReal(ctx, l / r);
                    }
                    break;
                case QVM_OP_LAND: pushed = QVM_PushInt(ctx, l != 0.0f && r != 0.0f); break;
                case QVM_OP_LOR: pushed = QVM_PushInt(ctx, l != 0.0f || r != 0.0f); break;
                case QVM_OP_EQ: pushed = QVM_PushInt(ctx, l == r); break;
                case QVM_OP_NE: pushed = QVM_PushInt(ctx, l != r); break;
                case QVM_OP_LT: pushed = QVM_PushInt(ctx, l < r); break;
                case QVM_OP_LE: pushed = QVM_PushInt(ctx, l <= r); break;
                case QVM_OP_GT: pushed = QVM_PushInt(ctx, l > r); break;
                case QVM_OP_GE: pushed = QVM_PushInt(ctx, l >= r); break;
                // Shifts and bitwise operations have no real form. Both operands were already
                // dropped, and the saved indexes bring them back.
                default: QVM_Fail(ctx, save, QVM_ERR_ILLEGAL_OPERAND); return;
            }
        } else {
            int32_t result = 0;
            QVM_IntBinary(op, left.i, right.i, &result);
            pushed = QVM_PushInt(ctx, result);
        }
        QVM_PushOrFail(ctx, save, pushed, 1);
        return;
    }
    // Numbers and strings do not mix: adding a number to a string fails and neither side is
    // converted.
    if (left.kind != QVM_KIND_STRING || right.kind != QVM_KIND_STRING) {
        QVM_Fail(ctx, save, QVM_ERR_ILLEGAL_OPERAND);
        return;
    }
    if (op == QVM_OP_ADD) {
        size_t ll = std::strlen(left.s);
        size_t rl = std::strlen(right.s);
        char local[QVM_CONCAT_SIZE];
        // The joined text needs a buffer outside the stack. The result is pushed over the space of
        // the dropped operands, which is where the two source strings may lie.
        char* buffer = ll + rl + 1 <= sizeof(local) ? local : static_cast<char*>(Mem_Alloc(1, ll + rl + 1));
        std::memcpy(buffer, left.s, ll);
        std::memcpy(buffer + ll, right.s, rl);
        buffer[ll + rl] = '\0';
        QVM_Drop(ctx, right);
        QVM_Drop(ctx, left);
        bool pushed = QVM_PushText(ctx, buffer, ll + rl, QVM_TAG_STRING);
        // The push has copied the text, so a heap buffer is released here whether or not the push
        // succeeded.
        if (buffer != local) {
            Mem_Free(buffer);
        }
        QVM_PushOrFail(ctx, save, pushed, 1);
        return;
    }
    // Orders by byte value, so "B" comes before "a". The comparison is done before the drops,
    // while the operands are still in place.
    int c = std::strcmp(left.s, right.s);
    int32_t result;
    switch (op) {
        case QVM_OP_EQ: result = c == 0; break;
        case QVM_OP_NE: result = c != 0; break;
        case QVM_OP_LT: result = c < 0; break;
        case QVM_OP_LE: result = c <= 0; break;
        case QVM_OP_GT: result = c > 0; break;
        case QVM_OP_GE: result = c >= 0; break;
        default: QVM_Fail(ctx, save, QVM_ERR_ILLEGAL_OPERAND); return;
    }
    QVM_Drop(ctx, right);
    QVM_Drop(ctx, left);
    QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, result), 1);
}

static void QVM_OpAssign(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    int32_t fastValue;
    // The target was pushed first and lies under the value. Its slot and tag are tested before the
    // word is used as an identifier index.
    if (save.tsp + 1 < ctx->typeFloor && save.vsp + 1 < ctx->valueFloor &&
        ctx->typeStack[save.tsp + 1] == QVM_TAG_SYMBOL && QVM_FastInt(ctx, save.tsp, save.vsp, &fastValue)) {
        int32_t* target = QVM_FastIntAddress(ctx, ctx->valueStack[save.vsp + 1]);
        if (target != nullptr) {
            *target = fastValue;
            ctx->vsp = save.vsp + 1;
            ctx->tsp = save.tsp + 1;
            // An assignment is an expression: its value takes the target's place on the stack, so
            // that x = y = 3 can pass the 3 on.
            ctx->valueStack[ctx->vsp] = static_cast<uint32_t>(fastValue);
            ctx->typeStack[ctx->tsp] = QVM_TAG_INT;
            ctx->pc = save.pc + 1;
            return;
        }
    }
    QVMOperand value, target;
    if (!QVM_Peek(ctx, 0, &value) || !QVM_Peek(ctx, 1, &target)) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    // The value is tested before the target. If both are unfit, the error is the syntax error.
    if (!QVM_IsNumber(value) && value.kind != QVM_KIND_STRING) {
        QVM_Fail(ctx, save, QVM_ERR_SYNTAX);
        return;
    }
    if (target.tag != QVM_TAG_SYMBOL && target.tag != QVM_TAG_NAME) {
        QVM_Fail(ctx, save, QVM_ERR_NOT_VARIABLE);
        return;
    }
    ScriptSymbol* symbol = target.symbol;
    if (symbol == nullptr) {
        // The target starts below the value, which may be a string of several words, so its size
        // is added to reach the target's top word.
        int32_t v = ctx->vsp + value.words;
        if (target.tag == QVM_TAG_SYMBOL) {
            uint32_t index = ctx->valueStack[v];
            QVM_SetUnknown(ctx, index < static_cast<uint32_t>(ctx->identCount) ? ctx->identifiers[index] : "");
        } else {
            QVM_SetUnknown(ctx, reinterpret_cast<const char*>(ctx->valueStack + v + 1));
        }
        QVM_Fail(ctx, save, QVM_ERR_UNKNOWN_IDENTIFIER);
        return;
    }
    // Constants can be read as operands but are refused here, as functions are.
    if (symbol->kind != SCRIPT_SYMBOL_VARIABLE) {
        QVM_Fail(ctx, save, QVM_ERR_NOT_VARIABLE);
        return;
    }
    bool pushed;
    if (symbol->valueType == SCRIPT_TYPE_INT && QVM_IsNumber(value)) {
        // A real assigned to an integer variable is converted by Script_RealToInt, the same
        // conversion that Script_GetNativeArg uses for integer arguments.
        int32_t stored = value.kind == QVM_KIND_INT ? value.i : QVM_FloatToInt(value.r);
        Script_WriteIntVariable(symbol, stored);
        // The result is what a variable of this width can hold, not the number that was assigned:
        // 300 into 1 byte gives 44, and 40000 into 2 bytes gives -25536.
        if (symbol->size == 1) {
            stored = static_cast<int8_t>(stored);
        } else if (symbol->size == 2) {
            stored = static_cast<int16_t>(stored);
        }
        QVM_Drop(ctx, value);
        QVM_Drop(ctx, target);
        pushed = QVM_PushInt(ctx, stored);
    } else if (symbol->valueType == SCRIPT_TYPE_REAL && QVM_IsNumber(value)) {
        // The variable is a double but receives the number at float precision, and the same float
        // becomes the result.
        float stored = QVM_AsReal(value);
        Script_WriteRealVariable(symbol, static_cast<double>(stored));
        QVM_Drop(ctx, value);
        QVM_Drop(ctx, target);
        pushed = QVM_PushReal(ctx, stored);
    } else if (symbol->valueType == SCRIPT_TYPE_STRING && value.kind == QVM_KIND_STRING) {
        // The write comes before the drops and the push, because the assigned text may lie in
        // stack words that the push overwrites.
        Script_WriteStringVariable(symbol, value.s);
        QVM_Drop(ctx, value);
        QVM_Drop(ctx, target);
        // The result is read back from the variable, so it is the text the variable holds after
        // the write and not the operand.
        const char* stored = reinterpret_cast<const char*>(symbol->value);
        pushed = QVM_PushText(ctx, stored, std::strlen(stored), QVM_TAG_STRING);
    } else {
        // Reached when a number is assigned to a string variable or a string to a numeric one.
        // Nothing has been written or dropped yet.
        QVM_Fail(ctx, save, QVM_ERR_SYNTAX);
        return;
    }
    QVM_PushOrFail(ctx, save, pushed, 1);
}

static void QVM_OpUnary(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    int op = ctx->code[ctx->pc];
    QVMOperand operand;
    if (!QVM_Peek(ctx, 0, &operand)) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    // Only INV and NOT insist on integers; a real may be negated but not inverted or tested with
    // NOT.
    if (!QVM_IsNumber(operand) || (operand.kind == QVM_KIND_REAL && (op == QVM_OP_INV || op == QVM_OP_NOT))) {
        QVM_Fail(ctx, save, QVM_ERR_ILLEGAL_OPERAND);
        return;
    }
    QVM_Drop(ctx, operand);
    bool pushed;
    if (operand.kind == QVM_KIND_REAL) {
        // For a real, an operation other than MINUS leaves the number as it is. Pushing it again
        // still has an effect: a symbol is replaced by the value it had.
        pushed = QVM_PushReal(ctx, op == QVM_OP_MINUS ? -operand.r : operand.r);
    } else {
        int32_t i = operand.i;
        switch (op) {
            // Subtracting from zero without sign avoids the one negation that overflows:
            // -2147483648 stays -2147483648.
            case QVM_OP_MINUS: i = static_cast<int32_t>(0u - static_cast<uint32_t>(i)); break;
            case QVM_OP_INV: i = ~i; break;
            case QVM_OP_NOT: i = i == 0; break;
            default: break;
        }
        pushed = QVM_PushInt(ctx, i);
    }
    QVM_PushOrFail(ctx, save, pushed, 1);
}

// Steps over data that lies in the code: the opcode, a 4-byte length and that many bytes. Nothing
// is pushed.
static void QVM_OpBlk(QVMContext* ctx) {
    // The length was checked at load to stay inside the code.
    ctx->pc += 5 + QVM_ReadI32(ctx->code + ctx->pc + 1);
}

// ---------------------------------------------------------------------------
// Running

const char* QVM_ErrorText(int32_t code) {
    switch (code) {
        case QVM_ERR_UNDERFLOW: return "Stack underflow";
        case QVM_ERR_OVERFLOW: return "Stack overflow";
        case QVM_ERR_INTERNAL: return "Internal error (read: BUG!!!).";
        case QVM_ERR_ILLEGAL_INSTRUCTION: return "Illegal instruction";
        case QVM_ERR_ILLEGAL_OPERAND: return "Illegal operand(s) for instruction";
        // The only text with a placeholder. QVM_Run formats this error itself with the name, so a
        // caller that shows the text directly has to fill in the %s.
        case QVM_ERR_UNKNOWN_IDENTIFIER: return "Unknown identifier: %s";
        case QVM_ERR_NOT_VARIABLE: return "Identifier not a variable";
        case QVM_ERR_NOT_FUNCTION: return "Identifier not a function";
        case QVM_ERR_NO_FUNCTION: return "No function on stack";
        case QVM_ERR_SYNTAX: return "Syntax error";
        case QVM_ERR_BRANCH_OPERAND: return "Illegal branch condition";
        case QVM_ERR_BRANCH_LIMIT: return "Branch limit reached";
        case QVM_ERR_INDEX: return "Index out of range";
        default: return "Undefined error";
    }
}

/*
QVM_Execute: dispatch is one look-up per instruction in a table of labels
indexed by the opcode byte, made from the opcode rows. Each instruction's
code ends with its own jump to the next one (threaded dispatch), so that the
processor predicts each jump from the instruction before it.

The program counter and the two stack indexes live in registers. The common
cases (integers, integer variables linked to their storage, pushes of one
word, natives named by a plainly resolved identifier) run here inline; every
other case stores the registers, runs the instruction's own function and
loads them again. Only those functions, a native call and a taken branch
(the branch limit) can end the run, so the halt flag is tested after them
alone. Two common pairs run as one when the second instruction follows the
first (the code itself is never changed): a variable pushed for BF or BT,
and ASSIGN followed by POP. Each inline path gives what the instructions'
functions give, failures included.
*/
#if defined(__GNUC__) && !defined(__clang__)
// Keeps each instruction's own jump to the next: merged into one shared
// jump, the dispatch would be predicted from nothing.
__attribute__((optimize("no-gcse", "no-crossjumping", "no-tree-slp-vectorize")))
#endif
void QVM_Execute(QVMContext* ctx) {
    ctx->stop = 0;
    // An error that is already set, or a pending break request, stops the run before its first
    // instruction. stop stays 0 then, which tells this end from one reached by BRK.
    ctx->halt = ctx->error != QVM_ERR_NONE || (Script_GetBreakRequest() && Script_GetBreakEnabled());
    // Addresses of labels can only be taken inside the function that has them, so the table is
    // filled here on the first call and then shared by all contexts.
    static void* labels[256];
    static bool ready = false;
    if (!ready) {
        // Each of the 256 byte values gets a target first, so a byte without an opcode row jumps
        // to the illegal instruction and not to a NULL address.
        for (void*& label : labels) {
            label = &&op_ILLEGAL;
        }
// Each row first gets its general label op_name. The fast labels below replace some of them, so
// the order matters: set the other way round, the general labels would win.
#define QVM_LABEL(name, layout, pops, pushes, execute, assemble, list) labels[QVM_OP_##name] = &&op_##name;
        QVM_OPCODES(QVM_LABEL)
#undef QVM_LABEL
#define QVM_FAST_LABEL(name) labels[QVM_OP_##name] = &&fast_##name;
        QVM_FAST_LABEL(PUSH)
        QVM_FAST_LABEL(PUSHB)
        QVM_FAST_LABEL(PUSHW)
        QVM_FAST_LABEL(PUSH0)
        QVM_FAST_LABEL(PUSH1)
        QVM_FAST_LABEL(PUSHM)
        QVM_FAST_LABEL(PUSHII)
        QVM_FAST_LABEL(PUSHIIB)
        QVM_FAST_LABEL(PUSHIIW)
        QVM_FAST_LABEL(POP)
        QVM_FAST_LABEL(BRA)
        QVM_FAST_LABEL(BF)
        QVM_FAST_LABEL(BT)
        QVM_FAST_LABEL(ASSIGN)
        QVM_FAST_LABEL(CALL)
        QVM_FAST_LABEL(ADD)
        QVM_FAST_LABEL(SUB)
        QVM_FAST_LABEL(MUL)
        QVM_FAST_LABEL(DIV)
        QVM_FAST_LABEL(SHL)
        QVM_FAST_LABEL(SHR)
        QVM_FAST_LABEL(AND)
        QVM_FAST_LABEL(OR)
        QVM_FAST_LABEL(XOR)
        QVM_FAST_LABEL(LAND)
        QVM_FAST_LABEL(LOR)
        QVM_FAST_LABEL(EQ)
        QVM_FAST_LABEL(NE)
        QVM_FAST_LABEL(LT)
        QVM_FAST_LABEL(LE)
        QVM_FAST_LABEL(GT)
        QVM_FAST_LABEL(GE)
#undef QVM_FAST_LABEL
        ready = true;
    }
    if (ctx->halt) {
        return;
    }
    // These pointers stay fixed during the run, but the tables behind them do not:
    // QVM_ResolveIndex fills in symbols and addresses as identifiers are first pushed, and the
    // inline paths then begin to apply.
    const uint8_t* const code = ctx->code;
    uint32_t* const values = ctx->valueStack;
    uint8_t* const types = ctx->typeStack;
    int32_t* const* const intAddress = ctx->intAddress;
    ScriptSymbol* const* const resolved = ctx->resolved;
    const uint32_t identCount = static_cast<uint32_t>(ctx->identCount);
    // The floors stay put while this code runs: an argument's run sets its
    // own and puts these back before it returns.
    const int32_t valueFloor = ctx->valueFloor;
    const int32_t typeFloor = ctx->typeFloor;
    // While the loop runs, these locals are the true state and the fields of the context are
    // stale. They must be stored before anything that reads the context and loaded again after
    // anything that changes it.
    int32_t pc = ctx->pc;
    int32_t vsp = ctx->vsp;
    int32_t tsp = ctx->tsp;

// Reads the opcode at the current position and jumps. There is no halt test here, so code that may
// set halt has to test it before using this.
#define QVM_NEXT() goto* labels[code[pc]]
// Several statements without braces, as QVM_RELOAD and QVM_PUSH_INT are: under an if without
// braces only the first would depend on the condition.
#define QVM_STORE()  \
    ctx->pc = pc;    \
    ctx->vsp = vsp;  \
    ctx->tsp = tsp
#define QVM_RELOAD()  \
    pc = ctx->pc;     \
    vsp = ctx->vsp;   \
    tsp = ctx->tsp
// The integer at type index t and value index v (one word), when it is one:
// a literal, or a variable linked to its storage.
#define QVM_INT_AT(t, v, out)                                                                       \
    ((t) < typeFloor && (v) < valueFloor &&                                                         \
     (types[t] == QVM_TAG_INT                                                                       \
          ? ((out) = static_cast<int32_t>(values[v]), true)                                         \
          : types[t] == QVM_TAG_SYMBOL && values[v] < identCount && intAddress[values[v]] != nullptr \
                ? ((out) = *intAddress[values[v]], true)                                            \
                : false))
// Holds for a value of one word only; strings go through QVM_PushText, which makes its own test.
#define QVM_ROOM() (vsp > 0 && tsp > 0)
#define QVM_PUSH_INT(value)                           \
    values[--vsp] = static_cast<uint32_t>(value);     \
    types[--tsp] = QVM_TAG_INT

// General body of an opcode, reached by the table or by a goto from its fast path. A fast path may
// only jump here while the locals still describe the state before the instruction. When halt is
// set the function returns at once, as the context already holds the final state.
#define QVM_CASE(name, layout, pops, pushes, execute, assemble, list) \
    op_##name:                                                         \
    QVM_STORE();                                                       \
    execute(ctx);                                                      \
    if (ctx->halt) {                                                   \
        return;                                                        \
    }                                                                  \
    QVM_RELOAD();                                                      \
    QVM_NEXT();
    // Starts the run at the saved position. The bodies that follow are entered only by jumps, and
    // each ends in a jump or a return.
    QVM_NEXT();
    QVM_OPCODES(QVM_CASE)
#undef QVM_CASE

#define QVM_FAST_PUSH(name, value, size) \
    fast_##name:                          \
    if (!QVM_ROOM()) {                    \
        goto op_##name;                   \
    }                                     \
    QVM_PUSH_INT(value);                  \
    pc += (size);                         \
    QVM_NEXT();
    QVM_FAST_PUSH(PUSH, QVM_ReadI32(code + pc + 1), 5)
    QVM_FAST_PUSH(PUSHB, static_cast<int8_t>(code[pc + 1]), 2)
    QVM_FAST_PUSH(PUSHW, static_cast<int16_t>(QVM_ReadU16(code + pc + 1)), 3)
    QVM_FAST_PUSH(PUSH0, 0, 1)
    QVM_FAST_PUSH(PUSH1, 1, 1)
    QVM_FAST_PUSH(PUSHM, -1, 1)
#undef QVM_FAST_PUSH

// An identifier resolved plainly before (the first push of each resolves it).
// Followed by BF or BT and naming a linked integer variable, the pair runs
// as one: the variable decides the branch, and the stack is left as the two
// would leave it.
#define QVM_FAST_IDENT(name, index, size)                                                      \
    fast_##name : {                                                                            \
        uint32_t ident = (index);                                                              \
        if (ident >= identCount || resolved[ident] == nullptr || !QVM_ROOM()) {                \
            goto op_##name;                                                                    \
        }                                                                                      \
        const int32_t* linked = intAddress[ident];                                             \
        const int32_t at = pc + (size);                                                        \
        if (linked != nullptr && (code[at] == QVM_OP_BF || code[at] == QVM_OP_BT)) {           \
            if ((*linked != 0) != (code[at] == QVM_OP_BT)) {                                   \
                pc = at + 5;                                                                   \
                QVM_NEXT();                                                                    \
            }                                                                                  \
            if (qvm_branchLimit > 0 && ++ctx->branches > qvm_branchLimit) {                    \
                /* the push was made; the branch fails */                                      \
                values[--vsp] = ident;                                                         \
                types[--tsp] = QVM_TAG_SYMBOL;                                                 \
                pc = at;                                                                       \
                QVM_STORE();                                                                   \
                QVM_Fail(ctx, QVMSave{pc, vsp, tsp}, QVM_ERR_BRANCH_LIMIT);                    \
                return;                                                                        \
            }                                                                                  \
            pc = static_cast<int32_t>(static_cast<uint32_t>(at) + 5u + QVM_ReadU32(code + at + 1)); \
            QVM_NEXT();                                                                        \
        }                                                                                      \
        values[--vsp] = ident;                                                                 \
        types[--tsp] = QVM_TAG_SYMBOL;                                                         \
        pc = at;                                                                               \
        QVM_NEXT();                                                                            \
    }
    QVM_FAST_IDENT(PUSHII, QVM_ReadU32(code + pc + 1), 5)
    QVM_FAST_IDENT(PUSHIIB, code[pc + 1], 2)
    QVM_FAST_IDENT(PUSHIIW, QVM_ReadU16(code + pc + 1), 3)
#undef QVM_FAST_IDENT

fast_POP:
    // Values of one word; the others (and underflow) take the full path.
    if (tsp >= typeFloor || vsp >= valueFloor ||
        (types[tsp] != QVM_TAG_INT && types[tsp] != QVM_TAG_SYMBOL && types[tsp] != QVM_TAG_REAL &&
         types[tsp] != QVM_TAG_ADDRESS)) {
        // op_POP sorts out the remaining cases: strings, names and blocks of several words,
        // underflow, and tags that are not valid.
        goto op_POP;
    }
    vsp++;
    tsp++;
    pc += 1;
    QVM_NEXT();

// A taken branch to the displacement at code[pc + 1], counted against the limit.
#define QVM_TAKE_BRANCH()                                                                   \
    if (qvm_branchLimit > 0 && ++ctx->branches > qvm_branchLimit) {                         \
        QVM_STORE();                                                                        \
        QVM_Fail(ctx, QVMSave{pc, vsp, tsp}, QVM_ERR_BRANCH_LIMIT);                         \
        return;                                                                             \
    }                                                                                       \
    pc = static_cast<int32_t>(static_cast<uint32_t>(pc) + 5u + QVM_ReadU32(code + pc + 1)); \
    QVM_NEXT();

// Reads no stack value. A displacement of -5 leads back to this instruction itself, and such a
// loop is ended here only by the branch limit, as this path does not look at halt.
fast_BRA:
    QVM_TAKE_BRANCH()

#define QVM_FAST_BRANCH_IF(name, whenTrue)                  \
    fast_##name : {                                         \
        int32_t condition;                                  \
        if (!QVM_INT_AT(tsp, vsp, condition)) {             \
            goto op_##name;                                 \
        }                                                   \
        if ((condition != 0) != (whenTrue)) {               \
            vsp++;                                          \
            tsp++;                                          \
            pc += 5;                                        \
            QVM_NEXT();                                     \
        }                                                   \
        if (qvm_branchLimit > 0 && ++ctx->branches > qvm_branchLimit) {  \
            QVM_STORE();                                    \
            QVM_Fail(ctx, QVMSave{pc, vsp, tsp}, QVM_ERR_BRANCH_LIMIT);  \
            return;                                         \
        }                                                   \
        vsp++;                                              \
        tsp++;                                              \
        pc = static_cast<int32_t>(static_cast<uint32_t>(pc) + 5u + QVM_ReadU32(code + pc + 1)); \
        QVM_NEXT();                                         \
    }
    QVM_FAST_BRANCH_IF(BF, false)
    QVM_FAST_BRANCH_IF(BT, true)
#undef QVM_FAST_BRANCH_IF
#undef QVM_TAKE_BRANCH

// Two integers give way to one: no room is needed.
#define QVM_FAST_BINARY(name, expression)                                   \
    fast_##name : {                                                         \
        int32_t r, l;                                                       \
        if (!QVM_INT_AT(tsp, vsp, r) || !QVM_INT_AT(tsp + 1, vsp + 1, l)) { \
            goto op_##name;                                                 \
        }                                                                   \
        uint32_t ul = static_cast<uint32_t>(l);                             \
        uint32_t ur = static_cast<uint32_t>(r);                             \
        (void)ul;                                                           \
        (void)ur;                                                           \
        int32_t result = (expression);                                      \
        vsp++;                                                              \
        tsp++;                                                              \
        values[vsp] = static_cast<uint32_t>(result);                        \
        types[tsp] = QVM_TAG_INT;                                           \
        pc += 1;                                                            \
        QVM_NEXT();                                                         \
    }
    QVM_FAST_BINARY(ADD, static_cast<int32_t>(ul + ur))
    QVM_FAST_BINARY(SUB, static_cast<int32_t>(ul - ur))
    QVM_FAST_BINARY(MUL, static_cast<int32_t>(ul * ur))
    QVM_FAST_BINARY(DIV, QVM_IntDivide(l, r))
    QVM_FAST_BINARY(SHL, static_cast<int32_t>(ul << (ur & 31)))
    QVM_FAST_BINARY(SHR, l >> (ur & 31))
    QVM_FAST_BINARY(AND, l & r)
    QVM_FAST_BINARY(OR, l | r)
    QVM_FAST_BINARY(XOR, l ^ r)
    QVM_FAST_BINARY(LAND, l != 0 && r != 0)
    QVM_FAST_BINARY(LOR, l != 0 || r != 0)
    QVM_FAST_BINARY(EQ, l == r)
    QVM_FAST_BINARY(NE, l != r)
    QVM_FAST_BINARY(LT, l < r)
    QVM_FAST_BINARY(LE, l <= r)
    QVM_FAST_BINARY(GT, l > r)
    QVM_FAST_BINARY(GE, l >= r)
#undef QVM_FAST_BINARY

fast_ASSIGN : {
    // An integer into a linked integer variable; the value stays as the result.
    int32_t value;
    if (tsp + 1 >= typeFloor || vsp + 1 >= valueFloor || types[tsp + 1] != QVM_TAG_SYMBOL ||
        !QVM_INT_AT(tsp, vsp, value)) {
        // The locals are unchanged at this point, so the general instruction starts from the
        // beginning and also reports any failure.
        goto op_ASSIGN;
    }
    uint32_t target = values[vsp + 1];
    // Variables that are narrower, real, string or per-instance have no linked address, and
    // neither does an identifier that is not a variable.
    if (target >= identCount || intAddress[target] == nullptr) {
        goto op_ASSIGN;
    }
    *intAddress[target] = value;
    // A branch straight to the POP still works, because the code is not changed and the POP keeps
    // its own entry in the table.
    if (code[pc + 1] == QVM_OP_POP) {
        // ASSIGN and POP as one (a statement): both values go.
        vsp += 2;
        tsp += 2;
        // Both opcodes are one byte long.
        pc += 2;
        QVM_NEXT();
    }
    // The value moves down into the target's slot, so the stack shrinks by one value and no room
    // test is needed.
    vsp++;
    tsp++;
    values[vsp] = static_cast<uint32_t>(value);
    types[tsp] = QVM_TAG_INT;
    pc += 1;
    QVM_NEXT();
}

fast_CALL : {
    // A native named by a plainly resolved identifier.
    if (tsp >= typeFloor || vsp >= valueFloor || types[tsp] != QVM_TAG_SYMBOL || values[vsp] >= identCount) {
        goto op_CALL;
    }
    // The entry is NULL for a per-instance symbol even while it is registered, so calls to those
    // go through op_CALL and its look-up.
    ScriptSymbol* symbol = resolved[values[vsp]];
    if (symbol == nullptr || symbol->kind != SCRIPT_SYMBOL_FUNCTION) {
        goto op_CALL;
    }
    // Still has the function on the stack, so that an overflow after the native has run is
    // reported at the CALL with the stack as it was before.
    const QVMSave save = {pc, vsp, tsp};
    int32_t count = QVM_ReadI32(code + pc + 1);
    // The native may call Script_GetNativeArg, which works on the context and not on these locals.
    // The context therefore gets the state after the call, with the function's one word removed.
    ctx->pc = pc + 5 + 4 * count;
    ctx->vsp = vsp + 1;
    ctx->tsp = tsp + 1;
    ScriptCallContext call = {count, 1, nullptr, ctx, reinterpret_cast<const int32_t*>(code + pc + 5)};
    ScriptValue result = {0, 0.0, ""};
    ScriptValue* value = symbol->fn != nullptr ? symbol->fn(&result, symbol->value, &call) : &result;
    if (value != nullptr && value != &result) {
        result = *value;
    }
    if (ctx->error != QVM_ERR_NONE) {
        ctx->halt = 1;  // an argument failed: its error stands
        // The locals still hold the state from before the call, so they must not be stored here;
        // the context already has the position and stacks for the error.
        return;
    }
    // Reading an argument ran this function again on the same context, and its BRK left stop and
    // halt set. They are set anew so that this run can go on.
    ctx->stop = 0;
    ctx->halt = Script_GetBreakRequest() && Script_GetBreakEnabled();
    if (symbol->valueType != SCRIPT_TYPE_STRING && symbol->valueType != SCRIPT_TYPE_REAL) {
        // The context was moved past the call while the locals still point at it.
        QVM_RELOAD();
        if (!QVM_ROOM()) {
            QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
            return;
        }
        QVM_PUSH_INT(result.i);
        // A requested break ends the run only after the result is on the stack, so the stored
        // position and stacks describe a finished call.
        if (ctx->halt) {
            QVM_STORE();
            return;
        }
        QVM_NEXT();
    }
    // Strings and reals are pushed through the context, which is current here. The locals are
    // loaded again only afterwards.
    if (!QVM_PushSymbolResult(ctx, symbol, result)) {
        QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
    }
    // Covers both a failed push, where QVM_Fail has set halt, and a break request.
    if (ctx->halt) {
        return;
    }
    QVM_RELOAD();
    QVM_NEXT();
}
#undef QVM_PUSH_INT
#undef QVM_ROOM
#undef QVM_INT_AT
#undef QVM_RELOAD
#undef QVM_STORE
#undef QVM_NEXT
}

int32_t QVM_Run(QVMContext* ctx) {
    if (ctx->running) {
        // A native that runs the program that called it would reset the
        // stacks under the running code.
        ctx->error = QVM_ERR_INTERNAL;
        std::snprintf(ctx->errorText, sizeof(ctx->errorText), "%s", QVM_ErrorText(QVM_ERR_INTERNAL));
        // running stays set, because it belongs to the outer run. That run finds the error as soon
        // as the native returns and ends with it.
        return QVM_ERR_INTERNAL;
    }
    ctx->running = 1;
    ctx->pc = 0;
    // An index equal to the capacity means empty: with a capacity of 1024 the first push writes
    // slot 1023.
    ctx->vsp = ctx->valueCapacity;
    ctx->tsp = ctx->typeCapacity;
    // With the floors at the capacity the main code may reach the whole of both stacks;
    // Script_GetNativeArg lowers them for the time of an argument.
    ctx->valueFloor = ctx->valueCapacity;
    ctx->typeFloor = ctx->typeCapacity;
    ctx->stop = 0;
    ctx->error = QVM_ERR_NONE;
    ctx->errorPosition = 0;
    ctx->argDepth = 0;
    // The count starts anew with each run. Code run for arguments uses the same context, so its
    // branches count against the same limit.
    ctx->branches = 0;
    ctx->errorText[0] = '\0';
    QVM_Execute(ctx);
    if (ctx->error != QVM_ERR_NONE) {
        if (ctx->error == QVM_ERR_UNKNOWN_IDENTIFIER) {
            // Formatted here because the general text has a placeholder; at most 480 characters of
            // the name are shown.
            std::snprintf(ctx->errorText, sizeof(ctx->errorText), "Unknown identifier: %.480s", ctx->unknownName);
        } else {
            std::snprintf(ctx->errorText, sizeof(ctx->errorText), "%s", QVM_ErrorText(ctx->error));
        }
    }
    ctx->running = 0;
    // QVM_ERR_NONE is returned both when BRK was reached and when a break request stopped the
    // code; ctx->stop is 1 only after BRK.
    return ctx->error;
}

/*
Script_GetNativeArg: runs the code of argument i (it ends with BRK) and pops
its value in the wanted type. The program counter and both stacks are put
back afterwards, so a native may read an argument any number of times.
*/
int Script_GetNativeArg(int i, ScriptCallContext* call, void* out, int size, int32_t valueType) {
    QVMContext* ctx = static_cast<QVMContext*>(call->qvm);
    // After one argument has failed, every further read returns 0 without running code, so a
    // native that carries on cannot hide the first error.
    if (ctx == nullptr || i < 0 || i >= call->argCount || ctx->error != QVM_ERR_NONE) {
        return 0;
    }
    if (valueType < SCRIPT_TYPE_INT || valueType > SCRIPT_TYPE_STRING) {
        PC_Fatal("Unknown data type.");
    }
    QVMSave save = QVM_Save(ctx);
    // An argument may call a native that reads arguments of its own, and each level is another
    // QVM_Execute on the C stack. The depth limit turns runaway nesting into a stack overflow
    // error of the script.
    if (ctx->argDepth >= QVM_MAX_ARG_DEPTH) {
        QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
        return 0;
    }
    // Each table entry is a 4-byte position counted from the start of the code, not a
    // displacement. Argument 2 is read 8 bytes into the table.
    int32_t start = QVM_ReadI32(reinterpret_cast<const uint8_t*>(call->argCodes) + 4 * i);
    ctx->pc = start;
    ctx->argDepth++;
    // The argument's code starts on an empty stack of its own: the values
    // below belong to the caller.
    int32_t valueFloor = ctx->valueFloor;
    int32_t typeFloor = ctx->typeFloor;
    // The caller's tops become the floors, so an argument that pops too much gets an underflow
    // error instead of consuming the caller's values.
    ctx->valueFloor = save.vsp;
    ctx->typeFloor = save.tsp;
    // Returns at the argument's BRK, at an error or at a break request. halt may stay set; the
    // CALL that started the native sets it anew when the native returns.
    QVM_Execute(ctx);
    // Put back after an error too, since QVM_Fail does not touch the floors or the depth.
    ctx->valueFloor = valueFloor;
    ctx->typeFloor = typeFloor;
    ctx->argDepth--;
    int stored = 0;
    // The type index below the saved one shows that the argument left a value; an argument that
    // pushed nothing stores nothing.
    if (ctx->error == QVM_ERR_NONE && ctx->tsp < save.tsp) {
        QVMOperand value;
        QVM_Peek(ctx, 0, &value);
        if (valueType == SCRIPT_TYPE_STRING) {
            if (value.kind == QVM_KIND_STRING) {
                // A size of 0 or less writes nothing, not even the NUL, and the string still
                // counts as stored.
                if (size > 0) {
                    size_t length = std::strlen(value.s);
                    // One byte is kept for the NUL: "hello" into a buffer of 4 is stored as "hel".
                    if (length > static_cast<size_t>(size - 1)) {
                        length = static_cast<size_t>(size - 1);
                    }
                    std::memmove(out, value.s, length);
                    static_cast<char*>(out)[length] = '\0';
                }
                stored = 1;
            }
        } else if (QVM_IsNumber(value)) {
            // A size below 4 stores nothing, because the copy writes 4 bytes.
            if (valueType == SCRIPT_TYPE_INT && size >= 4) {
                int32_t v = value.kind == QVM_KIND_INT ? value.i : QVM_FloatToInt(value.r);
                std::memcpy(out, &v, sizeof(v));
                stored = 1;
            } else if (valueType == SCRIPT_TYPE_REAL && size >= 4) {
                // A real argument is delivered as a 4-byte float, not as a double, so the native
                // must pass the address of a float.
                float v = QVM_AsReal(value);
                std::memcpy(out, &v, sizeof(v));
                stored = 1;
            }
        }
        // A value of another kind than the native asked for stores nothing:
        // the native keeps its 0 or empty string, and the run goes on.
    }
    // This also removes the argument's value, whether or not it was stored. The native's next
    // read, and the CALL afterwards, find the context as it was before this one.
    ctx->pc = save.pc;
    ctx->vsp = save.vsp;
    ctx->tsp = save.tsp;
    return stored;
}
