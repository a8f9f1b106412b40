// tessavoor-tool's command line: the checked number parsers, the commands'
// option tables as help and a bad command line show them, and the check of
// a command's arguments against its table before it starts.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/tool.h"

/*
Tool_ParseLong: a whole decimal number within its range, the whole text of an
argument; a word, a fraction, a sign or space before the digits or a number
past the range (however many digits) is refused rather than read as part of
itself or wrapped round.
*/
bool Tool_ParseLong(const char* text, long minimum, long maximum, long* out) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

bool Tool_ParseInt(const char* text, int minimum, int maximum, int* out) {
    long value = 0;
    if (!Tool_ParseLong(text, minimum, maximum, &value)) {
        return false;
    }
    *out = static_cast<int>(value);
    return true;
}

bool Tool_ParseSize(const char* text, int minimum, int maximum, int* width, int* height) {
    const char* cross = std::strchr(text, 'x');
    if (cross == nullptr || cross - text > 32) {
        return false;
    }
    const std::string first(text, static_cast<size_t>(cross - text));
    return Tool_ParseInt(first.c_str(), minimum, maximum, width) && Tool_ParseInt(cross + 1, minimum, maximum, height);
}

const ToolOption* Tool_FindOption(const ToolOption* options, const char* name) {
    for (const ToolOption* option = options; option != nullptr && option->name != nullptr; option++) {
        if (std::strcmp(option->name, name) == 0) {
            return option;
        }
    }
    return nullptr;
}

const ToolOption* Tool_OptionsOf(const char* name) {
    for (const ToolCommand* command = Tool_Commands(); command->name != nullptr; command++) {
        if (std::strcmp(command->name, name) == 0) {
            return command->options;
        }
    }
    return nullptr;
}

const ToolCommand* Tool_Find(const char* name) {
    for (const ToolCommand* command = Tool_Commands(); command->name != nullptr; command++) {
        if (std::strcmp(command->name, name) == 0) {
            return command;
        }
    }
    return nullptr;
}

// The options of a command's table, one a line with their values' form,
// after `indent` spaces: the lines help and a bad command line's usage show.
static void Tool_PrintOptions(FILE* out, const ToolCommand* command, int indent) {
    for (const ToolOption* option = command->options; option != nullptr && option->name != nullptr; option++) {
        std::fprintf(out, "%*s%s%s%s\n", indent, "", option->name, option->form[0] != 0 ? " " : "", option->form);
    }
}

/*
Tool_PrintCommandUsage: "usage: tessavoor-tool NAME SYNOPSIS", the synopsis
being the part of the row's usage text before its ": ", then the options of
the row's table: a bad command line shows what help shows of the command,
from the same row, so the two cannot drift apart.
*/
static void Tool_PrintCommandUsage(FILE* out, const ToolCommand* command) {
    const char* separator = std::strstr(command->usage, ": ");
    const int synopsis = separator != nullptr ? static_cast<int>(separator - command->usage) : 0;
    std::fprintf(out, "usage: tessavoor-tool %s%s%.*s\n", command->name, synopsis > 0 ? " " : "", synopsis,
                 command->usage);
    Tool_PrintOptions(out, command, 7);
}

int Tool_UsageError(const char* name, const char* problem) {
    const ToolCommand* command = Tool_Find(name);
    if (problem != nullptr) {
        std::fprintf(stderr, "tessavoor-tool %s: %s\n", name, problem);
    }
    if (command != nullptr) {
        Tool_PrintCommandUsage(stderr, command);
    }
    return 2;
}

int Tool_CheckOptions(const ToolCommand* command, int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            continue;  // an operand (a file, a switch of play)
        }
        const ToolOption* option = Tool_FindOption(command->options, argv[i]);
        if (option == nullptr) {
            std::fprintf(stderr, "tessavoor-tool %s: unknown option '%s'\n", command->name, argv[i]);
            Tool_PrintCommandUsage(stderr, command);
            return 2;
        }
        if (argc - 1 - i < option->values) {
            std::fprintf(stderr, "tessavoor-tool %s: %s needs a value (%s)\n", command->name, argv[i], option->form);
            Tool_PrintCommandUsage(stderr, command);
            return 2;
        }
        i += option->values;
    }
    return 0;
}

/*
Tool_Usage: the commands with what each does, and under each the options of
its table with their values' forms: help is made from the same tables the
arguments are checked against, so it names every option a command reads.
With a command name, that command alone.
*/
void Tool_Usage(FILE* out, const char* only) {
    std::fprintf(out, "usage: tessavoor-tool COMMAND [ARGS...]\n\ncommands:\n");
    for (const ToolCommand* command = Tool_Commands(); command->name != nullptr; command++) {
        if (only != nullptr && std::strcmp(only, command->name) != 0) {
            continue;
        }
        std::fprintf(out, "  %-10s %s\n", command->name, command->usage);
        Tool_PrintOptions(out, command, 13);
    }
}

// Set by the tool's entry once it knows the command's start-up profile.
static bool tool_gameRegistered;

void Tool_SetGameRegistered(bool registered) { tool_gameRegistered = registered; }

bool Tool_GameRegistered() { return tool_gameRegistered; }
