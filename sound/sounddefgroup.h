// SoundDefGroup: several definitions under one name, instanced together;
// the group passes events on to its children and stands between them and
// the owner.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/sounddefbase.h"

// Groups nested in one another in a sound script. Every task walk (runs,
// lookups, saving) takes one of the task system's 64 walk-stack entries per
// level, and the callers of a lookup sit deep in the level's tree already:
// a deeper group is refused at load, naming the script's file and line.
constexpr int SOUNDDEF_MAX_GROUP_DEPTH = 16;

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
