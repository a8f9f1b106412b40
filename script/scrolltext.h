// The scrolling text window: a small stand-alone text area that prints lines
// into a character grid and scrolls it up by one row when the cursor passes
// the last row. The owner draws it (TextBuffer_Draw at x, y while visible).
#pragma once

#include <cstdint>

struct Sprite;
struct TextBuffer;

struct ScrollText {
    TextBuffer* buffer;  // owned; none when created without a font
    int32_t visible;
    int32_t x;  // pixels
    int32_t y;
    int32_t width;  // cells, as created
    int32_t height;
    int32_t column;  // cursor
    int32_t row;
    int32_t queue;  // draw queue for TextBuffer_Draw, -1 draws at once
};

ScrollText* ScrollText_New(Sprite* font, int32_t width, int32_t height);
void ScrollText_Delete(ScrollText* text);
void ScrollText_Clear(ScrollText* text);
void ScrollText_Write(ScrollText* text, const char* string);
void ScrollText_Printf(ScrollText* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ScrollText_Advance(ScrollText* text, int32_t n);
void ScrollText_SetCursor(ScrollText* text, int32_t column, int32_t row);
void ScrollText_SetPosition(ScrollText* text, int32_t x, int32_t y);
void ScrollText_SetVisible(ScrollText* text, int32_t visible);
void ScrollText_SetQueue(ScrollText* text, int32_t queue);
