// Clip-rectangle frustums: the side planes of the view pyramid through each
// screen rectangle of the visible openings and through the whole view, in
// camera space, valid for one frame.
#pragma once

#include <cstdint>

struct IndexedPool;

// Rectangle sets besides the screen's; further rectangles are not used.
constexpr int32_t FRUSTUM_MAX_RECTS = 10;
constexpr int32_t FRUSTUM_SCREEN_SET = 10;
constexpr int32_t FRUSTUM_SET_ROOM = 8;

struct FrustumPlane {
    float point[3];
    float normal[3];
};
struct FrustumPlaneSet {
    FrustumPlane planes[FRUSTUM_SET_ROOM];
};
struct FrustumRect {
    float x0, y0, x1, y1;
};

void Frustum_SetClipRects(const float* firstCorner, const float* secondCorner, IndexedPool* list);
void Frustum_BuildClipPlanes(IndexedPool* list);
void Frustum_BuildRectPlanes(const FrustumRect* rect, FrustumPlaneSet* set, const float inverse[4][4]);
IndexedPool* Frustum_GetClipRects();
FrustumPlaneSet* Frustum_GetPlaneSets();
FrustumPlaneSet* Frustum_GetScreenPlanes();
int32_t Frustum_GetSetCount();
int32_t Frustum_GetPlanesPerSet();
void Frustum_FrameEnd();
void Frustum_RegisterFrameEnd();
void Frustum_UnregisterFrameEnd();
// The inverse of a 4x4 matrix; 0 (and the identity) when it has none.
int Frustum_InvertMatrix(const float in[4][4], float out[4][4]);
