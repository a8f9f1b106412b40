// Radios (see radio.h).
#include "objects/radio.h"

uint16_t Radio_Type = QTASK_TYPE_UNDEFINED;

Radio* Radio_FromTask(QTask* task) {
    if (task == nullptr || Radio_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Radio_Type)) return nullptr;
    return reinterpret_cast<Radio*>(task);
}

void Radio_Register() { Radio_Type = TaskType_Create(0, int32_t(sizeof(Radio)), "Radio", ExplodeObject_Type); }

void Radio_Unregister() { TaskType_DeleteAndClear(&Radio_Type); }
