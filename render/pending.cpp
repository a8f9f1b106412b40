// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


Sprite* Sprite_LoadFont(Sprite* sprite, const void* data, size_t size, const char* name) { return nullptr; }
void Font_Init() {}
void Font_Quit() {}
void QVertex_Init() {}
void QVertex_FreeMethods() {}
void VirModel_SetStartupCount() {}

void MTP_SetPathPrefix(const char* prefix) {}
MTPModel* MTP_Load(const char* name) { return nullptr; }
void MTP_Free(MTPModel* package) {}

static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }
