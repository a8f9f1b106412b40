// Renderer services that the engine core calls before the renderer is built.
#pragma once

#include <cstdint>

// Palettes, textures, fonts.
void Palette_Init();
void Palette_FreeMethods();
void Texture_Init();
void Texture_Quit();
void Font_Init();
void Font_Quit();

// --- Sprites ---------------------------------------------------------------------------
// The sprite record and its frames: a font is a sprite whose frames are the
// glyphs and whose table is the character translation buffer.
struct Texture;
struct Palette;
struct TextBuffer;

struct SpriteFrame {
    Texture* texture;
    uint32_t flags;  // default frame: SPRITE_FIXED_WIDTH
    int16_t xOffset, yOffset;
    uint16_t width, height;
    int16_t advance;
    float u0, v0;  // top-left texture coordinates
    float u1, v1;  // bottom-right
};

struct Sprite {
    Palette* palette;
    Texture* textures;
    SpriteFrame* frames;  // frameCount drawable frames, then the default frame
    TextBuffer* table;
    int32_t textureCount;
    uint16_t frameCount;
    uint8_t type;
};

constexpr uint32_t SPRITE_FIXED_WIDTH = 0x10000;

// Sprite-wide values held by the default frame.
int32_t Sprite_GetDefaultWidth(const Sprite* sprite);
int32_t Sprite_GetDefaultHeight(const Sprite* sprite);
int32_t Sprite_GetDefaultAdvance(const Sprite* sprite);
int32_t Sprite_IsFixedWidth(const Sprite* sprite);
void Sprite_SetFixedWidth(Sprite* sprite, int32_t on);

// --- 2D drawing ----------------------------------------------------------------------------
void Draw2D_SpriteAlphaDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green,
                             float blue, float alpha, float depth, uint32_t flags, int32_t queue);

// --- Strip handlers of the two render modes and the Direct3D mode's state entries ---------
int Direct3DStrip_Register(void* strip);
int Direct3DStrip_Draw(void* record);
int OffscreenStrip_Register(void* strip);
int OffscreenStrip_Draw(void* record);
void Direct3DStrip_StageStates(void* key);
void Direct3DStrip_BlendStates(void* key);
void Direct3DStrip_RenderStates(void* key);

// Textures and palettes: records owned by their users, filled by loading a
// file. Until the texture module defines the records, their users hold
// storage of these sizes (at least the records' own) and pass pointers.
#include <cstddef>
struct Texture;
struct Palette;
constexpr size_t TEXTURE_RECORD_SIZE = 88;
constexpr size_t PALETTE_RECORD_SIZE = 24;
void Texture_Load(const char* name, Palette* palette, Texture* texture);
void Texture_DeAlloc(Texture* texture);
void Palette_Load(const char* name, Palette* palette);
void Palette_DeAlloc(Palette* palette);


// --- Camera state of the frame (read by the world's drawing walk) ---------------------
#include "core/mathlib.h"
struct RenderCameraState {
    Matrix33 matrix;        // world to camera space: rows right, down, forward
    Vec3d position;
    float zoomX, zoomY;     // tangents of the half view angles
    int32_t frame;          // advanced once per rendered frame
    float nearDistance;     // 409.6 by default
    int32_t worldDrawing;   // world drawing enabled
    int32_t objectDrawing;
    int32_t originInt[3];   // the world's origin offset for the frame
    Vec3d origin;
};
RenderCameraState* Render_GetCamera();

// --- Frame services of the world's drawing -------------------------------------------
// Draws the shadow volumes accumulated so far into the stencil buffer; run after every draw pass.
void ShadowVolume_RenderStencil();

