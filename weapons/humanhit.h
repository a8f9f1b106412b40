// Hits on humans: which body part a shot hit, and the blood it leaves (a
// decal on the wall behind, a puff and droplets that spatter decals where
// they land). The humans' WeaponHit handlers call these.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct QTask;
struct TraceResult;
struct HumanDamage;
struct HumanHitTable;
struct HumanHitRow;
struct Particle2DSystem;
struct Particle2D;

// A frontal hit this near magic vertex 1 (0.15 m) is the groin.
constexpr double HUMANHIT_GROIN_DISTANCE = 614.4;
// The wall decal is looked for this far behind the human (3 m).
constexpr double HUMANHIT_WALL_DISTANCE = 12288.0;
// The human magic vertex the groin test measures from.
constexpr int32_t HUMANHIT_GROIN_VERTEX = 1;

// The body part (HumanBodyPart) a shot with `direction` hit, the result
// naming the bone and the point. A bone outside the model's skeleton counts
// as the upper body.
int32_t Human_GetHitZone(QTask* human, const Vec3* direction, const TraceResult* result);
// The blood of a hit: wall decal, puff, droplets. Nothing when the active
// profile has blood off.
void Human_SpawnBloodEffects(HumanDamage* block, const Vec3* direction, const Vec3d* point, QTask* human);
// The start-up step: precaches the four blood textures and two sprites.
void BloodEffects_Init();
void HumanHit_Init(HumanDamage* block, float limit, const HumanHitTable* table);
void HumanHit_Free(HumanDamage* block);
const HumanHitRow* HumanHit_GetHitTableRow(const HumanDamage* block, int32_t row);
// The droplet emitter's collision callback: a small decal where a droplet lands.
void BloodDroplet_CollisionHandler(Particle2DSystem* system, Particle2D* particle, const TraceResult* result,
                                   const Vec3d* start, const Vec3d* end);
