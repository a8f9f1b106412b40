// Services of weapons and combat that the engine core calls before the weapons subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

#include "core/list.h"

struct QTask;

// --- Registration -----------------------------------------------------------------



// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.


struct WeaponHandler;
// The held weapon object's AI fire bits and target distance (metres); kept
// nowhere until the held weapon object has them.
void WeaponHandler_MarkHeldWeapon(WeaponHandler* handler, uint32_t flagBits, float distanceMetres);

