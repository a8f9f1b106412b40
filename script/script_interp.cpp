// Statements and the tree interpreter.
#include "script/script_interp.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/unwind.h"
#include "script/script_expr.h"
#include "script/script_lexer.h"
#include "script/script_symbols.h"

// Parses a script text into statement trees and runs each as soon as it is complete:
// Script_InterpretText reads a token, Script_ParseStatement builds one top-level statement,
// Script_ExecuteStatement walks it, and it is freed before the next is read. So the effects of
// earlier statements stand even when a later one has a syntax error. The parse functions for
// statements start with their construct's first token current and leave reading the following
// token to the caller. The loop counters are shared by all loops of a run, nested ones included.
static int64_t script_loopLimit;
static int64_t script_loopPasses;
static bool script_loopStopped;
static const char* script_runName = "";  // the file Script_InterpretText runs, for messages

// Statement messages count lines from 1.
static int Script_StatementLine(const ScriptLexer* lexer) { return Script_LexerLineNumber(lexer) + 1; }

// The zero fill leaves every child pointer null, so Script_FreeStatement can take a statement at
// any stage of parsing. The list must be set up after the fill, which would wipe its header.
static ScriptStatement* Script_NewStatement(int32_t type) {
    ScriptStatement* statement = static_cast<ScriptStatement*>(Mem_Alloc(alignof(ScriptStatement), sizeof(ScriptStatement)));
    std::memset(statement, 0, sizeof(ScriptStatement));
    statement->type = type;
    List_Init(&statement->statements);
    return statement;
}

// Frees a whole tree, children before the node itself. Null is accepted, which lets absent bodies
// and half-parsed statements go through the same path.
void Script_FreeStatement(ScriptStatement* statement) {
    if (statement == nullptr) {
        return;
    }
    switch (statement->type) {
        case SCRIPT_STATEMENT_BLOCK:
        case SCRIPT_STATEMENT_IF:
        case SCRIPT_STATEMENT_ELSEIF:
        case SCRIPT_STATEMENT_WHILE:
        case SCRIPT_STATEMENT_DO:
        case SCRIPT_STATEMENT_FOR:
        case SCRIPT_STATEMENT_EXPRESSION:
            break;
        default:
            PC_Fatal("Unknown block type.");
    }
    // Each child is unlinked before it is freed, so the list never refers to freed memory. The
    // cast from list node to statement needs `node` to stay the first member of ScriptStatement.
    while (!List_IsEmpty(&statement->statements)) {
        Script_FreeStatement(reinterpret_cast<ScriptStatement*>(List_RemHead(&statement->statements)));
    }
    Script_FreeExpr(statement->condition);
    Script_FreeExpr(statement->expression);
    Script_FreeExpr(statement->step);
    Script_FreeStatement(statement->body);
    Script_FreeStatement(statement->elseBody);
    Mem_Free(statement);
}

// The current token is the given terminator or operator code.
static bool Script_TokenIs(const ScriptLexer* lexer, int32_t code) { return lexer->code == code && lexer->tokenClass != SCRIPT_TOKEN_STRING; }

static void Script_ReportEndOfFile() { Script_Error("Unexpected end of file."); }

/*
Script_ParseStatement: one statement, or the statements of a block up to its
"}". A single statement is wrapped in a block of one, so every body is a
block.
*/
int Script_ParseStatement(ScriptLexer* lexer, ScriptStatement** out) {
    *out = nullptr;
    // Each nested call of this function adds one to the depth, so 200 levels pass and the 201st is
    // refused. The same limit bounds the recursion that later executes and frees the tree.
    if (lexer->depth >= SCRIPT_MAX_STATEMENT_DEPTH) {
        Script_Error("Syntax error in line %d: statements nested too deeply.", Script_StatementLine(lexer));
        return 0;
    }
    // From here every exit must go through `done`, which takes the level back; a direct return
    // would leave the depth too high for the rest of the text.
    lexer->depth++;
    ScriptStatement* block = Script_NewStatement(SCRIPT_STATEMENT_BLOCK);
    bool blockMode = false;
    bool ok = false;
    if (Script_KeywordOf(lexer) == SCRIPT_KEYWORD_LBRACE) {
        int r = Script_NextToken(lexer);
        if (r == 0) {
            Script_ReportEndOfFile();
        }
        if (r <= 0) {
            goto done;
        }
        blockMode = true;
    }
    for (;;) {
        int keyword = Script_KeywordOf(lexer);
        ScriptStatement* statement = nullptr;
        if (keyword == SCRIPT_KEYWORD_NONE) {
            ScriptExprNode* tree = nullptr;
            if (!Script_ParseExpression(lexer, &tree, 0, 0)) {
                if (Script_GetErrorFlag()) {
                    Script_Error("Script error: Aborting.\n");
                }
                goto done;
            }
            if (lexer->tokenClass == SCRIPT_TOKEN_TERMINATOR && lexer->code == SCRIPT_OP_RPAREN) {
                // A ")" that closes nothing ends the expression early: what
                // follows it would fail later without a word.
                Script_Error("Syntax error in line %d: '%s'. Unexpected ')'.", Script_StatementLine(lexer),
                             Script_LexerLine(lexer));
                // The tree belongs to no statement yet, so freeing the block at `done` would not
                // reach it.
                Script_FreeExpr(tree);
                goto done;
            }
            statement = Script_NewStatement(SCRIPT_STATEMENT_EXPRESSION);
            statement->expression = tree;
        } else if (keyword == SCRIPT_KEYWORD_RBRACE) {
            if (!blockMode) {
                Script_Error("Unexpected '}' in line %d", Script_StatementLine(lexer));
                goto done;
            }
            // The "}" stays current for the caller to step past. An empty "{}" arrives here at
            // once and gives a block without statements.
            ok = true;
            goto done;
        } else if (!Script_ParseCompound(lexer, &statement)) {
            goto done;
        }
        // The block owns the statement from here on, so a later failure in the same block frees it
        // along with the others.
        List_AddTail(&statement->node, &block->statements);
        if (!blockMode) {
            ok = true;
            goto done;
        }
        // Inside braces the text may not end before the "}", so here even a plain end of text
        // fails the block.
        int r = Script_NextToken(lexer);
        if (r == 0) {
            Script_ReportEndOfFile();
        }
        if (r <= 0) {
            goto done;
        }
    }
done:
    lexer->depth--;
    if (!ok) {
        Script_FreeStatement(block);
        return 0;
    }
    *out = block;
    return 1;
}

// Picks the parser by the current keyword, which is still unconsumed when that parser starts. A
// nested "{" goes back to Script_ParseStatement and so counts as a further level of depth.
int Script_ParseCompound(ScriptLexer* lexer, ScriptStatement** out) {
    *out = nullptr;
    switch (Script_KeywordOf(lexer)) {
        case SCRIPT_KEYWORD_LBRACE: return Script_ParseStatement(lexer, out);
        case SCRIPT_KEYWORD_IF: return Script_ParseIf(lexer, out);
        case SCRIPT_KEYWORD_WHILE: return Script_ParseWhile(lexer, out);
        case SCRIPT_KEYWORD_ELSE:
            Script_Error("'else' without matching 'if' in line %d", Script_StatementLine(lexer));
            return 0;
        default:
            Script_Error("Syntax error in line %d", Script_StatementLine(lexer));
            return 0;
    }
}

// Reads "(" and the condition after it; the ")" that ends it stays current.
// A missing "(" or the end of the text fails without a message.
static bool Script_ParseCondition(ScriptLexer* lexer, ScriptExprNode** out) {
    *out = nullptr;
    if (!Script_TokenIs(lexer, SCRIPT_OP_LPAREN)) {
        return false;
    }
    if (Script_NextToken(lexer) <= 0) {
        return false;
    }
    return Script_ParseExpression(lexer, out, 0, 0) != 0;
}

// Reads the token after the current one, reporting the end of the text.
static bool Script_NextOrEndOfFile(ScriptLexer* lexer) {
    int r = Script_NextToken(lexer);
    if (r == 0) {
        Script_ReportEndOfFile();
    }
    return r > 0;
}

// Builds one statement for the whole if / else if / else chain. After each body it must read one
// token ahead to look for "else", so an "else" goes to the nearest "if": in `if (a) if (b) x; else
// y;` the inner one takes it.
int Script_ParseIf(ScriptLexer* lexer, ScriptStatement** out) {
    *out = nullptr;
    if (!Script_NextOrEndOfFile(lexer)) {
        return 0;
    }
    ScriptStatement* statement = Script_NewStatement(SCRIPT_STATEMENT_IF);
    // The order matters: the condition leaves its ")" current, the next read steps past it, and
    // then the body is parsed. Results go straight into the statement's fields, so one free
    // releases whatever was built.
    if (!Script_ParseCondition(lexer, &statement->condition) || !Script_NextOrEndOfFile(lexer) ||
        !Script_ParseStatement(lexer, &statement->body)) {
        Script_FreeStatement(statement);
        return 0;
    }
    int r = Script_NextToken(lexer);
    if (r < 0) {
        Script_FreeStatement(statement);
        return 0;
    }
    if (r == 0) {
        *out = statement;
        return 1;
    }
    if (Script_KeywordOf(lexer) != SCRIPT_KEYWORD_ELSE) {
        // The token read ahead belongs to the next statement. It is given back because the callers
        // read a new token after each statement and would otherwise skip it.
        Script_UnreadToken(lexer);
        *out = statement;
        return 1;
    }
    // After "else": the end of the text keeps what was parsed.
    r = Script_NextToken(lexer);
    if (r == 0) {
        Script_ReportEndOfFile();
        *out = statement;
        return 1;
    }
    if (r < 0) {
        Script_FreeStatement(statement);
        return 0;
    }
    // Each turn starts with the token after an "else" current. An "if" there adds a clause to a
    // flat list instead of nesting a statement, so a long chain of "else if" uses up no depth;
    // anything else is the final else body.
    for (;;) {
        if (Script_KeywordOf(lexer) != SCRIPT_KEYWORD_IF) {
            if (!Script_ParseStatement(lexer, &statement->elseBody)) {
                Script_FreeStatement(statement);
                return 0;
            }
            *out = statement;
            return 1;
        }
        ScriptStatement* clause = Script_NewStatement(SCRIPT_STATEMENT_ELSEIF);
        // Linked before its parts are parsed, so that freeing the statement on a failure also
        // frees the unfinished clause.
        List_AddTail(&clause->node, &statement->statements);
        if (!Script_NextOrEndOfFile(lexer) || !Script_ParseCondition(lexer, &clause->condition) ||
            !Script_NextOrEndOfFile(lexer) || !Script_ParseStatement(lexer, &clause->body)) {
            Script_FreeStatement(statement);
            return 0;
        }
        r = Script_NextToken(lexer);
        if (r < 0) {
            Script_FreeStatement(statement);
            return 0;
        }
        if (r == 0) {
            *out = statement;
            return 1;
        }
        if (Script_KeywordOf(lexer) != SCRIPT_KEYWORD_ELSE) {
            Script_UnreadToken(lexer);
            *out = statement;
            return 1;
        }
        if (!Script_NextOrEndOfFile(lexer)) {
            Script_FreeStatement(statement);
            return 0;
        }
    }
}

int Script_ParseWhile(ScriptLexer* lexer, ScriptStatement** out) {
    *out = nullptr;
    if (Script_NextToken(lexer) <= 0) {
        return 0;
    }
    ScriptStatement* statement = Script_NewStatement(SCRIPT_STATEMENT_WHILE);
    // Taken before the condition and body are read, because the lexer knows only the line it has
    // reached by now.
    statement->line = Script_StatementLine(lexer);
    if (!Script_ParseCondition(lexer, &statement->condition) || Script_NextToken(lexer) <= 0 ||
        !Script_ParseStatement(lexer, &statement->body)) {
        Script_FreeStatement(statement);
        return 0;
    }
    *out = statement;
    return 1;
}

// Counts one pass of a loop; false when the loop bound stops all loops.
static bool Script_LoopPass(const ScriptStatement* loop) {
    // Once the limit is hit, each enclosing loop also gets false at its next test, so they all end
    // while the error is reported a single time.
    if (script_loopStopped) {
        return false;
    }
    // With a limit of 3, passes 1 to 3 run and the fourth count (4 > 3) stops the loop. Nested
    // loops add up: two outer passes with three inner ones each count 8. Without a limit the
    // counter is not touched.
    if (script_loopLimit > 0 && ++script_loopPasses > script_loopLimit) {
        script_loopStopped = true;
        Script_Error("Script: loop limit of %lld passes reached in line %d of %s.",
                     static_cast<long long>(script_loopLimit), loop->line, script_runName);
        return false;
    }
    return true;
}

// Walks the tree recursively and discards the values of expression statements. A null statement
// does nothing, so an absent else body needs no test by the caller.
void Script_ExecuteStatement(ScriptStatement* statement) {
    if (statement == nullptr) {
        return;
    }
    switch (statement->type) {
        case SCRIPT_STATEMENT_BLOCK:
            LIST_FOREACH(node, &statement->statements) {
                Script_ExecuteStatement(reinterpret_cast<ScriptStatement*>(node));
            }
            return;
        case SCRIPT_STATEMENT_IF:
            if (Script_EvalIntExpr(statement->condition) != 0) {
                Script_ExecuteStatement(statement->body);
                return;
            }
            // Conditions are evaluated in source order and only until one is nonzero, so side
            // effects in later ones do not happen.
            LIST_FOREACH(node, &statement->statements) {
                ScriptStatement* clause = reinterpret_cast<ScriptStatement*>(node);
                if (Script_EvalIntExpr(clause->condition) != 0) {
                    Script_ExecuteStatement(clause->body);
                    return;
                }
            }
            Script_ExecuteStatement(statement->elseBody);
            return;
        case SCRIPT_STATEMENT_WHILE:
            // The condition comes before the count, so a loop that ends by itself after exactly
            // the allowed number of passes does not trip the limit.
            while (Script_EvalIntExpr(statement->condition) != 0 && Script_LoopPass(statement)) {
                Script_ExecuteStatement(statement->body);
            }
            return;
        case SCRIPT_STATEMENT_DO:
            do {
                Script_ExecuteStatement(statement->body);
            } while (Script_EvalIntExpr(statement->condition) != 0 && Script_LoopPass(statement));
            return;
        case SCRIPT_STATEMENT_FOR:
            if (statement->expression != nullptr) {
                Script_EvalIntExpr(statement->expression);
            }
            // A missing condition counts as true, which leaves the loop limit as the only test
            // that ends such a loop.
            while ((statement->condition == nullptr || Script_EvalIntExpr(statement->condition) != 0) &&
                   Script_LoopPass(statement)) {
                Script_ExecuteStatement(statement->body);
                if (statement->step != nullptr) {
                    Script_EvalIntExpr(statement->step);
                }
            }
            return;
        case SCRIPT_STATEMENT_EXPRESSION:
            Script_EvalIntExpr(statement->expression);
            return;
        default:
            PC_Fatal("Unknown block type.");
    }
}

// Negative values are stored as 0, meaning no bound. Passes already counted in the current run are
// kept.
void Script_SetLoopLimit(int64_t passes) { script_loopLimit = passes > 0 ? passes : 0; }
int64_t Script_GetLoopLimit() { return script_loopLimit; }

// A requested break ends the run early but still returns 1; unreadable tokens, failed parses and a
// set error flag return 0. A null name is replaced by an empty one in messages.
int Script_InterpretText(const char* text, int length, const char* name) {
    ScriptReader reader;
    Script_InitReader(&reader, text, length, Script_ReadLine);
    char* token = static_cast<char*>(Mem_Alloc(1, SCRIPT_TOKEN_TEXT_SIZE));
    ScriptLexer lexer;
    Script_InitLexer(&lexer, &reader, token, SCRIPT_TOKEN_TEXT_SIZE);
    script_loopPasses = 0;
    script_loopStopped = false;
    const char* outerName = script_runName;  // a native may run another text
    script_runName = name != nullptr ? name : "";
    // Cleared before the first statement, since the flag is tested after each one and an error
    // left from earlier would end this run.
    Script_SetErrorFlag(0);
    // A fatal error inside a statement leaves from the middle: the statement,
    // the lexer and the reader go back, and the outer text's name returns.
    ScriptStatement* running = nullptr;
    // Captures by reference, so it sees the tree that `running` points to when it fires, not the
    // null it holds here. The end of the function repeats these releases by hand; a new resource
    // has to be added in both places.
    Unwind_Guard release([&] {
        Script_FreeStatement(running);
        script_runName = outerName;
        Script_FreeLexer(&lexer);
        Mem_Free(token);
        Script_FreeReader(&reader);
    });
    int ok = 1;
    int r = Script_NextToken(&lexer);
    while (r > 0) {
        ScriptStatement* statement = nullptr;
        if (!Script_ParseStatement(&lexer, &statement)) {
            ok = 0;
            break;
        }
        running = statement;
        Script_ExecuteStatement(statement);
        // Cleared before the free, which can itself raise a fatal error; the guard would otherwise
        // free the same tree a second time.
        running = nullptr;
        Script_FreeStatement(statement);
        if (Script_GetErrorFlag()) {
            ok = 0;
            break;
        }
        // While breaks are disabled the request is left set, so it stays pending instead of being
        // lost.
        if (Script_GetBreakRequest() && Script_GetBreakEnabled()) {
            Script_SetBreakRequest(0);
            break;
        }
        r = Script_NextToken(&lexer);
    }
    // Zero is the normal end of the text; a negative result means a token or the text itself could
    // not be read.
    if (r < 0) {
        ok = 0;
    }
    if (!ok) {
        Script_Error("An error occured in script file: %s", name != nullptr ? name : "");
    }
    script_runName = outerName;
    // A run that stops early can leave a token that was given back after an "if" statement; this
    // releases it.
    Script_FreeLexer(&lexer);
    Mem_Free(token);
    Script_FreeReader(&reader);
    return ok;
}
