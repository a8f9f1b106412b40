// The hemicube lightmap renderer: gathers the light that reaches a sample
// point by drawing the scene into the five faces of a hemicube placed there
// (a sun disc for the directional light, glowing surfaces, everything else
// black and blocking), reading the faces back and summing their pixels with
// the hemicube's delta form factors. The gathered value is shaped by the
// radiosity settings and averaged with a base colour. Each gather renders a
// new sample and finishes the previous one, so that the read-back of a
// sample never waits for the rendering just issued.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mathlib.h"
#include "platform/gfx.h"

struct QTask;
struct Texture;

constexpr int32_t HEMICUBE_SIDES = 4;
constexpr int32_t HEMICUBE_FACES = 1 + HEMICUBE_SIDES;
constexpr int32_t HEMICUBE_SAMPLES = 4;             // multisampling of the face targets
constexpr int32_t HEMICUBE_SUN_POINTS = 9;          // eight around the disc and its centre
constexpr int32_t HEMICUBE_SUN_TRIANGLES = 100;
constexpr double HEMICUBE_SUN_DISTANCE = 4096000.0;  // 1000 m in world units
constexpr int32_t HEMICUBE_LIST_INITIAL = 8;        // collected-object list: first capacity
constexpr int32_t HEMICUBE_LIST_GROWTH = 100;       // and its growth

// One face: a multisampled colour target and depth-stencil surface, and the
// single-sample texture (with its level-0 surface) they resolve into.
struct HemicubeFace {
    PlatGfxSurface* target;
    PlatGfxSurface* depth;
    PlatGfxTexture* texture;
    PlatGfxSurface* level;
    int32_t width;
    int32_t height;
};

// The top face (a x a) and the four side faces (a x a/2).
struct HemicubeFaceSet {
    uint32_t time;      // milliseconds of the last gather
    int32_t resolved;   // 1 when the textures hold the last gather's faces
    HemicubeFace top;
    HemicubeFace sides[HEMICUBE_SIDES];
};

// The object being lit itself (its level of detail is drawn); NULL for
// terrain and forests.
struct HemicubeOwnObject {
    QTask* object;
    int32_t lod;
};

// Objects the faces draw, collected with EnumerateLightmap.
struct HemicubeObjectList {
    std::vector<QTask*> items;
};

// The EnumerateLightmap record: the list, and a flag set inside a filed parent.
struct EnumerateLightmapArgs {
    HemicubeObjectList* list;
    int32_t filedParent;
};

// The DrawLightmap record.
struct DrawLightmapArgs {
    int32_t lod;
    int32_t glow;
    int32_t opaque;
    int32_t alpha;
    uint32_t flags;       // the renderer's flag word
    Vec3d position;       // sample position (world units)
    Matrix33 orientation; // the face's orientation
    float sunRadius;
    float one;            // 1.0
};

// --- The renderer -----------------------------------------------------------------------------
// Prepares a run of gathers: stores the settings, normalises the sun disc,
// collects the objects below the scene root, makes the face set and saves
// the device's targets and fog. topTable (a x a) and sideTable (a/2 x a) are
// the hemicube's delta form factors.
void HemicubeRenderer_Begin(const float baseColour[3], int32_t resolution, QTask* sceneRoot, float intensity,
                            float gamma, float fadeout, float softness, const float* topTable,
                            const float* sideTable, uint32_t flags, const HemicubeOwnObject* own);
// Finishes the previous sample into its texel and renders the faces for a
// new one at `position` with `orientation` (third column the normal); the
// texel is written at the next gather or at the end.
void HemicubeRenderer_Gather(const Matrix33& orientation, uint32_t* texel, const Vec3d& position);
// Writes the last texel, restores the device, draws the last faces as a
// small on-screen preview and frees everything.
void HemicubeRenderer_End();
// 1 between Begin and End.
int HemicubeRenderer_IsActive();
// The set result of summed face colours (already weighted by the form
// factors, 0..1 per channel): shaped by the radiosity settings and averaged
// with the base colour; an 0xAARRGGBB texel.
uint32_t HemicubeRenderer_ShapeTexel(const float sum[3], float sunScale, float intensity, float gamma,
                                     const float baseColour[3]);
// The sun disc's normalisation factor for resolution a and a disc radius of
// `softness` (0 when the disc holds no cell).
float HemicubeRenderer_SunNormalisation(int32_t resolution, float softness);
// Benchmarks and tests: 1 reads each set back in the gather that rendered it
// instead of one gather later (0 by default).
void HemicubeRenderer_SetImmediateReadback(int32_t immediate);

// Lock for reading the level 0 of a lightmap texture; 1 when it could be
// locked. Both do nothing without graphics.
int LightmapTexture_Lock(Texture* texture);
void LightmapTexture_Unlock(Texture* texture);
// The locked texture's level 0 as 0xAARRGGBB words, row by row (width x
// height of the texture), or NULL when nothing is locked.
const uint32_t* LightmapTexture_LockedTexels();

// --- Render start-up ----------------------------------------------------------------------------
// Creates the DrawLightmap and EnumerateLightmap events and their handlers
// and the four side-face rotations; the quit frees them.
void LightmapDraw_Init();
void LightmapDraw_Quit();
uint16_t LightmapDraw_GetDrawEvent();
uint16_t LightmapDraw_GetEnumerateEvent();
