// Clip-rectangle frustums: each rectangle's near and far corners taken back
// through the inverse projection to camera space, and the four side planes
// through the eye from their cross products.
#include "render/frustum.h"

#include <cmath>
#include <cstring>

#include "core/indexedpool.h"
#include "render/display.h"
#include "render/transcontext.h"
#include "render/viewport.h"

// Turns screen rectangles into camera-space side planes and keeps them in static storage.
// Frustum_SetClipRects records the list and the whole-view rectangle, then builds at once from the
// active projection and the current viewport, so both must be set up before the call. Listed
// rectangles fill the sets from index 0, while the whole view has a fixed set of its own. The
// frame-end callback drops the list and zeroes the counts.
static IndexedPool* frustum_list;
static FrustumRect frustum_screen;
static FrustumPlaneSet frustum_sets[FRUSTUM_SCREEN_SET + 1];
static int32_t frustum_setCount;
static int32_t frustum_planesPerSet;

/*
Frustum_InvertMatrix: Gauss-Jordan with partial pivoting; a singular
matrix gives the identity rather than dividing by zero.
*/
int Frustum_InvertMatrix(const float in[4][4], float out[4][4]) {
    double a[4][8];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            a[r][c] = in[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int c = 0; c < 4; c++) {
        // Takes the largest entry at or below the diagonal, which keeps rounding errors small; if
        // even that is zero, the matrix has no inverse.
        int pivot = c;
        for (int r = c + 1; r < 4; r++) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        if (a[pivot][c] == 0.0) {
            for (int r = 0; r < 4; r++) {
                for (int k = 0; k < 4; k++) {
                    out[r][k] = r == k ? 1.0f : 0.0f;
                }
            }
            return 0;
        }
        for (int k = 0; k < 8; k++) {
            std::swap(a[c][k], a[pivot][k]);
        }
        double scale = 1.0 / a[c][c];
        for (int k = 0; k < 8; k++) {
            a[c][k] *= scale;
        }
        // Clears the column in the rows above as well as below, so the right half ends as the
        // inverse with no back substitution.
        for (int r = 0; r < 4; r++) {
            if (r != c && a[r][c] != 0.0) {
                double f = a[r][c];
                for (int k = 0; k < 8; k++) {
                    a[r][k] -= f * a[c][k];
                }
            }
        }
    }
    // Writing only now, from the work array, lets in and out be the same matrix.
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            out[r][c] = static_cast<float>(a[r][c + 4]);
        }
    }
    return 1;
}

void Frustum_SetClipRects(const float* firstCorner, const float* secondCorner, IndexedPool* list) {
    frustum_list = list;
    frustum_screen = FrustumRect{firstCorner[0], firstCorner[1], secondCorner[0], secondCorner[1]};
    Frustum_BuildClipPlanes(list);
}

/*
Frustum_BuildClipPlanes: one inversion for every rectangle; a list of more
rectangles than there are sets builds the first ten.
*/
void Frustum_BuildClipPlanes(IndexedPool* list) {
    frustum_planesPerSet = 4;
    frustum_setCount = list != nullptr ? IndexedPool_Count(list) : 0;
    // The limit also protects the whole view's set: an eleventh rectangle would land on index 10,
    // which is FRUSTUM_SCREEN_SET.
    if (frustum_setCount > FRUSTUM_MAX_RECTS) {
        frustum_setCount = FRUSTUM_MAX_RECTS;
    }
    float inverse[4][4];
    Frustum_InvertMatrix(TransContext_GetActive()->projection, inverse);
    for (int32_t i = 0; i < frustum_setCount; i++) {
        Frustum_BuildRectPlanes(static_cast<const FrustumRect*>(IndexedPool_Get(list, i)), &frustum_sets[i], inverse);
    }
    Frustum_BuildRectPlanes(&frustum_screen, &frustum_sets[FRUSTUM_SCREEN_SET], inverse);
}

// Row vector times matrix, without the division by w.
static void Frustum_Transform(const float in[4], const float m[4][4], float out[3]) {
    for (int c = 0; c < 3; c++) {
        out[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + in[3] * m[3][c];
    }
}

static void Frustum_Cross(const float a0[3], const float a1[3], const float b0[3], const float b1[3], float out[3]) {
    float u[3] = {a0[0] - a1[0], a0[1] - a1[1], a0[2] - a1[2]};
    float v[3] = {b0[0] - b1[0], b0[1] - b1[1], b0[2] - b1[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

/*
Frustum_BuildRectPlanes: the rectangle's corners on the near and far planes
of the active layer, back to camera space; normals point out of the pyramid.
*/
void Frustum_BuildRectPlanes(const FrustumRect* rect, FrustumPlaneSet* set, const float inverse[4][4]) {
    int32_t layer = TransContext_GetActive()->layer;
    const TransContextLayer* planes = TransContext_GetLayer(layer == 0 || layer == 2 ? layer : 1);
    float n = planes->nearPlane, f = planes->farPlane;
    const ClipWindowPrimitive& window = Viewport_GetCurrent()->clip.window;
    float cx = window.x + window.halfWidth, cy = window.y + window.halfHeight;
    // Maps pixels to -1..1 across the window: with window.x 0 and halfWidth 320, a rectangle x of
    // 160 gives (160 - 320) / 320 = -0.5. Screen y grows downwards, hence the minus before k in
    // the corners.
    float h0 = (rect->x0 - cx) / window.halfWidth, h1 = (rect->x1 - cx) / window.halfWidth;
    float k0 = (rect->y0 - cy) / window.halfHeight, k1 = (rect->y1 - cy) / window.halfHeight;
    // Clip coordinates already multiplied by w, which is n on the near plane and f on the far one,
    // so the inverse needs no division afterwards.
    const float corners[6][4] = {
        {n * h0, -n * k0, 0, n}, {n * h1, -n * k0, 0, n}, {n * h0, -n * k1, 0, n},
        {n * h1, -n * k1, 0, n}, {f * h0, -f * k0, f, f}, {f * h1, -f * k1, f, f},
    };
    float p[6][3];
    for (int i = 0; i < 6; i++) {
        Frustum_Transform(corners[i], inverse, p[i]);
    }
    enum { A, B, C, D, E, F };
    // The sides come in the order x0, y0, x1, y1. The operand order faces all four normals the
    // same way relative to the pyramid; swapping one pair would flip that plane alone.
    Frustum_Cross(p[E], p[A], p[C], p[A], set->planes[0].normal);
    Frustum_Cross(p[E], p[A], p[A], p[B], set->planes[1].normal);
    Frustum_Cross(p[D], p[B], p[F], p[D], set->planes[2].normal);
    Frustum_Cross(p[C], p[D], p[F], p[D], set->planes[3].normal);
    for (int i = 0; i < 4; i++) {
        float* v = set->planes[i].normal;
        // A rectangle of zero width makes A equal B and C equal D, so planes 1 and 3 get a zero
        // normal, which stays zero instead of becoming NaN.
        if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) {
            float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            for (int c = 0; c < 3; c++) {
                v[c] /= length;
            }
        }
        // The eye is the origin of camera space, and all four side planes pass through it.
        std::memset(set->planes[i].point, 0, sizeof(set->planes[i].point));
    }
}

IndexedPool* Frustum_GetClipRects() { return frustum_list; }
FrustumPlaneSet* Frustum_GetPlaneSets() { return &frustum_sets[0]; }
FrustumPlaneSet* Frustum_GetScreenPlanes() { return &frustum_sets[FRUSTUM_SCREEN_SET]; }
int32_t Frustum_GetSetCount() { return frustum_setCount; }
int32_t Frustum_GetPlanesPerSet() { return frustum_planesPerSet; }

void Frustum_FrameEnd() {
    // The plane sets keep their old values; readers have to go by the zeroed counts.
    frustum_list = nullptr;
    frustum_setCount = 0;
    frustum_planesPerSet = 0;
}

void Frustum_RegisterFrameEnd() { Display_RegisterFrameEndCallback(Frustum_FrameEnd); }
void Frustum_UnregisterFrameEnd() { Display_UnregisterCallback(&Display_FrameEndList, Frustum_FrameEnd); }
