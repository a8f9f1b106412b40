// The hemicube lightmap renderer (see hemicube.h).
#include "environment/hemicube.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/qtask.h"
#include "core/timer.h"
#include "environment/dirlight.h"
#include "environment/sector.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/texture.h"
#include "world/editorobj.h"
#include "world/rigidobj.h"
#include "world/splinesegment.h"

namespace {

// World units to the device's units, as the meshes are drawn.
constexpr float HEMICUBE_DEVICE_SCALE = D3DMESH_RENDER_SCALE;
// The near and far planes fix the depth range of each face. An occluder closer to the sample than
// 0.01 device units is clipped, and a far plane short of the sun disc would clip the light itself.
constexpr float HEMICUBE_NEAR = 0.01f;        // device units
constexpr float HEMICUBE_FAR = 8192.0f;       // beyond the sun disc (4096 device units)
// The side planes of a face stand at 45 degrees, for example x = z, so the signed distance of a
// point to one is (x - z) times this cosine. Hemicube_ObjectOutside compares that distance with a
// sphere's radius.
constexpr float HEMICUBE_PLANE_COS = 0.70710677f;  // cos(atan2(1, 1))
constexpr uint8_t HEMICUBE_ALPHA_SURFACE = 0x04;
constexpr uint8_t HEMICUBE_ALPHATEST_SURFACE = 0x40;
// The test is D3DCMP_GREATEREQUAL on a scale of 0 to 255: a pixel of alpha 63 is dropped and one
// of 64 is drawn.
constexpr uint32_t HEMICUBE_ALPHA_REF = 64;
constexpr int32_t HEMICUBE_PREVIEW_MARGIN = 8;  // pixels from the screen's corner

// A vertex of the sun disc (XYZ | DIFFUSE) and of the preview (XYZRHW | TEX1).
struct HemicubeDiscVertex {
    // The member order and sizes must match the D3DFVF_XYZ | D3DFVF_DIFFUSE layout named at the
    // draw call, because the vertices are passed to the device as raw memory.
    float x, y, z;
    uint32_t colour;
};
struct HemicubePreviewVertex {
    // Position and rhw come first and the texture coordinates last, as D3DFVF_XYZRHW | D3DFVF_TEX1
    // demands. The positions are screen pixels, so no transform applies to them.
    float x, y, z, rhw;
    float u, v;
};

// Render and stage states the faces set, saved at Begin and put back at End.
constexpr uint32_t hemicube_renderStates[] = {
    D3DRS_ZENABLE,       D3DRS_ZWRITEENABLE,  D3DRS_ZFUNC,          D3DRS_CULLMODE,    D3DRS_LIGHTING,
    D3DRS_FOGENABLE,     D3DRS_FOGCOLOR,      D3DRS_FOGTABLEMODE,   D3DRS_FOGVERTEXMODE, D3DRS_FOGSTART,
    D3DRS_FOGEND,        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,    D3DRS_DESTBLEND,   D3DRS_ALPHATESTENABLE,
    D3DRS_ALPHAREF,      D3DRS_ALPHAFUNC,     D3DRS_TEXTUREFACTOR,  D3DRS_STENCILENABLE, D3DRS_SPECULARENABLE,
    D3DRS_MULTISAMPLEANTIALIAS,
};
// These are saved for stages 0 and 1. A stage state that the drawing code sets but that is missing
// from this list would leak into the normal rendering after the bake.
constexpr uint32_t hemicube_stageStates[] = {D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1};
constexpr int32_t HEMICUBE_RS_COUNT = int32_t(sizeof(hemicube_renderStates) / sizeof(hemicube_renderStates[0]));
constexpr int32_t HEMICUBE_TSS_COUNT = int32_t(sizeof(hemicube_stageStates) / sizeof(hemicube_stageStates[0]));

// The state of one bake, from HemicubeRenderer_Begin to HemicubeRenderer_End. Both replace the
// whole struct with a zeroed one, so nothing in it outlives a bake and a null pointer or zero
// means not set.
struct HemicubeRenderer {
    int32_t active;
    float base[3];
    int32_t resolution;
    float intensity, gamma, fadeout, softness;
    // Both tables are borrowed, not copied. They must stay valid until HemicubeRenderer_End has
    // returned, since the last waiting texel is summed there.
    const float* topTable;
    const float* sideTable;
    uint32_t flags;
    HemicubeOwnObject own;
    int32_t hasOwn;
    // The reciprocal of the disc's form factor: the brightness at which the whole disc, straight
    // above the sample, adds up to 1.
    float sunNormalisation;
    float sunColour[3];  // 0..255
    // The part of the sun's brightness that does not fit an 8-bit channel. The disc is drawn
    // divided by it and HemicubeRenderer_ShapeTexel multiplies it back in.
    float sunScale;
    int32_t hasLight;
    Vec3 lightDirection;
    HemicubeObjectList* objects;
    // The device as Begin found it.
    PlatGfxSurface* savedTarget;
    // Both saved surfaces are released and nulled by the first Hemicube_RestoreDevice, so a second
    // call puts back the other state but leaves the render target alone.
    PlatGfxSurface* savedDepth;
    int32_t sceneWasOpen;
    GfxViewport savedViewport;
    GfxMatrix savedTransforms[3];  // view, projection, world
    uint32_t savedRenderStates[HEMICUBE_RS_COUNT];
    uint32_t savedStageStates[2][HEMICUBE_TSS_COUNT];
    HemicubeFaceSet* set;
    // The destination of the sample rendered last, written at the next gather or at the end. The
    // caller's memory must stay valid until then. Null means that no result is pending.
    uint32_t* waiting;
    Vec3d position;
    // The frame of the face being drawn, its columns the view axes. Hemicube_RenderFace sets it
    // and Hemicube_DrawObjects hands it to the objects for culling.
    Matrix33 orientation;
    int32_t sideFace;  // 1 while a side face is drawn
    Vec3d sun[HEMICUBE_SUN_POINTS];
    // A scratch buffer shared by the faces, overwritten by each HemicubeFace_Sum.
    std::vector<uint32_t> pixels;  // a face read back
};

HemicubeRenderer hemicube;
// Filled by LightmapDraw_Init, which must have run before the first gather. They do not depend on
// the sample, so the bakes share them.
Matrix33 hemicube_sideRotations[HEMICUBE_SIDES];
uint16_t hemicube_drawEvent = QTASK_EVENT_UNDEFINED;
uint16_t hemicube_enumerateEvent = QTASK_EVENT_UNDEFINED;
// Kept outside HemicubeRenderer so that the setting survives the reset at Begin and End.
int32_t hemicube_immediate;
// The lightmap texture locked for reading and its texels.
Texture* hemicube_lockedTexture;
// A copy of the texture's top level, one 32-bit word for each texel. Changes made to it do not
// reach the texture.
std::vector<uint32_t> hemicube_lockedTexels;

// Read anew at each use instead of being stored, and null when there is no device. The code that
// renders or creates surfaces tests for that.
PlatGfxDevice* Hemicube_Device() { return Direct3D.device; }

// --- Face sets ---------------------------------------------------------------------------------

void HemicubeFace_Release(HemicubeFace* face) {
    // The level surface belongs to the texture, so it goes first. After a failed creation some of
    // these members are still null, and the reset below leaves the face empty, so that a second
    // release finds nothing left over.
    Plat_GfxSurfaceRelease(face->level);
    Plat_GfxTextureRelease(face->texture);
    Plat_GfxSurfaceRelease(face->depth);
    Plat_GfxSurfaceRelease(face->target);
    *face = HemicubeFace{};
}

// One face's surfaces; on any failure those made so far are released and the face is left empty.
void HemicubeFace_Create(HemicubeFace* face, int32_t width, int32_t height) {
    *face = HemicubeFace{};
    PlatGfxDevice* device = Hemicube_Device();
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    // The creations are chained so that the first failure skips the rest. The order matters for
    // the last one, since the level surface is taken from the texture. Target and depth surface
    // need the same sample count to be used together, and the texture has the target's format and
    // size so that the resolve can copy one to the other.
    if (device == nullptr ||
        Plat_GfxDeviceCreateRenderTarget(device, w, h, D3DFMT_X8R8G8B8, HEMICUBE_SAMPLES, 0, &face->target) !=
            GFX_OK ||
        Plat_GfxDeviceCreateDepthStencilSurface(device, w, h, D3DFMT_D24S8, HEMICUBE_SAMPLES, &face->depth) !=
            GFX_OK ||
        Plat_GfxDeviceCreateTexture(device, w, h, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &face->texture) != GFX_OK ||
        Plat_GfxTextureGetSurfaceLevel(face->texture, 0, &face->level) != GFX_OK) {
        HemicubeFace_Release(face);
        return;
    }
    // The size is set only once all surfaces exist, so an empty face has no pixels.
    face->width = width;
    face->height = height;
}

HemicubeFaceSet* HemicubeFaceSet_Create(int32_t a) {
    if (Hemicube_Device() != nullptr) {
        // Asks for room before the surfaces are made: 36 bytes for each pixel of the top face. For
        // a = 64 that is 64 * 64 * 36 = 147456 bytes.
        Plat_GfxDeviceResourceManagerDiscardBytes(Hemicube_Device(), uint32_t(a) * uint32_t(a) * 36u);
    }
    // The caller owns the set and gives it back through HemicubeFaceSet_Free. The set is returned
    // even when faces could not be created: rendering, resolving, summing and preview each skip an
    // empty face.
    HemicubeFaceSet* set = new HemicubeFaceSet{};
    HemicubeFace_Create(&set->top, a, a);
    for (HemicubeFace& side : set->sides) {
        // A side face has half the rows, because the lower half of its view lies below the
        // sample's surface and can send it no light.
        HemicubeFace_Create(&side, a, a / 2);
    }
    return set;
}

void HemicubeFaceSet_Free(HemicubeFaceSet* set) {
    if (set == nullptr) {
        return;
    }
    HemicubeFace_Release(&set->top);
    for (HemicubeFace& side : set->sides) {
        HemicubeFace_Release(&side);
    }
    delete set;
}

// Copies the multisampled targets into their textures and starts reading them back.
void HemicubeFaceSet_Resolve(HemicubeFaceSet* set) {
    PlatGfxDevice* device = Hemicube_Device();
    for (int32_t k = 0; k < HEMICUBE_FACES; k++) {
        // Index 0 is the top face and index k is side k - 1.
        HemicubeFace& face = k == 0 ? set->top : set->sides[k - 1];
        if (device != nullptr && face.target != nullptr &&
            Plat_GfxDeviceCopyRects(device, face.target, nullptr, 0, face.level, nullptr) == GFX_OK) {
            // The read is queued for later pickup by HemicubeFace_Sum. That lets the transfer run
            // while the next sample is prepared, instead of stalling here.
            Plat_GfxTextureQueueRead(face.texture, 0);
        }
    }
    // Set even when a copy failed, so that HemicubeFaceSet_Result does not resolve the same faces
    // again.
    set->resolved = 1;
}

// One face's pixels weighted by its form factors (rows of `a` factors), added to sum.
void HemicubeFace_Sum(const HemicubeFace& face, const float* table, int32_t a, float sum[3]) {
    if (face.texture == nullptr || table == nullptr) {
        return;
    }
    // The buffer holds the face tightly packed, with face.width pixels in a row, which is the
    // stride used for indexing below.
    hemicube.pixels.resize(size_t(face.width) * size_t(face.height));
    if (Plat_GfxTextureReadLevel(face.texture, 0, hemicube.pixels.data()) != GFX_OK) {
        return;
    }
    double r = 0.0, g = 0.0, b = 0.0;
    for (int32_t i = 0; i < face.height; i++) {
        // The second bound keeps the column inside a table row, which has `a` factors whatever the
        // width of the face.
        for (int32_t j = 0; j < face.width && j < a; j++) {
            const uint32_t p = hemicube.pixels[size_t(i) * size_t(face.width) + size_t(j)];
            // Pixels and factors have separate strides, face.width for the one and `a` for the
            // other. The table therefore needs at least face.height rows of `a` values.
            const double f = table[size_t(i) * size_t(a) + size_t(j)];
            r += f * double((p >> 16) & 0xFFu);
            g += f * double((p >> 8) & 0xFFu);
            b += f * double(p & 0xFFu);
        }
    }
    // Channels go from 0..255 to 0..1. A face that is white all over adds exactly the sum of its
    // factors, so factors that total 1 over the hemicube give 1 for a fully white surrounding.
    // Adding to the sum instead of setting it lets the five faces of a sample share it.
    sum[0] += float(r / 255.0);
    sum[1] += float(g / 255.0);
    sum[2] += float(b / 255.0);
}

// The result of the current set for the waiting texel.
uint32_t HemicubeFaceSet_Result(HemicubeFaceSet* set) {
    // With no set, or with faces that cannot be read, the sums stay zero and the texel is shaped
    // from the base colour alone.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    if (set != nullptr) {
        // The gather has normally resolved the set already. This covers a set whose faces were
        // drawn but not yet copied, which would otherwise yield the previous sample's pixels.
        if (!set->resolved) {
            HemicubeFaceSet_Resolve(set);
        }
        HemicubeFace_Sum(set->top, hemicube.topTable, hemicube.resolution, sum);
        for (const HemicubeFace& side : set->sides) {
            HemicubeFace_Sum(side, hemicube.sideTable, hemicube.resolution, sum);
        }
    }
    return HemicubeRenderer_ShapeTexel(sum, hemicube.sunScale, hemicube.intensity, hemicube.gamma, hemicube.base);
}

void Hemicube_WriteWaiting() {
    // A result can be read only while the set still holds the faces of the waiting sample, so this
    // must run before the next sample is drawn and before the set is freed. Clearing the pointer
    // afterwards makes a repeated call do nothing.
    if (hemicube.waiting != nullptr) {
        *hemicube.waiting = HemicubeFaceSet_Result(hemicube.set);
        hemicube.waiting = nullptr;
    }
}

// --- Device state ---------------------------------------------------------------------------------

void Hemicube_RS(uint32_t state, uint32_t value) { Plat_GfxDeviceSetRenderState(Hemicube_Device(), state, value); }
void Hemicube_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Hemicube_Device(), stage, state, value);
}
// Direct3D takes float render states, such as the fog distances, as the bit pattern of the float
// in a 32-bit word. A numeric cast would pass 2.0 as 2, which is a tiny fraction when read as a
// float.
uint32_t Hemicube_FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

void Hemicube_SaveDevice() {
    PlatGfxDevice* device = Hemicube_Device();
    // EndScene succeeds only when a scene was open, which makes it a test as well. The scene has
    // to be closed because each face begins and ends one of its own. HemicubeRenderer_End uses the
    // answer to leave the device as it was found.
    hemicube.sceneWasOpen = Plat_GfxDeviceEndScene(device) == GFX_OK;
    Plat_GfxDeviceGetRenderTarget(device, &hemicube.savedTarget);
    Plat_GfxDeviceGetDepthStencilSurface(device, &hemicube.savedDepth);
    Plat_GfxDeviceGetViewport(device, &hemicube.savedViewport);
    const uint32_t transforms[3] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};
    for (int k = 0; k < 3; k++) {
        // The order of the transforms must be the same here and in Hemicube_RestoreDevice, as the
        // saved matrices are matched by index alone.
        Plat_GfxDeviceGetTransform(device, transforms[k], &hemicube.savedTransforms[k]);
    }
    for (int k = 0; k < HEMICUBE_RS_COUNT; k++) {
        Plat_GfxDeviceGetRenderState(device, hemicube_renderStates[k], &hemicube.savedRenderStates[k]);
    }
    for (uint32_t stage = 0; stage < 2; stage++) {
        for (int k = 0; k < HEMICUBE_TSS_COUNT; k++) {
            Plat_GfxDeviceGetTextureStageState(device, stage, hemicube_stageStates[k],
                                               &hemicube.savedStageStates[stage][k]);
        }
    }
}

void Hemicube_RestoreDevice() {
    PlatGfxDevice* device = Hemicube_Device();
    // Null on the second call of HemicubeRenderer_End, by which time the original target is
    // already back in place.
    if (hemicube.savedTarget != nullptr) {
        Plat_GfxDeviceSetRenderTarget(device, hemicube.savedTarget, hemicube.savedDepth);
    }
    Plat_GfxSurfaceRelease(hemicube.savedTarget);
    Plat_GfxSurfaceRelease(hemicube.savedDepth);
    hemicube.savedTarget = hemicube.savedDepth = nullptr;
    // Setting a render target resets the viewport to the full surface, so the saved viewport has
    // to follow it.
    Plat_GfxDeviceSetViewport(device, &hemicube.savedViewport);
    const uint32_t transforms[3] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD};
    for (int k = 0; k < 3; k++) {
        Plat_GfxDeviceSetTransform(device, transforms[k], &hemicube.savedTransforms[k]);
    }
    for (int k = 0; k < HEMICUBE_RS_COUNT; k++) {
        Hemicube_RS(hemicube_renderStates[k], hemicube.savedRenderStates[k]);
    }
    for (uint32_t stage = 0; stage < 2; stage++) {
        for (int k = 0; k < HEMICUBE_TSS_COUNT; k++) {
            Hemicube_TSS(stage, hemicube_stageStates[k], hemicube.savedStageStates[stage][k]);
        }
    }
    // Bindings and switch entries were changed behind the caches.
    Direct3D_ResetStateCache();
    for (StateSwitch* s : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch, Direct3D_ClipSwitch}) {
        if (s != nullptr) {
            // With no entry marked as current, the switches cannot take a state from before the
            // bake for the one now on the device.
            s->current = -1;
        }
    }
}

// --- Rendering the faces -------------------------------------------------------------------------

// A row-vector matrix from a frame (columns the axes) and a translation.
GfxMatrix Hemicube_ViewMatrix(const Matrix33& frame) {
    GfxMatrix v{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            // The elements are copied without transposing: with row vectors, view x is then the
            // dot product of the point with the frame's first column. The translation row stays
            // zero, because the eye is the origin and the meshes are placed relative to the
            // sample.
            v.m[r][c] = frame.m[r * 3 + c];
        }
    }
    v.m[3][3] = 1.0f;
    return v;
}

// A 90 degree perspective; the side faces see the upper half of it.
GfxMatrix Hemicube_Projection(int32_t side) {
    const float n = HEMICUBE_NEAR, f = HEMICUBE_FAR;
    // The sides use b = 0, so only directions from level upward fill the target. Then m[1][1] = 2
    // and m[2][1] = -1: a point with y/z = 0 lands at -1, the bottom edge, and one with y/z = 1 at
    // 2 - 1 = 1, the top. The top face gets 1 and 0 instead.
    const float l = -n, r = n, b = side ? 0.0f : -n, t = n;
    GfxMatrix p{};
    p.m[0][0] = 2.0f * n / (r - l);
    p.m[1][1] = 2.0f * n / (t - b);
    p.m[2][0] = (l + r) / (l - r);
    p.m[2][1] = (t + b) / (b - t);
    // Together with m[3][2] this maps depth n to 0 and depth f to 1, the range Direct3D expects
    // after the division by w, which is the view depth.
    p.m[2][2] = f / (f - n);
    p.m[2][3] = 1.0f;
    p.m[3][2] = n * f / (n - f);
    return p;
}

// The disc colour of triangle k: each channel rounded up when its fraction
// reaches (k mod 8) / 8, so that the fraction is kept on average.
uint32_t Hemicube_DitheredColour(int32_t k) {
    uint32_t colour = 0xFF000000u;
    // For a channel of 100.3 the thresholds 0, 0.125 and 0.25 are reached, so three triangles of
    // eight get 101 and the rest 100, an average of 100.375. The test value > whole matters for k
    // mod 8 = 0, where the threshold 0 would also raise a whole number.
    const float threshold = float(k % 8) / 8.0f;
    for (int c = 0; c < 3; c++) {
        const float value = hemicube.sunColour[c];
        const float whole = std::floor(value);
        int32_t level = int32_t(whole) + ((value - whole) >= threshold && value > whole ? 1 : 0);
        level = std::clamp(level, 0, 255);
        colour |= uint32_t(level) << (16 - 8 * c);
    }
    return colour;
}

void Hemicube_DrawSunDisc() {
    // Without a light the face keeps its black background and the sample receives nothing from the
    // sun.
    if (!hemicube.hasLight) {
        return;
    }
    Matrix33 frame;
    Matrix_FromDirection3(hemicube.lightDirection, &frame);
    // The disc lies across the light's axis at distance d with radius softness * d, so softness is
    // the tangent of its angular radius. HemicubeRenderer_SunNormalisation measures the same disc
    // at distance 1.
    const float d = float(HEMICUBE_SUN_DISTANCE) * HEMICUBE_DEVICE_SCALE;
    auto point = [&](float x, float y) {
        const Vec3 v = Matrix_Transform(frame, Vec3{x, y, 1.0f});
        return Vec3{v.x * d, v.y * d, v.z * d};
    };
    HemicubeDiscVertex vertices[HEMICUBE_SUN_TRIANGLES * 3];
    const Vec3 centre = point(0.0f, 0.0f);
    for (int32_t k = 0; k < HEMICUBE_SUN_TRIANGLES; k++) {
        // Each triangle spans a hundredth of a turn, so a hundred of them close the circle. The
        // end angle of one is computed like the start angle of the next, which leaves no gap
        // between them.
        const float a0 = float(k) * 0.01f * float(MATH_TWO_PI);
        const float a1 = float(k + 1) * 0.01f * float(MATH_TWO_PI);
        const Vec3 p0 = point(std::cos(a0) * hemicube.softness, std::sin(a0) * hemicube.softness);
        const Vec3 p1 = point(std::cos(a1) * hemicube.softness, std::sin(a1) * hemicube.softness);
        // One colour for all three corners keeps a triangle flat. Interpolating between different
        // corners would blur the dither steps.
        const uint32_t colour = Hemicube_DitheredColour(k);
        vertices[k * 3 + 0] = {centre.x, centre.y, centre.z, colour};
        vertices[k * 3 + 1] = {p0.x, p0.y, p0.z, colour};
        vertices[k * 3 + 2] = {p1.x, p1.y, p1.z, colour};
    }
    PlatGfxDevice* device = Hemicube_Device();
    GfxMatrix identity{};
    for (int i = 0; i < 4; i++) identity.m[i][i] = 1.0f;
    // The vertices are already relative to the eye and in device units, so a world matrix left by
    // an earlier object must not move them.
    Plat_GfxDeviceSetTransform(device, D3DTS_WORLD, &identity);
    // Fog would darken the distant disc, and depth writes are not needed from it: the objects
    // drawn later have to cover it by drawing over it.
    Hemicube_RS(D3DRS_FOGENABLE, 0);
    Hemicube_RS(D3DRS_ZWRITEENABLE, 0);
    // The disc takes its light from the vertex colours. The constant used for the objects is black
    // and would hide it.
    Hemicube_TSS(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    Hemicube_TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    Plat_GfxDeviceSetTexture(device, 0, nullptr);
    Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZ | D3DFVF_DIFFUSE);
    Plat_GfxDeviceDrawPrimitiveUP(device, D3DPT_TRIANGLELIST, HEMICUBE_SUN_TRIANGLES, vertices,
                                  sizeof(HemicubeDiscVertex));
    // Back to the settings the objects of this face rely on: fog, depth writes and the black
    // constant.
    Hemicube_RS(D3DRS_FOGENABLE, 1);
    Hemicube_RS(D3DRS_ZWRITEENABLE, 1);
    Hemicube_TSS(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    Hemicube_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
}

// Pass 0 asks each listed object for its opaque and glowing surfaces, pass 1 for its blended ones.
// The passes are separate because blending needs everything solid to be in the target already.
void Hemicube_DrawObjects(int32_t pass) {
    const uint16_t event = hemicube_drawEvent;
    if (event == QTASK_EVENT_UNDEFINED || hemicube.objects == nullptr) {
        return;
    }
    // The disc was drawn past the binding cache.
    Direct3D_ResetStateCache();
    DrawLightmapArgs args{};
    args.flags = hemicube.flags;
    args.position = hemicube.position;
    args.orientation = hemicube.orientation;
    args.sunRadius = hemicube.softness;
    args.one = 1.0f;
    for (QTask* object : hemicube.objects->items) {
        const bool own = hemicube.hasOwn && object == hemicube.own.object;
        // The own object is asked twice in pass 0: its opaque surfaces at the level of detail
        // given to Begin, its glowing ones at level 0. The others answer both at level 0 with one
        // event.
        if (pass == 0 && own) {
            args.lod = hemicube.own.lod;
            args.glow = 0, args.opaque = 1, args.alpha = 0;
            Task_SendEvent(object, event, &args);
            args.lod = 0;
            args.glow = 1, args.opaque = 0, args.alpha = 0;
            Task_SendEvent(object, event, &args);
        } else if (pass == 0) {
            args.lod = 0;
            args.glow = 1, args.opaque = 1, args.alpha = 0;
            Task_SendEvent(object, event, &args);
        } else {
            // The own object's blended surfaces use the same level as its opaque ones, so that the
            // two fit together.
            args.lod = own ? hemicube.own.lod : 0;
            args.glow = 0, args.opaque = 0, args.alpha = 1;
            Task_SendEvent(object, event, &args);
        }
    }
}

void Hemicube_RenderFace(const HemicubeFace& face, const Matrix33& orientation, int32_t side) {
    PlatGfxDevice* device = Hemicube_Device();
    if (device == nullptr || face.target == nullptr ||
        Plat_GfxDeviceSetRenderTarget(device, face.target, face.depth) != GFX_OK) {
        return;
    }
    // Must be set before the objects are drawn, since they cull against this frame and not against
    // the device's view matrix.
    hemicube.orientation = orientation;
    const GfxMatrix view = Hemicube_ViewMatrix(orientation);
    const GfxMatrix projection = Hemicube_Projection(side);
    Plat_GfxDeviceSetTransform(device, D3DTS_VIEW, &view);
    Plat_GfxDeviceSetTransform(device, D3DTS_PROJECTION, &projection);
    Plat_GfxDeviceBeginScene(device);
    // The fade-out distance is 4096 world units times fadeout, here in device units. Fog runs from
    // half of it to the whole. Hemicube_ObjectOutside uses the same limit in world units.
    const float far = hemicube.fadeout * 4096.0f * HEMICUBE_DEVICE_SCALE;
    Hemicube_RS(D3DRS_FOGENABLE, 1);
    Hemicube_RS(D3DRS_FOGCOLOR, 0);
    Hemicube_RS(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    Hemicube_RS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    Hemicube_RS(D3DRS_FOGSTART, Hemicube_FloatBits(0.5f * far));
    Hemicube_RS(D3DRS_FOGEND, Hemicube_FloatBits(far));
    Hemicube_RS(D3DRS_ZENABLE, 1);
    Hemicube_RS(D3DRS_ZWRITEENABLE, 1);
    Hemicube_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Opaque surfaces block light from either side, so their back faces are drawn too.
    Hemicube_RS(D3DRS_CULLMODE, D3DCULL_NONE);
    Hemicube_RS(D3DRS_LIGHTING, 0);
    Hemicube_RS(D3DRS_SPECULARENABLE, 0);
    Hemicube_RS(D3DRS_STENCILENABLE, 0);
    Hemicube_RS(D3DRS_ALPHABLENDENABLE, 0);
    Hemicube_RS(D3DRS_ALPHATESTENABLE, 0);
    Hemicube_RS(D3DRS_MULTISAMPLEANTIALIAS, 1);
    // Opaque black for all that takes its colour from the constant. On the black background the
    // sun disc is the one bright thing, and the meshes act purely as occluders that cover it.
    Hemicube_RS(D3DRS_TEXTUREFACTOR, 0xFF000000u);
    Hemicube_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Hemicube_TSS(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    Hemicube_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    Hemicube_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    Hemicube_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Hemicube_TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    Plat_GfxDeviceClear(device, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    // The order carries the result: the disc first, then the solid objects that hide parts of it,
    // then the blended ones that dim what is left.
    Hemicube_DrawSunDisc();
    Hemicube_DrawObjects(0);
    // Blended surfaces test depth but do not write it, so one of them cannot reject another that
    // is drawn later behind it. Back faces are culled for them, so that the far side of a closed
    // shape does not dim the light a second time.
    Hemicube_RS(D3DRS_ZWRITEENABLE, 0);
    Hemicube_RS(D3DRS_CULLMODE, D3DCULL_CCW);
    Hemicube_DrawObjects(1);
    Hemicube_RS(D3DRS_ZWRITEENABLE, 1);
    // The scene has to be closed before the next face sets its target and before the targets are
    // copied.
    Plat_GfxDeviceEndScene(device);
}

// Rows normalised and rebuilt by cross products, once the counter says the matrix has drifted.
void Hemicube_Reorthonormalise(Matrix33* m) {
    // Each gather builds the side frames by multiplication, and the check keeps the usual case
    // cheap: up to a count of 1000 the matrix is left as it is.
    if (m->counter <= 1000) {
        return;
    }
    // The first row keeps its direction and is merely normalised. The third is rebuilt at right
    // angles to the first two, and the second from those results, so the error ends up in the
    // second and third rows.
    Vec3d x{m->m[0], m->m[1], m->m[2]};
    Vec3d y{m->m[3], m->m[4], m->m[5]};
    Vec3d_Normalize(&x);
    Vec3d z = Vec3d_Cross(x, y);
    Vec3d_Normalize(&z);
    // Needs no normalising, because z and x are already unit vectors at right angles.
    y = Vec3d_Cross(z, x);
    const double rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
    for (int i = 0; i < 9; i++) {
        m->m[i] = float(rows[i]);
    }
    m->counter = 0;
}

// --- The on-screen preview --------------------------------------------------------------------------

// One face as a textured quad; corners in screen pixels with their texture coordinates.
void Hemicube_DrawPreviewQuad(const HemicubeFace& face, const float corners[4][4]) {
    if (face.texture == nullptr) {
        return;
    }
    HemicubePreviewVertex v[4];
    for (int i = 0; i < 4; i++) {
        // Screen depth 0 and rhw 1 give a flat quad without perspective. The four corners must go
        // around the quad, since they are drawn as a fan of two triangles.
        v[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, corners[i][2], corners[i][3]};
    }
    Plat_GfxDeviceSetTexture(Hemicube_Device(), 0, face.texture);
    Plat_GfxDeviceDrawPrimitiveUP(Hemicube_Device(), D3DPT_TRIANGLEFAN, 2, v, sizeof(HemicubePreviewVertex));
}

/*
Hemicube_DrawPreview: the top face in the middle and each side face against
the top face's edge it joins (its first row, the one nearest the normal,
touching the top face), in the screen's upper left corner.
*/
void Hemicube_DrawPreview(HemicubeFaceSet* set) {
    PlatGfxDevice* device = Hemicube_Device();
    if (device == nullptr || set == nullptr) {
        return;
    }
    const float a = float(hemicube.resolution), h = a / 2.0f;
    // The origin leaves half a face free for the side faces above and to the left. With a = 64, h
    // is 32 and x0 is 40: the top face spans 40 to 104 and the whole cross 8 to 136.
    const float x0 = float(HEMICUBE_PREVIEW_MARGIN) + h, y0 = float(HEMICUBE_PREVIEW_MARGIN) + h;
    Hemicube_RS(D3DRS_ZENABLE, 0);
    Hemicube_RS(D3DRS_FOGENABLE, 0);
    Hemicube_RS(D3DRS_LIGHTING, 0);
    Hemicube_RS(D3DRS_ALPHABLENDENABLE, 0);
    Hemicube_RS(D3DRS_CULLMODE, D3DCULL_NONE);
    Hemicube_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Hemicube_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Hemicube_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Plat_GfxDeviceSetVertexShader(device, D3DFVF_XYZRHW | D3DFVF_TEX1);
    // Each corner is x, y, u, v, starting at the upper left and going clockwise on the screen.
    const float top[4][4] = {{x0, y0, 0, 0}, {x0 + a, y0, 1, 0}, {x0 + a, y0 + a, 1, 1}, {x0, y0 + a, 0, 1}};
    Hemicube_DrawPreviewQuad(set->top, top);
    // Here v runs from 1 at the outer edge to 0 at y0, which puts the face's first row against the
    // top face. The other three sides are turned in the same sense.
    const float up[4][4] = {{x0, y0 - h, 0, 1}, {x0 + a, y0 - h, 1, 1}, {x0 + a, y0, 1, 0}, {x0, y0, 0, 0}};
    const float right[4][4] = {
        {x0 + a, y0, 0, 0}, {x0 + a + h, y0, 0, 1}, {x0 + a + h, y0 + a, 1, 1}, {x0 + a, y0 + a, 1, 0}};
    const float down[4][4] = {
        {x0, y0 + a, 1, 0}, {x0 + a, y0 + a, 0, 0}, {x0 + a, y0 + a + h, 0, 1}, {x0, y0 + a + h, 1, 1}};
    const float left[4][4] = {{x0 - h, y0, 1, 1}, {x0, y0, 1, 0}, {x0, y0 + a, 0, 0}, {x0 - h, y0 + a, 0, 1}};
    Hemicube_DrawPreviewQuad(set->sides[0], up);
    Hemicube_DrawPreviewQuad(set->sides[1], right);
    Hemicube_DrawPreviewQuad(set->sides[2], down);
    Hemicube_DrawPreviewQuad(set->sides[3], left);
    // The textures are released right after the preview, so none of them may stay bound.
    Plat_GfxDeviceSetTexture(device, 0, nullptr);
}

// --- Handlers ---------------------------------------------------------------------------------------

// The root type's EnumerateLightmap: on to each child.
void Hemicube_PassEnumerate(QTask* task, void* data) {
    // A type without an answer of its own lists nothing but still lets the enumeration reach the
    // objects below it.
    Task_SendEventToChildren(task, hemicube_enumerateEvent, data);
}

void RigidObj_EnumerateLightmap(QTask* task, void* data) {
    EnumerateLightmapArgs* args = static_cast<EnumerateLightmapArgs*>(data);
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    // An object counts when it is placed in a cube itself or is reached through a container or
    // interior, whose contents are listed whether or not they have a cube.
    if (object->model.base.cube != nullptr || args->filedParent) {
        args->list->items.push_back(task);
    }
    // A separate argument block with the flag set to 1, so that the flag applies to the contents
    // below and does not leak to this object's siblings.
    EnumerateLightmapArgs inner{args->list, 1};
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, hemicube_enumerateEvent, &inner);
    }
    // The type test is guarded because the sector type may not be registered, and the cast to
    // SectorObject is valid only after it has succeeded.
    if (SectorObject_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, SectorObject_Type)) {
        QTask* interior = reinterpret_cast<SectorObject*>(task)->interior;
        if (interior != nullptr) {
            Task_SendEventToChildren(interior, hemicube_enumerateEvent, &inner);
        }
    }
    // Ordinary children get the caller's block, so they inherit the flag this object was reached
    // with.
    Task_SendEventToChildren(task, hemicube_enumerateEvent, data);
}

// The distance from a point to the segment from the origin to s, squared.
double Hemicube_SegmentDistanceSquared(const Vec3d& c, const Vec3d& s) {
    const double ss = s.x * s.x + s.y * s.y + s.z * s.z;
    // For c = (1, 2, 0) and s = (4, 0, 0), t is 4 / 16 = 0.25, the nearest point is (1, 0, 0) and
    // the result is 4. A segment of zero length gives t = 0, the distance to the origin, which is
    // what happens when there is no sun.
    double t = ss > 0.0 ? (c.x * s.x + c.y * s.y + c.z * s.z) / ss : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const Vec3d d{c.x - s.x * t, c.y - s.y * t, c.z - s.z * t};
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

/*
Hemicube_ObjectOutside: 1 when a sphere (relative to the sample) lies
wholly outside the face's side planes or beyond the fade-out distance along
its axis, and crosses none of the segments to the sun points.
*/
int Hemicube_ObjectOutside(const DrawLightmapArgs* args, const Vec3d& centre, double radius) {
    const Matrix33& f = args->orientation;
    // The dot products with the frame's columns give the centre in view space, matching
    // Hemicube_ViewMatrix: x right, y up, z forward.
    const double x = centre.x * f.m[0] + centre.y * f.m[3] + centre.z * f.m[6];
    const double y = centre.x * f.m[1] + centre.y * f.m[4] + centre.z * f.m[7];
    const double z = centre.x * f.m[2] + centre.y * f.m[5] + centre.z * f.m[8];
    const double k = HEMICUBE_PLANE_COS;
    // With x = 10, z = 2 and radius 5 the distance past the right plane is 8 * 0.7071 = 5.66, so
    // the sphere is outside. At radius 6 it would still reach in and be drawn.
    bool outside = (x - z) * k > radius || (-x - z) * k > radius || (y - z) * k > radius ||
                   z > double(hemicube.fadeout) * 4096.0 + radius;
    // The lower bound of a side face is the horizontal plane y = 0, as its projection begins
    // there. The top face has a fourth slanted plane instead.
    outside = outside || (hemicube.sideFace ? -y > radius : (-y - z) * k > radius);
    if (!outside) {
        return 0;
    }
    // A sphere that touches a line to the sun is kept even past the fade-out distance, since it
    // can still cover the disc. The comparison uses squares to avoid a root.
    for (const Vec3d& s : hemicube.sun) {
        const Vec3d rel{s.x - args->position.x, s.y - args->position.y, s.z - args->position.z};
        if (Hemicube_SegmentDistanceSquared(centre, rel) < radius * radius) {
            return 0;
        }
    }
    return 1;
}

void RigidObj_DrawLightmap(QTask* task, void* data) {
    const DrawLightmapArgs* args = static_cast<const DrawLightmapArgs*>(data);
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    VirModel* model = object->model;
    // The level comes from the caller and may not exist in this model, so it is checked against
    // both the model's count and the array limit before it is used as an index.
    if (model == nullptr || args->lod < 0 || args->lod >= model->levelCount || args->lod >= MTP_MAX_LEVELS ||
        model->levels[args->lod] == nullptr || model->levels[args->lod]->mesh == nullptr) {
        return;
    }
    const Mesh* mesh = model->levels[args->lod]->mesh;
    D3DMeshRenderData* render = D3DMesh_GetRenderData(mesh);
    if (render == nullptr || Hemicube_Device() == nullptr) {
        return;
    }
    const Vec3d& p = object->base.obj.position;
    // The subtraction is done in double. Only the small difference is later turned into float,
    // which keeps precision far from the world's origin.
    const Vec3d rel{p.x - args->position.x, p.y - args->position.y, p.z - args->position.z};
    const bool spline = SplineObjSegment_GetTypeID() != QTASK_TYPE_UNDEFINED &&
                        TaskType_IsA(task->type, SplineObjSegment_GetTypeID());
    // A spline segment is culled by its object position and radius. Other objects use the mesh's
    // bounding sphere, which is moved into the world below.
    Vec3d centre = rel;
    double radius = object->base.obj.radius;
    if (!spline) {
        // Scale first and rotation second, the same order as in the world matrix, so that the
        // sphere follows the drawn mesh.
        const Vec3 c = Matrix_Transform(object->orientation,
                                        Vec3{mesh->header.sphereCentre[0] * object->scale.x,
                                             mesh->header.sphereCentre[1] * object->scale.y,
                                             mesh->header.sphereCentre[2] * object->scale.z});
        centre = Vec3d{rel.x + c.x, rel.y + c.y, rel.z + c.z};
        // The largest axis scale keeps the sphere around an unevenly scaled mesh: with scales 1, 2
        // and -3 and a mesh radius of 2 it becomes 6.
        radius = std::max({std::fabs(object->scale.x), std::fabs(object->scale.y), std::fabs(object->scale.z)}) *
                 mesh->header.sphereRadius;
    }
    if (Hemicube_ObjectOutside(args, centre, radius)) {
        return;
    }
    // World: orientation (identity for spline segments) scaled per axis and
    // to device units, at the position relative to the sample.
    Matrix33 o;
    if (spline) {
        Matrix_SetIdentity(&o);
    } else {
        o = object->orientation;
    }
    const float s = HEMICUBE_DEVICE_SCALE;
    const float scale[3] = {object->scale.x, object->scale.y, object->scale.z};
    GfxMatrix world{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            // The indices are swapped because Matrix33 holds the axes in columns while the device
            // multiplies row vectors. Row r is thus model axis r, which is why it takes scale[r].
            world.m[r][c] = o.m[c * 3 + r] * scale[r] * s;
        }
    }
    world.m[3][0] = float(rel.x) * s;
    world.m[3][1] = float(rel.y) * s;
    world.m[3][2] = float(rel.z) * s;
    world.m[3][3] = 1.0f;
    PlatGfxDevice* device = Hemicube_Device();
    Plat_GfxDeviceSetTransform(device, D3DTS_WORLD, &world);
    if (!D3DMesh_SetStaticStream(render)) {
        return;
    }
    const bool lightmapped = render->kind == MESH_KIND_LIGHTMAPPED;
    for (int32_t g = 0; g < render->groupCount; g++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(render, g, &group);
        // In a lightmapped mesh a group without a lightmap slot is left out. Empty groups are
        // skipped before any state is set for them.
        if ((lightmapped && group.lightmapIndex == D3DMESH_NO_SLOT) || group.triangleCount == 0) {
            continue;
        }
        const bool alpha = (group.flags & HEMICUBE_ALPHA_SURFACE) != 0;
        // No surface of the mesh formats carries a glow value: glowing
        // surfaces draw nothing of their own here.
        if (args->alpha && alpha) {
            PlatGfxTexture* bound = group.textureSlot != D3DMESH_NO_SLOT
                                        ? D3DMesh_SlotTexture(model->levels[args->lod], group.textureSlot)
                                        : nullptr;
            Direct3D_SetTexture(0, bound);
            // Without a texture the alpha comes from the constant, which is 255, so the surface
            // blocks the light completely.
            Hemicube_TSS(0, D3DTSS_ALPHAARG1, bound != nullptr ? D3DTA_TEXTURE : D3DTA_TFACTOR);
            // The colour is black, so blending only dims: an alpha of 0.25 leaves three quarters
            // of the light behind it.
            Hemicube_RS(D3DRS_ALPHABLENDENABLE, 1);
            Hemicube_RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            Hemicube_RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        } else if (args->opaque && !alpha) {
            Hemicube_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
            Hemicube_RS(D3DRS_ALPHABLENDENABLE, 0);
        } else {
            // Reached by surfaces that the current pass does not ask for, such as blended ones in
            // pass 0.
            continue;
        }
        const bool tested = (group.flags & HEMICUBE_ALPHATEST_SURFACE) != 0;
        Hemicube_RS(D3DRS_ALPHATESTENABLE, tested ? 1 : 0);
        if (tested) {
            Hemicube_RS(D3DRS_ALPHAREF, HEMICUBE_ALPHA_REF);
            Hemicube_RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        }
        Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, group.minimumVertex, group.vertexCount, group.startIndex,
                                      group.triangleCount);
    }
    // The next object expects the face's defaults, and the last group may have left blending, the
    // alpha test or a texture on.
    Hemicube_RS(D3DRS_ALPHABLENDENABLE, 0);
    Hemicube_RS(D3DRS_ALPHATESTENABLE, 0);
    Hemicube_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    Direct3D_SetTexture(0, nullptr);
}

}  // namespace

// Declared here because Begin calls it, while the definition stands with the start-up code.
static void LightmapDraw_SetRigidHandlers();

// --- The renderer ------------------------------------------------------------------------------------

float HemicubeRenderer_SunNormalisation(int32_t resolution, float softness) {
    // The disc is sampled on a grid of n by n cells over the square from -1 to 1 at distance 1,
    // four times as fine per axis as the top face.
    const int32_t n = 4 * resolution;
    if (n <= 0) {
        return 0.0f;
    }
    const float dA = (2.0f / float(n)) * (2.0f / float(n));
    double sum = 0.0;
    for (int32_t row = 0; row < n; row++) {
        // The centre of the cell: with n = 4 the rows lie at -0.75, -0.25, 0.25 and 0.75.
        const float y = (float(row) + 0.5f) / float(n) * 2.0f - 1.0f;
        for (int32_t column = 0; column < n; column++) {
            const float x = (float(column) + 0.5f) / float(n) * 2.0f - 1.0f;
            if (x * x + y * y <= softness * softness) {
                const float q = x * x + y * y + 1.0f;
                // The form factor of a cell facing the sample from above is its area over pi times
                // the square of 1 + x * x + y * y. For a disc of radius 0.1 the sum nears 0.01 /
                // 1.01 = 0.0099, which makes the result about 101.
                sum += dA / (MATH_PI_F * q * q);
            }
        }
    }
    // Zero tells Begin that there is no usable sun, for instance when the disc is too small to
    // hold a cell centre.
    return sum > 0.0 ? float(1.0 / sum) : 0.0f;
}

uint32_t HemicubeRenderer_ShapeTexel(const float sum[3], float sunScale, float intensity, float gamma,
                                     const float baseColour[3]) {
    float rgb[3], hsv[3];
    for (int c = 0; c < 3; c++) {
        // Undoes the scaling of the drawn disc: Begin divided the sun's colour by intensity and by
        // sunScale.
        rgb[c] = sum[c] * sunScale * intensity;
    }
    Color_RGBToHSV(rgb, hsv);
    // Only the HSV value is bent, so hue and saturation stay. The value 0.8 maps to itself, since
    // 0.8 * 1.25 = 1. With gamma 0.5 a value of 0.2 becomes 0.25 to the power 0.5, times 0.8,
    // which is 0.4.
    hsv[2] = std::pow(hsv[2] * 1.25f, gamma) * 0.8f;
    Color_HSVToRGB(hsv, rgb);
    for (int c = 0; c < 3; c++) {
        // The mean of the gathered light and the base colour, so a texel in full shadow still
        // keeps half of the base colour.
        rgb[c] = (rgb[c] + baseColour[c]) / 2.0f;
    }
    Color_RGBToHSV(rgb, hsv);
    // Capping the value scales the channels together: 1.6, 0.8, 0.4 becomes 1, 0.5, 0.25. Cutting
    // each channel off at 1 would shift the hue.
    hsv[2] = std::min(hsv[2], 1.0f);
    Color_HSVToRGB(hsv, rgb);
    uint32_t texel = 0xFF000000u;
    for (int c = 0; c < 3; c++) {
        const float v = std::clamp(rgb[c], 0.0f, 1.0f);
        // The product is truncated, not rounded: 0.5 gives 127. Red goes to bits 16 to 23, green
        // and blue below it, and the alpha is already 255.
        texel |= uint32_t(int32_t(v * 255.0f)) << (16 - 8 * c);
    }
    return texel;
}

// When set, a gather writes its texel before it returns, at the price of waiting for the device.
// Otherwise the texel follows one gather later.
void HemicubeRenderer_SetImmediateReadback(int32_t immediate) { hemicube_immediate = immediate; }

int HemicubeRenderer_IsActive() { return hemicube.active; }

/*
HemicubeRenderer_Begin: without a directional light the sun is black with
scale 1; so it is when the intensity is not positive or the disc holds no
cell (the normalisation would divide by zero).
*/
void HemicubeRenderer_Begin(const float baseColour[3], int32_t resolution, QTask* sceneRoot, float intensity,
                            float gamma, float fadeout, float softness, const float* topTable,
                            const float* sideTable, uint32_t flags, const HemicubeOwnObject* own) {
    // A bake still running is finished first, so its last texel gets written and its surfaces and
    // device state are not lost in the reset below.
    if (hemicube.active) {
        HemicubeRenderer_End();
    }
    hemicube = HemicubeRenderer{};
    hemicube.active = 1;
    std::copy(baseColour, baseColour + 3, hemicube.base);
    hemicube.resolution = resolution;
    hemicube.intensity = intensity;
    hemicube.gamma = gamma;
    hemicube.fadeout = fadeout;
    hemicube.softness = softness;
    hemicube.topTable = topTable;
    hemicube.sideTable = sideTable;
    hemicube.flags = flags;
    hemicube.hasOwn = own != nullptr;
    if (own != nullptr) {
        hemicube.own = *own;
    }
    hemicube.sunNormalisation = HemicubeRenderer_SunNormalisation(resolution, softness);
    // The objects: editor-placed subtrees are not entered.
    hemicube.objects = new HemicubeObjectList{};
    hemicube.objects->items.reserve(HEMICUBE_LIST_INITIAL);
    if (hemicube_enumerateEvent != QTASK_EVENT_UNDEFINED && sceneRoot != nullptr) {
        LightmapDraw_SetRigidHandlers();
        if (EditorRigidObj_GetTypeID() != QTASK_TYPE_UNDEFINED) {
            TaskType_SetHandler(EditorRigidObj_GetTypeID(), hemicube_enumerateEvent, nullptr);
        }
        // The flag starts at 0: below the root, a rigid object is listed only if it is in a cube.
        EnumerateLightmapArgs args{hemicube.objects, 0};
        Task_SendEventToChildren(sceneRoot, hemicube_enumerateEvent, &args);
    }
    hemicube.set = HemicubeFaceSet_Create(resolution);
    if (Hemicube_Device() != nullptr) {
        // From here until End the device stays in the bake's state with no scene open, so other
        // drawing must not be mixed in.
        Hemicube_SaveDevice();
    }
    hemicube.sunScale = 1.0f;
    const Lightsource* light = Dirlight_GetCurrentRecord();
    if (light != nullptr && intensity > 0.0f && hemicube.sunNormalisation > 0.0f) {
        hemicube.hasLight = 1;
        hemicube.lightDirection = Vec3{light->direction[0], light->direction[1], light->direction[2]};
        float hsv[3], rgb[3];
        Color_RGBToHSV(light->colour, hsv);
        // The inverse of the curve in HemicubeRenderer_ShapeTexel, with the exponent 1 / gamma. An
        // unobstructed sun straight above thus comes out of the shaping, before the base colour is
        // mixed in, with about the light's own colour.
        hsv[2] = std::pow(hsv[2] * 1.25f, 1.0f / gamma) * 0.8f;
        Color_HSVToRGB(hsv, rgb);
        // Starting at 1 keeps the scale from falling below 1. If the brightest channel reaches 50,
        // as in 50, 25, 10, the scale is 50 and the disc is drawn with 255, 127.5 and 51. The
        // fraction is left to the dither.
        float largest = 1.0f;
        for (float& c : rgb) {
            c *= hemicube.sunNormalisation / intensity;
            largest = std::max(largest, c);
        }
        hemicube.sunScale = largest;
        for (int c = 0; c < 3; c++) {
            hemicube.sunColour[c] = std::min(rgb[c] / largest, 1.0f) * 255.0f;
        }
    } else if (light != nullptr) {
        hemicube.lightDirection = Vec3{light->direction[0], light->direction[1], light->direction[2]};
    }
}

void HemicubeRenderer_Gather(const Matrix33& orientation, uint32_t* texel, const Vec3d& position) {
    if (!hemicube.active) {
        return;
    }
    // The face set is about to be overwritten, so the previous sample's result has to be taken
    // from it first, and before the waiting pointer is replaced.
    Hemicube_WriteWaiting();
    hemicube.waiting = texel;
    hemicube.position = position;
    // The sun points: around the disc's rim and its centre, 1000 m away.
    for (Vec3d& s : hemicube.sun) {
        // Without a light the points stay at the sample, so the sun test in Hemicube_ObjectOutside
        // keeps just the spheres around the sample itself.
        s = position;
    }
    if (hemicube.hasLight) {
        Matrix33 frame;
        Matrix_FromDirection3(hemicube.lightDirection, &frame);
        for (int32_t i = 0; i < HEMICUBE_SUN_POINTS; i++) {
            const float a = float(i) * float(MATH_TWO_PI) / 8.0f;
            // Points 0 to 7 stand an eighth of a turn apart on the rim, so point 2 is at 90
            // degrees. The last is the centre.
            const Vec3 local = i < 8 ? Vec3{std::cos(a) * hemicube.softness, std::sin(a) * hemicube.softness, 1.0f}
                                     : Vec3{0.0f, 0.0f, 1.0f};
            const Vec3 v = Matrix_Transform(frame, local);
            hemicube.sun[i] = Vec3d{position.x + v.x * HEMICUBE_SUN_DISTANCE, position.y + v.y * HEMICUBE_SUN_DISTANCE,
                                    position.z + v.z * HEMICUBE_SUN_DISTANCE};
        }
    }
    HemicubeFaceSet* set = hemicube.set;
    set->resolved = 0;
    if (Hemicube_Device() != nullptr) {
        // Tells the culling which lower bound applies, so it must change between the top face and
        // the sides.
        hemicube.sideFace = 0;
        Hemicube_RenderFace(set->top, orientation, 0);
        hemicube.sideFace = 1;
        for (int32_t k = 0; k < HEMICUBE_SIDES; k++) {
            Matrix33 face;
            // The side rotation is on the right, so it acts within the sample's frame and the
            // sides turn with the surface.
            Matrix_Multiply(orientation, hemicube_sideRotations[k], &face);
            Hemicube_Reorthonormalise(&face);
            Hemicube_RenderFace(set->sides[k], face, 1);
        }
    }
    set->time = Timer_GetTime();
    // Started at once although the result is usually fetched later, which gives the device time to
    // finish the copy.
    HemicubeFaceSet_Resolve(set);
    if (hemicube_immediate) {
        Hemicube_WriteWaiting();
    }
}

void HemicubeRenderer_End() {
    if (!hemicube.active) {
        return;
    }
    PlatGfxDevice* device = Hemicube_Device();
    if (device != nullptr) {
        // This first restore moves rendering from the face targets to the original one, which is
        // needed before the preview can be drawn on the screen.
        Hemicube_RestoreDevice();
        Plat_GfxDeviceBeginScene(device);
    }
    // The last gather has no successor to write its texel, so it is written here, while the set
    // and the tables still exist.
    Hemicube_WriteWaiting();
    if (device != nullptr) {
        Hemicube_DrawPreview(hemicube.set);
        // The second restore undoes the states the preview changed. The scene is then closed only
        // if Begin found none open.
        Hemicube_RestoreDevice();
        if (!hemicube.sceneWasOpen) {
            Plat_GfxDeviceEndScene(device);
        }
    }
    HemicubeFaceSet_Free(hemicube.set);
    delete hemicube.objects;
    hemicube = HemicubeRenderer{};
}

// --- Lightmap textures ---------------------------------------------------------------------------------

int LightmapTexture_Lock(Texture* texture) {
    // One texture can be locked at a time. The former lock is dropped even if the new one then
    // fails.
    LightmapTexture_Unlock(hemicube_lockedTexture);
    PlatGfxTexture* device = texture != nullptr ? static_cast<PlatGfxTexture*>(texture->bindTexture) : nullptr;
    if (Hemicube_Device() == nullptr || device == nullptr) {
        return 0;
    }
    GfxSurfaceDesc desc;
    if (Plat_GfxTextureGetLevelDesc(device, 0, &desc) != GFX_OK) {
        return 0;
    }
    hemicube_lockedTexels.resize(size_t(desc.width) * size_t(desc.height));
    if (Plat_GfxTextureReadLevel(device, 0, hemicube_lockedTexels.data()) != GFX_OK) {
        hemicube_lockedTexels.clear();
        return 0;
    }
    // Recorded only after the read has succeeded, because this pointer is what marks the texels as
    // valid.
    hemicube_lockedTexture = texture;
    return 1;
}

void LightmapTexture_Unlock(Texture* texture) {
    // Null or a texture other than the locked one is ignored, so an unlock that comes late cannot
    // drop another texture's texels.
    if (texture != nullptr && texture == hemicube_lockedTexture) {
        hemicube_lockedTexture = nullptr;
        hemicube_lockedTexels.clear();
    }
}

const uint32_t* LightmapTexture_LockedTexels() {
    // The pointer is good until the next lock or unlock, either of which may resize or clear the
    // buffer.
    return hemicube_lockedTexture != nullptr ? hemicube_lockedTexels.data() : nullptr;
}

// --- Render start-up ------------------------------------------------------------------------------------

// The rigid objects' answers (their type may be registered after the events exist).
static void LightmapDraw_SetRigidHandlers() {
    // Called from Init and again from each Begin. Until both the type and the events exist it does
    // nothing.
    if (RigidDynCubeObj_GetTypeID() != QTASK_TYPE_UNDEFINED && hemicube_drawEvent != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(RigidDynCubeObj_GetTypeID(), hemicube_enumerateEvent, RigidObj_EnumerateLightmap);
        TaskType_SetHandler(RigidDynCubeObj_GetTypeID(), hemicube_drawEvent, RigidObj_DrawLightmap);
    }
}

void LightmapDraw_Init() {
    // The columns are the axes of the first side face: its up axis is the sample's normal (0, 0,
    // 1) and it looks along (0, -1, 0). The upper half of its view is therefore the part above the
    // surface.
    Matrix33 base{{1, 0, 0, 0, 0, -1, 0, 1, 0}, 0};
    for (int32_t k = 0; k < HEMICUBE_SIDES; k++) {
        // The sides follow each other by quarter turns: 0, 90, 180 and 270 degrees.
        Matrix_RotateByAngles(base, &hemicube_sideRotations[k], 0.0f, 0.0f, float(k) * float(MATH_HALF_PI));
    }
    // The events have to exist before the handlers below can be attached to them.
    hemicube_drawEvent = TaskEvent_Create(QTask_GetTypeID(), "DrawLightmap");
    hemicube_enumerateEvent = TaskEvent_Create(QTask_GetTypeID(), "EnumerateLightmap");
    TaskType_SetHandler(QTask_GetTypeID(), hemicube_enumerateEvent, Hemicube_PassEnumerate);
    LightmapDraw_SetRigidHandlers();
}

void LightmapDraw_Quit() {
    // A bake still running is finished first, while the device objects it holds can be released
    // and the events are still defined.
    HemicubeRenderer_End();
    TaskEvent_DeleteAndClear(&hemicube_drawEvent);
    TaskEvent_DeleteAndClear(&hemicube_enumerateEvent);
}

uint16_t LightmapDraw_GetDrawEvent() { return hemicube_drawEvent; }
uint16_t LightmapDraw_GetEnumerateEvent() { return hemicube_enumerateEvent; }
