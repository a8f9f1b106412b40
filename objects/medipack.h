// Medipack: the fire type of the medipack. Each round heals the user a share
// of his maximum damage, spending one round of its ammunition; a user who is
// not hurt is not healed and spends nothing.
#pragma once

#include <cstdint>

#include "core/qtask.h"

constexpr int MEDIPACK_NAME_SIZE = 32;

struct Medipack {
    QTask task;
    float healFactor;                         // "Factor of human max damage to add for each round"
    int32_t roundsPerMinute;                  // "Rounds Per minute"; 0 or less counts as 1
    int32_t ammoType;                         // "AmmoType": an AMMO_ID_ constant, -1 none
    char fireAnim1st[MEDIPACK_NAME_SIZE];     // "1st Fire Anim"
    char fireHoldAnim1st[MEDIPACK_NAME_SIZE]; // "1st Fire Hold Anim"
    char fireReleaseAnim1st[MEDIPACK_NAME_SIZE];  // "1st Fire Release Anim"
    char fireAnim3rd[MEDIPACK_NAME_SIZE];     // "3rd Fire Anim"
    char fireHoldAnim3rd[MEDIPACK_NAME_SIZE]; // "3rd Fire Hold Anim"
    char fireReleaseAnim3rd[MEDIPACK_NAME_SIZE];  // "3rd Fire Release Anim"
    char fireSound[MEDIPACK_NAME_SIZE];       // "Fire Sound"
    char holdSound[MEDIPACK_NAME_SIZE];       // "Hold Sound"
    char releaseSound[MEDIPACK_NAME_SIZE];    // "Release Sound"
};

extern uint16_t Medipack_Type;

void Medipack_Register();
void Medipack_Unregister();
// The steps until the next round: 60 / rounds a minute x 30, truncated.
int32_t Medipack_DelaySteps(int32_t roundsPerMinute);
