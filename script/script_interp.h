// Statements and the tree interpreter: blocks, if / else if / else and
// while, parsed one statement at a time into statement trees and executed
// with the integer evaluator.
#pragma once

#include <cstdint>

#include "core/list.h"

struct ScriptExprNode;
struct ScriptLexer;

enum : int32_t {
    SCRIPT_STATEMENT_BLOCK = 1,
    SCRIPT_STATEMENT_IF = 2,
    SCRIPT_STATEMENT_ELSEIF = 3,
    SCRIPT_STATEMENT_WHILE = 4,
    SCRIPT_STATEMENT_DO = 5,
    SCRIPT_STATEMENT_FOR = 6,
    SCRIPT_STATEMENT_EXPRESSION = 7,
};

// Statements nested deeper than this are refused, for the same reason as
// the expression depth limit.
constexpr int SCRIPT_MAX_STATEMENT_DEPTH = 200;

struct ScriptStatement {
    ListNode node;                // on its block's or if's list
    int32_t type;
    ScriptExprNode* condition;    // if, else-if, while, do, for
    ScriptExprNode* expression;   // expression statement; initial expression of for
    ScriptExprNode* step;         // step expression of for
    ScriptStatement* body;        // then-body, else-if body, loop body
    ScriptStatement* elseBody;    // if: NULL when absent
    ListHeader statements;        // block: its statements; if: its else-if clauses
    int32_t line;                 // while: the line of its keyword, from 1 (for the loop limit's message)
};

int Script_ParseStatement(ScriptLexer* lexer, ScriptStatement** out);
int Script_ParseCompound(ScriptLexer* lexer, ScriptStatement** out);
int Script_ParseIf(ScriptLexer* lexer, ScriptStatement** out);
int Script_ParseWhile(ScriptLexer* lexer, ScriptStatement** out);
void Script_ExecuteStatement(ScriptStatement* statement);
void Script_FreeStatement(ScriptStatement* statement);

// Parses, executes and frees the top-level statements of a text one after
// the other; stops after the statement in which the script error flag was
// set, or when a break was requested while breaks are enabled. Returns 1
// when the whole text ran without an error.
int Script_InterpretText(const char* text, int length, const char* name);

// Bounds the passes of all loops of one Script_InterpretText run (0: no
// bound); beyond it every loop ends and a script error naming the file and
// the loop's line is reported. Loop statements themselves test no flags, so
// this is how a host that runs untrusted text keeps `while (1);` from
// hanging it.
void Script_SetLoopLimit(int64_t passes);
int64_t Script_GetLoopLimit();
