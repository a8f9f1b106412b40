// Character-grid text buffers: a fixed grid of cells bound to one font. Cells
// hold glyph numbers (glyph + 1, 0 = empty), translated once when text is
// written; each row caches its pixel width so that centred and right-aligned
// drawing costs nothing more.
#pragma once

#include <cstdint>

struct Sprite;

struct TextBuffer {
    int32_t proportional;  // 0: every cell advances by the cell width
    int16_t width;         // columns
    int16_t height;        // rows
    Sprite* font;          // not owned
    int16_t* rowWidths;    // height entries, pixels
    uint8_t cells[1];      // width x height, row after row (the block holds them all)
};

// Drawing flags read here (the rest pass through to the sprite drawing).
constexpr uint32_t TEXTBUFFER_CENTRED = 0x80;
constexpr uint32_t TEXTBUFFER_RIGHT = 0x100;

TextBuffer* TextBuffer_New(int32_t width, int32_t height, Sprite* font);
void TextBuffer_Delete(TextBuffer* buffer);
void TextBuffer_SetCell(TextBuffer* buffer, int32_t code, int32_t column, int32_t row);
int32_t TextBuffer_GetCell(const TextBuffer* buffer, int32_t column, int32_t row);
void TextBuffer_WriteText(const char* text, int32_t column, TextBuffer* buffer, int32_t row);
void TextBuffer_UpdateRowWidth(TextBuffer* buffer, int32_t row);
void TextBuffer_ScrollUp(TextBuffer* buffer, int32_t n);
void TextBuffer_Clear(TextBuffer* buffer);
int32_t TextBuffer_GetWidth(const TextBuffer* buffer);
int32_t TextBuffer_GetHeight(const TextBuffer* buffer);
// Where a row's first cell is drawn for a text placed at x with these flags.
float TextBuffer_GetRowStart(const TextBuffer* buffer, int32_t row, float x, uint32_t flags);
void TextBuffer_Draw(const TextBuffer* buffer, float x, float y, float red, float green, float blue, float alpha,
                     float depth, uint32_t flags, int32_t queue);
// The tile grid of a sprite file's tile-map block (the loader has checked
// that the block's width x height cell records lie inside the file).
TextBuffer* TextBuffer_FromSpriteMap(Sprite* sprite, const uint8_t* map);
