// Text utilities and dates.
#include "core/text.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Every byte's value as a hexadecimal digit (-1 for a byte that is none)
// and the kinds of token it may continue, looked up once a byte where
// words and long numbers are read.
constexpr uint8_t TEXT_CLASS_HEX = 1;    // a hexadecimal digit
constexpr uint8_t TEXT_CLASS_IDENT = 2;  // a letter, digit, '_' or '.'
struct TextByteTable {
    int8_t value[256];
    uint8_t classes[256];
};

static constexpr TextByteTable Text_MakeByteTable() {
    TextByteTable table{};
    for (int c = 0; c < 256; c++) {
        table.value[c] = -1;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        table.classes[c] = (letter || digit || c == '_' || c == '.') ? TEXT_CLASS_IDENT : 0;
    }
    for (int d = 0; d < 10; d++) {
        table.value['0' + d] = static_cast<int8_t>(d);
        table.classes['0' + d] |= TEXT_CLASS_HEX;
    }
    for (int d = 0; d < 6; d++) {
        table.value['a' + d] = static_cast<int8_t>(10 + d);
        table.value['A' + d] = static_cast<int8_t>(10 + d);
        table.classes['a' + d] |= TEXT_CLASS_HEX;
        table.classes['A' + d] |= TEXT_CLASS_HEX;
    }
    return table;
}

static constexpr TextByteTable text_bytes = Text_MakeByteTable();

static int Text_HexValue(char c) { return text_bytes.value[static_cast<unsigned char>(c)]; }

static bool Text_IsDigit(char c) { return c >= '0' && c <= '9'; }

static bool Text_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/*
==================
Text_TokenizeQuoted

The scan position and the last token start live here between calls, so only
one tokenization runs at a time.
==================
*/
static char* text_tokenPosition = nullptr;
static char* text_tokenStart = nullptr;

char* Text_TokenizeQuoted(char* text, const char* separators) {
    if (text != nullptr) {
        text_tokenPosition = text;
    }
    // A NULL text before any tokenization has nothing to continue.
    if (text_tokenPosition == nullptr) {
        return nullptr;
    }
    if (separators == nullptr) {
        separators = "";
    }
    char* p = text_tokenPosition;
    text_tokenStart = p;
    bool inQuotes = false;
    for (; *p != '\0'; p++) {
        if (*p == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (inQuotes || std::strchr(separators, *p) == nullptr) {
            continue;
        }
        *p++ = '\0';
        // One pass over the separator list, each taken in order, skips a
        // following separator byte.
        for (const char* s = separators; *s != '\0' && *p != '\0'; s++) {
            if (*p == *s) {
                p++;
            }
        }
        text_tokenPosition = p;
        return text_tokenStart;
    }
    text_tokenPosition = p;
    return (p == text_tokenStart) ? nullptr : text_tokenStart;
}

/*
==================
Text_ReadToken
==================
*/
int Text_ReadToken(const char* source, char* destination, const char** next, size_t capacity, int unescape) {
    if (capacity == 0 || source == nullptr || destination == nullptr) {
        return 0;
    }
    destination[0] = '\0';
    const char* p = source;
    while (Text_IsBlank(*p)) {
        p++;
    }
    size_t length = 0;
    // Appends one byte; false when the byte and the terminator do not fit.
    auto put = [&](char c) {
        if (length + 1 >= capacity) {
            return false;
        }
        destination[length++] = c;
        return true;
    };
    // Appends the run of bytes at p of a class (measured first, one table
    // look a byte, then copied at once); false, as put would give at the
    // first byte past the room, when the run does not fit.
    auto putRun = [&](uint8_t kind) {
        size_t n = 0;
        while ((text_bytes.classes[static_cast<unsigned char>(p[n])] & kind) != 0) {
            n++;
        }
        if (length + n >= capacity && n > 0) {
            return false;
        }
        std::memcpy(destination + length, p, n);
        length += n;
        p += n;
        return true;
    };
    auto fail = [&]() {
        destination[0] = '\0';
        return 0;
    };

    if (*p == '"') {
        if (!unescape && !put('"')) return fail();
        p++;
        for (;;) {
            char c = *p;
            if (c == '\0') {
                return fail();  // the string is not closed
            }
            if (c == '"') {
                p++;
                if (!unescape && !put('"')) return fail();
                break;
            }
            if (c != '\\') {
                if (!put(c)) return fail();
                p++;
                continue;
            }
            // An escape: the backslash and the byte after it.
            char e = p[1];
            if (e == '\0') {
                return fail();
            }
            if (!unescape) {
                if (!put('\\') || !put(e)) return fail();
                p += 2;
                continue;
            }
            if ((e == 'x' || e == 'X') && Text_HexValue(p[2]) >= 0 && Text_HexValue(p[3]) >= 0) {
                if (!put(static_cast<char>(Text_HexValue(p[2]) * 16 + Text_HexValue(p[3])))) return fail();
                p += 4;
                continue;
            }
            char decoded = e;
            switch (e) {
                case 'b': decoded = '\b'; break;
                case 'n': decoded = '\n'; break;
                case 'r': decoded = '\r'; break;
                case 't': decoded = '\t'; break;
                default: break;
            }
            if (!put(decoded)) return fail();
            p += 2;
        }
        destination[length] = '\0';
        if (next != nullptr) *next = p;
        return 1;
    }

    if (*p == '$' || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) {
        int prefix = (*p == '$') ? 1 : 2;
        for (int i = 0; i < prefix; i++) {
            if (!put(*p++)) return fail();
        }
        if (!putRun(TEXT_CLASS_HEX)) return fail();
    } else if (Text_IsDigit(*p)) {
        bool exponent = false;
        bool point = false;
        for (;;) {
            char c = *p;
            if (Text_IsDigit(c)) {
                if (!put(c)) return fail();
                p++;
            } else if (c == '.' && !point && !exponent && Text_IsDigit(p[1])) {
                // One point, taken only between digits.
                point = true;
                if (!put(c)) return fail();
                p++;
            } else if ((c == 'e' || c == 'E') && !exponent) {
                exponent = true;
                if (!put(c)) return fail();
                p++;
                if (*p == '+' || *p == '-') {
                    if (!put(*p++)) return fail();
                }
            } else {
                break;
            }
        }
    } else {
        if (!putRun(TEXT_CLASS_IDENT)) return fail();
    }
    if (length == 0) {
        return fail();
    }
    destination[length] = '\0';
    if (next != nullptr) *next = p;
    return 1;
}

/*
==================
Text_ParseNumber

Values wrap in 32 bits rather than overflow.
==================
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
        while (Text_IsDigit(*p)) {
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

/*
==================
Text_ParseReal

Only decimal notation: the extent is scanned here so that "inf", "nan" and
hexadecimal floats, which the library converters accept, stay no number.
==================
*/
double Text_ParseReal(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    const char* p = text;
    while (Text_IsBlank(*p)) {
        p++;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        p++;
    }
    const char* start = p;
    int digits = 0;
    while (Text_IsDigit(*p)) {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (Text_IsDigit(*p)) {
            p++;
            digits++;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (Text_IsDigit(*q)) {
            while (Text_IsDigit(*q)) q++;
            p = q;
        }
    }
    double value = 0.0;
    std::from_chars_result result = std::from_chars(start, p, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow and underflow.
        value = std::strtod(start, nullptr);
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

char* Text_ToUpper(char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    for (char* p = text; *p != '\0'; p++) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    return text;
}

int Text_ReplaceChar(char* text, char from, char to) {
    if (text == nullptr) {
        return 0;
    }
    int count = 0;
    for (char* p = text; *p != '\0'; p++) {
        if (*p == from) {
            *p = to;
            count++;
        }
    }
    return count;
}

/*
==================
Text_CompareNatural

Runs of digits compare by value: leading zeros are skipped, a longer run is
the larger number, runs of equal length compare digit by digit. When the texts
differ only in leading zeros, the first run whose zeros differ decides and the
one with more zeros sorts after.
==================
*/
int Text_CompareNatural(const char* x, const char* y, int ignoreCase) {
    if (x == nullptr) x = "";
    if (y == nullptr) y = "";
    const unsigned char* a = reinterpret_cast<const unsigned char*>(x);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(y);
    int tieBreak = 0;
    while (*a != '\0') {
        if (*b == '\0') {
            return 1;
        }
        if (Text_IsDigit(static_cast<char>(*a)) && Text_IsDigit(static_cast<char>(*b))) {
            int zerosA = 0;
            int zerosB = 0;
            while (*a == '0') { a++; zerosA++; }
            while (*b == '0') { b++; zerosB++; }
            if (tieBreak == 0 && zerosA != zerosB) {
                tieBreak = zerosA - zerosB;
            }
            int lengthA = 0;
            int lengthB = 0;
            while (Text_IsDigit(static_cast<char>(a[lengthA]))) lengthA++;
            while (Text_IsDigit(static_cast<char>(b[lengthB]))) lengthB++;
            if (lengthA != lengthB) {
                return lengthA - lengthB;
            }
            for (int i = 0; i < lengthA; i++) {
                if (a[i] != b[i]) {
                    return a[i] - b[i];
                }
            }
            a += lengthA;
            b += lengthB;
            continue;
        }
        int ca = *a;
        int cb = *b;
        if (ignoreCase) {
            ca = std::toupper(ca);
            cb = std::toupper(cb);
        }
        if (ca != cb) {
            return ca - cb;
        }
        a++;
        b++;
    }
    if (*b != '\0') {
        return -1;
    }
    return tieBreak;
}

/*
==================
Date_Now
==================
*/
void Date_Now(DateTime* out) {
    if (out == nullptr) {
        return;
    }
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = static_cast<int32_t>(now.tv_nsec / 1000000);
}

// snprintf's result clamped to what was written.
static int Date_Written(int result, size_t size) {
    if (result < 0 || size == 0) {
        return 0;
    }
    if (static_cast<size_t>(result) >= size) {
        return static_cast<int>(size - 1);
    }
    return result;
}

int Date_FormatDate(char* buffer, size_t size, const DateTime* d) {
    return Date_Written(std::snprintf(buffer, size, "%04d-%02d-%02d", d->year, d->month, d->day), size);
}

int Date_FormatTime(char* buffer, size_t size, const DateTime* d) {
    return Date_Written(std::snprintf(buffer, size, "%02d-%02d-%02d", d->hour, d->minute, d->second), size);
}

int Date_FormatMillis(char* buffer, size_t size, const DateTime* d) {
    return Date_Written(std::snprintf(buffer, size, "%04d", d->millisecond), size);
}

int Date_Format(const DateTime* d, char* buffer, size_t size, int withDateAndTime, int withMillis) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    buffer[0] = '\0';
    if (!withDateAndTime) {
        return withMillis ? Date_FormatMillis(buffer, size, d) : 0;
    }
    int length = Date_FormatDate(buffer, size, d);
    length += Date_Written(std::snprintf(buffer + length, size - length, "-"), size - length);
    length += Date_FormatTime(buffer + length, size - length, d);
    if (withMillis) {
        length += Date_Written(std::snprintf(buffer + length, size - length, "-"), size - length);
        length += Date_FormatMillis(buffer + length, size - length, d);
    }
    return length;
}

/*
==================
Date_ScanFields

Reads up to `count` integers separated by single '-' in the manner of
sscanf("%d-%d-..."): blanks before a number are skipped, a sign is allowed,
and values wrap in 32 bits instead of overflowing. Returns the number read.
==================
*/
static int Date_ScanFields(const char* text, int32_t* fields, int count) {
    const char* p = text;
    for (int i = 0; i < count; i++) {
        if (i > 0) {
            if (*p != '-') return i;
            p++;
        }
        while (std::isspace(static_cast<unsigned char>(*p))) p++;
        bool negative = false;
        if (*p == '+' || *p == '-') {
            negative = (*p == '-');
            p++;
        }
        if (!Text_IsDigit(*p)) return i;
        uint32_t value = 0;
        while (Text_IsDigit(*p)) {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
            p++;
        }
        fields[i] = static_cast<int32_t>(negative ? 0u - value : value);
    }
    return count;
}

int Date_Parse(DateTime* d, const char* text) {
    Date_Now(d);
    d->millisecond = 0;
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    // Today's date at midnight unless the text says otherwise.
    int32_t v[7] = {d->year, d->month, d->day, 0, 0, 0, 0};
    int dashes = 0;
    for (const char* p = text; *p != '\0'; p++) {
        if (*p == '-') dashes++;
    }
    bool ok = false;
    if (dashes >= 5) {
        ok = Date_ScanFields(text, v, 7) >= 5;
    } else {
        int32_t lead = 0;
        if (Date_ScanFields(text, &lead, 1) == 1 && lead > 1999) {
            ok = Date_ScanFields(text, v, 3) == 3;
        } else {
            ok = Date_ScanFields(text, v + 3, 4) >= 3;
        }
    }
    if (!ok) {
        return 0;
    }
    d->year = v[0];
    d->month = v[1];
    d->day = v[2];
    d->hour = v[3];
    d->minute = v[4];
    d->second = v[5];
    d->millisecond = v[6];
    return 1;
}

int Date_Compare(const DateTime* a, const DateTime* b) {
    char textA[DATE_TEXT_SIZE];
    char textB[DATE_TEXT_SIZE];
    Date_Format(a, textA, sizeof(textA), 1, 1);
    Date_Format(b, textB, sizeof(textB), 1, 1);
    int order = std::strcmp(textB, textA);
    return (order > 0) ? 1 : (order < 0) ? -1 : 0;
}

int32_t Date_DayDifference(const DateTime* a, const DateTime* b) {
    int64_t days = (static_cast<int64_t>(b->month) - a->month) * 31 + (static_cast<int64_t>(b->year) - a->year) * 365 +
                   (static_cast<int64_t>(b->day) - a->day);
    return static_cast<int32_t>(days);
}

/*
==================
Text_QuoteString

A quoted segment is only opened when its quotes and one character fit, and
it is always closed: running out of room ends the text at a segment
boundary instead of leaving a lone backslash that would escape the closing
quote of the file's string.
==================
*/
static int Text_EscapeLength(char c) {
    return (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\\') ? 2 : 1;
}

int Text_QuoteString(char* output, int quote, int room, const char* text, int segmentLimit) {
    if (output == nullptr || room <= 0) {
        return 0;
    }
    if (text == nullptr) {
        text = "";
    }
    const int usable = room - 1;  // characters before the terminator
    if (!quote) {
        int n = 0;
        while (n < usable && text[n] != '\0') {
            output[n] = text[n];
            n++;
        }
        output[n] = '\0';
        return n;
    }
    if (text[0] == '\0') {
        if (room >= 3) {
            output[0] = '"';
            output[1] = '"';
            output[2] = '\0';
            return 2;
        }
        output[0] = '\0';
        return 0;
    }
    int pos = 0;
    const char* p = text;
    while (*p != '\0') {
        int separator = pos > 0 ? 1 : 0;
        // Blank, opening quote, the first character and the closing quote.
        if (pos + separator + 1 + Text_EscapeLength(*p) + 1 > usable) {
            break;
        }
        if (separator) {
            output[pos++] = ' ';
        }
        output[pos++] = '"';
        int segment = 1;
        while (*p != '\0') {
            char c = *p;
            int e = Text_EscapeLength(c);
            // Every segment takes at least one character, whatever the limit.
            if (segment > 1 && segment + e > segmentLimit) {
                break;
            }
            if (pos + e + 1 > usable) {
                break;
            }
            if (e == 2) {
                output[pos++] = '\\';
                switch (c) {
                    case '\t': output[pos++] = 't'; break;
                    case '\n': output[pos++] = 'n'; break;
                    case '\r': output[pos++] = 'r'; break;
                    default: output[pos++] = c; break;
                }
            } else {
                output[pos++] = c;
            }
            segment += e;
            p++;
        }
        output[pos++] = '"';
        if (*p != '\0' && pos + 1 + 1 + Text_EscapeLength(*p) + 1 > usable) {
            break;
        }
    }
    output[pos] = '\0';
    return pos;
}
