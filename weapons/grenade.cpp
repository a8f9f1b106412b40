// Grenade: the thrown hand grenade (fuse, bounce, blast, flash or smoke
// cloud, network updates) and GrenadeParameters, the throw and blast values
// of a grenade launcher.
#include "weapons/grenade.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/byteorder.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "core/timer.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/netclock.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "net/netlog.h"
#include "net/netmessage.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/explosion.h"
#include "weapons/firetype.h"
#include "weapons/flashbang.h"
#include "weapons/projectilelauncher.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

uint16_t Grenade_Type = QTASK_TYPE_UNDEFINED;
uint16_t GrenadeParameters_Type = QTASK_TYPE_UNDEFINED;
uint16_t SmokeArea_Event = QTASK_EVENT_UNDEFINED;
uint16_t GetGrenadeHeldTime_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr double GRENADE_PI = 3.14159265358979323846;
// The ground under a blast is looked for this far below the grenade (5.5 m).
constexpr double GRENADE_GROUND_OFFSET = -5.5 * 4096.0;
// Blast figures of a normal grenade.
constexpr float GRENADE_DEFAULT_RADIUS = 20480.0f;  // 5 m
constexpr float GRENADE_SCORCH_SIZE = 6144.0f;
constexpr int32_t GRENADE_FRAGMENTS = 3;
constexpr int32_t GRENADE_FIREBALLS = 1;
constexpr int32_t GRENADE_BLAST_AI_FLAGS = 0x402;
constexpr float GRENADE_BLAST_AI_RANGE = 204800.0f;  // 50 m
constexpr float GRENADE_THROWN_AI_RANGE = -1.0f;
constexpr int32_t GRENADE_THROWN_AI_FLAGS = 1;
constexpr int32_t GRENADE_LAND_AI_FLAGS = 2;
constexpr uint32_t GRENADE_SMOKE_QUERY_MASK = 0x20000000u;
// Client splines start from 4.5 times the throw velocity in a network game.
constexpr double GRENADE_NET_PRIME_FACTOR = 4.5;
// The most lag (seconds) an update's target is carried forward by.
constexpr double GRENADE_MAX_LAG = 1.0;

QTaskList* grenade_list;
GrenadeStats grenade_stats;
uint8_t grenade_nextNetId;
// The constant list editors offer for an explosion type.
ParamEnumeration grenade_explosionTypes;
bool grenade_explosionTypesReady;

Grenade* Grenade_From(QTask* task) { return reinterpret_cast<Grenade*>(task); }
QTask* Grenade_Task(Grenade* g) { return &g->physics.rigid.model.base.obj.task; }
Vec3d& Grenade_Position(Grenade* g) { return g->physics.rigid.model.base.obj.position; }

QTaskList* Grenade_LiveExplosives() { return ObjMsg_GetRegistry(GRENADE_LIVE_EXPLOSIVES_REGISTRY); }

int32_t Grenade_Now() { return int32_t(Timer_GetTime()); }

// a - b of two 32-bit times, as a signed difference across the wrap (never an overflow).
int32_t Grenade_TimeDiff(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t Grenade_TimeAdd(int32_t a, int32_t ms) { return int32_t(uint32_t(a) + uint32_t(ms)); }

void Grenade_ReleaseRef(QTaskRef** ref) {
    if (*ref != nullptr) {
        Task_ReleaseRef(*ref);
        *ref = nullptr;
    }
}

// Sets a weak reference to a task (NULL clears it), making the reference on first use.
void Grenade_SetRef(QTaskRef** ref, QTask* task) {
    if (task == nullptr) {
        Grenade_ReleaseRef(ref);
        return;
    }
    if (*ref == nullptr) {
        *ref = Task_NewRef(task);
    } else {
        QTaskRef_SetTask(*ref, task);
    }
}

// Plays a sound definition at a point under the current level task.
void Grenade_PlaySoundAt(const char* name, const Vec3d* point) {
    std::snprintf(grenade_stats.lastSound, sizeof(grenade_stats.lastSound), "%s", name);
    QTask* parent = Level_GetCurrent();
    if (QTask* sound = SoundDef_CreateInstance(name, parent != nullptr ? parent : QTask_WalkTop())) {
        SoundDef_SetPosition(sound, point);
    }
}

/*
Grenade_SendAIEvent: an AI event about the grenade to every human, with its
velocity; the event's second word is -1 and it has no source.
*/
void Grenade_SendAIEvent(Grenade* g, int32_t type, int32_t flags, float range) {
    AIEvent event{};
    event.type = type;
    event.team = -1;
    event.flags = flags;
    event.range = range;
    event.position = &Grenade_Position(g);
    event.object = Grenade_Task(g);
    event.source = nullptr;
    static_assert(sizeof(g->velocity) <= sizeof(event.extra), "the velocity goes in the extra bytes");
    std::memcpy(event.extra, &g->velocity, sizeof(g->velocity));
    HumanAI_SendEventToAll(&event);
}

// --- Type handlers ----------------------------------------------------------------------

/*
Grenade_CreateHandler: a fresh grenade in the current world, in the grenade
list and the live-explosives list; its figures are filled by Grenade_Create.
*/
void Grenade_CreateHandler(QTask* task, void*) {
    Grenade* g = Grenade_From(task);
    std::memset(reinterpret_cast<char*>(g) + sizeof(QTask), 0, sizeof(Grenade) - sizeof(QTask));
    RigidObj_Reset(&g->physics.rigid, Game_GetCurrentWorld());
    PhysicsObj_InitBody(&g->physics);
    g->bounceStep = Game_GetStepCount();
    g->lastUpdateNetTime = -1;
    g->nextUpdateTime = Grenade_TimeAdd(Grenade_Now(), GRENADE_UPDATE_MS);
    if (grenade_list != nullptr) {
        QTaskList_AddUnique(grenade_list, task);
    }
    if (QTaskList* live = Grenade_LiveExplosives()) {
        QTaskList_AddUnique(live, task);
    }
}

// Delete: out of both lists and the world; the smoke cloud stays with its own owner.
void Grenade_DeleteHandler(QTask* task, void*) {
    Grenade* g = Grenade_From(task);
    if (grenade_list != nullptr) {
        QTaskList_RemoveIfPresent(grenade_list, task);
    }
    if (QTaskList* live = Grenade_LiveExplosives()) {
        QTaskList_RemoveIfPresent(live, task);
    }
    Grenade_ReleaseRef(&g->thrower);
    Grenade_ReleaseRef(&g->smoke);
    PhysicsBody_FreeForces(&g->physics.body);
    QTaskHandler rigidDelete = QTask_GetHandler(QTASK_EVENT_DELETE, RigidDynCubeObj_Type);
    if (rigidDelete != nullptr) {
        rigidDelete(task, nullptr);
    }
}

// A shot that hits the grenade sets it off in its next step.
void Grenade_WeaponHitHandler(QTask* task, void*) { Grenade_From(task)->fuse = 0; }

// A blast that reaches the grenade sets it off as well.
void Grenade_ExplosionHitHandler(QTask* task, void* data) {
    Grenade* g = Grenade_From(task);
    const ExplosionRecord* blast = static_cast<const ExplosionRecord*>(data);
    if (blast == nullptr || g->fuse == 0) {
        return;
    }
    const float radius = RigidObj_GetRadius(&g->physics.rigid);
    if (Explosion_DamageAtPoint(blast, &Grenade_Position(g), task, radius) != 0.0f) {
        g->fuse = 0;
    }
}

// Segment traces and ground queries pass through grenades.
void Grenade_NoCollision(QTask*, void* data) {
    if (ObjectCollisionRecord* record = static_cast<ObjectCollisionRecord*>(data)) {
        record->answer = 0;
    }
}
void Grenade_NotGround(QTask*, void* data) {
    if (GroundEvaluateRecord* record = static_cast<GroundEvaluateRecord*>(data)) {
        record->answer = 0;
    }
}
void Grenade_SelfCollision(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    if (query != nullptr) {
        query->collides = query->asking != task ? 1 : 0;
    }
}

// Grenades are never restored from a saved state.
void Grenade_DeSerializeDone(QTask* task, void*) { Task_Delete(task); }

}  // namespace

void Grenade_PhysicsTypeSize(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) {
        *size = int32_t(sizeof(GrenadePhysicsExtension));
    }
}

/*
Grenade_ParsePhysicsType: the two values after the contacts and rest values
of DefinePhysicsObjType: a real value and the explosion kind (0 to 2). A
missing value or another kind is reported where the script has it, and the
grenade stays a normal one.
*/
void Grenade_ParsePhysicsType(QTask*, void* data) {
    const PhysicsObjTypeParseRecord* parse = static_cast<const PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr || parse->args == nullptr) {
        return;
    }
    GrenadePhysicsExtension* ext = static_cast<GrenadePhysicsExtension*>(parse->block);
    ext->value = 0.0f;
    ext->explosionType = GRENADE_EXPLOSIONTYPE_NORMAL;
    const int argc = Script_GetArgCount(parse->args);
    if (parse->first < 0 || argc < parse->first + 2) {
        Script_Error("DefinePhysicsObjType: a grenade needs a value and an explosion type after the rest values "
                     "(%d arguments)\n",
                     argc);
        return;
    }
    const double value = Script_GetRealArg(parse->first, parse->args);
    const int32_t kind = Script_GetIntArg(parse->first + 1, parse->args);
    ext->value = std::isfinite(value) ? float(value) : 0.0f;
    if (kind < GRENADE_EXPLOSIONTYPE_NORMAL || kind > GRENADE_EXPLOSIONTYPE_SMOKE) {
        Script_Error("DefinePhysicsObjType: grenade explosion type %d (0 to 2)\n", int(kind));
        return;
    }
    ext->explosionType = kind;
}

namespace {

// --- The step ---------------------------------------------------------------------------

/*
Grenade_PhysicsStep: unless at rest, one rigid-body step under gravity that
passes through the grenade itself; a contact more than 150 ms after the
last one brings the next network update forward to now.
*/
void Grenade_PhysicsStep(Grenade* g) {
    PhysicsObj* physics = &g->physics;
    if (!PhysicsObj_IsAtRest(physics)) {
        ObjectCollisionRecord record{1, Grenade_Task(g)};
        PhysicsObj_Step(physics, GRENADE_GRAVITY, GRENADE_LINEAR_DAMPING, GRENADE_ANGULAR_DAMPING,
                        physics->rigid.model.world, ObjMsg_GetObjectCollisionEvaluateEvent(), &record);
    }
    const int32_t now = Grenade_Now();
    if (Grenade_TimeDiff(now, g->lastContactTime) > GRENADE_UPDATE_MS && physics->touchingCount > 0) {
        g->lastContactTime = now;
        g->nextUpdateTime = now;
    }
}

// The bounce sound and the landing warning once per contact; quiet 10 steps later.
void Grenade_CheckBounce(Grenade* g) {
    const int32_t step = Game_GetStepCount();
    if (g->physics.touchingCount > 0) {
        if (!g->bounceFlag) {
            grenade_stats.bounces++;
            Grenade_PlaySoundAt("grenade_bnc_1", &Grenade_Position(g));
            if (Grenade_GetExplosionType(g) == GRENADE_EXPLOSIONTYPE_NORMAL) {
                Grenade_SendAIEvent(g, AIEVENT_GRENADELAND, GRENADE_LAND_AI_FLAGS, GRENADE_LAND_RANGE);
            }
            g->bounceFlag = 1;
            g->bounceStep = step;
        }
    } else if (Grenade_TimeDiff(step, g->bounceStep) > GRENADE_BOUNCE_QUIET_STEPS) {
        g->bounceFlag = 0;
    }
}

// The weapon's grenade parameters, when its slot 0 is a launcher of grenades.
const GrenadeParameters* Grenade_Parameters(const Grenade* g) {
    const ProjectileLauncher* launcher = ProjectileLauncher_OfWeapon(g->weapon);
    if (launcher == nullptr || launcher->projectileType != int32_t(Grenade_Type)) {
        return nullptr;
    }
    QTask* params = ProjectileLauncher_GetParameters(launcher);
    if (params == nullptr || !TaskType_IsA(params->type, GrenadeParameters_Type)) {
        return nullptr;
    }
    return reinterpret_cast<const GrenadeParameters*>(params);
}

// The blast of a normal grenade; the grenade is deleted by the caller.
void Grenade_Blast(Grenade* g, const TraceResult* ground) {
    const GrenadeParameters* params = Grenade_Parameters(g);
    ExplosionRequest r{};
    r.centre = Grenade_Position(g);
    r.detonations = 1;
    r.delay = 1;
    r.damage = params != nullptr ? params->damageFactor : 1.0f;
    r.radius = params != nullptr ? params->radius * 4096.0f : GRENADE_DEFAULT_RADIUS;
    r.falloff = params != nullptr ? params->falloff * 4096.0f : 0.0f;
    r.scorchSize = GRENADE_SCORCH_SIZE;
    r.fragments = GRENADE_FRAGMENTS;
    r.fireballs = GRENADE_FIREBALLS;
    r.surface = ground;
    r.fragmentModel = "1009_01_1";
    r.sound = "explo_grenade";
    r.aiEvent = EXPLOSION_AIEVENT;
    r.aiFlags = GRENADE_BLAST_AI_FLAGS;
    r.aiRange = GRENADE_BLAST_AI_RANGE;
    r.extraWord = 0;
    r.owner = QTaskRef_GetTask(g->thrower);
    r.falloffKind = 1;
    grenade_stats.lastBlast = r.centre;
    grenade_stats.lastDamage = r.damage;
    grenade_stats.lastRadius = r.radius;
    grenade_stats.lastFalloff = r.falloff;
    Explosion_Spawn(&r);
}

// The values a smoke grenade gives its cloud.
SmokeSettings Grenade_SmokeSettings() {
    SmokeSettings s{};
    s.emission[0] = 0.5f;
    s.emission[1] = 0.0f;
    s.life = 30.0f;
    s.growth = 1.0f;
    s.spread = float(GRENADE_PI);
    s.rise = 0.1f;
    s.drift = 0.5f;
    s.colour = Vec3{0.5f, 0.5f, 0.5f};
    s.startSize = 4.0f;
    s.endSize = 2.0f;
    s.flags = 0;
    s.sprite = 3;
    s.alpha = 1.0f;
    s.fade = 0.6f;
    s.wind[0] = 0.0f;
    s.wind[1] = 0.0f;
    s.density = 1.0f;
    s.layers = 6;
    s.radius = GRENADE_SMOKE_AREA_RADIUS;
    s.damage = 0.0f;
    return s;
}

/*
Grenade_Smoke: the first step plays "explo_smoke" and starts the cloud;
later steps count; every 30th tells what lies within 3 m that it is in
smoke; emission stops after 30 s and the cloud and the grenade go after
36 s. Returns 1 when the grenade was deleted.
*/
int Grenade_Smoke(Grenade* g) {
    QTask* task = Grenade_Task(g);
    if (!g->exploded) {
        g->exploded = 1;
        g->smokeSteps = 0;
        grenade_stats.smokes++;
        Grenade_PlaySoundAt("explo_smoke", &Grenade_Position(g));
        const SmokeSettings settings = Grenade_SmokeSettings();
        QTask* parent = Level_GetCurrent();
        Grenade_SetRef(&g->smoke, Smoke_Create(parent != nullptr ? parent : task, &Grenade_Position(g), &settings));
        return 0;
    }
    g->smokeSteps++;
    if (g->smokeSteps % GRENADE_SMOKE_AREA_STEPS == 0 && g->smokeSteps <= GRENADE_SMOKE_STOP_STEPS) {
        HumanSmokeAreaData area{Grenade_Position(g), GRENADE_SMOKE_AREA_RADIUS};
        grenade_stats.smokeAreas++;
        if (CubeWorld* world = g->physics.rigid.model.world; world != nullptr && SmokeArea_Event < QTASK_MAX_EVENTS) {
            CubeWorld_QuerySphere(world, &area.centre, SmokeArea_Event, &area, GRENADE_SMOKE_AREA_RADIUS,
                                  GRENADE_SMOKE_QUERY_MASK);
        }
    }
    if (g->smokeSteps == GRENADE_SMOKE_STOP_STEPS) {
        Smoke_StopEmission(QTaskRef_GetTask(g->smoke));
    }
    if (g->smokeSteps >= GRENADE_SMOKE_END_STEPS) {
        if (QTask* smoke = QTaskRef_GetTask(g->smoke)) {
            Task_Delete(smoke);
        }
        Task_Delete(task);
        return 1;
    }
    return 0;
}

/*
Grenade_Explode: the ground under the grenade first, then by the physics
type's kind a blast, a flash (both delete the grenade) or the smoke cloud.
Returns 1 when the grenade was deleted.
*/
int Grenade_Explode(Grenade* g) {
    const int32_t kind = Grenade_GetExplosionType(g);
    if (kind == GRENADE_EXPLOSIONTYPE_SMOKE) {
        return Grenade_Smoke(g);
    }
    QTask* task = Grenade_Task(g);
    TraceResult ground{};
    bool found = false;
    if (CubeWorld* world = g->physics.rigid.model.world) {
        GroundEvaluateRecord record{1, task};
        const double offset = GRENADE_GROUND_OFFSET;
        World_TraceVertical(world, &ground, &Grenade_Position(g), 1, &offset, ObjMsg_GetGetNextZEvaluateEvent(),
                            &record, 0xFFFFFFFFu);
        found = ground.hit != 0;
    }
    if (kind == GRENADE_EXPLOSIONTYPE_FLASHBANG) {
        QTask* thrower = QTaskRef_GetTask(g->thrower);
        const int32_t team = thrower != nullptr && Human_IsHuman(thrower)
                                 ? Human_GetTeam(reinterpret_cast<const Human*>(thrower))
                                 : FLASHBANG_NO_TEAM;
        grenade_stats.flashes++;
        FlashBang_Spawn(&Grenade_Position(g), found ? &ground : nullptr, FLASHBANG_GRENADE_RANGE,
                        FLASHBANG_GRENADE_RANGE, team);
    } else {
        grenade_stats.blasts++;
        Grenade_Blast(g, found ? &ground : nullptr);
    }
    Task_Delete(task);
    return 1;
}

// A client copy glides along its spline once the server has spoken.
void Grenade_FollowSpline(Grenade* g) {
    Vec3d position{}, derivative{};
    Spline_EvalAtTime(&g->spline, Timer_GetTime(), &position, &derivative);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        return;
    }
    ModelObj& model = g->physics.rigid.model;
    if (model.world != nullptr) {
        CubeWorld_Move(&position, &model.base, model.world, RigidObj_GetRadius(&g->physics.rigid));
    } else {
        model.base.obj.position = position;
    }
}

// The server tells every connected client where the grenade is.
void Grenade_SendUpdate(Grenade* g, const Vec3d* before) {
    const Vec3d& p = Grenade_Position(g);
    GrenadeUpdate u{};
    u.netTime = NetManager_GetNetTime();
    u.position[0] = p.x;
    u.position[1] = p.y;
    u.position[2] = p.z;
    u.velocity[0] = float((p.x - before->x) * 30.0);
    u.velocity[1] = float((p.y - before->y) * 30.0);
    u.velocity[2] = float((p.z - before->z) * 30.0);
    u.netId = g->netId;
    u.fuse = uint16_t(g->fuse < 0 ? 0 : (g->fuse > 0xFFFF ? 0xFFFF : g->fuse));
    u.contacts = uint8_t(g->physics.touchingCount & 0xFF);
    uint8_t bytes[GRENADE_UPDATE_SIZE];
    GrenadeUpdate_Write(&u, bytes);
    grenade_stats.updatesSent++;
    NetManager_SendToConnectedClients(bytes, int32_t(GRENADE_UPDATE_SIZE), NETMESSAGE_UNGUARANTEED);
}

void Grenade_Move(Grenade* g) {
    if (Game_GetMode() != 1) {
        Grenade_PhysicsStep(g);
        return;
    }
    if (NetManager_IsServer()) {
        const Vec3d before = Grenade_Position(g);
        Grenade_PhysicsStep(g);
        const int32_t now = Grenade_Now();
        if (Grenade_TimeDiff(now, g->nextUpdateTime) >= 0) {
            g->nextUpdateTime = Grenade_TimeAdd(now, GRENADE_UPDATE_MS);
            Grenade_SendUpdate(g, &before);
        }
    } else if (g->updateReceived) {
        Grenade_FollowSpline(g);
    }
}

/*
Grenade_RunHandler: the fuse (0 goes off), the AI warning every fifth step,
the bounce, the movement, the smoke following and the children.
*/
void Grenade_RunHandler(QTask* task, void*) {
    Grenade* g = Grenade_From(task);
    if (g->fuse > 0) {
        g->fuse--;
    } else if (Grenade_Explode(g)) {
        return;
    }
    const int32_t kind = Grenade_GetExplosionType(g);
    if (g->fuse % 5 == 0 && kind == GRENADE_EXPLOSIONTYPE_NORMAL) {
        Grenade_SendAIEvent(g, AIEVENT_GRENADETHROWN, GRENADE_THROWN_AI_FLAGS, GRENADE_THROWN_AI_RANGE);
    }
    Grenade_CheckBounce(g);
    Grenade_Move(g);
    if (QTask* smoke = QTaskRef_GetTask(g->smoke)) {
        Smoke_SetPosition(smoke, &Grenade_Position(g));
    }
    Task_RunChildren(task);
}

// --- GrenadeParameters -------------------------------------------------------------------

/*
GrenadeParameters_Create: a task without parent whose values are the tag
items of the request's parent (the launcher), each made with its default
where missing.
*/
void GrenadeParameters_Create(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    if (request == nullptr || GrenadeParameters_Type == QTASK_TYPE_UNDEFINED) {
        return;
    }
    QTask* task = Task_Create(GrenadeParameters_Type, nullptr, nullptr);
    request->result = task;
    if (task == nullptr) {
        return;
    }
    GrenadeParameters* p = reinterpret_cast<GrenadeParameters*>(task);
    p->explosionType = 0;
    p->idealAngle = 120.0f;
    p->gamma = 1.0f;
    p->damageFactor = 1.0f;
    p->radius = 5.0f;
    p->falloff = 0.0f;
    if (QTask* parent = request->parent) {
        p->explosionType = TagItem_GetInt32("Explosion Type", parent, 1, 0);
        p->idealAngle = TagItem_GetReal32("Throw Ideal Angle (degrees)", parent, 1, 120.0f);
        p->gamma = TagItem_GetReal32("Throw Gamma Exponent", parent, 1, 1.0f);
        p->damageFactor = TagItem_GetReal32("Explosion Damage Factor", parent, 1, 1.0f);
        p->radius = TagItem_GetReal32("Explosion Radius (meters)", parent, 1, 5.0f);
        p->falloff = TagItem_GetReal32("Explosion Falloff (meters)", parent, 1, 0.0f);
    }
}

/*
Grenade_ThrowHandler: Weapon_CreateProjectile of the grenade type. The aim's
pitch gives the strength, the strength the speed along the aim, and the
thrower's own velocity is added.
*/
void Grenade_ThrowHandler(QTask*, void* data) {
    const ProjectileRequest* request = static_cast<const ProjectileRequest*>(data);
    if (request == nullptr || request->orientation == nullptr || request->position == nullptr) {
        return;
    }
    float ideal = 120.0f, gamma = 1.0f;
    QTask* params = request->parameters;
    if (params != nullptr && TaskType_IsA(params->type, GrenadeParameters_Type)) {
        ideal = reinterpret_cast<GrenadeParameters*>(params)->idealAngle;
        gamma = reinterpret_cast<GrenadeParameters*>(params)->gamma;
    }
    float pitch = 0.0f;
    Matrix_ToAngles(*request->orientation, &pitch, nullptr, nullptr);
    const float strength = Grenade_ThrowStrength(pitch, ideal, gamma);
    const float speed = strength * request->speed * 4096.0f / 30.0f;
    const float* m = request->orientation->m;
    const Vec3 velocity{speed * m[1] + request->throwerVelocity.x, speed * m[4] + request->throwerVelocity.y,
                        speed * m[7] + request->throwerVelocity.z};
    const Vec3d position{request->position[0], request->position[1], request->position[2]};
    QTask* level = Level_GetCurrent();
    Grenade_Create(level, request->netId, request->user, &position, request->orientation, &velocity,
                   request->weapon, request->fuse);
}

// The handler a network manager answers 'UPGR' with: a client applies it.
void Grenade_UpdateMessageHandler(QTask*, void* data) {
    const NetGameMessageEvent* event = static_cast<const NetGameMessageEvent*>(data);
    if (event == nullptr || event->message == nullptr || NetManager_IsServer()) {
        return;
    }
    if (event->length < NETMESSAGE_PREFIX_BYTES) {
        return;
    }
    Grenade_ReceiveUpdate(event->message + NETMESSAGE_PREFIX_BYTES,
                          size_t(event->length - NETMESSAGE_PREFIX_BYTES));
}

}  // namespace

// --- Public -------------------------------------------------------------------------------

float Grenade_ThrowStrength(float pitch, float idealDegrees, float gamma) {
    const double ideal = double(idealDegrees) / 180.0;
    double b = double(pitch);
    if (!std::isfinite(b) || !(ideal > 0.0)) {
        return 0.0f;
    }
    if (b >= GRENADE_PI / 2.0 && b < GRENADE_PI) {
        b = GRENADE_PI - b;
    }
    if (b >= GRENADE_PI && b < 3.0 * GRENADE_PI / 2.0) {
        b = 2.0 * GRENADE_PI - (b - GRENADE_PI);
    }
    if (b <= GRENADE_PI / 2.0) {
        b += 2.0 * GRENADE_PI;
    }
    const double a = (b - 3.0 * GRENADE_PI / 2.0) / GRENADE_PI;
    const double d = a < 0.0 ? 0.0 : (a < ideal ? a : ideal);
    return float(std::pow(d / ideal, double(gamma)));
}

bool Grenade_HasRoom() {
    if (grenade_list != nullptr && grenade_list->count >= grenade_list->capacity) {
        return false;
    }
    const QTaskList* live = Grenade_LiveExplosives();
    return live == nullptr || live->count < live->capacity;
}

/*
Grenade_Create: the grenade with its figures, model and physics type, filed
in the world and moving with the velocity. A full grenade list or
live-explosives list refuses the throw (NULL) rather than ending the game.
*/
QTask* Grenade_Create(QTask* parent, uint8_t netId, QTask* thrower, const Vec3d* position,
                      const Matrix33* orientation, const Vec3* velocity, WeaponType* weapon, int32_t fuse) {
    if (Grenade_Type == QTASK_TYPE_UNDEFINED || position == nullptr || orientation == nullptr || velocity == nullptr) {
        return nullptr;
    }
    if (!Grenade_HasRoom()) {
        grenade_stats.refused++;
        return nullptr;
    }
    QTask* task = Task_Create(Grenade_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    Grenade* g = Grenade_From(task);
    g->netId = netId;
    g->weapon = weapon;
    g->lastUpdateNetTime = -1;
    const Vec3d tangent{velocity->x * 0.001, velocity->y * 0.001, velocity->z * 0.001};
    Spline_Initialize(&g->spline, GRENADE_SPLINE_START_MS, position, &tangent, position, &tangent, Timer_GetTime());
    Grenade_SetRef(&g->thrower, thrower);
    const char* modelName = "";
    if (weapon != nullptr) {
        if (TagItem* item = TagItem_Find(&weapon->header, "ProjectileModel")) {
            if (item->task.type == TagItemString256_Type) {
                modelName = reinterpret_cast<TagItemString256*>(item)->value;
            } else if (item->task.type == TagItemString16_Type) {
                modelName = reinterpret_cast<TagItemString16*>(item)->value;
            }
        }
    }
    PhysicsObj* physics = &g->physics;
    // Model names are at most 15 characters; a longer tag value names no model.
    const size_t nameLength = strnlen(modelName, TAGITEM_NAME_SIZE);
    if (nameLength >= sizeof(physics->modelName)) {
        modelName = "";
    }
    std::memcpy(physics->modelName, modelName, std::strlen(modelName) + 1);
    ModelObj& model = physics->rigid.model;
    model.base.obj.position = *position;
    model.orientation = *orientation;
    if (VirModel* virModel = modelName[0] != '\0' ? MTP_GetVirModel(modelName) : nullptr) {
        RigidObj_SetModel(virModel, &physics->rigid);
    }
    // The body is made again around the model; the force list the create
    // handler gave it goes first, or each grenade would leave one behind.
    PhysicsBody_FreeForces(&physics->body);
    PhysicsObj_InitBody(physics);
    PhysicsObj_SetType(physics, PhysicsObjType_Find(physics->modelName));
    g->fuse = fuse > 0 ? fuse : 0;
    if (model.world != nullptr) {
        const float radius = model.model != nullptr ? RigidObj_GetRadius(&physics->rigid) : 256.0f;
        CubeWorld_Insert(&model.base, position, model.world, radius);
    }
    g->velocity = *velocity;
    PhysicsBody_ClearMotion(&physics->body);
    physics->body.velocity = *velocity;
    physics->previousPosition = *position;
    physics->previousOrientation = *orientation;
    if (Game_GetMode() == 1) {
        const Vec3d primed{tangent.x * GRENADE_NET_PRIME_FACTOR, tangent.y * GRENADE_NET_PRIME_FACTOR,
                           tangent.z * GRENADE_NET_PRIME_FACTOR};
        Spline_Initialize(&g->spline, GRENADE_SPLINE_START_MS, position, &primed, position, &primed, Timer_GetTime());
    }
    return task;
}

const GrenadeStats* Grenade_GetStats() { return &grenade_stats; }
void Grenade_ResetStats() { grenade_stats = GrenadeStats{}; }

uint8_t Grenade_NextNetID() {
    const uint8_t id = grenade_nextNetId;
    grenade_nextNetId = uint8_t(id + 1 >= GRENADE_NET_IDS ? 0 : id + 1);
    return id;
}

void Grenade_ResetNetID() { grenade_nextNetId = 0; }

QTaskList* Grenade_GetList() { return grenade_list; }

ParamEnumeration* Grenade_GetExplosionTypeList() { return grenade_explosionTypesReady ? &grenade_explosionTypes : nullptr; }

QTask* Grenade_FindByNetID(uint8_t netId) {
    if (grenade_list == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < grenade_list->count; i++) {
        QTask* task = grenade_list->items[i];
        if (task != nullptr && Grenade_From(task)->netId == netId) {
            return task;
        }
    }
    return nullptr;
}

int32_t Grenade_GetExplosionType(const Grenade* grenade) {
    const PhysicsObjType* type = grenade != nullptr ? grenade->physics.type : nullptr;
    if (type == nullptr || type->parameters == nullptr || type->taskType != Grenade_Type) {
        return GRENADE_EXPLOSIONTYPE_NORMAL;
    }
    return static_cast<const GrenadePhysicsExtension*>(type->parameters)->explosionType;
}

void GrenadeUpdate_Write(const GrenadeUpdate* u, uint8_t out[GRENADE_UPDATE_SIZE]) {
    std::memset(out, 0, GRENADE_UPDATE_SIZE);
    Byte_WriteU32LE(out, GRENADE_UPDATE_CODE);
    Byte_WriteU32LE(out + GRENADE_UPDATE_AT_TIME, uint32_t(u->netTime));
    for (int i = 0; i < 3; i++) {
        Byte_WriteF64LE(out + GRENADE_UPDATE_AT_POSITION + 8 * i, u->position[i]);
        Byte_WriteF32LE(out + GRENADE_UPDATE_AT_VELOCITY + 4 * i, u->velocity[i]);
    }
    out[GRENADE_UPDATE_AT_NETID] = u->netId;
    Byte_WriteU16LE(out + GRENADE_UPDATE_AT_FUSE, u->fuse);
    out[GRENADE_UPDATE_AT_CONTACTS] = u->contacts;
}

/*
GrenadeUpdate_Read: the fields of a 56-byte 'UPGR' message. Another size or
code, or a position or velocity that is not a finite number or lies beyond
any world (a coordinate past 244 km, a speed past 1000 m/s), is refused: a
peer's NaN or huge value would otherwise travel into the spline and the cube
world.
*/
int GrenadeUpdate_Read(const uint8_t* data, size_t size, GrenadeUpdate* out) {
    if (data == nullptr || out == nullptr || size != GRENADE_UPDATE_SIZE ||
        Byte_ReadU32LE(data) != GRENADE_UPDATE_CODE) {
        return 0;
    }
    GrenadeUpdate u{};
    u.netTime = int32_t(Byte_ReadU32LE(data + GRENADE_UPDATE_AT_TIME));
    for (int i = 0; i < 3; i++) {
        u.position[i] = Byte_ReadF64LE(data + GRENADE_UPDATE_AT_POSITION + 8 * i);
        u.velocity[i] = Byte_ReadF32LE(data + GRENADE_UPDATE_AT_VELOCITY + 4 * i);
        if (!(std::fabs(u.position[i]) <= GRENADE_MAX_COORDINATE) || !(std::fabs(u.velocity[i]) <= GRENADE_MAX_SPEED)) {
            return 0;  // NaN, infinite, or out of any world: a spline through it would overflow
        }
    }
    u.netId = data[GRENADE_UPDATE_AT_NETID];
    u.fuse = Byte_ReadU16LE(data + GRENADE_UPDATE_AT_FUSE);
    u.contacts = data[GRENADE_UPDATE_AT_CONTACTS];
    *out = u;
    return 1;
}

/*
Grenade_ReceiveUpdate: the grenade of the message's id heads for where the
server says it is plus its velocity over the lag and one update interval,
along a new 150 ms spline from where it is drawn now.
*/
void Grenade_ReceiveUpdate(const uint8_t* data, size_t size) {
    GrenadeUpdate u{};
    if (!GrenadeUpdate_Read(data, size, &u)) {
        NetManager_Log("Received GrenadeUpdatePacket that is malformed, throwing it...\n");
        return;
    }
    QTask* task = Grenade_FindByNetID(u.netId);
    if (task == nullptr) {
        NetManager_Log("Received GrenadeUpdatePacket with unknown TaskID, throwing it...\n");
        return;
    }
    Grenade* g = Grenade_From(task);
    // The lag is the sender's claim: at least 0, and at most a second, so that a
    // wrong clock cannot throw the grenade out of the world.
    double lag = double(Grenade_TimeDiff(NetManager_GetNetTime(), u.netTime)) * 0.001;
    lag = lag > 0.0 ? (lag < GRENADE_MAX_LAG ? lag : GRENADE_MAX_LAG) : 0.0;
    const double ahead = lag + double(GRENADE_UPDATE_MS) * 0.001;
    const Vec3d target{u.position[0] + u.velocity[0] * ahead, u.position[1] + u.velocity[1] * ahead,
                       u.position[2] + u.velocity[2] * ahead};
    const Vec3d tangent{u.velocity[0] * 0.001, u.velocity[1] * 0.001, u.velocity[2] * 0.001};
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z)) {
        NetManager_Log("Received GrenadeUpdatePacket that is malformed, throwing it...\n");
        return;
    }
    const uint32_t now = Timer_GetTime();
    Vec3d from = Grenade_Position(g), fromTangent{};
    if (g->spline.duration > 0) {
        Spline_EvalAtTime(&g->spline, now, &from, &fromTangent);
    }
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(from.z)) {
        from = target;
        fromTangent = tangent;
    }
    Spline_Initialize(&g->spline, GRENADE_UPDATE_MS, &from, &fromTangent, &target, &tangent, now);
    g->updateReceived = 1;
    g->fuse = u.fuse;
    g->netContacts = u.contacts;
    g->lastUpdateNetTime = u.netTime;
}

void Grenade_Register() {
    grenade_list = QTaskList_New(GRENADE_LIST_CAPACITY);
    grenade_nextNetId = 0;
    const uint16_t root = QTask_GetTypeID();
    GetGrenadeHeldTime_Event = TaskEvent_Create(root, "GetGrenadeHeldTime");
    SmokeArea_Event = TaskEvent_Create(root, "SmokeArea");
    Grenade_Type = TaskType_Create(0, int32_t(sizeof(Grenade)), "Grenade", PhysicsObj_GetTypeID());
    const uint16_t type = Grenade_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Grenade_CreateHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, Grenade_RunHandler);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Grenade_DeleteHandler);
    TaskType_SetHandler(type, QTASK_EVENT_COLLISIONEVAL, Grenade_SelfCollision);
    TaskType_SetHandler(type, ObjMsg_GetWeaponHitEvent(), Grenade_WeaponHitHandler);
    TaskType_SetHandler(type, ObjMsg_GetExplosionHitEvent(), Grenade_ExplosionHitHandler);
    TaskType_SetHandler(type, ObjMsg_GetObjectCollisionEvaluateEvent(), Grenade_NoCollision);
    TaskType_SetHandler(type, ObjMsg_GetGetNextZEvaluateEvent(), Grenade_NotGround);
    TaskType_SetHandler(type, ParsePhysicsObjType_Event, Grenade_ParsePhysicsType);
    TaskType_SetHandler(type, GetPhysicsObjTypeSize_Event, Grenade_PhysicsTypeSize);
    TaskType_SetHandler(type, WeaponTypeCreateParameters_Event, GrenadeParameters_Create);
    TaskType_SetHandler(type, WeaponCreateProjectile_Event, Grenade_ThrowHandler);
    TaskType_SetHandler(type, Serialize_GetDeSerializeDoneEvent(), Grenade_DeSerializeDone);
    TaskType_SetAllowSaveNone(type);
    GrenadeParameters_Type =
        TaskType_Create(0, int32_t(sizeof(GrenadeParameters)), "GrenadeParameters", WeaponTypeParameters_Type);
    TaskType_SetHandler(GrenadeParameters_Type, WeaponTypeCreateParameters_Event, GrenadeParameters_Create);
    Script_RegisterIntConstant("TASKTYPE_GRENADE", type);
    Script_RegisterIntConstant("GRENADE_EXPLOSIONTYPE_NORMAL", GRENADE_EXPLOSIONTYPE_NORMAL);
    Script_RegisterIntConstant("GRENADE_EXPLOSIONTYPE_FLASHBANG", GRENADE_EXPLOSIONTYPE_FLASHBANG);
    Script_RegisterIntConstant("GRENADE_EXPLOSIONTYPE_SMOKE", GRENADE_EXPLOSIONTYPE_SMOKE);
    Enumeration_Init(&grenade_explosionTypes, EnumParam_AllScriptConstants);
    Enumeration_AddPattern(&grenade_explosionTypes, "GRENADE_EXPLOSIONTYPE_.*");
    grenade_explosionTypesReady = true;
    // 'UPGR' reaches the network manager (its own code table binds it), which hands it to the grenades.
    const uint16_t update = NetManager_GetGameMessageEvent(GRENADE_UPDATE_CODE);
    if (update < QTASK_MAX_EVENTS && NetManager_Type < QTASK_MAX_TYPES && TaskType_IsDefined(NetManager_Type)) {
        TaskType_SetHandler(NetManager_Type, update, Grenade_UpdateMessageHandler);
    }
}

void Grenade_Unregister() {
    if (grenade_explosionTypesReady) {
        Enumeration_Free(&grenade_explosionTypes);
        grenade_explosionTypesReady = false;
    }
    Script_RemoveSymbol("GRENADE_EXPLOSIONTYPE_SMOKE");
    Script_RemoveSymbol("GRENADE_EXPLOSIONTYPE_FLASHBANG");
    Script_RemoveSymbol("GRENADE_EXPLOSIONTYPE_NORMAL");
    Script_RemoveSymbol("TASKTYPE_GRENADE");
    TaskType_DeleteAndClear(&GrenadeParameters_Type);
    TaskType_DeleteAndClear(&Grenade_Type);
    TaskEvent_DeleteAndClear(&SmokeArea_Event);
    TaskEvent_DeleteAndClear(&GetGrenadeHeldTime_Event);
    if (grenade_list != nullptr) {
        QTaskList_Delete(grenade_list);
        grenade_list = nullptr;
    }
}
