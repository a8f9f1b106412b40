// Flashes: a point light whose colour and radius follow a list of keys over
// the ticks, interpolated from one key to the next; the last key either
// starts the list again (duration -1) or ends the flash and its light.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct CubeWorld;
struct PointlightDynCubeObj;

struct FlashKey {
    float colour[3];
    int32_t duration;  // ticks to the next key; on the last key -1 starts again
    float radius;
};

constexpr int32_t FLASHKEY_REPEAT = -1;

struct FlashTask {
    QTask task;
    PointlightDynCubeObj* light;
    CubeWorld* owner;        // the world the light is filed in
    Vec3d position;
    const FlashKey* keys;    // not owned
    int32_t keyCount;
    int32_t keyIndex;
    int32_t ticks;           // spent in the current key
    uint8_t start;           // set: the next tick starts key keyIndex
    float colour[3];
    float colourStep[3];
    float colourSum[3];
    float radiusStep;
    float radius;
    FlashTask* self;
};

void FlashTask_Register();
void FlashTask_Unregister();
uint16_t FlashTask_GetTypeID();
// A flash at a position with its keys (at least one; the caller keeps them
// alive while the flash lives). Its light is created with key 0.
FlashTask* FlashTask_Create(CubeWorld* owner, const Vec3d* position, const FlashKey* keys, int32_t keyCount);
// The tick (the type's Run handler).
void FlashTask_Run(QTask* task, void* data);
