// AmmoPickup: a box of one kind of ammunition placed in a level. The player
// takes it by walking into it; in a network game the server hands it out and
// it comes back after its respawn time.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

struct QTask;

// Height band of taking: from reach below the human to reach + 1.8 m above.
constexpr double AMMOPICKUP_ABOVE = 7372.8;
// The byte of a "NetworkGI-Update" record that carries the available flag.
constexpr int32_t AMMOPICKUP_AVAILABLE_OFFSET = 16;

struct AmmoPickup {
    RigidDynCubeObj rigid;
    Vec3d position;            // "Position"
    Matrix33 placedOrientation;  // "Orientation"
    char idText[32];           // "ID"
    int16_t ammo;              // "Ammo"
    char respawnText[32];      // "Respawn Time"
    int32_t ammoId;            // evaluated "ID"
    int32_t respawnTime;       // steps
    int32_t respawnCountdown;  // steps
    int32_t managed;           // this machine hands it out
    int32_t available;
};

extern uint16_t AmmoPickup_Type;
void AmmoPickup_Register();
void AmmoPickup_Unregister();
int AmmoPickup_IsAvailable(QTask* pickup);
// Applies a network update record (the available flag at byte 16).
void AmmoPickup_ApplyUpdate(QTask* pickup, const uint8_t* data, int32_t size);
