// Script services that other modules call before text entry, the telnet
// server and the debug console task are built.
#pragma once

void TextInput_Init();
void TextInput_RemoveHook();
int TelnetServer_IsRunning();
void TelnetServer_Stop();

// Whether the debug console takes the keyboard (its Console-active flag).
int DebugConsoleTask_IsActive();
