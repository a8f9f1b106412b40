// GunPickup: weapons lying in the world (see gunpickup.h).
#include "weapons/gunpickup.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byteorder.h"
#include "core/core.h"
#include "core/flowclock.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "environment/forest.h"
#include "environment/sector.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "net/gameitem.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/spawnarea.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "sound/sounddef.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/worldquery.h"
#include "game/netmission.h"

// Keeps weapons that lie in, or fall through, the world, from their creation until a human takes
// them. The fall position is the master value: the falling step moves it, and the drawn position,
// the room and the attachments are derived from it. A create request sets up the task, the update
// event fills in weapon, model and default rounds, and the request's own rounds then replace those
// defaults. Taking marks the pickup, and its next run frees it; in a network game the local
// player's machine sends a request first and the server repeats the checks. A preset item id,
// shared through a file variable, links a pickup made from a network record to the number it must
// carry.
uint16_t GunPickup_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t GUNPICKUP_PARAM_FLAGS = 7;
// Script text and not a number: GunPickup_Update evaluates it into steps when it reads the respawn
// field.
constexpr const char* GUNPICKUP_DEFAULT_RESPAWN = "10 * GAME_FREQUENCY";
constexpr const char* GUNPICKUP_C4_ID = "WEAPON_ID_C4BOMB";
constexpr float GUNPICKUP_PI = 3.14159265f;
// Falling: side probes 0.2 m along the ground's z, the ground probe 2 m down,
// the upward probe 5 m up; friction takes 1/120 of the speed on each contact.
constexpr float GUNPICKUP_SIDE_PROBE = 819.2f;
// World units run 4096 to the metre, so 2 m is 8192 here and 5 m is 20480 on the next line. Speeds
// below are in the same units a step.
constexpr double GUNPICKUP_GROUND_PROBE = 8192.0;
constexpr double GUNPICKUP_UP_PROBE = 20480.0;
constexpr float GUNPICKUP_FRICTION = 1.0f / 120.0f;
constexpr double GUNPICKUP_NEAR_GROUND = 2048.0;   // 0.5 m: fall slowed
// 0.1 m a step, half the landing height of 0.2 m. A slowed weapon therefore cannot drop through
// the whole landing band in one step.
constexpr float GUNPICKUP_NEAR_FALL = -409.6f;
constexpr double GUNPICKUP_LANDED = 819.2;         // 0.2 m: landed
constexpr double GUNPICKUP_LIFT = 2048.0;          // put 0.5 m above a surface found above
constexpr float GUNPICKUP_MAX_FALL = -1228.8f;     // 9 m/s
constexpr uint32_t GUNPICKUP_TRACE_MASK = 0xd8000000u | FOREST_CLASS_FLAG;
constexpr uint32_t GUNPICKUP_SIGHT_MASK = 0x8000000u;
constexpr double GUNPICKUP_HEIGHT_BAND = 8192.0;
constexpr double GUNPICKUP_BOMB_RAISE = 4096.0;
constexpr double GUNPICKUP_INDICATOR_RAISE = 8192.0;
constexpr uint32_t GUNPICKUP_RQPU_CODE = NetMessage_Code("RQPU");

ParamList* gunpickup_params;
ParamList* gunpickup_serializeParams;
// Used once: GunPickup_OnCreate hands it to the item table and sets it back to -1, which means
// that no number is asked for.
int32_t gunpickup_presetItemId = -1;
int gunpickup_createCount;
// Copied before the request is checked, so it may hold one that GunPickup_Create went on to
// refuse. The create count works the same way.
GunPickupRequest gunpickup_lastRequest;

// An unchecked cast that depends on the task header lying at the very start of GunPickup.
// Functions that receive a task from elsewhere test it with IsPickup first; the event handlers
// rely on being bound to this type.
GunPickup* AsPickup(QTask* task) { return reinterpret_cast<GunPickup*>(task); }
QTask* TaskOf(GunPickup* p) { return &p->rigid.model.base.obj.task; }
bool IsPickup(const QTask* task) {
    return task != nullptr && GunPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, GunPickup_Type);
}
bool Multiplayer() { return Game_GetMode() == 1; }

bool GunPickup_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type < QTASK_MAX_TYPES && TaskType_IsA(task->type, type);
}

bool GunPickup_IsBomb(const GunPickup* p) { return std::strcmp(p->zWeaponID, GUNPICKUP_C4_ID) == 0; }

// Without a model there is nothing to measure, so the object is filed as a point until
// GunPickup_Update gives it one.
float GunPickup_Radius(const GunPickup* p) {
    return p->rigid.model.model != nullptr ? RigidObj_GetRadius(&p->rigid) : 0.0f;
}

bool Finite3(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite3d(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Normalised in place; false (unchanged) for a null vector.
bool Normalize(Vec3* v) {
    const float len = std::sqrt(Dot(*v, *v));
    // The comparison is negated so that a NaN length fails too. An infinite length, also one from
    // squares that overflow a float, is refused before the division would turn the vector into
    // zeros or NaN.
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    if (std::fabs(len - 1.0f) < 1e-6f) return true;  // already of unit length: left exactly as given
    v->x /= len;
    v->y /= len;
    v->z /= len;
    return true;
}

// What a trace hit stands on: level geometry counts as a room.
enum GunPickupSurface { GUNPICKUP_SURFACE_OBJECT, GUNPICKUP_SURFACE_ROOM, GUNPICKUP_SURFACE_TERRAIN,
                        GUNPICKUP_SURFACE_WATER };
// The answer steers GunPickup_Fall: rooms and terrain can end the motion, plain objects hold a
// weapon up but keep it moving, and water counts as ground for the bomb alone. Water and terrain
// are tested before rooms, and whatever fits none of the tests is an object.
GunPickupSurface GunPickup_Classify(const QTask* hit) {
    if (hit == nullptr) return GUNPICKUP_SURFACE_ROOM;
    if (GunPickup_IsA(hit, Water_GetTypeID())) return GUNPICKUP_SURFACE_WATER;
    if (GunPickup_IsA(hit, Terrain_GetTypeID())) return GUNPICKUP_SURFACE_TERRAIN;
    if (Sector_IsRoom(hit) || Sector_IsBuilding(hit)) return GUNPICKUP_SURFACE_ROOM;
    return GUNPICKUP_SURFACE_OBJECT;
}

// No weapon for a negative id (an "ID" that names none).
WeaponType* GunPickup_Weapon(const GunPickup* p) { return p->iWeaponID >= 0 ? WeaponType_GetFromID(p->iWeaponID) : nullptr; }

/*
GunPickup_Place: the object is filed where it is drawn (the fall position
plus the model offset), its room follows and so do its attachments.
*/
void GunPickup_Place(GunPickup* p) {
    ModelObj& m = p->rigid.model;
    const Vec3d drawn{p->tFallPos.x + p->modelOffset.x, p->tFallPos.y + p->modelOffset.y,
                      p->tFallPos.z + p->modelOffset.z};
    // The world's cells and the room search get finite coordinates only. With no world, or with a
    // broken position, the value is just stored and the object stays filed where it was.
    if (m.world != nullptr && Finite3d(drawn)) {
        CubeWorld_Move(&drawn, &m.base, m.world, GunPickup_Radius(p));
        Sector_ReRegisterObject(TaskOf(p), m.world, &m.base.obj.position);
    } else {
        m.base.obj.position = drawn;
    }
    DynCubeObj_UpdateAttachments(TaskOf(p), m.magicContainer, UpdateAttachment_Event);
}

// The rotation that takes the vertical onto n, applied to the resting orientation.
void GunPickup_TiltOnto(GunPickup* p, const Vec3& n) {
    // The axis is up x n and the angle comes from s (sine) and c (cosine), so n must have unit
    // length. For n = (0.6, 0, 0.8) the axis is (0, 0.6, 0), s is 0.6 and c is 0.8; the third
    // column of r becomes (0.6, 0, 0.8), which is n itself.
    const Vec3 up{0.0f, 0.0f, 1.0f};
    const Vec3 axis{up.y * n.z - up.z * n.y, up.z * n.x - up.x * n.z, up.x * n.y - up.y * n.x};
    const float s = std::sqrt(Dot(axis, axis));
    const float c = n.z;
    Matrix33 r;
    Matrix_SetIdentity(&r);
    // A vertical normal gives an axis of no length. The identity then stays, which avoids dividing
    // by almost zero.
    if (s > 1e-6f) {
        const Vec3 k{axis.x / s, axis.y / s, axis.z / s};
        const float t = 1.0f - c;
        r.m[0] = c + k.x * k.x * t;
        r.m[1] = k.x * k.y * t - k.z * s;
        r.m[2] = k.x * k.z * t + k.y * s;
        r.m[3] = k.y * k.x * t + k.z * s;
        r.m[4] = c + k.y * k.y * t;
        r.m[5] = k.y * k.z * t - k.x * s;
        r.m[6] = k.z * k.x * t - k.y * s;
        r.m[7] = k.z * k.y * t + k.x * s;
        r.m[8] = c + k.z * k.z * t;
    }
    Matrix33& o = p->rigid.model.orientation;
    // The counter is read before the product overwrites the matrix and is then advanced from that
    // old value, so the change of orientation shows as a new count.
    const int32_t counter = o.counter;
    // The product starts from the placed orientation and not from the current one. This runs on
    // each landed step, and tilting the current matrix again would add up the turns.
    Matrix_Multiply(r, p->placedOrientation, &o);
    o.counter = Math_NextCounter(counter, 0);
}

// --- Handlers -----------------------------------------------------------------------------

/*
GunPickup_OnCreate: an empty pickup at the origin, filed in the world and
its room, on the pickup list and, in a network game, a network item (the
preset id when one is set).
*/
void GunPickup_OnCreate(QTask* task, void*) {
    GunPickup* p = AsPickup(task);
    RigidObj_Reset(&p->rigid, Game_GetCurrentWorld());
    p->tFallPos = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&p->placedOrientation);
    std::memset(p->zWeaponID, 0, sizeof(p->zWeaponID));
    std::snprintf(p->zRespawnTime, sizeof(p->zRespawnTime), "%s", GUNPICKUP_DEFAULT_RESPAWN);
    p->nAmmoInClip = 0;
    p->anAmmoForFiretype[0] = p->anAmmoForFiretype[1] = 0;
    p->tVelocity = Vec3{0.0f, 0.0f, 0.0f};
    p->vAcceleration = 0.0;
    p->iWeaponID = GUNPICKUP_DEFAULT_WEAPON_ID;
    p->iGameItemID = -1;
    p->nRespawnTime = 0;
    p->nTicksToRespawn = 0;
    p->isDelete = p->isMoving = p->isLanded = 0;
    p->modelOffset = Vec3{0.0f, 0.0f, 0.0f};
    p->groundNormal = Vec3{0.0f, 0.0f, 1.0f};
    p->takeRequested = 0;
    p->bombSteps = 0;
    ModelObj& m = p->rigid.model;
    if (m.world != nullptr) {
        // This first filing is at the origin, because the real place is not known yet.
        // GunPickup_Place moves the object to its cell and room once the update event has run.
        CubeWorld_Insert(&m.base, &p->tFallPos, m.world, GunPickup_Radius(p));
        Sector_RegisterObject(task, nullptr, m.world, &m.base.obj.position);
    }
    if (Multiplayer()) {
        // The item table gets the preset number, or -1 when there is none. The preset is cleared
        // right afterwards, since the next pickup created would otherwise ask for the same number.
        const int32_t id = NetworkGameItem_Add(task, GUNPICKUP_ITEM_DATA_SIZE, gunpickup_presetItemId);
        p->iGameItemID = int16_t(id);
        gunpickup_presetItemId = -1;
    }
    Pickup_AddToList(task);
}

// Everything the pickup entered in GunPickup_OnCreate is undone here while its fields are still
// valid: list, room, cells and network item. The base handler comes last because it ends the
// object.
void GunPickup_OnDelete(QTask* task, void* data) {
    GunPickup* p = AsPickup(task);
    ModelObj& m = p->rigid.model;
    if (m.model != nullptr) ModelObj_SetModel(nullptr, &m, 0);
    Pickup_RemoveFromList(task);
    Sector_RemoveObject(task);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    if (p->iGameItemID >= 0) {
        // The slot is given up only if it still points to this task. An item that has since taken
        // over the same number keeps it.
        if (NetworkGameItem_GetObject(p->iGameItemID) == task) NetworkGameItem_Remove(p->iGameItemID);
        p->iGameItemID = -1;
    }
    TaskType_CallBaseHandler(GunPickup_Type, QTASK_EVENT_DELETE, task, data);
}

/*
GunPickup_BombObjective: in a network game the bomb's indicator hangs 2 m
above the lying bomb, and a bomb that has lain for the mission's reset time
goes back to the attackers' spawn area of objective 1, once. Without such an
area the move is logged and the bomb stays.
*/
void GunPickup_BombObjective(GunPickup* p) {
    if (QTask* indicator = NetworkMission_GetBombIndicator()) {
        RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(indicator);
        const Vec3d above{p->tFallPos.x, p->tFallPos.y, p->tFallPos.z + GUNPICKUP_INDICATOR_RAISE};
        if (object->model.world != nullptr) {
            CubeWorld_Move(&above, &object->model.base, object->model.world, RigidObj_GetRadius(object));
        } else {
            object->model.base.obj.position = above;
        }
    }
    const int32_t resetTime = NetworkMission_GetBombResetTime();
    // A reset time of 0 or less turns the return off. The upper bound keeps the multiplication by
    // the step rate below, and the count that runs one past it, within 32 bits.
    if (resetTime <= 0 || resetTime > INT32_MAX / (2 * GAME_FREQUENCY)) return;
    const int32_t resetSteps = resetTime * GAME_FREQUENCY;
    // The count stops one past the limit, which is what makes the return happen a single time.
    // With 1800 reset steps it reaches 1800 and passes the test below, becomes 1801 on the next
    // run and stays there.
    if (p->bombSteps <= resetSteps) p->bombSteps++;
    if (p->bombSteps != resetSteps) return;
    Vec3d place;
    if (!SpawnArea_GetObjectivePosition(1, NetworkMission_GetAttackingTeam(), &place)) {
        PC_Warning("No spawn area for attacking team exist on this objective: the bomb stays where it lies");
        return;
    }
    // The bomb drops again from 1 m above the spawn place. GunPickup_Run calls this before it
    // looks at isMoving, so the first falling step follows in the same run.
    p->isMoving = 1;
    p->tFallPos = Vec3d{place.x, place.y, place.z + GUNPICKUP_BOMB_RAISE};
    GunPickup_Place(p);
    StatusMessage_New(Level_GetCurrent(), "mp/Bomb repositioned to spawn area on objective 1", nullptr, nullptr, 1);
}

// The order matters: the bomb's return may start a fall, the fall changes the position, and
// GunPickup_Place then files the result. Deletion is last because the task must not be touched
// after it. It is also where a taken pickup really goes, as GunPickup_GiveToHuman only sets the
// mark.
void GunPickup_Run(QTask* task, void*) {
    GunPickup* p = AsPickup(task);
    if (Multiplayer() && GunPickup_IsBomb(p)) GunPickup_BombObjective(p);
    if (p->isMoving) GunPickup_Fall(p);
    GunPickup_Place(p);
    if (p->isDelete) Task_Delete(task);
}

/*
GunPickup_Update: "ID" names the weapon, "Respawn Time" gives the steps
(unless it is -1); the weapon's ammunition info fills the stored rounds
(grenades and medipacks hold one), its model is shown and the object is
filed where it lies.
*/
void GunPickup_Update(GunPickup* p) {
    // Both texts can come straight from a parameter list, so they are closed by hand before any
    // string function reads them.
    p->zWeaponID[sizeof(p->zWeaponID) - 1] = '\0';
    p->zRespawnTime[sizeof(p->zRespawnTime) - 1] = '\0';
    if (p->zWeaponID[0] != '\0') {
        // The text must name a weapon's constant (or give its number): a name
        // the scripts do not know is no weapon.
        WeaponType* named = WeaponType_GetFromIDText(p->zWeaponID);
        char* end = nullptr;
        const long number = std::strtol(p->zWeaponID, &end, 10);
        // The whole text must be digits to count as a number: "12" is compared with the weapon's
        // id, while "12x" stops at the x and is compared as a name. An empty text skips this block
        // and leaves the weapon id as it was.
        const bool numeric = end != p->zWeaponID && *end == '\0';
        const bool matches = named != nullptr && (numeric ? named->id == number
                                                          : std::strcmp(named->weaponId, p->zWeaponID) == 0);
        p->iWeaponID = matches ? named->id : -1;
    }
    // A stored -1 is kept for good, because the text is no longer evaluated once the field holds
    // it. This covers both a text that gave -1 and a loaded value.
    if (p->nRespawnTime != -1) p->nRespawnTime = Script_EvalIntText(p->zRespawnTime);
    WeaponType* weapon = GunPickup_Weapon(p);
    VirModel* model = nullptr;
    if (weapon != nullptr) {
        WeaponAmmoInfo info{};
        WeaponType_QueryAmmoInfo(weapon, &info);
        if (weapon->category == WEAPONCATEGORY_GRENADE || weapon->category == WEAPONCATEGORY_MEDIPACK) {
            p->nAmmoInClip = 1;
            p->anAmmoForFiretype[0] = 1;
        } else {
            // These are the rounds of a freshly placed weapon. The update event writes them each
            // time it is sent, so a caller with rounds of its own must store them after the event,
            // as GunPickup_Create does.
            p->nAmmoInClip = info.slot[0].clipSize;
            p->anAmmoForFiretype[0] = 0;
        }
        p->anAmmoForFiretype[1] = info.slot[1].clipSize;
        weapon->fixedModel[sizeof(weapon->fixedModel) - 1] = '\0';
        model = weapon->fixedModel[0] != '\0' ? MTP_GetVirModel(weapon->fixedModel) : nullptr;
    }
    ModelObj& m = p->rigid.model;
    if (model != m.model) ModelObj_SetModel(model, &m, 0);
    // A weapon that has landed but is still moving keeps the tilt that GunPickup_TiltOnto gave it.
    // In the other states the orientation goes back to the placed one.
    if (!p->isMoving || !p->isLanded) {
        const int32_t counter = m.orientation.counter;
        m.orientation = p->placedOrientation;
        m.orientation.counter = Math_NextCounter(counter, 0);
    }
    GunPickup_Place(p);
}

void GunPickup_UpdateInternalData(QTask* task, void*) { GunPickup_Update(AsPickup(task)); }

// The base handler must run first, as it restores the weapon id and the position read below. The
// model is set directly and not through GunPickup_Update, which would replace the loaded rounds
// with a full clip.
void GunPickup_DeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(GunPickup_Type, Serialize_GetDeSerializeEvent(), task, data);
    GunPickup* p = AsPickup(task);
    p->tFallPos = p->rigid.model.base.obj.position;
    WeaponType* weapon = GunPickup_Weapon(p);
    VirModel* model = weapon != nullptr && weapon->fixedModel[0] != '\0' ? MTP_GetVirModel(weapon->fixedModel)
                                                                         : nullptr;
    if (model != p->rigid.model.model) ModelObj_SetModel(model, &p->rigid.model, 0);
}

// The reverse of GunPickup_Place. The base handler has moved the drawn object along with what it
// is attached to, so the fall position is worked back by taking the model offset off. Without this
// the next run would put the pickup back at its old place.
void GunPickup_UpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(GunPickup_Type, UpdateAttachment_Event, task, data);
    GunPickup* p = AsPickup(task);
    p->tFallPos = Vec3d{p->rigid.model.base.obj.position.x - p->modelOffset.x,
                        p->rigid.model.base.obj.position.y - p->modelOffset.y,
                        p->rigid.model.base.obj.position.z - p->modelOffset.z};
}

/*
GunPickup_OnPickup: a human asks to take it. Grenade-like weapons whose
ammunition is at its limit are refused; in single player the weapon goes to
the human at once, in a network game the local player asks the server with
'RQPU' once, or, carrying another weapon of the same category, leaves the
pickup as its pending swap.
*/
void GunPickup_OnPickup(QTask* task, void* data) {
    PickupQuery* query = static_cast<PickupQuery*>(data);
    if (query == nullptr || query->picker == nullptr) return;
    GunPickup* p = AsPickup(task);
    // The team matters only for the bomb in a network game, so single player passes 0 and
    // GunPickup_CanPickUp does not look at it.
    const int32_t team = Multiplayer() ? NetworkClient_GetTeamOfHuman(query->picker) : 0;
    if (!GunPickup_CanPickUp(task, &query->position, 0.0f, team)) return;
    WeaponType* weapon = GunPickup_Weapon(p);
    // The range test relies on the order of the category constants: everything numbered from
    // grenade to medipack is covered. These are refused when the human's pool for the first
    // ammunition type is full, so nothing is used up for no gain. A human without a pool for it
    // may take the weapon.
    if (weapon != nullptr && weapon->category >= WEAPONCATEGORY_GRENADE &&
        weapon->category <= WEAPONCATEGORY_MEDIPACK && Human_IsHuman(query->picker)) {
        WeaponHandler* handler = reinterpret_cast<Human*>(query->picker)->pWeaponHandler;
        WeaponAmmoInfo info{};
        WeaponType_QueryAmmoInfo(weapon, &info);
        AmmoItem* pool = handler != nullptr && info.slot[0].ammoType != nullptr
                             ? WeaponHandler_FindAmmoByType(handler, info.slot[0].ammoType)
                             : nullptr;
        if (pool != nullptr && pool->count == pool->limit) return;
    }
    // The answer is given before the askOnly test, so a caller that just wants to know whether the
    // weapon can be taken learns it without any side effect.
    query->answer = 1;
    if (query->askOnly) return;
    if (!Multiplayer()) {
        GunPickup_GiveToHuman(query, task);
        return;
    }
    const int32_t local = NetManager_GetLocalClientID(nullptr);
    // Each machine asks for its own player only. For any other human the query has its answer but
    // no message leaves from here.
    if (NetManager_GetClientHuman(local) != query->picker) return;
    // Carrying another weapon of the pickup's category (and not this one, whose
    // pickup only gives rounds), the player swaps: the pickup is remembered for
    // the swap instead of being asked for.
    WeaponHandler* handler = Human_IsHuman(query->picker) ? reinterpret_cast<Human*>(query->picker)->pWeaponHandler
                                                          : nullptr;
    WeaponType* carried = weapon != nullptr && handler != nullptr
                              ? WeaponHandler_FindWeaponByCategory(handler, nullptr, weapon->category)
                              : nullptr;
    if (carried != nullptr && carried != weapon && !WeaponHandler_IsCarried(handler, weapon->weaponId)) {
        NetworkClient_SetPendingSwap(p->iGameItemID, p->iWeaponID);
        return;
    }
    // The mark stops a player who stays on the pickup from sending the request again on each
    // query. It stays set until GunPickup_SetTakeRequested clears it or the pickup is gone.
    if (p->takeRequested) return;
    GunPickupTakeRequest request{NetManager_GetNetTime(), p->iGameItemID, p->iWeaponID, local};
    uint8_t bytes[GUNPICKUP_REQUEST_SIZE];
    GunPickup_WriteTakeRequest(&request, bytes, sizeof(bytes));
    NetManager_SendMessage(bytes, GUNPICKUP_REQUEST_SIZE, local, 0, NETMESSAGE_GUARANTEED);
    p->takeRequested = 1;
}

// NetworkGI-GetItemData: the 40-byte record after the item header.
void GunPickup_GetItemData(QTask* task, void* data) {
    if (data == nullptr) return;
    GunPickup* p = AsPickup(task);
    GunPickupItemData* out = static_cast<GunPickupItemData*>(data);
    out->weaponId = p->iWeaponID;
    out->clip = p->nAmmoInClip;
    out->ammo[0] = p->anAmmoForFiretype[0];
    out->ammo[1] = p->anAmmoForFiretype[1];
    // The fall position goes out and not the drawn one. The receiver passes it to
    // GunPickup_Create, which works out the model offset again from the weapon; sending the drawn
    // place would raise the bomb twice.
    out->position = p->tFallPos;
}

void GunPickup_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = gunpickup_params; }
void GunPickup_GetSerializeList(QTask*, void* data) { *static_cast<ParamList**>(data) = gunpickup_serializeParams; }
void GunPickup_SerializeInfo(QTask*, void* data) {
    int32_t* info = static_cast<int32_t*>(data);
    info[0] = 1;
    info[1] = 1;
}

// "Position" and "Orientation" are bound to the fall position and the placed orientation, not to
// the drawn object. A changed parameter therefore shows after the update event, when
// GunPickup_Update copies the orientation and files the object.
void GunPickup_AddCommon(ParamList* list) {
    const int e32 = EnumParam_GetString32Type();
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(GunPickup, tFallPos)),
                  GUNPICKUP_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(GunPickup, placedOrientation)),
                  GUNPICKUP_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "ID", e32, int(offsetof(GunPickup, zWeaponID)), GUNPICKUP_PARAM_FLAGS,
                  WeaponType_GetWeaponIdList());
    ParamList_Add(list, "Respawn Time", ParamType_GetString32(), int(offsetof(GunPickup, zRespawnTime)),
                  GUNPICKUP_PARAM_FLAGS, nullptr);
}

void GunPickup_BuildLists() {
    gunpickup_params = ParamList_Create(4);
    GunPickup_AddCommon(gunpickup_params);
    // 18 is the four common entries plus the fourteen added below, with the two-element array
    // counted as one. Keep the number in step when a field is added.
    ParamList* s = ParamList_Create(18);
    GunPickup_AddCommon(s);
    const uint8_t f = GUNPICKUP_PARAM_FLAGS;
    ParamList_Add(s, "nAmmoInClip", ParamType_GetInt32(), int(offsetof(GunPickup, nAmmoInClip)), f, nullptr);
    ParamList_AddSerializeArray(s, "anAmmoForFiretype", int(offsetof(GunPickup, anAmmoForFiretype)), f, 2,
                                int(sizeof(int32_t)));
    ParamList_Add(s, "tFallPos", ParamType_GetObjectPos(), int(offsetof(GunPickup, tFallPos)), f, nullptr);
    ParamList_Add(s, "tVelocity", ParamType_GetReal32x3(), int(offsetof(GunPickup, tVelocity)), f, nullptr);
    ParamList_Add(s, "vAcceleration", ParamType_GetReal64(), int(offsetof(GunPickup, vAcceleration)), f, nullptr);
    ParamList_Add(s, "iWeaponID", ParamType_GetInt32(), int(offsetof(GunPickup, iWeaponID)), f, nullptr);
    ParamList_Add(s, "zWeaponID", ParamType_GetString32(), int(offsetof(GunPickup, zWeaponID)), f, nullptr);
    // Stored as 16 bits, the width to which GunPickup_OnCreate narrows the id. A wider field would
    // need another parameter type here.
    ParamList_Add(s, "iGameItemID", ParamType_GetInt16(), int(offsetof(GunPickup, iGameItemID)), f, nullptr);
    ParamList_Add(s, "zRespawnTime", ParamType_GetString32(), int(offsetof(GunPickup, zRespawnTime)), f, nullptr);
    ParamList_Add(s, "nRespawnTime", ParamType_GetInt32(), int(offsetof(GunPickup, nRespawnTime)), f, nullptr);
    ParamList_Add(s, "nTicksToRespawn", ParamType_GetInt32(), int(offsetof(GunPickup, nTicksToRespawn)), f, nullptr);
    ParamList_Add(s, "isDelete", ParamType_GetBool8(), int(offsetof(GunPickup, isDelete)), f, nullptr);
    ParamList_Add(s, "isMoving", ParamType_GetBool8(), int(offsetof(GunPickup, isMoving)), f, nullptr);
    ParamList_Add(s, "isLanded", ParamType_GetBool8(), int(offsetof(GunPickup, isLanded)), f, nullptr);
    gunpickup_serializeParams = s;
}

// Little-endian field writers and readers of the wire forms.
void PutU32(uint8_t* out, uint32_t v) {
    // Shifting gives the same bytes on any host: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; i++) out[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* in) {
    // Each byte is widened to unsigned before the shift. Left as an int, a top byte of 128 or more
    // would be shifted into the sign bit.
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}
void PutU16(uint8_t* out, uint16_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}
uint16_t GetU16(const uint8_t* in) { return uint16_t(in[0] | (in[1] << 8)); }
// The double's bits are copied through memcpy, which avoids an aliasing cast, and sent low word
// first. GetF64 puts the two halves together in the same order, so the value survives exactly, NaN
// included; readers have to test for that themselves.
void PutF64(uint8_t* out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    PutU32(out, uint32_t(bits));
    PutU32(out + 4, uint32_t(bits >> 32));
}
double GetF64(const uint8_t* in) {
    const uint64_t bits = uint64_t(GetU32(in)) | (uint64_t(GetU32(in + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

}  // namespace

// --- Creation --------------------------------------------------------------------------------

/*
GunPickup_Create: the pickup of a weapon at a place. A thrown weapon lies
on its side (the C4 bomb stays upright and is drawn 0.15 m up), flies
forward along the yaw at 4.5 m/s and up at 2 m/s (gently: a quarter forward,
0.5 m/s up) and holds the given rounds.
*/
QTask* GunPickup_Create(const GunPickupRequest* request) {
    if (request == nullptr) return nullptr;
    gunpickup_createCount++;
    gunpickup_lastRequest = *request;
    WeaponType* weapon = request->weaponType;
    if (weapon == nullptr || GunPickup_Type == QTASK_TYPE_UNDEFINED || !Finite3d(request->position)) return nullptr;
    // The wanted network number is still held by a living item. The creation is refused, and the
    // preset is dropped so that it does not stick to some later pickup.
    if (Multiplayer() && gunpickup_presetItemId >= 0 && NetworkGameItem_GetObject(gunpickup_presetItemId) != nullptr) {
        gunpickup_presetItemId = -1;
        return nullptr;
    }
    // Away from any level nothing would run the pickup or free it.
    QTask* level = Level_GetCurrent();
    if (level == nullptr) return nullptr;
    // GunPickup_OnCreate has filled in the defaults and used up the preset id by the time the
    // fields are set below, so the assignments here replace its values.
    QTask* task = Task_Create(GunPickup_Type, level, nullptr);
    if (task == nullptr) return nullptr;
    GunPickup* p = AsPickup(task);
    p->tFallPos = request->position;
    weapon->weaponId[sizeof(weapon->weaponId) - 1] = '\0';
    const bool bomb = std::strcmp(weapon->weaponId, GUNPICKUP_C4_ID) == 0;
    p->modelOffset = Vec3{0.0f, 0.0f, bomb ? GUNPICKUP_C4_OFFSET : 0.0f};
    std::snprintf(p->zWeaponID, sizeof(p->zWeaponID), "%s", weapon->weaponId);
    p->isMoving = request->falling ? 1 : 0;
    float a = 0.0f, b = 0.0f, g = 0.0f;
    Matrix_ToAngles(request->orientation, &a, &b, &g);
    // Angles above pi are brought into the range -pi to pi so that the sign tests below work: 350
    // degrees becomes -10.
    if (a > GUNPICKUP_PI) a -= 2.0f * GUNPICKUP_PI;
    if (b > GUNPICKUP_PI) b -= 2.0f * GUNPICKUP_PI;
    if (bomb) {
        b = 0.0f;
    } else {
        // The two angles snap to fixed poses while g is kept. An a of 100 degrees becomes 180 and
        // one of 30 becomes 0; a b of -10 degrees becomes -90 and one of 0 becomes 90. The weapon
        // so lies flat on the side it was already leaning to.
        a = std::fabs(a) > GUNPICKUP_PI / 2.0f ? GUNPICKUP_PI : 0.0f;
        b = b < 0.0f ? -GUNPICKUP_PI / 2.0f : GUNPICKUP_PI / 2.0f;
    }
    Matrix_FromAngles(&p->placedOrientation, a, b, g);
    const float yaw = std::isfinite(request->yaw) ? request->yaw : 0.0f;
    // The forward axis of a turn about the vertical by the yaw: (-sin, cos, 0).
    Vec3 forward{-std::sin(yaw), std::cos(yaw), 0.0f};
    Normalize(&forward);
    const float speed = request->gentle ? GUNPICKUP_THROW_SPEED / 4.0f : GUNPICKUP_THROW_SPEED;
    p->tVelocity = Vec3{forward.x * speed, forward.y * speed, request->gentle ? GUNPICKUP_GENTLE_UP : GUNPICKUP_THROW_UP};
    // This event has to stand between the two groups of assignments. It reads the weapon text, the
    // offset, the orientation and the position, so those come before it; it also fills the rounds
    // with defaults, so the request's rounds come after it.
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    p->nAmmoInClip = request->clip;
    p->anAmmoForFiretype[0] = request->ammo[0];
    p->anAmmoForFiretype[1] = request->ammo[1];
    return task;
}

QTask* GunPickup_DropWeapon(WeaponType* weaponType, QTask* holder, const Vec3d* position, const Matrix33* orientation,
                            float yaw, int copyAmmo) {
    if (weaponType == nullptr || holder == nullptr || position == nullptr || orientation == nullptr ||
        WeaponHandler_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    // The handler is looked up among the holder's children, and the weapon must be marked as
    // carried there. The function reads the weapon's state for the request but takes nothing out
    // of the handler itself; that is left to the caller.
    WeaponHandler* handler = reinterpret_cast<WeaponHandler*>(Task_FindChild(holder, WeaponHandler_Type));
    WeaponItem* item = handler != nullptr ? WeaponHandler_FindWeapon(handler, weaponType->weaponId) : nullptr;
    if (item == nullptr || !item->carried) return nullptr;
    GunPickupRequest request{};
    request.weaponType = weaponType;
    request.position = *position;
    request.orientation = *orientation;
    request.yaw = yaw;
    request.falling = 1;
    request.clip = item->clip[0];
    // The request starts zeroed, so without copyAmmo the pickup holds the rounds in the clip and
    // no spare ones. With it, each of the two slots receives the pool of its fire type.
    if (copyAmmo) {
        for (int32_t slot = 0; slot < 2; slot++) {
            WeaponFireTypeInfo info{};
            WeaponHandler_GetFireTypeInfo(handler, item, slot, &info);
            request.ammo[slot] = info.pool;
        }
    }
    return GunPickup_Create(&request);
}

QTask* GunPickup_CreateFromNetwork(const GunPickupItemData* record, int32_t itemId) {
    if (record == nullptr) return nullptr;
    // The preset is set before the creation, which hands it to the item table, and cleared again
    // afterwards. The second step is needed because GunPickup_Create can return early without
    // having used it.
    GunPickup_SetPresetItemID(itemId);
    GunPickupRequest request{};
    request.weaponType = record->weaponId >= 0 ? WeaponType_GetFromID(record->weaponId) : nullptr;
    request.position = record->position;
    // The record carries no orientation. From the identity GunPickup_Create gets a = 0 and b = 0
    // and turns b to 90 degrees, so the weapon lies on its side; as falling stays 0, it rests
    // exactly where the record says.
    Matrix_SetIdentity(&request.orientation);
    request.clip = record->clip;
    request.ammo[0] = record->ammo[0];
    request.ammo[1] = record->ammo[1];
    QTask* task = GunPickup_Create(&request);
    gunpickup_presetItemId = -1;
    return task;
}

// --- Taking ---------------------------------------------------------------------------------

/*
GunPickup_CanPickUp: not while it falls before landing; the C4 bomb of a
network game only for the attackers; then within reach (horizontally, and
in a height band of reach + 2 m) and in sight from its back, centre or front.
*/
int GunPickup_CanPickUp(QTask* task, const Vec3d* position, float extraReach, int32_t team) {
    if (!IsPickup(task) || position == nullptr || !Finite3d(*position)) return 0;
    GunPickup* p = AsPickup(task);
    if (p->isMoving && !p->isLanded) return 0;
    if (Multiplayer() && GunPickup_IsBomb(p) && team != NetworkMission_GetAttackingTeam()) return 0;
    const double reach = Pickup_GetReach(&p->rigid);
    const double dx = p->tFallPos.x - position->x, dy = p->tFallPos.y - position->y;
    // The extra reach widens this horizontal test alone; the height band below uses the plain
    // reach. Both comparisons are negated so that a NaN distance refuses the pickup.
    if (!(std::sqrt(dx * dx + dy * dy) < reach + double(extraReach))) return 0;
    const double dz = p->tFallPos.z - position->z;
    if (!(dz >= -(reach + GUNPICKUP_HEIGHT_BAND) && dz <= reach + GUNPICKUP_HEIGHT_BAND)) return 0;
    CubeWorld* world = p->rigid.model.world;
    if (world == nullptr) return 1;
    const Matrix33& o = p->rigid.model.orientation;
    // The second column of the matrix is the forward axis, as with the travel direction of a
    // projectile.
    const Vec3 forward{o.m[1], o.m[4], o.m[7]};
    // One clear line is enough. Starting from the back and the front as well lets a weapon be
    // taken when something hides just its centre.
    for (double along : {-reach, 0.0, reach}) {
        const Vec3d from{p->tFallPos.x + forward.x * along, p->tFallPos.y + forward.y * along,
                         p->tFallPos.z + forward.z * along};
        if (World_LineOfSight(world, &from, position, WORLDQUERY_NO_TAG, nullptr, GUNPICKUP_SIGHT_MASK,
                              WORLDQUERY_LOS_OBJECTS, nullptr)) {
            return 1;
        }
    }
    return 0;
}

void GunPickup_GiveToHuman(const PickupQuery* query, QTask* task) {
    if (query == nullptr || query->picker == nullptr || !IsPickup(task)) return;
    GunPickup* p = AsPickup(task);
    // The values are matched by position: clip, first pool, weapon id, second pool. The order
    // follows HumanGunPickupData and must change along with it.
    HumanGunPickupData give{p->nAmmoInClip, p->anAmmoForFiretype[0], p->iWeaponID, p->anAmmoForFiretype[1], 0,
                            nullptr};
    const uint16_t event = Human_GetGunPickupEvent();
    if (event < QTASK_MAX_EVENTS) Task_SendEvent(query->picker, event, &give);
    if (Multiplayer()) p->nTicksToRespawn = p->nRespawnTime;
    // The pickup is marked and not freed, because this can run inside its own event handler, where
    // the task is still in use. Until the next run removes it, the mark makes
    // GunPickup_HandleTakeRequest refuse a second taker.
    p->isDelete = 1;
}

// --- Falling --------------------------------------------------------------------------------

/*
GunPickup_Fall: one step of a thrown weapon. Six segments from where it is:
four side probes along the move (sideways by the model's extent and up and
down by 0.2 m in the ground's plane) that turn the velocity off walls, a
ground probe 2 m down that lands it, and a probe 5 m up that lifts it out of
what it fell into. Water is no ground except for the C4 bomb, which floats.
*/
void GunPickup_Fall(GunPickup* p) {
    CubeWorld* world = p->rigid.model.world;
    Vec3& v = p->tVelocity;
    if (!Finite3(v)) v = Vec3{0.0f, 0.0f, 0.0f};
    // Gravity is added before the probes are laid out, so their ends already allow for this step's
    // fall.
    v.z -= GUNPICKUP_GRAVITY;
    Vec3d& pos = p->tFallPos;
    const bool bomb = GunPickup_IsBomb(p);
    if (world != nullptr && Finite3d(pos)) {
        const float r = GunPickup_Radius(p);
        Vec3 n = p->groundNormal;
        if (!Normalize(&n)) n = Vec3{0.0f, 0.0f, 1.0f};
        // These are the world's y and z axes with their part along the ground normal removed. On
        // level ground, n = (0, 0, 1), ys is (0, 1, 0) and zs is zero, so both z probes shrink to
        // the plain line of the move. On a slope with n = (0.6, 0, 0.8) zs is (-0.48, 0, 0.36).
        // Neither vector is brought to unit length.
        const Vec3 ys{-n.x * n.y, 1.0f - n.y * n.y, -n.z * n.y};
        const Vec3 zs{-n.x * n.z, -n.y * n.z, 1.0f - n.z * n.z};
        const Vec3d moved{pos.x + v.x, pos.y + v.y, pos.z + v.z};
        auto along = [&](const Vec3& d, float s) {
            return Vec3d{moved.x + double(d.x * s), moved.y + double(d.y * s), moved.z + double(d.z * s)};
        };
        Vec3d starts[6] = {pos, pos, pos, pos, pos, pos};
        Vec3d ends[6] = {along(ys, r), along(ys, -r), along(zs, GUNPICKUP_SIDE_PROBE), along(zs, -GUNPICKUP_SIDE_PROBE),
                         Vec3d{pos.x, pos.y, pos.z - GUNPICKUP_GROUND_PROBE},
                         Vec3d{pos.x, pos.y, pos.z + GUNPICKUP_UP_PROBE}};
        TraceResult results[6];
        // A result that the trace leaves untouched must read as no hit.
        std::memset(results, 0, sizeof(results));
        ObjectCollisionRecord record{1, TaskOf(p)};
        World_TraceLinesEx(world, starts, ends, results, 6, ObjectCollisionEvaluate_Event, &record,
                           GUNPICKUP_TRACE_MASK, 0);
        Vec3d correction{0.0, 0.0, 0.0};
        int sideHits = 0;
        for (int i = 0; i < 4; i++) {
            const TraceResult& h = results[i];
            if (!h.hit || !Finite3d(h.point)) continue;
            const GunPickupSurface kind = GunPickup_Classify(h.object);
            // Terrain and water do not act as walls. The ground probe and the upward probe below
            // deal with them.
            if (kind == GUNPICKUP_SURFACE_TERRAIN || kind == GUNPICKUP_SURFACE_WATER) continue;
            Vec3 m = h.normal;
            if (!Finite3(m)) m = Vec3{0.0f, 0.0f, 0.0f};
            Normalize(&m);
            // The part of the velocity along the surface's normal is taken away,
            // whichever side of the surface was met.
            const float k = Dot(v, m);
            // A velocity of (100, 0, -50) meeting a wall with normal (-1, 0, 0) has k = -100 and
            // becomes (0, 0, -50); friction then leaves about -49.58. The next probe works on this
            // changed velocity, so in a corner both walls take their part, and friction counts
            // once for each hit.
            v = Vec3{v.x - m.x * k, v.y - m.y * k, v.z - m.z * k};
            v = Vec3{v.x * (1.0f - GUNPICKUP_FRICTION), v.y * (1.0f - GUNPICKUP_FRICTION),
                     v.z * (1.0f - GUNPICKUP_FRICTION)};
            // The gap from the probe's end back to the hit point is how far the move would go into
            // the wall. The gaps are summed and then averaged, so two probes meeting one wall do
            // not push the weapon back twice.
            correction = Vec3d{correction.x + (h.point.x - ends[i].x), correction.y + (h.point.y - ends[i].y),
                               correction.z + (h.point.z - ends[i].z)};
            sideHits++;
        }
        if (sideHits >= 2) {
            correction = Vec3d{correction.x / sideHits, correction.y / sideHits, correction.z / sideHits};
        }
        pos = Vec3d{pos.x + correction.x, pos.y + correction.y, pos.z + correction.z};
        const TraceResult& ground = results[4];
        bool groundFound = false;
        Vec3 groundNormal{0.0f, 0.0f, 1.0f};
        if (ground.hit && Finite3d(ground.point)) {
            const GunPickupSurface kind = GunPickup_Classify(ground.object);
            if (kind != GUNPICKUP_SURFACE_WATER || bomb) {
                groundFound = true;
                Vec3 gn = ground.normal;
                if (!Finite3(gn)) gn = Vec3{0.0f, 0.0f, 1.0f};
                Normalize(&gn);
                groundNormal = gn;
                p->groundNormal = gn;
                // The height is measured from the position after the wall correction, although the
                // probe itself started from the position before it.
                const double d = pos.z - ground.point.z;
                // Within 0.5 m the fall is held to 0.1 m a step and any upward speed is dropped.
                // Together with the landing height of 0.2 m this brings the weapon to the ground
                // in small steps.
                if (d < GUNPICKUP_NEAR_GROUND) {
                    if (v.z < GUNPICKUP_NEAR_FALL) v.z = GUNPICKUP_NEAR_FALL;
                    if (v.z > 0.0f) v.z = 0.0f;
                }
                if (d <= GUNPICKUP_LANDED) {
                    // isLanded stays set, so the sound plays at the first contact and not on each
                    // later step. From then on GunPickup_CanPickUp accepts the weapon even while
                    // it is still sliding.
                    if (!p->isLanded) {
                        const bool second = Random_Range(Game_GetLevelRandom(), 2) == 1;
                        // No sound without a parent to play and free it.
                        QTask* effects = Core_GetEffectsParent();
                        QTask* sound = effects != nullptr ? SoundDef_CreateInstance(
                                                                second ? "weapondrop_02" : "weapondrop_01", effects)
                                                          : nullptr;
                        if (sound != nullptr) SoundDef_SetPosition(sound, &pos);
                        p->isLanded = 1;
                    }
                    // On a flat enough surface the speed goes, but only a room or terrain ends the
                    // motion. On an object, or for the bomb on water, isMoving stays set: the
                    // probes go on each step, and the weapon falls again if its support moves
                    // away.
                    if (gn.z > GUNPICKUP_REST_SLOPE) {
                        v = Vec3{0.0f, 0.0f, 0.0f};
                        if (kind == GUNPICKUP_SURFACE_ROOM || kind == GUNPICKUP_SURFACE_TERRAIN) p->isMoving = 0;
                    } else {
                        // On a steep slope only the part along the surface is kept, so the weapon
                        // slides. With gn = (0.6, 0, 0.8) and v = (0, 0, -100), k is -80 and v
                        // becomes (48, 0, -36), or (47.6, 0, -35.7) after friction.
                        const float k = Dot(v, gn);
                        v = Vec3{(v.x - gn.x * k) * (1.0f - GUNPICKUP_FRICTION),
                                 (v.y - gn.y * k) * (1.0f - GUNPICKUP_FRICTION),
                                 (v.z - gn.z * k) * (1.0f - GUNPICKUP_FRICTION)};
                    }
                    pos.z = ground.point.z + GUNPICKUP_REST_HEIGHT;
                    if (!bomb) GunPickup_TiltOnto(p, gn);
                }
            }
        }
        const TraceResult& up = results[5];
        if (up.hit && up.distance > 0.0 && Finite3d(up.point)) {
            if (GunPickup_Classify(up.object) == GUNPICKUP_SURFACE_WATER) {
                // Water overhead means the bomb is below the surface. It is lifted 0.5 m above it
                // and set moving, so that it settles on the water in the steps that follow. Other
                // weapons ignore the water and sink.
                if (bomb) {
                    p->isMoving = 1;
                    pos.z = up.point.z + GUNPICKUP_LIFT;
                }
            } else if (!groundFound || !(groundNormal.z > 0.0f)) {
                pos.z = up.point.z + GUNPICKUP_LIFT;
            }
        }
    }
    // The limit comes after all other changes of the velocity and just before it is applied.
    // Outside a world the probes are skipped and the weapon simply falls.
    if (v.z < GUNPICKUP_MAX_FALL) v.z = GUNPICKUP_MAX_FALL;
    pos = Vec3d{pos.x + v.x, pos.y + v.y, pos.z + v.z};
}

// --- Accessors ------------------------------------------------------------------------------

int GunPickup_HasAmmoInClip(QTask* task) { return IsPickup(task) && AsPickup(task)->nAmmoInClip > 0; }
int32_t GunPickup_GetAmmoInClip(QTask* task) { return IsPickup(task) ? AsPickup(task)->nAmmoInClip : 0; }
int32_t GunPickup_GetWeaponID(QTask* task) { return IsPickup(task) ? AsPickup(task)->iWeaponID : -1; }
WeaponType* GunPickup_GetWeaponType(QTask* task) { return IsPickup(task) ? GunPickup_Weapon(AsPickup(task)) : nullptr; }
int32_t GunPickup_GetItemID(QTask* task) { return IsPickup(task) ? AsPickup(task)->iGameItemID : -1; }
int GunPickup_IsTakeRequested(QTask* task) { return IsPickup(task) && AsPickup(task)->takeRequested; }
void GunPickup_SetTakeRequested(QTask* task, int flag) {
    if (IsPickup(task)) AsPickup(task)->takeRequested = flag ? 1 : 0;
}
void GunPickup_SetPresetItemID(int32_t itemId) {
    // A number outside the item table's range counts as no preset.
    gunpickup_presetItemId = itemId >= 0 && itemId <= NETWORKGAMEITEM_MAX_ID ? itemId : -1;
}
int GunPickup_GetCreateCount() { return gunpickup_createCount; }
const GunPickupRequest* GunPickup_GetLastRequest() { return &gunpickup_lastRequest; }

// --- Wire forms -----------------------------------------------------------------------------

int32_t GunPickup_WriteTakeRequest(const GunPickupTakeRequest* request, uint8_t* out, int32_t room) {
    // With too little room nothing is written and the result is 0. The form is five little-endian
    // words at offsets 0 to 16, starting with the code that GunPickup_ReadTakeRequest checks.
    if (request == nullptr || out == nullptr || room < GUNPICKUP_REQUEST_SIZE) return 0;
    PutU32(out, GUNPICKUP_RQPU_CODE);
    PutU32(out + 4, uint32_t(request->netTime));
    PutU32(out + 8, uint32_t(request->itemId));
    PutU32(out + 12, uint32_t(request->weaponId));
    PutU32(out + 16, uint32_t(request->clientId));
    return GUNPICKUP_REQUEST_SIZE;
}

int GunPickup_ReadTakeRequest(const uint8_t* data, int32_t size, GunPickupTakeRequest* out) {
    if (data == nullptr || out == nullptr || size != GUNPICKUP_REQUEST_SIZE || GetU32(data) != GUNPICKUP_RQPU_CODE) {
        return 0;
    }
    out->netTime = int32_t(GetU32(data + 4));
    out->itemId = int32_t(GetU32(data + 8));
    out->weaponId = int32_t(GetU32(data + 12));
    out->clientId = int32_t(GetU32(data + 16));
    return 1;
}

int32_t GunPickup_WriteItemRecord(int32_t itemId, uint16_t taskType, const GunPickupItemData* record, uint8_t* out,
                                  int32_t room) {
    const int32_t total = GUNPICKUP_ITEM_HEADER_SIZE + GUNPICKUP_ITEM_DATA_SIZE;
    if (record == nullptr || out == nullptr || room < total) return 0;
    // The header is three 16-bit words: item number, length of the data and task type. The 40
    // bytes of data follow, with four 32-bit integers first and then the position as three doubles
    // from offset 16.
    PutU16(out, uint16_t(itemId));
    PutU16(out + 2, uint16_t(GUNPICKUP_ITEM_DATA_SIZE));
    PutU16(out + 4, taskType);
    uint8_t* d = out + GUNPICKUP_ITEM_HEADER_SIZE;
    PutU32(d, uint32_t(record->weaponId));
    PutU32(d + 4, uint32_t(record->clip));
    PutU32(d + 8, uint32_t(record->ammo[0]));
    PutU32(d + 12, uint32_t(record->ammo[1]));
    PutF64(d + 16, record->position.x);
    PutF64(d + 24, record->position.y);
    PutF64(d + 32, record->position.z);
    return total;
}

int GunPickup_ReadItemRecord(const uint8_t* data, int32_t size, int32_t* itemId, GunPickupItemData* out) {
    const int32_t total = GUNPICKUP_ITEM_HEADER_SIZE + GUNPICKUP_ITEM_DATA_SIZE;
    if (data == nullptr || out == nullptr || size != total) return 0;
    if (GetU16(data + 2) != GUNPICKUP_ITEM_DATA_SIZE) return 0;
    // The type travels as a bare number, so a record is accepted only when the sender's number for
    // this task type equals the one registered here.
    if (GunPickup_Type == QTASK_TYPE_UNDEFINED || GetU16(data + 4) != GunPickup_Type) return 0;
    const int32_t id = GetU16(data);
    if (id > NETWORKGAMEITEM_MAX_ID) return 0;
    const uint8_t* d = data + GUNPICKUP_ITEM_HEADER_SIZE;
    GunPickupItemData r{};
    r.weaponId = int32_t(GetU32(d));
    r.clip = int32_t(GetU32(d + 4));
    r.ammo[0] = int32_t(GetU32(d + 8));
    r.ammo[1] = int32_t(GetU32(d + 12));
    r.position = Vec3d{GetF64(d + 16), GetF64(d + 24), GetF64(d + 32)};
    // The doubles are raw bits from the wire and may be NaN or infinite. The outputs are written
    // only after this last test, so a refused record leaves the caller's values alone.
    if (!Finite3d(r.position)) return 0;
    if (itemId != nullptr) *itemId = id;
    *out = r;
    return 1;
}

/*
GunPickup_HandleTakeRequest: the server's check of 'RQPU'. The item must be
a live gun pickup of the weapon asked for, and the human must be in reach
of it (5 m more than a player's own reach) where the server sees it.
*/
int GunPickup_HandleTakeRequest(const uint8_t* data, int32_t size, QTask* human, int32_t team) {
    GunPickupTakeRequest request{};
    if (human == nullptr || !GunPickup_ReadTakeRequest(data, size, &request)) return 0;
    QTask* item = NetworkGameItem_GetObject(request.itemId);
    // An empty slot fails in IsPickup. Comparing the weapon id catches a number that has meanwhile
    // gone to another pickup, and the mark catches one already given away in this step.
    if (!IsPickup(item) || AsPickup(item)->iWeaponID != request.weaponId || AsPickup(item)->isDelete) return 0;
    // The human's place is the one the server holds, as the request carries no position.
    const Vec3d& at = reinterpret_cast<ModelObj*>(human)->base.obj.position;
    if (!GunPickup_CanPickUp(item, &at, GUNPICKUP_SERVER_REACH, team)) return 0;
    PickupQuery query{at, human, 0, 1};
    GunPickup_GiveToHuman(&query, item);
    return 1;
}

int GunPickup_ApplyItemRecord(const uint8_t* data, int32_t size) {
    int32_t id = -1;
    GunPickupItemData record{};
    if (!GunPickup_ReadItemRecord(data, size, &id, &record)) return 0;
    // The record creates items and does not update them: a number already in use is left alone, so
    // receiving the same record twice makes no second pickup. An unknown weapon is refused before
    // anything is created.
    if (NetworkGameItem_GetObject(id) != nullptr || record.weaponId < 0 || WeaponType_GetFromID(record.weaponId) == nullptr) {
        return 0;
    }
    return GunPickup_CreateFromNetwork(&record, id) != nullptr ? 1 : 0;
}

// --- Registration ----------------------------------------------------------------------------

void GunPickup_Register() {
    // The parent type is chosen from what is registered at this moment, so the sector's object
    // type has to be registered earlier if pickups are to derive from it.
    const uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                               : RigidDynCubeObj_Type;
    GunPickup_Type = TaskType_Create(0, int32_t(sizeof(GunPickup)), "GunPickup", parent);
    const uint16_t t = GunPickup_Type;
    TaskType_SetAllowSaveNoChildren(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, GunPickup_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, GunPickup_Run);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, GunPickup_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    // Traces, sight lines and ground queries pass through pickups.
    TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_LINEOFSIGHT, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_GETNEXTZ, QTask_Nothing);
    Pickup_BindNoCollision(t);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), GunPickup_GetParameterList);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), GunPickup_GetSerializeList);
    TaskType_SetHandler(t, Serialize_GetSerializeInfoEvent(), GunPickup_SerializeInfo);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), GunPickup_UpdateInternalData);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), GunPickup_DeSerialize);
    TaskType_SetHandlerNoArg(t, UpdateAttachment_Event, GunPickup_UpdateAttachment);
    // The two optional events are bound only if they already exist. Registered before their
    // owners, the pickup would get no handler for them and could not be taken.
    if (Pickup_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, Pickup_Event, GunPickup_OnPickup);
    if (NetworkGIGetItemData_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, NetworkGIGetItemData_Event, GunPickup_GetItemData);
    }
    GunPickup_BuildLists();
    gunpickup_presetItemId = -1;
}

void GunPickup_Unregister() {
    // The list pointers are cleared after the lists are freed, because the list handlers give out
    // whatever these variables hold.
    ParamList_Free(gunpickup_serializeParams);
    gunpickup_serializeParams = nullptr;
    ParamList_Free(gunpickup_params);
    gunpickup_params = nullptr;
    TaskType_DeleteAndClear(&GunPickup_Type);
}
