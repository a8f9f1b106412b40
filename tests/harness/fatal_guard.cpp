// Build support: the fatal-error guard.
#include "fatal_guard.h"

namespace tv {

namespace {

std::string g_lastFatal;
PC_TextHandler g_forward = nullptr;

void RecordFatal(const char* text) {
    g_lastFatal = text != nullptr ? text : "";
    if (g_forward != nullptr) {
        g_forward(text);
    }
}

}  // namespace

void FatalGuard_Install(PC_TextHandler forward) {
    g_lastFatal.clear();
    g_forward = forward;
    PC_SetFatalHandler(RecordFatal);
    PC_SetAfterFatalHandler(FatalGuard_Throw);
}

void FatalGuard_InstallQuiet() {
    // No handler for warnings, messages and debug prints: they are not even formatted.
    PC_SetAllHandlers(nullptr, nullptr);
    FatalGuard_Install(nullptr);
}

// Unwinds to the caller's catch with the report that came before.
void FatalGuard_Throw(const char* format, va_list args) { throw FatalCaught(g_lastFatal); }

}  // namespace tv
