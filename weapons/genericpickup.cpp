// GenericPickup: models the player picks up by walking into them (see genericpickup.h).
#include "weapons/genericpickup.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/sector.h"
#include "game/game.h"
#include "render/mtp.h"
#include "sound/sounddef.h"
#include "weapons/pickup.h"
#include "world/cubeworld.h"
#include "world/editorobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"

// Undefined until GenericPickup_Register creates the type; IsGeneric checks the range first, so
// the public queries answer 0 while it is undefined.
uint16_t GenericPickup_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t GENERICPICKUP_PARAM_FLAGS = 7;
constexpr const char* GENERICPICKUP_SYMBOL = ".isPickedUp";
// Two lists over the same struct: the first describes the parameters, the second what a saved game
// holds. GenericPickup_Register builds both and GenericPickup_Unregister frees them.
ParamList* genericpickup_params;
ParamList* genericpickup_serializeParams;

// This cast holds only while the task header stays the first member all the way down through the
// nested rigid, model and base structs.
GenericPickup* AsGeneric(QTask* task) { return reinterpret_cast<GenericPickup*>(task); }
QTask* TaskOf(GenericPickup* p) { return &p->rigid.model.base.obj.task; }
bool IsGeneric(const QTask* task) {
    return task != nullptr && GenericPickup_Type < QTASK_MAX_TYPES && TaskType_IsA(task->type, GenericPickup_Type);
}

bool FinitePos(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Entering the world: on the pickup list, filed with its reach and in its room.
void GenericPickup_Enter(GenericPickup* p) {
    // Makes a second call harmless: both the create handler and a later register event come here.
    if (p->inWorld) return;
    Pickup_AddToList(TaskOf(p));
    ModelObj& m = p->rigid.model;
    if (m.world != nullptr) {
        // A position with a NaN or infinite part is filed at the origin instead; p->position
        // itself is left as it was.
        const Vec3d at = FinitePos(p->position) ? p->position : Vec3d{0.0, 0.0, 0.0};
        CubeWorld_Insert(&m.base, &at, m.world, Pickup_GetReach(&p->rigid));
        Sector_RegisterObject(TaskOf(p), nullptr, m.world, &m.base.obj.position);
    }
    // Set even when there was no world. The pickup is then on the pickup list alone, which is why
    // GenericPickup_Leave tests for a world and for being filed before it removes anything from
    // one.
    p->inWorld = 1;
}

// Leaving the world: out of its room, the world and the list; its children are told.
void GenericPickup_Leave(GenericPickup* p) {
    // Lets delete, remove, load and run all call this without first asking whether the pickup has
    // already left.
    if (!p->inWorld) return;
    ModelObj& m = p->rigid.model;
    Sector_RemoveObject(TaskOf(p));
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    Pickup_RemoveFromList(TaskOf(p));
    DynCubeObjRemoveData data{m.world};
    Task_SendEventToChildren(TaskOf(p), DynCubeObjRemove_Event, &data);
    p->inWorld = 0;
}

void GenericPickup_OnCreate(QTask* task, void*) {
    GenericPickup* p = AsGeneric(task);
    RigidObj_Reset(&p->rigid, Game_GetCurrentWorld());
    p->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&p->placedOrientation);
    std::memset(p->zModel, 0, sizeof(p->zModel));
    p->isPickedUp = 0;
    p->inWorld = 0;
    p->symbolBound = 0;
    // Must come after inWorld is cleared, or the call would return at once. The pickup enters at
    // the origin, and a later GenericPickup_Update moves it to its real place.
    GenericPickup_Enter(p);
}

// Run: once taken, it plays "pickup" and leaves the world; the task stays for the scripts.
void GenericPickup_Run(QTask* task, void*) {
    GenericPickup* p = AsGeneric(task);
    // GenericPickup_OnPickup only sets the flag, and the leaving happens here. Since
    // GenericPickup_Leave clears inWorld, the sound plays once, and one loaded as already taken
    // makes no sound.
    if (p->isPickedUp && p->inWorld) {
        SoundDef_PlayOnce("pickup", nullptr, 0);
        GenericPickup_Leave(p);
    }
}

void GenericPickup_OnDelete(QTask* task, void* data) {
    GenericPickup* p = AsGeneric(task);
    // The world is left first, while the object still has its model and its children; the base
    // handler, which ends the object, comes last.
    GenericPickup_Leave(p);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    if (p->rigid.model.model != nullptr) ModelObj_SetModel(nullptr, &p->rigid.model, 0);
    TaskType_CallBaseHandler(GenericPickup_Type, QTASK_EVENT_DELETE, task, data);
}

void GenericPickup_Update(GenericPickup* p) {
    // Forces an end to the name, so that reading it stops inside the array whatever was written
    // there.
    p->zModel[sizeof(p->zModel) - 1] = '\0';
    ModelObj& m = p->rigid.model;
    // An empty name gives a null model, which takes the present model off. ModelObj_SetModel runs
    // only when the model really changes.
    VirModel* model = p->zModel[0] != '\0' ? MTP_GetVirModel(p->zModel) : nullptr;
    if (model != m.model) ModelObj_SetModel(model, &m, 0);
    // Copying the placed matrix overwrites the counter too, so the object's own is kept aside and
    // stepped on from there. Otherwise the count would start again from the placed matrix's value.
    const int32_t counter = m.orientation.counter;
    m.orientation = p->placedOrientation;
    m.orientation.counter = Math_NextCounter(counter, 0);
    if (p->inWorld && m.world != nullptr && FinitePos(p->position)) {
        CubeWorld_Move(&p->position, &m.base, m.world, Pickup_GetReach(&p->rigid));
        Sector_ReRegisterObject(TaskOf(p), m.world, &m.base.obj.position);
    } else if (FinitePos(p->position)) {
        // Out of the world there is nothing to re-file, so just the position is copied. A
        // non-finite position reaches neither branch, and the object stays where it was.
        m.base.obj.position = p->position;
    }
    DynCubeObj_UpdateAttachments(TaskOf(p), m.magicContainer, UpdateAttachment_Event);
}

void GenericPickup_UpdateInternalData(QTask* task, void*) { GenericPickup_Update(AsGeneric(task)); }

void GenericPickup_RegisterSymbols(QTask* task, void*) {
    GenericPickup* p = AsGeneric(task);
    if (p->symbolBound) return;
    // The symbol gets the address of the field, not a copy, so it must be removed before the
    // task's memory goes.
    EditorRigidObj_PublishInt(task, GENERICPICKUP_SYMBOL, &p->isPickedUp, 1);
    p->symbolBound = 1;
}

void GenericPickup_RemoveSymbols(QTask* task, void*) {
    GenericPickup* p = AsGeneric(task);
    if (!p->symbolBound) return;
    EditorRigidObj_RemoveInt(task, GENERICPICKUP_SYMBOL);
    p->symbolBound = 0;
}

/*
GenericPickup_OnPickup: a picker within reach horizontally and from
reach + 1.5 m below to reach + 1 m above takes it (it goes on its next step).
*/
void GenericPickup_OnPickup(QTask* task, void* data) {
    PickupQuery* query = static_cast<PickupQuery*>(data);
    GenericPickup* p = AsGeneric(task);
    // A taken pickup stays in the world until its next run, so this test keeps a second picker
    // from getting it in between.
    if (query == nullptr || p->isPickedUp) return;
    const double reach = Pickup_GetReach(&p->rigid);
    const Vec3d& at = query->position;
    const double dx = p->position.x - at.x, dy = p->position.y - at.y, dz = p->position.z - at.z;
    // The distance must be strictly less than the reach: with dx 3, dy 4 and a reach of 5 it is
    // refused. Writing the tests negated also refuses a NaN.
    if (!(std::sqrt(dx * dx + dy * dy) < reach)) return;
    // dz is the pickup's height minus the query's, so it is negative when the pickup lies lower.
    // With a reach of 1 m, the pickup may lie from 2.5 m below the query position to 2 m above it.
    if (!(dz >= -(reach + GENERICPICKUP_BELOW) && dz <= reach + GENERICPICKUP_ABOVE)) return;
    p->isPickedUp = 1;
    query->answer = 1;
}

// Children are told inside GenericPickup_Leave, so the event is not passed on again here.
void GenericPickup_DynRemove(QTask* task, void*) { GenericPickup_Leave(AsGeneric(task)); }

void GenericPickup_DynRegister(QTask* task, void* data) {
    GenericPickup* p = AsGeneric(task);
    // A taken pickup stays out, but its children still get the event.
    if (!p->isPickedUp) GenericPickup_Enter(p);
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

void GenericPickup_UpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(GenericPickup_Type, UpdateAttachment_Event, task, data);
    // Takes over the place the base handler left the object at. Without it the reach test would
    // use the old place, and the next GenericPickup_Update would move the object back there.
    AsGeneric(task)->position = AsGeneric(task)->rigid.model.base.obj.position;
}

// A picked-up one that a saved game brings back stays out of the world.
void GenericPickup_DeSerialize(QTask* task, void* data) {
    // Has to run first, since the lines below read the position and the flag as loaded.
    TaskType_CallBaseHandler(GenericPickup_Type, Serialize_GetDeSerializeEvent(), task, data);
    GenericPickup* p = AsGeneric(task);
    p->position = p->rigid.model.base.obj.position;
    // The create handler has already put the object into the world, so a taken one must be removed
    // again.
    if (p->isPickedUp) GenericPickup_Leave(p);
}

void GenericPickup_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = genericpickup_params; }
void GenericPickup_GetSerializeList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = genericpickup_serializeParams;
}
void GenericPickup_SerializeInfo(QTask*, void* data) {
    int32_t* info = static_cast<int32_t*>(data);
    info[0] = 1;
    info[1] = 1;
}

// Shared by both lists, so a parameter added here also enters saved games; the sizes given to
// ParamList_Create count these three entries.
void GenericPickup_AddCommon(ParamList* list) {
    const uint8_t f = GENERICPICKUP_PARAM_FLAGS;
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(GenericPickup, position)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(GenericPickup, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(GenericPickup, zModel)), f, nullptr);
}

}  // namespace

int GenericPickup_IsPickedUp(QTask* task) { return IsGeneric(task) && AsGeneric(task)->isPickedUp; }
int GenericPickup_IsInWorld(QTask* task) { return IsGeneric(task) && AsGeneric(task)->inWorld; }

void GenericPickup_Register() {
    // Depends on start-up order: the sector type becomes the parent only if it is registered
    // before this one.
    const uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                               : RigidDynCubeObj_Type;
    GenericPickup_Type = TaskType_Create(0, int32_t(sizeof(GenericPickup)), "GenericPickup", parent);
    const uint16_t t = GenericPickup_Type;
    TaskType_SetAllowSaveNoChildren(t);
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, GenericPickup_OnCreate);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_RUN, GenericPickup_Run);
    TaskType_SetHandlerNoArg(t, QTASK_EVENT_DELETE, GenericPickup_OnDelete);
    // These four put an empty handler in place of what the parent type would answer, so traces,
    // sight lines and ground height queries get nothing from a pickup.
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_TRACELINES, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_LINEOFSIGHT, QTask_Nothing);
    TaskType_SetHandler(t, QTASK_EVENT_GETNEXTZ, QTask_Nothing);
    Pickup_BindNoCollision(t);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), GenericPickup_GetParameterList);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), GenericPickup_GetSerializeList);
    TaskType_SetHandler(t, Serialize_GetSerializeInfoEvent(), GenericPickup_SerializeInfo);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), GenericPickup_UpdateInternalData);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), GenericPickup_DeSerialize);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), GenericPickup_RegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), GenericPickup_RemoveSymbols);
    TaskType_SetHandler(t, DynCubeObjRemove_Event, GenericPickup_DynRemove);
    TaskType_SetHandler(t, DynCubeObjRegister_Event, GenericPickup_DynRegister);
    TaskType_SetHandlerNoArg(t, UpdateAttachment_Event, GenericPickup_UpdateAttachment);
    // Pickup_Event has to exist by now, or the type gets no pickup handler and cannot be taken.
    if (Pickup_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, Pickup_Event, GenericPickup_OnPickup);
    genericpickup_params = ParamList_Create(3);
    GenericPickup_AddCommon(genericpickup_params);
    ParamList* s = ParamList_Create(5);
    GenericPickup_AddCommon(s);
    ParamList_Add(s, "isPickedUp", ParamType_GetBool8(), int(offsetof(GenericPickup, isPickedUp)),
                  GENERICPICKUP_PARAM_FLAGS, nullptr);
    // Same field as "Model" in the common entries, under a second name, which brings this list to
    // five.
    ParamList_Add(s, "zModel", ParamType_GetString16(), int(offsetof(GenericPickup, zModel)),
                  GENERICPICKUP_PARAM_FLAGS, nullptr);
    genericpickup_serializeParams = s;
}

void GenericPickup_Unregister() {
    ParamList_Free(genericpickup_serializeParams);
    genericpickup_serializeParams = nullptr;
    ParamList_Free(genericpickup_params);
    genericpickup_params = nullptr;
    TaskType_DeleteAndClear(&GenericPickup_Type);
}
