// Explosions: the Explosion0 controller, its fireballs, fragments and smoke.
#include "weapons/explosion.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/core.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "environment/water.h"
#include "game/game.h"
#include "humans/human.h"
#include "render/mtp.h"
#include "render/particle2d.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/bullethole.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/simpoint.h"
#include "world/worldquery.h"

// Turns one request into a blast. Explosion_Create fills a controller task once; the controller
// then counts down in its run handler and at each detonation makes fireballs, smoke and fragments,
// starts the sound and sends the hit event to the registered receivers. Fireballs and smoke hang
// under the same parent as the controller, not under it, so they live on when it deletes itself
// after its last detonation. Tasks that may vanish in between, such as the owner and the fragment
// container, are held through references and looked up again at each use. Explosion_Register has
// to run first, because no blast is made while the controller's type is undefined.
uint16_t Explosion0_Type = QTASK_TYPE_UNDEFINED;
uint16_t FireBall_Type = QTASK_TYPE_UNDEFINED;
uint16_t Fragment_Type = QTASK_TYPE_UNDEFINED;
uint16_t ExplosionSmoke_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The fragment container's values: points live 15 steps, their velocity
// keeps 0.98 a step and gravity is 0.6 x 44.6 (9.8 m/s^2 in world units a
// step squared) of it; each spin rate is up to a tenth of a turn a step.
constexpr int32_t EXPLOSION_FRAGMENT_LIFE = 15;
// Over the 15 steps of a fragment's life this leaves 0.98^15, about 0.74, of its starting speed,
// gravity aside.
constexpr float EXPLOSION_FRAGMENT_DAMPING = 0.98f;
constexpr float EXPLOSION_FRAGMENT_GRAVITY_A = 0.6f;
// At 4096 units a metre, 9.8 m/s^2 is 40140.8 units a second squared; divided by 30 x 30 steps
// that is 44.6. With the factor 0.6 a fragment gains about 26.8 units a step in each step.
constexpr float EXPLOSION_FRAGMENT_GRAVITY_B = 44.6f;
constexpr float EXPLOSION_FRAGMENT_SPIN = 0.6283185f;
// Explosion_Spawn's fragment cone and speeds (world units a step).
constexpr float EXPLOSION_SPAWN_SPREAD = 1.5707964f;
// At 30 steps a second and 4096 units a metre, 272 is about 2 m/s and the maximum of 1360 about 10
// m/s.
constexpr float EXPLOSION_SPAWN_MIN_SPEED = 272.0f;
constexpr float EXPLOSION_SPAWN_MAX_SPEED = 1360.0f;
// Smoke puffs: a slow rise, grey, and seen from this far.
constexpr float EXPLOSIONSMOKE_RISE = 2.2300444f;
constexpr float EXPLOSIONSMOKE_GREY = 12.7f;
// 819200 / 4096 = 200 m.
constexpr float EXPLOSIONSMOKE_DISTANCE = 819200.0f;
constexpr int32_t EXPLOSIONSMOKE_BURST_FLAGS = 0x1000008;
constexpr int32_t EXPLOSIONSMOKE_LINGER_FLAGS = 0x1000010;
constexpr float EXPLOSIONSMOKE_SPIN = 0.018849557f;

// The controller of one request. The task has to stay the first member, since AsExplosion casts
// the task pointer straight to this struct.
struct Explosion0 {
    QTask task;
    Vec3d centre;
    // Blasts still to come; the run handler lowers it after each one and deletes the controller
    // when it reaches 0.
    int32_t detonations;
    int32_t countdown;
    // Serves twice: as the wait before the first blast and as the exclusive upper bound of the
    // random waits between later ones. A delay of 10 gives later waits of 0 to 9 steps.
    int32_t delay;
    float damage;
    // Radius plus falloff is the size that the fireballs and the smoke are scaled by; the hit
    // event carries the two separately.
    float radius;
    float falloff;
    int32_t fragments;
    int32_t fireballs;
    float spread;
    float minSpeed, maxSpeed;
    int32_t extraWord;
    int32_t falloffKind;
    Vec3 fragmentDirection;
    float fragmentScale;
    char sound[EXPLOSION_SOUND_NAME_SIZE];
    // A reference and not a plain pointer, since the owner may be deleted during the countdown;
    // the blast then goes out without an owner.
    QTaskRef* owner;
    uint16_t ownerType;
    QTaskRef* container;      // the fragments' SimpointObjContainer
};

// A rigid object of the cube world with a lifetime. The rigid part has to come first, because the
// engine's rigid object handlers work on the same task pointer.
struct FireBall {
    RigidDynCubeObj rigid;
    int32_t lifeLeft;
    int32_t totalLife;
    // Steps in which the ball neither ages nor is drawn, so that the balls of one blast can appear
    // one after another.
    int32_t startDelay;
    int32_t frameCount;
    float scale;
    float spin;
    float spinPerFrame;
    int32_t frame;            // -1: the model has no animation
};

// Creation data for one ball. It may live on the caller's stack, as the create handler copies what
// it needs.
struct FireBallInit {
    Vec3d position;
    float size;
    int32_t life;
    int32_t delay;
    int32_t frames;
};

struct ExplosionSmoke {
    QTask task;
    int32_t lifeLeft;
    int32_t totalLife;
    Vec3d centre;
    float size;
    QTaskRef* linger;         // the lingering puff's particle system
};

struct ExplosionSmokeInit {
    Vec3d centre;
    int32_t life;
    float size;
};

ExplosionStats explosion_stats;

Explosion0* AsExplosion(QTask* task) { return reinterpret_cast<Explosion0*>(task); }
FireBall* AsFireBall(QTask* task) { return reinterpret_cast<FireBall*>(task); }
ExplosionSmoke* AsSmoke(QTask* task) { return reinterpret_cast<ExplosionSmoke*>(task); }

// Where every part of a blast is made: the level, or the root in tools and tests without one.
QTask* Explosion_Parent() {
    QTask* level = Level_GetCurrent();
    return level != nullptr ? level : Core_GetEffectsParent();
}

// Each call takes a number from the level's random sequence, so adding, removing or reordering
// calls shifts the later draws of everything that shares the generator.
float Explosion_Fraction() { return float(Random_Fraction(Game_GetLevelRandom())); }

// --- FireBall -------------------------------------------------------------------------------

/*
FireBall_Create: the model "1006_01_1" (a level without it cannot show a
blast: fatal), filed in the cube world with its radius times the scale;
the draw sizes start tiny.
*/
void FireBall_CreateHandler(QTask* task, void* data) {
    FireBall* ball = AsFireBall(task);
    CubeWorld* world = Game_GetCurrentWorld();
    // Has to come before the early return below: the delete handler looks at the model's filing
    // and world even for a ball made without a request.
    RigidObj_Reset(&ball->rigid, world);
    const FireBallInit* init = static_cast<const FireBallInit*>(data);
    if (init == nullptr) {
        // Made without a request (an object file, a test): it ends at its first step.
        ball->lifeLeft = ball->totalLife = ball->startDelay = ball->frameCount = 0;
        ball->scale = ball->spin = ball->spinPerFrame = 0.0f;
        ball->frame = -1;
        return;
    }
    VirModel* model = MTP_GetVirModel(FIREBALL_MODEL);
    if (model == nullptr) {
        PC_Fatal("VirModel is null");
    }
    ball->lifeLeft = init->life;
    ball->totalLife = init->life;
    ball->startDelay = init->delay;
    ball->frameCount = init->frames;
    // A size of 4096 (1 m) gives a scale of 2.
    ball->scale = init->size / 2048.0f;
    ball->spin = 0.0f;
    ball->spinPerFrame = 0.0f;
    ball->frame = -1;
    RigidObj_SetModel(model, &ball->rigid);
    ModelObj& m = ball->rigid.model;
    // Stands only until the first draw after the start delay writes the real scale.
    m.scale = Vec3{0.001f, 0.001f, 0.001f};
    Matrix_SetIdentity(&m.orientation);
    if (world != nullptr) {
        // The radius uses the ball's full scale and not the tiny model scale just set; otherwise
        // the ball would be filed far too small for what is drawn later.
        CubeWorld_Insert(&m.base, &init->position, world, VirModel_GetRadius(model) * ball->scale);
    } else {
        m.base.obj.position = init->position;
    }
}

void FireBall_DeleteHandler(QTask* task, void*) {
    FireBall* ball = AsFireBall(task);
    ModelObj& m = ball->rigid.model;
    // A ball made without a request or without a world was never filed, so there is nothing to
    // remove.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) {
        CubeWorld_Remove(m.world, &m.base);
    }
    // This handler takes the place of the inherited one for the type, so the base clean-up has to
    // be called by hand, and last, after the ball has left the cube world.
    TaskType_CallBaseHandler(FireBall_Type, QTASK_EVENT_DELETE, task, nullptr);
}

void FireBall_RunHandler(QTask* task, void*) {
    FireBall* ball = AsFireBall(task);
    // A delay of 3 uses up three runs here; the fourth is the first that takes from the life.
    if (ball->startDelay > 0) {
        ball->startDelay--;
        return;
    }
    // Our models carry no frame list: the fireball keeps frame -1.
    ball->frame = -1;
    ball->lifeLeft--;
    // Tests for zero or less because a ball made without a request starts at 0 and is at -1 here
    // on its first run.
    if (ball->lifeLeft <= 0) {
        Task_Delete(task);
    }
}

/*
FireBall_DrawHandler: stretched along its third axis as it ages, turned to
face the camera (forward at it; a fixed frame when the camera is straight
above), spun about that axis, then drawn as a rigid object.
*/
void FireBall_DrawHandler(QTask* task, void* data) {
    FireBall* ball = AsFireBall(task);
    // The test of the total life also guards the division below.
    if (ball->startDelay > 0 || ball->totalLife <= 0) {
        return;
    }
    ModelObj& m = ball->rigid.model;
    // Runs from 0 at birth towards 1. With 15 of 30 steps left the age is 0.5, so the third axis
    // gets half the scale plus 0.01; that small addition keeps the model from being completely
    // flat at age 0.
    const float age = 1.0f - float(ball->lifeLeft) / float(ball->totalLife);
    m.scale = Vec3{ball->scale, ball->scale, age * ball->scale + 0.01f};
    const TransContext* view = TransContext_GetActive();
    if (view != nullptr) {
        const Vec3d& p = m.base.obj.position;
        // The differences are taken in double and only then cut to float, so that large world
        // coordinates don't cost precision.
        Vec3 forward{float(view->position.x - p.x), float(view->position.y - p.y), float(view->position.z - p.z)};
        Vec3 f = Vec3_Normalised(forward);
        // Level with the ball and straight along +y, the camera gives forward (0,1,0), side
        // (1,0,0) and up (0,0,1), which is the identity frame.
        Vec3 side = Vec3_Cross(f, Vec3{0.0f, 0.0f, 1.0f});
        Matrix33 frame;
        // With forward parallel to the world's z axis the cross product is almost zero and can't
        // be normalised into a usable direction.
        if (std::fabs(side.x) + std::fabs(side.y) + std::fabs(side.z) < 1e-4f) {
            Matrix_SetIdentity(&frame);
        } else {
            side = Vec3_Normalised(side);
            Vec3 up = Vec3_Cross(side, f);
            // Columns: side, forward, up.
            frame.m[0] = side.x; frame.m[1] = f.x; frame.m[2] = up.x;
            frame.m[3] = side.y; frame.m[4] = f.y; frame.m[5] = up.y;
            frame.m[6] = side.z; frame.m[7] = f.z; frame.m[8] = up.z;
            frame.counter = 0;
        }
        Matrix33 spun;
        // The Y axis is the middle column, which is forward, so the spin turns the ball about the
        // line to the camera and it keeps facing it.
        Matrix_RotateY(frame, &spun, ball->spin);
        m.orientation = spun;
    }
    // Advances once per draw and not per step, so the speed of the turn would follow the drawing
    // rate.
    ball->spin += ball->spinPerFrame;
    // The ball's own handler replaced the inherited one for this event, so the real drawing is
    // fetched from the base type and gets the same data.
    QTaskHandler draw = QTask_GetHandler(QTASK_EVENT_ENTER, RigidDynCubeObj_Type);
    if (draw != nullptr) {
        draw(task, data);
    }
}

// A fireball blocks nothing: weapons, objects, ground and sight pass it.
void FireBall_NoWeapon(QTask*, void* data) {
    if (data != nullptr) static_cast<WeaponCollisionRecord*>(data)->answer = 0;
}
void FireBall_NoObject(QTask*, void* data) {
    if (data != nullptr) static_cast<ObjectCollisionRecord*>(data)->answer = 0;
}
void FireBall_NoGround(QTask*, void* data) {
    if (data != nullptr) static_cast<GroundEvaluateRecord*>(data)->answer = 0;
}
void Explosion_NoCollision(QTask*, void* data) {
    if (data != nullptr) static_cast<CollisionQuery*>(data)->collides = 0;
}
void FireBall_NoSight(QTask*, void* data) {
    if (data != nullptr) static_cast<AIDetectionSightQuery*>(data)->takesPart = 0;
}

// The cast only satisfies the signature of Task_Create; the create handler reads the request and
// doesn't write to it.
QTask* FireBall_Create(const FireBallInit* init) {
    QTask* task = Task_Create(FireBall_Type, Explosion_Parent(), const_cast<FireBallInit*>(init));
    if (task != nullptr) {
        explosion_stats.fireballs++;
    }
    return task;
}

// --- ExplosionSmoke --------------------------------------------------------------------------

/*
ExplosionSmoke_AddPuff: a one-particle system of "smoke2.spr" rising slowly
from the smoke's centre with a small random spin.
*/
Particle2DSystem* ExplosionSmoke_AddPuff(ExplosionSmoke* smoke, int32_t flags, float rate, int32_t delay,
                                         int32_t life, float scale) {
    const Vec3 rise{0.0f, 0.0f, EXPLOSIONSMOKE_RISE};
    const float grey[3] = {EXPLOSIONSMOKE_GREY, EXPLOSIONSMOKE_GREY, EXPLOSIONSMOKE_GREY};
    CubeWorld* world = Game_GetCurrentWorld();
    const Sprite* sprite = Precache_FindSprite("smoke2.spr");
    if (world == nullptr || sprite == nullptr) {
        return nullptr;  // nowhere to show it, or nothing to show it with (a tool without the sprites)
    }
    Particle2DSystem* system =
        Particle2D_Create(Explosion_Parent(), world, sprite, &rise, grey,
                          smoke->size, smoke->size, EXPLOSIONSMOKE_DISTANCE, flags, 1, rate, 0.0f, 1, nullptr);
    if (system == nullptr) {
        return nullptr;
    }
    const Vec3 up{0.0f, 0.0f, 1.0f};
    // Gives a spin between about -0.0094 and +0.0094: a fraction of 0 gives the positive end, 1
    // the negative one.
    const float spin = (0.5f - Explosion_Fraction()) * EXPLOSIONSMOKE_SPIN;
    Particle2D_AddParticle(&up, system, &smoke->centre, 1.0f, spin, 0.0f, scale, int16_t(delay), float(life));
    // Set once the particle is in, so the system isn't empty when the flag goes on. The burst puff
    // depends on it, since nobody keeps a pointer to that one.
    Particle2D_SetDeleteWhenEmpty(system, 1);
    return system;
}

void ExplosionSmoke_CreateHandler(QTask* task, void* data) {
    ExplosionSmoke* smoke = AsSmoke(task);
    const ExplosionSmokeInit* init = static_cast<const ExplosionSmokeInit*>(data);
    smoke->linger = nullptr;
    if (init == nullptr) {
        // A life of 0 makes the first run delete the task before it divides by the total.
        smoke->lifeLeft = smoke->totalLife = 0;
        return;
    }
    smoke->lifeLeft = smoke->totalLife = init->life;
    smoke->centre = init->centre;
    smoke->size = init->size;
}

void ExplosionSmoke_DeleteHandler(QTask* task, void*) {
    ExplosionSmoke* smoke = AsSmoke(task);
    if (smoke->linger != nullptr) {
        Task_DeleteRef(&smoke->linger);
    }
}

}  // namespace

/*
ExplosionSmoke_Strength: the lingering puff fades in from 0.9 T down to
T/2, then out to the end.
*/
float ExplosionSmoke_Strength(int32_t total, int32_t left) {
    const float t = float(total), l = float(left);
    float f;
    // For T = 100: 90 left gives 0, 70 gives 0.15, 50 gives the peak of 0.3 and 25 gives 0.15
    // again. Above 0.9 T the result would be negative, but the run handler has no lingering puff
    // that early.
    if (l > t / 2.0f) {
        const float span = 0.9f * t - t / 2.0f;
        // The span is 0.4 T; the test avoids a division by zero for a total of 0.
        f = span > 0.0f ? 1.0f - (l - t / 2.0f) / span : 1.0f;
    } else {
        f = t > 0.0f ? l / (t / 2.0f) : 0.0f;
    }
    return 0.3f * f;
}

namespace {

void ExplosionSmoke_RunHandler(QTask* task, void*) {
    ExplosionSmoke* smoke = AsSmoke(task);
    const int32_t total = smoke->totalLife, left = smoke->lifeLeft;
    // Checked before the division by the total below. The last working run leaves 0, and the run
    // after it deletes the task.
    if (left <= 0) {
        Task_Delete(task);
        return;
    }
    const float rate = 1.0f / float(total);
    // True on the first run only, since the life left only goes down from here.
    if (left == total) {
        // The burst lives 0.8 to 1.0 of the total and starts after a tenth of it. For a total of
        // 89 that is at least 71 steps, after a delay of 8.
        const int32_t burst = int32_t((Explosion_Fraction() * 0.2f + 0.8f) * float(total));
        ExplosionSmoke_AddPuff(smoke, EXPLOSIONSMOKE_BURST_FLAGS, rate, int32_t(float(total) * 0.1f), burst,
                               (Explosion_Fraction() + 1.0f) * 0.1f);
    }
    // The life left drops by one a run, so it meets this value once: at 80 for a total of 89.
    if (left == int32_t(float(total) * 0.9f) && smoke->linger == nullptr) {
        // The puff gets the whole total as its life although only about 0.9 of it remains, so that
        // the strength set below ends the fade and not the particle's own life.
        Particle2DSystem* linger = ExplosionSmoke_AddPuff(smoke, EXPLOSIONSMOKE_LINGER_FLAGS, rate, 0, total, 0.001f);
        if (linger != nullptr) {
            smoke->linger = Task_NewRef(&linger->base.obj.task);
        }
    }
    // Looked up again on every run, because the particle system deletes itself when its particle
    // is gone.
    if (QTask* linger = QTaskRef_GetTask(smoke->linger)) {
        Particle2D_SetAllValue(reinterpret_cast<Particle2DSystem*>(linger), ExplosionSmoke_Strength(total, left));
    }
    smoke->lifeLeft = left - 1;
}

QTask* ExplosionSmoke_Create(const Vec3d* centre, int32_t life, float size) {
    ExplosionSmokeInit init{*centre, life, size};
    QTask* task = Task_Create(ExplosionSmoke_Type, Explosion_Parent(), &init);
    if (task != nullptr) {
        explosion_stats.smokes++;
        explosion_stats.lastSmokeLife = life;
    }
    return task;
}

// --- Fragment ----------------------------------------------------------------------------

void Fragment_CollisionEval(QTask*, void* data) {
    if (data != nullptr) static_cast<CollisionQuery*>(data)->collides = 0;
}

// --- Explosion0 ---------------------------------------------------------------------------

SimpointObjContainer* Explosion_Container(Explosion0* e) {
    // NULL when no container was made or when it has gone. It is told to go when empty after the
    // first blast, so a later blast of the same controller throws fragments only while it still
    // exists.
    return reinterpret_cast<SimpointObjContainer*>(QTaskRef_GetTask(e->container));
}

/*
Explosion_Detonate: one blast. Nothing shows and nobody is hurt when the
blast has no size at all.
*/
void Explosion_Detonate(Explosion0* e) {
    const float size = e->radius + e->falloff;
    if (size == 0.0f) {
        return;
    }
    explosion_stats.detonations++;
    const int32_t n = e->fireballs;
    QTask* first = nullptr;
    if (n >= 1) {
        // The first ball sits at the centre with full size and no delay; it is also the one named
        // in the hit info.
        FireBallInit init{e->centre, size, FIREBALL_LIFE, 0, FIREBALL_LIFE};
        first = FireBall_Create(&init);
        for (int32_t i = 1; i < n; i++) {
            FireBallInit more{};
            // Offsets reach half the size to either side, so a size of 8192 spreads the centres by
            // up to 4096 on each axis. Braces fix the order of evaluation, so the draws go to x, y
            // and z in turn.
            more.position = {e->centre.x + (Explosion_Fraction() - 0.5) * size,
                             e->centre.y + (Explosion_Fraction() - 0.5) * size,
                             e->centre.z + (Explosion_Fraction() - 0.5) * size};
            // Between half of FIREBALL_LIFE and the whole of it.
            const int32_t life = int32_t((Explosion_Fraction() + 1.0f) * float(FIREBALL_LIFE) * 0.5f);
            more.life = life;
            // The second term spreads the balls over 30 steps and the first blurs it by up to 6.
            // With four balls, number 1 starts after 7 to 13 steps, number 2 after 15 to 21 and
            // number 3 after 22 to 28.
            more.delay = int32_t(Explosion_Fraction() * 6.0f + float(i) / float(n) * 30.0f);
            more.frames = life;
            more.size = (Explosion_Fraction() * 0.25f + 0.5f) * size;
            FireBall_Create(&more);
        }
        // Two fireballs give 89 steps and four give 104; more of them approach 119. Being inside
        // the fireball test, smoke is left out for a blast without fireballs, such as one in
        // water.
        const int32_t smokeLife = n < 2 ? EXPLOSIONSMOKE_MIN_LIFE : int32_t(119.0f - 60.0f / float(n));
        ExplosionSmoke_Create(&e->centre, smokeLife, size * 0.9f);
    }
    if (SimpointObjContainer* container = Explosion_Container(e)) {
        for (int32_t k = 0; k < e->fragments; k++) {
            Vec3 direction{};
            Vec_RandomInCone(e->fragmentDirection, &direction, e->spread);
            // Spread evenly between the two limits: with 272 and 1360, a fraction of 0.5 gives
            // 816.
            const float speed = e->minSpeed + Explosion_Fraction() * (e->maxSpeed - e->minSpeed);
            const Vec3 velocity{direction.x * speed, direction.y * speed, direction.z * speed};
            Matrix33 orientation;
            Matrix_SetIdentity(&orientation);
            SimpointObj* point = SimpointObj_Create(Fragment_Type, container, &e->centre, &orientation, &velocity);
            if (point != nullptr) {
                point->rigid.model.scale = Vec3{e->fragmentScale, e->fragmentScale, e->fragmentScale};
                explosion_stats.fragments++;
            }
        }
        // Comes after the fragments are added, so the container stays as long as they do and then
        // goes by itself.
        SimpointObjContainer_SetDeleteWhenEmpty(1, container);
    }
    if (e->sound[0] != '\0') {
        // Placed under the common parent because the controller may be deleted in this same step,
        // while the sound has to play on.
        if (QTask* sound = SoundDef_CreateInstance(e->sound, Explosion_Parent())) {
            Task_SendEvent(sound, SetSoundPosition_Event, &e->centre);
        }
    }
    if (e->damage != 0.0f) {
        // Lives on the stack and points at the controller's centre, so a receiver must copy what
        // it wants to keep beyond the event.
        ExplosionHitInfo info{};
        info.record.centre = &e->centre;
        info.record.damage = e->damage;
        info.record.innerRadius = e->radius;
        info.record.falloff = e->falloff;
        info.record.kind = e->falloffKind;
        info.firstFireball = first;
        info.owner = QTaskRef_GetTask(e->owner);
        // The blast starts inside what set it off (an exploding crate, its
        // destroyed model still standing): that object shields nobody from it.
        const bool ownerIsObject = info.owner != nullptr && !(TaskType_IsDefined(Human_GetTypeID()) &&
                                                               TaskType_IsA(info.owner->type, Human_GetTypeID()));
        // A human owner is not excluded; only an object that set off the blast is.
        info.record.exclusion = WeaponCollisionRecord{1, {ownerIsObject ? info.owner : nullptr, nullptr, nullptr}, 1.0f};
        info.ownerType = info.owner != nullptr ? e->ownerType : EXPLOSION_NO_OWNER_TYPE;
        info.constant = EXPLOSION_HIT_CONSTANT;
        info.extraWord = e->extraWord;
        // Stays -1 when there is no owner or the owner isn't a human.
        info.ownerTeam = -1;
        if (info.owner != nullptr && TaskType_IsDefined(Human_GetTypeID()) && TaskType_IsA(info.owner->type, Human_GetTypeID())) {
            info.ownerTeam = reinterpret_cast<Human*>(info.owner)->Team;
        }
        const uint16_t event = ObjMsg_GetExplosionHitEvent();
        // The list is read afresh after each receiver: a receiver may leave it (a death) while it is hit.
        for (int k = 0; event != QTASK_EVENT_UNDEFINED; k++) {
            QTaskList* receivers = ObjMsg_GetRegistry(0);
            // The count is compared anew each time round, so a list that shrinks during the hits
            // is never read past its end.
            if (receivers == nullptr || k >= receivers->count) {
                break;
            }
            // The receivers get the same info by pointer, so anything one of them writes into it
            // is seen by the next.
            Task_SendEvent(receivers->items[k], event, &info);
            explosion_stats.hitsSent++;
        }
    }
}

void Explosion0_RunHandler(QTask* task, void*) {
    Explosion0* e = AsExplosion(task);
    // A countdown of 1 reaches 0 and fires in the same run, so delays of 0 and 1 both detonate on
    // the first run and a delay of 5 on the fifth.
    if (e->countdown > 0) {
        e->countdown--;
    }
    if (e->countdown == 0 && e->detonations > 0) {
        Explosion_Detonate(e);
        e->detonations--;
        if (e->detonations <= 0) {
            // The return right after is needed, since the controller must not be touched once it
            // is deleted.
            Task_Delete(task);
            return;
        }
        // With no delay range the next blast follows at once (a range of 0 has no remainder).
        e->countdown = e->delay > 0 ? int32_t(Random_Next(Game_GetLevelRandom()) % uint32_t(e->delay)) : 0;
    }
}

// A blast that ends before its fragments were made lets their empty container go.
void Explosion0_DeleteHandler(QTask* task, void*) {
    Explosion0* e = AsExplosion(task);
    // The reference has to be read here before it is released below. Setting the flag a second
    // time, after a detonation already did, changes nothing.
    if (SimpointObjContainer* container = Explosion_Container(e)) {
        SimpointObjContainer_SetDeleteWhenEmpty(1, container);
    }
    if (e->container != nullptr) {
        Task_ReleaseRef(e->container);
        e->container = nullptr;
    }
    // Gives up the reference made in Explosion_Create; the owner itself is left alone.
    if (e->owner != nullptr) {
        Task_ReleaseRef(e->owner);
        e->owner = nullptr;
    }
}

// Looks at direct children only and compares the exact type, so derived types and deeper tasks
// stay.
void Explosion_DeleteTasksOfType(QTask* root, uint16_t type) {
    if (root == nullptr || !TaskType_IsDefined(type)) {
        return;
    }
    QTask* child = Task_GetFirstChild(root);
    while (child != nullptr) {
        // Taken before the deletion, because a deleted child can't be asked for its sibling.
        QTask* next = Task_GetNextSibling(child);
        if (child->type == type) {
            Task_Delete(child);
        }
        child = next;
    }
}

// One loaded controller is enough to sweep away the blasts under both parents, itself included if
// it hangs there, so nothing may use the task after this.
void Explosion_DeleteOnLoadHandler(QTask*, void*) { Explosion_DeleteOnLoad(); }

}  // namespace

void Explosion_DeleteOnLoad() {
    // Blasts may hang under either one, depending on whether a level existed when they were made.
    // A missing parent is skipped, and if both are the same the second pass finds nothing more.
    QTask* const parents[2] = {Level_GetCurrent(), Core_GetEffectsParent()};
    for (QTask* parent : parents) {
        Explosion_DeleteTasksOfType(parent, Explosion0_Type);
        Explosion_DeleteTasksOfType(parent, FireBall_Type);
        Explosion_DeleteTasksOfType(parent, ExplosionSmoke_Type);
    }
}

/*
Explosion_Create: the controller, the water test (only for grenade-type
blasts), the scorch decal, the fragment container and the AI event.
*/
QTask* Explosion_Create(const ExplosionRequest* request) {
    if (request == nullptr || !TaskType_IsDefined(Explosion0_Type)) {
        return nullptr;
    }
    // With neither a level nor an effects parent nothing would ever run the
    // blast or free it (nor its fragment container): no blast then.
    QTask* parent = Explosion_Parent();
    if (parent == nullptr) {
        return nullptr;
    }
    QTask* task = Task_Create(Explosion0_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    Explosion0* e = AsExplosion(task);
    // A request without an owner is allowed; the type is then the no-owner value.
    e->owner = request->owner != nullptr ? Task_NewRef(request->owner) : nullptr;
    e->ownerType = request->owner != nullptr ? request->owner->type : EXPLOSION_NO_OWNER_TYPE;
    int32_t fireballs = request->fireballs;
    const char* sound = request->sound != nullptr ? request->sound : "";
    if (request->aiEvent == EXPLOSION_AIEVENT) {
        // Tests a point EXPLOSION_WATER_DEPTH below the centre, so a blast slightly above the
        // surface counts as in water too. Such a blast gets the water sound and no fireballs,
        // hence no smoke, but keeps its damage and its fragments.
        const Vec3d below{request->centre.x, request->centre.y, request->centre.z - EXPLOSION_WATER_DEPTH};
        float depth = 0.0f;
        int index = -1;
        if (Water_FindContaining(&below, &depth, &index)) {
            if (request->surface != nullptr) {
                Water_Splash(request->surface, &request->centre, request->damage, nullptr);
            } else {
                Water_Splash(&request->centre, index);
            }
            sound = EXPLOSION_WATER_SOUND;
            fireballs = 0;
        }
    }
    e->centre = request->centre;
    e->detonations = request->detonations;
    e->countdown = request->delay;
    e->delay = request->delay;
    e->damage = request->damage;
    e->radius = request->radius;
    e->falloff = request->falloff;
    e->fragments = request->fragments > 0 ? request->fragments : 0;
    e->fireballs = fireballs > 0 ? fireballs : 0;
    e->spread = request->spreadAngle;
    e->minSpeed = request->minSpeed;
    e->maxSpeed = request->maxSpeed;
    e->extraWord = request->extraWord;
    e->falloffKind = request->falloffKind;
    const Vec3& d = request->fragmentDirection;
    // A zero direction has no length to divide by and is kept as it is.
    e->fragmentDirection = (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) ? d : Vec3_Normalised(d);
    // Copied into the controller, cut to the field and always terminated, so the caller's string
    // needn't outlive the call.
    std::snprintf(e->sound, sizeof(e->sound), "%s", sound);
    // A radius of 4096 (1 m) gives fragments a scale of 0.9.
    e->fragmentScale = request->radius * 0.9f / 4096.0f;

    if (const TraceResult* surface = request->surface) {
        QTask* hit = surface->object;
        // The mark goes only to an object whose type handles the bullet hole event; for others the
        // scorch is dropped.
        if (hit != nullptr && CreateBulletHole_Event != QTASK_EVENT_UNDEFINED &&
            QTask_GetHandler(CreateBulletHole_Event, hit->type) != nullptr) {
            BulletHoleRequest scorch{surface, 0, Precache_FindTexture(EXPLOSION_SCORCH_TEXTURE), request->scorchSize};
            Task_SendEvent(hit, CreateBulletHole_Event, &scorch);
        }
    }

    // Drawn once for the container, not for each fragment.
    const Vec3 spin{Explosion_Fraction() * EXPLOSION_FRAGMENT_SPIN, Explosion_Fraction() * EXPLOSION_FRAGMENT_SPIN,
                    Explosion_Fraction() * EXPLOSION_FRAGMENT_SPIN};
    SimpointObjContainer* container = SimpointObjContainer_Create(
        request->fragmentModel, EXPLOSION_FRAGMENT_LIFE, nullptr, EXPLOSION_FRAGMENT_DAMPING,
        EXPLOSION_FRAGMENT_GRAVITY_A, EXPLOSION_FRAGMENT_GRAVITY_B, &spin, 0);
    e->container = container != nullptr ? Task_NewRef(&container->task) : nullptr;

    // An event of -1 tells the AI nothing. Otherwise it is sent now and not at the detonation, so
    // with a delay the AI hears of the blast before it goes off.
    if (request->aiEvent != -1) {
        AIEvent event{};
        event.type = request->aiEvent;
        event.team = 1;
        event.flags = request->aiFlags;
        event.range = request->aiRange;
        // Points into the controller, so the centre has to be filled in before this and the
        // pointer holds only as long as the controller does.
        event.position = &e->centre;
        event.object = task;
        event.source = nullptr;
        HumanAI_SendEventToAll(&event);
        explosion_stats.aiEvents++;
        explosion_stats.lastAiEvent = request->aiEvent;
    }
    std::snprintf(explosion_stats.lastSound, sizeof(explosion_stats.lastSound), "%s", e->sound);
    return task;
}

QTask* Explosion_Spawn(const ExplosionRequest* request) {
    if (request == nullptr) {
        return nullptr;
    }
    // Works on a copy, so the caller's request keeps its own direction, spread and speeds, which
    // are ignored here.
    ExplosionRequest full = *request;
    const float x = Explosion_Fraction() - 0.5f;
    const float y = Explosion_Fraction() - 0.5f;
    // Runs from -0.3 to 0.7 while x and y run from -0.5 to 0.5, so the fragments tend upwards.
    const float z = Explosion_Fraction() - 0.3f;
    full.fragmentDirection = Vec3{x, y, z};
    full.spreadAngle = EXPLOSION_SPAWN_SPREAD;
    full.minSpeed = EXPLOSION_SPAWN_MIN_SPEED;
    full.maxSpeed = EXPLOSION_SPAWN_MAX_SPEED;
    return Explosion_Create(&full);
}

const ExplosionStats* Explosion_GetStats() { return &explosion_stats; }
void Explosion_ResetStats() { explosion_stats = ExplosionStats{}; }

void Explosion_Register() {
    Explosion0_Type = TaskType_Create(EXPLOSION_POOL, int32_t(sizeof(Explosion0)), "Explosion0", QTask_GetTypeID());
    TaskType_SetHandler(Explosion0_Type, QTASK_EVENT_CREATE, QTask_Nothing);
    TaskType_SetHandlerNoArg(Explosion0_Type, QTASK_EVENT_RUN, Explosion0_RunHandler);
    TaskType_SetHandlerNoArg(Explosion0_Type, QTASK_EVENT_DELETE, Explosion0_DeleteHandler);
    TaskType_SetHandlerNoArg(Explosion0_Type, Serialize_GetDeSerializeDoneEvent(), Explosion_DeleteOnLoadHandler);

    // Derives from the rigid object type, which must be registered by now, as the draw and delete
    // handlers fall back on it.
    FireBall_Type = TaskType_Create(FIREBALL_POOL, int32_t(sizeof(FireBall)), "FireBall", RigidDynCubeObj_Type);
    TaskType_SetHandler(FireBall_Type, QTASK_EVENT_CREATE, FireBall_CreateHandler);
    TaskType_SetHandlerNoArg(FireBall_Type, QTASK_EVENT_DELETE, FireBall_DeleteHandler);
    TaskType_SetHandlerNoArg(FireBall_Type, QTASK_EVENT_RUN, FireBall_RunHandler);
    TaskType_SetHandler(FireBall_Type, QTASK_EVENT_ENTER, FireBall_DrawHandler);
    TaskType_SetHandler(FireBall_Type, QTASK_EVENT_COLLISIONEVAL, Explosion_NoCollision);
    TaskType_SetHandler(FireBall_Type, ObjMsg_GetWeaponCollisionEvaluateEvent(), FireBall_NoWeapon);
    TaskType_SetHandler(FireBall_Type, ObjMsg_GetObjectCollisionEvaluateEvent(), FireBall_NoObject);
    TaskType_SetHandler(FireBall_Type, ObjMsg_GetGetNextZEvaluateEvent(), FireBall_NoGround);
    // The event exists only if the AI detection was registered earlier; without it the fireballs
    // get no sight handler.
    if (AIDetection_LineOfSight_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(FireBall_Type, AIDetection_LineOfSight_Event, FireBall_NoSight);
    }

    // Fragments add no fields of their own, so the base size serves; the type exists for its own
    // pool and for the collision answer.
    Fragment_Type = TaskType_Create(FRAGMENT_POOL, int32_t(sizeof(SimpointObj)), "Fragment", SimpointObj_GetTypeID());
    TaskType_SetHandler(Fragment_Type, QTASK_EVENT_COLLISIONEVAL, Fragment_CollisionEval);

    ExplosionSmoke_Type =
        TaskType_Create(EXPLOSIONSMOKE_POOL, int32_t(sizeof(ExplosionSmoke)), "ExplosionSmoke", QTask_GetTypeID());
    TaskType_SetHandler(ExplosionSmoke_Type, QTASK_EVENT_CREATE, ExplosionSmoke_CreateHandler);
    TaskType_SetHandlerNoArg(ExplosionSmoke_Type, QTASK_EVENT_RUN, ExplosionSmoke_RunHandler);
    TaskType_SetHandlerNoArg(ExplosionSmoke_Type, QTASK_EVENT_DELETE, ExplosionSmoke_DeleteHandler);

    // Announced here because the blast code only looks these up by name when it needs them.
    Precache_AddTexture(EXPLOSION_SCORCH_TEXTURE);
    Precache_AddSprite("smoke2.spr");
    Precache_AddSprite("fireball.spr");
    explosion_stats = ExplosionStats{};
}

void Explosion_Unregister() {
    // Types go in the reverse order of their registration.
    ExplosionSmoke_DeleteType();
    Fragment_DeleteType();
    FireBall_DeleteType();
    Explosion0_DeleteType();
}

void ExplosionSmoke_DeleteType() { TaskType_DeleteAndClear(&ExplosionSmoke_Type); }
void Fragment_DeleteType() { TaskType_DeleteAndClear(&Fragment_Type); }
void FireBall_DeleteType() { TaskType_DeleteAndClear(&FireBall_Type); }
void Explosion0_DeleteType() { TaskType_DeleteAndClear(&Explosion0_Type); }
