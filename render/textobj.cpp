// Text objects: creation, the setters and plain drawing.
#include "render/textobj.h"

#include "core/mem.h"
#include "render/sprite.h"
#include "script/textbuffer.h"

#include <cstring>

// Builds and frees text objects, keeps their drawing values and hands them all to TextBuffer_Draw
// in one call. The setters change only the struct, so a change shows at the next draw. The grid is
// owned in one of two ways: TextObj_New makes a buffer that TextObj_Free deletes, while
// TextObj_CreateWithFont uses the table of a sprite it loads, which goes with that sprite in
// TextObj_FreeWithFont. The pairs must not be mixed, because TextObj_FreeWithFont also frees the
// font.
TextObj* TextObj_New(Sprite* font, int32_t width, int32_t height) {
    TextObj* object = static_cast<TextObj*>(Mem_Alloc(alignof(TextObj), sizeof(TextObj)));
    *object = TextObj{};
    object->buffer = TextBuffer_New(width, height, font);
    object->red = 128.0f;
    object->green = 128.0f;
    object->blue = 128.0f;
    return object;
}

void TextObj_Free(TextObj* object) {
    if (object == nullptr) {
        return;
    }
    TextBuffer_Delete(object->buffer);
    Mem_Free(object);
}

void TextObj_SetPosition(TextObj* object, float x, float y) {
    object->x = x;
    object->y = y;
}

void TextObj_SetRGB(TextObj* object, float red, float green, float blue) {
    object->red = red;
    object->green = green;
    object->blue = blue;
}

void TextObj_SetQueue(TextObj* object, int32_t queue) { object->queue = queue; }

// Bits are cleared before others are set, so a bit in both masks ends up set: flags 0x8 with clear
// 0xC and set 0x4 become 0x4.
void TextObj_SetFlags(TextObj* object, uint32_t clear, uint32_t set) { object->flags = (object->flags & ~clear) | set; }

// A depth of its own means the text takes part in the depth test.
void TextObj_SetDepth(TextObj* object, float depth) {
    object->depth = depth;
    object->flags |= TEXTOBJ_DEPTH_TEST;
}

// An alpha of its own is only seen when the vertices' alpha is used.
void TextObj_SetAlpha(TextObj* object, float alpha) {
    object->alpha = alpha;
    object->flags |= TEXTOBJ_VERTEX_ALPHA;
}

int32_t TextObj_GetHeight(const TextObj* object) { return TextBuffer_GetHeight(object->buffer); }

void TextObj_DrawPlain(const TextObj* object) {
    TextBuffer_Draw(object->buffer, object->x, object->y, object->red, object->green, object->blue, object->alpha,
                    object->depth, object->flags, object->queue);
}

void TextObj_Draw(const TextObj* object) {
    // The text flag goes into the argument only, so the object's own flags stay as they are for a
    // later TextObj_DrawPlain.
    TextBuffer_Draw(object->buffer, object->x, object->y, object->red, object->green, object->blue, object->alpha,
                    object->depth, object->flags | TEXTOBJ_TEXT, object->queue);
}

// Positions become whole pixels (truncated) so that glyphs land on texels.
TextObj* TextObj_Create(Sprite* font, float x, float y, const char* text) {
    TextObj* object = TextObj_New(font, 256, 1);
    object->x = static_cast<float>(static_cast<int32_t>(x));
    object->y = static_cast<float>(static_cast<int32_t>(y));
    object->alpha = 1.0f;
    TextObj_SetText(object, text);
    return object;
}

TextObj* TextObj_CreateWithFont(const char* name) {
    Sprite* sprite = static_cast<Sprite*>(Mem_Alloc(alignof(Sprite), sizeof(Sprite)));
    // Zeroed so that after a failed load the frames pointer tells whether there is anything for
    // Sprite_Free to release.
    std::memset(sprite, 0, sizeof(*sprite));
    if (Sprite_Load(sprite, name) == nullptr || sprite->table == nullptr) {
        if (sprite->frames != nullptr) {
            Sprite_Free(sprite);
        }
        Mem_Free(sprite);
        return nullptr;
    }
    TextObj* object = static_cast<TextObj*>(Mem_Alloc(alignof(TextObj), sizeof(TextObj)));
    *object = TextObj{};
    object->buffer = sprite->table;
    TextBuffer_UpdateRowWidth(object->buffer, 0);
    object->depth = 1.0f;
    object->alpha = 1.0f;
    object->red = object->green = object->blue = 128.0f;
    return object;
}

// The buffer is the sprite's own table: freeing the sprite deletes it.
void TextObj_FreeWithFont(TextObj* object) {
    if (object == nullptr) {
        return;
    }
    // The sprite is reachable only through the buffer, so it must be fetched before Sprite_Free
    // deletes that buffer.
    Sprite* sprite = object->buffer->font;
    Sprite_Free(sprite);
    Mem_Free(sprite);
    Mem_Free(object);
}

void TextObj_SetText(TextObj* object, const char* text) {
    TextBuffer_Clear(object->buffer);
    TextBuffer_WriteText(text, 0, object->buffer, 0);
}

// Colours are scaled without clamping, so 0.5 is stored as 64 and 1.5 as 192. TEXTOBJ_VERTEX_ALPHA
// is left alone here, unlike in TextObj_SetAlpha.
void TextObj_SetColour(TextObj* object, float alpha, float red, float green, float blue) {
    object->alpha = alpha;
    object->red = red * 128.0f;
    object->green = green * 128.0f;
    object->blue = blue * 128.0f;
}

int32_t TextObj_GetWidth(const TextObj* object) { return TextBuffer_GetWidth(object->buffer); }

void TextObj_GetRect(const TextObj* object, float* rect) {
    // Only the returned copy is truncated, towards zero: an x of 12.9 gives 12 and -3.7 gives -3,
    // while the object keeps its fraction.
    rect[0] = static_cast<float>(static_cast<int32_t>(object->x));
    rect[1] = static_cast<float>(static_cast<int32_t>(object->y));
    rect[2] = static_cast<float>(TextObj_GetWidth(object));
    rect[3] = static_cast<float>(TextObj_GetHeight(object));
}
