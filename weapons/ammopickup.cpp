// AmmoPickup: boxes of ammunition (see ammopickup.h).
#include "weapons/ammopickup.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "environment/sector.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "net/gameitem.h"
#include "net/netmanager.h"
#include "render/mtp.h"
#include "script/script_expr.h"
#include "weapons/ammotype.h"
#include "weapons/pickup.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"

// Ammunition boxes that a human takes by coming near. A box is created empty at the origin; the
// parameter list then exposes its fields, and the update-internal-data event turns them into an
// ammunition id, a model and a filed position. The available flag ties the rest together: Enter
// draws by it, the pickup handler tests and clears it outside network games, and network records
// overwrite it. Registration has to follow that of the parent types and of the events it hooks.
uint16_t AmmoPickup_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t AMMOPICKUP_PARAM_FLAGS = 7;
constexpr const char* AMMOPICKUP_DEFAULT_RESPAWN = "10 * GAME_FREQUENCY";
// Made by AmmoPickup_Register and freed by AmmoPickup_Unregister; tasks asking for the parameter
// list get this shared pointer and do not own it.
ParamList* ammopickup_params;
QTaskHandler ammopickup_baseEnter;

// The cast holds because the QTask sits at the very start of AmmoPickup, through the chain of
// first members that TaskOf walks the other way. A field put before rigid would break it.
AmmoPickup* AsAmmo(QTask* task) { return reinterpret_cast<AmmoPickup*>(task); }
QTask* TaskOf(AmmoPickup* p) { return &p->rigid.model.base.obj.task; }
// The range test keeps the type number from reaching TaskType_IsA while the type is still
// undefined, so the public functions can be called before registration.
bool IsAmmoPickup(const QTask* task) {
    return task != nullptr && AmmoPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, AmmoPickup_Type);
}

// Single player hands every box out here; a network game only on the server.
int32_t AmmoPickup_IsManaged() { return Game_GetMode() != 1 || NetManager_IsServer() ? 1 : 0; }

float AmmoPickup_Radius(const AmmoPickup* p) { return Pickup_GetReach(&p->rigid); }

/*
AmmoPickup_OnCreate: filed at the origin with its reach, cleared, and on the
pickup list when this machine hands it out.
*/
void AmmoPickup_OnCreate(QTask* task, void*) {
    AmmoPickup* p = AsAmmo(task);
    RigidObj_Reset(&p->rigid, Game_GetCurrentWorld());
    p->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&p->placedOrientation);
    std::memset(p->idText, 0, sizeof(p->idText));
    p->ammo = 0;
    std::snprintf(p->respawnText, sizeof(p->respawnText), "%s", AMMOPICKUP_DEFAULT_RESPAWN);
    p->ammoId = -1;
    p->respawnTime = 0;
    p->respawnCountdown = 0;
    // Decided once and stored, so that OnDelete takes the box off the pickup list exactly when it
    // was put on, even if the game mode has changed since.
    p->managed = AmmoPickup_IsManaged();
    // On a network client this starts as 0: the box stays undrawn until a network record sets the
    // flag.
    p->available = p->managed;
    ModelObj& m = p->rigid.model;
    if (m.world != nullptr) {
        CubeWorld_Insert(&m.base, &p->position, m.world, AmmoPickup_Radius(p));
        Sector_RegisterObject(task, nullptr, m.world, &m.base.obj.position);
    }
    if (p->managed) Pickup_AddToList(task);
}

// Undoes OnCreate and Update while the object is still whole: model, pickup list, sector, cube
// world. The base handler comes last because the steps before it still read the object's fields.
void AmmoPickup_OnDelete(QTask* task, void* data) {
    AmmoPickup* p = AsAmmo(task);
    ModelObj& m = p->rigid.model;
    if (m.model != nullptr) ModelObj_SetModel(nullptr, &m, 0);
    if (p->managed) Pickup_RemoveFromList(task);
    Sector_RemoveObject(task);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    TaskType_CallBaseHandler(AmmoPickup_Type, QTASK_EVENT_DELETE, task, data);
}

// Run: on a network server a taken box counts down to its return.
void AmmoPickup_Run(QTask* task, void*) {
    AmmoPickup* p = AsAmmo(task);
    if (Game_GetMode() == 1 && NetManager_IsServer() && !p->available && p->respawnCountdown > 0) {
        p->respawnCountdown--;
    }
}

// Enter: drawn only while it can be taken.
void AmmoPickup_Enter(QTask* task, void* data) {
    if (AsAmmo(task)->available && ammopickup_baseEnter != nullptr) ammopickup_baseEnter(task, data);
}

/*
AmmoPickup_Update: "ID" names the ammunition and its box model, "Respawn
Time" the steps of a network game's return; the box is filed where it is.
*/
void AmmoPickup_Update(AmmoPickup* p) {
    // Both texts are fixed-size fields filled from outside, so they are terminated before being
    // read as strings.
    p->idText[sizeof(p->idText) - 1] = '\0';
    p->respawnText[sizeof(p->respawnText) - 1] = '\0';
    AmmoType* ammo = p->idText[0] != '\0' ? AmmoType_GetFromIDText(p->idText) : nullptr;
    // An empty or unknown ID gives -1 and a null model, which also takes away a model set by an
    // earlier update.
    p->ammoId = ammo != nullptr ? ammo->id : -1;
    p->respawnTime = Script_EvalIntText(p->respawnText);
    VirModel* model = nullptr;
    if (ammo != nullptr) {
        ammo->pickupModel[sizeof(ammo->pickupModel) - 1] = '\0';
        if (ammo->pickupModel[0] != '\0') model = MTP_GetVirModel(ammo->pickupModel);
    }
    ModelObj& m = p->rigid.model;
    if (model != m.model) ModelObj_SetModel(model, &m, 0);
    // Assigning the matrix overwrites its counter too. The old counter is kept aside and advanced
    // from there, so the count continues from this object's own value and not from that of
    // placedOrientation.
    const int32_t counter = m.orientation.counter;
    m.orientation = p->placedOrientation;
    m.orientation.counter = Math_NextCounter(counter, 0);
    // A position with a NaN or infinite coordinate is not filed; the box then stays where it was
    // in the cube world and the sector.
    if (m.world != nullptr && std::isfinite(p->position.x) && std::isfinite(p->position.y) &&
        std::isfinite(p->position.z)) {
        // Filed after the model is set, so the reach is asked of the object with its new model.
        // The sector call reads the object's own position and therefore follows the move.
        CubeWorld_Move(&p->position, &m.base, m.world, AmmoPickup_Radius(p));
        Sector_ReRegisterObject(TaskOf(p), m.world, &m.base.obj.position);
    }
    DynCubeObj_UpdateAttachments(TaskOf(p), m.magicContainer, UpdateAttachment_Event);
}

void AmmoPickup_UpdateInternalData(QTask* task, void*) { AmmoPickup_Update(AsAmmo(task)); }

// The base handler runs first, then the object's resulting position is copied back. OnPickup
// measures from p->position, so without the copy a box on a moving parent would be taken at its
// old place.
void AmmoPickup_UpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(AmmoPickup_Type, UpdateAttachment_Event, task, data);
    AsAmmo(task)->position = AsAmmo(task)->rigid.model.base.obj.position;
}

/*
AmmoPickup_OnPickup: in single player, a human within reach horizontally
and from reach below to reach + 1.8 m above takes the box at once: the
rounds go to the human and the box is gone, with a status message.
*/
void AmmoPickup_OnPickup(QTask* task, void* data) {
    PickupQuery* query = static_cast<PickupQuery*>(data);
    AmmoPickup* p = AsAmmo(task);
    if (query == nullptr || query->picker == nullptr || !p->available || Game_GetMode() == 1) return;
    const Vec3d& at = query->position;
    const double reach = AmmoPickup_Radius(p);
    const double dx = p->position.x - at.x, dy = p->position.y - at.y, dz = p->position.z - at.z;
    // Written as a negated comparison so that a NaN distance is refused as well. The limit itself
    // is outside: with dx 3, dy 4 and a reach of 5 the distance is 5 and the box stays.
    if (!(std::sqrt(dx * dx + dy * dy) < reach)) return;
    // dz is positive when the box is higher than the picker. With a reach of 0.5 and the 1.8 m
    // allowance, dz may run from -0.5 to 2.3, both ends included.
    if (!(dz >= -reach && dz <= reach + AMMOPICKUP_ABOVE)) return;
    HumanAmmoPickupData give{p->ammoId, p->ammo, 0, nullptr};
    const uint16_t event = Human_GetAmmoPickupEvent();
    if (event < QTASK_MAX_EVENTS) Task_SendEvent(query->picker, event, &give);
    // Clearing the flag is what removes the box: Enter stops drawing it and the next query returns
    // at the first test, so two pickers cannot both get the rounds.
    p->available = 0;
    StatusMessage_New(Level_GetCurrent(), "PICKEDUPAMMO", "STATUSSCREEN:ammo.spr", nullptr, 1);
}

void AmmoPickup_NetworkUpdate(QTask* task, void* data) {
    const uint8_t* record = static_cast<const uint8_t*>(data);
    if (record != nullptr) AsAmmo(task)->available = record[AMMOPICKUP_AVAILABLE_OFFSET] != 0 ? 1 : 0;
}

void AmmoPickup_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = ammopickup_params; }

}  // namespace

int AmmoPickup_IsAvailable(QTask* task) { return IsAmmoPickup(task) && AsAmmo(task)->available; }

// A record too short to hold the flag changes nothing.
void AmmoPickup_ApplyUpdate(QTask* task, const uint8_t* data, int32_t size) {
    // The offset is an index, so the record needs at least one byte more: with an offset of 4, a
    // size of 4 is refused and 5 is accepted.
    if (!IsAmmoPickup(task) || data == nullptr || size <= AMMOPICKUP_AVAILABLE_OFFSET) return;
    AsAmmo(task)->available = data[AMMOPICKUP_AVAILABLE_OFFSET] != 0 ? 1 : 0;
}

void AmmoPickup_Register() {
    const uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                               : RigidDynCubeObj_Type;
    AmmoPickup_Type = TaskType_Create(0, int32_t(sizeof(AmmoPickup)), "AmmoPickup", parent);
    const uint16_t t = AmmoPickup_Type;
    // Fetched from the same parent the type is created with, since AmmoPickup_Enter calls it in
    // place of the handler it overrides.
    ammopickup_baseEnter = QTask_GetHandler(QTASK_EVENT_ENTER, parent);
    TaskType_SetAllowSaveNoChildren(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AmmoPickup_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, AmmoPickup_Run);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, AmmoPickup_OnDelete);
    TaskType_SetHandler(t, QTASK_EVENT_ENTER, AmmoPickup_Enter);
    // These four replace whatever the parent type would answer, so a box does not inherit its
    // behaviour for them.
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_LINEOFSIGHT, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_GETNEXTZ, QTask_Nothing);
    Pickup_BindNoCollision(t);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AmmoPickup_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AmmoPickup_UpdateInternalData);
    TaskType_SetHandlerNoArg(t, UpdateAttachment_Event, AmmoPickup_UpdateAttachment);
    // An event not yet registered has a number out of range and is skipped without notice, so
    // Pickup_Event must exist by now for boxes to be taken.
    if (Pickup_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, Pickup_Event, AmmoPickup_OnPickup);
    if (NetworkGIGetItemData_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, NetworkGIGetItemData_Event, QTask_Nothing);
    if (NetworkGIUpdate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, NetworkGIUpdate_Event, AmmoPickup_NetworkUpdate);
    // The 5 matches the five ParamList_Add calls below; keep them in step. Each parameter type
    // must also fit the field at its offset, because values are written there directly.
    ParamList* list = ParamList_Create(5);
    const uint8_t f = AMMOPICKUP_PARAM_FLAGS;
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(AmmoPickup, position)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(AmmoPickup, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "ID", EnumParam_GetString32Type(), int(offsetof(AmmoPickup, idText)), f,
                  AmmoType_GetAmmoIdList());
    ParamList_Add(list, "Ammo", ParamType_GetInt16(), int(offsetof(AmmoPickup, ammo)), f, nullptr);
    ParamList_Add(list, "Respawn Time", ParamType_GetString32(), int(offsetof(AmmoPickup, respawnText)), f, nullptr);
    ammopickup_params = list;
}

// The pointers are cleared along with the list, so a later request gets null and not freed memory.
void AmmoPickup_Unregister() {
    ParamList_Free(ammopickup_params);
    ammopickup_params = nullptr;
    ammopickup_baseEnter = nullptr;
    TaskType_DeleteAndClear(&AmmoPickup_Type);
}
