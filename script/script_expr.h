// Expressions: the parser that builds expression trees by operator
// precedence, the integer, real and string evaluators of the tree
// interpreter, and the operations that evaluate an expression given as text.
#pragma once

#include <cstdint>

#include "script/script_symbols.h"

struct ScriptLexer;

// Node kinds.
enum : uint8_t {
    SCRIPT_NODE_INTEGER = 1,
    SCRIPT_NODE_STRING = 2,
    SCRIPT_NODE_REAL = 3,
    SCRIPT_NODE_IDENTIFIER = 5,  // a call when it has an argument list
    SCRIPT_NODE_PAREN = 6,
    SCRIPT_NODE_CONDITIONAL = 7,
    SCRIPT_NODE_OPERATOR = 8,
};

// Expressions nested deeper than this (parentheses, unary operators, calls
// in calls, conditionals, right-associative chains such as 'a = b = c') are
// refused with a syntax error, so that hostile text cannot overflow the
// stack of the recursive parser and evaluators. A chain of left-associative
// binary operators ('1 + 2 + ... + n') is no nesting: the evaluators and the
// code generator walk such chains in a loop, so their length is unbounded.
constexpr int SCRIPT_MAX_EXPR_DEPTH = 200;

// The tree interpreter evaluates an assignment's right side twice (once to
// store it, once for the assignment's own value), so each assignment nested
// in another doubles the work: 'a = a = ... = 1' forty deep would never end.
// Assignments nested deeper than this (16 deep: at most 65,536 evaluations
// of the innermost side) are refused with a script error when evaluated.
constexpr int SCRIPT_MAX_ASSIGN_DEPTH = 16;

struct ScriptExprNode {
    uint8_t kind;
    uint8_t code;        // operator code (kind 8), 29 for a conditional, else 0
    uint8_t precedence;
    uint16_t nesting;    // recursion levels the evaluators need for this subtree (left chains count once)
    uint16_t assignDepth;  // assignment: the assignments on the deepest path below it, itself
                           // included; 0 until its first evaluation measures it
    int32_t integer;     // integer literal
    double real;         // real literal
    char* text;          // string literal (held after the node)
    ScriptExprNode* inner;      // parenthesis: the inner tree; conditional: the condition
    ScriptSymbolRef* ref;       // identifier: the cached lookup, NULL until first evaluated
    ScriptCallContext* args;    // call: the argument list handed to the native; NULL for a plain name
    const char* name;           // identifier (held after the node)
    ScriptExprNode* left;       // binary left operand; the true branch of a conditional
    ScriptExprNode* right;      // binary right or unary operand; the false branch
    ScriptExprNode* parent;     // used while parsing
    int32_t line;               // line of the token that made the node, from 1
};

int Script_Precedence(int code);

int Script_ParseExpression(ScriptLexer* lexer, ScriptExprNode** out, int depth, int argumentFlag);
int Script_ParseExpressionFrom(ScriptLexer* lexer, ScriptExprNode** out);
ScriptCallContext* Script_ParseArguments(ScriptLexer* lexer, int depth);
// Reads the next token; on a token the lexer could not read, reports it and
// gives -1; -1 also when the reader could not read the text to its end (it
// reported that itself); 0 at the end of the text, 1 for a token.
int Script_NextToken(ScriptLexer* lexer);

int32_t Script_EvalIntExpr(ScriptExprNode* tree);
double Script_EvalRealExpr(ScriptExprNode* tree);
char* Script_EvalStringExpr(ScriptExprNode* tree, char* buffer, int size);
void Script_FreeExpr(ScriptExprNode* tree);
// The blocks the parser keeps its nodes in: handed back at the script
// system's shutdown (no tree may outlive it), or forgotten by a start-up
// that follows one without its shutdown, when the memory manager may
// already have freed them.
void Script_FreeNodeBlocks();
void Script_DropNodeBlocks();

ScriptExprNode* Script_ParseExpressionText(const char* text);
// 1 when a text holds more than the one expression that the text evaluators
// read from it: a ";" (or an unmatched ")", "{" or "}") ends that expression
// and what follows is never evaluated. Closing ";" and blanks are not more.
// 0 for a text that does not parse; nothing is reported (its evaluation does).
int Script_ExpressionTextHasRest(const char* text);
int32_t Script_EvalIntText(const char* text);
double Script_EvalRealTextValue(const char* text);
char* Script_EvalStringText(const char* text, char* buffer, int size);
void Script_EvalRealText(const char* text, double* out);
