// Platform probes: what the machine offers before the engine relies on it.
#pragma once

#include <cstdint>

// The processor's vector extensions, all 0 until detected.
struct CPUFeatures {
    int32_t hasCPUID;
    int32_t hasMMX;
    int32_t hasSSE;
    int32_t hasSSE2;
};

// The graphics version code, (major << 8) | minor: 0x801, what the game
// requires, when the graphics device can open on this machine (a window
// system that gives the OpenGL context the device layer draws through),
// else 0. An installed probe answers instead.
int PC_GetDirectXVersion();
// Installs a probe that answers in place of the platform check (NULL
// removes it). Tests use it to reach the start-up refusal.
using PC_DirectXProbe = int (*)();
void PC_SetDirectXProbe(PC_DirectXProbe probe);
// Fills the CPU features record from the compiler's processor checks.
void PC_DetectCPUFeatures();
const CPUFeatures* PC_GetCPUFeatures();
// The program relies on C++ casts truncating, which they do whatever the
// rounding mode; the floating-point rounding mode is never changed, so this
// does nothing.
void PC_SetTruncatingRounding();
// -1, 0 or 1 as time a is earlier than, equal to or later than time b.
int PC_CompareFileTime(uint64_t a, uint64_t b);
