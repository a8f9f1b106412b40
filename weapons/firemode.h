// FireMode: the fire type whose trigger switches the held weapon's fire mode.
#pragma once

#include <cstdint>

extern uint16_t FireMode_Type;
void FireMode_Register();
void FireMode_DeleteType();
// The mode after `mode` for a weapon with `available` modes (0 past the last).
int32_t FireMode_Next(int32_t mode, int32_t available);
