// ProximityMine and RemoteMine: the mine layers' fire types, their laying
// trace and the re-creation of proximity mines on network clients.
#include "weapons/proximitymine.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "menus/statusscreen.h"
#include "net/gameitem.h"
#include "objects/levelobjects.h"
#include "render/modelres.h"
#include "render/textobj.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/bomb.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

uint16_t ProximityMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t RemoteMine_Type = QTASK_TYPE_UNDEFINED;
uint16_t RemoteDetonator_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr double MINELAY_UNITS_PER_METRE = 4096.0;
constexpr uint8_t MINELAY_PARAM_FLAGS = 7;
constexpr int MINELAY_PARAMETERS = 10;
// The largest step count a time converts to.

ParamList* minelay_params;
ParamList* detonator_params;

ProximityMine* MineLay_From(QTask* task) { return reinterpret_cast<ProximityMine*>(task); }

bool MineLay_Named(const char* name) { return name[0] != '\0' && std::memchr(name, 0, PROXIMITYMINE_NAME); }

bool MineLay_NetworkGame() { return Game_GetMode() != 0; }

bool MineLay_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsDefined(type) && TaskType_IsA(task->type, type);
}

void MineLay_Create(QTask* task, void*) {
    ProximityMine* m = MineLay_From(task);
    std::memset(reinterpret_cast<char*>(m) + sizeof(QTask), 0, sizeof(ProximityMine) - sizeof(QTask));
    m->ammoTypeId = -1;
    m->roundsPerMinute = 1;
    m->effectiveRange = 1.0f;
    m->timeBeforeArming = 2.0f;
    m->countdownTime = 0.5f;
    m->activateRadius = 1.5f;
    m->explosionRadius = 3.0f;
}

void MineLay_GetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = minelay_params;
}

void MineLay_CreateProximityParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(ProximityMine_Type, static_cast<WeaponParamCreateRequest*>(data));
}

void MineLay_CreateRemoteParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(RemoteMine_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// One round a laying, one bullet a round, a clip of one, of "AmmoType".
void MineLay_GetAmmoInfo(QTask* task, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) return;
    entry->ammoType = AmmoType_GetFromID(MineLay_From(task)->ammoTypeId);
    entry->roundsPerShot = 1;
    entry->bulletsPerRound = 1;
    entry->clipSize = 1;
}

/*
MineLay_AnimFor: the laying animation of first (kind 4) and third (17)
person, found by name in the request's model; other kinds stay unanswered.
*/
void MineLay_AnimFor(const ProximityMine* m, WeaponAnimRequest* request) {
    const char* name = nullptr;
    if (request->kind == WEAPONANIM_1ST_FIRE) {
        name = m->firstFireAnim;
    } else if (request->kind == WEAPONANIM_3RD_FIRE) {
        name = m->thirdFireAnim;
    }
    if (name != nullptr && request->model != nullptr && MineLay_Named(name)) {
        request->result = ModelRes_FindAnim(request->model, name);
    }
}

void MineLay_GetAnim(QTask* task, void* data) {
    if (WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data)) MineLay_AnimFor(MineLay_From(task), request);
}

// A remote mine layer has no animation in a network game, where it lays nothing.
void MineLay_RemoteGetAnim(QTask* task, void* data) {
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr || MineLay_NetworkGame()) return;
    MineLay_AnimFor(MineLay_From(task), request);
}

// StatusDisplay: the holder's count of "AmmoType" as "%4d", when he holds that ammunition.
void MineLay_StatusDisplay(QTask* task, void* data) {
    WeaponStatusRequest* request = static_cast<WeaponStatusRequest*>(data);
    if (request == nullptr || request->handler == nullptr || request->text == nullptr ||
        request->handler->type != WeaponHandler_Type) {
        return;
    }
    AmmoType* ammo = AmmoType_GetFromID(MineLay_From(task)->ammoTypeId);
    AmmoItem* pool = ammo != nullptr
                         ? WeaponHandler_FindAmmoByType(reinterpret_cast<WeaponHandler*>(request->handler), ammo)
                         : nullptr;
    if (pool == nullptr) return;
    char text[32];
    std::snprintf(text, sizeof(text), "%4d", int(pool->count));
    TextObj_SetText(request->text, text);
    WeaponIconRect box{};
    box.mode = request->slot == 1 ? 1 : 0;
    box.left = float(TextObj_GetWidth(request->text));
    box.right = 0.0f;
    WeaponType_GetIconRect(&box);
    TextObj_SetPosition(request->text, float(int32_t(box.left)), float(int32_t(box.top)));
    TextObj_Draw(request->text);
}

/*
MineLay_Lay

The laying of either fire type: the trace over "Effective Range (meters)";
where it met a surface that may carry a mine, and the mine lists have room,
a mine is stuck there facing out of the surface with the layer's arming
time, countdown and radii. Only a laid mine spends a round and the busy
time; a proximity layer then plays its sound and a network game's server
gives the mine the id the shot carried. Whatever happened, the layer kicks.
*/
void MineLay_Lay(ProximityMine* m, WeaponFireRequest* request, int remote) {
    request->kickDamping = PROXIMITYMINE_KICK_DAMPING;
    request->alphaKick = PROXIMITYMINE_ALPHA_KICK;
    request->gammaKick = PROXIMITYMINE_GAMMA_KICK;
    TraceResult hit{};
    if (!ProximityMine_TraceLaying(request, m->effectiveRange, &hit)) return;
    if (!Mine_HasRoom()) {
        PC_Warning("ProximityMine: the mine lists are full; the mine is not laid");
        return;
    }
    const Vec3 along{request->orientation.m[1], request->orientation.m[4], request->orientation.m[7]};
    Matrix33 frame;
    ProximityMine_FrameFromNormal(hit.normal, Vec3{-along.x, -along.y, -along.z}, &frame);
    if (!remote) Mine_SetNextNetID(int32_t(request->netId));
    char name[sizeof(WeaponType::fixedModel) + 1] = {};
    if (request->weapon != nullptr) std::memcpy(name, request->weapon->fixedModel, sizeof(WeaponType::fixedModel));
    QTask* mine = Mine_Create(Level_GetCurrent(), &hit.point, &frame, name,
                              ProximityMine_SecondsToSteps(m->timeBeforeArming), m->countdownTime, m->activateRadius,
                              m->explosionRadius, remote);
    if (mine == nullptr) {
        if (!remote) Mine_SetNextNetID(0);
        return;
    }
    request->roundsUsed = 1;
    request->busySteps = ProximityMine_RefireSteps(m->roundsPerMinute);
    if (!remote && request->handler != nullptr && MineLay_Named(m->fireSound)) {
        WeaponHandler_PlayWeaponSound(m->fireSound, 0, request->handler);
    }
}

void MineLay_Fire(QTask* task, void* data) {
    if (WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data)) MineLay_Lay(MineLay_From(task), request, 0);
}

// A remote mine is laid only outside network games; the kick comes in every game.
void MineLay_RemoteFire(QTask* task, void* data) {
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) return;
    if (MineLay_NetworkGame()) {
        request->kickDamping = PROXIMITYMINE_KICK_DAMPING;
        request->alphaKick = PROXIMITYMINE_ALPHA_KICK;
        request->gammaKick = PROXIMITYMINE_GAMMA_KICK;
        return;
    }
    MineLay_Lay(MineLay_From(task), request, 1);
}

void MineLay_BuildParams() {
    ParamList* list = ParamList_Create(MINELAY_PARAMETERS);
    const uint8_t f = MINELAY_PARAM_FLAGS;
    const int i32 = ParamType_GetInt32();
    const int r32 = ParamType_GetReal32();
    const int s32 = ParamType_GetString32();
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    using M = ProximityMine;
    ParamList_Add(list, "AmmoType", EnumParam_GetInt32Type(), at(offsetof(M, ammoTypeId)), f, AmmoType_GetAmmoIdList());
    ParamList_Add(list, "Rounds Per Minute", i32, at(offsetof(M, roundsPerMinute)), f, nullptr);
    ParamList_Add(list, "Effective Range (meters)", r32, at(offsetof(M, effectiveRange)), f, nullptr);
    ParamList_Add(list, "Time before arming (seconds)", r32, at(offsetof(M, timeBeforeArming)), f, nullptr);
    ParamList_Add(list, "Countdown time (seconds)", r32, at(offsetof(M, countdownTime)), f, nullptr);
    ParamList_Add(list, "Activate radius (meters)", r32, at(offsetof(M, activateRadius)), f, nullptr);
    ParamList_Add(list, "Explosion radius (meters)", r32, at(offsetof(M, explosionRadius)), f, nullptr);
    ParamList_Add(list, "1st Fire Anim", s32, at(offsetof(M, firstFireAnim)), f, nullptr);
    ParamList_Add(list, "3rd Fire Anim", s32, at(offsetof(M, thirdFireAnim)), f, nullptr);
    ParamList_Add(list, "Fire Sound", s32, at(offsetof(M, fireSound)), f, nullptr);
    minelay_params = list;
}

// The handlers both types share; the three a remote layer replaces are set by the caller.
void MineLay_SetCommonHandlers(uint16_t type) {
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, MineLay_Create);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), MineLay_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(type, WeaponTypeGetAmmoInfo_Event, MineLay_GetAmmoInfo);
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, StatusDisplay_Event, MineLay_StatusDisplay);
    TaskType_SetHandler(type, UpdateTagItem_Event, QTask_Nothing);
}

// --- The detonator --------------------------------------------------------------------------

RemoteDetonator* Detonator_From(QTask* task) { return reinterpret_cast<RemoteDetonator*>(task); }

void Detonator_Create(QTask* task, void*) {
    RemoteDetonator* d = Detonator_From(task);
    std::memset(reinterpret_cast<char*>(d) + sizeof(QTask), 0, sizeof(RemoteDetonator) - sizeof(QTask));
    d->roundsPerMinute = 60;
}

void Detonator_GetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = detonator_params;
}

void Detonator_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(RemoteDetonator_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// No ammunition, no rounds a press; a clip of one, so that the slot's trigger
// never reads as empty.
void Detonator_GetAmmoInfo(QTask*, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) return;
    entry->ammoType = nullptr;
    entry->roundsPerShot = 0;
    entry->bulletsPerRound = 1;
    entry->clipSize = 1;
}

/*
Detonator_Fire: outside network games a press sets the waiting remote
mines off and keeps the hands busy for the press's time; in a network game
(where no remote mine is laid) it does nothing. The detonator does not kick.
*/
void Detonator_Fire(QTask* task, void* data) {
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr || MineLay_NetworkGame()) return;
    RemoteDetonator* d = Detonator_From(task);
    RemoteDetonator_SetOffRemoteMines();
    request->roundsUsed = 0;
    request->busySteps = ProximityMine_RefireSteps(d->roundsPerMinute);
    if (request->handler != nullptr && MineLay_Named(d->fireSound)) {
        WeaponHandler_PlayWeaponSound(d->fireSound, 0, request->handler);
    }
}

void Detonator_BuildParams() {
    ParamList* list = ParamList_Create(2);
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    ParamList_Add(list, "Rounds Per Minute", ParamType_GetInt32(), at(offsetof(RemoteDetonator, roundsPerMinute)),
                  MINELAY_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Fire Sound", ParamType_GetString32(), at(offsetof(RemoteDetonator, fireSound)),
                  MINELAY_PARAM_FLAGS, nullptr);
    detonator_params = list;
}

}  // namespace

int32_t RemoteDetonator_SetOffRemoteMines() {
    QTaskList* mines = Mine_GetList();
    int32_t count = 0;
    for (int32_t i = 0; mines != nullptr && i < mines->count; i++) {
        Mine* mine = Mine_FromTask(mines->items[i]);
        if (mine == nullptr || !mine->isRemoteMine || mine->isArmed || mine->explode.isExploded) continue;
        mine->isArmed = 1;
        mine->nTimeBeforeExplode = REMOTEDETONATOR_FUSE_STEPS;
        count++;
    }
    return count;
}

/*
ProximityMine_CanCarryMine: level geometry and objects carry mines;
humans, anything under a human (his weapons and gear), windows, doors and
vehicles do not.
*/
bool ProximityMine_CanCarryMine(QTask* object) {
    if (object == nullptr) return true;
    const uint16_t human = Human_GetTypeID();
    for (QTask* t = object; t != nullptr; t = t->parent) {
        if (MineLay_IsA(t, human)) return false;
    }
    const uint16_t vehicle = TaskType_FindNoFail("Vehicle");
    return !MineLay_IsA(object, Glass_Type) && !MineLay_IsA(object, Door_Type) && !MineLay_IsA(object, vehicle);
}

/*
ProximityMine_TraceLaying: the segment from the request's position along
its y axis, with the weapons' collision question and certain hits; the
layer's own body and holder let it through.
*/
int ProximityMine_TraceLaying(const WeaponFireRequest* request, float rangeMetres, TraceResult* hit) {
    if (request == nullptr || hit == nullptr) return 0;
    *hit = TraceResult{};
    CubeWorld* world = Game_GetCurrentWorld();
    const double length = double(rangeMetres) * MINELAY_UNITS_PER_METRE;
    if (world == nullptr || !std::isfinite(length) || !(length > 0.0)) return 0;
    const Vec3d start{request->position[0], request->position[1], request->position[2]};
    const Matrix33& m = request->orientation;
    const Vec3d end{start.x + double(m.m[1]) * length, start.y + double(m.m[4]) * length,
                    start.z + double(m.m[7]) * length};
    if (!std::isfinite(start.x + start.y + start.z) || !std::isfinite(end.x + end.y + end.z)) return 0;
    WeaponCollisionRecord query{0, {request->user, request->holder, nullptr}, 1.0f};
    World_TraceLines(world, &start, &end, hit, 1, ObjMsg_GetWeaponCollisionEvaluateEvent(), &query, 0xFFFFFFFFu);
    if (!hit->hit) return 0;
    return ProximityMine_CanCarryMine(hit->object) ? 1 : 0;
}

/*
ProximityMine_RefireSteps: 60 / rate seconds at 30 steps, truncated. A rate
of 0 or less would divide by nothing; it counts as one a minute.
*/
int32_t ProximityMine_RefireSteps(int32_t roundsPerMinute) {
    if (roundsPerMinute <= 0) {
        PC_Warning("ProximityMine: \"Rounds Per Minute\" %d is not above 0; it counts as 1", int(roundsPerMinute));
        roundsPerMinute = 1;
    }
    return int32_t(60.0f / float(roundsPerMinute) * float(PROXIMITYMINE_STEPS_PER_SECOND));
}

// Negative and NaN times are no time; a huge one stops at the largest count.
int32_t ProximityMine_SecondsToSteps(float seconds) {
    const int32_t steps = Param_SecondsToSteps(seconds);
    return steps > 0 ? steps : 0;
}

/*
ProximityMine_FrameFromNormal: the normal made unit length; a zero or
non-finite normal has no direction, and the fallback stands in for it.
*/
void ProximityMine_FrameFromNormal(const Vec3& normal, const Vec3& fallback, Matrix33* out) {
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    Vec3 direction = fallback;
    if (std::isfinite(length) && length > 0.0f) {
        direction = Vec3{normal.x / length, normal.y / length, normal.z / length};
    }
    Matrix_FromDirection(direction, out);
    out->counter = 0;
}

ProximityMine* ProximityMine_GetParameters() {
    QTask* object = WeaponType_GetSlotObject(WeaponType_GetFromIDText("WEAPON_ID_PROXIMITYMINE"), 0);
    return MineLay_IsA(object, ProximityMine_Type) ? MineLay_From(object) : nullptr;
}

/*
ProximityMine_CreateFromNetwork: the mine takes the id of its record and
the figures of the proximity-mine weapon; it arms from the start again. A
record without a direction stands the mine upright.
*/
QTask* ProximityMine_CreateFromNetwork(const MineItemData* item, int32_t itemId) {
    const ProximityMine* params = ProximityMine_GetParameters();
    if (item == nullptr || params == nullptr) return nullptr;
    const WeaponType* weapon = WeaponType_GetFromIDText("WEAPON_ID_PROXIMITYMINE");
    char model[sizeof(WeaponType::fixedModel) + 1] = {};
    std::memcpy(model, weapon->fixedModel, sizeof(WeaponType::fixedModel));
    Matrix33 frame;
    ProximityMine_FrameFromNormal(item->direction, Vec3{0.0f, 0.0f, 1.0f}, &frame);
    Mine_SetNextNetID(itemId);
    QTask* mine = Mine_Create(Level_GetCurrent(), &item->position, &frame, model,
                              ProximityMine_SecondsToSteps(params->timeBeforeArming), params->countdownTime,
                              params->activateRadius, params->explosionRadius, 0);
    if (mine == nullptr) Mine_SetNextNetID(0);
    return mine;
}

int ProximityMine_ApplyItemRecord(const uint8_t* bytes, int32_t size) {
    int32_t id = -1;
    MineItemData item{};
    if (bytes == nullptr || !Mine_ReadItemRecord(bytes, size, &id, &item)) return 0;
    if (NetworkGameItem_GetObject(id) != nullptr) return 0;
    return ProximityMine_CreateFromNetwork(&item, id) != nullptr ? 1 : 0;
}

void ProximityMine_Register() {
    MineLay_BuildParams();
    ProximityMine_Type = TaskType_Create(0, int32_t(sizeof(ProximityMine)), "ProximityMine", FireType_Type);
    MineLay_SetCommonHandlers(ProximityMine_Type);
    TaskType_SetHandler(ProximityMine_Type, WeaponTypeCreateParameters_Event, MineLay_CreateProximityParameters);
    TaskType_SetHandler(ProximityMine_Type, WeaponTypeGetAnim_Event, MineLay_GetAnim);
    TaskType_SetHandler(ProximityMine_Type, WeaponFire_Event, MineLay_Fire);
    Script_RegisterIntConstant("TASKTYPE_PROXIMITYMINE", ProximityMine_Type);

    RemoteMine_Type = TaskType_Create(0, int32_t(sizeof(ProximityMine)), "RemoteMine", ProximityMine_Type);
    MineLay_SetCommonHandlers(RemoteMine_Type);
    TaskType_SetHandler(RemoteMine_Type, WeaponTypeCreateParameters_Event, MineLay_CreateRemoteParameters);
    TaskType_SetHandler(RemoteMine_Type, WeaponTypeGetAnim_Event, MineLay_RemoteGetAnim);
    TaskType_SetHandler(RemoteMine_Type, WeaponFire_Event, MineLay_RemoteFire);
    Script_RegisterIntConstant("TASKTYPE_REMOTEMINE", RemoteMine_Type);

    Detonator_BuildParams();
    RemoteDetonator_Type =
        TaskType_Create(0, int32_t(sizeof(RemoteDetonator)), "RemoteDetonator", FireType_Type);
    TaskType_SetHandler(RemoteDetonator_Type, QTASK_EVENT_CREATE, Detonator_Create);
    TaskType_SetHandler(RemoteDetonator_Type, Param_GetParameterListEvent(), Detonator_GetParameterList);
    TaskType_SetHandler(RemoteDetonator_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(RemoteDetonator_Type, WeaponTypeCreateParameters_Event, Detonator_CreateParameters);
    TaskType_SetHandler(RemoteDetonator_Type, WeaponTypeGetAmmoInfo_Event, Detonator_GetAmmoInfo);
    TaskType_SetHandler(RemoteDetonator_Type, WeaponFire_Event, Detonator_Fire);
    TaskType_SetHandler(RemoteDetonator_Type, UpdateTagItem_Event, QTask_Nothing);
    Script_RegisterIntConstant("TASKTYPE_REMOTEDETONATOR", RemoteDetonator_Type);
}

void ProximityMine_Unregister() {
    Script_RemoveSymbol("TASKTYPE_REMOTEDETONATOR");
    TaskType_DeleteAndClear(&RemoteDetonator_Type);
    ParamList_Free(detonator_params);
    detonator_params = nullptr;
    Script_RemoveSymbol("TASKTYPE_REMOTEMINE");
    Script_RemoveSymbol("TASKTYPE_PROXIMITYMINE");
    TaskType_DeleteAndClear(&RemoteMine_Type);
    TaskType_DeleteAndClear(&ProximityMine_Type);
    ParamList_Free(minelay_params);
    minelay_params = nullptr;
}
