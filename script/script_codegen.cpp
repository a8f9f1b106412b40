// Code generator.
#include "script/script_codegen.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "script/qvm.h"
#include "script/script_expr.h"
#include "script/script_interp.h"
#include "script/script_lexer.h"
#include "script/script_load.h"

constexpr int SCRIPT_COMPILE_MESSAGE_SIZE = 1024;
constexpr int SCRIPT_CALL_LABELS_PER_LINE = 5;

struct ScriptCompileOutput {
    ScriptOutputHandler handler;
    void* user;
};

static ScriptCompileOutput script_compileErrorOut;
static ScriptCompileOutput script_compileWarningOut;
static ScriptCompileOutput script_compileMessageOut;
static int script_compileErrors;
// While a script's calls are checked: its file name, for the warnings;
// NULL otherwise.
static const char* script_compileFile;
// The mnemonic column of every opcode: 11 blanks and the mnemonic padded to 8.
static char script_mnemonicColumn[QVM_OPCODE_ROWS][20];
// Labels are numbered per run in the order their owners are first met: the
// owners' addresses do not fit the label's eight digits on a 64-bit machine.
static std::unordered_map<const void*, uint32_t>* script_labelIds;

void Script_SetCompileErrorHandler(ScriptOutputHandler handler, void* user) { script_compileErrorOut = {handler, user}; }
void Script_SetCompileWarningHandler(ScriptOutputHandler handler, void* user) {
    script_compileWarningOut = {handler, user};
}
void Script_SetCompileMessageHandler(ScriptOutputHandler handler, void* user) {
    script_compileMessageOut = {handler, user};
}
void Script_ClearCompileHandlers() {
    script_compileErrorOut = {};
    script_compileWarningOut = {};
    script_compileMessageOut = {};
}

// The formatted text to an output that has a handler.
__attribute__((format(printf, 2, 0))) static void Script_CompileOutput(const ScriptCompileOutput& out,
                                                                    const char* format, va_list args) {
    char text[SCRIPT_COMPILE_MESSAGE_SIZE];
    std::vsnprintf(text, sizeof(text), format, args);
    out.handler(text, out.user);
}

void Script_CompileError(const char* format, ...) {
    char text[SCRIPT_COMPILE_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    script_compileErrors++;
    if (script_compileErrorOut.handler == nullptr) {
        PC_Fatal("%s", text);
    }
    script_compileErrorOut.handler(text, script_compileErrorOut.user);
}

// A warning of the compiler: no error is counted and the code is written as it
// stands; nothing is reported without a handler or with warnings switched off.
void Script_CompileWarning(const char* format, ...) {
    if (script_compileWarningOut.handler == nullptr || Script_GetWarningLevel() == SCRIPT_WARNINGLEVEL_NO_WARNINGS) {
        return;
    }
    va_list args;
    va_start(args, format);
    Script_CompileOutput(script_compileWarningOut, format, args);
    va_end(args);
}

/*
Script_CheckCallName: a call is looked up by name only when it runs, and a
name that nothing registered stops the script there, in a game perhaps long
after it was written. A call to a name that no symbol has is therefore
reported here, where its file and line are known, when a script is
compiled by its name (Script_Load, Script_CompileToFile: the tool's
`compile`). A file that the engine wrote and precompiles itself (a saved
configuration) is not checked: it may call natives that its own loader
registers only while it runs it. A name with a point is a level object's own symbol
("Door_3.Open"), registered with the level, which may come after the script
is compiled: it is left to the run.
*/
static void Script_CheckCallName(const ScriptExprNode* node) {
    const char* name = node->name != nullptr ? node->name : "";
    ScriptSymbol* symbol = nullptr;
    if (script_compileFile == nullptr || name[0] == '\0' || std::strchr(name, '.') != nullptr ||
        Script_FindSymbol(name, &symbol)) {
        return;
    }
    Script_CompileWarning("Unknown function '%s' in line %d of file '%s'.", name, node->line, script_compileFile);
}

void Script_CompileMessage(const char* format, ...) {
    if (script_compileMessageOut.handler == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    Script_CompileOutput(script_compileMessageOut, format, args);
    va_end(args);
}

static void Script_BuildMnemonicColumns() {
    for (int op = 0; op < QVM_OPCODE_ROWS; op++) {
        std::snprintf(script_mnemonicColumn[op], sizeof(script_mnemonicColumn[op]), "           %-8s",
                      QVM_OPCODE_INFO[op].mnemonic);
    }
}

static std::string Script_Label(const char* prefix, const void* owner) {
    auto found = script_labelIds->find(owner);
    uint32_t id;
    if (found == script_labelIds->end()) {
        id = static_cast<uint32_t>(script_labelIds->size()) + 1;
        script_labelIds->emplace(owner, id);
    } else {
        id = found->second;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%s%08X", prefix, id);
    return text;
}

static void Script_EmitOp(FileHandle* out, int op, const std::string& operand = std::string()) {
    File_Printf(out, "%s%s\n", script_mnemonicColumn[op], operand.c_str());
}

static void Script_EmitLabel(FileHandle* out, const std::string& label) { File_Printf(out, "%s:\n", label.c_str()); }

static std::string Script_QuoteString(const char* text) {
    std::string quoted = "\"";
    for (const char* c = text; *c != '\0'; c++) {
        switch (*c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\t': quoted += "\\t"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            default: quoted += *c; break;
        }
    }
    quoted += '"';
    return quoted;
}

/*
Script_RealText: a real literal as the assembler reads it back. Six
decimals ("%f") where they keep the machine's 32-bit value; otherwise
(0.0000001, 1e30) nine significant digits with an exponent, which keep any
float. An infinite literal (1e400) is written as a number too large for a
double, which reads back as infinite.
*/
static std::string Script_RealText(double value) {
    char text[400];
    if (value != value) {
        return "0.0";  // defends against a NaN, which no literal gives
    }
    if (value == __builtin_inf() || value == -__builtin_inf()) {
        return value > 0 ? "1.0e999" : "-1.0e999";
    }
    float stored = QVM_RealToFloat(value);
    std::snprintf(text, sizeof(text), "%f", value);
    if (QVM_RealToFloat(std::strtod(text, nullptr)) == stored && std::strchr(text, '.') != nullptr) {
        return text;
    }
    std::snprintf(text, sizeof(text), "%.9e", static_cast<double>(stored));
    return text;
}

static int Script_OperatorOpcode(int code) {
    switch (code) {
        case SCRIPT_OP_ADD: return QVM_OP_ADD;
        case SCRIPT_OP_SUB: return QVM_OP_SUB;
        case SCRIPT_OP_MUL: return QVM_OP_MUL;
        case SCRIPT_OP_DIV: return QVM_OP_DIV;
        case SCRIPT_OP_AND: return QVM_OP_AND;
        case SCRIPT_OP_OR: return QVM_OP_OR;
        case SCRIPT_OP_XOR: return QVM_OP_XOR;
        case SCRIPT_OP_SHL: return QVM_OP_SHL;
        case SCRIPT_OP_SHR: return QVM_OP_SHR;
        case SCRIPT_OP_EQ: return QVM_OP_EQ;
        case SCRIPT_OP_NE: return QVM_OP_NE;
        case SCRIPT_OP_LT: return QVM_OP_LT;
        case SCRIPT_OP_GT: return QVM_OP_GT;
        case SCRIPT_OP_LE: return QVM_OP_LE;
        case SCRIPT_OP_GE: return QVM_OP_GE;
        case SCRIPT_OP_LAND: return QVM_OP_LAND;
        case SCRIPT_OP_LOR: return QVM_OP_LOR;
        case SCRIPT_OP_ASSIGN: return QVM_OP_ASSIGN;
        case SCRIPT_OP_PLUS: return QVM_OP_PLUS;
        case SCRIPT_OP_NEG: return QVM_OP_MINUS;
        case SCRIPT_OP_NOT: return QVM_OP_INV;
        case SCRIPT_OP_LNOT: return QVM_OP_NOT;
        case SCRIPT_OP_COMMA: return -1;
        default: PC_Fatal("Unknown operator in expression.");
    }
}

static void Script_EmitCall(FileHandle* out, ScriptCallContext* args) {
    std::string list = "(";
    for (int i = 0; i < args->argCount; i++) {
        if (i > 0) {
            list += (i % SCRIPT_CALL_LABELS_PER_LINE == 0) ? ",\n                    " : ", ";
        }
        list += Script_Label("Arg", args->args[i] != nullptr ? static_cast<const void*>(args->args[i])
                                                              : static_cast<const void*>(args->args + i));
    }
    list += ")";
    Script_EmitOp(out, QVM_OP_CALL, list);
    std::string end = Script_Label("AC", args);
    Script_EmitOp(out, QVM_OP_BRA, end);
    for (int i = 0; i < args->argCount; i++) {
        ScriptExprNode* arg = args->args[i];
        Script_EmitLabel(out, Script_Label("Arg", arg != nullptr ? static_cast<const void*>(arg)
                                                                 : static_cast<const void*>(args->args + i)));
        Script_EmitExpression(out, arg);
        Script_EmitOp(out, QVM_OP_BRK);
    }
    Script_EmitLabel(out, end);
}

void Script_EmitExpression(FileHandle* out, ScriptExprNode* node) {
    if (node == nullptr) {
        return;
    }
    char number[64];
    switch (node->kind) {
        case SCRIPT_NODE_INTEGER:
            std::snprintf(number, sizeof(number), "%d", node->integer);
            Script_EmitOp(out, QVM_OP_PUSH, number);
            return;
        case SCRIPT_NODE_REAL:
            Script_EmitOp(out, QVM_OP_PUSHF, Script_RealText(node->real));
            return;
        case SCRIPT_NODE_STRING:
            Script_EmitOp(out, QVM_OP_PUSHS, Script_QuoteString(node->text != nullptr ? node->text : ""));
            return;
        case SCRIPT_NODE_IDENTIFIER:
            Script_EmitOp(out, QVM_OP_PUSHI, node->name != nullptr ? node->name : "");
            if (node->args != nullptr) {
                Script_CheckCallName(node);
                Script_EmitCall(out, node->args);
            }
            return;
        case SCRIPT_NODE_PAREN:
            Script_EmitExpression(out, node->inner);
            return;
        case SCRIPT_NODE_CONDITIONAL: {
            std::string falseLabel = Script_Label("CBF", node->right != nullptr ? static_cast<const void*>(node->right)
                                                                               : static_cast<const void*>(&node->right));
            std::string endLabel = Script_Label("ZIR", node);
            Script_EmitExpression(out, node->inner);
            Script_EmitOp(out, QVM_OP_BF, falseLabel);
            Script_EmitExpression(out, node->left);
            Script_EmitOp(out, QVM_OP_BRA, endLabel);
            Script_EmitLabel(out, falseLabel);
            Script_EmitExpression(out, node->right);
            Script_EmitLabel(out, endLabel);
            return;
        }
        case SCRIPT_NODE_OPERATOR: {
            // A chain of binary operators is walked down its left spine in a
            // loop: its first operand's code, then each operator's right
            // operand and instruction on the way back up. Only real nesting
            // recurses.
            std::vector<ScriptExprNode*> chain;
            ScriptExprNode* first = node;
            while (first->kind == SCRIPT_NODE_OPERATOR && first->left != nullptr) {
                Script_OperatorOpcode(first->code);  // an unknown operator ends here, before any code
                chain.push_back(first);
                first = first->left;
            }
            if (chain.empty()) {
                int op = Script_OperatorOpcode(node->code);
                Script_EmitExpression(out, node->right);
                if (op >= 0) {
                    Script_EmitOp(out, op);
                }
                return;
            }
            Script_EmitExpression(out, first);
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                ScriptExprNode* op = *it;
                if (op->code == SCRIPT_OP_COMMA) {
                    Script_EmitOp(out, QVM_OP_POP);
                }
                Script_EmitExpression(out, op->right);
                int opcode = Script_OperatorOpcode(op->code);
                if (opcode >= 0) {
                    Script_EmitOp(out, opcode);
                }
            }
            return;
        }
        default:
            PC_Fatal("Unknown expression type");
    }
}

void Script_EmitStatement(FileHandle* out, ScriptStatement* statement) {
    if (statement == nullptr) {
        return;
    }
    switch (statement->type) {
        case SCRIPT_STATEMENT_BLOCK:
            LIST_FOREACH(node, &statement->statements) {
                Script_EmitStatement(out, reinterpret_cast<ScriptStatement*>(node));
            }
            return;
        case SCRIPT_STATEMENT_EXPRESSION:
            Script_EmitExpression(out, statement->expression);
            Script_EmitOp(out, QVM_OP_POP);
            return;
        case SCRIPT_STATEMENT_IF: {
            std::string endLabel = Script_Label("IF", statement);
            Script_EmitExpression(out, statement->condition);
            Script_EmitOp(out, QVM_OP_BF, Script_Label("EL", statement));
            Script_EmitStatement(out, statement->body);
            Script_EmitOp(out, QVM_OP_BRA, endLabel);
            ScriptStatement* previous = statement;
            LIST_FOREACH(node, &statement->statements) {
                ScriptStatement* clause = reinterpret_cast<ScriptStatement*>(node);
                Script_EmitLabel(out, Script_Label("EL", previous));
                Script_EmitExpression(out, clause->condition);
                Script_EmitOp(out, QVM_OP_BF, Script_Label("EL", clause));
                Script_EmitStatement(out, clause->body);
                Script_EmitOp(out, QVM_OP_BRA, endLabel);
                previous = clause;
            }
            Script_EmitLabel(out, Script_Label("EL", previous));
            Script_EmitStatement(out, statement->elseBody);
            Script_EmitLabel(out, endLabel);
            return;
        }
        case SCRIPT_STATEMENT_WHILE: {
            std::string test = Script_Label("WL", statement);
            std::string end = Script_Label("WE", statement);
            Script_EmitLabel(out, test);
            Script_EmitExpression(out, statement->condition);
            Script_EmitOp(out, QVM_OP_BF, end);
            Script_EmitStatement(out, statement->body);
            Script_EmitOp(out, QVM_OP_BRA, test);
            Script_EmitLabel(out, end);
            return;
        }
        default:
            PC_Fatal("Internal error: Unknown statement block type.");
    }
}

int Script_GenerateAssemblyText(const char* outputPath, const char* text, int size) {
    File_Delete(outputPath);
    script_compileErrors = 0;
    Script_BuildMnemonicColumns();
    std::unordered_map<const void*, uint32_t> labelIds;
    script_labelIds = &labelIds;

    ScriptReader reader;
    Script_InitReader(&reader, text, size, Script_ReadLine);
    char* token = static_cast<char*>(Mem_Alloc(1, SCRIPT_TOKEN_TEXT_SIZE));
    ScriptLexer lexer;
    Script_InitLexer(&lexer, &reader, token, SCRIPT_TOKEN_TEXT_SIZE);
    Script_SetErrorFlag(0);
    std::vector<ScriptStatement*> statements;

    FileHandle* out = File_Open("w", outputPath);
    if (out == nullptr) {
        Script_CompileError("Failed to open file '%s' for writing.", outputPath);
    } else {
        Script_CompileMessage("Parsing script and generating assembly code.\n");
        for (;;) {
            int r = Script_NextToken(&lexer);
            if (r < 0) {
                script_compileErrors++;
                break;
            }
            if (r == 0) {
                break;
            }
            ScriptStatement* statement = nullptr;
            if (!Script_ParseStatement(&lexer, &statement)) {
                script_compileErrors++;
                break;
            }
            statements.push_back(statement);
            Script_EmitStatement(out, statement);
        }
        Script_EmitOp(out, QVM_OP_BRK);
        // A full disk or a size limit cuts the text; the assembler must not
        // take what is left for the whole program.
        if (File_Close(out) == 0) {
            File_Delete(outputPath);
            Script_CompileError("Failed to write file '%s'.", outputPath);
        }
    }
    for (ScriptStatement* statement : statements) {
        Script_FreeStatement(statement);
    }
    Script_FreeLexer(&lexer);
    Mem_Free(token);
    Script_FreeReader(&reader);
    script_labelIds = nullptr;
    return script_compileErrors;
}

int Script_GenerateAssembly(const char* outputPath, ScriptProgram* program) {
    return Script_GenerateAssemblyText(outputPath, program->source, static_cast<int>(program->sourceSize));
}

int Script_GenerateAssemblyChecked(const char* outputPath, const char* text, int size, const char* fileName) {
    script_compileFile = fileName != nullptr ? fileName : "";
    int errors = Script_GenerateAssemblyText(outputPath, text, size);
    script_compileFile = nullptr;
    return errors;
}
