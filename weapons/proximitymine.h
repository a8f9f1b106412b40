// ProximityMine and RemoteMine: the fire types of the mine layers. Firing
// traces ahead of the user's eye over the weapon's reach; where the trace
// meets level geometry or an object that may carry a mine (no human nor
// anything a human carries, no glass, door or vehicle), a Mine
// (weapons/bomb.h) is stuck to the surface facing out of it: its y axis is
// the surface normal, so that proximity from behind the surface never sets
// it off. A proximity mine goes off when a body comes near it once it is
// armable; a remote mine never by proximity, and is laid only outside
// network games. Network clients re-create proximity mines from their game
// item records.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct MineItemData;
struct TraceResult;
struct WeaponFireRequest;

constexpr int32_t PROXIMITYMINE_NAME = 32;
constexpr int32_t PROXIMITYMINE_STEPS_PER_SECOND = 30;
// The kick every laying answers, whether a mine was laid or not.
constexpr float PROXIMITYMINE_KICK_DAMPING = 0.1f;
constexpr float PROXIMITYMINE_ALPHA_KICK = 0.01f;
constexpr float PROXIMITYMINE_GAMMA_KICK = 0.01f;

// The parameter object of a mine layer (one per weapon definition; it holds
// no per-user state).
struct ProximityMine {
    QTask header;
    int32_t ammoTypeId;                         // "AmmoType" (-1 none)
    int32_t roundsPerMinute;                    // "Rounds Per Minute"
    float effectiveRange;                       // "Effective Range (meters)": reach of the laying trace
    float timeBeforeArming;                     // "Time before arming (seconds)"
    float countdownTime;                        // "Countdown time (seconds)"
    float activateRadius;                       // "Activate radius (meters)"
    float explosionRadius;                      // "Explosion radius (meters)"
    char firstFireAnim[PROXIMITYMINE_NAME];     // "1st Fire Anim"
    char thirdFireAnim[PROXIMITYMINE_NAME];     // "3rd Fire Anim"
    char fireSound[PROXIMITYMINE_NAME];         // "Fire Sound"
};

// The remote mine layer's detonator (its second fire type): a press sets
// off every remote mine that lies waiting, each 9 steps later, as a click on
// the map computer sets one off. It needs no ammunition and works only
// outside network games, where remote mines are laid.
struct RemoteDetonator {
    QTask header;
    int32_t roundsPerMinute;                    // "Rounds Per Minute": presses a minute
    char fireSound[PROXIMITYMINE_NAME];         // "Fire Sound": the click of the detonator
};
// Steps from the detonator's press to the blast, as the map computer's click.
constexpr int32_t REMOTEDETONATOR_FUSE_STEPS = 9;

extern uint16_t ProximityMine_Type;
extern uint16_t RemoteMine_Type;
extern uint16_t RemoteDetonator_Type;

// The three types (the two layers and the detonator), their parameter lists
// and their script constants.
void ProximityMine_Register();
void ProximityMine_Unregister();

// The laying trace: one segment from the request's position along the y
// axis of its orientation, rangeMetres long. 1 when it met level geometry
// or an object a mine may be stuck to, with the hit in `hit`; 0 otherwise
// (nothing met, or a human, something under a human, glass, a door or a
// vehicle).
int ProximityMine_TraceLaying(const WeaponFireRequest* request, float rangeMetres, TraceResult* hit);
// Whether a mine may be stuck to the object a trace met (NULL: level geometry).
bool ProximityMine_CanCarryMine(QTask* object);
// Busy steps after a laying: trunc(60 / rate x 30); a rate of 0 or less counts as 1.
int32_t ProximityMine_RefireSteps(int32_t roundsPerMinute);
// A time in seconds as steps: trunc(seconds x 30); never below 0.
int32_t ProximityMine_SecondsToSteps(float seconds);
// The frame of a mine on a surface: its y axis the unit normal. A zero or
// unusable normal gives `fallback` (a unit direction) instead.
void ProximityMine_FrameFromNormal(const Vec3& normal, const Vec3& fallback, Matrix33* out);

// The ProximityMine parameter object of "WEAPON_ID_PROXIMITYMINE" (its slot
// 0), NULL when that weapon is not defined or holds another fire type.
ProximityMine* ProximityMine_GetParameters();
// Re-creates a proximity mine a network client learned of: under the
// current level, at the record's place facing its direction, registered
// under itemId, arming afresh. NULL when no proximity-mine weapon is
// defined or the mine list is full.
QTask* ProximityMine_CreateFromNetwork(const MineItemData* item, int32_t itemId);
// A received Mine game item record (header and data): a mine whose id is
// not known yet is re-created. 1 when a mine was made; 0 for a bad record,
// a known id or a refused mine.
int ProximityMine_ApplyItemRecord(const uint8_t* bytes, int32_t size);
// Sets off every remote mine of the mine list that is neither armed nor
// exploded: armed, REMOTEDETONATOR_FUSE_STEPS to go. Returns how many.
int32_t RemoteDetonator_SetOffRemoteMines();
