// Bomb and Mine: explosive charges that lie in the world and go off by
// themselves. Both are ExplodeObjects (objects/levelobjects.h), which own the
// model, the damage they take and the explosion; these add the countdowns.
// A bomb (a C4 charge planted at a bomb site, or a remote bomb) arms after
// its arm countdown and then counts down to its explosion, beeping
// "tba_c4seconds2" at 30, 20, 10, 9, ... 1 seconds left. A mine (a
// proximity or a remote mine stuck to a surface) becomes armable once its
// arming time is over and its zone was found clear ("proxy_arm"); the next
// body in its zone on its outer side arms it, and it goes off its countdown
// later. Remote mines never trigger by proximity. Both are network game
// items: the server registers bombs, every machine registers mines.
//
// Every bomb is in the bomb list and every mine in the mine list (64 each);
// both are in the live-explosives list, and mines in the notify list. A
// placement that would overfill one of them is refused (Bomb_Create and
// Mine_Create answer NULL); callers ask Bomb_HasRoom / Mine_HasRoom first so
// that nothing is spent on a refused placement.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "objects/levelobjects.h"

struct QTaskList;

// Steps of the game loop a second; a time in seconds becomes steps by
// multiplying with this and truncating.
constexpr float BOMB_STEPS_PER_SECOND = 30.0f;
// Capacity of the bomb list and of the mine list.
constexpr int32_t BOMB_LIST_CAPACITY = 64;
constexpr int32_t MINE_LIST_CAPACITY = 64;
// The model of both unless created with another.
constexpr const char* BOMB_DEFAULT_MODEL = "136_01_1";
// The arm countdown of a disarmed bomb: it never arms.
constexpr int32_t BOMB_DISARMED_ARM_COUNTDOWN = 9999999;
// A mine's flag bit: something was inside its zone in this step.
constexpr int32_t MINE_FLAG_OCCUPIED = 1;

// Network game item records: a 6-byte header {item id u16, data size u16,
// task type id u16}, then 48 bytes of a bomb or 40 of a mine, little-endian.
constexpr int32_t BOMB_ITEM_HEADER_SIZE = 6;
constexpr int32_t BOMB_ITEM_DATA_SIZE = 48;
constexpr int32_t MINE_ITEM_DATA_SIZE = 40;
// Countdown steps to seconds in the bomb's record.
constexpr float BOMB_ITEM_SECONDS_PER_STEP = 0.033333335f;

struct Bomb {
    ExplodeObject explode;
    int32_t nTimeBeforeArm;        // arm countdown: steps left until armed
    int32_t nTimeBeforeExplode;    // explode countdown: steps left after arming
    float vTimeBeforeArm;          // "Time before arm (s)"
    float vTimeBeforeExplode;      // "Time Before explode (s)"
    uint8_t isArmed;
    uint8_t isRemote;              // a remote bomb: shown on the map computer
    QTaskRef* tickSound;           // the bomb site's "tba_c4seconds" under the bomb; NULL none
    int32_t netItemId;             // -1 when not a network game item
};

struct Mine {
    ExplodeObject explode;
    int32_t bFlags;                // MINE_FLAG_OCCUPIED
    int32_t nTimeBeforeArm;        // steps left before it can become armable
    int32_t nTimeBeforeExplode;    // steps left of the countdown once armed
    float vTimeBeforeExplode;      // "Time Before Explode (s)"
    float vDetectionRadius;        // "Arm Radius (m)"
    uint8_t isArmed;               // the countdown runs
    uint8_t isArmable;             // the arming time is over and the zone was once clear
    uint8_t isRemoteMine;          // never triggered by proximity
    int32_t netItemId;             // -1 when not a network game item
};

// The data of the item records as host values.
struct BombItemData {
    Vec3d position;                // world units
    Vec3 direction;                // the y column of the orientation
    float armSeconds;              // seconds left before arming
    float explodeSeconds;          // seconds left of the countdown after arming
};
struct MineItemData {
    Vec3d position;
    Vec3 direction;
};

extern uint16_t Bomb_Type;
extern uint16_t Mine_Type;
void Bomb_Register();
void Bomb_Unregister();
void Mine_Register();
void Mine_Unregister();

// Whether a new bomb (mine) fits into its lists; callers ask before they
// spend anything on a placement.
int Bomb_HasRoom();
int Mine_HasRoom();

// A bomb under parent at a place, armed after armTime seconds, exploding
// explodeTime seconds later, with the explosion's radii (m) and damage scale
// (-1: damage never sets it off); NULL when a list is full or the type is
// not registered. A NULL or empty model name keeps "136_01_1".
QTask* Bomb_Create(QTask* parent, const Vec3d* position, const Matrix33* orientation, const char* model,
                   float armTime, float explodeTime, float explosionRadius, float falloffRadius, float damageScale,
                   int remote);
// A mine under parent stuck to a surface (its y axis is the surface normal):
// armable after armingSteps, going off countdown seconds after a body
// enters armRadius metres, with an explosion of explosionRadius metres;
// NULL when a list is full or the type is not registered.
QTask* Mine_Create(QTask* parent, const Vec3d* position, const Matrix33* orientation, const char* model,
                   int32_t armingSteps, float countdown, float armRadius, float explosionRadius, int remote);

// The network item id the next bomb (mine) registers under (0: a new id).
void Bomb_SetNextNetID(int32_t id);
void Mine_SetNextNetID(int32_t id);
// Deletes every mine of the mine list.
void Mine_DeleteAll();

// Accessors.
Bomb* Bomb_FromTask(QTask* task);    // NULL for what is no bomb
Mine* Mine_FromTask(QTask* task);    // NULL for what is no mine
QTaskList* Bomb_GetList();
QTaskList* Mine_GetList();
int32_t Bomb_GetNetItemID(QTask* bomb);   // -1 none
int32_t Mine_GetNetItemID(QTask* mine);   // -1 none
// The tick sound the bomb site starts under the bomb (the bomb keeps a
// reference and deletes it with itself).
void Bomb_SetTickSound(QTask* bomb, QTask* sound);
// A disarmed bomb never arms (its arm countdown holds 9999999).
void Bomb_Disarm(QTask* bomb);

// What the charges asked for since the last reset: beeps ("tba_c4seconds2")
// with the explode countdown of the last one, arming sounds ("proxy_arm"),
// and placements refused by a full list. For the tools and the tests.
struct BombStats {
    int32_t beeps;
    int32_t lastBeepCountdown;
    int32_t armSounds;
    int32_t refused;
};
const BombStats* Bomb_GetStats();
void Bomb_ResetStats();

// The record's data of a bomb or a mine (the NetworkGI-GetItemData answer).
void Bomb_GetItemData(QTask* bomb, BombItemData* out);
void Mine_GetItemData(QTask* mine, MineItemData* out);
// Wire forms: the header and the data, little-endian; the bytes written (54
// or 46), 0 when room is short. The reserved bytes are written as zeros.
int32_t Bomb_WriteItemRecord(int32_t itemId, const BombItemData* data, uint8_t* out, int32_t room);
int32_t Mine_WriteItemRecord(int32_t itemId, const MineItemData* data, uint8_t* out, int32_t room);
// Reads a whole record of exactly the right size whose header names this
// type and size; 0 for anything else, or for values that are not finite.
int Bomb_ReadItemRecord(const uint8_t* bytes, int32_t size, int32_t* itemId, BombItemData* out);
int Mine_ReadItemRecord(const uint8_t* bytes, int32_t size, int32_t* itemId, MineItemData* out);
