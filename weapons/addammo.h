// AddAmmo: placed as a child of a human in a level, gives that human rounds
// of one ammunition on its first step and goes.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct AddAmmo {
    QTask header;
    char idText[32];  // "ID"
    int16_t ammo;     // "Ammo"
    int32_t ammoId;   // evaluated "ID", -1 when it names nothing
};

extern uint16_t AddAmmo_Type;
void AddAmmo_Register();
void AddAmmo_Unregister();
