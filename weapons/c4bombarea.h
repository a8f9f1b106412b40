// Bomb sites (C4BombArea): the boxes of the multiplayer bomb objective. A
// site latches active through its "Active Expression", tells the local
// player when he stands inside it with the C4, offers itself to planters and
// defenders, holds the one bomb planted in it and keeps three words for the
// level scripts ("<name>.isInside", "<name>.isExploded", "<name>.isDisarmed").
// Also the 136-byte bomb placement record that travels as the BOMB message.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"

// --- The placement record ------------------------------------------------------------------
// On the wire 136 bytes, little-endian, written field by field: 0 code
// 'BOMB', 4 the sender's network step, 8 its client id, 12 the site's level
// task id (-1 none), 16 the defuse flag, 20 the model name (36 bytes,
// zero-terminated), 56 the position (three doubles), 80 the orientation
// (nine floats and its counter word), 120 the arm time, 124 the explode time
// (seconds), 128 the explosion radius, 132 the falloff radius (metres).
// A site's stored placement uses the fields from the model name on.
constexpr uint32_t BOMBPLACEMENT_CODE = 0x424F4D42u;  // 'BOMB'; the bytes read "BMOB"
constexpr int32_t BOMBPLACEMENT_BYTES = 136;
constexpr int32_t BOMBPLACEMENT_MODEL_SIZE = 36;
struct BombPlacement {
    int32_t netStep;
    int32_t clientId;
    int32_t siteLevelId;
    int32_t defuse;
    char model[BOMBPLACEMENT_MODEL_SIZE];
    Vec3d position;
    Matrix33 orientation;
    float armTime;
    float explodeTime;
    float explosionRadius;
    float falloffRadius;
};
// Writes the record; the model name is cut to 35 characters and always ends
// in a zero there, and the bytes after its end are zero.
void BombPlacement_Write(const BombPlacement* placement, uint8_t out[BOMBPLACEMENT_BYTES]);
// Reads a record of at least 136 bytes whose code is 'BOMB'; false (the
// record untouched) for anything else. The model name always ends inside its
// 36 bytes; the orientation's counter is brought into the file range.
bool BombPlacement_Read(const uint8_t* bytes, int32_t size, BombPlacement* placement);

// --- The site ---------------------------------------------------------------------------
// Placing the charge: the reach of the wall trace (1.5 m) and the height of
// a charge laid at the feet (0.15 m).
constexpr double C4_WALL_REACH = 6144.0;
constexpr double C4_FLOOR_RAISE = 614.4;
// A defender is offered the site within 2 m of the bomb (his bounding-sphere centre).
constexpr double C4_DEFUSE_REACH = 8192.0;
// A disarmed bomb's arm countdown: about 92.6 hours of steps.
constexpr int32_t C4_DISARMED_ARM_STEPS = 9999999;
// "Dimensions" at creation: 1 m each.
constexpr float C4BOMBAREA_DEFAULT_DIMENSION = 4096.0f;

struct C4BombArea {
    QTask task;
    // Parameters
    Vec3d position;              // "Position"
    Matrix33 orientation;        // "Orientation"
    float dimensions[3];         // "Dimensions": full edge lengths, world units
    LevelExpression active;      // "Active Expression"
    // State
    QTask* bomb;                 // the placed bomb (read it through C4BombArea_GetBomb); NULL none
    QTaskRef* bombRef;           // the reference that follows the bomb; NULL none
    Vec3d boxMin, boxMax;        // the world bounding box
    float half[3];               // half dimensions
    BombPlacement placement;     // where and how the next bomb goes
    int32_t inUse;               // 1 while a player plants or defuses here
    uint8_t isActive;            // latched on by the expression
    int32_t isInside;            // the local player is inside the box
    int32_t bombExploded;        // isExploded
    int32_t bombDisarmed;        // isDisarmed
    int32_t usePlacement;        // the placement was found on a surface in front of the player
    uint8_t symbolsRegistered;
    ListNode* node;              // this site's node of the site list
    int32_t actiSent;            // the end of the activity was told to the server
};

extern uint16_t C4BombArea_Type;
void C4BombArea_Register();
void C4BombArea_Unregister();
// The site a task is, NULL for any other task.
C4BombArea* C4BombArea_FromTask(QTask* task);

// The box test: the position's offsets along the site's axes within the
// half dimensions (the boundary is inside).
bool C4BombArea_IsInside(const C4BombArea* site, const Vec3d* position);
// The sites in order of creation: the first, and the one after a site.
C4BombArea* C4BombArea_First();
C4BombArea* C4BombArea_Next(const C4BombArea* site);
// The first site whose isInside word is set (the local player stands in it), NULL none.
C4BombArea* C4BombArea_FindPlayerSite();
// The first site whose box holds the position, NULL none.
C4BombArea* C4BombArea_FindContaining(const Vec3d* position);

// The site's bomb: NULL when none was placed or it has gone by other means.
QTask* C4BombArea_GetBomb(C4BombArea* site);
// The bomb is there and has neither exploded nor been disarmed.
bool C4BombArea_IsBombLive(C4BombArea* site);
// Some site holds a bomb, or saw one explode or be disarmed.
bool C4BombArea_IsAnyBombUsed();
void C4BombArea_SetInUse(C4BombArea* site);
// Clears the in-use word unless a bomb is there.
void C4BombArea_ClearInUse(C4BombArea* site);

// Puts a bomb as the placement says into the first site whose box holds its
// position (when none does, the last site of the list; an empty list or a
// site that already holds a bomb places nothing): the bomb, the placement
// stored, and the "tba_c4seconds" tick started under it. The placed bomb or NULL.
QTask* C4BombArea_PlaceBomb(const BombPlacement* placement);
// Same, into the given site only (the network relay, which has checked the site).
QTask* C4BombArea_PlaceBombAt(C4BombArea* site, const BombPlacement* placement);
// The bomb was defused: isDisarmed, the bomb unarmed with an arm countdown
// of 9999999 steps, its tick sound deleted.
void C4BombArea_Disarm(C4BombArea* site);
// The player's C4 state at the site: zoom reset, the site his target and the
// object in use, activation locked, movement state 43.
struct HumanPlayer;
void C4BombArea_StartC4State(C4BombArea* site, HumanPlayer* player);

// What the sites did (for tests and the tool): action-menu offers, C4
// requests made, C4 states started, ACTI notices sent.
struct C4BombAreaStats {
    int32_t offers;
    int32_t requests;
    int32_t starts;
    int32_t notices;
};
const C4BombAreaStats* C4BombArea_GetStats();
void C4BombArea_ResetStats();
