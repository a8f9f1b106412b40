// Animation blenders: cross-fades of a bone object from the pose of one
// animation controller (the source) to that of another (the target) over a
// blend length. The blender is the bone object's child, the two controllers
// are its children, and it answers Interpolate in their place.
#pragma once

#include <cstdint>

#include "world/animcontroller.h"

enum : uint32_t {
    ANIMBLENDER_REMOVESOURCE = 0x01,  // a finished blend removes the source's animation
    ANIMBLENDER_ENDED = 0x04,
};

struct AnimBlender {
    AnimPoseHead head;
    int32_t boneCount;
    int32_t unused;
    AnimController* source;
    AnimController* target;
    int32_t position;  // elapsed, 1/4800 s
    int32_t length;
    int32_t step;
    int32_t registered;
};

struct AnimBlenderCreate {
    BoneDynCubeObj* owner;
    AnimController* source;
    AnimController* target;
    int32_t length;
};

extern uint16_t AnimBlender_Type;
void AnimBlender_Register();
void AnimBlender_Unregister();
uint16_t AnimBlender_GetTypeID();

// A blender under the owner that takes the two controllers as its children
// (an ended blend of length 0 to the target).
AnimBlender* AnimBlender_Create(BoneDynCubeObj* owner, AnimController* source, AnimController* target);
// Starts a cross-fade of `length` from the source to the target.
void AnimBlender_SetBlend(int32_t length, AnimController* target, AnimBlender* blender, AnimController* source);
void AnimBlender_SetRemoveSource(AnimBlender* blender, int on);
void AnimBlender_SetBoneMask(const uint8_t* mask, AnimBlender* blender);
