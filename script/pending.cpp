// Neutral stand-ins for the script services, until they are built.
#include "script/pending.h"


int DebugConsoleTask_IsActive() { return 0; }
