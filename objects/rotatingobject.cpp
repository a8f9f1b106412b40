#include "objects/rotatingobject.h"

#include "objects/pending.h"

uint16_t RotatingObject_Type = QTASK_TYPE_UNDEFINED;

void RotatingObject_Register() {
    RotatingObject_Type = TaskType_Create(0, int32_t(sizeof(RotatingObject)), "RotatingObject", RigidDynCubeObj_Type);
}

void RotatingObject_Unregister() { TaskType_DeleteAndClear(&RotatingObject_Type); }

RotatingObject* RotatingObject_FromTask(QTask*) { return nullptr; }
float RotatingObject_GetSoundChannel(QTask*) { return 0.0f; }
