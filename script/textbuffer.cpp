// Character-grid text buffers: creation, raw cells, row widths and the
// tile grids of sprite files.
#include "script/textbuffer.h"

#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "render/sprite.h"

TextBuffer* TextBuffer_New(int32_t width, int32_t height, Sprite* font) {
    size_t cells = static_cast<size_t>(width > 0 ? width : 0) * static_cast<size_t>(height > 0 ? height : 0);
    TextBuffer* buffer = static_cast<TextBuffer*>(Mem_Alloc(8, sizeof(TextBuffer) + (cells > 0 ? cells : 1)));
    std::memset(buffer, 0, sizeof(TextBuffer) + (cells > 0 ? cells : 1));
    buffer->proportional = font != nullptr && !Sprite_IsFixedWidth(font) ? 1 : 0;
    buffer->width = static_cast<int16_t>(width);
    buffer->height = static_cast<int16_t>(height);
    buffer->font = font;
    size_t rows = static_cast<size_t>(height > 0 ? height : 1);
    buffer->rowWidths = static_cast<int16_t*>(Mem_Alloc(2, rows * sizeof(int16_t)));
    std::memset(buffer->rowWidths, 0, rows * sizeof(int16_t));
    buffer->cells = reinterpret_cast<uint8_t*>(buffer + 1);
    return buffer;
}

void TextBuffer_Delete(TextBuffer* buffer) {
    if (buffer != nullptr) {
        Mem_Free(buffer->rowWidths);
        Mem_Free(buffer);
    }
}

void TextBuffer_SetCell(TextBuffer* buffer, uint8_t code, int32_t column, int32_t row) {
    buffer->cells[static_cast<size_t>(row) * buffer->width + column] = code;
}

uint8_t TextBuffer_GetCell(const TextBuffer* buffer, int32_t column, int32_t row) {
    return buffer->cells[static_cast<size_t>(row) * buffer->width + column];
}

/*
TextBuffer_UpdateRowWidth: the running advance just after the last
non-empty cell, so trailing empty cells do not count and inner ones do.
*/
void TextBuffer_UpdateRowWidth(TextBuffer* buffer, int32_t row) {
    const Sprite* font = buffer->font;
    int32_t sum = 0;
    int32_t width = 0;
    for (int32_t column = 0; column < buffer->width; column++) {
        uint8_t cell = TextBuffer_GetCell(buffer, column, row);
        if (font == nullptr) {
            continue;
        }
        if (!buffer->proportional) {
            sum += Sprite_GetDefaultWidth(font);
        } else if (cell != 0 && cell - 1 < font->frameCount) {
            sum += font->frames[cell - 1].advance;
        } else {
            sum += Sprite_GetDefaultAdvance(font);
        }
        if (cell != 0) {
            width = sum;
        }
    }
    buffer->rowWidths[row] = static_cast<int16_t>(width);
}

void TextBuffer_Clear(TextBuffer* buffer) {
    std::memset(buffer->cells, 0, static_cast<size_t>(buffer->width) * buffer->height);
    std::memset(buffer->rowWidths, 0, static_cast<size_t>(buffer->height) * sizeof(int16_t));
}

int32_t TextBuffer_GetWidth(const TextBuffer* buffer) {
    int32_t most = 0;
    for (int32_t row = 0; row < buffer->height; row++) {
        most = buffer->rowWidths[row] > most ? buffer->rowWidths[row] : most;
    }
    return most;
}

TextBuffer* TextBuffer_FromSpriteMap(Sprite* sprite, const uint8_t* map) {
    Sprite_SetFixedWidth(sprite, 1);
    int32_t columns = static_cast<int32_t>(Byte_ReadU32LE(map + 16));
    int32_t rows = static_cast<int32_t>(Byte_ReadU32LE(map + 20));
    TextBuffer* buffer = TextBuffer_New(columns, rows, sprite);
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < columns; c++) {
            TextBuffer_SetCell(buffer, map[36 + (static_cast<size_t>(r) * columns + c) * 16], c, r);
        }
        TextBuffer_UpdateRowWidth(buffer, r);
    }
    return buffer;
}
