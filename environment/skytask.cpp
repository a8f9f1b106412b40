// The sky task: two placed values, held in the world's always-drawn list.
#include "environment/skytask.h"

#include <cstddef>

#include "core/param.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "world/cubeworld.h"

// Keeps sky settings as tasks that put themselves in the current world's always-drawn list on
// creation and leave it on deletion. SkyTask_Register must run before the first such task is made,
// since it creates the type, ties the handlers to it and describes the two values by their
// offsets. One parameter list serves every sky task and lasts until SkyTask_Unregister.
uint16_t SkyTask_Type = QTASK_TYPE_UNDEFINED;

static ParamList* skytask_params;

static SkyTask* SkyTask_Of(QTask* task) { return reinterpret_cast<SkyTask*>(task); }

static void SkyTask_Create(QTask* task, void*) {
    SkyTask* sky = SkyTask_Of(task);
    DynCubeObj_Init(&sky->link);
    sky->world = Game_GetCurrentWorld();
    sky->gammaRotation = 0.0f;
    sky->zDisplacement = 0.0f;
    // Without a current world the task stays unlinked, and the null pointer later tells the delete
    // handler that there is nothing to remove.
    if (sky->world != nullptr) {
        CubeWorld_AddAlwaysDrawn(sky->world, &sky->link);
    }
}

static void SkyTask_Delete(QTask* task, void*) {
    SkyTask* sky = SkyTask_Of(task);
    if (sky->world != nullptr) {
        CubeWorld_RemoveAlwaysDrawn(sky->world, &sky->link);
        // Cleared so that the task no longer claims a place in the list it has just left.
        sky->world = nullptr;
    }
}

static void SkyTask_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = skytask_params; }

void SkyTask_Register() {
    SkyTask_Type = TaskType_Create(0, int32_t(sizeof(SkyTask)), "SkyTask", QTask_GetTypeID());
    const uint16_t type = SkyTask_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, SkyTask_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, SkyTask_Delete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, QTask_Nothing);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), QTask_Nothing);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), SkyTask_GetParameterList);
    skytask_params = ParamList_Create(2);
    ParamList_Add(skytask_params, "Z Displacement", ParamType_GetReal32(), offsetof(SkyTask, zDisplacement), 7,
                  nullptr);
    ParamList_Add(skytask_params, "Gamma Rotation", ParamType_GetAngle(), offsetof(SkyTask, gammaRotation), 7,
                  nullptr);
}

void SkyTask_Unregister() {
    ParamList_Free(skytask_params);
    skytask_params = nullptr;
    TaskType_DeleteAndClear(&SkyTask_Type);
}

uint16_t SkyTask_GetTypeID() { return SkyTask_Type; }
