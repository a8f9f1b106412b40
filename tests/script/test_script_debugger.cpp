// Script debugger commands and the tool's console front end.
#include <cstdio>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/pc_error.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_debugger.h"
#include "script_test.h"
#include "app/tasktypes.h"
#include "game_folder.h"

namespace {

// Types command lines into the script debugger's console and compares the exact text that comes
// back. DebuggerTest starts the needed engine parts, makes the debugger's console current and has
// CollectDebuggerLine append its output to a string; Exec empties that string, runs one line and
// returns the answer. Because the script symbols are bound to the fixture's own members, the
// effect of a command can be checked in C++ as well as in print. Two further tests run the tool as
// a separate process and follow the debugger through start-up and shutdown.
void CollectDebuggerLine(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

ScriptValue* NativeFive(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetIntValue(result, 5);
}

class DebuggerTest : public ScriptTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    std::string out;
    // Script variables are bound to these members by address. The test framework builds a new
    // fixture object for each test, so a set in one test does not carry over to another.
    int32_t speedA = 1, speedB = 2, other = 3;
    double ratio = 0.5;
    char label[16] = "abc";

    void SetUp() override {
        ScriptTest::SetUp();
        // The debugger comes with the engine's types.
        tv::Engine_Start(kParts);
        // Must follow the engine's start, since the console has no valid ID before it, and precede
        // the callback, which is set on the current console.
        DebugConsole_Push(ScriptDebugger_GetConsoleID());
        DebugConsole_SetOutputCallback(CollectDebuggerLine, &out);
        // Otherwise the typed line would come before each answer, as it does in the two tests
        // outside this fixture.
        Console_SetEcho(0);
        Script_RegisterIntVariable("SpeedA", &speedA);
        Script_RegisterIntVariable("SpeedB", &speedB);
        Script_RegisterIntVariable("Other", &other);
        Script_RegisterRealVariable("Ratio", &ratio);
        Script_RegisterStringVariable("Label", label, sizeof(label));
        Script_RegisterIntConstant("SOME_CONSTANT", 12);
        Script_RegisterIntFunction("Five", NativeFive, 0);
    }
    void TearDown() override {
        // Popped while the console still exists; stopping the engine parts takes the debugger
        // down.
        DebugConsole_Pop();
        tv::Engine_Stop(kParts);
        ScriptTest::TearDown();
    }
    std::string Exec(const char* line) {
        out.clear();
        Console_Execute(line);
        return out;
    }
};

}  // namespace

TEST_F(DebuggerTest, EvalPrintsARealResult) {
    EXPECT_EQ(Exec("eval 1 + 2"), "\n3.000000\n");
    // The text is evaluated as a real expression, so 10 / 4 keeps its fraction.
    EXPECT_EQ(Exec("eval 10 / 4"), "\n2.500000\n");
    EXPECT_EQ(Exec("eval SpeedA+Five()"), "\n6.000000\n");
    EXPECT_EQ(Exec("eval 1 +"), "\n0.000000\n");  // silent when the text does not parse
    // A long sum is no nesting (201 terms was a hidden syntax error, printed as 0).
    std::string sum = "eval 1";
    for (int i = 1; i < 300; i++) sum += "+1";
    EXPECT_EQ(Exec(sum.c_str()), "\n300.000000\n");
    EXPECT_EQ(Exec("eval"), "\n");
    EXPECT_TRUE(errors.empty());
}

TEST_F(DebuggerTest, LsAndInspect) {
    EXPECT_EQ(Exec("ls Speed*"), "\nSpeedA\nSpeedB\n");
    EXPECT_EQ(Exec("inspect Speed*"), "\nSpeedA = 1\nSpeedB = 2\n");
    EXPECT_EQ(Exec("inspect Ratio"), "\nRatio = 0.500000\n");
    EXPECT_EQ(Exec("inspect Label"), "\nLabel = \"abc\"\n");
    EXPECT_EQ(Exec("inspect SOME_CONSTANT"), "\nSOME_CONSTANT = 12\n");
    EXPECT_EQ(Exec("inspect Five"), "\nFive\n");
    std::string all = Exec("ls");
    // rfind with position 0 tests for a prefix: the built-in constants are listed before the
    // symbols registered later.
    EXPECT_EQ(all.rfind("\nTRUE\nON\nFALSE\nOFF\n", 0), 0u);
    EXPECT_NE(all.find("\nFive\n"), std::string::npos);
}

TEST_F(DebuggerTest, SetAssignsAndShows) {
    EXPECT_EQ(Exec("set Speed* = 5"), "\nSpeedA = 5\nSpeedB = 5\n");
    EXPECT_EQ(speedA, 5);
    EXPECT_EQ(speedB, 5);
    EXPECT_EQ(other, 3);
    // The equals sign may be left out.
    EXPECT_EQ(Exec("set Other 9"), "\nOther = 9\n");
    EXPECT_EQ(Exec("set Other ="), "\nOther = 9\n");  // fewer than four arguments: nothing
    EXPECT_EQ(Exec("set Ratio = 1.25"), "\nRatio = 1.250000\n");
    // The refusal does not end the command: the symbol is still shown, with its old value.
    EXPECT_EQ(Exec("set SOME_CONSTANT 1"), "\nERROR: Can't assign to function or constant.\nSOME_CONSTANT = 12\n");
    EXPECT_EQ(Exec("set Five 1"), "\nERROR: Can't assign to function or constant.\nFive\n");
}

TEST_F(DebuggerTest, SetWithAQuoteCannotInjectAnExpression) {
    Exec("set Label = \"x\\\"+Five()+\\\"\"");
    EXPECT_EQ(speedA, 1);
    // The value must be taken as plain text. Placed in a string literal without escaping, its
    // quotes would close the literal and SpeedA=77 would run as an assignment.
    Exec("set Label x\",SpeedA=77,\"");
    EXPECT_EQ(speedA, 1);
    EXPECT_STREQ(label, "x\",SpeedA=77,\"");
    Exec("set Label 0123456789abcdefghij");  // cut to the storage
    // The storage has 16 bytes, so 15 of the 20 characters fit before the terminating zero.
    EXPECT_STREQ(label, "0123456789abcde");
}

// Runs of "*" and "?" match as they read, without backtracking over every
// "*" (which took exponential time on a typed run of them).
TEST_F(DebuggerTest, PatternsWithRunsOfWildcards) {
    std::string stars(40, '*');
    std::string pairs;
    for (int i = 0; i < 20; i++) {
        pairs += "*?";
    }
    // (The engine's natives are listed too: the patterns leave them out.)
    EXPECT_EQ(Exec(("ls " + stars + "Speed?" + stars).c_str()), "\nSpeedA\nSpeedB\n");
    // The pattern reads Sp*?*?*d?: the two question marks take the two letters e, then d matches,
    // and the last one takes A or B.
    EXPECT_EQ(Exec(("inspect Sp" + pairs.substr(0, 4) + "*d?").c_str()), "\nSpeedA = 1\nSpeedB = 2\n");
    // The closing # matches no name, so a matcher that goes back over every star would have to try
    // each way of splitting the name before it gives up.
    EXPECT_EQ(Exec(("ls " + pairs + "#").c_str()), "\n");
    EXPECT_EQ(Exec(("ls " + stars + "x" + stars + "#").c_str()), "\n");
    EXPECT_EQ(Exec(("set " + stars + "Other = 4").c_str()), "\nOther = 4\n");
    EXPECT_EQ(Exec("ls Speed?"), "\nSpeedA\nSpeedB\n");
    EXPECT_EQ(Exec("ls Speed\\*"), "\n");  // an escaped star is a star
    Exec(("watch " + pairs + "#").c_str());
    ScriptDebugger_UpdateWatch();
    EXPECT_EQ(DebugConsole_Find(ScriptDebugger_GetWatchConsoleID())->lineCount, 0);
}

TEST_F(DebuggerTest, WatchAndUnwatch) {
    Exec("watch Speed*");
    Exec("watch Speed*");
    Exec("watch Ratio");
    // The repeated pattern is not added again, so three commands leave two entries.
    ASSERT_EQ(ScriptDebugger_GetWatchCount(), 2);
    EXPECT_STREQ(ScriptDebugger_GetWatch(0), "Speed*");
    ScriptDebugger_UpdateWatch();
    // Drawing goes to the watch console, and the console that was current before has to be current
    // again afterwards.
    EXPECT_EQ(DebugConsole_GetCurrentID(), ScriptDebugger_GetConsoleID());
    DebugConsole* watch = DebugConsole_Find(ScriptDebugger_GetWatchConsoleID());
    std::vector<std::string> lines;
    for (int row = 0; row < watch->lineCount; row++) {
        char text[256];
        DebugConsole_GetLineText(DebugConsole_GetLine(watch, row, 0), text, sizeof(text));
        lines.emplace_back(text);
    }
    // The empty last row is where the cursor stands after the final newline, which makes four rows
    // for three symbols.
    EXPECT_EQ(lines, (std::vector<std::string>{"SpeedA = 1", "SpeedB = 2", "Ratio = 0.500000", ""}));
    ScriptDebugger_UpdateWatch();  // redrawn, not appended
    EXPECT_EQ(watch->lineCount, 4);
    Exec("unwatch Ratio");
    EXPECT_EQ(ScriptDebugger_GetWatchCount(), 1);
    Exec("watch A");
    // Without a pattern it drops all entries, here Speed* and A.
    Exec("unwatch");
    EXPECT_EQ(ScriptDebugger_GetWatchCount(), 0);
    // Watch and unwatch are also commands of the watch window.
    DebugConsole_Push(ScriptDebugger_GetWatchConsoleID());
    Console_Execute("watch Other");
    DebugConsole_Pop();
    EXPECT_EQ(ScriptDebugger_GetWatchCount(), 1);
}

TEST_F(DebuggerTest, HelpOfTheDebuggerConsole) {
    EXPECT_EQ(Exec("? ls"),
              "\nUsage:\n\nls [pattern]\n\nDisplay a list of script symbols matching [pattern]. Use * as wildcard.\n");
    EXPECT_EQ(Exec("? set"), "\nUsage:\n\nset [pattern] = [value]\n\nSet script symbols matching [pattern]. Use * as wildcard.\n");
    // Command names are case-sensitive.
    EXPECT_EQ(Exec("LS"), "Unknown command: 'LS'\n");
}

// The tool runs lines from standard input in the debugger's console.
TEST(ToolConsole, EvalThroughTheTool) {
    tv::ProvideWeaponsArchive(".");  // the start-up keeps it resident
    std::string command = std::string("printf 'eval 1 + 2\\n? eval\\nLS\\n' | ") + TV_TOOL_PATH + " console";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    size_t n;
    // Reads until the tool closes its output; only then can pclose wait for it without the tool
    // blocking on a full pipe.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    // The shell reports the status of the pipeline's last command, the tool. An unknown command
    // does not make it fail.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(output,
              "eval 1 + 2\n\n3.000000\n? eval\n\nUsage:\n\neval [expression]\n\nEvaluate expression.\nLS\n"
              "Unknown command: 'LS'\n");
}

// The world's start-up starts the debugger and its shutdown stops it.
TEST(ScriptDebuggerStartUp, StartedAndStoppedWithTheWorldTaskTypes) {
    App_ResetState();
    tv::InstallCaptureHandlers();
    TaskTypes_RegisterAll();
    tv::InstallCaptureHandlers();  // the core start-up installed the program's handlers
    int32_t id = ScriptDebugger_GetConsoleID();
    ASSERT_TRUE(DebugConsole_Exists(id));
    ASSERT_TRUE(DebugConsole_Exists(ScriptDebugger_GetWatchConsoleID()));
    std::string out;
    DebugConsole_Push(id);
    DebugConsole_SetOutputCallback(CollectDebuggerLine, &out);
    Console_Execute("eval 2 * 21");
    // Popped before the task types go, because their removal also removes this console.
    DebugConsole_Pop();
    EXPECT_EQ(out, "eval 2 * 21\n\n42.000000\n");
    TaskTypes_UnregisterAll();
    EXPECT_EQ(ScriptDebugger_GetConsoleID(), -1);
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
    // The handlers are global, so they are taken out here to keep them from catching reports of
    // later tests.
    PC_ClearHandlers();
}
