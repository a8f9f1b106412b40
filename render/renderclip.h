// Render clipping of humans: the switches and the clip rectangle with which
// bodies are drawn through the screen rectangles they are seen through
// (portal openings of their room, or the outdoor view rectangles), so that
// a body behind a wall does not show past the opening's edges.
#pragma once

#include <cstdint>

// The clip mode: drawing through rectangles is on while the flag is set or
// the value (set from the difficulty settings) is above 0.
struct RenderClipMode {
    int32_t flag;
    float value;
};
extern RenderClipMode Render_ClipMode;
bool Render_IsClipModeOn();

// The renderer's current clip rectangle (screen units: x0, y0, x1, y1) and
// its change counter, which grows by one at every change.
struct RenderClipRect {
    int32_t rect[4];
    int32_t counter;
};
extern RenderClipRect Render_ClipRect;
void Render_SetClipRect(const int32_t rect[4]);

// Set while a sight overlay, the binoculars or the thermal viewer is shown:
// bodies are drawn unclipped then.
extern int32_t Render_NoClipFlag;

// The current outdoor view rectangles, or NULL when there are none.
struct RenderRectList {
    int32_t count;
    const int32_t (*items)[4];
};
extern const RenderRectList* Render_OutdoorRects;
