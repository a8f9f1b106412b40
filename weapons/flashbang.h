// FlashBang: the flash of a flash grenade. FlashBang_Spawn tells every
// human of the flash (each decides how much it is blinded), leaves a scorch
// decal on the ground under it, and a one-step FlashBang task puffs three
// clouds of smoke and plays "explo_flash". The flash itself does no damage.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct TraceResult;

constexpr int FLASHBANG_POOL = 4;
// The range grenades pass for both ranges: 30 m.
constexpr float FLASHBANG_GRENADE_RANGE = 122880.0f;
// The thrower team of a flash without a human thrower.
constexpr int32_t FLASHBANG_NO_TEAM = -1;
// The scorch decal: half a metre of "burn1.tex".
constexpr float FLASHBANG_SCORCH_SIZE = 2048.0f;
constexpr const char* FLASHBANG_SCORCH_TEXTURE = "burn1.tex";
constexpr const char* FLASHBANG_SMOKE_SPRITE = "smoke1.spr";
constexpr const char* FLASHBANG_SOUND = "explo_flash";
constexpr int FLASHBANG_PUFFS = 3;

// The data of the FlashBang event. It begins with the record the human
// player's handler reads (position, range).
struct FlashBangInfo {
    const Vec3d* position;
    float range;            // world units
    int32_t team;           // the thrower's team, -1 when the thrower is no human
};

struct FlashBang {
    QTask task;
    Vec3d position;
    float range;
    float range2;
    int32_t team;           // -1 when none
    QTaskRef* smoke;        // the puffs' particle system
};

extern uint16_t FlashBang_Type;
extern uint16_t FlashBang_Event;

// The event FlashBang, the type (pool 4) and the precached "burn1.tex" and "smoke1.spr".
void FlashBang_Register();
void FlashBang_DeleteEvent();
void FlashBang_DeleteType();

// The flash at the position: the FlashBang task under the current level
// task, the event to every human, and the scorch when `ground` (a trace
// result, may be NULL) names an object that takes decals. Grenades pass
// FLASHBANG_GRENADE_RANGE for both ranges. The task, NULL before the type
// is registered.
QTask* FlashBang_Spawn(const Vec3d* position, const TraceResult* ground, float range, float range2, int32_t team);

// What the flashes did (for tests and the tool).
struct FlashBangStats {
    int32_t spawned;
    int32_t humansTold;     // FlashBang events sent
    int32_t scorches;       // CreateBulletHole requests sent
    int32_t puffs;          // particles added
    int32_t sounds;         // "explo_flash" instances asked for
};
const FlashBangStats* FlashBang_GetStats();
void FlashBang_ResetStats();
