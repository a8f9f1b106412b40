// The debug console task: the command history, history browsing in a
// window, key routing through the text-input focus (closing, Alt moves)
// and the saved state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/input.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "channel_text.h"
#include "engine_test.h"
#include "render/display.h"
#include "script/console_commands.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/textinput.h"

namespace {

class ConsoleTask : public EngineTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    void SetUp() override {
        EngineTest::SetUp();
        char pattern[] = "/tmp/consoletask-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        try {
            // The console's tasks come with the engine's types.
            tv::Engine_Start(kParts);
            tv::Engine_Start(tv::ENGINE_PERIPHERALS);
            owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
            channel = DebugConsole_Alloc("Default", 100);
            DebugConsole_Push(channel);
            task = DebugConsoleTask_Load(owner);
        } catch (const tv::FatalCaught& fatal) {
            FAIL() << fatal.text;
        }
    }
    void TearDown() override {
        Task_Delete(owner);
        DebugConsole_Pop();
        tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
        Keyboard_SetBlocked(0);
        tv::Engine_Stop(kParts);
        EXPECT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(directory);
        EngineTest::TearDown();
    }
    DebugConsoleTask* Console() { return reinterpret_cast<DebugConsoleTask*>(task); }
    // Opens the console as the player input does.
    void Open() {
        DebugConsoleTask_SetVisible(1);
        DebugConsoleTask_SetActive(1);
        DebugConsoleTask_SetMaximised(1);
        Run();
    }
    void Run() { Task_SendEvent(task, QTASK_EVENT_RUN, nullptr); }
    void Keys(std::initializer_list<uint32_t> keys) {
        for (uint32_t key : keys) {
            TextInput_PutKey(Console()->focus, key);
        }
        Run();
    }
    std::string History() {
        std::string out;
        for (int i = 0; i < DebugConsoleTask_GetHistoryCount(); i++) {
            out += DebugConsoleTask_GetHistoryItem(i);
            out += '|';
        }
        return out;
    }

    std::string directory;
    char previous[4096] = {};
    QTask* owner = nullptr;
    QTask* task = nullptr;
    int32_t channel = -1;
};

TEST_F(ConsoleTask, HistoryKeepsDistinctLinesNewestLast) {
    ASSERT_NE(task, nullptr);
    DebugConsoleTask_AddHistory("a");
    DebugConsoleTask_AddHistory("b");
    DebugConsoleTask_AddHistory("a");
    DebugConsoleTask_AddHistory("  \t");
    DebugConsoleTask_AddHistory("");
    EXPECT_EQ(History(), "b|a|");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(5), "");
    for (int i = 0; i < 32; i++) {
        DebugConsoleTask_AddHistory(("c" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(DebugConsoleTask_GetHistoryCount(), 31);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(0), "c1");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(30), "c31");
}

TEST_F(ConsoleTask, KeysReachTheCurrentWindowAndEscapeCloses) {
    ASSERT_NE(task, nullptr);
    Open();
    ASSERT_NE(Console()->focus, 0);
    DebugConsoleWindow* window = DebugConsoleTask_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->consoleID, channel);
    DebugConsoleWindow_SetCommands(1);

    Keys({'o', 'n', 'e', 13, 't', 'w', 'o', 13, ' ', 13});
    EXPECT_EQ(History(), "one|two|");
    // up, up, up, down, down
    const char* expected[] = {"two", "one", "one", "two", "two"};
    const uint32_t keys[] = {200u << 8, 200u << 8, 200u << 8, 208u << 8, 208u << 8};
    for (int i = 0; i < 5; i++) {
        Keys({keys[i]});
        EXPECT_STREQ(window->commandLine, expected[i]) << i;
    }
    Keys({8, 8, 8});

    // Split, then Alt with the arrows moves between the leaves.
    Keys({'s', 'p', 'l', 'i', 't', 'v', 13});
    Run();
    DebugConsoleWindow* first;
    DebugConsoleWindow* second;
    ASSERT_EQ(DebugConsoleWindow_GetChildren(&window->task, &first, &second), 2) << ChannelText(channel);
    EXPECT_EQ(DebugConsoleTask_GetCurrentWindow(), first);
    Keys({(205u << 8) | TEXTINPUT_ALT});
    EXPECT_EQ(DebugConsoleTask_GetCurrentWindow(), second);
    Keys({(200u << 8) | TEXTINPUT_ALT});
    EXPECT_EQ(DebugConsoleTask_GetCurrentWindow(), first);

    // The toggle key closes the console even with Alt held.
    DebugConsoleTask_SetToggleKey(41);
    Keys({(41u << 8) | TEXTINPUT_ALT});
    EXPECT_EQ(DebugConsoleTask_IsActive(), 0);
    EXPECT_EQ(DebugConsoleTask_IsVisible(), 0);
    EXPECT_EQ(Console()->escapeReleaseWait, 1);
    Run();
    EXPECT_EQ(Console()->focus, 0);

    // Opened again, Escape closes it too.
    Open();
    ASSERT_NE(Console()->focus, 0);
    Keys({1u << 8});
    EXPECT_EQ(DebugConsoleTask_IsActive(), 0);
}

// Escape closes the console and, while it stays held over several frames,
// the game's keyboard never reads it; once released the game reads keys.
TEST_F(ConsoleTask, TheGameDoesNotSeeTheClosingEscape) {
    ASSERT_NE(task, nullptr);
    App_GetState()->windowInput = 1;
    tv::Engine_Start(tv::ENGINE_PERIPHERALS);
    ASSERT_TRUE(Keyboard_IsAvailable());
    auto send = [](uint32_t message, uintptr_t vk, uint32_t scan) {
        uint32_t lParam = 1u | (scan << 16) | (message == WM_KEYUP ? 3u << 30 : 0u);
        Keyboard_OnWindowMessage(nullptr, message, vk, static_cast<intptr_t>(static_cast<int32_t>(lParam)));
    };
    send(WM_KEYDOWN, 0x1B, 1);
    Keyboard_Poll();
    ASSERT_TRUE(Keyboard_IsDown(1));  // read while no console is open
    Open();
    Keys({1u << 8});
    ASSERT_EQ(DebugConsoleTask_IsActive(), 0);
    for (int frame = 0; frame < 4; frame++) {
        Run();
        Keyboard_Poll();  // the game's own poll
        EXPECT_FALSE(Keyboard_IsDown(1)) << frame;
    }
    send(WM_KEYUP, 0x1B, 1);
    Run();
    EXPECT_EQ(Console()->escapeReleaseWait, 0);
    send(WM_KEYDOWN, 0x41, 0x1E);
    Keyboard_Poll();
    EXPECT_TRUE(Keyboard_IsDown(0x1E));
    send(WM_KEYUP, 0x41, 0x1E);
    tv::Engine_Stop(tv::ENGINE_PERIPHERALS);
    App_GetState()->windowInput = 0;
}

TEST_F(ConsoleTask, AutoSaveWritesTheTreeAndLoadingRebuildsIt) {
    ASSERT_NE(task, nullptr);
    DebugConsoleWindow* root = DebugConsoleWindow_GetEndLeaf(DebugConsoleTask_GetCurrentWindow(), 0);
    Open();
    root = DebugConsoleTask_GetCurrentWindow();
    ASSERT_NE(root, nullptr);
    int32_t other = DebugConsole_Alloc("Other", 100);
    DebugConsoleTask_OpenWindow(1, other);
    Console()->autoSave = 1;
    Task_Delete(task);
    EXPECT_EQ(DebugConsoleTask_Get(), nullptr);

    task = DebugConsoleTask_Load(owner);
    ASSERT_NE(task, nullptr);
    DebugConsoleWindow* loadedRoot;
    ASSERT_EQ(DebugConsoleWindow_GetChildren(task, &loadedRoot, nullptr), 1) << ChannelText(channel);
    DebugConsoleWindow* first;
    DebugConsoleWindow* second;
    ASSERT_EQ(DebugConsoleWindow_GetChildren(&loadedRoot->task, &first, &second), 2);
    EXPECT_EQ(loadedRoot->isVerticalSplit, 1);
    EXPECT_EQ(first->consoleID, other);
    EXPECT_EQ(second->consoleID, channel);
    DebugConsole_DeAlloc(other);
}

// A cut, foreign or unknown-typed state file gives a fresh console with one
// window and says why on the console's own channel; none ends the program.
// A state file of windows nested `levels` deep, one chain of first children.
std::string NestedWindows(int levels) {
    std::string text = "Task_New(-1, \"DebugConsoleTask\", \"\"";
    for (int i = 0; i < levels; i++) {
        text += ",\n Task_New(-1, \"DebugConsoleWindow\", \"\"";
    }
    return text + std::string(static_cast<size_t>(levels) + 1, ')') + ";\n";
}

TEST_F(ConsoleTask, ADamagedStateFileGivesAFreshConsole) {
    struct Case {
        std::string text;
        const char* report;  // on the own channel; "" when the file is used
    };
    const Case cases[] = {
        // Windows nested past the levels a walk can hold are refused; the
        // last level is still loaded as it is.
        {NestedWindows(70), "Tasks nest more than 24 deep in line 25 of file 'debugconsole.qsc'"},
        {NestedWindows(17), "windows nest 17 deep, at most 16"},
        {NestedWindows(16), ""},
        {"Task_New(-1, \"DebugConsoleTask\", \"\", 2, TRUE, 0, TRUE,\n", ""},  // cut short: does not load
        {"Task_New(-1, \"DebugConsoleWindow\", \"\");\n", "it holds a DebugConsoleWindow, not a debug console"},
        {"\x01\x02garbage(((", ""},
        {"Task_New(-1, \"NoSuchConsole\", \"\");\n",
         "Unknown task type \"NoSuchConsole\" in line 1 of file 'debugconsole.qsc'"},
        {"Task_New(-1, \"DebugConsoleTask\", \"\",\n  Task_New(-1, \"OldWindow\", \"\"));\n",
         "Unknown task type \"OldWindow\" in line 2 of file 'debugconsole.qsc'"},
        // A parameter of an unknown type: the declaration is dropped and the
        // console loads without its values.
        {"Task_DeclareParameters(\"DebugConsoleTask\", \"Visible\", \"NoSuchType\");\n"
         "Task_New(-1, \"DebugConsoleTask\", \"\", TRUE);\n",
         ""},
    };
    for (const Case& c : cases) {
        Task_Delete(task);
        FILE* file = std::fopen("debugconsole.qsc", "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(c.text.c_str(), file);
        std::fclose(file);
        try {
            task = DebugConsoleTask_Load(owner);
        } catch (const tv::FatalCaught& fatal) {
            ADD_FAILURE() << c.text << ": " << fatal.text;
            task = nullptr;
        }
        ASSERT_NE(task, nullptr) << c.text;
        EXPECT_EQ(task->type, DebugConsoleTask_GetTypeID()) << c.text;
        EXPECT_EQ(DebugConsoleWindow_GetChildren(task, nullptr, nullptr), 1) << c.text;
        std::string own = ChannelText(Console()->ownConsole);
        if (c.report[0] != '\0') {
            EXPECT_NE(own.find(std::string("debugconsole.qsc: ") + c.report), std::string::npos) << own;
        }
    }
}

TEST_F(ConsoleTask, AFailedSaveIsReportedOnTheConsolesChannel) {
    ASSERT_NE(task, nullptr);
    std::filesystem::create_directory("debugconsole.qsc");  // cannot be replaced by a file
    DebugConsoleTask_Save(task, 1);
    std::string own = ChannelText(Console()->ownConsole);
    EXPECT_NE(own.find("debugconsole.qsc not saved: "), std::string::npos) << own;
    std::filesystem::remove("debugconsole.qsc");
}

// The player's console key: the channel's window comes up maximised and the
// window commands are there until the console closes; in capitals "SPLITV"
// is still the split command, which then splits one above the other.
TEST_F(ConsoleTask, OpeningOffersTheWindowCommandsUntilClosed) {
    ASSERT_NE(task, nullptr);
    int32_t other = DebugConsole_Alloc("Other", 100);
    DebugConsoleTask_Open(other, 41);
    EXPECT_EQ(DebugConsoleTask_IsMaximised(), 1);
    Run();
    DebugConsoleWindow* window = DebugConsoleTask_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->consoleID, other);
    Keys({'l', 'i', 's', 't', 13});
    EXPECT_NE(ChannelText(other).find("ID   Channel"), std::string::npos) << ChannelText(other);

    Keys({'S', 'P', 'L', 'I', 'T', 'V', 13});
    DebugConsoleWindow* first;
    ASSERT_EQ(DebugConsoleWindow_GetChildren(&window->task, &first, nullptr), 2) << ChannelText(other);
    EXPECT_EQ(window->isVerticalSplit, 0);
    Run();
    Keys({'L', 'i', 'S', 't', 13});
    EXPECT_EQ(ChannelText(other).find("Unknown command"), std::string::npos) << ChannelText(other);

    Keys({41u << 8});
    EXPECT_EQ(DebugConsoleTask_IsActive(), 0);
    DebugConsole_Push(other);
    Console_Execute("list");
    DebugConsole_Pop();
    EXPECT_NE(ChannelText(other).find("Unknown command: 'list'"), std::string::npos) << ChannelText(other);
    DebugConsole_DeAlloc(other);
}

// Typed splits stop at the last window level with a line on the window's
// channel; the tree then still runs, broadcasts, saves and loads.
TEST_F(ConsoleTask, SplitsStopAtTheLastWindowLevel) {
    ASSERT_NE(task, nullptr);
    DebugConsoleTask_Open(channel, 41);  // with the window commands
    Run();
    for (int i = 0; i < 64; i++) {
        Keys({'s', 'p', 'l', 'i', 't', 13});
    }
    EXPECT_EQ(DebugConsoleWindow_GetTreeDepth(task), DEBUGCONSOLEWINDOW_MAX_DEPTH);
    EXPECT_NE(ChannelText(channel).find("Can't split: windows nest at most 16 deep."), std::string::npos)
        << ChannelText(channel);
    // A script's open of a new channel shows it in the deepest window.
    int32_t other = DebugConsole_Alloc("Other", 100);
    DebugConsoleTask_OpenWindow(0, other);
    EXPECT_EQ(DebugConsoleWindow_GetTreeDepth(task), DEBUGCONSOLEWINDOW_MAX_DEPTH);
    ASSERT_NE(DebugConsoleTask_GetCurrentWindow(), nullptr);
    EXPECT_EQ(DebugConsoleTask_GetCurrentWindow()->consoleID, other);
    EXPECT_NE(ChannelText(Console()->ownConsole).find("Windows nest at most 16 deep"), std::string::npos);
    try {
        Task_BroadcastEvent(owner, Param_GetUpdateInternalDataEvent(), nullptr);
        Run();
        Console()->autoSave = 1;
        Task_Delete(task);
        task = DebugConsoleTask_Load(owner);
    } catch (const tv::FatalCaught& fatal) {
        FAIL() << fatal.text;
    }
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(DebugConsoleWindow_GetTreeDepth(task), DEBUGCONSOLEWINDOW_MAX_DEPTH);
    DebugConsole_DeAlloc(other);
}

// grow and shrink move the division by the number given within +-8192 cells;
// a number outside that is refused with a line and moves nothing.
TEST_F(ConsoleTask, GrowAndShrinkStayWithinTheirRange) {
    ASSERT_NE(task, nullptr);
    DebugConsoleTask_Open(channel, 41);  // with the window commands
    Run();
    Keys({'s', 'p', 'l', 'i', 't', 13});
    Run();
    DebugConsoleWindow* window = DebugConsoleTask_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    DebugConsoleWindow* parent = reinterpret_cast<DebugConsoleWindow*>(window->task.parent);
    struct Case {
        const char* line;
        int32_t position;  // the parent's split position after it
        bool refused;
    };
    const Case cases[] = {
        {"grow 5", 5, false},
        {"shrink 3", 2, false},
        {"grow", 3, false},
        {"grow 2147483647", 3, true},
        {"shrink -2147483648", 3, true},
        {"grow 99999999999999999999", 3, true},
        {"shrink 8193", 3, true},
        {"grow 8192", 8192, false},
        {"grow 8192", 8192, false},  // held at the furthest
        {"shrink 8192", 0, false},
        {"shrink 8192", -8192, false},
        {"grow -8192", -8192, false},
    };
    for (const Case& c : cases) {
        DebugConsole_ClearCurrent(1);
        std::vector<uint32_t> keys(c.line, c.line + std::strlen(c.line));
        keys.push_back(13);
        for (uint32_t key : keys) {
            TextInput_PutKey(Console()->focus, key);
        }
        Run();
        EXPECT_EQ(parent->splitPosition, c.position) << c.line;
        bool refused = ChannelText(channel).find("the number of rows/columns must be from -8192 to 8192.") !=
                       std::string::npos;
        EXPECT_EQ(refused, c.refused) << c.line << ": " << ChannelText(channel);
    }
}

}  // namespace
