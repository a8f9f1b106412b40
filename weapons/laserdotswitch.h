// LaserDotSwitch: the fire type that switches a weapon's laser sight on
// and off. Pressing the trigger does nothing; each release toggles the
// held weapon item's laser flag ("isLaserDotOn").
#pragma once

#include <cstdint>

extern uint16_t LaserDotSwitch_Type;

void LaserDotSwitch_Register();
void LaserDotSwitch_DeleteType();
