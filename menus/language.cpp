// Language texts: lookups through "GLOBAL:" and the language's archives,
// the missing-text cache, text formatting and the LANGUAGE: alias.
#include "menus/language.h"

#include <cstring>
#include <strings.h>

#include "core/file.h"
#include "core/mem.h"
#include "core/resource.h"
#include "menus/config.h"

namespace {

constexpr char LANGUAGE_NAMES[LANGUAGE_COUNT][LANGUAGE_NAME_SIZE] = {"ENGLISH", "USA",     "GERMAN",
                                                                     "FRENCH",  "SPANISH", "ITALIAN"};

// One missing (language, key) pair: the resource name looked for and the key
// shown in its place. Entries never change and live until shutdown, so the
// text pointer handed out stays valid.
struct LanguageTextCacheEntry {
    LanguageTextCacheEntry* next;
    char path[LANGUAGE_NAME_BUFFER];
    char text[LANGUAGE_NAME_BUFFER];
};

LanguageTextCacheEntry* language_missing = nullptr;
int language_missingCount = 0;
bool language_aliasSet = false;

// Appends src to dst (a buffer of LANGUAGE_NAME_BUFFER) without passing its end.
void Language_Append(char* dst, const char* src) {
    size_t used = std::strlen(dst);
    while (*src != '\0' && used < LANGUAGE_NAME_BUFFER - 1) {
        dst[used++] = *src++;
    }
    dst[used] = '\0';
}

/*
Language_FindResourceText: a loaded text resource of the name, or NULL. A
lookup never opens a file. A resource whose bytes do not end in a zero is
not a text this module can hand out (its reader would run past it), so it
counts as missing.
*/
const char* Language_FindResourceText(const char* name) {
    ResourceNode* node = nullptr;
    if (!Resource_Find(name, &node) || node == nullptr || node->data == nullptr || node->size == 0) {
        return nullptr;
    }
    const char* text = static_cast<const char*>(node->data);
    if (text[node->size - 1] != '\0') {
        return nullptr;
    }
    node->used = 1;
    return text;
}

}  // namespace

const char* Language_GetName(int language) {
    return (language >= 0 && language < LANGUAGE_COUNT) ? LANGUAGE_NAMES[language] : "";
}

int Language_FindByName(const char* name) {
    for (int i = 0; name != nullptr && i < LANGUAGE_COUNT; i++) {
        if (std::strcmp(name, LANGUAGE_NAMES[i]) == 0) {
            return i;
        }
    }
    return -1;
}

int Language_FromCountry(const char* country) {
    static const struct {
        const char* country;
        int language;
    } table[] = {{"USA", LANGUAGE_USA},
                 {"Germany", LANGUAGE_GERMAN},
                 {"France", LANGUAGE_FRENCH},
                 {"Spain", LANGUAGE_SPANISH},
                 {"Italy", LANGUAGE_ITALIAN}};
    for (const auto& row : table) {
        if (country != nullptr && strcasecmp(country, row.country) == 0) {
            return row.language;
        }
    }
    return LANGUAGE_ENGLISH;
}

int Language_GetCurrent() {
    int language = Config_GetActiveLanguage();
    return (language >= 0 && language < LANGUAGE_COUNT) ? language : LANGUAGE_ENGLISH;
}

/*
Language_LookupText: "GLOBAL:<key>" first (texts the program made, which hide
every language), then "LOCAL:<LANGUAGE>/<key>". A miss with fallback gives
the key through the cache: one entry per missing name, so a repeated miss
returns the same pointer and costs no further memory.
*/
const char* Language_LookupText(const char* key, int language, int fallback) {
    if (key == nullptr) {
        key = "";
    }
    char name[LANGUAGE_NAME_BUFFER] = "GLOBAL:";
    Language_Append(name, key);
    if (const char* text = Language_FindResourceText(name)) {
        return text;
    }
    name[0] = '\0';
    Language_Append(name, "LOCAL:");
    Language_Append(name, Language_GetName(language));
    Language_Append(name, "/");
    Language_Append(name, key);
    if (const char* text = Language_FindResourceText(name)) {
        return text;
    }
    if (!fallback) {
        return nullptr;
    }
    for (LanguageTextCacheEntry* entry = language_missing; entry != nullptr; entry = entry->next) {
        if (std::strncmp(entry->path, name, LANGUAGE_NAME_BUFFER) == 0) {
            return entry->text;
        }
    }
    auto* entry = static_cast<LanguageTextCacheEntry*>(Mem_Alloc(8, sizeof(LanguageTextCacheEntry)));
    std::memcpy(entry->path, name, sizeof(entry->path));
    std::strncpy(entry->text, key, LANGUAGE_KEY_MAX);
    entry->text[LANGUAGE_KEY_MAX] = '\0';
    entry->next = language_missing;
    language_missing = entry;
    language_missingCount++;
    return entry->text;
}

const char* Language_GetText(const char* key) { return Language_LookupText(key, Language_GetCurrent(), 1); }

const char* Language_FindText(const char* key) { return Language_LookupText(key, Language_GetCurrent(), 0); }

/*
Language_FormatText: the text (at most 255 characters of it) with its
markers replaced; the caller's size bounds the result, which is cut rather
than overrun (inserted words may come from the network).
*/
void Language_FormatText(const char* key, char* out, int size, const char* first, const char* second,
                         const char* suffix) {
    if (out == nullptr || size <= 0) {
        return;
    }
    size_t room = static_cast<size_t>(size) - 1;
    size_t used = 0;
    out[0] = '\0';
    auto put = [&](const char* text) {
        while (text != nullptr && *text != '\0' && used < room) {
            out[used++] = *text++;
        }
        out[used] = '\0';
    };
    char work[LANGUAGE_NAME_BUFFER];
    std::strncpy(work, Language_GetText(key), LANGUAGE_KEY_MAX);
    work[LANGUAGE_KEY_MAX] = '\0';
    for (const char* p = work; *p != '\0'; p++) {
        if (*p != '/') {
            char one[2] = {*p, '\0'};
            put(one);
            continue;
        }
        if (p[1] == '\0') {
            break;  // a last "/" is dropped
        }
        p++;
        if (*p == '1') {
            put(first);
        } else if (*p == '2') {
            put(second);
        }
    }
    if (suffix != nullptr) {
        put(" [");
        put(suffix);
        put("]");
    }
}

void Language_SetAlias(int language) {
    if (language_aliasSet) {
        File_RemoveAlias("LANGUAGE:");
    }
    char path[LANGUAGE_NAME_BUFFER] = "LOCAL:language/";
    Language_Append(path, Language_GetName(language));
    Language_Append(path, "/");
    File_RegisterAlias("LANGUAGE:", path);
    language_aliasSet = true;
}

void Language_Shutdown() {
    while (language_missing != nullptr) {
        LanguageTextCacheEntry* next = language_missing->next;
        Mem_Free(language_missing);
        language_missing = next;
    }
    language_missingCount = 0;
    if (language_aliasSet) {
        File_RemoveAlias("LANGUAGE:");
        language_aliasSet = false;
    }
}

int Language_GetMissingCount() { return language_missingCount; }
