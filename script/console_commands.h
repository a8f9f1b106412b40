// Console commands: per-console command tables and a global table, the
// built-in "?" help, and the execution of typed command lines in the current
// debug console.
#pragma once

#include <cstdint>

#include "core/list.h"

using ConsoleCommandHandler = void (*)(int argc, char** argv, void* user);

constexpr int CONSOLE_NAME_SIZE = 64;
constexpr int CONSOLE_TEXT_SIZE = 256;

struct ConsoleCommand {
    ListNode node;
    char name[CONSOLE_NAME_SIZE];
    char usage[CONSOLE_TEXT_SIZE];
    char help[CONSOLE_TEXT_SIZE];
    void* user;
    ConsoleCommandHandler handler;
};

struct ConsoleCommandTable {
    ListNode node;
    int32_t consoleID;
    ListHeader commands;
    int32_t localOnly;  // 1: the global commands are not offered in this console
    int32_t echo;       // 1: every executed line is printed before it runs
};

// Empties the global table and the list of per-console tables.
void Console_ClearCommandLists();
void Console_AddCommand(const char* name, const char* usage, const char* help, ConsoleCommandHandler handler,
                        void* user);
void Console_AddGlobalCommand(const char* name, const char* usage, const char* help, ConsoleCommandHandler handler,
                              void* user);
void Console_RemoveCommand(const char* name);
void Console_RemoveGlobalCommand(const char* name);
void Console_SetEcho(int flag);
void Console_SetLocalOnly(int flag);
void Console_Execute(const char* line);
void Console_PrintHelp(int argc, char** argv);
// Splits a line into arguments; *argv is one tracked block (free it with
// Mem_Free), NULL with a count of 0 for a blank line.
void Console_Tokenize(const char* line, int* argc, char*** argv);
ConsoleCommand* Console_FindCommand(const char* name, ListHeader* commands);
ConsoleCommandTable* Console_FindCommandTable(int32_t consoleID);
ConsoleCommandTable* Console_NewCommandTable(int32_t consoleID);
// The current console's table, made when missing.
ConsoleCommandTable* Console_GetCurrentTable();
ListHeader* Console_GetGlobalCommands();
void Console_FreeCommandTables();
