// SoundDefGroup: several definitions under one name, instanced together;
// the group passes events on to its children and stands between them and
// the owner.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/sounddefbase.h"

struct SoundDefGroup {
    QTask header;
    uint8_t isDefinition;
    char name[SOUNDDEF_NAME_SIZE];
    Vec3d position;  // world units; set by SetSoundPosition
};

extern uint16_t SoundDefGroup_Type;
void SoundDefGroup_Register();
void SoundDefGroup_Unregister();
void SoundDefGroup_Create(QTask* task, void* data);
