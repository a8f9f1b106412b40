// Text utilities.
#include "core/text.h"

#include <cctype>

static int Text_HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/*
Text_ParseNumber: "$ff" and "0xff" are hexadecimal; anything else is an
optionally signed decimal integer up to the first other character. Values
wrap in 32 bits rather than overflow.
*/
int32_t Text_ParseNumber(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    if (*p == '$') {
        p++;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    } else {
        bool negative = false;
        if (*p == '-' || *p == '+') {
            negative = (*p == '-');
            p++;
        }
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
            p++;
        }
        return static_cast<int32_t>(negative ? 0u - value : value);
    }
    uint32_t value = 0;
    for (int digit; (digit = Text_HexValue(*p)) >= 0; p++) {
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}
