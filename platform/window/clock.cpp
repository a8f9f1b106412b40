// Clocks over the POSIX monotonic clock: the counter counts nanoseconds.
#include "platform/window.h"

#include <ctime>

// Counter and tick count share one clock read, so a tick is 1000000 counts; a failed read makes
// them return 0 and leaves the caller's output untouched.
static constexpr uint64_t PLAT_NANOSECONDS_PER_SECOND = 1000000000ull;

// Reads CLOCK_MONOTONIC; false when the system does not offer it.
static bool Plat_ReadMonotonic(uint64_t* nanoseconds) {
    struct timespec now {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        return false;
    }
    *nanoseconds = static_cast<uint64_t>(now.tv_sec) * PLAT_NANOSECONDS_PER_SECOND + static_cast<uint64_t>(now.tv_nsec);
    return true;
}

int Plat_QueryCounterFrequency(uint64_t* countsPerSecond) {
    // The rate is fixed, so this read only tests that the clock works.
    uint64_t probe = 0;
    if (!Plat_ReadMonotonic(&probe)) {
        return 0;
    }
    if (countsPerSecond != nullptr) {
        *countsPerSecond = PLAT_NANOSECONDS_PER_SECOND;
    }
    return 1;
}

int Plat_QueryCounter(uint64_t* count) {
    uint64_t nanoseconds = 0;
    if (!Plat_ReadMonotonic(&nanoseconds)) {
        return 0;
    }
    if (count != nullptr) {
        *count = nanoseconds;
    }
    return 1;
}

uint32_t Plat_GetTickCount() {
    uint64_t nanoseconds = 0;
    Plat_ReadMonotonic(&nanoseconds);
    // Dividing in 64 bits before narrowing keeps whole milliseconds: 5000000000 ns gives 5000,
    // while narrowing first would wrap about every 4.3 seconds.
    return static_cast<uint32_t>(nanoseconds / 1000000ull);
}
