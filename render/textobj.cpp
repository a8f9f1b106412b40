// Text objects: creation, the setters and plain drawing.
#include "render/textobj.h"

#include "core/mem.h"
#include "script/textbuffer.h"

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
