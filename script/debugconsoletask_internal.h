// Shared between the debug console task's files: the module font and the
// display mode change.
#pragma once

// Makes the named font the module font when it names a resource or file
// that loads as a font; true when it does.
bool ConsoleTask_UseFont(const char* name);
// Drops the module font.
void ConsoleTask_ReleaseFont();
// A display mode change: the grid goes and is laid out again at the next frame.
void ConsoleTask_ModeChange();
