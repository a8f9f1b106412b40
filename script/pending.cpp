// Neutral stand-ins for the script services, until they are built.
#include "script/pending.h"

static int pending_maximised;

int DebugConsoleTask_IsActive() { return 0; }
int DebugConsoleTask_IsMaximised() { return pending_maximised; }
void DebugConsoleTask_SetMaximised(int maximised) { pending_maximised = maximised; }
void DebugConsoleTask_SelectWindow(QTask*) {}
int DebugConsoleTask_GetHistoryCount() { return 0; }
const char* DebugConsoleTask_GetHistoryItem(int) { return ""; }
void DebugConsoleTask_AddHistory(const char*) {}
