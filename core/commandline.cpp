// Command-line switch scanner.
#include "core/commandline.h"

#include <cstring>

#include "core/app.h"

void CommandLine_Tokenise(const char* source, char* destination) {
    std::memset(destination, 0, COMMANDLINE_BUFFER);
    if (source == nullptr) {
        return;
    }
    bool quoted = false;
    size_t out = 0;
    // Keep the last byte for the terminator: overlong command lines are cut.
    for (const char* p = source; *p != '\0' && out < COMMANDLINE_BUFFER - 1; p++) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (*p == ' ' && !quoted) {
            destination[out++] = '\x01';
        } else {
            destination[out++] = *p;
        }
    }
}

static char CommandLine_Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void CommandLine_ParseSwitch(const char* commandLine, const char* name, CommandLineHandler handler) {
    char work[COMMANDLINE_BUFFER];
    CommandLine_Tokenise(commandLine, work);
    size_t nameLength = std::strlen(name);
    char* p = work;
    while (*p != '\0') {
        while (*p == '\x01' || *p == '\t') {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        char* token = p;
        while (*p != '\0' && *p != '\x01' && *p != '\t') {
            p++;
        }
        char saved = *p;
        *p = '\0';
        size_t tokenLength = static_cast<size_t>(p - token);
        if (tokenLength >= nameLength) {
            bool match = true;
            for (size_t i = 0; i < nameLength; i++) {
                if (CommandLine_Fold(token[i]) != CommandLine_Fold(name[i])) {
                    match = false;
                    break;
                }
            }
            if (match) {
                handler(token + nameLength);
            }
        }
        *p = saved;
    }
}

void CommandLine_ParseStoredSwitch(CommandLineHandler handler, const char* name) {
    CommandLine_ParseSwitch(App_GetCommandLine(), name, handler);
}
