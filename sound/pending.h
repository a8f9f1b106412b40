// Services of sound that the engine core calls before the sound subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "sound/sound.h"

struct QTask;

// --- Registration -----------------------------------------------------------------

extern uint16_t SoundSysController_Type;
void SoundSys_Register();
void SoundSys_Unregister();
