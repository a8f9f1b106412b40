// Console commands: tokenizing, lookup in the console's and the global
// table, echo, help, unknown commands.
#include <string>
#include <vector>

#include "core/mem.h"
#include "engine_test.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"

namespace {

// Runs command lines through the console and checks two traces: the calls the handlers received
// and the text the console printed. Record adds each call to this list, which SetUp empties
// because it outlives a single test, and Collect gathers the output in the fixture's string. The
// fixture registers ls in both the console's own table and the global one, with different user
// texts, so the last recorded word shows which entry was run.
std::vector<std::vector<std::string>> g_calls;

void Record(int argc, char** argv, void* user) {
    std::vector<std::string> args(argv, argv + argc);
    // The user text must not be null here. The one command registered with a null user is only
    // looked up, not executed.
    args.push_back(static_cast<const char*>(user));
    g_calls.push_back(args);
}

void Collect(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

class CommandTest : public EngineTest {
protected:
    std::string out;
    int32_t id = -1;

    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
        id = DebugConsole_Alloc("Cmd", 100);
        // The push comes first because the output callback and the local command belong to the
        // current console.
        DebugConsole_Push(id);
        DebugConsole_SetOutputCallback(Collect, &out);
        Console_AddCommand("ls", "[pattern]", "Lists things.", Record, const_cast<char*>("local"));
        Console_AddGlobalCommand("quit", "", "", Record, const_cast<char*>("global"));
        Console_AddGlobalCommand("ls", "", "", Record, const_cast<char*>("global-ls"));
    }
    void TearDown() override {
        DebugConsole_Pop();
        EngineTest::TearDown();
    }
};

}  // namespace

TEST_F(CommandTest, TokenizeKeepsQuotedTextTogether) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    };
    // Quotes are stripped only where they open an argument. Inside a word they stay but still hold
    // blanks together, so x"y z" is one argument, and a lone quote is kept as text.
    const Case cases[] = {
        {"say \"two words\"", {"say", "two words"}},
        {"  lead\tand\r\ntrail  ", {"lead", "and", "trail"}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"", {"\""}},
        {"x\"y z\"", {"x\"y z\""}},
        {"", {}},
        {" \t\r\n ", {}},
    };
    for (const Case& c : cases) {
        int argc = -1;
        char** argv = nullptr;
        Console_Tokenize(c.line, &argc, &argv);
        std::vector<std::string> args;
        for (int i = 0; i < argc; i++) {
            args.emplace_back(argv[i]);
        }
        EXPECT_EQ(args, c.args) << c.line;
        // A blank line yields no array at all; otherwise a null pointer follows the last argument,
        // as in main.
        if (c.args.empty()) {
            EXPECT_EQ(argv, nullptr);
        } else {
            EXPECT_EQ(argv[argc], nullptr);
        }
        Mem_Free(argv);
    }
}

TEST_F(CommandTest, ExecuteFindsLocalThenGlobalCommands) {
    Console_Execute("ls *a* \"b c\"");
    Console_Execute("quit now");
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], (std::vector<std::string>{"ls", "*a*", "b c", "local"}));
    EXPECT_EQ(g_calls[1], (std::vector<std::string>{"quit", "now", "global"}));
    // The echo prints each line before its output.
    EXPECT_EQ(out, "ls *a* \"b c\"\nquit now\n");
    // Hides the global table from lookup, so quit is echoed and then reported as unknown.
    Console_SetLocalOnly(1);
    out.clear();
    Console_Execute("quit");
    EXPECT_EQ(out, "quit\nUnknown command: 'quit'\n");
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(CommandTest, UnknownBlankAndCaseSensitiveNames) {
    Console_SetEcho(0);
    Console_Execute("LS");
    EXPECT_EQ(out, "Unknown command: 'LS'\n");
    out.clear();
    // Echo must be on again here, or the empty output would prove nothing about blank lines.
    Console_SetEcho(1);
    Console_Execute("   ");
    Console_Execute("");
    EXPECT_EQ(out, "");  // not even the echo
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(CommandTest, HelpListsAndDescribes) {
    Console_SetEcho(0);
    Console_Execute("? ls");
    EXPECT_EQ(out, "\nUsage:\n\nls [pattern]\n\nLists things.\n");
    out.clear();
    Console_Execute("? quit");  // a global command without help text
    EXPECT_EQ(out, "\nUsage:\n\nquit \n");
    out.clear();
    Console_Execute("?");
    // Local commands come before global ones, and ls is listed twice because neither entry hides
    // the other.
    EXPECT_EQ(out, "\nAvailable commands:\nls\nquit\nls\n\nEnter ? <commandname> for info on a particular command.\n");
    out.clear();
    Console_Execute("? nothing");
    // An unknown name falls back to the full list; searching from position 0 makes this a prefix
    // check.
    EXPECT_EQ(out.rfind("\nAvailable commands:\n", 0), 0u);
}

TEST_F(CommandTest, TablesArePerConsoleAndCommandsRemovable) {
    int32_t other = DebugConsole_Alloc("Other", 10);
    DebugConsole_Push(other);
    std::string otherOut;
    DebugConsole_SetOutputCallback(Collect, &otherOut);
    Console_SetEcho(0);
    Console_Execute("ls");  // only the global ls is offered here
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].back(), "global-ls");
    EXPECT_EQ(Console_FindCommandTable(other)->echo, 0);
    DebugConsole_Pop();
    Console_RemoveCommand("ls");
    Console_RemoveCommand("ls");  // nothing left: no effect
    Console_RemoveGlobalCommand("ls");
    // The echo flag is kept per console, so turning it off for the other one had no effect on this
    // one.
    Console_SetEcho(0);
    Console_Execute("ls");
    EXPECT_EQ(out, "Unknown command: 'ls'\n");
    // Over-long names and texts are cut to the record.
    Console_AddCommand(std::string(100, 'n').c_str(), std::string(400, 'u').c_str(), "", Record, nullptr);
    // The name is stored with 63 characters, so the lookup has to use the cut form.
    ConsoleCommand* command = Console_FindCommand(std::string(63, 'n').c_str(), &Console_GetCurrentTable()->commands);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(std::string(command->usage).size(), 255u);
}
