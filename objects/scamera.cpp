// Security cameras: holder, lens, view cone and the control terminal (see scamera.h).
#include "objects/scamera.h"

#include "core/qtask_core.h"

uint16_t SCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraLens_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraLensViewCone_Type = QTASK_TYPE_UNDEFINED;
uint16_t SCameraControl_Type = QTASK_TYPE_UNDEFINED;

void SCamera_Register() { SCamera_Type = TaskType_Create(0, sizeof(SCamera), "SCamera", QTask_GetTypeID()); }
void SCamera_Unregister() { TaskType_DeleteAndClear(&SCamera_Type); }
void SCameraControl_Register() {
    SCameraControl_Type = TaskType_Create(0, sizeof(SCameraControl), "SCameraControl", QTask_GetTypeID());
}
void SCameraControl_Unregister() { TaskType_DeleteAndClear(&SCameraControl_Type); }
SCamera* SCamera_FromTask(QTask*) { return nullptr; }
SCameraLens* SCameraLens_FromTask(QTask*) { return nullptr; }
SCameraControl* SCameraControl_FromTask(QTask*) { return nullptr; }
QTaskList* SCamera_GetLensList() { return nullptr; }
uint32_t SCamera_GetDetectionClass() { return 0; }
void SCameraLens_ShowConeThisFrame(QTask*) {}
QTaskList* SecurityCamera_GetList() { return nullptr; }
void SCamera_SetSelected(QTask*, int) {}
int32_t SCamera_DetectionSteps(int, int) { return 0; }
double SCamera_HalfOpening(int16_t) { return 0.0; }
