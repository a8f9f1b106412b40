// Missile: a flying rocket, guided missile or dropped bomb (see missile.h).
#include "vehicles/missile.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/input.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/game.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "render/particle2d.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "vehicles/carblocks.h"
#include "vehicles/vehicleparts.h"
#include "weapons/explosion.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/weaponhandler.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/physicsobjtype.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

// Flies self-propelled projectiles from launch to blast. A weapon's launch event or a direct call
// ends in Missile_Create, which binds the model to the physics type of the same name, copies its
// surfaces, fills the fuel, starts trail and sound and picks the aim point. The run handler then
// steers, moves, smokes and tests for contact in that order, and a touch spawns an explosion
// before the missile deletes itself. Trails are separate tasks that outlive their missile, so a
// module-wide list keeps refs to them for Missile_DeleteAll. Missile_Register must run after the
// vehicle type exists, and Missile_Unregister undoes it.
uint16_t MissileParameters_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t MISSILE_PARAM_FLAGS = 7;
// World distances are in units of 1/4096 m, so 12288 below is 3 m and 122880 is 30 m.
constexpr float MISSILE_UNITS_PER_METRE = 4096.0f;
constexpr float MISSILE_STEPS_PER_SECOND = 30.0f;
// Gravity in world units per step squared: 9.8 m/s² * 4096 / (30 * 30) = 44.6009. Thrust is scaled
// by the same constant, so both are in the same units.
constexpr float MISSILE_GRAVITY = 44.600887f;
constexpr float MISSILE_LINEAR_DAMPING = 0.95f;
constexpr float MISSILE_ANGULAR_DAMPING = 0.92f;
constexpr float MISSILE_AIR_SCALE = 0.000327f;
// 4096 units per metre / 30 steps per second = 136.533, so 100 m/s becomes about 13653 units a
// step.
constexpr float MISSILE_SPEED_FACTOR = 136.53334f;   // m/s to world units a step
constexpr double MISSILE_DIRECT_AHEAD = 4096000.0;   // 1 km
constexpr double MISSILE_DEFAULT_AHEAD = 40960000.0; // 10 km
constexpr double MISSILE_LAUNCHLINE_LEAD = 12288.0;
constexpr double MISSILE_ANTITANK_FAR = 122880.0;    // 30 m
constexpr double MISSILE_ANTITANK_CLIMB = 102400.0;  // 25 m
constexpr double MISSILE_CONTACT_TRACE = 12288.0;    // 3 m
constexpr double MISSILE_WORLD_TRACE = 4096000.0;    // 1000 m
constexpr float MISSILE_DEG_TO_RAD = 3.14159265358979f / 180.0f;
constexpr int MISSILE_KEY_UP = 0xC8;
constexpr int MISSILE_KEY_DOWN = 0xD0;
constexpr int MISSILE_KEY_LEFT = 0xCB;
constexpr int MISSILE_KEY_RIGHT = 0xCD;
constexpr const char* MISSILE_DEFAULT_MODEL = "110_02_1";

ParamList* missile_params;
RandomState missile_random;
// Owns one ref per trail, separate from the ref the missile itself holds. Entries stay after their
// trail is gone, until the next trail is listed or Missile_DeleteAll runs.
std::vector<QTaskRef*> missile_smokeList;
MissileStats missile_stats;

QTask* Missile_Task(Missile* m) { return &m->vehicle.physics.rigid.model.base.obj.task; }
ModelObj& Missile_Model(Missile* m) { return m->vehicle.physics.rigid.model; }

// Gives up the ref and leaves its task alive. Clearing the pointer makes a second call harmless,
// which matters because a trail may be ended in flight and again on deletion.
void Missile_DropRef(QTaskRef** ref) {
    if (*ref != nullptr) Task_ReleaseRef(*ref);
    *ref = nullptr;
}

// Also deletes the task the ref leads to, so it is for things the missile owns, such as its flight
// sound. The task may already be gone; then just the ref is released.
void Missile_DeleteRef(QTaskRef** ref) {
    if (*ref == nullptr) return;
    if (QTask* task = QTaskRef_GetTask(*ref)) Task_Delete(task);
    Task_ReleaseRef(*ref);
    *ref = nullptr;
}

float Missile_Fraction() { return float(Random_Fraction(&missile_random)); }

// Bounding radius for filing the missile in the cube world. The largest axis of the scale is taken
// so that a model stretched along one axis is still enclosed; scale 1, 2, 1 with a model radius of
// 500 gives 1000. Before a model is set the model radius counts as 1.
float Missile_Radius(Missile* m) {
    ModelObj& model = Missile_Model(m);
    const float scale = std::fmax(model.scale.x, std::fmax(model.scale.y, model.scale.z));
    return scale * (model.model != nullptr ? VirModel_GetRadius(model.model) : 1.0f);
}

const MissilePhysicsBlock* Missile_BlockOf(Missile* m) { return Missile_GetBlock(m->vehicle.physics.type); }

// Where fired missiles and their trails live: under the level's moving
// objects, which run every step (the level's Static part runs none of its
// children, so a missile there would hang in the air and its puffs would
// never age); the level itself when it has no Dynamic part.
QTask* Missile_FlightParent() {
    QTask* dynamic = Dynamic_GetCurrent();
    return dynamic != nullptr ? dynamic : Level_GetCurrent();
}

// The smoke list: gone trails are dropped before a new one is added.
void Missile_ListSmoke(QTaskRef* ref) {
    std::vector<QTaskRef*> kept;
    kept.reserve(missile_smokeList.size() + 32);
    for (QTaskRef* r : missile_smokeList) {
        if (QTaskRef_GetTask(r) != nullptr) {
            kept.push_back(r);
        } else {
            Task_ReleaseRef(r);
        }
    }
    missile_smokeList.swap(kept);
    missile_smokeList.push_back(ref);
}

// Creates the empty trail system for a new missile. When the type has no smoke, or world or sprite
// is missing, m->smoke stays null and the missile flies on without a trail.
void Missile_StartSmoke(Missile* m, const MissilePhysicsBlock* block) {
    m->puffSize[0] = m->puffSize[1] = m->puffSize[2] = 0.1f;
    m->smokeCounter = 0.0f;
    if (block->smokeKind == MISSILE_SMOKE_NONE) return;
    CubeWorld* world = Game_GetCurrentWorld();
    const Sprite* sprite = Precache_FindSprite(block->smokeSprite);
    if (world == nullptr || sprite == nullptr) return;
    // A start size of 0 would make the growth infinite: such a trail keeps its size.
    const float lifeSteps = block->smokeLifetime * MISSILE_STEPS_PER_SECOND;
    // Growth is a share of the start size per step. From 0.5 m to 2 m over 2 seconds it is (4 - 1)
    // / 60 = 0.05 a step.
    const float growth = block->smokeStartSize > 0.0f && lifeSteps > 0.0f
                             ? ((block->smokeEndSize / block->smokeStartSize) - 1.0f) / lifeSteps
                             : 0.0f;
    const Vec3 drift{0.0f, 0.0f, 0.021777777f};
    const float colour[3] = {12.7f, 12.7f, 12.7f};
    Particle2DSystem* system =
        Particle2D_Create(Missile_FlightParent(), world, sprite, &drift, colour, block->smokeStartSize,
                          block->smokeStartSize, 2048000.0f, 0x1080000, 1, growth, 0.0f, 2000, nullptr);
    if (system == nullptr) return;
    // The trail stays while the missile may still emit into it (its first
    // puffs may come a few steps after launch); Missile_EndSmoke lets it go.
    Particle2D_SetDeleteWhenEmpty(system, 0);
    QTask* task = &system->base.obj.task;
    // Two refs are made on purpose: the missile drops its own when it stops smoking, while the
    // list's ref still finds the fading trail afterwards.
    m->smoke = Task_NewRef(task);
    Missile_ListSmoke(Task_NewRef(task));
}

// Lays one step's puffs into the trail. It must run after Missile_FlightStep, since it measures
// the step's travel from lastPosition to the present position.
void Missile_EmitSmoke(Missile* m, const MissilePhysicsBlock* block) {
    m->smokeCounter += 1.0f;
    // The counter rises by 1 a step, so the interval is in steps: 3 emits on each third step, and
    // 1 or less on each step.
    if (m->smokeCounter < block->smokeInterval) return;
    m->smokeCounter = 0.0f;
    QTask* task = QTaskRef_GetTask(m->smoke);
    if (task == nullptr) return;
    Particle2DSystem* system = reinterpret_cast<Particle2DSystem*>(task);
    ModelObj& model = Missile_Model(m);
    // The puffs lie along the step's travel, ending at the emission point.
    Vec3d end = model.base.obj.position;
    const int32_t setting = VirModel_GetSmokeEmissionSetting(model.model);
    // Setting 0 emits at the missile's origin, 1 at magic vertex 0 and other values at magic
    // vertex 1.
    if (setting != 0) Obj_GetMagicVertexWorld(&end, Missile_Task(m), setting == 1 ? 0 : 1);
    const Vec3d& p = model.base.obj.position;
    // The travel is subtracted from the emission point, not from the origin, so the line keeps the
    // nozzle's offset from the missile's centre.
    const Vec3d start{end.x - (p.x - m->lastPosition.x), end.y - (p.y - m->lastPosition.y),
                      end.z - (p.z - m->lastPosition.z)};
    const float speed = m->vehicle.physics.body.speed;
    // One puff per start size of travel closes the gaps at high speed: 1000 units a step with a
    // size of 250 gives 4 puffs. The limits of 1 and 2000 keep a slow missile smoking and bound
    // the work of a fast one.
    int32_t puffs = block->smokeStartSize > 0.0f ? int32_t(speed / block->smokeStartSize) : 1;
    if (puffs < 1) puffs = 1;
    if (puffs > 2000) puffs = 2000;
    const float scale = 0.15f + 0.3f * Missile_Fraction();
    const Vec3 still{0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < puffs; i++) {
        // t runs from 0 up to but not including 1: with 4 puffs it is 0, 0.25, 0.5 and 0.75. The
        // end point is left to the next step, whose line starts there, so no spot gets two puffs.
        const double t = double(i) / double(puffs);
        const Vec3d at{start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t,
                       start.z + (end.z - start.z) * t};
        // The varied life keeps puffs laid together from vanishing together. With a lifetime of 2
        // seconds and a fraction from 0 to 1 it lies between 36 and 54 steps.
        const float life = block->smokeLifetime * MISSILE_STEPS_PER_SECOND * (0.6f + 0.3f * Missile_Fraction());
        const float turn = (Missile_Fraction() * 2.0f - 1.0f) * 0.0188f;
        // A null return ends this step's puffs; the next emission tries again.
        if (Particle2D_AddParticle(&still, system, &at, 1.0f, turn, 0.0f, scale, 0, life) == nullptr) break;
    }
}

// The missile emits no more: its trail fades and goes once its last puff has died.
void Missile_EndSmoke(Missile* m) {
    if (QTask* task = QTaskRef_GetTask(m->smoke)) {
        Particle2D_SetDeleteWhenEmpty(reinterpret_cast<Particle2DSystem*>(task), 1);
    }
    Missile_DropRef(&m->smoke);
}

// Body coordinates of a world point relative to the missile.
Vec3 Missile_ToBody(Missile* m, const Vec3d& point) {
    ModelObj& model = Missile_Model(m);
    const Vec3d& p = model.base.obj.position;
    const Vec3 d{float(point.x - p.x), float(point.y - p.y), float(point.z - p.z)};
    const float* r = model.orientation.m;
    return {r[0] * d.x + r[3] * d.y + r[6] * d.z, r[1] * d.x + r[4] * d.y + r[7] * d.z,
            r[2] * d.x + r[5] * d.y + r[8] * d.z};
}

float Missile_Clamp(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// Sets pitch and yaw targets; Missile_FlightStep smooths them into the real controls. A point as
// far to the side as ahead gives atan2(1, 1) = 0.785. Beyond 1 radian, about 57 degrees, control
// is full, which includes points behind the missile.
void Missile_SteerTowards(Missile* m, const Vec3d& point) {
    const Vec3 b = Missile_ToBody(m, point);
    // Pitch up (about body x) towards a point above, yaw (about body z)
    // towards a point at the side; both in radians, clamped to full control.
    m->vehicle.controlTargets[0] = Missile_Clamp(std::atan2(b.z, b.y));
    m->vehicle.controlTargets[2] = Missile_Clamp(std::atan2(b.x, b.y));
}

// Writes just the control targets for this step, so it must run before Missile_FlightStep, and
// after the run handler has refreshed m->target from a moving target.
void Missile_Guide(Missile* m, int32_t type) {
    ModelObj& model = Missile_Model(m);
    const Vec3d& p = model.base.obj.position;
    Vehicle& v = m->vehicle;
    switch (type) {
        case MISSILE_TYPE_MISSILE_DIRECT:
            // Flies straight along the launch direction; m->target is not used for steering here.
            v.controlTargets[0] = v.controlTargets[2] = 0.0f;
            break;
        case MISSILE_TYPE_HIND_HELICOPTER: {
            const Vec3d d{p.x - m->target.x, p.y - m->target.y, p.z - m->target.z};
            const double s = d.x * m->launchOffset.x + d.y * m->launchOffset.y + d.z * m->launchOffset.z;
            const Vec3d w{s * d.x, s * d.y, s * d.z};
            const double len = Vec3d_Length(w);
            if (!(len > 0.0) || !std::isfinite(len)) {
                // On the launch line's foot (or without a line): no steering.
                v.controlTargets[0] = v.controlTargets[2] = 0.0f;
                break;
            }
            const double k = MISSILE_LAUNCHLINE_LEAD / len;
            Missile_SteerTowards(m, Vec3d{w.x + w.x * k, w.y + w.y * k, w.z + w.z * k});
            break;
        }
        case MISSILE_TYPE_MISSILE_ANTITANK: {
            const double dx = m->target.x - p.x, dy = m->target.y - p.y;
            // The distance is horizontal, so height does not count. Farther than 30 m the missile
            // heads for a point 25 m above the target; closer in it takes the ballistic aim below
            // and comes down on the target.
            if (std::sqrt(dx * dx + dy * dy) > MISSILE_ANTITANK_FAR) {
                Missile_SteerTowards(m, Vec3d{m->target.x, m->target.y, m->target.z + MISSILE_ANTITANK_CLIMB});
                break;
            }
            [[fallthrough]];
        }
        case MISSILE_TYPE_MISSILE_BALLISTIC: {
            // Aiming high by an eighth of the distance makes up for the drop on the way, and the
            // extra shrinks to nothing on arrival. At 40 m the aim point is 5 m above the target,
            // at 8 m it is 1 m.
            const double rise = Vec3d_Distance(m->target, p) / 8.0;
            Missile_SteerTowards(m, Vec3d{m->target.x, m->target.y, m->target.z + rise});
            break;
        }
        case MISSILE_TYPE_MISSILE_KEYBOARD: {
            const KeyboardState* k = Keyboard_Get();
            const uint8_t* keys = k != nullptr ? k->current : nullptr;
            // A missing keyboard reads as no key held, which lets the controls centre themselves.
            // Opposite keys held together cancel to 0.
            auto held = [keys](int code) { return keys != nullptr && keys[code] != 0 ? 1.0f : 0.0f; };
            v.controlTargets[2] = held(MISSILE_KEY_RIGHT) - held(MISSILE_KEY_LEFT);
            // Positive pitch raises the nose, as in Missile_SteerTowards, so the down key climbs
            // and the up key dives.
            v.controlTargets[0] = held(MISSILE_KEY_DOWN) - held(MISSILE_KEY_UP);
            break;
        }
        default:
            break;  // a bomb is not steered
    }
}

// The collision query of the missile's traces: everything but itself, its
// launcher and the second task given at launch.
WeaponCollisionRecord Missile_Query(Missile* m) {
    WeaponCollisionRecord query{};
    query.answer = 1;
    query.excluded[0] = Missile_Task(m);
    query.excluded[1] = QTaskRef_GetTask(m->launcher);
    query.excluded[2] = QTaskRef_GetTask(m->second);
    query.hitProbability = 1.0f;
    return query;
}

// Moves the missile by one step: thrust, controls, turning, forces, integration, then the parts.
// Forces have to be added before PhysicsObj_Step or PhysicsObj_Integrate so that they count in
// this step.
void Missile_FlightStep(Missile* m, const MissilePhysicsBlock* block) {
    Vehicle& v = m->vehicle;
    PhysicsObj& body = v.physics;
    ModelObj& model = Missile_Model(m);
    const float* c = block->vehicle.coefficients;
    // Thrust.
    const float rate = v.vRealThrust >= 0.7f ? c[8] : c[9];
    const float gap = v.vIdealThrust - v.vRealThrust;
    v.vRealThrust += gap > rate ? rate : (gap < -rate ? -rate : gap);
    if (v.vRealThrust < 0.001f) v.vRealThrust = 0.0f;
    // Controls.
    const float smoothing[3] = {c[2], c[4], c[6]};
    for (int i = 0; i < 3; i++) {
        // A low-pass filter on the control: the larger the coefficient, the slower the response.
        // With 0.9 and a target of 1, a control at rest goes to 0.1 and then 0.19.
        v.controls[i] = smoothing[i] * v.controls[i] + (1.0f - smoothing[i]) * v.controlTargets[i];
    }
    if (v.controls[0] != 0.0f || v.controls[1] != 0.0f || v.controls[2] != 0.0f) {
        Matrix33 turn, out;
        // c[1] and c[5] are the degrees turned in a step at full pitch and full yaw. The turn is
        // the right-hand factor, which makes it a rotation about the missile's own axes and not
        // the world's.
        Matrix_SetRotationX(&turn, v.controls[0] * c[1] * MISSILE_DEG_TO_RAD);
        Matrix_Multiply(model.orientation, turn, &out);
        // A positive yaw control turns towards body +x.
        Matrix_SetRotationZ(&turn, -v.controls[2] * c[5] * MISSILE_DEG_TO_RAD);
        Matrix_Multiply(out, turn, &model.orientation);
    }
    // Burnt out: tumble.
    if (m->fuel <= 0.0f) {
        const float a = Missile_Fraction();
        const float b = Missile_Fraction();
        Matrix33 turn, out;
        // Small random turns of a few hundredths of a radian. The second and third angles share
        // one draw, so they always differ by 0.04.
        Matrix_FromAngles(&turn, (0.5f - a) * 0.1f, (0.7f - b) * 0.1f, (0.3f - b) * 0.1f);
        Matrix_Multiply(model.orientation, turn, &out);
        model.orientation = out;
    } else if (v.vRealThrust != 0.0f) {
        // The body's forces are given in its own frame: forward is its y axis.
        const Vec3 force{0.0f, v.vRealThrust * c[7] * MISSILE_GRAVITY, 0.0f};
        const Vec3 centre{0.0f, 0.0f, 0.0f};
        PhysicsBody_AddForce(&body.body, &force, &centre);
    }
    // Taken off after the thrust, so a step that begins with any fuel left still gets the full
    // push. Burn time 6 at a rate of 1 a second lasts 6 * 30 = 180 steps.
    m->fuel -= block->burnRate;
    if (m->fuel < 0.0f) m->fuel = 0.0f;

    // Must be stored before the integration, because Missile_EmitSmoke derives the step's travel
    // from it.
    m->lastPosition = model.base.obj.position;
    if (!PhysicsObj_IsAtRest(&body)) {
        if (m->surfaceCount > 0) {
            // The fixed array is large enough because Missile_CopySurfaces limits surfaceCount to
            // VEHICLE_MAX_SURFACES.
            PhysicsSurface records[VEHICLE_MAX_SURFACES];
            for (int i = 0; i < m->surfaceCount; i++) {
                const VehicleSurface& s = m->surfaces[i];
                records[i] = PhysicsSurface{s.coefficient, s.direction, s.point};
            }
            // For a body moving through still air the wind is its own velocity reversed.
            const Vec3 wind{-body.body.velocity.x, -body.body.velocity.y, -body.body.velocity.z};
            PhysicsBody_AddSurfaceForces(&body.body, &wind, &model.orientation, records, m->surfaceCount,
                                         MISSILE_AIR_SCALE);
        }
        CubeWorld* world = model.world;
        if (world != nullptr) {
            // The query keeps the missile from colliding with its launcher and the second task,
            // which it would otherwise touch on leaving the muzzle.
            WeaponCollisionRecord query = Missile_Query(m);
            PhysicsObj_Step(&body, MISSILE_GRAVITY, MISSILE_LINEAR_DAMPING, MISSILE_ANGULAR_DAMPING, world,
                            ObjMsg_GetWeaponCollisionEvaluateEvent(), &query);
        } else {
            PhysicsObj_Integrate(&body, MISSILE_GRAVITY, MISSILE_LINEAR_DAMPING, MISSILE_ANGULAR_DAMPING);
        }
        // Left alone for a body at rest, so there the value is the 0 the run handler put in before
        // the step.
        m->touched = body.touchingCount > 0 ? 1 : 0;
    }
    if (QTask* parts = Vehicle_GetPartContainer(&v)) {
        if (UpdateMagicObj_Event < QTASK_MAX_EVENTS) {
            // Sent after the move, so the parts are placed by this step's position and orientation
            // and do not trail one step behind.
            MagicObjUpdateMessage message{&model.base.obj.position, &model.orientation, Missile_Task(m)};
            Task_SendEventToChildren(parts, UpdateMagicObj_Event, &message);
        }
    }
}

// Looks straight down in the world, whatever the missile's attitude. The result is zeroed first,
// so it is defined even without a world, where the answer is 0.
int Missile_TraceDown(Missile* m, double depth, TraceResult* result) {
    ModelObj& model = Missile_Model(m);
    std::memset(result, 0, sizeof(*result));
    if (model.world == nullptr) return 0;
    const Vec3d start = model.base.obj.position;
    const Vec3d end{start.x, start.y, start.z - depth};
    WeaponCollisionRecord query = Missile_Query(m);
    World_TraceLinesEx(model.world, &start, &end, result, 1, ObjMsg_GetWeaponCollisionEvaluateEvent(), &query,
                       0xFFFFFFFFu, 1);
    return result->hit ? 1 : 0;
}

// Spawns the blast at the missile's position and counts it. It must come before the missile is
// deleted, as it still needs the launcher ref, the owner and the model.
void Missile_Explode(Missile* m, const MissilePhysicsBlock* block) {
    TraceResult under;
    // Ground within 3 m below is passed on as the blast's surface; higher up the surface is null.
    const int hit = Missile_TraceDown(m, MISSILE_CONTACT_TRACE, &under);
    ExplosionRequest r{};
    r.centre = Missile_Model(m).base.obj.position;
    r.detonations = 1;
    r.delay = 1;
    // A ballistic rocket has a weak, wide blast of 0.6 damage over 10 m. The other types do 5.0
    // within a radius of 2 m and a falloff of 3 m.
    if (block->missileType == MISSILE_TYPE_MISSILE_BALLISTIC) {
        r.damage = 0.6f;
        r.radius = 40960.0f;
        r.falloff = 40960.0f;
    } else {
        r.damage = 5.0f;
        r.radius = 8192.0f;
        r.falloff = 12288.0f;
    }
    r.surface = hit ? &under : nullptr;
    r.scorchSize = 6144.0f;
    r.fragments = 10;
    r.fireballs = 5;
    r.fragmentModel = "1009_01_1";
    r.sound = "explo_03_l";
    r.aiEvent = 20;
    r.aiFlags = 0x402;
    r.aiRange = 307200.0f;
    r.extraWord = m->owner;
    r.owner = QTaskRef_GetTask(m->launcher);
    r.falloffKind = 1;
    Explosion_Spawn(&r);
    missile_stats.explosions++;
    missile_stats.lastExplosion = r.centre;
    missile_stats.lastDamage = r.damage;
    missile_stats.lastRadius = r.radius;
    missile_stats.lastFalloff = r.falloff;
}

// The per-step handler. After each Task_Delete it must not touch the missile again, hence the
// returns.
void Missile_OnRun(QTask* task, void*) {
    Missile* m = reinterpret_cast<Missile*>(task);
    const MissilePhysicsBlock* block = Missile_BlockOf(m);
    if (block == nullptr) {
        // Without its block a missile cannot fly.
        PC_Warning("Missile: \"%s\" has no missile physics type; removed\n", m->vehicle.physics.modelName);
        Task_Delete(task);
        return;
    }
    // A living target is followed by copying its position each step. When it is gone, or is not a
    // QObj, the last known point stays as the aim.
    if (QTask* target = QTaskRef_GetTask(m->targetTask)) {
        if (TaskType_IsA(target->type, QObj_GetTypeID())) m->target = reinterpret_cast<QObj*>(target)->position;
    }
    Missile_Guide(m, block->missileType);
    // Cleared here because Missile_FlightStep does not write it for a body at rest; an old value
    // would set off the blast.
    m->touched = 0;
    Missile_FlightStep(m, block);
    // Checked after the fuel was reduced, so the trail ends in the very step the fuel reaches 0.
    if (m->fuel > 0.0f && block->smokeKind != MISSILE_SMOKE_NONE) {
        Missile_EmitSmoke(m, block);
    } else if (m->smoke != nullptr) {
        Missile_EndSmoke(m);
    }
    if (QTask* sound = QTaskRef_GetTask(m->sound)) SoundDef_SetPosition(sound, &Missile_Model(m).base.obj.position);
    if (QTask* parts = Vehicle_GetPartContainer(&m->vehicle)) Task_SendEvent(parts, QTASK_EVENT_RUN, nullptr);
    Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
    if (m->touched) {
        Missile_Explode(m, block);
        Task_Delete(task);
        return;
    }
    // Once in 32 steps, about once a second, a missile with nothing within 1000 m below it counts
    // as having left the world and is deleted. One without a world fails the same test.
    if ((Flow_GetStepCount() & 31) == 0) {
        TraceResult below;
        if (!Missile_TraceDown(m, MISSILE_WORLD_TRACE, &below)) {
            missile_stats.leftWorld++;
            Task_Delete(task);
        }
    }
}

// Puts the missile into a state that can be deleted at any moment: refs null, no model, no
// surfaces. Missile_Create relies on this when it deletes a missile whose model is refused.
void Missile_OnCreate(QTask* task, void*) {
    Missile* m = reinterpret_cast<Missile*>(task);
    ModelObj& model = Missile_Model(m);
    RigidObj_Reset(&m->vehicle.physics.rigid, Game_GetCurrentWorld());
    const Vec3d origin{0.0, 0.0, 0.0};
    // Filed at the origin with a provisional radius, since no model is set yet; the later
    // CubeWorld_Move gives the real place and radius.
    if (model.world != nullptr) CubeWorld_Insert(&model.base, &origin, model.world, Missile_Radius(m));
    m->vehicle.physics.modelName[0] = '\0';
    Vehicle_InitBase(&m->vehicle);
    m->target = origin;
    m->launchOffset = origin;
    m->lastPosition = origin;
    m->launcher = m->second = m->targetTask = m->smoke = m->sound = nullptr;
    m->fuel = 0.0f;
    m->smokeCounter = 0.0f;
    m->puffSize[0] = m->puffSize[1] = m->puffSize[2] = 0.0f;
    m->owner = 0;
    m->surfaceCount = 0;
    m->touched = 0;
    m->vehicle.physics.collisionDetection = 1;
    m->vehicle.physics.startPosition = origin;
    Matrix_SetIdentity(&m->vehicle.physics.startOrientation);
    Matrix_SetIdentity(&model.orientation);
}

// Launcher, second task and target are not the missile's own, so their refs are just dropped. The
// sound is deleted with the missile, while the trail is left to fade.
void Missile_OnDelete(QTask* task, void*) {
    Missile* m = reinterpret_cast<Missile*>(task);
    Vehicle_DeleteParts(&m->vehicle);
    m->vehicle.physics.type = nullptr;
    PhysicsBody_FreeForces(&m->vehicle.physics.body);
    Missile_EndSmoke(m);
    Missile_DropRef(&m->launcher);
    Missile_DropRef(&m->second);
    Missile_DropRef(&m->targetTask);
    Missile_DeleteRef(&m->sound);
    ModelObj& model = Missile_Model(m);
    // A missile that is not filed in the world must not be removed from it, hence the check.
    if (model.world != nullptr && DynCubeObj_IsFiled(&model.base)) CubeWorld_Remove(model.world, &model.base);
}

// The type's surface records, with records 3 and 4 the mirrored fins 1 and 2.
void Missile_CopySurfaces(Missile* m, const MissilePhysicsBlock* block) {
    int n = block->vehicle.surfaceCount;
    if (n < 0) n = 0;
    if (n > VEHICLE_MAX_SURFACES) n = VEHICLE_MAX_SURFACES;
    for (int i = 0; i < n; i++) m->surfaces[i] = block->vehicle.surfaces[i];
    // With four or more records, 3 and 4 are overwritten by 1 and 2 with point.y negated, whatever
    // the type gave for them. Records from the fifth on stay as given, and fewer than four are
    // copied unchanged.
    if (n >= 4) {
        for (int i = 0; i < 2; i++) {
            m->surfaces[2 + i] = block->vehicle.surfaces[i];
            m->surfaces[2 + i].point.y = -block->vehicle.surfaces[i].point.y;
        }
    }
    m->surfaceCount = n;
}

// Model and type applied; 0 when either is missing.
int Missile_ApplyModel(Missile* m, const char* name) {
    PhysicsObj& body = m->vehicle.physics;
    VirModel* model = name[0] != '\0' ? MTP_GetVirModel(name) : nullptr;
    if (model == nullptr) return 0;
    RigidObj_SetModel(model, &body.rigid);
    PhysicsObjType* type = PhysicsObjType_Find(name);
    if (type == nullptr || Missile_GetBlock(type) == nullptr) return 0;
    PhysicsObj_SetType(&body, type);
    Missile_CopySurfaces(m, Missile_GetBlock(type));
    return 1;
}

// The part container made again for the model now set; the body and the controls stay.
void Missile_RebuildParts(Missile* m) {
    Vehicle_DeleteParts(&m->vehicle);
    ModelObj* model = &Missile_Model(m);
    QTask* self = Missile_Task(m);
    // The old container has to go first, or the new model would be left with the parts of the
    // previous one.
    if (model->magicContainer != nullptr) {
        Task_Delete(model->magicContainer);
        model->magicContainer = nullptr;
    }
    model->magicContainer = MagicObjContainer_Create(nullptr, self);
    const int flag = RigidObj_GetLodIndex(self) == -1 ? 1 : 0;
    ModelObj_CreateMagicObjs(model, model->magicContainer, self, flag, DynCubeObj_IsFiled(&model->base) ? 1 : 0);
}

// Applies edited parameters. Position is edited in startPosition and copied to the live object,
// while orientation is edited live and copied to startOrientation, so the two copies run in
// opposite directions.
void Missile_OnUpdateInternalData(QTask* task, void*) {
    Missile* m = reinterpret_cast<Missile*>(task);
    PhysicsObj& body = m->vehicle.physics;
    ModelObj& model = Missile_Model(m);
    body.startOrientation = model.orientation;
    body.modelName[sizeof(body.modelName) - 1] = '\0';
    if (!Missile_ApplyModel(m, body.modelName)) {
        // Marks a name for which no model exists. A second character of * means the name is
        // already marked, and the test keeps it from being wrapped again.
        if (body.modelName[0] != '\0' && body.modelName[1] != '*' && MTP_GetVirModel(body.modelName) == nullptr) {
            char old[sizeof(body.modelName)];
            std::memcpy(old, body.modelName, sizeof(old));
            // At most 9 characters of the name are kept: 3 + 9 + 3 = 15, and the terminator makes
            // 16.
            std::snprintf(body.modelName, sizeof(body.modelName), "** %.9s **", old);
        }
        // Without a type Missile_BlockOf returns null, and the next run step warns and removes the
        // missile.
        body.type = nullptr;
    }
    m->vehicle.vIdealThrust = m->vehicle.vRealThrust = m->vehicle.originalThrust;
    model.base.obj.position = body.startPosition;
    if (model.world != nullptr) CubeWorld_Move(&body.startPosition, &model.base, model.world, Missile_Radius(m));
    Missile_RebuildParts(m);
}

// Missiles do not carry on after loading. The trail is deleted at once, and because its ref is
// then null, the delete handler has none left to fade out.
void Missile_OnDeSerializeDone(QTask* task, void*) {
    Missile* m = reinterpret_cast<Missile*>(task);
    Missile_DeleteRef(&m->smoke);
    Task_Delete(task);
}

void Missile_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = missile_params; }

void Missile_ParseBlock(QTask*, void* data) {
    PhysicsObjTypeParseRecord* parse = static_cast<PhysicsObjTypeParseRecord*>(data);
    if (parse == nullptr || parse->block == nullptr) return;
    VehicleValueSource source;
    VehicleValues_Open(&source, parse->args, parse->first);
    // The block is cast to MissilePhysicsBlock, so it must have the size Missile_BlockSize
    // reports. A short or malformed list is passed back through refused.
    if (!Missile_ReadPhysicsParameters(&source, static_cast<MissilePhysicsBlock*>(parse->block))) parse->refused = 1;
}

void Missile_BlockSize(QTask*, void* data) {
    if (int32_t* size = static_cast<int32_t*>(data)) *size = int32_t(sizeof(MissilePhysicsBlock));
}

// Answers a weapon type's request for its parameter task. The result is nulled first, so each
// early return reads as no parameters.
void MissileParameters_Create(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    if (request == nullptr) return;
    request->result = nullptr;
    if (MissileParameters_Type == QTASK_TYPE_UNDEFINED) return;
    QTask* task = Task_Create(MissileParameters_Type, nullptr, nullptr);
    request->result = task;
    if (task == nullptr) return;
    MissileParameters* p = reinterpret_cast<MissileParameters*>(task);
    p->words[0] = p->words[1] = 0;
    const char* name = MISSILE_DEFAULT_MODEL;
    // The weapon type's own tag chooses the model; without a parent or a tag value the default
    // model is used. A name too long for the field is cut off.
    if (request->parent != nullptr) name = TagItem_GetString256("Missile - Model", request->parent, 1, MISSILE_DEFAULT_MODEL);
    std::snprintf(p->model, sizeof(p->model), "%s", name != nullptr ? name : MISSILE_DEFAULT_MODEL);
}

// A weapon fires: the rocket carries the weapon's id on to its blast, by
// which what it hits knows the weapon (a car is destroyed only by rockets).
void Missile_LaunchHandler(QTask*, void* data) {
    ProjectileRequest* request = static_cast<ProjectileRequest*>(data);
    if (request == nullptr || request->position == nullptr || request->orientation == nullptr) return;
    const char* model = MISSILE_DEFAULT_MODEL;
    // The parameters may belong to another projectile kind, so the type is checked before the
    // cast; otherwise the default model flies.
    if (request->parameters != nullptr && MissileParameters_Type != QTASK_TYPE_UNDEFINED &&
        TaskType_IsA(request->parameters->type, MissileParameters_Type)) {
        model = reinterpret_cast<MissileParameters*>(request->parameters)->model;
    }
    const Vec3d at{request->position[0], request->position[1], request->position[2]};
    // User and holder become launcher and second task, which the missile's traces ignore. No aim
    // point is given, so a missile with a target task first aims 10 km ahead and takes the task's
    // position on its first run step. Without a weapon the owner is -1.
    Missile_Create(model, Missile_FlightParent(), request->user, request->holder, &at, request->orientation,
                   request->speed, nullptr, request->target, request->weapon != nullptr ? request->weapon->id : -1);
}

void Missile_BuildParameterList() {
    ParamList* list = ParamList_Create(3);
    const uint8_t f = MISSILE_PARAM_FLAGS;
    // The offsets reach through the nested base structs of Missile, so a change of their layout is
    // followed automatically, but a moved or renamed member must be changed here too.
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(Missile, vehicle.physics.startPosition)), f,
                  nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(),
                  int(offsetof(Missile, vehicle.physics.rigid.model.orientation)), f, nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(Missile, vehicle.physics.modelName)), f,
                  nullptr);
    missile_params = list;
}

}  // namespace

// Reads the values in the fixed order of the definition, the common vehicle values first. Each
// call takes the next value, so a reordered or dropped read would shift all that follow.
int Missile_ReadPhysicsParameters(VehicleValueSource* source, MissilePhysicsBlock* block) {
    if (!Vehicle_ReadPhysicsParameters(source, &block->vehicle)) return 0;
    block->smokeKind = VehicleValues_Int(source);
    block->missileType = VehicleValues_Int(source);
    block->burnTime = VehicleValues_Real(source);
    // Given per second and stored per step: 3 becomes 0.1.
    block->burnRate = VehicleValues_Real(source) / MISSILE_STEPS_PER_SECOND;
    // Read to keep the following values in place.
    block->unused = VehicleValues_Real(source);
    block->smokeStartSize = VehicleValues_Real(source) * MISSILE_UNITS_PER_METRE;
    block->smokeEndSize = VehicleValues_Real(source) * MISSILE_UNITS_PER_METRE;
    // Interval and lifetime are stored as given: the interval is counted in steps, and the
    // lifetime is in seconds until it is multiplied by 30 at its use.
    block->smokeInterval = VehicleValues_Real(source);
    block->smokeLifetime = VehicleValues_Real(source);
    VehicleValues_String(source, block->smokeSprite, int(sizeof(block->smokeSprite)));
    VehicleValues_String(source, block->flightSound, int(sizeof(block->flightSound)));
    // One check covers all the reads above, as a failure stays set in the source. The sprite is
    // requested only for an accepted block, and Missile_StartSmoke looks it up later.
    if (source->failed) return 0;
    if (block->smokeSprite[0] != '\0') Precache_AddSprite(block->smokeSprite);
    return 1;
}

// Parameter blocks are untyped, so the task type is checked before the cast. Null means that the
// type is missing or does not belong to a missile.
const MissilePhysicsBlock* Missile_GetBlock(const PhysicsObjType* type) {
    if (type == nullptr || type->parameters == nullptr || Missile_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsDefined(type->taskType) || !TaskType_IsA(type->taskType, Missile_Type)) {
        return nullptr;
    }
    return static_cast<const MissilePhysicsBlock*>(type->parameters);
}

uint16_t Missile_GetTypeID() { return Missile_Type; }

Missile* Missile_FromTask(QTask* task) {
    if (task == nullptr || Missile_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Missile_Type)) {
        return nullptr;
    }
    return reinterpret_cast<Missile*>(task);
}

// Returns null, and leaves no task behind, when an argument, the model or its type is missing.
// Speed is in m/s along the orientation's forward axis. Owner is the id handed on to the
// explosion.
QTask* Missile_Create(const char* modelName, QTask* parent, QTask* launcher, QTask* second, const Vec3d* position,
                      const Matrix33* orientation, float speed, const Vec3d* targetPoint, QTask* targetTask,
                      int32_t owner) {
    if (Missile_Type == QTASK_TYPE_UNDEFINED || modelName == nullptr || position == nullptr ||
        orientation == nullptr) {
        return nullptr;
    }
    QTask* task = Task_Create(Missile_Type, parent, nullptr);
    if (task == nullptr) return nullptr;
    Missile* m = reinterpret_cast<Missile*>(task);
    ModelObj& model = Missile_Model(m);
    // Set before the parts are made and the smoke begins, since both go by the live pose.
    model.orientation = *orientation;
    if (!Missile_ApplyModel(m, modelName)) {
        // A missing model or type is a data fault: the shot is lost, the game goes on.
        PC_Warning("Missile: model or physics type \"%s\" not available\n", modelName);
        missile_stats.refused++;
        Task_Delete(task);
        return nullptr;
    }
    model.base.obj.position = *position;
    if (model.world != nullptr) CubeWorld_Move(position, &model.base, model.world, Missile_Radius(m));
    const MissilePhysicsBlock* block = Missile_BlockOf(m);
    m->fuel = block->burnTime;
    std::snprintf(m->vehicle.physics.modelName, sizeof(m->vehicle.physics.modelName), "%s", modelName);
    // Real thrust starts at the ideal value, so the motor pushes fully from the first step without
    // building up.
    m->vehicle.vIdealThrust = m->vehicle.vRealThrust = 1.0f;
    m->lastPosition = *position;
    Missile_RebuildParts(m);
    Missile_StartSmoke(m, block);
    if (block->flightSound[0] != '\0') {
        if (QTask* sound = SoundDef_CreateInstance(block->flightSound, task)) {
            m->sound = Task_NewRef(sound);
            SoundDef_SetPosition(sound, position);
        }
    }
    // Refs and not plain pointers, because either task may be deleted while the missile is in the
    // air.
    if (launcher != nullptr) m->launcher = Task_NewRef(launcher);
    if (second != nullptr) m->second = Task_NewRef(second);
    // The second column of the matrix is the body's y axis, which is forward.
    const Vec3 forward{orientation->m[1], orientation->m[4], orientation->m[7]};
    auto ahead = [&](double distance) {
        return Vec3d{position->x + forward.x * distance, position->y + forward.y * distance,
                     position->z + forward.z * distance};
    };
    // A direct missile ignores any target passed in, and the launch-line type takes just the
    // point. For the others the task is followed and the point serves until the first run step;
    // with neither, the aim lies 10 km ahead.
    if (block->missileType == MISSILE_TYPE_MISSILE_DIRECT) {
        m->target = ahead(MISSILE_DIRECT_AHEAD);
    } else if (block->missileType == MISSILE_TYPE_HIND_HELICOPTER) {
        const Vec3d t = targetPoint != nullptr ? *targetPoint : ahead(MISSILE_DEFAULT_AHEAD);
        m->launchOffset = Vec3d{t.x - position->x, t.y - position->y, t.z - position->z};
        m->target = Vec3d{position->x + m->launchOffset.x, position->y + m->launchOffset.y,
                          position->z + m->launchOffset.z};
    } else if (targetTask != nullptr) {
        m->targetTask = Task_NewRef(targetTask);
        m->target = targetPoint != nullptr ? *targetPoint : ahead(MISSILE_DEFAULT_AHEAD);
    } else if (targetPoint != nullptr) {
        m->target = *targetPoint;
    } else {
        m->target = ahead(MISSILE_DEFAULT_AHEAD);
    }
    PhysicsBody& body = m->vehicle.physics.body;
    const float v = speed * MISSILE_SPEED_FACTOR;
    body.velocity = Vec3{forward.x * v, forward.y * v, forward.z * v};
    PhysicsMotion_SplitVelocity(&body);
    m->owner = owner;
    missile_stats.created++;
    return task;
}

// Counts list entries, so trails that have already gone are included until the next one is added.
int32_t Missile_SmokeListCount() { return int32_t(missile_smokeList.size()); }

const MissileStats* Missile_GetStats() { return &missile_stats; }
void Missile_ResetStats() { missile_stats = MissileStats{}; }

// Deletes the trails, not the missiles. One still flying finds its smoke ref empty and emits
// nothing more.
void Missile_DeleteAll() {
    for (QTaskRef* ref : missile_smokeList) {
        if (QTask* task = QTaskRef_GetTask(ref)) Task_Delete(task);
        Task_ReleaseRef(ref);
    }
    missile_smokeList.clear();
    missile_smokeList.shrink_to_fit();
}

// The vehicle type must be registered before, as the missile type derives from it.
void Missile_Register() {
    Missile_Type = TaskType_Create(0, int32_t(sizeof(Missile)), "Missile", Vehicle_GetTypeID());
    TaskType_SetHandler(Missile_Type, QTASK_EVENT_CREATE, Missile_OnCreate);
    TaskType_SetHandler(Missile_Type, QTASK_EVENT_RUN, Missile_OnRun);
    TaskType_SetHandler(Missile_Type, QTASK_EVENT_DELETE, Missile_OnDelete);
    TaskType_SetHandler(Missile_Type, Param_GetParameterListEvent(), Missile_GetParameterList);
    TaskType_SetHandler(Missile_Type, Param_GetUpdateInternalDataEvent(), Missile_OnUpdateInternalData);
    auto setIf = [](uint16_t type, uint16_t event, QTaskHandler handler) {
        // Events and types of other modules may not be registered; their handlers are then left
        // out, and the missile works without that feature.
        if (type != QTASK_TYPE_UNDEFINED && event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, event, handler);
    };
    setIf(Missile_Type, ParsePhysicsObjType_Event, Missile_ParseBlock);
    setIf(Missile_Type, GetPhysicsObjTypeSize_Event, Missile_BlockSize);
    // These two answers keep other objects' weapon traces and collision tests from hitting a
    // missile in flight.
    setIf(Missile_Type, ObjMsg_GetWeaponCollisionEvaluateEvent(), ObjMsg_NeverCollideWeapon);
    setIf(Missile_Type, QTASK_EVENT_COLLISIONEVAL, ObjMsg_NeverCollideObject);
    setIf(Missile_Type, WeaponCreateProjectile_Event, Missile_LaunchHandler);
    setIf(Missile_Type, Serialize_GetDeSerializeDoneEvent(), Missile_OnDeSerializeDone);
    // The weapon module has to be registered first. Otherwise there is no parameter type, and
    // launched rockets use the default model.
    if (WeaponTypeParameters_Type != QTASK_TYPE_UNDEFINED) {
        MissileParameters_Type =
            TaskType_Create(0, int32_t(sizeof(MissileParameters)), "MissileParameters", WeaponTypeParameters_Type);
        setIf(Missile_Type, WeaponTypeCreateParameters_Event, MissileParameters_Create);
    }
    Missile_BuildParameterList();
    Random_Seed(&missile_random);
    Script_RegisterIntConstant("TASKTYPE_MISSILE", Missile_Type);
    static const struct {
        const char* name;
        int32_t value;
    } constants[] = {{"MISSILE_TYPE_MISSILE_DIRECT", MISSILE_TYPE_MISSILE_DIRECT},
                     {"MISSILE_TYPE_HIND_HELICOPTER", MISSILE_TYPE_HIND_HELICOPTER},
                     {"MISSILE_TYPE_MISSILE_BALLISTIC", MISSILE_TYPE_MISSILE_BALLISTIC},
                     {"MISSILE_TYPE_MISSILE_ANTITANK", MISSILE_TYPE_MISSILE_ANTITANK},
                     {"MISSILE_TYPE_MISSILE_KEYBOARD", MISSILE_TYPE_MISSILE_KEYBOARD},
                     {"MISSILE_TYPE_BOMB", MISSILE_TYPE_BOMB},
                     {"MISSILE_SMOKE_NONE", MISSILE_SMOKE_NONE},
                     {"MISSILE_SMOKE_NORMAL", MISSILE_SMOKE_NORMAL}};
    for (const auto& c : constants) Script_RegisterIntConstant(c.name, c.value);
}

// Trails go first, while the module is still intact. The names removed below must match those
// registered, or a constant would stay behind in the script table.
void Missile_Unregister() {
    Missile_DeleteAll();
    Script_RemoveSymbol("TASKTYPE_MISSILE");
    for (const char* name : {"MISSILE_TYPE_MISSILE_DIRECT", "MISSILE_TYPE_HIND_HELICOPTER",
                             "MISSILE_TYPE_MISSILE_BALLISTIC", "MISSILE_TYPE_MISSILE_ANTITANK",
                             "MISSILE_TYPE_MISSILE_KEYBOARD", "MISSILE_TYPE_BOMB", "MISSILE_SMOKE_NONE",
                             "MISSILE_SMOKE_NORMAL"}) {
        Script_RemoveSymbol(name);
    }
    ParamList_Free(missile_params);
    missile_params = nullptr;
    // The types are deleted last and their ids reset to undefined, which makes Missile_Create and
    // Missile_FromTask return null from then on.
    TaskType_DeleteAndClear(&MissileParameters_Type);
    TaskType_DeleteAndClear(&Missile_Type);
}
