// Animation controllers: the players of skeletal animation timelines. A
// controller, a child of its bone object, keeps a playing position and a
// cursor into the animation's event stream; moving the position walks the
// stream, takes up the keys it passes, places the animation's attachments
// and fires the triggers between the old and the new position. Interpolate
// turns the current keys into the bone rotations and the root offset for the
// position.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct AnimRecord;
struct BoneDynCubeObj;
struct BoneRecord;

enum : uint32_t {
    ANIMCONTROLLER_LOOP = 0x01,
    ANIMCONTROLLER_PLAYING = 0x02,
    ANIMCONTROLLER_ENDED = 0x04,
    ANIMCONTROLLER_SMOOTH = 0x08,
    ANIMCONTROLLER_NOANIMATION = 0x10,
    ANIMCONTROLLER_TRIGGERSOFF = 0x20,
    ANIMCONTROLLER_NOROOTMOTION = 0x40,
    ANIMCONTROLLER_ATTACHUNREGISTERED = 0x80,
};

constexpr int32_t ANIMCONTROLLER_MASK_SIZE = 256;
constexpr int32_t ANIMCONTROLLER_DEFAULT_STEP = 160;  // 4800 / 30

// Where a pose is written: the owner's fields, or a blender's private buffer.
// Controllers and blenders begin with this, so that one reads the other's
// flags, mask and pointers.
struct AnimPoseHead {
    QTask task;
    BoneDynCubeObj* owner;
    uint32_t flags;
    const uint8_t* boneMask;  // ANIMCONTROLLER_MASK_SIZE bytes, nonzero: the bone is animated
    int32_t* poseChanged;
    BoneRecord* bones;
    Vec3* rootOffset;
};

struct AnimController {
    AnimPoseHead head;
    int32_t position;  // 1/4800 s; -1 after binding
    int32_t step;      // added per Run
    AnimRecord* animation;
    const uint8_t* cursor;     // first event not passed; NULL: past the end
    const uint8_t** boneKeys;  // per bone, the current rotation key
    int32_t boneCount;         // entries of boneKeys
    const uint8_t* rootKey;
    int32_t registered;
};

// Create record: the owner and its bone tree.
struct AnimControllerCreate {
    BoneDynCubeObj* owner;
    const uint8_t* boneTree;
};

extern uint16_t AnimController_Type;
void AnimController_Register();
void AnimController_Unregister();
uint16_t AnimController_GetTypeID();

AnimController* AnimController_New(BoneDynCubeObj* owner, QTask* parent, const uint8_t* boneTree);
// Binds an animation (NULL removes it) and moves to `start`. An animation
// whose stream fails its check, or that has more bones than the controller,
// is not bound.
void AnimController_SetAnimation(AnimRecord* animation, AnimController* controller, int32_t start);
// Removes the animation: flag 0x10 set, the animation cleared, the children
// (its attachments) deleted.
void AnimController_RemoveAnimation(AnimController* controller);
// 0 without an animation, else 1.
int AnimController_SetPosition(AnimController* controller, int32_t position);
int AnimController_SetPositionFraction(AnimController* controller, float fraction);
void AnimController_SetFrequency(int32_t frequency);
void AnimController_SetSpeed(AnimController* controller, float factor);
void AnimController_SetBoneMask(AnimController* controller, const uint8_t* mask);
void AnimController_SetLoop(AnimController* controller, int on);
void AnimController_SetPlaying(AnimController* controller, int on);
void AnimController_SetSmooth(AnimController* controller, int on);
void AnimController_SetTriggersOff(AnimController* controller, int on);
void AnimController_SetNoRootMotion(AnimController* controller, int on);
void AnimController_SetAttachmentsUnregistered(AnimController* controller, int on);
uint32_t AnimController_GetFlags(const AnimController* controller);
int32_t AnimController_GetPosition(const AnimController* controller);
int32_t AnimController_GetLength(const AnimController* controller);
float AnimController_GetFraction(const AnimController* controller);
const char* AnimController_GetAnimationName(const AnimController* controller);
// Points the controller's pose at other storage (the blender's buffers).
void AnimController_SetPoseTarget(AnimController* controller, int32_t* poseChanged, BoneRecord* bones, Vec3* rootOffset);

// The base step (160 at start) and the position of the controller that
// interpolated last.
int32_t AnimController_GetBaseStep();
int32_t AnimController_GetCurrentPosition();
// The shared mask of 256 ones.
const uint8_t* AnimController_GetFullMask();
// The number of bones a bone tree holds (1 plus the sum of its counts), 0
// when the tree does not close within 256 bones.
int32_t AnimController_CountBones(const uint8_t* boneTree);
