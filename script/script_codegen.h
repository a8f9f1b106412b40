// Code generator: script source to QVM assembler text (".qas"), one line per
// instruction or label, for the assembler to turn into an image.
#pragma once

#include "script/script_symbols.h"

struct FileHandle;
struct ScriptProgram;
struct ScriptStatement;
struct ScriptExprNode;

// Returns the error count; 0 means the file was written completely.
int Script_GenerateAssembly(const char* outputPath, ScriptProgram* program);
// The same over a script file's text, warning about every call to a name
// that no symbol has, with the file's name and the line.
int Script_GenerateAssemblyChecked(const char* outputPath, const char* text, int size, const char* fileName);
// The same over a text (the generator's own entry for callers without a program record).
int Script_GenerateAssemblyText(const char* outputPath, const char* text, int size);
void Script_EmitStatement(FileHandle* out, ScriptStatement* statement);
void Script_EmitExpression(FileHandle* out, ScriptExprNode* tree);
void Script_CompileError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A warning: counts no error (an unknown function's name is one, with its file and line).
void Script_CompileWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_CompileMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_SetCompileErrorHandler(ScriptOutputHandler handler, void* user);
void Script_SetCompileWarningHandler(ScriptOutputHandler handler, void* user);
void Script_SetCompileMessageHandler(ScriptOutputHandler handler, void* user);
void Script_ClearCompileHandlers();
