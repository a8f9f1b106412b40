// GunShot: pending shots of a weapon handler and their trace through the
// world; GunShotParameters: a bullet gun's damage factor and penetration.
#include "weapons/gunshot.h"

#include <cmath>
#include <cstring>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/objectfile.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "environment/terrain.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/gunshoteffect.h"
#include "weapons/tracer.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponmagicobj.h"
#include "weapons/weapontype.h"
#include "world/gamematerial.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

// Queues the shots that guns ask for and resolves them later, on the emitter's next run, as
// straight traces rather than flying objects. A projectile request is turned into a filled slot of
// the emitter; the run first lets the humans look at the queued shots, then walks each through the
// world and empties the queue. One call record carries the shooter, the exclusions and the sound
// flag through the shots of a run. The types must be registered before an emitter can be created,
// and the event and type ids of other modules before the handlers here can use them.
uint16_t GunShot_Type = QTASK_TYPE_UNDEFINED;
uint16_t GunShotParameters_Type = QTASK_TYPE_UNDEFINED;

namespace {

// One observer serves the emitters together; while it is null nothing is reported.
GunShotImpactObserver gunshot_observer;
void* gunshot_observerUser;

GunShot* GunShot_From(QTask* task) { return reinterpret_cast<GunShot*>(task); }

// Goes through the reference on each call instead of keeping a handler pointer, so a handler that
// has gone shows up as null. Callers have to handle that null: the run drops its shots on it, the
// trace falls back to defaults.
WeaponHandler* GunShot_Owner(const GunShot* shot) {
    QTask* task = QTaskRef_GetTask(shot->owner);
    if (task == nullptr || WeaponHandler_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, WeaponHandler_Type)) {
        return nullptr;
    }
    return reinterpret_cast<WeaponHandler*>(task);
}

// Create: ten impacts a shot, the first tracer with the sixth shot; a
// weapon handler above owns the emitter.
void GunShot_CreateHandler(QTask* task, void*) {
    GunShot* shot = GunShot_From(task);
    // Clears only what follows the task header, since the header belongs to the task system and
    // must survive. The zeroes mean null references, free slots and an empty queue.
    std::memset(reinterpret_cast<char*>(shot) + sizeof(QTask), 0, sizeof(GunShot) - sizeof(QTask));
    shot->maxImpacts = GUNSHOT_DEFAULT_IMPACTS;
    shot->tracerCountdown = GUNSHOT_TRACER_INTERVAL;
    QTask* parent = task->parent;
    if (parent != nullptr && WeaponHandler_Type < QTASK_MAX_TYPES && TaskType_IsA(parent->type, WeaponHandler_Type)) {
        shot->owner = Task_NewRef(parent);
    }
}

// Gives back the two references the emitter holds. Setting them to null keeps a second pass from
// releasing them again.
void GunShot_DeleteHandler(QTask* task, void*) {
    GunShot* shot = GunShot_From(task);
    if (shot->owner != nullptr) {
        Task_ReleaseRef(shot->owner);
        shot->owner = nullptr;
    }
    if (shot->second != nullptr) {
        Task_ReleaseRef(shot->second);
        shot->second = nullptr;
    }
}

void GunShot_EnterHandler(QTask*, void*) {}

// The index of a game material in the table, -1 when it is not one of it.
int32_t GunShot_MaterialIndex(const GameMaterial* material) {
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        if (GameMaterial_Get(i) == material) {
            return i;
        }
    }
    return -1;
}

void GunShot_Report(QTask* shooter, const ShotImpact* impact, const GameMaterial* material, float damage) {
    if (gunshot_observer == nullptr) {
        return;
    }
    // The log lives on the stack, so an observer has to copy what it wants to keep. The material
    // search in the table is paid for only when someone listens.
    GunShotImpactLog log{};
    log.shooter = shooter;
    log.object = impact->trace.object;
    log.point = impact->trace.point;
    log.material = GunShot_MaterialIndex(material);
    log.penetrationLeft = impact->penetrationLeft;
    log.damage = damage;
    log.penetrated = impact->penetrated;
    gunshot_observer(&log, gunshot_observerUser);
}

// r = d - 2 (d.n) n with n normalised first, unless it is the zero vector.
Vec3 GunShot_Reflect(const Vec3& d, Vec3 n) {
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0.0f) {
        n.x /= len;
        n.y /= len;
        n.z /= len;
    }
    const float dot = d.x * n.x + d.y * n.y + d.z * n.z;
    return Vec3{d.x - 2.0f * dot * n.x, d.y - 2.0f * dot * n.y, d.z - 2.0f * dot * n.z};
}

// A null task, which is how a hit on level geometry arrives, is not terrain. The type id is
// checked before it is used, as the terrain type may not be registered.
bool GunShot_IsTerrain(const QTask* task) {
    return task != nullptr && Terrain_Type < QTASK_MAX_TYPES && TaskType_IsDefined(Terrain_Type) &&
           TaskType_IsA(task->type, Terrain_Type);
}

// What the whole call shares.
struct GunShotCall {
    GunShot* shot;
    WeaponHandler* handler;
    // Reported as the one who hit, whereas the user below is the source of the AI event. They
    // differ when the handler has no user reference: the shooter is then the handler's parent and
    // the user stays null.
    QTask* shooter;
    QTask* user;
    WeaponCollisionRecord query;
    uint32_t flags;
    // Covers one whole GunShot_Trace, so several shots queued in the same step share a single hit
    // sound.
    bool soundMade;
    CubeWorld* world;
};

/*
GunShot_ImpactSoundAndEvent: the first material hit of the call plays one
of the material's six bullet hit sounds; every hit tells the AI within 10 m.
A missing sound lets the next hit of the call try again.
*/
void GunShot_ImpactSoundAndEvent(GunShotCall* call, const GameMaterial* material, const TraceResult* r,
                                 const Vec3& direction) {
    if (!call->soundMade) {
        RandomState* random = Game_GetLevelRandom();
        // Gives 0 to 5, or the first sound when there is no level generator. A number is drawn
        // even if the chosen name turns out to be empty.
        const uint32_t pick = random != nullptr ? Random_Next(random) % GUNSHOT_HIT_SOUNDS : 0;
        const char* name = material->bulletHitSounds[pick];
        QTask* level = Level_GetCurrent();
        if (name[0] != '\0' && level != nullptr) {
            char bounded[GAMEMATERIAL_NAME];
            std::memcpy(bounded, name, sizeof(bounded));
            // Ends the copy by force, so that a name filling its whole field is still a proper
            // string.
            bounded[sizeof(bounded) - 1] = '\0';
            QTask* sound = SoundDef_CreateInstance(bounded, level);
            if (sound != nullptr) {
                if (SetSoundPosition_Event < QTASK_MAX_EVENTS) {
                    // The message takes a pointer it could write through, so it gets a copy and
                    // the trace result stays untouched.
                    Vec3d at = r->point;
                    Task_SendEvent(sound, SetSoundPosition_Event, &at);
                }
                call->soundMade = true;
            }
        }
    }
    AIEvent event{};
    event.type = AIEVENT_BULLETIMPACT;
    event.team = call->handler != nullptr ? call->handler->team : -1;
    event.flags = GUNSHOT_IMPACT_AI_FLAGS;
    event.range = GUNSHOT_IMPACT_AI_RANGE;
    event.position = &r->point;
    // Turned round, so that it points from the impact back along the shot.
    event.direction = Vec3{-direction.x, -direction.y, -direction.z};
    event.object = nullptr;
    event.source = call->user;
    HumanAI_SendEventToAll(&event);
}

// The tracer of a shot that is due one: from the weapon's muzzle when the holder has one in hand.
void GunShot_Tracer(GunShotCall* call, const GunShotPendingShot* p, Vec3d start, const Vec3d& end) {
    // Shots that leave here, or for want of a texture below, do not touch the countdown; only
    // shots that could show a tracer count towards the interval.
    WeaponType* weapon = p->weapon;
    if (weapon == nullptr || !weapon->tracerPrecached) {
        return;
    }
    Texture* texture = Precache_FindTexture(weapon->tracerTextureName);
    if (texture == nullptr) {
        return;
    }
    GunShot* shot = call->shot;
    // Starting from 5, five shots lower the count to 0 and return; the sixth finds 0, draws its
    // tracer and sets 5 again.
    if (shot->tracerCountdown != 0) {
        shot->tracerCountdown--;
        return;
    }
    if (call->handler != nullptr && GetWeaponObject_Event < QTASK_MAX_EVENTS) {
        // Asks upwards from the handler for the weapon object in hand. Without an answer the
        // tracer starts where the shot did. Only the drawn start moves, since the trace is already
        // over and start is a local copy.
        HumanWeaponObjectQuery query{nullptr, 1, 0};
        Task_SendEventUp(&call->handler->header, GetWeaponObject_Event, &query);
        if (query.answer != nullptr) {
            RigidObj_GetMagicVertexWorld(WEAPONMAGICOBJ_VERTEX_MUZZLE, reinterpret_cast<const ModelObj*>(query.answer),
                                         &start);
        }
    }
    QTask* level = Level_GetCurrent();
    if (level != nullptr) {
        Tracerbullet_Spawn(&end, &start, level, texture, 0, weapon->tracerVelocity);
    }
    shot->tracerCountdown = GUNSHOT_TRACER_INTERVAL;
}

/*
GunShot_TraceOne: one shot through the world, surface by surface, until
its penetration is spent, terrain or nothing stops it, or the impact
table is full; then its tracer and the impacts' effects.
*/
void GunShot_TraceOne(GunShotCall* call, GunShotPendingShot* p) {
    GunShot* shot = call->shot;
    const Vec3& d = p->direction;
    // The direction is not normalised here, so its length must be 1 for the range to be true.
    const Vec3d end{p->start.x + double(d.x) * double(p->range), p->start.y + double(d.y) * double(p->range),
                    p->start.z + double(d.z) * double(p->range)};
    Vec3d tracerEnd = end;
    // The slot's penetration is used up during the walk, so the starting value is kept for the
    // damage ratio.
    const float initial = p->penetration;
    // Keeps the count within the local array below: -3 becomes 0 and 80 becomes 50.
    const int32_t maxImpacts = shot->maxImpacts < 0 ? 0 : (shot->maxImpacts > GUNSHOT_MAX_IMPACTS
                                                                ? GUNSHOT_MAX_IMPACTS
                                                                : shot->maxImpacts);
    ShotImpact impacts[GUNSHOT_MAX_IMPACTS];
    int32_t count = 0;
    double travelled = 0.0;
    // A shot without penetration, or without a world, meets no surface; its tracer still runs the
    // full range.
    if (initial != 0.0f && call->world != nullptr) {
        Vec3d from = p->start;
        // Every segment starts at least 1 cm further on and all aim at the
        // same end: the walk ends within range / 1 cm segments.
        const int64_t passes = int64_t(double(p->range) / GUNSHOT_STEP_PAST) + 2;
        // The bound guards against an endless walk. A range of 5000 units gives 5000 / 40.96 = 122
        // whole steps, plus 2, so 124 passes.
        for (int64_t pass = 0; pass < passes; pass++) {
            TraceResult r{};
            r.point = end;
            r.backMaterial = nullptr;
            r.frontMaterial = nullptr;
            World_TraceLines(call->world, &from, &end, &r, 1, WeaponCollisionEvaluate_Event, &call->query,
                             call->flags);
            if (!r.hit) {
                tracerEnd = end;
                break;
            }
            const double dx = r.point.x - from.x, dy = r.point.y - from.y, dz = r.point.z - from.z;
            // Adds up the segments without the short steps between them. With surfaces at 1000 and
            // 2000 units the second segment starts at 1040.96, so the sum is 1000 + 959.04 =
            // 1959.04.
            travelled += std::sqrt(dx * dx + dy * dy + dz * dz);
            bool stop = false;
            const GameMaterial* stopping = reinterpret_cast<const GameMaterial*>(r.backMaterial);
            const GameMaterial* passing = reinterpret_cast<const GameMaterial*>(r.frontMaterial);
            // A back material decides first; the front material counts only when there is no back
            // material.
            if (stopping != nullptr) {
                // Worked out before this surface takes its share of the penetration, so the first
                // stopping surface is hit with a ratio of 1 unless a pass-through surface came
                // before it.
                const float damage = GunShot_Damage(p->damageFactor, travelled, double(p->range), p->penetration,
                                                    initial);
                // Level geometry has no object to tell, but still gets the sound, the AI event and
                // an impact below.
                if (r.object != nullptr) {
                    WeaponHitInfo hit{};
                    hit.trace = &r;
                    hit.damage = damage;
                    hit.direction = Vec3{float(end.x - from.x), float(end.y - from.y), float(end.z - from.z)};
                    hit.shooter = call->shooter;
                    hit.weapon = p->weapon;
                    hit.ammo = p->ammo;
                    Task_SendEvent(r.object, WeaponHit_Event, &hit);
                    // Terrain ends the shot whatever penetration is left.
                    if (GunShot_IsTerrain(r.object)) {
                        stop = true;
                    }
                }
                GunShot_ImpactSoundAndEvent(call, stopping, &r, d);
                // May go below zero, and that value is passed on to the effect and the log. Going
                // through needs more than zero left: 1.0 against 0.25 leaves 0.75 and goes on, and
                // a further 0.75 leaves exactly 0 and stops.
                p->penetration -= stopping->penetration;
                // With the table full this surface has already had its damage, sound and AI event;
                // it only lacks an effect and a log entry.
                if (count >= maxImpacts) {
                    stop = true;
                } else {
                    ShotImpact* impact = &impacts[count++];
                    impact->effectType = stopping->effect1Type;
                    impact->effectParameters = stopping->effect1Params;
                    // Copied by value, because the effects are made after the walk, when this
                    // pass's result no longer exists.
                    impact->trace = r;
                    impact->effectDirection = GunShot_Reflect(d, r.normal);
                    impact->penetrationLeft = p->penetration;
                    impact->penetrated = p->penetration > 0.0f ? 1u : 0u;
                    if (!impact->penetrated) {
                        stop = true;
                    }
                    GunShot_Report(call->shooter, impact, stopping, damage);
                }
            } else if (passing != nullptr) {
                // A pass-through surface costs penetration but sends no hit, sound or AI event.
                // The shot needs strictly more than the material takes; otherwise it ends here,
                // with no impact recorded.
                if (count < maxImpacts && p->penetration > passing->penetration) {
                    p->penetration -= passing->penetration;
                    ShotImpact* impact = &impacts[count++];
                    impact->effectType = passing->effect2Type;
                    impact->effectParameters = passing->effect2Params;
                    impact->trace = r;
                    impact->effectDirection = d;
                    impact->penetrationLeft = p->penetration;
                    impact->penetrated = 1;
                    GunShot_Report(call->shooter, impact, passing, -1.0f);
                    if (GunShot_IsTerrain(r.object)) {
                        stop = true;
                    }
                } else {
                    stop = true;
                }
            } else {
                stop = true;
            }
            tracerEnd = r.point;
            if (stop) {
                break;
            }
            // Starting exactly on the surface could make the next trace find the same surface
            // again.
            from = Vec3d{r.point.x + double(d.x) * GUNSHOT_STEP_PAST, r.point.y + double(d.y) * GUNSHOT_STEP_PAST,
                         r.point.z + double(d.z) * GUNSHOT_STEP_PAST};
        }
    }
    // Comes before the test of the graphics option, so switching hit effects off leaves the
    // tracers alone.
    GunShot_Tracer(call, p, p->start, tracerEnd);
    if (count == 0 || !GunShot_GetImpactEffects() || CreateEffect_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        const ShotImpact* impact = &impacts[i];
        // Skips an impact whose material names no effect, or names a type that is not registered
        // or has no handler for the request; the other impacts still get theirs.
        if (impact->effectType == 0 || impact->effectType >= QTASK_MAX_TYPES ||
            !TaskType_IsDefined(impact->effectType) ||
            QTask_GetHandler(CreateEffect_Event, impact->effectType) == nullptr) {
            continue;
        }
        ImpactEffectRequest request{};
        // Points into the local impact table, so the effect's handler must not keep it after it
        // returns.
        request.result = &impact->trace;
        request.parameters = static_cast<const GunShotEffectParameters*>(impact->effectParameters);
        request.direction = impact->effectDirection;
        request.smokeSize = p->weapon != nullptr ? p->weapon->smokeParticleSize * float(GUNSHOT_UNITS_PER_METRE) : 0.0f;
        request.remainingPenetration = impact->penetrationLeft;
        request.penetrated = impact->penetrated;
        TaskType_CallHandler(CreateEffect_Event, impact->effectType, &request);
    }
}

}  // namespace

// Factor 2 at half the range with half the penetration left gives 2 × 0.85 × 0.5 = 0.85. At full
// range 0.7 of the damage remains. A range of zero means no falloff, and an initial penetration of
// zero means no damage.
float GunShot_Damage(float factor, double travelled, double range, float penetration, float initial) {
    const double falloff = range > 0.0 ? 1.0 - GUNSHOT_RANGE_FALLOFF * travelled / range : 1.0;
    const double ratio = initial != 0.0f ? double(penetration) / double(initial) : 0.0;
    return float(double(factor) * falloff * ratio);
}

// The user pointer is handed back as it is with each report, so it must stay valid until another
// observer is set.
void GunShot_SetImpactObserver(GunShotImpactObserver observer, void* user) {
    gunshot_observer = observer;
    gunshot_observerUser = user;
}

/*
GunShotParameters_Create: a task without parent whose values are the tag
items "Damage Factor" and "Penetration Power" under the request's parent,
made with 1.0 where missing.
*/
void GunShotParameters_Create(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    if (request == nullptr) {
        return;
    }
    QTask* task = Task_Create(GunShotParameters_Type, nullptr, nullptr);
    // Stored before the null check, so the requester sees a failed creation as a null result.
    request->result = task;
    if (task == nullptr) {
        return;
    }
    GunShotParameters* params = reinterpret_cast<GunShotParameters*>(task);
    // These values stand when the request has no parent to read tags from.
    params->damageFactor = 1.0f;
    params->penetration = 1.0f;
    if (request->parent != nullptr) {
        params->damageFactor = WeaponTypeParameters_GetTagReal(request->parent, "Damage Factor");
        params->penetration = WeaponTypeParameters_GetTagReal(request->parent, "Penetration Power");
    }
}

/*
GunShot_CreateProjectileHandler: a gun's projectile request becomes a
pending shot of the requesting handler's emitter, along the second column
of the request's frame.
*/
void GunShot_CreateProjectileHandler(QTask*, void* data) {
    const ProjectileRequest* request = static_cast<const ProjectileRequest*>(data);
    if (request == nullptr || request->handler == nullptr || request->position == nullptr ||
        request->orientation == nullptr) {
        return;
    }
    // The handler holds its emitter by reference; if the emitter has gone, the request is dropped
    // without a shot.
    QTask* task = QTaskRef_GetTask(request->handler->shotEmitter);
    if (task == nullptr || !TaskType_IsA(task->type, GunShot_Type)) {
        return;
    }
    const Matrix33& m = *request->orientation;
    // Elements 1, 4 and 7 of the row-ordered matrix; the identity gives (0, 1, 0).
    const Vec3 direction{m.m[1], m.m[4], m.m[7]};
    const Vec3d start{request->position[0], request->position[1], request->position[2]};
    float damage = 1.0f, penetration = 1.0f;
    QTask* params = request->parameters;
    // Parameters of another type are ignored and the shot keeps 1.0 for both values.
    if (params != nullptr && TaskType_IsA(params->type, GunShotParameters_Type)) {
        damage = reinterpret_cast<GunShotParameters*>(params)->damageFactor;
        penetration = reinterpret_cast<GunShotParameters*>(params)->penetration;
    }
    GunShot_AddShot(GunShot_From(task), &start, &direction, request->range, damage, penetration, request->weapon,
                    request->ammo);
}

// Start and direction are copied, but the weapon and ammo are kept as plain pointers and must stay
// valid until the shot has been traced or cleared.
void GunShot_AddShot(GunShot* shot, const Vec3d* start, const Vec3* direction, float rangeMetres, float damageFactor,
                     float penetration, WeaponType* weapon, AmmoType* ammo) {
    shot->requested++;
    if (shot->pendingCount < 0 || shot->pendingCount >= GUNSHOT_MAX_PENDING) {
        return;
    }
    for (GunShotPendingShot& p : shot->slots) {
        if (p.inUse) {
            continue;
        }
        p.inUse = 1;
        p.weapon = weapon;
        p.ammo = ammo;
        p.start = *start;
        p.direction = *direction;
        // 50 m becomes 204800 world units; from here on the range is no longer in metres.
        p.range = float(double(rangeMetres) * GUNSHOT_UNITS_PER_METRE);
        p.damageFactor = damageFactor;
        p.penetration = penetration;
        // The shot keeps its own firing time: two handlers firing in one
        // step are each traced against the time of their own shot.
        const WeaponHandler* handler = GunShot_Owner(shot);
        p.netTime = handler != nullptr ? handler->lastFireNetTime : -1;
        p.flags[0] = p.flags[1] = 0;
        // The queue points into the emitter's own slot array, so the emitter must not be copied or
        // moved while shots are pending.
        shot->pending[shot->pendingCount++] = &p;
        return;
    }
}

/*
GunShot_Run: with its owner gone the shots are dropped; else every human
hears of them first (the list is read again after each, a human may go),
then they are traced. A released emitter goes when nothing is pending.
*/
void GunShot_Run(QTask* task, void*) {
    GunShot* shot = GunShot_From(task);
    if (GunShot_Owner(shot) == nullptr) {
        // Leaves the count at zero, so a released emitter without an owner is still deleted below.
        GunShot_ClearShots(shot);
    } else if (shot->pendingCount > 0) {
        const uint16_t event = Human_GetEvaluateGunShotEvent();
        if (event < QTASK_MAX_EVENTS) {
            // Sent before the trace because tracing empties the queue; a receiver that calls
            // GunShot_FindNearMisses now still finds the shots.
            GunShotEvaluation evaluation{task, shot->owner, shot->second};
            for (int32_t i = 0;; i++) {
                QTaskList* list = Human_GetList();
                if (list == nullptr || i >= list->count) {
                    break;
                }
                Task_SendEvent(list->items[i], event, &evaluation);
            }
        }
        GunShot_Trace(shot);
    }
    // Has to stay last, as the emitter must not be touched once it is deleted.
    if (shot->pendingCount == 0 && shot->deleteWhenDone) {
        Task_Delete(task);
    }
}

/*
GunShot_TraceOneAtItsTime: a shot of a network game is traced against the
humans where they stood when it was fired (the humans' trace answer reads
the stamp); afterwards the stamp is cleared, so that no later trace (a
laser dot, a view test) is judged in the past.
*/
static void GunShot_TraceOneAtItsTime(GunShotCall* call, GunShotPendingShot* p) {
    const bool network = Game_GetMode() == 1;
    if (network) {
        Human_SetLagShotTime(p->netTime);
    }
    GunShot_TraceOne(call, p);
    if (network) {
        Human_SetLagShotTime(-1);
        // Keeps a later shot from taking over an old firing time. Shots still in this queue are
        // unaffected, since each copied its own time when it was added.
        if (call->handler != nullptr) {
            call->handler->lastFireNetTime = -1;
        }
    }
}

void GunShot_Trace(GunShot* shot) {
    GunShotCall call{};
    call.shot = shot;
    call.handler = GunShot_Owner(shot);
    call.world = Game_GetCurrentWorld();
    call.flags = GUNSHOT_TRACE_BITS;
    call.query.answer = 0;
    call.query.excluded[0] = nullptr;
    // The exclusions are the handler's parent and the second task, so that a shot does not strike
    // those it comes from. The first entry stays empty.
    call.query.excluded[1] = call.handler != nullptr ? call.handler->header.parent : nullptr;
    call.query.excluded[2] = QTaskRef_GetTask(shot->second);
    call.query.hitProbability = call.handler != nullptr ? call.handler->accuracy : 1.0f;
    if (call.handler != nullptr) {
        call.user = QTaskRef_GetTask(call.handler->user);
        // Tests the reference, not the task behind it: if the user existed but has gone, the
        // shooter is null and does not fall back to the parent.
        call.shooter = call.handler->user != nullptr ? call.user : call.handler->header.parent;
    }
    const int32_t pendingCount = shot->pendingCount > GUNSHOT_MAX_PENDING ? GUNSHOT_MAX_PENDING : shot->pendingCount;
    for (int32_t i = 0; i < pendingCount; i++) {
        GunShotPendingShot* p = shot->pending[i];
        if (p != nullptr && p->inUse) {
            GunShot_TraceOneAtItsTime(&call, p);
        }
    }
    // Done after the last shot, as the slots are read and their penetration used up during the
    // loop.
    GunShot_ClearShots(shot);
}

/*
GunShot_FindNearMisses: per pending shot, its start, else its end, else the
nearest point of its segment, when that lies within the radius of the point.
*/
int GunShot_FindNearMisses(QTask* gunShot, const Vec3d* point, double radius, GunShotNearMiss* out, int max) {
    if (gunShot == nullptr || point == nullptr || out == nullptr || GunShot_Type >= QTASK_MAX_TYPES ||
        !TaskType_IsA(gunShot->type, GunShot_Type)) {
        return 0;
    }
    GunShot* shot = GunShot_From(gunShot);
    // Squared distances are compared, which saves a square root for each test.
    const double r2 = radius * radius;
    auto within = [&](const Vec3d& q) {
        const double dx = q.x - point->x, dy = q.y - point->y, dz = q.z - point->z;
        return dx * dx + dy * dy + dz * dz <= r2;
    };
    int written = 0;
    const int32_t pendingCount = shot->pendingCount > GUNSHOT_MAX_PENDING ? GUNSHOT_MAX_PENDING : shot->pendingCount;
    for (int32_t i = 0; i < pendingCount && written < max; i++) {
        const GunShotPendingShot* p = shot->pending[i];
        if (p == nullptr) {
            continue;
        }
        const Vec3d D{double(p->direction.x) * p->range, double(p->direction.y) * p->range,
                      double(p->direction.z) * p->range};
        const Vec3d end{p->start.x + D.x, p->start.y + D.y, p->start.z + D.z};
        Vec3d hit;
        // The order decides which point is reported: a start within the radius wins even if a
        // point further along the segment is nearer.
        if (within(p->start)) {
            hit = p->start;
        } else if (within(end)) {
            hit = end;
        } else {
            const double dd = D.x * D.x + D.y * D.y + D.z * D.z;
            // A shot without length has only its start, which has already failed the test. Written
            // this way round, the condition also rejects a value that is not a number.
            if (!(dd > 0.0)) {
                continue;
            }
            // From (0, 0, 0) along D = (1000, 0, 0), the point (250, 30, 0) gives t = 250000 /
            // 1000000 = 0.25, so the nearest point is (250, 0, 0), 30 units away.
            const double t =
                ((point->x - p->start.x) * D.x + (point->y - p->start.y) * D.y + (point->z - p->start.z) * D.z) / dd;
            // Outside 0 to 1 the nearest point of the segment is one of its ends, and both were
            // already too far.
            if (!(t >= 0.0 && t <= 1.0)) {
                continue;
            }
            hit = Vec3d{p->start.x + D.x * t, p->start.y + D.y * t, p->start.z + D.z * t};
            if (!within(hit)) {
                continue;
            }
        }
        // Points at the emitter's slot, so the result holds only until the shots are cleared.
        out[written].shot = p;
        out[written].nearPoint = hit;
        written++;
    }
    return written;
}

GunShot* GunShot_Create(QTask* parent, QTask* owner) {
    QTask* task = Task_Create(GunShot_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    GunShot* shot = GunShot_From(task);
    // The create handler may already have taken a reference to the parent. The owner given here
    // replaces it, and a null owner leaves the emitter without one, so its next run drops its
    // shots.
    if (shot->owner != nullptr) {
        Task_ReleaseRef(shot->owner);
    }
    shot->owner = owner != nullptr ? Task_NewRef(owner) : nullptr;
    return shot;
}

// With shots still queued the deletion is left to GunShot_Run, after they are traced. The caller
// should treat the pointer as gone either way.
void GunShot_Release(GunShot* shot) {
    if (shot->pendingCount == 0) {
        Task_Delete(&shot->header);
    } else {
        shot->deleteWhenDone = 1;
    }
}

uint32_t GunShot_GetOptions(const GunShot* shot) { return shot->options; }
void GunShot_SetOptions(GunShot* shot, uint32_t options) { shot->options = options; }
void GunShot_SetRangeCap(GunShot* shot, float metres) { shot->rangeCap = metres; }

// Replaces the reference held so far; null clears it. The second task is left out of the traces
// and its reference is passed to the humans.
void GunShot_SetSecond(GunShot* shot, QTask* task) {
    if (shot->second != nullptr) {
        Task_ReleaseRef(shot->second);
    }
    shot->second = task != nullptr ? Task_NewRef(task) : nullptr;
}

// Frees the slots by their flag only; the old values stay until a slot is filled again. The tracer
// countdown is not reset, so the interval runs on from one step to the next.
void GunShot_ClearShots(GunShot* shot) {
    for (GunShotPendingShot& p : shot->slots) {
        p.inUse = 0;
    }
    for (GunShotPendingShot*& p : shot->pending) {
        p = nullptr;
    }
    shot->pendingCount = 0;
}

void GunShot_SetMaxImpacts(GunShot* shot, int32_t count) {
    // Only the upper end is limited here; GunShot_TraceOne treats a negative count as 0. With 0,
    // the first stopping surface still takes its damage and then ends the shot.
    shot->maxImpacts = count > GUNSHOT_MAX_IMPACTS ? GUNSHOT_MAX_IMPACTS : count;
}

// The player's bullet-hit-effects graphics option as last applied (an
// options page being edited has no effect until it is applied).
int GunShot_GetImpactEffects() { return GfxOptions_GetBulletHitEffects(); }

// Changes the one shared option, not a single emitter; it is read again for each shot that has
// impacts.
void GunShot_SetImpactEffects(int on) { GfxOptions_SetBulletHitEffectsSwitch(on); }

uint16_t GunShot_GetTypeID() { return GunShot_Type; }

/*
GunShot_Register: the emitter (saved never, not pooled) and the parameter
type of bullet guns, and TASKTYPE_GUNSHOT.
*/
void GunShot_Register() {
    // The base types and the weapon events used below must already be registered, as their ids are
    // read here.
    GunShot_Type = TaskType_Create(0, sizeof(GunShot), "GunShot", QTask_GetTypeID());
    TaskType_SetAllowSaveNone(GunShot_Type);
    TaskType_SetHandlerNoArg(GunShot_Type, QTASK_EVENT_CREATE, GunShot_CreateHandler);
    TaskType_SetHandlerNoArg(GunShot_Type, QTASK_EVENT_RUN, GunShot_Run);
    TaskType_SetHandlerNoArg(GunShot_Type, QTASK_EVENT_DELETE, GunShot_DeleteHandler);
    TaskType_SetHandlerNoArg(GunShot_Type, QTASK_EVENT_ENTER, GunShot_EnterHandler);
    // Both types answer this event with the same function, so parameters can be requested through
    // either id.
    TaskType_SetHandler(GunShot_Type, WeaponTypeCreateParameters_Event, GunShotParameters_Create);
    TaskType_SetHandler(GunShot_Type, WeaponCreateProjectile_Event, GunShot_CreateProjectileHandler);
    GunShotParameters_Type =
        TaskType_Create(0, sizeof(GunShotParameters), "GunShotParameters", WeaponTypeParameters_Type);
    TaskType_SetHandler(GunShotParameters_Type, WeaponTypeCreateParameters_Event, GunShotParameters_Create);
    Script_RegisterIntConstant("TASKTYPE_GUNSHOT", GunShot_Type);
}

void GunShot_DeleteType() {
    // Removed first, so that scripts cannot look up the id of a type that is being deleted.
    Script_RemoveSymbol("TASKTYPE_GUNSHOT");
    TaskType_DeleteAndClear(&GunShot_Type);
}

void GunShotParameters_DeleteType() { TaskType_DeleteAndClear(&GunShotParameters_Type); }
