// 2D drawing primitives: each builds its strip and registers it once.
#include "render/draw2d.h"

#include <cmath>

#include "render/qvertex.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "script/textbuffer.h"

// Turns rectangles, sprites, lines, arcs and tile maps into short vertex arrays and hands each one
// on as a strip. The shorter variants fill in alpha or depth and end in one full routine per
// shape, which sets the current texture and palette, builds the vertices and registers them. That
// texture and palette are shared global state, not part of the strip built here, so they have to
// be set before registering. Four-corner shapes from rectangles and sprites list their corners as
// top left, top right, bottom left, bottom right.
constexpr float DRAW2D_COLOUR_SCALE = 0.0078125f;  // 1 / 128

// Colours come in on a scale where 128 is full: 64 becomes 0.5, 128 becomes 1.0 and 255 about
// 1.99, with no clamping. Alpha is passed through unscaled, so callers give it as 1.0 for the
// default and not as 128.
static QVertex Draw2D_Vertex(float x, float y, float depth, float u, float v, float alpha, float red, float green,
                             float blue) {
    return QVertex{x, y, depth, u, v, alpha, red * DRAW2D_COLOUR_SCALE, green * DRAW2D_COLOUR_SCALE,
                   blue * DRAW2D_COLOUR_SCALE};
}

// The strip and the vertex arrays passed in live on the stack, so the pointers in them are good
// only until the drawing routine returns.
static void Draw2D_Register(int32_t kind, QVertex* vertices, int32_t count, uint32_t flags, int32_t queue) {
    QVertexStrip strip{kind, flags, queue, count, vertices};
    QVertex_RegisterStrip(&strip);
}

static void Draw2D_Untextured() {
    QVertex_CurrentTexture = nullptr;
    QVertex_CurrentPalette = nullptr;
}

// The frame, or NULL for a frame number the sprite does not have.
static const SpriteFrame* Draw2D_Frame(const Sprite* sprite, int32_t frame) {
    // The sprite is tested before its fields are read. On a rejected frame the current texture and
    // palette stay as they were, so callers must return without registering.
    if (sprite == nullptr || sprite->frames == nullptr || frame < 0 || frame >= sprite->frameCount) {
        return nullptr;
    }
    const SpriteFrame* f = &sprite->frames[frame];
    // Finding a frame also selects its texture and the sprite's palette, which is why the sprite
    // routines set no texture themselves.
    QVertex_CurrentTexture = f->texture;
    QVertex_CurrentPalette = sprite->palette;
    return f;
}

void Draw2D_RectAlphaDepth(float x, float y, float width, float height, float red, float green, float blue,
                           float alpha, float depth, uint32_t flags, int32_t queue) {
    // Two vertices describe the whole rectangle by its opposite corners; x 10 with width 20 spans
    // 10 to 30.
    QVertex v[2] = {Draw2D_Vertex(x, y, depth, 0.0f, 0.0f, alpha, red, green, blue),
                    Draw2D_Vertex(x + width, y + height, depth, 1.0f, 1.0f, alpha, red, green, blue)};
    Draw2D_Untextured();
    Draw2D_Register(QVERTEX_STRIP_QUADS, v, 2, flags, queue);
}

void Draw2D_Rect(float x, float y, float width, float height, float red, float green, float blue, uint32_t flags,
                 int32_t queue) {
    Draw2D_RectAlphaDepth(x, y, width, height, red, green, blue, 1.0f, 1.0f, flags, queue);
}

// Takes the same number of arguments as Draw2D_RectAlpha, but the depth comes last while alpha
// there precedes the flags. The types convert silently, so exchanging the two calls compiles with
// flags, queue and depth misplaced.
void Draw2D_RectDepth(float x, float y, float width, float height, float red, float green, float blue, uint32_t flags,
                      int32_t queue, float depth) {
    Draw2D_RectAlphaDepth(x, y, width, height, red, green, blue, 1.0f, depth, flags, queue);
}

void Draw2D_RectAlpha(float x, float y, float width, float height, float red, float green, float blue, float alpha,
                      uint32_t flags, int32_t queue) {
    Draw2D_RectAlphaDepth(x, y, width, height, red, green, blue, alpha, 1.0f, flags, queue);
}

// Entry i of colours and alphas belongs to corner i in the order of the table below, so entry 1 is
// the top right and entry 2 the bottom left.
void Draw2D_GradientRect(float x, float y, float width, float height, const float colours[4][3], const float alphas[4],
                         float depth, uint32_t flags, int32_t queue) {
    const float corners[4][4] = {{x, y, 0.0f, 0.0f},
                                 {x + width, y, 1.0f, 0.0f},
                                 {x, y + height, 0.0f, 1.0f},
                                 {x + width, y + height, 1.0f, 1.0f}};
    QVertex v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = Draw2D_Vertex(corners[i][0], corners[i][1], depth, corners[i][2], corners[i][3], alphas[i],
                             colours[i][0], colours[i][1], colours[i][2]);
    }
    Draw2D_Untextured();
    Draw2D_Register(QVERTEX_STRIP_QUADS, v, 4, flags, queue);
}

void Draw2D_SpriteAlphaDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green,
                             float blue, float alpha, float depth, uint32_t flags, int32_t queue) {
    const SpriteFrame* f = Draw2D_Frame(sprite, frame);
    if (f == nullptr) {
        return;
    }
    // The frame's offsets shift the quad from the given position: x 100 with an offset of -8 and a
    // width of 16 covers 92 to 108.
    float left = x + static_cast<float>(f->xOffset);
    float top = y + static_cast<float>(f->yOffset);
    QVertex v[2] = {Draw2D_Vertex(left, top, depth, f->u0, f->v0, alpha, red, green, blue),
                    Draw2D_Vertex(left + static_cast<float>(f->width), top + static_cast<float>(f->height), depth,
                                  f->u1, f->v1, alpha, red, green, blue)};
    Draw2D_Register(QVERTEX_STRIP_QUADS, v, 2, flags, queue);
}

void Draw2D_Sprite(const Sprite* sprite, int32_t frame, float x, float y, float red, float green, float blue,
                   uint32_t flags, int32_t queue) {
    Draw2D_SpriteAlphaDepth(sprite, frame, x, y, red, green, blue, 1.0f, 1.0f, flags, queue);
}

void Draw2D_SpriteDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green, float blue,
                        uint32_t flags, int32_t queue, float depth) {
    Draw2D_SpriteAlphaDepth(sprite, frame, x, y, red, green, blue, 1.0f, depth, flags, queue);
}

// Points and coordinates are four x, y and u, v pairs in matching order. The frame only selects
// the texture here; its own texture rectangle, offsets and size are not used.
void Draw2D_TexturedQuad(const Sprite* sprite, const float points[8], const float coordinates[8], float red,
                         float green, float blue, float alpha, float depth, int32_t frame, uint32_t flags,
                         int32_t queue) {
    if (Draw2D_Frame(sprite, frame) == nullptr) {
        return;
    }
    QVertex v[4];
    for (int i = 0; i < 4; i++) {
        v[i] = Draw2D_Vertex(points[2 * i], points[2 * i + 1], depth, coordinates[2 * i], coordinates[2 * i + 1], alpha,
                             red, green, blue);
    }
    Draw2D_Register(QVERTEX_STRIP_QUADS, v, 4, flags, queue);
}

// Stretches the whole frame over the four points, ignoring its offsets and size. The frame is
// looked up here for its texture rectangle and again in Draw2D_TexturedQuad.
void Draw2D_SpriteQuadAlphaDepth(const Sprite* sprite, const float points[8], float red, float green, float blue,
                                 float alpha, float depth, int32_t frame, uint32_t flags, int32_t queue) {
    const SpriteFrame* f = Draw2D_Frame(sprite, frame);
    if (f == nullptr) {
        return;
    }
    const float coordinates[8] = {f->u0, f->v0, f->u1, f->v0, f->u0, f->v1, f->u1, f->v1};
    Draw2D_TexturedQuad(sprite, points, coordinates, red, green, blue, alpha, depth, frame, flags, queue);
}

void Draw2D_SpriteQuad(const Sprite* sprite, const float points[8], float red, float green, float blue, int32_t frame,
                       uint32_t flags, int32_t queue) {
    Draw2D_SpriteQuadAlphaDepth(sprite, points, red, green, blue, 1.0f, 1.0f, frame, flags, queue);
}

/*
Draw2D_Line: width exactly 1 is a line on pixel centres; any other width a
quad around the segment, extended by half the width at both ends (a line of
no length is taken along +x).
*/
void Draw2D_Line(float x0, float y0, float depth0, float x1, float y1, float depth1, const float colour0[3],
                 const float colour1[3], float alpha, float width, uint32_t flags, int32_t queue) {
    Draw2D_Untextured();
    if (width == 1.0f) {
        QVertex v[2] = {Draw2D_Vertex(x0 - 0.5f, y0 - 0.5f, depth0, 0, 0, alpha, colour0[0], colour0[1], colour0[2]),
                        Draw2D_Vertex(x1 - 0.5f, y1 - 0.5f, depth1, 0, 0, alpha, colour1[0], colour1[1], colour1[2])};
        Draw2D_Register(QVERTEX_STRIP_LINE, v, 2, flags, queue);
        return;
    }
    float dx = x1 - x0;
    float dy = y1 - y0;
    float length = std::sqrt(dx * dx + dy * dy);
    // A zero length would divide by zero; with the substitute direction a point drawn at width 4
    // becomes a 4 by 4 square around it.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1.0f;
        dy = 0.0f;
    }
    // (ax, ay) runs along the line and (px, py) across it, each half the width long. From (10, 10)
    // to (20, 10) at width 4 they are (2, 0) and (0, 2), giving corners (8, 12), (8, 8), (22, 12)
    // and (22, 8).
    float half = width * 0.5f;
    float ax = half * dx, ay = half * dy;
    float px = -half * dy, py = half * dx;
    QVertex v[4] = {
        Draw2D_Vertex(x0 - ax + px, y0 - ay + py, depth0, 0, 0, alpha, colour0[0], colour0[1], colour0[2]),
        Draw2D_Vertex(x0 - ax - px, y0 - ay - py, depth0, 0, 0, alpha, colour0[0], colour0[1], colour0[2]),
        Draw2D_Vertex(x1 + ax + px, y1 + ay + py, depth1, 0, 0, alpha, colour1[0], colour1[1], colour1[2]),
        Draw2D_Vertex(x1 + ax - px, y1 + ay - py, depth1, 0, 0, alpha, colour1[0], colour1[1], colour1[2])};
    Draw2D_Register(QVERTEX_STRIP_QUADS, v, 4, flags, queue);
}

// Each point is scaled, then rotated by the angle in radians, then moved to the origin; the line
// width is not scaled. Wide segments overlap at the joints because Draw2D_Line lengthens both
// ends.
void Draw2D_PolyLine(int32_t count, const float* points, float originX, float originY, float depth, const float colour[3],
                     float alpha, float width, float angle, float scaleX, float scaleY, uint32_t flags, int32_t queue) {
    float c = std::cos(angle);
    float s = std::sin(angle);
    auto place = [&](int32_t i, float* x, float* y) {
        float px = points[2 * i] * scaleX;
        float py = points[2 * i + 1] * scaleY;
        if (angle != 0.0f) {
            // The new x is held apart because the next line still needs the old one. A quarter
            // turn takes (1, 0) to (0, 1).
            float rx = px * c - py * s;
            py = px * s + py * c;
            px = rx;
        }
        *x = px + originX;
        *y = py + originY;
    };
    // The line stays open: count points give count - 1 segments, and fewer than two draw nothing.
    // To close a shape, repeat its first point at the end.
    for (int32_t i = 0; i + 1 < count; i++) {
        float ax, ay, bx, by;
        place(i, &ax, &ay);
        place(i + 1, &bx, &by);
        Draw2D_Line(ax, ay, depth, bx, by, depth, colour, colour, alpha, width, flags, queue);
    }
}

// The step is taken once in single precision, as the callers' tables expect.
void Draw2D_ArcPoints(int32_t count, float* points, float start, float end, float radius) {
    // Guards the division by count - 1; the points are then left unwritten.
    if (count < 2) {
        return;
    }
    // Both ends are included, so 5 points from 0 to pi lie pi/4 apart. The array needs room for 2
    // * count floats, in the layout Draw2D_PolyLine reads.
    float step = (end - start) / static_cast<float>(count - 1);
    float a = start;
    for (int32_t i = 0; i < count; i++) {
        points[2 * i] = radius * std::cos(a);
        points[2 * i + 1] = radius * std::sin(a);
        a += step;
    }
}

/*
Draw2D_TileMap: the object's grid stretched over the rectangle, one sprite
quad per non-empty cell. Empty cells keep their column, so a map with holes
keeps its layout.
*/
void Draw2D_TileMap(const TextObj* object, float x, float y, float width, float height, int32_t queue) {
    const TextBuffer* buffer = object->buffer;
    // Besides a missing buffer this keeps the cell size divisions from dividing by zero.
    if (buffer == nullptr || buffer->width <= 0 || buffer->height <= 0) {
        return;
    }
    float cellWidth = width / static_cast<float>(buffer->width);
    float rowHeight = height / static_cast<float>(buffer->height);
    float rowY = y;
    for (int32_t row = 0; row < buffer->height; row++) {
        float cellX = x;
        for (int32_t column = 0; column < buffer->width; column++) {
            int32_t cell = TextBuffer_GetCell(buffer, column, row);
            // Cell values are one above the frame number: 0 is empty and 1 draws frame 0. Values
            // outside the font's frames are dropped by Draw2D_Frame.
            if (cell != 0) {
                const float points[8] = {cellX, rowY, cellX + cellWidth, rowY, cellX, rowY + rowHeight,
                                         cellX + cellWidth, rowY + rowHeight};
                Draw2D_SpriteQuadAlphaDepth(buffer->font, points, object->red, object->green, object->blue,
                                            object->alpha, object->depth, cell - 1, object->flags, queue);
            }
            cellX += cellWidth;
        }
        rowY += rowHeight;
    }
}
