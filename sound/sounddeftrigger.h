// SoundDefTriggerOnce: plays its sample each time the owner's trigger
// channel becomes true, for at least MinPlayLength seconds (or, without a
// minimum, until the sample has played), at an offset in the owner's frame.
#pragma once

#include <cstdint>

#include "sound/sounddefbase.h"

struct SoundDefTriggerOnce {
    SoundDefBase base;
    SoundHandle handle;
    Vec3d worldPosition;   // computed at every update
    Vec3d position;        // offset in the owner's frame (world units)
    float volumeA;
    float volumeB;
    float pitchFactor;
    float falloffBegin;    // metres
    float falloffEnd;
    float radius;
    int32_t triggerChannel;  // -1: none
    int32_t volumeChannel;
    int32_t pitchChannel;
    int32_t soundChannel;
    uint8_t looped;
    uint8_t reversed;      // trigger on a zero value instead of a non-zero one
    uint8_t isDefinition;
    char name[SOUNDDEF_NAME_SIZE];
    char sampleName[SOUNDDEF_NAME_SIZE];
    uint8_t active;
    float elapsed;         // seconds since the last trigger
    int32_t elapsedSteps;  // the same in steps
    float minPlayLength;   // seconds; -1: none
};

extern uint16_t SoundDefTriggerOnce_Type;
void SoundDefTriggerOnce_Register();
void SoundDefTriggerOnce_Unregister();
void SoundDefTriggerOnce_Update(SoundDefTriggerOnce* sound);
// Whether a trigger channel's value triggers: a truncated value with a
// non-zero lowest byte, or with Reversed exactly 0.
bool SoundDefTriggerOnce_IsTrigger(float value, bool reversed);
void SoundDefTriggerOnce_Create(QTask* task, void* data);
void SoundDefTriggerOnce_MicrophoneTrigger(QTask* task, void* data);
