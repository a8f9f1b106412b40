// The render-mode side of the 2D strips: the Direct3D mode clips a strip to
// the viewport's clip window, turns it into pretransformed device vertices
// and draws, queues or sorts it, batching records that share texture and
// flags; the OffscreenBuffer mode draws two-vertex strips as rectangles
// into its memory frame buffer.
#pragma once

#include <cstdint>

#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"

// Strip flags read by the render modes.
constexpr uint32_t STRIP_HALF_ALPHA = 0x4;
constexpr uint32_t STRIP_ADD = 0x8;
constexpr uint32_t STRIP_DARKEN = 0x10;
constexpr uint32_t STRIP_QUARTER_ALPHA = 0x20;
constexpr uint32_t STRIP_DEPTH_WRITE = 0x20000;
constexpr uint32_t STRIP_DEPTH_TEST = 0x40000;
constexpr uint32_t STRIP_VERTEX_ALPHA = 0x80000;
constexpr uint32_t STRIP_STENCIL = 0x100000;
constexpr uint32_t STRIP_WRAP = 0x400000;
constexpr uint32_t STRIP_VERTEX_ALPHA2 = 0x800000;
constexpr uint32_t STRIP_BILINEAR = 0x1000000;
constexpr uint32_t STRIP_VERTEX_ALPHA3 = 0x10000000;
constexpr uint32_t STRIP_TEXT = 0x40000000;
constexpr uint32_t STRIP_MULTIPLY = 0x80000000u;
// Flags under which the vertices' alpha reaches the device.
constexpr uint32_t STRIP_ALPHA_FLAGS =
    STRIP_HALF_ALPHA | STRIP_QUARTER_ALPHA | STRIP_VERTEX_ALPHA | STRIP_VERTEX_ALPHA2 | STRIP_VERTEX_ALPHA3;
// Flags that turn the alpha test on.
constexpr uint32_t STRIP_ALPHA_TEST_FLAGS = 0x8000003Cu;

// A pretransformed device vertex (the layout of dynamic-geometry pool 4).
struct Direct3DStripVertex {
    float x, y, z, rhw;
    uint32_t colour;  // ARGB
    float u, v;
};
constexpr int32_t DIRECT3DSTRIP_VERTEX_POOL = 4;
constexpr uint32_t DIRECT3DSTRIP_FVF = 0x144;  // XYZRHW | DIFFUSE | TEX1

struct Direct3DStripRecord {
    RenderPrimitive header;  // link, method "QVertex:DrawStrip"
    int32_t unused;
    Texture* texture;
    Palette* palette;
    uint32_t flags;
    uint8_t alpha;  // the first vertex's alpha x 255
    int32_t count;
    int32_t kind;
    Direct3DStripVertex* vertices;  // follow the record
};

// The batch key: the records of one batch share both words.
struct Direct3DStripKey {
    uint32_t flags;
    Texture* texture;
};

struct OffscreenStripRecord {
    RenderPrimitive header;
    int32_t unused;
    Texture texture;  // a copy, when hasTexture
    Palette palette;  // a copy, when hasPalette
    uint32_t flags;
    int16_t hasPalette;
    int16_t hasTexture;
    float u0, v0;
    float x, y;
    float alpha;
    float red, green, blue;
    float u1, v1;
    float x1, y1;  // the second vertex: the opposite corner of a fill
};

int Direct3DStrip_Register(void* strip);
int Direct3DStrip_Draw(void* record);
void Direct3DStrip_StageStates(void* key);
void Direct3DStrip_BlendStates(void* key);
void Direct3DStrip_RenderStates(void* key);
int OffscreenStrip_Register(void* strip);
int OffscreenStrip_Draw(void* record);
