// The simulation clock of the Flow root task, as the modules below the
// program's top read it: the step frequency, the step counter, the first
// steps of a level, the pauses of timing that long loads take, and the
// clock and sleep seams that tests drive.
#pragma once

#include <cstdint>

constexpr int GAME_FREQUENCY = 30;

// The Flow task attaches its step counter and time offset at creation and
// detaches them (NULL) at deletion; a pause's length is added to the offset.
void FlowClock_Attach(const int32_t* stepCount, uint32_t* timeOffset);
void FlowClock_SetFirstSteps(int flag);

// The steps run since the level's timing began (0 without a Flow task).
int Flow_GetStepCount();
// Non-zero during the first two steps of the timing.
int Flow_IsFirstSteps();

// Pauses nest: the time between the outermost suspend and its resume does
// not count towards the schedule.
void Flow_SuspendTiming();
void Flow_ResumeTiming();
int Flow_GetPauseNesting();

// Seams for the clock and for waits: tests and benchmarks drive the
// schedule with a simulated clock. NULL restores the defaults.
using FlowTimeSource = uint32_t (*)();
using FlowSleepFn = void (*)(uint32_t milliseconds);
void Flow_SetTimeSource(FlowTimeSource source);
void Flow_SetSleepFunction(FlowSleepFn sleep);
uint32_t Flow_GetTime();
void Flow_Sleep(uint32_t milliseconds);
