// Transform contexts: camera set-up, CPU projection through the active
// context, and the Direct3D handlers that turn a context into the device's
// viewport, projection and view matrices.
#include "render/transcontext.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/pc_error.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/viewport.h"

// The far plane of layer 1, the float just above 409600.
static constexpr float TRANSCONTEXT_FAR = std::bit_cast<float>(0x48C80001u);
static constexpr float TRANSCONTEXT_NEAR_DEFAULT = 409.6f;
static const char* const TRANSCONTEXT_FILE = "pc_transcontext";

// Layer 2 has no user; with its own near and far equal the projection would
// divide by zero, so it takes layer 1's planes with its own depth range.
static TransContextLayer transcontext_layers[TRANSCONTEXT_LAYERS] = {
    {0.0f, 0.05f, 0.2048f, 6.144f},
    {0.06f, 1.0f, 0.4096f, TRANSCONTEXT_FAR},
    {1.0f, 1.0f, 0.4096f, TRANSCONTEXT_FAR},
    {0.0f, 1.0f, 0.0f, 0.0f},
};

static TransContext transcontext_active;
static int32_t transcontext_valid;
static uint32_t transcontext_changeCount;
static float transcontext_nearDistance = TRANSCONTEXT_NEAR_DEFAULT;
static int32_t transcontext_primitiveId = -1;
static int32_t transcontext_setActiveId = -1;
static int32_t transcontext_nearPlaneId = -1;
// The device viewport covers less than the target (a view in a menu box):
// drawing done outside the viewports' queues needs the whole target back.
static int32_t transcontext_partialViewport;

/*
TransContext_Init: claims the queued-context primitive for every mode and
the two device methods for the Direct3D mode; the layers and the near
distance start from their defaults.
*/
void TransContext_Init() {
    transcontext_primitiveId = RenderMode_CreatePrimitive("TransContextPrimitive");
    RenderMode_SetMethodAll(transcontext_primitiveId, TransContext_PrimitiveHandler);
    transcontext_setActiveId = RenderMode_CreateMethod("SetActiveTransContext");
    transcontext_nearPlaneId = RenderMode_CreateMethod("SetNearClippingPlane");
    RenderMode_SetMethod(Direct3D_GetModeIndex(), transcontext_setActiveId, Direct3D_SetTransContext);
    RenderMode_SetMethod(Direct3D_GetModeIndex(), transcontext_nearPlaneId, Direct3D_SetNearClippingPlane);
    transcontext_nearDistance = TRANSCONTEXT_NEAR_DEFAULT;
    transcontext_layers[1].nearPlane = TRANSCONTEXT_DEVICE_SCALE * transcontext_nearDistance;
    transcontext_layers[2].nearPlane = transcontext_layers[1].nearPlane;
    transcontext_valid = 0;
}

void TransContext_Quit() {
    RenderMode_FreeMethod(transcontext_primitiveId);
    RenderMode_FreeMethod(transcontext_setActiveId);
    RenderMode_FreeMethod(transcontext_nearPlaneId);
    transcontext_primitiveId = -1;
    transcontext_setActiveId = -1;
    transcontext_nearPlaneId = -1;
    transcontext_valid = 0;
}

// The display's aspect against 4:3; 1 before a mode is set, so that no
// set-up divides by a zero width.
static float TransContext_DisplayAspect() {
    const DisplayMode* mode = Display_GetMode();
    if (mode == nullptr || mode->width <= 0) {
        return 1.0f;
    }
    return static_cast<float>(mode->height * 4) / static_cast<float>(mode->width * 3);
}

/*
TransContext_SetDeviceRect: the device viewport of a view drawn into part
of the screen (a view task's own rectangle); the projection's field then
follows that rectangle's shape.
*/
void TransContext_SetDeviceRect(TransContext* context, int32_t x, int32_t y, int32_t width, int32_t height) {
    context->viewX = x;
    context->viewY = y;
    context->viewWidth = width;
    context->viewHeight = height;
}

/*
TransContext_Setup: the rotation is the orientation transposed, so that its
rows are the camera's axes; the scales fit the tangent to the current
viewport's width and keep circles round on any display aspect.
*/
TransContext* TransContext_Setup(TransContext* context, const Matrix33* orientation, const Vec3d* position,
                                 float tangent) {
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            context->rotation[row * 3 + column] = orientation->m[column * 3 + row];
        }
    }
    context->changeCounter = static_cast<uint32_t>(orientation->counter);
    context->position = *position;
    context->horizontalTangent = tangent;
    float aspect = TransContext_DisplayAspect();
    const ClipWindowPrimitive& window = Viewport_GetCurrent()->clip.window;
    // A viewport without width gives no vertical field rather than a division by zero.
    context->verticalTangent = window.width > 0.0f ? window.height * tangent / (aspect * window.width) : 0.0f;
    context->scaleX = window.halfWidth / tangent;
    context->scaleY = context->scaleX * aspect;
    context->centreX = window.x + window.halfWidth;
    context->centreY = window.y + window.halfHeight;
    // The device draws over the whole target unless the maker gives the context a rectangle of its own.
    context->viewX = 0;
    context->viewY = 0;
    context->viewWidth = 0;
    context->viewHeight = 0;
    context->drawWorld = 1;
    context->layer = 1;
    return context;
}

// Makes the active context current on the device with a target of width x height.
static void TransContext_Apply(int32_t width, int32_t height) {
    TransContextApply record{&transcontext_active, width, height};
    RenderMethodFn handler = RenderMode_GetHandler(RenderMode_GetCurrent(), transcontext_setActiveId);
    if (handler != nullptr) {
        handler(&record);
    }
    transcontext_changeCount++;
    transcontext_valid = 1;
}

void TransContext_SetActive(const TransContext* context) {
    transcontext_active = *context;
    const DisplayMode* mode = Display_GetMode();
    TransContext_Apply(mode->width, mode->height);
}

/*
TransContext_SetActiveForTarget: a projection with far planes wide enough
for a whole environment pass, shifted half a pixel of the target; the
context keeps it because it carries layer 3.
*/
void TransContext_SetActiveForTarget(const TransContext* context, int32_t width, int32_t height, float verticalScale) {
    transcontext_active = *context;
    // A target pass draws over the whole target, whatever screen viewport the context came from.
    transcontext_active.viewWidth = 0;
    transcontext_active.viewHeight = 0;
    const float nearPlane = TRANSCONTEXT_DEVICE_SCALE * 327.68f;
    const float farPlane = TRANSCONTEXT_DEVICE_SCALE * 4096000000.0f;
    const float q = farPlane / (farPlane - nearPlane);
    float (*m)[4] = transcontext_active.projection;
    std::memset(m, 0, sizeof(transcontext_active.projection));
    m[0][0] = 1.0f;
    m[1][1] = -1.0f / verticalScale;
    m[2][0] = -1.0f / static_cast<float>(width);
    m[2][1] = 1.0f / static_cast<float>(height) - (1.0f - verticalScale) / verticalScale;
    m[2][2] = q;
    m[2][3] = 1.0f;
    m[3][2] = -q * nearPlane;
    TransContext_Apply(width, height);
}

/*
TransContext_Queue: a copy of the context at the head of the current
viewport's last queue; with the frame's scratch memory full the copy is
dropped, as every queued record is.
*/
void TransContext_Queue(const TransContext* context) {
    Viewport* viewport = Viewport_GetCurrent();
    auto* record = static_cast<TransContextPrimitive*>(RenderScratch_Alloc(sizeof(TransContextPrimitive)));
    if (record == nullptr) {
        return;
    }
    record->header.method = transcontext_primitiveId;
    record->words[0] = 0;
    record->words[1] = 0;
    record->context = *context;
    Viewport_PushRecord(viewport->queueCount - 1, &record->header);
}

int TransContext_PrimitiveHandler(void* record) {
    if (record != nullptr) {
        TransContext_SetActive(&static_cast<TransContextPrimitive*>(record)->context);
    }
    return 0;
}

uint32_t TransContext_GetChangeCount() { return transcontext_changeCount; }
void TransContext_ResetChangeCount() { transcontext_changeCount = 0; }
void TransContext_ClearValid() { transcontext_valid = 0; }
int32_t TransContext_IsValid() { return transcontext_valid; }
TransContext* TransContext_GetActive() { return &transcontext_active; }
void TransContext_SetDrawWorld(TransContext* context, int32_t flag) { context->drawWorld = flag; }
void TransContext_SetUserWord(TransContext* context, int32_t value) { context->userWord = value; }
float TransContext_GetNearDistance() { return transcontext_nearDistance; }
int32_t TransContext_GetSetActiveMethod() { return transcontext_setActiveId; }
int32_t TransContext_GetNearPlaneMethod() { return transcontext_nearPlaneId; }

const TransContextLayer* TransContext_GetLayer(int32_t layer) {
    if (layer < 0 || layer >= TRANSCONTEXT_LAYERS) {
        return nullptr;
    }
    return &transcontext_layers[layer];
}

/*
TransContext_Project: camera space in doubles, then one division; a point
on or behind the camera plane (or a NaN depth) is not projected.
*/
int TransContext_Project(const Vec3d* point, const TransContext* context, float* x, float* y, float* depth) {
    const float* r = context->rotation;
    double dx = point->x - context->position.x;
    double dy = point->y - context->position.y;
    double dz = point->z - context->position.z;
    float cx = static_cast<float>(r[0] * dx + r[1] * dy + r[2] * dz);
    float cy = static_cast<float>(r[3] * dx + r[4] * dy + r[5] * dz);
    float cz = static_cast<float>(r[6] * dx + r[7] * dy + r[8] * dz);
    *depth = cz;
    if (!(cz > 0.0f)) {
        return 0;
    }
    float inverse = 1.0f / cz;
    *x = context->scaleX * cx * inverse + context->centreX;
    *y = context->scaleY * cy * inverse + context->centreY;
    return 1;
}

int TransContext_ProjectActive(const Vec3d* point, float* x, float* y, float* depth) {
    return TransContext_Project(point, &transcontext_active, x, y, depth);
}

void TransContext_ProjectCameraSpace(const float* point, float* x, float* y) {
    *x = point[0] * transcontext_active.scaleX / point[2] + transcontext_active.centreX;
    *y = point[1] * transcontext_active.scaleY / point[2] + transcontext_active.centreY;
}

void TransContext_ToCameraSpace(const float* relative, float* depth, float* x, float* y) {
    const float* r = transcontext_active.rotation;
    float cx = r[0] * relative[0] + r[1] * relative[1] + r[2] * relative[2];
    float cy = r[3] * relative[0] + r[4] * relative[1] + r[5] * relative[2];
    float cz = r[6] * relative[0] + r[7] * relative[1] + r[8] * relative[2];
    *depth = cz;
    if (cz > 0.0f) {
        *x = cx * transcontext_active.scaleX / cz + transcontext_active.centreX;
        *y = cy * transcontext_active.scaleY / cz + transcontext_active.centreY;
    }
}

void TransContext_ScaleToScreen(const float* point, float depth, float* dx, float* dy) {
    *dx = point[0] * transcontext_active.scaleX / depth;
    *dy = point[1] * transcontext_active.scaleY / depth;
}

/*
Direct3D_SetTransContext: the context's tangents and scale refit to the
target, the layer's viewport and depth range, the projection (kept for
layer 3) and the rotation-only view matrix; positions reach the device
relative to the camera.
*/
int Direct3D_SetTransContext(void* argument) {
    auto* record = static_cast<TransContextApply*>(argument);
    TransContext* context = record->context;
    // A viewport without width or height has no field (tangent 0, or not a
    // number): every matrix and scale built from it would be infinite. It
    // draws nothing either way, so it gets a unit field and finite matrices.
    if (!(context->verticalTangent > 0.0f) || !std::isfinite(context->verticalTangent)) {
        context->verticalTangent = 1.0f;
    }
    // The device viewport is the context's own rectangle when it has one
    // inside the target (a view in a menu box), else the whole target; the
    // horizontal field follows that rectangle's shape with square pixels,
    // which for the whole target is the field on a 4:3 frame refitted to
    // the display's aspect.
    int32_t viewX = 0, viewY = 0, viewWidth = record->width, viewHeight = record->height;
    if (context->viewWidth > 0 && context->viewHeight > 0 && context->viewX >= 0 && context->viewY >= 0 &&
        context->viewX + context->viewWidth <= record->width && context->viewY + context->viewHeight <= record->height) {
        viewX = context->viewX;
        viewY = context->viewY;
        viewWidth = context->viewWidth;
        viewHeight = context->viewHeight;
    }
    if (viewWidth == record->width && viewHeight == record->height) {
        float aspect = TransContext_DisplayAspect();
        context->horizontalTangent = context->verticalTangent * 4.0f / (aspect * 3.0f);
    } else {
        context->horizontalTangent =
            context->verticalTangent * static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
    }
    context->scaleX = static_cast<float>(viewWidth / 2) / context->horizontalTangent;

    if (context->layer < 0 || context->layer >= TRANSCONTEXT_LAYERS) {
        PC_Fatal("Invalid layer");
    }
    const TransContextLayer& layer = transcontext_layers[context->layer];
    transcontext_partialViewport = viewWidth != record->width || viewHeight != record->height ? 1 : 0;
    GfxViewport viewport{static_cast<uint32_t>(viewX), static_cast<uint32_t>(viewY), static_cast<uint32_t>(viewWidth),
                         static_cast<uint32_t>(viewHeight), layer.minZ, layer.maxZ};
    GfxResult result = Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
    if (result != GFX_OK) {
        Direct3D_FatalResultIn("Couldn't set viewport", result, TRANSCONTEXT_FILE, __LINE__);
    }
    if (context->layer != 3) {
        float q = layer.farPlane / (layer.farPlane - layer.nearPlane);
        std::memset(context->projection, 0, sizeof(context->projection));
        context->projection[0][0] = 1.0f / context->horizontalTangent;
        context->projection[1][1] = -1.0f / context->verticalTangent;
        context->projection[2][2] = q;
        context->projection[2][3] = 1.0f;
        context->projection[3][2] = -q * layer.nearPlane;
    }
    GfxMatrix projection;
    std::memcpy(projection.m, context->projection, sizeof(projection.m));
    result = Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_PROJECTION, &projection);
    if (result != GFX_OK) {
        Direct3D_FatalResultIn("Couldn't set projection matrix", result, TRANSCONTEXT_FILE, __LINE__);
    }
    GfxMatrix view{};
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            view.m[row][column] = context->rotation[column * 3 + row];
        }
    }
    view.m[3][3] = 1.0f;
    result = Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_VIEW, &view);
    if (result != GFX_OK) {
        Direct3D_FatalResultIn("Couldn't set view matrix", result, TRANSCONTEXT_FILE, __LINE__);
    }
    return 0;
}

/*
Direct3D_SetNearClippingPlane: the world layer's near plane follows the
near distance and the active context is applied again at once; callers
learn whether the depth buffer has 16 bits.
*/
int Direct3D_SetNearClippingPlane(void* argument) {
    auto* record = static_cast<TransContextNearPlane*>(argument);
    transcontext_nearDistance = record->nearDistance;
    transcontext_layers[1].nearPlane = TRANSCONTEXT_DEVICE_SCALE * record->nearDistance;
    transcontext_layers[2].nearPlane = transcontext_layers[1].nearPlane;
    const DisplayMode* mode = Display_GetMode();
    TransContextApply apply{&transcontext_active, mode->width, mode->height};
    Direct3D_SetTransContext(&apply);
    record->depth16 = Direct3D_Is16BitDepth();
    return 0;
}

/*
Direct3D_RestoreWholeViewport: after a view that drew into part of the
screen, the device viewport covers the whole display again, so that what
is drawn at once (the menus, the cursor, the next frame's 2D) is neither
clipped to that view nor placed by it.
*/
void Direct3D_RestoreWholeViewport() {
    if (!transcontext_partialViewport || Direct3D.device == nullptr) {
        return;
    }
    transcontext_partialViewport = 0;
    const DisplayMode* mode = Display_GetMode();
    if (mode == nullptr || mode->width <= 0 || mode->height <= 0) {
        return;
    }
    // The depth range stays that of the last layer drawn.
    GfxViewport viewport{};
    Plat_GfxDeviceGetViewport(Direct3D.device, &viewport);
    viewport.x = 0;
    viewport.y = 0;
    viewport.width = static_cast<uint32_t>(mode->width);
    viewport.height = static_cast<uint32_t>(mode->height);
    GfxResult result = Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
    if (result != GFX_OK) {
        Direct3D_FatalResultIn("Couldn't set viewport", result, TRANSCONTEXT_FILE, __LINE__);
    }
}
