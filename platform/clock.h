// Clocks: the monotonic high-resolution counter and the millisecond tick.
#pragma once

#include <cstdint>

// Counts per second of the high-resolution counter; 1 when there is one.
int Plat_QueryCounterFrequency(uint64_t* countsPerSecond);
// The high-resolution counter; 1 on success.
int Plat_QueryCounter(uint64_t* count);
// Milliseconds of the monotonic clock, wrapping at 2^32.
uint32_t Plat_GetTickCount();
