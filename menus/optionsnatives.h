// The options script interface: the Config_ functions that menu scripts call
// to read and change the active profile. The list-filling functions wait
// for the list widgets (see optionsnatives.cpp).
#pragma once

void OptionsNatives_Register();
