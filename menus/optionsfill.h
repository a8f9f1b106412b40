// The list-filling functions of the options script interface: they add
// their choices, each with its value as the key, to the list widget being
// filled at that moment (a list box, scroll list box or text box).
#pragma once

#include <cstdint>

void OptionsFill_Register();

// Adds one choice to the list being filled: a scroll list box takes the
// name with the translate flag as given, a list box the name's language
// text when it is a key. Nothing happens when no list is being filled or it
// is full.
void OptionsFill_Add(int32_t key, const char* name, int isLanguageKey);
