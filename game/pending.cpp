// Neutral stand-ins for the services of game session and missions, until the game subsystem is built.
#include "game/pending.h"

#include <cstddef>

#include "core/param.h"
#include "core/qtask.h"
#include "net/spawnarea.h"
#include "core/objectfile.h"

uint16_t Network_Mission_Type = QTASK_TYPE_UNDEFINED;
uint16_t Network_Objective_Type = QTASK_TYPE_UNDEFINED;

// An objective carries its order number (the stage it stands for); a new
// objective numbers its spawn areas from 1 again.
static ParamList* game_objectiveParams;
static void NetObjective_Create(QTask* task, void*) {
    reinterpret_cast<Network_Objective*>(task)->orderNumber = 0;
    SpawnArea_ResetAreaCounters();
}
static void NetObjective_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = game_objectiveParams;
}

void Network_Mission_Register() {
    Network_Mission_Type = TaskType_Create(0, sizeof(QTask), "Network_Mission", QTask_GetTypeID());
    Network_Objective_Type =
        TaskType_Create(0, int32_t(sizeof(Network_Objective)), "Network_Objective", QTask_GetTypeID());
    // The mission and its objectives are saved with the spawn areas they hold.
    TaskType_SetAllowSaveAll(Network_Mission_Type);
    TaskType_SetAllowSaveAll(Network_Objective_Type);
    TaskType_SetHandler(Network_Objective_Type, QTASK_EVENT_CREATE, NetObjective_Create);
    TaskType_SetHandler(Network_Objective_Type, Param_GetParameterListEvent(), NetObjective_GetParameterList);
    game_objectiveParams = ParamList_Create(1);
    ParamList_Add(game_objectiveParams, "Order number for objective", ParamType_GetInt32(),
                  int(offsetof(Network_Objective, orderNumber)), 7, nullptr);
}

void Network_Mission_Unregister() {
    TaskType_DeleteAndClear(&Network_Mission_Type);
    TaskType_DeleteAndClear(&Network_Objective_Type);
    if (game_objectiveParams != nullptr) {
        ParamList_Free(game_objectiveParams);
        game_objectiveParams = nullptr;
    }
}

void NetObjective_Complete(QTask* objective, int32_t clientId, int32_t attack) {
    if (objective == nullptr || Network_Objective_Type >= QTASK_MAX_TYPES ||
        !TaskType_IsA(objective->type, Network_Objective_Type)) {
        return;
    }
    Network_Objective* o = reinterpret_cast<Network_Objective*>(objective);
    o->completedBy = clientId;
    if (attack != 0) {
        o->attackCompleted = 1;
    } else {
        o->defenceCompleted = 1;
    }
}

void NetMission_AnnounceObjective(QTask*) {}
