// Render clipping of humans: the clip switches and the current clip rectangle.
#include "render/renderclip.h"

#include "render/viewport.h"

RenderClipMode Render_ClipMode;
RenderClipRect Render_ClipRect;
int32_t Render_NoClipFlag;
const RenderRectList* Render_OutdoorRects;

bool Render_IsClipModeOn() { return Render_ClipMode.flag != 0 || Render_ClipMode.value > 0.0f; }

/*
Render_SetClipRect: the rectangle becomes the current viewport's clip
rectangle, which the view tests and the clipper read (a body seen through an
opening is culled and clipped there as rigid objects are). Every change of
the rectangle counts, so that cached clip state notices it.
*/
void Render_SetClipRect(const int32_t rect[4]) {
    for (int i = 0; i < 4; i++) Render_ClipRect.rect[i] = rect[i];
    Render_ClipRect.counter++;
    const float leftTop[2] = {float(rect[0]), float(rect[1])};
    const float rightBottom[2] = {float(rect[2]), float(rect[3])};
    Viewport_SetCorners(Viewport_GetCurrent(), leftTop, rightBottom);
}
