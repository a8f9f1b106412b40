// Humans: registration of the Human type and its HumanShadow companion.
#include "humans/human.h"

#include "humans/pending.h"
#include "render/shadowvolume.h"

uint16_t HumanShadow_Type = QTASK_TYPE_UNDEFINED;

void Human_Register() {
    Human_Type = TaskType_Create(0, int32_t(sizeof(Human)), "Human", BoneDynCubeObj_GetTypeID());
    HumanShadow_Type = TaskType_Create(0, int32_t(sizeof(QTask)), "HumanShadow", ShadowVolume_GetTypeID());
}

void Human_Unregister() {
    TaskType_DeleteAndClear(&HumanShadow_Type);
    TaskType_DeleteAndClear(&Human_Type);
}

uint16_t Human_GetTypeID() { return Human_Type; }
uint16_t HumanShadow_GetTypeID() { return HumanShadow_Type; }
