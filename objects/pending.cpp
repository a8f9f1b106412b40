// Neutral stand-ins for the services of level objects, until the level-objects subsystem is built.
#include "objects/pending.h"

#include "core/qtask.h"
#include "core/pc_error.h"
#include <cstdio>
#include <cstring>
#include "script/script_symbols.h"
#include "world/rigidobj.h"

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t SubLevel_Type = QTASK_TYPE_UNDEFINED;
uint16_t ExplodeObject_Type = QTASK_TYPE_UNDEFINED;
uint16_t Medipack_Type = QTASK_TYPE_UNDEFINED;
uint16_t DeathZone_Type = QTASK_TYPE_UNDEFINED;
uint16_t DeathZoneHitTestEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t AmbientArea_Type = QTASK_TYPE_UNDEFINED;
uint16_t GlassContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t GlassRun_Event = QTASK_EVENT_UNDEFINED;
uint16_t GlassShatter_Type = QTASK_TYPE_UNDEFINED;
uint16_t Glass_Type = QTASK_TYPE_UNDEFINED;
uint16_t RadarDish_Type = QTASK_TYPE_UNDEFINED;
uint16_t GenericTBA_Type = QTASK_TYPE_UNDEFINED;
uint16_t Door_Type = QTASK_TYPE_UNDEFINED;
uint16_t Switch_Type = QTASK_TYPE_UNDEFINED;
uint16_t Cabinet_Type = QTASK_TYPE_UNDEFINED;
uint16_t Terminal_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraControl_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmControl_Type = QTASK_TYPE_UNDEFINED;
uint16_t Ladder_Type = QTASK_TYPE_UNDEFINED;
uint16_t Fence_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wire_Type = QTASK_TYPE_UNDEFINED;
uint16_t GenericPhysicsMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t Elevator_Type = QTASK_TYPE_UNDEFINED;
uint16_t Lift_Type = QTASK_TYPE_UNDEFINED;
uint16_t ElevatorFloorIndicator_Type = QTASK_TYPE_UNDEFINED;
uint16_t ExplodeMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t SimpointObjGenerator_Type = QTASK_TYPE_UNDEFINED;
uint16_t Generator_Type = QTASK_TYPE_UNDEFINED;
uint16_t Radio_Type = QTASK_TYPE_UNDEFINED;
uint16_t MineField_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmLight_Type = QTASK_TYPE_UNDEFINED;
uint16_t RotatingObject_Type = QTASK_TYPE_UNDEFINED;
uint16_t SoundGenerator_Type = QTASK_TYPE_UNDEFINED;
uint16_t ConveyorBelt_Type = QTASK_TYPE_UNDEFINED;
uint16_t PushObject_Event = QTASK_EVENT_UNDEFINED;
uint16_t Smoke_Type = QTASK_TYPE_UNDEFINED;
uint16_t EnvironmentSound_Type = QTASK_TYPE_UNDEFINED;
uint16_t RainEffect_Type = QTASK_TYPE_UNDEFINED;
uint16_t MosquitoSwarm_Type = QTASK_TYPE_UNDEFINED;
uint16_t BirdFlock_Type = QTASK_TYPE_UNDEFINED;
uint16_t Hatch_Type = QTASK_TYPE_UNDEFINED;
uint16_t Missile_Type = QTASK_TYPE_UNDEFINED;
uint16_t ConditionalSound_Type = QTASK_TYPE_UNDEFINED;

void SubLevel_Register() {
    SubLevel_Type = TaskType_Create(0, sizeof(QTask), "SubLevel", QTask_GetTypeID());
}

void ExplodeObject_Register() {
    ExplodeObject_Type = TaskType_Create(0, sizeof(QTask), "ExplodeObject", QTask_GetTypeID());
}

void Medipack_Register() {
    Medipack_Type = TaskType_Create(0, sizeof(QTask), "Medipack", QTask_GetTypeID());
}

void DeathZone_Register() {
    DeathZone_Type = TaskType_Create(0, int32_t(sizeof(DeathZone)), "DeathZone", QTask_GetTypeID());
    DeathZoneHitTestEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "DeathZoneHitTestEvent");
}

void AmbientArea_Register() {
    AmbientArea_Type = TaskType_Create(0, sizeof(QTask), "AmbientArea", QTask_GetTypeID());
}

void GlassContainer_Register() {
    GlassContainer_Type = TaskType_Create(0, sizeof(QTask), "GlassContainer", QTask_GetTypeID());
    GlassRun_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "GlassRun");
    Script_RegisterFunction("GlassContainer", Pending_NoResult, -1);
}

void GlassShatter_Register() {
    GlassShatter_Type = TaskType_Create(0, sizeof(QTask), "GlassShatter", QTask_GetTypeID());
}

void Glass_Register() {
    Glass_Type = TaskType_Create(0, sizeof(QTask), "Glass", QTask_GetTypeID());
}

void RadarDish_Register() {
    RadarDish_Type = TaskType_Create(0, sizeof(QTask), "RadarDish", QTask_GetTypeID());
}

void GenericTBA_Register() {
    GenericTBA_Type = TaskType_Create(0, sizeof(QTask), "GenericTBA", QTask_GetTypeID());
}

void Door_Register() {
    Door_Type = TaskType_Create(0, sizeof(QTask), "Door", QTask_GetTypeID());
}

void Switch_Register() {
    Switch_Type = TaskType_Create(0, sizeof(QTask), "Switch", QTask_GetTypeID());
}

void Cabinet_Register() {
    Cabinet_Type = TaskType_Create(0, sizeof(QTask), "Cabinet", QTask_GetTypeID());
}

void Terminal_Register() {
    Terminal_Type = TaskType_Create(0, sizeof(QTask), "Terminal", QTask_GetTypeID());
}

void SCamera_Register() {
    SCamera_Type = TaskType_Create(0, sizeof(QTask), "SCamera", QTask_GetTypeID());
}

void SCameraControl_Register() {
    SCameraControl_Type = TaskType_Create(0, sizeof(QTask), "SCameraControl", QTask_GetTypeID());
}

void AlarmControl_Register() {
    AlarmControl_Type = TaskType_Create(0, sizeof(QTask), "AlarmControl", QTask_GetTypeID());
}

void Ladder_Register() {
    Ladder_Type = TaskType_Create(0, sizeof(QTask), "Ladder", QTask_GetTypeID());
}

void Fence_Register() {
    Fence_Type = TaskType_Create(0, sizeof(QTask), "Fence", QTask_GetTypeID());
}

void Wire_Register() {
    Wire_Type = TaskType_Create(0, sizeof(QTask), "Wire", QTask_GetTypeID());
}

void GenericPhysicsMagicObj_Register() {
    GenericPhysicsMagicObj_Type = TaskType_Create(0, sizeof(QTask), "GenericPhysicsMagicObj", QTask_GetTypeID());
}

// An elevator is a rigid world object; what moves it belongs to the level objects.
void Elevator_Register() {
    const uint16_t base = RigidDynCubeObj_GetTypeID();
    Elevator_Type = base != QTASK_TYPE_UNDEFINED
                        ? TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "Elevator", base)
                        : TaskType_Create(0, int32_t(sizeof(QTask)), "Elevator", QTask_GetTypeID());
}

bool Elevator_IsElevator(const QTask* task) {
    return task != nullptr && Elevator_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Elevator_Type);
}

void Lift_Register() {
    Lift_Type = TaskType_Create(0, sizeof(QTask), "Lift", QTask_GetTypeID());
}

void ElevatorFloorIndicator_Register() {
    ElevatorFloorIndicator_Type = TaskType_Create(0, sizeof(QTask), "ElevatorFloorIndicator", QTask_GetTypeID());
}

void ExplodeMagicObj_Register() {
    ExplodeMagicObj_Type = TaskType_Create(0, sizeof(QTask), "ExplodeMagicObj", QTask_GetTypeID());
}

void SimpointObjGenerator_Register() {
    SimpointObjGenerator_Type = TaskType_Create(0, sizeof(QTask), "SimpointObjGenerator", QTask_GetTypeID());
}

void Generator_Register() {
    Generator_Type = TaskType_Create(0, sizeof(QTask), "Generator", QTask_GetTypeID());
}

void Radio_Register() {
    Radio_Type = TaskType_Create(0, sizeof(QTask), "Radio", QTask_GetTypeID());
}

void MineField_Register() {
    MineField_Type = TaskType_Create(0, sizeof(QTask), "MineField", QTask_GetTypeID());
}

void AlarmLight_Register() {
    AlarmLight_Type = TaskType_Create(0, sizeof(QTask), "AlarmLight", QTask_GetTypeID());
}

void RotatingObject_Register() {
    RotatingObject_Type = TaskType_Create(0, sizeof(QTask), "RotatingObject", QTask_GetTypeID());
}

void SoundGenerator_Register() {
    SoundGenerator_Type = TaskType_Create(0, sizeof(QTask), "SoundGenerator", QTask_GetTypeID());
}

void ConveyorBelt_Register() {
    ConveyorBelt_Type = TaskType_Create(0, sizeof(QTask), "ConveyorBelt", QTask_GetTypeID());
    PushObject_Event = TaskEvent_Create(QTask_GetTypeID(), "PushObject");
}

void Smoke_Register() {
    Smoke_Type = TaskType_Create(0, int32_t(sizeof(Smoke)), "Smoke", QTask_GetTypeID());
}

QTask* Smoke_Create(QTask* parent, const Vec3d* centre, const SmokeSettings* settings) {
    if (Smoke_Type == QTASK_TYPE_UNDEFINED || centre == nullptr || settings == nullptr) {
        return nullptr;
    }
    QTask* task = Task_Create(Smoke_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    Smoke* smoke = reinterpret_cast<Smoke*>(task);
    smoke->centre = *centre;
    smoke->radius = settings->radius;
    smoke->amount = settings->damage;
    smoke->settings = *settings;
    return task;
}

void Smoke_SetPosition(QTask* task, const Vec3d* centre) {
    if (task == nullptr || centre == nullptr || Smoke_Type == QTASK_TYPE_UNDEFINED || task->type != Smoke_Type) {
        return;
    }
    reinterpret_cast<Smoke*>(task)->centre = *centre;
}

void Smoke_StopEmission(QTask* task) {
    if (task == nullptr || Smoke_Type == QTASK_TYPE_UNDEFINED || task->type != Smoke_Type) {
        return;
    }
    Smoke* smoke = reinterpret_cast<Smoke*>(task);
    smoke->settings.emission[0] = 0.0f;
    smoke->settings.emission[1] = 0.0f;
}

void EnvironmentSound_Register() {
    EnvironmentSound_Type = TaskType_Create(0, sizeof(QTask), "EnvironmentSound", QTask_GetTypeID());
}

void RainEffect_Register() {
    RainEffect_Type = TaskType_Create(0, sizeof(QTask), "RainEffect", QTask_GetTypeID());
}

void MosquitoSwarm_Register() {
    MosquitoSwarm_Type = TaskType_Create(0, sizeof(QTask), "MosquitoSwarm", QTask_GetTypeID());
}

void BirdFlock_Register() {
    BirdFlock_Type = TaskType_Create(0, sizeof(QTask), "BirdFlock", QTask_GetTypeID());
}

void Hatch_Register() {
    Hatch_Type = TaskType_Create(0, sizeof(QTask), "Hatch", QTask_GetTypeID());
}

void Missile_Register() {
    Missile_Type = TaskType_Create(0, sizeof(QTask), "Missile", QTask_GetTypeID());
}

void ConditionalSound_Register() {
    ConditionalSound_Type = TaskType_Create(0, sizeof(QTask), "ConditionalSound", QTask_GetTypeID());
}

void AlarmControl_Unregister() {
    TaskType_DeleteAndClear(&AlarmControl_Type);
}

void AlarmLight_Unregister() {
    TaskType_DeleteAndClear(&AlarmLight_Type);
}

void AmbientArea_Unregister() {
    TaskType_DeleteAndClear(&AmbientArea_Type);
}

float AmbientArea_GetNoiseLevel(const Vec3d*) { return 0.0f; }

void BirdFlock_Unregister() {
    TaskType_DeleteAndClear(&BirdFlock_Type);
}

void Cabinet_Unregister() {
    TaskType_DeleteAndClear(&Cabinet_Type);
}

void ConditionalSound_Unregister() {
    TaskType_DeleteAndClear(&ConditionalSound_Type);
}

void ConveyorBelt_Unregister() {
    TaskEvent_DeleteAndClear(&PushObject_Event);
    TaskType_DeleteAndClear(&ConveyorBelt_Type);
}

void Door_Unregister() {
    TaskType_DeleteAndClear(&Door_Type);
}

void ElevatorFloorIndicator_Unregister() {
    TaskType_DeleteAndClear(&ElevatorFloorIndicator_Type);
}

void Elevator_Unregister() {
    TaskType_DeleteAndClear(&Elevator_Type);
}

void EnvironmentSound_Unregister() {
    TaskType_DeleteAndClear(&EnvironmentSound_Type);
}

void ExplodeObject_Unregister() {
    TaskType_DeleteAndClear(&ExplodeObject_Type);
}

void Fence_Unregister() {
    TaskType_DeleteAndClear(&Fence_Type);
}

void Generator_Unregister() {
    TaskType_DeleteAndClear(&Generator_Type);
}

void GenericTBA_Unregister() {
    TaskType_DeleteAndClear(&GenericTBA_Type);
}

void Ladder_Unregister() {
    TaskType_DeleteAndClear(&Ladder_Type);
}

void Lift_Unregister() {
    TaskType_DeleteAndClear(&Lift_Type);
}

void Medipack_Unregister() {
    TaskType_DeleteAndClear(&Medipack_Type);
}

void MineField_Unregister() {
    TaskType_DeleteAndClear(&MineField_Type);
}

void Missile_DeleteAll() {}

void Missile_Unregister() {
    TaskType_DeleteAndClear(&Missile_Type);
}

void MosquitoSwarm_Unregister() {
    TaskType_DeleteAndClear(&MosquitoSwarm_Type);
}

void Radio_Unregister() {
    TaskType_DeleteAndClear(&Radio_Type);
}

void RainEffect_Unregister() {
    TaskType_DeleteAndClear(&RainEffect_Type);
}

void RotatingObject_Unregister() {
    TaskType_DeleteAndClear(&RotatingObject_Type);
}

void SCameraControl_Unregister() {
    TaskType_DeleteAndClear(&SCameraControl_Type);
}

void SCamera_Unregister() {
    TaskType_DeleteAndClear(&SCamera_Type);
}

void SimpointObjGenerator_Unregister() {
    TaskType_DeleteAndClear(&SimpointObjGenerator_Type);
}

void Smoke_Unregister() {
    TaskType_DeleteAndClear(&Smoke_Type);
}

void SoundGenerator_Unregister() {
    TaskType_DeleteAndClear(&SoundGenerator_Type);
}

void SubLevel_Unregister() {
    TaskType_DeleteAndClear(&SubLevel_Type);
}

void Switch_Unregister() {
    TaskType_DeleteAndClear(&Switch_Type);
}

void Terminal_Unregister() {
    TaskType_DeleteAndClear(&Terminal_Type);
}

void Wire_Unregister() {
    TaskType_DeleteAndClear(&Wire_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.
void Hatch_DeleteType() { TaskType_DeleteAndClear(&Hatch_Type); }
void ExplodeMagicObj_DeleteType() { TaskType_DeleteAndClear(&ExplodeMagicObj_Type); }
void GenericPhysicsMagicObj_DeleteType() { TaskType_DeleteAndClear(&GenericPhysicsMagicObj_Type); }
void RadarDish_DeleteType() { TaskType_DeleteAndClear(&RadarDish_Type); }
void Glass_DeleteType() { TaskType_DeleteAndClear(&Glass_Type); }
void GlassShatter_DeleteType() { TaskType_DeleteAndClear(&GlassShatter_Type); }

// Remove symbol GlassContainer, delete event GlassRun, delete type GlassContainer.
void GlassContainer_DeleteSymbolEventAndType() {
    Script_RemoveSymbol("GlassContainer");
    TaskEvent_DeleteAndClear(&GlassRun_Event);
    TaskType_DeleteAndClear(&GlassContainer_Type);
}

void DeathZone_DeleteType() { TaskType_DeleteAndClear(&DeathZone_Type); }
void DeathZoneHitTestEvent_DeleteEvent() { TaskEvent_DeleteAndClear(&DeathZoneHitTestEvent_Event); }

static uint16_t objects_areaActivateType = QTASK_TYPE_UNDEFINED;
void AreaActivate_Register() {
    objects_areaActivateType = TaskType_Create(0, sizeof(QTask), "AreaActivate", QTask_GetTypeID());
}
void AreaActivate_Unregister() { TaskType_DeleteAndClear(&objects_areaActivateType); }

// The area criteria slots: names and tests, a bit each.
namespace {
struct ObjectsCriteriaSlot {
    char name[48];
    AreaCriteriaTest test;
};
ObjectsCriteriaSlot objects_criteria[32];
}  // namespace

uint32_t AreaActivate_RegisterCriteria(const char* name, AreaCriteriaTest test) {
    for (int i = 0; i < 32; i++) {
        if (objects_criteria[i].name[0] == '\0') {
            std::snprintf(objects_criteria[i].name, sizeof(objects_criteria[i].name), "%s", name);
            objects_criteria[i].test = test;
            Script_RegisterIntConstant(name, int32_t(1u << i));
            return 1u << i;
        }
    }
    PC_FatalError("Unable to register AreaActivate criteria");
    return 0;
}

void AreaActivate_RemoveCriteria(const char* name) {
    for (ObjectsCriteriaSlot& slot : objects_criteria) {
        if (slot.name[0] != '\0' && std::strcmp(slot.name, name) == 0) {
            Script_RemoveSymbol(slot.name);
            slot = ObjectsCriteriaSlot{};
        }
    }
}

bool AreaActivate_Contains(const AreaActivateCount* record, const Vec3d* point) {
    return point->x >= record->boxMin.x && point->x <= record->boxMax.x && point->y >= record->boxMin.y &&
           point->y <= record->boxMax.y && point->z >= record->boxMin.z && point->z <= record->boxMax.z;
}

void ActivatedObject_MarkUsed(QTask*, int32_t) {}
void ActivatedObject_Toggle(QTask*) {}
