// The level object that makes it rain or snow: the designer's settings and
// the one rain or snow render object they drive.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask_core.h"

struct Rain;

struct RainEffect {
    QTask task;
    uint8_t isRain;          // drops when set, flakes when clear
    float tracelineStart;    // metres
    float tracelineEnd;      // metres
    float colour[3];
    float alpha;
    int32_t density;         // applied clamped to 1 .. 32
    LevelExpression isActive;
    Rain* rain;              // the owned render object, or NULL
    uint8_t appliedKind;     // "Is Rain" when the render object was last set up
};

extern uint16_t RainEffect_Type;

void RainEffect_Register();
void RainEffect_Unregister();
// The effect of a task, or NULL when it is none.
RainEffect* RainEffect_FromTask(QTask* task);
