// The frame's camera state and scene lights that the world's drawing reads.
#include "render/renderobjects.h"

static RenderCameraState render_camera{{{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0}, {0, 0, 0}, 1.0f, 0.75f, 0, 409.6f, 1, 1,
                                       {0, 0, 0}, {0, 0, 0}};
RenderCameraState* Render_GetCamera() { return &render_camera; }
int32_t Render_DebugWireframe = 0;

static SceneLights render_sceneLights;
SceneLights* Scene_GetLights() { return &render_sceneLights; }
