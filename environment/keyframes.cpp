// Keyframe children around a time of day, shared by the global light, the
// directional lights and the flat sky.
#include "environment/keyframes.h"

#include <cfloat>

#include "core/qtask.h"

// Scans the children once, so they need not be sorted by time.
KeyframeBracket Keyframes_Find(QTask* owner, uint16_t type, KeyframeTime timeOf, float time) {
    KeyframeBracket b{nullptr, nullptr, nullptr, 0.0f};
    for (QTask* k = Task_FindChild(owner, type); k != nullptr; k = Task_FindNextSibling(k, type)) {
        const float t = timeOf(k);
        // Returning here leaves below and above as found so far, possibly not the nearest, so
        // check exact before using them.
        if (t == time) {
            b.exact = k;
            return b;
        }
        if (t < time && (b.below == nullptr || t > timeOf(b.below))) b.below = k;
        if (t > time && (b.above == nullptr || t < timeOf(b.above))) b.above = k;
    }
    // Below is strictly earlier and above strictly later, so the divisor cannot be zero; keyframes
    // at 6 and 18 with time 9 give 3 / 12 = 0.25.
    if (b.below != nullptr && b.above != nullptr) {
        b.f = (time - timeOf(b.below)) / (timeOf(b.above) - timeOf(b.below));
    }
    return b;
}

void Keyframes_TimeRange(QTask* owner, uint16_t type, KeyframeTime timeOf, float* minimum, float* maximum) {
    *minimum = FLT_MAX;
    *maximum = -FLT_MAX;
    for (QTask* k = Task_FindChild(owner, type); k != nullptr; k = Task_FindNextSibling(k, type)) {
        const float t = timeOf(k);
        // Two separate tests, because the first keyframe must replace both start values.
        if (t < *minimum) *minimum = t;
        if (t > *maximum) *maximum = t;
    }
}
