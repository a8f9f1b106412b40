// Script services that the engine core calls before the script subsystem is built.
#pragma once

#include <cstdint>

void Script_RegisterIntConstant(const char* name, int32_t value);
