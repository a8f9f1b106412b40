// Humans: how harm reaches the local player. Bullets, blasts, blows,
// electric fences, smoke, flash grenades, the server's damage reports and
// hard landings each add damage to a body part and to the total, and give
// feedback: a hurt sound, a view shake, the red corner flashes, the
// white-out of a flash grenade and a push. In a network game the server
// decides most damage and reports it in DAMG messages. The screen effects
// are values here; the status display draws them.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Human;
struct HumanPlayer;
struct QTask;

// --- Figures ---------------------------------------------------------------------------
// Difficulty factors of single-player bullet, blast and blow damage (difficulty 0, 1, 2).
constexpr float HPDAMAGE_DIFFICULTY_EASY = 0.75f;
constexpr float HPDAMAGE_DIFFICULTY_NORMAL = 1.0f;
constexpr float HPDAMAGE_DIFFICULTY_HARD = 1.25f;
// Landing: faster than 16.5 m/s hurts, 0.07 of the maximum for each m/s beyond.
constexpr float HPDAMAGE_FALL_SAFE_SPEED = 16.5f;     // m/s
constexpr float HPDAMAGE_FALL_SHARE = 0.07f;          // of the maximum per m/s
constexpr float HPDAMAGE_FALL_DIP = 1024.0f;          // view dip at 8 m/s and faster (units)
constexpr float HPDAMAGE_GRAVITY_STEP = 84.74169f;    // 18.6 m/s^2 in units per step per step
// View shake of a hit (204.8 units, 0.75 degree at full strength).
constexpr float HPDAMAGE_SHAKE_RANGE = 204.8f;
constexpr float HPDAMAGE_SHAKE_ANGLE = 0.01308997f;
constexpr float HPDAMAGE_SHAKE_FADE = 0.06666667f;    // 1/15 a step
// An electric fence hurts at most once in this many steps (1.5 s).
constexpr int32_t HPDAMAGE_FENCE_STEPS = 45;
// A hit's horizontal push (units per step for a unit direction).
constexpr float HPDAMAGE_PUSH = 163.08148f;
// The AI hears a landing this far (4 m); its event type and flags.
constexpr float HPDAMAGE_LANDING_RANGE = 16384.0f;
constexpr int32_t HPDAMAGE_AIEVENT_GROUNDIMPACT = 10;
constexpr int32_t HPDAMAGE_LANDING_FLAGS = 0x442;
// DAMG causes the player sends: a shot, an explosion set off by a human, a
// fall, a blow (or a blade), an explosion of an object (a mine).
constexpr int32_t HPDAMAGE_CAUSE_SHOT = 0;
constexpr int32_t HPDAMAGE_CAUSE_EXPLOSION = 1;
constexpr int32_t HPDAMAGE_CAUSE_FALL = 2;
constexpr int32_t HPDAMAGE_CAUSE_BLOW = 3;
constexpr int32_t HPDAMAGE_CAUSE_OBJECT_EXPLOSION = 4;
// An electric fence's report (no text of its own: a death by it reads as a fall's).
constexpr int32_t HPDAMAGE_CAUSE_FENCE = 6;

// --- The damage entries --------------------------------------------------------------------
// The common damage step: the part's multiplier times the amount on the part
// and the total, the hit signal, a hurt sound, a shake, the corner flashes
// and (with a direction that is not zero) a horizontal push. `direction`
// may be NULL for none.
void HumanPlayer_TakeDamage(int32_t part, Human* human, const Vec3* direction, float amount);
// The single-player factor of the active profile's difficulty (1 without a profile).
float HumanPlayer_DifficultyFactor();
// The damage a landing at `unitsPerStep` does to a body of `maxDamage`: 0 up
// to 16.5 m/s, then (speed - 16.5) x 0.07 x the maximum.
float HumanPlayer_FallDamageFor(float unitsPerStep, float maxDamage);
// The airborne step of the jump, fall and death states: gravity and in-air
// control, the fall-protection latch while airborne, and on the step that
// finds ground the view dip, the landing damage with its sound and the AI's
// landing noise.
void HumanPlayer_ApplyFallDamage(Human* human);

// --- Handlers (the HumanPlayer type's) -------------------------------------------------------
void HumanPlayer_WeaponHitHandler(QTask* task, void* data);       // WeaponHit: WeaponHitInfo
void HumanPlayer_ExplosionHitHandler(QTask* task, void* data);    // ExplosionHit: ExplosionHitInfo
void HumanPlayer_CloseCombatDamageHandler(QTask* task, void* data);  // HumanCloseCombatDamage
void HumanPlayer_ElectricDamageHandler(QTask* task, void* data);  // ElectricDamage (no data read)
void HumanPlayer_SmokeDamageHandler(QTask* task, void* data);     // SmokeDamage: HumanPlayerSmokeDamage
void HumanPlayer_FlashBangHandler(QTask* task, void* data);       // FlashBang: HumanPlayerFlashBang
void HumanPlayer_GMDamageHandler(QTask* task, void* data);        // NetManager-GMDamage: NetGameMessageEvent
// Binds the handlers above to the HumanPlayer type (at its registration).
void PlayerDamage_InstallHandlers(uint16_t type);

// FlashBang data: the flash's position and its radius (world units).
struct HumanPlayerFlashBang {
    const Vec3d* position;
    float radius;
};

// --- Sounds -------------------------------------------------------------------------------
// Plays a sound under the human view (under the body without one) and notes
// its name; the names of the last 16 such sounds, oldest first, for tests and tools.
QTask* HumanPlayer_PlayViewSound(HumanPlayer* player, const char* name);
// The same at the body (under the player's task).
QTask* HumanPlayer_PlayBodySound(HumanPlayer* player, const char* name);
int HumanPlayer_GetSoundLogCount();
const char* HumanPlayer_GetSoundLog(int index);
void HumanPlayer_ClearSoundLog();

// --- Screen effects (values; the status display draws them) ---------------------------------
// The status display draws them only while the camera shows the first person.
// The red corner alphas of the damage flash, screen corners in order top
// left, top right, bottom left, bottom right; false when all are 0.
bool HumanPlayer_GetDamageFlash(const HumanPlayer* player, float corners[4]);
// The white-out's alpha, limited to 0..0.99; 0 when nothing is to be drawn.
float HumanPlayer_GetFlashBangAlpha(const HumanPlayer* player);
// Draws the damage flash over a width x height screen: a red rectangle whose
// corners take their own alphas; only while the current camera shows the
// first person and a corner is lit.
void HumanPlayer_DrawDamageFlash(HumanPlayer* player, float width, float height);
// Draws the flash grenade's white-out over the screen in the draw queue the
// caller gives (1 over a zoom overlay, 3 otherwise); only in first person.
void HumanPlayer_DrawFlashBang(HumanPlayer* player, int32_t queue, float width, float height);
