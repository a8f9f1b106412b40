// Pattern matcher: syntax, captures, wildcards, limits and malformed patterns.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/pattern.h"

TEST(Pattern, MatchTable) {
    struct Case {
        const char* pattern;
        const char* text;
        int ignoreCase;
        int result;
        int length;
    } cases[] = {
        {"-?[0-9]+", "-123abc", 0, 1, 4},
        {"-?[0-9]+", "123", 0, 1, 3},
        {"-?[0-9]+", "-abc", 0, 0, -1},
        {"0x[0-9a-fA-F]+", "0x1fG", 0, 1, 4},
        {"a+", "aaab", 0, 1, 3},
        {"a+", "b", 0, 0, -1},
        {"(ab)+", "ababa", 0, 1, 4},
        {"(ab)+c", "abc", 0, 1, 3},
        {"(ab)+c", "c", 0, 0, -1},
        {".*", "", 0, 1, 0},
        {".*x", "axbxc", 0, 1, 4},           // greedy, then gives bytes back
        {"a.c", "abc", 0, 1, 3},
        {"abc", "ABC", 1, 1, 3},
        {"abc", "ABC", 0, 0, -1},
        {"[abc]", "A", 1, 0, -1},            // classes never fold case
        {"[abc]", "b", 1, 1, 1},
        {"[~a]", "\x01", 0, 1, 1},
        {"[~a]", "a", 0, 0, -1},
        {"[~a]", "\xff", 0, 1, 1},           // bytes are unsigned
        {"\xe9+", "\xe9\xe9x", 0, 1, 2},
        {"a$", "ab", 0, 0, -1},
        {"a$", "a", 0, 1, 1},
        {"^a", "a", 0, 1, 1},
        {"a?b", "b", 0, 1, 1},
        {"a?b", "ab", 0, 1, 2},
        {"a*a", "aaa", 0, 1, 3},
        {"(\\.)*", "\\x\\yz", 0, 1, 4},      // a backslash outside a class is a literal
        {"/.", ".", 0, 1, 1},
        {"/.", "a", 0, 0, -1},
        {"//", "/", 0, 1, 1},
        {"/*", "*", 0, 1, 1},
        {"[/]]", "]", 0, 1, 1},
        {"[\\n\\t]+", "\n\t\n", 0, 1, 3},
        {"[ \t\n\r]+", " \t\r\nx", 0, 1, 4},
        {"[a-c]*d", "abcabd", 0, 1, 6},
        {"(a*)*b", "aaab", 0, 1, 4},
        {"((a)b)*", "ababc", 0, 1, 4},
        {"()*a", "a", 0, 1, 1},
        {"(a)", "", 0, 0, -1},
        {"(ab)?c", "abc", 0, 1, 3},
        {"(ab)?c", "c", 0, 1, 1},
        {"\"([~\\\\\"]*(\\.)*)*\"", "\"ab\\\"c\"x", 0, 1, 7},  // the assembler's string literal
        {"", "abc", 0, 1, 0},
    };
    for (const Case& c : cases) {
        int length = 99;
        int captures = 99;
        EXPECT_EQ(Pattern_MatchString(c.pattern, &length, &captures, c.text, c.ignoreCase), c.result)
            << c.pattern << " on " << c.text;
        EXPECT_EQ(length, c.length) << c.pattern << " on " << c.text;
        EXPECT_EQ(captures, 0) << c.pattern;
    }
}

TEST(Pattern, NormalizeExpandsPlus) {
    struct Case {
        const char* pattern;
        const char* expanded;
    } cases[] = {
        {"a+", "aa*"},
        {"(ab)+c", "(ab)(ab)*c"},
        {"[a-z]+", "[a-z][a-z]*"},
        {"/.+", "/./.*"},
        {"x(a(b)+)+", "x(a(b)(b)*)(a(b)(b)*)*"},
        {"[/]]+", "[/]][/]]*"},
        {"\\+", "\\+"},
    };
    for (const Case& c : cases) {
        char out[PATTERN_BUFFER_SIZE];
        ASSERT_EQ(Pattern_Normalize(out, sizeof(out), c.pattern), 1) << c.pattern;
        EXPECT_STREQ(out, c.expanded);
    }
}

TEST(Pattern, MalformedPatternsNeverMatch) {
    const char* malformed[] = {
        "*a", "a**", "(a", "a)", "[z-a]", "[aa-a]", "[a-a]", "[abc", "{a{b}}", "({a})", "(a{b})", "/",
        "a/", "a\\", "+a", "?", "a+*", "a*?", "a?+", "(+)", "{+}", "^+", "$+", "{a", "a}", "[a-", "[/",
        "^*", "(*)", "{}*", "(a))", "a{b",
        // '\\' pairs with the '/' when checked but is a plain byte when compiled: the '/' escapes nothing.
        "a\\/",
    };
    PatternProgram program;
    // The same at the very end of the expansion buffer, where reading past the escape leaves it.
    const std::string filled = std::string(PATTERN_BUFFER_SIZE - 3, 'a') + "\\/";
    EXPECT_EQ(Pattern_Compile(filled.c_str(), &program), 0);
    for (const char* pattern : malformed) {
        EXPECT_EQ(Pattern_Compile(pattern, &program), 0) << pattern;
        int length = 99;
        int captures = 99;
        EXPECT_EQ(Pattern_MatchString(pattern, &length, &captures, "aaaa(a)z{a}", 0), 0) << pattern;
        EXPECT_EQ(length, -1);
        EXPECT_EQ(captures, 0);
        int start = 99;
        EXPECT_EQ(Pattern_SearchString(pattern, "aaaa", &start, &length, &captures, 0), 0) << pattern;
        EXPECT_EQ(start, -1);
    }
}

TEST(Pattern, LengthLimits) {
    PatternProgram program;
    // 511 expanded bytes fill the table with the end state; one more is refused.
    EXPECT_EQ(Pattern_Compile(std::string(511, 'a').c_str(), &program), 1);
    EXPECT_EQ(Pattern_Compile(std::string(512, 'a').c_str(), &program), 0);
    std::string plus;
    for (int i = 0; i < 170; i++) plus += "a+";  // expands to 510 bytes
    EXPECT_EQ(Pattern_Compile(plus.c_str(), &program), 1);
    plus += "a+";
    EXPECT_EQ(Pattern_Compile(plus.c_str(), &program), 0);
    EXPECT_EQ(Pattern_MatchString(plus.c_str(), nullptr, nullptr, std::string(400, 'a').c_str(), 0), 0);

    // A wildcard whose conversion does not fit the 512-byte buffer is refused.
    std::string stars(300, '*');
    char converted[PATTERN_BUFFER_SIZE];
    EXPECT_EQ(Pattern_FromWildcard(stars.c_str(), converted, sizeof(converted)), 0);
    std::string points(300, '.');
    EXPECT_EQ(Pattern_MatchWildcard(points.c_str(), nullptr, nullptr, points.c_str(), 0), 0);
    // A run of '*' and '?' is one '*' behind its '?'s, so any run of them fits.
    EXPECT_EQ(Pattern_MatchWildcard(stars.c_str(), nullptr, nullptr, "abc", 0), 1);
    EXPECT_EQ(Pattern_FromWildcard(std::string(254, '*').c_str(), converted, sizeof(converted)), 1);
    EXPECT_EQ(Pattern_FromWildcard(std::string(255, '*').c_str(), converted, sizeof(converted)), 0);
    EXPECT_EQ(Pattern_MatchWildcard(std::string(254, '?').c_str(), nullptr, nullptr, std::string(254, 'x').c_str(), 0), 1);
}

TEST(Pattern, WildcardRunsMatchAsTyped) {
    struct Case {
        const char* wildcard;
        const char* text;
        int matches;
    };
    const Case cases[] = {
        {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0},
        {"*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?*?x", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaax", 1},
        {"??*??", "abcd", 1},
        {"??*??", "abc", 0},
        {"a/*/?*", "a*?", 1},   // escaped bytes stay literal
        {"a/*/?*", "ab?", 0},
        {"**.qsc", "x.qsc", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pattern_MatchWildcard(c.wildcard, nullptr, nullptr, c.text, 0), c.matches) << c.wildcard << " / " << c.text;
        EXPECT_EQ(Pattern_SearchWildcard(c.wildcard, c.text, nullptr, nullptr, nullptr, 0), c.matches) << c.wildcard;
    }
}

TEST(Pattern, ClassTableLimit) {
    // Table 0 serves '.', so 31 distinct classes fit and a 32nd does not.
    const std::string members = "abcdefghijklmnopqrstuvwxyz01234";
    std::string pattern;
    for (char c : members) {
        pattern += '[';
        pattern += c;
        pattern += ']';
    }
    PatternProgram program;
    EXPECT_EQ(Pattern_Compile(pattern.c_str(), &program), 1);
    EXPECT_EQ(Pattern_Compile((pattern + "[a][b].").c_str(), &program), 1);  // repeats cost nothing
    EXPECT_EQ(Pattern_Compile((pattern + "[~]").c_str(), &program), 1);       // the same set as '.'
    EXPECT_EQ(Pattern_Compile((pattern + "[5]").c_str(), &program), 0);
    int length = 0;
    EXPECT_EQ(Pattern_MatchString(pattern.c_str(), &length, nullptr, members.c_str(), 0), 1);
    EXPECT_EQ(length, 31);
}

TEST(Pattern, CapturesAndSubstitution) {
    int length = 0;
    int captures = 0;
    const char* path = "a/b/c.txt";
    ASSERT_EQ(Pattern_MatchString("{(.*//)*}.*", &length, &captures, path, 0), 1);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(captures, 1);
    char out[64];
    EXPECT_EQ(Pattern_GetCapture(sizeof(out), path, 0, out), 1);
    EXPECT_STREQ(out, "a/b/");
    Pattern_Substitute(path, out, sizeof(out), "/0x.map");
    EXPECT_STREQ(out, "a/b/x.map");

    struct SubCase {
        const char* templ;
        size_t size;
        const char* result;
    } subs[] = {
        {"/0x.map", 5, "a/b/"},      // cut to the room
        {"/0/0", 7, "a/b/a/"},
        {"x//y/z", 64, "x/yz"},      // '/' before any other byte gives that byte
        {"/1/9end", 64, "end"},      // absent captures append nothing
        {"ab/", 64, "ab"},           // a lone '/' ends the copy
        {"abc", 1, ""},
    };
    for (const SubCase& c : subs) {
        char buffer[64];
        Pattern_Substitute(path, buffer, c.size, c.templ);
        EXPECT_STREQ(buffer, c.result) << c.templ;
    }

    // Captures are cut to the destination; size 0 writes nothing.
    char small[3] = {'Z', 'Z', 'Z'};
    EXPECT_EQ(Pattern_GetCapture(sizeof(small), path, 0, small), 1);
    EXPECT_STREQ(small, "a/");
    small[0] = 'Z';
    EXPECT_EQ(Pattern_GetCapture(0, path, 0, small), 0);
    EXPECT_EQ(small[0], 'Z');
    EXPECT_EQ(Pattern_GetCapture(sizeof(out), path, 1, out), 0);
    EXPECT_STREQ(out, "");
    // A text shorter than the matched one is never read past its end.
    EXPECT_EQ(Pattern_GetCapture(sizeof(out), "a/", 0, out), 1);
    EXPECT_STREQ(out, "a/");

    // A path with no folder gives an empty capture.
    ASSERT_EQ(Pattern_MatchString("{(.*//)*}.*", &length, &captures, "c.txt", 0), 1);
    EXPECT_EQ(Pattern_GetCapture(sizeof(out), "c.txt", 0, out), 1);
    EXPECT_STREQ(out, "");

    // After a failed match no capture exists.
    EXPECT_EQ(Pattern_MatchString("{a}b", &length, &captures, "ac", 0), 0);
    for (int i = 0; i < PATTERN_MAX_CAPTURES; i++) {
        std::strcpy(out, "junk");
        EXPECT_EQ(Pattern_GetCapture(sizeof(out), "ac", i, out), 0);
        EXPECT_STREQ(out, "");
    }
}

TEST(Pattern, NineCapturesAndNoMore) {
    int length = 0;
    int captures = 0;
    const char* nine = "{a}{b}{c}{d}{e}{f}{g}{h}{i}";
    ASSERT_EQ(Pattern_MatchString(nine, &length, &captures, "abcdefghij", 0), 1);
    EXPECT_EQ(captures, 9);
    char out[8];
    EXPECT_EQ(Pattern_GetCapture(sizeof(out), "abcdefghij", 8, out), 1);
    EXPECT_STREQ(out, "i");
    std::string ten = std::string(nine) + "{j}";
    PatternProgram program;
    EXPECT_EQ(Pattern_Compile(ten.c_str(), &program), 1);
    EXPECT_EQ(Pattern_MatchString(ten.c_str(), &length, &captures, "abcdefghij", 0), 0);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(captures, 0);
}

TEST(Pattern, SearchTable) {
    struct Case {
        const char* pattern;
        const char* text;
        int result;
        int start;
        int length;
    } cases[] = {
        {".*", "", 0, -1, -1},          // an empty text never matches a search
        {".*", "ab", 1, 0, 2},
        {"[0-9]+", "ab123c", 1, 2, 3},
        {"^b", "ab", 1, 1, 1},           // '^' holds at every start
        {"c$", "abc", 1, 2, 1},
        {"x", "abc", 0, -1, -1},
    };
    for (const Case& c : cases) {
        int start = 99;
        int length = 99;
        EXPECT_EQ(Pattern_SearchString(c.pattern, c.text, &start, &length, nullptr, 0), c.result) << c.pattern;
        EXPECT_EQ(start, c.start) << c.pattern;
        EXPECT_EQ(length, c.length) << c.pattern;
    }
    // Capture positions count from the match's start.
    int start = 0;
    int captures = 0;
    const char* text = "xx12yy";
    ASSERT_EQ(Pattern_SearchString("{[0-9]+}", text, &start, nullptr, &captures, 0), 1);
    char out[8];
    EXPECT_EQ(Pattern_GetCapture(sizeof(out), text + start, 0, out), 1);
    EXPECT_STREQ(out, "12");
}

TEST(Pattern, Wildcards) {
    char converted[PATTERN_BUFFER_SIZE];
    ASSERT_EQ(Pattern_FromWildcard("a*b?.c$(x)^", converted, sizeof(converted)), 1);
    EXPECT_STREQ(converted, "^a.*b./.c/$/(x/)/^$");
    EXPECT_EQ(Pattern_FromWildcard("ab/", converted, sizeof(converted)), 0);

    struct Case {
        const char* wildcard;
        const char* text;
        int ignoreCase;
        int result;
    } cases[] = {
        {" ????:???????? *", " 0001:00401000 _main foo.obj", 0, 1},
        {" ????:???????? *", " 0001:00401000", 0, 0},
        {" ????:???????? *", " 001:00401000 x", 0, 0},
        {"*.MP3", "song.mp3", 1, 1},
        {"*.MP3", "song.mp3", 0, 0},
        {"*.MP3", "songxMP3", 1, 0},     // '.' is a literal byte
        {"a$", "a$", 0, 1},
        {"(x)", "(x)", 0, 1},
        {"*", "", 0, 1},
        {"*", "anything", 0, 1},
        {"a*", "ba", 0, 0},
        {"[ab]*", "bzz", 0, 1},           // classes keep their meaning
        {"a/*", "a*", 0, 1},
    };
    for (const Case& c : cases) {
        int length = 0;
        EXPECT_EQ(Pattern_MatchWildcard(c.wildcard, &length, nullptr, c.text, c.ignoreCase), c.result)
            << c.wildcard << " on " << c.text;
        if (c.result) {
            EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
        }
    }
    // A search succeeds when some tail of the text matches the wildcard.
    int start = 0;
    EXPECT_EQ(Pattern_SearchWildcard("a*", "bba", &start, nullptr, nullptr, 0), 1);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(Pattern_SearchWildcard("a", "ab", &start, nullptr, nullptr, 0), 0);
}

TEST(Pattern, LongRunsAndTheBacktrackLimit) {
    // A greedy star over single bytes takes one merged stack entry however long its run.
    std::string megabyte(1 << 20, 'a');
    int length = 0;
    EXPECT_EQ(Pattern_MatchString(".*b", &length, nullptr, (megabyte + "b").c_str(), 0), 1);
    EXPECT_EQ(length, (1 << 20) + 1);
    EXPECT_EQ(Pattern_MatchString(".*ab", &length, nullptr, (megabyte + "b").c_str(), 0), 1);
    EXPECT_EQ(length, (1 << 20) + 1);
    EXPECT_EQ(Pattern_MatchString(".*x", &length, nullptr, megabyte.c_str(), 0), 0);

    // A starred group of two bytes takes one entry per try of a pass: 510
    // passes (511 entries) fit, 511 passes reach the 512-entry limit.
    std::string pairs;
    for (int i = 0; i < 510; i++) pairs += "ab";
    EXPECT_EQ(Pattern_MatchString("(ab)*", &length, nullptr, pairs.c_str(), 0), 1);
    EXPECT_EQ(length, 1020);
    pairs += "ab";
    EXPECT_EQ(Pattern_MatchString("(ab)*", &length, nullptr, pairs.c_str(), 0), 0);

    // Nested repetitions on a long text give up instead of running for ever.
    std::string text(3000, 'a');
    EXPECT_EQ(Pattern_MatchString(".*.*.*.*.*.*x", &length, nullptr, text.c_str(), 0), 0);
    // So does a search, however many start positions it has.
    int start = 0;
    EXPECT_EQ(Pattern_SearchString(".*.*.*.*.*.*x", text.c_str(), &start, &length, nullptr, 0), 0);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(Pattern_SearchString("(a*)*b", (text + "c").c_str(), &start, &length, nullptr, 0), 0);
    EXPECT_EQ(Pattern_SearchString("a*b", (text + "b").c_str(), &start, &length, nullptr, 0), 1);
    EXPECT_EQ(start, 0);
}

// The budget grows with the text: a match far into a long text is found,
// by a search that fails cheaply at millions of start positions first, and
// by a greedy star that runs over all of it.
TEST(Pattern, LongTextsGetABudgetInProportion) {
    constexpr int kRun = 9 << 20;
    std::string text(kRun, 'a');
    text += "x";
    struct Case {
        const char* pattern;
        int start;
        int length;
    };
    const Case searches[] = {
        {"x", kRun, 1},
        {"[xy]", kRun, 1},
        {"x$", kRun, 1},
        {"ax", kRun - 1, 2},
        {".*x", 0, kRun + 1},
    };
    for (const Case& c : searches) {
        int start = -1;
        int length = -1;
        EXPECT_EQ(Pattern_SearchString(c.pattern, text.c_str(), &start, &length, nullptr, 0), 1) << c.pattern;
        EXPECT_EQ(start, c.start) << c.pattern;
        EXPECT_EQ(length, c.length) << c.pattern;
    }
    int length = -1;
    EXPECT_EQ(Pattern_SearchWildcard("*x", text.c_str(), nullptr, &length, nullptr, 0), 1);
    EXPECT_EQ(length, kRun + 1);
    // A run longer than the fixed part of the budget in steps.
    std::string longer(static_cast<size_t>(PATTERN_MAX_STEPS + (4 << 20)), 'a');
    longer += "x";
    EXPECT_EQ(Pattern_MatchString(".*x", &length, nullptr, longer.c_str(), 0), 1);
    EXPECT_EQ(length, static_cast<int>(longer.size()));
}

TEST(Pattern, CallerOwnedProgram) {
    auto program = std::make_unique<PatternProgram>();
    ASSERT_EQ(Pattern_Compile("AMMO_ID_.*", program.get()), 1);
    // Other matches through the shared slots do not disturb it.
    EXPECT_EQ(Pattern_MatchString("x", nullptr, nullptr, "x", 0), 1);
    int length = 0;
    EXPECT_EQ(Pattern_Match(&length, nullptr, "AMMO_ID_RIFLE", program->states, program->classes, 0), 1);
    EXPECT_EQ(length, 13);
    EXPECT_EQ(Pattern_Match(&length, nullptr, "WEAPON_ID_X", program->states, program->classes, 0), 0);
    // A table that was never compiled does not hang or read outside itself.
    auto blank = std::make_unique<PatternProgram>();
    std::memset(blank.get(), 0, sizeof(PatternProgram));
    EXPECT_EQ(Pattern_Match(&length, nullptr, "abc", blank->states, blank->classes, 0), 0);
}
