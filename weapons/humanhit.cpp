// Hits on humans: hit zones and blood (see humanhit.h).
#include "weapons/humanhit.h"

#include <cmath>

#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "menus/config.h"
#include "render/particle2d.h"
#include "render/sprite.h"
#include "weapons/bullethole.h"
#include "weapons/gunshoteffect.h"
#include "world/boneobj.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

constexpr const char* HUMANHIT_WALL_TEXTURES[2] = {"hole_blood1.tex", "hole_blood2.tex"};
constexpr const char* HUMANHIT_DROP_TEXTURES[2] = {"hole_blood3.tex", "hole_blood4.tex"};
constexpr const char* HUMANHIT_PUFF_SPRITE = "blood1.spr";
constexpr const char* HUMANHIT_DROP_SPRITE = "blood2.spr";
// The wall trace's object mask.
constexpr uint32_t HUMANHIT_WALL_MASK = 0x20000000u;
// Wall decals are 0.15 to 0.3 m, droplet decals 2.5 to 7.5 cm.
constexpr double HUMANHIT_WALL_SIZE = 614.4;
constexpr double HUMANHIT_DROP_SIZE = 204.8;
constexpr double HUMANHIT_DROP_SIZE_MIN = 102.4;
// The puff: one still particle.
constexpr float HUMANHIT_PUFF_SIZE = 1228.8f;
constexpr float HUMANHIT_DISTANCE = 409600.0f;
constexpr int32_t HUMANHIT_PUFF_FLAGS = 0x1080000;
constexpr int32_t HUMANHIT_PUFF_FRAMES = 15;
// The droplets: falling at 9.8 m/s^2 (per step, squared steps).
constexpr float HUMANHIT_DROP_GRAVITY = -14.866963f;
constexpr float HUMANHIT_DROP_SIZE_PAIR = 143.36f;
constexpr int32_t HUMANHIT_DROP_FLAGS = 0x80000;
constexpr int32_t HUMANHIT_DROP_POOL = 20;
// The exit spray and the entry spatter.
constexpr float HUMANHIT_EXIT_SPREAD = 0.7853982f;  // pi / 4
constexpr float HUMANHIT_EXIT_MIN = 379.0f, HUMANHIT_EXIT_MAX = 606.0f;
constexpr float HUMANHIT_ENTRY_SPREAD = 3.1415927f;
constexpr float HUMANHIT_ENTRY_MIN = 37.0f, HUMANHIT_ENTRY_MAX = 113.0f;
constexpr float HUMANHIT_SPIN = 0.05235988f;
constexpr float HUMANHIT_SPIN_BASE = 0.012799081f;

// The body of a human task (the skinned object it is built on).
const BoneDynCubeObj* HumanHit_Body(const QTask* human) { return reinterpret_cast<const BoneDynCubeObj*>(human); }

bool HumanHit_BloodEnabled() {
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    return profile != nullptr && profile->blood != 0;
}

float HumanHit_Spin(RandomState* random) {
    return static_cast<float>((Random_Fraction(random) - 0.5) * 2.0 * HUMANHIT_SPIN + HUMANHIT_SPIN_BASE);
}

// Sends a decal request to the hit task when its type takes decals.
void HumanHit_SendDecal(const TraceResult* result, const char* textureName, double size) {
    QTask* hit = result->object;
    Texture* texture = Precache_FindTexture(textureName);
    const uint16_t event = CreateBulletHole_Event;
    if (hit == nullptr || texture == nullptr || event >= QTASK_MAX_EVENTS ||
        QTask_GetHandler(event, hit->type) == nullptr) {
        return;
    }
    BloodDecalRequest request{result, 0, texture, static_cast<float>(size)};
    Task_SendEvent(hit, event, &request);
}

/*
HumanHit_WallDecal: blood on the wall up to 3 m behind the human, where
the wall is a surface that takes bullet holes (its impact effect names a
hole texture). Only the bullet-impact effect's block is read as such.
*/
void HumanHit_WallDecal(const Vec3* d, const Vec3d* point, QTask* human, RandomState* random) {
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) {
        return;
    }
    const Vec3d end{point->x + d->x * HUMANHIT_WALL_DISTANCE, point->y + d->y * HUMANHIT_WALL_DISTANCE,
                    point->z + d->z * HUMANHIT_WALL_DISTANCE};
    ObjectCollisionRecord filter{1, human};
    TraceResult result{};
    World_TraceLines(world, point, &end, &result, 1, ObjectCollisionEvaluate_Event, &filter, HUMANHIT_WALL_MASK);
    if (!result.hit || result.backMaterial == nullptr || result.frontMaterial != nullptr) {
        return;
    }
    const GameMaterial* material = reinterpret_cast<const GameMaterial*>(result.backMaterial);
    if (material->effect1Type != GunShotEffect_Type || material->effect1Params == nullptr) {
        return;
    }
    const GunShotEffectParameters* p = static_cast<const GunShotEffectParameters*>(material->effect1Params);
    if (p->holeTextureRecord == nullptr) {
        return;
    }
    const double size = (Random_Fraction(random) + 1.0) * HUMANHIT_WALL_SIZE;
    HumanHit_SendDecal(&result, HUMANHIT_WALL_TEXTURES[Random_Range(random, 2) == 0 ? 0 : 1], size);
}

// An emitter held by a weak reference: the live one, else a new one stored in the reference.
Particle2DSystem* HumanHit_Emitter(QTaskRef** ref, bool droplets, const float* colour) {
    if (QTask* live = QTaskRef_GetTask(*ref)) {
        return reinterpret_cast<Particle2DSystem*>(live);
    }
    QTask* level = Level_GetCurrent();
    if (level == nullptr) {
        return nullptr;  // nothing would run an emitter without a level, nor free it
    }
    Particle2DSystem* system = nullptr;
    if (droplets) {
        const Vec3 gravity{0, 0, HUMANHIT_DROP_GRAVITY};
        system = Particle2D_Create(level, Game_GetCurrentWorld(), Precache_FindSprite(HUMANHIT_DROP_SPRITE), &gravity,
                                   colour, HUMANHIT_DROP_SIZE_PAIR, HUMANHIT_DROP_SIZE_PAIR, HUMANHIT_DISTANCE,
                                   HUMANHIT_DROP_FLAGS, 0, 0.0f, 0.0f, HUMANHIT_DROP_POOL, BloodDroplet_CollisionHandler);
    } else {
        const Sprite* sprite = Precache_FindSprite(HUMANHIT_PUFF_SPRITE);
        const int32_t frames = sprite != nullptr && sprite->frameCount > 0 ? sprite->frameCount : 1;
        const Vec3 gravity{0, 0, 0};
        system = Particle2D_Create(level, Game_GetCurrentWorld(), sprite, &gravity, colour, HUMANHIT_PUFF_SIZE,
                                   HUMANHIT_PUFF_SIZE, HUMANHIT_DISTANCE, HUMANHIT_PUFF_FLAGS,
                                   HUMANHIT_PUFF_FRAMES / frames, 0.0f, 0.0f, 2, nullptr);
    }
    if (system == nullptr) {
        return nullptr;
    }
    if (*ref == nullptr) {
        *ref = Task_NewRef(&system->base.obj.task);
    } else {
        QTaskRef_SetTask(*ref, &system->base.obj.task);
    }
    return system;
}

}  // namespace

/*
Human_GetHitZone: the bone's body part, refined by where the shot came
from: the upper body is chest from in front and back from behind, and a
frontal hit close to magic vertex 1 is the groin. A bone number the
model's skeleton does not have (a damaged packet, a stale result) counts
as the upper body rather than whatever the table holds past its end.
*/
int32_t Human_GetHitZone(QTask* human, const Vec3* direction, const TraceResult* result) {
    const BoneDynCubeObj* body = HumanHit_Body(human);
    const int32_t bone = result->reserved1;
    int32_t part = HUMANBODYPART_UPPER_BODY;
    if (bone >= 0 && bone < body->boneCount && body->model.model != nullptr) {
        part = HumanAnim_GetBonePart(body->model.model, bone);
    }
    Vec3d groin{};
    Obj_GetMagicVertexWorld(&groin, human, HUMANHIT_GROIN_VERTEX);
    return HumanHit_ZoneOf(part, direction, &body->model.orientation, &result->point, &groin);
}

int32_t HumanHit_ZoneOf(int32_t part, const Vec3* direction, const Matrix33* orientation, const Vec3d* point,
                        const Vec3d* groin) {
    const Vec3 u{-direction->x, -direction->y, -direction->z};
    const float* m = orientation->m;
    const float side = u.x * m[0] + u.y * m[3] + u.z * m[6];
    const float front = u.x * m[1] + u.y * m[4] + u.z * m[7];
    if (part == HUMANBODYPART_UPPER_BODY) {
        if (front <= 0.0f && std::fabs(front) > std::fabs(side)) {
            part = HUMANBODYPART_BACK;
        }
        if (front >= 0.0f && std::fabs(front) > std::fabs(side)) {
            part = HUMANBODYPART_CHEST;
        }
    }
    if (front < 0.0f) {
        return part;
    }
    const double dx = point->x - groin->x, dy = point->y - groin->y, dz = point->z - groin->z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < HUMANHIT_GROIN_DISTANCE) {
        return HUMANBODYPART_GROIN;
    }
    return part;
}

/*
Human_SpawnBloodEffects: the wall decal behind, a puff at the hit and two
sprays of droplets: out through the exit side, and a short spatter back
towards the shooter.
*/
void Human_SpawnBloodEffects(HumanDamage* block, const Vec3* direction, const Vec3d* point, QTask* human) {
    if (!HumanHit_BloodEnabled() || block == nullptr) {
        return;
    }
    RandomState* random = Game_GetLevelRandom();
    const Vec3 d = Vec3_Normalised(*direction);
    HumanHit_WallDecal(&d, point, human, random);
    float colour[3] = {127, 127, 127};
    if (human != nullptr && Human_IsHuman(human)) {
        const float light = reinterpret_cast<const Human*>(human)->vLightLevel * 128.0f;
        colour[0] = colour[1] = colour[2] = light > 128.0f ? 128.0f : light;
    }
    if (Particle2DSystem* puff = HumanHit_Emitter(&block->bloodPuff, false, colour)) {
        const Vec3 still{0, 0, 0};
        Particle2D_AddParticle(&still, puff, point, 1.0f, 0.0f, 0.0f, 1.0f, 15, 0.0f);
    }
    Particle2DSystem* drops = HumanHit_Emitter(&block->bloodDroplets, true, colour);
    if (drops == nullptr) {
        return;
    }
    const int exits = 12 + static_cast<int>(Random_Next(random) % 3);
    for (int i = 0; i < exits; i++) {
        Particle2D_Emit(&d, drops, point, HUMANHIT_EXIT_MIN, HUMANHIT_EXIT_MAX, HUMANHIT_EXIT_SPREAD, 1.0f,
                        HumanHit_Spin(random), 0.0f, 1.0f, 30, 22.0f);
    }
    const Vec3 back{-d.x, -d.y, -d.z};
    const int entries = 16 + static_cast<int>(Random_Next(random) % 3);
    for (int i = 0; i < entries; i++) {
        Particle2D_Emit(&back, drops, point, HUMANHIT_ENTRY_MIN, HUMANHIT_ENTRY_MAX, HUMANHIT_ENTRY_SPREAD, 1.0f,
                        HumanHit_Spin(random), 0.0f, 1.0f, 30, 22.0f);
    }
}

/*
BloodDroplet_CollisionHandler: a droplet that lands on a surface taking
decals leaves a small spot; one moving away from the surface (leaving it
from behind) leaves none.
*/
void BloodDroplet_CollisionHandler(Particle2DSystem*, Particle2D*, const TraceResult* result, const Vec3d* start,
                                   const Vec3d* end) {
    if (result == nullptr || result->object == nullptr || CreateBulletHole_Event >= QTASK_MAX_EVENTS ||
        QTask_GetHandler(CreateBulletHole_Event, result->object->type) == nullptr) {
        return;
    }
    const Vec3 n = Vec3_Normalised(result->normal);
    const double along = (end->x - start->x) * n.x + (end->y - start->y) * n.y + (end->z - start->z) * n.z;
    if (along >= 0.0) {
        return;
    }
    RandomState* random = Game_GetLevelRandom();
    const double size = Random_Fraction(random) * HUMANHIT_DROP_SIZE + HUMANHIT_DROP_SIZE_MIN;
    HumanHit_SendDecal(result, HUMANHIT_DROP_TEXTURES[(Random_Next(random) & 1) == 0 ? 0 : 1], size);
}

void BloodEffects_Init() {
    for (const char* name : HUMANHIT_WALL_TEXTURES) Precache_AddTexture(name);
    for (const char* name : HUMANHIT_DROP_TEXTURES) Precache_AddTexture(name);
    Precache_AddSprite(HUMANHIT_PUFF_SPRITE);
    Precache_AddSprite(HUMANHIT_DROP_SPRITE);
}

void HumanHit_Init(HumanDamage* block, float limit, const HumanHitTable* table) {
    block->maxDamage = limit;
    block->hitTable = table;
    HumanHit_Reset(block);
    block->lastHitBodyPart = -1;
    block->bloodPuff = nullptr;
    block->bloodDroplets = nullptr;
}

void HumanHit_Free(HumanDamage* block) {
    Task_ReleaseRef(block->bloodPuff);
    Task_ReleaseRef(block->bloodDroplets);
    block->bloodPuff = nullptr;
    block->bloodDroplets = nullptr;
}

const HumanHitRow* HumanHit_GetHitTableRow(const HumanDamage* block, int32_t row) {
    if (block == nullptr || block->hitTable == nullptr || row < 0 || row >= HUMANBODYPART_COUNT) {
        return nullptr;
    }
    return &block->hitTable->rows[row];
}
