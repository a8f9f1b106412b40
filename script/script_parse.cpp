// Expressions: the parser that builds expression trees from tokens by
// operator precedence, and the nodes it makes and frees.
#include "script/script_expr.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/pc_error.h"
#include "script/script_lexer.h"

constexpr int SCRIPT_CONDITIONAL_PRECEDENCE = 13;

// ---------------------------------------------------------------------------
// Nodes

int Script_Precedence(int code) {
    switch (code) {
        case SCRIPT_OP_PLUS: case SCRIPT_OP_NEG: case SCRIPT_OP_NOT: case SCRIPT_OP_LNOT: return 2;
        case SCRIPT_OP_MUL: case SCRIPT_OP_DIV: return 3;
        case SCRIPT_OP_ADD: case SCRIPT_OP_SUB: return 4;
        case SCRIPT_OP_SHL: case SCRIPT_OP_SHR: return 5;
        case SCRIPT_OP_LT: case SCRIPT_OP_GT: case SCRIPT_OP_LE: case SCRIPT_OP_GE: return 6;
        case SCRIPT_OP_EQ: case SCRIPT_OP_NE: return 7;
        case SCRIPT_OP_AND: return 8;
        case SCRIPT_OP_XOR: return 9;
        case SCRIPT_OP_OR: return 10;
        case SCRIPT_OP_LAND: return 11;
        case SCRIPT_OP_LOR: return 12;
        case SCRIPT_OP_QUESTION: return 13;
        case SCRIPT_OP_ASSIGN: return 14;
        case SCRIPT_OP_COMMA: return 15;
        case 26: return 1;
        default: break;
    }
    PC_Fatal("Script: Internal Error: Unknown opcode: %02X.", static_cast<unsigned>(code));
}

static bool Script_IsUnaryCode(int code) {
    return code == SCRIPT_OP_PLUS || code == SCRIPT_OP_NEG || code == SCRIPT_OP_NOT || code == SCRIPT_OP_LNOT;
}

static bool Script_IsRightAssociative(int code) {
    return code == SCRIPT_OP_ASSIGN || code == SCRIPT_OP_QUESTION || Script_IsUnaryCode(code);
}

/*
Node storage: the parser makes and frees a node for every operand and
operator, so nodes come from blocks of equal slots kept here rather than
one memory-manager block each. A slot holds a node and, behind it, a short
text (a name or string literal); a longer text gets a block of its own. A
call's argument context takes a slot too, with a short argument array
behind it. The blocks themselves come from the memory manager, each larger
than the last. They all go back as soon as no slot is in use, so a freed
tree leaves no block behind, unless they hold a large tree's worth of slots:
those stay for the next large tree, as the heap would hand so much memory
back to the system and the next parse would pay for fresh pages again. The
script system's shutdown gives back what is left.
*/
namespace {

constexpr size_t SCRIPT_SLOT_SIZE = 128;
constexpr size_t SCRIPT_SLOT_ALIGN = 16;
constexpr size_t SCRIPT_NODE_TEXT_ROOM = SCRIPT_SLOT_SIZE - sizeof(ScriptExprNode);
constexpr int SCRIPT_CONTEXT_ARG_ROOM =
    static_cast<int>((SCRIPT_SLOT_SIZE - sizeof(ScriptCallContext)) / sizeof(ScriptExprNode*));
constexpr uint32_t SCRIPT_FIRST_BLOCK_SLOTS = 16;
constexpr uint32_t SCRIPT_MAX_BLOCK_SLOTS = 512;
// Blocks with this many slots in all are kept when no slot is in use.
constexpr int64_t SCRIPT_KEPT_SLOTS = 1024;

static_assert(sizeof(ScriptExprNode) + 16 <= SCRIPT_SLOT_SIZE, "a slot keeps room for a short name");
static_assert(alignof(ScriptExprNode) <= SCRIPT_SLOT_ALIGN && alignof(ScriptCallContext) <= SCRIPT_SLOT_ALIGN,
              "slots are aligned for what they hold");
static_assert(sizeof(ScriptCallContext) % alignof(ScriptExprNode*) == 0, "the argument array follows the context");

// A block: this head, then its slots from SCRIPT_BLOCK_HEAD on.
struct ScriptSlotBlock {
    ScriptSlotBlock* next;  // older block
    uint32_t slots;
};

constexpr size_t SCRIPT_BLOCK_HEAD = (sizeof(ScriptSlotBlock) + SCRIPT_SLOT_ALIGN - 1) & ~(SCRIPT_SLOT_ALIGN - 1);

unsigned char* Script_BlockSlots(ScriptSlotBlock* block) {
    return reinterpret_cast<unsigned char*>(block) + SCRIPT_BLOCK_HEAD;
}

struct ScriptSlotStore {
    ScriptSlotBlock* blocks;  // newest first
    unsigned char* fresh;     // next never-used slot of the newest block
    unsigned char* end;       // end of the newest block's slots
    void* freeList;           // each free slot holds the next one in its first word
    int64_t used;
    int64_t capacity;         // slots in all blocks
};

ScriptSlotStore script_slots;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define SCRIPT_SLOTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCRIPT_SLOTS_ASAN 1
#endif
#endif

#ifdef SCRIPT_SLOTS_ASAN
#include <sanitizer/asan_interface.h>
// A free slot reads as freed memory to the address checker, as a freed
// block of its own would.
static void Script_HideSlot(void* p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
static void Script_ShowSlot(void* p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
static void Script_HideSlot(void*, size_t) {}
static void Script_ShowSlot(void*, size_t) {}
#endif

static void* Script_AllocSlot() {
    void* slot = script_slots.freeList;
    if (slot != nullptr) {
        Script_ShowSlot(slot, SCRIPT_SLOT_SIZE);
        std::memcpy(&script_slots.freeList, slot, sizeof(void*));
    } else {
        if (script_slots.fresh == script_slots.end) {
            uint32_t slots = script_slots.blocks == nullptr ? SCRIPT_FIRST_BLOCK_SLOTS
                                                            : script_slots.blocks->slots * 2;
            if (slots > SCRIPT_MAX_BLOCK_SLOTS) {
                slots = SCRIPT_MAX_BLOCK_SLOTS;
            }
            size_t bytes = static_cast<size_t>(slots) * SCRIPT_SLOT_SIZE;
            ScriptSlotBlock* block =
                static_cast<ScriptSlotBlock*>(Mem_Alloc(SCRIPT_SLOT_ALIGN, SCRIPT_BLOCK_HEAD + bytes));
            block->next = script_slots.blocks;
            block->slots = slots;
            script_slots.blocks = block;
            script_slots.capacity += slots;
            script_slots.fresh = Script_BlockSlots(block);
            script_slots.end = script_slots.fresh + bytes;
            Script_HideSlot(script_slots.fresh, bytes);
        }
        slot = script_slots.fresh;
        script_slots.fresh += SCRIPT_SLOT_SIZE;
        Script_ShowSlot(slot, SCRIPT_SLOT_SIZE);
    }
    script_slots.used++;
    return slot;
}

// Hands every block back and starts empty.
static void Script_ReleaseSlotBlocks() {
    ScriptSlotBlock* block = script_slots.blocks;
    while (block != nullptr) {
        ScriptSlotBlock* next = block->next;
        Script_ShowSlot(Script_BlockSlots(block), static_cast<size_t>(block->slots) * SCRIPT_SLOT_SIZE);
        Mem_Free(block);
        block = next;
    }
    script_slots = {};
}

static void Script_FreeSlot(void* slot) {
    std::memset(slot, 0xCD, SCRIPT_SLOT_SIZE);
    if (--script_slots.used == 0 && script_slots.capacity < SCRIPT_KEPT_SLOTS) {
        Script_ReleaseSlotBlocks();
        return;
    }
    std::memcpy(slot, &script_slots.freeList, sizeof(void*));
    script_slots.freeList = slot;
    Script_HideSlot(slot, SCRIPT_SLOT_SIZE);
}

void Script_FreeNodeBlocks() { Script_ReleaseSlotBlocks(); }

void Script_DropNodeBlocks() { script_slots = {}; }

// A node with its text (string literal or name) behind it when it fits.
static ScriptExprNode* Script_NewNode(uint8_t kind, const char* text, int line) {
    ScriptExprNode* node = static_cast<ScriptExprNode*>(Script_AllocSlot());
    std::memset(node, 0, sizeof(ScriptExprNode));
    node->kind = kind;
    node->nesting = 1;
    node->line = line;
    if (text != nullptr) {
        size_t length = std::strlen(text);
        char* copy = length < SCRIPT_NODE_TEXT_ROOM ? reinterpret_cast<char*>(node + 1)
                                                    : static_cast<char*>(Mem_Alloc(1, length + 1));
        std::memcpy(copy, text, length + 1);
        if (kind == SCRIPT_NODE_STRING) {
            node->text = copy;
        } else {
            node->name = copy;
        }
    }
    return node;
}

// Frees one node (not its children) and a text that did not fit behind it.
static void Script_FreeNode(ScriptExprNode* node) {
    const char* text = node->text != nullptr ? node->text : node->name;
    if (text != nullptr && text != reinterpret_cast<const char*>(node + 1)) {
        Mem_Free(const_cast<char*>(text));
    }
    Script_FreeSlot(node);
}

/*
Script_NewCallContext: a call's context for `count` trees. A short list
lies behind the context in its slot; a longer one is the parser's own
array `grown` (a memory-manager block with room for the closing NULL),
which the context takes over.
*/
static ScriptCallContext* Script_NewCallContext(ScriptExprNode* const* trees, int count, ScriptExprNode** grown) {
    ScriptCallContext* ctx = static_cast<ScriptCallContext*>(Script_AllocSlot());
    ScriptExprNode** args = grown;
    if (args == nullptr) {
        args = reinterpret_cast<ScriptExprNode**>(ctx + 1);
        if (count > 0) {
            std::memcpy(args, trees, sizeof(ScriptExprNode*) * count);
        }
    }
    args[count] = nullptr;
    ctx->argCount = count;
    ctx->fromVM = 0;
    ctx->args = args;
    ctx->qvm = nullptr;
    ctx->argCodes = nullptr;
    return ctx;
}

static void Script_FreeCallContext(ScriptCallContext* ctx) {
    if (ctx->args != reinterpret_cast<ScriptExprNode**>(ctx + 1)) {
        Mem_Free(ctx->args);
    }
    Script_FreeSlot(ctx);
}

/*
Script_FreeExpr: frees the nodes without recursion, so that a chain as long
as the text frees on any stack. The nodes still to free form a stack linked
through their parent fields (no longer needed once a tree is freed), so
that freeing a tree allocates nothing.
*/
void Script_FreeExpr(ScriptExprNode* tree) {
    if (tree == nullptr) {
        return;
    }
    tree->parent = nullptr;
    ScriptExprNode* work = tree;
    while (work != nullptr) {
        ScriptExprNode* node = work;
        work = node->parent;
        auto push = [&work](ScriptExprNode* child) {
            if (child != nullptr) {
                child->parent = work;
                work = child;
            }
        };
        push(node->left);
        push(node->right);
        push(node->inner);
        if (node->args != nullptr) {
            for (int i = 0; i < node->args->argCount; i++) {
                push(node->args->args[i]);
            }
            Script_FreeCallContext(node->args);
        }
        Script_ReleaseSymbolRef(node->ref);
        Script_FreeNode(node);
    }
}

// ---------------------------------------------------------------------------
// Parser

// The parser's line numbers for messages count from 0; node lines from 1.
static int Script_ParseLine(const ScriptLexer* lexer) { return Script_LexerLineNumber(lexer); }
static int Script_NodeLine(const ScriptLexer* lexer) { return Script_LexerLineNumber(lexer) + 1; }

int Script_NextToken(ScriptLexer* lexer) {
    if (Script_ReadToken(lexer)) {
        return 1;
    }
    if (lexer->error == SCRIPT_LEX_BAD_STRING) {
        Script_Error("Parse error (missing \" ?) in line %d: '%s'", Script_ParseLine(lexer), Script_LexerLine(lexer));
        return -1;
    }
    if (lexer->error == SCRIPT_LEX_BAD_CHARACTER) {
        unsigned char c = static_cast<unsigned char>(lexer->badCharacter);
        if (c >= 0x20 && c < 0x7F) {
            Script_Error("Syntax error in line %d: '%s'. Unexpected character '%c'.", Script_ParseLine(lexer),
                         Script_LexerLine(lexer), c);
        } else {
            Script_Error("Syntax error in line %d: '%s'. Unexpected character 0x%02X.", Script_ParseLine(lexer),
                         Script_LexerLine(lexer), c);
        }
        return -1;
    }
    if (lexer->error == SCRIPT_LEX_READ_ERROR) {
        return -1;  // reported by the reader; what follows was never read
    }
    return 0;
}

// After an error: skip tokens until the current one is ";" or none is left.
static void Script_SkipToSemicolon(ScriptLexer* lexer) {
    while (lexer->tokenClass != SCRIPT_TOKEN_NONE &&
           !(lexer->tokenClass == SCRIPT_TOKEN_TERMINATOR && lexer->code == SCRIPT_OP_SEMICOLON)) {
        if (!Script_ReadToken(lexer)) {
            // An unreadable character is skipped by the lexer; only the end
            // of the text (or of what could be read of it) stops here.
            if (lexer->error == SCRIPT_LEX_END || lexer->error == SCRIPT_LEX_READ_ERROR) {
                break;
            }
        }
    }
}

struct ScriptParse {
    ScriptLexer* lexer;
    ScriptExprNode* root;
    ScriptExprNode* waiting;  // operator waiting for its right operand
    ScriptExprNode* last;     // the last operand made
    bool expectOperand;
};

/*
Script_NestingVia: the nesting a child gives its parent. The left operand of
a binary operator continues the operator's chain, which the evaluators and
the code generator walk in a loop: it adds no level. Every other child (a
right operand, a unary operand, a parenthesised or conditional part) is
reached by recursion and adds one.
*/
static int Script_NestingVia(const ScriptExprNode* parent, const ScriptExprNode* child) {
    bool chain = parent->kind == SCRIPT_NODE_OPERATOR && parent->left == child;
    return chain ? child->nesting : child->nesting + 1;
}

// Raises the nesting on the path from `child` up; false when the tree grew too deep.
static bool Script_RaiseHeights(ScriptExprNode* child) {
    if (child->nesting > SCRIPT_MAX_EXPR_DEPTH) {
        return false;
    }
    for (ScriptExprNode* node = child; node->parent != nullptr; node = node->parent) {
        int via = Script_NestingVia(node->parent, node);
        if (node->parent->nesting >= via) {
            break;
        }
        if (via > SCRIPT_MAX_EXPR_DEPTH) {
            return false;
        }
        node->parent->nesting = static_cast<uint16_t>(via);
    }
    return true;
}

static void Script_ReportTooDeep(ScriptLexer* lexer) {
    Script_Error("Syntax error in line %d: '%s'. Expression nested too deeply.", Script_ParseLine(lexer),
                 Script_LexerLine(lexer));
}

// Places an operand (or a unary operator) where the waiting operator expects it.
static bool Script_AttachOperand(ScriptParse* ps, ScriptExprNode* node) {
    node->parent = ps->waiting;
    if (ps->waiting != nullptr) {
        ps->waiting->right = node;
    } else {
        ps->root = node;
    }
    if (!Script_RaiseHeights(node)) {
        Script_ReportTooDeep(ps->lexer);
        return false;
    }
    return true;
}

// Replaces `old` (the right child of its parent, or the root) by `node`.
static void Script_ReplaceNode(ScriptParse* ps, ScriptExprNode* old, ScriptExprNode* node) {
    node->parent = old->parent;
    if (old->parent != nullptr) {
        old->parent->right = node;
    } else {
        ps->root = node;
    }
}

/*
Script_InsertBinary: climbs from the last operand while the operator above
binds at least as tightly (left-associative) or more tightly (right-
associative), and takes the subtree where the climb stopped as its left
operand.
*/
static bool Script_InsertBinary(ScriptParse* ps, ScriptExprNode* op) {
    ScriptExprNode* n = ps->last;
    bool right = Script_IsRightAssociative(op->code);
    while (n->parent != nullptr &&
           (right ? n->parent->precedence < op->precedence : n->parent->precedence <= op->precedence)) {
        n = n->parent;
    }
    Script_ReplaceNode(ps, n, op);
    op->left = n;
    n->parent = op;
    op->nesting = n->nesting;
    ps->waiting = op;
    ps->expectOperand = true;
    if (!Script_RaiseHeights(op)) {
        Script_ReportTooDeep(ps->lexer);
        return false;
    }
    return true;
}

static int Script_ParseExpr(ScriptLexer* lexer, ScriptExprNode** out, int depth, int argumentFlag, bool colonEnds);

static ScriptExprNode* Script_JoinStrings(ScriptParse* ps, ScriptExprNode* literal, const char* more) {
    if (literal->text == nullptr) {
        PC_Fatal("Internal error!!!");
    }
    size_t a = std::strlen(literal->text);
    size_t b = std::strlen(more);
    char* joined = static_cast<char*>(Mem_Alloc(1, a + b + 1));
    std::memcpy(joined, literal->text, a);
    std::memcpy(joined + a, more, b + 1);
    ScriptExprNode* node = Script_NewNode(SCRIPT_NODE_STRING, joined, literal->line);
    Mem_Free(joined);
    Script_ReplaceNode(ps, literal, node);
    Script_FreeNode(literal);
    return node;
}

// Parses the rest of a conditional whose "?" is the current token.
static bool Script_ParseConditional(ScriptParse* ps, int depth, int argumentFlag, bool colonEnds) {
    ScriptLexer* lexer = ps->lexer;
    int line = Script_NodeLine(lexer);
    ScriptExprNode* condition = ps->last;
    while (condition->parent != nullptr && condition->parent->precedence <= SCRIPT_CONDITIONAL_PRECEDENCE) {
        condition = condition->parent;
    }
    int r = Script_NextToken(lexer);
    if (r == 0) {
        Script_Error("Syntax error in line %d, '%s'. Syntax error in expression.", Script_ParseLine(lexer),
                     Script_LexerLine(lexer));
    }
    if (r <= 0) {
        return false;
    }
    ScriptExprNode* whenTrue = nullptr;
    if (!Script_ParseExpr(lexer, &whenTrue, depth + 1, 0, true)) {
        return false;
    }
    if (lexer->tokenClass != SCRIPT_TOKEN_CONDITIONAL || lexer->code != SCRIPT_OP_COLON) {
        Script_Error("Expected ':' in line %d: '%s'", Script_ParseLine(lexer), Script_LexerLine(lexer));
        Script_FreeExpr(whenTrue);
        return false;
    }
    r = Script_NextToken(lexer);
    if (r == 0) {
        Script_Error("Syntax error in line %d, '%s'. Syntax error in expression.", Script_ParseLine(lexer),
                     Script_LexerLine(lexer));
    }
    ScriptExprNode* whenFalse = nullptr;
    if (r <= 0 || !Script_ParseExpr(lexer, &whenFalse, depth + 1, argumentFlag, colonEnds)) {
        Script_FreeExpr(whenTrue);
        return false;
    }
    ScriptExprNode* node = Script_NewNode(SCRIPT_NODE_CONDITIONAL, nullptr, line);
    node->code = SCRIPT_OP_QUESTION;
    node->precedence = SCRIPT_CONDITIONAL_PRECEDENCE;
    Script_ReplaceNode(ps, condition, node);
    node->inner = condition;
    condition->parent = nullptr;
    node->left = whenTrue;
    node->right = whenFalse;
    uint16_t h = condition->nesting;
    if (whenTrue->nesting > h) h = whenTrue->nesting;
    if (whenFalse->nesting > h) h = whenFalse->nesting;
    node->nesting = static_cast<uint16_t>(h + 1);
    ps->last = node;
    ps->waiting = nullptr;
    ps->expectOperand = false;
    if (!Script_RaiseHeights(node)) {
        Script_ReportTooDeep(lexer);
        return false;
    }
    return true;
}

/*
Script_ParseExpr: builds the tree one token at a time. The expression ends
at a terminator, at "," inside argument lists, at ":" while a conditional's
true branch is being read, or at the end of the text; the token that ended
it stays current.
*/
static int Script_ParseExpr(ScriptLexer* lexer, ScriptExprNode** out, int depth, int argumentFlag, bool colonEnds) {
    *out = nullptr;
    ScriptParse ps = {lexer, nullptr, nullptr, nullptr, true};
    bool failed = false;
    bool atEnd = lexer->tokenClass == SCRIPT_TOKEN_NONE;
    if (depth > SCRIPT_MAX_EXPR_DEPTH) {
        Script_ReportTooDeep(lexer);
        failed = true;
    }
    while (!failed && !atEnd) {
        int tokenClass = lexer->tokenClass;
        int code = lexer->code;
        if (tokenClass == SCRIPT_TOKEN_TERMINATOR || (argumentFlag && code == SCRIPT_OP_COMMA) ||
            (colonEnds && code == SCRIPT_OP_COLON)) {
            break;
        }
        if (code == SCRIPT_OP_COLON) {
            Script_Error("Syntax error in line %d: '%s'", Script_ParseLine(lexer), Script_LexerLine(lexer));
            failed = true;
            break;
        }
        if (code == SCRIPT_OP_QUESTION) {
            if (ps.expectOperand) {
                Script_Error("Syntax error in line %d: '%s'. Expected operand.", Script_ParseLine(lexer),
                             Script_LexerLine(lexer));
                failed = true;
                break;
            }
            if (!Script_ParseConditional(&ps, depth, argumentFlag, colonEnds)) {
                failed = true;
            }
            // The whole conditional ends the expression.
            break;
        }
        int line = Script_NodeLine(lexer);
        if (tokenClass == SCRIPT_TOKEN_STRING || tokenClass == SCRIPT_TOKEN_WORD || tokenClass == SCRIPT_TOKEN_REAL ||
            tokenClass == SCRIPT_TOKEN_INTEGER) {
            if (!ps.expectOperand) {
                if (tokenClass == SCRIPT_TOKEN_STRING && ps.last->kind == SCRIPT_NODE_STRING) {
                    // Every literal of the run is gathered first and joined
                    // once: joining them one by one would copy the growing
                    // text again for each, quadratic in a long run.
                    std::string more;
                    int r;
                    do {
                        more += lexer->text;
                        r = Script_NextToken(lexer);
                    } while (r > 0 && lexer->tokenClass == SCRIPT_TOKEN_STRING);
                    ps.last = Script_JoinStrings(&ps, ps.last, more.c_str());
                    if (r < 0) {
                        failed = true;
                    } else if (r == 0) {
                        atEnd = true;
                    }
                    continue;  // the token after the run is current
                } else {
                    Script_Error("Syntax error in line %d: '%s'.", Script_ParseLine(lexer), Script_LexerLine(lexer));
                    failed = true;
                    break;
                }
            } else {
                ScriptExprNode* node;
                if (tokenClass == SCRIPT_TOKEN_STRING) {
                    node = Script_NewNode(SCRIPT_NODE_STRING, lexer->text, line);
                } else if (tokenClass == SCRIPT_TOKEN_WORD) {
                    node = Script_NewNode(SCRIPT_NODE_IDENTIFIER, lexer->text, line);
                } else if (tokenClass == SCRIPT_TOKEN_REAL) {
                    node = Script_NewNode(SCRIPT_NODE_REAL, nullptr, line);
                    node->real = lexer->real;
                } else {
                    node = Script_NewNode(SCRIPT_NODE_INTEGER, nullptr, line);
                    node->integer = lexer->integer;
                }
                ps.last = node;
                ps.expectOperand = false;
                bool attached = Script_AttachOperand(&ps, node);
                ps.waiting = nullptr;  // the operator that waited now has its operand
                if (!attached) {
                    failed = true;
                    break;
                }
            }
        } else if (code == SCRIPT_OP_LPAREN) {
            if (!ps.expectOperand) {
                if (ps.last->kind != SCRIPT_NODE_IDENTIFIER || ps.last->args != nullptr) {
                    Script_Error("Syntax error in line %d: '%s'.", Script_ParseLine(lexer), Script_LexerLine(lexer));
                    failed = true;
                    break;
                }
                ScriptCallContext* args = Script_ParseArguments(lexer, depth + 1);
                if (args == nullptr) {
                    failed = true;
                    break;
                }
                ps.last->args = args;
                uint16_t h = 0;
                for (int i = 0; i < args->argCount; i++) {
                    if (args->args[i] != nullptr && args->args[i]->nesting > h) {
                        h = args->args[i]->nesting;
                    }
                }
                ps.last->nesting = static_cast<uint16_t>(h + 1);
                if (!Script_RaiseHeights(ps.last)) {
                    Script_ReportTooDeep(lexer);
                    failed = true;
                    break;
                }
            } else {
                int r = Script_NextToken(lexer);
                if (r == 0) {
                    Script_Error("Unexpected end of file in line %d: '%s'", Script_ParseLine(lexer),
                                 Script_LexerLine(lexer));
                }
                if (r <= 0) {
                    failed = true;
                    break;
                }
                ScriptExprNode* inner = nullptr;
                if (!Script_ParseExpr(lexer, &inner, depth + 1, 0, false)) {
                    failed = true;
                    break;
                }
                if (lexer->tokenClass != SCRIPT_TOKEN_TERMINATOR || lexer->code != SCRIPT_OP_RPAREN) {
                    Script_Error("Expected ')' in line %d: '%s'", Script_ParseLine(lexer), Script_LexerLine(lexer));
                    Script_FreeExpr(inner);
                    failed = true;
                    break;
                }
                ScriptExprNode* node = Script_NewNode(SCRIPT_NODE_PAREN, nullptr, line);
                node->inner = inner;
                node->nesting = static_cast<uint16_t>(inner->nesting + 1);
                ps.last = node;
                ps.expectOperand = false;
                bool attached = Script_AttachOperand(&ps, node);
                ps.waiting = nullptr;
                if (!attached) {
                    failed = true;
                    break;
                }
            }
        } else if (tokenClass == SCRIPT_TOKEN_OPERATOR || tokenClass == SCRIPT_TOKEN_UNARY) {
            if (ps.expectOperand) {
                int unary;
                if (code == SCRIPT_OP_ADD) {
                    unary = SCRIPT_OP_PLUS;
                } else if (code == SCRIPT_OP_SUB) {
                    unary = SCRIPT_OP_NEG;
                } else if (code == SCRIPT_OP_LNOT || code == SCRIPT_OP_NOT) {
                    unary = code;
                } else {
                    Script_Error("Syntax error in line %d, '%s'. Binary operator requires lvalue.",
                                 Script_ParseLine(lexer), Script_LexerLine(lexer));
                    failed = true;
                    break;
                }
                ScriptExprNode* op = Script_NewNode(SCRIPT_NODE_OPERATOR, nullptr, line);
                op->code = static_cast<uint8_t>(unary);
                op->precedence = static_cast<uint8_t>(Script_Precedence(unary));
                if (!Script_AttachOperand(&ps, op)) {
                    failed = true;
                    break;
                }
                ps.waiting = op;
            } else {
                if (tokenClass == SCRIPT_TOKEN_UNARY) {
                    // "!" and "~" are never binary.
                    Script_Error("Syntax error in line %d: '%s'.", Script_ParseLine(lexer), Script_LexerLine(lexer));
                    failed = true;
                    break;
                }
                ScriptExprNode* op = Script_NewNode(SCRIPT_NODE_OPERATOR, nullptr, line);
                op->code = static_cast<uint8_t>(code);
                op->precedence = static_cast<uint8_t>(Script_Precedence(code));
                if (!Script_InsertBinary(&ps, op)) {
                    failed = true;
                    break;
                }
            }
        } else {
            Script_Error("Syntax error in line %d: '%s'", Script_ParseLine(lexer), Script_LexerLine(lexer));
            failed = true;
            break;
        }
        int r = Script_NextToken(lexer);
        if (r < 0) {
            failed = true;
        } else if (r == 0) {
            atEnd = true;
        }
    }
    if (!failed && ps.expectOperand) {
        if (ps.root != nullptr) {
            Script_Error("Syntax error in line %d, '%s'. Syntax error in expression.", Script_ParseLine(lexer),
                         Script_LexerLine(lexer));
        } else if (depth > 0) {
            Script_Error("Syntax error in line %d: '%s'. Expected operand.", Script_ParseLine(lexer),
                         Script_LexerLine(lexer));
        }
        // An empty expression at the top fails without a message of its own.
        failed = true;
    }
    if (failed) {
        Script_FreeExpr(ps.root);
        Script_SkipToSemicolon(lexer);
        return 0;
    }
    ps.root->parent = nullptr;
    *out = ps.root;
    return 1;
}

int Script_ParseExpression(ScriptLexer* lexer, ScriptExprNode** out, int depth, int argumentFlag) {
    return Script_ParseExpr(lexer, out, depth, argumentFlag, false);
}

int Script_ParseExpressionFrom(ScriptLexer* lexer, ScriptExprNode** out) {
    *out = nullptr;
    if (Script_NextToken(lexer) <= 0) {
        return 0;
    }
    return Script_ParseExpression(lexer, out, 0, 0);
}

/*
Script_ParseArguments: the arguments of a call, after its "(". An empty
pair of parentheses gives an empty list, a comma before the ")" is
accepted, and an empty argument between two commas is an argument without
a tree (the trees array then holds a NULL before its end); the argument count given at the native's registration plays no
part here.
*/
ScriptCallContext* Script_ParseArguments(ScriptLexer* lexer, int depth) {
    // The trees gather here while they fit behind the context's slot, then
    // in a memory-manager array that doubles.
    ScriptExprNode* local[SCRIPT_CONTEXT_ARG_ROOM];
    ScriptExprNode** trees = local;
    ScriptExprNode** grown = nullptr;
    int capacity = SCRIPT_CONTEXT_ARG_ROOM;
    int count = 0;
    bool ok = false;
    for (;;) {
        int r = Script_NextToken(lexer);
        if (r == 0) {
            Script_Error("Parse error (missing \" ?) in line %d: '%s'", Script_ParseLine(lexer),
                         Script_LexerLine(lexer));
        }
        if (r <= 0) {
            break;
        }
        if (lexer->tokenClass == SCRIPT_TOKEN_TERMINATOR && lexer->code == SCRIPT_OP_RPAREN) {
            ok = true;
            break;
        }
        ScriptExprNode* tree = nullptr;
        // An empty argument ('f(1,,2)') counts as an argument without a tree,
        // which evaluates to 0, 0.0 or a single space.
        bool empty = lexer->tokenClass == SCRIPT_TOKEN_OPERATOR && lexer->code == SCRIPT_OP_COMMA;
        if (!empty && !Script_ParseExpr(lexer, &tree, depth, 1, false)) {
            break;
        }
        if (count + 1 >= capacity) {  // room stays for the closing NULL
            int more = capacity * 2;
            ScriptExprNode** bigger =
                static_cast<ScriptExprNode**>(Mem_Alloc(alignof(ScriptExprNode*), sizeof(ScriptExprNode*) * more));
            std::memcpy(bigger, trees, sizeof(ScriptExprNode*) * count);
            Mem_Free(grown);
            trees = grown = bigger;
            capacity = more;
        }
        trees[count++] = tree;
        if (count >= Script_GetMaxArguments()) {
            Script_Error("Too many arguments to function in line %d: '%s'", Script_ParseLine(lexer),
                         Script_LexerLine(lexer));
            break;
        }
        if (lexer->tokenClass == SCRIPT_TOKEN_OPERATOR && lexer->code == SCRIPT_OP_COMMA) {
            continue;
        }
        if (lexer->tokenClass == SCRIPT_TOKEN_TERMINATOR && lexer->code == SCRIPT_OP_RPAREN) {
            ok = true;
            break;
        }
        Script_Error("Syntax error in line %d: '%s'", Script_ParseLine(lexer), Script_LexerLine(lexer));
        break;
    }
    if (!ok) {
        for (int i = 0; i < count; i++) {
            Script_FreeExpr(trees[i]);
        }
        Mem_Free(grown);
        return nullptr;
    }
    return Script_NewCallContext(trees, count, grown);
}

// ---------------------------------------------------------------------------
// Text

ScriptExprNode* Script_ParseExpressionText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    ScriptReader reader;
    Script_InitReader(&reader, text, static_cast<int>(std::strlen(text)), Script_ReadLine);
    char* token = static_cast<char*>(Mem_Alloc(1, SCRIPT_TOKEN_TEXT_SIZE));
    ScriptLexer lexer;
    Script_InitLexer(&lexer, &reader, token, SCRIPT_TOKEN_TEXT_SIZE);
    ScriptExprNode* tree = nullptr;
    int ok = Script_ParseExpressionFrom(&lexer, &tree);
    Script_FreeLexer(&lexer);
    Mem_Free(token);
    Script_FreeReader(&reader);
    if (!ok) {
        Script_SetErrorFlag(0);
        return nullptr;
    }
    return tree;
}

/*
Script_ExpressionTextHasRest: parses the text as the text evaluators do and
looks past the token that ended the expression. A ";" followed by nothing
but more of them ends the text as written; any other terminator, or a token
after the ";", is text that the evaluators drop.
*/
int Script_ExpressionTextHasRest(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    ScriptReader reader;
    Script_InitReader(&reader, text, static_cast<int>(std::strlen(text)), Script_ReadLine);
    char* token = static_cast<char*>(Mem_Alloc(1, SCRIPT_TOKEN_TEXT_SIZE));
    ScriptLexer lexer;
    Script_InitLexer(&lexer, &reader, token, SCRIPT_TOKEN_TEXT_SIZE);
    ScriptExprNode* tree = nullptr;
    int rest = 0;
    // The evaluation that follows reports the text's faults; this look does not repeat them.
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    if (Script_ParseExpressionFrom(&lexer, &tree) && lexer.tokenClass == SCRIPT_TOKEN_TERMINATOR) {
        rest = lexer.code != SCRIPT_OP_SEMICOLON ? 1 : 0;
        while (rest == 0 && Script_NextToken(&lexer) > 0) {
            rest = lexer.tokenClass != SCRIPT_TOKEN_TERMINATOR || lexer.code != SCRIPT_OP_SEMICOLON ? 1 : 0;
        }
    }
    Script_PopWarningLevel();
    Script_FreeExpr(tree);
    Script_FreeLexer(&lexer);
    Mem_Free(token);
    Script_FreeReader(&reader);
    Script_SetErrorFlag(0);
    return rest;
}
