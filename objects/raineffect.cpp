// Rain and snow by level expression.
#include "objects/raineffect.h"

#include <cstddef>

#include "core/app.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/serialize.h"
#include "environment/rain.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "world/objmessages.h"
#include "world/qobj.h"

// Drives one rain or snow render object from a level task's settings. Registration ties the
// handlers and the parameter list to the task type; an update of the parameters then makes or
// replaces the render object and compiles the expression. Each run step evaluates that expression,
// switches the render object on or off and advances it. The render object pointer may be null, as
// when the display was unusable at the last update, so the handlers that use it test it first.
// Cube register and remove events reach the render object only through this task, which passes
// them on.
uint16_t RainEffect_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t RAINEFFECT_PARAM_FLAGS = 7;
constexpr double RAINEFFECT_UNITS_PER_METRE = 4096.0;

ParamList* raineffect_params;
const char* raineffect_dropTexture;   // the stored precache names
const char* raineffect_snowTexture;

// The cast relies on the QTask being the first member of RainEffect.
RainEffect* RainEffect_Of(QTask* task) { return reinterpret_cast<RainEffect*>(task); }

bool RainEffect_DisplayUsable() { return !App_IsDedicated() && !Direct3D_IsDeviceLost(); }

// The pointer is cleared after the destroy, so a second call does nothing and the next update sees
// that an object has to be made.
void RainEffect_DropRender(RainEffect* e) {
    if (e->rain != nullptr) {
        Rain_Destroy(e->rain, e->rain->world);
        e->rain = nullptr;
    }
}

void RainEffect_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(RainEffect_Type, QTASK_EVENT_CREATE, task, data);
    RainEffect* e = RainEffect_Of(task);
    e->isRain = 1;
    e->tracelineStart = 50.0f;
    e->tracelineEnd = 20.0f;
    e->colour[0] = e->colour[1] = e->colour[2] = 1.0f;
    e->alpha = 0.3125f;
    e->density = 1;
    LevelExpression_Init(&e->isActive);
    e->rain = nullptr;
    // Matches the default isRain, so a first update that leaves the kind at rain sees no change.
    e->appliedKind = 1;
}

/*
RainEffect_OnUpdate: a change of kind drops the render object; a missing one
is made while the display is usable, and only then takes the colour, the
alpha and the density (later changes of those leave it as it is).
*/
void RainEffect_OnUpdate(QTask* task, void*) {
    RainEffect* e = RainEffect_Of(task);
    // Any non-zero flag becomes 1, so that 1 and 2 do not count as different kinds in the
    // comparison below.
    const uint8_t kind = e->isRain ? 1 : 0;
    if (kind != e->appliedKind) RainEffect_DropRender(e);
    if (e->rain == nullptr && RainEffect_DisplayUsable()) {
        const char* name = kind ? "drop.tga" : "snow.tex";
        // The tracelines are set in metres and passed in world units: the default start of 50
        // becomes 204800 and the default end of 20 becomes 81920.
        e->rain = Rain_Create(Game_GetCurrentWorld(), Precache_FindTexture(name), kind,
                              double(e->tracelineStart) * RAINEFFECT_UNITS_PER_METRE,
                              double(e->tracelineEnd) * RAINEFFECT_UNITS_PER_METRE);
        Rain_SetAlpha(e->rain, e->alpha);
        Rain_SetColour(e->rain, e->colour[0], e->colour[1], e->colour[2]);
        // Only the value passed on is clamped, so a density of 0 is applied as 1 while the setting
        // itself stays 0.
        Rain_SetDensity(e->rain, e->density < 1 ? 1 : (e->density > RAIN_MAX_DENSITY ? RAIN_MAX_DENSITY : e->density));
    }
    LevelExpression_Compile(&e->isActive, task);
    e->appliedKind = kind;
}

void RainEffect_OnRun(QTask* task, void*) {
    RainEffect* e = RainEffect_Of(task);
    if (e->rain == nullptr) return;
    // Without a usable expression the effect stays on.
    int32_t active = 1;
    if (e->isActive.source != nullptr && e->isActive.source[0] != '\0' && e->isActive.expanded != nullptr &&
        e->isActive.expanded[0] != '\0' && LevelExpression_IsValid(&e->isActive)) {
        // The value truncated, then its low byte.
        const double value = LevelExpression_Evaluate(&e->isActive, task);
        // The range test comes before the cast because converting a double that does not fit
        // int64_t is undefined. NaN fails both comparisons and gives 0.
        const int64_t whole = (value > -9.0e18 && value < 9.0e18) ? int64_t(value) : 0;
        // Only the low byte decides: 0.9 truncates to 0 and is off, 256 is off as well, while -1
        // gives 255 and is on.
        active = int32_t(uint8_t(whole & 0xFF));
    }
    Rain_SetOn(e->rain, active);
    // Runs on every step, also while the effect is switched off.
    Rain_Update(e->rain);
}

// Snow fades in again after a saved state was read; rain keeps its level.
void RainEffect_OnDeSerializeDone(QTask* task, void*) {
    RainEffect* e = RainEffect_Of(task);
    if (e->rain != nullptr && !e->isRain) Rain_Stop(e->rain);
}

// Hands the event and its data unchanged to the render object's own task.
void RainEffect_Forward(QTask* task, uint16_t event, void* data) {
    RainEffect* e = RainEffect_Of(task);
    if (e->rain != nullptr) Task_SendEvent(&e->rain->base.obj.task, event, data);
}
void RainEffect_OnCubeRegister(QTask* task, void* data) { RainEffect_Forward(task, DynCubeObjRegister_Event, data); }
void RainEffect_OnCubeRemove(QTask* task, void* data) { RainEffect_Forward(task, DynCubeObjRemove_Event, data); }

void RainEffect_OnDelete(QTask* task, void* data) {
    RainEffect* e = RainEffect_Of(task);
    // The effect's own resources go first, while the task is still whole; the base handler runs
    // last.
    RainEffect_DropRender(e);
    LevelExpression_Free(&e->isActive);
    TaskType_CallBaseHandler(RainEffect_Type, QTASK_EVENT_DELETE, task, data);
}

void RainEffect_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = raineffect_params; }

}  // namespace

RainEffect* RainEffect_FromTask(QTask* task) {
    if (task == nullptr || RainEffect_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, RainEffect_Type)) {
        return nullptr;
    }
    return RainEffect_Of(task);
}

void RainEffect_Register() {
    RainEffect_Type = TaskType_Create(0, int32_t(sizeof(RainEffect)), "RainEffect", QTask_GetTypeID());
    const uint16_t t = RainEffect_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, RainEffect_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, RainEffect_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, RainEffect_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), RainEffect_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), RainEffect_GetParameterListHandler);
    TaskType_SetHandler(t, Serialize_GetDeSerializeDoneEvent(), RainEffect_OnDeSerializeDone);
    // An id at or above QTASK_MAX_EVENTS is no usable event, so the event must already exist when
    // this type is registered, or it is not forwarded.
    if (DynCubeObjRegister_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, DynCubeObjRegister_Event, RainEffect_OnCubeRegister);
    }
    if (DynCubeObjRemove_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, DynCubeObjRemove_Event, RainEffect_OnCubeRemove);
    }
    TaskType_SetAllowSaveAll(t);
    const uint8_t f = RAINEFFECT_PARAM_FLAGS;
    ParamList* list = ParamList_Create(7);
    ParamList_Add(list, "Is Rain", ParamType_GetBool8(), int(offsetof(RainEffect, isRain)), f, nullptr);
    ParamList_Add(list, "Traceline start", ParamType_GetReal32(), int(offsetof(RainEffect, tracelineStart)), f, nullptr);
    ParamList_Add(list, "Traceline end", ParamType_GetReal32(), int(offsetof(RainEffect, tracelineEnd)), f, nullptr);
    ParamList_Add(list, "Rain Colour", ParamType_GetRGB(), int(offsetof(RainEffect, colour)), f, nullptr);
    ParamList_Add(list, "Rain Alpha", ParamType_GetReal32(), int(offsetof(RainEffect, alpha)), f, nullptr);
    ParamList_Add(list, "Density", ParamType_GetInt32(), int(offsetof(RainEffect, density)), f, nullptr);
    // The list reaches only the source text; a changed expression takes effect when
    // RainEffect_OnUpdate compiles it.
    ParamList_Add(list, "Is Active", ParamType_GetVarString(), int(offsetof(RainEffect, isActive.source)), f, nullptr);
    raineffect_params = list;
    // Both names must stay the same as those RainEffect_OnUpdate looks up in the precache.
    raineffect_dropTexture = Precache_AddTexture("drop.tga");
    raineffect_snowTexture = Precache_AddTexture("snow.tex");
}

void RainEffect_Unregister() {
    ParamList_Free(raineffect_params);
    raineffect_params = nullptr;
    TaskType_DeleteAndClear(&RainEffect_Type);
}
