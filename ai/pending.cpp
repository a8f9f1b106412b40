// Neutral stand-ins for the services of AI, until the AI subsystem is built.
#include "ai/pending.h"

#include "core/qtask.h"

uint16_t AIGraph_Type = QTASK_TYPE_UNDEFINED;
uint16_t AIDetection_LineOfSight_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIDetection_GetDetectionInfo_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIDetection_eGetAIDetectionEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAI_Type = QTASK_TYPE_UNDEFINED;

QTaskList* AIDetection_TaskList;

void AIGraph_Register() {
    AIGraph_Type = TaskType_Create(0, sizeof(QTask), "AIGraph", QTask_GetTypeID());
}

void AIDetection_Init() {
    AIDetection_LineOfSight_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIDetection_LineOfSight");
    AIDetection_GetDetectionInfo_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIDetection_GetDetectionInfo");
    AIDetection_eGetAIDetectionEvent_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "AIDetection_eGetAIDetectionEvent");
}

void AISquad_Register() {
    AISquad_Type = TaskType_Create(0, sizeof(QTask), "AISquad", QTask_GetTypeID());
}

void HumanAI_Register() {
    HumanAI_Type = TaskType_Create(0, sizeof(QTask), "HumanAI", QTask_GetTypeID());
}

void AIGraph_Unregister() {
    TaskType_Delete(AIGraph_Type);
    AIGraph_Type = QTASK_TYPE_UNDEFINED;
}

void AISquad_Unregister() {
    TaskType_Delete(AISquad_Type);
    AISquad_Type = QTASK_TYPE_UNDEFINED;
}

void HumanAI_Unregister() {
    TaskType_Delete(HumanAI_Type);
    HumanAI_Type = QTASK_TYPE_UNDEFINED;
}

