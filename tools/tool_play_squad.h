// The play command's --squad ID: one line per step for each named AI squad.
#pragma once

#include <string>

// Resets the list of squads to print.
void PlaySquad_Reset();
// Takes one --squad value (a level id from 0); false with a message when it is bad.
bool PlaySquad_Parse(const std::string& value);
// Prints the line of each named squad after a step and clears its script-run trace.
void PlaySquad_PrintStep(long step);
