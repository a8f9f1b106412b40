// Neutral stand-ins for the services of sound, until the sound subsystem is built.
#include "sound/pending.h"

#include "core/qtask.h"


uint16_t SoundSysController_Type = QTASK_TYPE_UNDEFINED;
static int32_t sound_frequency[2];

void Sound_Startup() {}
void Sound_Shutdown() {}
void Sound_SetFrequency(int stepsPerSecond) {
    sound_frequency[0] = stepsPerSecond;
    sound_frequency[1] = stepsPerSecond;
}
int Sound_GetFrequency() { return sound_frequency[0]; }

void SoundSys_Register() {
    SoundSysController_Type = TaskType_Create(0, sizeof(QTask), "SoundSysController", QTask_GetTypeID());
}

void SoundSys_Unregister() {
    TaskType_DeleteAndClear(&SoundSysController_Type);
}

