// Command-line switches: each module scans the command line for its own
// switches by name. A switch is a case-insensitive prefix of a token and the
// rest of the token is its value.
#pragma once

#include <cstddef>

using CommandLineHandler = void (*)(const char* value);

constexpr size_t COMMANDLINE_BUFFER = 1024;

void CommandLine_ParseSwitch(const char* commandLine, const char* name, CommandLineHandler handler);
void CommandLine_ParseStoredSwitch(CommandLineHandler handler, const char* name);
// Copies the command line into a 1024-byte buffer: quotes toggle quoting and
// are dropped, blanks outside quotes become the separator 1. Cut to fit.
void CommandLine_Tokenise(const char* source, char* destination);

// A switch value as a decimal integer: an optional sign, then digits up to
// the first other character; 0 when there are none. Wraps in 32 bits.
int CommandLine_ParseInt(const char* value);

// The switches the window entry scans: `ServerDedicated` first, then
// `Window`, `WinInput`, `Track`, `Editor`, `Server`, `Port`, `IP`, `Player`,
// `Password` and `Zbias`, in this order, on the stored command line.
void CommandLine_ScanDedicatedSwitch();
void CommandLine_ScanStartSwitches();
