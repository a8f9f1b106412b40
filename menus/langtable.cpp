// Language text tables: the reader of the "key = text" sources (format in
// langtable.h).
#include "menus/langtable.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <strings.h>

// A table is read in one pass over a memory buffer: each line is cut out, trimmed, split at its
// first '=', its key checked and its text turned from UTF-8 into Latin-1 bytes. A bad line adds a
// message and reading goes on, so one call reports problems from the whole file. Good lines are
// stored even when others fail, so the entries count as a complete table only if the result is
// true. The language names are a separate lookup by index or name.
static const char* const langtable_names[LANGTABLE_LANGUAGES] = {"ENGLISH", "USA",     "GERMAN",
                                                                  "FRENCH",  "SPANISH", "ITALIAN"};

// Null for an index out of range, unlike Language_GetName in language.cpp, which gives an empty
// string. Both tables list the languages in the same order, so an index means the same in either.
const char* LangTable_LanguageName(int index) {
    return index >= 0 && index < LANGTABLE_LANGUAGES ? langtable_names[index] : nullptr;
}

// The null test sits in the loop condition, so a null name skips the loop and gives -1.
int LangTable_FindLanguage(const char* name) {
    for (int i = 0; name != nullptr && i < LANGTABLE_LANGUAGES; i++) {
        if (strcasecmp(name, langtable_names[i]) == 0) {
            return i;
        }
    }
    return -1;
}

namespace {

// One line being read: where it is, for the messages.
struct LangLine {
    // Borrowed from the caller of LangTable_Parse, which supplies a substitute when it is null.
    const char* fileName;
    // Counts from 1 once the first line is being read.
    int number;
    // The caller's list; going through a pointer lets the const Error method append to it.
    std::vector<std::string>* errors;

    void Error(const std::string& what) const {
        char prefix[64];
        std::snprintf(prefix, sizeof(prefix), ":%d: ", number);
        errors->push_back(std::string(fileName) + prefix + what);
    }
};

// Carriage returns are left out on purpose of trimming: the parser removes the one at a line's
// end, and any other is reported as a control character.
bool LangTable_IsBlank(char c) { return c == ' ' || c == '\t'; }

// Moves both ends inward until they meet a non-blank; an all-blank text makes them meet and gives
// an empty string.
std::string LangTable_Trim(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && LangTable_IsBlank(text[start])) {
        start++;
    }
    while (end > start && LangTable_IsBlank(text[end - 1])) {
        end--;
    }
    return text.substr(start, end - start);
}

/*
LangTable_DecodeUtf8: the code point of the UTF-8 sequence at text[*at],
moving *at past it; -1 for a malformed sequence (a stray continuation byte,
a cut sequence, an overlong form or a surrogate), which is skipped a byte.
*/
long LangTable_DecodeUtf8(const std::string& text, size_t* at) {
    unsigned char first = static_cast<unsigned char>(text[*at]);
    // The leading bits give the sequence length: 0xC3 starts two bytes. A continuation byte
    // (10xxxxxx) or a byte from 0xF8 up gives 0. The size test that follows keeps the loop from
    // reading past the end.
    int length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || *at + static_cast<size_t>(length) > text.size()) {
        (*at)++;
        return -1;
    }
    // Masks off the length bits, leaving five payload bits for length 2. For C3 A9 this is 3, and
    // the loop makes it (3 << 6) | 0x29 = 0xE9.
    long code = length == 1 ? first : first & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        unsigned char next = static_cast<unsigned char>(text[*at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            (*at)++;
            return -1;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by length. C0 AF decodes to 0x2F, below
    // 0x80, and is refused as overlong.
    static const long smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        (*at)++;
        return -1;
    }
    *at += static_cast<size_t>(length);
    return code;
}

int LangTable_HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/*
LangTable_DecodeText: the text of an entry as Latin-1 bytes, escapes
resolved; false (with the line's messages) when a character is outside
Latin-1, a sequence is not UTF-8, an escape is unknown or a control
character other than a tab stands in the text.
*/
bool LangTable_DecodeText(const std::string& raw, const LangLine& line, std::string* out) {
    // Some faults only clear this flag, so that one line can report several of them; broken UTF-8,
    // a trailing backslash and a bad \x end the line at once.
    bool good = true;
    size_t at = 0;
    while (at < raw.size()) {
        // Kept because the decoder moves the position even on failure. The reported column counts
        // bytes within the trimmed text, not within the file's line.
        size_t start = at;
        long code = LangTable_DecodeUtf8(raw, &at);
        if (code < 0) {
            char text[64];
            std::snprintf(text, sizeof(text), "text is not UTF-8 (byte 0x%02X at column %zu)",
                          static_cast<unsigned char>(raw[start]), start + 1);
            line.Error(text);
            return false;
        }
        if (code > 0xFF) {
            char text[96];
            std::snprintf(text, sizeof(text), "character U+%04lX is not in Latin-1 (the fonts' 256 codes)", code);
            line.Error(text);
            good = false;
            continue;
        }
        // Codes 0x80 to 0x9F pass this test, since they are single Latin-1 codes.
        if ((code < 0x20 && code != '\t') || code == 0x7F) {
            char text[64];
            std::snprintf(text, sizeof(text), "control character 0x%02lX in the text", code);
            line.Error(text);
            good = false;
            continue;
        }
        if (code != '\\') {
            out->push_back(static_cast<char>(code));
            continue;
        }
        if (at >= raw.size()) {
            line.Error("a backslash ends the text (write \\\\ for a backslash)");
            return false;
        }
        char escape = raw[at++];
        switch (escape) {
            case 'n': out->push_back('\n'); break;
            case 't': out->push_back('\t'); break;
            case 's': out->push_back(' '); break;
            case '\\': out->push_back('\\'); break;
            case 'x': {
                int high = at < raw.size() ? LangTable_HexDigit(raw[at]) : -1;
                int low = at + 1 < raw.size() ? LangTable_HexDigit(raw[at + 1]) : -1;
                // Zero is refused because texts are read as C strings, and it would cut the text
                // short. \xE9 gives 14 * 16 + 9 = 233; this path skips the control character test,
                // so \x07 is accepted.
                if (high < 0 || low < 0 || high * 16 + low == 0) {
                    line.Error("\\x needs two hexadecimal digits giving 01 to FF");
                    return false;
                }
                out->push_back(static_cast<char>(high * 16 + low));
                at += 2;
                break;
            }
            default: {
                std::string shown(1, escape);
                // Shows an unprintable byte as hexadecimal so that the message itself stays
                // readable.
                if (static_cast<unsigned char>(escape) < 0x20 || static_cast<unsigned char>(escape) >= 0x7F) {
                    char code_text[8];
                    std::snprintf(code_text, sizeof(code_text), "0x%02X", static_cast<unsigned char>(escape));
                    shown = code_text;
                }
                line.Error("unknown escape \\" + shown + " (\\n \\t \\s \\\\ \\xHH)");
                good = false;
                break;
            }
        }
    }
    return good;
}

/*
LangTable_CheckKeyPath: a key is the last part of a resource name, so it
must name itself there: no '\\' or ':' (the file layer reads them as a
separator and a device), and no empty, "." or ".." part between its '/'s.
Returns what is wrong, or an empty text.
*/
std::string LangTable_CheckKeyPath(const std::string& key) {
    if (key.find('\\') != std::string::npos || key.find(':') != std::string::npos) {
        return "holds '\\' or ':', which resource names do not keep";
    }
    // Each pass tests one part. "a/" leaves start at the key's size, where substr gives an empty
    // part, so a trailing slash is refused, as are a leading and a doubled one.
    size_t start = 0;
    while (true) {
        size_t slash = key.find('/', start);
        std::string part = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return "has an empty, '.' or '..' part between '/'s";
        }
        if (slash == std::string::npos) {
            return std::string();
        }
        start = slash + 1;
    }
}

// Used only to compare keys; the entry keeps the spelling from the file.
std::string LangTable_Upper(const std::string& key) {
    std::string upper = key;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

}  // namespace

bool LangTable_Parse(const char* data, size_t size, const char* fileName, std::vector<LangTableEntry>* entries,
                     std::vector<std::string>* errors) {
    // The list may already hold messages from earlier tables, so success is judged by whether it
    // grew.
    size_t errorsBefore = errors->size();
    std::map<std::string, int> seen;
    size_t at = 0;
    if (size >= 3 && static_cast<unsigned char>(data[0]) == 0xEF && static_cast<unsigned char>(data[1]) == 0xBB &&
        static_cast<unsigned char>(data[2]) == 0xBF) {
        at = 3;
    }
    LangLine line{fileName != nullptr ? fileName : "(table)", 0, errors};
    while (at < size) {
        // Counted before any test can skip the line, so blank lines and comments keep the numbers
        // true to the file.
        line.number++;
        size_t end = at;
        while (end < size && data[end] != '\n') {
            end++;
        }
        std::string text(data + at, end - at);
        // Moved on before the checks, because their continue statements would otherwise read the
        // same line forever. A last line without a line feed puts this past size, which ends the
        // loop.
        at = end + 1;
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
        if (text.find('\0') != std::string::npos) {
            line.Error("NUL byte in the line");
            continue;
        }
        std::string trimmed = LangTable_Trim(text);
        if (trimmed.empty() || trimmed[0] == '#') {
            continue;
        }
        // Only the first '=' splits, so "a = b = c" gives the key "a" and the text "b = c".
        size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            line.Error("expected 'key = text'");
            continue;
        }
        std::string key = LangTable_Trim(trimmed.substr(0, equals));
        if (key.empty()) {
            line.Error("empty key before '='");
            continue;
        }
        if (key.size() > LANGTABLE_KEY_MAX) {
            line.Error("key longer than 255 characters");
            continue;
        }
        bool printable = true;
        for (char c : key) {
            // The cast matters where char is signed: bytes from 0x80 up would otherwise be
            // negative.
            printable = printable && static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
        }
        if (!printable) {
            line.Error("key '" + std::string(key.size() > 40 ? key.substr(0, 40) + "..." : key) +
                       "' holds a character outside printable ASCII");
            continue;
        }
        std::string badPath = LangTable_CheckKeyPath(key);
        if (!badPath.empty()) {
            line.Error("key '" + key + "' " + badPath);
            continue;
        }
        LangTableEntry entry{key, std::string(), line.number};
        if (!LangTable_DecodeText(LangTable_Trim(trimmed.substr(equals + 1)), line, &entry.text)) {
            continue;
        }
        // The key is claimed only after its text decoded, so a line with bad text does not turn a
        // later good one into a duplicate. emplace keeps the existing value, so a third use still
        // points to the first line.
        auto inserted = seen.emplace(LangTable_Upper(key), line.number);
        if (!inserted.second) {
            char first[48];
            std::snprintf(first, sizeof(first), " (first at line %d)", inserted.first->second);
            line.Error("duplicate key '" + key + "'" + first);
            continue;
        }
        entries->push_back(std::move(entry));
    }
    return errors->size() == errorsBefore;
}
