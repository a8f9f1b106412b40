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

// The mode's single palette slot as 256 R5G6B5 colours, and whether it is taken.
const uint16_t* OffscreenTexture_GetPaletteTable();
int OffscreenTexture_PaletteTaken();
