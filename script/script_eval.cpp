// Expressions: the tree interpreter's integer, real and string evaluators,
// and the operations that evaluate an expression given as text.
#include "script/script_expr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/unwind.h"
#include "script/script_lexer.h"

constexpr int SCRIPT_SCRATCH_SIZE = 2048;

// ---------------------------------------------------------------------------
// Evaluation

static ScriptExprNode* script_emptyArgTrees[1] = {nullptr};

// The line of the call the tree interpreter is in, for a native whose
// arguments name none (a call written without any).
static int32_t script_callLine;

int Script_GetCallLine() { return script_callLine; }

// The symbol of an identifier through its cached reference; a reference
// whose symbol was removed is dropped and the name looked up again.
static ScriptSymbol* Script_ResolveNode(ScriptExprNode* node) {
    if (node->ref != nullptr && node->ref->symbol == nullptr) {
        Script_ReleaseSymbolRef(node->ref);
        node->ref = nullptr;
    }
    if (node->ref == nullptr) {
        node->ref = Script_AcquireSymbolRef(node->name);
        if (node->ref == nullptr) {
            return nullptr;
        }
    }
    return node->ref->symbol;
}

// Calls an identifier's accessor or native; false (reported) when not found.
static bool Script_CallNode(ScriptExprNode* node, ScriptValue* out) {
    ScriptSymbol* symbol = Script_ResolveNode(node);
    if (symbol == nullptr) {
        Script_Error("Unknown identifier '%s' in expression, line %d", node->name, node->line);
        return false;
    }
    ScriptCallContext empty = {0, 0, script_emptyArgTrees, nullptr, nullptr};
    ScriptCallContext* ctx = node->args != nullptr ? node->args : &empty;
    Script_SetEmptyValue(out);
    const int32_t outerLine = script_callLine;
    script_callLine = node->line;
    ScriptValue* value = symbol->fn != nullptr ? symbol->fn(out, symbol->value, ctx) : out;
    script_callLine = outerLine;
    if (value != nullptr && value != out) {
        *out = *value;
    }
    if (out->s == nullptr) {
        out->s = "";
    }
    return true;
}

[[noreturn]] static void Script_IllegalNode() { PC_Fatal("Script: Internal Error: Illegal expression type."); }

static void Script_CopyText(char* buffer, int size, const char* text) {
    if (size <= 0) {
        return;
    }
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(size - 1)) {
        length = static_cast<size_t>(size - 1);
    }
    std::memmove(buffer, text, length);
    buffer[length] = '\0';
}

static bool Script_EvalString(ScriptExprNode* node, char* buffer, int size);

/*
Script_Assign: stores the right operand in the variable named on the left.
Anything but an identifier on the left is reported as a script error and the
assignment fails: console and telnet lines reach this parser, and a typo must
not end the program.
*/
/*
Script_MeasureAssignDepth: the assignments on the deepest path of the tree
under an assignment, itself included, kept in every assignment node of the
walk so that each is measured once. A work list instead of recursion: long
left-deep chains ('1 + 2 + ... + n') are as tall as they are long.
*/
static int Script_MeasureAssignDepth(ScriptExprNode* root) {
    struct Frame {
        ScriptExprNode* node;
        int next;  // the next child to visit: inner, left, right, then the arguments
        int best;  // the deepest child measured so far
    };
    std::vector<Frame> work;
    work.push_back({root, 0, 0});
    int depth = 0;
    while (!work.empty()) {
        Frame& frame = work.back();
        ScriptExprNode* node = frame.node;
        int argCount = node->args != nullptr ? node->args->argCount : 0;
        if (frame.next < 3 + argCount) {
            int i = frame.next++;
            ScriptExprNode* child = i == 0 ? node->inner : i == 1 ? node->left : i == 2 ? node->right
                                                                                       : node->args->args[i - 3];
            if (child == nullptr) {
                continue;
            }
            if (child->kind == SCRIPT_NODE_OPERATOR && child->code == SCRIPT_OP_ASSIGN && child->assignDepth != 0) {
                frame.best = std::max(frame.best, static_cast<int>(child->assignDepth));
                continue;
            }
            work.push_back({child, 0, 0});
            continue;
        }
        bool assign = node->kind == SCRIPT_NODE_OPERATOR && node->code == SCRIPT_OP_ASSIGN;
        depth = frame.best + (assign ? 1 : 0);
        if (assign) {
            node->assignDepth = static_cast<uint16_t>(std::min(depth, 0xFFFF));
        }
        work.pop_back();
        if (!work.empty()) {
            work.back().best = std::max(work.back().best, depth);
        }
    }
    return depth;
}

static bool Script_Assign(ScriptExprNode* node) {
    // Refused before anything is evaluated: the doubling makes a deep chain
    // of assignments run for ever, and console and telnet lines come here.
    int assignDepth = node->assignDepth != 0 ? node->assignDepth : Script_MeasureAssignDepth(node);
    if (assignDepth > SCRIPT_MAX_ASSIGN_DEPTH) {
        Script_Error("Assignments nested too deeply (%d, at most %d), line %d", assignDepth, SCRIPT_MAX_ASSIGN_DEPTH,
                     node->line);
        return false;
    }
    ScriptExprNode* target = node->left;
    if (target == nullptr || target->kind != SCRIPT_NODE_IDENTIFIER) {
        Script_Error("Internal script error. Invalid assignment, line %d", node->line);
        return false;
    }
    ScriptSymbol* symbol = Script_ResolveNode(target);
    if (symbol == nullptr) {
        Script_Error("Unknown identifier '%s' in expression, line %d", target->name, target->line);
        return false;
    }
    if (symbol->kind == SCRIPT_SYMBOL_CONSTANT) {
        Script_Error("Expression: Cannot assign to constant, line %d", node->line);
        return false;
    }
    if (symbol->kind != SCRIPT_SYMBOL_VARIABLE) {
        Script_Error("Syntax error in assignment, line %d", node->line);
        return false;
    }
    switch (symbol->valueType) {
        case SCRIPT_TYPE_INT:
            Script_WriteIntVariable(symbol, Script_EvalIntExpr(node->right));
            break;
        case SCRIPT_TYPE_REAL:
            Script_WriteRealVariable(symbol, Script_EvalRealExpr(node->right));
            break;
        case SCRIPT_TYPE_STRING: {
            char* scratch = static_cast<char*>(Mem_Alloc(1, SCRIPT_SCRATCH_SIZE));
            // A fatal error inside the value (a native's) leaves through here.
            Unwind_Guard release([&] { Mem_Free(scratch); });
            Script_EvalStringExpr(node->right, scratch, SCRIPT_SCRATCH_SIZE);
            Script_WriteStringVariable(symbol, scratch);
            Mem_Free(scratch);
            break;
        }
        default:
            break;
    }
    return true;
}

/*
Script_IsChain: a binary operator whose left operand the evaluators reach in
a loop instead of by recursion. Long sums ('a + b + ... + z') are left-deep
trees as tall as they are long; walking the left spine with a stack of
frames keeps the evaluators' recursion to the real nesting of the text.
Assignment is left out: its left side is a name, never evaluated.
*/
static bool Script_IsChain(const ScriptExprNode* node) {
    return node != nullptr && node->kind == SCRIPT_NODE_OPERATOR && node->left != nullptr &&
           node->code != SCRIPT_OP_ASSIGN;
}

/*
ScriptFrameStack: the chain frames of one evaluation, kept on one stack per
frame type that every evaluation shares. Evaluations nest strictly (an
inner one ends before the outer one goes on), so each takes the part above
where the stack stood when it began and gives it back when it ends; the
storage is kept between evaluations, so a long chain costs no allocation
after its first evaluation. Scripts run on the main thread only.
*/
template <typename Frame>
class ScriptFrameStack {
public:
    ScriptFrameStack() : base_(Shared().size()) {}
    ~ScriptFrameStack() { Shared().resize(base_); }  // also after a fatal error thrown through it
    ScriptFrameStack(const ScriptFrameStack&) = delete;
    ScriptFrameStack& operator=(const ScriptFrameStack&) = delete;

    void Push(const Frame& frame) { Shared().push_back(frame); }
    Frame Pop() {
        Frame frame = Shared().back();
        Shared().pop_back();
        return frame;
    }
    bool Empty() const { return Shared().size() == base_; }

private:
    static std::vector<Frame>& Shared() {
        static std::vector<Frame> frames;
        return frames;
    }
    size_t base_;
};

// Integer results of the binary operators (both operands known, division by
// a non-zero right operand).
static int32_t Script_IntOperation(int code, int32_t l, int32_t r) {
    uint32_t ul = static_cast<uint32_t>(l);
    uint32_t ur = static_cast<uint32_t>(r);
    switch (code) {
        case SCRIPT_OP_DIV:
            if (l == INT32_MIN && r == -1) {
                // The one quotient that does not fit: defined as INT32_MIN instead of a trap.
                Script_SetErrorFlag(1);
                return INT32_MIN;
            }
            return l / r;
        case SCRIPT_OP_ADD: return static_cast<int32_t>(ul + ur);
        case SCRIPT_OP_SUB: return static_cast<int32_t>(ul - ur);
        case SCRIPT_OP_MUL: return static_cast<int32_t>(ul * ur);
        case SCRIPT_OP_AND: return l & r;
        case SCRIPT_OP_OR: return l | r;
        case SCRIPT_OP_XOR: return l ^ r;
        case SCRIPT_OP_SHL: return static_cast<int32_t>(ul << (ur & 31));
        case SCRIPT_OP_SHR: return l >> (ur & 31);
        case SCRIPT_OP_EQ: return l == r;
        case SCRIPT_OP_NE: return l != r;
        case SCRIPT_OP_LT: return l < r;
        case SCRIPT_OP_GT: return l > r;
        case SCRIPT_OP_LE: return l <= r;
        case SCRIPT_OP_GE: return l >= r;
        default: break;
    }
    PC_Fatal("Script: Internal Error: Unknown opcode: %02X.", static_cast<unsigned>(code));
}

// The integer evaluator for every node that is not a chain.
static int32_t Script_EvalIntNode(ScriptExprNode* node) {
    if (node == nullptr) {
        return 0;
    }
    switch (node->kind) {
        case SCRIPT_NODE_INTEGER: return node->integer;
        case SCRIPT_NODE_REAL: return Script_RealToInt(node->real);
        case SCRIPT_NODE_STRING: return 0;
        case SCRIPT_NODE_IDENTIFIER: {
            ScriptValue value;
            return Script_CallNode(node, &value) ? value.i : 0;
        }
        case SCRIPT_NODE_PAREN: return Script_EvalIntExpr(node->inner);
        case SCRIPT_NODE_CONDITIONAL:
            return Script_EvalIntExpr(node->inner) != 0 ? Script_EvalIntExpr(node->left)
                                                        : Script_EvalIntExpr(node->right);
        case SCRIPT_NODE_OPERATOR: break;
        default: Script_IllegalNode();
    }
    switch (node->code) {
        case SCRIPT_OP_PLUS: return Script_EvalIntExpr(node->right);
        case SCRIPT_OP_NEG: return static_cast<int32_t>(0u - static_cast<uint32_t>(Script_EvalIntExpr(node->right)));
        case SCRIPT_OP_NOT: return ~Script_EvalIntExpr(node->right);
        case SCRIPT_OP_LNOT: return Script_EvalIntExpr(node->right) == 0;
        case SCRIPT_OP_ASSIGN:
            if (!Script_Assign(node)) return 0;
            return Script_EvalIntExpr(node->right);
        default: break;
    }
    PC_Fatal("Script: Internal Error: Unknown opcode: %02X.", static_cast<unsigned>(node->code));
}

/*
Script_EvalIntExpr: down the left spine of a chain, the right operand of
each operator is evaluated first (right before left, as the interpreter
does); "&&", "||" and "," go left first and take their right operand on the
way back up. A division whose right operand is 0 gives 0 without its left
operand, so the descent stops there.
*/
int32_t Script_EvalIntExpr(ScriptExprNode* node) {
    if (!Script_IsChain(node)) {
        return Script_EvalIntNode(node);
    }
    struct Frame {
        ScriptExprNode* node;
        int32_t right;
    };
    ScriptFrameStack<Frame> frames;
    int32_t value;
    for (;;) {
        if (!Script_IsChain(node)) {
            value = Script_EvalIntNode(node);
            break;
        }
        int code = node->code;
        if (code == SCRIPT_OP_LAND || code == SCRIPT_OP_LOR || code == SCRIPT_OP_COMMA) {
            frames.Push({node, 0});
            node = node->left;
            continue;
        }
        int32_t right = Script_EvalIntExpr(node->right);
        if (code == SCRIPT_OP_DIV && right == 0) {
            Script_SetErrorFlag(1);
            value = 0;
            break;
        }
        frames.Push({node, right});
        node = node->left;
    }
    while (!frames.Empty()) {
        Frame frame = frames.Pop();
        switch (frame.node->code) {
            case SCRIPT_OP_LAND: value = value == 0 ? 0 : Script_EvalIntExpr(frame.node->right) != 0; break;
            case SCRIPT_OP_LOR: value = value != 0 ? 1 : Script_EvalIntExpr(frame.node->right) != 0; break;
            case SCRIPT_OP_COMMA: value = Script_EvalIntExpr(frame.node->right); break;
            default: value = Script_IntOperation(frame.node->code, value, frame.right); break;
        }
    }
    return value;
}

// The real evaluator for every node that is not a chain.
static double Script_EvalRealNode(ScriptExprNode* node) {
    if (node == nullptr) {
        return 0.0;
    }
    switch (node->kind) {
        case SCRIPT_NODE_INTEGER: return static_cast<double>(node->integer);
        case SCRIPT_NODE_REAL: return node->real;
        case SCRIPT_NODE_STRING: return 0.0;
        case SCRIPT_NODE_IDENTIFIER: {
            ScriptValue value;
            return Script_CallNode(node, &value) ? value.r : 0.0;
        }
        case SCRIPT_NODE_PAREN: return Script_EvalRealExpr(node->inner);
        case SCRIPT_NODE_CONDITIONAL:
            return Script_RealToInt(Script_EvalRealExpr(node->inner)) != 0 ? Script_EvalRealExpr(node->left)
                                                                            : Script_EvalRealExpr(node->right);
        case SCRIPT_NODE_OPERATOR: break;
        default: Script_IllegalNode();
    }
    switch (node->code) {
        case SCRIPT_OP_PLUS: return Script_EvalRealExpr(node->right);
        case SCRIPT_OP_NEG: return -Script_EvalRealExpr(node->right);
        case SCRIPT_OP_LNOT: return Script_EvalRealExpr(node->right) == 0.0 ? 1.0 : 0.0;
        case SCRIPT_OP_NOT: return 0.0;
        case SCRIPT_OP_ASSIGN:
            if (!Script_Assign(node)) return 0.0;
            return Script_EvalRealExpr(node->right);
        default: break;
    }
    PC_Fatal("Script: Internal Error: Unknown opcode: %02X.", static_cast<unsigned>(node->code));
}

/*
Script_EvalRealExpr: the same walk as the integer evaluator's with the real
evaluator's order: "+", "*" and "/" take their right operand first on the
way down; "-", the comparisons, "&&", "||" and "," take it after the left
one on the way back up. The bitwise and shift operators give 0.0 without
evaluating either operand, and a division by 0.0 gives 0.0 without its
left operand: both end the descent.
*/
double Script_EvalRealExpr(ScriptExprNode* node) {
    if (!Script_IsChain(node)) {
        return Script_EvalRealNode(node);
    }
    struct Frame {
        ScriptExprNode* node;
        double right;
    };
    ScriptFrameStack<Frame> frames;
    double value = 0.0;
    bool descending = true;
    while (descending) {
        if (!Script_IsChain(node)) {
            value = Script_EvalRealNode(node);
            break;
        }
        switch (node->code) {
            case SCRIPT_OP_ADD:
            case SCRIPT_OP_MUL:
            case SCRIPT_OP_DIV: {
                double right = Script_EvalRealExpr(node->right);
                if (node->code == SCRIPT_OP_DIV && right == 0.0) {
                    Script_SetErrorFlag(1);
                    value = 0.0;
                    descending = false;
                    break;
                }
                frames.Push({node, right});
                node = node->left;
                break;
            }
            case SCRIPT_OP_AND:
            case SCRIPT_OP_OR:
            case SCRIPT_OP_XOR:
            case SCRIPT_OP_SHL:
            case SCRIPT_OP_SHR:
                value = 0.0;
                descending = false;
                break;
            case SCRIPT_OP_SUB: case SCRIPT_OP_EQ: case SCRIPT_OP_NE: case SCRIPT_OP_LT: case SCRIPT_OP_GT:
            case SCRIPT_OP_LE: case SCRIPT_OP_GE: case SCRIPT_OP_LAND: case SCRIPT_OP_LOR: case SCRIPT_OP_COMMA:
                frames.Push({node, 0.0});
                node = node->left;
                break;
            default:
                PC_Fatal("Script: Internal Error: Unknown opcode: %02X.", static_cast<unsigned>(node->code));
        }
    }
    while (!frames.Empty()) {
        Frame frame = frames.Pop();
        ScriptExprNode* op = frame.node;
        double l = value;
        switch (op->code) {
            case SCRIPT_OP_ADD: value = l + frame.right; break;
            case SCRIPT_OP_MUL: value = l * frame.right; break;
            case SCRIPT_OP_DIV: value = l / frame.right; break;
            case SCRIPT_OP_SUB: value = l - Script_EvalRealExpr(op->right); break;
            case SCRIPT_OP_EQ: value = l == Script_EvalRealExpr(op->right) ? 1.0 : 0.0; break;
            case SCRIPT_OP_NE: value = l != Script_EvalRealExpr(op->right) ? 1.0 : 0.0; break;
            case SCRIPT_OP_LT: value = l < Script_EvalRealExpr(op->right) ? 1.0 : 0.0; break;
            case SCRIPT_OP_GT: value = l > Script_EvalRealExpr(op->right) ? 1.0 : 0.0; break;
            case SCRIPT_OP_LE: value = l <= Script_EvalRealExpr(op->right) ? 1.0 : 0.0; break;
            case SCRIPT_OP_GE: value = l >= Script_EvalRealExpr(op->right) ? 1.0 : 0.0; break;
            case SCRIPT_OP_LAND: value = l == 0.0 ? 0.0 : (Script_EvalRealExpr(op->right) != 0.0 ? 1.0 : 0.0); break;
            case SCRIPT_OP_LOR: value = l != 0.0 ? 1.0 : (Script_EvalRealExpr(op->right) != 0.0 ? 1.0 : 0.0); break;
            default: value = Script_EvalRealExpr(op->right); break;  // ","
        }
    }
    return value;
}

// The string evaluator for every node that is not a "+" or "," chain: false
// on failure (the caller fills in the blank).
static bool Script_EvalStringNode(ScriptExprNode* node, char* buffer, int size) {
    if (node == nullptr) {
        return false;
    }
    switch (node->kind) {
        case SCRIPT_NODE_STRING:
            Script_CopyText(buffer, size, node->text);
            return true;
        case SCRIPT_NODE_IDENTIFIER: {
            ScriptValue value;
            if (!Script_CallNode(node, &value)) {
                return false;
            }
            Script_CopyText(buffer, size, value.s);
            return true;
        }
        case SCRIPT_NODE_PAREN: return Script_EvalString(node->inner, buffer, size);
        case SCRIPT_NODE_INTEGER:
        case SCRIPT_NODE_REAL:
            Script_Error("Numeric member in string expression. Line %d.", node->line);
            return false;
        case SCRIPT_NODE_CONDITIONAL:
            Script_Error("Syntax error in string expression, line %d", node->line);
            return false;
        case SCRIPT_NODE_OPERATOR: break;
        default: Script_IllegalNode();
    }
    if (node->code == SCRIPT_OP_ASSIGN) {
        if (!Script_Assign(node)) {
            return false;
        }
        return Script_EvalString(node->right, buffer, size);
    }
    Script_Error("Syntax error in string expression, line %d", node->line);
    return false;
}

static bool Script_IsStringChain(const ScriptExprNode* node) {
    return Script_IsChain(node) && (node->code == SCRIPT_OP_ADD || node->code == SCRIPT_OP_COMMA);
}

/*
Script_EvalString: the string evaluator proper, left to right. A chain of
"+" and "," is walked down its left spine to its first operand, then back
up: "+" appends its right operand's text (each operand held in a
2048-byte scratch buffer, so every partial result is cut to 2047
characters, an operand that fails giving no text), "," takes its right
operand's text alone. Only the outermost operator writes into the caller's
buffer.
*/
static bool Script_EvalString(ScriptExprNode* node, char* buffer, int size) {
    if (!Script_IsStringChain(node)) {
        return Script_EvalStringNode(node, buffer, size);
    }
    ScriptFrameStack<ScriptExprNode*> frames;
    while (Script_IsStringChain(node)) {
        frames.Push(node);
        node = node->left;
    }
    char* value = static_cast<char*>(Mem_Alloc(1, SCRIPT_SCRATCH_SIZE));
    char* right = static_cast<char*>(Mem_Alloc(1, SCRIPT_SCRATCH_SIZE));
    // A fatal error inside an operand (a native's) leaves through here.
    Unwind_Guard release([&] {
        Mem_Free(value);
        Mem_Free(right);
    });
    bool ok = Script_EvalStringNode(node, value, SCRIPT_SCRATCH_SIZE);
    while (!frames.Empty()) {
        ScriptExprNode* op = frames.Pop();
        bool outermost = frames.Empty();
        char* target = outermost ? buffer : value;
        int targetSize = outermost ? size : SCRIPT_SCRATCH_SIZE;
        if (op->code == SCRIPT_OP_COMMA) {
            ok = Script_EvalString(op->right, value, SCRIPT_SCRATCH_SIZE);
            if (ok && outermost) {
                Script_CopyText(buffer, size, value);
            }
            continue;
        }
        if (!ok) {
            value[0] = '\0';
        }
        if (!Script_EvalString(op->right, right, SCRIPT_SCRATCH_SIZE)) {
            right[0] = '\0';
        }
        if (targetSize > 0) {
            if (target != value) {
                Script_CopyText(target, targetSize, value);
            }
            size_t used = std::strlen(target);
            Script_CopyText(target + used, targetSize - static_cast<int>(used), right);
        }
        ok = true;
    }
    Mem_Free(value);
    Mem_Free(right);
    return ok;
}

char* Script_EvalStringExpr(ScriptExprNode* tree, char* buffer, int size) {
    if (Script_EvalString(tree, buffer, size)) {
        return buffer;
    }
    Script_CopyText(buffer, size, " ");
    return nullptr;
}

// ---------------------------------------------------------------------------
// Text evaluation

int32_t Script_EvalIntText(const char* text) {
    ScriptExprNode* tree = Script_ParseExpressionText(text);
    int32_t value = tree != nullptr ? Script_EvalIntExpr(tree) : 0;
    Script_FreeExpr(tree);
    Script_SetErrorFlag(0);
    return value;
}

double Script_EvalRealTextValue(const char* text) {
    ScriptExprNode* tree = Script_ParseExpressionText(text);
    double value = tree != nullptr ? Script_EvalRealExpr(tree) : 0.0;
    Script_FreeExpr(tree);
    Script_SetErrorFlag(0);
    return value;
}

char* Script_EvalStringText(const char* text, char* buffer, int size) {
    ScriptExprNode* tree = Script_ParseExpressionText(text);
    if (tree != nullptr) {
        Script_EvalStringExpr(tree, buffer, size);
        Script_FreeExpr(tree);
    }
    Script_SetErrorFlag(0);
    return buffer;
}

void Script_EvalRealText(const char* text, double* out) {
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    ScriptExprNode* tree = Script_ParseExpressionText(text);
    if (tree != nullptr) {
        *out = Script_EvalRealExpr(tree);
        Script_FreeExpr(tree);
    }
    Script_PopWarningLevel();
}
