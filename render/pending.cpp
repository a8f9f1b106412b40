// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }

void ShadowVolume_RenderStencil() {}

static SceneLights render_sceneLights;
SceneLights* Scene_GetLights() { return &render_sceneLights; }
int MeshRender_ExcludeObject(const Vec3* centre, float radius, void* viewData) { return 0; }

#include "core/qtask.h"
uint16_t GetShadowInfo_Event = QTASK_EVENT_UNDEFINED;
void ShadowVolume_Build(VirModel* model, ShadowVolumeBuild* build, const Vec3d* position, const Matrix33* orientation) {}
void ShadowVolume_FreeBuild(ShadowVolumeBuild* build) {
    if (build != nullptr) {
        *build = ShadowVolumeBuild{};
    }
}
void ShadowVolume_Queue(QTask* object, ShadowVolumeBuild* build, int32_t level) {}
float ShadowVolume_GetCastLength(const Vec3d* position, CubeWorld* world, float limit) { return limit; }

#include "core/qtask_core.h"
#include "render/direct3d.h"

static int32_t shadow_enabled;
static float shadow_strength = 0.5f;
int32_t Shadow_IsEnabled() { return shadow_enabled; }
float Shadow_GetStrength() { return shadow_strength; }
void Shadow_SetEnabled(int32_t requested, float strength) {
    shadow_enabled = requested != 0 && Shadow_StencilSupported() ? 1 : 0;
    shadow_strength = strength;
}
int Shadow_StencilSupported() {
    const GfxCaps* caps = Direct3D_GetCaps();
    const GfxPresentParams* params = Direct3D_GetPresentParams();
    constexpr uint32_t needed = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                                D3DSTENCILCAPS_DECRSAT;
    return caps != nullptr && params != nullptr && (caps->stencilCaps & needed) == needed &&
           (params->autoDepthStencilFormat == D3DFMT_D24S8 || params->autoDepthStencilFormat == D3DFMT_D24X4S4);
}

static QTask* world_root;
QTask* World_GetRoot() { return world_root != nullptr ? world_root : Level_GetCurrent(); }
void World_SetRoot(QTask* root) { world_root = root; }
