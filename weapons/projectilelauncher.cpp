// ProjectileLauncher: the fire type that throws or launches an object
// through its projectile type's Weapon_CreateProjectile handler, on the
// trigger or on its release, with the fuse a pulled pin left.
#include "weapons/projectilelauncher.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/humanai.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "humans/human.h"
#include "menus/statusscreen.h"
#include "render/modelres.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/grenade.h"
#include "weapons/impactgrenade.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/tagitem.h"

// Turns a weapon's fire and release requests into projectile requests, and answers the weapon's
// questions about ammunition, animation and status text. Launcher_Fire and Launcher_Release share
// one path: each checks that the projectile type can create, fills a ProjectileRequest, and passes
// it to Launcher_Send, which checks for room, works out the fuse and calls the projectile type's
// handler. "Create On Release" decides which of the two throws. Each launcher also keeps a
// parameter object for its projectile type, made after loading or on creation of parameters and
// handed over with the throw. Registration must come first, since the handlers rely on the type
// number and the shared parameter list it sets up.
uint16_t ProjectileLauncher_Type = QTASK_TYPE_UNDEFINED;

namespace {

// One list serves all launchers: Register builds it, the parameter query hands out this same
// pointer rather than a copy, and Unregister frees it.
ParamList* launcher_params;

// The cast checks nothing and relies on the QTask lying at the start of the record, so the task
// must already be known to be a launcher.
ProjectileLauncher* Launcher_From(QTask* task) { return reinterpret_cast<ProjectileLauncher*>(task); }

bool Launcher_TypeIsDefined(int32_t type) {
    // The range is tested before the value is narrowed to 16 bits; otherwise -1, for example,
    // would turn into 65535 and be looked up as a type number.
    return type >= 0 && type < QTASK_MAX_TYPES && TaskType_IsDefined(uint16_t(type));
}

// Whether the projectile type can make projectiles at all.
bool Launcher_CanCreate(const ProjectileLauncher* l) {
    // The order matters: the type and the event are both known to be in range before
    // QTask_GetHandler is asked about them. A defined type without a creation handler also counts
    // as unable to create.
    return Launcher_TypeIsDefined(l->projectileType) && WeaponCreateProjectile_Event < QTASK_MAX_EVENTS &&
           QTask_GetHandler(WeaponCreateProjectile_Event, uint16_t(l->projectileType)) != nullptr;
}

/*
Launcher_HasRoom: a grenade needs a place in the grenade list and the
live-explosives list, an impact grenade in the latter; a full list refuses
the throw before a round is spent.
*/
bool Launcher_HasRoom(const ProjectileLauncher* l) {
    // The test against QTASK_TYPE_UNDEFINED keeps an unregistered grenade type from matching a
    // projectileType that happens to hold the same number. The comparison is for equality, so a
    // type derived from the grenade is not caught here.
    if (Grenade_Type != QTASK_TYPE_UNDEFINED && l->projectileType == int32_t(Grenade_Type)) {
        return Grenade_HasRoom();
    }
    if (ImpactGrenade_Type != QTASK_TYPE_UNDEFINED && l->projectileType == int32_t(ImpactGrenade_Type)) {
        const QTaskList* live = ObjMsg_GetRegistry(GRENADE_LIVE_EXPLOSIVES_REGISTRY);
        // No list means no limit. With a list, a throw needs one free place: 9 of 10 passes, 10 of
        // 10 is refused.
        return live == nullptr || live->count < live->capacity;
    }
    // Any other projectile type has no list to fill as far as the launcher is concerned, so it is
    // let through.
    return true;
}

// Gives a new launcher its defaults, which stand until parameters are read over them.
void Launcher_Create(QTask* task, void*) {
    ProjectileLauncher* l = Launcher_From(task);
    // Clears everything behind the QTask header, which has to stay as the task system set it. This
    // leaves the ammo and projectile pointers NULL and the names empty, which the later tests read
    // as "not there yet".
    std::memset(reinterpret_cast<char*>(l) + sizeof(QTask), 0, sizeof(ProjectileLauncher) - sizeof(QTask));
    l->createOnRelease = 0;
    l->ammoTypeId = -1;
    l->roundsPerMinute = 1;
    l->speed = 1.0f;
    l->effectiveRange = 1.0f;
    l->maxHoldTime = 1.0f;
    l->explodeTime = 4.0f;
    l->projectileType = TASKTYPE_NONE;
    l->projectileMadeFor = TASKTYPE_NONE;
}

// Drops the parameter object and forgets which type it was made for. It can be called repeatedly
// or with nothing made, and Launcher_MakeProjectile depends on that when it replaces an object.
void Launcher_DeleteProjectile(ProjectileLauncher* l) {
    WeaponType_DeleteParameters(&l->projectile);
    // The pointer is tested again because WeaponType_DeleteParameters receives its address and may
    // have changed it; a reference that remains is given back here.
    if (l->projectile != nullptr) {
        Task_ReleaseRef(l->projectile);
        l->projectile = nullptr;
    }
    l->projectileMadeFor = TASKTYPE_NONE;
}

void Launcher_Delete(QTask* task, void*) { Launcher_DeleteProjectile(Launcher_From(task)); }

void Launcher_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = launcher_params; }

// UpdateInternalData: the ammunition record of "Ammo Type".
void Launcher_UpdateInternalData(QTask* task, void*) {
    // Only the ammunition is looked up again here; the projectile object is left as it is until
    // Launcher_MakeProjectile runs.
    ProjectileLauncher* l = Launcher_From(task);
    l->ammo = AmmoType_GetFromID(l->ammoTypeId);
}

// The projectile parameter object for "Projectile QTaskType", made under the launcher.
void Launcher_MakeProjectile(ProjectileLauncher* l) {
    // The existing object is kept only if it was made for the present type and its task still
    // exists. A changed "Projectile QTaskType" or a reference whose task has gone leads to a new
    // one.
    if (l->projectile != nullptr && l->projectileMadeFor == l->projectileType && QTaskRef_GetTask(l->projectile)) {
        return;
    }
    Launcher_DeleteProjectile(l);
    l->projectile = WeaponType_CreateParameters(&l->header, l->projectileType);
    l->projectileMadeFor = l->projectileType;
}

// Loaded values replace the defaults without the derived pointers, so both the ammunition record
// and the projectile object are worked out from them here.
void Launcher_UpdateAfterLoad(QTask* task, void*) {
    ProjectileLauncher* l = Launcher_From(task);
    l->ammo = AmmoType_GetFromID(l->ammoTypeId);
    Launcher_MakeProjectile(l);
}

void Launcher_CreateParameters(QTask*, void* data) {
    WeaponParamCreateRequest* request = static_cast<WeaponParamCreateRequest*>(data);
    WeaponTypeParameters_CreateOfType(ProjectileLauncher_Type, request);
    // The launcher exists only if the shared creation put it in the request's result; its own
    // projectile object is then made under it straight away.
    if (request != nullptr && request->result != nullptr) {
        Launcher_MakeProjectile(Launcher_From(request->result));
    }
}

void Launcher_DeleteParameters(QTask* task, void* data) {
    // The projectile object goes first, while the launcher's fields can still be read; the shared
    // handler then deals with the launcher itself.
    Launcher_DeleteProjectile(Launcher_From(task));
    WeaponTypeParameters_DeleteHandler(task, data);
}

// The ammunition record and the three counts of 1 (a round a throw).
void Launcher_GetAmmoInfo(QTask* task, void* data) {
    ProjectileLauncher* l = Launcher_From(task);
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) {
        return;
    }
    // The stored record is preferred, and the lookup by id covers a launcher whose record has not
    // been resolved yet. The same fallback is used wherever this code needs the ammunition.
    entry->ammoType = l->ammo != nullptr ? l->ammo : AmmoType_GetFromID(l->ammoTypeId);
    entry->roundsPerShot = 1;
    entry->bulletsPerRound = 1;
    entry->clipSize = 1;
}

// A name counts only if it is not empty and ends within PROJECTILELAUNCHER_NAME bytes, so an
// unterminated one is treated as no name instead of being read past its field.
bool Launcher_Named(const char* name) { return name[0] != '\0' && std::memchr(name, 0, PROJECTILELAUNCHER_NAME); }

// The rounds the asker holds of the launcher's ammunition (-1 when unknown).
int32_t Launcher_PoolOf(const ProjectileLauncher* l, QTask* handlerTask) {
    AmmoType* ammo = l->ammo != nullptr ? l->ammo : AmmoType_GetFromID(l->ammoTypeId);
    // The result -1 (no handler, no ammunition record, or a task of another type) differs from 0,
    // which means a real handler with no rounds. Only 0 selects the "Last" animation.
    if (handlerTask == nullptr || ammo == nullptr || handlerTask->type != WeaponHandler_Type) {
        return -1;
    }
    AmmoItem* pool = WeaponHandler_FindAmmoByType(reinterpret_cast<WeaponHandler*>(handlerTask), ammo);
    return pool != nullptr ? pool->count : 0;
}

/*
Launcher_GetAnim: the fire animation of first (4) and third (17) person,
the "Last" one when the pool is empty and one is named. Other kinds (the
reload and draw kinds the weapon passes on) are left unanswered.
*/
void Launcher_GetAnim(QTask* task, void* data) {
    ProjectileLauncher* l = Launcher_From(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr) {
        return;
    }
    const char* name = ProjectileLauncher_FireAnimName(l, request->kind, Launcher_PoolOf(l, request->handler));
    if (name == nullptr) {
        return;
    }
    // Without a model or a usable name, the request's result keeps whatever the caller put there.
    if (request->model != nullptr && Launcher_Named(name)) {
        request->result = ModelRes_FindAnim(request->model, name);
    }
}

// StatusDisplay: the pool of the launcher's ammunition as "%4d".
void Launcher_StatusDisplay(QTask* task, void* data) {
    ProjectileLauncher* l = Launcher_From(task);
    WeaponStatusRequest* request = static_cast<WeaponStatusRequest*>(data);
    if (request == nullptr || request->handler == nullptr || request->text == nullptr) {
        return;
    }
    const int32_t count = Launcher_PoolOf(l, request->handler);
    // Launcher_PoolOf gives 0 both for an empty pool and for no pool at all, so the pool is looked
    // up again: an empty one is drawn as "   0", a missing one draws nothing.
    if (count < 0 || AmmoType_GetFromID(l->ammoTypeId) == nullptr ||
        WeaponHandler_FindAmmoByType(reinterpret_cast<WeaponHandler*>(request->handler),
                                     AmmoType_GetFromID(l->ammoTypeId)) == nullptr) {
        return;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%4d", int(count));
    TextObj_SetText(request->text, text);
    WeaponIconRect box{};
    // The box carries values both ways: mode and the text's width go in, and the position to draw
    // at comes back in left and top. The text must therefore be set before its width is asked for.
    box.mode = request->slot == 1 ? 1 : 0;
    box.left = float(TextObj_GetWidth(request->text));
    box.right = 0.0f;
    WeaponType_GetIconRect(&box);
    TextObj_SetPosition(request->text, float(int32_t(box.left)), float(int32_t(box.top)));
    TextObj_Draw(request->text);
}

// The thrower's own velocity (world units a step): a human's total speed.
Vec3 Launcher_ThrowerVelocity(QTask* user) {
    if (user != nullptr && Human_IsHuman(user)) {
        return reinterpret_cast<const Human*>(user)->tTotalSpeed;
    }
    return Vec3{0.0f, 0.0f, 0.0f};
}

/*
Launcher_Send: the request for the projectile type, the throw, and the
pulled pin's state cleared. Returns 0 when a full list refused it.
*/
int Launcher_Send(ProjectileLauncher* l, ProjectileRequest* p, WeaponHandler* handler) {
    // This comes before anything is changed, so after a refusal the pulled pin and its countdown
    // are still as they were.
    if (!Launcher_HasRoom(l)) {
        PC_Warning("ProjectileLauncher: no room for another projectile; the throw is refused");
        return 0;
    }
    p->speed = l->speed;
    p->range = l->effectiveRange;
    // The fuse has to be read before the pin's state is cleared below; the other way round, a
    // grenade already counting down would get the full "Explode Time" again.
    p->fuse = ProjectileLauncher_ThrowFuse(l, handler);
    p->ammo = l->ammo != nullptr ? l->ammo : AmmoType_GetFromID(l->ammoTypeId);
    p->parameters = QTaskRef_GetTask(l->projectile);
    TaskType_CallHandler(WeaponCreateProjectile_Event, uint16_t(l->projectileType), p);
    // With the pin's state cleared, the next throw starts from "Explode Time" unless a pin is
    // pulled again.
    if (handler != nullptr) {
        handler->grenadeArmed = 0;
        handler->grenadeCountdown = 0;
    }
    return 1;
}

// Throws on the trigger. If the launcher cannot create or throws on release, the request is left
// untouched.
void Launcher_Fire(QTask* task, void* data) {
    ProjectileLauncher* l = Launcher_From(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr || !Launcher_CanCreate(l) || l->createOnRelease) {
        return;
    }
    WeaponHandler* handler = request->handler;
    QTask* user = request->user;
    ProjectileRequest p{};
    if (user != nullptr && Human_IsHuman(user)) {
        // Only a human thrower supplies a target, and only on this path; a throw on release leaves
        // it NULL.
        p.target = HumanAI_GetNearestTarget(reinterpret_cast<Human*>(user)->pHumanAI);
    }
    p.user = user;
    p.handler = handler;
    p.holder = request->holder;
    p.position = request->position;
    p.throwerVelocity = Launcher_ThrowerVelocity(user);
    // Both pointers lead into the caller's request, so they are good only while that request
    // lives; a projectile that needs the orientation later has to copy it.
    p.orientation = &request->orientation;
    p.orientation2 = &request->orientation;
    p.callerWord = request->stepsSincePull;
    p.netId = request->netId;
    p.weapon = request->weapon;
    if (!Launcher_Send(l, &p, handler)) {
        return;
    }
    // The round and the waiting time are reported only after Launcher_Send succeeded, so a refused
    // throw costs neither.
    request->roundsUsed = 1;
    request->busySteps = ProjectileLauncher_RefireSteps(l->roundsPerMinute);
    request->kickDamping = PROJECTILELAUNCHER_KICK_DAMPING;
    request->crosshairDamping = PROJECTILELAUNCHER_CROSSHAIR_DAMPING;
    request->alphaKick = PROJECTILELAUNCHER_KICK;
    request->gammaKick = 0.0f;
    if (handler != nullptr && Launcher_Named(l->fireSound)) {
        WeaponHandler_PlayWeaponSound(l->fireSound, 0, handler);
    }
}

/*
Launcher_Release: with "Create On Release" the release throws, when the
handler holds a round of the launcher's ammunition; no sound is played.
*/
void Launcher_Release(QTask* task, void* data) {
    ProjectileLauncher* l = Launcher_From(task);
    WeaponReleaseRequest* request = static_cast<WeaponReleaseRequest*>(data);
    if (request == nullptr) {
        return;
    }
    // The results are cleared before any test, so each early return below reads as "nothing
    // thrown, no wait".
    request->roundsUsed = 0;
    request->busySteps = 0;
    request->extra[0] = 0;
    request->extra[1] = 0;
    if (!Launcher_CanCreate(l) || !l->createOnRelease || request->handler == nullptr) {
        return;
    }
    WeaponHandler* handler = request->handler;
    AmmoType* ammo = l->ammo != nullptr ? l->ammo : AmmoType_GetFromID(l->ammoTypeId);
    AmmoItem* pool = ammo != nullptr ? WeaponHandler_FindAmmo(handler, ammo->ammoId) : nullptr;
    // Unlike Launcher_Fire, this path checks the pool itself before it throws.
    if (pool == nullptr || pool->count <= 0) {
        return;
    }
    ProjectileRequest p{};
    p.user = request->user;
    p.handler = handler;
    p.holder = request->holder;
    p.position = request->position;
    p.throwerVelocity = Launcher_ThrowerVelocity(request->user);
    p.orientation = &request->orientation;
    p.orientation2 = &request->orientation;
    // The same field carries the steps since the pull on the trigger path and the steps held on
    // this one.
    p.callerWord = request->stepsHeld;
    p.netId = 0;
    p.weapon = request->weapon;
    if (!Launcher_Send(l, &p, handler)) {
        return;
    }
    request->roundsUsed = 1;
    request->busySteps = ProjectileLauncher_RefireSteps(l->roundsPerMinute);
}

// Ties each parameter name to a field by type and offset. The type must fit the field it points
// to, since the offset alone says nothing about its size. The two enumerated parameters take their
// choices from the ammunition and task type lists, which are fetched at this moment.
void Launcher_BuildParams() {
    ParamList* list = ParamList_Create(20);
    const uint8_t f = 7;
    const int i32 = ParamType_GetInt32();
    const int r32 = ParamType_GetReal32();
    const int b8 = ParamType_GetBool8();
    const int s32 = ParamType_GetString32();
    const int e32 = EnumParam_GetInt32Type();
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    using L = ProjectileLauncher;
    ParamList_Add(list, "Create On Release", b8, at(offsetof(L, createOnRelease)), f, nullptr);
    ParamList_Add(list, "Ammo Type", e32, at(offsetof(L, ammoTypeId)), f, AmmoType_GetAmmoIdList());
    ParamList_Add(list, "Rounds Per Minute", i32, at(offsetof(L, roundsPerMinute)), f, nullptr);
    ParamList_Add(list, "Speed (m/s)", r32, at(offsetof(L, speed)), f, nullptr);
    ParamList_Add(list, "Effective Range (meters)", r32, at(offsetof(L, effectiveRange)), f, nullptr);
    ParamList_Add(list, "Max Hold Time (seconds)", r32, at(offsetof(L, maxHoldTime)), f, nullptr);
    ParamList_Add(list, "Explode Time (seconds)", r32, at(offsetof(L, explodeTime)), f, nullptr);
    ParamList_Add(list, "1st Fire Anim", s32, at(offsetof(L, firstFireAnim)), f, nullptr);
    ParamList_Add(list, "1st Fire Last Anim", s32, at(offsetof(L, firstFireLastAnim)), f, nullptr);
    ParamList_Add(list, "3rd Fire Anim", s32, at(offsetof(L, thirdFireAnim)), f, nullptr);
    ParamList_Add(list, "3rd Fire Last Anim", s32, at(offsetof(L, thirdFireLastAnim)), f, nullptr);
    ParamList_Add(list, "Fire Sound", s32, at(offsetof(L, fireSound)), f, nullptr);
    ParamList_Add(list, "Fire Hold Sound", s32, at(offsetof(L, fireHoldSound)), f, nullptr);
    ParamList_Add(list, "Fire Release Sound", s32, at(offsetof(L, fireReleaseSound)), f, nullptr);
    ParamList_Add(list, "Projectile QTaskType", e32, at(offsetof(L, projectileType)), f,
                  WeaponType_GetTaskTypeList());
    launcher_params = list;
}

}  // namespace

/*
ProjectileLauncher_RefireSteps: 60 / RPM seconds at 30 steps, truncated. A
rate of 0 or less has no time between rounds; it counts as one a minute.
*/
int32_t ProjectileLauncher_RefireSteps(int32_t roundsPerMinute) {
    // A zero would make the division below infinite, which has no valid integer value, and a
    // negative rate would give a negative wait.
    if (roundsPerMinute <= 0) {
        PC_Warning("ProjectileLauncher: \"Rounds Per Minute\" %d is not above 0; it counts as 1",
                   int(roundsPerMinute));
        roundsPerMinute = 1;
    }
    // A rate of 40 gives 1.5 seconds, so 45 steps; 7 gives 257.14, cut to 257. Rates well above
    // 1800 come out as 0 steps.
    return int32_t(60.0f / float(roundsPerMinute) * float(PROJECTILELAUNCHER_STEPS_PER_SECOND));
}

const char* ProjectileLauncher_FireAnimName(const ProjectileLauncher* l, int32_t kind, int32_t pool) {
    const char* normal = nullptr;
    const char* last = nullptr;
    if (kind == WEAPONANIM_1ST_FIRE) {
        normal = l->firstFireAnim;
        last = l->firstFireLastAnim;
    } else if (kind == WEAPONANIM_3RD_FIRE) {
        normal = l->thirdFireAnim;
        last = l->thirdFireLastAnim;
    } else {
        return nullptr;
    }
    // The "Last" animation needs a pool of exactly 0 and a usable name: 3 rounds, or the unknown
    // count -1, give the normal one. The normal name may be empty, so callers still have to test
    // it.
    return pool == 0 && Launcher_Named(last) ? last : normal;
}

int32_t ProjectileLauncher_FuseSteps(float seconds) {
    // NaN and negative times give no fuse; a huge one stops at the largest count.
    const int32_t steps = Param_SecondsToSteps(seconds);
    return steps > 0 ? steps : 0;
}

int32_t ProjectileLauncher_ThrowFuse(const ProjectileLauncher* launcher, const WeaponHandler* handler) {
    // An armed grenade keeps what is left of its countdown: with 45 steps left it flies with a
    // fuse of 45, and a countdown that has run out gives 0. Without a pulled pin, or without a
    // handler, the fuse is the launcher's full "Explode Time".
    if (handler != nullptr && handler->grenadeArmed) {
        return handler->grenadeCountdown > 0 ? handler->grenadeCountdown : 0;
    }
    return ProjectileLauncher_FuseSteps(launcher != nullptr ? launcher->explodeTime : 0.0f);
}

ProjectileLauncher* ProjectileLauncher_OfWeapon(const WeaponType* weapon) {
    if (weapon == nullptr || ProjectileLauncher_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    // Only the object in slot 0 is considered, and a type derived from the launcher is accepted as
    // well.
    QTask* object = WeaponType_GetSlotObject(weapon, 0);
    if (object == nullptr || !TaskType_IsA(object->type, ProjectileLauncher_Type)) {
        return nullptr;
    }
    return Launcher_From(object);
}

// Gives the same object that Launcher_Send passes on as the projectile's parameters, or NULL for
// no launcher.
QTask* ProjectileLauncher_GetParameters(const ProjectileLauncher* launcher) {
    return launcher != nullptr ? QTaskRef_GetTask(launcher->projectile) : nullptr;
}

void ProjectileLauncher_Register() {
    Launcher_BuildParams();
    // The new type is derived from FireType_Type, so the fire type has to be registered before
    // this runs.
    ProjectileLauncher_Type = TaskType_Create(0, sizeof(ProjectileLauncher), "ProjectileLauncher", FireType_Type);
    const uint16_t type = ProjectileLauncher_Type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, Launcher_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Launcher_Delete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Launcher_GetParameterList);
    TaskType_SetAllowSaveAll(type);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Launcher_UpdateInternalData);
    TaskType_SetHandler(type, QTask_GetUpdateInternalDataAfterLoadEvent(), Launcher_UpdateAfterLoad);
    TaskType_SetHandler(type, WeaponTypeCreateParameters_Event, Launcher_CreateParameters);
    TaskType_SetHandler(type, WeaponTypeDeleteParameters_Event, Launcher_DeleteParameters);
    TaskType_SetHandler(type, WeaponTypeGetAmmoInfo_Event, Launcher_GetAmmoInfo);
    TaskType_SetHandler(type, WeaponTypeGetAnim_Event, Launcher_GetAnim);
    TaskType_SetHandler(type, WeaponFire_Event, Launcher_Fire);
    TaskType_SetHandler(type, WeaponRelease_Event, Launcher_Release);
    // The status event is bound only if its number is within range, that is, if the event has been
    // created.
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, StatusDisplay_Event, Launcher_StatusDisplay);
    }
    // Binds the empty handler, so a launcher does nothing of its own on this event.
    TaskType_SetHandler(type, UpdateTagItem_Event, QTask_Nothing);
    // Scripts get the type's number as a constant, so this can only follow TaskType_Create.
    Script_RegisterIntConstant("TASKTYPE_PROJECTILELAUNCHER", type);
}

void ProjectileLauncher_Unregister() {
    // The script constant goes before the type, so that no script name is left for a number that
    // no longer stands for a launcher.
    Script_RemoveSymbol("TASKTYPE_PROJECTILELAUNCHER");
    TaskType_DeleteAndClear(&ProjectileLauncher_Type);
    ParamList_Free(launcher_params);
    // Clearing the pointer keeps a later query from handing out the freed list.
    launcher_params = nullptr;
}
