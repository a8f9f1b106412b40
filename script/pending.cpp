// Neutral stand-ins for the script services, until the script subsystem is built.
#include "script/pending.h"

void Script_RegisterIntConstant(const char* name, int32_t value) {}
