// Debug console channels: the stack, line capacity, cursor control
// characters, row and append modes, callbacks.
#include <string>
#include <vector>

#include "engine_test.h"
#include "script/debugconsole.h"

namespace {

// Prints to console channels and compares the stored lines, the cursor and the callback output
// with what the text should leave behind. Printing goes to the console on top of a stack, so tests
// push a channel before writing and pop it before freeing it, since an active channel cannot be
// deallocated. Lines reads a channel back by ID, whether or not it is on the stack, but the ID
// must exist because the lookup result is used unchecked. PrintTo wraps the push, print and pop
// for the table of writing cases.
std::vector<std::string> Lines(int32_t id) {
    DebugConsole* console = DebugConsole_Find(id);
    std::vector<std::string> lines;
    for (int row = 0; row < console->lineCount; row++) {
        char text[2048];
        DebugConsole_GetLineText(DebugConsole_GetLine(console, row, 0), text, sizeof(text));
        lines.emplace_back(text);
    }
    return lines;
}

// Appends, so the output of several prints builds up in one string.
void CollectConsoleLine(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

class ConsoleTest : public EngineTest {
protected:
    // Makes a console, pushes it and prints the text to it.
    int32_t PrintTo(int capacity, bool append, const char* text) {
        int32_t id = DebugConsole_Alloc("T", capacity);
        DebugConsole_Push(id);
        DebugConsole_SetAppendMode(append);
        DebugConsole_Print(text);
        // Popped again so that the caller may deallocate the channel; its lines and column remain
        // readable by ID.
        DebugConsole_Pop();
        return id;
    }
};

}  // namespace

TEST_F(ConsoleTest, DefaultIsAtTheBottomOfTheStack) {
    int32_t def = DebugConsole_GetDefaultID();
    EXPECT_EQ(DebugConsole_GetCurrentID(), def);
    EXPECT_STREQ(DebugConsole_GetName(), "Default");
    EXPECT_EQ(DebugConsole_Find(def)->capacity, 100);
    int32_t a = DebugConsole_Alloc("A", 10);
    int32_t b = DebugConsole_Alloc("B", 10);
    EXPECT_EQ(a, def + 1);
    EXPECT_EQ(b, def + 2);
    // Push returns the new depth: the default console counts as 1, so the first push gives 2.
    EXPECT_EQ(DebugConsole_Push(a), 2);
    EXPECT_EQ(DebugConsole_Push(b), 3);
    EXPECT_STREQ(DebugConsole_GetName(), "B");
    EXPECT_TRUE(DebugConsole_IsActive(a));
    DebugConsole_Pop();
    EXPECT_EQ(DebugConsole_GetCurrentID(), a);
    EXPECT_FALSE(DebugConsole_IsActive(b));
    DebugConsole_SetName("Renamed");
    EXPECT_STREQ(DebugConsole_Find(a)->name, "Renamed");
    DebugConsole_Pop();
    // This second pop takes the default console itself off the stack.
    DebugConsole_Pop();
    EXPECT_EQ(DebugConsole_GetCurrent(), nullptr);  // popping the last entry leaves none
    DebugConsole_Print("dropped");                  // and printing then does nothing
    DebugConsole_Push(def);
    // The console list in creation order.
    std::vector<int32_t> ids;
    for (int32_t id = DebugConsole_GetFirstID(); id != -1; id = DebugConsole_GetNextID(id)) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{def, a, b}));
    DebugConsole_DeAlloc(a);
    EXPECT_FALSE(DebugConsole_Exists(a));
    int32_t c = DebugConsole_Alloc("C", 1);
    // The ID of the freed console a is not handed out again.
    EXPECT_EQ(c, b + 1);  // IDs are never reused
}

TEST_F(ConsoleTest, DeAllocFailuresAndStackOverflowAreFatal) {
    EXPECT_FATAL(DebugConsole_DeAlloc(DebugConsole_GetDefaultID()),
                 "DebugConsole_DeAlloc() : Cannot deallocate active console.");
    EXPECT_FATAL(DebugConsole_DeAlloc(999), "DebugConsole_DeAlloc() : Cannot find console ID: 999");
    int32_t id = DebugConsole_Alloc("Deep", 1);
    // Starts at 1 because the default console already holds one slot. The loop fills the rest, and
    // the next push is the one that fails.
    for (int i = 1; i < DEBUGCONSOLE_STACK_SIZE; i++) {
        DebugConsole_Push(id);
    }
    EXPECT_FATAL(DebugConsole_Push(id), "Console stack overflow");
    // Popping just the successful pushes brings the default back, which shows that the failed push
    // left no entry.
    for (int i = 1; i < DEBUGCONSOLE_STACK_SIZE; i++) {
        DebugConsole_Pop();
    }
    EXPECT_EQ(DebugConsole_GetCurrentID(), DebugConsole_GetDefaultID());
}

TEST_F(ConsoleTest, WritingCases) {
    struct Case {
        int capacity;
        bool append;
        const char* text;
        std::vector<std::string> lines;
        int column;
    };
    // Row mode cuts the line after what is written: in "abc\b\bX" the cursor goes from 3 back to
    // 1, leaving "aX". Append mode inserts instead, so "abc\rX" gives "Xabc". A backspace at
    // column 0 stays there. A final line feed opens an empty line that counts towards the
    // capacity, so with room for 2 "a\nb\nc\n" keeps only "c" and "". Capacity -1 sets no limit.
    const Case cases[] = {
        {2, false, "a\nb\nc", {"b", "c"}, 1},
        {2, false, "a\nb\nc\n", {"c", ""}, 0},
        {10, false, "abc\b\bX", {"aX"}, 2},
        {10, false, "abc\rX", {"X"}, 1},
        {10, true, "abc\rX", {"Xabc"}, 1},
        {10, false, "ab\r\rcd\n\nef", {"cd", "", "ef"}, 2},
        {10, true, "hello\r\b\bworld", {"worldhello"}, 5},
        {2, true, "a\nb\nc", {"b", "c"}, 1},
        {1, true, "a\nb", {"b"}, 1},
        {1, false, "a\nb", {"b"}, 1},
        {-1, false, "1\n2\n3\n4\n5", {"1", "2", "3", "4", "5"}, 1},
    };
    for (const Case& c : cases) {
        int32_t id = PrintTo(c.capacity, c.append, c.text);
        EXPECT_EQ(Lines(id), c.lines) << c.text << (c.append ? " append" : " row");
        EXPECT_EQ(DebugConsole_Find(id)->column, c.column) << c.text;
        DebugConsole_DeAlloc(id);
    }
}

TEST_F(ConsoleTest, AppendModeSplitsTheLineAtTheCursor) {
    int32_t id = DebugConsole_Alloc("Edit", 10);
    DebugConsole_Push(id);
    DebugConsole_SetAppendMode(1);
    DebugConsole_Print("abcdef");
    DebugConsole_SetCursor(3, 0);
    // The line feed at column 3 moves "def" to a new line, and X is then inserted before it.
    DebugConsole_Print("\nX");
    EXPECT_EQ(Lines(id), (std::vector<std::string>{"abc", "Xdef"}));
    // The line is "abc" here, so five blanks fill columns 3 to 7 before Y.
    DebugConsole_SetCursor(8, 0);  // a column past the end pads with blanks
    DebugConsole_Print("Y");
    EXPECT_EQ(Lines(id)[0], "abc     Y");
    DebugConsole_SetCursor(3, 0);
    DebugConsole_ClearToEnd();
    EXPECT_EQ(Lines(id)[0], "abc");
    DebugConsole_ClearLine();
    EXPECT_EQ(Lines(id)[0], "");
    // With capacity 10 the last row is 9.
    DebugConsole_SetCursor(0, 50);  // the row is limited by the capacity
    EXPECT_EQ(DebugConsole_GetRow(), 9);
    // Argument 0 empties the lines but keeps both of them, while 1 removes them.
    DebugConsole_ClearCurrent(0);
    EXPECT_EQ(DebugConsole_GetLineCount(), 2);
    EXPECT_EQ(Lines(id), (std::vector<std::string>{"", ""}));
    DebugConsole_ClearCurrent(1);
    EXPECT_EQ(DebugConsole_GetLineCount(), 0);
    DebugConsole_Pop();
}

// A cursor set far to the right stays at the largest line length, and
// writing there cannot wrap the column.
TEST_F(ConsoleTest, AFarCursorIsBounded) {
    int32_t id = DebugConsole_Alloc("Far", 2);
    DebugConsole_Push(id);
    DebugConsole_SetAppendMode(1);
    DebugConsole_Print("ab");
    // Without the limit, three more characters would carry the column past INT32_MAX.
    DebugConsole_SetCursor(INT32_MAX - 1, 0);
    EXPECT_EQ(DebugConsole_GetColumn(), STRBUF_MAX_CAPACITY);
    DebugConsole_Print("xyz");
    EXPECT_EQ(DebugConsole_GetColumn(), STRBUF_MAX_CAPACITY);
    DebugConsole_SetCursor(2, 0);
    DebugConsole_Print("c");
    // Only the start is compared, since the earlier far write padded the line with blanks.
    EXPECT_EQ(Lines(id)[0].substr(0, 4), "abc ");
    DebugConsole_Pop();
    DebugConsole_DeAlloc(id);
}

TEST_F(ConsoleTest, CallbackAndCapacityZero) {
    std::string seen;
    // Capacity 0 stores no lines, yet the callback still receives the text.
    int32_t id = DebugConsole_Alloc("Telnet-like", 0);
    DebugConsole_Push(id);
    DebugConsole_SetOutputCallback(CollectConsoleLine, &seen);
    DebugConsole_Printf("%d-%s\n", 7, "x");
    DebugConsole_Print("more");
    EXPECT_EQ(seen, "7-x\nmore");
    EXPECT_EQ(DebugConsole_GetLineCount(), 0);
    DebugConsole_ClearOutputCallback();
    DebugConsole_Print("unseen");
    EXPECT_EQ(seen, "7-x\nmore");
    DebugConsole_Pop();
}

TEST_F(ConsoleTest, PrintfCutsAt1023Characters) {
    std::string seen;
    DebugConsole_SetOutputCallback(CollectConsoleLine, &seen);
    DebugConsole_Printf("%s", std::string(2000, 'q').c_str());
    // The callback and the stored line both have 1023 characters, so the cut applies to both.
    EXPECT_EQ(seen.size(), 1023u);
    // The callback holds the address of a local string, so it is removed before that string goes
    // away.
    DebugConsole_ClearOutputCallback();
    EXPECT_EQ(Lines(DebugConsole_GetDefaultID())[0].size(), 1023u);
}

TEST_F(ConsoleTest, CapacityBoundsTheLines) {
    int32_t id = DebugConsole_Alloc("Log", 100);
    DebugConsole_Push(id);
    for (int i = 0; i < 1000; i++) {
        DebugConsole_Printf("line %d\n", i);
    }
    EXPECT_EQ(DebugConsole_GetLineCount(), 100);
    std::vector<std::string> lines = Lines(id);
    EXPECT_EQ(lines.front(), "line 901");
    EXPECT_EQ(lines[98], "line 999");
    EXPECT_EQ(lines[99], "");
    DebugConsole_Pop();
}
