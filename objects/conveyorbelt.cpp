#include "objects/conveyorbelt.h"

#include "objects/pending.h"

uint16_t ConveyorBelt_Type = QTASK_TYPE_UNDEFINED;
uint16_t PushObject_Event = QTASK_EVENT_UNDEFINED;

void ConveyorBelt_Register() {
    ConveyorBelt_Type = TaskType_Create(0, int32_t(sizeof(ConveyorBelt)), "ConveyorBelt", EditRigidObj_Type);
    PushObject_Event = TaskEvent_Create(QTask_GetTypeID(), "PushObject");
}

void ConveyorBelt_Unregister() {
    TaskEvent_DeleteAndClear(&PushObject_Event);
    TaskType_DeleteAndClear(&ConveyorBelt_Type);
}

uint16_t ConveyorBelt_GetTypeID() { return ConveyorBelt_Type; }
uint16_t ConveyorBelt_GetPushObjectEvent() { return PushObject_Event; }
ConveyorBelt* ConveyorBelt_FromTask(QTask*) { return nullptr; }
void ConveyorBelt_SetSpeed(QTask*, float, float) {}
