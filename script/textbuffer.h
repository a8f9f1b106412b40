// Character-grid text buffers: a fixed grid of glyph cells bound to one
// font (a Sprite), with each row's pixel width kept up to date. Cells hold
// glyph numbers plus one; 0 is an empty cell.
#pragma once

#include <cstdint>

struct Sprite;

struct TextBuffer {
    int32_t proportional;  // 0: fixed-width grid
    int16_t width;         // columns
    int16_t height;        // rows
    Sprite* font;          // not owned
    int16_t* rowWidths;    // height values, owned
    uint8_t* cells;        // width x height, row after row, in the same block
};

TextBuffer* TextBuffer_New(int32_t width, int32_t height, Sprite* font);
void TextBuffer_Delete(TextBuffer* buffer);
void TextBuffer_SetCell(TextBuffer* buffer, uint8_t code, int32_t column, int32_t row);
uint8_t TextBuffer_GetCell(const TextBuffer* buffer, int32_t column, int32_t row);
void TextBuffer_UpdateRowWidth(TextBuffer* buffer, int32_t row);
void TextBuffer_Clear(TextBuffer* buffer);
int32_t TextBuffer_GetWidth(const TextBuffer* buffer);
// Makes the sprite's table from a tile-map record (columns at byte 16, rows
// at byte 20, 16-byte cells from byte 36; the first byte of each is the
// cell). The caller has checked that the record lies inside its file.
TextBuffer* TextBuffer_FromSpriteMap(Sprite* sprite, const uint8_t* map);
