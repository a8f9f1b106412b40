// Command-line switch scanner.
#include "core/commandline.h"

#include <cstdint>
#include <cstring>

#include "core/app.h"

// Turns the program's command line into settings: the line is split into tokens, each token is
// compared with a switch name, and the text after the name goes to a handler that stores it
// through the App setters. The stored-switch scans read the line from the application record, so
// it must be set there before they run. Each scan works on its own tokenised copy, leaving the
// stored line unchanged. The destination must hold COMMANDLINE_BUFFER bytes, since all of them are
// cleared first, which also supplies the terminator.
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
            // Quotes are dropped and only toggle the state, so Player"A B" becomes the single
            // token PlayerA B.
            quoted = !quoted;
        } else if (*p == ' ' && !quoted) {
            destination[out++] = '\x01';
        } else {
            destination[out++] = *p;
        }
    }
}

// Folds ASCII letters only, so matching does not depend on the locale.
static char CommandLine_Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Matches by prefix, ignoring case: with the name Port, the token port2302 hands "2302" to the
// handler. Comparison starts at the token's first character, so a leading dash would prevent a
// match. Repeated switches call the handler once each, left to right.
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
        // The token is terminated in place so the handler sees only its own value; the separator
        // is put back afterwards so the scan can go on.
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
                // The value points into the local buffer, so a handler that keeps the text must
                // copy it.
                handler(token + nameLength);
            }
        }
        *p = saved;
    }
}

void CommandLine_ParseStoredSwitch(CommandLineHandler handler, const char* name) {
    CommandLine_ParseSwitch(App_GetCommandLine(), name, handler);
}

int CommandLine_ParseInt(const char* value) {
    if (value == nullptr) {
        return 0;
    }
    bool negative = false;
    if (*value == '-' || *value == '+') {
        negative = (*value == '-');
        value++;
    }
    // Unsigned arithmetic lets too many digits wrap instead of overflowing a signed integer:
    // 4294967297 gives 1. Parsing stops at the first non-digit, and no digits give 0.
    uint32_t result = 0;
    while (*value >= '0' && *value <= '9') {
        result = result * 10u + static_cast<uint32_t>(*value - '0');
        value++;
    }
    return static_cast<int>(negative ? 0u - result : result);
}

// ---------------------------------------------------------------------------
// The window entry's switches. Texts are stored with bounded copies that
// always terminate: overlong values are cut.

static void CommandLine_OnServerDedicated(const char* value) {
    App_SetDedicated(1);
    App_SetEditor(0);
}

static void CommandLine_OnWindow(const char* value) {
    App_SetFullscreen(0);
    App_SetGrabKeys(0);
}
static void CommandLine_OnWinInput(const char* value) { App_SetWindowInput(1); }
static void CommandLine_OnTrack(const char* value) { App_SetTrackNumber(CommandLine_ParseInt(value)); }
static void CommandLine_OnEditor(const char* value) { App_SetEditor(1); }

static void CommandLine_OnServer(const char* value) {
    App_SetListenServer(1);
}

static void CommandLine_OnPort(const char* value) {
    App_SetPort(CommandLine_ParseInt(value));
}

static void CommandLine_OnIP(const char* value) { App_SetServerAddress(value); }
static void CommandLine_OnPlayer(const char* value) { App_SetPlayerName(value); }
static void CommandLine_OnPassword(const char* value) { App_SetJoinPassword(value); }
// Only 2 selects mode 2; any other value, or none, selects 1.
static void CommandLine_OnZbias(const char* value) { App_SetDepthBiasMode(CommandLine_ParseInt(value) == 2 ? 2 : 1); }

void CommandLine_ScanDedicatedSwitch() { CommandLine_ParseStoredSwitch(CommandLine_OnServerDedicated, "ServerDedicated"); }

void CommandLine_ScanStartSwitches() {
    static constexpr struct {
        const char* name;
        CommandLineHandler handler;
    } switches[] = {
        {"Window", CommandLine_OnWindow},     {"WinInput", CommandLine_OnWinInput}, {"Track", CommandLine_OnTrack},
        {"Editor", CommandLine_OnEditor},     {"Server", CommandLine_OnServer},     {"Port", CommandLine_OnPort},
        {"IP", CommandLine_OnIP},             {"Player", CommandLine_OnPlayer},     {"Password", CommandLine_OnPassword},
        {"Zbias", CommandLine_OnZbias},
    };
    // Handlers run in table order, whatever the order of different switches on the line.
    for (const auto& entry : switches) {
        CommandLine_ParseStoredSwitch(entry.handler, entry.name);
    }
}
