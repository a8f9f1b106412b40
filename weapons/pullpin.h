// PullPin: the second fire type of a hand grenade. Pulling the pin starts the
// fuse while the grenade is still in the hand; the weapon handler counts it
// down (and throws the grenade when it runs out), and the throw through the
// ProjectileLauncher carries what is left.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct PullPin {
    QTask header;
    char firstFireAnim[32];   // "1st Fire Anim"
    char thirdFireAnim[32];   // "3rd Fire Anim"
    float explodeTime;        // "Explode Time (seconds)"
};

extern uint16_t PullPin_Type;
void PullPin_Register();
void PullPin_Unregister();
