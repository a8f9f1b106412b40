// 2D drawing: rectangles, sprites, quads, lines, arcs and tile maps, each
// built as one short strip of QVertex records and handed to the current
// render mode. Colours are on the 0..128 scale; the last argument is a draw
// queue of the current viewport (negative: at once).
#pragma once

#include <cstdint>

struct Sprite;
struct TextObj;

void Draw2D_Rect(float x, float y, float width, float height, float red, float green, float blue, uint32_t flags,
                 int32_t queue);
void Draw2D_RectDepth(float x, float y, float width, float height, float red, float green, float blue, uint32_t flags,
                      int32_t queue, float depth);
void Draw2D_RectAlpha(float x, float y, float width, float height, float red, float green, float blue, float alpha,
                      uint32_t flags, int32_t queue);
void Draw2D_RectAlphaDepth(float x, float y, float width, float height, float red, float green, float blue,
                           float alpha, float depth, uint32_t flags, int32_t queue);
// Colours and alphas per corner: top-left, top-right, bottom-left, bottom-right.
void Draw2D_GradientRect(float x, float y, float width, float height, const float colours[4][3], const float alphas[4],
                         float depth, uint32_t flags, int32_t queue);

void Draw2D_Sprite(const Sprite* sprite, int32_t frame, float x, float y, float red, float green, float blue,
                   uint32_t flags, int32_t queue);
void Draw2D_SpriteDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green, float blue,
                        uint32_t flags, int32_t queue, float depth);
void Draw2D_SpriteAlphaDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green,
                             float blue, float alpha, float depth, uint32_t flags, int32_t queue);
// Points in strip order: top-left, top-right, bottom-left, bottom-right (x, y pairs).
void Draw2D_SpriteQuad(const Sprite* sprite, const float points[8], float red, float green, float blue, int32_t frame,
                       uint32_t flags, int32_t queue);
void Draw2D_SpriteQuadAlphaDepth(const Sprite* sprite, const float points[8], float red, float green, float blue,
                                 float alpha, float depth, int32_t frame, uint32_t flags, int32_t queue);
// As a sprite quad with its own texture coordinates (u, v pairs in the same order).
void Draw2D_TexturedQuad(const Sprite* sprite, const float points[8], const float coordinates[8], float red,
                         float green, float blue, float alpha, float depth, int32_t frame, uint32_t flags,
                         int32_t queue);

void Draw2D_Line(float x0, float y0, float depth0, float x1, float y1, float depth1, const float colour0[3],
                 const float colour1[3], float alpha, float width, uint32_t flags, int32_t queue);
// Points are x, y pairs; each is scaled, rotated and moved by the origin.
void Draw2D_PolyLine(int32_t count, const float* points, float originX, float originY, float depth, const float colour[3],
                     float alpha, float width, float angle, float scaleX, float scaleY, uint32_t flags, int32_t queue);
void Draw2D_ArcPoints(int32_t count, float* points, float start, float end, float radius);
void Draw2D_TileMap(const TextObj* object, float x, float y, float width, float height, int32_t queue);
