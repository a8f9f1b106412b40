// Neutral stand-ins for the script services, until they are built.
#include "script/pending.h"

int TelnetServer_IsRunning() { return 0; }
void TelnetServer_Stop() {}

int DebugConsoleTask_IsActive() { return 0; }
