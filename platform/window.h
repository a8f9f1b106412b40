// Window, messages, message box, single-instance lock and clocks.
#pragma once

// Shows a modal error box with the given caption, or writes the text to
// standard error where no display is available.
void Plat_MessageBox(const char* caption, const char* text);
