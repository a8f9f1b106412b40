// Neutral stand-ins for the services of humans and the player, until the humans subsystem is built.
#include "humans/pending.h"

#include "core/qtask.h"

uint16_t HumanCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanView_Type = QTASK_TYPE_UNDEFINED;
uint16_t Human_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerConfig_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayer_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerInput_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanSoldier_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAIConfig_Type = QTASK_TYPE_UNDEFINED;

void HumanAIConfig_LoadSettings() {}

void HumanCamera_Register() {
    HumanCamera_Type = TaskType_Create(0, sizeof(QTask), "HumanCamera", QTask_GetTypeID());
}

void HumanView_Register() {
    HumanView_Type = TaskType_Create(0, sizeof(QTask), "HumanView", QTask_GetTypeID());
}

void Human_Register() {
    Human_Type = TaskType_Create(0, sizeof(QTask), "Human", QTask_GetTypeID());
}

void HumanPlayerConfig_Register() {
    HumanPlayerConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerConfig", QTask_GetTypeID());
}

void HumanPlayer_Register() {
    HumanPlayer_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayer", QTask_GetTypeID());
}

void HumanPlayerInput_Register() {
    HumanPlayerInput_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerInput", QTask_GetTypeID());
}

void HumanSoldier_Register() {
    HumanSoldier_Type = TaskType_Create(0, sizeof(QTask), "HumanSoldier", QTask_GetTypeID());
}

void HumanAIConfig_Register() {
    HumanAIConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanAIConfig", QTask_GetTypeID());
}

void HumanAIConfig_Unregister() {
    TaskType_Delete(HumanAIConfig_Type);
    HumanAIConfig_Type = QTASK_TYPE_UNDEFINED;
}

void HumanCamera_Unregister() {
    TaskType_Delete(HumanCamera_Type);
    HumanCamera_Type = QTASK_TYPE_UNDEFINED;
}

void HumanPlayerConfig_Unregister() {
    TaskType_Delete(HumanPlayerConfig_Type);
    HumanPlayerConfig_Type = QTASK_TYPE_UNDEFINED;
}

void HumanPlayerInput_Unregister() {
    TaskType_Delete(HumanPlayerInput_Type);
    HumanPlayerInput_Type = QTASK_TYPE_UNDEFINED;
}

void HumanPlayer_Unregister() {
    TaskType_Delete(HumanPlayer_Type);
    HumanPlayer_Type = QTASK_TYPE_UNDEFINED;
}

void HumanSoldier_Unregister() {
    TaskType_Delete(HumanSoldier_Type);
    HumanSoldier_Type = QTASK_TYPE_UNDEFINED;
}

void HumanView_Unregister() {
    TaskType_Delete(HumanView_Type);
    HumanView_Type = QTASK_TYPE_UNDEFINED;
}

void Human_Unregister() {
    TaskType_Delete(Human_Type);
    Human_Type = QTASK_TYPE_UNDEFINED;
}

