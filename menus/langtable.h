// Language text tables: the "key = text" source files from which the
// language archives are made (tessavoor-tool makelang). One entry a line:
//
//   # a comment            (a line whose first non-blank character is '#')
//   Yes = Ja
//   menusystem/Mission Time = Missionszeit
//
// The file is UTF-8 (a byte-order mark at its start is skipped), lines end
// with LF or CR LF. The key is the text before the first '=', the text what
// follows it, both with blanks (spaces, tabs) trimmed at either end. A key
// is 1 to 255 printable ASCII characters other than '\' and ':', its parts
// between '/'s neither empty nor "." or "..", and appears once (compared
// without regard to case, as resource names are). The text may be empty; its
// characters must lie in Latin-1 (the fonts' 256 codes) and are stored as
// one byte each. Escapes in the text: \n line break, \t tab, \s space (a
// blank to keep at either end), \\ backslash, \xHH the byte HH (01 to FF).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t LANGTABLE_KEY_MAX = 255;

struct LangTableEntry {
    std::string key;
    std::string text;  // Latin-1 bytes, no terminating zero
    int line;
};

// Reads a table. Returns true with the entries in file order; false with
// one message per bad line in *errors, each "FILE:LINE: what is wrong".
bool LangTable_Parse(const char* data, size_t size, const char* fileName, std::vector<LangTableEntry>* entries,
                     std::vector<std::string>* errors);

// The six language names in index order (ENGLISH, USA, GERMAN, FRENCH,
// SPANISH, ITALIAN); the index of a name compared without case, or -1.
constexpr int LANGTABLE_LANGUAGES = 6;
const char* LangTable_LanguageName(int index);
int LangTable_FindLanguage(const char* name);
