// Character-grid text buffers: writing, row widths, scrolling and drawing.
#include "script/textbuffer.h"

#include <cstddef>
#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "render/draw2d.h"
#include "render/sprite.h"

// Offsets of the tile-map block of a sprite file.
constexpr size_t TEXTBUFFER_MAP_WIDTH = 16;
constexpr size_t TEXTBUFFER_MAP_HEIGHT = 20;
constexpr size_t TEXTBUFFER_MAP_CELLS = 36;
constexpr size_t TEXTBUFFER_MAP_CELL_SIZE = 16;

static size_t TextBuffer_CellCount(const TextBuffer* buffer) {
    return static_cast<size_t>(buffer->width) * static_cast<size_t>(buffer->height);
}

/*
TextBuffer_New: one zeroed block for the header and the cells, and a zeroed
row-width array. Sizes outside 0..32767 cannot be held by the header and
make an empty grid.
*/
TextBuffer* TextBuffer_New(int32_t width, int32_t height, Sprite* font) {
    if (width < 0 || width > INT16_MAX || height < 0 || height > INT16_MAX) {
        width = 0;
        height = 0;
    }
    size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
    size_t size = offsetof(TextBuffer, cells) + (cells > 0 ? cells : 1);
    TextBuffer* buffer = static_cast<TextBuffer*>(Mem_Alloc(alignof(TextBuffer), size));
    std::memset(buffer, 0, size);
    buffer->proportional = font != nullptr && !Sprite_IsFixedWidth(font) ? 1 : 0;
    buffer->width = static_cast<int16_t>(width);
    buffer->height = static_cast<int16_t>(height);
    buffer->font = font;
    size_t rows = static_cast<size_t>(height > 0 ? height : 1) * sizeof(int16_t);
    buffer->rowWidths = static_cast<int16_t*>(Mem_Alloc(alignof(int16_t), rows));
    std::memset(buffer->rowWidths, 0, rows);
    return buffer;
}

void TextBuffer_Delete(TextBuffer* buffer) {
    if (buffer == nullptr) {
        return;
    }
    Mem_Free(buffer->rowWidths);
    Mem_Free(buffer);
}

void TextBuffer_SetCell(TextBuffer* buffer, int32_t code, int32_t column, int32_t row) {
    buffer->cells[row * buffer->width + column] = static_cast<uint8_t>(code);
}

int32_t TextBuffer_GetCell(const TextBuffer* buffer, int32_t column, int32_t row) {
    return buffer->cells[row * buffer->width + column];
}

// The advance of one cell: the cell width on a fixed grid; on a proportional
// one the glyph's own advance, or the default advance for an empty cell or
// a value the font has no glyph for (tile maps come from files).
static int32_t TextBuffer_CellAdvance(const TextBuffer* buffer, int32_t cell) {
    const Sprite* font = buffer->font;
    if (!buffer->proportional) {
        return Sprite_GetDefaultWidth(font);
    }
    if (cell == 0 || cell > font->frameCount) {
        return Sprite_GetDefaultAdvance(font);
    }
    return font->frames[cell - 1].advance;
}

/*
TextBuffer_WriteText: one cell per character from (column, row) on, running
on into the following rows; text that would pass the last cell of the grid
is cut there. Only the starting row's width is recomputed.
*/
void TextBuffer_WriteText(const char* text, int32_t column, TextBuffer* buffer, int32_t row) {
    if (column < 0 || row < 0 || column >= buffer->width || row >= buffer->height) {
        return;
    }
    const TextBuffer* table = buffer->font != nullptr ? buffer->font->table : nullptr;
    size_t end = TextBuffer_CellCount(buffer);
    size_t at = static_cast<size_t>(row) * buffer->width + column;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0 && at < end; c++, at++) {
        // A font without a table (or a narrower one) maps nothing.
        buffer->cells[at] = table != nullptr && *c < TextBuffer_CellCount(table) ? table->cells[*c] : 0;
    }
    TextBuffer_UpdateRowWidth(buffer, row);
}

/*
TextBuffer_UpdateRowWidth: the running sum of advances just after the row's
last non-empty cell, so trailing empty cells do not count and inner ones do.
*/
void TextBuffer_UpdateRowWidth(TextBuffer* buffer, int32_t row) {
    int32_t sum = 0;
    int32_t width = 0;
    const uint8_t* cells = buffer->cells + static_cast<size_t>(row) * buffer->width;
    for (int32_t column = 0; column < buffer->width; column++) {
        sum += TextBuffer_CellAdvance(buffer, cells[column]);
        if (cells[column] != 0) {
            width = sum;
        }
    }
    buffer->rowWidths[row] = static_cast<int16_t>(width);
}

/*
TextBuffer_ScrollUp: row i takes row i + n's cells and width; the last n
rows are cleared. n of the height or more clears everything.
*/
void TextBuffer_ScrollUp(TextBuffer* buffer, int32_t n) {
    if (n <= 0) {
        return;
    }
    if (n >= buffer->height) {
        TextBuffer_Clear(buffer);
        return;
    }
    size_t rowBytes = static_cast<size_t>(buffer->width);
    size_t kept = static_cast<size_t>(buffer->height - n);
    std::memmove(buffer->cells, buffer->cells + n * rowBytes, kept * rowBytes);
    std::memset(buffer->cells + kept * rowBytes, 0, static_cast<size_t>(n) * rowBytes);
    std::memmove(buffer->rowWidths, buffer->rowWidths + n, kept * sizeof(int16_t));
    std::memset(buffer->rowWidths + kept, 0, static_cast<size_t>(n) * sizeof(int16_t));
}

void TextBuffer_Clear(TextBuffer* buffer) {
    std::memset(buffer->cells, 0, TextBuffer_CellCount(buffer));
    std::memset(buffer->rowWidths, 0, static_cast<size_t>(buffer->height) * sizeof(int16_t));
}

int32_t TextBuffer_GetWidth(const TextBuffer* buffer) {
    int32_t widest = 0;
    for (int32_t row = 0; row < buffer->height; row++) {
        if (buffer->rowWidths[row] > widest) {
            widest = buffer->rowWidths[row];
        }
    }
    return widest;
}

int32_t TextBuffer_GetHeight(const TextBuffer* buffer) {
    return Sprite_GetDefaultHeight(buffer->font) * buffer->height;
}

/*
TextBuffer_GetRowStart: centred rows start half their width left of x (the
half rounded toward zero), right-aligned rows their whole width; centring
wins when both flags are set.
*/
float TextBuffer_GetRowStart(const TextBuffer* buffer, int32_t row, float x, uint32_t flags) {
    int32_t width = buffer->rowWidths[row];
    if (flags & TEXTBUFFER_CENTRED) {
        return x - static_cast<float>(width / 2);
    }
    if (flags & TEXTBUFFER_RIGHT) {
        return x - static_cast<float>(width);
    }
    return x;
}

/*
TextBuffer_Draw: every non-empty cell as its glyph, rows one line height
apart, each row placed by its cached width; colour, alpha, depth, flags and
queue go to the sprite drawing unchanged.
*/
void TextBuffer_Draw(const TextBuffer* buffer, float x, float y, float red, float green, float blue, float alpha,
                     float depth, uint32_t flags, int32_t queue) {
    const Sprite* font = buffer->font;
    float lineHeight = static_cast<float>(Sprite_GetDefaultHeight(font));
    float rowY = y;
    for (int32_t row = 0; row < buffer->height; row++) {
        float cellX = TextBuffer_GetRowStart(buffer, row, x, flags);
        const uint8_t* cells = buffer->cells + static_cast<size_t>(row) * buffer->width;
        for (int32_t column = 0; column < buffer->width; column++) {
            int32_t cell = cells[column];
            // A value past the font's frames (a tile map from a file) has no glyph to draw.
            if (cell != 0 && cell <= font->frameCount) {
                Draw2D_SpriteAlphaDepth(font, cell - 1, cellX, rowY, red, green, blue, alpha, depth, flags, queue);
            }
            cellX += static_cast<float>(TextBuffer_CellAdvance(buffer, cell));
        }
        rowY += lineHeight;
    }
}

/*
TextBuffer_FromSpriteMap: the sprite becomes fixed-width and its table the
map's grid; cell (column c, row r) takes the first byte of cell record
r x width + c.
*/
TextBuffer* TextBuffer_FromSpriteMap(Sprite* sprite, const uint8_t* map) {
    Sprite_SetFixedWidth(sprite, 1);
    int32_t width = static_cast<int32_t>(Byte_ReadU32LE(map + TEXTBUFFER_MAP_WIDTH));
    int32_t height = static_cast<int32_t>(Byte_ReadU32LE(map + TEXTBUFFER_MAP_HEIGHT));
    TextBuffer* buffer = TextBuffer_New(width, height, sprite);
    size_t count = TextBuffer_CellCount(buffer);
    for (size_t i = 0; i < count; i++) {
        buffer->cells[i] = map[TEXTBUFFER_MAP_CELLS + i * TEXTBUFFER_MAP_CELL_SIZE];
    }
    sprite->table = buffer;
    return buffer;
}
