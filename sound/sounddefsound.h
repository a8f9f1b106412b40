// SoundDefSound: the ordinary sound, one sample played in 3D at its owner's
// position with a volume, a falloff range, optional channels of the owner
// and looping or not. The same type is the definition a script makes with
// DefineSound and the instance that plays it under an owner.
#pragma once

#include <cstdint>

#include "sound/sounddefbase.h"
#include "world/tagitem.h"

struct SoundDefSound {
    SoundDefBase base;
    SoundHandle handle;
    Vec3d movement;            // world units moved since the last step
    Vec3d position;            // current position (world units)
    Vec3d definitionPosition;  // the script's position, written back
    int32_t volumeChannel;     // -1: none
    int32_t pitchChannel;
    int32_t soundChannel;
    float volumeA;             // the script's Volume
    float volumeB;
    float pitchFactor;
    float falloffBegin;        // metres
    float falloffEnd;
    float radius;              // metres: the current maximum distance
    uint8_t looped;
    uint8_t isDefinition;
    char name[SOUNDDEF_NAME_SIZE];
    char sampleName[SOUNDDEF_NAME_SIZE];
    float elapsed;             // seconds since the instance started
    int32_t elapsedSteps;      // the same in steps
    float minPlayLength;       // kept and written back, not used by this type
    AttachAnswer attachment;
    QTaskRef* sector;          // the room (a Sector task) the sound is in; NULL outside every room
};

extern uint16_t SoundDefSound_Type;
void SoundDefSound_Register();
void SoundDefSound_Unregister();
// The sample name of a SoundDefSound task, or NULL for a task of another type.
const char* SoundDefSound_GetSampleName(QTask* task);
// The room a SoundDefSound task was placed in (NULL: none, gone, or a task of another type).
QTask* SoundDefSound_GetSector(QTask* task);
// The update of a step: the owner's channels into the handle's parameters.
void SoundDefSound_Update(SoundDefSound* sound);
// The handlers the editor variant calls.
void SoundDefSound_Create(QTask* task, void* data);
void SoundDefSound_MicrophoneTrigger(QTask* task, void* data);
