// Neutral stand-ins for the services of AI, until the AI subsystem is built.
#include "ai/pending.h"

#include <initializer_list>

#include "core/qtask.h"

uint16_t AIGraph_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIDetection_LineOfSight_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIDetection_GetDetectionInfo_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIDetection_eGetAIDetectionEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAI_Type = QTASK_TYPE_UNDEFINED;

QTaskList* AIDetection_TaskList;
uint16_t HumanAISendEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t HumanAICheckFirePath_Event = QTASK_EVENT_UNDEFINED;

// Navigation graph: the four node criteria the AI graph registers, so that
// criteria texts evaluate before the AI graph is built.
static uint32_t ai_criteria;
void AIGraph_Register() {
    AIGraph_Type = TaskType_Create(0, sizeof(QTask), "AIGraph", QTask_GetTypeID());
    for (const char* name : {"NODECRITERIA_VEHICLE", "NODECRITERIA_DOOR", "NODECRITERIA_VIEW", "NODECRITERIA_STAIR"}) {
        ai_criteria |= NodeCriteria_Register(name);
    }
}

void AIDetection_Init() {
    AIDetection_LineOfSight_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIDetection_LineOfSight");
    AIDetection_GetDetectionInfo_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIDetection_GetDetectionInfo");
    AIDetection_eGetAIDetectionEvent_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIDetection_eGetAIDetectionEvent");
    HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    HumanAICheckFirePath_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAICheckFirePath");
}

void AISquad_Register() {
    AISquad_Type = TaskType_Create(0, sizeof(QTask), "AISquad", QTask_GetTypeID());
}

void HumanAI_Register() {
    HumanAI_Type = TaskType_Create(0, sizeof(QTask), "HumanAI", QTask_GetTypeID());
}

void AIGraph_Unregister() {
    NodeCriteria_Unregister(ai_criteria);
    ai_criteria = 0;
    TaskType_DeleteAndClear(&AIGraph_Type);
}

void AISquad_Unregister() {
    TaskType_DeleteAndClear(&AISquad_Type);
}

void HumanAI_Unregister() {
    TaskType_DeleteAndClear(&HumanAI_Type);
}

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.

// Delete the AI-detection events AIDetection_LineOfSight, AIDetection_GetDetectionInfo, AIDetection_eGetAIDetectionEvent and free its task list.
void AIDetection_DeleteEventsAndTaskList() {
    TaskEvent_DeleteAndClear(&AIDetection_LineOfSight_Event);
    TaskEvent_DeleteAndClear(&AIDetection_GetDetectionInfo_Event);
    TaskEvent_DeleteAndClear(&AIDetection_eGetAIDetectionEvent_Event);
    if (HumanAISendEvent_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAISendEvent_Event);
    if (HumanAICheckFirePath_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAICheckFirePath_Event);
    QTaskList_Delete(AIDetection_TaskList);
    AIDetection_TaskList = nullptr;
}


static uint32_t ai_detectionBits;

uint32_t AIDetection_RegisterType(uint16_t) {
    for (int i = 0; i < 32; i++) {
        if ((ai_detectionBits & (1u << i)) == 0) {
            ai_detectionBits |= 1u << i;
            return 1u << i;
        }
    }
    return 0;
}

void AIDetection_ReleaseType(uint32_t bit) { ai_detectionBits &= ~bit; }

int HumanAI_IsInvulnerable(QTask*) { return 0; }

// --- What the human collision probes ask of the AI ------------------------------------
void HumanAI_SendEventToAll(AIEvent*) {}
int HumanAI_GetGraphState(QTask*, HumanAIGraphState*) { return 0; }
int HumanAI_GetExclusionFlag(QTask*) { return 0; }

// --- Navigation graph: the nearest node, as the AI graph answers it ------------------
int AIGraph_FindNearestNode(Graph* graph, GraphNodeRecord** out, const Vec3d* point, int allowVehicle) {
    const uint32_t view = NodeCriteria_Find("NODECRITERIA_VIEW");
    const uint32_t vehicle = NodeCriteria_Find("NODECRITERIA_VEHICLE");
    GraphNodeRecord* best = nullptr;
    double bestDistance = 0.0;
    for (int32_t id = 0; graph != nullptr && id < graph->capacity; id++) {
        GraphNodeRecord* node = Graph_GetNode(id, graph);
        if (node == nullptr || (uint32_t(node->criteria) & view) != 0 ||
            (!allowVehicle && (uint32_t(node->criteria) & vehicle) != 0)) {
            continue;
        }
        Vec3d p;
        Graph_GetNodeWorldPos(node, &p);
        double d = Vec3d_DistanceSquared(p, *point);
        if (best == nullptr || d < bestDistance) {
            best = node;
            bestDistance = d;
        }
    }
    *out = best;
    return best != nullptr ? 1 : 0;
}
