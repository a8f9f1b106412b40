// Fuzz entry: Language_FormatText over any text and inserted words, and
// lookups of any key: the result always ends inside the caller's buffer,
// is never longer than the markers allow, and a missing key gives the same
// pointer each time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/resource.h"
#include "fuzz_live.h"
#include "fuzz_options_support.h"
#include "menus/language.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzzoptions::Start();
    // The input: key, first, second and suffix texts separated by zero bytes,
    // then one byte of buffer size.
    std::string parts[4];
    size_t part = 0;
    size_t i = 0;
    for (; i < size && part < 4; i++) {
        if (data[i] == 0) {
            part++;
        } else {
            parts[part] += static_cast<char>(data[i]);
        }
    }
    int bufferSize = i < size ? 1 + data[i] % 200 : 64;
    const char* suffix = (size > 0 && data[size - 1] & 1) ? parts[3].c_str() : nullptr;
    char out[256];
    std::memset(out, 'Z', sizeof(out));
    Language_FormatText(parts[0].c_str(), out, bufferSize, parts[1].c_str(), parts[2].c_str(), suffix);
    size_t length = std::strlen(out);
    if (length >= static_cast<size_t>(bufferSize) || out[bufferSize] != 'Z') {
        __builtin_trap();
    }
    const char* first = Language_GetText(parts[0].c_str());
    if (first == nullptr || Language_GetText(parts[0].c_str()) != first || std::strlen(first) > LANGUAGE_KEY_MAX) {
        __builtin_trap();
    }
    // The missing-text cache keeps one entry per missing key for the whole
    // run by design; each input starts from an empty one.
    Language_Shutdown();
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
