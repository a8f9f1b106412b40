// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


void Palette_Init() {}
void Palette_FreeMethods() {}
void Texture_Init() {}
void Texture_Quit() {}
void Font_Init() {}
void Font_Quit() {}
void QVertex_Init() {}
void QVertex_FreeMethods() {}

void Texture_Load(const char* name, Palette* palette, Texture* texture) {}
void Texture_DeAlloc(Texture* texture) {}
void Palette_Load(const char* name, Palette* palette) {}
void Palette_DeAlloc(Palette* palette) {}

// Until the cache exists, a hierarchy stands for its own cached copy.
const uint8_t* ModelRes_Add(void* animation, const uint8_t* hierarchy, const uint8_t* boneNames) {
    return animation == nullptr ? hierarchy : nullptr;
}
void ModelRes_Release(const uint8_t* hierarchy) {}
void ModelRes_RemoveAnim(void* animation) {}
void* Anim_Load(const char* name) { return nullptr; }

static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }
