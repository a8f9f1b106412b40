// Language tables: the "key = text" reader, tessavoor-tool makelang (run as
// a separate program) and the sample language archives in data/language.
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "menus/langtable.h"
#include "tool_run.h"

namespace {

using tv::ReadWholeFile;
using tv::WriteWholeFile;

// Checks the language table reader at three levels. The LangTableTest cases call the parser
// in-process through Parse, which gathers the result, entries and errors in one value. The
// ToolLangTest cases then run makelang, list and cat on small tables in a temporary directory. The
// last tests turn to the sample data, comparing archives with their tables and then looking for
// required keys in each language's messages table. Those later tests parse the tables with the
// same reader, so a reader failure shows up there as well.
struct Parsed {
    bool good;
    std::vector<LangTableEntry> entries;
    std::vector<std::string> errors;
};

// The text goes in as pointer and size, so a NUL byte inside it reaches the parser instead of
// ending the table. No file is read: "t.txt" is just the name that error messages start with.
Parsed Parse(const std::string& text) {
    Parsed parsed;
    parsed.good = LangTable_Parse(text.data(), text.size(), "t.txt", &parsed.entries, &parsed.errors);
    return parsed;
}

// Each line gets its own newline, the last one too, so expected texts must end in "\n"; an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(LangTableTest, ReadsKeysTextsCommentsEscapesAndLatin1) {
    Parsed parsed = Parse(
        "\xEF\xBB\xBF# a comment\r\n"
        "\r\n"
        "   # an indented comment\n"
        "  Yes = Ja \r\n"
        "menusystem/Mission Time=Missionszeit\n"
        "Empty =\n"
        "Escapes = a\\nb\\tc\\\\d\\se\\x41\\xe9\n"
        "Blanks = \\s two\\s\n"
        "Back = Zur\xC3\xBC" "ck\n"
        "Question = \xC2\xBFSalir? a = b\n"
        "mp/OFF = Aus");
    ASSERT_TRUE(parsed.good) << Joined(parsed.errors);
    // The expected texts are Latin-1: the two UTF-8 bytes C3 BC of the table become the single
    // byte FC.
    struct Expected {
        const char* key;
        std::string text;
        int line;
    } expected[] = {
        {"Yes", "Ja", 4},
        {"menusystem/Mission Time", "Missionszeit", 5},
        {"Empty", "", 6},
        {"Escapes", "a\nb\tc\\d eA\xE9", 7},
        {"Blanks", "  two ", 8},
        {"Back", "Zur\xFC" "ck", 9},
        {"Question", "\xBFSalir? a = b", 10},
        {"mp/OFF", "Aus", 11},
    };
    // Stops the test on a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(parsed.entries.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(parsed.entries[i].key, expected[i].key);
        EXPECT_EQ(parsed.entries[i].text, expected[i].text);
        EXPECT_EQ(parsed.entries[i].line, expected[i].line);
    }
}

TEST(LangTableTest, BadLinesAreNamedByFileAndLine) {
    // Each table must give exactly one error. Keys are compared without regard to case, so YES
    // repeats Yes. The column counts bytes of the text after '=', not of the line: in "Zur" plus
    // FC the bad byte is at 4. 256 letters are one more than a key may have. C0 AF is an overlong
    // form of '/', which UTF-8 forbids. The NUL case passes its length, because a plain literal
    // would end at the NUL.
    struct Case {
        std::string table;
        const char* error;
    } cases[] = {
        {"Yes Ja\n", "t.txt:1: expected 'key = text'"},
        {"ok = 1\n  = Ja\n", "t.txt:2: empty key before '='"},
        {"Yes = Ja\nno = Nein\nYES = Jawohl\n", "t.txt:3: duplicate key 'YES' (first at line 1)"},
        {"a = \\q\n", "t.txt:1: unknown escape \\q (\\n \\t \\s \\\\ \\xHH)"},
        {"a = x\\\n", "t.txt:1: a backslash ends the text (write \\\\ for a backslash)"},
        {"a = \\x4\n", "t.txt:1: \\x needs two hexadecimal digits giving 01 to FF"},
        {"a = \\x00\n", "t.txt:1: \\x needs two hexadecimal digits giving 01 to FF"},
        {"a = 10 \xE2\x82\xAC\n", "t.txt:1: character U+20AC is not in Latin-1 (the fonts' 256 codes)"},
        {"a = Zur\xFC" "ck\n", "t.txt:1: text is not UTF-8 (byte 0xFC at column 4)"},
        {"a = \xC0\xAF\n", "t.txt:1: text is not UTF-8 (byte 0xC0 at column 1)"},
        {"a = x\x01y\n", "t.txt:1: control character 0x01 in the text"},
        {std::string(256, 'k') + " = x\n", "t.txt:1: key longer than 255 characters"},
        {"k\xC3\xA9y = x\n", "t.txt:1: key 'k\xC3\xA9y' holds a character outside printable ASCII"},
        {"a\\b = x\n", "t.txt:1: key 'a\\b' holds '\\' or ':', which resource names do not keep"},
        {"GLOBAL:version = x\n", "t.txt:1: key 'GLOBAL:version' holds '\\' or ':'"},
        {"a//b = x\n", "t.txt:1: key 'a//b' has an empty, '.' or '..' part between '/'s"},
        {"../up = x\n", "t.txt:1: key '../up' has an empty, '.' or '..' part"},
        {"menu/ = x\n", "t.txt:1: key 'menu/' has an empty"},
        {std::string("a = 1\nb\0c = 2\n", 13), "t.txt:2: NUL byte in the line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Parsed parsed = Parse(c.table);
        EXPECT_FALSE(parsed.good);
        ASSERT_EQ(parsed.errors.size(), 1u) << Joined(parsed.errors);
        // rfind from position 0 tests for a prefix, so a case may give only the beginning of a
        // long message.
        EXPECT_EQ(parsed.errors[0].rfind(c.error, 0), 0u) << parsed.errors[0];
    }
}

TEST(LangTableTest, EveryBadLineIsReportedNotOnlyTheFirst) {
    Parsed parsed = Parse("one\nok = 1\nthree\nok = 2\n");
    EXPECT_FALSE(parsed.good);
    EXPECT_EQ(Joined(parsed.errors),
              "t.txt:1: expected 'key = text'\n"
              "t.txt:3: expected 'key = text'\n"
              "t.txt:4: duplicate key 'ok' (first at line 2)\n");
}

TEST(LangTableTest, LanguageNamesInIndexOrder) {
    const char* names[] = {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};
    // The names array must have an entry for each index below LANGTABLE_LANGUAGES, so a new
    // language has to be added here too, at its own index. The bounds checked further down, 6 and
    // -1, lie just outside the valid range.
    for (int i = 0; i < LANGTABLE_LANGUAGES; i++) {
        EXPECT_STREQ(LangTable_LanguageName(i), names[i]);
        EXPECT_EQ(LangTable_FindLanguage(names[i]), i);
    }
    EXPECT_EQ(LangTable_FindLanguage("german"), 2);
    EXPECT_EQ(LangTable_FindLanguage("KLINGON"), -1);
    EXPECT_EQ(LangTable_FindLanguage(""), -1);
    EXPECT_EQ(LangTable_LanguageName(6), nullptr);
    EXPECT_EQ(LangTable_LanguageName(-1), nullptr);
}

class ToolLangTest : public TempDirTest {};

TEST_F(ToolLangTest, MakeLangWritesTheNamesTheLookupForms) {
    WriteWholeFile("texts.txt",
                   "# German\nYes = Ja\nmenusystem/Mission Time = Missionszeit\nBack = Zur\xC3\xBC" "ck\nEmpty =\n");
    // The language is given in lower case on purpose: the output and the member names carry the
    // table's own spelling, GERMAN.
    tv::ToolRun run = tv::RunTool("makelang german texts.txt out.res");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "lang GERMAN 4 out.res\n");
    tv::ToolRun list = tv::RunTool("list out.res");
    ASSERT_EQ(list.status, 0) << list.err;
    // Names are listed in upper case, in table order, with the size of the text and its closing
    // NUL: "Ja" is 2 + 1 = 3, and the Back text is 6 Latin-1 bytes + 1 = 7, where UTF-8 would give
    // 8. An empty text still takes 1 byte.
    EXPECT_EQ(list.out,
              "LOCAL:GERMAN/YES\t3\n"
              "LOCAL:GERMAN/MENUSYSTEM/MISSION TIME\t13\n"
              "LOCAL:GERMAN/BACK\t7\n"
              "LOCAL:GERMAN/EMPTY\t1\n");
    // The lengths 3, 13 and 7 take in the literal's own NUL, which the archive stores as well. The
    // name with a blank is quoted to stay one argument. The keys are asked for in the table's
    // mixed case although the list shows them in upper case.
    struct Member {
        const char* name;
        std::string bytes;
    } members[] = {{"LOCAL:GERMAN/Yes", std::string("Ja", 3)},
                   {"\"LOCAL:GERMAN/menusystem/Mission Time\"", std::string("Missionszeit", 13)},
                   {"LOCAL:GERMAN/Back", std::string("Zur\xFC" "ck", 7)},
                   {"LOCAL:GERMAN/Empty", std::string(1, '\0')}};
    for (const Member& m : members) {
        tv::ToolRun cat = tv::RunTool(std::string("cat --archive out.res ") + m.name);
        EXPECT_EQ(cat.status, 0) << cat.err;
        EXPECT_EQ(cat.out, m.bytes) << m.name;
    }
}

TEST_F(ToolLangTest, MakeLangRefusesBadInputAndWritesNothing) {
    WriteWholeFile("dup.txt", "Yes = Ja\nyes = ja\n");
    // A key of 250 letters is within the parser's limit of 255, but "LOCAL:SPANISH/" adds 14 and
    // makes 264, so the refusal has to come from makelang.
    WriteWholeFile("long.txt", "short = ok\n" + std::string(250, 'k') + " = too long a name\n");
    WriteWholeFile("good.txt", "Yes = Ja\n");
    // Status 2 stands for a wrong command line, here an unknown language or a missing argument;
    // status 1 stands for an input file that cannot be read or used.
    struct Case {
        const char* arguments;
        int status;
        const char* error;
    } cases[] = {
        {"makelang KLINGON good.txt out.res", 2,
         "unknown language 'KLINGON' (ENGLISH, USA, GERMAN, FRENCH, SPANISH, ITALIAN)"},
        {"makelang GERMAN good.txt", 2, "usage: tessavoor-tool makelang LANGUAGE TEXTS OUT.res"},
        {"makelang GERMAN missing.txt out.res", 1, "cannot read 'missing.txt'"},
        {"makelang GERMAN dup.txt out.res", 1, "dup.txt:2: duplicate key 'yes' (first at line 1)"},
        {"makelang SPANISH long.txt out.res", 1,
         "long.txt:2: the member name LOCAL:SPANISH/<key> is longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // The cases share one directory, so this also shows that no earlier case left an output
        // behind.
        EXPECT_FALSE(std::filesystem::exists("out.res"));
    }
}

// The sample tables: every language has the keys English has, and the
// committed archives hold exactly the tables' texts.
TEST_F(ToolLangTest, SampleArchivesMatchTheirTables) {
    std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const char* archives[] = {"menusystem", "missions", "messages"};
    constexpr int kArchives = sizeof(archives) / sizeof(archives[0]);
    // Filled in the first round of the language loop and compared in the later ones, which relies
    // on ENGLISH having index 0.
    std::set<std::string> englishKeys[kArchives];
    for (int language = 0; language < LANGTABLE_LANGUAGES; language++) {
        for (int a = 0; a < kArchives; a++) {
            std::string name = LangTable_LanguageName(language);
            SCOPED_TRACE(name + "/" + archives[a]);
            std::string table = ReadWholeFile(data / "language" / "src" / name / (std::string(archives[a]) + ".txt"));
            Parsed parsed = Parse(table);
            ASSERT_TRUE(parsed.good) << Joined(parsed.errors);
            std::set<std::string> keys;
            std::string expected;
            for (const LangTableEntry& entry : parsed.entries) {
                keys.insert(entry.key);
                std::string upper = "LOCAL:" + name + "/" + entry.key;
                for (char& c : upper) {
                    // toupper is undefined for negative values, which a plain char may hold, hence
                    // the cast to unsigned char.
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
                // Builds the line that list prints for this entry; the 1 added is the closing NUL.
                expected += upper + "\t" + std::to_string(entry.text.size() + 1) + "\n";
            }
            if (language == 0) {
                englishKeys[a] = keys;
            } else {
                // Comparing sets makes both a missing and an extra key fail, while the order of
                // keys may differ between languages.
                EXPECT_EQ(keys, englishKeys[a]);
            }
            std::filesystem::path archive = data / "language" / name / (std::string(archives[a]) + ".res");
            tv::ToolRun list = tv::RunTool("list " + archive.string());
            ASSERT_EQ(list.status, 0) << list.err;
            // Here order does count: the archive must list its members in the order of its own
            // table.
            EXPECT_EQ(list.out, expected);
        }
    }
}

// The multiplayer notices have a text in every sample language, and each
// text carries the markers of the words put into it: none for a text shown as
// it is, /1 for the player (or the number) a notice names, /1 and /2 for the
// victim and the killer of a kill line and for the two values of a few others.
TEST_F(ToolLangTest, SampleMultiplayerNoticesCarryTheirMarkers) {
    struct Key {
        const char* key;
        int markers;
    } keys[] = {
        {"mp/has_joined_the_game", 1}, {"mp/kicked", 1}, {"mp/left", 1}, {"mp/lost", 1}, {"mp/shutdown", 1},
        {"mp/idling", 1}, {"mp/goneunknown", 1}, {"mp/SAY_ALL", 0}, {"mp/SAY_TEAM", 0}, {"mp/MESSAGE_CANCELED", 0},
        {"mp/QUIT_SIGNAL", 0}, {"mp/NO_SERVER_DATA", 1}, {"mp/NO_INCOMING_DATA", 1},
        {"mp/NO_INCOMING_DATA_ONSERVER", 2}, {"mp/SERVER_WARNING", 1}, {"mp/access_granted", 1},
        {"mp/access_IN_USE", 1}, {"mp/access_password", 1}, {"mp/access_banned", 1}, {"mp/access_full", 1},
        {"mp/access_wrongmap", 1}, {"mp/load_response_wait", 1}, {"mp/load_game_found", 0},
        {"mp/load_game_not_found", 0}, {"mp/load_access_ok", 0}, {"mp/load_game_not_joinable_version", 2},
        {"mp/load_game_not_joinable_full", 0}, {"mp/load_connect_failed", 0}, {"mp/load_gamespy", 0},
        {"mp/load_ASE", 0}, {"mp/load_server_map_wait", 0}, {"mp/load_server_map_failed", 0},
        {"mp/load_server_map_OK", 0}, {"mp/load_accept_wait", 0}, {"mp/load_lostcontact", 0},
        {"mp/load_initcontact", 0}, {"mp/load_access_unknown", 0}, {"mp/load_access_password", 0},
        {"mp/load_access_banned", 0}, {"mp/load_access_full", 0}, {"mp/load_access_wrongmap", 0},
        {"mp/load_access_noID", 0}, {"mp/load_access_IN_USE", 0}, {"mp/load_access_noresponse", 0},
        {"mp/spawnkilled", 2}, {"mp/felldeath", 1}, {"mp/suicided", 1}, {"mp/sentrygun", 1}, {"mp/blown", 1},
        {"mp/mine", 1}, {"mp/was_blown", 2}, {"mp/was_stabbed", 2}, {"mp/was_pummeled_to_death_by", 2},
        {"mp/was_shot_arm", 2}, {"mp/was_shot_chest", 2}, {"mp/was_shot_back", 2}, {"mp/was_shot_groin", 2},
        {"mp/was_shot_head", 2}, {"mp/was_shot_leg", 2}, {"mp/maimed", 2},
    };
    std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (int language = 0; language < LANGTABLE_LANGUAGES; language++) {
        const std::string name = LangTable_LanguageName(language);
        Parsed parsed = Parse(ReadWholeFile(data / "language" / "src" / name / "messages.txt"));
        ASSERT_TRUE(parsed.good) << name << "\n" << Joined(parsed.errors);
        for (const Key& k : keys) {
            SCOPED_TRACE(name + " " + k.key);
            const LangTableEntry* found = nullptr;
            for (const LangTableEntry& entry : parsed.entries) {
                // The key must match in case as well. At most one entry can match, as the parser
                // refuses duplicates.
                if (entry.key == k.key) found = &entry;
            }
            ASSERT_NE(found, nullptr);
            const std::string& text = found->text;
            EXPECT_FALSE(text.empty());
            if (k.markers == 0) {
                // A text without markers may hold no '/' at all, not even as ordinary punctuation.
                EXPECT_EQ(text.find('/'), std::string::npos) << text;
            } else {
                EXPECT_NE(text.find("/1"), std::string::npos) << text;
                // Works both ways: a text with two markers must have /2, and one with a single
                // marker must not.
                EXPECT_EQ(text.find("/2") != std::string::npos, k.markers == 2) << text;
            }
        }
    }
}

// Every weapon the sample defines is named in every language, as the
// inventory, the HUD and the shop show it ("weapons/strings/" and its
// "Weapon Name"), and the scope's range readout has its label: a player never
// sees a raw key. The names are read from the weapon definitions themselves.
TEST_F(ToolLangTest, SampleWeaponsAreNamedInEveryLanguage) {
    std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::string definitions = ReadWholeFile(data / "weapons" / "src" / "weapon.qsc");
    // The raw string needs the delimiter "re" because the pattern itself contains )" and would
    // otherwise end there. The first group takes the weapon's id and the second its name, and only
    // the name is used below.
    const std::regex weapon(R"re(Task_New\(-1,\s*"WeaponType",\s*"[^"]*",\s*"(WEAPON_ID_\w+)",\s*"([^"]*)")re");
    std::vector<std::string> keys = {"weapons/strings/Binoculars/range"};
    for (auto it = std::sregex_iterator(definitions.begin(), definitions.end(), weapon); it != std::sregex_iterator();
         ++it) {
        keys.push_back("weapons/strings/" + (*it)[2].str());
    }
    // If the pattern stopped matching the definitions, just the range label would be left and the
    // test would pass without checking a weapon. More than 10 keys means at least 10 weapons were
    // found.
    ASSERT_GT(keys.size(), 10u) << "the sample's weapons were not found";
    for (int language = 0; language < LANGTABLE_LANGUAGES; language++) {
        const std::string name = LangTable_LanguageName(language);
        Parsed parsed = Parse(ReadWholeFile(data / "language" / "src" / name / "messages.txt"));
        ASSERT_TRUE(parsed.good) << name << "\n" << Joined(parsed.errors);
        for (const std::string& key : keys) {
            bool found = false;
            for (const LangTableEntry& entry : parsed.entries) {
                // The parser accepts an empty text, so an entry with the right key but nothing
                // after '=' has to be counted as missing here.
                found = found || (entry.key == key && !entry.text.empty());
            }
            EXPECT_TRUE(found) << name << " has no text for " << key;
        }
    }
}

}  // namespace
