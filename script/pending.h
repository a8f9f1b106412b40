// Script services that other modules call before the telnet
// server and the debug console task are built.
#pragma once

int TelnetServer_IsRunning();
void TelnetServer_Stop();

// Whether the debug console takes the keyboard (its Console-active flag).
int DebugConsoleTask_IsActive();
