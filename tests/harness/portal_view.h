// Build support shared by the portal tests, the portal walk benchmark and the
// clipper's fuzz entry: a 640 x 480 viewport and a camera at a point looking
// along +z (x right, y down), 320 pixels per unit of x / z about the centre.
#pragma once

#include "core/mathlib.h"
#include "render/renderobjects.h"
#include "render/transcontext.h"
#include "render/viewport.h"

namespace tv {

inline void PortalView_Start(Vec3d position) {
    Viewport viewport{};
    ViewportRect rect{0, 0, 640, 480};
    Viewport_SetRect(&viewport, &rect);
    Viewport_Submit(&viewport, 0);
    TransContext context{};
    context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
    context.position = position;
    context.horizontalTangent = 1.0f;
    context.verticalTangent = 0.75f;
    context.scaleX = context.scaleY = 320.0f;
    context.centreX = 320.0f;
    context.centreY = 240.0f;
    TransContext_SetActive(&context);
    *TransContext_GetActive() = context;
    RenderCameraState* camera = Render_GetCamera();
    camera->position = position;
    camera->zoomX = 1.0f;
    camera->zoomY = 0.75f;
}

}  // namespace tv
