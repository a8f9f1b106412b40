// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }

void ShadowVolume_RenderStencil() {}

static SceneLights render_sceneLights;
SceneLights* Scene_GetLights() { return &render_sceneLights; }
int MeshRender_ExcludeObject(const Vec3* centre, float radius, void* viewData) { return 0; }
void RenderObject_DrawModels(QTask* task, void* data) {}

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
