// Neutral stand-ins for the services of sound, until the sound subsystem is built.
#include "sound/pending.h"

#include "core/qtask.h"


uint16_t SoundSysController_Type = QTASK_TYPE_UNDEFINED;

void SoundSys_Register() {
    SoundSysController_Type = TaskType_Create(0, sizeof(QTask), "SoundSysController", QTask_GetTypeID());
}

void SoundSys_Unregister() {
    TaskType_DeleteAndClear(&SoundSysController_Type);
}

