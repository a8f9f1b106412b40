// C4 charges: the C4Bomb fire type, whose fire starts planting at the bomb
// site the player stands in (the charge goes on a wall within 1.5 m in
// front of him, facing out of it, else 0.15 m above his feet), and
// RemoteBomb, the variant that sticks a remote bomb to the surface in front
// when its remote-placement switch is set. Also the placement trace that the
// mine layer shares, and the re-creation of a planted bomb on a client.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct WeaponFireRequest;

constexpr int C4BOMB_NAME_SIZE = 32;

struct C4Bomb {
    QTask task;
    int32_t ammoType;            // "AmmoType": an AMMO_ID_ constant, -1 none
    int32_t roundsPerMinute;     // "Rounds Per Minute"
    float effectiveRange;        // "Effective Range (meters)": the bomb's explosion radius
    float armTime;               // "Time before arming (seconds)"
    float explosionRadius;       // "Explosion radius (meters)": the bomb's falloff radius
    char fireAnim1st[C4BOMB_NAME_SIZE];  // "1st Fire Anim"
    char fireAnim3rd[C4BOMB_NAME_SIZE];  // "3rd Fire Anim"
    char fireSound[C4BOMB_NAME_SIZE];    // "Fire Sound"
    int32_t remotePlacement;     // the remote-placement switch: on for a RemoteBomb's parameters, which only it reads
};

extern uint16_t C4Bomb_Type;
extern uint16_t RemoteBomb_Type;
void C4Bomb_Register();
void C4Bomb_Unregister();

// The C4 parameters created last (NULL when none is left).
C4Bomb* C4Bomb_GetCurrentParameters();
// The weapon id of "WEAPON_ID_C4BOMB", -1 when it is not defined.
int32_t C4Bomb_GetWeaponId();
// The C4 weapon's "Fixed Model (Used by GunPickup)" ("" when the weapon is not defined).
const char* C4Bomb_GetFixedModel();

// One segment from the request's position along its orientation's y axis
// for `length` units; true with the hit when it met something that is not a
// human (or part of one), glass, a door or a vehicle. Level geometry counts.
struct TraceResult;
bool C4_TracePlacement(const WeaponFireRequest* request, double length, TraceResult* hit);
// The same from a point along a direction.
bool C4_TraceSegment(const Vec3d* start, const Vec3& direction, double length, QTask* excluded, TraceResult* hit);

// Re-creates a planted bomb on a client from its network item (the data
// after the 6-byte header: position, direction, arm and explode seconds
// left): the pending network id, then a placement with the C4 weapon's own
// model into the site that holds the position. Needs the current C4
// parameters; returns the bomb or NULL.
QTask* C4Bomb_CreateFromNetwork(int32_t itemId, const uint8_t* data, int32_t size);

// What the charges did (for tests and the tool).
struct C4BombStats {
    int32_t fires;         // fire requests that started planting
    int32_t refusals;      // fire requests that did nothing
    int32_t wallPlacements;
    int32_t remoteBombs;
};
const C4BombStats* C4Bomb_GetStats();
void C4Bomb_ResetStats();
