// Sound instances: a sound being played is the pair (sample, key). One-shots
// take a fresh key and are forgotten; a continuous sound lives while its
// owner refreshes it every step. Nodes and voices come from fixed pools.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "sound/sound.h"

struct SoundSample;
struct SoundSampleData;

struct SoundParams {
    float volume;       // 0 means stop
    float pitch;        // clamped to 0.5 .. 2.0 when applied
    float pan;          // -1 left .. 1 right
    double minDistance; // metres
    double maxDistance;
    float occlusion;
    Vec3d position;     // world units
    Vec3d velocity;     // world units per step
    float playPosition; // seconds
};

struct SoundPlayNode {
    SoundPlayNode* previous;
    SoundPlayNode* next;
    SoundSampleData* sample;
    uint32_t flags;
    int32_t key;
    int32_t refresh;
    SoundSample* voice;
    SoundParams params;
};

struct SoundHandle {
    SoundSampleData* sample;  // read through SoundHandle_GetSample: the table may have freed it
    int32_t key;
    int32_t flags;
    SoundParams params;
    char name[SOUND_KEY_SIZE];  // the sample name it was opened on; empty when none fits a key
};

void SoundParams_Init(SoundParams* params);

// The node pool: one node per driver voice (none when the driver did not start,
// which also sets the sound-off flag).
void Sound_CreatePlayNodes();
void Sound_FreePlayNodes();
int Sound_GetPlayNodeCount();
SoundPlayNode* Sound_GetPlayingNodes();

void Sound_PlayOrUpdate(int32_t key, SoundSampleData* sample, uint32_t flags, SoundParams* params);
void Sound_UpdateAll();
void Sound_StopAll();
// Stops every node that plays the sample (before it is freed).
void Sound_StopSample(const SoundSampleData* sample);

void SoundHandle_Open(const char* name, SoundHandle* handle, int32_t flags);
// Points the handle at the sample registered under `name` (key and flags kept).
void SoundHandle_SetSample(SoundHandle* handle, const char* name);
// The handle's sample as the sample table holds it now (see soundinst.cpp).
SoundSampleData* SoundHandle_GetSample(SoundHandle* handle);
void SoundHandle_Play(SoundHandle* handle);
bool SoundHandle_IsPlaying(const SoundHandle* handle);
void Sound_PlaySample(const SoundParams* params, uint32_t flags, const char* name);

// Handles opened from now on get keys from 1 up again.
void Sound_ResetKeys();
void Sound_SetSoundOff(int off);
int Sound_IsSoundOff();
// Where start suppression is read (the flow's first-steps flag unless a test sets another).
using SoundSuppressionFn = int (*)();
void Sound_SetSuppressionSource(SoundSuppressionFn source);
