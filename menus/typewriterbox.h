// Type-writer boxes: the built-in list of lines typed character by
// character, page after page, with a blinking cursor (the rolling credits
// screen); after the last page all lines turn white and fade out.
#pragma once

#include <cstdint>

#include "menus/menuwindow.h"

struct TextObj;

constexpr int TYPEWRITER_FONTS = 4;
constexpr int TYPEWRITER_COLOURS = 5;
// The wait of the end pause, in steps.
constexpr int32_t TYPEWRITER_END_PAUSE = 253;

struct TypeWriterLine {
    int32_t x;          // 0 centred; negative: right-aligned that far from the right edge; positive: from the left
    int32_t y;          // menu units below the box top; -1: never drawn
    int32_t colour;     // 0..4
    int32_t font;       // 0..3
    int32_t pause;      // steps held when the line becomes current; -1: the end pause
    int32_t pageStart;  // the line starts a page
    int32_t isKey;      // the text is a language key
    const char* text;
    const char* shown;  // resolved text
};

struct TypeWriterBox {
    MenuWindow window;
    int32_t symbolsRegistered;
    TypeWriterLine* lines;
    int32_t lineCount;
    int32_t current;
    int32_t pageStart;
    int32_t typed;
    int32_t wait;
    int32_t steps;
    int32_t endPause;
    TextObj* texts[TYPEWRITER_FONTS];
};

void TypeWriterBox_Register();
void TypeWriterBox_Unregister();
uint16_t TypeWriterBox_GetTypeID();

// The built-in line table.
const TypeWriterLine* TypeWriterBox_GetLines(int32_t* count);
// The colour of a line during the end pause with wait m (components on the 0..128 scale) and its alpha factor.
void TypeWriterBox_FadeColour(int32_t wait, const float in[3], float out[3], float* alphaFactor);
