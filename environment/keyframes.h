// Keyframed values over the time of day: the keyframe children of an owner
// (child tasks of one type with a time) around a time. Owners blend between
// the nearest keyframe below and above and take the nearest one outside them.
#pragma once

#include <cstdint>

struct QTask;

// The time of a keyframe task.
using KeyframeTime = float (*)(const QTask* keyframe);

struct KeyframeBracket {
    QTask* exact;   // a keyframe at the time itself (the first in child order), or NULL
    QTask* below;   // the nearest keyframe before the time, or NULL
    QTask* above;   // the nearest keyframe after the time, or NULL
    float f;        // with both sides: (time - below) / (above - below), else 0
};

// The owner's keyframe children of exactly `type` around the time; among
// keyframes of equal time the first in child order counts.
KeyframeBracket Keyframes_Find(QTask* owner, uint16_t type, KeyframeTime timeOf, float time);
// The lowest and highest keyframe time (FLT_MAX and -FLT_MAX without keyframes).
void Keyframes_TimeRange(QTask* owner, uint16_t type, KeyframeTime timeOf, float* minimum, float* maximum);
