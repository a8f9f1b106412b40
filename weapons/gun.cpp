// Gun: the fire type of bullet weapons: the shot (pellets, spread, rounds,
// busy steps, kick, AI events, flash, case, sound), the release's sound
// tail, the fire and reload animations and the ammunition readout.
#include "weapons/gun.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/app.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "menus/statusscreen.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/guncasing.h"
#include "weapons/gunshoteffect.h"
#include "weapons/muzzleflash.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "weapons/weaponmagicobj.h"
#include "render/modelres.h"
#include "world/animstream.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

// Turns one trigger pull into projectiles and reports back what the shot cost. A Gun is a
// parameter object that the event handlers read: the weapon code sends a request, Gun_Fire sends
// one create request per pellet to the projectile type, then writes rounds used, busy steps and
// kick into the same request before telling the AI and playing effects and sound. Release,
// animation, ammunition and readout requests are answered from the same fields. Each gun owns a
// child object with its projectile's parameters, rebuilt when the projectile type changes. Random
// draws come from the level's shared generator, so their number and order matter. Gun_Register
// must run before any of this, once the parent fire type and the weapon events exist.
uint16_t Gun_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Built by Gun_Register, freed by Gun_Unregister, and handed out by pointer to whoever asks a gun
// for its parameters, so one list serves all guns.
ParamList* gun_params;

// The cast holds because a Gun begins with its QTask header; Gun_Create relies on the same layout.
Gun* Gun_From(QTask* task) { return reinterpret_cast<Gun*>(task); }

// A random fraction: the low 16 bits of the game's next random number / 65536.
float Gun_Fraction() {
    // The result lies in [0, 1): a low word of 0x8000 gives 0.5 and 0xFFFF stays just below 1.
    // Without a level generator it is 0.
    RandomState* random = Game_GetLevelRandom();
    const uint32_t value = random != nullptr ? Random_Next(random) : 0u;
    return float(value & 0xFFFFu) / 65536.0f;
}

// The cast checks nothing; callers test Human_IsHuman on the task first.
Human* Gun_Human(QTask* task) { return reinterpret_cast<Human*>(task); }

// The range is tested before the cast to 16 bits, since a negative or too large parameter value
// would otherwise wrap round to some other type's number.
bool Gun_TypeIsDefined(int32_t type) {
    return type >= 0 && type < QTASK_MAX_TYPES && TaskType_IsDefined(uint16_t(type));
}

// Create: the parameter defaults.
void Gun_Create(QTask* task, void*) {
    Gun* g = Gun_From(task);
    // Clears everything behind the header and leaves the header, which the task system has already
    // filled in, untouched. Fields not set below therefore start at zero: no names, no spread, no
    // kick angles and no projectile reference.
    std::memset(reinterpret_cast<char*>(g) + sizeof(QTask), 0, sizeof(Gun) - sizeof(QTask));
    g->ammoTypeId = -1;
    g->ammoDisplayType = 1;
    g->bulletsPerRound = 1;
    g->roundsPerClip = 1;
    g->roundsPerMinute = 1;
    g->effectiveRange = 100.0f;
    g->reloadTime = 1.0f;
    g->muzzleVelocity = 1.0f;
    g->flashSize = 0.25f;
    // With a floor of 1 the kick factor is clamped to 1 from the first round, so the attack and
    // acceleration defaults have no effect until the floor is lowered.
    g->kickFloor = 1.0f;
    g->kickAttack = 5.0f;
    g->kickAcceleration = 2.0f;
    g->kickDamping = 0.2f;
    g->crosshairDamping = 0.2f;
    g->projectileType = TASKTYPE_NONE;
    g->aiDetectionRange = 409600.0f;
    g->projectileMadeFor = TASKTYPE_NONE;
}

// The parameter object goes first, through the reference, and then the reference itself if it is
// still held. Resetting projectileMadeFor makes the next Gun_MakeProjectile build afresh. It also
// runs on a new gun that has no projectile yet.
void Gun_DeleteProjectile(Gun* g) {
    WeaponType_DeleteParameters(&g->projectile);
    if (g->projectile != nullptr) {
        Task_ReleaseRef(g->projectile);
        g->projectile = nullptr;
    }
    g->projectileMadeFor = TASKTYPE_NONE;
}

void Gun_Delete(QTask* task, void*) { Gun_DeleteProjectile(Gun_From(task)); }

void Gun_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = gun_params; }

// A name field as a bounded string: empty when it has no terminator.
bool Gun_Named(const char* name, size_t size) { return name[0] != '\0' && std::memchr(name, 0, size) != nullptr; }

// UpdateInternalData: the two muzzle-flash textures are precached when named.
void Gun_UpdateInternalData(QTask* task, void*) {
    Gun* g = Gun_From(task);
    // Both slots are written on every update, so a name that was cleared also drops its old
    // texture. Gun_Effects takes a null slot as no texture.
    g->flashTexture[0] = Gun_Named(g->flashFront, sizeof(g->flashFront)) ? Precache_AddTexture(g->flashFront) : nullptr;
    g->flashTexture[1] = Gun_Named(g->flashSide, sizeof(g->flashSide)) ? Precache_AddTexture(g->flashSide) : nullptr;
}

// The projectile parameter object for "Projectile TaskType", made under the gun.
void Gun_MakeProjectile(Gun* g) {
    // The object is kept only if it was made for the current type and its task still exists; the
    // reference can outlive the task. This lets the function be called after every load or
    // creation without needless rebuilding.
    if (g->projectile != nullptr && g->projectileMadeFor == g->projectileType && QTaskRef_GetTask(g->projectile)) {
        return;
    }
    Gun_DeleteProjectile(g);
    g->projectile = WeaponType_CreateParameters(&g->header, g->projectileType);
    g->projectileMadeFor = g->projectileType;
}

// Loading may have changed the projectile type, so the object made for the earlier value is
// replaced here.
void Gun_UpdateAfterLoad(QTask* task, void*) { Gun_MakeProjectile(Gun_From(task)); }

void Gun_CreateParameters(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    // The shared helper makes the gun and leaves it in request->result; the projectile can be made
    // only then, because it is created under that gun.
    WeaponTypeParameters_CreateOfType(Gun_Type, request);
    if (request != nullptr && request->result != nullptr) {
        Gun_MakeProjectile(Gun_From(request->result));
    }
}

void Gun_DeleteParameters(QTask* task, void* data) {
    // The projectile is released before the shared handler runs, as the gun's fields are not to be
    // touched after it.
    Gun_DeleteProjectile(Gun_From(task));
    WeaponTypeParameters_DeleteHandler(task, data);
}

void Gun_GetAmmoInfo(QTask* task, void* data) {
    Gun* g = Gun_From(task);
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) {
        return;
    }
    entry->ammoType = AmmoType_GetFromID(g->ammoTypeId);
    // Fixed at 1 even for a gun that counts bullets as rounds; what a shot really takes is
    // reported by Gun_Fire in roundsUsed.
    entry->roundsPerShot = 1;
    entry->bulletsPerRound = g->bulletsPerRound;
    entry->clipSize = g->roundsPerClip;
}

// --- Animations ---------------------------------------------------------------------------

float Gun_Seconds(const AnimRecord* animation) {
    // A missing animation counts as 0 seconds, so it simply drops out of the reload total.
    return animation != nullptr ? float(AnimStream_GetLength(animation)) * WEAPONANIM_SECONDS_PER_TICK : 0.0f;
}

AnimRecord* Gun_FindNamed(const WeaponAnimRequest* request, const char* name) {
    // 32 is the size of each animation name field; a field filled to the last byte without a
    // terminator counts as unnamed.
    if (request->model == nullptr || !Gun_Named(name, 32)) {
        return nullptr;
    }
    return ModelRes_FindAnim(request->model, name);
}

/*
Gun_GetAnim: fire kinds at speed 1; reload kinds stretched so that start,
the hold once per further round and end take "Reload Time (In Seconds)".
*/
void Gun_GetAnim(QTask* task, void* data) {
    Gun* g = Gun_From(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr) {
        return;
    }
    const int32_t kind = request->kind;
    // Speed 1 is set before any return below, so fire kinds, unfound animations and unknown kinds
    // all keep it.
    request->speed = 1.0f;
    if (kind >= WEAPONANIM_1ST_FIRE && kind <= WEAPONANIM_1ST_FIRE_RELEASE) {
        // Relies on the fire, hold and release kinds being consecutive numbers in the order of
        // name slots 0 to 2. The third-person kinds below work the same way, and slots 3 to 5 hold
        // reload start, hold and end.
        request->result = Gun_FindNamed(request, g->firstPersonAnim[kind - WEAPONANIM_1ST_FIRE]);
        return;
    }
    if (kind >= WEAPONANIM_3RD_FIRE && kind <= WEAPONANIM_3RD_FIRE_RELEASE) {
        request->result = Gun_FindNamed(request, g->thirdPersonAnim[kind - WEAPONANIM_3RD_FIRE]);
        return;
    }
    AnimRecord* parts[3] = {nullptr, nullptr, nullptr};
    int32_t which = 0;
    // Slot 4 is the first-person reload hold. Its name decides the timing for third-person reloads
    // too, so both views use the same rule.
    bool holdNamed = Gun_Named(g->firstPersonAnim[4], 32);
    if (kind >= WEAPONANIM_1ST_RELOAD_START && kind <= WEAPONANIM_1ST_RELOAD_END) {
        for (int i = 0; i < 3; i++) {
            parts[i] = Gun_FindNamed(request, g->firstPersonAnim[3 + i]);
        }
        which = kind - WEAPONANIM_1ST_RELOAD_START;
    } else if (kind >= WEAPONANIM_3RD_RELOAD_START && kind <= WEAPONANIM_3RD_LIEFLAT_RELOAD_END) {
        // The standing and lying reload kinds must stay adjacent, three each, or which would leave
        // the range 0 to 2 and index outside the arrays.
        const bool flat = kind >= WEAPONANIM_3RD_LIEFLAT_RELOAD_START;
        which = kind - (flat ? WEAPONANIM_3RD_LIEFLAT_RELOAD_START : WEAPONANIM_3RD_RELOAD_START);
        // With no weapon to look up model animations for, the gun's own third-person name is used
        // at speed 1, without stretching.
        if (request->weapon == nullptr) {
            request->result = Gun_FindNamed(request, g->thirdPersonAnim[3 + which]);
            return;
        }
        // Animation numbers passed to WeaponType_GetModelAnim, in the order start, hold, end.
        static constexpr int32_t standing[3] = {79, 80, 81};
        static constexpr int32_t lying[3] = {122, 123, 124};
        for (int i = 0; i < 3; i++) {
            parts[i] = WeaponType_GetModelAnim(request->model, request->weapon, flat ? lying[i] : standing[i]);
        }
    } else {
        // For any other kind request->result is left as the sender set it.
        return;
    }
    const float start = Gun_Seconds(parts[0]);
    // The start covers the first round and the hold repeats for the others. With a start of 0.5 s,
    // a hold of 0.4 s, an end of 0.6 s and 6 rounds per clip the total is 0.5 + 5 * 0.4 + 0.6 =
    // 3.1 s; a reload time of 4 s then gives speed 0.775 for all three parts.
    const float hold = Gun_Seconds(parts[1]) * float(g->roundsPerClip - 1);
    const float end = Gun_Seconds(parts[2]);
    float total = start + hold + end;
    // Without a named hold the start animation is timed as the whole reload, so it alone is
    // stretched to the reload time.
    if (which == 0 && !holdNamed) {
        total = start;
    }
    request->result = parts[which];
    // A reload time of 0 leaves the speed at 1 instead of dividing by zero.
    if (request->result != nullptr && g->reloadTime != 0.0f) {
        request->speed = total / g->reloadTime;
    }
}

// --- The shot -----------------------------------------------------------------------------

// The weapon object in the holder's hands (GetWeaponObject sent upwards), NULL when none.
QTask* Gun_WeaponObject(WeaponHandler* handler, int32_t index) {
    // An event number at or above the maximum means the event was never registered, so there is
    // nothing to send.
    if (GetWeaponObject_Event >= QTASK_MAX_EVENTS) {
        return nullptr;
    }
    // The answer starts as null and stays so if nobody up the tree fills it in.
    HumanWeaponObjectQuery query{nullptr, index, 0};
    Task_SendEventUp(&handler->header, GetWeaponObject_Event, &query);
    return query.answer;
}

// The user's view is zoomed in.
bool Gun_UserZoomed(QTask* user) {
    // No user, a user that is not human and a human without a view all count as not zoomed, so the
    // flash is shown for them.
    if (user == nullptr || !Human_IsHuman(user)) {
        return false;
    }
    const HumanView* view = reinterpret_cast<const HumanView*>(Gun_Human(user)->pHumanView);
    return view != nullptr && view->isZoomMode;
}

/*
Gun_Effects: not on a dedicated server and not through a scope: the user's
flash light colour and the muzzle flash; then a case leaves the weapon's
vertex 3 sideways (a gun's up as well) at 2 m/s, plus the movement of the
weapon point of the user's view.
*/
void Gun_Effects(Gun* g, WeaponFireRequest* request) {
    WeaponHandler* handler = request->handler;
    // The lowest bit of the round count picks the weapon object and the flash side, so successive
    // rounds alternate: 6 rounds fired gives index 0, 7 gives index 1.
    const int32_t parity = handler->roundsFired & 1;
    QTask* object = Gun_WeaponObject(handler, parity);
    if (object == nullptr || App_IsDedicated()) {
        return;
    }
    QTask* user = request->user;
    if (!Gun_UserZoomed(user)) {
        if (user != nullptr && Human_IsHuman(user)) {
            Gun_Human(user)->flashLightColour = Vec3{1.0f, 0.8f, 0.5f};
        }
        // The precached entry is resolved to a texture at each shot; a null one is passed on as
        // null.
        Texture* front = g->flashTexture[0] != nullptr ? Precache_FindTexture(g->flashTexture[0]) : nullptr;
        Texture* side = g->flashTexture[1] != nullptr ? Precache_FindTexture(g->flashTexture[1]) : nullptr;
        MuzzleFlash_Spawn(front, side, &handler->header, g->flashSize, parity);
    }
    // A zoomed user skips the flash but still reaches this point and ejects a case. A shot without
    // a user ends here, after its flash.
    if (!Gun_Named(g->casingModel, sizeof(g->casingModel)) || user == nullptr) {
        return;
    }
    const ModelObj* model = reinterpret_cast<const ModelObj*>(object);
    Vec3d at{};
    RigidObj_GetMagicVertexWorld(GUNCASING_EJECT_VERTEX, model, &at);
    const bool gun = request->weapon != nullptr && request->weapon->weaponClass == WEAPONTYPE_GUN;
    RandomState* random = Game_GetLevelRandom();
    const uint32_t extra = random != nullptr ? Random_Next(random) % 20u : 0u;
    // The angle is 20 to 39 degrees for a weapon of class WEAPONTYPE_GUN and 50 to 69 for others.
    // With an extra of 10 the first gets 30 degrees, so x is 0.87 and z 0.5 of the case speed,
    // with y at full speed; the second gets 60 degrees, 0.5 and 0.87, with y at 0.
    const double a = (double(gun ? 20 : 50) + double(extra)) * GUN_DEGREE;
    const Vec3 local{float(std::cos(a) * GUN_CASE_SPEED), gun ? GUN_CASE_SPEED : 0.0f,
                     float(std::sin(a) * GUN_CASE_SPEED)};
    const float* m = model->orientation.m;
    // Turns the local velocity into world space. The matrix is stored row by row, so each world
    // component is one row times the local vector.
    Vec3 velocity{m[0] * local.x + m[1] * local.y + m[2] * local.z, m[3] * local.x + m[4] * local.y + m[5] * local.z,
                  m[6] * local.x + m[7] * local.y + m[8] * local.z};
    // The case leaves with the weapon's own movement: a running shooter's cases run along with him.
    if (Human_IsHuman(user)) {
        const HumanView* view = reinterpret_cast<const HumanView*>(Gun_Human(user)->pHumanView);
        if (view != nullptr) {
            velocity = Vec3{velocity.x + view->weaponMove.x, velocity.y + view->weaponMove.y,
                            velocity.z + view->weaponMove.z};
        }
    }
    GunCasing_Spawn(GunShotEffect_GetContainer(), &at, &velocity, &model->orientation, g->casingModel, 0);
}

// The AI hears (and, unless silenced, sees) the shot along the travel axis.
void Gun_TellAI(Gun* g, WeaponFireRequest* request) {
    const float* m = request->orientation.m;
    // The range is in metres and world units run 4096 to the metre: 100 m becomes 409600. The
    // travel axis is column 1 of the orientation, elements 1, 4 and 7.
    const float length = g->effectiveRange * 4096.0f;
    const Vec3 shot{m[1] * length, m[4] * length, m[7] * length};
    const Vec3d at{request->position[0], request->position[1], request->position[2]};
    AIEvent event{};
    event.team = request->handler->team;
    // Points at a local variable, so the position is valid only until this function returns.
    event.position = &at;
    event.direction = shot;
    event.object = request->handler;
    event.source = request->user;
    // A gun whose detection range is no more than the silenced range sends no visual event and
    // lights no flash on its user, but its two sound events still go out.
    const bool loud = g->aiDetectionRange > GUN_SILENCED_RANGE;
    if (loud) {
        event.type = AIEVENT_VISUAL_GUNSHOT;
        event.flags = GUN_VISUAL_FLAGS;
        event.range = GUN_VISUAL_RANGE;
        HumanAI_SendEventToAll(&event);
    }
    event.type = AIEVENT_GUNSHOT;
    event.flags = GUN_GUNSHOT_FLAGS;
    event.range = g->aiDetectionRange;
    HumanAI_SendEventToAll(&event);
    // The same event is sent again with a new type and flags; it keeps the detection range set for
    // the gunshot above.
    event.type = AIEVENT_FRIENDLY_GUNSHOT;
    event.flags = GUN_FRIENDLY_FLAGS;
    HumanAI_SendEventToAll(&event);
    if (loud && request->user != nullptr && Human_IsHuman(request->user)) {
        Human_SetFlashLightCounter(Gun_Human(request->user), GUN_FLASH_LIGHT_STEPS);
    }
}

// The fire sound of the held item's fire mode, on the first shot of a pull only.
void Gun_FireSound(Gun* g, WeaponFireRequest* request) {
    if (request->stepsSincePull != 0) {
        return;
    }
    WeaponHandler* handler = request->handler;
    WeaponItem* item = handler->active;
    int32_t mode = item != nullptr ? item->fireMode : 0;
    // A fire mode outside the table falls back to mode 0, which keeps the array reads below in
    // bounds. Gun_Release applies the same rule, so both look at the same mode.
    mode = mode < 0 || mode >= GUN_FIRE_MODES ? 0 : mode;
    char name[32];
    // Copied and then terminated by force, so a name field without a terminator is cut at 31
    // characters instead of being read past its end.
    std::memcpy(name, g->fireSound[mode], sizeof(name));
    name[sizeof(name) - 1] = '\0';
    const WeaponType* weapon = item != nullptr ? item->weapon : request->weapon;
    const int32_t succession = weapon != nullptr ? weapon->roundsInSuccession[mode] : 1;
    // A succession equal to the clip size means the gun fires until the trigger is let go, so a
    // looped sound is started here and Gun_Release plays its tail. A looped burst, say 3 rounds
    // from a clip of 30, has a known length and queues sound and tail together below.
    if (!g->fireSoundLooped[mode] || succession == g->roundsPerClip) {
        WeaponHandler_PlayWeaponSound(name, 0, handler);
        return;
    }
    char tail[32];
    std::memcpy(tail, g->tailSound, sizeof(tail));
    tail[sizeof(tail) - 1] = '\0';
    // Whatever an earlier burst left in the queue is dropped first, or the new sound would wait
    // behind it.
    WeaponHandler_ClearSoundQueue(handler);
    WeaponHandler_QueueSound(name, handler, weapon != nullptr ? weapon->fireSoundStopTime[mode] : 0.0f);
    WeaponHandler_QueueSound(tail, handler, -1.0f);
}

/*
Gun_Fire: one projectile per pellet (each turned by its own random
offset within the spread), the rounds and busy steps, the kick, the AI
events, the effects and the sound. Without a projectile type nothing fires.
*/
void Gun_Fire(QTask* task, void* data) {
    Gun* g = Gun_From(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr || request->handler == nullptr) {
        return;
    }
    // Tested before anything is written: on this return the request keeps its values, so no
    // rounds, busy steps, kick or sound result from the call.
    if (!Gun_TypeIsDefined(g->projectileType) || WeaponCreateProjectile_Event >= QTASK_MAX_EVENTS ||
        QTask_GetHandler(WeaponCreateProjectile_Event, uint16_t(g->projectileType)) == nullptr) {
        return;
    }
    WeaponHandler* handler = request->handler;
    int32_t n = g->bulletsPerRound;
    // When pellets count as rounds a shot cannot use more than the clip holds: 8 pellets with 3
    // rounds left fire 3. With an empty clip n is 0, no projectile is made and roundsUsed is 0,
    // though the steps after the loop still run.
    if (g->countBulletsAsRounds && handler->active != nullptr) {
        const int32_t slot = handler->activeSlot == 1 ? 1 : 0;
        n = n < handler->active->clip[slot] ? n : handler->active->clip[slot];
    }
    n = n < 0 ? 0 : n;
    // Each pellet's frame is written over request->orientation, which the projectile request
    // points at. Turning every pellet from this copy keeps the offsets from adding up.
    const Matrix33 kept = request->orientation;
    QTask* target = nullptr;
    QTask* user = request->user;
    if (user != nullptr && Human_IsHuman(user)) {
        // Looked up once, so all pellets of the shot share one target.
        target = HumanAI_GetNearestTarget(Gun_Human(user)->pHumanAI);
    }
    AmmoType* ammo = AmmoType_GetFromID(g->ammoTypeId);
    QTask* parameters = QTaskRef_GetTask(g->projectile);
    for (int32_t i = 0; i < n; i++) {
        // A single bullet flies exactly along the aim, whatever the spread, and draws no random
        // numbers.
        if (n > 1) {
            // Drawn in two statements because the order in which call arguments are evaluated is
            // not fixed in C++; the sequence of random numbers would then depend on the compiler.
            const float u1 = Gun_Fraction();
            const float u2 = Gun_Fraction();
            Gun_PelletFrame(&kept, u1, u2, g->spreadDegrees, &request->orientation);
        }
        ProjectileRequest p{};
        p.target = target;
        p.user = user;
        p.handler = handler;
        p.holder = request->holder;
        p.position = request->position;
        p.orientation = &request->orientation;
        p.orientation2 = &request->orientation;
        p.speed = g->muzzleVelocity;
        p.range = g->effectiveRange;
        p.callerWord = request->stepsSincePull;
        p.weapon = request->weapon;
        p.ammo = ammo;
        p.parameters = parameters;
        // The handler belongs to the projectile type, not to an existing projectile. The request
        // and the orientation it points at are reused for the next pellet.
        TaskType_CallHandler(WeaponCreateProjectile_Event, uint16_t(g->projectileType), &p);
    }
    // Must come before Gun_TellAI, which takes the shot's direction from this orientation and
    // would otherwise report the last pellet's.
    request->orientation = kept;
    request->roundsUsed = g->countBulletsAsRounds ? n : 1;
    request->busySteps = Gun_BusySteps(g->roundsPerMinute);
    // Uses the rounds fired before this one in the pull, so the first shot gets the floor of the
    // factor.
    const float factor = Gun_KickFactor(g, request->roundsBefore);
    const float ua = Gun_Fraction();
    const float ug = Gun_Fraction();
    // With a minimum of 0 or below the value runs from minimum to maximum: for -1 and 2 a draw of
    // 0.5 gives 0.5 * 3 - 1 = 0.5. The factor is applied after the clamp, so early shots of a pull
    // may kick by less than the minimum.
    float a = ua * (g->maxAlpha - g->minAlpha) - std::fabs(g->minAlpha);
    float c = ug * (g->maxGamma - g->minGamma) - std::fabs(g->minGamma);
    a = a < g->minAlpha ? g->minAlpha : (a > g->maxAlpha ? g->maxAlpha : a);
    c = c < g->minGamma ? g->minGamma : (c > g->maxGamma ? g->maxGamma : c);
    request->alphaKick = a * factor;
    request->gammaKick = c * factor;
    request->kickDamping = g->kickDamping;
    request->crosshairDamping = g->crosshairDamping;
    // The AI, effects and sound come last, when all results are already in the request.
    Gun_TellAI(g, request);
    Gun_Effects(g, request);
    Gun_FireSound(g, request);
}

// Release: a fully automatic looped sound ends with its tail in slot 0.
void Gun_Release(QTask* task, void* data) {
    Gun* g = Gun_From(task);
    WeaponReleaseRequest* request = static_cast<WeaponReleaseRequest*>(data);
    if (request == nullptr || request->handler == nullptr) {
        return;
    }
    WeaponItem* item = request->handler->active;
    int32_t mode = item != nullptr ? item->fireMode : 0;
    mode = mode < 0 || mode >= GUN_FIRE_MODES ? 0 : mode;
    const WeaponType* weapon = item != nullptr ? item->weapon : request->weapon;
    // The counterpart of the direct play in Gun_FireSound: the tail is played here just for the
    // looped sound that was started without one. Looped bursts queued their tail with the shot.
    if (g->fireSoundLooped[mode] && weapon != nullptr && weapon->roundsInSuccession[mode] == g->roundsPerClip) {
        char tail[32];
        std::memcpy(tail, g->tailSound, sizeof(tail));
        tail[sizeof(tail) - 1] = '\0';
        WeaponHandler_PlayWeaponSound(tail, 0, request->handler);
    }
    // Letting go of the trigger costs no ammunition.
    request->roundsUsed = 0;
}

/*
Gun_StatusDisplay: "clip/pool" of the slot, right-aligned in the slot's
readout box, when the handler has a pool of the gun's ammunition.
*/
void Gun_StatusDisplay(QTask* task, void* data) {
    Gun* g = Gun_From(task);
    WeaponStatusRequest* request = static_cast<WeaponStatusRequest*>(data);
    if (request == nullptr || request->handler == nullptr || request->text == nullptr) {
        return;
    }
    AmmoType* ammo = AmmoType_GetFromID(g->ammoTypeId);
    if (ammo == nullptr) {
        return;
    }
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(request->handler);
    AmmoItem* pool = WeaponHandler_FindAmmo(handler, ammo->ammoId);
    if (pool == nullptr) {
        return;
    }
    // Any slot other than 1 is shown as slot 0, which keeps the index within the handler's two
    // readouts.
    const int32_t slot = request->slot == 1 ? 1 : 0;
    char text[32];
    // Both numbers are padded to four places, so 30 in the clip and 90 in the pool read "  30/
    // 90" and the width changes little as the counts fall.
    std::snprintf(text, sizeof(text), "%4d/%4d", int(handler->slots[slot].shownClip), int(pool->count));
    TextObj_SetText(request->text, text);
    WeaponIconRect box{};
    box.mode = slot;
    // The text must be set before this, as its width is measured here. The box goes in with that
    // width in left and comes back with the place to draw at.
    box.left = float(TextObj_GetWidth(request->text));
    box.right = 0.0f;
    WeaponType_GetIconRect(&box);
    // The cast to integer drops fractions, so the text sits on whole coordinates.
    TextObj_SetPosition(request->text, float(int32_t(box.left)), float(int32_t(box.top)));
    TextObj_Draw(request->text);
}

// Ties each parameter name to a field of Gun by byte offset. The type given must match the field,
// since values are written through the offset; a field that changes type or size needs its entry
// changed as well.
void Gun_BuildParams() {
    ParamList* list = ParamList_Create(64);
    const uint8_t f = 7;
    const int i32 = ParamType_GetInt32();
    const int r32 = ParamType_GetReal32();
    const int b8 = ParamType_GetBool8();
    const int s32 = ParamType_GetString32();
    const int e32 = EnumParam_GetInt32Type();
    const int er32 = EnumParam_GetReal32Type();
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    ParamList_Add(list, "AmmoType ID", e32, at(offsetof(Gun, ammoTypeId)), f, AmmoType_GetAmmoIdList());
    ParamList_Add(list, "Ammo Display Type", e32, at(offsetof(Gun, ammoDisplayType)), f,
                  WeaponType_GetAmmoDisplayList());
    ParamList_Add(list, "Bullets Per Round", i32, at(offsetof(Gun, bulletsPerRound)), f, nullptr);
    ParamList_Add(list, "Rounds Per Clip", i32, at(offsetof(Gun, roundsPerClip)), f, nullptr);
    ParamList_Add(list, "Rounds Per Minute", i32, at(offsetof(Gun, roundsPerMinute)), f, nullptr);
    ParamList_Add(list, "Effective Range (Meters)", r32, at(offsetof(Gun, effectiveRange)), f, nullptr);
    ParamList_Add(list, "Reload Time (In Seconds)", r32, at(offsetof(Gun, reloadTime)), f, nullptr);
    ParamList_Add(list, "Muzzle Velocity (m/s)", r32, at(offsetof(Gun, muzzleVelocity)), f, nullptr);
    ParamList_Add(list, "Muzzle flash front sprite", s32, at(offsetof(Gun, flashFront)), f, nullptr);
    ParamList_Add(list, "Muzzle flash side sprite", s32, at(offsetof(Gun, flashSide)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(Gun, flashSize)), r32, "Muzzle flash size", f, 0.1, 1.0);
    ParamList_Add(list, "Min Alpha Kickback (In Degress)", r32, at(offsetof(Gun, minAlpha)), f, nullptr);
    ParamList_Add(list, "Max Alpha Kickback (In Degress)", r32, at(offsetof(Gun, maxAlpha)), f, nullptr);
    ParamList_Add(list, "Min Gamma Kickback (In Degress)", r32, at(offsetof(Gun, minGamma)), f, nullptr);
    ParamList_Add(list, "Max Gamma Kickback (In Degress)", r32, at(offsetof(Gun, maxGamma)), f, nullptr);
    ParamList_AddRanged(list, at(offsetof(Gun, kickFloor)), r32, "Kickback factor floor", f, 0.0, 1.0);
    ParamList_AddRanged(list, at(offsetof(Gun, kickAttack)), r32, "Kickback factor attack time", f, 1.0, 100.0);
    ParamList_AddRanged(list, at(offsetof(Gun, kickAcceleration)), r32, "Kickback factor acceleration", f, 1.0, 20.0);
    ParamList_AddRanged(list, at(offsetof(Gun, kickDamping)), r32, "Kickback damping factor", f, 0.0, 1.0);
    ParamList_AddRanged(list, at(offsetof(Gun, crosshairDamping)), r32, "Crosshair damping factor", f, 0.0, 1.0);
    ParamList_Add(list, "Projectile TaskType", e32, at(offsetof(Gun, projectileType)), f,
                  WeaponType_GetTaskTypeList());
    ParamList_Add(list, "Bullet casing model", s32, at(offsetof(Gun, casingModel)), f, nullptr);
    static const char* const first[GUN_ANIM_COUNT] = {
        "1st Person Fire Anim",          "1st Person Fire Hold Anim",   "1st Person Fire Release Anim",
        "1st Person Reload Start Anim",  "1st Person Reload Hold Anim", "1st Person Reload End Anim"};
    static const char* const third[GUN_ANIM_COUNT] = {
        "3rd Person Fire Anim",          "3rd Person Fire Hold Anim",   "3rd Person Fire Release Anim",
        "3rd Person Reload Start Anim",  "3rd Person Reload Hold Anim", "3rd Person Reload End Anim"};
    for (int a = 0; a < GUN_ANIM_COUNT; a++) {
        // The names lie one after another in 32-byte fields, so slot a starts a * 32 bytes in. The
        // order of the labels above is the slot order that Gun_GetAnim counts on.
        ParamList_Add(list, first[a], s32, at(offsetof(Gun, firstPersonAnim) + a * 32), f, nullptr);
    }
    for (int a = 0; a < GUN_ANIM_COUNT; a++) {
        ParamList_Add(list, third[a], s32, at(offsetof(Gun, thirdPersonAnim) + a * 32), f, nullptr);
    }
    static const char* const sounds[GUN_FIRE_MODES] = {"Fire Sound 1", "Fire Sound 11", "Fire Sound 12"};
    static const char* const loops[GUN_FIRE_MODES] = {"Play Fire Sound Looped", "Play Fire Sound Looped1",
                                                      "Play Fire Sound Looped2"};
    for (int m = 0; m < GUN_FIRE_MODES; m++) {
        ParamList_Add(list, sounds[m], s32, at(offsetof(Gun, fireSound) + m * 32), f, nullptr);
    }
    for (int m = 0; m < GUN_FIRE_MODES; m++) {
        ParamList_Add(list, loops[m], b8, at(offsetof(Gun, fireSoundLooped) + m), f, nullptr);
    }
    // Despite its number this is the tail sound, not the sound of a second fire mode; the modes
    // use 1, 11 and 12.
    ParamList_Add(list, "Fire Sound 2", s32, at(offsetof(Gun, tailSound)), f, nullptr);
    // Held in world units and used unscaled by Gun_TellAI, unlike the effective range, which is in
    // metres.
    ParamList_Add(list, "AI Detection Range", er32, at(offsetof(Gun, aiDetectionRange)), f,
                  WeaponType_GetDetectionRangeList());
    ParamList_Add(list, "Count bullets per round as rounds", b8, at(offsetof(Gun, countBulletsAsRounds)), f, nullptr);
    ParamList_Add(list, "Bullets per round Spread (In Degrees)", r32, at(offsetof(Gun, spreadDegrees)), f, nullptr);
    gun_params = list;
}

}  // namespace

/*
Gun_BusySteps: 60 / RPM seconds at 30 steps, rounded to the nearest step.
A rate of 0 or less has no finite time between rounds; it counts as one
round a minute (warned).
*/
int32_t Gun_BusySteps(int32_t roundsPerMinute) {
    if (roundsPerMinute <= 0) {
        PC_Warning("Gun: \"Rounds Per Minute\" %d is not above 0; it counts as 1", int(roundsPerMinute));
        roundsPerMinute = 1;
    }
    // 600 rounds a minute give 60 / 600 * 30 = 3 steps; 700 give 2.57, rounded to 3 as well, so
    // nearby rates can behave alike. Very high rates round down to nothing: 4000 gives 0.45 and so
    // 0 steps.
    return int32_t(60.0 / double(roundsPerMinute) * double(GUN_STEPS_PER_SECOND) + 0.5);
}

// Puts a shot that starts too far from the eye back at the eye and returns 1; an origin within the
// limit, the limit included, is left alone and returns 0. Squared distances are compared, which
// saves the root.
int Gun_CheckShotOrigin(double position[3], const double eye[3]) {
    const double dx = position[0] - eye[0], dy = position[1] - eye[1], dz = position[2] - eye[2];
    const double d2 = dx * dx + dy * dy + dz * dz;
    // A NaN origin is no nearer the eye than a far one.
    if (d2 <= GUN_MAX_ORIGIN_OFFSET * GUN_MAX_ORIGIN_OFFSET) {
        return 0;
    }
    for (int i = 0; i < 3; i++) {
        position[i] = eye[i];
    }
    return 1;
}

float Gun_KickFactor(const Gun* gun, int32_t roundsThisPull) {
    // An attack of 0 counts as 1, which avoids the division by zero and brings full kick from the
    // second round on.
    const float attack = gun->kickAttack != 0.0f ? gun->kickAttack : 1.0f;
    float f = float(roundsThisPull) / attack;
    // Clamped before the power, because a negative base with a fractional exponent would give NaN.
    f = f > 1.0f ? 1.0f : (f < 0.0f ? 0.0f : f);
    // The kick grows along a curve over the pull. With attack 5, acceleration 2 and floor 0.2, two
    // earlier rounds give 0.4 squared + 0.2 = 0.36; from four rounds on 0.64 + 0.2 = 0.84, and at
    // five the sum 1.2 is cut to 1.
    float factor = std::pow(f, gun->kickAcceleration) + gun->kickFloor;
    return factor < 0.0f ? 0.0f : (factor > 1.0f ? 1.0f : factor);
}

/*
Gun_PelletFrame: the new travel axis is (s sin phi, 1, s cos phi) in the
frame's own axes, normalised; the other two axes are rebuilt from it by
cross products with the old up axis.
*/
void Gun_PelletFrame(const Matrix33* in, float u1, float u2, float spreadDegrees, Matrix33* out) {
    const double phi = double(u1) * 2.0 * 3.14159265358979323846;
    // u1 picks the direction round the aim and u2 how far out, up to the spread angle. At 10
    // degrees, u1 = 0.25 and u2 = 0.5 give s = 0.5 * 0.176 = 0.088 along the side axis, a turn of
    // about 5 degrees. As u2 scales the distance evenly, pellets gather towards the centre.
    const double s = double(u2) * std::tan(double(spreadDegrees) * GUN_DEGREE);
    double lx = s * std::sin(phi), ly = 1.0, lz = s * std::cos(phi);
    // Never below 1, since the forward part is 1, so the divisions need no check.
    const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
    lx /= len;
    ly /= len;
    lz /= len;
    const float* m = in->m;
    // Columns of the frame: side (0), travel (1), up (2).
    double fwd[3], up[3], side[3];
    for (int r = 0; r < 3; r++) {
        fwd[r] = m[r * 3 + 0] * lx + m[r * 3 + 1] * ly + m[r * 3 + 2] * lz;
        up[r] = m[r * 3 + 2];
    }
    auto cross = [](const double* a, const double* b, double* o) {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto normalise = [](double* v) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A zero vector is left as it is instead of being divided by zero.
        if (l > 0.0) {
            v[0] /= l;
            v[1] /= l;
            v[2] /= l;
        }
    };
    // The order of the factors keeps the frame right-handed: travel x up gives side, and side x
    // travel gives up. The old up is no longer square to the tilted travel axis, so side needs
    // normalising and up must be rebuilt from the two new axes.
    cross(fwd, up, side);
    normalise(side);
    cross(side, fwd, up);
    normalise(up);
    *out = *in;
    for (int r = 0; r < 3; r++) {
        out->m[r * 3 + 0] = float(side[r]);
        out->m[r * 3 + 1] = float(fwd[r]);
        out->m[r * 3 + 2] = float(up[r]);
    }
}

uint16_t Gun_GetTypeID() { return Gun_Type; }

/*
Gun_GetAudibleRange: how far a shot of this fire type is heard, its "AI
Detection Range" in world units; -1 for a fire type that is no gun (or none),
which has no such range.
*/
float Gun_GetAudibleRange(const QTask* fireType) {
    // The type number is tested first, so the question can be asked while guns are not registered
    // and gets -1.
    if (fireType == nullptr || Gun_Type >= QTASK_MAX_TYPES || !TaskType_IsA(fireType->type, Gun_Type)) return -1.0f;
    const float range = reinterpret_cast<const Gun*>(fireType)->aiDetectionRange;
    // A NaN, infinite or negative range also becomes -1, so callers have one value to test for; 0
    // is passed on as a real range.
    return std::isfinite(range) && range >= 0.0f ? range : -1.0f;
}

void Gun_Register() {
    Gun_BuildParams();
    // FireType_Type must already be registered, as the gun derives from it, and so must the weapon
    // events whose numbers are used below.
    Gun_Type = TaskType_Create(0, sizeof(Gun), "Gun", FireType_Type);
    TaskType_SetHandlerNoArg(Gun_Type, QTASK_EVENT_CREATE, Gun_Create);
    TaskType_SetHandlerNoArg(Gun_Type, QTASK_EVENT_DELETE, Gun_Delete);
    TaskType_SetHandler(Gun_Type, Param_GetParameterListEvent(), Gun_GetParameterList);
    TaskType_SetAllowSaveAll(Gun_Type);
    TaskType_SetHandler(Gun_Type, Param_GetUpdateInternalDataEvent(), Gun_UpdateInternalData);
    TaskType_SetHandler(Gun_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), Gun_UpdateAfterLoad);
    TaskType_SetHandler(Gun_Type, WeaponTypeCreateParameters_Event, Gun_CreateParameters);
    TaskType_SetHandler(Gun_Type, WeaponTypeDeleteParameters_Event, Gun_DeleteParameters);
    TaskType_SetHandler(Gun_Type, WeaponTypeGetAmmoInfo_Event, Gun_GetAmmoInfo);
    TaskType_SetHandler(Gun_Type, WeaponTypeGetAnim_Event, Gun_GetAnim);
    TaskType_SetHandler(Gun_Type, WeaponFire_Event, Gun_Fire);
    TaskType_SetHandler(Gun_Type, WeaponRelease_Event, Gun_Release);
    // The readout event may be absent, in which case the gun simply goes without a readout
    // handler.
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(Gun_Type, StatusDisplay_Event, Gun_StatusDisplay);
    }
    // Bound to an empty handler, so a gun does nothing on this event.
    TaskType_SetHandler(Gun_Type, UpdateTagItem_Event, QTask_Nothing);
    Script_RegisterIntConstant("TASKTYPE_GUN", Gun_Type);
}

void Gun_Unregister() {
    Script_RemoveSymbol("TASKTYPE_GUN");
    // The type goes before the parameter list, because its handler gives out gun_params. Clearing
    // both leaves the module ready for another Gun_Register.
    TaskType_DeleteAndClear(&Gun_Type);
    ParamList_Free(gun_params);
    gun_params = nullptr;
}
