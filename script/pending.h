// Script services that other modules call before the debug console task is
// built.
#pragma once

// Whether the debug console takes the keyboard (its Console-active flag).
int DebugConsoleTask_IsActive();
