// Text objects: a character grid bound to a font, with the position,
// colour, alpha, depth, flags and draw queue it is drawn with.
#pragma once

#include <cstdint>

struct Sprite;
struct TextBuffer;

struct TextObj {
    TextBuffer* buffer;
    float x, y;
    float depth;
    float alpha;
    float red, green, blue;  // 0..128
    int32_t queue;
    uint32_t flags;
};

// Flags the setters add.
constexpr uint32_t TEXTOBJ_DEPTH_TEST = 0x40000;
constexpr uint32_t TEXTOBJ_VERTEX_ALPHA = 0x80000;

// An object with a width x height grid on the font: colour 128, 128, 128,
// everything else 0.
TextObj* TextObj_New(Sprite* font, int32_t width, int32_t height);
void TextObj_Free(TextObj* object);
void TextObj_SetPosition(TextObj* object, float x, float y);
void TextObj_SetRGB(TextObj* object, float red, float green, float blue);
void TextObj_SetQueue(TextObj* object, int32_t queue);
// flags := (flags without the bits of clear) with the bits of set.
void TextObj_SetFlags(TextObj* object, uint32_t clear, uint32_t set);
void TextObj_SetDepth(TextObj* object, float depth);
void TextObj_SetAlpha(TextObj* object, float alpha);
// Rows x the font's line height.
int32_t TextObj_GetHeight(const TextObj* object);
// Draws the grid with the object's own values.
void TextObj_DrawPlain(const TextObj* object);
// The same as text, which never enters the sorted drawing.
void TextObj_Draw(const TextObj* object);

// Text flag added by TextObj_Draw.
constexpr uint32_t TEXTOBJ_TEXT = 0x40000000;

// A 256 x 1 grid on the font at whole-pixel x and y, holding the text.
TextObj* TextObj_Create(Sprite* font, float x, float y, const char* text);
// An object on the own table of a sprite loaded from the file (an image's
// 1 x 1 table, a sprite's tile grid); NULL when the file cannot be loaded.
TextObj* TextObj_CreateWithFont(const char* name);
void TextObj_FreeWithFont(TextObj* object);
// Clears the grid and writes the text from the first cell.
void TextObj_SetText(TextObj* object, const char* text);
// Alpha as given; red, green and blue from 0..1 to 0..128.
void TextObj_SetColour(TextObj* object, float alpha, float red, float green, float blue);
// The widest row.
int32_t TextObj_GetWidth(const TextObj* object);
// x and y as whole pixels, the widest row and the height, as x, y, width, height.
void TextObj_GetRect(const TextObj* object, float* rect);
