// Hints and fades: two small display tasks. The HintsScreen shows a level's
// tips (a heading and up to three tips, in the active profile's language)
// while the level loads; the loading screen creates, places and draws it.
// FadeOutStart and FadeOutEnd bracket the children of the main 3D view: the
// first opens a fade pass for the frame, objects drawn in between darken or
// tint it (FadeOut_AddTint), the second draws the result over the view.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/viewport.h"

struct Sprite;
struct TextObj;

// Tips a level may have ("level%dtips/tip1" .. "tip3").
constexpr int HINTS_TIP_COUNT = 3;

struct HintsScreen {
    QTask task;
    TextObj* heading;
    TextObj* tips[HINTS_TIP_COUNT];  // NULL where the tip does not exist
    Sprite* font;
    float x, y;
    int32_t width;  // the widest row of all its texts, pixels
    float height;   // pixels
};

extern uint16_t HintsScreen_Type;
void HintsScreen_Register();
void HintsScreen_Unregister();
// The shutdown list's step that deletes the type.
void HintsScreen_DeleteType();
// The tips of a level at (x, y) in the named font under the parent (which
// may be NULL); NULL when the font cannot be had or the level has no heading.
QTask* HintsScreen_New(const char* fontName, QTask* parent, float x, float y, int levelNumber);
// Moves the current hints screen's block (nothing when there is none).
void HintsScreen_SetPosition(float x, float y);
// 1 and the current hints screen's values; 0 when there is none.
int HintsScreen_GetPosition(float* x, float* y);
int HintsScreen_GetSize(float* width, float* height);
HintsScreen* HintsScreen_GetCurrent();
uint16_t HintsScreen_GetTypeID();

// A fade task: the tint, the fade level (255 no darkening, 0 darkest) and
// the viewport it draws in.
struct FadeOutTask {
    QTask task;
    int32_t red, green, blue;
    int32_t level;
    Viewport viewport;
};

extern uint16_t FadeOutStart_Type;
extern uint16_t FadeOutEnd_Type;
void FadeOut_Register();
void FadeOut_Unregister();
QTask* FadeOutStart_New(QTask* parent);
QTask* FadeOutEnd_New(QTask* parent);
// No tint, level 255 and a one-queue viewport; its release.
void FadeOut_Init(QTask* task);
void FadeOut_FreeViewport(QTask* task);
// On the open fade pass: level = level * factor / 256, tint += (r, g, b).
// Nothing while no pass is open.
void FadeOut_AddTint(int32_t r, int32_t g, int32_t b, int32_t factor);
// The pass open between a FadeOutStart draw and the FadeOutEnd draw, or NULL.
FadeOutTask* FadeOut_GetOpenPass();
// Draws a fade over the fade task's viewport: a darkening rectangle of
// colour (255 - level) / 2 and an additive one of the tint, each only when
// not zero.
void FadeOut_Draw(int32_t level, FadeOutTask* fade, int32_t r, int32_t g, int32_t b);
