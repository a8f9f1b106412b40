// Trigger areas and the area criteria registry (see areaactivate.h).
#include "objects/areaactivate.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "world/qobj.h"
#include "world/rigidobj.h"

uint16_t AreaActivate_Type = QTASK_TYPE_UNDEFINED;

namespace {

void AreaActivate_OnRemoveSymbols(QTask* task, void*);

constexpr uint8_t AREAACTIVATE_PARAM_FLAGS = 7;
// One metre: the default edge length of a new area.
constexpr float AREAACTIVATE_DEFAULT_DIMENSION = 4096.0f;
// The label of the editor camera's target; 18 characters with the end.
constexpr const char AREAACTIVATE_CAMERA_LABEL[] = "AreaActivate Task";
constexpr int AREAACTIVATE_CRITERIA_NAME_SIZE = 48;
constexpr const char* AREAACTIVATE_NATIVE = "AreaActivate_IdInArea";

// A slot of the registry: its bit is 1 << its index.
struct AreaCriteriaSlot {
    uint8_t inUse;
    char name[AREAACTIVATE_CRITERIA_NAME_SIZE];
    AreaCriteriaTest test;
};
AreaCriteriaSlot areaactivate_criteria[AREAACTIVATE_CRITERIA_SLOTS];

ParamList* areaactivate_params;
ParamList* areaactivate_saved;

AreaActivate* AreaActivate_Of(QTask* task) { return reinterpret_cast<AreaActivate*>(task); }

// The n-th column of the orientation: the box's n-th axis.
Vec3 AreaActivate_Axis(const Matrix33& m, int n) { return Vec3{m.m[n], m.m[3 + n], m.m[6 + n]}; }

/*
AreaActivate_Create: no variables registered, nothing counted, no client,
an empty mask and criteria text; edges of one metre.
*/
void AreaActivate_OnCreate(QTask* task, void*) {
    AreaActivate* area = AreaActivate_Of(task);
    area->isSymbolsRegistered = 0;
    area->nActive = 0;
    area->nClientID = 0;
    area->criteriaMask = 0;
    area->criteriaText = nullptr;
    area->isCountFrozen = 0;
    area->dimensions = Vec3{AREAACTIVATE_DEFAULT_DIMENSION, AREAACTIVATE_DEFAULT_DIMENSION,
                            AREAACTIVATE_DEFAULT_DIMENSION};
}

void AreaActivate_OnDelete(QTask* task, void*) {
    AreaActivate* area = AreaActivate_Of(task);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    // The variables point into the area: they go with it, level id or not.
    AreaActivate_OnRemoveSymbols(task, nullptr);
    if (area->criteriaText != nullptr) Mem_Free(area->criteriaText);
    area->criteriaText = nullptr;
}

/*
AreaActivate_OnUpdate: the mask from the criteria text (constants registered
later change it only when the parameters are applied again), the half
extents, and the bounding box of the eight corners. A mask bit that names
no criterion is reported: the step skips it.
*/
void AreaActivate_OnUpdate(QTask* task, void*) {
    AreaActivate* area = AreaActivate_Of(task);
    area->criteriaMask = 0;
    if (area->criteriaText != nullptr && area->criteriaText[0] != '\0') {
        area->criteriaMask = uint32_t(Script_EvalIntText(area->criteriaText));
    }
    uint32_t unnamed = 0;
    for (int bit = 0; bit < 32; bit++) {
        if (bit >= AREAACTIVATE_CRITERIA_SLOTS || !areaactivate_criteria[bit].inUse) unnamed |= 1u << bit;
    }
    unnamed &= area->criteriaMask;
    if (unnamed != 0) {
        char unique[QTASK_UNIQUE_NAME_SIZE];
        QTask_GetUniqueName(task, unique, sizeof(unique));
        PC_Warning("AreaActivate %s: criteria bits 0x%08x name no criterion and are skipped", unique, unnamed);
    }
    area->halfExtents = Vec3{area->dimensions.x * 0.5f, area->dimensions.y * 0.5f, area->dimensions.z * 0.5f};
    const Vec3 axes[3] = {AreaActivate_Axis(area->orientation, 0), AreaActivate_Axis(area->orientation, 1),
                          AreaActivate_Axis(area->orientation, 2)};
    const float half[3] = {area->halfExtents.x, area->halfExtents.y, area->halfExtents.z};
    for (int corner = 0; corner < 8; corner++) {
        Vec3d p = area->position;
        for (int axis = 0; axis < 3; axis++) {
            const double s = (corner & (1 << axis)) != 0 ? double(half[axis]) : -double(half[axis]);
            p.x += double(axes[axis].x) * s;
            p.y += double(axes[axis].y) * s;
            p.z += double(axes[axis].z) * s;
        }
        if (corner == 0) {
            area->boundsMin = area->boundsMax = p;
            continue;
        }
        area->boundsMin = Vec3d{std::fmin(area->boundsMin.x, p.x), std::fmin(area->boundsMin.y, p.y),
                                std::fmin(area->boundsMin.z, p.z)};
        area->boundsMax = Vec3d{std::fmax(area->boundsMax.x, p.x), std::fmax(area->boundsMax.y, p.y),
                                std::fmax(area->boundsMax.z, p.z)};
    }
}

/*
AreaActivate_OnRun: every registered criterion of the mask counts afresh;
the last one that found something names the client. A test on a network
client freezes the count, which then only the server's message sets.
*/
void AreaActivate_OnRun(QTask* task, void*) {
    AreaActivate* area = AreaActivate_Of(task);
    AreaActivateCount record{};
    record.area = task;
    record.boxMin = area->boundsMin;
    record.boxMax = area->boundsMax;
    record.criteriaMask = area->criteriaMask;
    int32_t sum = 0;
    for (int slot = 0; slot < AREAACTIVATE_CRITERIA_SLOTS; slot++) {
        const AreaCriteriaSlot& criterion = areaactivate_criteria[slot];
        if ((area->criteriaMask & (1u << slot)) == 0 || !criterion.inUse || criterion.test == nullptr) continue;
        record.count = 0;
        record.previousCount = area->nActive;
        criterion.test(task, &record);
        sum += record.count;
        if (record.count > 0) area->nClientID = record.clientId;
        if (record.serverDecides) area->isCountFrozen = 1;
        record.count = 0;
    }
    if (!area->isCountFrozen) area->nActive = sum;
    Task_RunChildren(task);
}

void AreaActivate_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = areaactivate_params;
}
void AreaActivate_OnGetSavedList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = areaactivate_saved;
}

void AreaActivate_OnRegisterSymbols(QTask* task, void*) {
    AreaActivate* area = AreaActivate_Of(task);
    if (area->isSymbolsRegistered) return;
    // A second area with the same level id leaves the names to the first.
    QTask_GetUniqueName(task, area->symbolPrefix, sizeof(area->symbolPrefix));
    const bool active =
        EditorRigidObj_PublishIntAs(area->symbolPrefix, ".nActive", &area->nActive, int32_t(sizeof(area->nActive)));
    const bool client = EditorRigidObj_PublishIntAs(area->symbolPrefix, ".nClientID", &area->nClientID,
                                                    int32_t(sizeof(area->nClientID)));
    area->isSymbolsRegistered = active || client ? 1 : 0;
}

void AreaActivate_OnRemoveSymbols(QTask* task, void*) {
    AreaActivate* area = AreaActivate_Of(task);
    if (!area->isSymbolsRegistered) return;
    EditorRigidObj_RemoveIntAs(area->symbolPrefix, ".nActive");
    EditorRigidObj_RemoveIntAs(area->symbolPrefix, ".nClientID");
    area->isSymbolsRegistered = 0;
}

// GetCameraTarget: the editor's camera looks at the centre, sized by the x edge.
void AreaActivate_OnGetCameraTarget(QTask* task, void* data) {
    AreaActivate* area = AreaActivate_Of(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    if (record == nullptr) return;
    record->position = area->position;
    std::memset(record->words, 0, sizeof(record->words));
    record->orientation = area->orientation;
    record->radius = area->dimensions.x;
    if (record->name != nullptr) {
        std::memcpy(record->name, AREAACTIVATE_CAMERA_LABEL, sizeof(AREAACTIVATE_CAMERA_LABEL));
    }
}

/*
AreaActivate_IdInAreaNative: AreaActivate_IdInArea(area id, object id): 1
when the first id names an area, the second a world object, and the
object's position lies in the area; 0 for anything else, also for a call
with other than two arguments.
*/
ScriptValue* AreaActivate_IdInAreaNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) != 2) return Script_SetIntValue(result, 0);
    QTask* areaTask = LevelQTaskID_GetTask(Script_GetIntArg(0, ctx));
    QTask* objectTask = LevelQTaskID_GetTask(Script_GetIntArg(1, ctx));
    const AreaActivate* area = AreaActivate_FromTask(areaTask);
    const uint16_t qobj = QObj_GetTypeID();
    if (area == nullptr || objectTask == nullptr || qobj == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(objectTask->type, qobj)) {
        return Script_SetIntValue(result, 0);
    }
    const QObj* object = reinterpret_cast<const QObj*>(objectTask);
    return Script_SetIntValue(result, AreaActivate_IsPointInside(&object->position, area));
}

}  // namespace

// --- The criteria registry ------------------------------------------------------

uint32_t AreaActivate_RegisterCriteria(const char* name, AreaCriteriaTest test) {
    for (int slot = 0; slot < AREAACTIVATE_CRITERIA_SLOTS; slot++) {
        AreaCriteriaSlot& s = areaactivate_criteria[slot];
        if (s.inUse) continue;
        s.inUse = 1;
        std::snprintf(s.name, sizeof(s.name), "%s", name != nullptr ? name : "");
        s.test = test;
        const uint32_t bit = 1u << slot;
        Script_RegisterIntConstant(s.name, int32_t(bit));
        return bit;
    }
    PC_FatalError("Unable to register AreaActivate criteria");
    return 0;
}

void AreaActivate_UnregisterCriteria(uint32_t bit) {
    if (bit == 0) return;
    int slot = 0;
    while ((bit & (1u << slot)) == 0) slot++;
    if (slot >= AREAACTIVATE_CRITERIA_SLOTS) return;
    AreaCriteriaSlot& s = areaactivate_criteria[slot];
    if (!s.inUse) return;
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(s.name, &symbol)) Script_RemoveSymbol(s.name);
    s = AreaCriteriaSlot{};
}

void AreaActivate_RemoveCriteria(const char* name) {
    if (name == nullptr) return;
    for (int slot = 0; slot < AREAACTIVATE_CRITERIA_SLOTS; slot++) {
        const AreaCriteriaSlot& s = areaactivate_criteria[slot];
        if (s.inUse && std::strcmp(s.name, name) == 0) AreaActivate_UnregisterCriteria(1u << slot);
    }
}

AreaCriteriaTest AreaActivate_GetCriteriaTest(int slot) {
    if (slot < 0 || slot >= AREAACTIVATE_CRITERIA_SLOTS || !areaactivate_criteria[slot].inUse) return nullptr;
    return areaactivate_criteria[slot].test;
}

// --- Areas ----------------------------------------------------------------------

AreaActivate* AreaActivate_FromTask(QTask* task) {
    if (task == nullptr || AreaActivate_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AreaActivate_Type)) {
        return nullptr;
    }
    return AreaActivate_Of(task);
}

/*
AreaActivate_IsPointInside: the offset from the centre projected on each
axis, in single precision as the count has always been made, against the
half extents, bounds included.
*/
int AreaActivate_IsPointInside(const Vec3d* point, const AreaActivate* area) {
    if (point == nullptr || area == nullptr) return 0;
    const Vec3d d{point->x - area->position.x, point->y - area->position.y, point->z - area->position.z};
    const float half[3] = {area->halfExtents.x, area->halfExtents.y, area->halfExtents.z};
    for (int axis = 0; axis < 3; axis++) {
        const Vec3 a = AreaActivate_Axis(area->orientation, axis);
        const float local = float(d.x * double(a.x) + d.y * double(a.y) + d.z * double(a.z));
        if (!(std::fabs(local) <= half[axis])) return 0;
    }
    return 1;
}

bool AreaActivate_Contains(const AreaActivateCount* record, const Vec3d* point) {
    if (record == nullptr || point == nullptr) return false;
    if (const AreaActivate* area = AreaActivate_FromTask(record->area)) {
        return AreaActivate_IsPointInside(point, area) != 0;
    }
    return point->x >= record->boxMin.x && point->x <= record->boxMax.x && point->y >= record->boxMin.y &&
           point->y <= record->boxMax.y && point->z >= record->boxMin.z && point->z <= record->boxMax.z;
}

uint32_t AreaActivate_GetCriteriaMask(QTask* area) {
    const AreaActivate* a = AreaActivate_FromTask(area);
    return a != nullptr ? a->criteriaMask : 0;
}

int32_t AreaActivate_GetActive(QTask* area) {
    const AreaActivate* a = AreaActivate_FromTask(area);
    return a != nullptr ? a->nActive : 0;
}

void AreaActivate_SetActive(QTask* area, int32_t count, int32_t clientId) {
    if (AreaActivate* a = AreaActivate_FromTask(area)) {
        a->nActive = count;
        a->nClientID = clientId;
    }
}

void AreaActivate_SetCountFrozen(QTask* area, int frozen) {
    if (AreaActivate* a = AreaActivate_FromTask(area)) a->isCountFrozen = frozen ? 1 : 0;
}

// --- Registration ---------------------------------------------------------------

/*
AreaActivate_Register: the type under the editor objects, its parameters
("Position", "Orientation", "Dimensions", "Criteria"), its saved count and
the native that tests one object.
*/
void AreaActivate_Register() {
    const uint16_t type =
        TaskType_Create(0, int32_t(sizeof(AreaActivate)), "AreaActivate", EditorRigidObj_GetTypeID());
    AreaActivate_Type = type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, AreaActivate_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, AreaActivate_OnRun);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, AreaActivate_OnDelete);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, AreaActivate_OnGetCameraTarget);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), AreaActivate_OnGetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), AreaActivate_OnUpdate);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), AreaActivate_OnGetSavedList);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), AreaActivate_OnRegisterSymbols);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), AreaActivate_OnRemoveSymbols);
    // A placed area is written back with the level it belongs to.
    TaskType_SetAllowSaveAll(type);

    areaactivate_params = ParamList_Create(4);
    ParamList_Add(areaactivate_params, "Position", ParamType_GetObjectPos(), int(offsetof(AreaActivate, position)),
                  AREAACTIVATE_PARAM_FLAGS, nullptr);
    ParamList_Add(areaactivate_params, "Orientation", ParamType_GetReal32x9(),
                  int(offsetof(AreaActivate, orientation)), AREAACTIVATE_PARAM_FLAGS, nullptr);
    ParamList_Add(areaactivate_params, "Dimensions", ParamType_GetReal32x3(), int(offsetof(AreaActivate, dimensions)),
                  AREAACTIVATE_PARAM_FLAGS, nullptr);
    ParamList_Add(areaactivate_params, "Criteria", ParamType_GetVarString(), int(offsetof(AreaActivate, criteriaText)),
                  AREAACTIVATE_PARAM_FLAGS, nullptr);
    areaactivate_saved = ParamList_Create(1);
    ParamList_Add(areaactivate_saved, "nActive", ParamType_GetInt32(), int(offsetof(AreaActivate, nActive)),
                  AREAACTIVATE_PARAM_FLAGS, nullptr);
    Script_RegisterIntFunction(AREAACTIVATE_NATIVE, AreaActivate_IdInAreaNative, -1);
}

void AreaActivate_Unregister() {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(AREAACTIVATE_NATIVE, &symbol)) Script_RemoveSymbol(AREAACTIVATE_NATIVE);
    ParamList_Free(areaactivate_params);
    areaactivate_params = nullptr;
    ParamList_Free(areaactivate_saved);
    areaactivate_saved = nullptr;
    TaskType_DeleteAndClear(&AreaActivate_Type);
}
