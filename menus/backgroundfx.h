// The background effect: three layers of faint blue lines, circles and a
// grid that turn slowly and breathe in size, drawn as line strips. A plain
// task (not a window) that menu scripts create among a screen's children.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct QVertexStrip;

struct BackgroundFX {
    QTask task;
    float t;  // steps since creation
};

void BackgroundFX_Register();
void BackgroundFX_Unregister();
void BackgroundFX_DeleteType();
uint16_t BackgroundFX_GetTypeID();
QTask* BackgroundFX_New(QTask* parent);
void BackgroundFX_Delete(QTask* task);
// Draws the three layers for time t (a frame draws t and t + 1).
void BackgroundFX_DrawLayers(float t);
// Where the effect's line strips go (NULL: the render mode's strip method);
// tests count strips through it.
using BackgroundFXStripFn = void (*)(QVertexStrip* strip);
void BackgroundFX_SetStripHook(BackgroundFXStripFn hook);
