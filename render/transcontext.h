// Transform contexts: everything needed to project the world through one
// camera onto the screen, the one active context every projection reads,
// and the depth layers the device draws in.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/rendermode.h"

// World units to device units, and back.
constexpr float TRANSCONTEXT_DEVICE_SCALE = 0.001f;
constexpr float TRANSCONTEXT_DEVICE_INVERSE = 1.0f / 0.001f;
constexpr int32_t TRANSCONTEXT_LAYERS = 4;

struct TransContext {
    float rotation[9];         // rows: the camera's right, down and forward axes in world space
    uint32_t changeCounter;    // the orientation's change counter
    Vec3d position;            // camera position, world units
    float horizontalTangent;   // tan of half the horizontal field of view
    float verticalTangent;
    float scaleX, scaleY;      // pixels per unit of c.x / c.z and c.y / c.z
    float centreX, centreY;    // screen position of the view axis
    int32_t drawWorld;         // 1: the world is drawn through this context
    int32_t userWord;
    int32_t layer;             // depth layer 0..3
    float projection[4][4];    // the device projection (layer 3: the maker's own)
    int32_t spare;
    // The device viewport in pixels (TransContext_SetDeviceRect); width or
    // height 0: the whole target.
    int32_t viewX, viewY, viewWidth, viewHeight;
};

// The argument of the render method SetActiveTransContext.
struct TransContextApply {
    TransContext* context;
    int32_t width, height;
};

// The argument of the render method SetNearClippingPlane.
struct TransContextNearPlane {
    float nearDistance;  // world units
    int32_t depth16;     // out: 1 on a 16-bit depth buffer
};

// A queued context: becomes active when its viewport queue runs.
struct TransContextPrimitive {
    RenderPrimitive header;
    int32_t words[2];
    TransContext context;
};

// One depth layer: the viewport depth range and the near and far planes in device units.
struct TransContextLayer {
    float minZ, maxZ;
    float nearPlane, farPlane;
};

void TransContext_Init();
void TransContext_Quit();
TransContext* TransContext_Setup(TransContext* context, const Matrix33* orientation, const Vec3d* position,
                                 float tangent);
// The device viewport of the context in pixels (width or height 0: the whole target, as set up).
void TransContext_SetDeviceRect(TransContext* context, int32_t x, int32_t y, int32_t width, int32_t height);
void TransContext_SetActive(const TransContext* context);
void TransContext_SetActiveForTarget(const TransContext* context, int32_t width, int32_t height, float verticalScale);
void TransContext_Queue(const TransContext* context);
int TransContext_PrimitiveHandler(void* record);
uint32_t TransContext_GetChangeCount();
// The frame's count of context changes back to 0 (a screen overlay that set
// up its own context leaves the frame's count as it found it).
void TransContext_ResetChangeCount();
void TransContext_ClearValid();
int32_t TransContext_IsValid();
TransContext* TransContext_GetActive();
void TransContext_SetDrawWorld(TransContext* context, int32_t flag);
void TransContext_SetUserWord(TransContext* context, int32_t value);
int TransContext_Project(const Vec3d* point, const TransContext* context, float* x, float* y, float* depth);
int TransContext_ProjectActive(const Vec3d* point, float* x, float* y, float* depth);
void TransContext_ProjectCameraSpace(const float* point, float* x, float* y);
void TransContext_ToCameraSpace(const float* relative, float* depth, float* x, float* y);
void TransContext_ScaleToScreen(const float* point, float depth, float* dx, float* dy);

// The near distance in world units (409.6 at start).
float TransContext_GetNearDistance();
// The depth layer table; layer 1's near follows the near distance.
const TransContextLayer* TransContext_GetLayer(int32_t layer);
// The method ids (-1 before TransContext_Init).
int32_t TransContext_GetSetActiveMethod();
int32_t TransContext_GetNearPlaneMethod();

// The Direct3D handlers of the two methods.
int Direct3D_SetTransContext(void* argument);
int Direct3D_SetNearClippingPlane(void* argument);
// The whole display as the device viewport again after a view that drew into part of it.
void Direct3D_RestoreWholeViewport();
