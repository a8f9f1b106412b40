// The OffscreenBuffer render mode: a 32-bit memory frame buffer in which
// sprites are composed.
#pragma once

#include <cstdint>

struct OffscreenImage {
    int32_t width;
    int32_t height;
    uint32_t* pixels;
};

void OffscreenBuffer_Init();
void OffscreenBuffer_Quit();
int32_t OffscreenBuffer_GetMode();
void OffscreenBuffer_AllocImage(OffscreenImage* image, int32_t width, int32_t height);
void OffscreenBuffer_FreeImage(OffscreenImage* image);
void OffscreenBuffer_SetTarget(OffscreenImage* image);
void OffscreenBuffer_PutPixel(int32_t x, int32_t y, int red, int green, int blue);
// The target and its clip rectangle (x, y, width, height).
const OffscreenImage* OffscreenBuffer_GetTarget();
void OffscreenBuffer_GetClip(float* clip);

struct Palette;
// A palette of the mode as its 256 R5G6B5 colours: each palette keeps a
// table of its own, so that a second palette never recolours the textures
// of the first. A palette without one (NULL, or not made in this mode)
// reads as black. How many palettes the mode holds.
const uint16_t* OffscreenTexture_GetPaletteTable(const Palette* palette);
int OffscreenTexture_PaletteTaken();
