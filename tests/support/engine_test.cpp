// Test support fixture.
#include "engine_test.h"

#include <cstdarg>

#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

namespace tv {

Reports& CapturedReports() {
    static Reports reports;
    return reports;
}

static void CaptureFatal(const char* text) { CapturedReports().fatals.emplace_back(text); }
static void CaptureWarning(const char* text) { CapturedReports().warnings.emplace_back(text); }
static void CaptureMessage(const char* text) { CapturedReports().messages.emplace_back(text); }
static void CaptureDebug(const char* text) { CapturedReports().debug.emplace_back(text); }

static void ThrowAfterFatal(const char* format, va_list args) {
    throw FatalCaught{CapturedReports().fatals.empty() ? std::string() : CapturedReports().fatals.back()};
}

void InstallCaptureHandlers() {
    CapturedReports() = Reports{};
    PC_ClearHandlers();
    PC_SetFatalHandler(CaptureFatal);
    PC_SetWarningHandler(CaptureWarning);
    PC_SetMessageHandler(CaptureMessage);
    PC_SetDebugHandler(CaptureDebug);
    PC_SetDebugEnabled(1);
    PC_SetAfterFatalHandler(ThrowAfterFatal);
}

}  // namespace tv

void EngineTest::SetUp() {
    App_ResetState();
    tv::InstallCaptureHandlers();
    Mem_Init();
    WarningLog_Init();
    RestartEngine();
}

void EngineTest::RestartEngine() {
    File_Init();
    Resource_Init();
    DebugConsole_Init();
    Console_ClearCommandLists();
    Script_Init();
    QTask_Init();
}

void EngineTest::TearDown() {
    QTask_Quit();
    Script_Quit();
    Console_FreeCommandTables();
    DebugConsole_Quit();
    Resource_Quit();
    File_Quit();
    Mem_FreeAll();
    PC_ClearHandlers();
}
