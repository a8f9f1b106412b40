// Script debugger: the "ScriptDebugger" console's commands for looking at
// and changing script symbols while the program runs (ls, inspect, set,
// eval, watch, unwatch) and the "Watch Window" console that shows the
// watched symbols.
#pragma once

#include <cstdint>

void ScriptDebugger_Init();
void ScriptDebugger_Quit();
void ScriptDebugger_UpdateWatch();
int32_t ScriptDebugger_GetConsoleID();
int32_t ScriptDebugger_GetWatchConsoleID();
// The watched patterns, in the order added.
int ScriptDebugger_GetWatchCount();
const char* ScriptDebugger_GetWatch(int index);
