// Script source reader and lexer: script text is read line by line (with
// "//" comments stripped and over-long lines split at a blank) and cut into
// tokens on request.
#pragma once

#include <cstdint>

#include "core/list.h"

// Token classes.
enum : int32_t {
    SCRIPT_TOKEN_TERMINATOR = 0,  // ) ; { }
    SCRIPT_TOKEN_OPERATOR = 1,    // binary operators and "("
    SCRIPT_TOKEN_UNARY = 2,       // ~ !
    SCRIPT_TOKEN_CONDITIONAL = 3, // ? :
    SCRIPT_TOKEN_STRING = 4,
    SCRIPT_TOKEN_WORD = 5,
    SCRIPT_TOKEN_REAL = 6,
    SCRIPT_TOKEN_INTEGER = 7,
    SCRIPT_TOKEN_NONE = 8,
};

// Operator and punctuation codes, shared with the expression nodes.
enum : int32_t {
    SCRIPT_OP_ADD = 1,
    SCRIPT_OP_SUB = 2,
    SCRIPT_OP_PLUS = 3,   // unary, made by the parser
    SCRIPT_OP_NEG = 4,    // unary, made by the parser
    SCRIPT_OP_MUL = 5,
    SCRIPT_OP_DIV = 6,
    SCRIPT_OP_OR = 8,
    SCRIPT_OP_XOR = 9,
    SCRIPT_OP_AND = 10,
    SCRIPT_OP_SHL = 11,
    SCRIPT_OP_SHR = 12,
    SCRIPT_OP_NOT = 13,   // ~
    SCRIPT_OP_EQ = 14,
    SCRIPT_OP_NE = 15,
    SCRIPT_OP_LT = 16,
    SCRIPT_OP_GT = 17,
    SCRIPT_OP_LE = 18,
    SCRIPT_OP_GE = 19,
    SCRIPT_OP_LNOT = 20,  // !
    SCRIPT_OP_LPAREN = 21,
    SCRIPT_OP_RPAREN = 22,
    SCRIPT_OP_SEMICOLON = 23,
    SCRIPT_OP_COMMA = 24,
    SCRIPT_OP_ASSIGN = 25,
    SCRIPT_OP_LOR = 27,
    SCRIPT_OP_LAND = 28,
    SCRIPT_OP_QUESTION = 29,
    SCRIPT_OP_COLON = 30,
    SCRIPT_OP_LBRACE = 31,
    SCRIPT_OP_RBRACE = 32,
};

// Keyword numbers of Script_KeywordOf.
enum : int32_t {
    SCRIPT_KEYWORD_NONE = 0,
    SCRIPT_KEYWORD_LBRACE = 1,
    SCRIPT_KEYWORD_RBRACE = 2,
    SCRIPT_KEYWORD_IF = 3,
    SCRIPT_KEYWORD_ELSE = 4,
    SCRIPT_KEYWORD_DO = 5,
    SCRIPT_KEYWORD_WHILE = 6,
    SCRIPT_KEYWORD_FOR = 7,
};

// Why the last Script_ReadToken gave no token.
enum : int32_t {
    SCRIPT_LEX_END = 0,           // the text has ended
    SCRIPT_LEX_BAD_CHARACTER = 1, // a character that starts no token, such as '%' or '#'
    SCRIPT_LEX_BAD_STRING = 2,    // a string literal not closed on its line, or too long
    SCRIPT_LEX_READ_ERROR = 3,    // the reader could not go on (reported there): the text is not whole
};

constexpr int SCRIPT_TOKEN_TEXT_SIZE = 2048;

struct ScriptReader;
using ScriptRefillFn = int (*)(ScriptReader* reader);

struct ScriptReader {
    char* position;       // where the lexer continues, inside the line buffer
    char* line;           // line buffer
    int32_t lineSize;     // bytes of the line buffer
    int32_t newlineCount; // line feeds consumed so far
    int32_t lineNumber;   // newline count when the current line began (from 0)
    int32_t length;       // bytes of the text
    int32_t consumed;     // bytes of the text already copied into lines
    ScriptRefillFn refill;
    const char* text;
    int32_t failed;       // the text could not be read to its end ("Token too big")
};

struct ScriptLexer {
    ScriptReader* reader;
    ListHeader pushback;  // tokens given back, oldest first
    int32_t tokenClass;
    int32_t code;
    char* text;           // the caller's token text buffer
    int32_t capacity;
    double real;
    int32_t integer;
    int32_t error;        // SCRIPT_LEX_... of the last read that gave no token
    char badCharacter;    // the character of SCRIPT_LEX_BAD_CHARACTER
    int32_t depth;        // nesting of statements being parsed
};

void Script_InitReader(ScriptReader* reader, const char* text, int length, ScriptRefillFn refill);
void Script_FreeReader(ScriptReader* reader);
int Script_ReadLine(ScriptReader* reader);
void Script_InitLexer(ScriptLexer* lexer, ScriptReader* reader, char* text, int capacity);
// Frees the tokens still given back.
void Script_FreeLexer(ScriptLexer* lexer);
int Script_ReadToken(ScriptLexer* lexer);
void Script_UnreadToken(ScriptLexer* lexer);
int Script_KeywordOf(const ScriptLexer* lexer);
// The reader's current line (for messages).
const char* Script_LexerLine(const ScriptLexer* lexer);
int Script_LexerLineNumber(const ScriptLexer* lexer);
