// Bomb and Mine: placed charges with their countdowns, the mine's proximity
// trigger, the bomb's beeps, their network item records and their map icons.
#include "weapons/bomb.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/computerobject.h"
#include "game/gamestate.h"
#include "net/netmanager.h"
#include "net/gameitem.h"
#include "sound/sounddef.h"
#include "weapons/explosive.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"
#include "script/script_symbols.h"
#include "game/netmission.h"

uint16_t Bomb_Type = QTASK_TYPE_UNDEFINED;
uint16_t Mine_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t BOMB_PARAM_FLAGS = 7;
// Defaults of a new bomb and mine.
constexpr float BOMB_DEFAULT_ARM_SECONDS = 5.0f;
constexpr float BOMB_DEFAULT_EXPLODE_SECONDS = 45.0f;
constexpr float MINE_DEFAULT_EXPLODE_SECONDS = 0.75f;
constexpr float MINE_DEFAULT_RADIUS = 3.0f;
// The explosion both get at creation, and what Bomb_Create changes.
constexpr const char* BOMB_EXPLOSION_SOUND = "explo_proxy";
constexpr float BOMB_CREATE_DAMAGE_SCALE = 1.0f;
constexpr float BOMB_CREATE_RADIUS = 2.0f;
constexpr float BOMB_PLACED_DAMAGE = 1.3f;
constexpr int32_t BOMB_FRAGMENTS = 5;
constexpr int32_t BOMB_FIREBALLS = 1;
// Sounds.
constexpr const char* BOMB_BEEP_SOUND = "tba_c4seconds2";
constexpr const char* MINE_ARM_SOUND = "proxy_arm";
// The explode countdowns (steps) at which a bomb beeps: 30, 20 and 10
// seconds left, then every second down to the last.
constexpr int32_t BOMB_BEEP_STEPS[] = {900, 600, 300, 270, 240, 210, 180, 150, 120, 90, 60, 30};
// World units a metre; the mission's bomb indicator hangs 2 m above the bomb.
constexpr double BOMB_UNITS_PER_METRE = 4096.0;
constexpr double BOMB_INDICATOR_RAISE = 8192.0;
// The network game mode.
constexpr int32_t BOMB_NETWORK_GAME_MODE = 1;
// A countdown in steps never runs longer than this (a year of steps fits far below).
constexpr float BOMB_MAX_STEPS = 2.0e9f;

QTaskList* bomb_list;
QTaskList* mine_list;
ParamList* bomb_params;
ParamList* mine_params;
ParamList* mine_saved;
int32_t bomb_nextNetId;
int32_t mine_nextNetId;
BombStats bomb_stats;

Bomb* Bomb_Of(QTask* task) { return reinterpret_cast<Bomb*>(task); }
Mine* Mine_Of(QTask* task) { return reinterpret_cast<Mine*>(task); }
ModelObj* Bomb_Model(QTask* task) { return reinterpret_cast<ModelObj*>(task); }
bool Bomb_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}
bool Bomb_NetworkGame() { return Game_GetMode() == BOMB_NETWORK_GAME_MODE; }

void Bomb_BindMapEvent(QTask* task);

// Seconds to steps, truncated; what is not a finite positive time is none.
int32_t Bomb_Steps(float seconds) {
    const int32_t steps = Param_SecondsToSteps(seconds);
    if (steps <= 0) return 0;
    return steps >= int32_t(BOMB_MAX_STEPS) ? int32_t(BOMB_MAX_STEPS) : steps;
}

// The notify list of the shared object messages: bodies tell its members where they are.
QTaskList* Mine_NotifyList() { return ObjMsg_GetRegistry(1); }

// Adds to a list that has room; 0 when it is full or missing.
int Bomb_AddTo(QTaskList* list, QTask* task) {
    if (list == nullptr) return 0;
    if (QTaskList_Find(list, task, nullptr)) return 1;
    if (list->count >= list->capacity) return 0;
    QTaskList_Add(list, task);
    return 1;
}
void Bomb_RemoveFrom(QTaskList* list, QTask* task) {
    if (list != nullptr) QTaskList_RemoveIfPresent(list, task);
}
int Bomb_ListHasRoom(const QTaskList* list) { return list != nullptr && list->count < list->capacity ? 1 : 0; }

// The orientation's y column: the direction of the records, the surface normal of a mine.
Vec3 Bomb_YAxis(const Matrix33& m) { return Vec3{m.m[1], m.m[4], m.m[7]}; }

// Places the charge as created: the placed model's position, orientation and model.
void Bomb_Place(QTask* task, const Vec3d* position, const Matrix33* orientation, const char* model) {
    EditRigidObj* e = &reinterpret_cast<ExplodeObject*>(task)->object;
    if (position != nullptr) e->placedPosition = *position;
    if (orientation != nullptr) e->placedOrientation = *orientation;
    if (model != nullptr && model[0] != '\0') {
        std::snprintf(e->modelName, sizeof(e->modelName), "%s", model);
    }
}

void Bomb_UpdateInternalData(QTask* task) {
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
}

// --- Bomb handlers ---------------------------------------------------------------------------

/*
Bomb_OnCreate: files the bomb (the bomb list and the live explosives), the
placed model, the default explosion and times, and on the server of a
network game the network item under the pending id.
*/
void Bomb_OnCreate(QTask* task, void* data) {
    Bomb_BindMapEvent(task);
    Bomb_AddTo(bomb_list, task);
    Explosive_Add(task);
    TaskType_CallBaseHandler(Bomb_Type, QTASK_EVENT_CREATE, task, data);
    Bomb* b = Bomb_Of(task);
    ExplodeObject_SetExplosion(task, BOMB_EXPLOSION_SOUND, BOMB_CREATE_DAMAGE_SCALE, BOMB_CREATE_RADIUS, 0.0f, 1.0f,
                               0.0f, BOMB_FRAGMENTS, BOMB_FIREBALLS);
    std::snprintf(b->explode.object.modelName, sizeof(b->explode.object.modelName), "%s", BOMB_DEFAULT_MODEL);
    b->vTimeBeforeArm = BOMB_DEFAULT_ARM_SECONDS;
    b->vTimeBeforeExplode = BOMB_DEFAULT_EXPLODE_SECONDS;
    b->nTimeBeforeArm = Bomb_Steps(b->vTimeBeforeArm);
    b->nTimeBeforeExplode = Bomb_Steps(b->vTimeBeforeExplode);
    b->isArmed = 0;
    b->isRemote = 0;
    b->tickSound = nullptr;
    b->netItemId = -1;
    if (Bomb_NetworkGame() && NetManager_IsServer()) {
        b->netItemId = NetworkGameItem_Add(task, BOMB_ITEM_DATA_SIZE, bomb_nextNetId > 0 ? bomb_nextNetId : -1);
        bomb_nextNetId = 0;
    }
}

// UpdateInternalData: the placed model, then both countdowns from their times.
void Bomb_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Bomb_Type, Param_GetUpdateInternalDataEvent(), task, data);
    Bomb* b = Bomb_Of(task);
    b->nTimeBeforeArm = Bomb_Steps(b->vTimeBeforeArm);
    b->nTimeBeforeExplode = Bomb_Steps(b->vTimeBeforeExplode);
}

bool Bomb_IsBeepStep(int32_t countdown) {
    return std::find(std::begin(BOMB_BEEP_STEPS), std::end(BOMB_BEEP_STEPS), countdown) != std::end(BOMB_BEEP_STEPS);
}

/*
Bomb_OnRun: the explosion (the base), the mission's bomb indicator over it,
then the countdowns: arming first, then the explosion's; a bomb that has
exploded goes. It beeps whenever its explode countdown holds a beep step,
armed or not (so a 30 s bomb beeps through its whole arming).
*/
void Bomb_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(Bomb_Type, QTASK_EVENT_RUN, task, data);
    Bomb* b = Bomb_Of(task);
    if (Bomb_NetworkGame()) {
        if (QTask* indicator = NetworkMission_GetBombIndicator()) {
            const Vec3d& p = Bomb_Model(task)->base.obj.position;
            const Vec3d above{p.x, p.y, p.z + BOMB_INDICATOR_RAISE};
            RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(indicator);
            if (object->model.world != nullptr) {
                CubeWorld_Move(&above, &object->model.base, object->model.world, RigidObj_GetRadius(object));
            } else {
                object->model.base.obj.position = above;
            }
        }
    }
    if (b->nTimeBeforeArm > 0) {
        b->nTimeBeforeArm--;
    } else {
        b->isArmed = 1;
    }
    if (b->isArmed) {
        if (b->nTimeBeforeExplode > 0) {
            b->nTimeBeforeExplode--;
        } else {
            b->explode.isExplode = 1;
        }
    }
    if (b->explode.isExploded) {
        Task_Delete(task);
        return;
    }
    if (Bomb_IsBeepStep(b->nTimeBeforeExplode)) {
        bomb_stats.beeps++;
        bomb_stats.lastBeepCountdown = b->nTimeBeforeExplode;
        SoundDef_CreateInstance(BOMB_BEEP_SOUND, task);
    }
}

// Delete: the tick sound, the lists, the network item, then the base.
void Bomb_OnDelete(QTask* task, void* data) {
    Bomb* b = Bomb_Of(task);
    Task_DeleteRef(&b->tickSound);
    Bomb_RemoveFrom(bomb_list, task);
    Explosive_Remove(task);
    if (b->netItemId >= 0) {
        if (NetworkGameItem_GetObject(b->netItemId) == task) NetworkGameItem_Remove(b->netItemId);
        b->netItemId = -1;
    }
    TaskType_CallBaseHandler(Bomb_Type, QTASK_EVENT_DELETE, task, data);
}

// --- Mine handlers ---------------------------------------------------------------------------

/*
Mine_OnCreate: files the mine (notify, mine and live-explosives lists), the
placed model, the defaults, and in a network game (every machine) the
network item under the pending id.
*/
void Mine_OnCreate(QTask* task, void* data) {
    Bomb_BindMapEvent(task);
    Bomb_AddTo(Mine_NotifyList(), task);
    Bomb_AddTo(mine_list, task);
    Explosive_Add(task);
    TaskType_CallBaseHandler(Mine_Type, QTASK_EVENT_CREATE, task, data);
    Mine* m = Mine_Of(task);
    ExplodeObject_SetExplosion(task, BOMB_EXPLOSION_SOUND, BOMB_CREATE_DAMAGE_SCALE, BOMB_CREATE_RADIUS, 0.0f, 1.0f,
                               0.0f, BOMB_FRAGMENTS, BOMB_FIREBALLS);
    std::snprintf(m->explode.object.modelName, sizeof(m->explode.object.modelName), "%s", BOMB_DEFAULT_MODEL);
    m->nTimeBeforeArm = 0;
    m->nTimeBeforeExplode = 0;
    m->vTimeBeforeExplode = MINE_DEFAULT_EXPLODE_SECONDS;
    m->vDetectionRadius = MINE_DEFAULT_RADIUS;
    m->isArmed = m->isArmable = m->isRemoteMine = 0;
    m->bFlags = 0;
    m->netItemId = -1;
    if (Bomb_NetworkGame()) {
        m->netItemId = NetworkGameItem_Add(task, MINE_ITEM_DATA_SIZE, mine_nextNetId > 0 ? mine_nextNetId : -1);
        mine_nextNetId = 0;
    }
}

// UpdateInternalData: the placed model, then the countdown from its time.
void Mine_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Mine_Type, Param_GetUpdateInternalDataEvent(), task, data);
    Mine* m = Mine_Of(task);
    m->nTimeBeforeExplode = Bomb_Steps(m->vTimeBeforeExplode);
}

/*
Mine_OnRun: the explosion (the base); the arming time runs out, and the
first step after it in which nothing was in the zone makes the mine
armable ("proxy_arm" at the mine, once); an armed mine counts down to its
explosion; an exploded one goes. The zone flag is for one step only.
*/
void Mine_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(Mine_Type, QTASK_EVENT_RUN, task, data);
    Mine* m = Mine_Of(task);
    if (m->nTimeBeforeArm > 0) {
        m->nTimeBeforeArm--;
    } else if ((m->bFlags & MINE_FLAG_OCCUPIED) == 0) {
        if (!m->isArmable) {
            bomb_stats.armSounds++;
            QTask* level = Level_GetCurrent();  // no sound with no level to play and free it
            if (QTask* sound = level != nullptr ? SoundDef_CreateInstance(MINE_ARM_SOUND, level) : nullptr) {
                SoundDef_SetPosition(sound, &Bomb_Model(task)->base.obj.position);
            }
        }
        m->isArmable = 1;
    }
    if (m->isArmed) {
        if (m->nTimeBeforeExplode > 0) {
            m->nTimeBeforeExplode--;
        } else {
            m->explode.isExplode = 1;
        }
    }
    if (m->explode.isExploded) {
        Task_Delete(task);
        return;
    }
    m->bFlags &= ~MINE_FLAG_OCCUPIED;
}

/*
Mine_OnNotify: a body near the mine. Remote mines never listen. A body
counts when it is within the arm radius (plus its own radius) and on the
outer side of the surface the mine sticks to; it marks the zone occupied
and arms an armable mine.
*/
void Mine_OnNotify(QTask* task, void* data) {
    const NotifyRecord* record = static_cast<const NotifyRecord*>(data);
    Mine* m = Mine_Of(task);
    if (record == nullptr || m->isRemoteMine) return;
    const ModelObj* model = Bomb_Model(task);
    const Vec3d& at = model->base.obj.position;
    const double dx = record->position.x - at.x, dy = record->position.y - at.y, dz = record->position.z - at.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const Vec3 normal = Bomb_YAxis(model->orientation);
    const double outward = dx * double(normal.x) + dy * double(normal.y) + dz * double(normal.z);
    if (!(distance < double(m->vDetectionRadius) * BOMB_UNITS_PER_METRE + double(record->radius)) ||
        !(outward > 0.0)) {
        return;
    }
    m->bFlags |= MINE_FLAG_OCCUPIED;
    if (m->isArmable && m->nTimeBeforeArm == 0 && !m->isArmed) m->isArmed = 1;
}

// Delete: the three lists, the network item (every machine), then the base.
void Mine_OnDelete(QTask* task, void* data) {
    Mine* m = Mine_Of(task);
    Bomb_RemoveFrom(Mine_NotifyList(), task);
    Bomb_RemoveFrom(mine_list, task);
    Explosive_Remove(task);
    if (m->netItemId >= 0) {
        if (NetworkGameItem_GetObject(m->netItemId) == task) NetworkGameItem_Remove(m->netItemId);
        m->netItemId = -1;
    }
    TaskType_CallBaseHandler(Mine_Type, QTASK_EVENT_DELETE, task, data);
}

void Mine_SerializeInfo(QTask*, void* data) {
    int32_t* info = static_cast<int32_t*>(data);
    info[0] = 1;
    info[1] = 1;
}

// --- Shared handlers -------------------------------------------------------------------------

/*
Bomb_OnDrawComputerObject: the charge's place, orientation and size on the
map (the largest scale factor times the model's radius, a radius of 1
without a model),
no icon. Only a remote charge that has not gone off draws the shared
placed-explosive icon at its place; the icon is cleared again after.
*/
void Bomb_OnDrawComputerObject(QTask* task, void* data) {
    ComputerObjectDrawInfo* info = static_cast<ComputerObjectDrawInfo*>(data);
    if (info == nullptr) return;
    const ModelObj* model = Bomb_Model(task);
    info->objectPosition = model->base.obj.position;
    info->objectOrientation = model->orientation;
    const float scale = std::max({model->scale.x, model->scale.y, model->scale.z});
    info->objectSize = scale * VirModel_GetRadius(model->model);  // a radius of 1 without a model
    info->sprite = nullptr;
    bool remote = false;
    if (Bomb* b = Bomb_FromTask(task)) {
        remote = b->isRemote && !b->explode.isExploded;
    } else if (Mine* m = Mine_FromTask(task)) {
        remote = m->isRemoteMine && !m->explode.isExploded;
    }
    if (remote) {
        info->sprite = ComputerObject_GetPlacedExplosiveSprite();
        ComputerObject_DrawMarker(info);
        info->sprite = nullptr;
    }
}

/*
Bomb_BindMapEvent: the map computer's event is made after the charges'
types in the start-up, so a charge's type takes its handler when the first
charge is made.
*/
void Bomb_BindMapEvent(QTask* task) {
    const uint16_t event = DrawComputerObject_Event;
    if (event < QTASK_MAX_EVENTS && QTask_GetHandler(event, task->type) != Bomb_OnDrawComputerObject) {
        TaskType_SetHandler(task->type, event, Bomb_OnDrawComputerObject);
    }
}

void Bomb_OnGetItemData(QTask* task, void* data) {
    if (data != nullptr) Bomb_GetItemData(task, static_cast<BombItemData*>(data));
}
void Mine_OnGetItemData(QTask* task, void* data) {
    if (data != nullptr) Mine_GetItemData(task, static_cast<MineItemData*>(data));
}

void Bomb_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = bomb_params; }
void Mine_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = mine_params; }
void Mine_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = mine_saved; }

// The ExplodeObject's parameters extended by a charge's own.
ParamList* Bomb_ExtendParameters(int extra) {
    const ParamList* base = ParamList_GetForType(ExplodeObject_Type);
    return base != nullptr ? ParamList_CopyExtend(base, extra) : ParamList_Create(extra);
}

uint16_t Bomb_CreateType(const char* name, int32_t size, QTaskHandler create, QTaskHandler run, QTaskHandler del,
                         QTaskHandler update, QTaskHandler list, QTaskHandler itemData) {
    const uint16_t parent = ExplodeObject_Type != QTASK_TYPE_UNDEFINED ? ExplodeObject_Type : QTask_GetTypeID();
    const uint16_t t = TaskType_Create(0, size, name, parent);
    TaskType_SetAllowSaveNoChildren(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, create);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, run);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, del);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), list);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), update);
    if (NetworkGIGetItemData_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, NetworkGIGetItemData_Event, itemData);
    return t;
}

// Little-endian record pieces.
void Bomb_PutPlace(uint8_t* d, const Vec3d& position, const Vec3& direction) {
    Byte_WriteF64LE(d, position.x);
    Byte_WriteF64LE(d + 8, position.y);
    Byte_WriteF64LE(d + 16, position.z);
    Byte_WriteF32LE(d + 24, direction.x);
    Byte_WriteF32LE(d + 28, direction.y);
    Byte_WriteF32LE(d + 32, direction.z);
}
void Bomb_GetPlace(const uint8_t* d, Vec3d* position, Vec3* direction) {
    *position = Vec3d{Byte_ReadF64LE(d), Byte_ReadF64LE(d + 8), Byte_ReadF64LE(d + 16)};
    *direction = Vec3{Byte_ReadF32LE(d + 24), Byte_ReadF32LE(d + 28), Byte_ReadF32LE(d + 32)};
}
bool Bomb_PlaceIsFinite(const Vec3d& p, const Vec3& d) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(d.x) &&
           std::isfinite(d.y) && std::isfinite(d.z);
}
// The header of a record: the id (within the item table), the size and this type.
bool Bomb_ReadHeader(const uint8_t* bytes, int32_t size, int32_t dataSize, uint16_t type, int32_t* itemId) {
    if (bytes == nullptr || size != BOMB_ITEM_HEADER_SIZE + dataSize || type == QTASK_TYPE_UNDEFINED) return false;
    if (Byte_ReadU16LE(bytes + 2) != uint16_t(dataSize) || Byte_ReadU16LE(bytes + 4) != type) return false;
    const int32_t id = Byte_ReadU16LE(bytes);
    if (id > NETWORKGAMEITEM_MAX_ID) return false;
    if (itemId != nullptr) *itemId = id;
    return true;
}

}  // namespace

// --- Creation --------------------------------------------------------------------------------

int Bomb_HasRoom() {
    return Bomb_Type != QTASK_TYPE_UNDEFINED && Bomb_ListHasRoom(bomb_list) && Explosive_HasRoom(1) ? 1 : 0;
}

int Mine_HasRoom() {
    return Mine_Type != QTASK_TYPE_UNDEFINED && Bomb_ListHasRoom(mine_list) && Bomb_ListHasRoom(Mine_NotifyList()) &&
                   Explosive_HasRoom(1)
               ? 1
               : 0;
}

/*
Bomb_Create: a bomb placed and timed by a bomb site or a remote charge. A
full list refuses it (NULL) before anything is made.
*/
QTask* Bomb_Create(QTask* parent, const Vec3d* position, const Matrix33* orientation, const char* model,
                   float armTime, float explodeTime, float explosionRadius, float falloffRadius, float damageScale,
                   int remote) {
    if (!Bomb_HasRoom()) {
        bomb_stats.refused++;
        return nullptr;
    }
    QTask* task = Task_Create(Bomb_Type, parent, nullptr);
    if (task == nullptr) return nullptr;
    Bomb* b = Bomb_Of(task);
    Bomb_Place(task, position, orientation, model);
    b->vTimeBeforeArm = armTime;
    b->vTimeBeforeExplode = explodeTime;
    b->isRemote = remote ? 1 : 0;
    ExplodeObject_SetExplosion(task, BOMB_EXPLOSION_SOUND, damageScale, explosionRadius, falloffRadius,
                               BOMB_PLACED_DAMAGE, 0.0f, BOMB_FRAGMENTS, BOMB_FIREBALLS);
    Bomb_UpdateInternalData(task);
    return task;
}

/*
Mine_Create: a mine laid on a surface (its y axis the surface normal). A
full list refuses it (NULL) before anything is made.
*/
QTask* Mine_Create(QTask* parent, const Vec3d* position, const Matrix33* orientation, const char* model,
                   int32_t armingSteps, float countdown, float armRadius, float explosionRadius, int remote) {
    if (!Mine_HasRoom()) {
        bomb_stats.refused++;
        return nullptr;
    }
    QTask* task = Task_Create(Mine_Type, parent, nullptr);
    if (task == nullptr) return nullptr;
    Mine* m = Mine_Of(task);
    Bomb_Place(task, position, orientation, model);
    m->nTimeBeforeArm = armingSteps > 0 ? armingSteps : 0;
    m->vTimeBeforeExplode = countdown;
    m->vDetectionRadius = armRadius;
    m->isRemoteMine = remote ? 1 : 0;
    ExplodeObject_SetExplosion(task, BOMB_EXPLOSION_SOUND, BOMB_CREATE_DAMAGE_SCALE, explosionRadius, 0.0f, 1.0f, 0.0f,
                               BOMB_FRAGMENTS, BOMB_FIREBALLS);
    Bomb_UpdateInternalData(task);
    return task;
}

const BombStats* Bomb_GetStats() { return &bomb_stats; }
void Bomb_ResetStats() { bomb_stats = BombStats{}; }

void Bomb_SetNextNetID(int32_t id) { bomb_nextNetId = id; }
void Mine_SetNextNetID(int32_t id) { mine_nextNetId = id; }

// Mine_DeleteAll: every mine goes; one that does not leave the list when deleted is taken off it.
void Mine_DeleteAll() {
    while (mine_list != nullptr && mine_list->count > 0) {
        QTask* task = mine_list->items[mine_list->count - 1];
        const int32_t before = mine_list->count;
        Task_Delete(task);
        if (mine_list->count == before) QTaskList_RemoveIfPresent(mine_list, task);
    }
}

// --- Accessors -------------------------------------------------------------------------------

Bomb* Bomb_FromTask(QTask* task) { return Bomb_IsA(task, Bomb_Type) ? Bomb_Of(task) : nullptr; }
Mine* Mine_FromTask(QTask* task) { return Bomb_IsA(task, Mine_Type) ? Mine_Of(task) : nullptr; }
QTaskList* Bomb_GetList() { return bomb_list; }
QTaskList* Mine_GetList() { return mine_list; }

int32_t Bomb_GetNetItemID(QTask* bomb) {
    const Bomb* b = Bomb_FromTask(bomb);
    return b != nullptr ? b->netItemId : -1;
}

int32_t Mine_GetNetItemID(QTask* mine) {
    const Mine* m = Mine_FromTask(mine);
    return m != nullptr ? m->netItemId : -1;
}

void Bomb_SetTickSound(QTask* bomb, QTask* sound) {
    Bomb* b = Bomb_FromTask(bomb);
    if (b == nullptr) return;
    Task_DeleteRef(&b->tickSound);
    b->tickSound = sound != nullptr ? Task_NewRef(sound) : nullptr;
}

void Bomb_Disarm(QTask* bomb) {
    if (Bomb* b = Bomb_FromTask(bomb)) b->nTimeBeforeArm = BOMB_DISARMED_ARM_COUNTDOWN;
}

// --- Network item records --------------------------------------------------------------------

void Bomb_GetItemData(QTask* bomb, BombItemData* out) {
    const Bomb* b = Bomb_FromTask(bomb);
    if (b == nullptr || out == nullptr) return;
    const ModelObj* model = Bomb_Model(bomb);
    out->position = model->base.obj.position;
    out->direction = Bomb_YAxis(model->orientation);
    out->armSeconds = float(b->nTimeBeforeArm) * BOMB_ITEM_SECONDS_PER_STEP;
    out->explodeSeconds = float(b->nTimeBeforeExplode) * BOMB_ITEM_SECONDS_PER_STEP;
}

void Mine_GetItemData(QTask* mine, MineItemData* out) {
    if (Mine_FromTask(mine) == nullptr || out == nullptr) return;
    const ModelObj* model = Bomb_Model(mine);
    out->position = model->base.obj.position;
    out->direction = Bomb_YAxis(model->orientation);
}

int32_t Bomb_WriteItemRecord(int32_t itemId, const BombItemData* data, uint8_t* out, int32_t room) {
    const int32_t total = BOMB_ITEM_HEADER_SIZE + BOMB_ITEM_DATA_SIZE;
    if (data == nullptr || out == nullptr || room < total) return 0;
    std::memset(out, 0, size_t(total));
    Byte_WriteU16LE(out, uint16_t(itemId));
    Byte_WriteU16LE(out + 2, uint16_t(BOMB_ITEM_DATA_SIZE));
    Byte_WriteU16LE(out + 4, Bomb_Type);
    uint8_t* d = out + BOMB_ITEM_HEADER_SIZE;
    Bomb_PutPlace(d, data->position, data->direction);
    Byte_WriteF32LE(d + 36, data->armSeconds);
    Byte_WriteF32LE(d + 40, data->explodeSeconds);
    return total;
}

int32_t Mine_WriteItemRecord(int32_t itemId, const MineItemData* data, uint8_t* out, int32_t room) {
    const int32_t total = BOMB_ITEM_HEADER_SIZE + MINE_ITEM_DATA_SIZE;
    if (data == nullptr || out == nullptr || room < total) return 0;
    std::memset(out, 0, size_t(total));
    Byte_WriteU16LE(out, uint16_t(itemId));
    Byte_WriteU16LE(out + 2, uint16_t(MINE_ITEM_DATA_SIZE));
    Byte_WriteU16LE(out + 4, Mine_Type);
    Bomb_PutPlace(out + BOMB_ITEM_HEADER_SIZE, data->position, data->direction);
    return total;
}

int Bomb_ReadItemRecord(const uint8_t* bytes, int32_t size, int32_t* itemId, BombItemData* out) {
    int32_t id = -1;
    if (out == nullptr || !Bomb_ReadHeader(bytes, size, BOMB_ITEM_DATA_SIZE, Bomb_Type, &id)) return 0;
    const uint8_t* d = bytes + BOMB_ITEM_HEADER_SIZE;
    BombItemData r{};
    Bomb_GetPlace(d, &r.position, &r.direction);
    r.armSeconds = Byte_ReadF32LE(d + 36);
    r.explodeSeconds = Byte_ReadF32LE(d + 40);
    if (!Bomb_PlaceIsFinite(r.position, r.direction) || !std::isfinite(r.armSeconds) ||
        !std::isfinite(r.explodeSeconds)) {
        return 0;
    }
    if (itemId != nullptr) *itemId = id;
    *out = r;
    return 1;
}

int Mine_ReadItemRecord(const uint8_t* bytes, int32_t size, int32_t* itemId, MineItemData* out) {
    int32_t id = -1;
    if (out == nullptr || !Bomb_ReadHeader(bytes, size, MINE_ITEM_DATA_SIZE, Mine_Type, &id)) return 0;
    MineItemData r{};
    Bomb_GetPlace(bytes + BOMB_ITEM_HEADER_SIZE, &r.position, &r.direction);
    if (!Bomb_PlaceIsFinite(r.position, r.direction)) return 0;
    if (itemId != nullptr) *itemId = id;
    *out = r;
    return 1;
}

// --- Registration ----------------------------------------------------------------------------

/*
Bomb_Register: the type on ExplodeObject with its handlers and parameters,
the bomb list and TASKTYPE_BOMB. Its task is saved, its children are not.
*/
void Bomb_Register() {
    Bomb_Type = Bomb_CreateType("Bomb", int32_t(sizeof(Bomb)), Bomb_OnCreate, Bomb_OnRun, Bomb_OnDelete, Bomb_OnUpdate,
                                Bomb_GetParameterList, Bomb_OnGetItemData);
    bomb_params = Bomb_ExtendParameters(2);
    ParamList_Add(bomb_params, "Time before arm (s)", ParamType_GetReal32(), int(offsetof(Bomb, vTimeBeforeArm)),
                  BOMB_PARAM_FLAGS, nullptr);
    ParamList_Add(bomb_params, "Time Before explode (s)", ParamType_GetReal32(),
                  int(offsetof(Bomb, vTimeBeforeExplode)), BOMB_PARAM_FLAGS, nullptr);
    bomb_list = QTaskList_New(BOMB_LIST_CAPACITY);
    bomb_nextNetId = 0;
    Script_RegisterIntConstant("TASKTYPE_BOMB", Bomb_Type);
}

void Bomb_Unregister() {
    Script_RemoveSymbol("TASKTYPE_BOMB");
    if (bomb_list != nullptr) QTaskList_Delete(bomb_list);
    bomb_list = nullptr;
    ParamList_Free(bomb_params);
    bomb_params = nullptr;
    TaskType_DeleteAndClear(&Bomb_Type);
}

/*
Mine_Register: the type on ExplodeObject with its handlers, parameters and
saved state (the ExplodeObject's and the eight fields of the mine), the
mine list and TASKTYPE_MINE.
*/
void Mine_Register() {
    Mine_Type = Bomb_CreateType("Mine", int32_t(sizeof(Mine)), Mine_OnCreate, Mine_OnRun, Mine_OnDelete, Mine_OnUpdate,
                                Mine_GetParameterList, Mine_OnGetItemData);
    const uint16_t t = Mine_Type;
    if (Notify_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, Notify_Event, Mine_OnNotify);
    TaskType_SetHandler(t, Serialize_GetSerializeInfoEvent(), Mine_SerializeInfo);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), Mine_GetSavedList);
    const uint8_t f = BOMB_PARAM_FLAGS;
    const int i32 = ParamType_GetInt32(), r32 = ParamType_GetReal32(), b8 = ParamType_GetBool8();
    mine_params = Bomb_ExtendParameters(2);
    ParamList_Add(mine_params, "Time Before Explode (s)", r32, int(offsetof(Mine, vTimeBeforeExplode)), f, nullptr);
    ParamList_Add(mine_params, "Arm Radius (m)", r32, int(offsetof(Mine, vDetectionRadius)), f, nullptr);
    const ParamList* inherited = ExplodeObject_GetSavedList();
    mine_saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 8) : ParamList_Create(8);
    ParamList_Add(mine_saved, "bFlags", i32, int(offsetof(Mine, bFlags)), f, nullptr);
    ParamList_Add(mine_saved, "nTimeBeforeArm", i32, int(offsetof(Mine, nTimeBeforeArm)), f, nullptr);
    ParamList_Add(mine_saved, "nTimeBeforeExplode", i32, int(offsetof(Mine, nTimeBeforeExplode)), f, nullptr);
    ParamList_Add(mine_saved, "vTimeBeforeExplode", r32, int(offsetof(Mine, vTimeBeforeExplode)), f, nullptr);
    ParamList_Add(mine_saved, "vDetectionRadius", r32, int(offsetof(Mine, vDetectionRadius)), f, nullptr);
    ParamList_Add(mine_saved, "isArmed", b8, int(offsetof(Mine, isArmed)), f, nullptr);
    ParamList_Add(mine_saved, "isArmable", b8, int(offsetof(Mine, isArmable)), f, nullptr);
    ParamList_Add(mine_saved, "isRemoteMine", b8, int(offsetof(Mine, isRemoteMine)), f, nullptr);
    mine_list = QTaskList_New(MINE_LIST_CAPACITY);
    mine_nextNetId = 0;
    Script_RegisterIntConstant("TASKTYPE_MINE", t);
}

void Mine_Unregister() {
    Script_RemoveSymbol("TASKTYPE_MINE");
    if (mine_list != nullptr) QTaskList_Delete(mine_list);
    mine_list = nullptr;
    ParamList_Free(mine_params);
    mine_params = nullptr;
    ParamList_Free(mine_saved);
    mine_saved = nullptr;
    TaskType_DeleteAndClear(&Mine_Type);
}
