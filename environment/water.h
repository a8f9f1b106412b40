// Water bodies: a horizontal square of water whose surface is a sum of up
// to four travelling sine waves (WaterLayer children) and up to five
// expanding ring ripples. Gameplay asks whether a point is under water,
// stirs the surface and throws spray; the renderer tessellates the surface
// function every frame; traces answer the body's level plane. Every body
// is kept in one list, and the gameplay queries address a body by its
// index there.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "render/envmap.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CubeWorld;
struct IndexedPool;
struct TraceResult;

constexpr int32_t WATER_MAX_BODIES = 32;    // capacity of the water list
constexpr int32_t WATER_MAX_LAYERS = 4;     // wave layers taking part, in child order
constexpr int32_t WATER_MAX_RIPPLES = 5;
constexpr int32_t WATER_RIPPLE_TICKS = 150;  // life of every ripple
constexpr int32_t WATER_SPRAY_GROW = 30;     // spray pool: first slots and growth
constexpr int32_t WATER_LOADED_MAPS = 5;     // environment-map slots loaded from bitmaps
constexpr int32_t WATER_NAME = 256;
constexpr int32_t WATER_TEXTURE_SLOTS = 2;   // 0: "Texture", 1: "Envmap"
constexpr float WATER_UNITS_PER_METRE = 4096.0f;
// A body's square is tested against points up to this height above its level.
constexpr double WATER_HEIGHT_RANGE = 40960.0;
// The type flag of water bodies: the object walks of traces find them through it.
constexpr uint32_t WATER_CLASS_FLAG = 0x40000000u;
// The name a texture slot gets when its name says the file is missing.
constexpr const char* WATER_NOT_FOUND = "File not found";
// The large splash's sprite: the renderer's splash effect texture.
constexpr const char* WATER_SPLASH_TEXTURE = "LOCAL:common/textures/megasplash.tex";
// Empty ripple bounds: minimum +max float, maximum -max float.
constexpr float WATER_NO_BOUND = 3.4028235e38f;

// One low-detail texture: the file the parameter names (kept as the
// designer wrote it, but pinned to the mission's textures folder) and what
// was loaded from it. A file that is not there leaves `missing` set and the
// name as it was, so that saving the level keeps it.
struct WaterTextureSlot {
    char previousName[WATER_NAME];  // the name the slot was last updated for
    char fileName[WATER_NAME];      // the parameter
    int32_t loaded;                 // 1 while `texture` holds a loaded texture
    int32_t missing;                // 1 while the named file could not be found
    Texture texture;
};

// An expanding ring ripple (pool element). Radii and amplitudes in world units.
struct WaterRipple {
    Vec3d position;         // world
    float relative[3];      // relative to the body
    float deadRadius;       // no displacement inside it
    float startAmplitude;
    float largestRadius;
    float amplitude;        // current
    float outerRadius;      // current
    float innerRadius;      // current
    float halfWidth;        // 0.2 x largest radius
    int32_t startTick;      // the body's tick counter at the start
    int32_t duration;       // ticks, always WATER_RIPPLE_TICKS
};

// A spray particle (pool element), drawn as a billboard. Sizes in metres;
// time unit 15 ticks.
struct WaterSpray {
    float x, y, z;          // world units, absolute
    float growth;           // width growth rate
    float rise;             // rising speed
    float width;            // current
    float height;           // current
    float startWidth;
    float startHeight;
    Texture* sprite;
    int32_t fade;           // 1: fades out after its apex
    float shift;            // toward the camera, world units
    float opacityFactor;
    float topOpacity;
    float bottomOpacity;    // rewritten by the fade
    int32_t startTick;
};

struct Water {
    DynCubeObj obj;
    CubeWorld* world;               // the world the body is filed in
    Vec3d position;                 // "Position": the centre; z is the rest level
    float diffuse[3];               // "Diffuse Color"
    float specular[3];              // "Specular Color"
    float absorption;               // "Absorption length (depth) (m)"
    float uvFactor;                 // 1 / ("UV Scale" x 4096), derived
    float phaseOffset;              // "Size" x 8192, derived
    float fadeFactor;               // "Fadeout" / 4096 per world unit, derived
    float detail;                   // "Detail"
    float alpha;                    // "Alpha"
    float maxReflectionCos;         // "Max Reflection Angle (cos)"
    float size;                     // "Size": half side, metres
    float uvScale;                  // "UV Scale"
    float envScale;                 // "Env Scale"
    float fadeout;                  // "Fadeout"
    WaterTextureSlot textures[WATER_TEXTURE_SLOTS];

    // Environment maps and their editing parameters (filled in by the
    // environment-map code). The live map's camera position, orientation
    // and field of view are the parameters "Camera position", "Camera
    // orientation" and "FOV" themselves.
    Envmap liveMap;
    uint8_t cubemap;                // "Cubemap"
    char plainEnvMapFile[16];       // "Plain env. map file"
    int32_t envResolution;          // "Resolution of the environmental map"
    uint8_t contentSky;             // "Sky"
    uint8_t contentTerrain;         // "Terrain"
    uint8_t contentRigid;           // "Rigid objects"
    uint8_t contentForests;         // "Forests"
    uint8_t contentSplines;         // "Spline objects"
    uint8_t rebuildEnvMap;          // "Rebuild env. map" (button)
    int32_t envMapNumber;           // "Environmental map number"
    uint8_t saveEnvMap;             // "Save env. map" (button)
    char resourceList[16];          // "Resource list": up to five map numbers
    uint8_t makeResourceFile;       // "Make resource file" (button)
    LevelExpression mapIndex;       // "Environmental map index" (source is the VarString)

    IndexedPool* ripples;           // WaterRipple, at most WATER_MAX_RIPPLES
    IndexedPool* spray;             // WaterSpray
    int32_t tick;                   // incremented by every Run
    int32_t selectedMap;            // the map index expression's value, truncated
    float rippleBounds[4];          // min x, min y, max x, max y relative to the position
    Envmap loadedMaps[WATER_LOADED_MAPS];
    int32_t mapLoaded[WATER_LOADED_MAPS];  // 1: the slot's cube texture was built from its six faces
    int32_t pendingLoad;            // 1 until the maps of "Resource list" were looked for
};

struct WaterLayer {
    QTask task;
    float k;                        // wave number, radians per world unit (derived)
    float amplitude;                // world units (derived)
    float frequency;                // "Frequency": the wavelength in metres
    float amplitudeMetres;          // "Amplitude"
    float speed;                    // "Speed": radians of phase per time unit
    float angle;                    // "Angle", degrees
    float sinAngle;                 // derived
    float cosAngle;                 // derived
};

// One evaluation of the surface function.
struct WaterSurfaceSample {
    float depth;       // surface height minus the asked z (positive: the point is under water)
    float seeThrough;  // 1 on the ground .. 0 at the absorption length and deeper
    float normal[3];   // unit normal of the surface (0, 0, 1 on a still body)
};

// The surface function of the current body (see Water_PrepareLayers):
// x, y, z relative to the body's position, viewDepth the distance along
// the view (waves fade with it).
using WaterSurfaceFn = void (*)(float x, float y, float z, float viewDepth, WaterSurfaceSample* out);

// The draw request a body hands the render method "DrawWater".
struct WaterDrawRequest {
    WaterSurfaceFn surface;
    Envmap* envmap;                 // the map chosen for this frame (may be invalid)
    const float* diffuse;           // the body's "Diffuse Color"
    const float* specular;          // the body's "Specular Color"
    float relativePosition[3];      // body position - camera position
    float uvFactor;
    float envScale;
    float detail;
    float alpha;
    float maxReflectionCos;
    float halfSide;                 // "Size" x 4096
    Texture* textures[WATER_TEXTURE_SLOTS];  // NULL where not loaded
};

void Water_Register();
void Water_Unregister();
uint16_t Water_GetTypeID();
uint16_t WaterLayer_GetTypeID();

// The water list (every body, in creation order); NULL while unregistered.
QTaskList* Water_GetList();
Water* Water_GetBody(int index);

// Sets the current body with its first four layers, the time (the flow's
// step count / 60) and the finite-difference step, for Water_EvalSurface.
void Water_PrepareLayers(Water* water);
// Forgets the current body; every caller of Water_PrepareLayers ends with it.
void Water_ClearCurrent();
Water* Water_GetCurrent();
// The surface function of the current body.
void Water_EvalSurface(float x, float y, float z, float viewDepth, WaterSurfaceSample* out);

// 1 with the depth below the surface and the body's index when the point
// is under the first body whose square strictly holds it; else 0, index -1.
int Water_FindContaining(const Vec3d* point, float* depth, int* index);
// Stirs body `index` at the point (strength 0 or 1); throttled: one ripple
// per 3 m and half a ripple's life.
void Water_Disturb(const Vec3d* point, int index, int strength);
// The large splash (explosions): seven spray particles and a ripple.
void Water_Splash(const Vec3d* point, int index);
// The small splash (shots): one particle at the spray point; a ripple at
// the hit point when the hit task is a body and strength > 2.
void Water_Splash(const TraceResult* hit, const Vec3d* sprayPoint, float strength, Texture* sprite);

// Ripples of a body: adds one (dropping the oldest of a full set) and
// returns its duration; the bounds enclose every ripple's largest extent.
int32_t Water_AddRipple(Water* water, const Vec3d* point, float startAmplitude, float largestRadius,
                        float deadRadius);
void Water_UpdateRippleBounds(Water* water);
int Water_GetRippleCount(const Water* water);
WaterRipple* Water_GetRipple(const Water* water, int position);
int Water_GetSprayCount(const Water* water);
WaterSpray* Water_GetSpray(const Water* water, int position);

// The TraceLines handler (the body's level plane), for tests.
void Water_TraceLinesHandler(QTask* task, void* data);

// --- The environment maps and their editing tools -------------------------------------------------
// The update's environment-map steps: pending loads, "Rebuild env. map",
// "Save env. map", "Make resource file".
void Water_UpdateEnvmaps(Water* water);
// Releases the live map and the loaded slots (the body's Delete).
void Water_ReleaseEnvmaps(Water* water);
// The map to draw with this frame.
Envmap* Water_ChooseEnvmap(Water* water);
// Loads the slots named by "Resource list".
void Water_LoadCubeMaps(Water* water);
// Writes "LOCAL:WaterMergeScript.tmp": entries are names in cells of `stride` bytes.
void Water_WriteMergeScript(const char* archive, int count, const char* entries, int stride);
