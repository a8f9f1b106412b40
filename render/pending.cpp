// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


Sprite* Sprite_LoadFont(Sprite* sprite, const void* data, size_t size, const char* name) { return nullptr; }
void Font_Init() {}
void Font_Quit() {}

void Draw2D_SpriteAlphaDepth(const Sprite* sprite, int32_t frame, float x, float y, float red, float green,
                             float blue, float alpha, float depth, uint32_t flags, int32_t queue) {}

int Direct3DStrip_Register(void* strip) { return 0; }
int Direct3DStrip_Draw(void* record) { return 0; }
int OffscreenStrip_Register(void* strip) { return 0; }
int OffscreenStrip_Draw(void* record) { return 0; }
void Direct3DStrip_StageStates(void* key) {}
void Direct3DStrip_BlendStates(void* key) {}
void Direct3DStrip_RenderStates(void* key) {}


static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }

void ShadowVolume_RenderStencil() {}

static SceneLights render_sceneLights;
SceneLights* Scene_GetLights() { return &render_sceneLights; }
int MeshRender_ExcludeObject(const Vec3* centre, float radius, void* viewData) { return 0; }
void RenderObject_DrawModels(QTask* task, void* data) {}
