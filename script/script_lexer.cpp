// Script source reader and lexer.
#include "script/script_lexer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/mem.h"
#include "core/text.h"
#include "script/script_symbols.h"

// A token given back with Script_UnreadToken.
struct ScriptPushedToken {
    ListNode node;
    int32_t tokenClass;
    int32_t code;
    double real;
    int32_t integer;
    char* text;
};

static bool Script_IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }
static bool Script_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ---------------------------------------------------------------------------
// Reader

void Script_InitReader(ScriptReader* reader, const char* text, int length, ScriptRefillFn refill) {
    reader->lineSize = Script_GetLineBufferSize();
    reader->line = static_cast<char*>(Mem_Alloc(4, static_cast<size_t>(reader->lineSize)));
    std::memset(reader->line, 0, static_cast<size_t>(reader->lineSize));
    reader->position = reader->line;
    reader->newlineCount = 0;
    reader->lineNumber = 0;
    reader->length = length > 0 ? length : 0;
    reader->consumed = 0;
    reader->refill = refill != nullptr ? refill : Script_ReadLine;
    reader->text = text;
    reader->failed = 0;
}

void Script_FreeReader(ScriptReader* reader) {
    if (reader->line != nullptr) {
        Mem_Free(reader->line);
    }
    reader->line = nullptr;
    reader->position = nullptr;
}

// Cuts a "//" comment off the line; two slashes inside a string literal stay.
static void Script_StripComment(char* line) {
    if (std::strchr(line, '/') == nullptr) {
        return;  // no comment can start on this line
    }
    bool inString = false;
    for (char* p = line; *p != '\0'; p++) {
        if (inString) {
            if (*p == '\\') {
                if (p[1] == '\0') {
                    break;
                }
                p++;
            } else if (*p == '"') {
                inString = false;
            }
        } else if (*p == '"') {
            inString = true;
        } else if (p[0] == '/' && p[1] == '/') {
            *p = '\0';
            break;
        }
    }
}

/*
Script_ReadLine: copies the next line of the text into the line buffer. A
line longer than the buffer is cut at its last blank and the rest read as a
further line with the same number. A long line with no blank at all cannot be
split: after "Token too big" the reader ends the text, since it could make no
progress through it, and marks itself failed: the rest of the text was not
read, which every caller must treat as an error and never as the end.
*/
int Script_ReadLine(ScriptReader* reader) {
    if (reader->consumed >= reader->length) {
        return 0;
    }
    const char* source = reader->text + reader->consumed;
    int available = reader->length - reader->consumed;
    int room = reader->lineSize - 2;
    // The line runs to the first '\n', '\r' or '\0' within what is left and
    // fits (found by the library's byte search, not a compare per byte).
    int n = available < room ? available : room;
    if (n < 0) {
        n = 0;
    }
    for (char end : {'\n', '\r', '\0'}) {
        const void* at = std::memchr(source, end, static_cast<size_t>(n));
        if (at != nullptr) {
            n = static_cast<int>(static_cast<const char*>(at) - source);
        }
    }
    std::memcpy(reader->line, source, static_cast<size_t>(n));
    reader->line[n] = '\0';
    reader->lineNumber = reader->newlineCount;
    if (n < available && Script_IsLineEnd(source[n])) {
        reader->consumed += n;
        while (reader->consumed < reader->length && Script_IsLineEnd(reader->text[reader->consumed])) {
            if (reader->text[reader->consumed] == '\n') {
                reader->newlineCount++;
            }
            reader->consumed++;
        }
    } else if (n == available) {
        reader->consumed += n;
    } else {
        int cut = n - 1;
        while (cut > 0 && reader->line[cut] != ' ' && reader->line[cut] != '\t') {
            cut--;
        }
        if (cut > 0) {
            reader->line[cut] = '\0';
            reader->consumed += cut;
        } else {
            Script_Error("Token too big in line %d '%s'.", reader->lineNumber, reader->line);
            reader->consumed = reader->length;
            reader->failed = 1;
            reader->line[0] = '\0';
            reader->position = reader->line;
            return 0;
        }
    }
    reader->position = reader->line;
    Script_StripComment(reader->line);
    return 1;
}

// ---------------------------------------------------------------------------
// Lexer

void Script_InitLexer(ScriptLexer* lexer, ScriptReader* reader, char* text, int capacity) {
    lexer->reader = reader;
    List_Init(&lexer->pushback);
    lexer->tokenClass = SCRIPT_TOKEN_NONE;
    lexer->code = 0;
    lexer->text = text;
    lexer->capacity = capacity;
    if (capacity > 0) {
        text[0] = '\0';
    }
    lexer->real = 0.0;
    lexer->integer = 0;
    lexer->error = SCRIPT_LEX_END;
    lexer->badCharacter = 0;
    lexer->depth = 0;
}

static void Script_FreePushed(ScriptPushedToken* token) {
    Mem_Free(token->text);
    Mem_Free(token);
}

void Script_FreeLexer(ScriptLexer* lexer) {
    while (!List_IsEmpty(&lexer->pushback)) {
        Script_FreePushed(reinterpret_cast<ScriptPushedToken*>(List_RemHead(&lexer->pushback)));
    }
}

void Script_UnreadToken(ScriptLexer* lexer) {
    ScriptPushedToken* token = static_cast<ScriptPushedToken*>(Mem_Alloc(alignof(ScriptPushedToken), sizeof(ScriptPushedToken)));
    token->tokenClass = lexer->tokenClass;
    token->code = lexer->code;
    token->real = lexer->real;
    token->integer = lexer->integer;
    size_t length = std::strlen(lexer->text);
    token->text = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(token->text, lexer->text, length + 1);
    List_AddTail(&token->node, &lexer->pushback);
}

struct ScriptOperator {
    const char* text;
    int32_t tokenClass;
    int32_t code;
};

// The forms that share a first character stand together, two-character
// forms first, so that the longest form wins.
static constexpr ScriptOperator script_operators[] = {
    {"!=", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_NE},         {"!", SCRIPT_TOKEN_UNARY, SCRIPT_OP_LNOT},
    {"&&", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_LAND},       {"&", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_AND},
    {"||", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_LOR},        {"|", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_OR},
    {"<<", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_SHL},        {"<=", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_LE},
    {"<", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_LT},          {"==", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_EQ},
    {"=", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_ASSIGN},      {">>", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_SHR},
    {">=", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_GE},         {">", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_GT},
    {"+", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_ADD},         {"-", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_SUB},
    {"*", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_MUL},         {"/", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_DIV},
    {"^", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_XOR},         {"~", SCRIPT_TOKEN_UNARY, SCRIPT_OP_NOT},
    {"(", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_LPAREN},      {")", SCRIPT_TOKEN_TERMINATOR, SCRIPT_OP_RPAREN},
    {";", SCRIPT_TOKEN_TERMINATOR, SCRIPT_OP_SEMICOLON}, {",", SCRIPT_TOKEN_OPERATOR, SCRIPT_OP_COMMA},
    {"?", SCRIPT_TOKEN_CONDITIONAL, SCRIPT_OP_QUESTION}, {":", SCRIPT_TOKEN_CONDITIONAL, SCRIPT_OP_COLON},
    {"{", SCRIPT_TOKEN_TERMINATOR, SCRIPT_OP_LBRACE},    {"}", SCRIPT_TOKEN_TERMINATOR, SCRIPT_OP_RBRACE},
};
static constexpr int SCRIPT_OPERATOR_COUNT = int(sizeof(script_operators) / sizeof(script_operators[0]));

// Every form's first character: where its group starts in the table, -1
// for a character that starts no operator (a token is matched against its
// own group only, never the whole table).
struct ScriptOperatorIndex {
    int8_t first[256];
};

static constexpr ScriptOperatorIndex Script_IndexOperators() {
    ScriptOperatorIndex index{};
    for (int c = 0; c < 256; c++) index.first[c] = -1;
    for (int i = SCRIPT_OPERATOR_COUNT - 1; i >= 0; i--) {
        index.first[static_cast<unsigned char>(script_operators[i].text[0])] = static_cast<int8_t>(i);
    }
    return index;
}

static constexpr ScriptOperatorIndex script_operatorIndex = Script_IndexOperators();

// The table's groups are whole and their two-character forms come first.
static constexpr bool Script_OperatorsGrouped() {
    for (int i = 0; i < SCRIPT_OPERATOR_COUNT; i++) {
        const char c = script_operators[i].text[0];
        for (int j = i + 1; j < SCRIPT_OPERATOR_COUNT; j++) {
            if (script_operators[j].text[0] != c) continue;
            if (script_operators[j - 1].text[0] != c) return false;          // the group is split
            if (script_operators[i].text[1] == '\0' && script_operators[j].text[1] != '\0') return false;
        }
    }
    return true;
}
static_assert(Script_OperatorsGrouped(), "operators sharing a first character stand together, longest first");

static bool Script_IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Turns a word that begins with a digit (or "$" and a hexadecimal digit) into a number.
static void Script_ClassifyNumber(ScriptLexer* lexer) {
    const char* text = lexer->text;
    bool hexDollar = text[0] == '$' && Script_IsHexDigit(text[1]);
    if (!hexDollar && !(text[0] >= '0' && text[0] <= '9')) {
        return;
    }
    bool hexPrefix = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hexDollar || hexPrefix || std::strpbrk(text, ".eE") == nullptr) {
        lexer->tokenClass = SCRIPT_TOKEN_INTEGER;
        lexer->integer = Text_ParseNumber(text);
        lexer->real = static_cast<double>(lexer->integer);
    } else {
        lexer->tokenClass = SCRIPT_TOKEN_REAL;
        lexer->real = std::strtod(text, nullptr);
        lexer->integer = Script_RealToInt(lexer->real);
    }
}

int Script_ReadToken(ScriptLexer* lexer) {
    if (!List_IsEmpty(&lexer->pushback)) {
        ScriptPushedToken* token = reinterpret_cast<ScriptPushedToken*>(List_RemHead(&lexer->pushback));
        lexer->tokenClass = token->tokenClass;
        lexer->code = token->code;
        lexer->real = token->real;
        lexer->integer = token->integer;
        size_t length = std::strlen(token->text);
        if (lexer->capacity > 0) {
            if (length >= static_cast<size_t>(lexer->capacity)) {
                length = static_cast<size_t>(lexer->capacity) - 1;
            }
            std::memcpy(lexer->text, token->text, length);
            lexer->text[length] = '\0';
        }
        Script_FreePushed(token);
        return 1;
    }
    ScriptReader* reader = lexer->reader;
    lexer->error = SCRIPT_LEX_END;
    for (;;) {
        while (Script_IsBlank(*reader->position)) {
            reader->position++;
        }
        if (*reader->position != '\0') {
            break;
        }
        if (!reader->refill(reader)) {
            lexer->tokenClass = SCRIPT_TOKEN_NONE;
            lexer->code = 0;
            if (reader->failed) {
                lexer->error = SCRIPT_LEX_READ_ERROR;
            }
            return 0;
        }
    }
    lexer->tokenClass = SCRIPT_TOKEN_NONE;
    lexer->code = 0;
    lexer->text[0] = '\0';
    const char* p = reader->position;
    for (int i = script_operatorIndex.first[static_cast<unsigned char>(*p)];
         i >= 0 && i < SCRIPT_OPERATOR_COUNT && script_operators[i].text[0] == *p; i++) {
        const ScriptOperator& op = script_operators[i];
        const size_t length = op.text[1] == '\0' ? 1 : 2;
        if (length == 1 || p[1] == op.text[1]) {
            std::memcpy(lexer->text, op.text, length + 1);
            lexer->tokenClass = op.tokenClass;
            lexer->code = op.code;
            reader->position += length;
            return 1;
        }
    }
    const char* next = nullptr;
    bool isString = *p == '"';
    if (!Text_ReadToken(p, lexer->text, &next, static_cast<size_t>(lexer->capacity), isString ? 1 : 0) ||
        next == nullptr || next <= p) {
        lexer->error = isString ? SCRIPT_LEX_BAD_STRING : SCRIPT_LEX_BAD_CHARACTER;
        lexer->badCharacter = *p;
        lexer->text[0] = '\0';
        reader->position++;
        return 0;
    }
    reader->position = const_cast<char*>(next);
    if (isString) {
        lexer->tokenClass = SCRIPT_TOKEN_STRING;
        return 1;
    }
    lexer->tokenClass = SCRIPT_TOKEN_WORD;
    Script_ClassifyNumber(lexer);
    return 1;
}

int Script_KeywordOf(const ScriptLexer* lexer) {
    // A string literal is never a keyword, whatever its text.
    if (lexer->tokenClass == SCRIPT_TOKEN_STRING || lexer->tokenClass == SCRIPT_TOKEN_NONE) {
        return SCRIPT_KEYWORD_NONE;
    }
    static constexpr const char* keywords[] = {"{", "}", "if", "else", "do", "while", "for"};
    for (int i = 0; i < 7; i++) {
        if (std::strcmp(lexer->text, keywords[i]) == 0) {
            return i + 1;
        }
    }
    return SCRIPT_KEYWORD_NONE;
}

const char* Script_LexerLine(const ScriptLexer* lexer) {
    return lexer->reader->line != nullptr ? lexer->reader->line : "";
}

int Script_LexerLineNumber(const ScriptLexer* lexer) { return lexer->reader->lineNumber; }
