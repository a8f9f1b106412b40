// The scrolling text window.
#include "script/scrolltext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "script/textbuffer.h"

ScrollText* ScrollText_New(Sprite* font, int32_t width, int32_t height) {
    ScrollText* text = new (std::nothrow) ScrollText{};
    if (text == nullptr) {
        return nullptr;
    }
    text->width = width;
    text->height = height;
    if (font != nullptr && width > 0 && height > 0) {
        text->buffer = TextBuffer_New(width, height, font);
    }
    return text;
}

void ScrollText_Delete(ScrollText* text) {
    if (text == nullptr) {
        return;
    }
    if (text->buffer != nullptr) {
        TextBuffer_Delete(text->buffer);
    }
    delete text;
}

void ScrollText_Clear(ScrollText* text) {
    if (text->buffer != nullptr) {
        TextBuffer_Clear(text->buffer);
    }
    text->column = 0;
    text->row = 0;
}

/*
ScrollText_Advance: the cursor moves n cells on, wrapping at the width; a row
past the buffer's last stays on the last row and scrolls the buffer up.
*/
void ScrollText_Advance(ScrollText* text, int32_t n) {
    int32_t rows = text->buffer != nullptr ? text->buffer->height : text->height;
    for (int32_t i = 0; i < n; i++) {
        text->column++;
        if (text->column < text->width) {
            continue;
        }
        text->column = 0;
        text->row++;
        if (text->row >= rows) {
            text->row = rows > 0 ? rows - 1 : 0;
            if (text->buffer != nullptr) {
                TextBuffer_ScrollUp(text->buffer, 1);
            }
        }
    }
}

/*
ScrollText_Write: the text (up to 511 characters) is cut at line feeds; each
part goes into the cells from the cursor on. A part ended by a line feed puts
the cursor at the start of the next row (scrolling at the bottom); the last
part moves the cursor on by its length. A part wider than the row runs on
into the rows below; one running past the buffer's last cell is cut there.
*/
void ScrollText_Write(ScrollText* text, const char* string) {
    char part[512];
    size_t length = strnlen(string, sizeof(part) - 1);
    size_t start = 0;
    while (start <= length) {
        size_t end = start;
        while (end < length && string[end] != '\n') {
            end++;
        }
        std::memcpy(part, string + start, end - start);
        part[end - start] = 0;
        if (text->buffer != nullptr && end > start) {
            TextBuffer_WriteText(part, text->column, text->buffer, text->row);
        }
        int32_t count = static_cast<int32_t>(end - start);
        ScrollText_Advance(text, count);
        if (end >= length) {
            break;
        }
        // A line feed: the cursor goes to the start of the row after the
        // one the part ended on (a part that wrapped continues below).
        if (count == 0 || text->column != 0) {
            ScrollText_Advance(text, text->width - text->column);
        }
        start = end + 1;
    }
}

void ScrollText_Printf(ScrollText* text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    ScrollText_Write(text, line);
}

void ScrollText_SetCursor(ScrollText* text, int32_t column, int32_t row) {
    text->column = column;
    text->row = row;
}

void ScrollText_SetPosition(ScrollText* text, int32_t x, int32_t y) {
    text->x = x;
    text->y = y;
}

void ScrollText_SetVisible(ScrollText* text, int32_t visible) { text->visible = visible; }

void ScrollText_SetQueue(ScrollText* text, int32_t queue) { text->queue = queue; }
