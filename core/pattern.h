// Pattern matcher: a small backtracking matcher for regular patterns and
// file-name wildcards, with captures and substitution.
//
// Syntax: a byte matches itself; '.' any byte; '/' escapes the next byte;
// '[...]' a class ('~' first inverts, "a-z" ranges, '\n' '\r' '\t' and '/'
// escapes); '(...)' a group; '*' '?' '+' after a byte, class or group; '^' the
// start of the attempt; '$' the end of the text; '{...}' a capture.
//
// Patterns compile into a state table and a set of class tables that the
// caller owns; the matcher's working storage and the captures of the last
// successful match are shared, so one match runs at a time.
#pragma once

#include <cstddef>
#include <cstdint>

struct PatternState {
    int32_t parentGroup;  // group opens and closes: the enclosing group, -1 at top level
    int32_t group;        // group opens and closes: the group number
    int32_t opcode;       // PATTERN_OP_* with PATTERN_FLAG_* or-ed in
    int32_t next;         // the state after a success
    int32_t alternative;  // the state after a failure, -1 for none
};

// Opcodes: 0 to 255 are literal bytes.
constexpr int32_t PATTERN_OP_END = 256;
constexpr int32_t PATTERN_OP_CAPTURE_START = 0x400;
constexpr int32_t PATTERN_OP_CAPTURE_END = 0x800;
constexpr int32_t PATTERN_OP_CLASS = 0x1000;  // plus the class table index
constexpr int32_t PATTERN_OP_START = 0x2000;
constexpr int32_t PATTERN_OP_EOL = 0x4000;
constexpr int32_t PATTERN_OP_GROUP_OPEN = 0x8000;
constexpr int32_t PATTERN_OP_GROUP_CLOSE = 0x10000;
// Flags.
constexpr int32_t PATTERN_FLAG_REPEAT = 0x200;
constexpr int32_t PATTERN_FLAG_SKIPPABLE_GROUP = 0x20000;
constexpr int32_t PATTERN_FLAG_OPTIONAL = 0x40000;

// Fixed limits.
constexpr int PATTERN_MAX_STATES = 512;
constexpr int PATTERN_MAX_CLASSES = 32;
constexpr size_t PATTERN_BUFFER_SIZE = 512;  // an expanded pattern or converted wildcard, with its terminator
constexpr int PATTERN_STACK_SIZE = 512;
constexpr int PATTERN_MAX_CAPTURES = 9;
// Step budgets, so that a pattern with nested repetitions cannot hang the
// program on a long text. A match may take PATTERN_MAX_STEPS steps plus
// PATTERN_STEPS_PER_BYTE per byte of its text: a greedy star over single
// bytes costs about three steps per byte, so runs of any length the matcher
// accepts still match. A search gets the same budget for the whole text,
// shared by its start positions, and no start position more than a match
// from there would get, so that a start that fails cheaply (the usual case)
// leaves the budget to the positions after it.
constexpr int64_t PATTERN_MAX_STEPS = int64_t{1} << 24;
constexpr int64_t PATTERN_STEPS_PER_BYTE = 64;

using PatternClassTable = uint8_t[256];

// A compiled pattern as long-lived owners keep it.
struct PatternProgram {
    PatternState states[PATTERN_MAX_STATES];
    PatternClassTable classes[PATTERN_MAX_CLASSES];
};

// Checks the pattern and writes its expanded form ('+' rewritten) into a
// destination of `size` bytes. 1, or 0 for a malformed or too long pattern.
int Pattern_Normalize(char* destination, size_t size, const char* pattern);
// Writes the anchored pattern for a wildcard ('*' any run, '?' any byte).
// 1, or 0 when the result does not fit or the wildcard ends with a lone escape.
int Pattern_FromWildcard(const char* wildcard, char* destination, size_t size);
// Normalises and compiles. 1, or 0 for a malformed pattern.
int Pattern_Compile(const char* pattern, PatternState* states, PatternClassTable* classes);
int Pattern_Compile(const char* pattern, PatternProgram* program);

// 1 when the pattern matches a prefix of the text; the length of the prefix
// (-1 on failure) and the number of captures (0 on failure). Outputs may be NULL.
int Pattern_Match(int* outLength, int* outCaptureCount, const char* text, const PatternState* states,
                  const PatternClassTable* classes, int ignoreCase);
// 1 when some position of the text starts a match: the first one's start and length.
int Pattern_Search(const char* text, int* outStart, int* outLength, int* outCaptureCount,
                   const PatternState* states, const PatternClassTable* classes, int ignoreCase);

// Compile into the shared match slot and match; 0 when the pattern does not compile.
int Pattern_MatchString(const char* pattern, int* outLength, int* outCaptureCount, const char* text, int ignoreCase);
int Pattern_MatchWildcard(const char* wildcard, int* outLength, int* outCaptureCount, const char* text,
                          int ignoreCase);
// Compile into the shared search slot and search.
int Pattern_SearchString(const char* pattern, const char* text, int* outStart, int* outLength,
                         int* outCaptureCount, int ignoreCase);
int Pattern_SearchWildcard(const char* wildcard, const char* text, int* outStart, int* outLength,
                           int* outCaptureCount, int ignoreCase);

// Copies capture `index` of the last match (at most size - 1 bytes and a
// terminator). `text` is the text the matcher was given (for a search, the
// text from the match's start). 1 when the capture exists.
int Pattern_GetCapture(size_t size, const char* text, int index, char* destination);
// Writes the template with "/0" to "/9" replaced by the last match's captures.
void Pattern_Substitute(const char* text, char* destination, size_t size, const char* templ);
