// Test support fixture.
#include "engine_test.h"

#include "core/app.h"
#include "core/pc_error.h"

/*
dlclose: a test process never unloads a library. The suites of a program run
in one process and open and close the window system many times over; the GL
driver, loaded and unloaded with it, keeps a few blocks of its own each time,
which the leak check can only tell apart from ours (and suppress) while the
driver's library is still loaded to name them.
*/
extern "C" int dlclose(void*) { return 0; }

namespace tv {

Reports& CapturedReports() {
    static Reports reports;
    return reports;
}

static void CaptureFatal(const char* text) { CapturedReports().fatals.emplace_back(text); }
static void CaptureWarning(const char* text) { CapturedReports().warnings.emplace_back(text); }
static void CaptureMessage(const char* text) { CapturedReports().messages.emplace_back(text); }
static void CaptureDebug(const char* text) { CapturedReports().debug.emplace_back(text); }

void InstallCaptureHandlers() {
    CapturedReports() = Reports{};
    PC_ClearHandlers();
    PC_SetWarningHandler(CaptureWarning);
    PC_SetMessageHandler(CaptureMessage);
    PC_SetDebugHandler(CaptureDebug);
    PC_SetDebugEnabled(1);
    FatalGuard_Install(CaptureFatal);
}

}  // namespace tv

void EngineTest::SetUp() {
    App_ResetState();
    tv::InstallCaptureHandlers();
    tv::Engine_Start(tv::ENGINE_CORE);
}

void EngineTest::RestartEngine() { tv::Engine_Start(tv::ENGINE_CORE & ~(tv::ENGINE_MEM | tv::ENGINE_WARNING_LOG)); }

void EngineTest::TearDown() {
    tv::Engine_Stop(tv::ENGINE_CORE);
    PC_ClearHandlers();
}
