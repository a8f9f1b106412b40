// Debug lines: a line between two world points, cut at a fixed near
// distance and projected through the active transform context, or between
// two screen points, drawn as a two-vertex line strip.
#pragma once

#include <cstdint>

struct Vec3d;

// The near distance of the cut, world units (independent of the near plane).
constexpr double DRAW3D_NEAR = 409.6;
// Strip flags: opaque lines take the depth test with and without writes and
// stay out of the sorted drawing; others use their alpha without depth writes.
constexpr uint32_t DRAW3D_OPAQUE_FLAGS = 0x40060000;
constexpr uint32_t DRAW3D_ALPHA_FLAGS = 0xC0000;

// Colours are three floats on the 0..1 scale.
void Draw3D_Line(const Vec3d* a, const float* colourA, const Vec3d* b, const float* colourB, float alphaA,
                 float alphaB);
void Draw3D_Line2(const Vec3d* a, const float* colourA, const Vec3d* b, const float* colourB, float alphaA,
                  float alphaB);
// Points are x, y (screen pixels) and depth.
void Draw2D_Segment(const float* a, const float* b, const float* colour, float alpha);
