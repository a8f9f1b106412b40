// Shared object messages, their shared handlers and the object helpers.
#include "world/objmessages.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

// Keeps the shared event ids, the task registries and the texture and sprite precache lists, and
// does the geometry for blasts, ground placement and aiming. ObjectMessages_Init has to run before
// handlers are bound or traces use these ids, and ObjectMessages_Quit takes the same things down
// again. Explosion_DamageAtPoint and Obj_TraceGroundZ pass an event id and a record to a world
// trace; handlers such as ObjMsg_CollideUnlessListed write their answer into that record. Precache
// names are added first and loaded together later, and the entries stay in place until the lists
// are cleared.
uint16_t Notify_Event = QTASK_EVENT_UNDEFINED, Pickup_Event = QTASK_EVENT_UNDEFINED,
         EvaluateActivate_Event = QTASK_EVENT_UNDEFINED, GetActivate_Event = QTASK_EVENT_UNDEFINED,
         Activate_Event = QTASK_EVENT_UNDEFINED, Deactivate_Event = QTASK_EVENT_UNDEFINED,
         ActivateDisplay_Event = QTASK_EVENT_UNDEFINED, WeaponCollisionEvaluate_Event = QTASK_EVENT_UNDEFINED,
         ObjectCollisionEvaluate_Event = QTASK_EVENT_UNDEFINED, WeaponHit_Event = QTASK_EVENT_UNDEFINED,
         ObjectHit_Event = QTASK_EVENT_UNDEFINED, ExplosionHit_Event = QTASK_EVENT_UNDEFINED,
         ElectricDamage_Event = QTASK_EVENT_UNDEFINED, GetNextZEvaluate_Event = QTASK_EVENT_UNDEFINED;

namespace {

struct MessageEntry {
    uint16_t* event;
    const char* name;
};
// ObjectMessages_Init creates the events from the top of this table and ObjectMessages_Quit
// deletes them from the bottom. A new event needs its variable and a row here, or its id stays
// undefined.
const MessageEntry objmsg_events[] = {
    {&Notify_Event, "Notify"},
    {&Pickup_Event, "Pickup"},
    {&EvaluateActivate_Event, "EvaluateActivate"},
    {&GetActivate_Event, "GetActivate"},
    {&Activate_Event, "Activate"},
    {&Deactivate_Event, "Deactivate"},
    {&ActivateDisplay_Event, "ActivateDisplay"},
    {&WeaponCollisionEvaluate_Event, "WeaponCollisionEvaluate"},
    {&ObjectCollisionEvaluate_Event, "ObjectCollisionEvaluate"},
    {&WeaponHit_Event, "WeaponHit"},
    {&ObjectHit_Event, "ObjectHit"},
    {&ExplosionHit_Event, "ExplosionHit"},
    {&ElectricDamage_Event, "ElectricDamage"},
    {&GetNextZEvaluate_Event, "GetNextZEvaluate"},
};

// Indexed like objmsg_registries. If OBJMSG_REGISTRIES grew without a value added here, the new
// registry would get a capacity of 0.
const int objmsg_capacities[OBJMSG_REGISTRIES] = {512, 64, 256, 512, 16, 128};
QTaskList* objmsg_registries[OBJMSG_REGISTRIES];

// While the type is undefined no target is exempt, and a flag of 0 adds no class bit to the blast
// traces.
uint16_t explosion_exemptType = QTASK_TYPE_UNDEFINED;
uint32_t explosion_blockingFlag = 0;

// A precache element: the name (23 characters at most) and its record.
template <typename Record>
struct PrecacheEntry {
    char name[PRECACHE_NAME_SIZE];
    Record record;
    // Load skips entries with this set and Free clears it, so both can be called repeatedly.
    bool loaded;
};
// Elements keep their address: the pool holds pointers. The list owns its
// elements: a program that ends without the shutdown (a fatal error, a tool
// or test leaving with names still listed) frees them with the list.
template <typename Record>
struct PrecacheList {
    std::vector<PrecacheEntry<Record>*> entries;

    PrecacheList() = default;
    // A copy would hold the same pointers, and both destructors would delete them.
    PrecacheList(const PrecacheList&) = delete;
    PrecacheList& operator=(const PrecacheList&) = delete;
    ~PrecacheList() { Clear(); }

    PrecacheEntry<Record>* Find(const char* name) {
        for (PrecacheEntry<Record>* e : entries) {
            if (std::strcmp(e->name, name) == 0) return e;
        }
        return nullptr;
    }
    // A name that is too long is refused, not cut, because a cut name could equal another entry's
    // or load a different file. The result points into the entry, so the caller's string need not
    // outlive the call; it is valid until Clear.
    const char* Add(const char* name) {
        if (name == nullptr || std::strlen(name) >= PRECACHE_NAME_SIZE) {
            return nullptr;
        }
        PrecacheEntry<Record>* e = Find(name);
        if (e == nullptr) {
            e = new PrecacheEntry<Record>{};
            std::snprintf(e->name, sizeof(e->name), "%s", name);
            entries.push_back(e);
        }
        return e->name;
    }
    // Deletes the entries without calling Texture_DeAlloc or Sprite_Free, so loaded records have
    // to be released before this.
    void Clear() {
        for (PrecacheEntry<Record>* e : entries) delete e;
        entries.clear();
        entries.shrink_to_fit();
    }
};
PrecacheList<Texture> precache_textures;
PrecacheList<Sprite> precache_sprites;

// The penetration power of a material of the world's table (0 for one
// that is no game material's).
float Material_Penetration(const QMaterial* material) {
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        GameMaterial* g = GameMaterial_Get(i);
        // Compares addresses, not contents: only the q member inside a table entry matches, and a
        // copy of it would give 0. In the blast walk a result of 0 means the surface costs
        // nothing.
        if (g != nullptr && &g->q == material) return g->penetration;
    }
    return 0.0f;
}

// The type is checked before the cast because only model objects have a world field. Null, other
// tasks and model objects without a world fall back to the current world, which callers still have
// to test for null.
CubeWorld* Obj_WorldOf(QTask* object) {
    if (object != nullptr && ModelObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, ModelObj_Type)) {
        CubeWorld* world = reinterpret_cast<ModelObj*>(object)->world;
        if (world != nullptr) return world;
    }
    return Game_GetCurrentWorld();
}

// Answers false as long as the class is not registered, so the helpers below then treat the object
// as neither kind.
bool IsRigid(const QTask* object) {
    return object != nullptr && RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED &&
           TaskType_IsA(object->type, RigidDynCubeObj_Type);
}
bool IsBone(const QTask* object) {
    return object != nullptr && BoneDynCubeObj_Type != QTASK_TYPE_UNDEFINED &&
           TaskType_IsA(object->type, BoneDynCubeObj_Type);
}


// The matrix is stored row by row, so column c takes m[c], m[c + 3] and m[c + 6].
// ViewCone_ConsiderTarget reads its columns by the same layout.
void SetColumns(Matrix33* out, const Vec3& c0, const Vec3& c1, const Vec3& c2) {
    out->m[0] = c0.x, out->m[3] = c0.y, out->m[6] = c0.z;
    out->m[1] = c1.x, out->m[4] = c1.y, out->m[7] = c1.z;
    out->m[2] = c2.x, out->m[5] = c2.y, out->m[8] = c2.z;
    out->counter = 0;
}

}  // namespace

// Pair each call with ObjectMessages_Quit: a second call in a row would overwrite the list
// pointers and lose the first lists.
void ObjectMessages_Init() {
    for (const MessageEntry& e : objmsg_events) {
        *e.event = TaskEvent_Create(QTask_GetTypeID(), e.name);
    }
    for (int i = 0; i < OBJMSG_REGISTRIES; i++) {
        objmsg_registries[i] = QTaskList_New(objmsg_capacities[i]);
    }
}

void ObjectMessages_Quit() {
    // The records are released while their entries still exist; Clear then deletes the entries,
    // after which nothing could find the records.
    Precache_FreeSprites();
    Precache_FreeTextures();
    precache_sprites.Clear();
    precache_textures.Clear();
    for (int i = OBJMSG_REGISTRIES - 1; i >= 0; i--) {
        if (objmsg_registries[i] != nullptr) QTaskList_Delete(objmsg_registries[i]);
        objmsg_registries[i] = nullptr;
    }
    for (int i = int(sizeof(objmsg_events) / sizeof(objmsg_events[0])) - 1; i >= 0; i--) {
        TaskEvent_DeleteAndClear(objmsg_events[i].event);
    }
}

uint16_t ObjMsg_GetNotifyEvent() { return Notify_Event; }
uint16_t ObjMsg_GetPickupEvent() { return Pickup_Event; }
uint16_t ObjMsg_GetEvaluateActivateEvent() { return EvaluateActivate_Event; }
uint16_t ObjMsg_GetGetActivateEvent() { return GetActivate_Event; }
uint16_t ObjMsg_GetActivateEvent() { return Activate_Event; }
uint16_t ObjMsg_GetDeactivateEvent() { return Deactivate_Event; }
uint16_t ObjMsg_GetActivateDisplayEvent() { return ActivateDisplay_Event; }
uint16_t ObjMsg_GetWeaponCollisionEvaluateEvent() { return WeaponCollisionEvaluate_Event; }
uint16_t ObjMsg_GetObjectCollisionEvaluateEvent() { return ObjectCollisionEvaluate_Event; }
uint16_t ObjMsg_GetWeaponHitEvent() { return WeaponHit_Event; }
uint16_t ObjMsg_GetObjectHitEvent() { return ObjectHit_Event; }
uint16_t ObjMsg_GetExplosionHitEvent() { return ExplosionHit_Event; }
uint16_t ObjMsg_GetElectricDamageEvent() { return ElectricDamage_Event; }
uint16_t ObjMsg_GetGetNextZEvaluateEvent() { return GetNextZEvaluate_Event; }

QTaskList* ObjMsg_GetRegistry(int index) {
    return index >= 0 && index < OBJMSG_REGISTRIES ? objmsg_registries[index] : nullptr;
}

void ObjMsg_CollideUnlessListed(QTask* task, void* record) {
    WeaponCollisionRecord* r = static_cast<WeaponCollisionRecord*>(record);
    // Unused slots are null and match no task, so a record may list fewer than three exclusions.
    r->answer = (task == r->excluded[0] || task == r->excluded[1] || task == r->excluded[2]) ? 0 : 1;
}

void ObjMsg_NeverCollideWeapon(QTask*, void* record) { *static_cast<uint8_t*>(record) = 0; }
// The answer is the first byte of ObjectCollisionRecord, so a write through a byte pointer leaves
// the asking task untouched.
void ObjMsg_NeverCollideObject(QTask*, void* record) { *static_cast<uint8_t*>(record) = 0; }

void ObjMsg_GroundUnlessSelf(QTask* task, void* record) {
    GroundEvaluateRecord* r = static_cast<GroundEvaluateRecord*>(record);
    r->answer = task != r->asking ? 1 : 0;
}
void ObjMsg_GroundUnlessSelfNoArg(QTask* task, void* record) { ObjMsg_GroundUnlessSelf(task, record); }

void Explosion_SetOcclusionExemptType(uint16_t type) { explosion_exemptType = type; }
void Explosion_SetBlockingClassFlag(uint32_t flag) { explosion_blockingFlag = flag; }

/*
Explosion_DamageAtPoint: the damage of the distance beyond the inner
radius, then reduced by what lies between: each surface the way from the
centre to the point passes spends its material's penetration power from a
budget of the inner radius in metres, and the damage keeps the share of the
budget left.
*/
float Explosion_DamageAtPoint(const ExplosionRecord* explosion, const Vec3d* point, QTask* target, float targetRadius) {
    const Vec3d& c = *explosion->centre;
    double dx = point->x - c.x, dy = point->y - c.y, dz = point->z - c.z;
    // Measured from the target's surface and from the edge of the inner radius, so a negative
    // value means full damage. With a distance of 10240, a target radius of 2048 and an inner
    // radius of 4096, d is 4096. A falloff of 8192 then gives f = 0.5, and 100 damage becomes 50
    // linear or 25 quadratic.
    double d = std::sqrt(dx * dx + dy * dy + dz * dz) - targetRadius - explosion->innerRadius;
    float damage;
    if (d < 0.0) {
        damage = explosion->damage;
    } else if (d >= explosion->falloff) {
        return 0.0f;
    } else {
        float f = 1.0f - float(d / explosion->falloff);
        damage = explosion->kind == 1 ? explosion->damage * f * f : explosion->damage * f;
    }
    if (damage == 0.0f) {
        return 0.0f;
    }
    // 4096 units are one metre, so an inner radius of 8192 gives a budget of 2.
    float budget = explosion->innerRadius / 4096.0f;
    const float initial = budget;
    // Both ends rise by the same amount, so the direction is still that from centre to point.
    Vec3d start = {c.x, c.y, c.z + EXPLOSION_LIFT};
    Vec3d end = {point->x, point->y, point->z + EXPLOSION_LIFT};
    Vec3d dir = {end.x - start.x, end.y - start.y, end.z - start.z};
    double length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // A length of 0 would divide by zero in the step, and a budget of 0 would do so in the final
    // share. Targets of the exempt type take the damage without any trace.
    if (length == 0.0 || budget <= 0.0f ||
        (target != nullptr && explosion_exemptType != QTASK_TYPE_UNDEFINED &&
         TaskType_IsA(target->type, explosion_exemptType))) {
        return damage;
    }
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) {
        return damage;
    }
    Vec3d step = {dir.x / length * EXPLOSION_STEP, dir.y / length * EXPLOSION_STEP, dir.z / length * EXPLOSION_STEP};
    // Worked on as a copy, because the explosion is const and the same record serves for other
    // targets.
    WeaponCollisionRecord exclusion = explosion->exclusion;
    // A blast is no aimed shot: whatever stands in its way is met for sure.
    exclusion.hitProbability = 1.0f;
    // The way ends inside the target: its own faces are no cover from the
    // blast it stands in (a crate would otherwise shield itself).
    if (target != nullptr && exclusion.excluded[0] != target && exclusion.excluded[1] != target &&
        exclusion.excluded[2] != target) {
        // Only the first empty slot is filled; the exclusions the caller listed stay in force.
        for (QTask*& slot : exclusion.excluded) {
            if (slot == nullptr) {
                slot = target;
                break;
            }
        }
    }
    // Each pass moves past a hit by the step; the way has finitely many steps.
    int64_t passes = int64_t(length / EXPLOSION_STEP) + 2;
    // Surfaces with a penetration of 0 never use up the budget, so the number of passes is limited
    // as well. A way of 4100 units allows 100 + 2 = 102.
    for (int64_t pass = 0; pass < passes; pass++) {
        TraceResult result{};
        result.point = end;
        // Objects decide through the event and the exclusion record whether they stand in the way,
        // as they do for a shot.
        World_TraceLines(world, &start, &end, &result, 1, WeaponCollisionEvaluate_Event, &exclusion,
                         explosion_blockingFlag | 0x98000000u);
        if (!result.hit) break;
        const QMaterial* material = result.backMaterial != nullptr ? result.backMaterial : result.frontMaterial;
        // A hit without a material ends the walk, and the damage keeps the share left so far.
        if (material == nullptr) break;
        budget -= Material_Penetration(material);
        if (budget <= 0.0f) {
            // Clamped so that the share below becomes 0 and not negative, which would turn damage
            // into a gain.
            budget = 0.0f;
            break;
        }
        Vec3d next = {result.point.x + step.x, result.point.y + step.y, result.point.z + step.z};
        // Past the end: nothing is left between.
        if ((next.x - start.x) * dir.x + (next.y - start.y) * dir.y + (next.z - start.z) * dir.z >= length * length) {
            break;
        }
        start = next;
    }
    // The early return above ensures that initial is greater than 0. With a budget of 2 and one
    // surface costing 0.5, 50 damage becomes 50 * 1.5 / 2 = 37.5.
    return damage * (budget / initial);
}

// The result tells whether the object is of a kind that has magic vertices, not whether this index
// exists. Null and other tasks give 0 and the zero point, so test the result before using the
// position.
int Obj_GetMagicVertexWorld(Vec3d* out, QTask* object, int32_t index) {
    if (IsBone(object)) {
        BoneObj_GetMagicVertexWorld(index, reinterpret_cast<BoneDynCubeObj*>(object), out);
        return 1;
    }
    if (IsRigid(object)) {
        RigidObj_GetMagicVertexWorld(index, reinterpret_cast<ModelObj*>(object), out);
        return 1;
    }
    *out = {0.0, 0.0, 0.0};
    return 0;
}

// Chooses by kind like Obj_GetMagicVertexWorld, with the same result for null and other tasks, but
// in single precision and in the object's own space.
int Obj_GetMagicVertexLocal(int32_t index, Vec3* out, QTask* object) {
    if (IsBone(object)) {
        BoneObj_GetMagicVertexLocal(index, reinterpret_cast<BoneDynCubeObj*>(object), out);
        return 1;
    }
    if (IsRigid(object)) {
        RigidObj_GetMagicVertexLocal(index, out, reinterpret_cast<ModelObj*>(object));
        return 1;
    }
    *out = {0.0f, 0.0f, 0.0f};
    return 0;
}

// For null and other tasks the frame is left as it was, while the position is zeroed. A caller
// that needs the frame must check for a result of 0.
int Obj_GetMagicVertex8World(Vec3d* out, Matrix33* frame, QTask* object) {
    if (IsBone(object) || IsRigid(object)) {
        *frame = reinterpret_cast<ModelObj*>(object)->orientation;
    }
    return Obj_GetMagicVertexWorld(out, object, 8);
}

/*
Obj_TraceGroundZ: the ground below the point, else the surface above it;
the object itself is not ground for itself.
*/
void Obj_TraceGroundZ(QTask* object, Vec3d* point) {
    CubeWorld* world = Obj_WorldOf(object);
    if (world == nullptr) {
        return;
    }
    GroundEvaluateRecord record{0, object};
    // The upward trace runs only when nothing was hit below. From z = 10000 with surfaces at 6000
    // and 11000 the point goes to 6000, although the upper one is nearer. Only z is ever changed,
    // and without a hit, or without a world, the point stays as it was.
    for (double offset : {-OBJ_GROUND_RANGE, OBJ_GROUND_RANGE}) {
        TraceResult result{};
        World_TraceVertical(world, &result, point, 1, &offset, GetNextZEvaluate_Event, &record, 0xFFFFFFFFu);
        if (result.hit) {
            point->z = result.point.z;
            return;
        }
    }
}

// The direction goes into the second column as given, so it must have unit length for the result
// to be a rotation. For (0, 1, 0) the first column is (1, 0, 0) and the third (0, 0, 1), which is
// the identity.
void Matrix_FromDirection(const Vec3& direction, Matrix33* out) {
    Vec3 first, third;
    // Close to vertical, the cross product with the z axis shrinks towards zero and gives no
    // reliable side, so the x axis takes its place. Both branches keep the third column equal to
    // first cross direction: (0, 0, 1) gives first (1, 0, 0) and third (0, -1, 0).
    if (std::fabs(direction.z) > 0.95f) {
        Vec3 u = Vec3_Normalised(Vec3_Cross({1.0f, 0.0f, 0.0f}, direction));
        first = Vec3_Normalised(Vec3_Cross(direction, u));
        third = u;
    } else {
        first = Vec3_Normalised(Vec3_Cross(direction, {0.0f, 0.0f, 1.0f}));
        third = Vec3_Normalised(Vec3_Cross(first, direction));
    }
    SetColumns(out, first, direction, third);
}

/*
Vec_RandomInCone: a direction within the half angle around `direction`,
drawn from the level's random state.
*/
void Vec_RandomInCone(const Vec3& direction, Vec3* out, float halfAngle) {
    RandomState* random = Game_GetLevelRandom();
    // Each call draws exactly two numbers, the angle's first. Changing their count or order would
    // change every later draw from the level's random state.
    uint32_t first = Random_Next(random), second = Random_Next(random);
    // The low 16 bits become a fraction below 1: 0x4000 is 0.25, a quarter turn.
    double angle = double(first & 0xFFFFu) / 65536.0 * MATH_TWO_PI;
    // The radius lies on a plane at distance 1 ahead, so its limit tan(halfAngle) keeps the result
    // inside the cone; the half angle must be below a quarter turn. For 45 degrees and low bits
    // 0x8000 the radius is 0.5, about 26.6 degrees off the axis. Radii are spread evenly, so
    // directions crowd towards the middle.
    double radius = std::tan(double(halfAngle)) * double(second & 0xFFFFu) / 65536.0;
    Vec3 local = Vec3_Normalised({float(radius * std::sin(angle)), 1.0f, float(radius * std::cos(angle))});
    Vec3 forward = Vec3_Normalised(direction);
    Vec3 side = Vec3_Cross(forward, {0.0f, 0.0f, 1.0f});
    // The length is the sine of the angle to the z axis, so 0.1 catches directions within about
    // 5.7 degrees of vertical, where the side would be poorly defined.
    if (std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z) <= 0.1f) {
        side = Vec3_Cross(forward, {1.0f, 0.0f, 0.0f});
    }
    side = Vec3_Normalised(side);
    Vec3 up = Vec3_Normalised(Vec3_Cross(side, forward));
    *out = {side.x * local.x + forward.x * local.y + up.x * local.z, side.y * local.x + forward.y * local.y + up.y * local.z,
            side.z * local.x + forward.z * local.y + up.z * local.z};
}

// Call this for each candidate with the same observer. bestAngle starts as the widest angle
// allowed and narrows with each acceptance, so best ends as the id closest to the forward axis. A
// result of 1 means best so far, and a later candidate may still replace it.
int ViewCone_ConsiderTarget(const Vec3d* candidate, ViewConeObserver* observer, int32_t id) {
    double dx = candidate->x - observer->position.x, dy = candidate->y - observer->position.y,
           dz = candidate->z - observer->position.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) >= observer->range) {
        return 0;
    }
    const float* m = observer->orientation.m;
    // Dot products with the first and second columns bring the offset into the observer's frame.
    // The third is left out, so height in that frame counts for the range but not for the angle.
    float side = float(m[0] * dx + m[3] * dy + m[6] * dz);
    float forward = float(m[1] * dx + m[4] * dy + m[7] * dz);
    // Rejects what is beside or behind the observer, however wide bestAngle is, and a candidate at
    // the observer's own position.
    if (!(forward > 0.0f)) {
        return 0;
    }
    float angle = std::fabs(Vec2_AngleFromY(side, forward));
    // An equal angle passes, so of two candidates in line the later one wins, whatever their
    // distances.
    if (angle > observer->bestAngle) {
        return 0;
    }
    observer->bestAngle = angle;
    observer->best = id;
    observer->flags = 0;
    return 1;
}

// Signed angle in radians, positive from x towards y: (0, -1) gives about -1.571. The zero vector
// gives 0.
float Vec2_AngleFromX(float x, float y) {
    float length = std::sqrt(x * x + y * y);
    if (length == 0.0f) return 0.0f;
    // Rounding can push the quotient slightly past 1, for which acos would return NaN; hence the
    // clamp.
    float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, x / length)));
    return y < 0.0f ? -a : a;
}

// Turns in the same sense as Vec2_AngleFromX but starts at the y axis, so positive x gives a
// negative angle: (1, 0) is about -1.571 and (-1, 0) about 1.571.
float Vec2_AngleFromY(float x, float y) {
    float length = std::sqrt(x * x + y * y);
    if (length == 0.0f) return 0.0f;
    float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, y / length)));
    return x > 0.0f ? -a : a;
}

const char* Precache_AddTexture(const char* name) { return precache_textures.Add(name); }
const char* Precache_AddSprite(const char* name) { return precache_sprites.Add(name); }

// May be called again after more names were added; only entries not yet marked are loaded.
void Precache_LoadTextures() {
    for (PrecacheEntry<Texture>* e : precache_textures.entries) {
        if (e->loaded) continue;
        // The prefix has 22 characters and a name at most 23, so with the terminator 46 of the 64
        // bytes are used. A longer prefix or name size must still fit.
        char path[64];
        std::snprintf(path, sizeof(path), "LOCAL:common/textures/%s", e->name);
        Texture_Load(path, nullptr, &e->record);
        e->loaded = true;
    }
}

void Precache_LoadSprites() {
    for (PrecacheEntry<Sprite>* e : precache_sprites.entries) {
        if (e->loaded) continue;
        char path[64];
        std::snprintf(path, sizeof(path), "LOCAL:common/sprites/%s", e->name);
        // A sprite that fails stays unmarked, so the next call tries it again and
        // Precache_FreeSprites does not release it.
        e->loaded = Sprite_Load(&e->record, path) != nullptr;
    }
}

// The names stay listed, and a later Precache_LoadTextures fills the same records again, so
// pointers from Precache_FindTexture keep their address.
void Precache_FreeTextures() {
    for (PrecacheEntry<Texture>* e : precache_textures.entries) {
        if (e->loaded) Texture_DeAlloc(&e->record);
        // Zeroed so that holders of the record's pointer do not see handles of the released
        // texture.
        std::memset(&e->record, 0, sizeof(e->record));
        e->loaded = false;
    }
}

void Precache_FreeSprites() {
    for (PrecacheEntry<Sprite>* e : precache_sprites.entries) {
        if (e->loaded) Sprite_Free(&e->record);
        std::memset(&e->record, 0, sizeof(e->record));
        e->loaded = false;
    }
}

// Counts the listed names, loaded or not.
int Precache_GetTextureCount() { return int(precache_textures.entries.size()); }
int Precache_GetSpriteCount() { return int(precache_sprites.entries.size()); }

// A listed name gives its record even before loading or after freeing, so a non-null result does
// not mean the texture is loaded.
Texture* Precache_FindTexture(const char* name) {
    PrecacheEntry<Texture>* e = name != nullptr ? precache_textures.Find(name) : nullptr;
    return e != nullptr ? &e->record : nullptr;
}

// As for textures, the pointer becomes invalid when ObjectMessages_Quit clears the list.
Sprite* Precache_FindSprite(const char* name) {
    PrecacheEntry<Sprite>* e = name != nullptr ? precache_sprites.Find(name) : nullptr;
    return e != nullptr ? &e->record : nullptr;
}
