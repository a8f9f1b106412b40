// The play command's --ai ID: one line per step for each named AI brain;
// --human ID: one line per step for each named human (a soldier, the player);
// --body ID: its place and rounds, one line per step.
#pragma once

#include <string>

// Resets the list of brains to print.
void PlayAI_Reset();
// Takes one --ai value (a level id from 0); false with a message when it is bad.
bool PlayAI_Parse(const std::string& value);
// Prints the line of each named brain after a step and clears what it kept of the step.
void PlayAI_PrintStep(long step);

// Resets the list of humans to print.
void PlayHuman_Reset();
// Takes one --human value (a level id from 0); false with a message when it is bad.
bool PlayHuman_Parse(const std::string& value);
// Prints the line of each named human after a step.
void PlayHuman_PrintStep(long step);

// Resets the list of humans whose place and rounds to print.
void PlayBody_Reset();
// Takes one --body value (a level id from 0); false with a message when it is bad.
bool PlayBody_Parse(const std::string& value);
// Prints the place and rounds of each named human after a step.
void PlayBody_PrintStep(long step);
