// Occlusion coverage: the bitmap, its per-frame scales and the cube test.
#include "environment/occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/qtask.h"
#include "render/renderobjects.h"

namespace {

// Face permutations per octant; the mask tables are built from them.
constexpr uint8_t OCCLUSION_FIRST[8][OCCLUSION_FACES] = {
    {0, 1, 2, 3, 4, 5}, {3, 2, 0, 1, 4, 5}, {1, 0, 3, 2, 4, 5}, {2, 3, 1, 0, 4, 5},
    {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5}, {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
constexpr uint8_t OCCLUSION_SECOND[8][OCCLUSION_FACES] = {
    {0, 1, 2, 3, 4, 5}, {2, 3, 1, 0, 4, 5}, {1, 0, 3, 2, 4, 5}, {3, 2, 0, 1, 4, 5},
    {1, 0, 2, 3, 4, 5}, {3, 2, 1, 0, 4, 5}, {0, 1, 3, 2, 4, 5}, {2, 3, 0, 1, 4, 5}};
// The corners of each face.
constexpr uint8_t OCCLUSION_FACE_CORNERS[OCCLUSION_FACES][4] = {{6, 4, 2, 0}, {5, 7, 1, 3}, {4, 5, 0, 1},
                                                                 {7, 6, 3, 2}, {0, 1, 2, 3}, {6, 7, 4, 5}};
// Below this depth a cube's centre is too near to test: it counts as seen.
constexpr float OCCLUSION_NEAR = 4.0f;
// Faces that count for cubes above depth 10: all but the bottom (-z) face.
constexpr uint8_t OCCLUSION_COARSE_FACES = 0x2F;
// The root cube's half size, in the cube world's integer units.
constexpr double OCCLUSION_ROOT_HALF = 1073741824.0;
// Grid coordinates far outside the grid are held here before conversion.
constexpr double OCCLUSION_FAR = 1.0e6;

uint32_t occlusion_rows[OCCLUSION_ROWS][2];
uint8_t occlusion_first[8][64];
uint8_t occlusion_second[8][64];
uint8_t occlusion_corners[64];
uint16_t occlusion_event = QTASK_EVENT_UNDEFINED;
float occlusion_scaleX = 1.0f, occlusion_scaleY = 1.0f;
float occlusion_extentX, occlusion_extentY;
Vec3 occlusion_rootCorners[OCCLUSION_CORNERS];  // camera-space corner vectors of the root cube
int32_t occlusion_projected[OCCLUSION_CORNERS][2];

// Truncation of a grid coordinate, held to a range an int32 takes (NaN as far left).
int32_t Occlusion_Trunc(double v) {
    return static_cast<int32_t>(std::fmin(std::fmax(v, -OCCLUSION_FAR), OCCLUSION_FAR));
}

// The rectangle clamped to the grid; false when nothing is left of it.
bool Occlusion_Clamp(int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1) {
    *x0 = std::max(*x0, 0);
    *y0 = std::max(*y0, 0);
    *x1 = std::min(*x1, OCCLUSION_COLUMNS);
    *y1 = std::min(*y1, OCCLUSION_ROWS);
    return *x0 < *x1 && *y0 < *y1;
}

// The bits [x0, x1) of one 32-bit word whose first column is `base`.
uint32_t Occlusion_WordBits(int32_t x0, int32_t x1, int32_t base) {
    int32_t lo = std::max(x0 - base, 0), hi = std::min(x1 - base, 32);
    if (lo >= hi) return 0;
    uint64_t bits = ((uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1);
    return uint32_t(bits);
}

}  // namespace

void OcclusionDraw_Init() {
    for (int o = 0; o < 8; o++) {
        for (uint32_t i = 0; i < 64; i++) {
            uint8_t first = 0, second = 0;
            for (int k = 0; k < OCCLUSION_FACES; k++) {
                if (i & (1u << k)) {
                    first |= uint8_t(1u << OCCLUSION_FIRST[o][k]);
                    second |= uint8_t(1u << OCCLUSION_SECOND[o][k]);
                }
            }
            occlusion_first[o][i] = first;
            occlusion_second[o][i] = second;
        }
    }
    for (uint32_t i = 0; i < 64; i++) {
        uint8_t corners = 0;
        for (int face = 0; face < OCCLUSION_FACES; face++) {
            if (i & (1u << face)) {
                for (uint8_t c : OCCLUSION_FACE_CORNERS[face]) corners |= uint8_t(1u << c);
            }
        }
        occlusion_corners[i] = corners;
    }
    occlusion_event = TaskEvent_Create(QTask_GetTypeID(), "OcclusionDraw");
}

void OcclusionDraw_Quit() { TaskEvent_DeleteAndClear(&occlusion_event); }
uint16_t OcclusionDraw_GetEvent() { return occlusion_event; }
uint8_t Occlusion_FirstMask(int octant, uint32_t mask) { return occlusion_first[octant & 7][mask & 63]; }
uint8_t Occlusion_SecondMask(int octant, uint32_t mask) { return occlusion_second[octant & 7][mask & 63]; }
uint8_t Occlusion_FaceCorners(uint32_t faceMask) { return occlusion_corners[faceMask & 63]; }

int Occlusion_IsSet(int column, int row) {
    if (column < 0 || column >= OCCLUSION_COLUMNS || row < 0 || row >= OCCLUSION_ROWS) return 0;
    return (occlusion_rows[row][column / 32] >> (column % 32)) & 1u;
}

/*
Occlusion_BeginFrame: the grid covers 1.2 times the view's tangents each
way; the cube extents are the root cube's widest camera-space corner
vector in grid units, scaled by the cube's size and depth at each test.
*/
void Occlusion_BeginFrame() {
    std::memset(occlusion_rows, 0, sizeof(occlusion_rows));
    const RenderCameraState* camera = Render_GetCamera();
    float zoomX = camera->zoomX > 0.0f ? camera->zoomX : 1.0f;
    float zoomY = camera->zoomY > 0.0f ? camera->zoomY : 1.0f;
    occlusion_scaleX = 32.0f / (zoomX * 1.2f);
    occlusion_scaleY = 24.0f / (zoomY * 1.2f);
    const float* m = camera->matrix.m;
    float widestX = 0.0f, widestY = 0.0f;
    for (int k = 0; k < OCCLUSION_CORNERS; k++) {
        double c[3] = {(k & 1) ? OCCLUSION_ROOT_HALF : -OCCLUSION_ROOT_HALF,
                       (k & 2) ? OCCLUSION_ROOT_HALF : -OCCLUSION_ROOT_HALF,
                       (k & 4) ? OCCLUSION_ROOT_HALF : -OCCLUSION_ROOT_HALF};
        Vec3 v{float(m[0] * c[0] + m[1] * c[1] + m[2] * c[2]), float(m[3] * c[0] + m[4] * c[1] + m[5] * c[2]),
               float(m[6] * c[0] + m[7] * c[1] + m[8] * c[2])};
        occlusion_rootCorners[k] = v;
        widestX = k == 0 ? v.x : std::max(widestX, v.x);
        widestY = k == 0 ? v.y : std::max(widestY, v.y);
    }
    occlusion_extentX = widestX * occlusion_scaleX * 1.2f;
    occlusion_extentY = widestY * occlusion_scaleY * 1.2f;
}

void Occlusion_ProjectCorner(int k, const Vec3& p) {
    occlusion_projected[k & 7][0] = Occlusion_Trunc(double(p.x) / p.z * occlusion_scaleX + 32.0);
    occlusion_projected[k & 7][1] = Occlusion_Trunc(double(p.y) / p.z * occlusion_scaleY + 24.0);
}

/*
Occlusion_FillQuad: of the four projected corners the rectangle spans the
second-smallest to the second-largest column and row, so that a quad seen
at a slant sets only what it surely covers; a sliver sets nothing.
*/
void Occlusion_FillQuad(int a, int b, int c, int d) {
    int32_t xs[4], ys[4];
    const int corners[4] = {a & 7, b & 7, c & 7, d & 7};
    for (int i = 0; i < 4; i++) {
        xs[i] = occlusion_projected[corners[i]][0];
        ys[i] = occlusion_projected[corners[i]][1];
    }
    std::sort(xs, xs + 4);
    std::sort(ys, ys + 4);
    int32_t x0 = xs[1], x1 = xs[2], y0 = ys[1], y1 = ys[2];
    if (!Occlusion_Clamp(&x0, &x1, &y0, &y1)) return;
    uint32_t low = Occlusion_WordBits(x0, x1, 0), high = Occlusion_WordBits(x0, x1, 32);
    for (int32_t row = y0; row < y1; row++) {
        occlusion_rows[row][0] |= low;
        occlusion_rows[row][1] |= high;
    }
}

int Occlusion_IsRectVisible(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (!Occlusion_Clamp(&x0, &x1, &y0, &y1)) return 0;
    uint32_t low = Occlusion_WordBits(x0, x1, 0), high = Occlusion_WordBits(x0, x1, 32);
    for (int32_t row = y0; row < y1; row++) {
        if ((occlusion_rows[row][0] & low) != low || (occlusion_rows[row][1] & high) != high) return 1;
    }
    return 0;
}

/*
Occlusion_TestCube: the centre's own bit, else the cube's rectangle,
decides whether anything of the cube may be seen; a seen cube then adds
its occluding faces, unless one of their corners lies behind the camera.
*/
int Occlusion_TestCube(int level, int octant, uint32_t faceFlags, const Vec3& centre) {
    double s = std::ldexp(1.0, -level);
    uint8_t faces = Occlusion_SecondMask(octant, faceFlags);
    if (level < 10) faces &= OCCLUSION_COARSE_FACES;
    if (centre.z < OCCLUSION_NEAR) return 1;
    double column = double(centre.x) / centre.z * occlusion_scaleX + 32.0;
    double row = double(centre.y) / centre.z * occlusion_scaleY + 24.0;
    int32_t col = Occlusion_Trunc(column), r = Occlusion_Trunc(row);
    bool onGrid = col >= 0 && col < OCCLUSION_COLUMNS && r >= 0 && r < OCCLUSION_ROWS;
    if (!onGrid || Occlusion_IsSet(col, r)) {
        double wx = occlusion_extentX * s / centre.z, wy = occlusion_extentY * s / centre.z;
        if (!Occlusion_IsRectVisible(Occlusion_Trunc(col - wx), Occlusion_Trunc(col + wx), Occlusion_Trunc(r - wy),
                                     Occlusion_Trunc(r + wy))) {
            return 0;
        }
    }
    if (faces == 0) return 1;
    uint8_t used = Occlusion_FaceCorners(faces);
    for (int k = 0; k < OCCLUSION_CORNERS; k++) {
        if (!(used & (1u << k))) continue;
        const Vec3& c = occlusion_rootCorners[k];
        Vec3 p{float(centre.x + s * c.x), float(centre.y + s * c.y), float(centre.z + s * c.z)};
        if (p.z <= 0.0f) return 1;
        Occlusion_ProjectCorner(k, p);
    }
    for (int face = 0; face < OCCLUSION_FACES; face++) {
        if (faces & (1u << face)) {
            const uint8_t* q = OCCLUSION_FACE_CORNERS[face];
            Occlusion_FillQuad(q[0], q[1], q[2], q[3]);
        }
    }
    return 1;
}
