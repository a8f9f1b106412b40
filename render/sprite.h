// Sprites: one or more textures with a table of frames saying which part
// of which texture is drawn, where and how large. Loaded from image files,
// "QIMG" sprite files (single frames, lists with their own formats, tile
// maps) and KZFF fonts.
#pragma once

#include <cstdint>

struct Palette;
struct Texture;
struct TextBuffer;

// Default-frame flag: every glyph advances by the default advance.
constexpr uint32_t SPRITE_FIXED_WIDTH = 0x10000;
// "QIMG" sprite files: the header of a single-frame sprite (its pixels
// follow), and a list's tile map: a header (columns at 16, rows at 20), then
// one cell a tile.
constexpr uint32_t SPRITE_SINGLE_HEADER = 28;
constexpr uint32_t SPRITE_TILEMAP_HEADER = 36;
constexpr uint32_t SPRITE_TILEMAP_CELL = 16;

// The type of a sprite whose image file is not read yet.
constexpr uint8_t SPRITE_TYPE_UNREAD = 255;

struct SpriteFrame {
    Texture* texture;
    uint32_t flags;
    int16_t xOffset;
    int16_t yOffset;
    uint16_t width;
    uint16_t height;
    int16_t advance;
    float u0, v0;  // top-left
    float u1, v1;  // bottom-right
};

struct Sprite {
    Palette* palette;
    Texture* textures;     // textureCount records, in the frame block after the frames
    SpriteFrame* frames;   // frameCount + 1; the last is the default frame
    TextBuffer* table;
    int32_t textureCount;
    uint16_t frameCount;
    uint8_t type;
};

Sprite* Sprite_Load(Sprite* sprite, const char* name);
void Sprite_Free(Sprite* sprite);
void Sprite_Setup(Sprite* sprite, int32_t frameCount, uint8_t type, int16_t xOffset, int16_t yOffset, uint16_t width,
                  uint16_t height, int16_t advance, uint32_t flags, Palette* palette, int32_t textureCount);
void Sprite_CreateTexture(Sprite* sprite, int32_t index, uint32_t rowBytes, uint32_t width, uint32_t height,
                          uint32_t format, int32_t userValue, uint32_t flags, const void* pixels);
void Sprite_SetFrame(Sprite* sprite, int32_t frame, int32_t texture, uint16_t width, uint16_t height, int16_t xOffset,
                     int16_t yOffset, int16_t advance, uint32_t flags, float u0, float v0, float u1, float v1);

int32_t Sprite_GetDefaultWidth(const Sprite* sprite);
int32_t Sprite_GetDefaultHeight(const Sprite* sprite);
int32_t Sprite_GetDefaultAdvance(const Sprite* sprite);
int Sprite_IsFixedWidth(const Sprite* sprite);
void Sprite_SetFixedWidth(Sprite* sprite, int on);
