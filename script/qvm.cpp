// QVM image and virtual machine.
#include "script/qvm.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "script/script_symbols.h"

constexpr size_t QVM_CONCAT_SIZE = 4096;

static QVMOpcode qvm_opcodes[QVM_OPCODE_ROWS];
// Slot 0 of every row, widened to all 256 byte values: dispatch is one lookup.
static QVMExecuteFn qvm_dispatch[256];
static int64_t qvm_branchLimit;
static char qvm_lastImageError[256];

QVMOpcode* QVM_GetOpcodeTable() { return qvm_opcodes; }
void QVM_SetBranchLimit(int64_t branches) { qvm_branchLimit = branches > 0 ? branches : 0; }
int64_t QVM_GetBranchLimit() { return qvm_branchLimit; }
const char* QVM_GetLastImageError() { return qvm_lastImageError; }

// ---------------------------------------------------------------------------
// Failures and the stacks

// The state before an instruction, restored when it fails.
struct QVMSave {
    int32_t pc;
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

static void QVM_Fail(QVMContext* ctx, const QVMSave& save, int32_t code) {
    ctx->error = code;
    ctx->errorPosition = save.pc;
    ctx->pc = save.pc;
    ctx->vsp = save.vsp;
    ctx->tsp = save.tsp;
    ctx->halt = 1;
}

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
    std::memcpy(&word, &value, sizeof(word));
    return QVM_PushWord(ctx, word, QVM_TAG_REAL);
}

// A text as a string (or name) value: its characters with their NUL, padded
// to whole words, and on top a word holding that number of words.
static bool QVM_PushText(QVMContext* ctx, const char* text, size_t length, uint8_t tag) {
    size_t words = (length + 1 + 3) / 4;
    if (ctx->tsp <= 0 || static_cast<size_t>(ctx->vsp) < words + 1) {
        return false;
    }
    int32_t base = ctx->vsp - static_cast<int32_t>(words);
    char* chars = reinterpret_cast<char*>(ctx->valueStack + base);
    std::memmove(chars, text, length);
    std::memset(chars + length, 0, words * 4 - length);
    ctx->vsp = base - 1;
    ctx->valueStack[ctx->vsp] = static_cast<uint32_t>(words);
    ctx->typeStack[--ctx->tsp] = tag;
    return true;
}

// One value on the stack as an operand.
enum QVMKind { QVM_KIND_OTHER, QVM_KIND_INT, QVM_KIND_REAL, QVM_KIND_STRING };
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
        return 1 + static_cast<int32_t>(ctx->valueStack[v]);
    }
    return 1;
}

static ScriptSymbol* QVM_ResolveIndex(QVMContext* ctx, uint32_t index);

// The symbol a tag-4 or tag-6 value names, NULL when it is not registered.
static ScriptSymbol* QVM_SymbolOf(QVMContext* ctx, uint8_t tag, int32_t v) {
    if (tag == QVM_TAG_SYMBOL) {
        uint32_t index = ctx->valueStack[v];
        // Plainly cached symbols (all but per-instance ones) need no call.
        if (index < static_cast<uint32_t>(ctx->identCount) && ctx->resolved[index] != nullptr) {
            return ctx->resolved[index];
        }
        return QVM_ResolveIndex(ctx, index);
    }
    ScriptSymbol* symbol = nullptr;
    Script_FindSymbol(reinterpret_cast<const char*>(ctx->valueStack + v + 1), &symbol);
    return Script_IsSymbolVisible(symbol) ? symbol : nullptr;
}

// Reads the value at depth `depth` (0 the top) without removing it. False
// when the stack holds fewer values.
static bool QVM_Peek(QVMContext* ctx, int depth, QVMOperand* out) {
    int32_t t = ctx->tsp;
    int32_t v = ctx->vsp;
    for (int d = 0; d < depth; d++) {
        if (t >= ctx->typeFloor || v >= ctx->valueFloor) {
            return false;
        }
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
            ScriptSymbol* symbol = QVM_SymbolOf(ctx, tag, v);
            out->symbol = symbol;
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
            if (symbol->fn == Script_GetIntConstant) {
                out->i = static_cast<int32_t>(static_cast<uint32_t>(symbol->value));
                out->kind = QVM_KIND_INT;
                break;
            }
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

static inline void QVM_Drop(QVMContext* ctx, const QVMOperand& operand) {
    ctx->vsp += operand.words;
    ctx->tsp++;
}

static inline bool QVM_IsNumber(const QVMOperand& operand) {
    return operand.kind == QVM_KIND_INT || operand.kind == QVM_KIND_REAL;
}

static inline float QVM_AsReal(const QVMOperand& operand) {
    return operand.kind == QVM_KIND_REAL ? operand.r : static_cast<float>(operand.i);
}

static inline int32_t QVM_FloatToInt(float r) { return Script_RealToInt(static_cast<double>(r)); }

// ---------------------------------------------------------------------------
// Identifier resolution

static ScriptSymbol* QVM_ResolveIndex(QVMContext* ctx, uint32_t index) {
    if (index >= static_cast<uint32_t>(ctx->identCount)) {
        return nullptr;
    }
    if (ctx->resolved[index] != nullptr) {
        return ctx->resolved[index];
    }
    ScriptSymbolRef* ref = ctx->refs[index];
    if (ref != nullptr) {
        if (ref->symbol != nullptr) {
            return ref->symbol;
        }
        Script_ReleaseSymbolRef(ref);
        ctx->refs[index] = nullptr;
    }
    const char* name = ctx->identifiers[index];
    ScriptSymbol* symbol = nullptr;
    if (!Script_FindSymbol(name, &symbol) || !Script_IsSymbolVisible(symbol)) {
        return nullptr;
    }
    if (symbol->perInstance) {
        // Per-instance symbols may be removed and registered again while
        // the context lives: a reference notices the removal.
        ctx->refs[index] = Script_AcquireSymbolRef(name);
        return symbol;
    }
    ctx->resolved[index] = symbol;
    return symbol;
}

static void QVM_SetUnknown(QVMContext* ctx, const char* name) {
    std::snprintf(ctx->unknownName, sizeof(ctx->unknownName), "%s", name);
}

// ---------------------------------------------------------------------------
// Fast paths: an integer, or an integer variable cached plainly, read
// without building an operand. They give what the general path gives.

// The plain 32-bit integer variable a symbol value names, or NULL.
static inline ScriptSymbol* QVM_FastIntVariable(const QVMContext* ctx, uint32_t index) {
    if (index >= static_cast<uint32_t>(ctx->identCount)) {
        return nullptr;
    }
    ScriptSymbol* symbol = ctx->resolved[index];
    if (symbol == nullptr || symbol->fn != Script_GetIntVariable || symbol->size != 4 ||
        symbol->kind != SCRIPT_SYMBOL_VARIABLE) {
        return nullptr;
    }
    return symbol;
}

// The integer at type index t and value index v (one word), when it is one.
static inline bool QVM_FastInt(const QVMContext* ctx, int32_t t, int32_t v, int32_t* out) {
    if (t >= ctx->typeFloor || v >= ctx->valueFloor) {
        return false;
    }
    uint8_t tag = ctx->typeStack[t];
    if (tag == QVM_TAG_INT) {
        *out = static_cast<int32_t>(ctx->valueStack[v]);
        return true;
    }
    if (tag == QVM_TAG_SYMBOL) {
        ScriptSymbol* symbol = QVM_FastIntVariable(ctx, ctx->valueStack[v]);
        if (symbol != nullptr) {
            std::memcpy(out, reinterpret_cast<const void*>(symbol->value), sizeof(int32_t));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Instructions

static void QVM_OpIllegal(QVMContext* ctx) { QVM_Fail(ctx, QVM_Save(ctx), QVM_ERR_ILLEGAL_INSTRUCTION); }

static void QVM_OpBrk(QVMContext* ctx) {
    ctx->stop = 1;
    ctx->halt = 1;
}

static void QVM_OpNop(QVMContext* ctx) { ctx->pc += 1; }

static inline void QVM_TakeBranch(QVMContext* ctx, const QVMSave& save, int32_t next, int32_t displacement) {
    if (qvm_branchLimit > 0 && ++ctx->branches > qvm_branchLimit) {
        QVM_Fail(ctx, save, QVM_ERR_BRANCH_LIMIT);
        return;
    }
    // Targets were checked against the code when the image was loaded.
    ctx->pc = static_cast<int32_t>(static_cast<uint32_t>(next) + static_cast<uint32_t>(displacement));
}

static void QVM_OpBra(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    QVM_TakeBranch(ctx, save, ctx->pc + 5, QVM_ReadI32(ctx->code + ctx->pc + 1));
}

static void QVM_OpBranchIf(QVMContext* ctx, bool whenTrue) {
    QVMSave save = QVM_Save(ctx);
    int32_t fast;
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
    if (!QVM_IsNumber(operand)) {
        QVM_Fail(ctx, save, QVM_ERR_BRANCH_OPERAND);
        return;
    }
    QVM_Drop(ctx, operand);
    bool nonZero = operand.kind == QVM_KIND_REAL ? operand.r != 0.0f : operand.i != 0;
    if (nonZero == whenTrue) {
        QVM_TakeBranch(ctx, save, save.pc + 5, QVM_ReadI32(ctx->code + save.pc + 1));
    } else {
        ctx->pc = save.pc + 5;
    }
}

static void QVM_OpBf(QVMContext* ctx) { QVM_OpBranchIf(ctx, false); }
static void QVM_OpBt(QVMContext* ctx) { QVM_OpBranchIf(ctx, true); }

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
    int32_t count = QVM_ReadI32(ctx->code + save.pc + 1);
    QVMOperand operand;
    if (!QVM_Peek(ctx, 0, &operand)) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    if (operand.tag != QVM_TAG_SYMBOL && operand.tag != QVM_TAG_NAME) {
        QVM_Fail(ctx, save, QVM_ERR_NO_FUNCTION);
        return;
    }
    ScriptSymbol* symbol = operand.symbol;
    if (symbol == nullptr) {
        if (operand.tag == QVM_TAG_SYMBOL) {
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
    QVM_Drop(ctx, operand);
    ctx->pc = save.pc + 5 + 4 * count;
    ScriptCallContext call = {count, 1, nullptr, ctx,
                              reinterpret_cast<const int32_t*>(ctx->code + save.pc + 5)};
    ScriptValue result;
    Script_SetEmptyValue(&result);
    ScriptValue* value = symbol->fn != nullptr ? symbol->fn(&result, symbol->value, &call) : &result;
    if (value != nullptr && value != &result) {
        result = *value;
    }
    if (ctx->error != QVM_ERR_NONE) {
        ctx->halt = 1;  // an argument failed: its error stands
        return;
    }
    ctx->stop = 0;
    ctx->halt = Script_GetBreakRequest() && Script_GetBreakEnabled();
    if (!QVM_PushSymbolResult(ctx, symbol, result)) {
        QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
    }
}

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
    QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, static_cast<int8_t>(ctx->code[ctx->pc + 1])), 2);
}

static void QVM_OpPushW(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, static_cast<int16_t>(QVM_ReadU16(ctx->code + ctx->pc + 1))), 3);
}

static void QVM_OpPushF(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    uint32_t word = QVM_ReadU32(ctx->code + ctx->pc + 1);
    QVM_PushOrFail(ctx, save, QVM_PushWord(ctx, word, QVM_TAG_REAL), 5);
}

static void QVM_OpPushA(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    QVM_PushOrFail(ctx, save, QVM_PushWord(ctx, QVM_ReadU32(ctx->code + ctx->pc + 1), QVM_TAG_ADDRESS), 5);
}

// PUSHS and PUSHI: the text follows the opcode (checked at load to end inside the code).
static void QVM_OpPushInlineText(QVMContext* ctx, uint8_t tag) {
    QVMSave save = QVM_Save(ctx);
    const char* text = reinterpret_cast<const char*>(ctx->code + ctx->pc + 1);
    size_t length = std::strlen(text);
    QVM_PushOrFail(ctx, save, QVM_PushText(ctx, text, length, tag), static_cast<int32_t>(length) + 2);
}

static void QVM_OpPushS(QVMContext* ctx) { QVM_OpPushInlineText(ctx, QVM_TAG_STRING); }
static void QVM_OpPushI(QVMContext* ctx) { QVM_OpPushInlineText(ctx, QVM_TAG_NAME); }

static void QVM_PushStringIndex(QVMContext* ctx, uint32_t index, int32_t size) {
    QVMSave save = QVM_Save(ctx);
    if (index >= static_cast<uint32_t>(ctx->stringCount)) {
        QVM_Fail(ctx, save, QVM_ERR_INDEX);
        return;
    }
    const char* text = ctx->strings[index];
    QVM_PushOrFail(ctx, save, QVM_PushText(ctx, text, std::strlen(text), QVM_TAG_STRING), size);
}

static void QVM_OpPushSI(QVMContext* ctx) { QVM_PushStringIndex(ctx, QVM_ReadU32(ctx->code + ctx->pc + 1), 5); }
static void QVM_OpPushSIB(QVMContext* ctx) { QVM_PushStringIndex(ctx, ctx->code[ctx->pc + 1], 2); }
static void QVM_OpPushSIW(QVMContext* ctx) { QVM_PushStringIndex(ctx, QVM_ReadU16(ctx->code + ctx->pc + 1), 3); }

static inline __attribute__((always_inline)) void QVM_PushIdentIndex(QVMContext* ctx, uint32_t index, int32_t size) {
    QVMSave save = QVM_Save(ctx);
    if (index >= static_cast<uint32_t>(ctx->identCount)) {
        QVM_Fail(ctx, save, QVM_ERR_INDEX);
        return;
    }
    if (ctx->resolved[index] == nullptr && QVM_ResolveIndex(ctx, index) == nullptr) {
        QVM_SetUnknown(ctx, ctx->identifiers[index]);
        QVM_Fail(ctx, save, QVM_ERR_UNKNOWN_IDENTIFIER);
        return;
    }
    QVM_PushOrFail(ctx, save, QVM_PushWord(ctx, index, QVM_TAG_SYMBOL), size);
}

static void QVM_OpPushII(QVMContext* ctx) { QVM_PushIdentIndex(ctx, QVM_ReadU32(ctx->code + ctx->pc + 1), 5); }
static void QVM_OpPushIIB(QVMContext* ctx) { QVM_PushIdentIndex(ctx, ctx->code[ctx->pc + 1], 2); }
static void QVM_OpPushIIW(QVMContext* ctx) { QVM_PushIdentIndex(ctx, QVM_ReadU16(ctx->code + ctx->pc + 1), 3); }

static void QVM_OpPush0(QVMContext* ctx) { QVMSave save = QVM_Save(ctx); QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, 0), 1); }
static void QVM_OpPush1(QVMContext* ctx) { QVMSave save = QVM_Save(ctx); QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, 1), 1); }
static void QVM_OpPushM(QVMContext* ctx) { QVMSave save = QVM_Save(ctx); QVM_PushOrFail(ctx, save, QVM_PushInt(ctx, -1), 1); }

static void QVM_OpPop(QVMContext* ctx) {
    QVMSave save = QVM_Save(ctx);
    if (ctx->tsp >= ctx->typeFloor || ctx->vsp >= ctx->valueFloor) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    uint8_t tag = ctx->typeStack[ctx->tsp];
    if (tag < QVM_TAG_INT || tag > QVM_TAG_BLOCK) {
        PC_Fatal("Unknown data type.");
    }
    int32_t words = QVM_ValueWords(ctx, ctx->tsp, ctx->vsp);
    if (words > ctx->valueFloor - ctx->vsp) {
        QVM_Fail(ctx, save, QVM_ERR_UNDERFLOW);
        return;
    }
    ctx->vsp += words;
    ctx->tsp++;
    ctx->pc += 1;
}

// Integer results of the binary operations; false for an operation that
// integers do not have.
static bool QVM_IntBinary(int op, int32_t l, int32_t r, int32_t* out) {
    uint32_t ul = static_cast<uint32_t>(l);
    uint32_t ur = static_cast<uint32_t>(r);
    switch (op) {
        case QVM_OP_ADD: *out = static_cast<int32_t>(ul + ur); return true;
        case QVM_OP_SUB: *out = static_cast<int32_t>(ul - ur); return true;
        case QVM_OP_MUL: *out = static_cast<int32_t>(ul * ur); return true;
        case QVM_OP_DIV:
            // Division by 0 and the one quotient that does not fit are
            // defined (0 and INT_MIN) and set the script error flag, as the
            // tree interpreter does, instead of trapping.
            if (r == 0) {
                Script_SetErrorFlag(1);
                *out = 0;
            } else if (l == INT32_MIN && r == -1) {
                Script_SetErrorFlag(1);
                *out = INT32_MIN;
            } else {
                *out = l / r;
            }
            return true;
        case QVM_OP_SHL: *out = static_cast<int32_t>(ul << (ur & 31)); return true;
        case QVM_OP_SHR: *out = l >> (ur & 31); return true;
        case QVM_OP_AND: *out = l & r; return true;
        case QVM_OP_OR: *out = l | r; return true;
        case QVM_OP_XOR: *out = l ^ r; return true;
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
    int op = ctx->code[ctx->pc];
    int32_t fastRight, fastLeft;
    if (QVM_FastInt(ctx, save.tsp, save.vsp, &fastRight) &&
        QVM_FastInt(ctx, save.tsp + 1, save.vsp + 1, &fastLeft)) {
        int32_t result = 0;
        QVM_IntBinary(op, fastLeft, fastRight, &result);
        // Two values of one word each give way to one: no room is needed.
        ctx->vsp = save.vsp + 1;
        ctx->tsp = save.tsp + 1;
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
        if (left.kind == QVM_KIND_REAL || right.kind == QVM_KIND_REAL) {
            float l = QVM_AsReal(left);
            float r = QVM_AsReal(right);
            switch (op) {
                case QVM_OP_ADD: pushed = QVM_PushReal(ctx, l + r); break;
                case QVM_OP_SUB: pushed = QVM_PushReal(ctx, l - r); break;
                case QVM_OP_MUL: pushed = QVM_PushReal(ctx, l * r); break;
                case QVM_OP_DIV:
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
    if (left.kind != QVM_KIND_STRING || right.kind != QVM_KIND_STRING) {
        QVM_Fail(ctx, save, QVM_ERR_ILLEGAL_OPERAND);
        return;
    }
    if (op == QVM_OP_ADD) {
        size_t ll = std::strlen(left.s);
        size_t rl = std::strlen(right.s);
        char local[QVM_CONCAT_SIZE];
        char* buffer = ll + rl + 1 <= sizeof(local) ? local : static_cast<char*>(Mem_Alloc(1, ll + rl + 1));
        std::memcpy(buffer, left.s, ll);
        std::memcpy(buffer + ll, right.s, rl);
        buffer[ll + rl] = '\0';
        QVM_Drop(ctx, right);
        QVM_Drop(ctx, left);
        bool pushed = QVM_PushText(ctx, buffer, ll + rl, QVM_TAG_STRING);
        if (buffer != local) {
            Mem_Free(buffer);
        }
        QVM_PushOrFail(ctx, save, pushed, 1);
        return;
    }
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
    if (save.tsp + 1 < ctx->typeFloor && save.vsp + 1 < ctx->valueFloor &&
        ctx->typeStack[save.tsp + 1] == QVM_TAG_SYMBOL && QVM_FastInt(ctx, save.tsp, save.vsp, &fastValue)) {
        ScriptSymbol* target = QVM_FastIntVariable(ctx, ctx->valueStack[save.vsp + 1]);
        if (target != nullptr) {
            std::memcpy(reinterpret_cast<void*>(target->value), &fastValue, sizeof(int32_t));
            ctx->vsp = save.vsp + 1;
            ctx->tsp = save.tsp + 1;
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
    if (symbol->kind != SCRIPT_SYMBOL_VARIABLE) {
        QVM_Fail(ctx, save, QVM_ERR_NOT_VARIABLE);
        return;
    }
    bool pushed;
    if (symbol->valueType == SCRIPT_TYPE_INT && QVM_IsNumber(value)) {
        int32_t stored = value.kind == QVM_KIND_INT ? value.i : QVM_FloatToInt(value.r);
        Script_WriteIntVariable(symbol, stored);
        if (symbol->size == 1) {
            stored = static_cast<int8_t>(stored);
        } else if (symbol->size == 2) {
            stored = static_cast<int16_t>(stored);
        }
        QVM_Drop(ctx, value);
        QVM_Drop(ctx, target);
        pushed = QVM_PushInt(ctx, stored);
    } else if (symbol->valueType == SCRIPT_TYPE_REAL && QVM_IsNumber(value)) {
        float stored = QVM_AsReal(value);
        Script_WriteRealVariable(symbol, static_cast<double>(stored));
        QVM_Drop(ctx, value);
        QVM_Drop(ctx, target);
        pushed = QVM_PushReal(ctx, stored);
    } else if (symbol->valueType == SCRIPT_TYPE_STRING && value.kind == QVM_KIND_STRING) {
        Script_WriteStringVariable(symbol, value.s);
        QVM_Drop(ctx, value);
        QVM_Drop(ctx, target);
        const char* stored = reinterpret_cast<const char*>(symbol->value);
        pushed = QVM_PushText(ctx, stored, std::strlen(stored), QVM_TAG_STRING);
    } else {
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
    if (!QVM_IsNumber(operand) || (operand.kind == QVM_KIND_REAL && (op == QVM_OP_INV || op == QVM_OP_NOT))) {
        QVM_Fail(ctx, save, QVM_ERR_ILLEGAL_OPERAND);
        return;
    }
    QVM_Drop(ctx, operand);
    bool pushed;
    if (operand.kind == QVM_KIND_REAL) {
        pushed = QVM_PushReal(ctx, op == QVM_OP_MINUS ? -operand.r : operand.r);
    } else {
        int32_t i = operand.i;
        switch (op) {
            case QVM_OP_MINUS: i = static_cast<int32_t>(0u - static_cast<uint32_t>(i)); break;
            case QVM_OP_INV: i = ~i; break;
            case QVM_OP_NOT: i = i == 0; break;
            default: break;
        }
        pushed = QVM_PushInt(ctx, i);
    }
    QVM_PushOrFail(ctx, save, pushed, 1);
}

static void QVM_OpBlk(QVMContext* ctx) {
    // The length was checked at load to stay inside the code.
    ctx->pc += 5 + QVM_ReadI32(ctx->code + ctx->pc + 1);
}

static const char* const qvm_mnemonics[QVM_OPCODE_ROWS] = {
    "BRK", "NOP", "RET", "BRA", "BF", "BT", "JSR", "CALL", "PUSH", "PUSHB", "PUSHW", "PUSHF", "PUSHA",
    "PUSHS", "PUSHSI", "PUSHSIB", "PUSHSIW", "PUSHI", "PUSHII", "PUSHIIB", "PUSHIIW", "PUSH0", "PUSH1",
    "PUSHM", "POP", "ADD", "SUB", "MUL", "DIV", "SHL", "SHR", "AND", "OR", "XOR", "LAND", "LOR", "EQ",
    "NE", "LT", "LE", "GT", "GE", "ASSIGN", "PLUS", "MINUS", "INV", "NOT", "BLK", "ILLEGAL",
};

[[noreturn]] static int QVM_AsmNotImplemented(QVMAsmState* state, int opcode) { PC_Fatal("Instruction not implemented."); }
[[noreturn]] static void QVM_ListNotImplemented(FileHandle* out, QVMContext* ctx, int32_t pc) {
    PC_Fatal("Instruction not implemented.");
}

void QVM_InitOpcodeTable() {
    for (int i = 0; i < QVM_OPCODE_ROWS; i++) {
        qvm_opcodes[i] = QVMOpcode{QVM_OpIllegal, qvm_mnemonics[i], QVM_AsmNotImplemented, QVM_ListNotImplemented,
                                   {nullptr, nullptr}};
    }
    QVMOpcode* t = qvm_opcodes;
    t[QVM_OP_BRK].execute = QVM_OpBrk;
    t[QVM_OP_NOP].execute = QVM_OpNop;
    t[QVM_OP_BRA].execute = QVM_OpBra;
    t[QVM_OP_BF].execute = QVM_OpBf;
    t[QVM_OP_BT].execute = QVM_OpBt;
    t[QVM_OP_CALL].execute = QVM_OpCall;
    t[QVM_OP_PUSH].execute = QVM_OpPush;
    t[QVM_OP_PUSHB].execute = QVM_OpPushB;
    t[QVM_OP_PUSHW].execute = QVM_OpPushW;
    t[QVM_OP_PUSHF].execute = QVM_OpPushF;
    t[QVM_OP_PUSHA].execute = QVM_OpPushA;
    t[QVM_OP_PUSHS].execute = QVM_OpPushS;
    t[QVM_OP_PUSHSI].execute = QVM_OpPushSI;
    t[QVM_OP_PUSHSIB].execute = QVM_OpPushSIB;
    t[QVM_OP_PUSHSIW].execute = QVM_OpPushSIW;
    t[QVM_OP_PUSHI].execute = QVM_OpPushI;
    t[QVM_OP_PUSHII].execute = QVM_OpPushII;
    t[QVM_OP_PUSHIIB].execute = QVM_OpPushIIB;
    t[QVM_OP_PUSHIIW].execute = QVM_OpPushIIW;
    t[QVM_OP_PUSH0].execute = QVM_OpPush0;
    t[QVM_OP_PUSH1].execute = QVM_OpPush1;
    t[QVM_OP_PUSHM].execute = QVM_OpPushM;
    t[QVM_OP_POP].execute = QVM_OpPop;
    for (int op = QVM_OP_ADD; op <= QVM_OP_GE; op++) {
        t[op].execute = QVM_OpBinary;
    }
    t[QVM_OP_ASSIGN].execute = QVM_OpAssign;
    for (int op = QVM_OP_PLUS; op <= QVM_OP_NOT; op++) {
        t[op].execute = QVM_OpUnary;
    }
    t[QVM_OP_BLK].execute = QVM_OpBlk;
    for (int b = 0; b < 256; b++) {
        qvm_dispatch[b] = b < QVM_OP_ILLEGAL ? t[b].execute : QVM_OpIllegal;
    }
}

// ---------------------------------------------------------------------------
// Images

int QVM_IsImage(const void* data, size_t size) {
    if (data == nullptr || size < QVM_HEADER_SIZE) {
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::memcmp(bytes, "QIMG", 4) == 0 && QVM_ReadU32(bytes + 4) == QVM_IMAGE_KIND &&
           QVM_ReadU32(bytes + 8) >= QVM_IMAGE_VERSION;
}

int32_t QVM_InstructionSize(const uint8_t* code, int32_t size, int32_t pc) {
    if (pc < 0 || pc >= size) {
        return 0;
    }
    int64_t room = static_cast<int64_t>(size) - pc;
    int64_t length;
    switch (code[pc]) {
        case QVM_OP_BRA: case QVM_OP_BF: case QVM_OP_BT: case QVM_OP_PUSH: case QVM_OP_PUSHF:
        case QVM_OP_PUSHA: case QVM_OP_PUSHSI: case QVM_OP_PUSHII:
            length = 5;
            break;
        case QVM_OP_PUSHB: case QVM_OP_PUSHSIB: case QVM_OP_PUSHIIB: length = 2; break;
        case QVM_OP_PUSHW: case QVM_OP_PUSHSIW: case QVM_OP_PUSHIIW: length = 3; break;
        case QVM_OP_CALL:
        case QVM_OP_BLK: {
            if (room < 5) {
                return 0;
            }
            int32_t n = QVM_ReadI32(code + pc + 1);
            if (n < 0) {
                return 0;
            }
            length = code[pc] == QVM_OP_CALL ? 5 + 4 * int64_t{n} : 5 + int64_t{n};
            break;
        }
        case QVM_OP_PUSHS:
        case QVM_OP_PUSHI: {
            const void* end = std::memchr(code + pc + 1, 0, static_cast<size_t>(room - 1));
            if (end == nullptr) {
                return 0;
            }
            length = static_cast<const uint8_t*>(end) - (code + pc) + 1;
            break;
        }
        default: length = 1; break;
    }
    return length <= room ? static_cast<int32_t>(length) : 0;
}

// Reads one of the two name tables; false when an entry or the text lies outside the file.
static bool QVM_CheckTable(const uint8_t* bytes, size_t size, uint32_t tableOffset, uint32_t textOffset,
                           uint32_t tableSize, uint32_t textSize, const char* what, char* why, size_t whySize) {
    if (tableSize % 4 != 0 || uint64_t{tableOffset} + tableSize > size || uint64_t{textOffset} + textSize > size) {
        std::snprintf(why, whySize, "the %s table lies outside the file", what);
        return false;
    }
    for (uint32_t i = 0; i < tableSize / 4; i++) {
        uint32_t offset = QVM_ReadU32(bytes + tableOffset + 4 * i);
        if (offset >= textSize || std::memchr(bytes + textOffset + offset, 0, textSize - offset) == nullptr) {
            std::snprintf(why, whySize, "%s %u lies outside its text", what, i);
            return false;
        }
    }
    return true;
}

int QVM_ValidateImage(const void* data, size_t size, char* why, size_t whySize) {
    char scratch[8];
    if (why == nullptr) {
        why = scratch;
        whySize = sizeof(scratch);
    }
    if (!QVM_IsImage(data, size)) {
        std::snprintf(why, whySize, "not a script image");
        return 0;
    }
    if (size > 0x7FFFFFFFu) {
        std::snprintf(why, whySize, "the image is too large");
        return 0;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t h[16];
    for (int i = 0; i < 16; i++) {
        h[i] = QVM_ReadU32(bytes + 4 * i);
    }
    if (!QVM_CheckTable(bytes, size, h[3], h[4], h[5], h[6], "identifier", why, whySize) ||
        !QVM_CheckTable(bytes, size, h[7], h[8], h[9], h[10], "string", why, whySize)) {
        return 0;
    }
    uint32_t codeOffset = h[11], codeSize = h[12];
    if (uint64_t{codeOffset} + codeSize > size) {
        std::snprintf(why, whySize, "the code lies outside the file");
        return 0;
    }
    if (h[13] > QVM_MAX_VALUE_STACK || h[14] > QVM_MAX_TYPE_STACK) {
        std::snprintf(why, whySize, "the stack sizes are too large");
        return 0;
    }
    if (h[15] != 0 && (h[15] >= size || std::memchr(bytes + h[15], 0, size - h[15]) == nullptr)) {
        std::snprintf(why, whySize, "the program name lies outside the file");
        return 0;
    }
    // Walk the code: every instruction complete, and every branch target and
    // argument offset the start of an instruction (or the end of the code).
    const uint8_t* code = bytes + codeOffset;
    int32_t n = static_cast<int32_t>(codeSize);
    std::vector<uint8_t> starts(static_cast<size_t>(n) + 1, 0);
    starts[static_cast<size_t>(n)] = 1;
    for (int32_t pc = 0; pc < n;) {
        int32_t length = QVM_InstructionSize(code, n, pc);
        if (length == 0) {
            std::snprintf(why, whySize, "the instruction at %08X runs past the code", static_cast<unsigned>(pc));
            return 0;
        }
        starts[static_cast<size_t>(pc)] = 1;
        pc += length;
    }
    uint32_t identCount = h[5] / 4, stringCount = h[9] / 4;
    auto bad = [&](const char* text, int32_t pc) {
        std::snprintf(why, whySize, "%s at %08X", text, static_cast<unsigned>(pc));
        return 0;
    };
    auto isStart = [&](int64_t target) { return target >= 0 && target <= n && starts[static_cast<size_t>(target)]; };
    for (int32_t pc = 0; pc < n;) {
        int32_t length = QVM_InstructionSize(code, n, pc);
        switch (code[pc]) {
            case QVM_OP_BRA: case QVM_OP_BF: case QVM_OP_BT:
                if (!isStart(int64_t{pc} + 5 + QVM_ReadI32(code + pc + 1))) return bad("a branch leaves the code", pc);
                break;
            case QVM_OP_CALL:
                for (int32_t i = 0; i < QVM_ReadI32(code + pc + 1); i++) {
                    if (!isStart(QVM_ReadI32(code + pc + 5 + 4 * i))) return bad("an argument lies outside the code", pc);
                }
                break;
            case QVM_OP_PUSHSI: if (QVM_ReadU32(code + pc + 1) >= stringCount) return bad("a string index is out of range", pc); break;
            case QVM_OP_PUSHSIB: if (code[pc + 1] >= stringCount) return bad("a string index is out of range", pc); break;
            case QVM_OP_PUSHSIW: if (QVM_ReadU16(code + pc + 1) >= stringCount) return bad("a string index is out of range", pc); break;
            case QVM_OP_PUSHII: if (QVM_ReadU32(code + pc + 1) >= identCount) return bad("an identifier index is out of range", pc); break;
            case QVM_OP_PUSHIIB: if (code[pc + 1] >= identCount) return bad("an identifier index is out of range", pc); break;
            case QVM_OP_PUSHIIW: if (QVM_ReadU16(code + pc + 1) >= identCount) return bad("an identifier index is out of range", pc); break;
            default: break;
        }
        pc += length;
    }
    return 1;
}

static void QVM_DecodeTable(const uint8_t* bytes, uint32_t tableOffset, uint32_t textOffset, int32_t count,
                            const char** out) {
    for (int32_t i = 0; i < count; i++) {
        out[i] = reinterpret_cast<const char*>(bytes + textOffset + QVM_ReadU32(bytes + tableOffset + 4 * i));
    }
}

static size_t QVM_Align(size_t n) { return (n + 15) & ~size_t{15}; }

QVMContext* QVM_CreateContext(const void* image, size_t size, int32_t valueStackSize, int32_t typeStackSize) {
    if (!QVM_ValidateImage(image, size, qvm_lastImageError, sizeof(qvm_lastImageError))) {
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(image);
    if (valueStackSize <= 0) {
        valueStackSize = static_cast<int32_t>(QVM_ReadU32(bytes + 52));
    }
    if (valueStackSize <= 0) {
        valueStackSize = QVM_DEFAULT_VALUE_STACK;
    }
    if (typeStackSize <= 0) {
        typeStackSize = static_cast<int32_t>(QVM_ReadU32(bytes + 56));
    }
    if (typeStackSize <= 0) {
        typeStackSize = QVM_DEFAULT_TYPE_STACK;
    }
    int32_t words = (valueStackSize + 3) / 4;
    int32_t identCount = static_cast<int32_t>(QVM_ReadU32(bytes + 20) / 4);
    int32_t stringCount = static_cast<int32_t>(QVM_ReadU32(bytes + 36) / 4);
    int32_t codeSize = static_cast<int32_t>(QVM_ReadU32(bytes + 48));

    size_t offHeader = 0;
    size_t offValues = QVM_Align(offHeader + sizeof(QVMContext));
    size_t offTypes = QVM_Align(offValues + sizeof(uint32_t) * static_cast<size_t>(words));
    size_t offResolved = QVM_Align(offTypes + static_cast<size_t>(typeStackSize));
    size_t offRefs = QVM_Align(offResolved + sizeof(ScriptSymbol*) * static_cast<size_t>(identCount));
    size_t offIdents = QVM_Align(offRefs + sizeof(ScriptSymbolRef*) * static_cast<size_t>(identCount));
    size_t offStrings = QVM_Align(offIdents + sizeof(const char*) * static_cast<size_t>(identCount));
    size_t offCode = QVM_Align(offStrings + sizeof(const char*) * static_cast<size_t>(stringCount));
    size_t total = offCode + static_cast<size_t>(codeSize) + 1;
    uint8_t* block = static_cast<uint8_t*>(Mem_Alloc(16, total));
    std::memset(block, 0, total);

    QVMContext* ctx = reinterpret_cast<QVMContext*>(block + offHeader);
    ctx->valueStack = reinterpret_cast<uint32_t*>(block + offValues);
    ctx->typeStack = block + offTypes;
    ctx->resolved = reinterpret_cast<ScriptSymbol**>(block + offResolved);
    ctx->refs = reinterpret_cast<ScriptSymbolRef**>(block + offRefs);
    ctx->identifiers = reinterpret_cast<const char**>(block + offIdents);
    ctx->strings = reinterpret_cast<const char**>(block + offStrings);
    uint8_t* code = block + offCode;
    std::memcpy(code, bytes + QVM_ReadU32(bytes + 44), static_cast<size_t>(codeSize));
    code[codeSize] = QVM_OP_ILLEGAL;  // running off the end is an illegal instruction
    ctx->code = code;
    ctx->codeSize = codeSize;
    ctx->valueCapacity = words;
    ctx->typeCapacity = typeStackSize;
    ctx->vsp = words;
    ctx->tsp = typeStackSize;
    ctx->valueFloor = words;
    ctx->typeFloor = typeStackSize;
    ctx->identCount = identCount;
    ctx->identTextSize = static_cast<int32_t>(QVM_ReadU32(bytes + 24));
    ctx->stringCount = stringCount;
    ctx->stringTextSize = static_cast<int32_t>(QVM_ReadU32(bytes + 40));
    QVM_DecodeTable(bytes, QVM_ReadU32(bytes + 12), QVM_ReadU32(bytes + 16), identCount, ctx->identifiers);
    QVM_DecodeTable(bytes, QVM_ReadU32(bytes + 28), QVM_ReadU32(bytes + 32), stringCount, ctx->strings);
    ctx->image = image;
    ctx->imageSize = size;
    uint32_t nameOffset = QVM_ReadU32(bytes + 60);
    ctx->programName = nameOffset != 0 ? reinterpret_cast<const char*>(bytes + nameOffset) : nullptr;
    return ctx;
}

QVMContext* QVM_Load(const char* name, int32_t valueStackSize, int32_t typeStackSize) {
    ResourceNode* node = nullptr;
    if (name == nullptr || (!Resource_Find(name, &node) && !File_Exists(name))) {
        return nullptr;
    }
    size_t size = 0;
    void* data = Resource_Load(name, &size);
    if (data == nullptr) {
        return nullptr;
    }
    QVMContext* ctx = QVM_IsImage(data, size) ? QVM_CreateContext(data, size, valueStackSize, typeStackSize) : nullptr;
    if (ctx == nullptr) {
        const char* path = File_GetLastPath();
        std::string shown = path != nullptr && path[0] != '\0' ? path : name;
        Resource_FreeByData(data);
        PC_Fatal("Invalid QVM format in file: \"%s\"", shown.c_str());
    }
    return ctx;
}

void QVM_Free(QVMContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    for (int32_t i = 0; i < ctx->identCount; i++) {
        Script_ReleaseSymbolRef(ctx->refs[i]);
        ctx->refs[i] = nullptr;
    }
    Resource_FreeByData(ctx->image);
    Mem_Free(ctx);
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

// Every opcode with the slot-0 handler the instruction table holds for it.
#define QVM_FOR_EACH_OPCODE(X)                                                                                     \
    X(BRK, QVM_OpBrk) X(NOP, QVM_OpNop) X(RET, QVM_OpIllegal) X(BRA, QVM_OpBra) X(BF, QVM_OpBf) X(BT, QVM_OpBt)      \
    X(JSR, QVM_OpIllegal) X(CALL, QVM_OpCall) X(PUSH, QVM_OpPush) X(PUSHB, QVM_OpPushB) X(PUSHW, QVM_OpPushW)         \
    X(PUSHF, QVM_OpPushF) X(PUSHA, QVM_OpPushA) X(PUSHS, QVM_OpPushS) X(PUSHSI, QVM_OpPushSI)                        \
    X(PUSHSIB, QVM_OpPushSIB) X(PUSHSIW, QVM_OpPushSIW) X(PUSHI, QVM_OpPushI) X(PUSHII, QVM_OpPushII)                \
    X(PUSHIIB, QVM_OpPushIIB) X(PUSHIIW, QVM_OpPushIIW) X(PUSH0, QVM_OpPush0) X(PUSH1, QVM_OpPush1)                  \
    X(PUSHM, QVM_OpPushM) X(POP, QVM_OpPop) X(ADD, QVM_OpBinary) X(SUB, QVM_OpBinary) X(MUL, QVM_OpBinary)           \
    X(DIV, QVM_OpBinary) X(SHL, QVM_OpBinary) X(SHR, QVM_OpBinary) X(AND, QVM_OpBinary) X(OR, QVM_OpBinary)          \
    X(XOR, QVM_OpBinary) X(LAND, QVM_OpBinary) X(LOR, QVM_OpBinary) X(EQ, QVM_OpBinary) X(NE, QVM_OpBinary)          \
    X(LT, QVM_OpBinary) X(LE, QVM_OpBinary) X(GT, QVM_OpBinary) X(GE, QVM_OpBinary) X(ASSIGN, QVM_OpAssign)          \
    X(PLUS, QVM_OpUnary) X(MINUS, QVM_OpUnary) X(INV, QVM_OpUnary) X(NOT, QVM_OpUnary) X(BLK, QVM_OpBlk)             \
    X(ILLEGAL, QVM_OpIllegal)

/*
QVM_Execute: dispatch is one look-up per instruction in a table indexed by
the opcode byte. Each instruction's code ends with its own jump to the next
one (threaded dispatch), so that the processor predicts each jump from the
instruction before it; the handlers are the instruction table's slot 0.
*/
void QVM_Execute(QVMContext* ctx) {
    ctx->stop = 0;
    ctx->halt = ctx->error != QVM_ERR_NONE || (Script_GetBreakRequest() && Script_GetBreakEnabled());
    static void* labels[256];
    static bool ready = false;
    if (!ready) {
        for (void*& label : labels) {
            label = &&op_ILLEGAL;
        }
#define QVM_LABEL(name, handler) labels[QVM_OP_##name] = &&op_##name;
        QVM_FOR_EACH_OPCODE(QVM_LABEL)
#undef QVM_LABEL
        ready = true;
    }
    if (ctx->halt) {
        return;
    }
    goto* labels[ctx->code[ctx->pc]];
#define QVM_CASE(name, handler)                \
    op_##name:                                 \
    handler(ctx);                              \
    if (ctx->halt) {                           \
        return;                                \
    }                                          \
    goto* labels[ctx->code[ctx->pc]];
    QVM_FOR_EACH_OPCODE(QVM_CASE)
#undef QVM_CASE
}

int32_t QVM_Run(QVMContext* ctx) {
    if (ctx->running) {
        // A native that runs the program that called it would reset the
        // stacks under the running code.
        ctx->error = QVM_ERR_INTERNAL;
        std::snprintf(ctx->errorText, sizeof(ctx->errorText), "%s", QVM_ErrorText(QVM_ERR_INTERNAL));
        return QVM_ERR_INTERNAL;
    }
    ctx->running = 1;
    ctx->pc = 0;
    ctx->vsp = ctx->valueCapacity;
    ctx->tsp = ctx->typeCapacity;
    ctx->valueFloor = ctx->valueCapacity;
    ctx->typeFloor = ctx->typeCapacity;
    ctx->stop = 0;
    ctx->error = QVM_ERR_NONE;
    ctx->errorPosition = 0;
    ctx->argDepth = 0;
    ctx->branches = 0;
    ctx->errorText[0] = '\0';
    QVM_Execute(ctx);
    if (ctx->error != QVM_ERR_NONE) {
        if (ctx->error == QVM_ERR_UNKNOWN_IDENTIFIER) {
            std::snprintf(ctx->errorText, sizeof(ctx->errorText), "Unknown identifier: %.480s", ctx->unknownName);
        } else {
            std::snprintf(ctx->errorText, sizeof(ctx->errorText), "%s", QVM_ErrorText(ctx->error));
        }
    }
    ctx->running = 0;
    return ctx->error;
}

/*
Script_GetNativeArg: runs the code of argument i (it ends with BRK) and pops
its value in the wanted type. The program counter and both stacks are put
back afterwards, so a native may read an argument any number of times.
*/
int Script_GetNativeArg(int i, ScriptCallContext* call, void* out, int size, int32_t valueType) {
    QVMContext* ctx = static_cast<QVMContext*>(call->qvm);
    if (ctx == nullptr || i < 0 || i >= call->argCount || ctx->error != QVM_ERR_NONE) {
        return 0;
    }
    if (valueType < SCRIPT_TYPE_INT || valueType > SCRIPT_TYPE_STRING) {
        PC_Fatal("Unknown data type.");
    }
    QVMSave save = QVM_Save(ctx);
    if (ctx->argDepth >= QVM_MAX_ARG_DEPTH) {
        QVM_Fail(ctx, save, QVM_ERR_OVERFLOW);
        return 0;
    }
    int32_t start = QVM_ReadI32(reinterpret_cast<const uint8_t*>(call->argCodes) + 4 * i);
    ctx->pc = start;
    ctx->argDepth++;
    // The argument's code starts on an empty stack of its own: the values
    // below belong to the caller.
    int32_t valueFloor = ctx->valueFloor;
    int32_t typeFloor = ctx->typeFloor;
    ctx->valueFloor = save.vsp;
    ctx->typeFloor = save.tsp;
    QVM_Execute(ctx);
    ctx->valueFloor = valueFloor;
    ctx->typeFloor = typeFloor;
    ctx->argDepth--;
    int stored = 0;
    if (ctx->error == QVM_ERR_NONE && ctx->tsp < save.tsp) {
        QVMOperand value;
        QVM_Peek(ctx, 0, &value);
        if (valueType == SCRIPT_TYPE_STRING) {
            if (value.kind == QVM_KIND_STRING) {
                if (size > 0) {
                    size_t length = std::strlen(value.s);
                    if (length > static_cast<size_t>(size - 1)) {
                        length = static_cast<size_t>(size - 1);
                    }
                    std::memmove(out, value.s, length);
                    static_cast<char*>(out)[length] = '\0';
                }
                stored = 1;
            }
        } else if (QVM_IsNumber(value)) {
            if (valueType == SCRIPT_TYPE_INT && size >= 4) {
                int32_t v = value.kind == QVM_KIND_INT ? value.i : QVM_FloatToInt(value.r);
                std::memcpy(out, &v, sizeof(v));
                stored = 1;
            } else if (valueType == SCRIPT_TYPE_REAL && size >= 4) {
                float v = QVM_AsReal(value);
                std::memcpy(out, &v, sizeof(v));
                stored = 1;
            }
        }
        // A value of another kind than the native asked for stores nothing:
        // the native keeps its 0 or empty string, and the run goes on.
    }
    ctx->pc = save.pc;
    ctx->vsp = save.vsp;
    ctx->tsp = save.tsp;
    return stored;
}
