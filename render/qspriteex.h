// The extended quad sprite: a sprite with four QVertex corners of its own,
// positioned as a two-corner rectangle or as four free corners, with one or
// four colour sets and its own texture coordinates, drawn as one strip.
#pragma once

#include <cstdint>

#include "render/qvertex.h"
#include "render/sprite.h"

// Flags.
constexpr int32_t QSPRITEEX_CENTRE_X = 0x80;
constexpr int32_t QSPRITEEX_RIGHT_X = 0x100;
constexpr int32_t QSPRITEEX_CENTRE_Y = 0x400;
constexpr int32_t QSPRITEEX_BOTTOM_Y = 0x800;
constexpr int32_t QSPRITEEX_FOUR_CORNERS = 0x1000;
constexpr int32_t QSPRITEEX_ROTATE_SCALE = 0xe000;
constexpr int32_t QSPRITEEX_DEPTH = 0x40000;

struct QSpriteEx {
    Sprite sprite;
    QVertex corners[4];   // strip order: top-left, top-right, bottom-left, bottom-right
    int32_t flags;
    uint8_t colourSets;   // 1: corner 0's colour for all, 4: one per corner
    uint8_t uvSets;       // 0: the frame's own coordinates, 4: one pair per corner
    int32_t sortKey;
    float offsetX, offsetY;
};

// A new record with the sprite of the file loaded into it; NULL when it cannot be loaded.
QSpriteEx* QSpriteEx_Load(const char* file);
void QSpriteEx_Free(QSpriteEx* sprite);
// Two-corner placement from (x, y) minus the offsets; fatal with rotation or scaling flags.
void QSpriteEx_SetPosition(QSpriteEx* sprite, float x, float y);
// x, y of the four corners in strip order.
void QSpriteEx_SetCorners(QSpriteEx* sprite, const float points[8]);
// u, v of the four corners in strip order.
void QSpriteEx_SetTexCoords(QSpriteEx* sprite, const float coordinates[8]);
// One colour on the 0..128 scale.
void QSpriteEx_SetColour(QSpriteEx* sprite, float red, float green, float blue);
// Twelve values on the 0..128 scale: r, g, b of each corner in strip order.
void QSpriteEx_SetCornerColours(QSpriteEx* sprite, const float colours[12]);
void QSpriteEx_SetDepth(QSpriteEx* sprite, float depth);
// The alignment offsets the flags ask for, from the current frame's size.
void QSpriteEx_SetAlignment(QSpriteEx* sprite);
void QSpriteEx_SetFlags(QSpriteEx* sprite, int32_t flags);
// The draw queue: the depth buckets of a viewport (the highest drawn first).
void QSpriteEx_SetSortKey(QSpriteEx* sprite, int32_t key);
// One strip through the current render mode on the draw queue of the sort
// key: four corners with QSPRITEEX_FOUR_CORNERS, else a two-corner rectangle.
void QSpriteEx_Draw(QSpriteEx* sprite);
