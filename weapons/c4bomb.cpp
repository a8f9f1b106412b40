// C4 charges: the C4Bomb and RemoteBomb fire types, the placement trace and
// the client's re-creation of a planted bomb.
#include "weapons/c4bomb.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/byteorder.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/computerobject.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "humans/playerstates.h"
#include "humans/playerweapon.h"
#include "net/netbomb.h"
#include "net/networkconfig.h"
#include "render/modelres.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/bomb.h"
#include "weapons/c4bombarea.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

uint16_t C4Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t RemoteBomb_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr const char* C4BOMB_WEAPON_ID = "WEAPON_ID_C4BOMB";
constexpr float C4BOMB_PI = 3.14159265f;
// The firing animation starts somewhere in its first 0.175 s (4800 ticks a second).
constexpr float C4BOMB_ANIM_SPREAD = 0.175f;
constexpr float C4BOMB_TICKS_PER_SECOND = 4800.0f;
// The network item's data: position, direction, arm and explode seconds left.
constexpr int32_t C4BOMB_ITEM_MIN_BYTES = 44;

ParamList* c4bomb_params;
C4Bomb* c4bomb_current;
C4BombStats c4bomb_stats;

C4Bomb* C4Bomb_Of(QTask* task) { return reinterpret_cast<C4Bomb*>(task); }

void C4Bomb_Create(QTask* task, void*) {
    C4Bomb* c = C4Bomb_Of(task);
    c->ammoType = -1;
    c->roundsPerMinute = 1;
    c->effectiveRange = 1.0f;
    c->armTime = 0.0f;
    c->explosionRadius = 3.0f;
    c->fireAnim1st[0] = c->fireAnim3rd[0] = c->fireSound[0] = '\0';
    c->remotePlacement = 0;
    c4bomb_current = c;
}

/*
RemoteBomb_Create: a remote bomb's parameters place remotely: the switch
that makes RemoteBomb stick its bomb to a surface is on for them (a
C4Bomb's stays off, its charges go into the bomb sites).
*/
void RemoteBomb_Create(QTask* task, void* data) {
    C4Bomb_Create(task, data);
    C4Bomb_Of(task)->remotePlacement = 1;
}

void C4Bomb_Delete(QTask* task, void*) {
    if (c4bomb_current == C4Bomb_Of(task)) c4bomb_current = nullptr;
}

void C4Bomb_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = c4bomb_params; }

void C4Bomb_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(C4Bomb_Type, static_cast<WeaponParamCreateRequest*>(data));
}

void RemoteBomb_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(RemoteBomb_Type, static_cast<WeaponParamCreateRequest*>(data));
}

// Kind 4 the first-person and kind 17 the body's firing animation; other kinds stay unset.
void C4Bomb_GetAnim(QTask* task, void* data) {
    C4Bomb* c = C4Bomb_Of(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr || request->model == nullptr) return;
    const char* name = request->kind == WEAPONANIM_1ST_FIRE   ? c->fireAnim1st
                       : request->kind == WEAPONANIM_3RD_FIRE ? c->fireAnim3rd
                                                              : nullptr;
    if (name != nullptr && name[0] != '\0') request->result = ModelRes_FindAnim(request->model, name);
}

void C4Bomb_GetAmmoInfo(QTask* task, void* data) {
    WeaponAmmoInfoEntry* entry = static_cast<WeaponAmmoInfoEntry*>(data);
    if (entry == nullptr) return;
    entry->ammoType = AmmoType_GetFromID(C4Bomb_Of(task)->ammoType);
    entry->roundsPerShot = 1;
    entry->bulletsPerRound = 1;
    entry->clipSize = 1;
}

// The refire delay: 60 / "Rounds Per Minute" seconds in steps (0 counts as 1).
int32_t C4Bomb_BusySteps(const C4Bomb* c) {
    const int32_t rpm = c->roundsPerMinute > 0 ? c->roundsPerMinute : 1;
    return int32_t(60.0f / float(rpm) * 30.0f);
}

// The local player who fires the request, NULL for any other user. A
// handler without a user set is used by its holder (a human's own handler).
HumanPlayer* C4Bomb_LocalUser(const WeaponFireRequest* request) {
    HumanPlayer* p = HumanPlayer_GetLocal();
    QTask* user = request->user != nullptr ? request->user : request->holder;
    if (p == nullptr || user != reinterpret_cast<QTask*>(&p->human)) return nullptr;
    return p;
}

void C4Bomb_Refuse(WeaponFireRequest* request) {
    request->roundsUsed = 0;
    request->busySteps = 0;
    c4bomb_stats.refusals++;
}

Vec3 C4Bomb_Normalised(const Vec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

/*
C4Bomb_Fire: the local player on his feet in a site nobody uses. The
charge goes on the wall in front within 1.5 m, facing out of it, else
0.15 m above his feet with his heading; the placement takes the C4's
model and figures and the server's bomb time, and the player starts
planting with the firing animation.
*/
void C4Bomb_Fire(QTask* task, void* data) {
    C4Bomb* c = C4Bomb_Of(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) return;
    request->roundsUsed = 0;
    request->busySteps = 0;
    HumanPlayer* p = C4Bomb_LocalUser(request);
    if (p == nullptr) return C4Bomb_Refuse(request);
    Human* h = &p->human;
    if ((h->State.bStateSignal & HPSIGNAL_ON_GROUND) == 0 || h->ePose == 2) return C4Bomb_Refuse(request);
    C4BombArea* site = C4BombArea_FindPlayerSite();
    if (site == nullptr || site->inUse) return C4Bomb_Refuse(request);
    site->usePlacement = 0;
    TraceResult hit{};
    if (C4_TracePlacement(request, C4_WALL_REACH, &hit)) {
        Matrix33 facing;
        Matrix_FromDirection(hit.normal, &facing);
        Matrix33 turned;
        Matrix_RotateZ(facing, &turned, C4BOMB_PI);
        request->orientation = turned;
        TraceResult back{};
        if (C4_TracePlacement(request, C4_WALL_REACH, &back)) {
            const Vec3 normal = C4Bomb_Normalised(back.normal);
            site->placement.position = back.point;
            Matrix_FromDirection(normal, &site->placement.orientation);
            site->usePlacement = 1;
            c4bomb_stats.wallPlacements++;
        }
    }
    if (!site->usePlacement) {
        const Vec3d* at = Human_GetPosition(h);
        site->placement.position = Vec3d{at->x, at->y, at->z + C4_FLOOR_RAISE};
        site->placement.orientation = *Human_GetOrientation(h);
    }
    std::strncpy(site->placement.model, C4Bomb_GetFixedModel(), BOMBPLACEMENT_MODEL_SIZE - 1);
    site->placement.model[BOMBPLACEMENT_MODEL_SIZE - 1] = '\0';
    site->placement.armTime = c->armTime;
    const NetworkConfig* config = NetworkConfig_Get();
    site->placement.explodeTime = float(config != nullptr ? config->bombTime : 90);
    site->placement.explosionRadius = c->effectiveRange;
    site->placement.falloffRadius = c->explosionRadius;
    C4BombArea_StartC4State(site, p);
    const float start = float(Random_Fraction(Game_GetLevelRandom())) * C4BOMB_ANIM_SPREAD * C4BOMB_TICKS_PER_SECOND;
    HumanPlayer_SetUpperBodyAt(p, HPUPPER_FIRE, float(int32_t(start)));
    c4bomb_stats.fires++;
    if (C4BombArea_GetBomb(site) != nullptr) {
        request->roundsUsed = 1;
        request->busySteps = C4Bomb_BusySteps(c);
        if (request->handler != nullptr && c->fireSound[0] != '\0') {
            WeaponHandler_PlayWeaponSound(c->fireSound, 0, request->handler);
        }
    }
}

/*
RemoteBomb_Fire: with the remote-placement switch set, a remote bomb stuck
to the surface in front within 1.5 m, facing out of it. A full bomb list
places nothing and spends nothing. No kick either way.
*/
void RemoteBomb_Fire(QTask* task, void* data) {
    C4Bomb* c = C4Bomb_Of(task);
    WeaponFireRequest* request = static_cast<WeaponFireRequest*>(data);
    if (request == nullptr) return;
    request->roundsUsed = 0;
    request->busySteps = 0;
    TraceResult hit{};
    if (c->remotePlacement != 0 && C4_TracePlacement(request, C4_WALL_REACH, &hit)) {
        Matrix33 facing;
        Matrix_FromDirection(C4Bomb_Normalised(hit.normal), &facing);
        QTask* parent = Level_GetCurrent();
        const NetworkConfig* config = NetworkConfig_Get();
        QTask* bomb = Bomb_Create(parent != nullptr ? parent : QTask_WalkTop(), &hit.point, &facing,
                                  C4Bomb_GetFixedModel(), c->armTime,
                                  float(config != nullptr ? config->bombTime : 90), c->effectiveRange,
                                  c->explosionRadius, -1.0f, 1);
        if (bomb != nullptr) {
            request->roundsUsed = 1;
            request->busySteps = C4Bomb_BusySteps(c);
            c4bomb_stats.remoteBombs++;
        }
    }
    request->alphaKick = 0.0f;
    request->gammaKick = 0.0f;
}

void C4Bomb_BuildParams() {
    ParamList* list = ParamList_Create(9);
    const uint8_t f = 7;
    auto at = [](size_t offset) { return static_cast<int>(offset); };
    ParamList_Add(list, "AmmoType", EnumParam_GetInt32Type(), at(offsetof(C4Bomb, ammoType)), f,
                  AmmoType_GetAmmoIdList());
    ParamList_Add(list, "Rounds Per Minute", ParamType_GetInt32(), at(offsetof(C4Bomb, roundsPerMinute)), f, nullptr);
    ParamList_Add(list, "Effective Range (meters)", ParamType_GetReal32(), at(offsetof(C4Bomb, effectiveRange)), f,
                  nullptr);
    ParamList_Add(list, "Time before arming (seconds)", ParamType_GetReal32(), at(offsetof(C4Bomb, armTime)), f,
                  nullptr);
    ParamList_Add(list, "Explosion radius (meters)", ParamType_GetReal32(), at(offsetof(C4Bomb, explosionRadius)), f,
                  nullptr);
    ParamList_Add(list, "1st Fire Anim", ParamType_GetString32(), at(offsetof(C4Bomb, fireAnim1st)), f, nullptr);
    ParamList_Add(list, "3rd Fire Anim", ParamType_GetString32(), at(offsetof(C4Bomb, fireAnim3rd)), f, nullptr);
    ParamList_Add(list, "Fire Sound", ParamType_GetString32(), at(offsetof(C4Bomb, fireSound)), f, nullptr);
    c4bomb_params = list;
}

void C4Bomb_SetHandlers(uint16_t t) {
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, C4Bomb_Create);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, C4Bomb_Delete);
    TaskType_SetHandler(t, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), C4Bomb_GetParameterList);
    TaskType_SetHandler(t, WeaponTypeGetAnim_Event, C4Bomb_GetAnim);
    TaskType_SetHandler(t, WeaponTypeGetAmmoInfo_Event, C4Bomb_GetAmmoInfo);
    if (DrawComputerObject_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, DrawComputerObject_Event, QTask_Nothing);
}

}  // namespace

void C4Bomb_Register() {
    C4Bomb_Type = TaskType_Create(0, int32_t(sizeof(C4Bomb)), "C4Bomb", FireType_Type);
    C4Bomb_SetHandlers(C4Bomb_Type);
    TaskType_SetHandler(C4Bomb_Type, WeaponTypeCreateParameters_Event, C4Bomb_CreateParameters);
    TaskType_SetHandler(C4Bomb_Type, WeaponFire_Event, C4Bomb_Fire);
    RemoteBomb_Type = TaskType_Create(0, int32_t(sizeof(C4Bomb)), "RemoteBomb", C4Bomb_Type);
    C4Bomb_SetHandlers(RemoteBomb_Type);
    TaskType_SetHandler(RemoteBomb_Type, QTASK_EVENT_CREATE, RemoteBomb_Create);
    TaskType_SetHandler(RemoteBomb_Type, WeaponTypeCreateParameters_Event, RemoteBomb_CreateParameters);
    TaskType_SetHandler(RemoteBomb_Type, WeaponFire_Event, RemoteBomb_Fire);
    C4Bomb_BuildParams();
    Script_RegisterIntConstant("TASKTYPE_C4BOMB", C4Bomb_Type);
    Script_RegisterIntConstant("TASKTYPE_REMOTEBOME", RemoteBomb_Type);
    C4BombArea_Register();
    NetBomb_BindCode();
    c4bomb_current = nullptr;
}

void C4Bomb_Unregister() {
    NetBomb_UnbindCode();
    C4BombArea_Unregister();
    Script_RemoveSymbol("TASKTYPE_REMOTEBOME");
    Script_RemoveSymbol("TASKTYPE_C4BOMB");
    ParamList_Free(c4bomb_params);
    c4bomb_params = nullptr;
    c4bomb_current = nullptr;
    TaskType_DeleteAndClear(&RemoteBomb_Type);
    TaskType_DeleteAndClear(&C4Bomb_Type);
}

C4Bomb* C4Bomb_GetCurrentParameters() { return c4bomb_current; }

int32_t C4Bomb_GetWeaponId() {
    const WeaponType* weapon = WeaponType_GetFromIDText(C4BOMB_WEAPON_ID);
    return weapon != nullptr ? weapon->id : -1;
}

const char* C4Bomb_GetFixedModel() {
    const WeaponType* weapon = WeaponType_GetFromIDText(C4BOMB_WEAPON_ID);
    return weapon != nullptr ? weapon->fixedModel : "";
}

/*
C4_TraceSegment: one segment through the world with the weapons' collision
question; a human or something under one, glass, a door or a vehicle does
not take a charge.
*/
bool C4_TraceSegment(const Vec3d* start, const Vec3& direction, double length, QTask* excluded, TraceResult* hit) {
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr || start == nullptr || hit == nullptr) return false;
    const Vec3d end{start->x + direction.x * length, start->y + direction.y * length,
                    start->z + direction.z * length};
    WeaponCollisionRecord query{0, {nullptr, excluded, nullptr}, 1.0f};
    *hit = TraceResult{};
    World_TraceLines(world, start, &end, hit, 1, ObjMsg_GetWeaponCollisionEvaluateEvent(), &query, 0xFFFFFFFFu);
    if (!hit->hit) return false;
    QTask* target = hit->object;
    if (target == nullptr) return true;
    const uint16_t human = Human_GetTypeID();
    for (QTask* t = target; t != nullptr; t = t->parent) {
        if (TaskType_IsDefined(human) && TaskType_IsA(t->type, human)) return false;
    }
    for (const char* name : {"Glass", "Door", "Vehicle"}) {
        const uint16_t type = TaskType_FindNoFail(name);
        if (type != QTASK_TYPE_UNDEFINED && TaskType_IsA(target->type, type)) return false;
    }
    return true;
}

bool C4_TracePlacement(const WeaponFireRequest* request, double length, TraceResult* hit) {
    if (request == nullptr) return false;
    const Vec3d start{request->position[0], request->position[1], request->position[2]};
    const Vec3 y{request->orientation.m[1], request->orientation.m[4], request->orientation.m[7]};
    return C4_TraceSegment(&start, y, length, request->holder, hit);
}

/*
C4Bomb_CreateFromNetwork: the server's bomb item on a client. The model is
the C4 weapon's own and the radii the current C4 parameters'; the site is
the one that holds the position, and a site that has its bomb already
takes no second one (the item list arrives again and again).
*/
QTask* C4Bomb_CreateFromNetwork(int32_t itemId, const uint8_t* data, int32_t size) {
    const C4Bomb* c = c4bomb_current;
    if (c == nullptr || data == nullptr || size < C4BOMB_ITEM_MIN_BYTES) return nullptr;
    BombPlacement placement{};
    placement.position = Vec3d{Byte_ReadF64LE(data), Byte_ReadF64LE(data + 8), Byte_ReadF64LE(data + 16)};
    Vec3 direction{Byte_ReadF32LE(data + 24), Byte_ReadF32LE(data + 28), Byte_ReadF32LE(data + 32)};
    placement.armTime = Byte_ReadF32LE(data + 36);
    placement.explodeTime = Byte_ReadF32LE(data + 40);
    if (!std::isfinite(placement.position.x) || !std::isfinite(placement.position.y) ||
        !std::isfinite(placement.position.z) || !std::isfinite(direction.x) || !std::isfinite(direction.y) ||
        !std::isfinite(direction.z) || !std::isfinite(placement.armTime) || !std::isfinite(placement.explodeTime)) {
        return nullptr;
    }
    direction = C4Bomb_Normalised(direction);
    Matrix_FromDirection(direction, &placement.orientation);
    std::strncpy(placement.model, C4Bomb_GetFixedModel(), BOMBPLACEMENT_MODEL_SIZE - 1);
    placement.explosionRadius = c->effectiveRange;
    placement.falloffRadius = c->explosionRadius;
    Bomb_SetNextNetID(itemId);
    QTask* bomb = C4BombArea_PlaceBomb(&placement);
    if (bomb == nullptr) Bomb_SetNextNetID(0);
    return bomb;
}

const C4BombStats* C4Bomb_GetStats() { return &c4bomb_stats; }
void C4Bomb_ResetStats() { c4bomb_stats = C4BombStats{}; }
