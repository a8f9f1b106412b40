// Script services that other modules call before the debug console task is
// built.
#pragma once

struct QTask;

// Whether the debug console takes the keyboard (its Console-active flag).
int DebugConsoleTask_IsActive();

// The console's maximised flag, current window and command history, as the
// console windows use them.
int DebugConsoleTask_IsMaximised();
void DebugConsoleTask_SetMaximised(int maximised);
void DebugConsoleTask_SelectWindow(QTask* window);
int DebugConsoleTask_GetHistoryCount();
const char* DebugConsoleTask_GetHistoryItem(int index);
void DebugConsoleTask_AddHistory(const char* line);
