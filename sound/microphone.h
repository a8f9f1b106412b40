// SoundSysMicrophone: the listener. Every step it copies where its owner
// (or an attached camera) is into the driver's listener and then gives
// every sound instance the chance to refresh its sound.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "sound/sounddefbase.h"

struct SoundSysMicrophone {
    QTask header;
    Matrix33 orientation;     // columns right, forward, up, as world objects are oriented
    Vec3d position;           // world units
    Vec3d velocity;           // world units moved during the last step
    QTask* owner;
    QTask* sector;            // the owner's room (a Sector task), NULL outside every room
    int32_t frozen;           // set: the last position, orientation and velocity are kept
    const Matrix33* ownerOrientation;
    const Vec3d* ownerPosition;
    QTask* const* ownerSector;
    QTaskRef* camera;         // followed instead of the owner while it lives
    const Matrix33* cameraOrientation;
    const Vec3d* cameraPosition;
    // Set at creation and by a cut: the next step takes the followed position
    // with no velocity, since the jump to it is no movement.
    int32_t cut;
    int32_t followingCamera;  // what the last step followed: 1 the camera, 0 the owner
};

extern uint16_t SoundSysMicrophone_Type;
void SoundSysMicrophone_Register();
void SoundSysMicrophone_Unregister();
// A microphone under `parent` that follows the owner's position, orientation and sector.
QTask* SoundSysMicrophone_Create(QTask* parent, QTask* owner, const Vec3d* position, const Matrix33* orientation,
                                 QTask* const* sector);
// A camera cut: the view jumps rather than moves, so the next step hands the
// driver no listener velocity (the jump would otherwise sound as a Doppler shift).
void SoundSysMicrophone_Cut(QTask* microphone);
// Follows a camera object (its position and orientation) while it lives; NULL
// detaches. Changing what is followed is a cut.
void SoundSysMicrophone_AttachCamera(QTask* microphone, QTask* camera, const Vec3d* position,
                                     const Matrix33* orientation);
