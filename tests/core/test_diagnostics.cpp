// The program's diagnostics handlers (app/diagnostics): where script errors,
// script warnings and debug texts go once the start-up has installed them.
#include <string>

#include "app/diagnostics.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

namespace {

// The "Default" channel's lines that hold text, each ended by a line feed.
std::string Diagnostics_DefaultText() {
    std::string out;
    DebugConsole* console = DebugConsole_Find(DebugConsole_GetDefaultID());
    for (int i = 0; console != nullptr && i < console->lineCount; i++) {
        char line[512];
        if (DebugConsole_GetLineText(DebugConsole_GetLine(console, i, 0), line, sizeof(line)) > 0) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

int Diagnostics_CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
    return count;
}

class DiagnosticsTest : public EngineTest {
protected:
    void TearDown() override {
        Script_SetErrorHandler(nullptr, nullptr);
        Script_SetWarningHandler(nullptr, nullptr);
        EngineTest::TearDown();
    }
};

/*
Installed, the handlers take what the modules report: a script error, a
compiler's warning and a debug text each become a line of the console the
in-game debug console shows, behind the kind's word; the two faults join
the warning log, once each however often they repeat (an AI script failing
at the same call every step), and are shown once; a debug text is shown
every time and stays out of the log.
*/
TEST_F(DiagnosticsTest, ReportsReachTheConsoleAndFaultsTheWarningLogOnce) {
    Diag_InstallHandlers();
    Diag_InstallScriptHandlers();
    const int logged = WarningLog_Count();
    for (int i = 0; i < 3; i++) {
        Script_Error("Error in QVM program: %s\r\n%s", "MISSION:AI/17.qvm", "Unknown identifier: AIAction_MoveToNode");
        Script_Warning("Unknown function '%s' in line %d of file '%s'.", "Nope", 5, "a.qsc");
    }
    PC_DebugPrintf("HumanPlayer %sinvincible.\n", "");
    PC_DebugPrintf("HumanPlayer %sinvincible.\n", "");

    const std::string text = Diagnostics_DefaultText();
    EXPECT_EQ(Diagnostics_CountOf(text, "Script error: Error in QVM program: MISSION:AI/17.qvm\n"
                                        "Unknown identifier: AIAction_MoveToNode\n"),
              1)
        << text;
    EXPECT_EQ(Diagnostics_CountOf(text, "Script warning: Unknown function 'Nope' in line 5 of file 'a.qsc'.\n"), 1)
        << text;
    EXPECT_EQ(Diagnostics_CountOf(text, "HumanPlayer invincible.\n"), 2) << text;
    EXPECT_EQ(WarningLog_Count(), logged + 2);
}

// Only what reports something reaches anyone: blank texts are dropped, and
// a text's own line ends do not make empty lines.
TEST_F(DiagnosticsTest, LineEndsAreTrimmedAndBlankTextsDropped) {
    const std::string before = Diagnostics_DefaultText();
    const int logged = WarningLog_Count();
    Diag_Debug("\n");
    Diag_ScriptError("\r\n", nullptr);
    EXPECT_EQ(Diagnostics_DefaultText(), before);
    EXPECT_EQ(WarningLog_Count(), logged);
    Diag_ScriptWarning("\nOne line.\r\n", nullptr);
    EXPECT_EQ(Diagnostics_DefaultText(), before + "Script warning: One line.\n");
}

}  // namespace
