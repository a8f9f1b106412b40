// The play command's readiness points: --wait STEP:EXPR and --wait-page
// STEP:ID hold the run before that step (before its keys, mouse and console
// lines) until a condition a player would also wait for holds, the program
// running on meanwhile; --wait-limit N bounds each wait in the program's
// steps, after which the run fails naming the condition.
#pragma once

#include <string>
#include <vector>

// Forgets the waits and sets the limit back to its default.
void PlayWait_Reset();
bool PlayWait_IsOption(const std::string& argument);
// Takes one wait option with its value; false with a message when it is bad.
bool PlayWait_Parse(const std::string& option, const std::string& value);
// Refuses (false, with a message) a wait whose step is beyond the run's length.
bool PlayWait_CheckSteps(long steps);

// What the wait needs of the run: a console line's printed lines (false
// when the program has no console) and one step of the program.
struct PlayWaitRun {
    bool (*consoleLine)(const std::string& line, std::vector<std::string>* printed);
    bool (*step)();
};

// The waits before a step, in the order given: "STEP: ready CONDITION after
// N steps" for each. False with the condition named on standard error when a
// wait passed its limit or a step failed; true also when the program ended
// or was asked to quit during a wait (the caller sees that).
bool PlayWait_Before(long step, const PlayWaitRun& run);
