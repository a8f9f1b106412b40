// AnimSound: the animation-trigger kind that plays a sound definition where
// (or on what) an animation fires it. No task of the type is ever placed.
#pragma once

#include <cstdint>

struct QTask;

constexpr int ANIMSOUND_NAME_SIZE = 32;

// The trigger's parameter block.
struct AnimSoundParameters {
    char soundName[ANIMSOUND_NAME_SIZE];  // zero-terminated, 31 characters at most
    uint8_t attach;                       // nonzero: the sound becomes the object's child
};

extern uint16_t AnimSound_Type;
void AnimSound_Register();
void AnimSound_Unregister();
uint16_t AnimSound_GetTypeID();
