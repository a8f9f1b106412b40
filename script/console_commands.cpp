// Console commands.
#include "script/console_commands.h"

#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/text.h"
#include "script/debugconsole.h"

// Keeps the console's commands and runs typed lines against them. Commands live in one global list
// and in one table per console ID, and a table is made the first time something asks for the
// current console's. A line passed to Console_Execute is split into arguments, its first word is
// looked up in the current console's table and then, unless that table is local only, in the
// global list, and the handler found gets the arguments and its user pointer. The lists need no
// explicit start: the functions that add to them initialise them when needed.
static ListHeader console_globalCommands;
static ListHeader console_tables;
// True while both list headers are initialised. Lookups and removals test it before walking a
// list, and the functions that add initialise the lists when it is false.
static bool console_ready;

// Frees each record through the node pointer that List_RemHead returns, which works only while the
// node is the first member of the record.
static void Console_FreeCommandList(ListHeader* commands) {
    while (!List_IsEmpty(commands)) {
        Mem_Free(List_RemHead(commands));
    }
}

// Starts with empty command lists; lists left by a start-up without its
// shutdown are dropped, not freed (the memory manager may have freed them).
void Console_ClearCommandLists() {
    List_Init(&console_globalCommands);
    List_Init(&console_tables);
    console_ready = true;
}

/*
Console_FreeCommandTables: frees every per-console table with the commands
still in it, and the global commands.
*/
void Console_FreeCommandTables() {
    if (!console_ready) {
        return;
    }
    while (!List_IsEmpty(&console_tables)) {
        ConsoleCommandTable* table = reinterpret_cast<ConsoleCommandTable*>(List_RemHead(&console_tables));
        // The commands go first, because their list header lies inside the table freed next.
        Console_FreeCommandList(&table->commands);
        Mem_Free(table);
    }
    Console_FreeCommandList(&console_globalCommands);
    // A later add or a request for the global list then starts again with empty lists instead of
    // using freed nodes.
    console_ready = false;
}

ListHeader* Console_GetGlobalCommands() {
    if (!console_ready) {
        Console_ClearCommandLists();
    }
    return &console_globalCommands;
}

ConsoleCommandTable* Console_FindCommandTable(int32_t consoleID) {
    if (!console_ready) {
        return nullptr;
    }
    LIST_FOREACH(node, &console_tables) {
        ConsoleCommandTable* table = reinterpret_cast<ConsoleCommandTable*>(node);
        if (table->consoleID == consoleID) {
            return table;
        }
    }
    return nullptr;
}

// Appends a table without looking for one with the same ID. Callers search first, since a second
// table would stay hidden behind the older one in Console_FindCommandTable.
ConsoleCommandTable* Console_NewCommandTable(int32_t consoleID) {
    if (!console_ready) {
        Console_ClearCommandLists();
    }
    ConsoleCommandTable* table = static_cast<ConsoleCommandTable*>(Mem_Alloc(alignof(ConsoleCommandTable), sizeof(ConsoleCommandTable)));
    std::memset(table, 0, sizeof(ConsoleCommandTable));
    table->consoleID = consoleID;
    List_Init(&table->commands);
    table->localOnly = 0;
    // A new console echoes its lines and also sees the global commands.
    table->echo = 1;
    List_AddTail(&table->node, &console_tables);
    return table;
}

// Never reports a missing table: even a query or a flag change creates one for the current console
// ID.
ConsoleCommandTable* Console_GetCurrentTable() {
    int32_t id = DebugConsole_GetCurrentID();
    ConsoleCommandTable* table = Console_FindCommandTable(id);
    return table != nullptr ? table : Console_NewCommandTable(id);
}

// Names and texts longer than the record's fields are cut to fit.
static void Console_AddTo(ListHeader* commands, const char* name, const char* usage, const char* help,
                          ConsoleCommandHandler handler, void* user) {
    ConsoleCommand* command = static_cast<ConsoleCommand*>(Mem_Alloc(alignof(ConsoleCommand), sizeof(ConsoleCommand)));
    std::memset(command, 0, sizeof(ConsoleCommand));
    std::snprintf(command->name, sizeof(command->name), "%s", name != nullptr ? name : "");
    std::snprintf(command->usage, sizeof(command->usage), "%s", usage != nullptr ? usage : "");
    std::snprintf(command->help, sizeof(command->help), "%s", help != nullptr ? help : "");
    command->handler = handler;
    // The user pointer is stored as it is and handed back to the handler; freeing the command
    // doesn't free what it points to.
    command->user = user;
    List_AddTail(&command->node, commands);
}

void Console_AddCommand(const char* name, const char* usage, const char* help, ConsoleCommandHandler handler,
                        void* user) {
    Console_AddTo(&Console_GetCurrentTable()->commands, name, usage, help, handler, user);
}

void Console_AddGlobalCommand(const char* name, const char* usage, const char* help, ConsoleCommandHandler handler,
                              void* user) {
    Console_AddTo(Console_GetGlobalCommands(), name, usage, help, handler, user);
}

// Exact, case-sensitive match, first hit wins. Adding does not check for duplicates and appends at
// the tail, so of two commands with one name the older is found, and removing it uncovers the
// newer.
ConsoleCommand* Console_FindCommand(const char* name, ListHeader* commands) {
    if (name == nullptr || commands == nullptr) {
        return nullptr;
    }
    LIST_FOREACH(node, commands) {
        ConsoleCommand* command = reinterpret_cast<ConsoleCommand*>(node);
        if (std::strcmp(command->name, name) == 0) {
            return command;
        }
    }
    return nullptr;
}

static void Console_RemoveFrom(ListHeader* commands, const char* name) {
    ConsoleCommand* command = Console_FindCommand(name, commands);
    if (command != nullptr) {
        List_Remove(&command->node);
        Mem_Free(command);
    }
}

void Console_RemoveCommand(const char* name) {
    // Looks the table up instead of calling Console_GetCurrentTable, so that removing from a
    // console without commands does not create a table.
    ConsoleCommandTable* table = Console_FindCommandTable(DebugConsole_GetCurrentID());
    if (table != nullptr) {
        Console_RemoveFrom(&table->commands, name);
    }
}

void Console_RemoveGlobalCommand(const char* name) {
    if (console_ready) {
        Console_RemoveFrom(&console_globalCommands, name);
    }
}

void Console_SetEcho(int flag) { Console_GetCurrentTable()->echo = flag; }
void Console_SetLocalOnly(int flag) { Console_GetCurrentTable()->localOnly = flag; }

/*
Console_Tokenize: splits a copy of the line at blanks outside double quotes;
a token that begins and ends with a double quote loses both. The result is
one block holding the argument pointers followed by their texts.
*/
void Console_Tokenize(const char* line, int* argc, char*** argv) {
    *argc = 0;
    *argv = nullptr;
    if (line == nullptr) {
        return;
    }
    size_t length = std::strlen(line);
    char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(copy, line, length + 1);
    // First pass: count the tokens and their bytes.
    int count = 0;
    size_t bytes = 0;
    for (char* token = Text_TokenizeQuoted(copy, " \r\t\n"); token != nullptr;
         token = Text_TokenizeQuoted(nullptr, " \r\t\n")) {
        if (token[0] == '\0') {
            continue;  // separators in a row or at the start give empty tokens
        }
        count++;
        // Counts the quotes too, so the total is an upper bound. For say "a b" the tokens take 4
        // and 6 bytes, 10 in all, while the second pass writes only 4 and 4.
        bytes += std::strlen(token) + 1;
    }
    if (count == 0) {
        Mem_Free(copy);
        return;
    }
    // One extra pointer slot holds the closing null. Since the texts share the block, a single
    // Mem_Free of the vector releases everything.
    char** vector = static_cast<char**>(Mem_Alloc(alignof(char*), sizeof(char*) * static_cast<size_t>(count + 1) + bytes));
    char* text = reinterpret_cast<char*>(vector + count + 1);
    // Tokenizing cuts up the buffer, so the second pass needs a fresh copy of the line.
    std::memcpy(copy, line, length + 1);
    int n = 0;
    for (char* token = Text_TokenizeQuoted(copy, " \r\t\n"); token != nullptr && n < count;
         token = Text_TokenizeQuoted(nullptr, " \r\t\n")) {
        size_t size = std::strlen(token);
        if (size == 0) {
            continue;
        }
        const char* from = token;
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        // A token of just two quotes becomes an empty argument and is kept, unlike the empty
        // tokens skipped above.
        if (size >= 2 && token[0] == '"' && token[size - 1] == '"') {
            from++;
            size -= 2;
        }
        std::memcpy(text, from, size);
        text[size] = '\0';
        vector[n++] = text;
        text += size + 1;
    }
    vector[n] = nullptr;
    Mem_Free(copy);
    *argc = n;
    *argv = vector;
}

// With a name, shows that command's usage and help, the console's own commands before the global
// ones. Without a name, or with an unknown one, it falls through to the list of names.
void Console_PrintHelp(int argc, char** argv) {
    ConsoleCommandTable* table = Console_GetCurrentTable();
    if (argc >= 2) {
        ConsoleCommand* command = Console_FindCommand(argv[1], &table->commands);
        if (command == nullptr) {
            command = Console_FindCommand(argv[1], Console_GetGlobalCommands());
        }
        if (command != nullptr) {
            DebugConsole_Printf("\nUsage:\n\n%s %s\n", command->name, command->usage);
            if (command->help[0] != '\0') {
                DebugConsole_Print("\n");
                DebugConsole_Print(command->help);
                DebugConsole_Print("\n");
            }
            return;
        }
    }
    DebugConsole_Print("\nAvailable commands:\n");
    LIST_FOREACH(node, &table->commands) {
        DebugConsole_Printf("%s\n", reinterpret_cast<ConsoleCommand*>(node)->name);
    }
    LIST_FOREACH(node, Console_GetGlobalCommands()) {
        DebugConsole_Printf("%s\n", reinterpret_cast<ConsoleCommand*>(node)->name);
    }
    DebugConsole_Print("\nEnter ? <commandname> for info on a particular command.\n");
}

void Console_Execute(const char* line) {
    int argc = 0;
    char** argv = nullptr;
    Console_Tokenize(line, &argc, &argv);
    // Blank or null lines end here; argv is still null, so there is nothing to free.
    if (argc == 0) {
        return;
    }
    ConsoleCommandTable* table = Console_GetCurrentTable();
    ConsoleCommand* command = Console_FindCommand(argv[0], &table->commands);
    if (command == nullptr && !table->localOnly) {
        command = Console_FindCommand(argv[0], Console_GetGlobalCommands());
    }
    // Echoed before the handler runs, so that its output follows the line that caused it.
    if (table->echo) {
        DebugConsole_Print(line);
        DebugConsole_Print("\n");
    }
    // Tested ahead of the command found, so a registered command named ? would not run.
    if (std::strcmp(argv[0], "?") == 0) {
        Console_PrintHelp(argc, argv);
    } else if (command != nullptr) {
        command->handler(argc, argv, command->user);
    } else {
        DebugConsole_Printf("Unknown command: '%s'", argv[0]);
        DebugConsole_Print("\n");
    }
    // The arguments live only until the handler returns; a handler that needs one later must copy
    // it.
    Mem_Free(argv);
}
