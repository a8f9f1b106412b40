// Power generators (see generator.h).
#include "objects/generator.h"

uint16_t Generator_Type = QTASK_TYPE_UNDEFINED;

Generator* Generator_FromTask(QTask* task) {
    if (task == nullptr || Generator_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Generator_Type)) {
        return nullptr;
    }
    return reinterpret_cast<Generator*>(task);
}

void Generator_Register() {
    Generator_Type = TaskType_Create(0, int32_t(sizeof(Generator)), "Generator", ExplodeObject_Type);
}

void Generator_Unregister() { TaskType_DeleteAndClear(&Generator_Type); }
