// The extended quad sprite: its own corners, colours and texture
// coordinates, handed to the current render mode as one strip.
#include "render/qspriteex.h"

#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"

constexpr float QSPRITEEX_COLOUR_SCALE = 1.0f / 128.0f;

// The frame every placement measures: the sprite's first (NULL: none).
static const SpriteFrame* QSpriteEx_Frame(const QSpriteEx* sprite) {
    const Sprite& s = sprite->sprite;
    return s.frames != nullptr && s.frameCount > 0 ? &s.frames[0] : nullptr;
}

/*
QSpriteEx_Load: a zeroed record with the file's sprite loaded into it,
white in one colour set, opaque and at depth 1 (the 2D primitives' depth);
NULL when the file is missing or is no sprite.
*/
QSpriteEx* QSpriteEx_Load(const char* file) {
    // A missing file is a failed load, not the resource layer's fatal error.
    if (file == nullptr || !Resource_Exists(file)) {
        return nullptr;
    }
    QSpriteEx* sprite = static_cast<QSpriteEx*>(Mem_Alloc(alignof(QSpriteEx), sizeof(QSpriteEx)));
    std::memset(sprite, 0, sizeof(*sprite));
    if (Sprite_Load(&sprite->sprite, file) == nullptr) {
        Mem_Free(sprite);
        return nullptr;
    }
    for (QVertex& corner : sprite->corners) {
        corner.red = corner.green = corner.blue = 1.0f;
        corner.alpha = 1.0f;
        corner.depth = 1.0f;
    }
    sprite->colourSets = 1;
    return sprite;
}

void QSpriteEx_Free(QSpriteEx* sprite) {
    if (sprite == nullptr) {
        return;
    }
    Sprite_Free(&sprite->sprite);
    Mem_Free(sprite);
}

/*
QSpriteEx_SetPosition: the two-corner rectangle of the frame's size from
(x, y) less the offsets. Turned or scaled placement has no implementation:
asking for it is a fatal error rather than a silently wrong picture.
*/
void QSpriteEx_SetPosition(QSpriteEx* sprite, float x, float y) {
    if ((sprite->flags & QSPRITEEX_ROTATE_SCALE) != 0) {
        PC_FatalError("Rotation and scaling for QSpriteEx not implemented.");
        return;
    }
    const SpriteFrame* frame = QSpriteEx_Frame(sprite);
    const float width = frame != nullptr ? static_cast<float>(frame->width) : 0.0f;
    const float height = frame != nullptr ? static_cast<float>(frame->height) : 0.0f;
    sprite->corners[0].x = x - sprite->offsetX;
    sprite->corners[0].y = y - sprite->offsetY;
    sprite->corners[1].x = sprite->corners[0].x + width;
    sprite->corners[1].y = sprite->corners[0].y + height;
    sprite->flags &= ~QSPRITEEX_FOUR_CORNERS;
}

void QSpriteEx_SetCorners(QSpriteEx* sprite, const float points[8]) {
    for (int i = 0; i < 4; i++) {
        sprite->corners[i].x = points[2 * i];
        sprite->corners[i].y = points[2 * i + 1];
    }
    sprite->flags |= QSPRITEEX_FOUR_CORNERS;
}

void QSpriteEx_SetTexCoords(QSpriteEx* sprite, const float coordinates[8]) {
    for (int i = 0; i < 4; i++) {
        sprite->corners[i].u = coordinates[2 * i];
        sprite->corners[i].v = coordinates[2 * i + 1];
    }
    sprite->uvSets = 4;
}

void QSpriteEx_SetColour(QSpriteEx* sprite, float red, float green, float blue) {
    sprite->corners[0].red = red * QSPRITEEX_COLOUR_SCALE;
    sprite->corners[0].green = green * QSPRITEEX_COLOUR_SCALE;
    sprite->corners[0].blue = blue * QSPRITEEX_COLOUR_SCALE;
    sprite->colourSets = 1;
}

void QSpriteEx_SetCornerColours(QSpriteEx* sprite, const float colours[12]) {
    for (int i = 0; i < 4; i++) {
        sprite->corners[i].red = colours[3 * i] * QSPRITEEX_COLOUR_SCALE;
        sprite->corners[i].green = colours[3 * i + 1] * QSPRITEEX_COLOUR_SCALE;
        sprite->corners[i].blue = colours[3 * i + 2] * QSPRITEEX_COLOUR_SCALE;
    }
    sprite->colourSets = 4;
}

void QSpriteEx_SetDepth(QSpriteEx* sprite, float depth) {
    if (depth > 1.0f) {
        depth = 1.0f;
    }
    for (QVertex& corner : sprite->corners) {
        corner.depth = depth;
    }
    sprite->flags |= QSPRITEEX_DEPTH;
}

void QSpriteEx_SetAlignment(QSpriteEx* sprite) {
    const SpriteFrame* frame = QSpriteEx_Frame(sprite);
    if (frame == nullptr) {
        return;
    }
    if ((sprite->flags & QSPRITEEX_CENTRE_X) != 0) {
        sprite->offsetX += static_cast<float>(frame->width) * 0.5f;
    } else if ((sprite->flags & QSPRITEEX_RIGHT_X) != 0) {
        sprite->offsetX += static_cast<float>(frame->width);
    }
    if ((sprite->flags & QSPRITEEX_CENTRE_Y) != 0) {
        sprite->offsetY += static_cast<float>(frame->height) * 0.5f;
    } else if ((sprite->flags & QSPRITEEX_BOTTOM_Y) != 0) {
        sprite->offsetY += static_cast<float>(frame->height);
    }
}

void QSpriteEx_SetFlags(QSpriteEx* sprite, int32_t flags) { sprite->flags |= flags; }

void QSpriteEx_SetSortKey(QSpriteEx* sprite, int32_t key) { sprite->sortKey = key; }

/*
QSpriteEx_Draw: the corners with the frame's own texture coordinates
unless four sets were given, and corner 0's colour everywhere with one
colour set; the strip goes on the queue of the sort key, so that a
viewport's depth buckets draw the far sprites first.
*/
void QSpriteEx_Draw(QSpriteEx* sprite) {
    const SpriteFrame* frame = QSpriteEx_Frame(sprite);
    if (frame == nullptr) {
        return;
    }
    const bool four = (sprite->flags & QSPRITEEX_FOUR_CORNERS) != 0;
    const int32_t count = four ? 4 : 2;
    QVertex vertices[4];
    std::memcpy(vertices, sprite->corners, sizeof(vertices));
    if (sprite->uvSets != 4) {
        if (four) {
            const float uv[8] = {frame->u0, frame->v0, frame->u1, frame->v0, frame->u0, frame->v1, frame->u1, frame->v1};
            for (int i = 0; i < 4; i++) {
                vertices[i].u = uv[2 * i];
                vertices[i].v = uv[2 * i + 1];
            }
        } else {
            vertices[0].u = frame->u0;
            vertices[0].v = frame->v0;
            vertices[1].u = frame->u1;
            vertices[1].v = frame->v1;
        }
    }
    if (sprite->colourSets != 4) {
        for (int i = 1; i < count; i++) {
            vertices[i].red = vertices[0].red;
            vertices[i].green = vertices[0].green;
            vertices[i].blue = vertices[0].blue;
        }
    }
    QVertex_CurrentTexture = frame->texture;
    QVertex_CurrentPalette = sprite->sprite.palette;
    QVertexStrip strip{QVERTEX_STRIP_QUADS, static_cast<uint32_t>(sprite->flags), sprite->sortKey, count, vertices};
    QVertex_RegisterStrip(&strip);
}
