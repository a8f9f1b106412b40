// Language texts: every text the program shows is a key looked up, when it is
// needed, in the language of the active profile. Texts come from loaded
// resources ("GLOBAL:<key>" made by the program, then "LOCAL:<LANGUAGE>/<key>"
// from the language archives); a missing key shows as itself, through a cache
// that keeps one copy per missing (language, key) pair for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LANGUAGE_COUNT = 6;
constexpr int LANGUAGE_NAME_SIZE = 16;
// Resource names of a lookup are built in buffers of this size, so at most
// LANGUAGE_KEY_MAX characters of a key take part.
constexpr int LANGUAGE_NAME_BUFFER = 256;
constexpr int LANGUAGE_KEY_MAX = LANGUAGE_NAME_BUFFER - 1;

enum : int32_t {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_USA = 1,
    LANGUAGE_GERMAN = 2,
    LANGUAGE_FRENCH = 3,
    LANGUAGE_SPANISH = 4,
    LANGUAGE_ITALIAN = 5,
};

// The upper-case name of a language index (also its script constant); ""
// for an index outside 0..5.
const char* Language_GetName(int language);
// The index of a language name (exact, upper case), -1 when none.
int Language_FindByName(const char* name);
// The language of a new profile from the system's country name: USA,
// Germany, France, Spain, Italy (any case); ENGLISH for every other name.
int Language_FromCountry(const char* country);

// The language that lookups without a language use (the active profile's).
int Language_GetCurrent();

const char* Language_LookupText(const char* key, int language, int fallback);
// Never NULL: the key itself (one stable copy) when the text is missing.
const char* Language_GetText(const char* key);
// NULL when no text exists; adds nothing to the missing-text cache.
const char* Language_FindText(const char* key);
// The text of a key in the current language into out (size bytes, always
// terminated, cut to fit): "/1" becomes first, "/2" second, any other "/x"
// pair and a last "/" vanish; a non-NULL suffix is appended as " [suffix]".
void Language_FormatText(const char* key, char* out, int size, const char* first, const char* second,
                         const char* suffix);

// Registers "LANGUAGE:" as "LOCAL:language/<NAME>/" for a language,
// replacing an earlier registration of this module.
void Language_SetAlias(int language);
// Removes the alias (when this module registered it) and frees the cache.
void Language_Shutdown();
// Entries of the missing-text cache (tests).
int Language_GetMissingCount();
