// SoundManager: placed under an object in a level's object file, it keeps
// one instance of the named definition as its child and hands the
// instance's parameter requests on to the object it sits under.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "sound/sounddefbase.h"

struct SoundManager {
    QTask header;
    char soundDef[SOUNDDEF_NAME_SIZE];  // "SoundDef": the definition's name
    QTaskRef* instance;
};

extern uint16_t SoundManager_Type;
void SoundManager_Register();
void SoundManager_Unregister();
