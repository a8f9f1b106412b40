// ImpactGrenade: the launched grenade, its flight, trail and burst, and its
// parameter object.
#include "weapons/impactgrenade.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "core/objectfile.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/game.h"
#include "render/mtp.h"
#include "render/particle2d.h"
#include "script/script_symbols.h"
#include "weapons/explosion.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/weaponhandler.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

uint16_t ImpactGrenade_Type = QTASK_TYPE_UNDEFINED;
uint16_t ImpactGrenadeParameters_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The live-explosives list of the shared object messages (capacity 128).
constexpr int IMPACTGRENADE_LIVE_LIST = 5;
// The trail: a 20-particle system of small grey puffs.
constexpr float IMPACTGRENADE_TRAIL_SIZE = 614.4f;
constexpr float IMPACTGRENADE_TRAIL_DISTANCE = 819200.0f;
constexpr int32_t IMPACTGRENADE_TRAIL_FLAGS = 0x1000008;
constexpr float IMPACTGRENADE_TRAIL_GROWTH = 0.1f;
constexpr int32_t IMPACTGRENADE_TRAIL_PARTICLES = 20;
constexpr float IMPACTGRENADE_TRAIL_GREY = 127.0f;
// A puff rises at 0.15 to 0.9 of 37.9 units a step (0.28 m/s), lives 7 steps.
constexpr double IMPACTGRENADE_PUFF_RISE = 37.925926;
constexpr double IMPACTGRENADE_PUFF_SPIN = 0.05235988;
constexpr double IMPACTGRENADE_PUFF_SPIN_BASE = 0.012799081;
constexpr int16_t IMPACTGRENADE_PUFF_FRAMES = 7;
constexpr float IMPACTGRENADE_PUFF_LIFE = 7.0f;
// The burst: 1 m of scorch, three fragments, one fireball, heard by the AI to 75 m.
constexpr float IMPACTGRENADE_SCORCH_SIZE = 4096.0f;
constexpr int32_t IMPACTGRENADE_FRAGMENTS = 3;
constexpr int32_t IMPACTGRENADE_FIREBALLS = 1;
constexpr int32_t IMPACTGRENADE_AI_FLAGS = 0x402;
constexpr float IMPACTGRENADE_AI_RANGE = 307200.0f;
// A grenade that has met nothing for a minute (it left the level's ground)
// is dropped without a blast, so that it does not hold its place in the
// live-explosives list for ever. A launch at 76 m/s lands within 20 s.
constexpr int32_t IMPACTGRENADE_MAX_STEPS = 1800;

ImpactGrenadeStats impactgrenade_stats;

ImpactGrenade* ImpactGrenade_From(QTask* task) { return reinterpret_cast<ImpactGrenade*>(task); }

// The live-explosives list, NULL outside the object messages' life.
QTaskList* ImpactGrenade_LiveList() { return ObjMsg_GetRegistry(IMPACTGRENADE_LIVE_LIST); }

// The parent of grenades, trails and sounds: the current level, else the effects' parent.
QTask* ImpactGrenade_Parent() {
    QTask* level = Level_GetCurrent();
    return level != nullptr ? level : Core_GetEffectsParent();
}

// Whether all three are numbers (not infinite, not NaN).
bool ImpactGrenade_Finite(double x, double y, double z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// A weak reference to the task, NULL for none.
QTaskRef* ImpactGrenade_Ref(QTask* task) { return task != nullptr ? Task_NewRef(task) : nullptr; }

// Lets a reference go and clears it.
void ImpactGrenade_Release(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

/*
ImpactGrenade_MakeTrail: the smoke trail's particle system under the level,
grey puffs of "smoke1.spr". None without a world to show it in.
*/
Particle2DSystem* ImpactGrenade_MakeTrail(CubeWorld* world) {
    QTask* parent = ImpactGrenade_Parent();
    if (world == nullptr || parent == nullptr) {
        return nullptr;  // nothing would run a trail without a parent, nor free it
    }
    const Vec3 still{0.0f, 0.0f, 0.0f};
    const float grey[3] = {IMPACTGRENADE_TRAIL_GREY, IMPACTGRENADE_TRAIL_GREY, IMPACTGRENADE_TRAIL_GREY};
    return Particle2D_Create(parent, world, Precache_FindSprite(IMPACTGRENADE_TRAIL_SPRITE), &still,
                             grey, IMPACTGRENADE_TRAIL_SIZE, IMPACTGRENADE_TRAIL_SIZE, IMPACTGRENADE_TRAIL_DISTANCE,
                             IMPACTGRENADE_TRAIL_FLAGS, 0, IMPACTGRENADE_TRAIL_GROWTH, 0.0f,
                             IMPACTGRENADE_TRAIL_PARTICLES, nullptr);
}

/*
ImpactGrenade_AddPuff: one rising puff of the trail at the grenade's new
place, from three successive values of the game's random numbers.
*/
void ImpactGrenade_AddPuff(Particle2DSystem* trail, const Vec3d* at) {
    RandomState* random = Game_GetLevelRandom();
    const double r1 = Random_Fraction(random);
    const double r2 = Random_Fraction(random);
    const double r3 = Random_Fraction(random);
    const Vec3 rise{0.0f, 0.0f, float((r1 * 0.75 + 0.15) * IMPACTGRENADE_PUFF_RISE)};
    const float scale = float((r2 + 1.0) * 0.35);
    const float spin = float((r3 - 0.5) * 2.0 * IMPACTGRENADE_PUFF_SPIN + IMPACTGRENADE_PUFF_SPIN_BASE);
    // The particle values in the system's order: the scale factor goes first.
    Particle2D_AddParticle(&rise, trail, at, scale, spin, 0.0f, 1.0f, IMPACTGRENADE_PUFF_FRAMES,
                           IMPACTGRENADE_PUFF_LIFE);
}

/*
ImpactGrenade_Burst: the blast where the step's segment met something:
the whole "Explosion Radius" reaches half its metres at full damage and
falls off linearly over the other half; its owner is the firing human.
*/
void ImpactGrenade_Burst(ImpactGrenade* g, const TraceResult* hit) {
    ExplosionRequest r{};
    r.centre = hit->point;
    r.detonations = 1;
    r.delay = 1;
    r.damage = g->damage;
    r.radius = g->radius * IMPACTGRENADE_RADIUS_SCALE;
    r.falloff = g->radius * IMPACTGRENADE_RADIUS_SCALE;
    r.scorchSize = IMPACTGRENADE_SCORCH_SIZE;
    r.fragments = IMPACTGRENADE_FRAGMENTS;
    r.fireballs = IMPACTGRENADE_FIREBALLS;
    r.surface = hit;
    r.fragmentModel = IMPACTGRENADE_FRAGMENT_MODEL;
    r.sound = IMPACTGRENADE_SOUND;
    r.aiEvent = EXPLOSION_AIEVENT;
    r.aiFlags = IMPACTGRENADE_AI_FLAGS;
    r.aiRange = IMPACTGRENADE_AI_RANGE;
    r.extraWord = 0;
    r.owner = QTaskRef_GetTask(g->user);
    r.falloffKind = 0;
    impactgrenade_stats.bursts++;
    impactgrenade_stats.lastBurst = hit->point;
    impactgrenade_stats.lastHit = hit->object;
    Explosion_Spawn(&r);
}

// The creation record ImpactGrenade_Create hands its Create handler.
struct ImpactGrenadeInit {
    CubeWorld* world;
};

/*
ImpactGrenade_CreateHandler: in the live-explosives list, a reset model
object, and the smoke trail. ImpactGrenade_Create gives the pose and the
model and files the grenade.
*/
void ImpactGrenade_CreateHandler(QTask* task, void* data) {
    TaskType_CallBaseHandler(ImpactGrenade_Type, QTASK_EVENT_CREATE, task, nullptr);
    ImpactGrenade* g = ImpactGrenade_From(task);
    const ImpactGrenadeInit* init = static_cast<const ImpactGrenadeInit*>(data);
    CubeWorld* world = init != nullptr ? init->world : nullptr;
    g->velocity = Vec3{0.0f, 0.0f, 0.0f};
    g->handler = g->user = g->holder = g->trail = nullptr;
    g->radius = 1.0f;
    g->damage = 1.0f;
    g->world = nullptr;
    g->steps = 0;
    g->listed = 0;
    if (QTaskList* live = ImpactGrenade_LiveList()) {
        QTaskList_Add(live, task);  // room was checked before the grenade was made
        g->listed = 1;
    }
    RigidObj_Reset(&g->rigid, world);
    g->rigid.model.world = world;
    if (Particle2DSystem* trail = ImpactGrenade_MakeTrail(world)) {
        g->trail = Task_NewRef(&trail->base.obj.task);
    }
}

/*
ImpactGrenade_DeleteHandler: out of the live-explosives list; the trail
fades out by itself (it goes once its last puff has died); the references
go; the base clears the model and leaves the cube world.
*/
void ImpactGrenade_DeleteHandler(QTask* task, void* data) {
    ImpactGrenade* g = ImpactGrenade_From(task);
    if (g->listed) {
        if (QTaskList* live = ImpactGrenade_LiveList()) {
            QTaskList_RemoveIfPresent(live, task);
        }
        g->listed = 0;
    }
    if (QTask* trail = QTaskRef_GetTask(g->trail)) {
        Particle2D_SetDeleteWhenEmpty(reinterpret_cast<Particle2DSystem*>(trail), 1);
    }
    ImpactGrenade_Release(&g->handler);
    ImpactGrenade_Release(&g->user);
    ImpactGrenade_Release(&g->holder);
    ImpactGrenade_Release(&g->trail);
    TaskType_CallBaseHandler(ImpactGrenade_Type, QTASK_EVENT_DELETE, task, data);
}

// DeSerializeDone: an impact grenade is never restored from a saved state.
void ImpactGrenade_DeSerializeDoneHandler(QTask* task, void*) {
    ImpactGrenade* g = ImpactGrenade_From(task);
    if (QTask* trail = QTaskRef_GetTask(g->trail)) {
        Task_Delete(trail);
    }
    Task_Delete(task);
}

}  // namespace

/*
ImpactGrenade_Create: a grenade with its three tasks (each may be NULL),
pose, speed, model and blast. A full live-explosives list refuses the
launch with a warning instead of ending the program; so does a position
or velocity that is not a number.
*/
QTask* ImpactGrenade_Create(QTask* handler, QTask* parent, QTask* holder, QTask* user, const Vec3d* position,
                            const Matrix33* orientation, const Vec3* velocity, const char* modelName, float radius,
                            float damage) {
    if (ImpactGrenade_Type == QTASK_TYPE_UNDEFINED || position == nullptr || velocity == nullptr) {
        return nullptr;
    }
    if (!ImpactGrenade_Finite(position->x, position->y, position->z) ||
        !ImpactGrenade_Finite(velocity->x, velocity->y, velocity->z)) {
        impactgrenade_stats.refused++;
        PC_Warning("ImpactGrenade: launch refused, position or velocity is not a number");
        return nullptr;
    }
    QTaskList* live = ImpactGrenade_LiveList();
    if (live != nullptr && live->count >= live->capacity) {
        impactgrenade_stats.refused++;
        PC_Warning("ImpactGrenade: launch refused, %d live explosives already", int(live->count));
        return nullptr;
    }
    // Without a parent nothing would fly the grenade or free it.
    if (parent == nullptr) {
        parent = ImpactGrenade_Parent();
    }
    if (parent == nullptr) {
        impactgrenade_stats.refused++;
        return nullptr;
    }
    CubeWorld* world = Game_GetCurrentWorld();
    ImpactGrenadeInit init{world};
    QTask* task = Task_Create(ImpactGrenade_Type, parent, &init);
    if (task == nullptr) {
        impactgrenade_stats.refused++;
        return nullptr;
    }
    ImpactGrenade* g = ImpactGrenade_From(task);
    g->handler = ImpactGrenade_Ref(handler);
    g->holder = ImpactGrenade_Ref(holder);
    g->user = ImpactGrenade_Ref(user);
    g->rigid.model.base.obj.position = *position;
    if (orientation != nullptr) {
        g->rigid.model.orientation = *orientation;
    }
    g->velocity = *velocity;
    g->radius = radius;
    g->damage = damage;
    if (modelName != nullptr && modelName[0] != '\0') {
        if (VirModel* model = MTP_GetVirModel(modelName)) {
            RigidObj_SetModel(model, &g->rigid);
        }
    }
    if (world != nullptr) {
        float fileRadius = RigidObj_GetRadius(&g->rigid);
        fileRadius = fileRadius > 1.0f ? fileRadius : 1.0f;
        g->rigid.model.base.obj.radius = fileRadius;
        CubeWorld_Insert(&g->rigid.model.base, position, world, fileRadius);
        g->world = world;
    }
    impactgrenade_stats.launched++;
    return task;
}

/*
ImpactGrenade_Run: one step of flight. Drag on all three axes, gravity on
the vertical, the move, and the step's segment traced with the launching
weapon handler and the fourth task listed (the firing human is not hit by
his own grenade as it leaves him). A hit bursts the grenade there.
*/
void ImpactGrenade_Run(QTask* task, void*) {
    ImpactGrenade* g = ImpactGrenade_From(task);
    Vec3& v = g->velocity;
    v.x *= IMPACTGRENADE_DRAG;
    v.y *= IMPACTGRENADE_DRAG;
    v.z = (v.z - IMPACTGRENADE_GRAVITY) * IMPACTGRENADE_DRAG;
    Vec3d& p = g->rigid.model.base.obj.position;
    const Vec3d from = p;
    const Vec3d to{from.x + v.x, from.y + v.y, from.z + v.z};
    CubeWorld* world = g->world;
    if (world != nullptr && WeaponCollisionEvaluate_Event != QTASK_EVENT_UNDEFINED) {
        WeaponCollisionRecord query{0, {task, QTaskRef_GetTask(g->handler), QTaskRef_GetTask(g->holder)}, 1.0f};
        TraceResult hit{};
        World_TraceLines(world, &from, &to, &hit, 1, WeaponCollisionEvaluate_Event, &query, 0xFFFFFFFFu);
        if (hit.hit) {
            ImpactGrenade_Burst(g, &hit);
            Task_Delete(task);
            return;
        }
    }
    p = to;
    if (++g->steps >= IMPACTGRENADE_MAX_STEPS) {
        Task_Delete(task);
        return;
    }
    if (world != nullptr) {
        CubeWorld_Move(&p, &g->rigid.model.base, world, g->rigid.model.base.obj.radius);
    }
    if (QTask* trail = QTaskRef_GetTask(g->trail)) {
        ImpactGrenade_AddPuff(reinterpret_cast<Particle2DSystem*>(trail), &p);
    }
}

/*
ImpactGrenade_LaunchHandler: the launcher's request becomes a grenade
under the current level, flying along the second column of the aim at
"Speed (m/s)", with the model and blast of the launcher's parameters (the
defaults when it has none).
*/
void ImpactGrenade_LaunchHandler(QTask*, void* data) {
    const ProjectileRequest* request = static_cast<const ProjectileRequest*>(data);
    if (request == nullptr || request->position == nullptr || request->orientation == nullptr) {
        return;
    }
    const Matrix33& m = *request->orientation;
    const float speed = request->speed * IMPACTGRENADE_SPEED_SCALE;
    const Vec3 velocity{m.m[1] * speed, m.m[4] * speed, m.m[7] * speed};
    const Vec3d position{request->position[0], request->position[1], request->position[2]};
    const char* model = "";
    float radius = 1.0f, damage = 1.0f;
    QTask* params = request->parameters;
    if (params != nullptr && ImpactGrenadeParameters_Type != QTASK_TYPE_UNDEFINED &&
        TaskType_IsA(params->type, ImpactGrenadeParameters_Type)) {
        const ImpactGrenadeParameters* ip = reinterpret_cast<const ImpactGrenadeParameters*>(params);
        model = ip->modelName;
        radius = ip->radius;
        damage = ip->damage;
    }
    QTask* handler = request->handler != nullptr ? &request->handler->header : nullptr;
    ImpactGrenade_Create(handler, ImpactGrenade_Parent(), request->holder, request->user, &position, &m, &velocity,
                         model, radius, damage);
}

/*
ImpactGrenadeParameters_Create: a parameter object whose values are the tag
items "Model Name", "Explosion Damage" and "Explosion Radius" under the
request's parent (the launcher), made with their defaults where missing.
A longer model name is cut to 31 characters.
*/
void ImpactGrenadeParameters_Create(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    if (request == nullptr) {
        return;
    }
    request->result = nullptr;
    if (ImpactGrenadeParameters_Type == QTASK_TYPE_UNDEFINED) {
        return;
    }
    QTask* task = Task_Create(ImpactGrenadeParameters_Type, nullptr, nullptr);
    request->result = task;
    if (task == nullptr) {
        return;
    }
    ImpactGrenadeParameters* params = reinterpret_cast<ImpactGrenadeParameters*>(task);
    params->modelName[0] = '\0';
    params->damage = 1.0f;
    params->radius = 1.0f;
    if (request->parent != nullptr) {
        const char* name = TagItem_GetString256("Model Name", request->parent, 1, "");
        std::snprintf(params->modelName, sizeof(params->modelName), "%s", name != nullptr ? name : "");
        params->damage = TagItem_GetReal32("Explosion Damage", request->parent, 1, 1.0f);
        params->radius = TagItem_GetReal32("Explosion Radius", request->parent, 1, 1.0f);
    }
}

void ImpactGrenade_Register() {
    ImpactGrenade_Type =
        TaskType_Create(0, sizeof(ImpactGrenade), "ImpactGrenade", RigidDynCubeObj_GetTypeID());
    // Never saved: a loaded game has no grenades in flight.
    TaskType_SetAllowSaveNone(ImpactGrenade_Type);
    TaskType_SetHandler(ImpactGrenade_Type, QTASK_EVENT_CREATE, ImpactGrenade_CreateHandler);
    TaskType_SetHandler(ImpactGrenade_Type, QTASK_EVENT_RUN, ImpactGrenade_Run);
    TaskType_SetHandler(ImpactGrenade_Type, QTASK_EVENT_DELETE, ImpactGrenade_DeleteHandler);
    if (WeaponCollisionEvaluate_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(ImpactGrenade_Type, WeaponCollisionEvaluate_Event, ObjMsg_CollideUnlessListed);
    }
    const uint16_t deserialized = Serialize_GetDeSerializeDoneEvent();
    if (deserialized != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(ImpactGrenade_Type, deserialized, ImpactGrenade_DeSerializeDoneHandler);
    }
    if (WeaponCreateProjectile_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(ImpactGrenade_Type, WeaponCreateProjectile_Event, ImpactGrenade_LaunchHandler);
    }
    TaskType_SetHandler(ImpactGrenade_Type, WeaponTypeCreateParameters_Event, ImpactGrenadeParameters_Create);
    ImpactGrenadeParameters_Type = TaskType_Create(0, sizeof(ImpactGrenadeParameters), "ImpactGrenadeParameters",
                                                   WeaponTypeParameters_Type);
    TaskType_SetHandler(ImpactGrenadeParameters_Type, WeaponTypeCreateParameters_Event,
                        ImpactGrenadeParameters_Create);
    Script_RegisterIntConstant("TASKTYPE_IMPACTGRENADE", ImpactGrenade_Type);
    Precache_AddSprite(IMPACTGRENADE_TRAIL_SPRITE);
}

void ImpactGrenade_DeleteType() {
    if (ImpactGrenade_Type != QTASK_TYPE_UNDEFINED) {
        Script_RemoveSymbol("TASKTYPE_IMPACTGRENADE");
    }
    TaskType_DeleteAndClear(&ImpactGrenade_Type);
}

void ImpactGrenadeParameters_DeleteType() { TaskType_DeleteAndClear(&ImpactGrenadeParameters_Type); }

const ImpactGrenadeStats* ImpactGrenade_GetStats() { return &impactgrenade_stats; }
void ImpactGrenade_ResetStats() { impactgrenade_stats = ImpactGrenadeStats{}; }
