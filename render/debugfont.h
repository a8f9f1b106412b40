// The built-in debug font "LOCAL:debug.fnt": a fixed-width 8 x 8 font kept
// in the program and registered as a static resource.
#pragma once

#include <cstddef>

constexpr size_t DEBUGFONT_SIZE = 20604;
constexpr const char* DEBUGFONT_NAME = "LOCAL:debug.fnt";

extern const unsigned char DebugFont_Data[DEBUGFONT_SIZE];

// Registers the bytes under DEBUGFONT_NAME (static: never freed by name).
void DebugFont_Register();
