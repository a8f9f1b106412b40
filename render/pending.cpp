// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


void Palette_Init() {}
void Palette_FreeMethods() {}
void Texture_Init() {}
void Texture_Quit() {}
void Font_Init() {}
void Font_Quit() {}

// The sprite-wide values live in the default frame, the one after the last.
static const SpriteFrame* Sprite_DefaultFrame(const Sprite* sprite) { return &sprite->frames[sprite->frameCount]; }
int32_t Sprite_GetDefaultWidth(const Sprite* sprite) { return Sprite_DefaultFrame(sprite)->width; }
int32_t Sprite_GetDefaultHeight(const Sprite* sprite) { return Sprite_DefaultFrame(sprite)->height; }
int32_t Sprite_GetDefaultAdvance(const Sprite* sprite) { return Sprite_DefaultFrame(sprite)->advance; }
int32_t Sprite_IsFixedWidth(const Sprite* sprite) { return (Sprite_DefaultFrame(sprite)->flags & SPRITE_FIXED_WIDTH) != 0; }
void Sprite_SetFixedWidth(Sprite* sprite, int32_t on) {
    SpriteFrame* frame = &sprite->frames[sprite->frameCount];
    frame->flags = on ? (frame->flags | SPRITE_FIXED_WIDTH) : (frame->flags & ~SPRITE_FIXED_WIDTH);
}

void Draw2D_SpriteAlphaDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green,
                             float blue, float alpha, float depth, uint32_t flags, int32_t queue) {}

int Direct3DStrip_Register(void* strip) { return 0; }
int Direct3DStrip_Draw(void* record) { return 0; }
int OffscreenStrip_Register(void* strip) { return 0; }
int OffscreenStrip_Draw(void* record) { return 0; }
void Direct3DStrip_StageStates(void* key) {}
void Direct3DStrip_BlendStates(void* key) {}
void Direct3DStrip_RenderStates(void* key) {}

void Texture_Load(const char* name, Palette* palette, Texture* texture) {}
void Texture_DeAlloc(Texture* texture) {}
void Palette_Load(const char* name, Palette* palette) {}
void Palette_DeAlloc(Palette* palette) {}


static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }

void ShadowVolume_RenderStencil() {}
