// Environment maps: the world seen from a point, rendered into a cube
// texture (six 90-degree faces) or a plane texture (a reflection seen
// through a plane), from the objects that take part when asked through
// EnumerateEnvmap; saved as six bitmaps, loaded from images in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "render/rigidobjrender.h"

struct PlatGfxTexture;
struct QTask;

constexpr int32_t ENVMAP_PLANE = 0;
constexpr int32_t ENVMAP_CUBE = 1;
constexpr int32_t ENVMAP_KIND_OPAQUE = 2;
constexpr int32_t ENVMAP_KIND_TRANSPARENT = 3;
// The entry list of one render: its first capacity and its growth.
constexpr int32_t ENVMAP_ENTRIES_START = 64;
constexpr int32_t ENVMAP_ENTRIES_GROW = 32;
// Saved file names are "%s_%d.%s" in a 512-byte buffer: the base name may
// take 505 characters.
constexpr size_t ENVMAP_NAME_BUFFER = 512;
constexpr size_t ENVMAP_MAX_BASE_NAME = 505;

// A map record, owned by its user (the water).
struct Envmap {
    PlatGfxTexture* texture;  // cube (type 1) or plane (type 0) texture, NULL when none
    Vec3d position;           // where a cube map is taken from (world units)
    Matrix33 orientation;     // the view of a plane map
    float viewScale;          // tangents and projection factor; 1.0: 90-degree faces
    int32_t type;             // ENVMAP_PLANE or ENVMAP_CUBE; anything else is invalid
    int32_t enumWord;         // second word of the enumeration record
    int32_t size;             // texture edge in pixels
    int32_t enumFlags;        // third word of the enumeration record (ENVMAP_ENUM_COLLECT)
    int32_t rendered;         // 1 after a successful render, 0 after a release
};

void Envmap_Init();
void Envmap_Quit();
uint16_t Envmap_GetDrawEventID();
uint16_t Envmap_GetEnumerateEventID();
// The root type's EnumerateEnvmap handler: passes the record to every child.
void Envmap_EnumerateChildren(QTask* object, void* record);

// Collects the taking-part objects of the world and renders the map from
// them; a map with none keeps its texture. The plane position (3 floats)
// is lowered by planeOffset / view scale for a plane map.
void Envmap_Render(Envmap* map, const float* planePosition, float planeOffset);
// Draws the listed objects into the current target in one device scene,
// opaque before transparent, with the shadows off.
void Scene_DrawObjectList(EnvmapEntryList* entries);
// The two renders; each stores its new texture into the map and returns 1,
// or leaves the map without a texture (with a warning) and returns 0 when
// the device cannot give a texture, surface or target.
int Envmap_RenderCube(EnvmapEntryList* entries, const float* position, float viewScale, int32_t size, int32_t word,
                      Envmap* map);
int Envmap_RenderPlane(EnvmapEntryList* entries, const float* position, const Matrix33* orientation, float viewScale,
                       int32_t size, int32_t word, Envmap* map);
void Envmap_Release(Envmap* map);
void Envmap_Invalidate(Envmap* map);
// A cube map's faces as "<base>_0.bmp" .. "<base>_5.bmp"; other maps write nothing.
void Envmap_Save(Envmap* map, const char* baseName);
// The map's texture from image files in memory (PNG, JPEG or BMP), six for
// a cube map and one for a plane map, each `size` bytes; the first image's
// width sets the edge.
void Envmap_CreateFromMemory(Envmap* map, size_t size, const void* const* images);

// The look and up directions of cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z).
void Envmap_GetFaceAxes(int32_t face, float* look, float* up);
