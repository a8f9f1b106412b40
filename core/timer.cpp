// Timer.
#include "core/timer.h"

#include "core/pc_error.h"
#include "platform/window.h"

// Measures elapsed time in milliseconds from one of two clocks, the performance counter or the
// system tick. Timer_Init picks the clock and takes the base from it, and Timer_GetTime reads
// through the same choice, so its subtraction stays within one clock. The statics here carry that
// choice between calls, which is why Timer_Init has to run before a time is asked for.
static int timer_usePerformanceCounter;
static uint64_t timer_frequency;
static uint32_t timer_base;
// The counter source: the system's unless a test replaced it.
static TimerCounterFn timer_readCounter = Plat_QueryCounter;
static bool timer_sourceReplaced;
static uint64_t timer_replacedFrequency;

void Timer_SetCounterSource(TimerCounterFn read, uint64_t frequency) {
    timer_sourceReplaced = (read != nullptr);
    timer_readCounter = (read != nullptr) ? read : Plat_QueryCounter;
    timer_replacedFrequency = frequency;
}

static int Timer_QueryFrequency(uint64_t* frequency) {
    if (timer_sourceReplaced) {
        *frequency = timer_replacedFrequency;
        return timer_replacedFrequency != 0;
    }
    // A reported frequency of 0 counts as having no counter, because it later serves as a divisor.
    return Plat_QueryCounterFrequency(frequency) && *frequency != 0;
}

uint32_t Timer_CountsToMilliseconds(uint64_t count, uint64_t frequency) {
    if (frequency == 0) {
        return 0;
    }
    // 10,500 counts at 4,000 per second give 2 x 1000 plus 2,500 x 1000 / 4,000 = 625, so 2,625
    // ms.
    uint64_t ms = (count / frequency) * 1000u + ((count % frequency) * 1000u) / frequency;
    return static_cast<uint32_t>(ms);
}

/*
==================
GetPerformanceCounter
==================
*/
uint32_t GetPerformanceCounter() {
    uint64_t count = 0;
    if (timer_frequency == 0 || !timer_readCounter(&count)) {
        PC_Fatal("GetPerformanceCounter called and no performance counter in system");
    }
    return Timer_CountsToMilliseconds(count, timer_frequency);
}

/*
==================
Timer_Init

Run at core start-up; whether the counter or the tick is used is decided
here once, by whether the counter's frequency can be read.
==================
*/
void Timer_Init() {
    uint64_t frequency = 0;
    if (Timer_QueryFrequency(&frequency)) {
        // Set before the base is read: GetPerformanceCounter treats a zero frequency as fatal.
        timer_frequency = frequency;
        timer_usePerformanceCounter = 1;
        timer_base = GetPerformanceCounter();
    } else {
        timer_frequency = 0;
        timer_usePerformanceCounter = 0;
        timer_base = Plat_GetTickCount();
    }
}

void Timer_Quit() {}

uint32_t Timer_GetTime() {
    uint32_t now = timer_usePerformanceCounter ? GetPerformanceCounter() : Plat_GetTickCount();
    // Unsigned subtraction survives a wrap: base 0xFFFFFF00 and now 0x100 give 512.
    return now - timer_base;
}

uint64_t Timer_ReadCycleCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    uint64_t count = 0;
    Plat_QueryCounter(&count);
    return count;
#endif
}
