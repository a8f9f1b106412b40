// The task-type registration list: the first entry of the start-up list
// brings up the engine core and registers, in a fixed order, the task types
// of the game world and its editor, the saved-state parameter types and a
// few events; the last entry of the shutdown list undoes it in reverse.
#pragma once

void TaskTypes_RegisterAll();
void TaskTypes_UnregisterAll();

// Called with each step's name as it runs (NULL: no trace), so that tests
// can check the order.
using TaskTypesTrace = void (*)(const char* step);
void TaskTypes_SetTrace(TaskTypesTrace trace);
