// Source reader and lexer: lines, comments, tokens, numbers, strings.
#include <cstring>
#include <string>
#include <vector>

#include "script/script_expr.h"
#include "script/script_lexer.h"
#include "script_test.h"

namespace {

// A copy of the lexer's state just after one read. It has to be a copy, because the text buffer,
// the class and the code are overwritten by later reads. The line is the reader's number at that
// moment, counted from 0.
struct Token {
    int tokenClass;
    int code;
    std::string text;
    int line;
};

// Reads every token of a text; unreadable characters are recorded as class -1.
class LexerTest : public ScriptTest {
protected:
    ScriptReader reader{};
    ScriptLexer lexer{};
    char text[SCRIPT_TOKEN_TEXT_SIZE];
    // Open hands the reader a pointer into this string, so the text is kept in the fixture; the
    // argument of Open is often a temporary.
    std::string source;

    // Can be called repeatedly within one test: the old lexer and reader are released before the
    // source they were reading is replaced. Some tests have already freed both by then, so the
    // free functions must accept a second call.
    void Open(const std::string& s) {
        Script_FreeLexer(&lexer);
        Script_FreeReader(&reader);
        source = s;
        Script_InitReader(&reader, source.data(), static_cast<int>(source.size()), Script_ReadLine);
        Script_InitLexer(&lexer, &reader, text, sizeof(text));
    }
    void SetUp() override {
        ScriptTest::SetUp();
        // The first Open frees the lexer before Script_InitLexer has ever run on it, so the
        // pushback list is set up here beforehand.
        List_Init(&lexer.pushback);
    }
    void TearDown() override {
        Script_FreeLexer(&lexer);
        Script_FreeReader(&reader);
        ScriptTest::TearDown();
    }
    // A failed read is sorted by its error: the end of the text stops the loop silently, a read
    // error is recorded and stops it, and other errors are recorded and reading goes on. The guard
    // bounds the loop, so a lexer that no longer advances fails a test instead of hanging it.
    std::vector<Token> All(const std::string& s) {
        Open(s);
        std::vector<Token> tokens;
        for (int guard = 0; guard < 100000; guard++) {
            if (Script_ReadToken(&lexer)) {
                tokens.push_back({lexer.tokenClass, lexer.code, lexer.text, reader.lineNumber});
            } else if (lexer.error == SCRIPT_LEX_READ_ERROR) {
                tokens.push_back({-1, lexer.error, "", reader.lineNumber});
                break;
            } else if (lexer.error != SCRIPT_LEX_END) {
                tokens.push_back({-1, lexer.error, std::string(1, lexer.badCharacter), reader.lineNumber});
            } else {
                break;
            }
        }
        return tokens;
    }
};

std::vector<std::string> Texts(const std::vector<Token>& tokens) {
    std::vector<std::string> texts;
    for (const Token& t : tokens) {
        texts.push_back(t.text);
    }
    return texts;
}

}  // namespace

TEST_F(LexerTest, CommentsEndTheLineOutsideStrings) {
    EXPECT_EQ(Texts(All("x = 1; // set x")), (std::vector<std::string>{"x", "=", "1", ";"}));
    std::vector<Token> tokens = All("s = \"a//b\"; // gone\ny");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[2].tokenClass, SCRIPT_TOKEN_STRING);
    EXPECT_EQ(tokens[2].text, "a//b");
    EXPECT_EQ(tokens[4].text, "y");
    EXPECT_EQ(tokens[4].line, 1);
}

TEST_F(LexerTest, LineNumbersCountLineFeeds) {
    std::vector<Token> lf = All("a\nb\n\nc");
    std::vector<Token> crlf = All("a\r\nb\r\n\r\nc");
    ASSERT_EQ(lf.size(), 3u);
    ASSERT_EQ(crlf.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(lf[i].line, crlf[i].line) << i;
    }
    EXPECT_EQ(lf[0].line, 0);
    EXPECT_EQ(lf[1].line, 1);
    EXPECT_EQ(lf[2].line, 3);  // two line feeds in a row advance by 2
    // A lone carriage return or a zero byte ends a line without counting one.
    for (const std::string& text : {std::string("a\rb\nc"), std::string("a\0b\nc", 5)}) {
        // The second text is built with an explicit length of 5, since a plain conversion from the
        // literal would stop at its zero byte.
        std::vector<Token> tokens = All(text);
        ASSERT_EQ(tokens.size(), 3u);
        EXPECT_EQ(Texts(tokens), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(tokens[1].line, 0);
        EXPECT_EQ(tokens[2].line, 1);
    }
}

TEST_F(LexerTest, OperatorsTakeTheLongestForm) {
    struct Case {
        const char* text;
        std::vector<int> codes;
        std::vector<int> classes;
    };
    // Names show up as code 0 with class 5. A blank breaks a pair: "<=" gives 18, but "< =" gives
    // 16 and 25. Runs are split greedily from the left, so "<<>>>=" becomes "<<" (11), ">>" (12)
    // and ">=" (19).
    const Case cases[] = {
        {"a<=b", {0, 18, 0}, {5, 1, 5}},
        {"a< =b", {0, 16, 25, 0}, {5, 1, 1, 5}},
        {"!x", {20, 0}, {2, 5}},
        {"a != b", {0, 15, 0}, {5, 1, 5}},
        {"~a", {13, 0}, {2, 5}},
        {"a&&b||c", {0, 28, 0, 27, 0}, {5, 1, 5, 1, 5}},
        {"<<>>>=", {11, 12, 19}, {1, 1, 1}},
        {"(),;{}?:", {21, 22, 24, 23, 31, 32, 29, 30}, {1, 0, 1, 0, 0, 0, 3, 3}},
        {"+-*/|^&==", {1, 2, 5, 6, 8, 9, 10, 14}, {1, 1, 1, 1, 1, 1, 1, 1}},
        // The short form of every pair, before another operator and at the text's end.
        {"a<b>c=d|e&f!", {0, 16, 0, 17, 0, 25, 0, 8, 0, 10, 0, 20}, {5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 2}},
        {"=!<&|>", {25, 20, 16, 10, 8, 17}, {1, 2, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens = All(c.text);
        std::vector<int> codes, classes;
        for (const Token& t : tokens) {
            codes.push_back(t.code);
            classes.push_back(t.tokenClass);
        }
        EXPECT_EQ(codes, c.codes) << c.text;
        EXPECT_EQ(classes, c.classes) << c.text;
        Script_FreeLexer(&lexer);
        Script_FreeReader(&reader);
    }
}

TEST_F(LexerTest, NumbersAndWords) {
    struct Case {
        const char* text;
        int tokenClass;
        int32_t integer;
        double real;
    };
    // Only the value matching the token's class is compared, so the integer 1 beside 1.5 and the
    // zeros beside words go unchecked. In "0x1e" the e is a hex digit, 1 * 16 + 14 = 30, whereas
    // in "1e3" it marks an exponent.
    const Case cases[] = {
        {"$ff", SCRIPT_TOKEN_INTEGER, 255, 255.0},   {"0xff", SCRIPT_TOKEN_INTEGER, 255, 255.0},
        {"0XFF", SCRIPT_TOKEN_INTEGER, 255, 255.0},  {"12", SCRIPT_TOKEN_INTEGER, 12, 12.0},
        {"1e3", SCRIPT_TOKEN_REAL, 1000, 1000.0},    {"1.5", SCRIPT_TOKEN_REAL, 1, 1.5},
        {"0", SCRIPT_TOKEN_INTEGER, 0, 0.0},         {"0x1e", SCRIPT_TOKEN_INTEGER, 30, 30.0},
        {".5", SCRIPT_TOKEN_WORD, 0, 0.0},           {"Player.isRun", SCRIPT_TOKEN_WORD, 0, 0.0},
        {"a.b.c", SCRIPT_TOKEN_WORD, 0, 0.0},        {"_x9", SCRIPT_TOKEN_WORD, 0, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens = All(c.text);
        ASSERT_EQ(tokens.size(), 1u) << c.text;
        EXPECT_EQ(tokens[0].tokenClass, c.tokenClass) << c.text;
        EXPECT_EQ(tokens[0].text, c.text);
        if (c.tokenClass == SCRIPT_TOKEN_INTEGER) {
            // All has already read on to the end of the text, so this relies on that last, failing
            // read leaving the number in place.
            EXPECT_EQ(lexer.integer, c.integer) << c.text;
        }
        if (c.tokenClass == SCRIPT_TOKEN_REAL) {
            EXPECT_DOUBLE_EQ(lexer.real, c.real) << c.text;
        }
        Script_FreeLexer(&lexer);
        Script_FreeReader(&reader);
    }
}

TEST_F(LexerTest, StringEscapes) {
    // After C++ unescaping, the lexer still sees backslash sequences: \x41 is 4 * 16 + 1 = 65, the
    // letter A.
    std::vector<Token> tokens = All("\"\\x41\\n\" \"t\\tq\\\"\"");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, "A\n");
    EXPECT_EQ(tokens[1].text, "t\tq\"");
}

TEST_F(LexerTest, UnreadableCharactersAndOpenStringsAreSkipped) {
    std::vector<Token> tokens = All("a % b # c");
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[1].tokenClass, -1);
    EXPECT_EQ(tokens[1].code, SCRIPT_LEX_BAD_CHARACTER);
    EXPECT_EQ(tokens[1].text, "%");
    EXPECT_EQ(tokens[3].text, "#");
    EXPECT_EQ(tokens[4].text, "c");
    tokens = All("x = \"open\ny");
    // Only a lower bound, because what is read between the bad string and y is left open; y as the
    // last token shows that reading resumes.
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].tokenClass, -1);
    EXPECT_EQ(tokens[2].code, SCRIPT_LEX_BAD_STRING);
    EXPECT_EQ(tokens.back().text, "y");
}

TEST_F(LexerTest, LongLinesAreCutAtTheirLastBlank) {
    std::string line;
    while (line.size() < 5000) {
        line += "word" + std::to_string(line.size() % 97) + " ";
    }
    Open("first\n" + line + "\nlast");
    std::vector<int> lineLengths;
    std::vector<int> lineNumbers;
    while (Script_ReadLine(&reader)) {
        lineLengths.push_back(static_cast<int>(std::strlen(reader.line)));
        lineNumbers.push_back(reader.lineNumber);
    }
    // The long line has at least 5000 characters and a piece holds at most 2046, so it needs three
    // pieces or more; "first" and "last" make five.
    ASSERT_GE(lineLengths.size(), 5u);
    EXPECT_EQ(lineNumbers.front(), 0);
    EXPECT_EQ(lineNumbers.back(), 2);
    for (size_t i = 1; i + 1 < lineNumbers.size(); i++) {
        // Pieces cut from one source line share its number, as only line feeds are counted.
        EXPECT_EQ(lineNumbers[i], 1);
        EXPECT_LE(lineLengths[i], 2046);
    }
    // Every piece but the last was cut at a blank, so no word is split.
    Script_FreeReader(&reader);
    std::vector<Token> tokens = All("first\n" + line + "\nlast");
    size_t words = 0;
    for (const Token& t : tokens) {
        // A word cut in two would leave a tail such as "rd12" or "2", which fails this prefix
        // test.
        EXPECT_EQ(t.text.rfind("word", 0) == 0 || t.text == "first" || t.text == "last", true) << t.text;
        words++;
    }
    // A word with its blank takes at most 7 characters, so 5000 characters hold more than 700
    // words.
    EXPECT_GT(words, 500u);
}

// The reader cannot go past such a line: it ends there, and the lexer tells
// that apart from the end of the text (taken as the end, the rest of a
// script was dropped without a word).
TEST_F(LexerTest, LongLineWithoutBlankIsReportedAndEndsTheText) {
    std::string text = "a\n" + std::string(3000, 'z') + "\nb";
    std::vector<Token> tokens = All(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].text, "a");
    EXPECT_EQ(tokens[1].tokenClass, -1);
    EXPECT_EQ(tokens[1].code, SCRIPT_LEX_READ_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(errors[0].rfind("Token too big in line 1 'zzz", 0), 0u) << errors[0];
    EXPECT_TRUE(Script_GetErrorFlag());
    // The parser's reader of tokens gives it as a failure, not as the end.
    Open(text);
    EXPECT_EQ(Script_NextToken(&lexer), 1);
    EXPECT_EQ(Script_NextToken(&lexer), -1);
}

TEST_F(LexerTest, UnreadReturnsTheSameToken) {
    Open("alpha 12 beta");
    ASSERT_TRUE(Script_ReadToken(&lexer));
    ASSERT_TRUE(Script_ReadToken(&lexer));
    EXPECT_EQ(lexer.integer, 12);
    // Puts back the current token, so the next read must restore its class and number as well as
    // its text, and the one after it goes on to "beta".
    Script_UnreadToken(&lexer);
    ASSERT_TRUE(Script_ReadToken(&lexer));
    EXPECT_EQ(lexer.tokenClass, SCRIPT_TOKEN_INTEGER);
    EXPECT_EQ(lexer.integer, 12);
    EXPECT_STREQ(lexer.text, "12");
    ASSERT_TRUE(Script_ReadToken(&lexer));
    EXPECT_STREQ(lexer.text, "beta");
    EXPECT_FALSE(Script_ReadToken(&lexer));
}

TEST_F(LexerTest, Keywords) {
    struct Case {
        const char* text;
        int keyword;
    };
    // 0 means no keyword. Case matters, the whole word must match, and a quoted "if" is no keyword
    // although its text is the same.
    const Case cases[] = {{"{", 1}, {"}", 2}, {"if", 3}, {"else", 4}, {"do", 5}, {"while", 6},
                          {"for", 7}, {"If", 0}, {"iff", 0}, {"\"if\"", 0}, {"x", 0}};
    for (const Case& c : cases) {
        Open(c.text);
        ASSERT_TRUE(Script_ReadToken(&lexer)) << c.text;
        EXPECT_EQ(Script_KeywordOf(&lexer), c.keyword) << c.text;
        Script_FreeLexer(&lexer);
        Script_FreeReader(&reader);
    }
}

// The configured line buffer size bounds the lines: with 16 bytes a line
// holds at most 14 characters, cut at the last blank.
TEST_F(LexerTest, LineBufferSizeIsConfigurable) {
    Script_SetLineBufferSize(16);
    Open("alpha beta gamma delta\nz");
    std::vector<std::string> lines;
    std::vector<int> numbers;
    while (Script_ReadLine(&reader)) {
        lines.emplace_back(reader.line);
        numbers.push_back(reader.lineNumber);
    }
    // The first 14 characters are "alpha beta gam", whose last blank is at index 10, so the piece
    // is "alpha beta". The blank itself opens the next piece, whose 12 characters fit.
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha beta", " gamma delta", "z"}));
    EXPECT_EQ(numbers, (std::vector<int>{0, 0, 1}));
    Script_FreeReader(&reader);
    Script_Quit();
    Script_Init();  // start-up restores the default
    EXPECT_EQ(Script_GetLineBufferSize(), 2048);
}
