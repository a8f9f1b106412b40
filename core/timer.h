// Timer: all program time is milliseconds since a base taken at core
// start-up, from the high-resolution counter when the system has one, else
// from the millisecond tick. Values wrap at 2^32: compare two times only by
// their signed difference (Timer_Diff), never by their absolute values.
#pragma once

#include <cstdint>

// Takes the base and decides the source (the counter when its frequency can
// be read, else the tick).
void Timer_Init();
void Timer_Quit();
// Milliseconds since the base, in 32-bit arithmetic.
uint32_t Timer_GetTime();
// The counter in milliseconds, truncated to 32 bits. Fatal when the counter
// cannot be read.
uint32_t GetPerformanceCounter();
// (count / frequency) x 1000 + ((count mod frequency) x 1000) / frequency: the
// split keeps the product from overflowing for any realistic count.
uint32_t Timer_CountsToMilliseconds(uint64_t count, uint64_t frequency);
// later - earlier as a signed number: correct across the 2^32 wrap as long
// as the two lie less than 2^31 ms (24.8 days) apart.
inline int32_t Timer_Diff(uint32_t later, uint32_t earlier) { return static_cast<int32_t>(later - earlier); }
// The processor's time-stamp counter, unconverted.
uint64_t Timer_ReadCycleCounter();

// Test seam: replaces the high-resolution counter by `read` with the given
// frequency (0: no counter, so the tick is used); NULL restores the system
// clock. Timer_Init must run again afterwards.
using TimerCounterFn = int (*)(uint64_t* count);
void Timer_SetCounterSource(TimerCounterFn read, uint64_t frequency);
