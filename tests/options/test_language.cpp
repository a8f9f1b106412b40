// Language texts: the two sources of a lookup, the missing-text cache, the
// formatting markers and the language of a new profile.
#include <cstring>

#include "core/resource.h"
#include "options_test.h"

namespace {

void AddText(const char* name, const char* text) { Resource_AddStatic(name, text, std::strlen(text) + 1); }

}  // namespace

TEST_F(OptionsTest, LookupSourcesAndTheMissingCache) {
    Config_Load("config.qsc");
    Config_GetActivePlayerProfile()->language = LANGUAGE_GERMAN;
    AddText("LOCAL:GERMAN/Easy", "Leicht");
    AddText("LOCAL:ENGLISH/Easy", "Easy (en)");
    AddText("LOCAL:GERMAN/version", "deutsche Version");
    AddText("GLOBAL:version", "1.2");
    EXPECT_STREQ(Language_GetText("Easy"), "Leicht");
    EXPECT_STREQ(Language_LookupText("Easy", LANGUAGE_ENGLISH, 1), "Easy (en)");
    EXPECT_STREQ(Language_GetText("version"), "1.2");  // GLOBAL: hides every language
    EXPECT_STREQ(Language_LookupText("version", LANGUAGE_ITALIAN, 0), "1.2");

    int before = Language_GetMissingCount();
    EXPECT_EQ(Language_FindText("Nowhere"), nullptr);
    EXPECT_EQ(Language_GetMissingCount(), before);  // FindText adds nothing
    const char* first = Language_GetText("Nowhere");
    EXPECT_STREQ(first, "Nowhere");
    EXPECT_EQ(Language_GetText("Nowhere"), first);  // the same pointer every time
    EXPECT_EQ(Language_GetMissingCount(), before + 1);
    // No fallback between languages: English has "Medium"? No: it is missing in both, one entry each.
    const char* french = Language_LookupText("Nowhere", LANGUAGE_FRENCH, 1);
    EXPECT_NE(french, first);
    EXPECT_EQ(Language_GetMissingCount(), before + 2);
    // A key of more than 255 characters is cut in the returned copy.
    std::string longKey(300, 'k');
    EXPECT_EQ(std::strlen(Language_GetText(longKey.c_str())), 255u);
}

TEST_F(OptionsTest, FormatTextMarkers) {
    Config_Load("config.qsc");
    struct Case {
        const char* key;
        const char* suffix;
        int size;
        const char* expected;
    } cases[] = {
        {"/1 a /2/3/", "S", 64, "X a Y [S]"},
        {"/1 a /2/3/", nullptr, 64, "X a Y"},
        {"/x///1", nullptr, 64, "X"},     // "/x" and "//" vanish with both characters
        {"ab/", "", 64, "ab []"},         // a last "/" is dropped; an empty suffix still brackets
        {"/1/2/1", nullptr, 5, "XYX"},
        {"long /1 text", "S", 8, "long X "},  // cut to the caller's buffer
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, '#', sizeof(out));
        Language_FormatText(c.key, out, c.size, "X", "Y", c.suffix);
        EXPECT_STREQ(out, c.expected) << c.key;
    }
}

TEST_F(OptionsTest, LanguageOfANewProfileComesFromTheCountry) {
    struct Case {
        const char* country;
        int language;
    } cases[] = {{"USA", LANGUAGE_USA},       {"germany", LANGUAGE_GERMAN}, {"GERMANY", LANGUAGE_GERMAN},
                 {"France", LANGUAGE_FRENCH}, {"spain", LANGUAGE_SPANISH},  {"Italy", LANGUAGE_ITALIAN},
                 {"Finland", LANGUAGE_ENGLISH}, {"", LANGUAGE_ENGLISH}};
    for (const Case& c : cases) {
        App_SetLocaleCountry(c.country);
        Config_Load("config.qsc");
        EXPECT_EQ(Config_GetActiveLanguage(), c.language) << c.country;
    }
    // A profile made beside it copies the active profile's language.
    App_SetLocaleCountry("Italy");
    Config_Load("config.qsc");
    ASSERT_EQ(Config_CreateNewPlayerProfile("Copy", 1), 1);
    EXPECT_EQ(Config_GetActiveLanguage(), LANGUAGE_ITALIAN);
    EXPECT_STREQ(Language_GetName(LANGUAGE_ITALIAN), "ITALIAN");
    EXPECT_STREQ(Language_GetName(6), "");
}

TEST_F(OptionsTest, LanguageAliasFollowsTheProfile) {
    App_SetLocaleCountry("Germany");
    Config_Load("config.qsc");
    char resolved[256];
    File_ResolvePath(resolved, sizeof(resolved), "LANGUAGE:menusystem.res", 0, 0);
    EXPECT_NE(std::string(resolved).find("language/GERMAN/menusystem.res"), std::string::npos) << resolved;
    Config_GetActivePlayerProfile()->language = LANGUAGE_SPANISH;
    Config_ApplyActiveProfile();
    File_ResolvePath(resolved, sizeof(resolved), "LANGUAGE:menusystem.res", 0, 0);
    EXPECT_NE(std::string(resolved).find("language/SPANISH/menusystem.res"), std::string::npos) << resolved;
}
