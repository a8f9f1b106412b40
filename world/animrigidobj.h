// Animated rigid objects: a RigidDynCubeObj moved by an AnimTask. The
// channels are its position, velocities and accelerations in world and
// object axes, angular speeds and accelerations and an optional parent;
// every tick integrates them one step.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

struct AnimChannelDescription;

constexpr int ANIMRIGID_CHANNELS = 22;
constexpr int ANIMRIGID_PARENT_CHANNEL = 21;
// One unit of an angular speed channel: 1/1024 x pi/4096 radian per tick.
constexpr double ANIMRIGID_ANGLE_UNIT = 1.0 / 1024.0 * MATH_PI * (1.0 / 4096.0);

struct AnimRigidDynCubeObj {
    RigidDynCubeObj rigid;
    Vec3d startPosition;
    Matrix33 startOrientation;
    Matrix33 relativeOrientation;  // the working orientation relative to the parent
    uint8_t startCaptured;         // the start pose has been taken from the placement
};

// The keyframe state: the world position and the orientation.
struct AnimRigidKeyframe {
    Vec3d position;
    Matrix33 orientation;
};

extern uint16_t AnimRigidDynCubeObj_Type;
// Also gives RigidDynCubeObj its empty RedrawAnimData handler.
void AnimRigidDynCubeObj_Register();
void AnimRigidDynCubeObj_Unregister();
uint16_t AnimRigidDynCubeObj_GetTypeID();
// The description of a channel, or NULL for one the object does not use.
const AnimChannelDescription* AnimRigidDynCubeObj_GetChannelDescription(int32_t channel);
// Takes the start pose from the object's current placement.
void AnimRigidDynCubeObj_CaptureStart(AnimRigidDynCubeObj* object);
