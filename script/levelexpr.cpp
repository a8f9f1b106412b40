// Level expressions: a text attached to a task that names the task itself as
// "this." and other tasks by their unique names; compiled on demand into an
// expression tree and compiled again when a task it names has gone.
#include <cstring>
#include <string>

#include "core/levelid.h"
#include "core/mem.h"
#include "core/text.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

namespace {

constexpr size_t LEVELEXPR_TOKEN_SIZE = 128;  // 127 characters and the terminator

bool LevelExpr_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool LevelExpr_IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that would merge two tokens if nothing stood between them.
bool LevelExpr_IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || LevelExpr_IsDigit(c) || c == '_' || c == '.' ||
           c == '"' || c == '$';
}

// The id that the digits ending the token's part before its first dot give,
// or -1 when there are none or they name no id of the table.
int LevelExpr_TrailingId(const char* token) {
    const char* dot = std::strchr(token, '.');
    size_t end = dot != nullptr ? static_cast<size_t>(dot - token) : std::strlen(token);
    size_t start = end;
    while (start > 0 && LevelExpr_IsDigit(token[start - 1])) {
        start--;
    }
    if (start == end) {
        return -1;
    }
    int id = 0;
    for (size_t i = start; i < end; i++) {
        id = id * 10 + (token[i] - '0');
        if (id >= LEVELQTASKID_COUNT) {
            return -1;
        }
    }
    return id;
}

// The task that the token's part before its first dot names as a unique name.
QTask* LevelExpr_NamedTask(const char* token) {
    const char* dot = std::strchr(token, '.');
    std::string prefix = dot != nullptr ? std::string(token, static_cast<size_t>(dot - token)) : std::string(token);
    return QTask_FindByUniqueName(prefix.c_str());
}

void LevelExpr_ReleaseReferences(LevelExpression* expression) {
    int count = expression->referenceCount;
    if (count > LEVELEXPRESSION_MAX_REFS) {
        count = LEVELEXPRESSION_MAX_REFS;
    }
    for (int i = 0; i < count; i++) {
        Task_ReleaseRef(expression->references[i]);
        expression->references[i] = nullptr;
    }
    expression->referenceCount = 0;
}

}  // namespace

/*
==================
LevelExpression_Expand

Tokens are read as the token reader reads them (at most 127 characters):
"this." becomes the task's unique name and a dot; a token naming
".isExists" becomes "1" when the task it names lives, else "0"; the tasks
that tokens name by a trailing id are referenced (at most 16). Two slashes
drop the rest of their line up to its line feed; other characters are
copied. A run of blanks is dropped, except between two tokens that it keeps
apart, where its line feed (or else its first blank) stays.
==================
*/
char* LevelExpression_Expand(const char* source, QTask* task, QTaskRef** references, int32_t* referenceCount) {
    std::string out;
    char token[LEVELEXPR_TOKEN_SIZE];
    const char* p = source != nullptr ? source : "";
    char pendingBlank = 0;
    while (*p != '\0') {
        if (LevelExpr_IsBlank(*p)) {
            if (pendingBlank != '\n') {
                pendingBlank = (*p == '\n' || pendingBlank == 0) ? *p : pendingBlank;
            }
            p++;
            continue;
        }
        if (p[0] == '/' && p[1] == '/') {
            while (*p != '\0' && *p != '\n') {
                p++;
            }
            continue;
        }
        const char* next = nullptr;
        if (!Text_ReadToken(p, token, &next, sizeof(token), 0) || next == nullptr || next <= p) {
            out += *p++;
            pendingBlank = 0;
            continue;
        }
        p = next;
        std::string text = token;
        if (token[0] != '"' && !LevelExpr_IsDigit(token[0])) {
            bool isThis = std::strncmp(token, "this.", 5) == 0;
            int id = LevelExpr_TrailingId(token);
            QTask* named = id >= 0 ? LevelQTaskID_GetTask(id) : nullptr;
            if (named != nullptr && references != nullptr && referenceCount != nullptr &&
                *referenceCount < LEVELEXPRESSION_MAX_REFS) {
                bool held = false;
                for (int i = 0; i < *referenceCount; i++) {
                    held = held || QTaskRef_GetTask(references[i]) == named;
                }
                if (!held) {
                    references[(*referenceCount)++] = Task_NewRef(named);
                }
            }
            if (isThis && task != nullptr) {
                char name[QTASK_UNIQUE_NAME_SIZE];
                QTask_GetUniqueName(task, name, sizeof(name));
                text = name;
                text += '.';
                text += token + 5;
            }
            if (std::strstr(token, ".isExists") != nullptr) {
                // Only a live task exists: a name whose task is gone reads 0.
                bool alive = (isThis && task != nullptr) || LevelExpr_NamedTask(token) != nullptr;
                text.assign(1, alive ? '1' : '0');
            }
        }
        if (pendingBlank != 0 && !out.empty() && LevelExpr_IsWordChar(out.back()) && LevelExpr_IsWordChar(text[0])) {
            out += pendingBlank;
        }
        pendingBlank = 0;
        out += text;
    }
    char* expanded = static_cast<char*>(Mem_Alloc(1, out.size() + 1));
    std::memcpy(expanded, out.c_str(), out.size() + 1);
    return expanded;
}

void LevelExpression_Init(LevelExpression* expression) {
    expression->source = nullptr;
    expression->expanded = nullptr;
    expression->compiled = nullptr;
    for (QTaskRef*& ref : expression->references) {
        ref = nullptr;
    }
    expression->referenceCount = 0;
}

void LevelExpression_Compile(LevelExpression* expression, QTask* task) {
    LevelExpr_ReleaseReferences(expression);
    Script_FreeExpr(expression->compiled);
    expression->compiled = nullptr;
    char* expanded =
        LevelExpression_Expand(expression->source, task, expression->references, &expression->referenceCount);
    if (expression->expanded != nullptr) {
        Mem_Free(expression->expanded);
    }
    expression->expanded = expanded;
    // A text that does not parse leaves no tree and prints nothing.
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    expression->compiled = expanded[0] != '\0' ? Script_ParseExpressionText(expanded) : nullptr;
    Script_PopWarningLevel();
    Script_SetErrorFlag(0);
}

/*
==================
LevelExpression_Evaluate

A text that does not parse evaluates to 0 and is compiled again at the
next evaluation. The evaluation itself runs without warnings as well, so
that an expression naming a task that has gone does not report an unknown
name every frame, and it leaves the script error flag clear.
==================
*/
double LevelExpression_Evaluate(LevelExpression* expression, QTask* task) {
    if (expression->expanded != nullptr) {
        LevelExpression_CheckReferences(expression);
    }
    if (expression->expanded == nullptr || expression->compiled == nullptr) {
        LevelExpression_Compile(expression, task);
    }
    if (expression->compiled == nullptr) {
        return 0.0;
    }
    Script_PushWarningLevel(SCRIPT_WARNINGLEVEL_NO_WARNINGS);
    double value = Script_EvalRealExpr(expression->compiled);
    Script_PopWarningLevel();
    Script_SetErrorFlag(0);
    return value;
}

bool LevelExpression_IsValid(const LevelExpression* expression) {
    return expression->source != nullptr && expression->expanded != nullptr && expression->expanded[0] != '\0' &&
           expression->compiled != nullptr;
}

void LevelExpression_CheckReferences(LevelExpression* expression) {
    if (expression->referenceCount <= 0) {
        return;
    }
    bool gone = false;
    for (int i = 0; i < expression->referenceCount && i < LEVELEXPRESSION_MAX_REFS; i++) {
        gone = gone || QTaskRef_GetTask(expression->references[i]) == nullptr;
    }
    if (!gone) {
        return;
    }
    LevelExpr_ReleaseReferences(expression);
    if (expression->expanded != nullptr) {
        Mem_Free(expression->expanded);
        expression->expanded = nullptr;
    }
    Script_FreeExpr(expression->compiled);
    expression->compiled = nullptr;
}

void LevelExpression_Free(LevelExpression* expression) {
    LevelExpr_ReleaseReferences(expression);
    if (expression->source != nullptr) {
        Mem_Free(expression->source);
        expression->source = nullptr;
    }
    if (expression->expanded != nullptr) {
        Mem_Free(expression->expanded);
        expression->expanded = nullptr;
    }
    Script_FreeExpr(expression->compiled);
    expression->compiled = nullptr;
}
