// Text utilities and dates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/text.h"

namespace {

// Runs one whole scan: the first call passes the buffer, later calls pass null to go on from where
// the last one stopped. The position is therefore kept between calls, and the buffer has to stay
// alive and unmoved until the loop ends. The tokenizer takes a writable char*, hence the private
// copy of the text.
std::vector<std::string> TokenizeAll(std::string text, const char* separators) {
    std::vector<char> buffer(text.begin(), text.end());
    // The string's iterators leave out its terminator. Adding it also gives the empty text a
    // one-byte buffer instead of no buffer.
    buffer.push_back('\0');
    std::vector<std::string> tokens;
    for (char* t = Text_TokenizeQuoted(buffer.data(), separators); t != nullptr;
         t = Text_TokenizeQuoted(nullptr, separators)) {
        tokens.emplace_back(t);
        // The check comes after the append, so a runaway scan stops with 17 tokens, which matches
        // no expected list and fails the case.
        if (tokens.size() > 16) break;  // defends the test against a runaway tokenizer
    }
    return tokens;
}

}  // namespace

// Quotes shield separators but stay in the token, so the first row gives "b c" with its quote
// marks. In "a   b" the first space ends "a", the second is skipped, and the third ends an empty
// token before "b".
TEST(Text, TokenizeQuotedKeepsQuotedRunsTogether) {
    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a \"b c\" d", " ", {"a", "\"b c\"", "d"}},
        {"one", " ", {"one"}},
        {"", " ", {}},
        {"a \tb", " \t", {"a", "b"}},     // one pass over the list skips a following separator
        {"a   b", " ", {"a", "", "b"}},   // only one extra separator is skipped
        {"a,b,", ",", {"a", "b"}},       // the empty tail ends the scan
        {"\"x,y\",z", ",", {"\"x,y\"", "z"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TokenizeAll(c.text, c.separators), c.tokens) << c.text;
    }
    // Continuing after the end keeps answering NULL.
    char text[] = "x";
    EXPECT_STREQ(Text_TokenizeQuoted(text, " "), "x");
    EXPECT_EQ(Text_TokenizeQuoted(nullptr, " "), nullptr);
    // Asked twice, to show that the finished state lasts and the scan does not start again.
    EXPECT_EQ(Text_TokenizeQuoted(nullptr, " "), nullptr);
}

// Each row reads one token from the start of its source. Capacity includes the terminator:
// "abcdef" fits in 7 bytes and fails in 6.
TEST(Text, ReadTokenKinds) {
    struct Case {
        const char* source;
        // With 1, a quoted string loses its quotes and its escapes are resolved; with 0 it is
        // copied exactly as written.
        int unescape;
        // Passed on as the buffer size, so a row must not exceed the 64 bytes of destination.
        size_t capacity;
        int result;
        // Failing rows expect an empty string, so a failed read must still write a terminator when
        // there is room for one.
        std::string token;
        // Skipped blanks count: two spaces and "1.5e-3" make 8. It can also exceed the token's
        // length, as when 8 source bytes unescape to the two characters "A\n".
        size_t consumed;  // bytes of the source up to the stored next position
    } cases[] = {
        {"  1.5e-3 x", 0, 64, 1, "1.5e-3", 8},
        {"1e5e6", 0, 64, 1, "1e5", 3},
        {"1.x", 0, 64, 1, "1", 1},           // a point only between digits
        {"12.5.7", 0, 64, 1, "12.5", 4},      // at most one point
        {"1e5.3", 0, 64, 1, "1e5", 3},       // no point after the exponent
        {"$1fz", 0, 64, 1, "$1f", 3},
        {"0XAbg", 0, 64, 1, "0XAb", 4},
        {"\tabc_1.x+y", 0, 64, 1, "abc_1.x", 8},
        {"\"\\x41\\n\"rest", 1, 64, 1, "A\n", 8},
        {"\"\\x41\\n\"", 0, 64, 1, "\"\\x41\\n\"", 8},
        {"\"a\\\"b\"", 1, 64, 1, "a\"b", 6},
        {"\"\\b\\r\\t\\q\"", 1, 64, 1, "\b\r\tq", 10},
        {"\"\\xZZ\"", 1, 64, 1, "xZZ", 6},    // no two hex digits: the x stands for itself
        {"\"\"", 1, 64, 1, "", 2},
        {"abcdef", 0, 7, 1, "abcdef", 6},
        {"0x1234,", 0, 7, 1, "0x1234", 6},
        // Failures.
        {"abcdef", 0, 6, 0, "", 0},          // no room for the terminator
        {"0x1234", 0, 6, 0, "", 0},
        {"$ff", 0, 3, 0, "", 0},
        {"0x1", 0, 2, 0, "", 0},             // not even the prefix fits
        {"\"abc\"", 0, 5, 0, "", 0},         // quotes count too
        {"\"abc", 1, 64, 0, "", 0},          // not closed
        {"\"abc\\", 1, 64, 0, "", 0},
        {"+", 0, 64, 0, "", 0},
        {"   ", 0, 64, 0, "", 0},
        {"abc", 0, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        char destination[64];
        // The fill holds no terminator, so the string comparison below works only if the reader
        // wrote one, and a write at capacity 0 shows up.
        std::memset(destination, 'Z', sizeof(destination));
        // Starts as null so that failing rows can check that no position was handed out.
        const char* next = nullptr;
        int result = Text_ReadToken(c.source, destination, &next, c.capacity, c.unescape);
        EXPECT_EQ(result, c.result) << c.source;
        if (c.capacity > 0) {
            EXPECT_EQ(std::string(destination), c.token) << c.source;
        } else {
            // The buffer is still unterminated here, so just its first byte is examined; building
            // a string from it would read past the end.
            EXPECT_EQ(destination[0], 'Z') << "capacity 0 writes nothing";
        }
        if (c.result) {
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(static_cast<size_t>(next - c.source), c.consumed) << c.source;
        } else {
            EXPECT_EQ(next, nullptr) << c.source;
        }
    }
    // The next position is optional.
    char token[8];
    EXPECT_EQ(Text_ReadToken("abc", token, nullptr, sizeof(token), 0), 1);
}

// Both parsers take the longest valid prefix and ignore the rest: "12abc" gives 12, "1e" gives
// 1.0, and text with no number gives zero. Integers wrap to 32 bits, so 4294967295 becomes -1.
TEST(Text, ParseNumberAndReal) {
    struct IntCase {
        const char* text;
        int32_t value;
    } ints[] = {
        {"$ff", 255}, {"0xFF", 255}, {"0xff", 255}, {"0x", 0}, {"$", 0}, {"-12", -12}, {"+7", 7},
        {"12abc", 12}, {"", 0}, {"abc", 0}, {"4294967295", -1}, {"$FFFFFFFF", -1}, {"0x1g", 1},
    };
    for (const IntCase& c : ints) {
        EXPECT_EQ(Text_ParseNumber(c.text), c.value) << c.text;
    }
    EXPECT_EQ(Text_ParseNumber(nullptr), 0);

    // C's strtod would accept "inf", "nan" and "0x10" (as 16). Here all three must give 0.0.
    struct RealCase {
        const char* text;
        double value;
    } reals[] = {
        {"1.5", 1.5}, {"-2.5e2", -250.0}, {"  3", 3.0}, {".5", 0.5}, {"1e", 1.0}, {"7x", 7.0},
        {"abc", 0.0}, {"inf", 0.0}, {"nan", 0.0}, {"-", 0.0}, {"0x10", 0.0}, {"1e-2", 0.01},
    };
    for (const RealCase& c : reals) {
        EXPECT_DOUBLE_EQ(Text_ParseReal(c.text), c.value) << c.text;
    }
    // Digits that overflow a double do give infinity, unlike the word "inf".
    EXPECT_TRUE(std::isinf(Text_ParseReal("1e999")));
}

TEST(Text, ToUpperAndReplaceChar) {
    char text[] = "abc-XYZ_\xe4z";
    Text_ToUpper(text);
    // The byte 0xE4 lies outside ASCII and must pass through unchanged, while the z after it is
    // still raised.
    EXPECT_STREQ(text, "ABC-XYZ_\xe4Z");
    char path[] = "a\\b\\c";
    // The result is the number of characters replaced, here two backslashes.
    EXPECT_EQ(Text_ReplaceChar(path, '\\', '/'), 2);
    EXPECT_STREQ(path, "a/b/c");
    EXPECT_EQ(Text_ReplaceChar(path, '#', '/'), 0);
}

// Digit runs compare by value, so "file2" precedes "file10" although '2' is greater than '1'.
// Without ignoreCase, letters compare by code: 'A' is 65 and 'a' is 97.
TEST(Text, CompareNaturalOrder) {
    struct Case {
        const char* x;
        const char* y;
        int ignoreCase;
        int sign;
    } cases[] = {
        {"file2", "file10", 0, -1},
        {"file10", "file2", 0, 1},
        {"file02", "file2", 0, 1},   // more leading zeros sorts after
        {"file2", "file02", 0, -1},
        {"a01b2", "a1b02", 0, 1},    // the first run whose zeros differ decides
        {"abc", "abcd", 0, -1},
        {"abcd", "abc", 0, 1},
        {"abc", "abc", 0, 0},
        {"ABC", "abc", 1, 0},
        {"ABC", "abc", 0, -1},
        {"x9", "x10", 0, -1},
        {"x19", "x18", 0, 1},
        {"", "", 0, 0},
        {"", "a", 0, -1},
        {"a", "", 0, 1},
    };
    for (const Case& c : cases) {
        int result = Text_CompareNatural(c.x, c.y, c.ignoreCase);
        // Reduces the result to -1, 0 or 1, so the test depends on the sign and not on the
        // magnitude.
        int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.sign) << c.x << " vs " << c.y;
    }
}

// Three fields can be a date ("2003-01-15") or a time ("12-30-00").
TEST(Date, ParseForms) {
    DateTime before{};
    Date_Now(&before);
    struct Case {
        const char* text;
        int result;
        // The zero date in such a row's expected value is a filler; the year is checked against
        // the clock instead.
        bool today;  // the date part is today's
        DateTime expected;
    } cases[] = {
        {"2003-01-15", 1, false, {2003, 1, 15, 0, 0, 0, 0}},
        {"2003-01-15-10-20-30-400", 1, false, {2003, 1, 15, 10, 20, 30, 400}},
        {"2003-01-15-10-20-30", 1, false, {2003, 1, 15, 10, 20, 30, 0}},
        {"2003-01-15-10-20", 1, false, {2003, 1, 15, 0, 0, 0, 0}},  // read as a date only
        {"12-30-00", 1, true, {0, 0, 0, 12, 30, 0, 0}},
        {"12-30-00-250", 1, true, {0, 0, 0, 12, 30, 0, 250}},
    };
    for (const Case& c : cases) {
        DateTime d{};
        EXPECT_EQ(Date_Parse(&d, c.text), c.result) << c.text;
        if (c.today) {
            EXPECT_EQ(d.year, before.year) << c.text;
        } else {
            EXPECT_EQ(d.year, c.expected.year) << c.text;
            EXPECT_EQ(d.month, c.expected.month) << c.text;
            EXPECT_EQ(d.day, c.expected.day) << c.text;
        }
        EXPECT_EQ(d.hour, c.expected.hour) << c.text;
        EXPECT_EQ(d.minute, c.expected.minute) << c.text;
        EXPECT_EQ(d.second, c.expected.second) << c.text;
        EXPECT_EQ(d.millisecond, c.expected.millisecond) << c.text;
    }
    for (const char* bad : {"1999", "", "x", "12-30", "2003-01"}) {
        DateTime d{};
        EXPECT_EQ(Date_Parse(&d, bad), 0) << bad;
        // A refused text still fills the structure from the clock, but with the milliseconds
        // cleared.
        EXPECT_EQ(d.millisecond, 0) << bad;
        // Not an equality, because the clock has moved on since before was read.
        EXPECT_GE(d.year, before.year) << "holds the current time";
    }
}

// The last two arguments of Date_Format switch the date-and-time part and the millisecond part on.
// With both, 19 characters, a hyphen and four millisecond digits make 24.
TEST(Date, FormatCompareAndDayDifference) {
    DateTime d{2003, 1, 5, 7, 8, 9, 42};
    char text[DATE_TEXT_SIZE];
    EXPECT_EQ(Date_Format(&d, text, sizeof(text), 1, 1), 24);
    EXPECT_STREQ(text, "2003-01-05-07-08-09-0042");
    Date_Format(&d, text, sizeof(text), 1, 0);
    EXPECT_STREQ(text, "2003-01-05-07-08-09");
    Date_Format(&d, text, sizeof(text), 0, 1);
    EXPECT_STREQ(text, "0042");
    EXPECT_EQ(Date_Format(&d, text, sizeof(text), 0, 0), 0);
    // Asking for neither part must still terminate the buffer, which held "0042" until now.
    EXPECT_STREQ(text, "");
    char small[8];
    Date_Format(&d, small, sizeof(small), 1, 1);
    // Eight bytes hold seven characters and the terminator, so the text is cut short.
    EXPECT_STREQ(small, "2003-01");

    DateTime later = d;
    later.millisecond++;
    EXPECT_EQ(Date_Compare(&d, &d), 0);
    // The sign is the reverse of strcmp's: 1 means that the second date is the later one.
    EXPECT_EQ(Date_Compare(&d, &later), 1);
    EXPECT_EQ(Date_Compare(&later, &d), -1);

    DateTime jan31{2003, 1, 31, 0, 0, 0, 0};
    DateTime feb1{2003, 2, 1, 0, 0, 0, 0};
    // Counts from the first date to the second, across the month boundary.
    EXPECT_EQ(Date_DayDifference(&jan31, &feb1), 1);
    EXPECT_EQ(Date_DayDifference(&feb1, &jan31), -1);
    DateTime nextYear{2004, 1, 31, 0, 0, 0, 0};
    // 2004 is a leap year, but its extra day falls after 31 January.
    EXPECT_EQ(Date_DayDifference(&jan31, &nextYear), 365);
}
