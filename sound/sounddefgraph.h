// SoundDefGraph: a looping sample whose volume and pitch follow 11-point
// envelopes of owner channels, with a further channel adding to the pitch,
// at an offset in the owner's frame.
#pragma once

#include <cstdint>

#include "sound/sounddefbase.h"

constexpr int SOUNDDEF_ENVELOPE_POINTS = 11;

struct SoundDefGraph {
    SoundDefBase base;
    SoundHandle handle;
    Vec3d worldPosition;
    Vec3d position;        // offset in the owner's frame (world units)
    float volumeA;
    float volumeB;
    float pitchFactor;
    float falloffBegin;    // metres
    float falloffEnd;
    float radius;
    uint8_t isDefinition;
    int32_t volumeChannel;  // -1: none
    int32_t pitchChannel;
    int32_t pitchOffsetChannel;
    int32_t soundChannel;
    float volumeEnvelope[SOUNDDEF_ENVELOPE_POINTS];  // at channel values 0.0, 0.1, ... 1.0
    float pitchEnvelope[SOUNDDEF_ENVELOPE_POINTS];
    char name[SOUNDDEF_NAME_SIZE];
    char sampleName[SOUNDDEF_NAME_SIZE];
};

extern uint16_t SoundDefGraph_Type;
void SoundDefGraph_Register();
void SoundDefGraph_Unregister();
void SoundDefGraph_Update(SoundDefGraph* graph);
// The envelope's value at x: point 0 at or below 0, point 10 at or above 1,
// else the straight line between the two points around x.
float Sound_EnvelopeValue(const float* points, float x);
void SoundDefGraph_Create(QTask* task, void* data);
void SoundDefGraph_MicrophoneTrigger(QTask* task, void* data);
