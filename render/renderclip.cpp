// Render clipping of humans: the clip switches and the current clip rectangle.
#include "render/renderclip.h"

RenderClipMode Render_ClipMode;
RenderClipRect Render_ClipRect;
int32_t Render_NoClipFlag;
const RenderRectList* Render_OutdoorRects;

bool Render_IsClipModeOn() { return Render_ClipMode.flag != 0 || Render_ClipMode.value > 0.0f; }

// Every change of the rectangle counts, so that cached clip state notices it.
void Render_SetClipRect(const int32_t rect[4]) {
    for (int i = 0; i < 4; i++) Render_ClipRect.rect[i] = rect[i];
    Render_ClipRect.counter++;
}
