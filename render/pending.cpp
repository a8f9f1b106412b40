// Neutral stand-ins for the renderer services, until the renderer is built.
#include "render/pending.h"


static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1, {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }

static SceneLights render_sceneLights;
SceneLights* Scene_GetLights() { return &render_sceneLights; }
int MeshRender_ExcludeObject(const Vec3* centre, float radius, void* viewData) { return 0; }

#include "core/qtask_core.h"

static QTask* world_root;
QTask* World_GetRoot() { return world_root != nullptr ? world_root : Level_GetCurrent(); }
void World_SetRoot(QTask* root) { world_root = root; }
