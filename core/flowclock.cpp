// The Flow task's clock, readable below the program's top.
#include "core/flowclock.h"

#include "core/timer.h"
#include "platform/window.h"

// Serves the step count and time to callers through pointers borrowed from their owner, and keeps
// paused time out of the schedule. Suspend and resume calls must pair up; the outermost pair
// measures the pause with Flow_GetTime, which uses the installed time source or the default timer.
static const int32_t* flowclock_stepCount;
static uint32_t* flowclock_timeOffset;
static uint8_t flowclock_firstSteps;
static int32_t flowclock_pauseNesting;
static uint32_t flowclock_pauseStart;
static FlowTimeSource flowclock_timeSource;
static FlowSleepFn flowclock_sleep;

// Both values are accessed through these pointers later, so they must stay valid until replaced or
// detached.
void FlowClock_Attach(const int32_t* stepCount, uint32_t* timeOffset) {
    flowclock_stepCount = stepCount;
    flowclock_timeOffset = timeOffset;
}

void FlowClock_SetFirstSteps(int flag) { flowclock_firstSteps = flag != 0 ? 1 : 0; }

int Flow_GetStepCount() { return flowclock_stepCount != nullptr ? *flowclock_stepCount : 0; }
int Flow_IsFirstSteps() { return flowclock_firstSteps; }

void Flow_SuspendTiming() {
    if (flowclock_pauseNesting++ == 0) {
        flowclock_pauseStart = Flow_GetTime();
    }
}

void Flow_ResumeTiming() {
    // Suspends at 1000 and 1200 with resumes at 1300 and 1500 add 500 once, at the last resume.
    if (--flowclock_pauseNesting == 0) {
        if (flowclock_timeOffset != nullptr) {
            *flowclock_timeOffset += Flow_GetTime() - flowclock_pauseStart;
        }
        flowclock_pauseStart = 0;
    }
}

int Flow_GetPauseNesting() { return flowclock_pauseNesting; }

void Flow_SetTimeSource(FlowTimeSource source) { flowclock_timeSource = source; }
void Flow_SetSleepFunction(FlowSleepFn sleep) { flowclock_sleep = sleep; }

uint32_t Flow_GetTime() { return flowclock_timeSource != nullptr ? flowclock_timeSource() : Timer_GetTime(); }

void Flow_Sleep(uint32_t milliseconds) {
    if (flowclock_sleep != nullptr) {
        flowclock_sleep(milliseconds);
    } else {
        Plat_Sleep(milliseconds);
    }
}
