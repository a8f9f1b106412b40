// The text scroller: the last few of up to ten short coloured lines at a
// fixed place on screen. Each line fades in, stays for a number of steps and
// fades out; long texts are wrapped into several lines. While the player
// holds the scores key every one of the ten slots shows.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct Sprite;
struct TextObj;

constexpr int TEXTSCROLLER_LINES = 10;
// Texts longer than this are not shown at all.
constexpr int TEXTSCROLLER_TEXT_MAX = 1024;
// A line closes with the first word that brings its count (word lengths plus
// one blank each) to this.
constexpr int TEXTSCROLLER_WRAP = 70;
// The longest line a wrapped text gives, and the longest a slot keeps.
constexpr int TEXTSCROLLER_LINE_MAX = 254;
constexpr int TEXTSCROLLER_SLOT_MAX = 255;
// The colour codes 0..7 (see TextScroller_GetColour).
constexpr int32_t TEXTSCROLLER_COLOURS = 8;
// The logical button of the scores key in the local input port's bits word.
constexpr uint32_t TEXTSCROLLER_SCORES_BIT = 0x10000;

struct TextScrollerLine {
    TextObj* text;    // NULL when the scroller's font is missing (nothing is drawn)
    int32_t expiry;   // the root step count at which the line ends
    int32_t active;   // 0 / 1
    char shown[TEXTSCROLLER_SLOT_MAX + 1];  // the slot's line as given to its text object
};

struct TextScroller {
    QTask header;
    TextScrollerLine lines[TEXTSCROLLER_LINES];
    float x, y;          // the first slot's place in pixels
    int32_t ring;        // the slot the next line takes (also the oldest)
    int32_t lifetime;    // steps a line stays
    int32_t visible;     // lines shown without the scores key, 1..10
};

struct TextScrollerCreateData {
    float x, y;
    int32_t lifetime;
    int32_t visibleLines;
    Sprite* font;
};

extern uint16_t TextScroller_Type;
void TextScroller_Register();
void TextScroller_Unregister();
// The shutdown list's step: the type goes.
void TextScroller_DeleteType();

// A scroller under the parent (NULL when the type is not registered).
QTask* TextScroller_New(QTask* parent, const TextScrollerCreateData* data);
// Wraps the text into lines and adds each one in the colour of the code.
// A text over 1024 characters is skipped with a line in the network log; a
// colour code outside 0..7 is fatal.
void TextScroller_Add(const char* text, QTask* scroller, int32_t colourCode);
// One line into the next slot (cut to 255 characters); nothing while a
// multiplayer level loads.
void TextScroller_AddLine(TextScroller* scroller, const char* line, int32_t colourCode);
// The colour of a code on the 0..128 scale; fatal for an unknown code.
void TextScroller_GetColour(int32_t colourCode, float* red, float* green, float* blue);
// The alpha of a slot's line at the current step.
float TextScroller_GetLineAlpha(const TextScroller* scroller, int32_t slot);
// The step count the lines' lifetimes are counted in: the root flow's, the
// game's step counter while there is no root (tools and tests).
int32_t TextScroller_GetStep();
