// Fuzz entry: compile a fuzzed pattern and match, search and substitute it
// over a fuzzed text; the same bytes also go through the wildcard converter.
// Input: pattern bytes, a zero byte, text bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/pattern.h"
#include "core/pc_error.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    tv::FatalGuard_InstallQuiet();
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(bytes, 0, size);
    size_t patternLength = split ? static_cast<size_t>(static_cast<const char*>(split) - bytes) : size;
    std::string pattern(bytes, patternLength);
    std::string text;
    if (patternLength < size) {
        text.assign(bytes + patternLength + 1, size - patternLength - 1);
        text = text.c_str();  // the matcher reads C texts
    }
    // Long texts only make the backtracking slower, not different.
    if (text.size() > 48) {
        text.resize(48);
    }
    try {
        static PatternProgram program;
        int length = 0;
        int captures = 0;
        int start = 0;
        char out[64];
        if (Pattern_Compile(pattern.c_str(), &program)) {
            Pattern_Match(&length, &captures, text.c_str(), program.states, program.classes, 1);
            if (Pattern_Match(&length, &captures, text.c_str(), program.states, program.classes, 0)) {
                if (length < 0 || static_cast<size_t>(length) > text.size() || captures < 0 ||
                    captures > PATTERN_MAX_CAPTURES) {
                    __builtin_trap();
                }
                for (int i = 0; i <= captures; i++) {
                    Pattern_GetCapture(sizeof(out), text.c_str(), i, out);
                }
                Pattern_Substitute(text.c_str(), out, sizeof(out), pattern.c_str());
            }
        }
        if (Pattern_SearchString(pattern.c_str(), text.c_str(), &start, &length, &captures, 0)) {
            if (start < 0 || static_cast<size_t>(start + length) > text.size()) {
                __builtin_trap();
            }
            Pattern_Substitute(text.c_str() + start, out, sizeof(out), "/0-/1-/8-/");
        }
        Pattern_MatchWildcard(pattern.c_str(), &length, &captures, text.c_str(), 1);
        char normalized[PATTERN_BUFFER_SIZE];
        Pattern_Normalize(normalized, sizeof(normalized), pattern.c_str());
    } catch (const tv::FatalCaught&) {
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
