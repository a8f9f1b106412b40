// Console windows: splitting and killing through the window commands, the
// division of the area, row filling with title and command line, line
// editing, the neighbour order and the Console ID check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "channel_text.h"
#include "engine_test.h"
#include "script/console_commands.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"

namespace {

class ConsoleWindows : public EngineTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        EngineTest::SetUp();
        try {
            Start();
        } catch (const tv::FatalCaught& fatal) {
            FAIL() << fatal.text;
        }
    }
    void Start() {
        // The console windows come with the engine's types.
        tv::Engine_Start(kParts);
        DebugConsoleWindow_SetCommands(1);
        channel = DebugConsole_Alloc("Main", 100);
        DebugConsole_Push(channel);
        owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        root = DebugConsoleWindow_New(owner, channel);
    }
    void TearDown() override {
        Task_Delete(owner);
        DebugConsole_Pop();
        tv::Engine_Stop(kParts);
        EngineTest::TearDown();
    }
    // Types the text into the window, then Enter.
    void Type(DebugConsoleWindow* window, const std::string& text, bool enter = true) {
        for (unsigned char c : text) {
            Key(window, c);
        }
        if (enter) {
            Key(window, 13);
        }
    }
    void Key(DebugConsoleWindow* window, uint32_t key) {
        Task_SendEvent(&window->task, DebugConsoleWindow_GetKeystrokeEvent(), &key);
    }
    // Draws the tree into a grid of width x height and answers its rows.
    std::vector<std::string> Draw(int width, int height, int titles, QTask* current, int maximised = 0,
                                  ConsoleDrawResult* result = nullptr) {
        std::vector<std::string> storage(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '?'));
        std::vector<char*> rows;
        for (std::string& row : storage) {
            rows.push_back(row.data());
        }
        ConsoleDrawResult local{};
        ConsoleDrawInfo info{rows.data(), 0, 0, width, height, titles, 1, maximised, current,
                             result != nullptr ? result : &local};
        Task_SendEvent(&root->task, DebugConsoleWindow_GetDrawEvent(), &info);
        return storage;
    }
    int Children(DebugConsoleWindow* window, DebugConsoleWindow** first = nullptr, DebugConsoleWindow** second = nullptr) {
        return DebugConsoleWindow_GetChildren(&window->task, first, second);
    }
    void RunTree() { Task_SendEvent(&root->task, QTASK_EVENT_RUN, nullptr); }

    int32_t channel = -1;
    QTask* owner = nullptr;
    DebugConsoleWindow* root = nullptr;
};

TEST_F(ConsoleWindows, SplitsDivideTheAreaByPosition) {
    Type(root, "splitv");
    DebugConsoleWindow* a;
    DebugConsoleWindow* b;
    ASSERT_EQ(Children(root, &a, &b), 2);
    EXPECT_EQ(root->isVerticalSplit, 1);
    EXPECT_EQ(a->consoleID, channel);
    EXPECT_EQ(b->consoleID, channel);

    struct Case {
        int32_t position;
        int32_t first;
        int32_t second;
    };
    const Case cases[] = {{0, 40, 40}, {-50, 0, 80}, {50, 80, 0}, {3, 43, 37}};
    for (const Case& c : cases) {
        root->splitPosition = c.position;
        ConsoleDrawResult ra{};
        Draw(80, 10, 1, &a->task, 0, &ra);
        ConsoleDrawResult rb{};
        Draw(80, 10, 1, &b->task, 0, &rb);
        EXPECT_EQ(ra.width, c.first) << c.position;
        EXPECT_EQ(rb.width, c.second) << c.position;
        EXPECT_EQ(rb.x, c.first) << c.position;
        EXPECT_EQ(rb.height, 10);
    }

    // Maximised, only the current leaf draws, over the whole area.
    root->splitPosition = 0;
    ConsoleDrawResult result{};
    std::vector<std::string> rows = Draw(80, 10, 1, &b->task, 1, &result);
    EXPECT_EQ(result.x, 0);
    EXPECT_EQ(result.width, 80);
    EXPECT_EQ(rows[0].substr(0, 32), "- Main [Active] [Maximised] ----");
}

TEST_F(ConsoleWindows, CommandsActOnTheWindowTheyWereTypedIn) {
    Type(root, "split");
    DebugConsoleWindow* a;
    DebugConsoleWindow* b;
    ASSERT_EQ(Children(root, &a, &b), 2);
    EXPECT_EQ(root->isVerticalSplit, 0);

    // grow 3 in the second child of a horizontal split moves the division up.
    Type(b, "grow 3");
    EXPECT_EQ(root->splitPosition, -3);
    Type(a, "grow");
    EXPECT_EQ(root->splitPosition, -2);
    Type(a, "shrink 4");
    EXPECT_EQ(root->splitPosition, -6);

    // Messages (after the echoed line) go to the window's channel; errors
    // change nothing.
    int32_t other = DebugConsole_Alloc("Other", 100);
    DebugConsoleWindow_SetConsoleID(b, other);
    Type(b, "setid");
    Type(b, "setid 9999");
    EXPECT_EQ(b->consoleID, other);
    EXPECT_NE(ChannelText(other).find("setid\nSyntax error\nsetid 9999\nInvalid console ID\n"), std::string::npos) << ChannelText(other);
    Type(b, "setid " + std::to_string(channel));
    EXPECT_EQ(b->consoleID, channel);
    EXPECT_EQ(b->consoleIDParam, channel);

    Type(root, "kill");
    Type(root, "shrink");
    EXPECT_NE(ChannelText(channel).find("kill\nCan't kill root window.\nshrink\nCan't resize root window.\n"), std::string::npos);

    // kill in the second child: both children go at their next Run, the
    // parent shows its own channel again.
    Type(b, "kill");
    EXPECT_EQ(root->splitPosition, 0);
    RunTree();
    EXPECT_EQ(Children(root), 0);
    EXPECT_EQ(root->consoleID, channel);

    // list prints the table of channels.
    Type(root, "list");
    std::string out = ChannelText(channel);
    EXPECT_NE(out.find("\nID   Channel\n"), std::string::npos);
    char row[64];
    std::snprintf(row, sizeof(row), "%-4d %s\n", other, "Other");
    EXPECT_NE(out.find(row), std::string::npos) << out;
    DebugConsole_DeAlloc(other);
}

TEST_F(ConsoleWindows, ALeafShowsTitleLastLinesAndCommandLine) {
    int32_t small = DebugConsole_Alloc("Small", 100);
    DebugConsoleWindow_SetConsoleID(root, small);
    DebugConsole_Push(small);
    DebugConsole_Print("one\ntwo\nthr");
    DebugConsole_Pop();
    Type(root, "ab", false);
    std::vector<std::string> rows = Draw(12, 10, 1, &root->task);
    EXPECT_EQ(rows[0], "- Small [Act");
    EXPECT_EQ(rows[1], "one         ");
    EXPECT_EQ(rows[2], "two         ");
    EXPECT_EQ(rows[3], "abr         ");  // the command line over the third line's row
    for (int i = 4; i < 10; i++) {
        EXPECT_EQ(rows[i], std::string(12, ' ')) << i;
    }
    // Without titles there is neither title nor command line.
    rows = Draw(12, 4, 0, &root->task);
    EXPECT_EQ(rows[0], "one         ");
    EXPECT_EQ(rows[2], "thr         ");
    DebugConsoleWindow_SetConsoleID(root, channel);
    DebugConsole_DeAlloc(small);
}

TEST_F(ConsoleWindows, TheCommandLineEditsAtTheCursorAndHoldsAt127) {
    Type(root, "acd", false);
    Key(root, 203 << 8);  // left
    Key(root, 203 << 8);
    Key(root, 'b');
    EXPECT_STREQ(root->commandLine, "abcd");
    Key(root, 211 << 8);  // delete
    EXPECT_STREQ(root->commandLine, "abd");
    Key(root, 8);
    EXPECT_STREQ(root->commandLine, "ad");
    EXPECT_EQ(root->cursorPosition, 1);
    Key(root, 205 << 8);
    Key(root, 205 << 8);
    EXPECT_EQ(root->cursorPosition, 2);
    Key(root, 1 << 8);  // Escape empties the line
    EXPECT_STREQ(root->commandLine, "");

    Type(root, std::string(200, 'x'), false);
    EXPECT_EQ(std::string(root->commandLine), std::string(127, 'x'));
    Key(root, 1 << 8);

    // Control characters are not inserted; without a command line no key is taken.
    Key(root, 7);
    EXPECT_STREQ(root->commandLine, "");
    root->isCommandLine = 0;
    Key(root, 'q');
    EXPECT_STREQ(root->commandLine, "");
}

TEST_F(ConsoleWindows, NeighboursRunLeftToRightAndStopAtTheEnds) {
    Type(root, "splitv");
    DebugConsoleWindow* a;
    DebugConsoleWindow* b;
    Children(root, &a, &b);
    Type(b, "split");
    DebugConsoleWindow* b1;
    DebugConsoleWindow* b2;
    ASSERT_EQ(Children(b, &b1, &b2), 2);
    EXPECT_EQ(DebugConsoleWindow_GetNeighbour(a, 0), b1);
    EXPECT_EQ(DebugConsoleWindow_GetNeighbour(b1, 0), b2);
    EXPECT_EQ(DebugConsoleWindow_GetNeighbour(b2, 0), b2);
    EXPECT_EQ(DebugConsoleWindow_GetNeighbour(b2, 1), b1);
    EXPECT_EQ(DebugConsoleWindow_GetNeighbour(b1, 1), a);
    EXPECT_EQ(DebugConsoleWindow_GetNeighbour(a, 1), a);
    EXPECT_EQ(DebugConsoleWindow_GetEndLeaf(root, 1), b2);

    int32_t other = DebugConsole_Alloc("Other", 100);
    DebugConsoleWindow_SetConsoleID(b2, other);
    EXPECT_EQ(DebugConsoleWindow_FindByConsoleID(owner, other), b2);
    EXPECT_EQ(DebugConsoleWindow_FindByConsoleID(owner, channel), a);
    EXPECT_EQ(DebugConsoleWindow_FindByConsoleID(owner, 9999), nullptr);

    // A Console ID parameter naming no channel is reverted; a real one is taken.
    b2->consoleIDParam = 9999;
    Task_SendEvent(&b2->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(b2->consoleIDParam, other);
    b2->consoleIDParam = channel;
    Task_SendEvent(&b2->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(b2->consoleID, channel);
    DebugConsole_DeAlloc(other);
}

}  // namespace
