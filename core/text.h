// Text utilities shared by the consoles, the script reader and the object files.
#pragma once

#include <cstdint>

int32_t Text_ParseNumber(const char* text);
